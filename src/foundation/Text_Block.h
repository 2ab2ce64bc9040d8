// Texts as memory-manager blocks.
#pragma once

#include <cstddef>
#include <string>

// A new MemoryManager block holding the bytes and a terminating NUL.
char* Text_NewBlock(const char* text, size_t length);
char* Text_NewBlock(const std::string& text);

// Joins the non-empty sources (up to ten, null allowed) into the destination
// block, growing it; a source may be the destination itself. Returns the
// (possibly moved) destination, or null when there was nothing to join.
char* Common_Concat(char* destination, const char* s1, const char* s2 = nullptr, const char* s3 = nullptr,
                    const char* s4 = nullptr, const char* s5 = nullptr, const char* s6 = nullptr,
                    const char* s7 = nullptr, const char* s8 = nullptr, const char* s9 = nullptr,
                    const char* s10 = nullptr);
