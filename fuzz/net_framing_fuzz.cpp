// A peer sends the input as the byte stream of a length-prefixed connection;
// the program must see exactly the payloads in order (a chunk cut off by the
// end as far as it came), nothing after a length no message may have, and
// the connection must end as lost once the peer has closed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/system_data.h"
#include "gralt.h"
#include "net/net.h"
#include "platform/testing.h"

namespace {

int ListenPort = -1;

bool SetUp() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  plat::test::UseFakeHosts(true);  // never ask a name server
  WinData.AlwaysRun = 1;
  if (StartListening(0) != 0) return false;
  ListenPort = plat::test::GetSocketPort(NetState.slots[kListenSlot].socket);
  return ListenPort > 0;
}

std::vector<uint8_t> ExpectedPayload(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  size_t at = 0;
  while (size - at >= 4) {
    uint32_t length = uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 |
                      uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24;
    at += 4;
    if (length > kMaxIncomingChunk) break;
    size_t take = size - at < length ? size - at : length;
    out.insert(out.end(), data + at, data + at + take);
    at += take;
  }
  return out;
}

int ConnectPeer() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<uint16_t>(ListenPort));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUp();
  if (!ready) abort();
  if (size > (1u << 16)) return 0;  // stays within what the sockets hold

  int peer = ConnectPeer();
  int slot = -1;
  for (int i = 0; i < 1000000 && slot < 0; ++i) slot = TakeNewConnection();
  if (slot < 0) abort();
  for (size_t at = 0; at < size;) {
    ssize_t n = send(peer, data + at, size - at, MSG_NOSIGNAL);
    if (n <= 0) break;  // the library dropped the connection
    at += static_cast<size_t>(n);
  }
  shutdown(peer, SHUT_WR);

  std::vector<uint8_t> got;
  bool ended = false;
  for (int i = 0; i < 1000000 && !ended; ++i) {
    int n = GetReceivedLength(slot);
    if (n < 0) abort();
    if (n > 0) {
      size_t old = got.size();
      got.resize(old + static_cast<size_t>(n));
      if (ReceiveData(slot, got.data() + old, n) != 0) abort();
    }
    ended = IsConnectionAlive(slot) == 0 && GetReceivedLength(slot) == 0;
  }
  if (!ended) abort();  // the peer's close must always be noticed
  if (got != ExpectedPayload(data, size)) abort();
  const RingBuffer& ring = NetState.slots[slot].receiveRing;
  if (ring.count < 0 || ring.count > ring.capacity) abort();
  if (TakeLostConnection() != slot) abort();
  close(peer);
  return 0;
}
