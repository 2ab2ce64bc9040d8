// Loading a stream's contents from a file in the save or bundle area.
#include "foundation/Stream.h"

// The file areas are not linked in yet: the stream keeps its data.
void CStream::LoadFromFile(const char* name, int64_t offset) {}
