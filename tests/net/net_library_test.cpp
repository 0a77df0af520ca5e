// The network inside a running library: its shut-down ends the network.
#include "../core/library_fixture.h"
#include "net/net.h"
#include "platform/net.h"

namespace {

class NetInLibrary : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    const uint8_t loopback[4] = {127, 0, 0, 1};
    plat::test::UseFakeHosts(true);
    plat::test::SetFakeHostName("gralt-host");
    plat::test::AddFakeHost("gralt-host", plat::kAddressFamilyInet, loopback, 4);
  }
  void TearDown() override {
    LibraryTest::TearDown();
    plat::test::ResetSockets();
  }
};

TEST_F(NetInLibrary, EndLibraryClosesEveryConnection) {
  ASSERT_EQ(StartLibrary(), 0);
  ASSERT_EQ(StartListening(0), 0);
  int port = plat::test::GetSocketPort(NetState.slots[kListenSlot].socket);
  int client = ConnectToHost(IPv4Address{{127, 0, 0, 1}}, port);
  ASSERT_GE(client, 0);
  ASSERT_EQ(SendData(client, "bye", 3), 0);
  EXPECT_EQ(plat::test::OpenSocketCount(), 3);

  EXPECT_EQ(EndLibrary(), 0);
  EXPECT_FALSE(IsNetWorkRunning());
  EXPECT_EQ(plat::test::OpenSocketCount(), 0);
  EXPECT_TRUE(LogHasInOrder({"ネットワーク関連の終了処理は完了しました"}));
}

// The main window handles socket events as the socket window does: one
// naming a socket the table does not know leaves the listener alone.
TEST_F(NetInLibrary, MainWindowIgnoresEventsOfUnknownSockets) {
  ASSERT_EQ(StartLibrary(), 0);
  ASSERT_EQ(StartListening(0), 0);
  plat::SendMessage(WinData.MainWindow, 0x505, 4242, plat::kSocketEventClose);
  plat::SendMessage(WinData.MainWindow, 0x505, NetState.slots[kListenSlot].socket,
                    plat::kSocketEventConnect);
  EXPECT_EQ(NetState.slots[kListenSlot].lost, 0);
  EXPECT_EQ(TakeLostConnection(), -1);
  plat::SendMessage(WinData.MainWindow, 0x505, NetState.slots[kListenSlot].socket,
                    plat::kSocketEventClose);
  EXPECT_EQ(TakeLostConnection(), kListenSlot);  // its own socket's close does reach it
}

}  // namespace
