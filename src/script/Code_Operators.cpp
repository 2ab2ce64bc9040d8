// Operators on constant values (folding and the tree interpreter). Operands
// must be plain reals or strings: the whole kind word is compared, so a real
// carrying a ds_list/ds_map mark, an integer, an array or undefined is a wrong
// type. Results are reals unless both operands of + (or the right one of *)
// are strings.
#include "script/Code_Operators.h"

#include <cmath>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "script/Code_Error.h"
#include "script/Code_Source.h"

namespace {

constexpr uint32_t kReal = VALUE_REAL;  // whole kind words
constexpr uint32_t kString = VALUE_STRING;

bool BothReal(const SValue* a, const SValue* b) { return a->kind == kReal && b->kind == kReal; }
// The threshold is 0.5 rather than "not zero": 0.4 and every negative number count as false, and
// so does NaN, since its comparison fails.
bool Truth(double d) { return d >= 0.5; }

// The old value is released before the new one is stored, so d must be worked out beforehand and
// the operand's former text must not be read afterwards.
void SetReal(SValue* v, double d) {
    SValue_Release(v);
    v->kind = VALUE_REAL;
    v->real = d;
}

// Hands text over to v. It must be a terminated block of its own, not the string v already holds,
// because that one is released first.
void SetOwnedString(SValue* v, char* text) {
    SValue_Release(v);
    v->kind = VALUE_STRING;
    v->str = text;
}

// Why a string result of that length cannot be made, or null when it can.
const char* TooLong(int64_t length, int64_t maxString) {
    // The fixed limit is tested first, so a length over both limits gets the general message. A
    // length of exactly 268435456 still passes, and with the default maxString the second test
    // cannot fail.
    if (length > kCodeMaxFoldedString) return "String too long.";
    if (length > maxString) return kCodeFoldBudgetSpent;
    return nullptr;
}

int CompareTexts(const char* a, const char* b) {
    // A null pointer stands for the empty text, so null and "" compare equal.
    int c = strcmp(a ? a : "", b ? b : "");  // strcmp compares as unsigned char
    return (c > 0) - (c < 0);
}

bool Compare(int32_t op, const SValue* left, const SValue* right, double* result, const char** message) {
    // Mixed kinds are an error for == and != too; a real and a string are not simply unequal.
    if (left->kind != right->kind || (left->kind != kReal && left->kind != kString)) {
        *message = "Cannot compare arguments.";
        return false;
    }
    // Both kinds are reduced to one number whose sign gives the order, so the switch needs no case
    // per kind. "abc" against "abd" gives -1, which makes <, <= and != true.
    double d =
        left->kind == kReal ? left->real - right->real : static_cast<double>(CompareTexts(left->str, right->str));
    bool r = false;
    switch (op) {
        case TOKEN_ASSIGN:
        case TOKEN_EQUAL: r = d == 0; break;
        case TOKEN_NOT_EQUAL: r = d != 0; break;  // the only comparison a NaN satisfies
        case TOKEN_LESS: r = d < 0; break;
        case TOKEN_LESS_EQUAL: r = d <= 0; break;
        case TOKEN_GREATER: r = d > 0; break;
        case TOKEN_GREATER_EQUAL: r = d >= 0; break;
        default: break;
    }
    *result = r ? 1.0 : 0.0;
    return true;
}

}  // namespace

int32_t Code_RoundToInt32(double value) {
    // The test is written as a negated "inside" so that NaN, which fails every comparison, is
    // turned away too. The bounds reach half a unit past the range to let in values that may still
    // round to its ends.
    if (!(value >= -2147483648.5 && value <= 2147483647.5)) return INT32_MIN;
    // 2.5 becomes 2 and 3.5 becomes 4.
    double r = std::nearbyint(value);  // the default rounding mode: halves to even
    // Catches what the first test let through but rounding pushed out: 2147483647.5 goes to the
    // even neighbour 2147483648, while -2147483648.5 goes to -2147483648 and is kept.
    if (r > 2147483647.0 || r < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

int32_t Code_TruncToInt32(double value) {
    // The bounds are whole units and exclusive because the fraction is dropped: -2147483648.9
    // still fits. The test has to precede the cast, which is undefined in C++ for a value that
    // does not fit.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool Code_Operator_UnaryValue(int32_t op, SValue* value, const char** message) {
    if (value->kind != kReal) {
        *message = "Wrong type of arguments to unary operator.";
        return false;
    }
    switch (op) {
        case TOKEN_NOT: value->real = value->real < 0.5 ? 1.0 : 0.0; return true;
        case TOKEN_PLUS: return true;
        case TOKEN_MINUS: value->real = -value->real; return true;
        // Works on the rounded integer: 2.5 becomes 2 and gives -3. A real out of range arrives as
        // INT32_MIN and gives 2147483647.
        case TOKEN_BIT_NOT: value->real = static_cast<double>(~Code_RoundToInt32(value->real)); return true;
        default: *message = "Internal error: unknown unary operator."; return false;
    }
}

// Each case does all its checks before it writes to left, which is what keeps left unchanged on
// failure. A new case has to follow the same order.
bool Code_Operator_BinaryValue(int32_t op, SValue* left, const SValue* right, const char** message, int64_t maxString) {
    double result = 0;
    switch (op) {
        case TOKEN_ASSIGN:
        case TOKEN_EQUAL:
        case TOKEN_NOT_EQUAL:
        case TOKEN_LESS:
        case TOKEN_LESS_EQUAL:
        case TOKEN_GREATER:
        case TOKEN_GREATER_EQUAL:
            // The answer goes to a local first, because the operands may be strings and SetReal
            // releases the left one.
            if (!Compare(op, left, right, &result, message)) return false;
            SetReal(left, result);
            return true;

        case TOKEN_AND:
        case TOKEN_OR:
        case TOKEN_XOR: {
            if (!BothReal(left, right)) {
                *message = op == TOKEN_AND  ? "Wrong type of arguments for &&."
                           : op == TOKEN_OR ? "Wrong type of arguments for ||."
                                            : "Wrong type of arguments for ^^.";
                return false;
            }
            // Both operands are already values, so nothing is short-circuited: a string on the
            // right is an error even when the left side alone would decide.
            bool a = Truth(left->real), b = Truth(right->real);
            bool r = op == TOKEN_AND ? (a && b) : op == TOKEN_OR ? (a || b) : (a != b);
            left->real = r ? 1.0 : 0.0;
            return true;
        }

        case TOKEN_PLUS:
            if (BothReal(left, right)) {
                left->real += right->real;
                return true;
            }
            if (left->kind == kString && right->kind == kString) {
                size_t a = left->str ? strlen(left->str) : 0;
                size_t b = right->str ? strlen(right->str) : 0;
                // Checked before the allocation, so a refused result costs no memory and leaves
                // left alone.
                if (const char* why = TooLong(static_cast<int64_t>(a + b), maxString)) {
                    *message = why;
                    return false;
                }
                // A new block is needed since left's text is still to be read; it is released only
                // in SetOwnedString, after both copies. Lengths 3 and 2 take 6 bytes, with the
                // terminator at index 5.
                char* text = static_cast<char*>(MEM_ALLOC_RAW(a + b + 1));
                // The length tests also keep a null text away from memcpy.
                if (a) memcpy(text, left->str, a);
                if (b) memcpy(text + a, right->str, b);
                text[a + b] = '\0';
                SetOwnedString(left, text);
                return true;
            }
            *message = "Wrong type of arguments to +.";
            return false;

        case TOKEN_MINUS:
            if (!BothReal(left, right)) {
                *message = "Wrong type of arguments to -.";
                return false;
            }
            left->real -= right->real;
            return true;

        case TOKEN_TIMES:
            if (BothReal(left, right)) {
                left->real *= right->real;
                return true;
            }
            // Only the order number * text repeats; text * number ends in the type error below.
            if (left->kind == kReal && right->kind == kString) {
                // The text repeated n times, n the left value rounded.
                int64_t n = Code_RoundToInt32(left->real);
                // Rounding gives INT32_MIN for huge positive counts as well, and the clamp below
                // would turn that into an empty result. With INT32_MAX, 3000000000 * "a" fails as
                // too long instead.
                if (n == INT32_MIN && left->real > 0) n = INT32_MAX;  // beyond the range: too long below
                size_t len = right->str ? strlen(right->str) : 0;
                // Zero, negative counts and NaN all give the empty text.
                if (n < 1) n = 0;
                // n < 2^31 and len < 2^63 / 2^31 (the text is in memory): no overflow.
                if (const char* why = len > 0 ? TooLong(n * static_cast<int64_t>(len), maxString) : nullptr) {
                    *message = why;
                    return false;
                }
                // For 2.5 * "ab" the count rounds to 2, the total is 4 and the result is "abab".
                size_t total = static_cast<size_t>(n) * len;
                char* text = static_cast<char*>(MEM_ALLOC_RAW(total + 1));
                // The len test matters for an empty text: its length check was skipped, so n may
                // be near 2^31 and the loop would spin without copying anything.
                for (int64_t i = 0; len > 0 && i < n; ++i) memcpy(text + static_cast<size_t>(i) * len, right->str, len);
                text[total] = '\0';
                SetOwnedString(left, text);
                return true;
            }
            *message = "Wrong type of arguments to *.";
            return false;

        case TOKEN_DIVIDE:
            if (!BothReal(left, right)) {
                *message = "Wrong type of arguments to /.";
                return false;
            }
            if (right->real == 0) {
                *message = "Division by 0.";
                return false;
            }
            left->real /= right->real;
            return true;

        case TOKEN_DIV: {
            if (!BothReal(left, right)) {
                *message = "Wrong type of arguments to div.";
                return false;
            }
            // Operands are truncated before dividing, so 7.9 div 2.9 is 7 / 2 = 3. The 64-bit type
            // keeps the division itself from overflowing.
            int64_t a = Code_TruncToInt32(left->real);
            int64_t b = Code_TruncToInt32(right->real);
            // Tested after truncation, so a divisor of 0.5 is reported as zero as well.
            if (b == 0) {
                *message = "Division by 0.";
                return false;
            }
            // Operands beyond the 32-bit range, and the one quotient that
            // leaves it, have no 32-bit result.
            auto inRange = [](double d) { return d > -2147483649.0 && d < 2147483648.0; };
            // INT32_MIN from the truncation may be a genuine operand or the mark of one out of
            // range, so the original reals are tested to tell them apart.
            if (!inRange(left->real) || !inRange(right->real) || (a == INT32_MIN && b == -1)) {
                *message = "Integer overflow in div.";
                return false;
            }
            left->real = static_cast<double>(a / b);
            return true;
        }

        case TOKEN_MOD: {
            if (!BothReal(left, right)) {
                *message = "Wrong type of arguments to mod.";
                return false;
            }
            // Unlike div, the divisor is not truncated: 5.25 mod 0.5 has q = 10 and leaves 0.25.
            if (right->real == 0) {
                *message = "Modulo by 0.";
                return false;
            }
            // Truncating the quotient gives the result the sign of the left operand: -7 mod 3 has
            // q = -2 and leaves -1.
            double q = std::trunc(left->real / right->real);
            if (!(q >= -2147483648.0 && q <= 2147483647.0)) {
                *message = "Integer overflow in mod.";
                return false;
            }
            left->real = left->real - right->real * q;
            return true;
        }

        case TOKEN_BIT_OR:
        case TOKEN_BIT_AND:
        case TOKEN_BIT_XOR: {
            if (!BothReal(left, right)) {
                *message = op == TOKEN_BIT_OR    ? "Wrong type of arguments for |."
                           : op == TOKEN_BIT_AND ? "Wrong type of arguments for &."
                                                 : "Wrong type of arguments for ^.";
                return false;
            }
            // Operands are rounded, not truncated as in div: 6.6 & 3 is 7 & 3 = 3.
            int32_t a = Code_RoundToInt32(left->real), b = Code_RoundToInt32(right->real);
            int32_t r = op == TOKEN_BIT_OR ? (a | b) : op == TOKEN_BIT_AND ? (a & b) : (a ^ b);
            left->real = r;
            return true;
        }

        case TOKEN_SHIFT_LEFT:
        case TOKEN_SHIFT_RIGHT: {
            if (!BothReal(left, right)) {
                *message =
                    op == TOKEN_SHIFT_LEFT ? "Wrong type of arguments for <<." : "Wrong type of arguments for >>.";
                return false;
            }
            int32_t a = Code_RoundToInt32(left->real);
            // Only the low five bits of the count are used, which keeps the shift defined: 33
            // shifts by 1 and -1 by 31.
            uint32_t s = static_cast<uint32_t>(Code_RoundToInt32(right->real)) & 31u;
            // The left shift runs on the unsigned pattern, so bits may move into the sign: 1 << 31
            // gives -2147483648. The right shift keeps the sign: -8 >> 1 is -4.
            int32_t r = op == TOKEN_SHIFT_LEFT ? static_cast<int32_t>(static_cast<uint32_t>(a) << s) : (a >> s);
            left->real = r;
            return true;
        }

        default: *message = "Internal error: unknown binary operator."; return false;
    }
}

// Adds the recording to Code_Operator_UnaryValue, which sets a message on each of its failing
// paths, so the null start value is never passed on.
bool Code_Operator_Unary(const SCodeSource* code, int32_t position, int32_t op, SValue* value) {
    const char* message = nullptr;
    if (Code_Operator_UnaryValue(op, value, &message)) return true;
    Code_CompileErrorAt(code, position, message);
    return false;
}

bool Code_Operator_Binary(const SCodeSource* code, int32_t position, int32_t op, SValue* left, const SValue* right,
                          int64_t maxString) {
    const char* message = nullptr;
    if (Code_Operator_BinaryValue(op, left, right, &message, maxString)) return true;
    Code_CompileErrorAt(code, position, message);
    return false;
}
