// The pieces of the saved-game binary form that the savers of values and of
// variable lists share. Readers check every count against what the buffer
// still holds, so a cut-off or corrupt save is refused.
#pragma once

#include <cstdint>

class IBuffer;

namespace SaveForm {

// A number as the buffer's data type `type` (eBuffer_*).
void WriteNumber(IBuffer* buffer, int type, double value);
void WriteS32(IBuffer* buffer, int32_t v);
// False when fewer bytes than the type's size remain.
bool ReadNumber(IBuffer* buffer, int type, double* out);
bool ReadS32(IBuffer* buffer, int32_t* out);
// Bytes left to read after the next aligned position; wrap buffers never end.
int64_t Remaining(IBuffer* buffer);
// Whether a whole NUL-terminated text lies ahead (a cut-off one does not).
bool TextFollows(IBuffer* buffer);
// A count of items that each take at least minBytes, checked against the
// buffer and a limit.
bool ReadCount(IBuffer* buffer, int64_t limit, int64_t minBytes, int32_t* out);

}  // namespace SaveForm
