// The limits a shader source is held to before any compiler sees it: its
// length, its nesting, and the size its macros expand to. The size is found
// by expanding the source's macros as the compiler's preprocessor does (every
// use in code and in directives, every argument expanded before it is put in
// the body, rescanning, pasting, and a macro not expanding again while its
// own expansion is being read), counting each token made, and stopping as
// soon as the count passes the limit. Conditional directives are not
// evaluated: every branch counts, and a macro defined more than once counts
// with all its bodies in turn, so what the compiler expands is never more
// than what was counted.
//
// The work is linear in what is read and made: every token read, made or
// visited in a body and every byte pasted is a step, and the steps have a
// limit of their own, so no source costs more than that whatever it holds.
// The steps also read the stop request, so a stop ends the check at once.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graphics/Shader_Translate.h"
#include "platform/os/OS_Signals.h"

namespace {

// ------------------------------------------------------------ nesting

// Whether brackets outside comments nest deeper than the limit, each closer
// closing the last opener only when it is of its own kind (a stray one
// closes nothing).
bool NestsTooDeep(std::string_view s) {
    std::vector<char> open;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 1;
        } else if (c == '(' || c == '[' || c == '{') {
            open.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
            if (open.size() > size_t(kShaderMaxNesting)) return true;
        } else if ((c == ')' || c == ']' || c == '}') && !open.empty() && open.back() == c) {
            open.pop_back();
        }
    }
    return false;
}

// ------------------------------------------------------------ tokens

bool IdentStart(char c) { return std::isalpha(uint8_t(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(uint8_t(c)) || c == '_'; }

// A token's text is an index into the text table of the count.
struct SToken {
    int text = 0;
    bool ident = false;
};
using TTokens = std::vector<SToken>;

// The texts of the tokens, each once.
class CTexts {
public:
    int Of(std::string_view text) {
        auto found = m_index.find(text);
        if (found != m_index.end()) return found->second;
        m_texts.emplace_back(text);
        m_bytes += text.size();
        const int id = int(m_texts.size()) - 1;
        m_index.emplace(m_texts.back(), id);
        return id;
    }
    const std::string& Text(int id) const { return m_texts[size_t(id)]; }
    uint64_t Bytes() const { return m_bytes; }

private:
    std::deque<std::string> m_texts;  // stable: the index holds views of them
    std::unordered_map<std::string_view, int> m_index;
    uint64_t m_bytes = 0;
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
void Lex(std::string_view line, CTexts& texts, TTokens* out) {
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
        out->push_back(SToken{texts.Of(line.substr(i, e - i)), ident});
        i = e;
    }
}

// ------------------------------------------------------------ expansion

// A token of a macro's body, with the parameter it names (-1: none), found
// once when the macro is defined.
struct SBodyToken {
    SToken token;
    int param = -1;
};

struct SMacro {
    bool function = false;
    std::vector<int> params;  // texts; "__VA_ARGS__" last for "..."
    std::vector<SBodyToken> body;
    std::unordered_map<int, int> paramOf;  // by text: the parameter's position
};

// Why a count ended early.
enum class EMacroCount { Within, TooFar, Mixed, LeftOpen, Stopped };

class CExpansionCounter {
public:
    explicit CExpansionCounter(SShaderCheckWork* work) : m_work(work) {
        m_open = m_texts.Of("(");
        m_close = m_texts.Of(")");
        m_comma = m_texts.Of(",");
        m_brace = m_texts.Of("{");
        m_braceClose = m_texts.Of("}");
        m_hash = m_texts.Of("#");
        m_paste = m_texts.Of("##");
        m_string = m_texts.Of("\"\"");
        m_variadic = m_texts.Of("__VA_ARGS__");
    }
    CTexts& Texts() { return m_texts; }
    int Variadic() const { return m_variadic; }
    EMacroCount Failure() const { return m_failure; }

    // False when the name was defined before with other parameters.
    bool Define(const TTokens& line, bool function, std::vector<int> params, size_t bodyStart) {
        const int name = line[1].text;
        if (size_t(name) >= m_macroOf.size()) m_macroOf.resize(size_t(name) + 1, -1);
        int& index = m_macroOf[size_t(name)];
        if (index < 0) {
            SMacro m;
            m.function = function;
            for (size_t p = 0; p < params.size(); ++p) m.paramOf.emplace(params[p], int(p));
            m.params = std::move(params);
            index = int(m_macros.size());
            m_macros.push_back(std::move(m));
            m_busy.push_back(false);
        } else if (m_macros[size_t(index)].function != function || m_macros[size_t(index)].params != params) {
            return false;
        }
        // A second definition's body follows the first: the macro counts as both.
        SMacro& m = m_macros[size_t(index)];
        for (size_t k = bodyStart; k < line.size(); ++k) {
            auto p = m.function && line[k].ident ? m.paramOf.find(line[k].text) : m.paramOf.end();
            m.body.push_back(SBodyToken{line[k], p != m.paramOf.end() ? p->second : -1});
        }
        return true;
    }

    // Expands the tokens, counting what is made; false once past a limit,
    // at a call left open, or at a stop request (Failure() says which).
    bool Count(TTokens tokens) {
        Hold(int64_t(tokens.size()));
        m_frames.push_back(SFrame{std::move(tokens)});
        const bool done = Expand(nullptr, 0);
        while (!m_frames.empty()) Pop();
        return done;
    }

private:
    // The tokens being read: a macro's expansion (its macro busy until the
    // frame is read to its end), the source's tokens, or the mark that ends
    // an argument being expanded on its own.
    struct SFrame {
        TTokens tokens;
        size_t next = 0;
        int busy = -1;  // the macro's index
        bool mark = false;
    };

    // One step of work; false once past a limit or at a stop request.
    bool Step(uint64_t n = 1) {
        m_work->steps += n;
        if (m_work->steps > kShaderMaxCheckSteps || double(m_work->madeTokens) > kShaderMaxMacroTokens)
            return Fail(EMacroCount::TooFar);
        if ((m_work->steps & 1023) < n && OS_StopRequested()) {
            m_work->stopped = true;
            return Fail(EMacroCount::Stopped);
        }
        return true;
    }
    bool Fail(EMacroCount why) {
        if (m_failure == EMacroCount::Within) m_failure = why;
        return false;
    }
    // Tokens held (frames, arguments) go into the check's peak.
    void Hold(int64_t tokens) {
        m_held += tokens;
        const uint64_t bytes = uint64_t(m_held) * sizeof(SToken) + m_texts.Bytes();
        m_work->peakBytes = std::max(m_work->peakBytes, bytes);
    }
    void Pop() {
        SFrame& f = m_frames.back();
        if (f.busy >= 0) m_busy[size_t(f.busy)] = false;
        Hold(-int64_t(f.tokens.size()));
        m_frames.pop_back();
    }
    void Push(TTokens tokens, int busy) {
        Hold(int64_t(tokens.size()));
        if (busy >= 0) m_busy[size_t(busy)] = true;
        m_frames.push_back(SFrame{std::move(tokens), 0, busy, false});
    }

    const SMacro* MacroOf(const SToken& t) const {
        if (!t.ident || size_t(t.text) >= m_macroOf.size() || m_macroOf[size_t(t.text)] < 0) return nullptr;
        return &m_macros[size_t(m_macroOf[size_t(t.text)])];
    }
    int IndexOf(const SMacro* m) const { return int(m - m_macros.data()); }

    // The next token; false at the end of the tokens or at a mark. A frame
    // read to its end goes (its macro no longer busy) only when a token after
    // it is wanted, as in the preprocessor.
    bool Next(SToken* t) {
        while (!m_frames.empty()) {
            SFrame& f = m_frames.back();
            if (f.next < f.tokens.size()) {
                *t = f.tokens[f.next++];
                return true;
            }
            if (f.mark) return false;
            Pop();
        }
        return false;
    }
    void Unget(const SToken& t) { Push(TTokens{t}, -1); }

    // Reads until the end or a mark, expanding every macro met; keeps what
    // comes out in `out` (or nothing when it is null).
    bool Expand(TTokens* out, int depth) {
        if (depth > kShaderMaxNesting) return Fail(EMacroCount::TooFar);
        SToken t;
        std::vector<TTokens> args, expanded;
        while (Next(&t)) {
            if (!Step()) return false;
            const SMacro* m = MacroOf(t);
            if (m == nullptr || m_busy[size_t(IndexOf(m))]) {
                if (out != nullptr) out->push_back(t);
                continue;
            }
            args.clear();
            expanded.clear();
            if (m->function) {
                SToken open;
                if (!Next(&open)) {  // at the end: no call, the name stays
                    if (out != nullptr) out->push_back(t);
                    continue;
                }
                if (open.text != m_open) {
                    Unget(open);
                    if (out != nullptr) out->push_back(t);
                    continue;
                }
                bool fits = true;
                if (!CollectArguments(*m, &args, &fits)) return false;
                // A call with the wrong number of arguments is an error of the
                // compiler's; it expands nothing.
                if (!fits) continue;
                // Every argument is expanded on its own before it is put in
                // the body, used or not.
                for (TTokens& a : args) {
                    expanded.emplace_back();
                    if (!Step(a.size())) return false;
                    m_work->madeTokens += a.size();
                    Hold(int64_t(a.size()));
                    m_frames.push_back(SFrame{TTokens{}, 0, -1, true});
                    m_frames.push_back(SFrame{std::move(a), 0, -1, false});
                    if (!Expand(&expanded.back(), depth + 1)) return false;
                    Pop();  // the mark
                    Hold(int64_t(expanded.back().size()));
                }
            }
            TTokens made;
            const bool substituted = Substitute(*m, expanded, &made);
            for (const TTokens& e : expanded) Hold(-int64_t(e.size()));
            if (!substituted) return false;
            m_work->madeTokens += made.size();
            Push(std::move(made), IndexOf(m));
        }
        return m_failure == EMacroCount::Within;
    }

    // Reads "arguments )" after the "(", splitting at the commas outside
    // brackets, as the preprocessor does: a "(" waits for its ")" and a "{"
    // for its "}". False when the call is left open (the end, or the end of
    // the argument it stands in, comes first); `fits`: the count of the
    // arguments is the macro's.
    bool CollectArguments(const SMacro& m, std::vector<TTokens>* args, bool* fits) {
        std::vector<int> nest;
        args->assign(1, {});
        const bool variadic = !m.params.empty() && m.params.back() == m_variadic;
        SToken t;
        for (;;) {
            if (!Next(&t)) return Fail(EMacroCount::LeftOpen);
            if (!Step()) return false;
            if (nest.empty() && t.text == m_close) break;
            if (nest.empty() && t.text == m_comma && !(variadic && args->size() >= m.params.size())) {
                args->emplace_back();
                continue;
            }
            if (t.text == m_open)
                nest.push_back(m_close);
            else if (t.text == m_brace)
                nest.push_back(m_braceClose);
            else if (!nest.empty() && t.text == nest.back())
                nest.pop_back();
            args->back().push_back(t);
            Hold(1);
        }
        size_t held = 0;
        for (const TTokens& a : *args) held += a.size();
        Hold(-int64_t(held));
        if (m.params.empty())
            *fits = args->size() == 1 && args->front().empty();
        else
            *fits = args->size() == m.params.size() || (variadic && args->size() + 1 == m.params.size());
        args->resize(m.params.size());
        return true;
    }

    // The macro's body with its parameters replaced by their expanded
    // arguments ("#" and a parameter: a string); "##" pastes.
    bool Substitute(const SMacro& m, const std::vector<TTokens>& expanded, TTokens* made) {
        bool paste = false;
        const std::vector<SBodyToken>& body = m.body;
        for (size_t i = 0; i < body.size(); ++i) {
            if (!Step()) return false;
            const SBodyToken& b = body[i];
            if (b.token.text == m_paste) {
                paste = !made->empty();
                continue;
            }
            const TTokens* piece = nullptr;
            SToken single = b.token;
            if (m.function && b.token.text == m_hash && i + 1 < body.size() && body[i + 1].param >= 0) {
                single = SToken{m_string, false};  // a string: one token, whatever it holds
                ++i;
            } else if (b.param >= 0) {
                piece = &expanded[size_t(b.param)];
            }
            const SToken* first = piece != nullptr ? piece->data() : &single;
            const size_t count = piece != nullptr ? piece->size() : 1;
            size_t k = 0;
            if (paste && count > 0) {
                SToken& left = made->back();
                const std::string joined = m_texts.Text(left.text) + m_texts.Text(first[0].text);
                if (!Step(joined.size())) return false;
                left.text = m_texts.Of(joined);
                left.ident = IdentStart(joined[0]) && std::all_of(joined.begin(), joined.end(), IdentChar);
                k = 1;
            }
            paste = false;
            if (!Step(count - k)) return false;
            made->insert(made->end(), first + k, first + count);
        }
        return true;
    }

    SShaderCheckWork* m_work;
    EMacroCount m_failure = EMacroCount::Within;
    CTexts m_texts;
    int m_open, m_close, m_comma, m_brace, m_braceClose, m_hash, m_paste, m_string, m_variadic;
    std::vector<SMacro> m_macros;
    std::vector<int> m_macroOf;  // by text: the macro's index, or -1
    std::vector<bool> m_busy;    // by macro index: its expansion is being read
    std::vector<SFrame> m_frames;
    int64_t m_held = 0;  // tokens held in frames and arguments
};

// Counts the tokens the source's macros make, up to the limits.
EMacroCount CountMacroExpansion(std::string_view source, SShaderCheckWork* work) {
    const std::string text = WithoutComments(source);
    CExpansionCounter counter(work);
    CTexts& texts = counter.Texts();
    TTokens code;
    std::vector<TTokens> expressions;  // of #if, #elif and #line, expanded too
    size_t pos = 0;
    while (pos < text.size()) {
        if (OS_StopRequested()) {
            work->stopped = true;
            return EMacroCount::Stopped;
        }
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        work->steps += line.size();
        const size_t first = line.find_first_not_of(" \t\r\f\v");
        if (first == std::string_view::npos) continue;
        if (line[first] != '#') {
            Lex(line, texts, &code);
            continue;
        }
        TTokens d;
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
    if (!counter.Count(std::move(code))) return counter.Failure();
    for (TTokens& e : expressions)
        if (!counter.Count(std::move(e))) return counter.Failure();
    return EMacroCount::Within;
}

}  // namespace

bool Shader_CheckSource(const char* source, size_t length, std::string* error, SShaderCheckWork* work) {
    SShaderCheckWork own;
    if (work == nullptr) work = &own;
    *work = SShaderCheckWork{};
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
    if (NestsTooDeep(view)) {
        *error = "the source nests brackets deeper than " + std::to_string(kShaderMaxNesting) + " levels";
        return false;
    }
    switch (CountMacroExpansion(view, work)) {
        case EMacroCount::Within: return true;
        case EMacroCount::TooFar: *error = "a macro of the source expands too far"; return false;
        case EMacroCount::Mixed:
            *error = "a macro of the source is defined twice with different parameters";
            return false;
        case EMacroCount::LeftOpen: *error = "a macro call of the source is left open"; return false;
        case EMacroCount::Stopped: *error = "the check of the source was stopped"; return false;
    }
    return true;
}
