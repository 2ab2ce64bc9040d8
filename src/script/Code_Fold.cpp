// Tree rewriting and constant folding: one depth-first walk, children before
// their parent, in source order, stopping at the first error. Because the walk
// follows the source, a var declaration makes a name local for every later
// use in the code and for none before it.
#include "script/Code_Fold.h"

#include <cstring>
#include <unordered_set>

#include "script/Code_Compile_Shared.h"
#include "script/Code_Error.h"
#include "script/Code_Operators.h"
#include "script/Code_Source.h"

namespace {

// One folder serves one Code_Fold call, so the set of var-declared names starts empty for each
// code and is shared by the whole walk over it.
class CFolder {
public:
    CFolder(const SCodeSource* code, CCodeArena* arena) : m_code(code), m_arena(arena) {}

    // Children are rewritten before their parent looks at them, which is what lets folding
    // cascade: in 2 + 3 * 4 the product becomes the constant 12 first, and the sum then sees two
    // constants and becomes 14. A false return leaves the tree partly rewritten.
    bool Walk(SCodeNode* node) {
        for (int32_t i = 0; i < node->count; ++i) {
            if (!Walk(&node->children[i])) return false;
        }
        return Visit(node);
    }

private:
    const SCodeSource* m_code;
    CCodeArena* m_arena;                   // the tree's arena, null for memory-manager blocks
    std::unordered_set<int32_t> m_locals;  // var-declared variable ids

    static bool IsConstant(const SCodeNode& n) { return n.kind == NODE_CONSTANT; }

    // Replaces the node's children by nothing and makes it a constant holding value.
    void BecomeConstant(SCodeNode* node, const SValue& value) {
        // Value and position are saved first because releasing and initialising the node overwrite
        // its fields.
        SValue held = value;
        int32_t position = node->position;
        Code_Tree_Release(node, m_arena);
        Code_Node_Init(node, NODE_CONSTANT, position);
        node->value = held;
    }

    bool Visit(SCodeNode* node) {
        switch (node->kind) {
            case NODE_VAR:
                for (int32_t i = 0; i < node->count; ++i) m_locals.insert(node->children[i].op);
                return true;

            case NODE_VARIABLE: {
                // The first child is the instance. One that is not constant has to be computed at
                // run time, so the node stays as it is.
                if (node->count < 1 || !IsConstant(node->children[0])) return true;
                SCodeNode& instance = node->children[0];
                // This comes before the index check below, so elements of a local array become
                // local too. A variable written with an explicit instance keeps it.
                if (instance.value.kind == VALUE_REAL && instance.value.real == kInstanceNotSpecified &&
                    m_locals.count(node->op)) {
                    instance.value.real = kInstanceLocal;
                }
                // Further children are array indexes; only an unindexed variable can become a
                // simple one.
                if (node->count != 1) return true;
                if (instance.value.kind != VALUE_REAL) {
                    Code_CompileErrorAt(m_code, instance.position, "Left hand side must be a real value.");
                    return false;
                }
                node->kind = NODE_SIMPLE_VARIABLE;
                node->scope = Code_RoundToInt32(instance.value.real);
                return true;
            }

            case NODE_UNARY: {
                if (node->count != 1 || !IsConstant(node->children[0])) return true;
                SValue value;
                // The operator works in place on a copy, so the child still holds its own value
                // when folding fails.
                SValue_Copy(&value, &node->children[0].value);
                if (!Code_Operator_Unary(m_code, node->position, node->op, &value)) {
                    SValue_Free(&value);
                    return false;
                }
                BecomeConstant(node, value);
                return true;
            }

            case NODE_BINARY: {
                if (node->count != 2 || !IsConstant(node->children[0]) || !IsConstant(node->children[1])) return true;
                int64_t& budgetLeft = Code_CompileShared().foldBudgetLeft;  // the game's
                SValue value;
                SValue_Copy(&value, &node->children[0].value);
                if (!Code_Operator_Binary(m_code, node->position, node->op, &value, &node->children[1].value,
                                          budgetLeft)) {
                    SValue_Free(&value);
                    return false;
                }
                // Only string results use up the budget, intermediate ones too: joining "a", "b"
                // and "c" in two steps costs 2 and then 3 bytes.
                if (value.kind == VALUE_STRING && value.str != nullptr)
                    budgetLeft -= static_cast<int64_t>(strlen(value.str));
                BecomeConstant(node, value);
                return true;
            }

            case NODE_CASE:
                if (node->count == 1 && IsConstant(node->children[0])) node->kind = NODE_CONSTANT_CASE;
                return true;

            default: return true;
        }
    }
};

}  // namespace

bool Code_Fold(const SCodeSource* code, SCodeNode* root, CCodeArena* arena) {
    // Only the first error of a compilation is kept, so one still pending from before would hide
    // an error found here.
    Code_ClearErrorPending();
    CFolder folder(code, arena);
    return folder.Walk(root);
}

void Code_Fold_ResetBudget(int64_t bytes) { Code_CompileShared().foldBudgetLeft = bytes; }

int64_t Code_Fold_BudgetLeft() { return Code_CompileShared().foldBudgetLeft; }
