// The order an insertion sort gives under the container comparison, found
// in O(n log n) comparisons whatever the comparison answers.
//
// The insertion sort takes each value in turn and moves it left past the
// values already placed that go after it, stopping at the first that does
// not. Each value therefore lands just after the rightmost placed value that
// does not go after it. The comparison (DS_CompareValues) is not an order:
// reals closer than the epsilon compare equal while their neighbours do not,
// other kinds compare as they meet. But for a given new value, the placed
// values that do not go after it are, kind by kind, a range of the reals or
// texts by value (those below or above a bound), or a whole class of kinds.
// A tree of the placed values by position keeps, for every subtree, the
// counts of each class and its least and greatest real and text, so the
// rightmost such value is found by one walk down the tree.
#pragma once

#include <cstdint>

#include "value/SValue.h"

// Fills order with the permutation the insertion sort of the values would
// make (order[i] is the index of the value that ends at position i).
// Ascending moves a value left past values above it (beyond the epsilon);
// descending past values not above it. Comparisons made are added to
// *comparisons when it is given.
void DS_InsertionSortOrder(const SValue* values, int32_t n, bool ascending, int32_t* order,
                           uint64_t* comparisons = nullptr);
