// Byte buffers: typed access with alignment for every kind, byte layouts,
// seeks, peeks and pokes, raw bytes and resizing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "builtins/files/Buffer_Values.h"
#include "foundation/Buffer.h"
#include "foundation/MemoryManager.h"
#include "value/SValue.h"

namespace {

// The data bytes as "01 02 ff".
std::string Hex(const IBuffer& b, int count = -1) {
    // The default takes the whole data size, not the used size, so bytes that were never written
    // are shown too. Tests on growing buffers pass a count, as growth can leave room past the last
    // byte written.
    if (count < 0) count = b.GetSize();
    std::string s;
    // Room for a space, two digits and the closing NUL, which is the longest piece printed per
    // byte.
    char tmp[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(tmp, sizeof tmp, i ? " %02x" : "%02x", b.GetData()[i]);
        s += tmp;
    }
    return s;
}

// Numbers are handed over as a double whatever the type; the buffer converts them. eBuffer_U64 is
// the exception: its eight bytes are taken as they are, so that test calls Write itself.
int WriteReal(IBuffer& b, int type, double v) { return b.Write(type, &v); }

// Texts are passed as the address of the char pointer, not as the pointer itself. A null text
// therefore reaches the buffer as a valid address holding null.
int WriteText(IBuffer& b, int type, const char* text) { return b.Write(type, &text); }

// A failed read must still leave a real in the value, because callers compare the fallback number
// (0 or -3) as well as the result code.
double ReadReal(IBuffer& b, int type, int* result = nullptr) {
    SValue v;
    const int r = Buffer_Read(&b, type, &v);
    if (result) *result = r;
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    return v.real;
}

// The string that is read belongs to the caller, so it is copied and then freed with MEM_FREE. A
// read that gives no string has nothing to free and returns a marker that no test text equals.
std::string ReadText(IBuffer& b, int type) {
    SValue v;
    Buffer_Read(&b, type, &v);
    if (v.Kind() != VALUE_STRING) return "<not a string>";
    std::string s = v.str;
    MEM_FREE(v.str);
    return s;
}

}  // namespace

TEST(Buffer, AlignmentIsNormalised) {
    // Requests are raised to the next power of two and held within 1 to 1024: 3 becomes 4, 5
    // becomes 8, 5000 becomes 1024, and zero or less becomes 1.
    const struct {
        int requested, expected;
    } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {1000, 1024}, {1024, 1024}, {5000, 1024}};
    for (const auto& c : cases) {
        Buffer_Standard b(4, eBuffer_Fixed, c.requested);
        EXPECT_EQ(b.GetAlignment(), c.expected) << c.requested;
        // Aligned offsets alone would not give aligned addresses, so the start of the block must
        // be aligned as well.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetData()) % c.expected, 0u) << c.requested;
    }
}

TEST(Buffer, TypedLayoutsAreLittleEndian) {
    // Integers are truncated and keep their low bits: 300.7 becomes 300 = 0x12c, stored as 2c =
    // 44, and 70000 = 0x11170 keeps 0x1170 = 4464. A signed 32-bit write outside its range, or of
    // NaN, stores the smallest value instead. A bool is true only above 0.5.
    const struct {
        int type;
        double value;
        const char* hex;
        double readBack;
    } cases[] = {
        {eBuffer_U8, 300.7, "2c", 44},
        {eBuffer_U8, -1, "ff", 255},
        {eBuffer_S8, -1, "ff", -1},
        {eBuffer_S8, 200, "c8", -56},
        {eBuffer_U16, 0x1234, "34 12", 0x1234},
        {eBuffer_U16, 70000, "70 11", 4464},
        {eBuffer_S16, -2, "fe ff", -2},
        {eBuffer_U32, 4294967295.0, "ff ff ff ff", 4294967295.0},
        {eBuffer_U32, -1, "ff ff ff ff", 4294967295.0},
        {eBuffer_S32, -123456, "c0 1d fe ff", -123456},
        {eBuffer_S32, 3e9, "00 00 00 80", -2147483648.0},  // out of range
        {eBuffer_S32, NAN, "00 00 00 80", -2147483648.0},
        {eBuffer_F32, 1.5, "00 00 c0 3f", 1.5},
        {eBuffer_F64, 1.0, "00 00 00 00 00 00 f0 3f", 1.0},
        {eBuffer_Bool, 0.6, "01", 1},
        {eBuffer_Bool, 0.5, "00", 0},
    };
    for (const auto& c : cases) {
        // Starting at size 0 makes each case go through growth as well. Only the bytes before the
        // position are compared, since the size may exceed them.
        Buffer_Standard b(0, eBuffer_Grow, 1);
        ASSERT_EQ(WriteReal(b, c.type, c.value), 0) << c.type;
        EXPECT_EQ(Hex(b, b.GetPosition()), c.hex) << "type " << c.type << " value " << c.value;
        b.Seek(0, 0);
        EXPECT_EQ(ReadReal(b, c.type), c.readBack) << "type " << c.type;
    }
}

TEST(Buffer, SixtyFourBitPayloadRoundTrips) {
    Buffer_Standard b(8, eBuffer_Fixed, 1);
    // Each byte differs, so any swapped or lost byte shows up in the dump.
    const int64_t bits = 0x0102030405060708LL;
    ASSERT_EQ(b.Write(eBuffer_U64, &bits), 0);
    EXPECT_EQ(Hex(b), "08 07 06 05 04 03 02 01");
    b.Seek(0, 0);
    SValue v;
    Buffer_Read(&b, eBuffer_U64, &v);
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    // The value is marked as a real although it carries integer bits, so the payload is compared
    // through i64; reading v.real would reinterpret those bits as a double.
    EXPECT_EQ(v.i64, bits);
}

TEST(Buffer, BadTypes) {
    Buffer_Standard b(16, eBuffer_Fixed, 1);
    EXPECT_EQ(WriteReal(b, eBuffer_F16, 1), eBufferResult_BadType);
    EXPECT_EQ(WriteReal(b, 99, 1), eBufferResult_BadType);
    EXPECT_EQ(WriteText(b, eBuffer_String, nullptr), eBufferResult_BadType);
    // None of the refused writes moved the position, unlike the refused half-float read below.
    EXPECT_EQ(b.GetPosition(), 0);
    int r = 0;
    EXPECT_EQ(ReadReal(b, eBuffer_F16, &r), 0);
    EXPECT_EQ(r, eBufferResult_BadType);
    EXPECT_EQ(b.GetPosition(), 2);  // the half float still consumed its bytes
    EXPECT_EQ(ReadReal(b, 42, &r), 0);
    EXPECT_EQ(r, eBufferResult_BadType);
}

TEST(Buffer, GrowAlignsAndDoubles) {
    Buffer_Standard b(1, eBuffer_Grow, 4);
    EXPECT_EQ(WriteReal(b, eBuffer_U8, 7), 0);
    // The position is 1, so the write is aligned to 4 and needs 8 bytes in all. The size goes from
    // 1 to 8 and the three skipped bytes read as zero.
    EXPECT_EQ(WriteReal(b, eBuffer_S32, -1), 0);
    EXPECT_EQ(b.GetSize(), 8);
    EXPECT_EQ(Hex(b), "07 00 00 00 ff ff ff ff");
    EXPECT_EQ(b.GetUsedSize(), 8);
    b.Seek(0, 0);
    EXPECT_EQ(ReadReal(b, eBuffer_U8), 7);
    // Reads skip the same padding as writes, from 1 to 4; otherwise the value would be assembled
    // from the padding.
    EXPECT_EQ(ReadReal(b, eBuffer_S32), -1);

    // Doubling zero gives no room, so the first write must take the size it needs, 8. The ninth
    // byte then doubles it to 16.
    Buffer_Standard empty(0, eBuffer_Grow, 1);
    EXPECT_EQ(WriteReal(empty, eBuffer_F64, 2.0), 0);
    EXPECT_EQ(empty.GetSize(), 8);
    EXPECT_EQ(WriteReal(empty, eBuffer_U8, 1), 0);
    EXPECT_EQ(empty.GetSize(), 16);
}

TEST(Buffer, ByteWritesUpToAndPastTheEndOfEachKind) {
    // Truncated toward zero, kept to the low byte; NaN gives 0.
    const double values[] = {1, -1, 263, 2.9, std::nan("")};
    struct Case {
        uint32_t kind;
        int type;
        int refused;  // writes answered "no room"
        const char* hex;
        int position;
    };
    // 263 is 0x107 and leaves 07. In the wrapping buffer of 3, the first three bytes fill it, then
    // 02 and 00 overwrite offsets 0 and 1, so the position ends at 2 and 07 survives.
    const Case cases[] = {
        {eBuffer_Grow, eBuffer_U8, 0, "01 ff 07 02 00", 5},
        {eBuffer_Grow, eBuffer_S8, 0, "01 ff 07 02 00", 5},
        {eBuffer_Fixed, eBuffer_U8, 2, "01 ff 07", 3},
        {eBuffer_Wrap, eBuffer_S8, 0, "02 00 07", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " type " << c.type);
        Buffer_Standard b(3, c.kind, 1);
        int refused = 0;
        for (double v : values) refused += WriteReal(b, c.type, v) == eBufferResult_NoRoom;
        EXPECT_EQ(refused, c.refused);
        // After wrapping, the position no longer tells how many bytes hold data, so the whole
        // buffer is dumped. For the other kinds it equals the number of bytes stored.
        EXPECT_EQ(Hex(b, c.kind == eBuffer_Wrap ? b.GetSize() : c.position), c.hex);
        EXPECT_EQ(b.GetPosition(), c.position);
        if (c.kind != eBuffer_Wrap) EXPECT_EQ(b.GetUsedSize(), c.position);
    }
}

// The inline one-byte write must leave every buffer exactly as the general
// write does: the same result, bytes, position and used size, for values
// that do not fit a byte or a 64-bit integer, at every position up to and
// past the end, after seeking back below the used size and after resizing,
// for each kind.
TEST(Buffer, InlineByteWritesMatchTheGeneralWrite) {
    // The values sit on the edges of the conversion. 9223372036854775807.0 rounds up to 2^63, just
    // past the 64-bit range, while -2^63 still fits; 4294967551 is 2^32 + 255, so its low byte is
    // ff.
    const double values[] = {0,
                             255.9,
                             256,
                             -0.9,
                             -129,
                             1e300,
                             -1e300,
                             INFINITY,
                             -INFINITY,
                             std::nan(""),
                             9223372036854775807.0,
                             -9223372036854775808.0,
                             4294967551.0};
    const uint32_t kinds[] = {eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap, eBuffer_VBuffer, eBuffer_Fast};
    for (uint32_t kind : kinds) {
        for (int type : {eBuffer_U8, eBuffer_S8}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " type " << type);
            // Two identical buffers take the same steps and differ only in the call that writes.
            // The fast kind has a class of its own, hence the choice here and in the next
            // statement.
            IBuffer* inlined = kind == eBuffer_Fast ? static_cast<IBuffer*>(new Buffer_Fast(4, kind, 1))
                                                    : new Buffer_Standard(4, kind, 1);
            IBuffer* general = kind == eBuffer_Fast ? static_cast<IBuffer*>(new Buffer_Fast(4, kind, 1))
                                                    : new Buffer_Standard(4, kind, 1);
            for (IBuffer* b : {inlined, general}) b->Seek(0, 3);  // used size 4, position 3
            // Each round at another size: shrunk below the position, then grown.
            for (int size : {4, 2, 7}) {
                for (IBuffer* b : {inlined, general}) b->Resize(size);
                for (double v : values) {
                    const int a = inlined->Write(type, &v);
                    // WriteItem goes straight to the general path, which serves as the reference
                    // for Write.
                    const int g = general->WriteItem(type, &v);
                    ASSERT_EQ(a, g) << v;
                    ASSERT_EQ(inlined->GetPosition(), general->GetPosition()) << v;
                    ASSERT_EQ(inlined->GetUsedSize(), general->GetUsedSize()) << v;
                    ASSERT_EQ(inlined->GetSize(), general->GetSize()) << v;
                    // The whole data is compared, so a stray byte beyond the used size is caught
                    // too.
                    ASSERT_EQ(Hex(*inlined), Hex(*general)) << v;
                }
                // The next round starts at position 1, so its first write lands on bytes already
                // used before later ones extend the used size.
                for (IBuffer* b : {inlined, general}) b->Seek(0, 1);  // back below the used size
            }
            delete inlined;
            delete general;
        }
    }
}

TEST(Buffer, FixedRefusesAndReadsPastEndGiveMinusThree) {
    Buffer_Standard b(6, eBuffer_Fixed, 1);
    // Two bytes remain, too few for four. The refused write and the failed read both leave the
    // position at 4, and no partial value is stored.
    b.Seek(0, 4);
    EXPECT_EQ(WriteReal(b, eBuffer_S32, 1), eBufferResult_NoRoom);
    EXPECT_EQ(ReadReal(b, eBuffer_S32), -3);
    EXPECT_EQ(b.GetPosition(), 4);
    b.Seek(0, 6);
    EXPECT_EQ(WriteReal(b, eBuffer_U8, 1), eBufferResult_NoRoom);
    EXPECT_EQ(ReadReal(b, eBuffer_U8), -3);

    // vbuffer behaves as fixed
    Buffer_Standard v(2, eBuffer_VBuffer, 1);
    // This fills both bytes, so the next single byte has nowhere to go.
    EXPECT_EQ(WriteReal(v, eBuffer_U16, 1), 0);
    EXPECT_EQ(WriteReal(v, eBuffer_U8, 1), eBufferResult_NoRoom);
}

TEST(Buffer, FixedAlignmentSkipsPadding) {
    Buffer_Standard b(16, eBuffer_Fixed, 8);
    WriteReal(b, eBuffer_U8, 1);
    // From position 1 the write is aligned to 8 and takes offsets 8 and 9, which leaves the
    // position at 10.
    WriteReal(b, eBuffer_U16, 0x0302);
    EXPECT_EQ(b.GetPosition(), 10);
    EXPECT_EQ(Hex(b), "01 00 00 00 00 00 00 00 02 03 00 00 00 00 00 00");
    EXPECT_EQ(WriteReal(b, eBuffer_F64, 1.0), eBufferResult_NoRoom);  // aligned to 16: the end
}

TEST(Buffer, WrapStoresAcrossTheEnd) {
    Buffer_Standard b(10, eBuffer_Wrap, 1);
    b.Seek(0, 8);
    // The low bytes 11 22 go to offsets 8 and 9, and 33 44 continue at 0 and 1. The read below has
    // to follow the same path to rebuild the value.
    EXPECT_EQ(WriteReal(b, eBuffer_U32, 0x44332211), 0);
    EXPECT_EQ(b.GetPosition(), 2);
    EXPECT_EQ(Hex(b), "33 44 00 00 00 00 00 00 11 22");
    b.Seek(0, 8);
    EXPECT_EQ(ReadReal(b, eBuffer_U32), double(0x44332211));
    EXPECT_EQ(b.GetPosition(), 2);

    // A value longer than the whole buffer keeps only its last bytes.
    Buffer_Standard tiny(3, eBuffer_Wrap, 1);
    EXPECT_EQ(WriteReal(tiny, eBuffer_F64, 1.0), 0);  // 00 00 00 00 00 00 f0 3f
    // Eight bytes over three offsets end at 8 mod 3 = 2. The last three bytes written are 00 at
    // offset 2, f0 at 0 and 3f at 1.
    EXPECT_EQ(tiny.GetPosition(), 2);
    EXPECT_EQ(Hex(tiny), "f0 3f 00");
}

TEST(Buffer, WrapAlignmentFollowsTheWrittenStream) {
    // Size 6, alignment 4: after the first wrap the grid has moved by 2.
    Buffer_Standard b(6, eBuffer_Wrap, 4);
    WriteReal(b, eBuffer_U32, 0x11111111);  // 0..3
    WriteReal(b, eBuffer_U32, 0x22222222);  // 4, 5, 0, 1 (stream offset 4)
    EXPECT_EQ(b.GetPosition(), 2);
    // Alignment is judged on position plus this offset: 2 + 2 = 4 is a multiple of 4, so the next
    // write stays at 2. After it, 3 + 2 = 5 rises to 8, which is data offset 6 and folds to 0.
    EXPECT_EQ(b.m_WrapOffset, 2);
    WriteReal(b, eBuffer_U8, 0x33);  // stream offset 8 = data offset 2: aligned
    EXPECT_EQ(Hex(b), "22 22 33 11 22 22");
    WriteReal(b, eBuffer_U8, 0x44);  // next aligned stream offset 12 = data offset 0
    EXPECT_EQ(Hex(b), "44 22 33 11 22 22");
}

TEST(Buffer, TextsStopAtNulOrUsedSize) {
    Buffer_Standard b(0, eBuffer_Grow, 1);
    WriteText(b, eBuffer_String, "ab");
    EXPECT_EQ(b.GetPosition(), 3);
    // eBuffer_Text stores no closing NUL, so the position moves by 2 here but by 3 for
    // eBuffer_String above.
    WriteText(b, eBuffer_Text, "cd");
    EXPECT_EQ(b.GetPosition(), 5);
    EXPECT_EQ(Hex(b, 5), "61 62 00 63 64");
    b.Seek(0, 0);
    EXPECT_EQ(ReadText(b, eBuffer_String), "ab");
    EXPECT_EQ(b.GetPosition(), 3);
    EXPECT_EQ(ReadText(b, eBuffer_Text), "cd");  // no NUL: stops at the used size
    // The read steps over the place of a NUL even though none was found: two characters from
    // position 3 end at 6, one past the used size of 5.
    EXPECT_EQ(b.GetPosition(), 6);
    EXPECT_EQ(ReadReal(b, eBuffer_U8), 0.0);  // grown to 8, position 6 within the data
}

TEST(Buffer, WriteStringAndReadStringKeepNull) {
    Buffer_Standard b(0, eBuffer_Grow, 1);
    b.WriteString("hello");
    b.WriteString(nullptr);
    b.WriteString("");
    // The null string is stored as 04 00 and the empty one as a lone 00, which is how ReadString
    // can tell them apart.
    EXPECT_EQ(Hex(b, b.GetUsedSize()), "68 65 6c 6c 6f 00 04 00 00");
    b.Seek(0, 0);
    // Each string returned that is not null must be freed by the caller.
    char* s = b.ReadString();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "hello");
    MEM_FREE(s);
    EXPECT_EQ(b.ReadString(), nullptr);
    s = b.ReadString();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
    MEM_FREE(s);
}

TEST(Buffer, SeekBases) {
    Buffer_Standard b(10, eBuffer_Fixed, 1);
    // The steps run in order on one buffer, and base 1 depends on the step before. Base 2 counts
    // back from the end: 10 - 3 = 7, with a negative offset held at the end. Bases 0 and 1 stop at
    // zero but may pass the size, as 25 and 40 do. An unknown base leaves the position at 40.
    const struct {
        int base;
        int64_t offset;
        int expected;
    } steps[] = {
        {2, 3, 7},    {2, -5, 10}, {2, 50, 0}, {0, -4, 0}, {0, 25, 25},
        {1, -100, 0}, {1, 40, 40}, {7, 1, 40}, {0, 3, 3},  {1, 2, 5},
    };
    for (const auto& s : steps) EXPECT_EQ(b.Seek(s.base, s.offset), s.expected) << s.base << " " << s.offset;

    Buffer_Standard w(10, eBuffer_Wrap, 1);
    // Wrapping seeks are folded into the size, also for negative sums: 23 gives 3, 3 - 5 = -2
    // gives 8, and 8 - 1000000007 = -999999999 gives 1.
    EXPECT_EQ(w.Seek(1, 23), 3);
    EXPECT_EQ(w.Seek(1, -5), 8);
    EXPECT_EQ(w.Seek(1, -1000000007), 1);
}

TEST(Buffer, PeekAndPokeLeaveThePosition) {
    Buffer_Standard b(8, eBuffer_Fixed, 4);
    double v = 0x0201;
    b.Poke(6, eBuffer_U16, &v);
    b.Poke(7, eBuffer_U16, &v);  // does not fit
    b.Poke(-1, eBuffer_U8, &v);  // negative: nothing
    v = 5;
    b.Poke(1, eBuffer_U8, &v);  // no alignment for pokes
    EXPECT_EQ(Hex(b), "00 05 00 00 00 00 01 02");
    EXPECT_EQ(b.GetPosition(), 0);
    SValue out;
    Buffer_Peek(&b, 6, eBuffer_U16, &out);
    EXPECT_EQ(out.real, 0x0201);
    // A peek that does not fit gives 0, not the -3 of a sequential read.
    Buffer_Peek(&b, 7, eBuffer_U16, &out);
    EXPECT_EQ(out.real, 0);
    // Strings cannot be peeked; the result is a real 0, so there is no text to free.
    Buffer_Peek(&b, 1, eBuffer_String, &out);
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.real, 0);

    const char* text = "xy";
    // Poking a string does work and stores its NUL, here replacing the 05 at offset 1 and leaving
    // a zero at offset 2.
    b.Poke(0, eBuffer_String, &text);
    EXPECT_EQ(Hex(b, 3), "78 79 00");

    Buffer_Standard w(4, eBuffer_Wrap, 1);
    v = 0x44332211;
    w.Poke(6, eBuffer_U32, &v);  // folded to 2, wraps around
    EXPECT_EQ(Hex(w), "33 44 11 22");
    Buffer_Peek(&w, 6, eBuffer_U32, &out);
    EXPECT_EQ(out.real, double(0x44332211));
}

TEST(Buffer, RawBytes) {
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    Buffer_Standard fixed(4, eBuffer_Fixed, 1);
    fixed.Seek(0, 1);
    // Two elements of three bytes or three of two make the same six bytes; the answer counts
    // bytes, not elements, so an element can be cut in half.
    EXPECT_EQ(fixed.WriteBytes(src, 2, 3), 3);  // cut to what fits
    EXPECT_EQ(Hex(fixed), "00 01 02 03");
    EXPECT_EQ(fixed.WriteBytes(src, 1, 1), 0);  // at the end

    Buffer_Standard grow(2, eBuffer_Grow, 8);
    grow.Seek(0, 1);
    // Raw bytes ignore the alignment of 8 and start at 1. They also grow the buffer without
    // doubling it: 1 + 6 = 7.
    EXPECT_EQ(grow.WriteBytes(src, 1, 6), 6);
    EXPECT_EQ(grow.GetSize(), 7);  // exactly position + n
    uint8_t back[8] = {};
    grow.Seek(0, 0);
    EXPECT_EQ(grow.ReadBytes(back, 1, 8), 7);
    EXPECT_EQ(back[6], 6);

    Buffer_Standard wrap(4, eBuffer_Wrap, 1);
    wrap.Seek(0, 3);
    EXPECT_EQ(wrap.WriteBytes(src, 1, 3), 3);
    EXPECT_EQ(Hex(wrap), "02 03 00 01");
    EXPECT_EQ(wrap.GetPosition(), 2);
    // From position 2 the six bytes run over offsets 2, 3, 0, 1, 2, 3, so 05 and 06 replace 01 and
    // 02 and the position returns to 0.
    EXPECT_EQ(wrap.WriteBytes(src, 1, 6), 6);  // longer than the buffer
    EXPECT_EQ(Hex(wrap), "03 04 05 06");
    EXPECT_EQ(wrap.GetPosition(), 0);
    // Reading more than the size goes round again, so the first two bytes come back twice.
    EXPECT_EQ(wrap.ReadBytes(back, 1, 6), 6);
    EXPECT_EQ(std::memcmp(back, "\x03\x04\x05\x06\x03\x04", 6), 0);
    EXPECT_EQ(wrap.GetPosition(), 2);
}

TEST(Buffer, ResizeKeepsBytesAndMovesPosition) {
    Buffer_Standard b(4, eBuffer_Fixed, 1);
    WriteReal(b, eBuffer_U32, 0x04030201);
    EXPECT_TRUE(b.Resize(8));
    EXPECT_EQ(Hex(b), "01 02 03 04 00 00 00 00");
    EXPECT_EQ(b.GetPosition(), 4);
    EXPECT_TRUE(b.Resize(2));
    // A position beyond the new size goes back to 0 rather than to the new end, while the used
    // size is cut to 2.
    EXPECT_EQ(b.GetPosition(), 0);
    EXPECT_EQ(b.GetUsedSize(), 2);
    EXPECT_EQ(Hex(b), "01 02");
    EXPECT_FALSE(b.Resize(-1));
    EXPECT_FALSE(b.Resize(kBufferMaxSize + 1));
    // A refused resize leaves the buffer as it was.
    EXPECT_EQ(b.GetSize(), 2);
}

// Growing in small steps moves the bytes a bounded number of times whatever
// the number of steps (the block keeps room beyond the size); the bytes
// gained read as zero, also where a smaller size had left bytes before, and
// a buffer on memory it was given never writes past that memory.
TEST(Buffer, ResizeInSmallStepsMovesEachByteABoundedNumberOfTimes) {
    struct SGrowth {
        int64_t blocks = 0;  // times the data moved to a new block
        int64_t moved = 0;   // bytes the buffer held at each move
    };
    auto grow = [](int steps) {
        Buffer_Standard b(16, eBuffer_Grow, 1);
        SGrowth g;
        for (int i = 1; i <= steps; ++i) {
            const uint8_t* before = b.GetData();
            const int64_t held = b.GetSize();
            // Each step marks the last byte before growing. At step i the size is 16 * i, so the
            // mark sits at 16 * i - 1, where the loop after the growth looks for it.
            const double mark = i & 0xFF;
            b.Poke(held - 1, eBuffer_U8, &mark);
            EXPECT_TRUE(b.Resize(held + 16));
            // A changed data pointer is the sign that the bytes were moved to another block.
            if (b.GetData() != before) {
                ++g.blocks;
                g.moved += held;
            }
        }
        EXPECT_EQ(b.GetSize(), 16 * (steps + 1));
        for (int i = 1; i <= steps; ++i) EXPECT_EQ(b.GetData()[16 * i - 1], uint8_t(i & 0xFF)) << i;
        return g;
    };
    // Eight times as many steps is three doublings, so a block that grows by a factor needs only a
    // few more moves, while one that grows by a fixed amount needs thousands.
    const SGrowth small = grow(2000);
    const SGrowth large = grow(16000);
    EXPECT_LE(large.blocks, small.blocks + 4) << "a new block per step";
    // The limit is 512000 bytes, about twice the final size. Copying at each step would move about
    // 2 billion.
    EXPECT_LE(large.moved, 2 * 16 * 16000) << "the whole buffer copied per step";

    Buffer_Standard b(8, eBuffer_Fixed, 1);
    for (int i = 0; i < 8; ++i) WriteReal(b, eBuffer_U8, 0xAA);
    EXPECT_TRUE(b.Resize(64));
    // Bytes 4 to 7 still held aa when the size dropped to 4. Growing again must clear them, even
    // if the block has room and does not move.
    EXPECT_TRUE(b.Resize(4));
    EXPECT_TRUE(b.Resize(12));
    EXPECT_EQ(Hex(b), "aa aa aa aa 00 00 00 00 00 00 00 00");
    EXPECT_TRUE(b.Resize(40));
    EXPECT_TRUE(b.Resize(6));
    EXPECT_TRUE(b.Resize(20));
    EXPECT_EQ(Hex(b), "aa aa aa aa 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

    uint8_t mem[4] = {1, 2, 3, 4};
    Buffer_Standard given(mem, 4, eBuffer_Grow, 1, false);
    // The given array has no room beyond its four bytes, so growing must switch to another block
    // and copy the contents there.
    EXPECT_TRUE(given.Resize(6));
    EXPECT_NE(given.GetData(), mem);
    EXPECT_EQ(Hex(given), "01 02 03 04 00 00");
    EXPECT_EQ(mem[3], 4);
}

TEST(Buffer, GivenMemoryIsUsedInPlace) {
    uint8_t mem[4] = {9, 8, 7, 6};
    {
        // The last argument, false, leaves the memory with the caller. It is a local array here,
        // so the buffer must not free it.
        Buffer_Standard b(mem, 4, eBuffer_Fixed, 4, false);
        EXPECT_EQ(b.GetData(), mem);
        EXPECT_EQ(ReadReal(b, eBuffer_U8), 9);
        WriteReal(b, eBuffer_U8, 1);  // aligned to 4: no room
        EXPECT_EQ(mem[1], 8);
    }
    EXPECT_EQ(mem[0], 9);  // not freed, not changed
}

TEST(Buffer, FastKindTakesOnlyUnsignedBytes) {
    Buffer_Fast b(2, eBuffer_Fast, 4);
    EXPECT_EQ(WriteReal(b, eBuffer_U8, 258), 0);
    EXPECT_EQ(WriteReal(b, eBuffer_U8, 3), 0);  // no alignment
    EXPECT_EQ(WriteReal(b, eBuffer_U8, 4), eBufferResult_NoRoom);
    // The buffer is full at this point, yet the answer names the type: the type is checked before
    // the room.
    EXPECT_EQ(WriteReal(b, eBuffer_S8, 4), eBufferResult_FastBadType);
    EXPECT_EQ(Hex(b), "02 03");
    b.Seek(0, 0);
    int r;
    EXPECT_EQ(ReadReal(b, eBuffer_U8, &r), 2);
    EXPECT_EQ(ReadReal(b, eBuffer_U16, &r), 0);
    EXPECT_EQ(r, eBufferResult_FastBadType);
    // The refused 16-bit read consumed nothing, so the second byte is still next. Past the end
    // this kind gives 0, where the standard one gives -3.
    EXPECT_EQ(ReadReal(b, eBuffer_U8, &r), 3);
    EXPECT_EQ(ReadReal(b, eBuffer_U8, &r), 0);
    EXPECT_EQ(r, eBufferResult_NoRoom);
    double v = 77;
    b.Poke(1, eBuffer_U8, &v);
    b.Poke(2, eBuffer_U8, &v);
    SValue out;
    Buffer_Peek(&b, 1, eBuffer_U8, &out);
    EXPECT_EQ(out.real, 77);
}

// Hostile positions and sizes must neither hang nor touch memory outside
// the buffer (the sanitizers check the latter).
TEST(Buffer, HostileSeeksSizesAndLengths) {
    const uint32_t kinds[] = {eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap, eBuffer_VBuffer};
    const int64_t sizes[] = {0, 1, 7};
    const int64_t offsets[] = {INT64_MIN, -(int64_t(1) << 40), -2147483648LL,    -1,       0,
                               6,         2147483647LL,        int64_t(1) << 40, INT64_MAX};
    for (uint32_t kind : kinds) {
        for (int64_t size : sizes) {
            for (int base = 0; base < 3; ++base) {
                for (int64_t off : offsets) {
                    // A fresh buffer for each combination keeps one extreme seek from hiding the
                    // effect of the next.
                    Buffer_Standard b(size, kind, 4);
                    b.Seek(base, off);
                    ASSERT_GE(b.GetPosition(), 0);
                    const int r = WriteReal(b, eBuffer_F64, 1.0);
                    if (kind == eBuffer_Grow) {
                        // Both answers are valid: a small offset leaves room to grow, while one
                        // near the 32-bit limit cannot be reached.
                        ASSERT_TRUE(r == 0 || r == eBufferResult_NoRoom);
                        ASSERT_LE(b.GetSize(), kBufferMaxSize);
                    }
                    ReadReal(b, eBuffer_S16);
                    ReadText(b, eBuffer_String);
                    uint8_t tmp[16];
                    b.WriteBytes(tmp, 1, 16);
                    b.ReadBytes(tmp, 1, 16);
                    // INT64_MAX times 2 does not fit 64 bits, so a plain product of size and count
                    // would overflow; the next call tries a negative size.
                    b.WriteBytes(tmp, INT64_MAX, 2);
                    b.ReadBytes(tmp, -1, 2);
                    SValue out;
                    Buffer_Peek(&b, off, eBuffer_F64, &out);
                    double v = 1;
                    b.Poke(off, eBuffer_U32, &v);
                    ASSERT_LE(b.GetUsedSize(), b.GetSize());
                    // Resizes that are negative or pass the largest size are refused.
                    const int32_t before = b.GetSize();
                    // Accepted resizes are tried only below 64, which avoids allocating huge
                    // blocks.
                    if (off < 0 || off > kBufferMaxSize) {
                        ASSERT_FALSE(b.Resize(off));
                        ASSERT_EQ(b.GetSize(), before);
                    } else if (off < 64) {
                        ASSERT_TRUE(b.Resize(off));
                        ASSERT_LE(b.GetUsedSize(), b.GetSize());
                    }
                }
            }
        }
    }
}

TEST(Buffer, WrapOfSizeZeroNeverLoops) {
    // With size 0 there is no offset to fold into: a remainder by the size would divide by zero,
    // and stepping by it would never end. Such a buffer answers as a full fixed one, and its
    // relative seeks give 0.
    Buffer_Standard b(0, eBuffer_Wrap, 1);
    EXPECT_EQ(WriteReal(b, eBuffer_U8, 1), eBufferResult_NoRoom);
    EXPECT_EQ(ReadReal(b, eBuffer_U8), -3);
    EXPECT_EQ(b.Seek(1, 5), 0);
    EXPECT_EQ(b.Seek(1, -5), 0);
    uint8_t tmp[4] = {};
    EXPECT_EQ(b.WriteBytes(tmp, 1, 4), 0);
    EXPECT_EQ(b.ReadBytes(tmp, 1, 4), 0);
}

TEST(Buffer, GrowBeyondTwoGigabytesIsNoRoom) {
    Buffer_Standard b(0, eBuffer_Grow, 1);
    b.Seek(0, kBufferMaxSize - 2);  // a position may lie beyond the size
    // The end would lie at kBufferMaxSize + 2. The write is refused before anything is allocated,
    // so the size stays 0.
    EXPECT_EQ(WriteReal(b, eBuffer_U32, 1), eBufferResult_NoRoom);
    EXPECT_EQ(b.GetSize(), 0);
    // One byte more than this position exceeds a 32-bit integer, so the end must not be computed
    // in one.
    b.Seek(0, INT32_MAX);
    EXPECT_EQ(WriteReal(b, eBuffer_U8, 1), eBufferResult_NoRoom);
    const uint8_t x = 1;
    EXPECT_EQ(b.WriteBytes(&x, 1, 1), 0);
    EXPECT_EQ(b.GetSize(), 0);
}
