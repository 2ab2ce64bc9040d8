// Name resolution, tree rewriting and constant folding: what names become,
// var-declared locals, simple variables, folded operations and their errors.
#include <cstring>
#include <string>

#include "Compiler_Fixture.h"
#include "script/Code_ResourceFinders.h"

namespace {

struct TreeCase {
    const char* source;
    const char* tree;
};

using Folding = CompilerTest;

TEST_F(Folding, ProgramsAfterRewriting) {
    const TreeCase cases[] = {
        {"a = 2 + 3 * 4", "{(= a@-6 14)}"},
        {"a = 'ab' + \"cd\"", "{(= a@-6 \"abcd\")}"},
        {"a = -(5); b = !0; c = ~0; d = -0", "{(= a@-6 -5); (= b@-6 1); (= c@-6 -1); (= d@-6 -0)}"},
        {"a = (1 < 2) && !(3 > 4)", "{(= a@-6 1)}"},
        {"a = b + 2 * 3", "{(= a@-6 (+ b@-6 6))}"},
        {"a = 1 + 2 + b", "{(= a@-6 (+ 3 b@-6))}"},
        {"a = b + 1 + 2", "{(= a@-6 (+ (+ b@-6 1) 2))}"},  // left-associative: nothing to fold
        {"a = sqr(1 + 1)", "{(= a@-6 sqr(2))}"},
        {"a = c_red | c_blue; b = pi * 0; c = true", "{(= a@-6 16711935); (= b@-6 0); (= c@-6 1)}"},
        {"a = $10 + .5", "{(= a@-6 16.5)}"},
        // var-declared names are local from the declaration on, in source order
        {"x = 1; var x; x = 2", "{(= x@-6 1); var(x); (= x@-7 2)}"},
        {"if a { var x } x = 1", "{if(a@-6, {var(x)}); (= x@-7 1)}"},
        {"var x; y.x = 1; x[1] = 2", "{var(x); (= y@-6.x 1); (= -7.x[1] 2)}"},
        {"globalvar g; g = 1", "{globalvar(g); (= g@-6 1)}"},
        // variables with a constant instance become simple variables
        {"a = other.x; b = other.x[1]", "{(= a@-6 x@-2); (= b@-6 -2.x[1])}"},
        {"a = 1.5.x; b = 2.5.x; c = (1 + 2).x", "{(= a@-6 x@2); (= b@-6 x@2); (= c@-6 x@3)}"},
        {"a = b.c", "{(= a@-6 b@-6.c)}"},
        {"bx = 1", "{(= bx@-6 1)}"},
        // constant case labels
        {"switch a { case 1: case 'x' + 'y': case a + 1: default: }",
         "{switch(a@-6, ccase(1), ccase(\"xy\"), case((+ a@-6 1)), default)}"},
        // a name before "(" is always a function; elsewhere it is a variable
        {"sqr = 1; a = sqr", "{(= sqr@-6 1); (= a@-6 sqr@-6)}"},
    };
    for (const TreeCase& c : cases) EXPECT_EQ(Compile(c.source), c.tree) << "source: " << c.source;
}

TEST_F(Folding, ErrorsOfFolding) {
    struct ErrorCase {
        const char* source;
        int position;
        const char* message;
    };
    const ErrorCase cases[] = {
        {"a = 1 / 0", 5, "Division by 0."},
        {"a = 2 * (1 / 0)", 10, "Division by 0."},
        {"a = 7 div 0.5", 5, "Division by 0."},
        {"a = 5 mod 0", 5, "Modulo by 0."},
        {"a = -2147483648 div -1", 5, "Integer overflow in div."},
        {"a = -2147483648 mod -1", 5, "Integer overflow in mod."},
        // a string's position is that of its first character, after the quote
        {"a = 'ab' + 1", 6, "Wrong type of arguments to +."},
        {"a = -'ab'", 5, "Wrong type of arguments to unary operator."},
        {"a = 'x' * 3", 6, "Wrong type of arguments to *."},
        {"a = 1 < 'a'", 5, "Cannot compare arguments."},
        {"a = 'str'.x", 6, "Left hand side must be a real value."},
        {"a = nofunc(1)", 5, "Unknown function or script: nofunc"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(Compile(c.source), ProgramError(c.source, c.position, c.message)) << "source: " << c.source;
    }
    EXPECT_EQ(Compile("1 / 0", true), "error: Error in expression: 1 / 0\n position 1: Division by 0.");
}

// Folding has its own rules, which the virtual machine and the tree
// interpreter need not share: comparisons here are exact, and only plain
// reals and strings fold.
TEST_F(Folding, FoldingRulesStandOnTheirOwn) {
    EXPECT_EQ(Compile("1 == 1.0000001", true), "0");
    EXPECT_EQ(Compile("1 != 1.0000001", true), "1");
    EXPECT_EQ(Compile("'a' < 'b'", true), "1");
    EXPECT_EQ(Compile("2.5 * 'x'", true), "\"xx\"");
    EXPECT_EQ(Compile("5.5 mod 2", true), "1.5");
    EXPECT_EQ(Compile("-7 div 2", true), "-3");
    EXPECT_EQ(Compile("1 << 33", true), "2");
}

TEST_F(Folding, NumbersFromTheirText) {
    EXPECT_EQ(Code_NumberValue("$ff"), 255.0);
    EXPECT_EQ(Code_NumberValue("$FF"), 255.0);
    EXPECT_EQ(Code_NumberValue("$"), 0.0);
    EXPECT_EQ(Code_NumberValue(".5"), 0.5);
    EXPECT_EQ(Code_NumberValue("5."), 5.0);
    EXPECT_EQ(Code_NumberValue("12.25"), 12.25);
    EXPECT_EQ(Code_NumberValue("0"), 0.0);
}

// Resource lists are consulted before constants, in a fixed order.
int32_t SpriteFinder(const char* name) {
    if (strcmp(name, "c_red") == 0) return 3;
    if (strcmp(name, "spr_player") == 0) return 7;
    if (strcmp(name, "thing") == 0) return 11;
    return -1;
}
int32_t ObjectFinder(const char* name) { return strcmp(name, "thing") == 0 ? 2 : -1; }

TEST_F(Folding, ResourceNamesHideConstantsAndVariables) {
    EXPECT_EQ(Compile("a = c_red"), "{(= a@-6 255)}");
    Code_Constant_SetResourceFinder(CODE_RESOURCE_SPRITE, SpriteFinder);
    Code_Constant_SetResourceFinder(CODE_RESOURCE_OBJECT, ObjectFinder);
    EXPECT_EQ(Compile("a = c_red"), "{(= a@-6 3)}");
    EXPECT_EQ(Compile("a = spr_player + 1"), "{(= a@-6 8)}");
    EXPECT_EQ(Compile("a = thing"), "{(= a@-6 2)}");  // an object hides a sprite
    EXPECT_EQ(Compile("spr_player = 1"), ProgramError("spr_player = 1", 12, "Variable name expected."));
    Code_Constant_SetResourceFinder(CODE_RESOURCE_SPRITE, nullptr);
    Code_Constant_SetResourceFinder(CODE_RESOURCE_OBJECT, nullptr);
    EXPECT_EQ(Compile("a = thing"), "{(= a@-6 thing@-6)}");
}

}  // namespace
