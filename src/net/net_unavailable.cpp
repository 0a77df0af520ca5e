// The network as it is before any program starts it: not running, no
// slots, nothing to close. The network subsystem replaces this file.
#include "net/net.h"

int ServiceMessages();

namespace {
constexpr int kListenSlot = 16;
}

int IsNetWorkRunning() { return 0; }
int EndNetWork() { return 0; }
int CloseConnection(int) {
  PumpSocketWindow();
  return -1;
}
int PumpSocketWindow() { return ServiceMessages(); }
int FindNetSlotBySocket(uintptr_t) { return kListenSlot; }
int SetNetSlotConnected(int) { return 0; }
int ReceiveStep(int) { return 0; }
int SendStep(int) { return 0; }
int AcceptNetWork() { return -1; }
int DisconnectSlot(int, int) { return 0; }
