#include <netinet/tcp.h>
#include <sys/resource.h>

#include "net_fixture.h"

namespace {

// Every case runs twice: with the socket layer's notification ring, and with
// the epoll set that takes its place where the kernel refuses the ring.
enum class Readiness { kRing, kEpoll };

class NetConnection : public NetTest, public ::testing::WithParamInterface<Readiness> {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    if (GetParam() == Readiness::kEpoll) plat::test::FailNext(plat::Fault::NetNotify, -1);
  }
};

INSTANTIATE_TEST_SUITE_P(Readiness, NetConnection,
                         ::testing::Values(Readiness::kRing, Readiness::kEpoll),
                         [](const ::testing::TestParamInfo<Readiness>& info) {
                           return info.param == Readiness::kRing ? "Ring" : "Epoll";
                         });

TEST_P(NetConnection, ConnectOutAndSendLengthPrefixedChunks) {
  int port = 0;
  int listener = RawListen(&port);
  int slot = ConnectToHost(kLoopback, port);
  ASSERT_GE(slot, 0);
  int server = RawAccept(listener);
  ASSERT_GE(server, 0);

  ASSERT_EQ(SendData(slot, "abc", 3), 0);
  EXPECT_EQ(ReadBytes(server, 7), (Bytes{3, 0, 0, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(GetUnsentLength(slot), 0);

  EXPECT_EQ(ConnectToHost(kLoopback, port), slot);  // same address: the same slot
  EXPECT_EQ(TakeNewConnection(), -1);  // a connection made here is never "new"
  IPv4Address peer{};
  EXPECT_EQ(GetPeerAddress(slot, &peer), 0);
  EXPECT_EQ(std::memcmp(peer.octet, kLoopback.octet, 4), 0);
  EXPECT_EQ(IsConnectionAlive(slot), 1);
  EXPECT_EQ(plat::test::OpenSocketCount(), 1);
}

// Bytes queued while the socket takes nothing go out together as the next
// chunk, after the chunk in progress.
TEST_P(NetConnection, QueuedSendsJoinIntoOneChunk) {
  plat::test::SetSocketBufferSize(4096);
  int port = 0;
  int listener = RawListen(&port);
  int slot = ConnectToHost(kLoopback, port);
  ASSERT_GE(slot, 0);
  int server = RawAccept(listener);
  int small = 4096;
  setsockopt(server, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

  Bytes big = Pattern(128 << 10, 1);
  ASSERT_EQ(SendData(slot, big.data(), static_cast<int>(big.size())), 0);
  ASSERT_GT(NetState.slots[slot].outgoingLeft, 0);  // still on its way
  ASSERT_EQ(SendData(slot, "hello", 5), 0);
  ASSERT_EQ(SendData(slot, "world!", 6), 0);
  EXPECT_EQ(GetUnsentLength(slot), NetState.slots[slot].sendRing.count);

  Bytes expected = Frame(big);
  Bytes tail = Frame(Bytes{'h', 'e', 'l', 'l', 'o', 'w', 'o', 'r', 'l', 'd', '!'});
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadBytes(server, expected.size()), expected);
  EXPECT_EQ(GetUnsentLength(slot), 0);
}

TEST_P(NetConnection, ReceivedChunksJoinAcrossRingWrapAndGrowth) {
  int port = LibraryListen();
  int peer = -1;
  int slot = AcceptPeer(port, &peer);
  ASSERT_GE(slot, 0);

  Bytes stream;
  auto send = [&](const Bytes& payload) {
    SendAll(peer, Frame(payload));
    stream.insert(stream.end(), payload.begin(), payload.end());
  };
  size_t taken = 0;
  auto take = [&](int n) {
    ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) >= n; }));
    Bytes out(static_cast<size_t>(n));
    ASSERT_EQ(ReceiveData(slot, out.data(), n), 0);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), stream.begin() + static_cast<long>(taken)));
    taken += static_cast<size_t>(n);
  };

  send(Pattern(600, 1));  // ring of 1600
  take(500);
  send(Pattern(1200, 2));  // fits, written across the end of the block
  ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) == 1300; }));
  const RingBuffer& ring = NetState.slots[slot].receiveRing;
  EXPECT_EQ(ring.capacity, 1600);
  EXPECT_LT(ring.writeIndex, ring.readIndex);  // wrapped
  send(Pattern(1000, 3));  // must grow while wrapped
  ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) == 2300; }));
  EXPECT_GT(ring.capacity, 1600);
  Bytes peeked(10);
  ASSERT_EQ(PeekData(slot, peeked.data(), 10), 0);
  EXPECT_TRUE(std::equal(peeked.begin(), peeked.end(), stream.begin() + 500));
  take(2300);
  EXPECT_EQ(GetReceivedLength(slot), 0);
}

TEST_P(NetConnection, PartialHeadersEmptyChunksAndShortReads) {
  int port = LibraryListen();
  int peer = -1;
  int slot = AcceptPeer(port, &peer);
  ASSERT_GE(slot, 0);

  SendAll(peer, {0, 0});  // half of an empty chunk's header
  for (int i = 0; i < 50; ++i) PumpSocketWindow();
  EXPECT_EQ(GetReceivedLength(slot), 0);
  SendAll(peer, {0, 0});
  SendAll(peer, {6, 0});
  for (int i = 0; i < 50; ++i) PumpSocketWindow();
  EXPECT_EQ(NetState.slots[slot].incomingExpected, 0);  // header not whole yet
  SendAll(peer, {0, 0, 'a', 'b', 'c', 'd', 'e', 'f'});
  ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) == 6; }));

  uint8_t out[10] = {};
  EXPECT_EQ(ReceiveData(slot, out, 10), -1);  // only 6 there: nothing taken
  EXPECT_EQ(GetReceivedLength(slot), 6);
  EXPECT_EQ(ReceiveData(slot, out, -1), -1);
  SendAll(peer, Frame({'g', 'h', 'i', 'j'}));
  ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) == 10; }));
  ASSERT_EQ(ReceiveData(slot, out, 10), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 10), "abcdefghij");
}

TEST_P(NetConnection, AcceptsSixteenAndRefusesMore) {
  int port = LibraryListen();
  std::vector<int> slots;
  for (int i = 0; i < kConnectionSlots; ++i) {
    int peer = -1;
    int slot = AcceptPeer(port, &peer);
    ASSERT_GE(slot, 0) << i;
    slots.push_back(slot);
  }
  EXPECT_EQ(TakeNewConnection(), -1);  // each was handed out once
  std::sort(slots.begin(), slots.end());
  for (int i = 0; i < kConnectionSlots; ++i) EXPECT_EQ(slots[static_cast<size_t>(i)], i);

  // Extra connections are accepted and closed at once. A peer that comes
  // back again and again gets one log line a second, and the lines say how
  // many refusals they left out.
  auto refuse = [&](int times) {
    for (int i = 0; i < times; ++i) {
      int extra = RawConnect(port);
      EXPECT_EQ(ReadBytes(extra, 1).size(), 0u);
      Forget(extra);
    }
  };
  auto lines = [](const char* text) {
    std::string log = Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  const char* kRefused = "ネットワークエラー。acceptを拒否しました \r\n";
  refuse(5);
  EXPECT_EQ(lines(kRefused), 1);
  plat::test::AdvanceClock(999);
  refuse(1);
  EXPECT_EQ(lines(kRefused), 1);
  plat::test::AdvanceClock(1);
  refuse(2);
  EXPECT_EQ(lines(kRefused), 2);
  EXPECT_TRUE(LogHas("ネットワークエラー。ほかに5件のacceptを拒否しました\r\n"));
  EXPECT_EQ(TakeNewConnection(), -1);

  int otherPort = 0;
  RawListen(&otherPort);
  IPv4Address elsewhere{{127, 0, 0, 1}};
  EXPECT_EQ(ConnectToHost(elsewhere, otherPort), 0);  // connected address: slot 0 again
  for (int i = 0; i < kConnectionSlots; ++i) NetState.slots[i].peerAddress.octet[3] = 9;
  EXPECT_EQ(ConnectToHost(elsewhere, otherPort), -1);  // no slot has it, none is free
  EXPECT_EQ(plat::test::OpenSocketCount(), kConnectionSlots + 1);
  EndNetWork();  // tells the refusal the last line left out
  EXPECT_TRUE(LogHas("ネットワークエラー。ほかに1件のacceptを拒否しました\r\n"));
}

// The listener's slot is no connection: the data calls refuse it, and it
// goes on listening.
TEST_P(NetConnection, DataCallsRefuseTheListenersSlot) {
  int port = LibraryListen();
  char bytes[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(SendData(kListenSlot, bytes, 4), -1);
  EXPECT_EQ(ReceiveData(kListenSlot, bytes, 4), -1);
  EXPECT_EQ(PeekData(kListenSlot, bytes, 4), -1);
  EXPECT_EQ(GetReceivedLength(kListenSlot), -1);
  EXPECT_EQ(GetUnsentLength(kListenSlot), -1);
  for (int i = 0; i < 50; ++i) PumpSocketWindow();
  EXPECT_EQ(NetState.slots[kListenSlot].lost, 0);
  EXPECT_EQ(TakeLostConnection(), -1);
  int peer = -1;
  EXPECT_GE(AcceptPeer(port, &peer), 0);
}

// Both ends in the library: the accept that happens while the connect waits
// must not take the connecting slot.
TEST_P(NetConnection, ConnectionToItselfHasTwoSlots) {
  int port = LibraryListen();
  int client = ConnectToHost(kLoopback, port);
  ASSERT_GE(client, 0);
  int server = -1;
  ASSERT_TRUE(PumpUntil([&] { return (server = TakeNewConnection()) >= 0; }));
  EXPECT_NE(server, client);
  EXPECT_EQ(plat::test::OpenSocketCount(), 3);

  ASSERT_EQ(SendData(client, "ping", 4), 0);
  ASSERT_EQ(SendData(server, "pong!", 5), 0);
  ASSERT_TRUE(PumpUntil([&] {
    return GetReceivedLength(server) == 4 && GetReceivedLength(client) == 5;
  }));
  char out[8] = {};
  ASSERT_EQ(ReceiveData(server, out, 4), 0);
  EXPECT_EQ(std::string(out, 4), "ping");
  ASSERT_EQ(ReceiveData(client, out, 5), 0);
  EXPECT_EQ(std::string(out, 5), "pong!");
}

TEST_P(NetConnection, PeerCloseOrResetLosesTheSlot) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    EndNetWork();
    int port = LibraryListen();
    int peer = -1;
    int slot = AcceptPeer(port, &peer);
    ASSERT_GE(slot, 0);
    SendAll(peer, Frame({'x', 'y'}));
    ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) == 2; }));
    if (reset) {
      linger hard{1, 0};
      setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    Forget(peer);
    ASSERT_TRUE(PumpUntil([&] { return IsConnectionAlive(slot) == 0; }));
    EXPECT_EQ(SendData(slot, "z", 1), -1);
    EXPECT_EQ(GetUnsentLength(slot), -1);
    char out[2] = {};
    ASSERT_EQ(ReceiveData(slot, out, 2), 0);  // what had come is still there
    EXPECT_EQ(std::string(out, 2), "xy");
    EXPECT_EQ(TakeLostConnection(), slot);
    EXPECT_EQ(TakeLostConnection(), -1);
    EXPECT_EQ(IsConnectionAlive(slot), 0);
    EXPECT_EQ(GetReceivedLength(slot), -1);
    EXPECT_EQ(NetState.slots[kListenSlot].lost, 0);  // the listener is untouched
    EXPECT_EQ(plat::test::OpenSocketCount(), 1);
  }
}

TEST_P(NetConnection, RawModeIsTheSocketsOwn) {
  int port = LibraryListen();  // buffered listener
  int peerA = -1;
  int buffered = AcceptPeer(port, &peerA);
  ASSERT_GE(buffered, 0);
  SetNetProtocolUse(0);
  int peerB = -1;
  int raw = AcceptPeer(port, &peerB);
  ASSERT_GE(raw, 0);

  EXPECT_EQ(NetState.slots[buffered].buffered, 1);  // made before: stays buffered
  EXPECT_EQ(SendData(raw, "raw!", 4), 4);
  EXPECT_EQ(ReadBytes(peerB, 4), (Bytes{'r', 'a', 'w', '!'}));
  SendAll(peerB, {1, 2, 3, 4, 5});
  uint8_t out[8] = {};
  int got = 0;
  ASSERT_TRUE(PumpUntil([&] {
    int n = PeekData(raw, out, 8);
    return n == 5;
  }));
  got = ReceiveData(raw, out, 3);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(GetReceivedLength(raw), 0);
  EXPECT_EQ(GetUnsentLength(raw), 0);

  ASSERT_EQ(SendData(buffered, "b", 1), 0);
  EXPECT_EQ(ReadBytes(peerA, 5), (Bytes{1, 0, 0, 0, 'b'}));
}

// A length prefix comes from the peer: lengths no message needs end the
// connection without the ring growing to them.
TEST_P(NetConnection, HostileLengthsEndTheConnection) {
  for (uint32_t length : {kMaxIncomingChunk + 1, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(length);
    EndNetWork();
    int port = LibraryListen();
    int peer = -1;
    int slot = AcceptPeer(port, &peer);
    ASSERT_GE(slot, 0);
    SendAll(peer, {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                   static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24), 1, 2});
    ASSERT_TRUE(PumpUntil([&] { return IsConnectionAlive(slot) == 0; }));
    EXPECT_EQ(NetState.slots[slot].receiveRing.capacity, 0);
    EXPECT_EQ(TakeLostConnection(), slot);
  }
}

// While the program holds the most it may, the next chunk stays with the
// socket, whole and in order, until the program takes some. (How the socket
// layer learns of changes plays no part: one way is enough.)
using NetLimits = NetTest;

TEST_F(NetLimits, ReceivingWaitsWhileTheProgramHoldsTheMost) {
  int port = LibraryListen();
  int peer = -1;
  int slot = AcceptPeer(port, &peer);
  ASSERT_GE(slot, 0);
  Bytes big = Pattern(kMaxIncomingChunk, 3);
  Bytes header = Frame({});
  header[3] = static_cast<uint8_t>(kMaxIncomingChunk >> 24);
  ASSERT_EQ(kMaxIncomingChunk & 0xFFFFFF, 0u);
  Bytes tail = Frame({'x', 'y', 'z'});
  std::vector<std::pair<const uint8_t*, size_t>> wire = {
      {header.data(), 4}, {big.data(), big.size()}, {header.data(), 4}, {big.data(), big.size()},
      {tail.data(), tail.size()}};
  // The socket holds far less than this: the library reads while it goes.
  for (auto [data, size] : wire) {
    for (size_t at = 0; at < size;) {
      ssize_t n = send(peer, data + at, size - at, MSG_DONTWAIT | MSG_NOSIGNAL);
      ASSERT_TRUE(n > 0 || errno == EAGAIN) << errno;
      if (n > 0) at += static_cast<size_t>(n);
      ASSERT_EQ(IsConnectionAlive(slot), 1);
    }
  }
  ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) == kMaxReceiveHeld; }));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(GetReceivedLength(slot), kMaxReceiveHeld);

  Bytes out(big.size() + 3);
  ASSERT_EQ(ReceiveData(slot, out.data(), static_cast<int>(big.size())), 0);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), out.begin()));
  ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) == kMaxIncomingChunk + 3; }));
  ASSERT_EQ(ReceiveData(slot, out.data(), static_cast<int>(out.size())), 0);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), out.begin()));
  EXPECT_EQ(std::string(out.end() - 3, out.end()), "xyz");
}

// A peer that stops halfway through a header and closes is noticed.
TEST_P(NetConnection, CutOffHeaderThenCloseIsLost) {
  int port = LibraryListen();
  int peer = -1;
  int slot = AcceptPeer(port, &peer);
  ASSERT_GE(slot, 0);
  SendAll(peer, {5, 0});
  Forget(peer);
  ASSERT_TRUE(PumpUntil([&] { return IsConnectionAlive(slot) == 0; }));
  EXPECT_EQ(GetReceivedLength(slot), 0);
}

// Every chunk's read asks for the next; steps must not nest one per chunk
// (a peer sending many tiny chunks would run the stack out).
TEST_P(NetConnection, ManySmallChunksArriveInOrder) {
  int port = LibraryListen();
  int peer = -1;
  int slot = AcceptPeer(port, &peer);
  ASSERT_GE(slot, 0);
  // Each round stays within what the socket holds, so that it all waits
  // there before the library reads.
  constexpr int kChunksPerRound = 25000;
  constexpr int kRounds = 4;
  // A small stack makes nesting per chunk fail at once.
  rlimit old{};
  getrlimit(RLIMIT_STACK, &old);
  rlimit small = old;
  small.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_STACK, &small);
  for (int round = 0; round < kRounds; ++round) {
    Bytes wire;
    for (int i = 0; i < kChunksPerRound; ++i) {
      Bytes f = Frame({static_cast<uint8_t>(i + round)});
      wire.insert(wire.end(), f.begin(), f.end());
    }
    SendAll(peer, wire);
    ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) == kChunksPerRound; }));
    Bytes out(kChunksPerRound);
    ASSERT_EQ(ReceiveData(slot, out.data(), kChunksPerRound), 0);
    for (int i = 0; i < kChunksPerRound; ++i) {
      ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<uint8_t>(i + round)) << i;
    }
  }
  setrlimit(RLIMIT_STACK, &old);
}

TEST_P(NetConnection, RefusedConnectWaitsForTheTimeout) {
  int port = 0;
  RawListen(&port, false);  // bound, not listening: connections are refused
  SetConnectTimeout(300);
  uint32_t start = plat::TimeGetTime();
  EXPECT_EQ(ConnectToHost(kLoopback, port), -1);
  EXPECT_GE(plat::TimeGetTime() - start, 300u);
  EXPECT_EQ(NetState.slots[0].inUse, 0);
  EXPECT_EQ(plat::test::OpenSocketCount(), 0);

  SetConnectTimeout(0);
  start = plat::TimeGetTime();
  EXPECT_EQ(ConnectToHost(kLoopback, port), -1);
  EXPECT_EQ(plat::TimeGetTime() - start, 20000u);
  EXPECT_EQ(NetState.connectTimeout, 20000);
}

TEST_P(NetConnection, RefusalsOfTheSocketLayerFreeEverything) {
  int port = 0;
  RawListen(&port);
  ASSERT_EQ(StartNetWork(nullptr), 0);
  using plat::Fault;
  for (Fault fault : {Fault::NetSocket, Fault::NetSelect, Fault::NetConnect}) {
    plat::test::FailNext(fault);
    EXPECT_EQ(ConnectToHost(kLoopback, port), -1) << fault;
    EXPECT_EQ(NetState.slots[0].inUse, 0) << fault;
  }
  for (Fault fault : {Fault::NetSocket, Fault::NetSelect, Fault::NetBind, Fault::NetListen}) {
    plat::test::FailNext(fault);
    EXPECT_EQ(StartListening(0), -1) << fault;
    EXPECT_EQ(NetState.slots[kListenSlot].inUse, 0) << fault;
  }
  EXPECT_EQ(plat::test::OpenSocketCount(), 0);
  // The window exists: none of that reached the log.
  EXPECT_FALSE(LogHas("ネットワークログ"));

  int listenPort = LibraryListen();
  // A failed accept leaves the connection waiting; the next event takes it.
  plat::test::FailNext(plat::Fault::NetAccept);
  RawConnect(listenPort);
  ASSERT_TRUE(PumpUntil([] { return TakeNewConnection() >= 0; }));
  EXPECT_EQ(plat::test::CallCount(plat::Fault::NetAccept), 2);
}

TEST_P(NetConnection, TransferErrorsLoseTheSlot) {
  for (plat::Fault fault : {plat::Fault::NetSend, plat::Fault::NetReceive}) {
    SCOPED_TRACE(fault);
    EndNetWork();
    int port = LibraryListen();
    int peer = -1;
    int slot = AcceptPeer(port, &peer);
    ASSERT_GE(slot, 0);
    plat::test::FailNext(fault);
    if (fault == plat::Fault::NetSend) {
      EXPECT_EQ(SendData(slot, "a", 1), 0);  // queued; the header's send fails
    } else {
      SendAll(peer, Frame({'a'}));
      PumpUntil([&] { return NetState.slots[slot].lost != 0; });
    }
    EXPECT_EQ(IsConnectionAlive(slot), 0);
    EXPECT_EQ(TakeLostConnection(), slot);
  }
}

// A lost slot that still waits for the rest of a chunk cannot get it; the
// close spends each draining phase's whole second on it.
TEST_P(NetConnection, ClosingALostSlotWithAHalfChunkTakesTheDrainTime) {
  int port = LibraryListen();
  int peer = -1;
  int slot = AcceptPeer(port, &peer);
  ASSERT_GE(slot, 0);
  SendAll(peer, {10, 0, 0, 0, 1, 2, 3});
  ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) == 3; }));
  Forget(peer);
  ASSERT_TRUE(PumpUntil([&] { return IsConnectionAlive(slot) == 0; }));
  uint32_t start = plat::TimeGetTime();
  EXPECT_EQ(CloseConnection(slot), 0);
  EXPECT_GE(plat::TimeGetTime() - start, 1000u);
  EXPECT_EQ(NetState.slots[slot].inUse, 0);
  EXPECT_EQ(CloseConnection(slot), -1);
  EXPECT_EQ(CloseConnection(99), -1);
}

TEST_P(NetConnection, ListeningSlotStartsAndStops) {
  EXPECT_EQ(StopListening(), -1);  // not started
  ASSERT_EQ(StartListening(-1), 0);  // -1: the usual port
  EXPECT_EQ(plat::test::GetSocketPort(NetState.slots[kListenSlot].socket), 10001);
  EXPECT_EQ(StartListening(0), -1);  // already listening
  EXPECT_EQ(StopListening(), 0);
  EXPECT_EQ(StopListening(), -1);
  EXPECT_EQ(plat::test::OpenSocketCount(), 0);
  EXPECT_EQ(StartListening(0), 0);
}

// The socket layer's notification ring, where the kernel gives one.
using NetRing = NetTest;

// What the socket layer knows spares the kernel: with nothing changed,
// taking the socket window's messages and receiving from a socket known to
// be empty make no system call; a change is still noticed.
TEST_F(NetRing, IdleCallsAskTheKernelNothing) {
  int port = LibraryListen();
  int peer = -1;
  int slot = AcceptPeer(port, &peer);
  ASSERT_GE(slot, 0);
  if (!plat::test::SocketNotifyRingInUse()) GTEST_SKIP() << "every look asks the kernel";
  SendAll(peer, Frame({'a'}));
  ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) == 1; }));
  for (int i = 0; i < 10; ++i) PumpSocketWindow();
  uint64_t before = plat::test::SocketSystemCallCount();
  uint8_t out[2];
  for (int i = 0; i < 1000; ++i) {
    PumpSocketWindow();
    EXPECT_EQ(ReceiveData(slot, out, 2), -1);
  }
  EXPECT_EQ(plat::test::SocketSystemCallCount(), before);
  SendAll(peer, Frame({'b'}));
  ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) == 2; }));
  ASSERT_EQ(ReceiveData(slot, out, 2), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "ab");
}

// A kernel that stops taking sockets onto the ring hands every socket to
// the epoll set, the ones already connected included.
TEST_F(NetRing, RefusedLaterHandsEverySocketToEpoll) {
  int port = LibraryListen();
  int first = -1;
  int a = AcceptPeer(port, &first);
  ASSERT_GE(a, 0);
  if (!plat::test::SocketNotifyRingInUse()) GTEST_SKIP() << "no ring to leave";
  plat::test::FailNext(plat::Fault::NetNotify);
  int second = -1;
  int b = AcceptPeer(port, &second);
  ASSERT_GE(b, 0);
  EXPECT_FALSE(plat::test::SocketNotifyRingInUse());
  for (auto [slot, fd] : {std::pair{a, first}, std::pair{b, second}}) {
    SendAll(fd, Frame({'x', static_cast<uint8_t>('0' + slot)}));
    ASSERT_TRUE(PumpUntil([&] { return GetReceivedLength(slot) == 2; })) << slot;
    ASSERT_EQ(SendData(slot, "ok", 2), 0);
    EXPECT_EQ(ReadBytes(fd, 6), Frame({'o', 'k'}));
  }
  Forget(first);
  ASSERT_TRUE(PumpUntil([&] { return IsConnectionAlive(a) == 0; }));
  EXPECT_EQ(IsConnectionAlive(b), 1);
}

}  // namespace
