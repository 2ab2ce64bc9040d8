// Blocks for arrays that grow with the number of things in a game (one entry
// per instance, say) and may get large. A block of kLargeBlockBytes or more
// is a mapping of its own rather than a piece of the heap:
// - pages the array has not written yet take no memory, so the room an
//   array keeps for growing costs nothing until it is used;
// - growing moves the pages to a larger mapping instead of copying them;
// - freeing gives the memory back at once, where the heap would keep the
//   pages of a freed block for later (the memory manager lets it keep a lot).
// Smaller blocks come from the heap. New bytes read zero either way.
//
// The caller keeps each block's size and passes it back: the size decides
// where the block lives. Blocks are not the memory manager's (no header, not
// in its counts): free them only with LargeBlock_Free.
#pragma once

#include <cstddef>

constexpr size_t kLargeBlockBytes = size_t(64) << 10;

// A zero-filled block of `bytes` (null for 0).
void* LargeBlock_Alloc(size_t bytes);
// The block resized from oldBytes to newBytes, keeping its first
// min(oldBytes, newBytes) bytes; bytes past oldBytes read zero. A null block
// with oldBytes 0 is allocated; newBytes 0 frees it and answers null.
void* LargeBlock_Resize(void* block, size_t oldBytes, size_t newBytes);
// Frees a block of `bytes` (null is ignored).
void LargeBlock_Free(void* block, size_t bytes);
