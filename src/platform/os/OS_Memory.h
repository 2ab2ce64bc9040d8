// Making memory resident ahead of its use.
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
