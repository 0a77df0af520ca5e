#pragma once
// What the core calls of the network beyond the public API (include/gralt.h,
// which holds its end, EndNetWork): whether it runs, and the dispatch of a
// socket event that reaches the main window. Everything else is private to
// src/net/ (net/net.h).
#include <cstdint>

int IsNetWorkRunning();
// wParam the socket, lParam the event and error code; events of sockets the
// table does not know are ignored.
intptr_t HandleSocketEvent(uintptr_t socket, intptr_t lParam);
