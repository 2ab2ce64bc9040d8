// The debugger's requests read in-process: damaged requests are recognised
// before anything is answered or changed, containers are paged and set
// through their pool ids, and a missing container answers "not found".
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "debug/Debugger_Link.h"
#include "debug/Debugger_Protocol.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "value/SValue.h"

namespace {

// Feeds hand-built requests to ProcessDebugPacket and checks its return value, the reply's raw
// words and the state left behind. Request adds the 16-byte header with a correct size, so a
// refusal has to come from what the payload claims. Word reads replies by byte offset, which pins
// their layout. The list test registers a real list, pages through it, changes one element over
// the link and destroys it by id.
std::vector<uint8_t> Request(uint32_t command, const CDebugWriter& payload) {
    CDebugWriter w;
    w.U32(kDebugMagic);
    w.U32(kDebugRequestMark);
    w.U32(static_cast<uint32_t>(16 + payload.Size()));
    w.U32(command);
    w.Raw(payload.Data(), payload.Size());
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Size());
}

struct SDamaged {
    const char* what;
    uint32_t command;
    std::vector<uint32_t> words;
};

TEST(DebuggerProtocolTest, DamagedRequestsAreRefusedUnanswered) {
    // Most rows claim more than they carry. The container request announces two entries of three
    // words each but brings three words in all. The text rows end in a length: 99 with no bytes
    // behind it, or 4 followed by four bytes of which none is zero, although the length counts the
    // closing zero.
    const std::vector<SDamaged> table = {
        {"instances past the bytes", 7, {3, 100001}},
        {"containers past the bytes", 12, {2, 0, 0, 0}},
        {"a text longer than the request", 16, {1, 0, 0, 0, 1, 99}},
        {"a text without its zero", 16, {0, 0, 0, 0, 1, 4, 0x41414141}},
        {"breakpoints past the bytes", 8, {1, 0}},
        {"a batch past the bytes", 18, {5, 10}},
        {"a negative batch", 18, {0x80000000u}},
        {"a status cut short", 1, {7}},
        {"a stopped state without its flags", 10, {}},
        {"a step of an unknown kind", 6, {3}},
        {"a step without its kind", 6, {}},
    };
    for (const SDamaged& d : table) {
        CDebugWriter payload;
        for (uint32_t w : d.words) payload.U32(w);
        const std::vector<uint8_t> packet = Request(d.command, payload);
        CDebugWriter reply;
        EXPECT_FALSE(ProcessDebugPacket(packet.data(), packet.size(), &reply)) << d.what;
        EXPECT_EQ(reply.Size(), 0u) << d.what;
    }
    // The damaged breakpoint request must not leave a half-read breakpoint behind.
    EXPECT_EQ(Debug_BreakpointCount(), 0);
}

TEST(DebuggerProtocolTest, UnknownCommandsAreAnsweredWithNothing) {
    CDebugWriter empty, reply;
    const std::vector<uint8_t> packet = Request(99, empty);
    // Success with no bytes, not even a reply header, so only the return value tells this from a
    // refusal.
    EXPECT_TRUE(ProcessDebugPacket(packet.data(), packet.size(), &reply));
    EXPECT_EQ(reply.Size(), 0u);
}

// The offset is in bytes from the start of the reply, header included, and four bytes must exist
// there.
uint32_t Word(const CDebugWriter& w, size_t at) {
    uint32_t v;
    std::memcpy(&v, w.Data() + at, 4);
    return v;
}

TEST(DebuggerProtocolTest, ListsArePagedAndSetThroughTheirIdsAndAMissingOneIsNotFound) {
    CDS_List* list = new CDS_List();
    for (int i = 0; i < 60; ++i) {
        const SValue v = SValue_Real(i);
        list->Add(&v);
    }
    const int32_t id = DS_List_Register(list);
    auto page = [&](int32_t index, int32_t first, CDebugWriter* reply) {
        CDebugWriter payload;
        payload.U32(1);
        payload.U32(0);
        payload.S32(index);
        payload.S32(first);
        const std::vector<uint8_t> packet = Request(12, payload);
        ASSERT_TRUE(ProcessDebugPacket(packet.data(), packet.size(), reply));
        ASSERT_EQ(Word(*reply, 4), reply->Size()) << "the size word is the bytes sent";
    };
    // Reply: header 12, n, kind, index, first, then total and k.
    const struct {
        int32_t first;
        uint32_t k;
    } cases[] = {{-1, 0}, {20, 40}, {0, 50}, {70, 0}};
    // The list has 60 elements and a page holds 50. From 20 the remaining 40 fit, from 0 the page
    // is cut at 50, and 70 lies past the end. With -1 the list is too long for one page, so only
    // the total comes.
    for (const auto& c : cases) {
        CDebugWriter reply;
        page(id, c.first, &reply);
        EXPECT_EQ(Word(reply, 28), 60u) << c.first;
        EXPECT_EQ(Word(reply, 32), c.k) << c.first;
        // Elements start at byte 36, each a kind word and an 8-byte real: 40 of them make 36 + 480
        // = 516 bytes.
        EXPECT_EQ(reply.Size(), 36u + 12u * c.k) << c.first;
    }
    CDebugWriter missing;
    page(id + 1000, 0, &missing);
    EXPECT_EQ(Word(missing, 28), 0xFFFFFFFFu);

    // Set element 5 to a text.
    CDebugWriter payload;
    // The same kind 0 as in the page request, then the list's id and the element's index. The 1
    // before the text announces a string value.
    payload.U32(0);
    payload.S32(id);
    payload.S32(5);
    payload.S32(0);
    payload.U32(1);
    payload.String("five");
    const std::vector<uint8_t> packet = Request(16, payload);
    CDebugWriter reply;
    ASSERT_TRUE(ProcessDebugPacket(packet.data(), packet.size(), &reply));
    EXPECT_EQ(Word(reply, 12), 1u);
    // Asserted before str is read, because an element that was still a real would have no text to
    // point at.
    ASSERT_EQ(list->GetItem(5)->Kind(), static_cast<uint32_t>(VALUE_STRING));
    EXPECT_STREQ(list->GetItem(5)->str, "five");
    DS_List_DestroyId(id);
}

}  // namespace
