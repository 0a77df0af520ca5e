#include <optional>

#include "net_fixture.h"
#include "platform/window.h"

namespace {

using NetStartup = NetTest;

TEST_F(NetStartup, StartsOnDemandOnceAndEndsCleanly) {
  EXPECT_EQ(EndNetWork(), 0);  // before any start: nothing, not even a log line
  EXPECT_EQ(Log(), "");

  IPv4Address own{};
  ASSERT_EQ(GetOwnAddress(&own), 0);
  EXPECT_EQ(std::memcmp(own.octet, kLoopback.octet, 4), 0);
  ASSERT_TRUE(IsNetWorkRunning());
  ASSERT_TRUE(SocketWindowExists());
  EXPECT_TRUE(LogHas("ネットワーク関連を初期化します"));

  int marker = 0;
  EXPECT_EQ(StartNetWork(&marker), 0);  // already running: the parent stays
  EXPECT_EQ(NetState.parentWindow, nullptr);

  SetConnectTimeout(5);
  SetNetProtocolUse(0);
  ResetLog();
  EXPECT_EQ(EndNetWork(), 0);
  // The window existed when the end began, so only the closing line is written.
  EXPECT_FALSE(LogHas("終了処理を行います"));
  EXPECT_TRUE(LogHas("ネットワーク関連の終了処理は完了しました"));
  EXPECT_EQ(NetState.connectTimeout, 0);
  EXPECT_EQ(NetState.rawFlag, 0);
  EXPECT_EQ(plat::test::OpenSocketCount(), 0);

  // It can start again in the same process.
  EXPECT_EQ(StartNetWork(nullptr), 0);
  EXPECT_TRUE(SocketWindowExists());
}

TEST_F(NetStartup, SocketLayerRefusalsLeaveItStoppedAndRetryLater) {
  struct Case {
    std::optional<plat::Fault> fault;
    uint16_t version;
    const char* logText;
  } cases[] = {
      {plat::Fault::NetStartup, 0, "WinSock.DLLが導入されていません"},
      {std::nullopt, 0x0202, "Winsock.DLLのバージョンが違います"},
  };
  for (const Case& c : cases) {
    ResetLog();
    if (c.fault) plat::test::FailNext(*c.fault);
    plat::test::SetGrantedSocketVersion(c.version);
    EXPECT_EQ(StartNetWork(nullptr), -1);
    EXPECT_FALSE(IsNetWorkRunning());
    EXPECT_TRUE(LogHas(c.logText)) << c.logText;
    plat::test::SetGrantedSocketVersion(0);
  }
  EXPECT_EQ(WinData.LogIndent, 0);  // the start-up's log block was closed
  EXPECT_EQ(StartListening(0), 0);  // the next call that needs it starts it
  EXPECT_TRUE(IsNetWorkRunning());
}

// Without its window the network still counts as started: nothing registers
// for events, every failure text reaches the log and pumping falls back to
// the library's message servicing.
TEST_F(NetStartup, WithoutSocketWindowFailuresAreLogged) {
  for (plat::Fault fault : {plat::Fault::WindowRegisterClass, plat::Fault::WindowCreate}) {
    SCOPED_TRACE(fault);
    EndNetWork();
    ResetLog();
    plat::test::FailNext(fault);
    EXPECT_EQ(StartNetWork(nullptr), -1);
    EXPECT_TRUE(IsNetWorkRunning());
    EXPECT_FALSE(SocketWindowExists());
    EXPECT_EQ(StartNetWork(nullptr), 0);  // no second try

    int port = 0;
    RawListen(&port);
    EXPECT_EQ(ConnectToHost(kLoopback, port), -1);
    EXPECT_TRUE(LogHas("ネットワークログ。WSAAsyncSelectでエラーが発生しました["));
    EXPECT_EQ(StartListening(0), -1);
    EXPECT_TRUE(LogHas("ネットワークログ。WSAsyncSelectでエラーが発生しました["));
    EXPECT_EQ(PumpSocketWindow(), 0);
    EXPECT_EQ(plat::test::OpenSocketCount(), 0);
  }
}

TEST_F(NetStartup, LookupHostAddress) {
  const uint8_t v6[16] = {0xfe, 0x80};
  plat::test::AddFakeHost("six", plat::kAddressFamilyInet6, v6, 16);
  IPv4Address out{};
  EXPECT_EQ(LookupHostAddress("localhost", &out), 0);
  EXPECT_EQ(std::memcmp(out.octet, kLoopback.octet, 4), 0);
  EXPECT_EQ(LookupHostAddress("nowhere", &out), -1);
  EXPECT_EQ(LookupHostAddress("six", &out), -2);

  EndNetWork();
  WinData.CloseRequested = 1;  // the main window is closing: nothing starts
  EXPECT_EQ(LookupHostAddress("localhost", &out), -1);
  EXPECT_EQ(GetOwnAddress(&out), -1);
  EXPECT_FALSE(IsNetWorkRunning());
}

// An event reaches the slot whose socket it names; the listener's slot
// takes only its own socket's events, and events of any socket the table
// does not know (or of no socket) are ignored.
TEST_F(NetStartup, SocketEventsFindTheirSlot) {
  int port = LibraryListen();
  uintptr_t listener = NetState.slots[kListenSlot].socket;
  NetState.slots[3].socket = 777;
  EXPECT_EQ(FindNetSlotBySocket(777), 3);
  EXPECT_EQ(FindNetSlotBySocket(listener), kListenSlot);
  EXPECT_EQ(FindNetSlotBySocket(778), -1);
  EXPECT_EQ(FindNetSlotBySocket(0), -1);

  auto event = [](uint32_t code, uint32_t error = 0) {
    return static_cast<intptr_t>((error << 16) | code);
  };
  auto post = [](uintptr_t socket, intptr_t lParam) {
    plat::SendMessage(NetState.socketWindow, kSocketEventMessage, socket, lParam);
  };
  post(777, event(plat::kSocketEventConnect, 111));
  EXPECT_EQ(NetState.slots[3].connected, 0);  // a failed connect sets nothing
  post(777, event(plat::kSocketEventConnect));
  EXPECT_EQ(NetState.slots[3].connected, 1);
  NetState.slots[3] = {};

  for (uintptr_t stranger : {uintptr_t{778}, uintptr_t{0}}) {
    for (uint32_t code : {plat::kSocketEventRead, plat::kSocketEventWrite, plat::kSocketEventAccept,
                          plat::kSocketEventConnect, plat::kSocketEventClose}) {
      post(stranger, event(code));
    }
  }
  EXPECT_EQ(NetState.slots[0].connected, 0);
  EXPECT_EQ(NetState.slots[kListenSlot].lost, 0);
  EXPECT_EQ(TakeLostConnection(), -1);
  RawConnect(port);
  EXPECT_TRUE(PumpUntil([] { return TakeNewConnection() >= 0; }));  // still listening
}

}  // namespace
