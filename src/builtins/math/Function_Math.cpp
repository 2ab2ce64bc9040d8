// The "Math.." group: its table (type tests, arrays, maths, strings) and the
// maths routines. Type tests and arrays are in Function_Array.cpp, the string
// builtins in Function_String.cpp.
//
// Arguments are read as reals without a kind test (other kinds read as 0)
// unless a builtin says otherwise. Trigonometry, abs, distances, directions
// and angle differences compute in single precision: arguments and each
// intermediate result are rounded to float, and the float result is widened;
// angles convert with the single-precision value of pi. Every float step is
// its own statement, so no step is fused with the next.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "builtins/Builtin_Registrars.h"
#include "builtins/math/Function_Math.h"
#include "foundation/Random.h"
#include "foundation/Timing.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

// Computes the numeric builtins and registers the whole group from one table. InitMathFunctions
// hands over kMathRows; a call then reaches an F_ routine, which reads its arguments, computes and
// writes result, usually through Real. A routine that refuses its input returns with result
// unwritten. The random builtins share one generator, so each draw changes what later draws give,
// and the epsilon pair works on g_ValueState. Small helpers such as Snap, SnapInteger, Length and
// Extreme hold the rounding and refusal rules that several builtins share.
constexpr double kPiSingle = 3.1415927410125732;  // pi as a float, widened

// Narrowing comes before any arithmetic, so detail beyond 24 significant bits is gone by then:
// 16777217 arrives as 16777216.
float Single(int argc, const SValue* args, int i) { return static_cast<float>(Arg_Real(argc, args, i)); }

// A float result: below 0.00001 in size it is 0, otherwise widened.
double Snap(float r) { return std::fabs(r) < 0.00001f ? 0.0 : static_cast<double>(r); }

// Degrees to radians and back, rounded to float.
float ToRadians(float degrees) { return static_cast<float>(degrees * kPiSingle / 180.0); }
// The product and quotient are computed in double and only the end is rounded. Since kPiSingle is
// the float pi, the float nearest to half of pi comes back as 90.
float ToDegrees(float radians) { return static_cast<float>(radians * 180.0 / kPiSingle); }

// The integer snap of lengthdir: a fraction below 0.0001 is dropped (only
// values just beyond an integer, away from zero, move).
double SnapInteger(float r) {
    // 4.00005 has a fraction of 0.00005 and becomes 4, while 3.99995 truncates to 3, differs by
    // nearly 1 and stays. From 1024 upwards neighbouring floats are more than 0.0001 apart, so
    // nothing moves there.
    const float whole = std::trunc(r);
    return std::fabs(r - whole) < 0.0001f ? static_cast<double>(whole) : static_cast<double>(r);
}

// The 63-bit random value of two outputs: the first the low word, the second
// (top bit cleared) the high word.
int64_t WideRandom() {
    // The two draws are separate statements because the order matters for repeatable runs, and C++
    // would not fix it inside one expression. Clearing the top bit of the high word keeps the
    // result non-negative, so a remainder by a positive number is too.
    const uint64_t low = Common_RandomNext();
    const uint64_t high = Common_RandomNext() & 0x7FFFFFFFu;
    return static_cast<int64_t>(high << 32 | low);
}

// Truncation toward zero for the random builtins: huge values stop at the
// 64-bit range instead of wrapping.
int64_t TruncSaturated(double d) {
    // As a double this constant is 2 to the 63rd, the first value that no longer fits int64_t,
    // hence >= rather than >.
    if (d >= 9223372036854775807.0) return INT64_MAX;
    // Stopping at -INT64_MAX instead of INT64_MIN lets F_IRandom negate the value without
    // overflow.
    if (d <= -9223372036854775807.0) return -INT64_MAX;
    // NaN would pass both tests above and reach this cast, so callers have to rule it out first,
    // as F_IRandom and F_IRandomRange do.
    return static_cast<int64_t>(d);
}

void Real(SValue* result, double d) { *result = SValue_Real(d); }

// min, max, min3, max3: plain reals only.
void Extreme(SValue* result, int argc, const SValue* args, bool largest) {
    // All kinds are checked before any value is compared, so a string in the last place still
    // refuses the whole call.
    for (int i = 0; i < argc; ++i) {
        if (args[i].kind != VALUE_REAL) {
            Code_ReportRuntimeError(largest ? "Error max(): illegal argument; strings not permitted"
                                            : "Error min(): illegal argument; strings not permitted",
                                    false);
            return;
        }
    }
    // With no arguments there is no best value, and result stays unwritten.
    if (argc == 0) return;
    double best = args[0].real;
    // The comparisons are strict, so the earlier of two equal values is kept. A NaN in first place
    // stays the answer, while a later NaN is passed over.
    for (int i = 1; i < argc; ++i)
        if (largest ? args[i].real > best : args[i].real < best) best = args[i].real;
    Real(result, best);
}

// arcsin, arccos and their degree forms: the argument as a float in [-1, 1].
bool InverseDomain(float x, const char* error) {
    // The value was already narrowed to float, so 1.00000001 has become 1 and passes. NaN fails
    // both comparisons and is refused.
    if (x >= -1.0f && x <= 1.0f) return true;
    Code_ReportRuntimeError(error, false);
    return false;
}
// The degree forms share these texts, so an error from darcsin names arcsin().
constexpr const char* kArcSinError = "Error in function arcsin().";
constexpr const char* kArcCosError = "Error in function arccos().";

// The length of a vector in single precision.
float Length(const float* v, int n) {
    // A component beyond about 1.8e19 in size squares past the float range and makes the length
    // infinite.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float square = v[i] * v[i];
        sum = sum + square;
    }
    return std::sqrt(sum);
}

// point_distance and point_distance_3d: (first point, second point).
double Distance(int argc, const SValue* args, int dims) {
    float d[3];
    // The first dims arguments are one point and the next dims the other. For (0, 0, 3, 4) the
    // differences are 3 and 4, the squares add up to 25 and the distance is 5. The arrays here
    // hold three components, so dims may not exceed 3.
    for (int i = 0; i < dims; ++i) d[i] = Single(argc, args, dims + i) - Single(argc, args, i);
    return static_cast<double>(Length(d, dims));
}

// dot_product_normalised and its 3D form.
double DotNormalised(int argc, const SValue* args, int dims) {
    float a[3], b[3];
    float dot = 0.0f;
    for (int i = 0; i < dims; ++i) {
        a[i] = Single(argc, args, i);
        b[i] = Single(argc, args, dims + i);
        const float product = a[i] * b[i];
        dot = dot + product;
    }
    // For (3, 4) and (6, 8) the dot product is 50 and the lengths are 5 and 10, giving 1. A zero
    // vector makes this 0 / 0, which is NaN.
    const float lengths = Length(a, dims) * Length(b, dims);
    return static_cast<double>(dot / lengths);
}

// ---------------------------------------------------------------------------
// Random numbers (the game's generator: a seeded run repeats exactly)

void F_Random(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, Common_RandomReal(Arg_Real(argc, args, 0)));
}

void F_RandomRange(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const double a = Arg_Real(argc, args, 0);
    const double b = Arg_Real(argc, args, 1);
    // The bounds may come in either order: (10, 5) starts at 5 with a span of 5, just as (5, 10)
    // does.
    Real(result, std::min(a, b) + Common_RandomReal(std::fabs(a - b)));
}

void F_IRandom(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const double x = Arg_Real(argc, args, 0);
    // NaN returns before any draw, so the generator's state does not move.
    if (std::isnan(x)) return;
    // Moving one step away from zero before truncating makes the limit itself reachable and keeps
    // n from being 0. For 6, n is 7 and the remainder 0 to 6; for -6, n is -7 and the result runs
    // from 0 down to -6; for 2.5, n is 3 and the result 0 to 2.
    const int64_t n = TruncSaturated(x < 0 ? x - 1.0 : x + 1.0);
    const int64_t r = WideRandom() % (n < 0 ? -n : n);
    Real(result, static_cast<double>(n < 0 ? -r : r));
}

void F_IRandomRange(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const double a = Arg_Real(argc, args, 0);
    const double b = Arg_Real(argc, args, 1);
    if (std::isnan(a) || std::isnan(b)) return;
    const int64_t low = TruncSaturated(std::min(a, b));
    // The added 1 includes the upper bound: 3 and 7 give a span of 5, so results run from 3 to 7.
    const int64_t span = std::max<int64_t>(TruncSaturated(std::fabs(a - b) + 1.0), 1);
    // Both parts are converted before adding, because the sum of a huge low and a huge remainder
    // could overflow int64_t.
    Real(result, static_cast<double>(low) + static_cast<double>(WideRandom() % span));
}

void F_RandomSetSeed(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Only the low 32 bits of the truncated value are kept, so 4294967297 seeds the same as 1.
    // Going through uint32_t makes that wrap explicit. Nothing is written to result.
    Common_RandomSeed(static_cast<int32_t>(static_cast<uint32_t>(Real_Trunc64(Arg_Real(argc, args, 0)))));
}

void F_RandomGetSeed(SValue* result, CInstance*, CInstance*, int, SValue*) {
    // The seed is shown unsigned: a stored -1 comes out as 4294967295.
    Real(result, static_cast<uint32_t>(Common_RandomGetSeed()));
}

// Seeds from the clock plus the counter read when the clock started.
void F_Randomize(SValue* result, CInstance*, CInstance*, int, SValue*) {
    const uint64_t t = static_cast<uint64_t>(Timing_Time()) + static_cast<uint64_t>(Timing_StartCounter());
    const uint32_t low = static_cast<uint32_t>(t);
    const uint32_t high = static_cast<uint32_t>(t >> 32);
    // The halves of the clock value are added, then the low word's own halves are crossed over, so
    // the fast-changing low bits also reach the top of the seed. A clock value of 1 gives 1 ^ 0 ^
    // 65536, which is 65537.
    const uint32_t seed = (high + low) ^ ((low >> 16) & 0xFFFFu) ^ (low << 16);
    Real(result, Common_RandomSeed(static_cast<int32_t>(seed)));
}

// ---------------------------------------------------------------------------
// Rounding, powers and logarithms

void F_Abs(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Passing through float changes values it cannot hold: abs(-0.1) gives about 0.1000000015.
    Real(result, std::fabs(Single(argc, args, 0)));
}
void F_Round(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { Real(result, Arg_Round(argc, args, 0)); }
void F_Floor(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, std::floor(Arg_Real(argc, args, 0)));
}
void F_Ceil(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, std::ceil(Arg_Real(argc, args, 0)));
}
void F_Sign(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const double x = Arg_Real(argc, args, 0);
    // NaN is neither above nor equal to 0 and so answers -1. The comparison is exact and ignores
    // the epsilon setting.
    Real(result, x > 0 ? 1.0 : x == 0 ? 0.0 : -1.0);
}
void F_Frac(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const double x = Arg_Real(argc, args, 0);
    // The fraction keeps the sign of the argument: -2.75 gives -0.75.
    Real(result, x - std::trunc(x));
}
void F_Sqrt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const double x = Arg_Real(argc, args, 0);
    // NaN is not below 0, so it passes this test and comes back as NaN without an error.
    if (x < 0) {
        Code_ReportRuntimeError("Cannot apply sqrt to negative number.", false);
        return;
    }
    Real(result, std::sqrt(x));
}
void F_Sqr(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const double x = Arg_Real(argc, args, 0);
    Real(result, x * x);
}
void F_Exp(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, std::exp(Arg_Real(argc, args, 0)));
}
// Unlike sqrt, the logarithms report nothing: 0 gives minus infinity and a negative number NaN.
// Their rows are marked BUILTIN_PLAIN, so adding an error report here would mean changing the row
// as well.
void F_Ln(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, std::log(Arg_Real(argc, args, 0)));
}
void F_Log2(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // A quotient of two rounded logarithms can miss a whole number by the last digit, even for an
    // exact power of two.
    Real(result, std::log(Arg_Real(argc, args, 0)) / std::log(2.0));
}
void F_Log10(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, std::log10(Arg_Real(argc, args, 0)));
}
// A negative base with a fractional exponent gives NaN, with no error.
void F_Power(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, std::pow(Arg_Real(argc, args, 0), Arg_Real(argc, args, 1)));
}
void F_LogN(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // The base is the first argument: logn(2, 8) divides ln 8 by ln 2 and gives 3.
    Real(result, std::log(Arg_Real(argc, args, 1)) / std::log(Arg_Real(argc, args, 0)));
}

// ---------------------------------------------------------------------------
// Trigonometry: radians, and degree forms

void F_Sin(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // The float nearest to pi is not pi, so its sine is about -0.00000009; Snap turns that into a
    // clean 0.
    Real(result, Snap(std::sin(Single(argc, args, 0))));
}
void F_Cos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, Snap(std::cos(Single(argc, args, 0))));
}
void F_Tan(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // No float equals half of pi exactly, so the tangent there is a very large finite number
    // rather than infinity.
    Real(result, Snap(std::tan(Single(argc, args, 0))));
}
void F_ArcSin(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const float x = Single(argc, args, 0);
    if (InverseDomain(x, kArcSinError)) Real(result, Snap(std::asin(x)));
}
void F_ArcCos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const float x = Single(argc, args, 0);
    if (InverseDomain(x, kArcCosError)) Real(result, Snap(std::acos(x)));
}
void F_ArcTan(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, Snap(std::atan(Single(argc, args, 0))));
}
void F_ArcTan2(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // y comes first and x second, as in std::atan2, so the signs of both pick the quadrant.
    Real(result, Snap(std::atan2(Single(argc, args, 0), Single(argc, args, 1))));
}
void F_DSin(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, Snap(std::sin(ToRadians(Single(argc, args, 0)))));
}
void F_DCos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // dcos(90) would be about -0.00000004 because the converted angle is rounded; Snap makes it 0.
    Real(result, Snap(std::cos(ToRadians(Single(argc, args, 0)))));
}
void F_DTan(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, Snap(std::tan(ToRadians(Single(argc, args, 0)))));
}
void F_DArcSin(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const float x = Single(argc, args, 0);
    if (InverseDomain(x, kArcSinError)) Real(result, Snap(ToDegrees(std::asin(x))));
}
void F_DArcCos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const float x = Single(argc, args, 0);
    if (InverseDomain(x, kArcCosError)) Real(result, Snap(ToDegrees(std::acos(x))));
}
void F_DArcTan(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, Snap(ToDegrees(std::atan(Single(argc, args, 0)))));
}
void F_DArcTan2(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, Snap(ToDegrees(std::atan2(Single(argc, args, 0), Single(argc, args, 1)))));
}
void F_DegToRad(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // This conversion and the next stay in double and only borrow the float value of pi, so 180
    // degrees gives 3.1415927410125732 rather than the closest double to pi.
    Real(result, Arg_Real(argc, args, 0) * kPiSingle / 180.0);
}
void F_RadToDeg(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, Arg_Real(argc, args, 0) * 180.0 / kPiSingle);
}

// ---------------------------------------------------------------------------
// Lists of arguments

void F_Min(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { Extreme(result, argc, args, false); }
void F_Max(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { Extreme(result, argc, args, true); }
void F_Min3(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { Extreme(result, argc, args, false); }
void F_Max3(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { Extreme(result, argc, args, true); }

void F_Mean(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc <= 0) return;
    double sum = 0.0;
    // An argument that is not a real adds 0 but still counts in the divisor: 4, a string and 8
    // average to 4.
    for (int i = 0; i < argc; ++i) sum += Arg_Real(argc, args, i);
    Real(result, sum / argc);
}

// The value at position count / 2 of a sorted copy of the arguments (for an
// even count the upper middle one). NaN sorts last.
void F_Median(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc <= 0) return;
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = Arg_Real(argc, args, i);
    // Plain < is not a consistent ordering once NaN is present, and nth_element requires one;
    // ranking NaN after every number provides it.
    const auto before = [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); };
    const auto middle = values.begin() + argc / 2;
    // Only the middle position has to be right, so a full sort is not needed. For 4, 1, 3, 2 the
    // position is 2, which in sorted order holds 3.
    std::nth_element(values.begin(), middle, values.end(), before);
    Real(result, *middle);
}

void F_Choose(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // The whole value is copied instead of being read as a real, so strings can be chosen too.
    // With no arguments nothing is drawn and result stays unwritten.
    if (argc > 0) SValue_Copy(result, &args[Common_RandomInt(argc)]);
}

void F_Clamp(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    double x = Arg_Real(argc, args, 0);
    const double low = Arg_Real(argc, args, 1);
    const double high = Arg_Real(argc, args, 2);
    // The upper limit is applied last and wins when the limits are crossed: clamp(5, 10, 0)
    // becomes 10 and then 0. NaN passes through unchanged.
    if (x < low) x = low;
    if (x > high) x = high;
    Real(result, x);
}

void F_Lerp(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc != 3) return;
    const double a = Arg_Real(argc, args, 0);
    const double b = Arg_Real(argc, args, 1);
    // The amount is not limited to 0 to 1, so lerp(0, 10, 1.5) gives 15.
    Real(result, a + (b - a) * Arg_Real(argc, args, 2));
}

// ---------------------------------------------------------------------------
// Geometry

void F_PointDistance(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, Distance(argc, args, 2));
}
void F_PointDistance3D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, Distance(argc, args, 3));
}

// Degrees counter-clockwise from the positive x axis, y growing downwards.
void F_PointDirection(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const float dx = Single(argc, args, 2) - Single(argc, args, 0);
    const float dy = Single(argc, args, 3) - Single(argc, args, 1);
    // Vertical directions are answered exactly, without a trip through atan2 and rounding. Two
    // equal points answer 0.
    if (dx == 0.0f) {
        Real(result, dy > 0.0f ? 270.0 : dy < 0.0f ? 90.0 : 0.0);
        return;
    }
    const float d = ToDegrees(std::atan2(dy, dx));
    // atan2 measures the other way round because y grows downwards, so the sign is turned and the
    // result brought to the positive side. An offset of (1, -1) gives -45 and answers 45; (1, 1)
    // gives 45 and answers 315.
    Real(result, d <= 0.0f ? -d : 360.0f - d);
}

void F_LengthdirX(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const float c = std::cos(ToRadians(Single(argc, args, 1)));
    const float r = c * Single(argc, args, 0);
    // lengthdir_x(100, 90) computes about -0.000004, which SnapInteger brings to 0.
    Real(result, SnapInteger(r));
}
void F_LengthdirY(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const float s = std::sin(ToRadians(Single(argc, args, 1)));
    const float r = s * Single(argc, args, 0);
    // The sine is negated because y grows downwards: a length of 10 at 90 degrees gives -10, a
    // step up the screen.
    Real(result, SnapInteger(-r));
}

void F_DotProduct(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // The plain dot products stay in double, while the normalised ones work in float. Arguments
    // are one whole vector, then the other: (1, 2, 3, 4) gives 3 + 8 = 11.
    const double x = Arg_Real(argc, args, 0) * Arg_Real(argc, args, 2);
    const double y = Arg_Real(argc, args, 1) * Arg_Real(argc, args, 3);
    Real(result, x + y);
}
void F_DotProduct3D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const double x = Arg_Real(argc, args, 0) * Arg_Real(argc, args, 3);
    const double y = Arg_Real(argc, args, 1) * Arg_Real(argc, args, 4);
    const double z = Arg_Real(argc, args, 2) * Arg_Real(argc, args, 5);
    Real(result, x + y + z);
}
void F_DotProductNormalised(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, DotNormalised(argc, args, 2));
}
void F_DotProduct3DNormalised(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Real(result, DotNormalised(argc, args, 3));
}

// ((a - b) mod 360 + 540) mod 360 - 180, the remainder taking the dividend's
// sign: from -180 up to, not including, 180.
void F_AngleDifference(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const float d = Single(argc, args, 0) - Single(argc, args, 1);
    // The first remainder lies between -360 and 360, and adding 540 makes it positive so that the
    // second cannot be negative. For 10 and 350, d is -340, m is 200 and the answer 20; for 180
    // and 0, m is 720 and the answer -180.
    const float m = std::fmod(d, 360.0f) + 540.0f;
    Real(result, std::fmod(m, 360.0f) - 180.0f);
}

// ---------------------------------------------------------------------------
// The real epsilon of comparisons

void F_MathSetEpsilon(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // A wrong count or a value that is not a real is ignored silently; only a real outside the
    // range reports an error.
    if (argc != 1 || !Arg_IsReal(argc, args, 0)) return;
    const double e = args[0].real;
    // NaN fails both comparisons and so ends in the error below, leaving the old epsilon in place.
    if (e >= 0.0 && e < 1.0) {
        g_ValueState.realEpsilon = e;
        return;
    }
    Code_ReportRuntimeError("math_set_epsilon :: value should be greater than or equal to 0 and less than 1", true);
}

void F_MathGetEpsilon(SValue* result, CInstance*, CInstance*, int, SValue*) { Real(result, g_ValueState.realEpsilon); }

// ---------------------------------------------------------------------------

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
// The rows marked plain (after the unchecked routine) report nothing, those
// plain on reals only when given reals (SBuiltinFunction::plain).
constexpr SBuiltinRow kMathRows[] = {
    {"is_real", 1, F_IsReal},
    {"is_string", 1, F_IsString},
    {"is_array", 1, F_IsArray},
    {"is_undefined", 1, F_IsUndefined},
    {"is_int32", 1, F_IsInt32},
    {"is_int64", 1, F_IsInt64},
    {"is_ptr", 1, F_IsPtr},
    {"is_vec3", 1, F_IsVec3},
    {"is_vec4", 1, F_IsVec4},
    {"is_matrix", 1, F_IsMatrix},
    {"array_length_1d", 1, F_ArrayLength1D},
    {"array_length_2d", 2, F_ArrayLength2D},
    {"array_height_2d", 1, F_ArrayHeight2D},
    {"array_get", 2, F_ArrayGet},
    {"array_set", 3, F_ArraySet},
    {"array_set_pre", 3, F_ArraySetPre},
    {"array_set_post", 3, F_ArraySetPost},
    {"array_get_2D", 3, F_ArrayGet2D},
    {"array_set_2D", 4, F_ArraySet2D},
    {"array_set_2D_pre", 4, F_ArraySet2DPre},
    {"array_set_2D_post", 4, F_ArraySet2DPost},
    {"random", 1, F_Random, nullptr, BUILTIN_PLAIN},
    {"random_range", 2, F_RandomRange, nullptr, BUILTIN_PLAIN},
    {"irandom", 1, F_IRandom, nullptr, BUILTIN_PLAIN},
    {"irandom_range", 2, F_IRandomRange, nullptr, BUILTIN_PLAIN},
    {"random_set_seed", 1, F_RandomSetSeed},
    {"random_get_seed", 0, F_RandomGetSeed},
    {"randomize", 0, F_Randomize},
    {"abs", 1, F_Abs, nullptr, BUILTIN_PLAIN},
    {"round", 1, F_Round, nullptr, BUILTIN_PLAIN},
    {"floor", 1, F_Floor, nullptr, BUILTIN_PLAIN},
    {"ceil", 1, F_Ceil, nullptr, BUILTIN_PLAIN},
    {"sign", 1, F_Sign, nullptr, BUILTIN_PLAIN},
    {"frac", 1, F_Frac, nullptr, BUILTIN_PLAIN},
    {"sqrt", 1, F_Sqrt},
    {"sqr", 1, F_Sqr, nullptr, BUILTIN_PLAIN},
    {"exp", 1, F_Exp, nullptr, BUILTIN_PLAIN},
    {"ln", 1, F_Ln, nullptr, BUILTIN_PLAIN},
    {"log2", 1, F_Log2, nullptr, BUILTIN_PLAIN},
    {"log10", 1, F_Log10, nullptr, BUILTIN_PLAIN},
    {"sin", 1, F_Sin, nullptr, BUILTIN_PLAIN},
    {"cos", 1, F_Cos, nullptr, BUILTIN_PLAIN},
    {"tan", 1, F_Tan, nullptr, BUILTIN_PLAIN},
    {"arcsin", 1, F_ArcSin},
    {"arccos", 1, F_ArcCos},
    {"arctan", 1, F_ArcTan, nullptr, BUILTIN_PLAIN},
    {"arctan2", 2, F_ArcTan2, nullptr, BUILTIN_PLAIN},
    {"dsin", 1, F_DSin, nullptr, BUILTIN_PLAIN},
    {"dcos", 1, F_DCos, nullptr, BUILTIN_PLAIN},
    {"dtan", 1, F_DTan, nullptr, BUILTIN_PLAIN},
    {"darcsin", 1, F_DArcSin},
    {"darccos", 1, F_DArcCos},
    {"darctan", 1, F_DArcTan, nullptr, BUILTIN_PLAIN},
    {"darctan2", 2, F_DArcTan2, nullptr, BUILTIN_PLAIN},
    {"degtorad", 1, F_DegToRad, nullptr, BUILTIN_PLAIN},
    {"radtodeg", 1, F_RadToDeg, nullptr, BUILTIN_PLAIN},
    {"power", 2, F_Power, nullptr, BUILTIN_PLAIN},
    {"logn", 2, F_LogN, nullptr, BUILTIN_PLAIN},
    {"min", -1, F_Min, nullptr, BUILTIN_PLAIN_ON_REALS},
    {"max", -1, F_Max, nullptr, BUILTIN_PLAIN_ON_REALS},
    {"min3", 3, F_Min3, nullptr, BUILTIN_PLAIN_ON_REALS},
    {"max3", 3, F_Max3, nullptr, BUILTIN_PLAIN_ON_REALS},
    {"mean", -1, F_Mean, nullptr, BUILTIN_PLAIN},
    {"median", -1, F_Median},
    {"choose", -1, F_Choose, nullptr, BUILTIN_PLAIN},
    {"clamp", 3, F_Clamp, nullptr, BUILTIN_PLAIN},
    {"lerp", 3, F_Lerp, nullptr, BUILTIN_PLAIN},
    {"real", 1, F_Real},
    {"string", 1, F_String},
    {"int64", 1, F_Int64},
    {"ptr", 1, F_Ptr},
    {"string_format", 3, F_StringFormat},
    {"chr", 1, F_Chr},
    {"ansi_char", 1, F_AnsiChar},
    {"ord", 1, F_Ord},
    {"string_length", 1, F_StringLength},
    {"string_pos", 2, F_StringPos},
    {"string_copy", 3, F_StringCopy},
    {"string_char_at", 2, F_StringCharAt},
    {"string_ord_at", 2, F_StringOrdAt},
    {"string_byte_length", 1, F_StringByteLength},
    {"string_byte_at", 2, F_StringByteAt},
    {"string_set_byte_at", 3, F_StringSetByteAt},
    {"string_delete", 3, F_StringDelete},
    {"string_insert", 3, F_StringInsert},
    {"string_lower", 1, F_StringLower},
    {"string_upper", 1, F_StringUpper},
    {"string_repeat", 2, F_StringRepeat},
    {"string_letters", 1, F_StringLetters},
    {"string_digits", 1, F_StringDigits},
    {"string_lettersdigits", 1, F_StringLettersDigits},
    {"string_replace", 3, F_StringReplace},
    {"string_replace_all", 3, F_StringReplaceAll},
    {"string_count", 2, F_StringCount},
    {"point_distance", 4, F_PointDistance, nullptr, BUILTIN_PLAIN},
    {"point_direction", 4, F_PointDirection, nullptr, BUILTIN_PLAIN},
    {"lengthdir_x", 2, F_LengthdirX, nullptr, BUILTIN_PLAIN},
    {"lengthdir_y", 2, F_LengthdirY, nullptr, BUILTIN_PLAIN},
    {"point_distance_3d", 6, F_PointDistance3D, nullptr, BUILTIN_PLAIN},
    {"dot_product", 4, F_DotProduct, nullptr, BUILTIN_PLAIN},
    {"dot_product_normalised", 4, F_DotProductNormalised},
    {"dot_product_3d", 6, F_DotProduct3D, nullptr, BUILTIN_PLAIN},
    {"dot_product_3d_normalised", 6, F_DotProduct3DNormalised},
    {"math_set_epsilon", 1, F_MathSetEpsilon},
    {"math_get_epsilon", 0, F_MathGetEpsilon},
    {"angle_difference", 2, F_AngleDifference, nullptr, BUILTIN_PLAIN},
};

}  // namespace

// Ids follow registration order, so inserting or removing a row within kMathRows shifts the id of
// each builtin after it.
void InitMathFunctions() { Code_Function_AddRows(kMathRows); }
