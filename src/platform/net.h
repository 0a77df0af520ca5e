#pragma once
// TCP sockets over POSIX, non-blocking, whose events arrive as window
// messages.
//
// A socket registered with SelectSocketEvents has its events delivered to a
// window as `message` (wParam the socket, lParam the event in the low word and
// an error code in the high word). The events are made when the window's
// messages are taken (a removing PeekMessage for that window), so an event of
// a socket that has been closed is never delivered. Each event re-arms the
// classic way:
// - read: once data waits; again after a receive, when data still waits and
//   something was taken or more arrived since (a receive that only peeked at
//   unchanged data does not ask again);
// - write: once the socket is connected (or registered while connected), then
//   after a send that would block or was taken only in part, when there is
//   room again;
// - accept: once a connection waits; again after each accept;
// - connect: once, when a connect ends, with its error code (0 on success);
// - close: once, when the peer has closed and the data that waits has been
//   read (or the reader stopped taking it), or at once on a reset.
//
// The layer keeps what the kernel last said about each socket and learns of
// changes from a notification ring that the kernel writes into shared
// memory, so taking messages when nothing changed, and receiving from a
// socket known to be empty, make no system call. Where the kernel refuses
// the ring, every look asks the kernel. Received bytes are read ahead into a
// small buffer per socket, so that a header and its payload come in one
// system call.
//
// Socket handles are never 0; every operation on 0 (or on a closed handle)
// does nothing and fails. Sends never raise SIGPIPE.
//
// Results: bool for success or failure; sockets come back as a handle (0 on
// failure), byte counts as values (-1 on failure). Which failure it was (the
// would-block the library branches on) is GetLastSocketError's code.
#include <cerrno>
#include <cstdint>

#include "platform/window.h"

namespace plat {

using Socket = uintptr_t;  // 0: no socket

enum : uint32_t {
  kSocketEventRead = 0x01,
  kSocketEventWrite = 0x02,
  kSocketEventAccept = 0x08,
  kSocketEventConnect = 0x10,
  kSocketEventClose = 0x20,
};

// Address families of a looked-up host.
enum : int { kAddressFamilyInet = 2, kAddressFamilyInet6 = 10 };

// The error of an operation that would have to wait.
inline constexpr int kSocketWouldBlock = EWOULDBLOCK;

struct HostAddress {
  int family;
  int length;  // bytes of `bytes` in use
  uint8_t bytes[16];
};

// Fault::NetStartup. Fault::NetNotify refuses the notification ring,
// here or when a socket is put on it later (every look then asks the
// kernel). Asks for a version (major in the low byte); the granted one comes
// back. On failure GetLastSocketError says why.
bool StartSockets(uint16_t wanted, uint16_t* granted);
// Ends one start; the last closes every socket still open.
void StopSockets();
// The error code of the last failing operation (errno values).
int GetLastSocketError();

// This machine's name.
bool GetLocalHostName(char* out, int size);
// The first address of a host name; false when unknown.
bool LookupHostName(const char* name, HostAddress* out);

// Fault::NetSocket. A TCP/IPv4 stream socket, or 0.
Socket OpenStreamSocket();
// Fault::NetSelect (for events other than none). Events 0 stops delivery.
// Fails for a window that does not exist.
bool SelectSocketEvents(Socket socket, WindowHandle window, uint32_t message, uint32_t events);
// Fault::NetConnect. address: four bytes, first octet first. A connect
// that goes on in the background fails with kSocketWouldBlock.
bool ConnectSocket(Socket socket, const uint8_t* address, int port);
// Fault::NetBind. Local addresses may be taken again at once.
bool BindSocket(Socket socket, const uint8_t* address, int port);
// Fault::NetListen.
bool ListenSocket(Socket socket, int backlog);
// Fault::NetAccept. The new socket (registered like the listening one) and
// the peer's address, or 0.
Socket AcceptSocket(Socket listener, uint8_t* peerAddress);
// Fault::NetReceive (asked only when the kernel is). Bytes received (0:
// the peer has closed), or -1.
int ReceiveFromSocket(Socket socket, void* buffer, int size, bool peek);
// Fault::NetReceive. Fills up to two parts one after the other in one
// receive: bytes received (counted across the parts; 0: the peer has
// closed), or -1.
struct ReceivePart {
  void* data;
  int size;
};
int ReceivePartsFromSocket(Socket socket, const ReceivePart* parts, int count);
// Fault::NetReceive. A peek at `size` bytes (at most 64 KiB), as
// ReceiveFromSocket with peek. When the kernel has to be asked, the bytes
// that follow those in the stream may go straight into `landing` (up to two
// parts, one after the other): they are taken, and *landed says how many.
// What the caller does not keep it gives back with UnreadToSocket.
int PeekFromSocket(Socket socket, void* buffer, int size, const ReceivePart* landing, int count,
                   int* landed);
// Puts bytes (up to three parts, in order) back in front of what is still
// to be received. False when there is no room for them.
bool UnreadToSocket(Socket socket, const ReceivePart* parts, int count);
// Fault::NetSend. Bytes taken, or -1.
int SendToSocket(Socket socket, const void* data, int size);
// Fault::NetSend. Up to four parts one after the other in one send: bytes
// taken (counted across the parts), or -1.
struct SendPart {
  const void* data;
  int size;
};
int SendPartsToSocket(Socket socket, const SendPart* parts, int count);
void ShutdownSocket(Socket socket);
void CloseSocket(Socket socket);

}  // namespace plat
