// The bytecode generator: walks a folded syntax tree once and writes the
// bytecode of the virtual machine, with one debug position per statement.
#pragma once

#include <cstdint>
#include <vector>

#include "script/Code_Tree.h"
#include "script/VM_Bytecode.h"

// A branch target: placed once, with the branches that wait for it.
struct SCodeLabel {
    SCodeLabel* link = nullptr;  // the enclosing label of the same chain
    const char* name = "";
    int32_t offset = 0;
    std::vector<int32_t> fixups;  // offsets of branch words waiting for it
    bool placed = false;
    int32_t breaks = 0;
    int32_t switchDepth = 0;  // switches open where this target was set
};

class CCodeGen {
public:
    static constexpr int kTypeStackCapacity = 1024;

    CCodeGen() = default;
    ~CCodeGen();
    CCodeGen(const CCodeGen&) = delete;
    CCodeGen& operator=(const CCodeGen&) = delete;

    // Starts writing (into buffers the thread's last generation left, when
    // there are some).
    void Init(int32_t codeCapacity, int32_t debugCapacity);
    void GenProgram(const SCodeNode* root);
    void GenExpression(const SCodeNode* root);
    // Hands over what was written as two buffers of exactly its sizes.
    void Finish(VMBuffer** code, VMBuffer** debug);
    // False when the tree nested pending values deeper than the type stack.
    bool Ok() const { return !m_overflow; }

    VMWriteBuffer* m_pCode = nullptr;
    VMWriteBuffer* m_pDebug = nullptr;
    int32_t m_types[kTypeStackCapacity];
    int32_t m_depth = 0;
    int32_t m_capacity = kTypeStackCapacity;
    int32_t m_maxDepth = 0;
    SCodeLabel* m_pContinueTarget = nullptr;
    SCodeLabel* m_pBreakTarget = nullptr;

private:
    void PushType(int32_t t);
    int32_t PopType();
    void ConvertTop(int32_t to);
    void ConvertTopConsume(int32_t to);
    void Emit(uint32_t word);
    void EmitOperand(uint32_t word) { m_pCode->WriteWord(word); }
    void EmitBranch(uint32_t op, SCodeLabel* label);
    void Place(SCodeLabel* label);
    void DebugPosition(int32_t position);

    void GenExpr(const SCodeNode* node);
    void GenConstant(const SCodeNode* node);
    void GenCall(const SCodeNode* node);
    void GenVariableRead(const SCodeNode* node);
    // Pushes the instance (and index) of a variable node; returns the low
    // 16 bits and the operand of its reference.
    void GenReference(const SCodeNode* node, uint32_t* low16, uint32_t* operand, int* pushedWords);
    void GenStore(const SCodeNode* target, int32_t valueType);
    void GenStatement(const SCodeNode* node);
    void GenAssign(const SCodeNode* node);
    void GenSwitch(const SCodeNode* node);
    void OperatorConversion(int32_t op);

    std::vector<uint32_t> m_switchTypes;  // value types of the open switches
    bool m_overflow = false;
    int m_nesting = 0;
};
