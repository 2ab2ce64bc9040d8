// Pages of memory from the kernel, making memory resident ahead of its use, and the C library heap's thresholds.
#pragma once

#include <cstddef>

// Makes the pages under [p, p + bytes) resident and writable in one call to
// the kernel, where touching them one by one would take a page fault for
// each. The contents do not change. Where the kernel cannot, nothing happens
// and the pages come in on first touch as usual.
void OS_PrefaultWrite(void* p, size_t bytes);

// Readies the calling thread's heap for an allocation of about `bytes` that
// someone else is about to make and write at once (a driver's storage, say):
// a block of that size is taken, made resident as above and given back, so
// the allocation that follows finds its pages there instead of faulting each
// in. Only a hint: where the heap hands out other memory, nothing is lost
// but the call.
void OS_ReadyHeapFor(size_t bytes);

// The size of a page of memory.
size_t OS_PageSize();

// A fresh private mapping of `bytes` (a whole number of pages) that reads
// zero, or nullptr when the kernel refuses it.
void* OS_MapPages(size_t bytes);

// Gives back a mapping of OS_MapPages (`bytes` as it was mapped).
void OS_UnmapPages(void* p, size_t bytes);

// Resizes a mapping from `oldBytes` to `newBytes` (whole pages), moving it
// where it must; pages added at its end read zero. nullptr when the kernel
// refuses it, and the old mapping is then unchanged.
void* OS_RemapPages(void* p, size_t oldBytes, size_t newBytes);

// Tunes the C library's heap: memory freed at its top is given back to the
// kernel only beyond `trimBytes`, and blocks up to `mapBytes` are served from
// the heap rather than from mappings of their own.
void OS_SetHeapThresholds(int trimBytes, int mapBytes);
