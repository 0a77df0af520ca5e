// Framed throughput over loopback against raw TCP, side by side in one run.
//
// Both ends of the framed connection are the library's: a slot from
// ConnectToHost sends each message with one SendData, the accepted slot reads
// it back with ReceiveData. The raw rows move the same bytes between two
// plain non-blocking sockets with send and recv. Each iteration is one
// message sent and received whole, or a burst: 256 small messages sent one
// call each, then taken one call each (raw: one send, then one receive of
// the message's size, per message).
//
// The ratio table at the end comes from a pass of its own that alternates
// short rounds of the contenders (a shared machine's load then weighs on all
// alike): the median round of each, and the median of the rounds' ratios.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gralt.h"

namespace {

constexpr int kMaxMessage = 64 << 10;

std::vector<uint8_t> g_out(kMaxMessage), g_in(kMaxMessage);

struct FramedPair {
  bool ready = false;
  int client = -1, server = -1;
};
FramedPair g_framed;

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t length = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
  close(fd);
  return ntohs(sa.sin_port);
}

bool StartFramed() {
  if (g_framed.ready) return true;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SetLogOutput(0);
  SetDoubleStartAllowed(1);
  PresetWindowMode(1);
  SetAlwaysRun(1);
  if (StartLibrary() != 0) return false;
  int port = FreeLoopbackPort();
  if (StartListening(port) != 0) return false;
  g_framed.client = ConnectToHost(IPv4Address{{127, 0, 0, 1}}, port);
  if (g_framed.client < 0) return false;
  for (int i = 0; i < 100000 && g_framed.server < 0; ++i) g_framed.server = TakeNewConnection();
  g_framed.ready = g_framed.server >= 0;
  return g_framed.ready;
}

// One message across the library's connection; false when it broke.
bool FramedMessage(int n) {
  if (SendData(g_framed.client, g_out.data(), n) != 0) return false;
  while (ReceiveData(g_framed.server, g_in.data(), n) != 0) {
    if (!IsConnectionAlive(g_framed.server)) return false;
  }
  return true;
}

void BM_Framed(benchmark::State& state) {
  if (!StartFramed()) return state.SkipWithError("no connection");
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (!FramedMessage(n)) return state.SkipWithError("connection broke");
  }
  state.SetBytesProcessed(state.iterations() * n);
}

constexpr int kBurstMessages = 256;

// A burst across the library's connection: every message sent, then every
// message received; false when it broke.
bool FramedBurst(int n) {
  for (int i = 0; i < kBurstMessages; ++i) {
    if (SendData(g_framed.client, g_out.data() + i * n, n) != 0) return false;
  }
  for (int i = 0; i < kBurstMessages; ++i) {
    while (ReceiveData(g_framed.server, g_in.data() + i * n, n) != 0) {
      if (!IsConnectionAlive(g_framed.server)) return false;
    }
  }
  return true;
}

void BM_FramedBurst(benchmark::State& state) {
  if (!StartFramed()) return state.SkipWithError("no connection");
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (!FramedBurst(n)) return state.SkipWithError("connection broke");
  }
  state.SetBytesProcessed(state.iterations() * kBurstMessages * n);
}

struct RawPair {
  bool ready = false;
  int client = -1, server = -1;
};
RawPair g_raw;

bool StartRaw() {
  if (g_raw.ready) return true;
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      listen(listener, 1) != 0) {
    return false;
  }
  socklen_t length = sizeof sa;
  getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &length);
  g_raw.client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  connect(g_raw.client, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  g_raw.server = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
  close(listener);
  g_raw.ready = g_raw.server >= 0;
  return g_raw.ready;
}

// What a program writes without a library: send what the socket takes,
// read what has come, until the whole message is across.
bool RawMessage(size_t n) {
  size_t sent = 0, got = 0;
  while (got < n) {
    if (sent < n) {
      ssize_t k = send(g_raw.client, g_out.data() + sent, n - sent, MSG_NOSIGNAL);
      if (k > 0) sent += static_cast<size_t>(k);
    }
    ssize_t k = recv(g_raw.server, g_in.data() + got, n - got, 0);
    if (k > 0) got += static_cast<size_t>(k);
    if (k == 0) return false;
  }
  return true;
}

// Receives one raw message of n bytes whole; false when the peer closed.
bool RawReceive(uint8_t* into, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t k = recv(g_raw.server, into + got, n - got, 0);
    if (k > 0) got += static_cast<size_t>(k);
    if (k == 0) return false;
  }
  return true;
}

// The same burst over plain sockets: each message one send, then each
// message one receive of its size. Where the socket cannot take a message
// whole, the reader takes the oldest one first to make room.
bool RawBurst(size_t n) {
  int received = 0;
  for (int i = 0; i < kBurstMessages; ++i) {
    size_t sent = 0;
    while (sent < n) {
      ssize_t k = send(g_raw.client, g_out.data() + i * n + sent, n - sent, MSG_NOSIGNAL);
      if (k > 0) {
        sent += static_cast<size_t>(k);
      } else if (errno != EAGAIN || received == i ||
                 !RawReceive(g_in.data() + received++ * n, n)) {
        return false;
      }
    }
  }
  for (; received < kBurstMessages; ++received) {
    if (!RawReceive(g_in.data() + received * n, n)) return false;
  }
  return true;
}

// The burst with the reader taking each message as soon as it has come, as
// the framed reader does: its read event is handled inside the sender's next
// call. Each message then crosses on its own (its segment and the reader's
// acknowledgement), where the plain burst lets the kernel join the sends
// while the first is unacknowledged. Not what a plain program would write:
// the floor that reading on arrival sets for the framed burst.
bool RawBurstReadOnArrival(size_t n) {
  for (int i = 0; i < kBurstMessages; ++i) {
    if (send(g_raw.client, g_out.data() + i * n, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) {
      return false;
    }
    if (!RawReceive(g_in.data() + i * n, n)) return false;
  }
  return true;
}

template <bool (*Burst)(size_t)>
void BM_RawBurstOf(benchmark::State& state) {
  if (!StartRaw()) return state.SkipWithError("no connection");
  size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    if (!Burst(n)) return state.SkipWithError("connection broke");
  }
  state.SetBytesProcessed(state.iterations() * kBurstMessages * static_cast<int64_t>(n));
}

void BM_RawTcp(benchmark::State& state) {
  if (!StartRaw()) return state.SkipWithError("no connection");
  size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    if (!RawMessage(n)) return state.SkipWithError("connection broke");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One row of the ratio pass: each unit moves `bytes` across, framed, raw,
// and (where there is one) raw in the way that bounds the framed case.
struct RatioCase {
  const char* label;
  int size;  // message size
  int bytes;  // per unit
  bool (*framed)(int size);
  bool (*raw)(int size);
  bool (*floor)(int size);
};

bool FramedOne(int n) { return FramedMessage(n); }
bool RawOne(int n) { return RawMessage(static_cast<size_t>(n)); }
bool RawBurstOf(int n) { return RawBurst(static_cast<size_t>(n)); }
bool RawBurstOnArrivalOf(int n) { return RawBurstReadOnArrival(static_cast<size_t>(n)); }

// Rounds of about 2 MB each way, the contenders in turns (which goes first
// rotates too); every round checks the bytes of each contender's last unit.
void PrintRatios() {
  if (!StartFramed() || !StartRaw()) {
    std::printf("no connection for the ratio pass\n");
    return;
  }
  const RatioCase cases[] = {
      {"64", 64, 64, FramedOne, RawOne, nullptr},
      {"4096", 4096, 4096, FramedOne, RawOne, nullptr},
      {"65536", kMaxMessage, kMaxMessage, FramedOne, RawOne, nullptr},
      {"256 x 64", 64, kBurstMessages * 64, FramedBurst, RawBurstOf, RawBurstOnArrivalOf},
  };
  constexpr int kRounds = 31;
  std::printf("\nAlternating rounds, medians:\n%10s %14s %14s %8s\n", "message", "framed MB/s",
              "raw TCP MB/s", "ratio");
  for (const RatioCase& c : cases) {
    bool (*run[3])(int) = {c.framed, c.raw, c.floor};
    int contenders = c.floor ? 3 : 2;
    int units = std::max(200, (2 << 20) / c.bytes);
    std::vector<double> rate[3], ratio, floorRatio, toFloor;
    for (int round = 0; round < kRounds; ++round) {
      double seconds[3] = {0, 0, 0};
      for (int turn = 0; turn < contenders; ++turn) {
        int who = (turn + round) % contenders;
        std::fill(g_in.begin(), g_in.begin() + c.bytes, uint8_t{0});
        double start = Seconds();
        for (int i = 0; i < units; ++i) {
          if (!run[who](c.size)) return (void)std::printf("connection broke\n");
        }
        seconds[who] = Seconds() - start;
        if (!std::equal(g_in.begin(), g_in.begin() + c.bytes, g_out.begin())) {
          return (void)std::printf("bytes came wrong\n");
        }
      }
      double bytes = static_cast<double>(units) * c.bytes;
      for (int who = 0; who < contenders; ++who) rate[who].push_back(bytes / seconds[who]);
      ratio.push_back(seconds[1] / seconds[0]);
      if (c.floor) {
        floorRatio.push_back(seconds[1] / seconds[2]);
        toFloor.push_back(seconds[2] / seconds[0]);
      }
    }
    std::printf("%10s %14.1f %14.1f %7.2fx\n", c.label, Median(rate[0]) / 1e6, Median(rate[1]) / 1e6,
                Median(ratio));
    if (c.floor) {
      std::printf("%10s %14s %14.1f %7.2fx  raw, each message read as it arrives: the framed "
                  "burst's floor (framed: %.2fx of it)\n",
                  "", "", Median(rate[2]) / 1e6, Median(floorRatio), Median(toFloor));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Side by side: each size's two rows run one after the other.
  for (int size : {64, 4096, kMaxMessage}) {
    benchmark::RegisterBenchmark("BM_Framed", BM_Framed)->Arg(size);
    benchmark::RegisterBenchmark("BM_RawTcp", BM_RawTcp)->Arg(size);
  }
  benchmark::RegisterBenchmark("BM_FramedBurst", BM_FramedBurst)->Arg(64);
  benchmark::RegisterBenchmark("BM_RawBurst", BM_RawBurstOf<RawBurst>)->Arg(64);
  benchmark::RegisterBenchmark("BM_RawBurstReadOnArrival", BM_RawBurstOf<RawBurstReadOnArrival>)
      ->Arg(64);
  for (size_t i = 0; i < g_out.size(); ++i) g_out[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  if (g_framed.ready) EndLibrary();
  return 0;
}
