#pragma once
// What the rest of the library uses of the network: its shut-down and the
// steps the main window procedure runs for socket events.
#include <cstdint>

int IsNetWorkRunning();
int EndNetWork();
int CloseConnection(int slot);
int PumpSocketWindow();
// The slot whose socket is `socket`, searched over the connection slots in
// use (16 once the network runs, none before); else 16, the listening slot.
int FindNetSlotBySocket(uintptr_t socket);
int SetNetSlotConnected(int slot);
int ReceiveStep(int slot);
int SendStep(int slot);
int AcceptNetWork();
int DisconnectSlot(int slot, int immediate);
