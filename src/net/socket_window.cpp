// The network's start-up and shut-down, its hidden socket window and the
// dispatch of socket events, the pump step, host lookup and the log rule.
#include <cstring>

#include "net/net.h"
#include "platform/net.h"
#include "platform/window.h"

NetStateData NetState;

namespace {

constexpr const char* kSocketWindowClass = "WinSockProc";
constexpr uint16_t kWantedVersion = 0x0101;  // 1.1
constexpr uint32_t kStyleChild = 0x40000000u;
constexpr uint32_t kStyleMinimize = 0x20000000u;
constexpr uint32_t kExStyleTransparent = 0x00000020u;
constexpr int kHostNameSize = 256;

// The class stays registered only as long as the network runs, so that the
// network can start again after it was ended. Kept apart from NetState:
// ending the network clears that, and a class that failed to unregister
// must still be known as registered.
struct SocketWindowClassData {
  bool Registered;
};
SocketWindowClassData SocketWindowClass;

void DispatchSocketWindowMessages() {
  for (;;) {
    if (!SocketWindowExists()) return;
    plat::Message m;
    if (!plat::PeekMessage(&m, NetState.socketWindow, true)) return;
    plat::DispatchMessage(m);
  }
}

}  // namespace

bool SocketWindowExists() {
  return NetState.socketWindow != nullptr && !NetState.socketWindowDestroyed;
}

int IsNetWorkRunning() { return NetState.started; }

int NetLog(const char* text) {
  if (SocketWindowExists()) return 0;
  return WriteLog(text);
}

int NetLogError(const char* text) {
  if (!SocketWindowExists()) {
    WriteLogFmt("ネットワークログ。%s[%d]", text, plat::GetLastSocketError());
  }
  return -1;
}

int NetLogIndentUp() {
  if (!SocketWindowExists()) LogIndentUp();
  return 0;
}

int NetLogIndentDown() {
  if (!SocketWindowExists()) LogIndentDown();
  return 0;
}

int PumpNetStep() {
  if (SocketWindowExists()) {
    DispatchSocketWindowMessages();
  } else {
    ServiceMessages();
  }
  return 0;
}

int PumpSocketWindow() {
  if (SocketWindowExists() && NetState.started) {
    DispatchSocketWindowMessages();
    return 0;
  }
  return ServiceMessages();
}

int StartNetWorkOnDemand() {
  if (NetState.started) return 0;
  if (IsCloseRequested() == 1) return -1;
  StartNetWork(nullptr);
  return 0;
}

int StartNetWork(void* parentWindow) {
  if (NetState.started) return 0;
  if (!SocketWindowExists()) {
    NetLog("ネットワーク関連を初期化します\n");
    NetLogIndentUp();
  }
  uint16_t granted = 0;
  if (!plat::StartSockets(kWantedVersion, &granted)) {
    NetLog("WinSock.DLLが導入されていません\n");
    NetLogIndentDown();
    return -1;
  }
  if (granted != kWantedVersion) {
    plat::StopSockets();
    NetLog("Winsock.DLLのバージョンが違います\n");
    NetLogIndentDown();
    return -1;
  }

  std::memset(&NetState.ownAddress, 0, sizeof NetState.ownAddress);
  char hostName[kHostNameSize];
  plat::HostAddress host;
  if (plat::GetLocalHostName(hostName, sizeof hostName) && plat::LookupHostName(hostName, &host) &&
      host.length >= 4) {
    std::memcpy(NetState.ownAddress.octet, host.bytes, 4);
  }

  for (int slot = 0; slot < kConnectionSlots; ++slot) ClearNetSlot(slot);
  NetState.slotCount = kConnectionSlots;
  NetState.started = 1;
  NetState.parentWindow = parentWindow;
  // The start-up's log block ends here: from now on the window keeps the
  // network out of the log.
  NetLogIndentDown();

  if (!plat::RegisterWindowClass(kSocketWindowClass, SocketWindowProc, 0, true)) return -1;
  SocketWindowClass.Registered = true;
  // The window layer has no parent windows; the parent is kept for the record.
  NetState.socketWindow =
      plat::CreateWindow(kSocketWindowClass, kSocketWindowClass, kStyleChild | kStyleMinimize,
                         kExStyleTransparent, 0, 0, 0, 0, nullptr);
  if (NetState.socketWindow == nullptr) return -1;
  NetState.socketWindowDestroyed = 0;
  return 0;
}

int EndNetWork() {
  if (!NetState.started) return 0;
  if (!SocketWindowExists()) NetLog("ネットワーク関連の終了処理を行います \n");

  for (int slot = 0; slot < kNetSlotCount; ++slot) {
    PumpNetStep();
    if (NetState.slots[slot].inUse) DisconnectSlot(slot, 0);
    ClearNetSlot(slot);
  }

  if (SocketWindowExists()) {
    void* window = NetState.socketWindow;
    plat::PostMessage(window, plat::kMsgClose, 0, 0);
    if (NetState.started && SocketWindowExists()) {
      DispatchSocketWindowMessages();
    } else {
      ServiceMessages();
    }
    if (plat::IsWindow(window) && !NetState.socketWindowDestroyed) plat::DestroyWindow(window);
  }
  if (SocketWindowClass.Registered && plat::UnregisterWindowClass(kSocketWindowClass)) {
    SocketWindowClass.Registered = false;
  }

  FlushAcceptRefusals();
  NetState.Reset();
  plat::StopSockets();
  NetLog("ネットワーク関連の終了処理は完了しました\n");
  return 0;
}

int FindNetSlotBySocket(uintptr_t socket) {
  if (socket == 0) return -1;  // names no socket
  for (int slot = 0; slot < NetState.slotCount; ++slot) {
    if (NetState.slots[slot].socket == socket) return slot;
  }
  // The slot after the connections, the listener's, takes only its own
  // socket's events: an event of any other would act on the listener.
  int listener = NetState.slotCount;
  if (listener < kNetSlotCount && NetState.slots[listener].socket == socket) return listener;
  return -1;
}

int SetNetSlotConnected(int slot) {
  if (slot < 0 || slot >= kNetSlotCount) return -1;
  NetState.slots[slot].connected = 1;
  return 0;
}

intptr_t HandleSocketEvent(uintptr_t socket, intptr_t lParam) {
  int slot = FindNetSlotBySocket(socket);
  if (slot < 0) return 1;
  uint32_t event = static_cast<uint32_t>(lParam) & 0xFFFF;
  uint32_t error = (static_cast<uint32_t>(lParam) >> 16) & 0xFFFF;
  switch (event) {
    case plat::kSocketEventRead: ReceiveStep(slot); return 1;
    case plat::kSocketEventWrite: SendStep(slot); return 1;
    case plat::kSocketEventAccept: return AcceptNetWork();
    case plat::kSocketEventConnect:
      if (error == 0) SetNetSlotConnected(slot);
      return 1;
    case plat::kSocketEventClose: DisconnectSlot(slot, 1); return 1;
    default: return 1;
  }
}

intptr_t SocketWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case plat::kMsgClose:
      plat::DestroyWindow(window);
      break;
    case plat::kMsgDestroy:
      NetState.socketWindowDestroyed = 1;
      break;
    case kSocketEventMessage:
      return HandleSocketEvent(wParam, lParam);
    default:
      break;
  }
  return plat::DefWindowProc(window, message, wParam, lParam);
}

int LookupHostAddress(const char* hostName, IPv4Address* out) {
  if (StartNetWorkOnDemand() != 0) return -1;
  plat::HostAddress host;
  if (!plat::LookupHostName(hostName, &host)) return -1;
  if (host.family != plat::kAddressFamilyInet || host.length != 4) return -2;
  std::memcpy(out->octet, host.bytes, 4);
  return 0;
}
