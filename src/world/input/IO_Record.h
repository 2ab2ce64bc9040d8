// One step of an input recording file: the current input state as 3034
// little-endian bytes, frames back to back with no header.
#pragma once

#include <cstddef>
#include <cstdint>

struct SInputState;

enum : int { IO_RECORD_FRAME_SIZE = 3034 };

void IO_RecordEncode(const SInputState& state, uint8_t* frame);
// Reads the fields the bytes cover (a short frame sets only those); the
// string is terminated whatever the frame holds.
void IO_RecordDecode(const uint8_t* frame, size_t size, SInputState* state);
