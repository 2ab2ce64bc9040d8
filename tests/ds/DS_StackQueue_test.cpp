// Stacks and queues: their operations, the slots outside the live range, the
// queue's compaction, the queues other subsystems fill by id, and both
// containers against a plain model under random operations.
#include <deque>
#include <random>
#include <vector>

#include "DS_TestSupport.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"

using dstest::Describe;
using dstest::DSTest;
using dstest::Val;

namespace {

using DSStackQueueTest = DSTest;

// Checks CDS_Stack and CDS_Queue, including what stays in slots outside the live range. QueueSlots
// describes the full capacity and not just head to tail, so tests can see leftovers from dequeued
// values, compaction and clearing. Separate tests cover copying and the queue functions that work
// by id, and a last one runs both containers side by side against a vector and a deque.
std::vector<std::string> QueueSlots(const CDS_Queue& q) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < q.Capacity(); ++i) out.push_back(Describe(&q.Slots()[i]));
    return out;
}

TEST_F(DSStackQueueTest, StackPushesPopsAndKeepsPoppedValuesInTheirSlots) {
    CDS_Stack s;
    EXPECT_EQ(s.Pop(), nullptr);
    EXPECT_EQ(s.Top(), nullptr);
    s.Push(&Val::Real(1));
    s.Push(&Val::Str("two"));
    // The first push allocates 16 slots at once.
    EXPECT_EQ(s.Capacity(), 16);
    EXPECT_EQ(Describe(s.Top()), "s:two");
    const SValue* popped = s.Pop();
    EXPECT_EQ(Describe(popped), "s:two");
    EXPECT_EQ(s.Size(), 1);
    EXPECT_EQ(Describe(&s.Slots()[1]), "s:two") << "a popped value stays until its slot is reused";

    // A copy takes popped values too; a copy onto itself changes nothing.
    CDS_Stack copy;
    copy.Copy(&s);
    EXPECT_EQ(copy.Size(), 1);
    EXPECT_EQ(Describe(&copy.Slots()[1]), "s:two");
    copy.Copy(&copy);
    EXPECT_EQ(Describe(copy.Top()), "r:1");
    // Copying from null leaves the stack empty and gives up its storage too.
    copy.Copy(nullptr);
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(copy.Capacity(), 0);
}

TEST_F(DSStackQueueTest, QueueCompactsOnlyWhenHeadPassesHalfTheTail) {
    CDS_Queue q;
    for (int i = 1; i <= 20; ++i) q.Enqueue(&Val::Real(i));
    EXPECT_EQ(q.TailIndex(), 20);
    EXPECT_EQ(q.Capacity(), 32);
    // After 16 dequeues head is past half the tail (10), yet nothing moves: head must exceed 16 as
    // well as half the tail.
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(Describe(q.Dequeue()), "r:" + std::to_string(i));
    EXPECT_EQ(q.HeadIndex(), 16) << "nothing moves while head is 16";

    // Head becomes 17, above both 16 and 10, so the three live values move to slots 0 to 2.
    const SValue* seventeenth = q.Dequeue();
    EXPECT_EQ(Describe(seventeenth), "r:17") << "the handed-out slot survives the compaction";
    EXPECT_EQ(q.HeadIndex(), 0);
    EXPECT_EQ(q.TailIndex(), 3);
    std::vector<std::string> expected = {"r:18", "r:19", "r:20"};
    // Slot i held i + 1 before the move. Slots 3 to 19 were not overwritten and still read 4 to
    // 20, and 17 is among them in slot 16, which is why the returned pointer still reads
    // correctly.
    for (int i = 4; i <= 20; ++i) expected.push_back("r:" + std::to_string(i));
    // These slots were allocated when the queue grew to 32 but never filled.
    for (int i = 20; i < 32; ++i) expected.push_back("r:0");
    EXPECT_EQ(QueueSlots(q), expected);

    // With tail 40, head may reach 20 without a compaction.
    CDS_Queue r;
    for (int i = 0; i < 40; ++i) r.Enqueue(&Val::Real(i));
    for (int i = 0; i < 20; ++i) r.Dequeue();
    EXPECT_EQ(r.HeadIndex(), 20);
    // Head 21 now exceeds half of 40, so the 19 live values move to the front.
    r.Dequeue();
    EXPECT_EQ(r.HeadIndex(), 0);
    EXPECT_EQ(r.TailIndex(), 19);
}

TEST_F(DSStackQueueTest, QueueSlotsAfterClearReadUndefinedAndFreshOnesRealZero) {
    CDS_Queue q;
    for (int i = 0; i < 20; ++i) q.Enqueue(&Val::Str("x"));
    q.Clear();
    EXPECT_TRUE(q.Empty());
    EXPECT_EQ(q.Dequeue(), nullptr);
    EXPECT_EQ(q.Head(), nullptr);
    EXPECT_EQ(q.Tail(), nullptr);
    q.Enqueue(&Val::Real(5));
    // Twenty values need more than 16 slots, so a capacity of 16 shows that the queue starts small
    // again after a clear.
    EXPECT_EQ(q.Capacity(), 16);
    std::vector<std::string> expected(16, "u");
    expected[0] = "r:5";
    EXPECT_EQ(QueueSlots(q), expected);

    CDS_Queue fresh;
    fresh.Enqueue(&Val::Real(5));
    expected.assign(16, "r:0");
    expected[0] = "r:5";
    EXPECT_EQ(QueueSlots(fresh), expected);
}

TEST_F(DSStackQueueTest, QueueCopyReproducesEverySlotAndIgnoresItself) {
    CDS_Queue q;
    // The full queue puts tail at the end of the storage, the edge a copy must not run past. The
    // dequeue then leaves slot 0 outside the live range, and the copy must still carry it.
    for (int i = 0; i < 16; ++i) q.Enqueue(&Val::Real(i));  // tail = capacity
    q.Dequeue();
    CDS_Queue c;
    c.Copy(&q);
    EXPECT_EQ(QueueSlots(c), QueueSlots(q));
    EXPECT_EQ(Describe(c.Tail()), "r:15");
    EXPECT_EQ(Describe(c.Head()), "r:1");
    c.Copy(&c);
    EXPECT_EQ(QueueSlots(c), QueueSlots(q));
    EXPECT_EQ(c.Size(), 15);
}

TEST_F(DSStackQueueTest, QueuesById) {
    const int32_t id = DS_CreateQueue();
    // The count is followed by pairs of a number and a string. A null string selects the number,
    // so the pairs give real 3 and then "abc".
    DS_QueueEnqueue(id, 2, 3.0, static_cast<const char*>(nullptr), 0.0, "abc");
    const SDSItem items[] = {{7, nullptr}};
    DS_QueueEnqueueItems(id, 1, items);
    DS_QueueEnqueue(id, 0);                                          // nothing
    DS_QueueEnqueue(-1, 1, 1.0, static_cast<const char*>(nullptr));  // nothing, unreported
    // Two values from the first call and one from the items call.
    EXPECT_EQ(DS_QueueSize(id), 3);
    Val out;
    DS_QueueDequeue(id, &out);
    EXPECT_EQ(Describe(out), "r:3");
    DS_QueueDequeue(id, &out);
    EXPECT_EQ(Describe(out), "s:abc");
    DS_QueueClear(id);
    DS_QueueDequeue(id, &out);
    EXPECT_EQ(Describe(out), "r:0") << "an empty queue gives real 0";
    EXPECT_EQ(DS_QueueSize(-3), 0);
    EXPECT_TRUE(dstest::Reports().empty());
    // A negative id is ignored silently, but an unused id that is not negative is reported.
    DS_QueueSize(id + 1);
    EXPECT_EQ(dstest::Reports().size(), 1u);
    // The fixture fails a test that leaves a container in the pools.
    DS_Queue_DestroyId(id);
}

// A value drawn at random: reals, strings, undefined.
Val RandomValue(std::mt19937& rng) {
    switch (rng() % 3) {
        case 0: return Val::Real(static_cast<double>(rng() % 100));
        case 1: return Val::Str(std::to_string(rng() % 100).c_str());
        default: return Val::Undef();
    }
}

TEST_F(DSStackQueueTest, StackAndQueueAgreeWithPlainModels) {
    std::mt19937 rng(1234);
    CDS_Stack stack;
    CDS_Queue queue;
    std::vector<std::string> stackModel;
    std::deque<std::string> queueModel;
    for (int step = 0; step < 20000; ++step) {
        // Half the steps add and four in ten remove. The remaining tenth clears only one time in
        // twenty, about once in 200 steps, so the containers have time to fill.
        const unsigned op = rng() % 10;
        if (op < 5) {
            const Val v = RandomValue(rng);
            stack.Push(&v);
            queue.Enqueue(&v);
            stackModel.push_back(Describe(v));
            queueModel.push_back(Describe(v));
        } else if (op < 9) {
            const SValue* popped = stack.Pop();
            const SValue* dequeued = queue.Dequeue();
            // Both containers receive the same operations, so one model being empty means the
            // other is too.
            if (stackModel.empty()) {
                ASSERT_EQ(popped, nullptr);
                ASSERT_EQ(dequeued, nullptr);
            } else {
                // The returned pointers are compared before the next operation can reuse or move
                // their slots.
                ASSERT_EQ(Describe(popped), stackModel.back());
                ASSERT_EQ(Describe(dequeued), queueModel.front());
                stackModel.pop_back();
                queueModel.pop_front();
            }
        } else if (rng() % 20 == 0) {
            stack.Clear();
            queue.Clear();
            stackModel.clear();
            queueModel.clear();
        }
        ASSERT_EQ(stack.Size(), static_cast<int32_t>(stackModel.size()));
        ASSERT_EQ(queue.Size(), static_cast<int32_t>(queueModel.size()));
        ASSERT_EQ(Describe(stack.Top()), stackModel.empty() ? "<none>" : stackModel.back());
        ASSERT_EQ(Describe(queue.Head()), queueModel.empty() ? "<none>" : queueModel.front());
        ASSERT_EQ(Describe(queue.Tail()), queueModel.empty() ? "<none>" : queueModel.back());
        ASSERT_LE(queue.TailIndex(), queue.Capacity());
    }
}

}  // namespace
