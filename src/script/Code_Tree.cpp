// Syntax tree nodes: building, deep copy, release and the compact printed form.
#include "script/Code_Tree.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "script/Code_Arena.h"
#include "value/SValue.h"

// Nodes form a tree in which each parent holds its children by value in one contiguous array, and
// this code builds, copies, releases and prints such trees. A node is zeroed first, gains children
// through Code_Node_AddChild, and is taken down by the release functions. The child arrays come
// either from the memory manager or from an arena, and the same choice must be given to every call
// on a tree, since it decides who frees the arrays. Initialising releases nothing, so a node that
// still owns content has to go through Code_Node_Reset instead.
void Code_Node_Init(SCodeNode* node, int32_t kind, int32_t position) {
    memset(node, 0, sizeof(*node));
    node->kind = kind;
    node->position = position;
}

namespace {

// For trees whose arrays are memory-manager blocks. The children go first, because their own
// arrays and values are reachable only through the array freed next. Kind, op and position are
// left as they were.
void ReleaseNodeContents(SCodeNode* node) {
    for (int32_t i = 0; i < node->count; ++i) ReleaseNodeContents(&node->children[i]);
    MEM_FREE(node->children);
    node->children = nullptr;
    node->count = 0;
    SValue_Free(&node->value);
}

// The arrays belong to the arena: only the values are released.
void ReleaseNodeValues(SCodeNode* node) {
    for (int32_t i = 0; i < node->count; ++i) ReleaseNodeValues(&node->children[i]);
    node->children = nullptr;
    node->count = 0;
    SValue_Free(&node->value);
}

}  // namespace

// The release must precede the initialisation, which zeroes the child pointer and value that the
// release needs. The node's own storage is kept.
void Code_Node_Reset(SCodeNode* node, int32_t position, CCodeArena* arena) {
    Code_Tree_Release(node, arena);
    Code_Node_Init(node, NODE_EMPTY, position);
}

// Whatever dst held is overwritten without being released, so dst must own nothing beforehand. The
// copied arrays always come from the memory manager, even when src lives in an arena, so the copy
// has to be released without an arena.
void Code_Node_Copy(SCodeNode* dst, const SCodeNode* src) {
    dst->kind = src->kind;
    dst->op = src->op;
    dst->scope = src->scope;
    dst->position = src->position;
    SValue_Copy(&dst->value, &src->value);
    dst->count = src->count;
    dst->children = nullptr;
    if (src->count > 0) {
        dst->children = static_cast<SCodeNode*>(MEM_ALLOC(sizeof(SCodeNode) * static_cast<size_t>(src->count)));
        for (int32_t i = 0; i < src->count; ++i) Code_Node_Copy(&dst->children[i], &src->children[i]);
    }
}

// The returned pointer is good only until the next child is added to the same parent, as that may
// move the whole array. Moving also invalidates pointers to earlier siblings.
SCodeNode* Code_Node_AddChild(SCodeNode* parent, int32_t position, CCodeArena* arena) {
    const int32_t count = parent->count;
    if (arena != nullptr) {
        // Room for a power of two of children (two at least): a full array
        // moves to one twice its size, the old room staying with the arena.
        if (parent->children == nullptr) {
            parent->children = arena->AllocArray<SCodeNode>(2);
        } else if (count >= 2 && (count & (count - 1)) == 0) {
            parent->children = arena->Grow(parent->children, size_t(count), size_t(count) * 2);
        }
    } else {
        // The block's real size serves as the capacity, so appending stays linear.
        const size_t needed = sizeof(SCodeNode) * static_cast<size_t>(count + 1);
        if (MemoryManager::GetSize(parent->children) < needed) {
            // Half as much again is requested: a fourth child needs 4 nodes and asks for room for
            // 6, so the next two fit without another move.
            size_t grown = needed + needed / 2;
            parent->children = static_cast<SCodeNode*>(MEM_REALLOC(parent->children, grown));
        }
    }
    SCodeNode* child = &parent->children[parent->count++];
    Code_Node_Init(child, NODE_EMPTY, position);
    return child;
}

// For memory-manager trees only. Pass freeRoot only when the root is a block of its own, not a
// member of another object or an element of a child array.
void Code_Tree_Free(SCodeNode* root, bool freeRoot) {
    if (root == nullptr) return;
    ReleaseNodeContents(root);
    if (freeRoot) MEM_FREE(root);
}

void Code_Tree_Release(SCodeNode* root, CCodeArena* arena) {
    if (root == nullptr) return;
    if (arena != nullptr) {
        ReleaseNodeValues(root);
    } else {
        ReleaseNodeContents(root);
    }
}

// ---------------------------------------------------------------------------
// Printed form

namespace {

// Alternative source spellings collapse into one: "%" and "mod" both print as "mod", "<>" as "!=".
// An op outside the list, such as the 0 of a fresh node, gives "?".
const char* OperatorSpelling(int32_t op) {
    switch (op) {
        case TOKEN_ASSIGN: return "=";
        case TOKEN_ASSIGN_PLUS: return "+=";
        case TOKEN_ASSIGN_MINUS: return "-=";
        case TOKEN_ASSIGN_TIMES: return "*=";
        case TOKEN_ASSIGN_DIVIDE: return "/=";
        case TOKEN_ASSIGN_OR: return "|=";
        case TOKEN_ASSIGN_AND: return "&=";
        case TOKEN_ASSIGN_XOR: return "^=";
        case TOKEN_AND: return "&&";
        case TOKEN_OR: return "||";
        case TOKEN_NOT: return "!";
        case TOKEN_LESS: return "<";
        case TOKEN_LESS_EQUAL: return "<=";
        case TOKEN_EQUAL: return "==";
        case TOKEN_NOT_EQUAL: return "!=";
        case TOKEN_GREATER_EQUAL: return ">=";
        case TOKEN_GREATER: return ">";
        case TOKEN_PLUS: return "+";
        case TOKEN_MINUS: return "-";
        case TOKEN_TIMES: return "*";
        case TOKEN_DIVIDE: return "/";
        case TOKEN_DIV: return "div";
        case TOKEN_MOD: return "mod";
        case TOKEN_XOR: return "^^";
        case TOKEN_BIT_OR: return "|";
        case TOKEN_BIT_AND: return "&";
        case TOKEN_BIT_XOR: return "^";
        case TOKEN_BIT_NOT: return "~";
        case TOKEN_SHIFT_LEFT: return "<<";
        case TOKEN_SHIFT_RIGHT: return ">>";
        default: return "?";
    }
}

// Null tells the caller to fall back to the numeric kind.
const char* StatementName(int32_t kind) {
    switch (kind) {
        case NODE_IF: return "if";
        case NODE_WHILE: return "while";
        case NODE_DO: return "do";
        case NODE_FOR: return "for";
        case NODE_REPEAT: return "repeat";
        case NODE_WITH: return "with";
        case NODE_RETURN: return "return";
        case NODE_SWITCH: return "switch";
        case NODE_CASE: return "case";
        case NODE_CONSTANT_CASE: return "ccase";
        case NODE_VAR: return "var";
        case NODE_GLOBALVAR: return "globalvar";
        default: return nullptr;
    }
}

void PrintValue(std::string& out, const SValue& v) {
    char buf[64];
    if (v.kind == VALUE_REAL) {
        double d = v.real;
        if (d == 0 && std::signbit(d)) {
            out += "-0";
            return;
        }
        snprintf(buf, sizeof buf, "%.17g", d);
        // Use the shortest form that reads back exactly.
        for (int precision = 1; precision <= 17; ++precision) {
            char shorter[64];
            snprintf(shorter, sizeof shorter, "%.*g", precision, d);
            if (strtod(shorter, nullptr) == d || std::isnan(d)) {
                strcpy(buf, shorter);
                break;
            }
        }
        out += buf;
    } else if (v.Kind() == VALUE_STRING) {
        // The contents are written unescaped, so a quote inside the string appears as is.
        out += '"';
        if (v.str) out += v.str;
        out += '"';
    } else if (v.Kind() == VALUE_UNDEFINED) {
        out += "undefined";
    } else {
        snprintf(buf, sizeof buf, "<kind %u>", v.kind);
        out += buf;
    }
}

// Code_Tree_Print fills these fields by position, and both callbacks have the same type, so
// swapping them would compile and exchange variable and function names.
struct Printer {
    const char* (*varName)(int32_t);
    const char* (*fnName)(int32_t);
    std::string out;

    // Without a lookup, or when it answers null, the id is shown after the prefix, as in "v12" or
    // "f3".
    void Name(const char* prefix, int32_t id, const char* (*lookup)(int32_t)) {
        const char* name = lookup ? lookup(id) : nullptr;
        if (name) {
            out += name;
        } else {
            out += prefix;
            out += std::to_string(id);
        }
    }

    void List(const SCodeNode* node, int32_t from) {
        for (int32_t i = from; i < node->count; ++i) {
            if (i > from) out += ", ";
            Node(&node->children[i]);
        }
    }

    // Child 0 is the instance and the children after it are the indexes. With op 7 and children 3,
    // 1, 2 the result is "3.v7[1, 2]"; an instance equal to kInstanceNotSpecified is left out,
    // giving "v7[1, 2]". The simple form ignores children and shows its scope after "@".
    void Variable(const SCodeNode* node) {
        const SCodeNode* inst = node->count > 0 ? &node->children[0] : nullptr;
        if (node->kind == NODE_SIMPLE_VARIABLE) {
            Name("v", node->op, varName);
            out += '@';
            out += std::to_string(node->scope);
            return;
        }
        if (inst && !(inst->kind == NODE_CONSTANT && inst->value.kind == VALUE_REAL &&
                      inst->value.real == kInstanceNotSpecified)) {
            Node(inst);
            out += '.';
        }
        Name("v", node->op, varName);
        if (node->kind == NODE_VARIABLE && node->count > 1) {
            out += '[';
            List(node, 1);
            out += ']';
        }
    }

    void Node(const SCodeNode* node) {
        switch (node->kind) {
            case NODE_EMPTY_PROGRAM: out += "<empty>"; return;
            case NODE_EMPTY: out += ";"; return;
            case NODE_CONSTANT: PrintValue(out, node->value); return;
            case NODE_CALL:
                Name("f", node->op, fnName);
                out += '(';
                List(node, 0);
                out += ')';
                return;
            case NODE_VARIABLE:
            case NODE_SIMPLE_VARIABLE: Variable(node); return;
            case NODE_EXIT: out += "exit"; return;
            case NODE_BREAK: out += "break"; return;
            case NODE_CONTINUE: out += "continue"; return;
            case NODE_DEFAULT: out += "default"; return;
            case NODE_BLOCK:
                out += '{';
                for (int32_t i = 0; i < node->count; ++i) {
                    out += i ? "; " : "";
                    Node(&node->children[i]);
                }
                out += '}';
                return;
            case NODE_ASSIGN:
            case NODE_BINARY:
            case NODE_UNARY:
                // Operators print in prefix form, fully parenthesised, so the nesting shows
                // without precedence rules: "(+ v1 (* 2 v3))".
                out += '(';
                out += OperatorSpelling(node->op);
                for (int32_t i = 0; i < node->count; ++i) {
                    out += ' ';
                    Node(&node->children[i]);
                }
                out += ')';
                return;
            default: break;
        }
        // Declarations list bare names taken from each child's op, as in "var(v4, v5)", without
        // the scope or instance that Node would add. StatementName must keep an entry for both
        // kinds, since its result is appended here without a null check.
        if (node->kind == NODE_VAR || node->kind == NODE_GLOBALVAR) {
            out += StatementName(node->kind);
            out += '(';
            for (int32_t i = 0; i < node->count; ++i) {
                if (i) out += ", ";
                Name("v", node->children[i].op, varName);
            }
            out += ')';
            return;
        }
        const char* name = StatementName(node->kind);
        if (name) {
            out += name;
        } else {
            out += "node";
            out += std::to_string(node->kind);
        }
        out += '(';
        List(node, 0);
        out += ')';
    }
};

}  // namespace

// A null root gives an empty string, unlike an empty program, which prints "<empty>".
std::string Code_Tree_Print(const SCodeNode* root, const char* (*varName)(int32_t), const char* (*fnName)(int32_t)) {
    Printer p{varName, fnName, {}};
    if (root) p.Node(root);
    return p.out;
}
