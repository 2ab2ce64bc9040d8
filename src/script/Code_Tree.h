// The syntax tree of compiled script source and the resolved symbols the
// parser reads. The tree is built by the parser, rewritten and folded in place,
// and then turned into bytecode or walked by the tree interpreter.
#pragma once

#include <cstdint>
#include <string>

#include "script/Code_Token.h"
#include "value/SValue.h"

class CCodeArena;

// One resolved token. kind is SYMBOL_* or, for everything that is no name,
// number or string, the token's ECodeTokenKind.
enum ECodeSymbolKind : int32_t {
    SYMBOL_UNRESOLVED_FUNCTION = -1,
    SYMBOL_CONSTANT = 5,
    SYMBOL_FUNCTION = 6,
    SYMBOL_VARIABLE = 7,
};

struct SCodeSymbol {
    int32_t kind;
    int32_t id;        // function id (SYMBOL_FUNCTION) or variable id (SYMBOL_VARIABLE)
    SValue value;      // the constant's value (SYMBOL_CONSTANT), owned
    int32_t position;  // the token's byte offset in the source
};

// Node kinds and their children:
//   NODE_EMPTY_PROGRAM   root only, no children
//   NODE_EMPTY           empty statement
//   NODE_CONSTANT        value holds the value; in var/globalvar lists op holds the variable id
//   NODE_CALL            op = function id; children: the arguments
//   NODE_VARIABLE        op = variable id; children: instance expression, then 0..2 indexes
//   NODE_SIMPLE_VARIABLE op = variable id; scope = the instance; children: the instance constant
//   NODE_IF              condition, then, optional else
//   NODE_WHILE           condition, body
//   NODE_DO              body, condition
//   NODE_FOR             initial statement, condition, step statement, body
//   NODE_REPEAT          count, body
//   NODE_EXIT/BREAK/CONTINUE  none
//   NODE_WITH            instance expression, body
//   NODE_RETURN          value
//   NODE_SWITCH          value, then every statement of the body (case/default labels included)
//   NODE_CASE            value
//   NODE_DEFAULT         none
//   NODE_VAR/GLOBALVAR   one NODE_CONSTANT per declared name, op = variable id
//   NODE_CONSTANT_CASE   value (a constant)
//   NODE_ASSIGN          op = 101..105 or 114..116; target (variable node), value
//   NODE_BLOCK           the statements
//   NODE_UNARY           op = 203, 210, 211 or 220; operand
//   NODE_BINARY          op = operator token kind; left, right
enum ECodeNodeKind : int32_t {
    NODE_EMPTY_PROGRAM = -2,
    NODE_EMPTY = -1,
    NODE_CONSTANT = 5,
    NODE_CALL = 6,
    NODE_VARIABLE = 7,
    NODE_SIMPLE_VARIABLE = 8,
    NODE_IF = 13,
    NODE_WHILE = 16,
    NODE_DO = 17,
    NODE_FOR = 18,
    NODE_REPEAT = 20,
    NODE_EXIT = 21,
    NODE_BREAK = 22,
    NODE_CONTINUE = 23,
    NODE_WITH = 24,
    NODE_RETURN = 25,
    NODE_SWITCH = 26,
    NODE_CASE = 27,
    NODE_DEFAULT = 28,
    NODE_VAR = 29,
    NODE_GLOBALVAR = 30,
    NODE_CONSTANT_CASE = 31,
    NODE_ASSIGN = 101,
    NODE_BLOCK = 1000,
    NODE_UNARY = 1010,
    NODE_BINARY = 1011,
};

// The instance of a variable written without "." (the instance not specified)
// and of a var-declared one (local).
constexpr double kInstanceNotSpecified = -6.0;
constexpr double kInstanceLocal = -7.0;

struct SCodeNode {
    int32_t kind;         // ECodeNodeKind
    int32_t op;           // operator token kind, function id or variable id
    int32_t scope;        // NODE_SIMPLE_VARIABLE: the constant instance
    SValue value;         // NODE_CONSTANT: the value, owned by the node
    int32_t count;        // number of children
    SCodeNode* children;  // contiguous, memory-manager block or arena room; null when count is 0
    int32_t position;     // source byte offset used in error texts
};

// Deepest nesting the parser accepts; every pass over a tree may recurse this deep.
constexpr int kCodeTreeMaxDepth = 512;

// Clears a node to the given kind and position (no value, no children). The
// node's previous content is not released.
void Code_Node_Init(SCodeNode* node, int32_t kind, int32_t position);

// Releases the node's value and children (see Code_Tree_Release), then makes
// it an empty statement (NODE_EMPTY) at the position.
void Code_Node_Reset(SCodeNode* node, int32_t position, CCodeArena* arena = nullptr);

// Deep copy of src into dst (dst's previous content is not released): a string
// value is duplicated, an array shared.
void Code_Node_Copy(SCodeNode* dst, const SCodeNode* src);

// Appends a child (cleared, NODE_EMPTY at the position) and returns it;
// pointers to earlier children may become invalid. A tree is built either
// wholly in memory-manager blocks (no arena) or wholly in an arena, whose
// child arrays go with the arena: such a tree is released with
// Code_Tree_Release and the same arena.
SCodeNode* Code_Node_AddChild(SCodeNode* parent, int32_t position, CCodeArena* arena = nullptr);

// Releases every value and children array under root (and root's own value);
// frees the root block itself only when freeRoot is set.
void Code_Tree_Free(SCodeNode* root, bool freeRoot);

// Releases what root holds, as Code_Tree_Free(root, false) does for a tree
// without an arena; of a tree in the arena only the values (the arrays stay
// until the arena goes). root keeps its kind and position, without children.
void Code_Tree_Release(SCodeNode* root, CCodeArena* arena);

// A compact one-line form of a tree, for tests and diagnostics:
//   constants      1.5  "text"  -0
//   variables      name, inst.name, name[i, j]  (instance omitted when not specified);
//                  a simple variable prints its scope: name@-2
//   calls          name(args)
//   operators      (op operands...) in prefix form, assignments too: (= x (+ 1 2))
//   blocks         {s1; s2}     empty statement ;     empty program <empty>
//   statements     if(c, s, s)  while(c, s)  do(s, c)  for(i, c, s, b)  repeat(n, s)
//                  with(i, s)  return(v)  switch(v, ...)  case(v)  ccase(v)  default
//                  exit  break  continue  var(a, b)  globalvar(a)
// Names come from the optional lookups; without one (or when it answers null)
// a variable prints as v<id> and a function as f<id>.
std::string Code_Tree_Print(const SCodeNode* root, const char* (*varName)(int32_t) = nullptr,
                            const char* (*fnName)(int32_t) = nullptr);
