// Connection slots: connecting, listening, accepting, closing, and moving
// bytes as length-prefixed chunks through the rings or raw.
//
// Wire format of the length-prefixed mode: each chunk is a 4-byte
// little-endian payload length and the payload. A sender makes one chunk of
// everything queued when the chunk starts; the receiver joins the payloads
// into one byte stream.
#include <cstdio>
#include <cstring>

#include "net/net.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/system.h"

namespace {

constexpr int kDefaultPort = 10001;
constexpr int kDefaultConnectTimeout = 20000;
constexpr uint32_t kDrainPhaseMs = 1000;
constexpr int kListenBacklog = 5;
constexpr uint32_t kConnectEvents =
    plat::kSocketEventRead | plat::kSocketEventWrite | plat::kSocketEventConnect |
    plat::kSocketEventClose;
constexpr uint32_t kListenEvents =
    plat::kSocketEventRead | plat::kSocketEventWrite | plat::kSocketEventAccept |
    plat::kSocketEventClose;
constexpr uint32_t kAcceptedEvents =
    plat::kSocketEventRead | plat::kSocketEventWrite | plat::kSocketEventClose;

// This file's state beside the slot table. A slot's guards are cleared with
// the slot; the refusal log when its count is written out. Ending the network
// does both for every slot, so nothing here outlives it.
struct ConnectionsData {
  // A step that runs while the same step of the same slot is already running
  // further up (a socket event handled inside the step's own pump) leaves the
  // work to the running one and only asks it for one more pass. Without this,
  // a peer that sends many small chunks nests one step per chunk.
  bool Receiving[kNetSlotCount];
  bool ReceiveAgain[kNetSlotCount];
  bool Sending[kNetSlotCount];
  bool SendAgain[kNetSlotCount];
  struct AcceptRefusalLog {
    bool written;          // a line was written and the interval runs from it
    uint32_t writtenTime;  // ms
    int leftOut;           // refusals since that line not written
    void Reset() { *this = {}; }
  } AcceptRefusals;

  void ResetSlot(int slot) {
    Receiving[slot] = ReceiveAgain[slot] = Sending[slot] = SendAgain[slot] = false;
  }
};
ConnectionsData Connections;

bool ValidSlot(int slot) { return slot >= 0 && slot < kNetSlotCount; }

NetSlot& Slot(int slot) { return NetState.slots[slot]; }

bool SlotLive(int slot) { return Slot(slot).inUse && !Slot(slot).lost; }

int PortOf(int port) { return port == -1 ? kDefaultPort : port; }

uint32_t ReadLength(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

void WriteLength(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool WouldBlock() { return plat::GetLastSocketError() == plat::kSocketWouldBlock; }

void ResetTransfer(NetSlot& s) {
  if (s.buffered) {
    FreeRingBuffer(&s.receiveRing);
    FreeRingBuffer(&s.sendRing);
    s.incomingExpected = 0;
    s.outgoingLeft = 0;
    s.headerLeft = 0;
  } else {
    s.canRead = 0;
    s.canWrite = 0;
  }
}

void CloseSlotSocket(NetSlot& s) {
  plat::CloseSocket(s.socket);
  s.socket = 0;
}

// A slot that a connect is waiting on is not in use yet but holds its
// socket; an accept in the middle of that wait must not take it.
int FirstFreeSlot() {
  for (int slot = 0; slot < kConnectionSlots; ++slot) {
    if (!Slot(slot).inUse && Slot(slot).socket == 0) return slot;
  }
  return -1;
}

void LogConnectFailure(const IPv4Address& a, const char* format) {
  char text[128];
  std::snprintf(text, sizeof text, format, a.octet[0], a.octet[1], a.octet[2], a.octet[3]);
  NetLogError(text);
}

// The slot's transfer error: the connection is dropped at once.
int FailTransfer(int slot, const char* text) {
  DisconnectSlot(slot, 1);
  NetLogError(text);
  return -1;
}

// The ring's free space from the write index on, in at most two parts.
int FreeParts(const RingBuffer& r, plat::ReceivePart* parts) {
  int free = r.capacity - r.count;
  if (free <= 0) return 0;
  int first = r.capacity - r.writeIndex < free ? r.capacity - r.writeIndex : free;
  parts[0] = {r.data + r.writeIndex, first};
  if (free == first) return 1;
  parts[1] = {r.data, free - first};
  return 2;
}

// Gives back bytes [from, to) of what landed in the free parts.
bool GiveBack(const NetSlot& s, const plat::ReceivePart* landing, int landingCount, int from,
              int to) {
  plat::ReceivePart parts[2];
  int count = 0;
  for (int i = 0, at = 0; i < landingCount && at < to; at += landing[i].size, ++i) {
    int a = from > at ? from - at : 0;
    int b = to - at < landing[i].size ? to - at : landing[i].size;
    if (b > a) parts[count++] = {static_cast<uint8_t*>(landing[i].data) + a, b - a};
  }
  return plat::UnreadToSocket(s.socket, parts, count);
}

// Takes the next chunk header when a whole one waits; 1 when it was taken,
// 0 to stop for now, -1 after the connection was dropped. The payload that
// follows may come with it straight into the ring's free space: *landed
// says how much of it was kept there (the rest is given back).
int TakeHeader(int slot, int* landed) {
  NetSlot& s = Slot(slot);
  RingBuffer& r = s.receiveRing;
  WrapRingIndices(&r);
  *landed = 0;
  // Nothing may land while a chunk could have to wait for the program.
  plat::ReceivePart landing[2];
  bool mayLand = r.count <= kMaxReceiveHeld - int32_t{kMaxIncomingChunk};
  int landingCount = mayLand ? FreeParts(r, landing) : 0;
  uint8_t header[4];
  int came = 0;
  int got = plat::PeekFromSocket(s.socket, header, 4, landing, landingCount, &came);
  if (got < 0) return WouldBlock() ? 0 : FailTransfer(slot, "recvでエラーが発生");
  if (got < 4) return 0;
  uint32_t length = ReadLength(header);
  // The length comes from the peer: refuse what no sane message needs, and
  // leave the chunk in the socket while the program holds too much unread.
  if (length > kMaxIncomingChunk) return FailTransfer(slot, "受信データの長さが不正です");
  if (int64_t{r.count} + length > kMaxReceiveHeld) return 0;
  if (plat::ReceiveFromSocket(s.socket, header, 4, false) != 4) {
    return FailTransfer(slot, "recvでエラーが発生");
  }
  int keep = static_cast<uint32_t>(came) < length ? came : static_cast<int>(length);
  if (came > keep && !GiveBack(s, landing, landingCount, keep, came)) {
    return FailTransfer(slot, "recvでエラーが発生");
  }
  r.writeIndex += keep;
  if (r.writeIndex >= r.capacity && r.capacity > 0) r.writeIndex -= r.capacity;
  r.count += keep;
  if (GrowRingBuffer(&r, static_cast<int>(length) - keep) != 0) {
    return FailTransfer(slot, "受信バッファの確保に失敗しました");
  }
  s.incomingExpected = static_cast<int32_t>(length) - keep;
  *landed = keep;
  return 1;
}

// Receives what has come of the current chunk into the ring: up to the end
// of the block and the rest at its start, in one scattered call. The bytes
// that came, or -1 when the socket gave an error.
int ReceivePayload(NetSlot& s) {
  RingBuffer& r = s.receiveRing;
  WrapRingIndices(&r);
  int expected = s.incomingExpected;
  if (expected == 0) return 0;
  int first = r.capacity - r.writeIndex < expected ? r.capacity - r.writeIndex : expected;
  plat::ReceivePart parts[2] = {{r.data + r.writeIndex, first}, {r.data, expected - first}};
  int came = plat::ReceivePartsFromSocket(s.socket, parts, expected > first ? 2 : 1);
  if (came < 0) return -1;
  r.writeIndex = came > first ? came - first : r.writeIndex + came;
  r.count += came;
  s.incomingExpected -= came;
  return came;
}

int ReceiveChunks(int slot) {
  for (;;) {
    int came = 0;
    if (Slot(slot).incomingExpected == 0) {
      int taken = TakeHeader(slot, &came);
      if (taken <= 0) return taken;
    }
    int more = ReceivePayload(Slot(slot));
    if (more < 0) return 0;  // a lost connection shows through its close event
    came += more;
    if (PumpSocketWindow() != 0) return 0;
    if (!SlotLive(slot)) return 0;
    if (came == 0 || Slot(slot).incomingExpected > 0) return 0;
  }
}

// Sends the rest of the current chunk, or a new chunk of everything queued:
// what is left of its header and the payload (at most two parts, split at
// the end of the block) in one gathered call. The payload bytes sent, or -1
// after the connection was dropped; *more is false when the step must stop
// (the socket took nothing, or the header not whole).
int SendChunkPart(int slot, bool* more) {
  NetSlot& s = Slot(slot);
  RingBuffer& r = s.sendRing;
  *more = false;
  bool starting = s.outgoingLeft == 0 && s.headerLeft == 0;
  if (starting) s.outgoingLeft = r.count;
  int headerBytes = starting ? 4 : s.headerLeft;
  uint8_t header[4];
  WriteLength(header, static_cast<uint32_t>(s.outgoingLeft));
  WrapRingIndices(&r);
  int remaining = s.outgoingLeft;
  int first = r.capacity - r.readIndex < remaining ? r.capacity - r.readIndex : remaining;
  plat::SendPart parts[3];
  int count = 0;
  if (headerBytes > 0) parts[count++] = {header + 4 - headerBytes, headerBytes};
  if (first > 0) parts[count++] = {r.data + r.readIndex, first};
  if (remaining > first) parts[count++] = {r.data, remaining - first};
  int sent = plat::SendPartsToSocket(s.socket, parts, count);
  if (sent < 0) {
    // A payload that will not go is noticed through the close event.
    if (headerBytes == 0) return 0;
    if (WouldBlock()) {
      if (starting) s.outgoingLeft = 0;  // no chunk started
      return 0;
    }
    return FailTransfer(slot, "Sendでエラーが発生");
  }
  int headerSent = sent < headerBytes ? sent : headerBytes;
  s.headerLeft = headerBytes - headerSent;
  int payload = sent - headerSent;
  r.readIndex += payload;
  if (r.readIndex >= r.capacity && r.capacity > 0) r.readIndex -= r.capacity;
  r.count -= payload;
  s.outgoingLeft -= payload;
  *more = s.headerLeft == 0 && payload > 0;
  return payload;
}

int SendChunks(int slot) {
  for (;;) {
    bool more = false;
    int sent = SendChunkPart(slot, &more);
    if (sent < 0) return -1;
    if (!more) return 0;
    if (PumpSocketWindow() != 0) return 0;
    if (!SlotLive(slot)) return 0;
    const NetSlot& s = Slot(slot);
    if (s.outgoingLeft > 0 || s.sendRing.count == 0) return 0;
  }
}

// Appends bytes to a ring that has room for them.
void QueueBytes(RingBuffer& r, const uint8_t* bytes, int n) {
  WrapRingIndices(&r);
  int first = r.capacity - r.writeIndex < n ? r.capacity - r.writeIndex : n;
  if (first > 0) std::memcpy(r.data + r.writeIndex, bytes, static_cast<size_t>(first));
  if (n > first) std::memcpy(r.data, bytes + first, static_cast<size_t>(n - first));
  r.writeIndex = n > first ? n - first : r.writeIndex + first;
  r.count += n;
}

// The send step for a slot with nothing queued and no chunk on its way, whose
// next chunk is exactly these bytes: header and payload go from the caller's
// memory, and only what the socket does not take is copied into the ring
// (which has room for all of it). The pumps are the step's own.
void SendWholeChunk(int slot, const uint8_t* bytes, int n) {
  PumpNetStep();
  NetSlot& s = Slot(slot);
  if (!NetState.started || !s.inUse) return;
  RingBuffer& r = s.sendRing;
  if (s.lost || !s.buffered || r.count != 0 || s.outgoingLeft != 0 || s.headerLeft != 0) {
    QueueBytes(r, bytes, n);
    SendStep(slot);
    return;
  }
  uint8_t header[4];
  WriteLength(header, static_cast<uint32_t>(n));
  plat::SendPart parts[2] = {{header, 4}, {bytes, n}};
  s.outgoingLeft = n;
  int sent = plat::SendPartsToSocket(s.socket, parts, 2);
  if (sent < 0) {
    QueueBytes(r, bytes, n);
    if (WouldBlock()) {
      s.outgoingLeft = 0;  // no chunk started
    } else {
      FailTransfer(slot, "Sendでエラーが発生");
    }
    return;
  }
  int headerSent = sent < 4 ? sent : 4;
  int payload = sent - headerSent;
  s.headerLeft = 4 - headerSent;
  QueueBytes(r, bytes + payload, n - payload);
  s.outgoingLeft = n - payload;
  if (s.headerLeft == 0 && payload > 0) PumpSocketWindow();
}

// Runs a receive or send step body once more for every event that a nested
// step left to it.
int RunGuarded(int slot, bool* running, bool* again, int (*body)(int)) {
  if (running[slot]) {
    again[slot] = true;
    return 0;
  }
  running[slot] = true;
  int result;
  do {
    again[slot] = false;
    result = body(slot);
  } while (result == 0 && again[slot] && NetState.started && SlotLive(slot));
  running[slot] = false;
  again[slot] = false;
  return result;
}

// Waits, pumping, while `busy` says there is work and the phase's time lasts.
void DrainPhase(int slot, bool (*busy)(int), int (*step)(int)) {
  uint32_t start = plat::TimeGetTime();
  while (plat::TimeGetTime() - start < kDrainPhaseMs) {
    if (PumpSocketWindow() != 0) return;
    if (!busy(slot)) return;
    step(slot);
    plat::SpinPause();
  }
}

bool ChunkIncoming(int slot) { return Slot(slot).incomingExpected != 0; }
bool BytesUnsent(int slot) { return Slot(slot).sendRing.count != 0; }

// The started test and pump step of the calls on a slot; false to refuse.
bool BeginSlotCall(int slot) {
  if (!NetState.started) return false;
  PumpNetStep();
  return ValidSlot(slot);
}

// The same for the calls that move a connection's data: the listener's slot
// is no connection, and a send on it would end the listening.
bool BeginDataCall(int slot) { return BeginSlotCall(slot) && slot < kConnectionSlots; }

// A peer that connects in a loop while every slot is taken must not fill the
// log: one refusal line a second at most, and the count of those left out.
constexpr uint32_t kRefusalLogInterval = 1000;

void LogAcceptRefusal() {
  uint32_t now = plat::TimeGetTime();
  auto& refusals = Connections.AcceptRefusals;
  if (refusals.written && now - refusals.writtenTime < kRefusalLogInterval) {
    ++refusals.leftOut;
    return;
  }
  FlushAcceptRefusals();
  WriteLog("ネットワークエラー。acceptを拒否しました \n");
  refusals.written = true;
  refusals.writtenTime = now;
}

}  // namespace

void FlushAcceptRefusals() {
  auto& refusals = Connections.AcceptRefusals;
  if (refusals.leftOut > 0) {
    WriteLogFmt("ネットワークエラー。ほかに%d件のacceptを拒否しました", refusals.leftOut);
  }
  refusals.Reset();
}

void ClearNetSlot(int slot) {
  NetSlot& s = Slot(slot);
  FreeRingBuffer(&s.receiveRing);
  FreeRingBuffer(&s.sendRing);
  std::memset(&s, 0, sizeof s);
  Connections.ResetSlot(slot);
}

int ConnectToHost(IPv4Address address, int port) {
  if (StartNetWorkOnDemand() != 0 || !NetState.started) return -1;
  PumpNetStep();
  for (int slot = 0; slot < kConnectionSlots; ++slot) {
    const NetSlot& s = Slot(slot);
    if (s.inUse && s.connected &&
        std::memcmp(s.peerAddress.octet, address.octet, sizeof address.octet) == 0) {
      return slot;
    }
  }
  int slot = FirstFreeSlot();
  if (slot < 0) {
    NetLog("ソケットに空きがありません \n");
    return -1;
  }
  ClearNetSlot(slot);
  NetSlot& s = Slot(slot);
  s.peerAddress = address;
  s.socket = plat::OpenStreamSocket();
  if (s.socket == 0) {
    NetLogError("WINSOCK.DLLが動作していません、ソケットの作成に失敗しました");
    return -1;
  }
  if (!plat::SelectSocketEvents(s.socket, NetState.socketWindow, kSocketEventMessage, kConnectEvents)) {
    CloseSlotSocket(s);
    NetLogError("WSAAsyncSelectでエラーが発生しました");
    return -1;
  }
  s.buffered = NetState.rawFlag == 0;
  if (!plat::ConnectSocket(s.socket, address.octet, PortOf(port)) && !WouldBlock()) {
    CloseSlotSocket(s);
    LogConnectFailure(address, "%d.%d.%d.%d への接続に失敗しました。");
    return -1;
  }

  if (NetState.connectTimeout == 0) NetState.connectTimeout = kDefaultConnectTimeout;
  int64_t timeout = NetState.connectTimeout;
  uint32_t start = plat::TimeGetTime();
  // The slot is not in use yet, so the steps refuse its events meanwhile;
  // the connect event sets its connected flag.
  while (int64_t{plat::TimeGetTime() - start} < timeout && !s.connected) {
    if (PumpSocketWindow() != 0) break;
    plat::SpinPause();
  }
  if (!s.connected) {
    CloseSlotSocket(s);
    LogConnectFailure(address, "%d.%d.%d.%d への接続に失敗しました。\n");
    return -1;
  }
  s.reported = 1;
  s.lost = 0;
  ResetTransfer(s);
  s.inUse = 1;
  return slot;
}

int StartListening(int port) {
  if (StartNetWorkOnDemand() != 0 || !NetState.started) return -1;
  PumpNetStep();
  NetSlot& s = Slot(kListenSlot);
  if (s.inUse || s.connected) return -1;
  s.socket = plat::OpenStreamSocket();
  if (s.socket == 0) {
    NetLogError("ソケットの作成に失敗しました。WINSOCK.DLLが作動していません");
    return -1;
  }
  if (!plat::SelectSocketEvents(s.socket, NetState.socketWindow, kSocketEventMessage, kListenEvents)) {
    CloseSlotSocket(s);
    NetLogError("WSAsyncSelectでエラーが発生しました");
    return -1;
  }
  const uint8_t any[4] = {0, 0, 0, 0};
  if (!plat::BindSocket(s.socket, any, PortOf(port)) && !WouldBlock()) {
    CloseSlotSocket(s);
    NetLogError("bind出来ません");
    return -1;
  }
  s.buffered = NetState.rawFlag == 0;
  if (!plat::ListenSocket(s.socket, kListenBacklog)) {
    CloseSlotSocket(s);
    NetLogError("listenを失敗しました");
    return -1;
  }
  s.connected = 1;
  ResetTransfer(s);
  s.inUse = 1;
  return 0;
}

int StopListening() {
  if (!NetState.started) return -1;
  PumpNetStep();
  NetSlot& s = Slot(kListenSlot);
  if (!s.connected) return -1;
  plat::SelectSocketEvents(s.socket, NetState.socketWindow, kSocketEventMessage, 0);
  plat::ShutdownSocket(s.socket);
  CloseSlotSocket(s);
  ClearNetSlot(kListenSlot);
  return 0;
}

int AcceptNetWork() {
  if (!NetState.started) return -1;
  PumpNetStep();
  const NetSlot& listener = Slot(kListenSlot);
  if (!listener.inUse || !listener.connected) return -1;
  IPv4Address peer;
  plat::Socket socket = plat::AcceptSocket(listener.socket, peer.octet);
  if (socket == 0) {
    NetLogError("acceptに失敗しました");
    return -1;
  }
  int slot = FirstFreeSlot();
  if (slot < 0) {
    plat::CloseSocket(socket);
    LogAcceptRefusal();
    return -1;
  }
  ClearNetSlot(slot);
  NetSlot& s = Slot(slot);
  s.peerAddress = peer;
  s.socket = socket;
  s.buffered = NetState.rawFlag == 0;
  if (!plat::SelectSocketEvents(socket, NetState.socketWindow, kSocketEventMessage, kAcceptedEvents)) {
    CloseSlotSocket(s);
    NetLogError("WSAAsyncSelectのエラー in AcceptNetWork");
    return -1;
  }
  s.reported = 0;
  s.connected = 1;
  ResetTransfer(s);
  s.inUse = 1;
  return 1;
}

int CloseConnection(int slot) {
  if (!BeginSlotCall(slot) || !Slot(slot).inUse) return -1;
  DisconnectSlot(slot, 0);
  ClearNetSlot(slot);
  return 0;
}

int DisconnectSlot(int slot, int immediate) {
  if (!BeginSlotCall(slot) || !Slot(slot).inUse) return -1;
  if (!immediate) {
    DrainPhase(slot, ChunkIncoming, ReceiveStep);
    DrainPhase(slot, BytesUnsent, SendStep);
  }
  NetSlot& s = Slot(slot);
  s.lost = 1;
  plat::SelectSocketEvents(s.socket, NetState.socketWindow, kSocketEventMessage, 0);
  CloseSlotSocket(s);
  return 0;
}

int ReceiveStep(int slot) {
  if (!BeginSlotCall(slot) || !SlotLive(slot)) return -1;
  if (!Slot(slot).buffered) {
    Slot(slot).canRead = 1;
    return 0;
  }
  return RunGuarded(slot, Connections.Receiving, Connections.ReceiveAgain, ReceiveChunks);
}

int SendStep(int slot) {
  if (!BeginSlotCall(slot) || !SlotLive(slot)) return -1;
  NetSlot& s = Slot(slot);
  if (!s.buffered) {
    s.canWrite = 1;
    return 0;
  }
  if (s.sendRing.count == 0) return 0;
  return RunGuarded(slot, Connections.Sending, Connections.SendAgain, SendChunks);
}

namespace {

int TakeReceived(int slot, void* buffer, int n, bool peek) {
  if (!BeginDataCall(slot)) return -1;
  if (!Slot(slot).inUse || !Slot(slot).connected || n < 0) return -1;
  ReceiveStep(slot);
  NetSlot& s = Slot(slot);
  if (s.buffered) {
    if (ReadRingBuffer(&s.receiveRing, static_cast<uint8_t*>(buffer), n, peek ? 1 : 0) != 0) {
      return -1;
    }
    ReceiveStep(slot);
    return 0;
  }
  if (!s.canRead) return -1;
  int got = plat::ReceiveFromSocket(s.socket, buffer, n, peek);
  s.canRead = 0;
  return got;
}

}  // namespace

int ReceiveData(int slot, void* buffer, int n) { return TakeReceived(slot, buffer, n, false); }

int PeekData(int slot, void* buffer, int n) { return TakeReceived(slot, buffer, n, true); }

int SendData(int slot, const void* data, int n) {
  if (!BeginDataCall(slot)) return -1;
  {
    const NetSlot& s = Slot(slot);
    if (!s.inUse || !s.connected || s.lost || n < 0) return -1;
  }
  SendStep(slot);
  NetSlot& s = Slot(slot);
  if (!s.inUse) return -1;
  if (!s.buffered) {
    if (!s.canWrite) return -1;
    int sent = plat::SendToSocket(s.socket, data, n);
    s.canWrite = 0;
    return sent;
  }
  RingBuffer& r = s.sendRing;
  WrapRingIndices(&r);
  if (GrowRingBuffer(&r, n) != 0) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (r.count == 0 && s.outgoingLeft == 0 && s.headerLeft == 0 && n > 0 &&
      !Connections.Sending[slot]) {
    SendWholeChunk(slot, bytes, n);
    return 0;
  }
  QueueBytes(r, bytes, n);
  SendStep(slot);
  return 0;
}

int IsConnectionAlive(int slot) {
  if (!BeginSlotCall(slot)) return -1;
  const NetSlot& s = Slot(slot);
  // A freed slot is no connection, whatever its old flags say.
  return s.inUse && s.connected && !s.lost ? 1 : 0;
}

int GetReceivedLength(int slot) {
  if (!BeginDataCall(slot)) return -1;
  ReceiveStep(slot);
  const NetSlot& s = Slot(slot);
  if (!s.inUse) return -1;
  return s.buffered ? s.receiveRing.count : 0;
}

int GetUnsentLength(int slot) {
  if (!BeginDataCall(slot)) return -1;
  const NetSlot& s = Slot(slot);
  if (!s.inUse || s.lost) return -1;
  return s.buffered ? s.sendRing.count : 0;
}

int TakeNewConnection() {
  if (!NetState.started) return -1;
  PumpNetStep();
  for (int slot = 0; slot < kConnectionSlots; ++slot) {
    NetSlot& s = Slot(slot);
    if (s.inUse && s.connected && !s.reported) {
      s.reported = 1;
      return slot;
    }
  }
  return -1;
}

int TakeLostConnection() {
  if (!NetState.started) return -1;
  PumpNetStep();
  for (int slot = 0; slot < kNetSlotCount; ++slot) {
    NetSlot& s = Slot(slot);
    if (s.inUse && s.lost) {
      s.inUse = 0;
      s.lost = 0;
      FreeRingBuffer(&s.receiveRing);
      FreeRingBuffer(&s.sendRing);
      return slot;
    }
  }
  return -1;
}

int GetPeerAddress(int slot, IPv4Address* out) {
  if (!ValidSlot(slot) || !Slot(slot).inUse) return -1;
  *out = Slot(slot).peerAddress;
  return 0;
}

int GetOwnAddress(IPv4Address* out) {
  if (StartNetWorkOnDemand() != 0) return -1;
  if (NetState.started) PumpNetStep();
  *out = NetState.ownAddress;
  return 0;
}

int SetConnectTimeout(int milliseconds) {
  NetState.connectTimeout = milliseconds;
  return 0;
}

int SetNetProtocolUse(int use) {
  NetState.rawFlag = use == 0 ? 1 : 0;
  return 0;
}
