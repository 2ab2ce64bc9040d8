// The pieces of the saved-game binary form that the savers of values and of
// variable lists share. Readers check every count against what the buffer
// still holds, so a cut-off or corrupt save is refused.
#pragma once

#include <cstdint>

class IBuffer;

namespace SaveForm {

void WriteS32(IBuffer* buffer, int32_t v);
// False when fewer than 4 bytes remain.
bool ReadS32(IBuffer* buffer, int32_t* out);
// Bytes left to read after the next aligned position; wrap buffers never end.
int64_t Remaining(IBuffer* buffer);
// Whether a whole NUL-terminated text lies ahead (a cut-off one does not).
bool TextFollows(IBuffer* buffer);
// A count of items that each take at least minBytes, checked against the
// buffer and a limit.
bool ReadCount(IBuffer* buffer, int64_t limit, int64_t minBytes, int32_t* out);

}  // namespace SaveForm
