// The limits a shader source is held to before any compiler sees it: its
// length, its nesting, and the size its macros expand to. The size is found
// by expanding the source's macros as the compiler's preprocessor does (every
// use in code and in directives, with arguments, rescanning, pasting and the
// rule that a macro does not expand inside itself), counting each token made,
// and stopping as soon as the count passes the limit: a source whose
// expansion is small costs about its own length, one that would explode
// costs the limit. Conditional directives are not evaluated: every branch
// counts, and a macro defined more than once counts with all its bodies in
// turn, so what the compiler expands is never more than what was counted.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graphics/Shader_Translate.h"

namespace {

// ------------------------------------------------------------ nesting

// The deepest nesting of brackets outside comments.
int NestingDepth(std::string_view s) {
    int depth = 0, deepest = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 1;
        } else if (c == '(' || c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ')' || c == ']' || c == '}') {
            depth = std::max(0, depth - 1);
        }
    }
    return deepest;
}

// ------------------------------------------------------------ tokens

bool IdentStart(char c) { return std::isalpha(uint8_t(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(uint8_t(c)) || c == '_'; }

// A token's text is an index into the text table of the count.
struct SToken {
    int text = 0;
    bool ident = false;
    int hide = 0;  // the hide set: the macros this token may not expand again
};

// The texts of the tokens, each once.
class CTexts {
public:
    int Of(std::string_view text) {
        auto found = m_index.find(text);
        if (found != m_index.end()) return found->second;
        m_texts.emplace_back(text);
        const int id = int(m_texts.size()) - 1;
        m_index.emplace(m_texts.back(), id);
        return id;
    }
    const std::string& Text(int id) const { return m_texts[size_t(id)]; }

private:
    std::deque<std::string> m_texts;  // stable: the index holds views of them
    std::unordered_map<std::string_view, int> m_index;
};

// The source with line splices joined and comments made spaces (a comment
// across lines keeps its directive going, as in the preprocessor).
std::string WithoutComments(std::string_view s) {
    std::string joined;
    joined.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (s[i] == '\\' && i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
            i += 2;
            continue;
        }
        joined += s[i];
    }
    std::string out;
    out.reserve(joined.size());
    for (size_t i = 0; i < joined.size(); ++i) {
        const char c = joined[i];
        if (c == '/' && i + 1 < joined.size() && joined[i + 1] == '/') {
            while (i < joined.size() && joined[i] != '\n') ++i;
            out += '\n';
        } else if (c == '/' && i + 1 < joined.size() && joined[i + 1] == '*') {
            const size_t end = joined.find("*/", i + 2);
            i = end == std::string::npos ? joined.size() : end + 1;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Splits a line into tokens: identifiers, numbers, strings, "##", and single
// characters for the rest.
void Lex(std::string_view line, CTexts& texts, std::vector<SToken>* out) {
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (std::isspace(uint8_t(c))) {
            ++i;
            continue;
        }
        size_t e = i + 1;
        bool ident = false;
        if (IdentStart(c)) {
            while (e < line.size() && IdentChar(line[e])) ++e;
            ident = true;
        } else if (std::isdigit(uint8_t(c)) || (c == '.' && e < line.size() && std::isdigit(uint8_t(line[e])))) {
            while (e < line.size() && (IdentChar(line[e]) || line[e] == '.')) ++e;
        } else if (c == '"') {
            while (e < line.size() && line[e] != '"') e += line[e] == '\\' ? 2 : 1;
            e = std::min(e + 1, line.size());
        } else if (c == '#' && e < line.size() && line[e] == '#') {
            e = i + 2;
        }
        out->push_back(SToken{texts.Of(line.substr(i, e - i)), ident, 0});
        i = e;
    }
}

// ------------------------------------------------------------ expansion

struct SMacro {
    bool function = false;
    std::vector<int> params;  // texts; "__VA_ARGS__" last for "..."
    std::vector<SToken> body;
    int id = 0;
};

class CExpansionCounter {
public:
    explicit CExpansionCounter(double limit) : m_limit(limit) {
        m_sets.push_back({});
        m_open = m_texts.Of("(");
        m_close = m_texts.Of(")");
        m_comma = m_texts.Of(",");
        m_hash = m_texts.Of("#");
        m_paste = m_texts.Of("##");
        m_string = m_texts.Of("\"\"");
        m_variadic = m_texts.Of("__VA_ARGS__");
    }
    CTexts& Texts() { return m_texts; }
    int Variadic() const { return m_variadic; }

    // False when the name was defined before with other parameters.
    bool Define(const std::vector<SToken>& line, bool function, std::vector<int> params, size_t bodyStart) {
        const int name = line[1].text;
        if (size_t(name) >= m_macroOf.size()) m_macroOf.resize(size_t(name) + 1, -1);
        int& index = m_macroOf[size_t(name)];
        if (index < 0) {
            SMacro m;
            m.function = function;
            m.params = std::move(params);
            m.id = int(m_macros.size()) + 1;
            index = int(m_macros.size());
            m_macros.push_back(std::move(m));
        } else if (m_macros[size_t(index)].function != function || m_macros[size_t(index)].params != params) {
            return false;
        }
        // A second definition's body follows the first: the macro counts as both.
        std::vector<SToken>& body = m_macros[size_t(index)].body;
        body.insert(body.end(), line.begin() + long(bodyStart), line.end());
        return true;
    }

    // Expands the tokens, counting what is made; false once past the limit.
    bool Count(std::vector<SToken> tokens) {
        m_made += double(tokens.size());
        std::vector<SToken> out;
        return !Over() && Expand(std::move(tokens), &out, 0);
    }

private:
    bool Over() const { return m_made > m_limit; }

    const SMacro* MacroOf(const SToken& t) const {
        if (!t.ident || size_t(t.text) >= m_macroOf.size() || m_macroOf[size_t(t.text)] < 0) return nullptr;
        return &m_macros[size_t(m_macroOf[size_t(t.text)])];
    }

    // ------------------------------------------------------------ hide sets

    int Intern(std::vector<int> set) {
        auto found = m_setIndex.find(set);
        if (found != m_setIndex.end()) return found->second;
        m_sets.push_back(set);
        const int id = int(m_sets.size()) - 1;
        m_setIndex.emplace(std::move(set), id);
        return id;
    }
    bool Contains(int set, int macro) const {
        const std::vector<int>& s = m_sets[size_t(set)];
        return std::binary_search(s.begin(), s.end(), macro);
    }
    int Combine(int a, int b, bool both) {
        const uint64_t key = uint64_t(uint32_t(a)) << 33 | uint64_t(uint32_t(b)) << 1 | (both ? 1 : 0);
        auto memo = m_memo.find(key);
        if (memo != m_memo.end()) return memo->second;
        const std::vector<int>&x = m_sets[size_t(a)], &y = m_sets[size_t(b)];
        std::vector<int> r;
        if (both)
            std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(r));
        else
            std::set_union(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(r));
        const int id = Intern(std::move(r));
        m_memo.emplace(key, id);
        return id;
    }
    int Union(int a, int b) { return a == b || b == 0 ? a : a == 0 ? b : Combine(a, b, false); }
    int Intersection(int a, int b) { return a == b ? a : Combine(a, b, true); }
    int With(int set, int macro) {
        if (size_t(macro) >= m_single.size()) m_single.resize(size_t(macro) + 1, -1);
        if (m_single[size_t(macro)] < 0) m_single[size_t(macro)] = Intern({macro});
        return Union(set, m_single[size_t(macro)]);
    }

    // ------------------------------------------------------------ expanding

    // Rescans `in` until no macro is left, into `out`. The input is a stack
    // (its next token last), so what a macro makes is read again together
    // with the tokens after it.
    bool Expand(std::vector<SToken> in, std::vector<SToken>* out, int depth) {
        if (depth > kShaderMaxNesting) return false;
        std::reverse(in.begin(), in.end());
        std::vector<std::vector<SToken>> args;
        std::vector<SToken> made;
        while (!in.empty()) {
            if (Over()) return false;
            const SToken t = in.back();
            in.pop_back();
            const SMacro* m = MacroOf(t);
            if (m == nullptr || Contains(t.hide, m->id)) {
                out->push_back(t);
                continue;
            }
            int hide = With(t.hide, m->id);
            args.clear();
            if (m->function) {
                int closing = 0;
                if (in.empty() || in.back().text != m_open || !CollectArguments(&in, *m, &args, &closing)) {
                    out->push_back(t);  // no call: the name stays
                    continue;
                }
                hide = With(Intersection(t.hide, closing), m->id);
            }
            made.clear();
            if (!Substitute(*m, args, hide, &made, depth)) return false;
            m_made += double(made.size());
            in.insert(in.end(), made.rbegin(), made.rend());
        }
        return true;
    }

    // Reads "( arguments )" off the stack; false (the stack as it was) when
    // the closing bracket never comes.
    bool CollectArguments(std::vector<SToken>* in, const SMacro& m, std::vector<std::vector<SToken>>* args,
                          int* closing) {
        const size_t start = in->size();
        int depth = 0;
        args->assign(1, {});
        const bool variadic = !m.params.empty() && m.params.back() == m_variadic;
        for (size_t k = start; k-- > 0;) {
            const SToken& t = (*in)[k];
            if (t.text == m_open) {
                if (depth++ == 0) continue;
            } else if (t.text == m_close) {
                if (--depth == 0) {
                    *closing = t.hide;
                    in->resize(k);
                    return true;
                }
            } else if (t.text == m_comma && depth == 1 && !(variadic && args->size() >= m.params.size())) {
                args->emplace_back();
                continue;
            }
            args->back().push_back(t);
        }
        return false;
    }

    // The macro's body with its parameters replaced: an argument fully
    // expanded, or as written next to "#" and "##"; "##" pastes.
    bool Substitute(const SMacro& m, const std::vector<std::vector<SToken>>& args, int hide, std::vector<SToken>* made,
                    int depth) {
        std::vector<std::vector<SToken>> expanded(m.params.size());
        std::vector<bool> done(m.params.size(), false);
        auto param = [&](const SToken& t) -> int {
            if (!m.function || !t.ident) return -1;
            for (size_t p = 0; p < m.params.size(); ++p)
                if (m.params[p] == t.text) return int(p);
            return -1;
        };
        static const std::vector<SToken> kNone;
        auto argument = [&](int p) -> const std::vector<SToken>& {
            return size_t(p) < args.size() ? args[size_t(p)] : kNone;
        };
        bool paste = false;
        const std::vector<SToken>& body = m.body;
        for (size_t i = 0; i < body.size(); ++i) {
            if (Over()) return false;
            const SToken& b = body[i];
            if (b.text == m_paste) {
                paste = !made->empty();
                continue;
            }
            const std::vector<SToken>* piece = nullptr;
            SToken single = b;
            if (m.function && b.text == m_hash && i + 1 < body.size() && param(body[i + 1]) >= 0) {
                single = SToken{m_string, false, 0};  // a string: one token, whatever it holds
                ++i;
            } else if (const int p = param(b); p >= 0) {
                if (paste || (i + 1 < body.size() && body[i + 1].text == m_paste)) {
                    piece = &argument(p);
                } else {
                    if (!done[size_t(p)]) {
                        m_made += double(argument(p).size());
                        if (!Expand(argument(p), &expanded[size_t(p)], depth + 1)) return false;
                        done[size_t(p)] = true;
                    }
                    piece = &expanded[size_t(p)];
                }
            }
            const SToken* first = piece != nullptr ? piece->data() : &single;
            const size_t count = piece != nullptr ? piece->size() : 1;
            size_t k = 0;
            if (paste && count > 0) {
                SToken& left = made->back();
                const std::string joined = m_texts.Text(left.text) + m_texts.Text(first[0].text);
                left.text = m_texts.Of(joined);
                left.ident = IdentStart(joined[0]) && std::all_of(joined.begin(), joined.end(), IdentChar);
                k = 1;
            }
            paste = false;
            for (; k < count; ++k) {
                made->push_back(first[k]);
                made->back().hide = Union(made->back().hide, hide);
            }
        }
        return true;
    }

    double m_limit;
    double m_made = 0;
    CTexts m_texts;
    int m_open, m_close, m_comma, m_hash, m_paste, m_string, m_variadic;
    std::vector<SMacro> m_macros;
    std::vector<int> m_macroOf;  // by text: the macro's index, or -1
    std::vector<std::vector<int>> m_sets;
    std::map<std::vector<int>, int> m_setIndex;
    std::unordered_map<uint64_t, int> m_memo;
    std::vector<int> m_single;  // by macro id: the set of that macro alone
};

// Within the limit, past it, or a macro defined twice with different parameters.
enum class EMacroCount { Within, TooFar, Mixed };

// Counts the tokens the source's macros make, up to the limit.
EMacroCount CountMacroExpansion(std::string_view source, double limit) {
    const std::string text = WithoutComments(source);
    CExpansionCounter counter(limit);
    CTexts& texts = counter.Texts();
    std::vector<SToken> code;
    std::vector<std::vector<SToken>> expressions;  // of #if, #elif and #line, expanded too
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        const size_t first = line.find_first_not_of(" \t\r\f\v");
        if (first == std::string_view::npos) continue;
        if (line[first] != '#') {
            Lex(line, texts, &code);
            continue;
        }
        std::vector<SToken> d;
        Lex(line.substr(first + 1), texts, &d);
        if (d.empty() || !d[0].ident) continue;
        const std::string& directive = texts.Text(d[0].text);
        if (directive == "define" && d.size() >= 2 && d[1].ident) {
            // Function-like when "(" follows the name with no space between.
            size_t at = line.find_first_not_of(" \t", first + 1) + 6;  // past "define"
            at = line.find_first_not_of(" \t", at) + texts.Text(d[1].text).size();
            const bool function = at < line.size() && line[at] == '(' && d.size() >= 3 && texts.Text(d[2].text) == "(";
            std::vector<int> params;
            size_t bodyStart = 2;
            if (function) {
                size_t k = 3;
                for (; k < d.size() && texts.Text(d[k].text) != ")"; ++k) {
                    if (d[k].ident)
                        params.push_back(d[k].text);
                    else if (texts.Text(d[k].text) == "." && (params.empty() || params.back() != counter.Variadic()))
                        params.push_back(counter.Variadic());  // "...": the arguments left over, as one
                }
                bodyStart = std::min(k + 1, d.size());
            }
            if (!counter.Define(d, function, std::move(params), bodyStart)) return EMacroCount::Mixed;
        } else if (directive == "if" || directive == "elif" || directive == "line") {
            expressions.emplace_back(d.begin() + 1, d.end());
        }
    }
    if (!counter.Count(std::move(code))) return EMacroCount::TooFar;
    for (std::vector<SToken>& e : expressions)
        if (!counter.Count(std::move(e))) return EMacroCount::TooFar;
    return EMacroCount::Within;
}

}  // namespace

bool Shader_CheckSource(const char* source, size_t length, std::string* error) {
    if (source == nullptr || length == 0) {
        *error = "the source is empty";
        return false;
    }
    if (length > kShaderMaxSourceBytes) {
        *error = "the source is longer than " + std::to_string(kShaderMaxSourceBytes) + " bytes";
        return false;
    }
    const std::string_view view(source, length);
    if (view.find('\0') != std::string_view::npos) {
        *error = "the source holds a zero byte";
        return false;
    }
    if (NestingDepth(view) > kShaderMaxNesting) {
        *error = "the source nests brackets deeper than " + std::to_string(kShaderMaxNesting) + " levels";
        return false;
    }
    switch (CountMacroExpansion(view, kShaderMaxMacroTokens)) {
        case EMacroCount::Within: return true;
        case EMacroCount::TooFar: *error = "a macro of the source expands too far"; return false;
        case EMacroCount::Mixed:
            *error = "a macro of the source is defined twice with different parameters";
            return false;
    }
    return true;
}
