#pragma once
// The network's state and its internal steps: the slot table, the event
// dispatch of the socket window and the steps that the main window procedure
// and the library's shut-down call.
#include <cstdint>

#include "gralt.h"
#include "net/net_api.h"
#include "net/ring_buffer.h"

inline constexpr int kConnectionSlots = 16;
inline constexpr int kListenSlot = 16;
inline constexpr int kNetSlotCount = 17;
inline constexpr uint32_t kSocketEventMessage = 0x505;

// Longest chunk a peer may announce; a longer header ends the connection.
inline constexpr uint32_t kMaxIncomingChunk = 16u << 20;
// Received bytes held for the program at most; past that, the next chunk
// stays in the socket until the program takes some (the peer then waits).
inline constexpr int32_t kMaxReceiveHeld = 32 << 20;

struct NetSlot {
  int32_t inUse;
  uintptr_t socket;          // 0 once closed
  int32_t incomingExpected;  // payload bytes of the current incoming chunk still to come
  RingBuffer receiveRing;
  RingBuffer sendRing;
  int32_t outgoingLeft;  // payload bytes of the chunk being sent; also its header
  int32_t headerLeft;    // bytes of a partly sent header still to go
  int32_t connected;     // slot 16: listening
  int32_t lost;
  int32_t reported;
  int32_t buffered;  // length-prefixed chunks through the rings; 0: raw
  int32_t canRead;
  int32_t canWrite;
  IPv4Address peerAddress;
};

struct NetStateData {
  int32_t started;
  int32_t slotCount;  // slots searched by the event dispatch
  IPv4Address ownAddress;
  int32_t connectTimeout;  // ms; 0 means 20000
  void* parentWindow;
  void* socketWindow;
  int32_t rawFlag;
  int32_t socketWindowDestroyed;
  NetSlot slots[kNetSlotCount];
  void Reset() { *this = NetStateData{}; }
};

extern NetStateData NetState;

// ---- start-up, window, pump, log ---------------------------------------------
int EndNetWork();
int PumpSocketWindow();
intptr_t SocketWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The slot of a socket event: the first of the first slot-count slots whose
// socket is `socket` (in use or not), else the listener's slot when the
// socket is the listener's; -1 for any other socket, and for 0.
int FindNetSlotBySocket(uintptr_t socket);
int SetNetSlotConnected(int slot);
// The pump step that every network call begins with.
int PumpNetStep();
// True while the hidden socket window exists.
bool SocketWindowExists();
// Starts the network when a call needs it; -1 when the main window is closing.
int StartNetWorkOnDemand();
int NetLog(const char* text);
int NetLogError(const char* text);
int NetLogIndentUp();
int NetLogIndentDown();

// ---- slot steps -----------------------------------------------------------------
int AcceptNetWork();
int DisconnectSlot(int slot, int immediate);
int ReceiveStep(int slot);
int SendStep(int slot);
// Frees both rings of a slot and clears it.
void ClearNetSlot(int slot);
// Writes how many refused connections the log has not told of yet.
void FlushAcceptRefusals();
