// Atlas text: pages (an image name line, then "key: values" lines) each
// followed by its regions (a name line, then "key: values" lines); a blank
// line ends a page. Both the older keys (xy, size, orig, offset) and the
// newer ones (bounds, offsets) are read; unknown keys are skipped.
#include <cmath>
#include <cstdlib>

#include "foundation/skeleton/Skeleton_Data.h"

namespace {

// Four times this also bounds every integer read, which keeps sums such as x + width far from int
// overflow.
constexpr int kMaxPageSide = 1 << 16;

// Carriage returns go too, so text with CRLF line ends reads the same. The result is a view into
// the caller's text, not a copy.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Exactly `want` comma-separated integers; false otherwise.
bool Integers(std::string_view text, int* out, int want, int& got) {
    got = 0;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        // strtol needs a terminated string, which a view into the text is not; without a comma,
        // substr takes all that is left.
        const std::string item(Trim(text.substr(0, comma)));
        // Checking the count before the write keeps a longer list from running past `out`.
        if (item.empty() || got == want) return false;
        char* end = nullptr;
        const long v = std::strtol(item.c_str(), &end, 10);
        // Trailing characters, as in "12px", are refused. For a number too big for a long, strtol
        // answers the type's limit, which lies outside the range given here.
        if (*end != '\0' || !Sk_WholeNumber(double(v), -kMaxPageSide * 4, kMaxPageSide * 4, out[got])) return false;
        ++got;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return got == want;
}

// Compares without regard to ASCII case. Only `a` is folded, so `b` must be given in lower case.
bool Lower(std::string_view a, const char* b) {
    size_t i = 0;
    for (; b[i] != '\0'; ++i) {
        if (i >= a.size()) return false;
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != b[i]) return false;
    }
    // Reaching the end of `b` is not enough: "trues" must not match "true".
    return i == a.size();
}

// The parser's checks and error reporting, working directly on the caller's atlas and error string
// through references. The line number is raised before each line is handled, so messages count
// from 1.
struct SReader {
    CSkAtlas& atlas;
    const SkPageHook& hook;
    std::string& error;
    int line = 0;

    // The constant false lets callers report and leave in one statement.
    bool Fail(const std::string& what) {
        error = "atlas line " + std::to_string(line) + ": " + what;
        return false;
    }

    bool Want(std::string_view key, std::string_view value, int* out, int count) {
        int got = 0;
        if (!Integers(value, out, count, got))
            return Fail("\"" + std::string(key) + "\" needs " + std::to_string(count) + " whole numbers");
        return true;
    }

    // Unknown keys answer true, so only malformed values stop the parse. A size of 0 passes here
    // because the page hook may still supply one; endHeader makes the final check.
    bool PageKey(SSkAtlasPage& page, std::string_view key, std::string_view value) {
        if (key == "size") {
            int v[2];
            if (!Want(key, value, v, 2)) return false;
            if (v[0] < 0 || v[1] < 0 || v[0] > kMaxPageSide || v[1] > kMaxPageSide)
                return Fail("page size out of range");
            page.width = v[0], page.height = v[1];
        } else if (key == "pma") {
            page.pma = Lower(value, "true");
        }
        return true;  // format, filter, repeat and unknown keys
    }

    // Keys may come in any order, a later one overriding an earlier one. `sized` and `orig` record
    // which sizes were given, for CheckRegion to use once the region is complete.
    bool RegionKey(SSkAtlasRegion& r, std::string_view key, std::string_view value, bool& sized, bool& orig) {
        int v[4];
        if (key == "bounds") {
            if (!Want(key, value, v, 4)) return false;
            r.x = v[0], r.y = v[1], r.width = v[2], r.height = v[3];
            sized = true;
        } else if (key == "xy") {
            if (!Want(key, value, v, 2)) return false;
            r.x = v[0], r.y = v[1];
        } else if (key == "size") {
            if (!Want(key, value, v, 2)) return false;
            r.width = v[0], r.height = v[1];
            sized = true;
        } else if (key == "offsets") {
            if (!Want(key, value, v, 4)) return false;
            r.offsetX = v[0], r.offsetY = v[1], r.originalWidth = v[2], r.originalHeight = v[3];
            orig = true;
        } else if (key == "orig") {
            if (!Want(key, value, v, 2)) return false;
            r.originalWidth = v[0], r.originalHeight = v[1];
            orig = true;
        } else if (key == "offset") {
            if (!Want(key, value, v, 2)) return false;
            r.offsetX = v[0], r.offsetY = v[1];
        } else if (key == "index") {
            if (!Want(key, value, v, 1)) return false;
            r.index = v[0];
        } else if (key == "rotate") {
            if (Lower(value, "true")) {
                r.degrees = 90;
            } else if (Lower(value, "false")) {
                r.degrees = 0;
            } else {
                if (!Want(key, value, v, 1)) return false;
                // The remainder of a negative number is negative in C++, hence the second step:
                // -90 becomes 270, and 450 becomes 90.
                const int d = ((v[0] % 360) + 360) % 360;
                if (d % 90 != 0) return Fail("region rotation must be a multiple of 90 degrees");
                r.degrees = d;
            }
        }
        return true;  // split, pad and unknown keys
    }

    // Runs when all of a region's keys are in, since its defaults and bounds depend on several of
    // them, and when its page's size is settled.
    bool CheckRegion(SSkAtlasRegion& r, bool sized, bool orig) {
        const SSkAtlasPage& page = atlas.pages[size_t(r.page)];
        if (!sized) return Fail("region \"" + r.name + "\" has no size");
        if (r.width < 0 || r.height < 0) return Fail("region \"" + r.name + "\" has a negative size");
        // Without an original size, the region counts as untrimmed.
        if (!orig) r.originalWidth = r.width, r.originalHeight = r.height;
        if (r.originalWidth <= 0 || r.originalHeight <= 0)
            return Fail("region \"" + r.name + "\" has no original size");
        const bool turned = r.degrees == 90 || r.degrees == 270;
        // A region turned a quarter takes up its page with the sides swapped: 100x40 at 90 degrees
        // covers 40 across and 100 down.
        const int w = turned ? r.height : r.width, h = turned ? r.width : r.height;
        if (r.x < 0 || r.y < 0 || int64_t(r.x) + w > page.width || int64_t(r.y) + h > page.height)
            return Fail("region \"" + r.name + "\" lies outside its page \"" + page.name + "\" (" +
                        std::to_string(page.width) + "x" + std::to_string(page.height) + ")");
        SkAtlas_SetUVs(r, page);
        return true;
    }
};

}  // namespace

// A linear search in file order, so the first of several regions with the same name wins. The
// pointer goes into `regions` and is valid only until that vector changes.
const SSkAtlasRegion* CSkAtlas::FindRegion(std::string_view name) const {
    for (const SSkAtlasRegion& r : regions)
        if (r.name == name) return &r;
    return nullptr;
}

// Turns the pixel rectangle into fractions of the page. A 32x16 region at x = 64, turned 90
// degrees on a page 256 wide, gets u = 0.25 and u2 = (64 + 16) / 256 = 0.3125.
void SkAtlas_SetUVs(SSkAtlasRegion& r, const SSkAtlasPage& page) {
    const bool turned = r.degrees == 90 || r.degrees == 270;
    // A page without a size counts as 1 wide or high, which avoids dividing by zero.
    const float pw = float(page.width > 0 ? page.width : 1), ph = float(page.height > 0 ? page.height : 1);
    r.u = float(r.x) / pw;
    r.v = float(r.y) / ph;
    r.u2 = float(r.x + (turned ? r.height : r.width)) / pw;
    r.v2 = float(r.y + (turned ? r.width : r.height)) / ph;
}

// Reads line by line, with `at` telling what a line may be: a page name, a page key, or part of a
// region. On failure `error` is set and `out` keeps what was read up to then, so callers must
// discard it.
bool SkAtlas_Parse(const char* text, size_t length, CSkAtlas& out, const SkPageHook& pageHook, std::string& error) {
    out.pages.clear();
    out.regions.clear();
    SReader rd{out, pageHook, error};
    enum { kWantPage, kPageHeader, kRegion } at = kWantPage;
    SSkAtlasRegion region;
    bool inRegion = false, sized = false, orig = false;

    // Closes the region in hand, if there is one: it is checked first and stored only when valid.
    auto endRegion = [&]() {
        if (!inRegion) return true;
        inRegion = false;
        if (!rd.CheckRegion(region, sized, orig)) return false;
        out.regions.push_back(std::move(region));
        // A fresh region keeps an index or rotation from carrying over to the next one.
        region = SSkAtlasRegion();
        return true;
    };
    // Runs once for each page, before its first region is checked, so that a size set or changed
    // by the hook counts for the region bounds and texture coordinates.
    auto endHeader = [&]() {
        SSkAtlasPage& page = out.pages.back();
        if (pageHook) pageHook(page);
        if (page.width <= 0 || page.height <= 0 || page.width > kMaxPageSide || page.height > kMaxPageSide)
            return rd.Fail("page \"" + page.name + "\" has no size");
        at = kRegion;
        return true;
    };

    std::string_view all(text, length);
    while (true) {
        // The end of the text gets one more pass as if it were a blank line, which closes the last
        // page and region even without one.
        const bool done = all.empty();
        std::string_view raw;
        if (!done) {
            const size_t nl = all.find('\n');
            raw = all.substr(0, nl);
            all.remove_prefix(nl == std::string_view::npos ? all.size() : nl + 1);
            ++rd.line;
        }
        const std::string_view l = Trim(raw);
        if (done || l.empty()) {
            // A page without regions also gets its hook call and size check here.
            if (at == kPageHeader && !endHeader()) return false;
            if (!endRegion()) return false;
            if (done) break;
            // Further blank lines change nothing, as no header or region is open by then.
            at = kWantPage;
            continue;
        }
        // Integers depends on this: strtol stops at a zero byte, so anything after it in a number
        // would go unnoticed.
        if (l.find('\0') != std::string_view::npos) return rd.Fail("a zero byte in the text");
        const size_t colon = l.find(':');
        if (colon == std::string_view::npos) {  // a name line
            if (at == kWantPage) {
                out.pages.push_back(SSkAtlasPage());
                out.pages.back().name = std::string(l);
                at = kPageHeader;
            } else {
                // The first name after the page's keys ends the header; later names end the region
                // before them.
                if (at == kPageHeader && !endHeader()) return false;
                if (!endRegion()) return false;
                region.name = std::string(l);
                // An index stays right when `pages` grows and moves its elements, where a pointer
                // would not.
                region.page = int(out.pages.size()) - 1;
                inRegion = true, sized = false, orig = false;
            }
            continue;
        }
        const std::string_view key = Trim(l.substr(0, colon)), value = Trim(l.substr(colon + 1));
        if (at == kWantPage) {
            // Some writers put the atlas's own "key: value" lines before the first page.
            if (out.pages.empty()) continue;
            return rd.Fail("a \"key: value\" line where a page name was expected");
        }
        if (at == kPageHeader) {
            if (!rd.PageKey(out.pages.back(), key, value)) return false;
        } else if (!inRegion) {
            return rd.Fail("a \"key: value\" line outside a region");
        } else if (!rd.RegionKey(region, key, value, sized, orig)) {
            return false;
        }
    }
    // Empty text, or text with nothing but leading keys, ends up here; no single line is to blame,
    // so the message names none.
    if (out.pages.empty()) {
        error = "atlas: no page";
        return false;
    }
    return true;
}
