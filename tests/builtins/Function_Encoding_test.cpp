// Base64 and the MD5 and SHA-1 digests of texts (UTF-8 bytes and UTF-16LE
// code units) and files, against Python's hashlib and base64; wrong calls.
#include "builtins/Math_TestSupport.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"

namespace {

// Calls each builtin by name through the inherited Text helper and compares the returned text with
// fixed digests or Base64. One test walks a table of texts and then makes wrong calls. The other
// sets up a temporary game folder and save area to see which copy of a file gets hashed.
class EncodingBuiltins : public MathBuiltins {
protected:
    EncodingBuiltins() { Zarn_RegisterFunctions(); }
};

TEST_F(EncodingBuiltins, DigestsAndBase64MatchPython) {
    // python3: hashlib.md5/sha1 of t.encode() and t.encode('utf-16-le'); base64.b64encode(t.encode())
    const struct {
        // Non-ASCII texts are spelled as UTF-8 escapes. The last row splits its literal because b
        // is a hex digit, so "\x80b" would be read as one escape.
        const char* text;
        // md5u and sha1u cover the UTF-16LE bytes: "abc" is 3 bytes in UTF-8 but 6 there. The
        // empty text has no bytes in either form, so its digests agree.
        const char *md5, *sha1, *md5u, *sha1u, *base64;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709", ""},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ce1473cf80c6b3fda8e3dfc006adc315", "9f04f41a848514162050e3d68c1a7abb441dc2b5", "YWJj"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
         "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12", "b0986ae6ee1eefee8a4a399090126837",
         "bd136cb58899c93173c33a90dde95ead0d0cf6df", "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZw=="},
        {"h\xc3\xa9llo w\xc3\xb6rld", "ed0c22cc110ede12327851863c078138", "24e9f5c07847ff8a2a9fa77456655792f5bc7f9f",
         "135771659ff1e1a7b1df7d1efcf2cf91", "e6e7f4e4bae9f4379038f1530078ae8268dc98d4", "aMOpbGxvIHfDtnJsZA=="},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "00110af8b4393ef3f72c50be5b332bec",
         "c12140a0ffb4e56481b4fe0a7a25040c2eafa9ca", "965f626b62b499198df91ae051f13bd2",
         "5c9941a48c296ef5cc2f267874c8dafeeb36a385", "5pel5pys6Kqe"},
        {"a\xf0\x9f\x98\x80"
         "b",
         "186ca4f1a2d2ac0d5381177c6719713b", "d8f2abf43e7fb847e1ea01b8422ea7e47baf2dbe",
         "0f5dc1ccbc31a508aa71acaf1f9aaf6a", "515c8d90196082b3c602257b806b6d28f1a8a2df", "YfCfmIBi"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text("md5_string_utf8", {c.text}), c.md5) << c.text;
        EXPECT_EQ(Text("sha1_string_utf8", {c.text}), c.sha1) << c.text;
        EXPECT_EQ(Text("md5_string_unicode", {c.text}), c.md5u) << c.text;
        EXPECT_EQ(Text("sha1_string_unicode", {c.text}), c.sha1u) << c.text;
        EXPECT_EQ(Text("base64_encode", {c.text}), c.base64) << c.text;
        // Decoding starts from the table's Base64, not from the encoder's output, so matching
        // mistakes in both directions cannot cancel out.
        EXPECT_EQ(Text("base64_decode", {c.base64}), c.text) << c.text;
    }
    // Wrong calls answer the empty string.
    for (const char* name : {"base64_encode", "base64_decode", "md5_string_utf8", "sha1_string_unicode", "md5_file"}) {
        EXPECT_EQ(Text(name, {3.0}), "") << name;
        EXPECT_EQ(Text(name, {}), "") << name;
    }
    // The empty answers above must come without any reported error.
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(EncodingBuiltins, FileDigestsPreferTheSaveArea) {
    wftest::TempDir tmp;
    // Must be set before the save area is chosen, so that its path falls inside the temporary
    // folder.
    wftest::ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "data").c_str()};
    LoadSave_Reset();
    LoadSave_SetGameDirectory(tmp.MakeDir("game").c_str());
    const std::string save = LoadSave_SetSaveArea("DigestGame", false);
    tmp.WriteFile("game/both.txt", "abc");
    tmp.WriteFile("game/only.txt", "abc");
    // Proves that the file really lies in the save area; otherwise the next check would say
    // nothing about precedence.
    ASSERT_EQ(tmp.WriteFile("data/DigestGame/both.txt", ""), save + "both.txt");
    // This is the digest of no bytes, so the empty save copy was read and not the game's "abc".
    // The next line finds its file only in the game folder.
    EXPECT_EQ(Text("md5_file", {"both.txt"}), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Text("sha1_file", {"only.txt"}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A missing file gives an empty text, unlike an empty file, which has a digest.
    EXPECT_EQ(Text("md5_file", {"missing.txt"}), "");
    LoadSave_Reset();
}

}  // namespace
