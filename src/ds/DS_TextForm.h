// The text forms of the ds_* containers. Stacks, queues, lists, priorities
// and grids write a byte stream of little-endian fields (a magic number, the
// counts, then the values) as uppercase hexadecimal text; maps write their
// entries as "type:key:value" joined by ",". The containers' Write and Read
// members live in DS_TextForm.cpp beside the value encoding they share.
//
// Readers take the text as untrusted: every count is checked against the
// bytes present and against the others, array nesting is bounded, and only
// the plain value kinds are accepted. A text that fails any check leaves the
// container unchanged and the reader answers false.
#pragma once

#include <cstdint>

#include "value/SValue.h"

class CStream;
class CWalkBudget;

enum EDSMagic : int32_t {
    DS_MAGIC_STACK = 101,
    DS_MAGIC_QUEUE = 201,
    DS_MAGIC_LIST = 301,
    DS_MAGIC_PRIORITY = 501,
    DS_MAGIC_GRID = 601,
};

// Values nest arrays at most this deep: the writers write an array at the
// last level as an empty one (so an array that holds itself ends), and the
// readers refuse deeper nesting.
constexpr int kDSMaxArrayDepth = 32;

// Appends one value: its kind word, then a double for a real, a length and
// the bytes for a string, rows of values for an array; other kinds (and
// marked reals) are their kind word alone. The value's elements and texts
// spend from the writer's budget (one for a whole container): false, the
// form cut off, once it is spent, and the writer then answers "" with the
// refusal reported.
bool DS_WriteValue(CStream* stream, const SValue* value, CWalkBudget& budget);

// Releases the slot, then reads one value into it (the older form when
// legacy: kind word, double and string for every value). False, and the slot
// undefined, when the bytes do not hold a well-formed value. A marked real
// reads back as a plain real.
bool DS_ReadValue(SValue* slot, CStream* stream, bool legacy);
