// UTF-8 decoding, encoding, counting and comparing; the microsecond clock and
// the frame wait.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "foundation/Timing.h"
#include "foundation/UTF8.h"
#include "platform/os/OS_Time.h"

namespace {

TEST(UTF8, DecodeAndEncodeRoundTrip) {
    const struct {
        const char* bytes;
        uint16_t codePoint;
        int size;
    } cases[] = {
        {"A", 'A', 1},          {"\xC3\xA9", 0xE9, 2},      {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xDF\xBF", 0x7FF, 2}, {"\xE0\xA0\x80", 0x800, 3}, {"\xEF\xBF\xBF", 0xFFFF, 3},
    };
    for (const auto& c : cases) {
        const char* p = c.bytes;
        EXPECT_EQ(UTF8_Decode(&p), c.codePoint) << c.bytes;
        EXPECT_EQ(p, c.bytes + c.size);
        EXPECT_EQ(UTF8_CharSize(c.codePoint), c.size);
        char out[4] = {1, 1, 1, 1};
        char* q = out;
        UTF8_Encode(&q, c.codePoint);
        EXPECT_EQ(q - out, c.size);
        EXPECT_EQ(std::memcmp(out, c.bytes, static_cast<size_t>(c.size)), 0);
    }
    // Code point 0 writes the terminator.
    char out[2] = {1, 1};
    char* q = out;
    UTF8_Encode(&q, 0);
    EXPECT_EQ(q, out + 1);
    EXPECT_EQ(out[0], 0);
}

TEST(UTF8, UnvalidatedAndCutShortSequences) {
    // A four-byte character reads as a three-byte one and one more.
    EXPECT_EQ(UTF8_Length("\xF0\x9F\x98\x80"), 2);
    // Overlong forms decode to their small values.
    const char* p = "\xC1\x81";
    EXPECT_EQ(UTF8_Decode(&p), 'A');
    // A sequence cut short stops on the terminator and never passes it.
    // (Four-byte leads and stray continuation bytes are leads too.)
    for (const char* cut : {"\xC3", "\xE2", "\xE2\x82", "\xF0", "\xF0\x9F", "\x80", "\xA0", "\xA0\x80"}) {
        const char* q = cut;
        UTF8_Decode(&q);
        EXPECT_EQ(*q, '\0') << "stopped on the terminator";
        EXPECT_EQ(q, cut + std::strlen(cut));
        EXPECT_EQ(UTF8_Length(cut), 1);
    }
    // A stray continuation byte 0x80-0x9F starts a two-byte character,
    // 0xA0-0xBF a three-byte one.
    EXPECT_EQ(UTF8_Length("\x80"
                          "ab"),
              2);
    EXPECT_EQ(UTF8_Length("\xA0"
                          "abc"),
              2);
    const char* end = "";
    EXPECT_EQ(UTF8_Decode(&end), 0);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(UTF8_Length(nullptr), 0);
}

TEST(UTF8, Compare) {
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 10), -1);
    EXPECT_EQ(UTF8_CompareN("ab", "abc", 10), -99);
    EXPECT_EQ(UTF8_CompareN("abc", "abc", 10), 0);
    EXPECT_EQ(UTF8_CompareN("\xE2\x82\xAC", "\xC3\xA9", 10), 0x20AC - 0xE9);
    EXPECT_EQ(UTF8_CompareN("abcX", "abcY", 3), 0);
    EXPECT_LT(UTF8_CompareN("abcX", "abcY", 4), 0);
}

TEST(Timing, WaitPlan) {
    const struct {
        int64_t us;
        int64_t wait;
        int64_t sleepMs;
    } cases[] = {
        {-5, 0, 0},      {0, 0, 0},          {1500, 1500, 0},          {1999, 1999, 0},          {2000, 2000, 1},
        {2500, 2500, 1}, {16666, 16666, 15}, {3000000, 3000000, 2999}, {5000000, 3000000, 2999},
    };
    for (const auto& c : cases) {
        const STimingWaitPlan plan = Timing_PlanWait(c.us);
        EXPECT_EQ(plan.waitUs, c.wait) << c.us;
        EXPECT_EQ(plan.sleepMs, c.sleepMs) << c.us;
    }
}

int g_pumps = 0;
void CountPump() { ++g_pumps; }

TEST(Timing, ClockCountsMicrosecondsAndWaitPumpsMessages) {
    Timing_Init();
    const int64_t t0 = Timing_Time();
    EXPECT_GE(t0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const int64_t t1 = Timing_Time();
    EXPECT_GE(t1 - t0, 3000) << "at least the time slept, in microseconds";

    Timing_SetMessagePump(CountPump);
    g_pumps = 0;
    const int64_t before = Timing_Time();
    Timing_Wait(1500);
    EXPECT_GE(Timing_Time() - before, 1500);
    EXPECT_GT(g_pumps, 0);
    g_pumps = 0;
    Timing_Wait(0);
    Timing_Sleep(-1);
    EXPECT_EQ(g_pumps, 0) << "no wait, no pumping";
    Timing_SetMessagePump(nullptr);
    Timing_PumpMessages();

    // Restarting the clock starts it from zero again: its start moves to the
    // moment of the restart, so it counts only the time since.
    const int64_t rawBeforeRestart = OS_MonotonicMicros();
    const int64_t sinceFirstStart = Timing_Time();
    Timing_Init();
    const int64_t afterRestart = Timing_Time();
    const int64_t rawAfter = OS_MonotonicMicros();
    EXPECT_GE(Timing_StartCounter(), rawBeforeRestart);
    EXPECT_GE(afterRestart, 0);
    EXPECT_LE(afterRestart, rawAfter - rawBeforeRestart) << "counted from before the restart";
    EXPECT_GE(sinceFirstStart, 4500) << "the first start was at least the waits above ago";
}

}  // namespace
