// The debugger's requests and replies: the request header {0xBE11C0DE, 44,
// total size, command} and its payload; the reply header {0xBE11C0DE, total
// size, command} and its payload. Every count and length is checked against
// the bytes of the request before anything is answered or changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "debug/Debugger_Wire.h"

// Answers one whole request (its size word already checked) into *reply
// (left empty for requests without a reply). False when the request is
// damaged (a count or length past its bytes): the connection is then closed
// unanswered. Single requests are checked whole before they change anything.
bool ProcessDebugPacket(const uint8_t* packet, size_t size, CDebugWriter* reply);
