// The insertion sort's order in O(n log n) comparisons (see the header).
#include "ds/DS_InsertionOrder.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ds/DS_Value.h"

namespace {

// Classes of values as the comparison tells them apart (whole kind words:
// a marked real is not a real to it).
enum EClass : uint8_t { kReal, kText, kNullText, kPointer, kOther };

EClass ClassOf(const SValue& v) {
    if (v.kind == VALUE_REAL) return kReal;
    if (v.kind == VALUE_STRING) return v.str != nullptr ? kText : kNullText;
    if (v.kind == VALUE_PTR) return kPointer;
    return kOther;
}

constexpr int32_t kNone = -1;
constexpr int32_t kMixed = -2;

class CInsertionOrder {
public:
    CInsertionOrder(const SValue* values, int32_t n, bool ascending, uint64_t* comparisons)
        : m_values(values),
          m_ascending(ascending),
          m_comparisons(comparisons),
          m_nodes(static_cast<size_t>(n)),
          m_class(static_cast<size_t>(n)),
          m_single(static_cast<size_t>(n)) {
        for (int32_t i = 0; i < n; ++i) {
            m_class[Ix(i)] = ClassOf(values[i]);
            m_single[Ix(i)] = m_class[Ix(i)] == kReal ? DS_ToSingle(values[i].real) : 0.0f;
            // A fixed mix of the index: the tree's shape never depends on
            // the game's random state, and is balanced whatever the values.
            uint64_t z = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            m_nodes[Ix(i)].priority = static_cast<uint32_t>(z ^ (z >> 31));
        }
    }

    void Run(int32_t* order) {
        const int32_t n = static_cast<int32_t>(m_nodes.size());
        for (int32_t x = 0; x < n; ++x) {
            Pull(x);
            int32_t after = Rightmost(x);
            if (m_class[Ix(x)] == kPointer && m_ascending) {
                // Equal pointers compare equal: the newest one of this
                // pointer is the rightmost (each lands after all of them).
                auto it = m_newestPointer.find(m_values[x].ptr);
                if (it != m_newestPointer.end() && RankOf(it->second) > after) after = RankOf(it->second);
            }
            if (m_class[Ix(x)] == kPointer) m_newestPointer[m_values[x].ptr] = x;
            auto [left, right] = Split(m_root, after + 1);
            m_root = Merge(Merge(left, x), right);
            m_nodes[Ix(m_root)].parent = kNone;
        }
        // In position order.
        int32_t k = 0;
        std::vector<int32_t> stack;
        for (int32_t t = m_root; t != kNone || !stack.empty();) {
            if (t != kNone) {
                stack.push_back(t);
                t = m_nodes[Ix(t)].left;
                continue;
            }
            t = stack.back();
            stack.pop_back();
            order[k++] = t;
            t = m_nodes[Ix(t)].right;
        }
    }

private:
    struct SOrderNode {
        int32_t left = kNone;
        int32_t right = kNone;
        int32_t parent = kNone;
        uint32_t priority = 0;
        // Of the subtree:
        int32_t size = 1;
        int32_t reals = 0;
        int32_t nans = 0;
        int32_t texts = 0;                         // non-null texts
        int32_t minReal = kNone, maxReal = kNone;  // by single precision, NaN left out
        int32_t minText = kNone, maxText = kNone;
        int32_t pointer = kNone;  // kNone: no value but reals; an index when all others are that pointer; else kMixed
    };

    static size_t Ix(int32_t i) { return static_cast<size_t>(i); }

    int Compare(int32_t a, int32_t b) const {
        if (m_comparisons != nullptr) ++*m_comparisons;
        return DS_CompareValues(&m_values[a], &m_values[b]);
    }
    // Whether the placed value e stops the new value x: the insertion sort
    // moves x past e only while e goes after x.
    bool Stops(int32_t e, int32_t x) const {
        const int c = Compare(e, x);
        return m_ascending ? c <= 0 : c > 0;
    }

    // Whether the subtree holds a value that stops x (exactly: the bounds of
    // a class stand for the class, whose stopping values are a range).
    bool Holds(int32_t t, int32_t x) const {
        if (t == kNone) return false;
        const SOrderNode& s = m_nodes[Ix(t)];
        const int32_t nonReals = s.size - s.reals;
        if (m_ascending) {
            // Reals stop every other kind; below the others, only a text
            // stops a text, and a real a real.
            switch (m_class[Ix(x)]) {
                case kReal: return s.minReal != kNone && Stops(s.minReal, x);
                case kText: return s.reals > 0 || (s.minText != kNone && Stops(s.minText, x));
                default: return s.reals > 0;  // equal pointers: see Run
            }
        }
        switch (m_class[Ix(x)]) {
            case kReal: return nonReals > 0 || s.nans > 0 || (s.maxReal != kNone && Stops(s.maxReal, x));
            case kText: return nonReals - s.texts > 0 || (s.maxText != kNone && Stops(s.maxText, x));
            case kPointer: return nonReals > 0 && !(s.pointer >= 0 && m_values[s.pointer].ptr == m_values[x].ptr);
            default: return nonReals > 0;
        }
    }

    // The position of the rightmost placed value that stops x, or -1.
    int32_t Rightmost(int32_t x) const {
        int32_t offset = 0;
        for (int32_t t = m_root; t != kNone;) {
            const SOrderNode& s = m_nodes[Ix(t)];
            const int32_t leftSize = s.left != kNone ? m_nodes[Ix(s.left)].size : 0;
            if (Holds(s.right, x)) {
                offset += leftSize + 1;
                t = s.right;
            } else if (Stops(t, x)) {
                return offset + leftSize;
            } else if (Holds(s.left, x)) {
                t = s.left;
            } else {
                return -1;
            }
        }
        return -1;
    }

    int32_t RankOf(int32_t t) const {
        int32_t rank = m_nodes[Ix(t)].left != kNone ? m_nodes[Ix(m_nodes[Ix(t)].left)].size : 0;
        for (int32_t p = m_nodes[Ix(t)].parent; p != kNone; t = p, p = m_nodes[Ix(p)].parent)
            if (m_nodes[Ix(p)].right == t)
                rank += (m_nodes[Ix(p)].left != kNone ? m_nodes[Ix(m_nodes[Ix(p)].left)].size : 0) + 1;
        return rank;
    }

    int32_t Lesser(int32_t a, int32_t b, bool least) const {
        if (a == kNone) return b;
        if (b == kNone) return a;
        bool aFirst;
        if (m_class[Ix(a)] == kReal)
            aFirst = m_single[Ix(a)] < m_single[Ix(b)];
        else
            aFirst = std::strcmp(m_values[a].str, m_values[b].str) < 0;
        return aFirst == least ? a : b;
    }

    int32_t SamePointer(int32_t a, int32_t b) const {
        if (a == kNone) return b;
        if (b == kNone) return a;
        if (a == kMixed || b == kMixed || m_values[a].ptr != m_values[b].ptr) return kMixed;
        return a;
    }

    // The subtree's summary from its node and children; the children learn
    // their parent.
    void Pull(int32_t t) {
        SOrderNode& s = m_nodes[Ix(t)];
        const EClass c = m_class[Ix(t)];
        s.size = 1;
        s.reals = c == kReal;
        s.nans = c == kReal && std::isnan(m_single[Ix(t)]);
        s.texts = c == kText;
        s.minReal = s.maxReal = c == kReal && !s.nans ? t : kNone;
        s.minText = s.maxText = c == kText ? t : kNone;
        s.pointer = c == kReal ? kNone : (c == kPointer ? t : kMixed);
        for (const int32_t child : {s.left, s.right}) {
            if (child == kNone) continue;
            SOrderNode& k = m_nodes[Ix(child)];
            k.parent = t;
            s.size += k.size;
            s.reals += k.reals;
            s.nans += k.nans;
            s.texts += k.texts;
            s.minReal = Lesser(s.minReal, k.minReal, true);
            s.maxReal = Lesser(s.maxReal, k.maxReal, false);
            s.minText = Lesser(s.minText, k.minText, true);
            s.maxText = Lesser(s.maxText, k.maxText, false);
            s.pointer = SamePointer(s.pointer, k.pointer);
        }
    }

    // The first `count` values of the subtree, and the rest.
    std::pair<int32_t, int32_t> Split(int32_t t, int32_t count) {
        if (t == kNone) return {kNone, kNone};
        SOrderNode& s = m_nodes[Ix(t)];
        const int32_t leftSize = s.left != kNone ? m_nodes[Ix(s.left)].size : 0;
        if (count <= leftSize) {
            auto [a, b] = Split(s.left, count);
            m_nodes[Ix(t)].left = b;
            Pull(t);
            if (a != kNone) m_nodes[Ix(a)].parent = kNone;
            return {a, t};
        }
        auto [a, b] = Split(s.right, count - leftSize - 1);
        m_nodes[Ix(t)].right = a;
        Pull(t);
        if (b != kNone) m_nodes[Ix(b)].parent = kNone;
        return {t, b};
    }

    int32_t Merge(int32_t a, int32_t b) {
        if (a == kNone) return b;
        if (b == kNone) return a;
        if (m_nodes[Ix(a)].priority > m_nodes[Ix(b)].priority) {
            m_nodes[Ix(a)].right = Merge(m_nodes[Ix(a)].right, b);
            Pull(a);
            return a;
        }
        m_nodes[Ix(b)].left = Merge(a, m_nodes[Ix(b)].left);
        Pull(b);
        return b;
    }

    const SValue* m_values;
    bool m_ascending;
    uint64_t* m_comparisons;
    std::vector<SOrderNode> m_nodes;
    std::vector<EClass> m_class;
    std::vector<float> m_single;
    std::unordered_map<void*, int32_t> m_newestPointer;
    int32_t m_root = kNone;
};

}  // namespace

void DS_InsertionSortOrder(const SValue* values, int32_t n, bool ascending, int32_t* order, uint64_t* comparisons) {
    if (n <= 0) return;
    CInsertionOrder(values, n, ascending, comparisons).Run(order);
}
