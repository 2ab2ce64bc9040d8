// Byte streams: item layouts, growth, reading past the end, sub-streams,
// views, the hexadecimal form and zlib blocks (checked against Python's zlib).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FoundationTestSupport.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"
#include "support/Restore.h"

namespace {

// Formats from the start of the block, whatever the stream's position, and doesn't check the size,
// so count must not exceed GetSize(). A count of 0 gives an empty string.
std::string Hex(const CStream& s, int64_t count) {
    std::string out;
    // Just large enough for a space, two digits and the terminator.
    char tmp[4];
    for (int64_t i = 0; i < count; ++i) {
        // Going through uint8_t keeps bytes from 0x80 up at two digits; as a signed char, 0xFF
        // would widen to ffffffff and be cut off by the buffer.
        std::snprintf(tmp, sizeof tmp, i ? " %02x" : "%02x", static_cast<uint8_t*>(s.GetMemory())[i]);
        out += tmp;
    }
    return out;
}

// Takes the whole block by size, not position, so zeros added by growth would show up too.
std::string Bytes(const CStream& s) {
    return std::string(static_cast<const char*>(s.GetMemory()), static_cast<size_t>(s.GetSize()));
}

// A stream holding the given bytes, position 0.
void Fill(CStream& s, const std::string& bytes) {
    // Expects a new stream: bytes left over from a longer earlier content would stay behind the
    // new ones.
    s.SetPosition(0);
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
}

// Takes ownership and frees the text. Null becomes "<null>" so that tests can tell it from an
// empty text.
std::string TakeText(char* text) {
    if (text == nullptr) return "<null>";
    std::string s = text;
    MEM_FREE(text);
    return s;
}

}  // namespace

TEST(Stream, ItemLayouts) {
    CStream s(0);
    s.WriteInteger(1);
    s.WriteString("ab");
    // Integers are four bytes, low byte first; a string is its byte length in the same form and
    // then its bytes, with no terminator.
    EXPECT_EQ(Hex(s, s.GetPosition()), "01 00 00 00 02 00 00 00 61 62");
    s.WriteReal(1.0);
    s.WriteInteger(1);
    s.WriteString(nullptr);
    s.WriteString("");
    const int64_t end = s.GetPosition();
    // The first 10 bytes print as 30 characters, separators included, so the check starts at the
    // real: eight bytes for 1.0, then the integer 1, then a zero length each for the null and the
    // empty string.
    EXPECT_EQ(Hex(s, end).substr(30), "00 00 00 00 00 00 f0 3f 01 00 00 00 00 00 00 00 00 00 00 00");

    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), 1);
    EXPECT_EQ(TakeText(s.ReadNewString()), "ab");
    EXPECT_EQ(s.ReadReal(), 1.0);
    EXPECT_EQ(s.ReadInteger(), 1);
    // Null and "" were both written as length 0, so the difference is lost and both come back as
    // null.
    EXPECT_EQ(TakeText(s.ReadNewString()), "<null>");
    // A value other than null, so the check below proves that ReadString stored the null itself.
    // It is no allocated text, so ReadString must not free it either.
    char* t = reinterpret_cast<char*>(1);
    s.ReadString(&t);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(s.GetPosition(), end);
}

TEST(Stream, GrowthDoublesWithZeros) {
    CStream s(0);
    const uint8_t b[3] = {1, 2, 3};
    s.WriteBuffer(b, 3);
    EXPECT_EQ(s.GetSize(), 3);
    // The fourth byte doesn't fit in a block of 3, which doubles to 6; the two spare bytes count
    // as size and read as zero.
    s.WriteBuffer(b, 1);
    EXPECT_EQ(s.GetSize(), 6);
    EXPECT_EQ(Hex(s, 6), "01 02 03 01 00 00");
    // A write far beyond the end grows to exactly its end.
    s.SetPosition(100);
    // The write ends at 101, more than the doubled size of 12, so the end decides.
    s.WriteBuffer(b, 1);
    EXPECT_EQ(s.GetSize(), 101);
    EXPECT_EQ(static_cast<uint8_t*>(s.GetMemory())[50], 0);
}

TEST(Stream, ReadingPastTheEnd) {
    CStream s(0);
    Fill(s, std::string("\x34\x12", 2));
    EXPECT_EQ(s.ReadInteger(), 0x1234);  // two bytes left: the low bytes of the value
    // The position moves by the full width of an integer, past the size of 2, and the reads that
    // follow treat that as the end.
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(s.ReadInteger(), 0);  // at the end: position unchanged
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(s.ReadReal(), 0.0);
    char buf[4];
    EXPECT_EQ(s.ReadBuffer(buf, 4), 0);
    // A negative position is accepted here; the reads and writes after it are what refuse.
    s.SetPosition(-3);
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.ReadBuffer(buf, 4), 0);
    EXPECT_EQ(s.WriteBuffer(buf, 4), 0);  // never before the start
    // None of the refused calls has grown the block.
    EXPECT_EQ(s.GetSize(), 2);
}

// Lengths read from a stream are capped at the bytes that remain; negative is 0.
TEST(Stream, HostileItemLengths) {
    const struct {
        const char* name;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"length beyond the end", std::string("\x10\x00\x00\x00xyz", 7), "xyz"},
        {"negative length", std::string("\xff\xff\xff\xffxyz", 7), "<null>"},
        {"huge length", std::string("\xff\xff\xff\x7fq", 5), "q"},
        {"cut-short length", std::string("\x05\x00", 2), "<null>"},
        {"empty", std::string(), "<null>"},
    };
    // Length 16 with three bytes left gives "xyz". In the cut-short case the two bytes read as 5,
    // but nothing remains after them, so the text is null.
    for (const auto& c : cases) {
        CStream s(0);
        Fill(s, c.bytes);
        EXPECT_EQ(TakeText(s.ReadNewString()), c.text) << c.name;
        // Holds for the cut-short length too, though ReadInteger alone would leave the position at
        // 4 in a block of 2.
        EXPECT_LE(s.GetPosition(), s.GetSize()) << c.name;
        s.SetPosition(0);
        // The same bytes are read again as a compressed block, whose length prefix has the same
        // form. The result isn't asserted.
        CStream_Delete(s.ZDecompressStream());  // never reads past the data
    }
}

TEST(Stream, Copies) {
    CStream inner(0);
    inner.WriteInteger(7);
    inner.WriteString("hi");
    CStream outer(0);
    outer.WriteInteger(static_cast<int>(inner.GetSize()));
    // Count 0 means the whole block from its start, even though the source's position is behind
    // its last item.
    EXPECT_EQ(outer.CopyFrom(&inner, 0, false), inner.GetSize());  // the whole block
    EXPECT_EQ(inner.GetPosition(), inner.GetSize());
    outer.WriteInteger(99);

    // Skips the four-byte length and the copied block. Finding 99 there shows that the copy
    // advanced the destination by exactly the source's size.
    outer.SetPosition(4 + inner.GetSize());
    EXPECT_EQ(outer.ReadInteger(), 99);

    // A borrowed view shows the source's bytes and advances the source.
    outer.SetPosition(4);
    CStream view(0);
    EXPECT_EQ(view.CopyFrom(&outer, 4, true), 4);
    EXPECT_TRUE(view.m_Borrowed);
    // The view points into the source's memory, so it is valid only while that block stays in
    // place.
    EXPECT_EQ(view.GetMemory(), static_cast<uint8_t*>(outer.GetMemory()) + 4);
    EXPECT_EQ(outer.GetPosition(), 8);
    view.SetPosition(0);
    EXPECT_EQ(view.ReadInteger(), 7);
    // Writing past a view's end takes a copy; the source is untouched.
    view.WriteInteger(-1);
    // The view held four bytes and all were read, so the write needed room it didn't have.
    EXPECT_FALSE(view.m_Borrowed);
    outer.SetPosition(8);
    // Offset 8 holds the length of "hi". It would read -1 if the view had written through to the
    // source.
    EXPECT_EQ(outer.ReadInteger(), 2);
    // A count beyond what remains is cut.
    outer.SetPosition(outer.GetSize() - 2);
    CStream rest(0);
    EXPECT_EQ(rest.CopyFrom(&outer, 1000, false), 2);
}

TEST(Stream, HexForm) {
    CStream s(0);
    const uint8_t b[2] = {0x0A, 0xFF};
    s.WriteBuffer(b, 2);
    char* text = nullptr;
    // The result counts bytes, not digits: 2 for the four digits "0AFF".
    EXPECT_EQ(s.ToHexString(&text), 2);
    EXPECT_EQ(TakeText(text), "0AFF");

    // Digits of either case are accepted. A last digit without a partner is dropped, so "0AfF7"
    // gives two bytes and "A" gives none.
    const struct {
        const char* text;
        const char* hex;
    } cases[] = {{"0aff", "0a ff"}, {"0AfF7", "0a ff"}, {"00112233", "00 11 22 33"}, {"A", ""}};
    for (const auto& c : cases) {
        CStream r(0);
        r.FromHexString(c.text);
        EXPECT_EQ(r.GetPosition(), 0);
        EXPECT_EQ(Hex(r, r.GetSize()), c.hex) << c.text;
    }

    CStream empty(0);
    // The pointer still holds the text freed above, so an empty stream has to overwrite it with
    // null and must not free it.
    EXPECT_EQ(empty.ToHexString(&text), 0);
    EXPECT_EQ(text, nullptr);
    empty.FromHexString("");
    EXPECT_EQ(empty.GetSize(), 0);

    // Round trip through the text form, as the container texts use it.
    CStream src(0);
    // Multiplying as unsigned wraps where int would overflow. The 256 integers make the 1024 bytes
    // compared below.
    for (int i = 0; i < 256; ++i) src.WriteInteger(static_cast<int>(uint32_t(i) * 16777259u));
    src.ToHexString(&text);
    CStream back(0);
    back.FromHexString(text);
    MEM_FREE(text);
    EXPECT_EQ(back.GetSize(), src.GetPosition());
    EXPECT_EQ(std::memcmp(back.GetMemory(), src.GetMemory(), 1024), 0);
}

// Counts the lines written to it.
struct SCountingConsole : tagIConsole {
    int lines = 0;
    bool Test(int, int) override { return true; }
    void Output(const char*, ...) override { ++lines; }
};

TEST(Stream, CompressedBlockRoundTrip) {
    // Packing and unpacking are quiet: games inflate blocks every frame.
    SCountingConsole counting;
    // The console is declared before both guards, so it is destroyed after them.
    Restore<tagIConsole*> debug(DebugConsole, &counting), output(OutputConsole, &counting);
    CStream source(0);
    std::string payload;
    // A six-letter cycle in which each 97th letter is raised by one, starting with the first: it
    // packs well without being purely periodic.
    for (int i = 0; i < 50000; ++i) payload += static_cast<char>("abcabd"[i % 6] + (i % 97 == 0));
    Fill(source, payload);
    // Packing must take the whole payload from the start, not from here, and put this position
    // back.
    source.SetPosition(123);

    CStream packed(0);
    // The integers 42 and 43 enclose the block: packing must start at the current position, and
    // unpacking must stop exactly where the block ends.
    packed.WriteInteger(42);
    packed.ZCompressStream(&source);
    EXPECT_EQ(source.GetPosition(), 123);  // restored
    const int64_t blockEnd = packed.GetPosition();
    packed.WriteInteger(43);

    packed.SetPosition(0);
    EXPECT_EQ(packed.ReadInteger(), 42);
    CStream* out = packed.ZDecompressStream();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPosition(), 0);
    EXPECT_EQ(Bytes(*out), payload);
    CStream_Delete(out);
    EXPECT_EQ(packed.GetPosition(), blockEnd);
    EXPECT_EQ(packed.ReadInteger(), 43);
    EXPECT_EQ(counting.lines, 0);
}

TEST(Stream, CompressedBlockWithTrailingZerosAndCutShort) {
    CStream source(0);
    Fill(source, "hello hello hello");
    CStream packed(0);
    packed.ZCompressStream(&source);
    packed.SetPosition(0);
    // The block starts with the length of its zlib data, which follows at offset 4.
    const int n = packed.ReadInteger();

    // The same zlib stream inside a longer block padded with zeros.
    CStream padded(0);
    // The length covers the padding, so unpacking has to stop where the zlib stream ends and
    // ignore the 8 zeros.
    padded.WriteInteger(n + 8);
    padded.WriteBuffer(static_cast<uint8_t*>(packed.GetMemory()) + 4, n);
    const uint8_t zeros[8] = {};
    padded.WriteBuffer(zeros, 8);
    padded.SetPosition(0);
    CStream* out = padded.ZDecompressStream();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(*out), "hello hello hello");
    CStream_Delete(out);

    // Cut short by two bytes: fails.
    CStream cut(0);
    // The length matches the bytes present, so the failure comes from the zlib stream, which has
    // lost half of its four-byte checksum, and not from the cap on lengths.
    cut.WriteInteger(n - 2);
    cut.WriteBuffer(static_cast<uint8_t*>(packed.GetMemory()) + 4, n - 2);
    cut.SetPosition(0);
    EXPECT_EQ(cut.ZDecompressStream(), nullptr);

    // Not zlib at all, and a stream that asks for a preset dictionary.
    CStream junk(0);
    // The size is given because the bytes contain zeros. The literal is split so that "abcd" isn't
    // read as more digits of the last hexadecimal escape.
    Fill(junk, std::string("\x04\x00\x00\x00"
                           "abcd",
                           8));
    EXPECT_EQ(junk.ZDecompressStream(), nullptr);
    CStream dict(0);
    // The zlib header is valid but has its dictionary flag set, and a four-byte dictionary id
    // follows: six bytes in all. No dictionary is supplied, so the block fails.
    Fill(dict, std::string("\x06\x00\x00\x00\x78\xbb\x00\x00\x00\x01", 10));
    EXPECT_EQ(dict.ZDecompressStream(), nullptr);
}

TEST(Stream, CompressedBlockMatchesPythonZlib) {
    testsupport::TempDir dir;
    std::string payload;
    for (int i = 0; i < 40000; ++i) payload += static_cast<char>((i * 31) ^ (i >> 3));

    // Ours to Python.
    CStream source(0);
    Fill(source, payload);
    CStream packed(0);
    packed.ZCompressStream(&source);
    packed.SetPosition(0);
    const int n = packed.ReadInteger();
    ASSERT_GT(n, 0);
    // Python gets the bare zlib data, without the length in front of it.
    testsupport::WriteFile((dir / "ours.z"),
                           std::string(static_cast<char*>(packed.GetMemory()) + 4, static_cast<size_t>(n)));
    int status = 0;
    testsupport::Run(testsupport::CodecTool() + " inflate " + (dir / "ours.z") + " " + (dir / "ours.raw"), &status);
    // Stops here if the tool failed, before its output file is read.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(testsupport::ReadFile((dir / "ours.raw")), payload);

    // Python's to ours.
    testsupport::WriteFile((dir / "plain"), payload);
    testsupport::Run(testsupport::CodecTool() + " deflate " + (dir / "plain") + " " + (dir / "theirs.z"), &status);
    ASSERT_EQ(status, 0);
    const std::string theirs = testsupport::ReadFile((dir / "theirs.z"));
    CStream in(0);
    // The tool writes bare zlib data, so the length that ZDecompressStream reads first is added
    // here.
    in.WriteInteger(static_cast<int>(theirs.size()));
    in.WriteBuffer(theirs.data(), static_cast<int64_t>(theirs.size()));
    in.SetPosition(0);
    CStream* out = in.ZDecompressStream();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(*out), payload);
    CStream_Delete(out);
}
