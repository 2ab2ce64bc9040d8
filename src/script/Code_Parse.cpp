// The parser of script source. Every routine takes the index of its first
// symbol, fills a node in place and returns the index after what it consumed.
// The end symbol is never passed: reads beyond it see the end symbol again.
// Nesting is bounded, so hostile sources end in a compile error rather than
// exhausting the stack here or in the passes that walk the tree later.
#include "script/Code_Parse.h"

#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"
#include "script/Code_Source.h"
#include "value/SValue.h"

namespace {

// Recursion units (statements, parenthesised and unary expressions) allowed
// inside one another, and the depth a tree may reach counting operator chains.
constexpr int kMaxNesting = 200;
constexpr int kMaxTreeDepth = kCodeTreeMaxDepth;

// The range tests depend on the order of the token kinds: renumbering them, or putting another
// kind between the ends, changes what is accepted as an assignment.
bool IsAssignmentOperator(int32_t kind) {
    return (kind >= TOKEN_ASSIGN && kind <= TOKEN_ASSIGN_DIVIDE) ||
           (kind >= TOKEN_ASSIGN_OR && kind <= TOKEN_ASSIGN_XOR);
}

// A higher level binds tighter. Operators of one level are equal and group from the left, so a ||
// b && c is read as (a || b) && c, and a & b == c as (a & b) == c. A single = counts as a
// comparison here, since inside an expression it never assigns.
bool IsLevelOperator(int level, int32_t kind) {
    switch (level) {
        case 1: return kind == TOKEN_AND || kind == TOKEN_OR || kind == TOKEN_XOR;
        case 2: return kind == TOKEN_ASSIGN || (kind >= TOKEN_LESS && kind <= TOKEN_GREATER);
        case 3: return kind == TOKEN_BIT_OR || kind == TOKEN_BIT_AND || kind == TOKEN_BIT_XOR;
        case 4: return kind == TOKEN_SHIFT_LEFT || kind == TOKEN_SHIFT_RIGHT;
        case 5: return kind == TOKEN_PLUS || kind == TOKEN_MINUS;
        case 6: return kind == TOKEN_TIMES || kind == TOKEN_DIVIDE || kind == TOKEN_DIV || kind == TOKEN_MOD;
        default: return false;
    }
}
// One above the last operator level; reaching it ends the recursion of Level.
constexpr int kPostfixLevel = 7;

// A recursive-descent parser used for one parse. Statement calls Expr for its expressions, Expr
// goes down through Level to Postfix and Primary, and these return to Expr for parentheses,
// indexes and arguments. Errors travel through m_failed, not the returned index, so a caller has
// to test the flag before it looks at the next symbol. The source, symbol list and arena are
// borrowed and must outlive the parser.
class CParser {
public:
    CParser(const SCodeSource* code, const SCodeSymbolList* list, CCodeArena* arena)
        : m_code(code), m_list(list), m_arena(arena) {
        // Gives m_end a target when the list is null or empty, so such a list parses as an empty
        // program. A list with symbols has to finish with TOKEN_EOF, because its last symbol is
        // what reads past the end return and what the loops stop at.
        static const SCodeSymbol kEnd = {TOKEN_EOF, 0, {}, 0};
        m_end = (list && list->count > 0) ? &list->symbols[list->count - 1] : &kEnd;
    }

    bool Program(SCodeNode* root) {
        Code_Node_Init(root, NODE_BLOCK, S(0).position);
        if (Kind(0) == TOKEN_EOF) {
            root->kind = NODE_EMPTY_PROGRAM;
        } else if (Kind(0) == TOKEN_BEGIN) {
            // A program that opens with a brace must be that one block: "{ a = 1 } b = 2" is
            // refused at b. Without the brace, the statements become children of the root
            // directly.
            int32_t i = Statement(0, root);
            if (!m_failed && Kind(i) != TOKEN_EOF) Error(i, "Program ends before end of the code.");
        } else {
            int32_t i = 0;
            while (!m_failed && Kind(i) != TOKEN_EOF) i = Statement(i, AddChild(root, S(i).position));
        }
        return !m_failed;
    }

    bool Expression(SCodeNode* root) {
        Code_Node_Init(root, NODE_CONSTANT, S(0).position);
        // With no symbols the root stays the constant node just set up, and that counts as
        // success.
        if (Kind(0) != TOKEN_EOF) Expr(0, root);
        return !m_failed;
    }

private:
    const SCodeSource* m_code;
    const SCodeSymbolList* m_list;
    CCodeArena* m_arena;  // where child arrays come from; null: memory-manager blocks
    const SCodeSymbol* m_end;
    // Once set it stays set; the loops and callers use it to unwind.
    bool m_failed = false;
    int m_nesting = 0;  // recursion units entered
    int m_depth = 0;    // tree depth of the node being built

    // Scope guard for the two depth counters. The destructor undoes the increments on every early
    // return, so no error path has to restore them by hand. It has to be created before DepthOk is
    // called, which tests the counters with the new unit included.
    struct Nest {
        CParser& p;
        int added;
        Nest(CParser& parser, int depth) : p(parser), added(depth) {
            ++p.m_nesting;
            p.m_depth += added;
        }
        ~Nest() {
            --p.m_nesting;
            p.m_depth -= added;
        }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
    };

    const SCodeSymbol& S(int32_t i) const {
        // Lets callers look ahead with i + 1 or i + 2 without checking the list's length.
        if (m_list == nullptr || i < 0 || i >= m_list->count) return *m_end;
        return m_list->symbols[i];
    }
    int32_t Kind(int32_t i) const { return S(i).kind; }

    SCodeNode* AddChild(SCodeNode* parent, int32_t position) { return Code_Node_AddChild(parent, position, m_arena); }

    void Error(int32_t i, const char* message) {
        // Only the first error is recorded; one raised while the calls unwind would just be a
        // consequence of it.
        if (m_failed) return;
        m_failed = true;
        Code_CompileErrorAt(m_code, S(i).position, message);
    }

    // False (with the error recorded) when going deeper is refused.
    bool DepthOk(int32_t i) {
        // Both limits are inclusive: with kMaxNesting at 200, the 200th unit is accepted and the
        // 201st refused.
        if (m_nesting > kMaxNesting || m_depth > kMaxTreeDepth) {
            Error(i, "Code nested too deeply.");
            return false;
        }
        return true;
    }

    int32_t SkipSemicolons(int32_t i) const {
        while (Kind(i) == TOKEN_SEMICOLON) ++i;
        return i;
    }

    // A block body or switch body: statements up to "}" or "end".
    int32_t Body(int32_t i, SCodeNode* node) {
        while (!m_failed && Kind(i) != TOKEN_END) {
            // Tested here so that an unclosed block gets its own message rather than Statement's
            // one about the end of the code.
            if (Kind(i) == TOKEN_EOF) {
                Error(i, "Symbol  } expected.");
                return i;
            }
            i = Statement(i, AddChild(node, S(i).position));
        }
        // The closing symbol is consumed only on success; after an error the index stays where
        // parsing stopped.
        return m_failed ? i : i + 1;
    }

    // Parses one statement together with the semicolons after it. Callers therefore see the next
    // real symbol, which is why "if (a) b = 1; else c = 2" finds its else. Each successful call
    // consumes at least one symbol, so the loops that call it make progress.
    int32_t Statement(int32_t i, SCodeNode* node) {
        Nest nest(*this, 1);
        if (!DepthOk(i)) return i;
        const int32_t kind = Kind(i);
        // Most keyword nodes carry the position of the symbol after the keyword, not of the
        // keyword itself.
        const int32_t after = S(i + 1).position;
        switch (kind) {
            case SYMBOL_FUNCTION: i = Call(i, node); break;
            case TOKEN_BEGIN:
                Code_Node_Init(node, NODE_BLOCK, after);
                i = Body(i + 1, node);
                break;
            case TOKEN_IF:
                Code_Node_Init(node, NODE_IF, after);
                // The children are the condition, the branch and, if there is one, the else
                // branch; the child count tells the two forms apart.
                i = Expr(i + 1, AddChild(node, after));
                if (m_failed) return i;
                if (Kind(i) == TOKEN_THEN) ++i;
                i = Statement(i, AddChild(node, S(i).position));
                // With nested ifs the innermost call gets to see the else first, so it belongs to
                // the nearest if.
                if (!m_failed && Kind(i) == TOKEN_ELSE) i = Statement(i + 1, AddChild(node, S(i + 1).position));
                break;
            case TOKEN_WHILE:
            case TOKEN_WITH:
                Code_Node_Init(node, kind == TOKEN_WHILE ? NODE_WHILE : NODE_WITH, after);
                i = Expr(i + 1, AddChild(node, after));
                if (m_failed) return i;
                if (Kind(i) == TOKEN_DO) ++i;
                i = Statement(i, AddChild(node, S(i).position));
                break;
            case TOKEN_DO:
                Code_Node_Init(node, NODE_DO, after);
                // The body is child 0 and the condition child 1, the reverse of while and with.
                i = Statement(i + 1, AddChild(node, after));
                if (m_failed) return i;
                if (Kind(i) != TOKEN_UNTIL) {
                    Error(i, "Keyword until expected.");
                    return i;
                }
                i = Expr(i + 1, AddChild(node, S(i + 1).position));
                break;
            case TOKEN_FOR:
                Code_Node_Init(node, NODE_FOR, after);
                if (Kind(i + 1) != TOKEN_OPEN) {
                    Error(i + 1, "Symbol ( expected.");
                    return i + 1;
                }
                // The children are start, condition, step and body, in source order. The start is
                // a full statement and takes its own semicolon with it.
                i = Statement(i + 2, AddChild(node, S(i + 2).position));
                if (m_failed) return i;
                if (Kind(i) == TOKEN_SEMICOLON) ++i;
                i = Expr(i, AddChild(node, S(i).position));
                if (m_failed) return i;
                // An expression leaves its semicolon unread, unlike a statement, so the one after
                // the condition is skipped here.
                if (Kind(i) == TOKEN_SEMICOLON) ++i;
                // The step is a statement without a semicolon; in "for (i = 0; i < 3; i += 1)" it
                // stops at the closing parenthesis.
                i = Statement(i, AddChild(node, S(i).position));
                if (m_failed) return i;
                if (Kind(i) != TOKEN_CLOSE) {
                    Error(i, "Symbol ) expected.");
                    return i;
                }
                i = Statement(i + 1, AddChild(node, S(i + 1).position));
                break;
            case TOKEN_REPEAT:
                Code_Node_Init(node, NODE_REPEAT, after);
                i = Expr(i + 1, AddChild(node, after));
                if (m_failed) return i;
                i = Statement(i, AddChild(node, S(i).position));
                break;
            case TOKEN_EXIT:
            case TOKEN_BREAK:
            case TOKEN_CONTINUE:
                Code_Node_Init(node, kind, S(i).position);  // node kinds 21-23 equal the token kinds
                ++i;
                break;
            case TOKEN_RETURN:
                Code_Node_Init(node, NODE_RETURN, after);
                // A value is required: "return;" fails in Primary, where a semicolon cannot start
                // an expression.
                i = Expr(i + 1, AddChild(node, after));
                break;
            case TOKEN_SWITCH:
                Code_Node_Init(node, NODE_SWITCH, after);
                i = Expr(i + 1, AddChild(node, after));
                if (m_failed) return i;
                if (Kind(i) != TOKEN_BEGIN) {
                    Error(i, "Symbol {  expected.");
                    return i;
                }
                // Labels and statements are added flat behind the switch value: a case node holds
                // only its own expression, and the statements it leads to are its later siblings.
                i = Body(i + 1, node);
                break;
            case TOKEN_CASE:
                Code_Node_Init(node, NODE_CASE, after);
                i = Expr(i + 1, AddChild(node, after));
                if (m_failed) return i;
                if (Kind(i) != TOKEN_COLON) {
                    Error(i, "Symbol : expected.");
                    return i;
                }
                ++i;
                break;
            case TOKEN_DEFAULT:
                Code_Node_Init(node, NODE_DEFAULT, after);
                if (Kind(i + 1) != TOKEN_COLON) {
                    Error(i + 1, "Symbol : expected.");
                    return i + 1;
                }
                i += 2;
                break;
            case TOKEN_VAR:
            case TOKEN_GLOBALVAR:
                Code_Node_Init(node, kind == TOKEN_VAR ? NODE_VAR : NODE_GLOBALVAR, after);
                ++i;
                // Commas are optional, so "var a b" declares two names. The list ends at the first
                // symbol that is not a variable.
                while (Kind(i) == SYMBOL_VARIABLE) {
                    if (S(i).id < 100000) {
                        Error(i, "Cannot redeclare a builtin variable.");
                        return i;
                    }
                    SCodeNode* name = AddChild(node, S(i).position);
                    // A declared name is a constant node with the variable's id in op, not a
                    // variable node, so it has no instance child.
                    name->kind = NODE_CONSTANT;
                    name->op = S(i).id;
                    ++i;
                    if (Kind(i) == TOKEN_COMMA) ++i;
                }
                break;
            case TOKEN_SEMICOLON:
                Code_Node_Init(node, NODE_EMPTY, S(i).position);
                ++i;
                break;
            case TOKEN_EOF: Error(i, "Unexpected end of code reached."); return i;
            default: i = Assignment(i, node); break;
        }
        return m_failed ? i : SkipSemicolons(i);
    }

    int32_t Assignment(int32_t i, SCodeNode* node) {
        Code_Node_Init(node, NODE_ASSIGN, S(i).position);
        SCodeNode* target = AddChild(node, S(i).position);
        // The target is read with Postfix, not Expr, because Expr would take "a = 1" as a
        // comparison and leave no assignment operator.
        i = Postfix(i, target);
        if (m_failed) return i;
        // Member and indexed targets such as a.b[1] pass, since they too end up as variable nodes;
        // a constant or a call does not.
        if (target->kind != NODE_VARIABLE) {
            Error(i, "Variable name expected.");
            return i;
        }
        if (!IsAssignmentOperator(Kind(i))) {
            Error(i, "Assignment operator expected.");
            return i;
        }
        node->op = Kind(i);
        return Expr(i + 1, AddChild(node, S(i + 1).position));
    }

    // Parentheses, indexes and call arguments all come back through here, so each of them counts
    // towards the nesting limit.
    int32_t Expr(int32_t i, SCodeNode* node) {
        Nest nest(*this, 1);
        if (!DepthOk(i)) return i;
        return Level(1, i, node);
    }

    // Left-associative binary levels 1 to 6; the tree grows one level deeper
    // with every operator of a chain.
    int32_t Level(int level, int32_t i, SCodeNode* node) {
        if (level == kPostfixLevel) return Postfix(i, node);
        const int32_t start = S(i).position;
        i = Level(level + 1, i, node);
        int chain = 0;
        while (!m_failed && IsLevelOperator(level, Kind(i))) {
            ++chain;
            // A chain is read by a loop, so m_nesting does not grow, yet each operator pushes the
            // earlier operands one level down. Counting them in m_depth bounds the tree for the
            // passes that walk it recursively.
            ++m_depth;
            if (!DepthOk(i)) break;
            // What has been parsed so far becomes the left child of a new operator node in the
            // same place. For 1 - 2 - 3 the node 1 - 2 moves down and the result is (1 - 2) - 3.
            // The right operand is read one level higher, so it cannot swallow the next operator
            // of this level.
            SCodeNode left = *node;  // moved, not copied: the chain stays linear
            Code_Node_Init(node, NODE_BINARY, start);
            node->op = Kind(i);
            *AddChild(node, left.position) = left;
            i = Level(level + 1, i + 1, AddChild(node, S(i + 1).position));
        }
        // Also reached after a break; chain and m_depth were raised together, so this restores the
        // exact value.
        m_depth -= chain;
        return i;
    }

    // Member access nests to the left: a.b.c ends as variable c, whose instance child is b, whose
    // instance child is a.
    int32_t Postfix(int32_t i, SCodeNode* node) {
        i = Primary(i, node);
        int chain = 0;
        while (!m_failed && Kind(i) == TOKEN_DOT) {
            ++chain;
            ++m_depth;
            if (!DepthOk(i)) break;
            if (Kind(i + 1) != SYMBOL_VARIABLE) {
                Error(i + 1, "Variable name expected.");
                break;
            }
            SCodeNode instance = *node;  // becomes the member's instance expression
            i = Variable(i + 1, node);
            // Variable has just put its default instance into child 0. That default is reset and
            // the saved expression takes its slot, so this step relies on Variable adding the
            // instance before the indexes.
            Code_Node_Reset(&node->children[0], 0, m_arena);
            node->children[0] = instance;
        }
        m_depth -= chain;
        return i;
    }

    int32_t Primary(int32_t i, SCodeNode* node) {
        const SCodeSymbol& s = S(i);
        switch (s.kind) {
            case SYMBOL_CONSTANT:
                Code_Node_Init(node, NODE_CONSTANT, s.position);
                SValue_Copy(&node->value, &s.value);
                return i + 1;
            case SYMBOL_FUNCTION: return Call(i, node);
            case SYMBOL_VARIABLE: return Variable(i, node);
            case TOKEN_OPEN: {
                // Parentheses make no node of their own; the inner expression fills this one, and
                // the grouping survives only in the tree's shape.
                i = Expr(i + 1, node);
                if (m_failed) return i;
                if (Kind(i) != TOKEN_CLOSE) {
                    Error(i, "Symbol ) expected.");
                    return i;
                }
                return i + 1;
            }
            case TOKEN_NOT:
            case TOKEN_PLUS:
            case TOKEN_MINUS:
            case TOKEN_BIT_NOT: {
                // A run such as - - - x recurses through Postfix and Primary without passing Expr,
                // so it has to count its own nesting.
                Nest nest(*this, 1);
                if (!DepthOk(i)) return i;
                Code_Node_Init(node, NODE_UNARY, s.position);
                node->op = s.kind;
                // The operand is a postfix expression: -a.b negates the member, while -a + b is
                // (-a) + b.
                return Postfix(i + 1, AddChild(node, S(i + 1).position));
            }
            default: Error(i, "Unexpected symbol in expression."); return i;
        }
    }

    // Child 0 is the instance and the indexes follow it, so a plain variable has one child and
    // a[1, 2] has three.
    int32_t Variable(int32_t i, SCodeNode* node) {
        Code_Node_Init(node, NODE_VARIABLE, S(i).position);
        node->op = S(i).id;
        SCodeNode* instance = AddChild(node, S(i + 1).position);
        instance->kind = NODE_CONSTANT;
        instance->value.real = kInstanceNotSpecified;
        ++i;
        if (Kind(i) != TOKEN_OPEN_INDEX) return i;
        ++i;
        int32_t indexes = 0;
        for (;;) {
            // Also ends the list after a trailing comma: a[1,] reads the same as a[1].
            if (Kind(i) == TOKEN_CLOSE_INDEX) break;
            if (Kind(i) == TOKEN_EOF) {
                Error(i, "Symbol ] expected.");
                return i;
            }
            i = Expr(i, AddChild(node, S(i).position));
            if (m_failed) return i;
            ++indexes;
            if (Kind(i) == TOKEN_COMMA) {
                ++i;
            } else if (Kind(i) == TOKEN_CLOSE_INDEX) {
                break;
            } else if (Kind(i) == TOKEN_EOF) {
                Error(i, "Symbol ] expected.");
                return i;
            } else {
                Error(i, "Symbol , or ] expected.");
                return i;
            }
        }
        ++i;  // past "]"
        if (indexes > 2) Error(i, "Only 1- and 2-dimensional arrays are supported.");
        return i;
    }

    int32_t Call(int32_t i, SCodeNode* node) {
        Code_Node_Init(node, NODE_CALL, S(i).position);
        node->op = S(i).id;
        if (Kind(i + 1) != TOKEN_OPEN) {  // name resolution only makes functions of names before "("
            Error(i + 1, "Symbol ( expected.");
            return i + 1;
        }
        i += 2;
        for (;;) {
            // Accepts a call without arguments, and a comma before the closing parenthesis, which
            // adds no argument.
            if (Kind(i) == TOKEN_CLOSE) break;
            if (Kind(i) == TOKEN_EOF) {
                Error(i, "Symbol ) expected.");
                return i;
            }
            i = Expr(i, AddChild(node, S(i).position));
            if (m_failed) return i;
            if (Kind(i) == TOKEN_COMMA) {
                ++i;
            } else if (Kind(i) == TOKEN_CLOSE) {
                break;
            } else if (Kind(i) == TOKEN_EOF) {
                Error(i, "Symbol ) expected.");
                return i;
            } else {
                Error(i, "Symbol , or ) expected.");
                return i;
            }
        }
        // A negative count means that the number is not fixed, and then only kCodeMaxCallArguments
        // limits it. For a count of 2, calls with 1 or 3 arguments fail.
        const int32_t expected = Code_Function_GetArgCount(node->op);
        if (node->count > kCodeMaxCallArguments || (expected >= 0 && expected != node->count)) {
            Error(i, "Wrong number of arguments to function or script.");
            return i;
        }
        return i + 1;
    }
};

}  // namespace

// Clears the pending error first, so that an earlier parse does not affect this one. On false the
// root may hold a partly built tree.
bool Code_ParseProgram(const SCodeSource* code, const SCodeSymbolList* symbols, SCodeNode* root, CCodeArena* arena) {
    Code_ClearErrorPending();
    CParser parser(code, symbols, arena);
    return parser.Program(root);
}

bool Code_ParseExpression(const SCodeSource* code, const SCodeSymbolList* symbols, SCodeNode* root, CCodeArena* arena) {
    Code_ClearErrorPending();
    CParser parser(code, symbols, arena);
    return parser.Expression(root);
}
