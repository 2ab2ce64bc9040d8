// Libraries opened on first use: a library that is there gives its calls, one
// that is not gives a reason naming what was wanted, a table is loaded once
// (a failure stays), and the zip library's table is complete.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/OS_Library.h"
#include "platform/os/Zip_Library.h"

namespace {

TEST(OSLibrary, OpensWhatIsThereAndSaysWhyNot) {
    std::string why;
    void* z = OS_OpenLibrary("libz.so.1", "the compression library", &why);
    ASSERT_NE(z, nullptr) << why;
    const char* (*version)() = nullptr;
    EXPECT_TRUE(OS_LibraryCall(z, "zlibVersion", version));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(version()[0], '\0');
    void (*none)() = nullptr;
    EXPECT_FALSE(OS_LibraryCall(z, "no_such_call_anywhere", none));
    EXPECT_EQ(none, nullptr);

    why.clear();
    EXPECT_EQ(OS_OpenLibrary("libno-such-library-here.so.9", "the missing library", &why), nullptr);
    EXPECT_EQ(why.rfind("the missing library could not be loaded: ", 0), 0u) << why;
    EXPECT_NE(why.find("libno-such-library-here.so.9"), std::string::npos) << why;
    EXPECT_FALSE(OS_LibraryCall(nullptr, "zlibVersion", version));
}

struct SCalls {
    int (*call)() = nullptr;
};
int g_loads = 0;
bool FailingLoad(SCalls&, std::string& why) {
    ++g_loads;
    why = "the test library could not be loaded: nowhere";
    return false;
}
int Seven() { return 7; }
bool GoodLoad(SCalls& calls, std::string&) {
    ++g_loads;
    calls.call = Seven;
    return true;
}

// (The tables live for the process: a repeated run finds them loaded, so the
// loads are counted as at most one for each table.)
TEST(OSLibrary, ATableIsLoadedOnceAndAFailureStays) {
    const int before = g_loads;
    const char* why = nullptr;
    EXPECT_EQ((OS_LibraryOnce<SCalls, FailingLoad>(&why)), nullptr);
    ASSERT_NE(why, nullptr);
    EXPECT_STREQ(why, "the test library could not be loaded: nowhere");
    const int afterFailure = g_loads;
    why = nullptr;
    EXPECT_EQ((OS_LibraryOnce<SCalls, FailingLoad>(&why)), nullptr);  // not tried again
    EXPECT_STREQ(why, "the test library could not be loaded: nowhere");
    EXPECT_EQ(g_loads, afterFailure);
    const SCalls* good = OS_LibraryOnce<SCalls, GoodLoad>(nullptr);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->call(), 7);
    EXPECT_EQ((OS_LibraryOnce<SCalls, GoodLoad>(nullptr)), good);
    EXPECT_LE(g_loads - before, 2);
    EXPECT_EQ((OS_LibraryOnce<SCalls, GoodLoad>(nullptr)), good);
    EXPECT_EQ((OS_LibraryOnce<SCalls, FailingLoad>(nullptr)), nullptr);
    EXPECT_LE(g_loads - before, 2);
}

TEST(OSLibrary, ZipLibraryHasEveryCall) {
    const char* why = nullptr;
    const SZipLibrary* zip = Zip_Library(&why);
    ASSERT_NE(zip, nullptr) << (why != nullptr ? why : "");
    EXPECT_EQ(Zip_Library(nullptr), zip);  // loaded once
    const void* const calls[] = {
        reinterpret_cast<const void*>(zip->open),        reinterpret_cast<const void*>(zip->get_num_entries),
        reinterpret_cast<const void*>(zip->get_name),    reinterpret_cast<const void*>(zip->stat_index),
        reinterpret_cast<const void*>(zip->fopen_index), reinterpret_cast<const void*>(zip->fread),
        reinterpret_cast<const void*>(zip->fclose),      reinterpret_cast<const void*>(zip->discard)};
    for (const void* call : calls) EXPECT_NE(call, nullptr);
    int error = 0;
    EXPECT_EQ(zip->open("/no/such/archive.zip", ZIP_RDONLY, &error), nullptr);
    EXPECT_NE(error, 0);
}

}  // namespace
