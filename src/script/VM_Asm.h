// Assembler and disassembler of the bytecode: turns a text listing written by
// mnemonic into instruction words and back. Used by tests, by the bytecode
// tool (tools/vmasm) and by anything that writes bytecode by hand.
//
// Listing syntax, one instruction per line (";" starts a comment):
//   name:                       a label
//   push.e 5 / push.i 70000 / push.l 5000000000 / push.d 1.5 / push.f 1.5
//   push.b 1 / push.s 3         (string index) / push.t7 2 (debugger string)
//   push.v -6.100000            variable reference: scope "." variable id;
//   push.v -6.100000[]          "[]": an index is popped from the stack;
//   push.v stack.100000[]       "stack": the scope is popped from the stack;
//                               a scope of 100000 or more sets the instance bit
//   pop.v.i -1.100003           pop, destination kind then value type
//   pop.e.v 4 0                 stack swap: N and M in words
//   call.i 100002 2             function id, argument count
//   dup.i 0                     repeat count - 1
//   b label / bt +3 / bf -2     a label or a signed word offset
//   pushenv label / popenv label / popenv exit
//   break.e 0xffff              bits 0-15
//   conv.i.v / add.i.d / neg.i / not.b / ret.v / exit.i / popz.v
//   .word 0xc0000000            a raw word
// Types without a suffix are written ".t<code>". Names may replace variable and
// function ids when a name table is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SVMAsmNames {
    // name -> id; -1 when unknown. Either may be empty.
    std::function<int32_t(const std::string&)> variableId;
    std::function<int32_t(const std::string&)> functionId;
    // id -> name; empty text to print the number.
    std::function<std::string(int32_t)> variableName;
    std::function<std::string(int32_t)> functionName;
};

// Assembles a listing. On failure returns false with "line N: message".
bool VM_Assemble(const std::string& text, std::vector<uint32_t>& words, std::string* error,
                 const SVMAsmNames* names = nullptr);

enum EVMDisasmFlags : uint32_t {
    VM_DISASM_OFFSETS = 1,  // prefix each instruction with its byte offset
};

// Disassembles words into the listing syntax above; branch targets become
// labels L0, L1, ... in order of their offsets. Words that do not form a valid
// instruction (or an operand cut off at the end) are listed as ".word".
std::string VM_Disassemble(const uint32_t* words, size_t count, uint32_t flags = 0, const SVMAsmNames* names = nullptr);
