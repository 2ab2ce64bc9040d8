// Assembler and disassembler of the bytecode listing syntax (see VM_Asm.h).
#include "script/VM_Asm.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "foundation/Number_Parse.h"
#include "script/VM_Bytecode.h"

namespace {

// Form decides how Line reads a mnemonic and how the disassembler prints it. It sets the number of
// type suffixes (two, one or none), and Branch also marks the words whose low 24 bits are an
// offset instead of types and an immediate.
enum class Form { TwoType, OneType, Branch };

struct OpInfo {
    const char* name;
    uint32_t op;
    Form form;
};

// Both directions use this one table: the assembler searches it by name, the disassembler by
// opcode. An opcode without a row is no instruction to the disassembler, which then prints the raw
// word.
const OpInfo kOps[] = {
    {"conv", VM_CONV, Form::TwoType},      {"mul", VM_MUL, Form::TwoType},
    {"div", VM_DIV, Form::TwoType},        {"rem", VM_REM, Form::TwoType},
    {"mod", VM_MOD, Form::TwoType},        {"add", VM_ADD, Form::TwoType},
    {"sub", VM_SUB, Form::TwoType},        {"and", VM_AND, Form::TwoType},
    {"or", VM_OR, Form::TwoType},          {"xor", VM_XOR, Form::TwoType},
    {"neg", VM_NEG, Form::TwoType},        {"not", VM_NOT, Form::TwoType},
    {"shl", VM_SHL, Form::TwoType},        {"shr", VM_SHR, Form::TwoType},
    {"slt", VM_SLT, Form::TwoType},        {"sle", VM_SLE, Form::TwoType},
    {"seq", VM_SEQ, Form::TwoType},        {"sne", VM_SNE, Form::TwoType},
    {"sge", VM_SGE, Form::TwoType},        {"sgt", VM_SGT, Form::TwoType},
    {"pop", VM_POP, Form::TwoType},        {"dup", VM_DUP, Form::OneType},
    {"ret", VM_RET, Form::OneType},        {"exit", VM_EXIT, Form::OneType},
    {"popz", VM_POPZ, Form::OneType},      {"b", VM_B, Form::Branch},
    {"bt", VM_BT, Form::Branch},           {"bf", VM_BF, Form::Branch},
    {"pushenv", VM_PUSHENV, Form::Branch}, {"popenv", VM_POPENV, Form::Branch},
    {"push", VM_PUSH, Form::OneType},      {"call", VM_CALL, Form::OneType},
    {"break", VM_BREAK, Form::OneType},
};

// neg and not name one type only, though their opcodes sit among the
// two-type ones.
bool IsUnary(uint32_t op) { return op == VM_NEG || op == VM_NOT; }

const OpInfo* FindOp(const std::string& name) {
    for (const OpInfo& o : kOps)
        if (name == o.name) return &o;
    return nullptr;
}
// Null means that the opcode is unknown. InstructionWords turns that into length 0, so the scan
// goes on at the next word.
const OpInfo* FindOp(uint32_t op) {
    for (const OpInfo& o : kOps)
        if (o.op == op) return &o;
    return nullptr;
}

// A letter's place in kLetters is its type code, so the order of the string must follow the type
// numbering: d gives 0, i gives 2, s gives 6. The letter e stands outside that row, and t with a
// decimal number from 0 to 15 names a type by its code, so t3 is the same as l.
bool ParseType(const std::string& s, uint32_t* type) {
    static const char kLetters[] = "dfilbvs";
    if (s.size() == 1) {
        const char* p = std::strchr(kLetters, s[0]);
        if (p && *p) {
            *type = static_cast<uint32_t>(p - kLetters);
            return true;
        }
        if (s[0] == 'e') {
            *type = VMT_ERROR;
            return true;
        }
        return false;
    }
    if (s.size() >= 2 && s[0] == 't') {
        char* end = nullptr;
        long v = std::strtol(s.c_str() + 1, &end, 10);
        if (*end == '\0' && v >= 0 && v <= 15) {
            *type = static_cast<uint32_t>(v);
            return true;
        }
    }
    return false;
}

// Returns the suffix with its dot. A type that has no letter comes out as .t and its number, the
// form ParseType reads back.
std::string TypeSuffix(uint32_t t) {
    const char* s = VM_GetTypeSuffix(t);
    if (*s) return s;
    return ".t" + std::to_string(t);
}

// Reads a whole token as a number; trailing characters make it fail and leave *v untouched.
// Callers rely on that to tell numbers from names, and check narrower ranges themselves.
bool ParseInt64(const std::string& s, int64_t* v) {
    // With no characters the end-of-text test below would hold although no digit was read.
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long r = Number_ParseInt(s.c_str(), 0, &end);
    if (*end != '\0' || errno != 0) {
        // Allow unsigned 32-bit hexadecimal words such as 0xffffffff.
        errno = 0;
        unsigned long long u = Number_ParseUnsigned(s.c_str(), 0, &end);
        // The unsigned reading is cast to signed, so a 64-bit pattern with the top bit set comes
        // out negative. A leading minus is refused here, which leaves negative numbers to the
        // signed reading alone.
        if (*end != '\0' || errno != 0 || s[0] == '-') return false;
        r = static_cast<long long>(u);
    }
    *v = r;
    return true;
}

// State of one assembly run. Line appends words and records labels and unresolved branches; Finish
// patches those branches once every label is known. The words go straight into the caller's
// vector, and fixups and fixupLines grow together, one entry each per branch to a label.
// VM_Assemble fills the members by position, so their order matters.
struct Assembler {
    const SVMAsmNames* names;
    std::vector<uint32_t>& words;
    std::map<std::string, int32_t> labels;               // name -> byte offset
    std::vector<std::pair<size_t, std::string>> fixups;  // word index -> label
    std::vector<int> fixupLines;
    std::string error;
    int line = 0;

    // Returns false so that a caller can report and leave in one statement. The message takes the
    // current value of line, which must therefore be set first.
    bool Fail(const std::string& msg) {
        error = "line " + std::to_string(line) + ": " + msg;
        return false;
    }

    // A number is taken as the id itself, before any lookup, so a name that reads as a number is
    // never looked up. The lookups are optional, and a negative answer from one means that the
    // name is unknown.
    bool ResolveId(const std::string& s, bool variable, int32_t* id) {
        int64_t v;
        if (ParseInt64(s, &v)) {
            *id = static_cast<int32_t>(v);
            return true;
        }
        if (names) {
            const auto& fn = variable ? names->variableId : names->functionId;
            if (fn) {
                int32_t r = fn(s);
                if (r >= 0) {
                    *id = r;
                    return true;
                }
            }
        }
        std::string why = variable ? "unknown variable '" : "unknown function '";
        return Fail(why.append(s).append("'"));
    }

    // "<scope>.<id>[]": returns the low 16 bits and the operand.
    bool ParseVarRef(const std::string& s, uint32_t* low16, uint32_t* operand) {
        // Example: -1.5[] loses its brackets, then splits into scope -1 and id 5. The operand gets
        // id 5 and the scope-in-word flag but not the no-index flag, and low16 becomes 0xffff.
        std::string t = s;
        bool indexed = false;
        if (t.size() > 2 && t.compare(t.size() - 2, 2, "[]") == 0) {
            indexed = true;
            t.resize(t.size() - 2);
        }
        // The scope may be negative; the id follows the last '.'.
        size_t dot = t.rfind('.');
        if (dot == std::string::npos || dot == 0) return Fail("variable reference expected: scope.id");
        std::string scope = t.substr(0, dot), var = t.substr(dot + 1);
        int32_t id = 0;
        if (!ResolveId(var, true, &id)) return false;
        // The id shares the operand word with the flags, so it is masked before they are added.
        uint32_t op = static_cast<uint32_t>(id) & kVarRefIdMask;
        if (!indexed) op |= kVarRefNoIndex;
        *low16 = 0;
        if (scope == "stack") {
        } else if (scope == "stack+") {
            op |= kVarRefInstanceId;
        } else {
            int64_t sv;
            if (!ParseInt64(scope, &sv)) return Fail("bad scope '" + scope + "'");
            op |= kVarRefScopeInWord;
            // A scope from 100000 up is an instance id written with that bias: 100002 sets the
            // instance flag and stores 2. The bias comes off before the range check, because only
            // the remainder has to fit in 16 bits. VarRef adds it again.
            if (sv >= 100000) {
                op |= kVarRefInstanceId;
                sv -= 100000;
            }
            if (sv < -32768 || sv > 32767) return Fail("scope out of the 16-bit range");
            *low16 = static_cast<uint32_t>(sv) & 0xffff;
        }
        *operand = op;
        return true;
    }

    // Assembles one source line: text after a semicolon is dropped, the rest is split at white
    // space, and then come labels, a .word list or one instruction. An empty line or one with
    // labels only succeeds without adding a word.
    bool Line(const std::string& raw) {
        std::string s = raw.substr(0, raw.find(';'));
        std::istringstream in(s);
        std::vector<std::string> tok;
        for (std::string t; in >> t;) tok.push_back(t);
        if (tok.empty()) return true;
        // Labels, possibly followed by an instruction.
        while (!tok.empty() && tok[0].size() > 1 && tok[0].back() == ':') {
            std::string name = tok[0].substr(0, tok[0].size() - 1);
            if (labels.count(name)) return Fail("label '" + name + "' defined twice");
            // A label is the byte offset of the next word to be written, so one on a line of its
            // own names the following instruction, or the end of the code when nothing follows.
            labels[name] = static_cast<int32_t>(words.size() * 4);
            tok.erase(tok.begin());
        }
        if (tok.empty()) return true;
        // Raw words bypass all checks on opcodes and types. The disassembler uses this form for
        // what it cannot write as an instruction. Only the low 32 bits of each number are kept.
        if (tok[0] == ".word") {
            for (size_t i = 1; i < tok.size(); ++i) {
                int64_t v;
                if (!ParseInt64(tok[i], &v)) return Fail("bad word '" + tok[i] + "'");
                words.push_back(static_cast<uint32_t>(v));
            }
            return true;
        }
        // mnemonic.type.type
        std::vector<std::string> parts;
        {
            std::string m = tok[0];
            size_t p = 0;
            // Empty pieces are kept, so a doubled dot produces an empty type, which ParseType
            // refuses.
            for (size_t q; (q = m.find('.', p)) != std::string::npos; p = q + 1) parts.push_back(m.substr(p, q - p));
            parts.push_back(m.substr(p));
        }
        const OpInfo* info = FindOp(parts[0]);
        if (!info) return Fail("unknown mnemonic '" + parts[0] + "'");
        uint32_t t1 = 0, t2 = 0;
        // For neg and not t2 stays 0, which the disassembler also demands of one-type
        // instructions.
        size_t want = info->form == Form::Branch ? 0 : (info->form == Form::TwoType && !IsUnary(info->op) ? 2 : 1);
        if (parts.size() - 1 != want)
            return Fail("'" + parts[0] + "' takes " + std::to_string(want) + " type suffix(es)");
        if (want >= 1 && !ParseType(parts[1], &t1)) return Fail("bad type '" + parts[1] + "'");
        if (want >= 2 && !ParseType(parts[2], &t2)) return Fail("bad type '" + parts[2] + "'");
        std::vector<std::string> args(tok.begin() + 1, tok.end());
        // Checks the operand count and records the error itself, so callers just return false.
        auto argc = [&](size_t n) {
            if (args.size() != n) return Fail("'" + tok[0] + "' takes " + std::to_string(n) + " operand(s)");
            return true;
        };
        const uint32_t op = info->op;
        if (info->form == Form::Branch) {
            if (!argc(1)) return false;
            // This form is one fixed word with no offset in it, so it is handled before the
            // operand is read as an offset or label.
            if (op == VM_POPENV && args[0] == "exit") {
                words.push_back(kVMPopEnvExit);
                return true;
            }
            int64_t v;
            // Only a signed number is an offset, counted in words from the branch itself: +3 skips
            // ahead three words, while a plain 3 is looked up as a label named 3. The range is
            // that of a signed 24-bit field.
            if ((args[0][0] == '+' || args[0][0] == '-') && ParseInt64(args[0], &v)) {
                if (v < -(1 << 23) || v >= (1 << 23)) return Fail("branch offset out of range");
                words.push_back(VM_MakeBranch(op, static_cast<int32_t>(v)));
                return true;
            }
            // The label may still lie ahead, so the branch goes in with its low 24 bits zero,
            // which lets Finish OR the offset in. The source line is kept for the error message.
            fixups.emplace_back(words.size(), args[0]);
            fixupLines.push_back(line);
            words.push_back(op << 24);
            return true;
        }
        uint32_t low = 0;
        std::vector<uint32_t> operand;
        if (op == VM_PUSH) {
            if (t1 == VMT_ERROR) {
                if (!argc(1)) return false;
                int64_t v;
                if (!ParseInt64(args[0], &v) || v < -32768 || v > 32767) return Fail("push.e takes a 16-bit value");
                // The value sits in the instruction word itself and no operand word follows; -1 is
                // stored as 0xffff.
                low = static_cast<uint32_t>(v) & 0xffff;
            } else if (VM_GetOperandSize(t1) == 0 && t1 != VMT_DBGSTRING) {
                if (!argc(0)) return false;
            } else {
                // From here on the push has one operand token. Debugger strings are included
                // whatever VM_GetOperandSize answers for them.
                if (!argc(1)) return false;
                const std::string& a = args[0];
                int64_t v;
                switch (t1) {
                    case VMT_DOUBLE: {
                        char* end = nullptr;
                        double d = Number_ParseReal(a.c_str(), &end);
                        if (*end) return Fail("bad number '" + a + "'");
                        uint64_t bits;
                        std::memcpy(&bits, &d, 8);
                        // The low word goes first: 1.0 becomes 0x00000000, 0x3ff00000. The
                        // disassembler joins the words in the same order.
                        operand = {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
                        break;
                    }
                    case VMT_FLOAT: {
                        char* end = nullptr;
                        float f = std::strtof(a.c_str(), &end);
                        if (*end) return Fail("bad number '" + a + "'");
                        uint32_t bits;
                        std::memcpy(&bits, &f, 4);
                        operand = {bits};
                        break;
                    }
                    case VMT_LONG:
                        if (!ParseInt64(a, &v)) return Fail("bad number '" + a + "'");
                        // Low word first here too, so 4294967298 gives the words 2 and 1.
                        operand = {static_cast<uint32_t>(v), static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32)};
                        break;
                    case VMT_VAR: {
                        uint32_t w;
                        // Fills low as well as the operand, since a numeric scope travels in the
                        // instruction word.
                        if (!ParseVarRef(a, &low, &w)) return false;
                        operand = {w};
                        break;
                    }
                    default:  // .i .b .s and the debugger's strings
                        if (!ParseInt64(a, &v)) return Fail("bad number '" + a + "'");
                        operand = {static_cast<uint32_t>(v)};
                        break;
                }
            }
        } else if (op == VM_POP) {
            if (t1 == VMT_ERROR) {
                if (!argc(2)) return false;
                int64_t n, m;
                if (!ParseInt64(args[0], &n) || !ParseInt64(args[1], &m) || n < -128 || n > 127 || m < -128 || m > 127)
                    return Fail("pop.e takes two signed byte counts of words");
                // The first count takes the low byte and the second the high byte: 1 and -1 give
                // 0xff01.
                low = (static_cast<uint32_t>(n) & 0xff) | ((static_cast<uint32_t>(m) & 0xff) << 8);
            } else {
                if (!argc(1)) return false;
                uint32_t w;
                if (!ParseVarRef(args[0], &low, &w)) return false;
                operand = {w};
            }
        } else if (op == VM_CALL) {
            if (!argc(2)) return false;
            int32_t id = 0;
            int64_t n;
            if (!ResolveId(args[0], false, &id)) return false;
            if (!ParseInt64(args[1], &n) || n < 0 || n > 0xffff) return Fail("bad argument count");
            low = static_cast<uint32_t>(n);
            // The function id is the operand word, and the argument count fills the low half of
            // the instruction word.
            operand = {static_cast<uint32_t>(id)};
        } else if (op == VM_DUP || op == VM_BREAK) {
            if (!argc(1)) return false;
            int64_t n;
            if (!ParseInt64(args[0], &n) || n < 0 || n > 0xffff) return Fail("bad count");
            low = static_cast<uint32_t>(n);
        } else {
            if (!argc(0)) return false;
        }
        // Words are appended only after all parsing has succeeded, so an instruction that fails
        // adds none. The operand must follow its instruction word directly.
        words.push_back(VM_Make(op, t1, t2, low));
        words.insert(words.end(), operand.begin(), operand.end());
        return true;
    }

    // Runs after the last line, which is what allows branches to labels defined further down.
    bool Finish() {
        for (size_t i = 0; i < fixups.size(); ++i) {
            auto it = labels.find(fixups[i].second);
            if (it == labels.end()) {
                // The line counter stands at the last line by now; the error has to name the line
                // of the branch.
                line = fixupLines[i];
                return Fail("unknown label '" + fixups[i].second + "'");
            }
            // Both offsets are multiples of 4, so the division is exact. A branch at word 1 to a
            // label at byte 16 gets (16 - 4) / 4 = 3; one at word 3 back to byte 0 gets -3, stored
            // as 0xfffffd.
            int32_t off = (it->second - static_cast<int32_t>(fixups[i].first * 4)) / 4;
            words[fixups[i].first] |= static_cast<uint32_t>(off) & 0xffffff;
        }
        return true;
    }
};

}  // namespace

// Stops at the first error. On failure words holds what was assembled up to then, perhaps with
// branches not yet patched, so it must not be used. The error string is written only on failure
// and may be null, as may names.
bool VM_Assemble(const std::string& text, std::vector<uint32_t>& words, std::string* error, const SVMAsmNames* names) {
    words.clear();
    Assembler a{names, words, {}, {}, {}, {}, 0};
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        ++a.line;
        if (!a.Line(l)) {
            if (error) *error = a.error;
            return false;
        }
    }
    if (!a.Finish()) {
        if (error) *error = a.error;
        return false;
    }
    return true;
}

namespace {

// Length in words of the instruction at i, or 0 when it is not a valid one.
size_t InstructionWords(const uint32_t* w, size_t i, size_t count) {
    uint32_t word = w[i];
    uint32_t op = VM_Opcode(word);
    const OpInfo* info = FindOp(op);
    if (!info) return 0;
    // One word for the instruction plus its operand words: 8 operand bytes make a length of 3.
    const size_t n = 1 + static_cast<size_t>(VM_OperandBytes(word)) / 4;
    // An operand that would run past the end makes the instruction invalid, so the disassembler
    // does not read beyond count.
    return i + n <= count ? n : 0;
}

// The inverse of ParseVarRef: the flags choose between a numeric scope and the two stack forms,
// the bias of 100000 marks the instance flag, and brackets appear when the no-index flag is clear.
// An id without a name is printed as a number.
std::string VarRef(uint32_t word, uint32_t operand, const SVMAsmNames* names) {
    std::string s;
    if (operand & kVarRefScopeInWord) {
        int32_t scope = VM_Imm16(word);
        if (operand & kVarRefInstanceId) scope += 100000;
        s = std::to_string(scope);
    } else {
        s = (operand & kVarRefInstanceId) ? "stack+" : "stack";
    }
    int32_t id = static_cast<int32_t>(operand & kVarRefIdMask);
    std::string name = names && names->variableName ? names->variableName(id) : std::string();
    s += '.';
    s += name.empty() ? std::to_string(id) : name;
    if (!(operand & kVarRefNoIndex)) s += "[]";
    return s;
}

}  // namespace

// Works in two passes, because a label must be printed before its instruction even when the branch
// to it comes later. What cannot be expressed in the listing syntax is written as .word, so that
// no bits are dropped silently.
std::string VM_Disassemble(const uint32_t* words, size_t count, uint32_t flags, const SVMAsmNames* names) {
    // First pass: instruction starts and branch targets.
    std::set<int64_t> targets;
    std::vector<size_t> starts;
    for (size_t i = 0; i < count;) {
        size_t n = InstructionWords(words, i, count);
        // Words that are no valid instruction count as starts too, so a branch to one can still
        // get a label.
        starts.push_back(i);
        uint32_t op = VM_Opcode(words[i]);
        if (n && VM_IsBranch(op) && words[i] != kVMPopEnvExit) {
            int64_t t = static_cast<int64_t>(i) + VM_BranchOffset(words[i]);
            // The end itself, t equal to count, is allowed: a branch may leave the code by jumping
            // just past its last word.
            if (t >= 0 && t <= static_cast<int64_t>(count)) targets.insert(t);
        }
        i += n ? n : 1;
    }
    // Only targets that start an instruction (or the end) become labels.
    std::set<int64_t> startSet(starts.begin(), starts.end());
    startSet.insert(static_cast<int64_t>(count));
    std::map<int64_t, std::string> labels;
    int next = 0;
    // The set is sorted and free of duplicates, so labels are numbered by rising address and
    // branches to one place share a label. A target inside an instruction gets none, and its
    // branch prints a numeric offset.
    for (int64_t t : targets)
        if (startSet.count(t)) labels[t] = 'L' + std::to_string(next++);

    std::string out;
    char buf[128];
    auto emitLabel = [&](int64_t at) {
        auto it = labels.find(at);
        if (it != labels.end()) out += it->second + ":\n";
    };
    for (size_t i = 0; i < count;) {
        emitLabel(static_cast<int64_t>(i));
        // Offsets are hexadecimal bytes, so word 4 shows as 0010. Leave the flag off for a listing
        // that is to be assembled again: Line would take the offset for a mnemonic.
        if (flags & VM_DISASM_OFFSETS) {
            std::snprintf(buf, sizeof buf, "%04zx  ", i * 4);
            out += buf;
        }
        uint32_t w = words[i];
        size_t n = InstructionWords(words, i, count);
        uint32_t op = VM_Opcode(w);
        const OpInfo* info = n ? FindOp(op) : nullptr;
        std::string text;
        // Once ok turns false, the text built so far is thrown away and the raw word is printed
        // instead. The checks below clear it when the word holds bits that the text would not
        // show.
        bool ok = info != nullptr;
        uint32_t t1 = VM_Type1(w), t2 = VM_Type2(w);
        uint32_t low = w & 0xffff;
        if (ok && info->form == Form::Branch) {
            if (w == kVMPopEnvExit) {
                text = "popenv exit";
            } else {
                int64_t t = static_cast<int64_t>(i) + VM_BranchOffset(w);
                auto it = labels.find(t);
                if (it != labels.end()) {
                    text = std::string(info->name) + " " + it->second;
                } else {
                    // The sign is forced because Line treats a number without one as a label name.
                    std::snprintf(buf, sizeof buf, "%s %+d", info->name, VM_BranchOffset(w));
                    text = buf;
                }
            }
        } else if (ok && ((op == VM_CALL || (op == VM_POP && t1 != VMT_ERROR)) && n < 2)) {
            ok = false;  // the operand it needs is not there
        } else if (ok) {
            text = info->name;
            bool unary = IsUnary(op);
            text += TypeSuffix(t1);
            if (info->form == Form::TwoType && !unary)
                text += TypeSuffix(t2);
            else if (t2 != 0)
                ok = false;  // one-type instruction with a second type: keep the raw word
            const uint32_t* operand = words + i + 1;
            if (op == VM_PUSH) {
                if (t1 == VMT_ERROR) {
                    text += " " + std::to_string(VM_Imm16(w));
                } else {
                    // Only a variable reference uses the low half of a push with an operand; other
                    // set bits there would be lost in the text.
                    if (low != 0 && t1 != VMT_VAR) ok = false;
                    switch (t1) {
                        case VMT_DOUBLE: {
                            uint64_t bits = operand[0] | (static_cast<uint64_t>(operand[1]) << 32);
                            double d;
                            std::memcpy(&d, &bits, 8);
                            // 17 significant digits are enough to tell any two finite doubles
                            // apart, as 9 are for floats below; 0.1 prints as 0.10000000000000001.
                            std::snprintf(buf, sizeof buf, " %.17g", d);
                            text += buf;
                            break;
                        }
                        case VMT_FLOAT: {
                            float f;
                            std::memcpy(&f, operand, 4);
                            std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(f));
                            text += buf;
                            break;
                        }
                        case VMT_LONG: {
                            // The high word is widened before the shift, since shifting a 32-bit
                            // value by 32 is undefined.
                            int64_t v = static_cast<int64_t>(operand[0] | (static_cast<uint64_t>(operand[1]) << 32));
                            text += " " + std::to_string(v);
                            break;
                        }
                        case VMT_VAR: text += " " + VarRef(w, operand[0], names); break;
                        case VMT_INT:
                        case VMT_BOOL: text += " " + std::to_string(static_cast<int32_t>(operand[0])); break;
                        case VMT_STRING:
                        // Printed unsigned, unlike the integer types above; the assembler keeps
                        // the low 32 bits, so either spelling gives back the same word.
                        case VMT_DBGSTRING: text += " " + std::to_string(operand[0]); break;
                        default: break;
                    }
                }
            } else if (op == VM_POP) {
                if (t1 == VMT_ERROR) {
                    // The casts restore the signs of the two bytes: 0xff01 prints as 1 -1.
                    text += " " + std::to_string(static_cast<int8_t>(low & 0xff)) + " " +
                            std::to_string(static_cast<int8_t>(low >> 8));
                } else if (op & kVMOpHasOperand && VM_GetOperandSize(t1) == 4) {
                    text += " " + VarRef(w, operand[0], names);
                } else {
                    ok = false;
                }
            } else if (op == VM_CALL) {
                int32_t id = static_cast<int32_t>(operand[0]);
                std::string name = names && names->functionName ? names->functionName(id) : std::string();
                text += " " + (name.empty() ? std::to_string(id) : name) + " " + std::to_string(low);
                // A call of any other type is kept as a raw word.
                if (t1 != VMT_INT) ok = false;
            } else if (op == VM_DUP) {
                text += " " + std::to_string(low);
            } else if (op == VM_BREAK) {
                // ParseInt64 takes the base from the prefix, so the hexadecimal form can be read
                // back.
                std::snprintf(buf, sizeof buf, " 0x%x", low);
                text += buf;
            } else if (low != 0) {
                // The remaining instructions have no operand in the syntax, so a low half that is
                // not zero can only be kept as a raw word.
                ok = false;
            }
        }
        if (!ok) {
            std::snprintf(buf, sizeof buf, ".word 0x%08x", w);
            out += buf;
            out += "\n";
            // Moves one word only, even if the rejected instruction had operands; those words are
            // then decoded on their own.
            ++i;
            continue;
        }
        out += text + "\n";
        // n is at least 1 here, because ok requires a table row and that is looked up only for a
        // valid length.
        i += n;
    }
    // The loop prints labels in front of words, so one that marks the end of the code needs this
    // last call.
    emitLabel(static_cast<int64_t>(count));
    return out;
}
