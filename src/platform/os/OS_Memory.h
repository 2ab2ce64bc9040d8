// Making memory resident ahead of its use.
#pragma once

#include <cstddef>

// Makes the pages under [p, p + bytes) resident and writable in one call to
// the kernel, where touching them one by one would take a page fault for
// each. The contents do not change. Where the kernel cannot, nothing happens
// and the pages come in on first touch as usual.
void OS_PrefaultWrite(void* p, size_t bytes);
