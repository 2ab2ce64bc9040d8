// The parser: the trees of every statement and precedence level in their
// printed form, every parse error in its exact text, and the argument-count
// check of calls.
#include <string>

#include "Compiler_Fixture.h"

namespace {

// Source text goes through the CompilerTest helpers and comes back as one string, either the
// printed tree or the full error text, which is compared with the expected string. Parse takes a
// program, or a single expression when its second argument is true, and ProgramError builds the
// expected text of a program's error from the source, position and message. The later tests use
// Compile, whose output adds a scope to plain variables (a@-6), and Code_CompileTree, which hands
// over the nodes themselves. The sources call a few functions with fixed argument counts: none
// takes 0, sqr 1, two 2, and any takes a varying number.
struct TreeCase {
    const char* source;
    const char* tree;
};

using Parser = CompilerTest;

TEST_F(Parser, StatementTrees) {
    // The printed form shows what the parser drops. Outer braces add no level, so "{ a = 1 }" and
    // "a = 1" print alike, and a[] or a trailing comma leaves no index behind. A switch keeps its
    // cases flat: case(1), its statements and default are siblings in one list. The words other
    // and global become the numbers -2 and -5.
    const TreeCase cases[] = {
        {"", "<empty>"},
        {"  // nothing\n", "<empty>"},
        {"a = 1", "{(= a 1)}"},
        {"a := 1; b += 2; c -= 3; d *= 4; e /= 5; g |= 6; h &= 7; k ^= 8",
         "{(= a 1); (+= b 2); (-= c 3); (*= d 4); (/= e 5); (|= g 6); (&= h 7); (^= k 8)}"},
        {"{ a = 1 }", "{(= a 1)}"},
        {"begin a = 1; b = 2 end;;", "{(= a 1); (= b 2)}"},
        {";;", "{;}"},
        {"sqr(1) any() any(1,) any(1, 2, 3)", "{sqr(1); any(); any(1); any(1, 2, 3)}"},
        {"if a b = 1", "{if(a, (= b 1))}"},
        {"if a then b = 1 else b = 2", "{if(a, (= b 1), (= b 2))}"},
        {"if (a) { b = 1 }; else { b = 2 }", "{if(a, {(= b 1)}, {(= b 2)})}"},
        {"while a do b = 1 while (a) {}", "{while(a, (= b 1)); while(a, {})}"},
        {"do a += 1 until a > 3", "{do((+= a 1), (> a 3))}"},
        {"for (i = 0; i < 3; i += 1) a = i", "{for((= i 0), (< i 3), (+= i 1), (= a i))}"},
        {"for (i = 0 i < 3 i += 1) {}", "{for((= i 0), (< i 3), (+= i 1), {})}"},
        {"repeat 3 a += 1", "{repeat(3, (+= a 1))}"},
        {"with (a) b = 1 with a do b = 1", "{with(a, (= b 1)); with(a, (= b 1))}"},
        {"exit; break; continue", "{exit; break; continue}"},
        {"return a + 1", "{return((+ a 1))}"},
        {"switch (a) { case 1: b = 1; break; default: b = 2 }",
         "{switch(a, case(1), (= b 1), break, default, (= b 2))}"},
        {"switch a begin end", "{switch(a)}"},
        {"var a, b c; globalvar d", "{var(a, b, c); globalvar(d)}"},
        {"var", "{var()}"},
        {"a[1] = b[1, 2]; a[] = 1; a[1,] = 2", "{(= a[1] b[1, 2]); (= a 1); (= a[1] 2)}"},
        {"a.b.c = d.e[1]", "{(= a.b.c d.e[1])}"},
        {"other.x = global.y", "{(= -2.x -5.y)}"},
        {"(a).b = 1", "{(= a.b 1)}"},
    };
    for (const TreeCase& c : cases) EXPECT_EQ(Parse(c.source), c.tree) << "source: " << c.source;
}

TEST_F(Parser, PrecedenceLevels) {
    // Levels with higher numbers bind tighter, and operators within a level group from the left.
    // In "a < b | c & d ^ e" the level 3 operators first gather b to e as ((b | c) & d) ^ e, and
    // only then does < compare a with the whole. Alternative spellings print as one operator: and
    // as &&, <> as !=, % as mod.
    const TreeCase cases[] = {
        // level 1 is one level: || and && bind alike, left to right
        {"a || b && c", "(&& (|| a b) c)"},
        {"a and b or c xor d", "(^^ (|| (&& a b) c) d)"},
        // level 2: comparisons, "=" included
        {"a = b == c", "(== (= a b) c)"},
        {"a < b <= c", "(<= (< a b) c)"},
        {"a != b <> c >= d > e", "(> (>= (!= (!= a b) c) d) e)"},
        {"a && b < c", "(&& a (< b c))"},
        // level 3
        {"a < b | c & d ^ e", "(< a (^ (& (| b c) d) e))"},
        // level 4
        {"a | b << c >> d", "(| a (>> (<< b c) d))"},
        // level 5
        {"a << b + c - d", "(<< a (- (+ b c) d))"},
        // level 6
        {"a + b * c / d div e mod f % g", "(+ a (mod (mod (div (/ (* b c) d) e) f) g))"},
        // unary operators bind tighter than any binary one, and repeat
        {"-a * b", "(* (- a) b)"},
        {"!a == b", "(== (! a) b)"},
        {"not not a", "(! (! a))"},
        {"~+-a", "(~ (+ (- a)))"},
        // postfix "." binds tightest
        {"-a.b", "(- a.b)"},
        {"(a + b).c", "(+ a b).c"},
        {"(a + b) * c", "(* (+ a b) c)"},
        {"sqr(a + 1) * two(b, c)", "(* sqr((+ a 1)) two(b, c))"},
        // expressions: the rest of the text is ignored; nothing at all is 0
        {"1 2", "1"},
        {"", "0"},
        {"'text'", "\"text\""},
        {"$ff + .5 + 5.", "(+ (+ 255 0.5) 5)"},
    };
    // With true the text is read as one expression, so the tree prints without the braces of a
    // statement list.
    for (const TreeCase& c : cases) EXPECT_EQ(Parse(c.source, true), c.tree) << "source: " << c.source;
}

TEST_F(Parser, ParseErrorsInTheirExactForm) {
    struct ErrorCase {
        const char* source;
        int position;  // column + 1
        const char* message;
    };
    // Positions count from 1 and usually point at the symbol that broke the rule, not at the start
    // of the construct. "a = two(1 2)" reports 11, the second argument, where a comma or bracket
    // was due. An error at the end of the text lies one past it: "if a" has 4 characters and
    // reports 5. A wrong argument count is reported at the closing bracket, an unknown function at
    // its name.
    const ErrorCase cases[] = {
        {"{ a = 1 } b = 2", 11, "Program ends before end of the code."},
        {"if a", 5, "Unexpected end of code reached."},
        {"{ a = 1", 8, "Symbol  } expected."},
        {"switch (a) { case 1:", 21, "Symbol  } expected."},
        {"switch a b = 1", 10, "Symbol {  expected."},
        {"do a = 1 b = 2", 10, "Keyword until expected."},
        {"for a = 1", 5, "Symbol ( expected."},
        {"a = (1 + 2", 11, "Symbol ) expected."},
        {"for (i = 0; i < 3; i += 1 a = 1", 27, "Symbol ) expected."},
        {"a = sqr(1", 10, "Symbol ) expected."},
        {"case 1 a = 1", 8, "Symbol : expected."},
        {"default a", 9, "Symbol : expected."},
        {"var a, bx", 8, "Cannot redeclare a builtin variable."},
        {"5 = 1", 3, "Variable name expected."},
        {"var a c_red = 1", 13, "Variable name expected."},  // at the symbol after the target
        {"a.c_red = 1", 3, "Variable name expected."},
        {"a = b.sqr(1)", 7, "Variable name expected."},
        {"x;", 2, "Assignment operator expected."},
        {"a + 1", 3, "Assignment operator expected."},
        {"a = two(1 2)", 11, "Symbol , or ) expected."},
        {"a = b[1 2]", 9, "Symbol , or ] expected."},
        {"a = b[1", 8, "Symbol ] expected."},
        {"a = b[1,", 9, "Symbol ] expected."},
        {"a = b[1,2,3] + 1", 14, "Only 1- and 2-dimensional arrays are supported."},
        {"a = sqr(1, 2)", 13, "Wrong number of arguments to function or script."},
        {"a = sqr()", 9, "Wrong number of arguments to function or script."},
        {"none(1)", 7, "Wrong number of arguments to function or script."},
        {"a = )", 5, "Unexpected symbol in expression."},
        {"a = ", 5, "Unexpected symbol in expression."},
        {"for (;;) a = 1", 8, "Unexpected symbol in expression."},
        {"a = 1 # 2", 7, "Unexpected symbol."},
        {"a = nofunc(1)", 5, "Unknown function or script: nofunc"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(Parse(c.source), ProgramError(c.source, c.position, c.message)) << "source: " << c.source;
    }
}

TEST_F(Parser, ErrorsNameTheirLineAndExpressionsQuoteTheWholeText) {
    // "\r\n" counts as one line break, and the position counts from the start of the quoted line:
    // the bracket is the 7th character of "  b = )". The line is quoted with its own two spaces
    // after three added ones.
    EXPECT_EQ(Parse("a = 1\r\n  b = )\nc = 2"),
              "error: Error in code at line 2:\n     b = )\n\nat position 7: Unexpected symbol in expression.");
    EXPECT_EQ(Parse("1 + )", true), "error: Error in expression: 1 + )\n position 5: Unexpected symbol in expression.");
    // Only the first error of a compilation is kept.
    EXPECT_EQ(Parse("a = ) b = )"), ProgramError("a = ) b = )", 5, "Unexpected symbol in expression."));
}

TEST_F(Parser, ArgumentCountIsCheckedAtCompileTime) {
    std::string args16, args17;
    for (int i = 0; i < 17; ++i) {
        // The first argument goes in without a comma, so the strings hold exactly 16 and 17
        // arguments.
        if (i < 16) args16 += i ? ",1" : "1";
        args17 += i ? ",1" : "1";
    }
    // rfind with position 0 matches only at the start of the string, so this checks that a call
    // tree came back, not an error, without spelling out 16 arguments.
    EXPECT_EQ(Parse(("any(" + args16 + ")").c_str()).rfind("{any(", 0), 0u);
    // More than 16 arguments fail even for a function that takes any number.
    std::string source = "any(" + args17 + ")";
    // The closing bracket is the last character, so its position counted from 1 equals the length
    // of the source.
    EXPECT_EQ(Parse(source.c_str()), ProgramError(source.c_str(), static_cast<int>(source.size()),
                                                  "Wrong number of arguments to function or script."));
    EXPECT_EQ(Parse("two(1, 2) none() sqr(two(1, 2))"), "{two(1, 2); none(); sqr(two(1, 2))}");
}

TEST_F(Parser, HostileNestingEndsInACompileError) {
    // Each source deepens the tree by a different route: brackets, unary operators, blocks, a long
    // sum, a chain of dots and nested ifs. The sum matters although it has no brackets, because
    // grouping from the left puts every + one level below the next.
    const std::string deep[] = {
        "a = " + std::string(100000, '('),
        "a = " + std::string(100000, '-') + "1",
        std::string(100000, '{'),
        "a = 1" +
            [] {
                std::string s;
                for (int i = 0; i < 20000; ++i) s += "+b";
                return s;
            }(),
        "a = b" +
            [] {
                std::string s;
                for (int i = 0; i < 20000; ++i) s += ".b";
                return s;
            }(),
        [] {
            std::string s;
            for (int i = 0; i < 20000; ++i) s += "if a ";
            return s + "b = 1";
        }(),
    };
    for (const std::string& source : deep) {
        std::string result = Compile(source.c_str());
        // Only the message is searched for, since the position differs per source. The label is
        // cut to 20 characters because some sources are 100000 characters or longer.
        EXPECT_NE(result.find("Code nested too deeply."), std::string::npos) << source.substr(0, 20);
    }
    // Nesting well inside the limits compiles.
    std::string fine = "a = " + std::string(150, '(') + "1" + std::string(150, ')');
    // Brackets use up nesting depth while parsing but leave no node, so 150 pairs print as a plain
    // 1.
    EXPECT_EQ(Compile(fine.c_str()), "{(= a@-6 1)}");
    std::string sum = "a = b";
    // Makes 400 additions, a tree about 400 levels deep on its left side; the check below compares
    // only the start of its printed form.
    for (int i = 0; i < 400; ++i) sum += "+b";
    EXPECT_EQ(Compile(sum.c_str()).rfind("{(= a@-6 (+ (+", 0), 0u);
}

TEST_F(Parser, NodeCopyIsDeepAndResetReleases) {
    SCodeSource code;
    code.text = "a = 'x' + b; sqr(c)";
    SCodeNode root;
    ASSERT_TRUE(Code_CompileTree(&code, &root));
    SCodeNode copy;
    Code_Node_Copy(&copy, &root);
    EXPECT_EQ(Print(&copy), Print(&root));
    // Equal printed forms would also result from sharing the children, so the arrays themselves
    // must differ.
    EXPECT_NE(copy.children, root.children);
    // Clears the first statement of the original only. The node stays in place as an empty one
    // that carries the given position, 7, and the copy must still print in full.
    Code_Node_Reset(&root.children[0], 7);
    EXPECT_EQ(root.children[0].kind, NODE_EMPTY);
    EXPECT_EQ(root.children[0].count, 0);
    EXPECT_EQ(root.children[0].position, 7);
    EXPECT_EQ(Print(&copy), "{(= a@-6 (+ \"x\" b@-6)); sqr(c@-6)}");
    // Both trees are released separately, which is sound only if they share no nodes; the original
    // goes with its first child already reset.
    Code_Tree_Free(&root, false);
    Code_Tree_Free(&copy, false);
}

}  // namespace
