// TCP sockets over POSIX with events delivered as window messages.
//
// Readiness: each socket that connects, listens or was accepted has a
// multishot poll on an io_uring. The kernel writes a completion (the socket
// and its poll mask) into the ring's shared memory whenever the socket's
// state changes, so a look at the ring's tail tells what changed without a
// system call. Where the kernel refuses the ring, an edge-triggered epoll set
// does the same with one epoll_wait per look. The edges update what is known
// of each socket (data may wait, room to send, hang-up, error); the layer's
// own calls update it too (a receive that found nothing knows the socket is
// empty), and the events are made from that knowledge.
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/testing.h"

namespace plat {
namespace {

constexpr int kMaxSockets = 64;  // one bit each in the used-record mask
// Read ahead per socket: a burst of small chunks, or a header with the
// payload after it, arrives in one receive.
constexpr int kReadAheadSize = 128 << 10;
constexpr int kEpollBatch = 64;
constexpr unsigned kRingEntries = 4;
constexpr unsigned kRingCompletions = 256;
constexpr int kMaxReceiveParts = 2;
// At most this much of a peek's landing place is used, so that what comes
// after it and what is given back both fit the read-ahead block.
constexpr int kMaxLanding = kReadAheadSize / 2;
constexpr int kMaxSendParts = 4;
constexpr int kJoinedSendSize = 512;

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
  bool watched;  // its changes are reported
  // What is known of the kernel's side, from its edges and our own calls.
  bool mayRead;    // bytes (listening: connections) may wait
  bool writable;   // room to send, as last heard
  bool hangUp;     // the peer has closed or the connection is over
  bool errorSeen;  // the connection failed or was reset
  // Event bookkeeping. readProgress: bytes arrived or were taken since the
  // last read event, which the next one needs.
  bool readPending;
  bool readProgress;
  bool writeArmed;
  bool acceptPending;
  bool closeTold;
  // Read-ahead bytes not yet handed out: ahead[aheadStart, aheadEnd). The
  // block (kReadAheadSize) is made at the first receive and kept.
  uint8_t* ahead;
  int aheadStart, aheadEnd;
  bool aheadEof;    // the kernel said end of stream
  int aheadError;   // an error held back until the read-ahead bytes are out
};

// The io_uring whose polls report the sockets' changes.
struct ChangeRing {
  int fd = -1;
  void* rings = nullptr;
  size_t ringsSize = 0;
  void* cqRings = nullptr;  // the same as `rings` where the kernel maps both at once
  size_t cqRingsSize = 0;
  io_uring_sqe* sqes = nullptr;
  size_t sqesSize = 0;
  unsigned* sqTail = nullptr;
  unsigned* sqMask = nullptr;
  unsigned* sqArray = nullptr;
  unsigned* sqFlags = nullptr;
  unsigned* cqHead = nullptr;
  unsigned* cqTail = nullptr;
  unsigned* cqMask = nullptr;
  io_uring_cqe* cqes = nullptr;
};

// The socket layer: its records, the epoll set and the change ring, and
// what the event scan knows. Reset, once its descriptors are closed, when
// the last user stops the layer and by ResetSockets.
struct SocketLayerState {
  SocketRecord sockets[kMaxSockets];
  uint64_t usedRecords = 0;  // bit i: sockets[i] is in use
  int startCount = 0;
  int epoll = -1;
  ChangeRing ring;
  // Bit i: something may have made an event of sockets[i] due since the
  // last look found none there. Looks visit only these records.
  uint64_t dueRecords = 0;

  // Survive a reset: a handle is never given twice, the last error stays
  // readable, the scan keeps its turn and tests count calls across starts.
  uint64_t serial = 0;
  int lastError = 0;
  int scanStart = 0;
  uint64_t systemCalls = 0;

  void Reset() {
    for (auto& r : sockets) r = {};
    usedRecords = 0;
    startCount = 0;
    epoll = -1;
    ring = {};
    dueRecords = 0;
  }
};

SocketLayerState g_net;

struct FakeHost {
  std::string name;
  HostAddress address;
};

// The tests' settings (see testing_net.h); reset by ResetSockets.
struct SocketControls {
  bool fakeHosts = false;
  std::vector<FakeHost> fakeHostTable;
  std::string fakeHostName;
  uint16_t grantedVersion = 0;
  int bufferSize = 0;

  void Reset() { *this = SocketControls{}; }
};

SocketControls g_netControls;

int IndexOf(const SocketRecord& r) { return static_cast<int>(&r - g_net.sockets); }

uint64_t BitOf(const SocketRecord& r) { return uint64_t{1} << IndexOf(r); }

// Something changed that may make an event of this socket due.
void MarkDue(const SocketRecord& r) { g_net.dueRecords |= BitOf(r); }

SocketRecord* Find(Socket socket) {
  if (socket == 0) return nullptr;
  SocketRecord& r = g_net.sockets[(socket - 1) % kMaxSockets];
  return r.used && r.handle == socket ? &r : nullptr;
}

bool Fail(int error) {
  g_net.lastError = error;
  return false;
}

int ErrorOf(int error) { return (error == EAGAIN || error == EINPROGRESS) ? kSocketWouldBlock : error; }

// ---- the change ring ---------------------------------------------------------------

void CloseRing() {
  if (g_net.ring.sqes) munmap(g_net.ring.sqes, g_net.ring.sqesSize);
  if (g_net.ring.cqRings && g_net.ring.cqRings != g_net.ring.rings) {
    munmap(g_net.ring.cqRings, g_net.ring.cqRingsSize);
  }
  if (g_net.ring.rings) munmap(g_net.ring.rings, g_net.ring.ringsSize);
  if (g_net.ring.fd >= 0) close(g_net.ring.fd);
  g_net.ring = {};
}

// Submits one request at once. False when the ring did not take it.
bool SubmitToRing(uint8_t opcode, int fd, uint64_t target, uint64_t userData) {
  unsigned tail = *g_net.ring.sqTail;
  unsigned index = tail & *g_net.ring.sqMask;
  io_uring_sqe* e = &g_net.ring.sqes[index];
  std::memset(e, 0, sizeof *e);
  e->opcode = opcode;
  e->fd = fd;
  e->addr = target;
  e->user_data = userData;
  if (opcode == IORING_OP_POLL_ADD) {
    e->poll32_events = POLLIN | POLLOUT | POLLRDHUP;
    e->len = IORING_POLL_ADD_MULTI;
  }
  g_net.ring.sqArray[index] = index;
  __atomic_store_n(g_net.ring.sqTail, tail + 1, __ATOMIC_RELEASE);
  ++g_net.systemCalls;
  return syscall(__NR_io_uring_enter, g_net.ring.fd, 1, 0, 0, nullptr, 0) == 1;
}

void OpenRing() {
  if (ShouldFail(Fault::NetNotify)) return;
  io_uring_params p{};
  p.flags = IORING_SETUP_CQSIZE;
  p.cq_entries = kRingCompletions;
  int fd = static_cast<int>(syscall(__NR_io_uring_setup, kRingEntries, &p));
  if (fd < 0) return;
  g_net.ring.fd = fd;
  if (!(p.features & IORING_FEAT_NODROP)) return CloseRing();
  size_t sqSize = p.sq_off.array + p.sq_entries * sizeof(unsigned);
  size_t cqSize = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
  bool single = (p.features & IORING_FEAT_SINGLE_MMAP) != 0;
  if (single) sqSize = cqSize = sqSize > cqSize ? sqSize : cqSize;
  void* rings = mmap(nullptr, sqSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                     IORING_OFF_SQ_RING);
  if (rings == MAP_FAILED) return CloseRing();
  g_net.ring.rings = rings;
  g_net.ring.ringsSize = sqSize;
  void* cqRings = rings;
  if (!single) {
    cqRings = mmap(nullptr, cqSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                   IORING_OFF_CQ_RING);
    if (cqRings == MAP_FAILED) return CloseRing();
  }
  g_net.ring.cqRings = cqRings;
  g_net.ring.cqRingsSize = cqSize;
  size_t sqesSize = p.sq_entries * sizeof(io_uring_sqe);
  void* sqes = mmap(nullptr, sqesSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                    IORING_OFF_SQES);
  if (sqes == MAP_FAILED) return CloseRing();
  g_net.ring.sqes = static_cast<io_uring_sqe*>(sqes);
  g_net.ring.sqesSize = sqesSize;
  auto* sq = static_cast<uint8_t*>(rings);
  auto* cq = static_cast<uint8_t*>(cqRings);
  g_net.ring.sqTail = reinterpret_cast<unsigned*>(sq + p.sq_off.tail);
  g_net.ring.sqMask = reinterpret_cast<unsigned*>(sq + p.sq_off.ring_mask);
  g_net.ring.sqArray = reinterpret_cast<unsigned*>(sq + p.sq_off.array);
  g_net.ring.sqFlags = reinterpret_cast<unsigned*>(sq + p.sq_off.flags);
  g_net.ring.cqHead = reinterpret_cast<unsigned*>(cq + p.cq_off.head);
  g_net.ring.cqTail = reinterpret_cast<unsigned*>(cq + p.cq_off.tail);
  g_net.ring.cqMask = reinterpret_cast<unsigned*>(cq + p.cq_off.ring_mask);
  g_net.ring.cqes = reinterpret_cast<io_uring_cqe*>(cq + p.cq_off.cqes);
}

// ---- knowledge of the sockets ----------------------------------------------------------

void ApplyEdge(SocketRecord& r, uint32_t e) {
  if (e & EPOLLIN) {
    r.mayRead = true;
    r.readProgress = true;
  }
  if (e & EPOLLOUT) r.writable = true;
  if (e & (EPOLLRDHUP | EPOLLHUP)) {
    r.hangUp = true;
    r.mayRead = true;  // the end of the stream is there to read
  }
  if (e & EPOLLERR) r.errorSeen = true;
  MarkDue(r);
}

bool WatchByEpoll(const SocketRecord& r) {
  epoll_event e{};
  e.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
  e.data.u64 = r.handle;
  return epoll_ctl(g_net.epoll, EPOLL_CTL_ADD, r.fd, &e) == 0;
}

// The ring failed us: the epoll set takes over every socket watched. Each
// poll is removed first, since it holds its socket open.
void LeaveRing() {
  for (auto& r : g_net.sockets) {
    if (r.used && r.watched) SubmitToRing(IORING_OP_POLL_REMOVE, -1, r.handle, 0);
  }
  CloseRing();
  for (auto& r : g_net.sockets) {
    if (r.used && r.watched) WatchByEpoll(r);
  }
}

// From now on the socket's changes are reported (and what it shows now).
bool Watch(SocketRecord& r) {
  if (r.watched) return true;
  if (g_net.ring.fd >= 0 &&
      (ShouldFail(Fault::NetNotify) || !SubmitToRing(IORING_OP_POLL_ADD, r.fd, 0, r.handle))) {
    LeaveRing();
  }
  if (g_net.ring.fd < 0 && !WatchByEpoll(r)) return false;
  r.watched = true;
  return true;
}

// Before the descriptor is closed: the ring's poll holds the socket open.
void Unwatch(SocketRecord& r) {
  bool watched = r.watched;
  r.watched = false;
  // A ring that cannot take the removal is left: closing it ends every poll.
  if (watched && g_net.ring.fd >= 0 && !SubmitToRing(IORING_OP_POLL_REMOVE, -1, r.handle, 0)) {
    LeaveRing();
  }
}

void TakeRingCompletions() {
  unsigned head = *g_net.ring.cqHead;
  unsigned tail = __atomic_load_n(g_net.ring.cqTail, __ATOMIC_ACQUIRE);
  if (__atomic_load_n(g_net.ring.sqFlags, __ATOMIC_RELAXED) & IORING_SQ_CQ_OVERFLOW) {
    ++g_net.systemCalls;
    syscall(__NR_io_uring_enter, g_net.ring.fd, 0, 0, IORING_ENTER_GETEVENTS, nullptr, 0);
    tail = __atomic_load_n(g_net.ring.cqTail, __ATOMIC_ACQUIRE);
  }
  if (head == tail) return;  // nothing changed
  SocketRecord* ended[kRingCompletions];
  int endedCount = 0;
  bool refused = false;
  for (; head != tail; ++head) {
    const io_uring_cqe& c = g_net.ring.cqes[head & *g_net.ring.cqMask];
    SocketRecord* r = Find(static_cast<Socket>(c.user_data));
    if (r == nullptr || !r->watched) continue;  // a closed socket's, or a removal's own
    if (c.res > 0) ApplyEdge(*r, static_cast<uint32_t>(c.res));
    if (!(c.flags & IORING_CQE_F_MORE)) {
      // The kernel ended the poll (completions overflowed): ask again.
      if (c.res < 0 && c.res != -ECANCELED) refused = true;
      if (endedCount < static_cast<int>(kRingCompletions)) ended[endedCount++] = r;
    }
  }
  __atomic_store_n(g_net.ring.cqHead, tail, __ATOMIC_RELEASE);
  if (refused) return LeaveRing();
  for (int i = 0; i < endedCount && g_net.ring.fd >= 0; ++i) {
    ended[i]->watched = false;
    Watch(*ended[i]);
  }
}

void TakeEpollEdges() {
  epoll_event batch[kEpollBatch];
  int n;
  do {
    ++g_net.systemCalls;
    n = epoll_wait(g_net.epoll, batch, kEpollBatch, 0);
    for (int i = 0; i < n; ++i) {
      if (SocketRecord* r = Find(static_cast<Socket>(batch[i].data.u64))) {
        ApplyEdge(*r, batch[i].events);
      }
    }
  } while (n == kEpollBatch);
}

// A completion waits in the ring, or the kernel holds some back. Looked at
// before anything else on every refresh: most looks find nothing new.
bool RingHasNews() {
  return *g_net.ring.cqHead != __atomic_load_n(g_net.ring.cqTail, __ATOMIC_ACQUIRE) ||
         (__atomic_load_n(g_net.ring.sqFlags, __ATOMIC_RELAXED) & IORING_SQ_CQ_OVERFLOW) != 0;
}

// Brings what is known of the sockets up to date.
void Refresh() {
  if (g_net.ring.fd >= 0) {
    if (RingHasNews()) TakeRingCompletions();
  } else if (g_net.epoll >= 0) {
    TakeEpollEdges();
  }
}

void ForgetEventState(SocketRecord& r) {
  r.readPending = false;
  r.readProgress = true;  // data waiting now is told again
  r.acceptPending = false;
  r.writeArmed = r.connected;
  MarkDue(r);
}

int SocketError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  ++g_net.systemCalls;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

bool ConnectionWaits(int fd) {
  pollfd p{fd, POLLIN, 0};
  ++g_net.systemCalls;
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

int AheadCount(const SocketRecord& r) { return r.aheadEnd - r.aheadStart; }

// The kernel's side is known to hold nothing: the last receive found it
// empty and no edge has come since.
bool KernelKnownEmpty(SocketRecord& r) {
  if (r.mayRead || r.hangUp || r.errorSeen) return false;
  Refresh();
  return !(r.mayRead || r.hangUp || r.errorSeen);
}

// The next event of one socket, if one is due.
bool NextEvent(SocketRecord& r, uint32_t* event, int* error) {
  *error = 0;
  if (r.connecting) {
    if (!(r.writable || r.hangUp || r.errorSeen)) return false;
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
    if ((r.events & kSocketEventAccept) && r.mayRead && !r.acceptPending) {
      // The edge may be older than the last accept: ask.
      if (!ConnectionWaits(r.fd)) {
        r.mayRead = false;
        return false;
      }
      r.acceptPending = true;
      *event = kSocketEventAccept;
      return true;
    }
    return false;
  }
  if (!r.connected) return false;

  bool dataMayWait = AheadCount(r) > 0 || (r.mayRead && !r.errorSeen && !r.aheadEof);
  if ((r.events & kSocketEventRead) && dataMayWait && !r.readPending && r.readProgress) {
    r.readPending = true;
    r.readProgress = false;
    *event = kSocketEventRead;
    return true;
  }
  if ((r.events & kSocketEventWrite) && r.writeArmed && r.writable && !r.errorSeen) {
    r.writeArmed = false;
    *event = kSocketEventWrite;
    return true;
  }
  if ((r.events & kSocketEventClose) && !r.closeTold) {
    if (r.errorSeen) {
      *error = SocketError(r.fd);
      r.closeTold = true;
      *event = kSocketEventClose;
      return true;
    }
    // A graceful close is told once the data before it has been read, or
    // when the reader leaves what waits untouched (a cut-off message).
    bool drained = AheadCount(r) == 0 && (r.aheadEof || !r.mayRead);
    if (r.hangUp && (drained || !r.readPending)) {
      r.closeTold = true;
      *event = kSocketEventClose;
      return true;
    }
  }
  return false;
}

// The first due event of the records marked due, in the scan's turn.
[[gnu::noinline]] bool ScanForEvent(WindowHandle window, uint64_t due, Message* out) {
  // The records from the scan start on, then those before it.
  uint64_t after = due & (~uint64_t{0} << g_net.scanStart);
  uint64_t order[2] = {after, due & ~after};
  for (uint64_t bits : order) {
    for (; bits != 0; bits &= bits - 1) {
      int i = __builtin_ctzll(bits);
      SocketRecord& r = g_net.sockets[i];
      if (r.window != window && r.events != 0 && !r.failed && r.window != nullptr) {
        continue;  // another window's look takes it
      }
      uint32_t event = 0;
      int error = 0;
      if (r.events == 0 || r.failed || r.window == nullptr || !NextEvent(r, &event, &error)) {
        // Nothing is due here until something changes again.
        g_net.dueRecords &= ~(uint64_t{1} << i);
        continue;
      }
      g_net.scanStart = (i + 1) % kMaxSockets;  // the others come first next time
      *out = {window, r.message, r.handle,
              static_cast<intptr_t>((static_cast<uint32_t>(error & 0xFFFF) << 16) | event)};
      return true;
    }
  }
  return false;
}

// Asked on every look at the socket window's messages, mostly when nothing
// has changed: that answer costs a glance at the ring and one mask.
bool TakeSocketEvent(WindowHandle window, Message* out) {
  Refresh();
  uint64_t due = g_net.dueRecords & g_net.usedRecords;
  return due != 0 && ScanForEvent(window, due, out);
}

// ---- records ---------------------------------------------------------------------------

void FillAddress(sockaddr_in* sa, const uint8_t* address, int port) {
  std::memset(sa, 0, sizeof *sa);
  sa->sin_family = AF_INET;
  sa->sin_port = htons(static_cast<uint16_t>(port));
  std::memcpy(&sa->sin_addr, address, 4);
}

// A record for a new descriptor; null (the descriptor closed) when there is
// no room.
SocketRecord* AddRecord(int fd) {
  for (int i = 0; i < kMaxSockets; ++i) {
    SocketRecord& r = g_net.sockets[i];
    if (r.used) continue;
    r = {};
    r.used = true;
    r.fd = fd;
    r.handle = static_cast<Socket>(++g_net.serial * kMaxSockets + static_cast<uint64_t>(i) + 1);
    g_net.usedRecords |= BitOf(r);
    return &r;
  }
  close(fd);
  return nullptr;
}

void CloseRecord(SocketRecord& r) {
  Unwatch(r);
  std::free(r.ahead);
  close(r.fd);  // leaves the epoll set with it
  g_net.usedRecords &= ~BitOf(r);
  g_net.dueRecords &= ~BitOf(r);
  r = {};
}

void CloseAll() {
  for (auto& r : g_net.sockets) {
    if (r.used) CloseRecord(r);
  }
  CloseRing();
  if (g_net.epoll >= 0) close(g_net.epoll);
  g_net.Reset();
}

// ---- receiving ---------------------------------------------------------------------------

bool HaveReadAhead(SocketRecord& r) {
  if (r.ahead == nullptr) r.ahead = static_cast<uint8_t*>(std::malloc(kReadAheadSize));
  return r.ahead != nullptr || Fail(ENOBUFS);
}

// One receive into the vectors, open to the receive failure point: the
// bytes, 0 at the end of the stream (remembered), or -1.
ssize_t ReceiveVectors(SocketRecord& r, iovec* iov, int count) {
  msghdr m{};
  m.msg_iov = iov;
  m.msg_iovlen = static_cast<size_t>(count);
  if (ShouldFail(Fault::NetReceive)) return Fail(ECONNRESET), -1;
  ++g_net.systemCalls;
  const ssize_t got = recvmsg(r.fd, &m, 0);
  if (got < 0) {
    int error = ErrorOf(errno);
    if (error == kSocketWouldBlock) r.mayRead = false;
    return Fail(error), -1;
  }
  if (got == 0) {
    r.aheadEof = true;
    r.mayRead = false;
  }
  return got;
}

// Reads what the kernel has into the read-ahead buffer. The bytes read, 0 at
// the end of the stream, -1 with the error in g_net.lastError.
int ReadAhead(SocketRecord& r) {
  if (!HaveReadAhead(r)) return -1;
  uint8_t* ahead = r.ahead;
  if (r.aheadStart > 0) {
    std::memmove(ahead, ahead + r.aheadStart, static_cast<size_t>(AheadCount(r)));
    r.aheadEnd -= r.aheadStart;
    r.aheadStart = 0;
  }
  int room = kReadAheadSize - r.aheadEnd;
  iovec into{ahead + r.aheadEnd, static_cast<size_t>(room)};
  const ssize_t got = ReceiveVectors(r, &into, 1);
  if (got <= 0) return static_cast<int>(got);
  r.aheadEnd += static_cast<int>(got);
  if (got < room) r.mayRead = false;  // a short read emptied the kernel's side
  return static_cast<int>(got);
}

// Copies read-ahead bytes into the parts, and takes them unless peeking.
int TakeAhead(SocketRecord& r, const ReceivePart* parts, int count, bool peek) {
  int left = AheadCount(r);
  if (left == 0) return 0;
  const uint8_t* from = r.ahead + r.aheadStart;
  int n = 0;
  for (int i = 0; i < count && left > 0; ++i) {
    int k = parts[i].size < left ? parts[i].size : left;
    if (k > 0) std::memcpy(parts[i].data, from + n, static_cast<size_t>(k));
    n += k;
    left -= k;
  }
  if (!peek) {
    r.aheadStart += n;
    if (r.aheadStart == r.aheadEnd) r.aheadStart = r.aheadEnd = 0;
  }
  return n;
}

// A receive may make an event due: a read event once bytes were taken, or
// the reader has answered the last one, while more may wait; a close that
// waited for the reader.
void NoteReceive(SocketRecord& r, bool wasPending, bool took) {
  if (took) r.readProgress = true;
  if ((wasPending || took) && (AheadCount(r) > 0 || r.mayRead || r.hangUp || r.errorSeen)) {
    MarkDue(r);
  }
}

// The result of a receive that took nothing: the end of the stream, the
// held-back error, or `error`.
int NothingTaken(SocketRecord& r, int error) {
  if (r.aheadEof) return 0;
  if (r.aheadError) {
    error = r.aheadError;
    r.aheadError = 0;
  }
  return Fail(error), -1;
}

// Takes the rest of the parts (after `taken` bytes) straight from the
// kernel, and whatever more it has into the empty read-ahead buffer, in one
// call. The bytes that went to the parts, 0 at the end of the stream, -1.
int ReceiveScattered(SocketRecord& r, const ReceivePart* parts, int count, int taken) {
  iovec iov[kMaxReceiveParts + 1];
  int used = 0;
  int64_t wanted = 0;
  int skip = taken;
  for (int i = 0; i < count; ++i) {
    int k = parts[i].size;
    if (skip >= k) {
      skip -= k;
      continue;
    }
    iov[used++] = {static_cast<uint8_t*>(parts[i].data) + skip, static_cast<size_t>(k - skip)};
    wanted += k - skip;
    skip = 0;
  }
  if (!HaveReadAhead(r)) return -1;
  iov[used++] = {r.ahead, static_cast<size_t>(kReadAheadSize)};
  const ssize_t got = ReceiveVectors(r, iov, used);
  if (got <= 0) return static_cast<int>(got);
  if (got < wanted + kReadAheadSize) r.mayRead = false;  // a short read emptied the kernel's side
  if (got <= wanted) return static_cast<int>(got);
  r.aheadStart = 0;
  r.aheadEnd = static_cast<int>(got - wanted);
  return static_cast<int>(wanted);
}

int Receive(SocketRecord& r, const ReceivePart* parts, int count, bool peek) {
  int64_t size = 0;
  for (int i = 0; i < count; ++i) size += parts[i].size;
  int taken = TakeAhead(r, parts, count, peek);
  if (taken == size || r.aheadEof || r.aheadError || AheadCount(r) == kReadAheadSize ||
      (r.connected && KernelKnownEmpty(r))) {
    return taken > 0 || size == 0 ? taken : NothingTaken(r, kSocketWouldBlock);
  }
  int got;
  if (peek) {
    got = ReadAhead(r);
    if (got > 0) return TakeAhead(r, parts, count, true);  // from the start again
  } else {
    got = ReceiveScattered(r, parts, count, taken);  // the read-ahead is empty now
    if (got > 0) return taken + got;
  }
  if (taken > 0) {
    // Give what there is; an error waits for the next receive.
    if (got < 0 && g_net.lastError != kSocketWouldBlock) r.aheadError = g_net.lastError;
    return taken;
  }
  return got == 0 ? 0 : NothingTaken(r, g_net.lastError);
}

// A peek at `size` bytes with nothing read ahead: one receive puts them in
// the read-ahead block, what follows them into the landing parts (taken),
// and anything after that into the read-ahead again. The block is laid out
// [room for what is given back][the peeked bytes][the rest], so bytes given
// back go in front of the rest without moving it.
int PeekWithLanding(SocketRecord& r, uint8_t* out, int size, const ReceivePart* landing, int count,
                    int* landed) {
  if (!HaveReadAhead(r)) return -1;
  iovec iov[kMaxReceiveParts + 2];
  int used = 0;
  int room = 0;
  for (int i = 0; i < count && room < kMaxLanding; ++i) {
    int k = landing[i].size < kMaxLanding - room ? landing[i].size : kMaxLanding - room;
    if (k <= 0) continue;
    iov[1 + used++] = {landing[i].data, static_cast<size_t>(k)};
    room += k;
  }
  int front = room;  // where the peeked bytes go
  iov[0] = {r.ahead + front, static_cast<size_t>(size)};
  iov[1 + used] = {r.ahead + front + size, static_cast<size_t>(kReadAheadSize - front - size)};
  const ssize_t got = ReceiveVectors(r, iov, used + 2);
  if (got <= 0) return static_cast<int>(got);
  if (got < kReadAheadSize) r.mayRead = false;  // a short read emptied the kernel's side
  r.aheadStart = front;
  if (got <= size) {
    r.aheadEnd = front + static_cast<int>(got);  // not even the peeked bytes: nothing landed
  } else {
    *landed = got - size < room ? static_cast<int>(got - size) : room;
    r.aheadEnd = front + size + static_cast<int>(got - size - *landed);
  }
  ReceivePart part{out, size};
  return TakeAhead(r, &part, 1, true);
}

// A receive into parts already checked.
int ReceiveRecord(SocketRecord& r, const ReceivePart* parts, int count, bool peek) {
  bool wasPending = r.readPending;
  r.readPending = false;
  int got = Receive(r, parts, count, peek);
  NoteReceive(r, wasPending, got > 0 && !peek);
  return got;
}

int ReceiveInto(Socket socket, const ReceivePart* parts, int count, bool peek) {
  SocketRecord* r = Find(socket);
  if (r == nullptr) return Fail(ENOTSOCK), -1;
  if (count < 0 || count > kMaxReceiveParts) return Fail(EINVAL), -1;
  int64_t size = 0;
  for (int i = 0; i < count; ++i) {
    if (parts[i].size < 0) return Fail(EINVAL), -1;
    size += parts[i].size;
  }
  if (size > 0x7FFFFFFF) return Fail(EINVAL), -1;
  return ReceiveRecord(*r, parts, count, peek);
}

}  // namespace

bool StartSockets(uint16_t wanted, uint16_t* granted) {
  if (ShouldFail(Fault::NetStartup)) {
    g_net.lastError = ENETDOWN;
    return false;
  }
  if (g_net.startCount == 0) {
    g_net.epoll = epoll_create1(EPOLL_CLOEXEC);
    if (g_net.epoll < 0) {
      g_net.lastError = errno;
      return false;
    }
    OpenRing();
    SetMessageSource(TakeSocketEvent);
  }
  *granted = g_netControls.grantedVersion ? g_netControls.grantedVersion : wanted;
  ++g_net.startCount;
  return true;
}

void StopSockets() {
  if (g_net.startCount == 0 || --g_net.startCount > 0) return;
  CloseAll();
  SetMessageSource(nullptr);
}

int GetLastSocketError() { return g_net.lastError; }

bool GetLocalHostName(char* out, int size) {
  if (size <= 0) return false;
  if (g_netControls.fakeHosts) {
    if (g_netControls.fakeHostName.empty()) return Fail(EINVAL);
    std::snprintf(out, static_cast<size_t>(size), "%s", g_netControls.fakeHostName.c_str());
    return true;
  }
  if (gethostname(out, static_cast<size_t>(size)) != 0) return Fail(errno);
  out[size - 1] = '\0';
  return true;
}

bool LookupHostName(const char* name, HostAddress* out) {
  if (name == nullptr) return Fail(EINVAL);
  if (g_netControls.fakeHosts) {
    for (const auto& h : g_netControls.fakeHostTable) {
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
  if (g_net.startCount == 0 || ShouldFail(Fault::NetSocket)) return Fail(ENETDOWN), 0;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return Fail(errno), 0;
  if (g_netControls.bufferSize > 0) {
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &g_netControls.bufferSize, sizeof g_netControls.bufferSize);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &g_netControls.bufferSize, sizeof g_netControls.bufferSize);
  }
  SocketRecord* r = AddRecord(fd);
  if (r == nullptr) return Fail(EMFILE), 0;
  return r->handle;
}

bool SelectSocketEvents(Socket socket, WindowHandle window, uint32_t message, uint32_t events) {
  SocketRecord* r = Find(socket);
  if (r == nullptr) return Fail(ENOTSOCK);
  if (events != 0 && (ShouldFail(Fault::NetSelect) || !IsWindow(window))) return Fail(EINVAL);
  r->window = events ? window : nullptr;
  r->message = message;
  r->events = events;
  ForgetEventState(*r);
  return true;
}

bool ConnectSocket(Socket socket, const uint8_t* address, int port) {
  SocketRecord* r = Find(socket);
  if (r == nullptr) return Fail(ENOTSOCK);
  if (ShouldFail(Fault::NetConnect)) return Fail(ENETUNREACH);
  sockaddr_in sa;
  FillAddress(&sa, address, port);
  int result = connect(r->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  int error = result == 0 ? 0 : errno;
  if (result != 0 && error != EINPROGRESS) return Fail(ErrorOf(error));
  // Watched only now: an unconnected socket shows a hang-up.
  if (!Watch(*r)) return Fail(ENOBUFS);
  r->connecting = true;  // told through the event
  MarkDue(*r);
  return result == 0 ? true : Fail(kSocketWouldBlock);
}

bool BindSocket(Socket socket, const uint8_t* address, int port) {
  SocketRecord* r = Find(socket);
  if (r == nullptr) return Fail(ENOTSOCK);
  if (ShouldFail(Fault::NetBind)) return Fail(EADDRINUSE);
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
  if (ShouldFail(Fault::NetListen)) return Fail(EINVAL);
  if (listen(r->fd, backlog) != 0) return Fail(errno);
  if (!Watch(*r)) return Fail(ENOBUFS);
  r->listening = true;
  return true;
}

Socket AcceptSocket(Socket listener, uint8_t* peerAddress) {
  SocketRecord* l = Find(listener);
  if (l == nullptr) return Fail(ENOTSOCK), 0;
  l->acceptPending = false;
  MarkDue(*l);
  if (ShouldFail(Fault::NetAccept)) return Fail(ECONNABORTED), 0;
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  int fd = accept4(l->fd, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    int error = ErrorOf(errno);
    if (error == kSocketWouldBlock) l->mayRead = false;
    return Fail(error), 0;
  }
  WindowHandle window = l->window;
  uint32_t message = l->message, events = l->events;
  SocketRecord* r = AddRecord(fd);
  if (r == nullptr) return Fail(EMFILE), 0;
  if (!Watch(*r)) {
    CloseRecord(*r);
    return Fail(ENOBUFS), 0;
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
  if (size < 0) return Fail(EINVAL), -1;
  ReceivePart part{buffer, size};
  return ReceiveInto(socket, &part, 1, peek);
}

int ReceivePartsFromSocket(Socket socket, const ReceivePart* parts, int count) {
  return ReceiveInto(socket, parts, count, false);
}

int PeekFromSocket(Socket socket, void* buffer, int size, const ReceivePart* landing, int count,
                   int* landed) {
  *landed = 0;
  SocketRecord* r = Find(socket);
  if (r == nullptr) return Fail(ENOTSOCK), -1;
  if (size < 0 || size > kReadAheadSize - kMaxLanding || count < 0 || count > kMaxReceiveParts) {
    return Fail(EINVAL), -1;
  }
  for (int i = 0; i < count; ++i) {
    if (landing[i].size < 0) return Fail(EINVAL), -1;
  }
  // Bytes read ahead come first, and a stream that has ended or failed
  // answers for itself: then it is a plain peek.
  ReceivePart part{buffer, size};
  if (count == 0 || size == 0 || AheadCount(*r) > 0 || r->aheadEof || r->aheadError ||
      !r->connected) {
    return ReceiveRecord(*r, &part, 1, true);
  }
  if (KernelKnownEmpty(*r)) {
    // What the plain peek would find, without its bookkeeping: the reader
    // waits for a header on most looks.
    r->readPending = false;
    return Fail(kSocketWouldBlock), -1;
  }
  bool wasPending = r->readPending;
  r->readPending = false;
  int got = PeekWithLanding(*r, static_cast<uint8_t*>(buffer), size, landing, count, landed);
  NoteReceive(*r, wasPending, *landed > 0);
  if (got < 0) return NothingTaken(*r, g_net.lastError);
  return got;
}

bool UnreadToSocket(Socket socket, const ReceivePart* parts, int count) {
  SocketRecord* r = Find(socket);
  if (r == nullptr || count < 0 || count > kMaxReceiveParts + 1) return Fail(EINVAL);
  int64_t n = 0;
  for (int i = 0; i < count; ++i) n += parts[i].size > 0 ? parts[i].size : 0;
  if (n == 0) return true;
  if (!HaveReadAhead(*r) || AheadCount(*r) + n > kReadAheadSize) return Fail(ENOBUFS);
  if (r->aheadStart < n) {
    int to = static_cast<int>(n);
    std::memmove(r->ahead + to, r->ahead + r->aheadStart, static_cast<size_t>(AheadCount(*r)));
    r->aheadEnd = to + AheadCount(*r);
    r->aheadStart = to;
  }
  for (int i = count - 1; i >= 0; --i) {
    if (parts[i].size <= 0) continue;
    r->aheadStart -= parts[i].size;
    std::memcpy(r->ahead + r->aheadStart, parts[i].data, static_cast<size_t>(parts[i].size));
  }
  MarkDue(*r);
  return true;
}

int SendPartsToSocket(Socket socket, const SendPart* parts, int count) {
  SocketRecord* r = Find(socket);
  if (r == nullptr) return Fail(ENOTSOCK), -1;
  if (count < 0 || count > kMaxSendParts) return Fail(EINVAL), -1;
  iovec iov[kMaxSendParts];
  int64_t total = 0;
  int used = 0;
  for (int i = 0; i < count; ++i) {
    if (parts[i].size < 0) return Fail(EINVAL), -1;
    if (parts[i].size == 0) continue;
    iov[used++] = {const_cast<void*>(parts[i].data), static_cast<size_t>(parts[i].size)};
    total += parts[i].size;
  }
  if (total > 0x7FFFFFFF) return Fail(EINVAL), -1;
  if (ShouldFail(Fault::NetSend)) return Fail(EPIPE), -1;
  ssize_t sent;
  ++g_net.systemCalls;
  if (used > 1 && total <= kJoinedSendSize) {
    // Small parts are joined here: a plain send costs the kernel less.
    uint8_t joined[kJoinedSendSize];
    size_t at = 0;
    for (int i = 0; i < used; ++i) {
      std::memcpy(joined + at, iov[i].iov_base, iov[i].iov_len);
      at += iov[i].iov_len;
    }
    sent = send(r->fd, joined, at, MSG_NOSIGNAL);
  } else {
    msghdr m{};
    m.msg_iov = iov;
    m.msg_iovlen = static_cast<size_t>(used);
    sent = sendmsg(r->fd, &m, MSG_NOSIGNAL);
  }
  if (sent < 0) {
    int error = ErrorOf(errno);
    if (error == kSocketWouldBlock) {
      r->writeArmed = true;
      r->writable = false;
      MarkDue(*r);
    }
    return Fail(error), -1;
  }
  // Taken in part: the buffer is full, so say when there is room again.
  if (sent < total) {
    r->writeArmed = true;
    r->writable = false;
    MarkDue(*r);
  }
  return static_cast<int>(sent);
}

int SendToSocket(Socket socket, const void* data, int size) {
  if (size < 0) return Fail(EINVAL), -1;
  SendPart part{data, size};
  return SendPartsToSocket(socket, &part, 1);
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

void UseFakeHosts(bool on) { g_netControls.fakeHosts = on; }

void AddFakeHost(const char* name, int family, const uint8_t* address, int length) {
  FakeHost h{name, {}};
  h.address.family = family;
  h.address.length = length < 0 ? 0 : (length > 16 ? 16 : length);
  std::memcpy(h.address.bytes, address, static_cast<size_t>(h.address.length));
  g_netControls.fakeHostTable.push_back(h);
}

void SetFakeHostName(const char* name) { g_netControls.fakeHostName = name ? name : ""; }

void SetGrantedSocketVersion(uint16_t version) { g_netControls.grantedVersion = version; }

void SetSocketBufferSize(int bytes) { g_netControls.bufferSize = bytes; }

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
  for (const auto& r : g_net.sockets) n += r.used ? 1 : 0;
  return n;
}

bool SocketNotifyRingInUse() { return g_net.ring.fd >= 0; }

uint64_t SocketSystemCallCount() { return g_net.systemCalls; }

void ResetSockets() {
  if (g_net.startCount > 0) SetMessageSource(nullptr);
  CloseAll();
  g_netControls.Reset();
}

}  // namespace plat::test
