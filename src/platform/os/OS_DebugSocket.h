// The few TCP and UDP calls of the debugger link: a non-blocking listener,
// one accepted connection at a time, whole sends with a time limit, and a
// datagram to a named host. Kept apart from the game sockets.
#pragma once

#include <cstddef>
#include <string>

// Listens on address:port (IPv4 dotted text; "" is 127.0.0.1). The socket,
// or -1. Port 0 takes a free port (OS_DebugLocalPort tells which).
int OS_DebugListen(const char* address, int port);
int OS_DebugLocalPort(int socket);
// An accepted connection (non-blocking, no Nagle), or -1 when none waits;
// *peer receives the peer's dotted address.
int OS_DebugAccept(int listener, std::string* peer);
// Bytes read (>0), 0 when nothing waits, -1 when the peer closed or failed.
int OS_DebugReceive(int socket, void* buffer, size_t size);
// Sends every byte, waiting at most timeoutMs in all; false on failure.
bool OS_DebugSendAll(int socket, const void* data, size_t size, int timeoutMs);
void OS_DebugClose(int socket);
// A UDP socket for datagrams, or -1.
int OS_DebugUdpOpen();
// One datagram to host:port (a dotted address or a name); bytes sent or -1.
int OS_DebugUdpSendTo(int socket, const char* host, int port, const void* data, size_t size);
// Fills the buffer from the system's random source; false when it cannot.
bool OS_DebugRandom(void* buffer, size_t size);
