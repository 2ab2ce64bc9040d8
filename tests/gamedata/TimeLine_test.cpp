// Timelines: moment lookups, inserting, replacing and deleting moments, the
// timeline list, and the TMLN chunk read back from a packed game (its
// moments' events through the world's hook, here a recording stand-in).
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Resource_TestSupport.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Resource_Lists.h"
#include "gamedata/TimeLine_Class.h"
#include "gamedata/TimeLine_Main.h"

namespace {

// Stands in for the world's events: each event is a heap marker holding the
// entry's offset; every one made must be destroyed exactly once.
struct SMarker : CMomentCode {
    explicit SMarker(uint32_t at) : offset(at) {}
    uint32_t offset;
};

// Load, Destroy and the live set together form a ledger: a marker enters the set when it is made
// and leaves it when it is destroyed, so whatever remains after the teardown was leaked. The
// compiled list logs calls in order, which lets a test check the sequence as well as the number.
class RecordingEvents : public ITimeLineEvents {
public:
    // The data view is ignored and just the offset is kept, so a test can compare it with the TMLN
    // record. Load always succeeds here, so a failed load in these tests comes from checks made
    // elsewhere.
    bool Load(CDataView&, uint32_t entryOffset, CMomentCode*& out) override {
        out = new SMarker(entryOffset);
        live.insert(out);
        return true;
    }
    bool Compile(CMomentCode* event, int timeline, int32_t time) override {
        compiled.push_back({timeline, time});
        // The call is logged before the verdict, so a failing moment still appears in the list:
        // with failAt = 10 the log holds times 0 and 10.
        return time != failAt;
    }
    void Destroy(CMomentCode* event) override {
        // erase returns 0 for a pointer destroyed before or never made here, so both mistakes fail
        // the test at this point.
        EXPECT_EQ(live.erase(event), 1u);
        delete event;
    }
    std::set<CMomentCode*> live;
    std::vector<std::pair<int, int32_t>> compiled;
    // No moment in the test project has time -1, so by default every compile succeeds.
    int32_t failAt = -1;
};

// A timeline of script moments at the times given (script = time + 1).
void Fill(CTimeLine& t, std::initializer_list<int32_t> times) {
    // Scripts differ from their times (10 gives 11, 30 gives 31), so a mix-up of the two fields
    // shows in the results.
    for (int32_t time : times) t.AddScriptMoment(time, time + 1);
}

// Reads by index without sorting, so a comparison checks the stored order too.
std::vector<int32_t> Times(const CTimeLine& t) {
    std::vector<int32_t> out;
    for (int i = 0; i < t.GetCount(); ++i) out.push_back(t.GetTime(i));
    return out;
}

struct SLookupCase {
    double position;
    int atOrAfter;
    int atOrBefore;
};

TEST(TimeLineTest, LookupsByPosition) {
    CTimeLine t;
    Fill(t, {10, 30});
    EXPECT_EQ(t.FindMoment(30), 1);
    EXPECT_EQ(t.FindMoment(20), -1);
    // Positions are fractional: 10.5 must give 1 and 0, while truncating it to 10 would give 0 for
    // both. Past the last moment, at 31, the forward lookup returns the count, 2, and before the
    // first, at 9, the backward lookup returns -1.
    for (const SLookupCase& c : {SLookupCase{9, 0, -1}, SLookupCase{10, 0, 0}, SLookupCase{10.5, 1, 0},
                                 SLookupCase{25, 1, 0}, SLookupCase{30, 1, 1}, SLookupCase{31, 2, 1}}) {
        EXPECT_EQ(t.FindMomentAtOrAfter(c.position), c.atOrAfter) << c.position;
        EXPECT_EQ(t.FindMomentAtOrBefore(c.position), c.atOrBefore) << c.position;
    }
    // With no moments the forward result 0 is again the count, not a valid index. The getters must
    // tolerate such an index and a negative one, answering 0, -1 or null.
    CTimeLine empty;
    EXPECT_EQ(empty.FindMomentAtOrAfter(5), 0);
    EXPECT_EQ(empty.FindMomentAtOrBefore(5), -1);
    EXPECT_EQ(empty.GetTime(0), 0);
    EXPECT_EQ(empty.GetScript(0), -1);
    EXPECT_EQ(empty.GetEvent(-1), nullptr);
}

// Each case starts from moments at 10 and 30 and applies one edit.
struct SEditCase {
    const char* name;
    // A plain function pointer, so the lambdas in the cases below cannot capture anything.
    void (*edit)(CTimeLine&);
    std::vector<int32_t> times;
    std::vector<int32_t> scripts;
};

class TimeLineEditTest : public testing::TestWithParam<SEditCase> {};

TEST_P(TimeLineEditTest, Edit) {
    CTimeLine t;
    Fill(t, {10, 30});
    GetParam().edit(t);
    EXPECT_EQ(Times(t), GetParam().times);
    // Scripts are compared along with times, because an edit that shifted one and not the other
    // would still pass on times alone. Inserting 20 with script 7 must give 11, 7, 31.
    std::vector<int32_t> scripts;
    for (int i = 0; i < t.GetCount(); ++i) scripts.push_back(t.GetScript(i));
    EXPECT_EQ(scripts, GetParam().scripts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLineEditTest,
    testing::Values(
        SEditCase{"InsertInTheMiddle", [](CTimeLine& t) { t.AddScriptMoment(20, 7); }, {10, 20, 30}, {11, 7, 31}},
        SEditCase{"InsertFirst", [](CTimeLine& t) { t.AddScriptMoment(-5, 7); }, {-5, 10, 30}, {7, 11, 31}},
        SEditCase{"InsertLast", [](CTimeLine& t) { t.AddScriptMoment(40, 7); }, {10, 30, 40}, {11, 31, 7}},
        SEditCase{
            "InsertAtAnExistingTimeDoesNothing", [](CTimeLine& t) { t.AddScriptMoment(30, 7); }, {10, 30}, {11, 31}},
        SEditCase{"ReplaceTheCode", [](CTimeLine& t) { t.SetMomentScript(30, 7); }, {10, 30}, {11, 7}},
        SEditCase{
            "ReplaceAMissingMomentDoesNothing", [](CTimeLine& t) { t.SetMomentScript(20, 7); }, {10, 30}, {11, 31}},
        SEditCase{"DeleteTheFirst", [](CTimeLine& t) { t.DeleteMoment(10); }, {30}, {31}},
        SEditCase{"DeleteBetweenChangesNothing", [](CTimeLine& t) { t.DeleteMoment(15); }, {10, 30}, {11, 31}},
        SEditCase{"Clear", [](CTimeLine& t) { t.Clear(); }, {}, {}}),
    [](const testing::TestParamInfo<SEditCase>& info) { return std::string(info.param.name); });

// ---- the list and the chunk ----

class TimeLineListTest : public testing::Test {
protected:
    void SetUp() override {
        ResetGameData();
        Resources_Install();
    }
    // The reset has to come before the check, since dropping the timelines is what destroys their
    // events. The hook is still installed at this point, as fixture members outlive TearDown.
    void TearDown() override {
        ResetGameData();
        EXPECT_TRUE(events.live.empty()) << "events left undestroyed";
    }
    RecordingEvents events;
    // Declared after events and therefore destroyed before it, so the guard never outlives the
    // object it points to.
    TServiceGuard<ITimeLineEvents> installed{g_TimeLineEvents, &events};
};

const char* kTimeLineProject = R"({
  "name": "timelines",
  "timelines": [
    {"name": "tl_a", "moments": [{"time": 30, "code": "x = 3;"}, {"time": 0, "code": "x = 0;"},
                                 {"time": 10, "code": "x = 1;"}]},
    null,
    {"name": "tl_empty"}
  ]
})";

TEST_F(TimeLineListTest, PackedTimelinesReadBack) {
    std::vector<uint8_t> bytes;
    const LoadResult r = PackAndLoad(kTimeLineProject, {}, &bytes);
    ASSERT_TRUE(r.load) << r.error;
    // The null entry keeps its slot: it counts towards the 3 and leaves tl_empty at id 2, although
    // id 1 does not exist.
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_STREQ(TimeLine_GetName(0), "tl_a");
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_EQ(TimeLine_Find("tl_empty"), 2);
    const CTimeLine* t = TimeLine_Get(0);
    ASSERT_NE(t, nullptr);
    // The project lists the times as 30, 0, 10; they come back ascending.
    EXPECT_EQ(Times(*t), (std::vector<int32_t>{0, 10, 30}));
    // Each moment's event was read from the entry its TMLN record names.
    const uint32_t entry = ChunkEntry(bytes, "TMLN", 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(t->GetEvent(i), nullptr);
        // Moment records are 8 bytes, the event offset being the second word: record 0 has it at
        // entry + 12, record 1 at entry + 20.
        EXPECT_EQ(static_cast<SMarker*>(t->GetEvent(i))->offset, GetU32(bytes, entry + 12 + 8 * i));
        EXPECT_EQ(t->GetScript(i), -1);
    }
    EXPECT_EQ(TimeLine_Get(2)->GetCount(), 0);

    // The preparation compiles every moment in order, stopping at a failure.
    EXPECT_TRUE(TimeLine_Prepare());
    // The pairs are timeline id and time. The null timeline 1 and the empty timeline 2 add no
    // calls.
    EXPECT_EQ(events.compiled, (std::vector<std::pair<int, int32_t>>{{0, 0}, {0, 10}, {0, 30}}));
    events.failAt = 10;
    events.compiled.clear();
    EXPECT_FALSE(TimeLine_Prepare());
    EXPECT_EQ(events.compiled.size(), 2u);

    // A script replaces an event moment's code (the event is destroyed).
    TimeLine_Get(0)->SetMomentScript(10, 4);
    EXPECT_EQ(TimeLine_Get(0)->GetEvent(1), nullptr);
    EXPECT_EQ(TimeLine_Get(0)->GetScript(1), 4);
    // Three events were loaded and one was replaced, so two markers stay live until the teardown.
    EXPECT_EQ(events.live.size(), 2u);
}

TEST_F(TimeLineListTest, AddAndDeleteRenumber) {
    EXPECT_EQ(TimeLine_Add(), 0);
    EXPECT_STREQ(TimeLine_GetName(0), "__newtimeline0");
    EXPECT_EQ(TimeLine_Add(), 1);
    EXPECT_EQ(TimeLine_Add(), 2);
    // This moment marks timeline 1, so the check after the deletion shows that the contents moved
    // to id 0 together with the name.
    TimeLine_Get(1)->AddScriptMoment(5, 1);
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_EQ(TimeLine_Count(), 2);
    EXPECT_STREQ(TimeLine_GetName(0), "__newtimeline1");  // the former timeline 1, now id 0
    EXPECT_EQ(TimeLine_Get(0)->GetCount(), 1);
    // After the deletion the count is 2, so id 2, valid a moment ago, is now one past the end.
    EXPECT_FALSE(TimeLine_Delete(2));
    EXPECT_FALSE(TimeLine_Delete(-1));
    EXPECT_EQ(TimeLine_Get(2), nullptr);
}

TEST_F(TimeLineListTest, DamagedTimelinesFailTheLoad) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(PackAndLoad(kTimeLineProject, {}, &bytes).load);
    const uint32_t entry = ChunkEntry(bytes, "TMLN", 0);
    struct SDamage {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* message;
    };
    // The huge count is chosen for overflow: 0x20000000 records of 8 bytes are 0x100000000, which
    // wraps to 0 in 32 bits and would slip past a narrow size check. The second case sets the
    // second moment's time to 0, equal to the first, so ascending means strictly ascending.
    for (const SDamage& d : {SDamage{"moments past the end", entry + 4, 0x20000000u, "run past the end"},
                             SDamage{"times out of order", entry + 16, 0u, "not ascending"},
                             SDamage{"event outside the file", entry + 12, 0xFFFFFFF0u, "outside the file"}}) {
        // A fresh copy for each case, so that one damage cannot hide behind the previous one.
        std::vector<uint8_t> broken = bytes;
        PutU32(broken, d.at, d.value);
        ResetGameData();
        Resources_Install();
        const LoadResult r = LoadBytes(broken);
        EXPECT_FALSE(r.load) << d.what;
        EXPECT_NE(r.error.find("chunk TMLN at offset"), std::string::npos) << d.what << ": " << r.error;
        EXPECT_NE(r.error.find(d.message), std::string::npos) << d.what << ": " << r.error;
    }
}

// Without the fixture no recording hook is installed. The moments still load and keep their count
// of 3, but have no event, and the preparation succeeds with nothing to compile.
TEST(TimeLineNullEventsTest, WithoutTheWorldMomentsHaveNoCode) {
    ResetGameData();
    Resources_Install();
    const LoadResult r = PackAndLoad(kTimeLineProject, {});
    ASSERT_TRUE(r.load) << r.error;
    ASSERT_EQ(TimeLine_Get(0)->GetCount(), 3);
    EXPECT_EQ(TimeLine_Get(0)->GetEvent(0), nullptr);
    EXPECT_TRUE(TimeLine_Prepare());
    // There is no TearDown here, so the test clears the global game data itself.
    ResetGameData();
}

}  // namespace
