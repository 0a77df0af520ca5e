// TCP sockets over POSIX with events delivered as window messages.
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/testing.h"

namespace plat {
namespace {

constexpr int kMaxSockets = 64;

struct SocketRecord {
  bool used;
  Socket handle;
  int fd;
  WindowHandle window;  // null: no events
  uint32_t message;
  uint32_t events;
  bool listening;
  bool connecting;
  bool connected;
  bool failed;  // the connect ended with an error: nothing more to tell
  // read: an event was made and no receive has happened since; the
  // stream positions (bytes taken, bytes arrived) when it was made.
  bool readPending;
  uint64_t consumed;
  uint64_t consumedAtEvent, arrivedAtEvent;
  bool writeArmed;
  bool acceptPending;
  bool closeTold;
};

SocketRecord g_sockets[kMaxSockets];
Socket g_nextHandle = 1;
int g_startCount = 0;
int g_lastError = 0;
int g_scanStart = 0;

// Test settings.
struct FakeHost {
  std::string name;
  HostAddress address;
};
bool g_fakeHosts = false;
std::vector<FakeHost> g_fakeHostTable;
std::string g_fakeHostName;
uint16_t g_grantedVersion = 0;
int g_bufferSize = 0;

SocketRecord* Find(Socket socket) {
  if (socket == 0) return nullptr;
  for (auto& r : g_sockets) {
    if (r.used && r.handle == socket) return &r;
  }
  return nullptr;
}

bool Fail(int error) {
  g_lastError = error;
  return false;
}

int ErrorOf(int error) { return (error == EAGAIN || error == EINPROGRESS) ? kSocketWouldBlock : error; }

void ForgetEventState(SocketRecord& r) {
  r.readPending = false;
  r.consumedAtEvent = r.consumed;
  r.arrivedAtEvent = ~uint64_t{0};  // data waiting now is told again
  r.acceptPending = false;
  r.writeArmed = r.connected;
}

int SocketError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// The next event of one socket under poll's result, if one is due.
bool NextEvent(SocketRecord& r, short revents, uint32_t* event, int* error) {
  *error = 0;
  if (r.connecting) {
    if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return false;
    r.connecting = false;
    *error = SocketError(r.fd);
    if (*error == 0) {
      r.connected = true;
      r.writeArmed = true;
    } else {
      r.failed = true;
    }
    *event = kSocketEventConnect;
    return (r.events & kSocketEventConnect) != 0;
  }
  if (r.failed) return false;
  if (r.listening) {
    if ((r.events & kSocketEventAccept) && (revents & POLLIN) && !r.acceptPending) {
      r.acceptPending = true;
      *event = kSocketEventAccept;
      return true;
    }
    return false;
  }
  if (!r.connected) return false;

  int waiting = 0;
  if ((revents & POLLIN) && ioctl(r.fd, FIONREAD, &waiting) != 0) waiting = 0;
  uint64_t arrived = r.consumed + static_cast<uint64_t>(waiting);
  bool progress = r.consumed != r.consumedAtEvent || arrived != r.arrivedAtEvent;
  if ((r.events & kSocketEventRead) && waiting > 0 && !r.readPending && progress) {
    r.readPending = true;
    r.consumedAtEvent = r.consumed;
    r.arrivedAtEvent = arrived;
    *event = kSocketEventRead;
    return true;
  }
  if ((r.events & kSocketEventWrite) && r.writeArmed && (revents & POLLOUT) &&
      !(revents & POLLERR)) {
    r.writeArmed = false;
    *event = kSocketEventWrite;
    return true;
  }
  if ((r.events & kSocketEventClose) && !r.closeTold) {
    if (revents & POLLERR) {
      *error = SocketError(r.fd);
      r.closeTold = true;
      *event = kSocketEventClose;
      return true;
    }
    // A graceful close is told once the data before it has been read, or
    // when the reader leaves what waits untouched (a cut-off message).
    if ((revents & (POLLRDHUP | POLLHUP)) && (waiting == 0 || !r.readPending)) {
      r.closeTold = true;
      *event = kSocketEventClose;
      return true;
    }
  }
  return false;
}

bool TakeSocketEvent(WindowHandle window, Message* out) {
  pollfd fds[kMaxSockets];
  int index[kMaxSockets];
  int n = 0;
  for (int k = 0; k < kMaxSockets; ++k) {
    int i = (g_scanStart + k) % kMaxSockets;
    SocketRecord& r = g_sockets[i];
    if (!r.used || r.window != window || r.events == 0 || r.failed) continue;
    fds[n] = {r.fd, static_cast<short>(POLLIN | POLLOUT | POLLRDHUP), 0};
    index[n++] = i;
  }
  if (n == 0 || poll(fds, static_cast<nfds_t>(n), 0) <= 0) return false;
  for (int k = 0; k < n; ++k) {
    if (fds[k].revents == 0) continue;
    SocketRecord& r = g_sockets[index[k]];
    uint32_t event = 0;
    int error = 0;
    if (!NextEvent(r, fds[k].revents, &event, &error)) continue;
    g_scanStart = (index[k] + 1) % kMaxSockets;  // the others come first next time
    *out = {window, r.message, r.handle,
            static_cast<intptr_t>((static_cast<uint32_t>(error & 0xFFFF) << 16) | event)};
    return true;
  }
  return false;
}

void FillAddress(sockaddr_in* sa, const uint8_t* address, int port) {
  std::memset(sa, 0, sizeof *sa);
  sa->sin_family = AF_INET;
  sa->sin_port = htons(static_cast<uint16_t>(port));
  std::memcpy(&sa->sin_addr, address, 4);
}

SocketRecord* AddRecord(int fd) {
  for (auto& r : g_sockets) {
    if (r.used) continue;
    r = {};
    r.used = true;
    r.fd = fd;
    r.handle = g_nextHandle++;
    if (g_nextHandle == 0) g_nextHandle = 1;
    return &r;
  }
  return nullptr;
}

void CloseRecord(SocketRecord& r) {
  close(r.fd);
  r = {};
}

}  // namespace

int StartSockets(uint16_t wanted, uint16_t* granted) {
  if (ShouldFail("net.startup")) {
    g_lastError = ENETDOWN;
    return g_lastError;
  }
  *granted = g_grantedVersion ? g_grantedVersion : wanted;
  if (g_startCount++ == 0) SetMessageSource(TakeSocketEvent);
  return 0;
}

void StopSockets() {
  if (g_startCount == 0 || --g_startCount > 0) return;
  for (auto& r : g_sockets) {
    if (r.used) CloseRecord(r);
  }
  SetMessageSource(nullptr);
}

int GetLastSocketError() { return g_lastError; }

bool GetLocalHostName(char* out, int size) {
  if (size <= 0) return false;
  if (ShouldFail("net.host_name")) return Fail(EINVAL);
  if (g_fakeHosts) {
    if (g_fakeHostName.empty()) return Fail(EINVAL);
    std::snprintf(out, static_cast<size_t>(size), "%s", g_fakeHostName.c_str());
    return true;
  }
  if (gethostname(out, static_cast<size_t>(size)) != 0) return Fail(errno);
  out[size - 1] = '\0';
  return true;
}

bool LookupHostName(const char* name, HostAddress* out) {
  if (name == nullptr || ShouldFail("net.lookup")) return Fail(EINVAL);
  if (g_fakeHosts) {
    for (const auto& h : g_fakeHostTable) {
      if (h.name == name) {
        *out = h.address;
        return true;
      }
    }
    return Fail(ENOENT);
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr) return Fail(ENOENT);
  bool found = false;
  for (addrinfo* a = list; a && !found; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
    *out = {};
    out->family = kAddressFamilyInet;
    out->length = 4;
    std::memcpy(out->bytes, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, 4);
    found = true;
  }
  freeaddrinfo(list);
  return found ? true : Fail(ENOENT);
}

Socket OpenStreamSocket() {
  if (g_startCount == 0 || ShouldFail("net.socket")) return Fail(ENETDOWN), 0;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return Fail(errno), 0;
  if (g_bufferSize > 0) {
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &g_bufferSize, sizeof g_bufferSize);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &g_bufferSize, sizeof g_bufferSize);
  }
  SocketRecord* r = AddRecord(fd);
  if (r == nullptr) {
    close(fd);
    return Fail(EMFILE), 0;
  }
  return r->handle;
}

bool SelectSocketEvents(Socket socket, WindowHandle window, uint32_t message, uint32_t events) {
  SocketRecord* r = Find(socket);
  if (r == nullptr) return Fail(ENOTSOCK);
  if (events != 0 && (ShouldFail("net.select") || !IsWindow(window))) return Fail(EINVAL);
  r->window = events ? window : nullptr;
  r->message = message;
  r->events = events;
  ForgetEventState(*r);
  return true;
}

bool ConnectSocket(Socket socket, const uint8_t* address, int port) {
  SocketRecord* r = Find(socket);
  if (r == nullptr) return Fail(ENOTSOCK);
  if (ShouldFail("net.connect")) return Fail(ENETUNREACH);
  sockaddr_in sa;
  FillAddress(&sa, address, port);
  int result = connect(r->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  int error = result == 0 ? 0 : errno;
  if (result == 0 || error == EINPROGRESS) r->connecting = true;  // told through the event
  return result == 0 ? true : Fail(ErrorOf(error));
}

bool BindSocket(Socket socket, const uint8_t* address, int port) {
  SocketRecord* r = Find(socket);
  if (r == nullptr) return Fail(ENOTSOCK);
  if (ShouldFail("net.bind")) return Fail(EADDRINUSE);
  int on = 1;
  setsockopt(r->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa;
  FillAddress(&sa, address, port);
  if (bind(r->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return Fail(errno);
  return true;
}

bool ListenSocket(Socket socket, int backlog) {
  SocketRecord* r = Find(socket);
  if (r == nullptr) return Fail(ENOTSOCK);
  if (ShouldFail("net.listen")) return Fail(EINVAL);
  if (listen(r->fd, backlog) != 0) return Fail(errno);
  r->listening = true;
  return true;
}

Socket AcceptSocket(Socket listener, uint8_t* peerAddress) {
  SocketRecord* l = Find(listener);
  if (l == nullptr) return Fail(ENOTSOCK), 0;
  l->acceptPending = false;
  if (ShouldFail("net.accept")) return Fail(ECONNABORTED), 0;
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  int fd = accept4(l->fd, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return Fail(ErrorOf(errno)), 0;
  WindowHandle window = l->window;
  uint32_t message = l->message, events = l->events;
  SocketRecord* r = AddRecord(fd);
  if (r == nullptr) {
    close(fd);
    return Fail(EMFILE), 0;
  }
  std::memcpy(peerAddress, &sa.sin_addr, 4);
  r->window = window;
  r->message = message;
  r->events = events;
  r->connected = true;
  ForgetEventState(*r);
  return r->handle;
}

int ReceiveFromSocket(Socket socket, void* buffer, int size, bool peek) {
  SocketRecord* r = Find(socket);
  if (r == nullptr || size < 0) return Fail(ENOTSOCK), -1;
  r->readPending = false;
  if (ShouldFail("net.receive")) return Fail(ECONNRESET), -1;
  ssize_t got = recv(r->fd, buffer, static_cast<size_t>(size), peek ? MSG_PEEK : 0);
  if (got < 0) return Fail(ErrorOf(errno)), -1;
  if (!peek) r->consumed += static_cast<uint64_t>(got);
  return static_cast<int>(got);
}

int SendToSocket(Socket socket, const void* data, int size) {
  SocketRecord* r = Find(socket);
  if (r == nullptr || size < 0) return Fail(ENOTSOCK), -1;
  if (ShouldFail("net.send")) return Fail(EPIPE), -1;
  ssize_t sent = send(r->fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
  if (sent < 0) {
    int error = ErrorOf(errno);
    if (error == kSocketWouldBlock) r->writeArmed = true;
    return Fail(error), -1;
  }
  // Taken in part: the buffer is full, so say when there is room again.
  if (sent < size) r->writeArmed = true;
  return static_cast<int>(sent);
}

void ShutdownSocket(Socket socket) {
  if (SocketRecord* r = Find(socket)) shutdown(r->fd, SHUT_RDWR);
}

void CloseSocket(Socket socket) {
  if (SocketRecord* r = Find(socket)) CloseRecord(*r);
}

}  // namespace plat

// ---- test controls ---------------------------------------------------------------
namespace plat::test {

void UseFakeHosts(bool on) { g_fakeHosts = on; }

void AddFakeHost(const char* name, int family, const uint8_t* address, int length) {
  FakeHost h{name, {}};
  h.address.family = family;
  h.address.length = length < 0 ? 0 : (length > 16 ? 16 : length);
  std::memcpy(h.address.bytes, address, static_cast<size_t>(h.address.length));
  g_fakeHostTable.push_back(h);
}

void SetFakeHostName(const char* name) { g_fakeHostName = name ? name : ""; }

void SetGrantedSocketVersion(uint16_t version) { g_grantedVersion = version; }

void SetSocketBufferSize(int bytes) { g_bufferSize = bytes; }

int GetSocketPort(uintptr_t socket) {
  SocketRecord* r = Find(socket);
  if (r == nullptr) return -1;
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  if (getsockname(r->fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) return -1;
  return ntohs(sa.sin_port);
}

int OpenSocketCount() {
  int n = 0;
  for (const auto& r : g_sockets) n += r.used ? 1 : 0;
  return n;
}

void ResetSockets() {
  for (auto& r : g_sockets) {
    if (r.used) CloseRecord(r);
  }
  if (g_startCount > 0) SetMessageSource(nullptr);
  g_startCount = 0;
  g_fakeHosts = false;
  g_fakeHostTable.clear();
  g_fakeHostName.clear();
  g_grantedVersion = 0;
  g_bufferSize = 0;
}

}  // namespace plat::test
