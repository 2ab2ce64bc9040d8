// The geometry builtins against answers worked out in Python in single
// precision (data/geometry_cases.py, run by the test): points in rectangles,
// triangles and circles, and rectangles in rectangles, triangles and circles,
// over borders, corners, degenerate shapes and values that rounding decides.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/Math_TestSupport.h"
#include "support/Shell.h"

namespace {

struct SGeometryCase {
    std::string name;
    std::vector<double> args;
    double expected = 0;
};

// The cases the Python script writes, one a line: name, arguments, answer.
std::vector<SGeometryCase> PythonCases() {
    const std::string command = std::string("python3 ") + WF_SOURCE_DIR + "/tests/builtins/data/geometry_cases.py";
    const std::string text = RunCommand(command, false).output;
    std::vector<SGeometryCase> cases;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        SGeometryCase c;
        words >> c.name;
        for (std::string word; words >> word;) c.args.push_back(std::strtod(word.c_str(), nullptr));
        if (c.args.empty()) continue;
        c.expected = c.args.back();
        c.args.pop_back();
        cases.push_back(c);
    }
    return cases;
}

class GeometryBuiltins : public MathBuiltins {
protected:
    GeometryBuiltins() { InitGameFunctions(); }

    double Call(const std::string& name, const std::vector<double>& args) {
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(name.c_str(), &id)) << name;
        if (id < 0) return __builtin_nan("");
        std::vector<SValue> values;
        for (double a : args) values.push_back(SValue_Real(a));
        SValue result = SValue_Real(0);
        Code_Function_Get(id)->routine(&result, nullptr, nullptr, int(values.size()), values.data());
        return result.real;
    }
};

TEST_F(GeometryBuiltins, AnswersEqualThoseWorkedOutInSinglePrecision) {
    const std::vector<SGeometryCase> cases = PythonCases();
    const std::map<std::string, int> arity = {{"point_in_rectangle", 6},     {"point_in_triangle", 8},
                                              {"point_in_circle", 5},        {"rectangle_in_rectangle", 8},
                                              {"rectangle_in_triangle", 10}, {"rectangle_in_circle", 7}};
    std::map<std::string, int> seen;
    for (const SGeometryCase& c : cases) {
        ASSERT_EQ(int(c.args.size()), arity.at(c.name)) << c.name;
        std::ostringstream call;
        call.precision(17);
        call << c.name << "(";
        for (size_t i = 0; i < c.args.size(); ++i) call << (i ? ", " : "") << c.args[i];
        call << ")";
        EXPECT_EQ(Call(c.name, c.args), c.expected) << call.str();
        ++seen[c.name];
    }
    // Every builtin had its cases.
    for (const auto& [name, count] : arity) EXPECT_GT(seen[name], 30) << name;
}

// Arguments that are not there read as 0; text reads as 0 too; nothing fails.
TEST_F(GeometryBuiltins, MissingAndTextArgumentsReadAsZero) {
    EXPECT_EQ(Call("point_in_rectangle", {}), 1);  // (0, 0) in the rectangle (0, 0, 0, 0)
    EXPECT_EQ(Call("point_in_circle", {0, 0, 0, 0}), 1);
    EXPECT_EQ(Call("rectangle_in_circle", {1, 1, 2, 2}), 0);
    EXPECT_EQ(Real("point_in_triangle", {"a", "b", 0.0, 0.0, 10.0, 0.0, 0.0, 10.0}), 1);
    EXPECT_EQ(NewErrors(), "");
}

}  // namespace
