// The executable: the runtime's entry hands over to the game's. A write on a
// connection the other end has closed (the display's, a peer's) is an error
// the game ends on in order, as on the system it was written for, not a
// signal that kills it before it saves: the program ignores SIGPIPE. The
// library itself takes no signals.
#include <csignal>

#include "input.h"

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  return WinMain(nullptr, nullptr, nullptr, 1);
}
