// Environment variables and the "#" line breaks of message texts. Results
// that are texts are new MemoryManager blocks, freed by the caller with
// MEM_FREE.
#pragma once

// The variable's value, or null when it is not set.
char* Support_GetEnvironmentVariable(const char* name);

// Rewrites the text in place: "#" becomes a carriage return, and a "\"
// directly before a "#" is replaced by the "#" itself. Returns the number of
// characters of the result; 0 for null.
int Support_HashToNewline(char* text);
