#pragma once
// Test controls of the socket layer.
#include <cstdint>

namespace plat::test {

// Name lookups answered only from a table of the test's (the system resolver
// may ask a name server, which tests must not). With the table in use, the
// machine's name is `SetFakeHostName`'s (empty: the name cannot be read).
void UseFakeHosts(bool on);
void AddFakeHost(const char* name, int family, const uint8_t* address, int length);
void SetFakeHostName(const char* name);
// The version StartSockets grants (0: the version asked for).
void SetGrantedSocketVersion(uint16_t version);
// Send and receive buffer sizes of sockets opened from now on (0: system's).
void SetSocketBufferSize(int bytes);
// The local port of a socket, or -1.
int GetSocketPort(uintptr_t socket);
// Sockets open in the layer.
int OpenSocketCount();
// Whether changes are learnt from the notification ring (else every look
// asks the kernel).
bool SocketNotifyRingInUse();
// System calls the layer has made to move bytes or learn of changes.
uint64_t SocketSystemCallCount();
// Closes every socket and forgets the settings above.
void ResetSockets();

}  // namespace plat::test
