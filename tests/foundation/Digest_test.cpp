// MD5, SHA-1 and base64: checked against Python's hashlib and base64 and the
// md5sum/sha1sum tools, and the decoder's stopping rules.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "FoundationTestSupport.h"
#include "foundation/Base64.h"
#include "foundation/MD5.h"
#include "foundation/SHA1.h"

namespace {

// Feeds data in pieces of chunk bytes, the last one possibly shorter. chunk must not be 0, or the
// loop would never advance. Empty data makes no update call at all, which tests a digest finished
// straight after its start.
std::string Md5Text(const std::string& data, size_t chunk) {
    SMD5Context ctx;
    MD5_Init(&ctx);
    for (size_t i = 0; i < data.size(); i += chunk) MD5_Update(&ctx, data.data() + i, std::min(chunk, data.size() - i));
    MD5_Final(&ctx);
    // 32 hex digits and the terminator; SHA-1 below needs 40 and one.
    char text[33];
    MD5_ToText(&ctx, text);
    return text;
}

std::string Sha1Text(const std::string& data, size_t chunk) {
    SSHA1Context ctx;
    SHA1_Init(&ctx);
    for (size_t i = 0; i < data.size(); i += chunk)
        SHA1_Update(&ctx, data.data() + i, std::min(chunk, data.size() - i));
    EXPECT_TRUE(SHA1_Final(&ctx));
    char text[41];
    SHA1_ToText(&ctx, text);
    return text;
}

std::string Base64Text(const std::string& data) {
    // The result is read back as a C string, so the room has to include a terminator and be at
    // least 1 even for empty data.
    std::vector<char> out(Base64_EncodedRoom(data.size()), '\0');
    Base64_Encode(data.data(), data.size(), out.data());
    return out.data();
}

// Inputs around the 64-byte block and its 56-byte padding limit, and a large one.
std::vector<std::string> Inputs() {
    std::vector<std::string> v = {"", "a", "abc", "The quick brown fox jumps over the lazy dog"};
    // Padding adds one byte and an 8-byte length: 55 + 9 = 64 just fills a block, while 56 spills
    // into a second. 119 and 120 repeat this one block later.
    for (size_t n : {55, 56, 57, 63, 64, 65, 119, 120, 128}) {
        std::string s;
        // The values wrap at 256, so byte 73 is zero (73 * 7 + 1 = 512). The inputs of 119 bytes
        // and more thus fail if any step stops at a zero byte.
        for (size_t i = 0; i < n; ++i) s += static_cast<char>(i * 7 + 1);
        v.push_back(s);
    }
    std::string big;
    uint32_t x = 12345;
    for (int i = 0; i < 300000; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods. The fixed start value gives the same bytes on every run.
        big += static_cast<char>(x >> 24);
    }
    // Has to stay last: the md5sum and sha1sum test takes this input with back().
    v.push_back(big);
    return v;
}

}  // namespace

TEST(Digest, MatchesPythonHashlibAndBase64) {
    testsupport::TempDir dir;
    const auto inputs = Inputs();
    std::string paths;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string path = (dir / "in" + std::to_string(i));
        testsupport::WriteFile(path, inputs[i]);
        // The paths reach the shell unquoted, so the temporary folder's name must hold no blanks
        // or shell characters.
        paths += " " + path;
    }
    int status = 0;
    std::istringstream lines(testsupport::Run(testsupport::CodecTool() + " digests" + paths, &status));
    ASSERT_EQ(status, 0);
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string md5, sha1, b64;
        // The tool's output is read as three lines per file, in the order of the paths: MD5,
        // SHA-1, base64. A line too many or too few would shift every later comparison.
        std::getline(lines, md5);
        std::getline(lines, sha1);
        std::getline(lines, b64);
        // Fed whole and in odd pieces, the result is the same.
        for (size_t chunk : {size_t(1) << 30, size_t(7), size_t(64)}) {
            // Pieces of 7 would take 42858 updates for the 300000-byte input. The shorter inputs
            // already cover pieces that straddle a block.
            if (inputs[i].size() > 1000 && chunk == 7) continue;
            EXPECT_EQ(Md5Text(inputs[i], chunk), md5) << "input " << i << " chunk " << chunk;
            EXPECT_EQ(Sha1Text(inputs[i], chunk), sha1) << "input " << i << " chunk " << chunk;
        }
        EXPECT_EQ(Base64Text(inputs[i]), b64) << "input " << i;
    }
}

TEST(Digest, MatchesMd5sumAndSha1sum) {
    testsupport::TempDir dir;
    const std::string data = Inputs().back();
    testsupport::WriteFile((dir / "f"), data);
    const std::string md5 = testsupport::Run("md5sum " + (dir / "f"));
    const std::string sha1 = testsupport::Run("sha1sum " + (dir / "f"));
    // The tools print the digest first and the file name after it, so only the leading hex digits
    // are compared.
    EXPECT_EQ(md5.substr(0, 32), Md5Text(data, 4096));
    EXPECT_EQ(sha1.substr(0, 40), Sha1Text(data, 4096));
}

TEST(Digest, Sha1RefusesFeedingAfterFinal) {
    SSHA1Context ctx;
    SHA1_Init(&ctx);
    SHA1_Update(&ctx, "abc", 3);
    ASSERT_TRUE(SHA1_Final(&ctx));
    char first[41];
    SHA1_ToText(&ctx, first);
    EXPECT_STREQ(first, "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_TRUE(SHA1_Final(&ctx));  // a second call changes nothing
    SHA1_Update(&ctx, "abc", 0);    // length 0: nothing at all
    EXPECT_TRUE(SHA1_Final(&ctx));
    // A single byte after the end spoils the context, and the next SHA1_Final reports it.
    SHA1_Update(&ctx, "d", 1);
    EXPECT_FALSE(SHA1_Final(&ctx));
}

TEST(Base64, EncodingPadsPartialGroups) {
    EXPECT_EQ(Base64Text("Man"), "TWFu");
    EXPECT_EQ(Base64Text("Ma"), "TWE=");
    // M is 01001101: the first six bits give T, the last two filled up with zeros give Q, and two
    // = complete the group.
    EXPECT_EQ(Base64Text("M"), "TQ==");
    // These bytes split into 62, 63 and 60, which covers the last two characters of the alphabet,
    // + and /.
    EXPECT_EQ(Base64Text(std::string("\xfb\xff", 2)), "+/8=");
}

TEST(Base64, DecodingStopsAtTheFirstForeignCharacter) {
    // In "TW Fu" the two characters before the blank carry 12 bits: eight make M and the other
    // four are dropped. A lone "T" has only six, too few for a byte.
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"TWFu", "Man"},
        {"TQ==", "M"},
        {"TWE=", "Ma"},
        {"TW Fu", "M"},  // the blank ends the input
        {"TWFu\nTWFu", "Man"},
        {"T", ""},  // one character gives nothing
        {"", ""},
        {"+/8=", std::string("\xfb\xff", 2)},
        {"TWFu=TWFu", "Man"},
    };
    for (const auto& c : cases) {
        uint8_t out[16];
        // The filler makes the zero checked at out[n] proof that the decoder wrote a terminator.
        std::memset(out, 0xAA, sizeof out);
        const size_t n = Base64_Decode(c.text, sizeof out, out, true);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes) << c.text;
        EXPECT_EQ(out[n], 0) << c.text;
    }
    // At most size - 1 bytes, and no terminator without room for it.
    uint8_t small[3] = {0xAA, 0xAA, 0xAA};
    // The text stands for six bytes, but a size of 3 allows two. The third stays 0xAA, so a caller
    // cannot count on a terminator when the output is cut short.
    EXPECT_EQ(Base64_Decode("TWFuTWFu", sizeof small, small, true), 2u);
    EXPECT_EQ(small[0], 'M');
    EXPECT_EQ(small[1], 'a');
    EXPECT_EQ(small[2], 0xAA);
}
