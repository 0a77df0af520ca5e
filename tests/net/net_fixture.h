#pragma once
// A started-from-nothing network for every test: no windows, no faults,
// name lookups from a small table (never a name server), the virtual clock
// (each spin of a wait lets 1 ms pass) and the library's message servicing
// running without a main window. Peers are plain POSIX sockets on 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/system_data.h"
#include "gralt.h"
#include "net/net.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/testing.h"
#include "test_support.h"

using Bytes = std::vector<uint8_t>;

inline const IPv4Address kLoopback{{127, 0, 0, 1}};

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    const uint8_t loopback[4] = {127, 0, 0, 1};
    plat::test::UseFakeHosts(true);
    plat::test::SetFakeHostName("gralt-host");
    plat::test::AddFakeHost("gralt-host", plat::kAddressFamilyInet, loopback, 4);
    plat::test::AddFakeHost("localhost", plat::kAddressFamilyInet, loopback, 4);
    plat::test::UseVirtualClock(true, 1000);
    plat::test::SetSpinAdvance(1);
    WinData.AlwaysRun = 1;
    std::snprintf(WinData.StartDirectory, sizeof WinData.StartDirectory, "%s",
                  TestProcessDir().c_str());
    ResetLog();
  }
  void TearDown() override {
    EndNetWork();
    for (int fd : peers_) close(fd);
    Reset();
    plat::test::UseVirtualClock(false);
    plat::test::SetSpinAdvance(0);
  }
  static void Reset() {
    plat::test::ResetSockets();
    plat::test::ResetWindows();
    plat::test::ClearFailures();
    WinData.ResetAll();
  }

  static std::string Log() {
    auto bytes = ReadFileBytes(TestProcessDir() + "/AppLog.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  static bool LogHas(const char* text) { return Log().find(text) != std::string::npos; }

  // Pumps the network until `done` holds; false when it never did.
  static bool PumpUntil(const std::function<bool()>& done, int rounds = 20000) {
    for (int i = 0; i < rounds; ++i) {
      PumpSocketWindow();
      if (done()) return true;
      usleep(100);
    }
    return false;
  }

  int Track(int fd) {
    if (fd >= 0) peers_.push_back(fd);
    return fd;
  }
  void Forget(int fd) {
    close(fd);
    peers_.erase(std::remove(peers_.begin(), peers_.end(), fd), peers_.end());
  }

  // A plain listening socket on 127.0.0.1 and an ephemeral port.
  int RawListen(int* port, bool listening = true) {
    int fd = Track(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    if (listening) {
      EXPECT_EQ(listen(fd, 32), 0);
    }
    socklen_t length = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    *port = ntohs(sa.sin_port);
    return fd;
  }
  int RawConnect(int port, int bufferSize = 0) {
    int fd = Track(socket(AF_INET, SOCK_STREAM, 0));
    if (bufferSize > 0) {
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    return fd;
  }
  int RawAccept(int listener) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return -1;
    return Track(accept(listener, nullptr, nullptr));
  }
  static void SendAll(int fd, const Bytes& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      at += static_cast<size_t>(n);
    }
  }
  // Reads n bytes (fewer when the peer closes or nothing comes for 5 s),
  // pumping the network meanwhile so that it can go on sending.
  static Bytes ReadBytes(int fd, size_t n) {
    Bytes out;
    uint8_t buffer[65536];
    int idle = 0;
    while (out.size() < n && idle < 5000) {
      PumpSocketWindow();
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1) != 1) {
        ++idle;
        continue;
      }
      size_t want = std::min(sizeof buffer, n - out.size());
      ssize_t got = recv(fd, buffer, want, 0);
      if (got <= 0) break;
      out.insert(out.end(), buffer, buffer + got);
      idle = 0;
    }
    return out;
  }
  static Bytes Frame(const Bytes& payload) {
    auto n = static_cast<uint32_t>(payload.size());
    Bytes out{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
              static_cast<uint8_t>(n >> 24)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  }
  static Bytes Pattern(size_t n, uint8_t seed) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return out;
  }

  // Listens on an ephemeral port; the port.
  static int LibraryListen() {
    EXPECT_EQ(StartListening(0), 0);
    return plat::test::GetSocketPort(NetState.slots[kListenSlot].socket);
  }
  // A plain peer connected to the library's listener; the slot it got.
  int AcceptPeer(int port, int* peer, int bufferSize = 0) {
    *peer = RawConnect(port, bufferSize);
    int slot = -1;
    PumpUntil([&] { return (slot = TakeNewConnection()) >= 0; });
    return slot;
  }

 private:
  std::vector<int> peers_;
};
