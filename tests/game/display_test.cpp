// The program on a real X display (a virtual one, when Xvfb is installed):
// its window taken away from outside ends it in order, as a close does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

void SleepMs(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// An X server of the test's own; it picks a free display number.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& xvfb) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      const std::string fd = std::to_string(fds[1]);
      execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
            "640x480x24", nullptr);
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && poll(&p, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The game on that display, started as from a desktop's shell.
pid_t LaunchGame(const std::string& display) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  execl(GRALT_GAME_PROGRAM, GRALT_GAME_PROGRAM, nullptr);
  _exit(127);
}

// The program's window once it is on screen (its process id is on it).
Window ShownWindowOf(Display* d, pid_t pid) {
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XWindowAttributes a;
    if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr && items == 1 && format == 32 &&
        static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid &&
        XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) {
      found = children[i];
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

// This side's requests on a window the program is replacing may fail; that
// is no fault of the test.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Whether the process ignores a signal, as /proc shows it.
bool Ignores(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

}  // namespace

// A window destroyed by another program, or the program's connection killed
// (as a desktop removes a client), ends the program in order: exit code 0
// and the records file written. A write that meets the killed connection
// before a read has seen it close must not end the program by SIGPIPE.
TEST_F(GameTest, AWindowTakenFromOutsideEndsTheProgramInOrder) {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay server(xvfb);
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  Display* d = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(d, nullptr);
  XErrorHandler previous = XSetErrorHandler(IgnoreError);

  const struct {
    const char* name;
    void (*take)(Display*, Window);
  } ways[] = {
      {"destroyed", [](Display* x, Window w) { XDestroyWindow(x, w); }},
      {"client killed", [](Display* x, Window w) { XKillClient(x, w); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    std::remove(RecordsPath().c_str());
    const pid_t pid = LaunchGame(server.Name());
    ASSERT_GT(pid, 0);
    // The window may be one SDL is about to replace: whichever is shown is
    // taken, until the program ends.
    int wstatus = 0;
    pid_t done = 0;
    bool taken = false;
    for (int i = 0; i < 6000 && done == 0; ++i) {
      if (Window w = ShownWindowOf(d, pid)) {
        if (!taken) EXPECT_TRUE(Ignores(pid, SIGPIPE));
        way.take(d, w);
        taken = true;
      }
      XSync(d, False);
      SleepMs(10);
      done = waitpid(pid, &wstatus, WNOHANG);
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      ADD_FAILURE() << (taken ? "the program did not end" : "no window was shown");
      continue;
    }
    EXPECT_TRUE(taken);
    ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    EXPECT_EQ(ReadFileBytes(RecordsPath()).size(), 240u);
  }
  XSetErrorHandler(previous);
  XCloseDisplay(d);
}
