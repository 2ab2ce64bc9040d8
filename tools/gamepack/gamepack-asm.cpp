// gamepack-asm: the assembler step of the gamepack writer. Reads a bytecode
// listing (the virtual machine's assembler syntax, with variable and function
// names in place of ids) on standard input and writes, as JSON on standard
// output: the bytecode as hex, every variable reference {name, offset, flags}
// and every function reference {name, offset} (offsets of the instruction in
// bytes), and the debug positions.
//
// One directive is added to the listing: ".pos N" says that the next
// instruction stands at position N of the source text.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "script/VM_Asm.h"
#include "script/VM_Bytecode.h"

namespace {

// Names get ids of their own ranges, so numbers written in the listing stay
// apart from them.
constexpr int32_t kVariableBase = 0x1F000000;
constexpr int32_t kFunctionBase = 0x7F000000;

struct SNameTable {
    std::vector<std::string> names;
    std::map<std::string, int32_t> ids;
    int32_t base;
    int32_t Id(const std::string& name) {
        auto it = ids.find(name);
        if (it != ids.end()) return it->second;
        const int32_t id = base + int32_t(names.size());
        names.push_back(name);
        ids[name] = id;
        return id;
    }
    const std::string* Name(int32_t id) const {
        if (id < base || id - base >= int32_t(names.size())) return nullptr;
        return &names[size_t(id - base)];
    }
};

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// True when the line (comment removed) holds an instruction after its labels.
bool HoldsInstruction(const std::string& line) {
    std::istringstream in(line.substr(0, line.find(';')));
    std::string token;
    while (in >> token) {
        if (token.size() > 1 && token.back() == ':') continue;
        return true;
    }
    return false;
}

}  // namespace

int main() {
    const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());

    // Take out the ".pos" directives, noting the instruction each one marks.
    std::vector<std::pair<int, int64_t>> marks;  // instruction number, position
    std::string listing;
    int instructions = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first == ".pos") {
            int64_t position = -1;
            if (!(in >> position) || position < 0) {
                std::fprintf(stderr, "bad .pos directive: %s\n", line.c_str());
                return 1;
            }
            marks.emplace_back(instructions, position);
            listing += "\n";
            continue;
        }
        if (HoldsInstruction(line)) ++instructions;
        listing += line + "\n";
    }

    SNameTable variables{{}, {}, kVariableBase}, functions{{}, {}, kFunctionBase};
    SVMAsmNames names;
    names.variableId = [&](const std::string& n) { return variables.Id(n); };
    names.functionId = [&](const std::string& n) { return functions.Id(n); };
    std::vector<uint32_t> words;
    std::string error;
    if (!VM_Assemble(listing, words, &error, &names)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // Walk the instructions: references, and the offset of each instruction.
    std::string vars, funcs;
    std::vector<size_t> starts;
    for (size_t i = 0; i < words.size();) {
        const uint32_t w = words[i];
        const uint32_t op = VM_Opcode(w), type = VM_Type1(w);
        starts.push_back(i * 4);
        const size_t operandWords = (op & kVMOpHasOperand) ? size_t(VM_GetOperandSize(type) / 4) : 0;
        if (operandWords > 0 && i + 1 < words.size()) {
            const uint32_t operand = words[i + 1];
            if ((op == VM_PUSH || op == VM_POP) && type == VMT_VAR) {
                if (const std::string* n = variables.Name(int32_t(operand & kVarRefIdMask))) {
                    if (!vars.empty()) vars += ",";
                    vars += "{\"name\":" + Json(*n) + ",\"offset\":" + std::to_string(i * 4) +
                            ",\"flags\":" + std::to_string(operand >> 29) + "}";
                }
            } else if (op == VM_CALL) {
                if (const std::string* n = functions.Name(int32_t(operand))) {
                    if (!funcs.empty()) funcs += ",";
                    funcs += "{\"name\":" + Json(*n) + ",\"offset\":" + std::to_string(i * 4) + "}";
                }
            }
        }
        i += 1 + operandWords;
    }

    std::string debug;
    for (const auto& [index, position] : marks) {
        if (size_t(index) >= starts.size()) continue;
        if (!debug.empty()) debug += ",";
        debug += std::to_string(starts[size_t(index)]) + "," + std::to_string(position);
    }

    std::string hex;
    hex.reserve(words.size() * 8);
    for (uint32_t w : words) {
        char buf[9];
        std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", w & 0xff, (w >> 8) & 0xff, (w >> 16) & 0xff, w >> 24);
        hex += buf;
    }
    std::printf("{\"bytecode\":\"%s\",\"variables\":[%s],\"functions\":[%s],\"debug\":[%s]}\n", hex.c_str(),
                vars.c_str(), funcs.c_str(), debug.c_str());
    return 0;
}
