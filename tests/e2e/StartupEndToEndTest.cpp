// The game program on the demo data: started in a program directory of its own, run for a few
// seconds, ended by SIGTERM; and started on damaged copies of that directory, where it must say
// what is wrong. Every wait is bounded, with or without a display.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "support/OwnDisplay.h"
#include "support/PngWriter.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"
#include "support/WindowedSettings.h"

// Last: Xlib defines plain names (None, Status) as macros.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "e2e/GameWindows.h"

namespace fs = std::filesystem;

namespace {

using e2ewin::FindGameWindow;
using e2ewin::GrabWindow;
using e2ewin::IgnoreXError;
using e2ewin::Iconic;
using e2ewin::PlaceOnScreen;
using e2ewin::ScreenPlace;
using e2ewin::WindowManagerRunning;
using e2ewin::XTestMouse;


const char* kSettings = "Software\\Harwick\\Korvane-TVC-VARiza\\Settings";

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int CountOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class GameProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path runDir = fs::path(pproc::ExecutableDir()) / ".." / "run";
    korvc_ = runDir / "korvc";
    archive_ = runDir / "data" / "system.fs";
    if (!fs::exists(korvc_) || !fs::exists(archive_)) GTEST_SKIP() << "korvc or the demo data is not built";
    root_ = dir_.path();
    fs::copy_file(korvc_, root_ / "korvc");
    fs::create_directories(root_ / "data");
    fs::copy_file(archive_, root_ / "data" / "system.fs");
    setenv("KORVANE_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    setenv("KORVANE_NO_SHELL", "1", 1);
    setenv("KORVANE_NO_DIALOGS", "1", 1);
    unsetenv("KORVANE_SETUP_DEFAULTS");
    unsetenv("KORVANE_LOG_STDERR");
    // In the sanitizer build the GL and D-Bus libraries leave blocks without usable stacks at exit,
    // which no suppression can name; the game's own code is leak-checked by the unit tests.
    std::string lsan = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
    setenv("LSAN_OPTIONS", (lsan.empty() ? std::string("detect_leaks=0") : lsan + ":detect_leaks=0").c_str(), 1);
    preg::SetRegistryDir((root_ / "registry").string());
  }
  void TearDown() override {
    preg::SetRegistryDir("");
    for (const char* v : {"KORVANE_REGISTRY_DIR", "KORVANE_SETUP_DEFAULTS", "KORVANE_LOG_STDERR"}) unsetenv(v);
  }

  void StoreDisplaySettings() {
    ASSERT_TRUE(testsupport::StoreWindowedSettings(640, 480));
  }

  // The game's stderr goes to stderr.txt; the process is the game itself, for SIGTERM.
  bool Start() { return Shell("exec ./korvc 2>stderr.txt"); }
  // `limits` (e.g. "ulimit -f 0") apply to the game alone: its stderr reaches stderr.txt through a
  // pipe, which a file-size limit does not cut. The exit status is the game's. For runs that end
  // by themselves.
  bool StartLimited(const std::string& limits) {
    return Shell("(" + limits + "; exec ./korvc) 2>&1 >/dev/null | cat >stderr.txt; exit ${PIPESTATUS[0]}");
  }
  bool Shell(const std::string& script) { return pproc::Start("/bin/bash", {"-c", script}, root_.string(), &proc_); }
  std::string Stderr() { return ReadText(root_ / "stderr.txt"); }
  // Starts the game, waits for the end of start-up (the save directories are made last), then ends
  // it with SIGTERM. The exit status; *started tells whether start-up was seen to end.
  int RunThroughStartup(bool* started) {
    *started = Start() && WaitForPath(root_ / "save" / "save0010", testsupport::kStartupTimeoutMs);
    kill(proc_.pid, SIGTERM);
    return WaitEnd(testsupport::kEndTimeoutMs);
  }
  std::string Log() { return ReadText(root_ / "logs" / "log.log"); }

  int WaitEnd(int timeoutMs) { return testsupport::WaitOrKill(&proc_, timeoutMs); }

  bool WaitForPath(const fs::path& p, int timeoutMs) {
    return testsupport::WaitForPathWhileRunning(proc_, p.string(), timeoutMs);
  }

  void ExpectLogsClosed() {
    for (const char* name : {"fatal.log", "log.log", "eai.log", "tai.log", "net.log", "text.log", "heap.log"}) {
      std::string text = ReadText(root_ / "logs" / name);
      EXPECT_NE(text.find("\n[Open]  "), std::string::npos) << name;
      size_t close = text.rfind("\n[Close]  ");
      EXPECT_NE(close, std::string::npos) << name;
      if (close != std::string::npos) {
        EXPECT_EQ(text.find('\n', close + 10), text.size() - 2) << name;
      }
    }
  }

  // From an empty registry: the setup sheet's OK, the menu full screen, a click on its "Exit".
  void FirstRun(bool withWindowManager, bool soundCard);

  // The test's own display, made the program's: other runs' windows neither take its keys and
  // clicks nor cover its pictures. Null when it cannot be opened.
  static Display* OpenOwnDisplay(const testsupport::OwnDisplay& own) {
    if (!own.ok()) return nullptr;
    setenv("DISPLAY", own.name().c_str(), 1);
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy) XSetErrorHandler(&IgnoreXError);
    return dpy;
  }

  testsupport::TempProgramDir dir_;
  fs::path root_, korvc_, archive_;
  pproc::Process proc_;
};

TEST_F(GameProgram, RunsFramesAndEndsOnSigterm) {
  StoreDisplaySettings();
  setenv("KORVANE_LOG_STDERR", "1", 1);  // the log's lines on stderr as they are written
  ASSERT_TRUE(Start());
  // The first frame reports the textures in use.
  bool framed = testsupport::WaitForTextWhileRunning(proc_, (root_ / "stderr.txt").string(), "crBeginFrame: used ",
                                                     testsupport::kStartupTimeoutMs);
  kill(proc_.pid, SIGTERM);
  int code = WaitEnd(testsupport::kEndTimeoutMs);
  ASSERT_TRUE(framed) << Stderr();
  EXPECT_EQ(code, 0);
  std::string log = ReadText(root_ / "logs" / "log.log");
  EXPECT_NE(log.find("D3D Init OK\n"), std::string::npos) << log;
  // The sound starts on the dummy driver that the tests set.
  EXPECT_NE(log.find("SoundLib::Startup: sound output on the default device (driver dummy) at 22050 Hz, 10 voices\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Ending application\n"), std::string::npos) << log;
  // The demo weapons and templates load whole.
  EXPECT_NE(log.find("\n* Loading weapon definitions:\n"), std::string::npos) << log;
  for (const char* failure : {"Weapon: ", "Syntax error", "Lexical error", "Failed", "failed"})
    EXPECT_EQ(log.find(failure), std::string::npos) << failure << "\n" << log;
  // Start-up prepares every demo template and the exit deletes each one.
  EXPECT_NE(log.find("Prepare: 28 buildings, 70 units, 28 objects, 9 editor helpers, 2 technologies\n"),
            std::string::npos)
      << log;
  EXPECT_LT(log.find("Prepare: done\n"), log.find("Deleting UnitTemplate "));
  EXPECT_EQ(CountOf(log, "Deleting UnitTemplate "), 137);
  for (const char* name : {"tubecenter", "orca", "explo_pipe", "spawn", "radar"})
    EXPECT_EQ(CountOf(log, std::string("Deleting UnitTemplate ") + name + "\n"), 1) << name;
  EXPECT_NE(ReadText(root_ / "logs" / "net.log").find("\nCommandline: "), std::string::npos);
  ExpectLogsClosed();
  uint32_t version = 0;
  EXPECT_TRUE(preg::GetDword(preg::Root::LocalMachine, "Software\\Harwick\\Korvane-TVC-VARiza", "Version", &version));
  EXPECT_EQ(version, 202u);
  testsupport::TestOutputDir("startup");
  fs::copy_file(root_ / "logs" / "log.log", fs::path(testsupport::TestOutputDir("startup")) / "log.log",
                fs::copy_options::overwrite_existing);
}

TEST_F(GameProgram, WithoutSettingsOrDisplayTakesTheSetupPath) {
  const char* display = std::getenv("DISPLAY");
  std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  bool ok = Start();
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_TRUE(ok);
  int code = WaitEnd(testsupport::kStartupTimeoutMs);
  // No one can answer the sheet: a failed start.
  EXPECT_EQ(code, 1);
  EXPECT_NE(Stderr().find("korvc: start-up failed: no display to show the setup sheet on\n"), std::string::npos)
      << Stderr();
  std::string log = Log();
  EXPECT_NE(log.find("Starting application\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("D3D Init OK"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(root_ / "save" / "save0010"));
  ExpectLogsClosed();
}

int StderrLinesWith(const std::string& err, const std::string& text) {
  int n = 0;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
  return n;
}

// A missing or damaged archive is named on stderr and in the log; with no loose files standing in
// for what start-up reads, start-up ends with the message box and a non-zero status. The program
// runs as `make run` starts it under a virtual display: dialogs on, no one to answer them, so the
// box is answered with OK and logged instead of waiting for ever.
TEST_F(GameProgram, ABrokenArchiveIsNamedAndEndsStartup) {
  unsetenv("KORVANE_NO_DIALOGS");
  setenv("KORVANE_SETUP_DEFAULTS", "1", 1);
  const bool display = std::getenv("DISPLAY") != nullptr;
  struct Case {
    const char* damage;
    std::function<void(const fs::path&)> apply;
    const char* reason;
  } cases[] = {
      {"deleted", [](const fs::path& a) { fs::remove(a); }, "not found"},
      {"truncated to half", [](const fs::path& a) { fs::resize_file(a, fs::file_size(a) / 2); },
       "trailer points outside the file"},
      {"directory damaged",
       [](const fs::path& a) {
         std::string b = ReadText(a);
         uint32_t dir = 0;
         std::memcpy(&dir, b.data() + b.size() - 4, 4);
         const uint32_t nameBytes = 0xFFFFFF00u;  // the directory header's name-region size
         std::memcpy(b.data() + dir + 8, &nameBytes, 4);
         std::ofstream(a, std::ios::binary | std::ios::trunc) << b;
       },
       "directory runs past the end"},
  };
  StoreDisplaySettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    fs::remove_all(root_ / "logs");
    fs::copy_file(archive_, root_ / "data" / "system.fs", fs::copy_options::overwrite_existing);
    c.apply(root_ / "data" / "system.fs");
    ASSERT_TRUE(Start());
    EXPECT_EQ(WaitEnd(testsupport::kStartupTimeoutMs), 1);
    std::string err = Stderr(), log = Log();
    std::string named = std::string("data\\system.fs: ") + c.reason;
    EXPECT_EQ(StderrLinesWith(err, "korvc: cannot mount the archive " + named), 1) << err;
    EXPECT_EQ(StderrLinesWith(err, "korvc: start-up failed: cannot load the texts: " + named), 1) << err;
    EXPECT_NE(err.find("[Fatal Error] Cannot load the texts of the game."), std::string::npos) << err;  // the box
    if (display) {
      EXPECT_NE(log.find("Message box \"Fatal Error\" answered OK: Cannot load the texts of the game."),
                std::string::npos)
          << log;
    }
    EXPECT_NE(log.find("The archive data\\system.fs cannot be used (" + std::string(c.reason) +
                       "); loose files stand in for it\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Cannot load the texts: the archive data\\system.fs cannot be used"), std::string::npos) << log;
    EXPECT_LT(log.find("\n[Open]  "), log.find("Initializing file system\n")) << log;  // held until the logs opened
  }
}

// Without a sound device the start ends with the message box.
TEST_F(GameProgram, WithoutASoundDeviceStartupEnds) {
  StoreDisplaySettings();
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  const bool started = Start();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(started);
  EXPECT_EQ(WaitEnd(testsupport::kStartupTimeoutMs), 1);
  const std::string err = Stderr();
  EXPECT_NE(err.find("[Error] Cannot attach sound device !!!!\n"), std::string::npos) << err;
  EXPECT_NE(err.find("korvc: start-up failed: cannot attach the sound device\n"), std::string::npos) << err;
  EXPECT_NE(Log().find("SoundLib::Startup: cannot open the sound output: "), std::string::npos) << Log();
  EXPECT_FALSE(fs::exists(root_ / "save" / "save0010"));
}

// A message box on a display someone watches stands until it is answered; SIGTERM meanwhile ends
// the box and the program, and leaves no box behind.
TEST_F(GameProgram, SigtermEndsTheProgramAtAMessageBox) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  testsupport::OwnDisplay own;
  Display* dpy = OpenOwnDisplay(own);
  ASSERT_NE(dpy, nullptr) << "Xvfb did not start";
  StoreDisplaySettings();
  unsetenv("KORVANE_NO_DIALOGS");
  setenv("KORVANE_LOG_STDERR", "1", 1);
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  const bool started = Start();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("KORVANE_NO_DIALOGS", "1", 1);
  ASSERT_TRUE(started);
  // Top-level windows titled "Error" (the box has no window manager to frame it).
  auto boxes = [&] {
    int n = 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) {
        XTextProperty name{};
        if (XGetWMName(dpy, children[i], &name) && name.value) {
          n += std::string(reinterpret_cast<const char*>(name.value), name.nitems) == "Error";
          XFree(name.value);
        }
      }
      if (children) XFree(children);
    }
    return n;
  };
  const bool shown = testsupport::WaitForTextWhileRunning(proc_, (root_ / "stderr.txt").string(),
                                                          "Message box \"Error\" shown: Cannot attach sound device",
                                                          testsupport::kStartupTimeoutMs) &&
                     testsupport::WaitUntil([&] { return boxes() > 0; }, testsupport::kWaitMs, 50);
  kill(proc_.pid, SIGTERM);
  const int code = WaitEnd(testsupport::kEndTimeoutMs);
  ASSERT_TRUE(shown) << Stderr();
  EXPECT_EQ(code, 1) << "the program did not end at the box (-2: it was killed)";
  EXPECT_NE(Stderr().find("Message box \"Error\" ended by signal 15"), std::string::npos) << Stderr();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return boxes() == 0; }, testsupport::kWaitMs, 50)) << "the box stayed";
  XCloseDisplay(dpy);
}

// Logs that cannot be written: one line on stderr, and the game runs as ever.
TEST_F(GameProgram, UnwritableLogsAreToldOnceOnStderr) {
  StoreDisplaySettings();
  std::ofstream(root_ / "logs") << "a file where the logs folder belongs";
  bool started = false;
  int code = RunThroughStartup(&started);
  ASSERT_TRUE(started) << Stderr();
  EXPECT_EQ(code, 0);
  std::string err = Stderr();
  EXPECT_EQ(StderrLinesWith(err, "log file"), 1) << err;
  EXPECT_NE(err.find("korvc: cannot create the log file logs\\fatal.log: Not a directory\n"), std::string::npos) << err;
}

// A registry file that cannot be read is kept as HKCU.reg.bad before the setup answers overwrite it.
TEST_F(GameProgram, AnUnreadableRegistryFileIsKept) {
  const std::string garbage = ReadText(korvc_).substr(0, 4096);
  fs::create_directories(root_ / "registry");
  std::ofstream(root_ / "registry" / "HKCU.reg", std::ios::binary) << garbage;
  preg::SetRegistryDir((root_ / "registry").string());
  setenv("KORVANE_SETUP_DEFAULTS", "1", 1);
  bool started = false;
  int code = RunThroughStartup(&started);
  ASSERT_TRUE(started) << Stderr();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadText(root_ / "registry" / "HKCU.reg.bad"), garbage);
  EXPECT_NE(Log().find("could not be read whole; it is kept as " + (root_ / "registry" / "HKCU.reg.bad").string() + "\n"),
            std::string::npos)
      << Log();
  uint32_t v = 0;
  EXPECT_TRUE(preg::GetDword(preg::Root::CurrentUser, kSettings, "RunWindowed", &v));  // the new settings
}

// A full disk on the first run (every file write refused): the settings cannot be stored, so start-up
// fails with a non-zero status and one stderr line naming the file.
TEST_F(GameProgram, AFullDiskEndsStartupWithTheFileNamed) {
  setenv("KORVANE_SETUP_DEFAULTS", "1", 1);
  ASSERT_TRUE(StartLimited("ulimit -f 0; trap '' XFSZ"));
  EXPECT_EQ(WaitEnd(testsupport::kStartupTimeoutMs), 1);
  std::string err = Stderr();
  std::string file = (root_ / "registry" / "HKCU.reg").string();
  EXPECT_EQ(StderrLinesWith(err, "korvc: start-up failed: the settings cannot be stored: cannot write " + file + ": "), 1)
      << err;
  EXPECT_EQ(StderrLinesWith(err, "start-up failed"), 1) << err;
  EXPECT_EQ(StderrLinesWith(err, "log file"), 1) << err;
  EXPECT_FALSE(fs::exists(file));
}

// Keys through the XTest extension, loaded at run time (only its library is installed).
struct XTest {
  using FakeKey = int (*)(Display*, unsigned, int, unsigned long);
  void* lib = dlopen("libXtst.so.6", RTLD_NOW);
  FakeKey fakeKey = lib ? reinterpret_cast<FakeKey>(dlsym(lib, "XTestFakeKeyEvent")) : nullptr;
  ~XTest() {
    if (lib) dlclose(lib);
  }
  void Key(Display* dpy, KeySym sym, bool down) {
    fakeKey(dpy, XKeysymToKeycode(dpy, sym), down, 0);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  void Tap(Display* dpy, KeySym sym, KeySym modifier = NoSymbol) {
    if (modifier != NoSymbol) Key(dpy, modifier, true);
    Key(dpy, sym, true);
    Key(dpy, sym, false);
    if (modifier != NoSymbol) Key(dpy, modifier, false);
  }
};

// Keys typed in the game's window reach the interface as the character codes of the game's code
// page, control keys included.
TEST_F(GameProgram, TypedKeysReachTheInterface) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  // Keys go to the focused window: on a display of its own no other run's window can take them.
  testsupport::OwnDisplay own;
  Display* dpy = OpenOwnDisplay(own);
  ASSERT_NE(dpy, nullptr) << "Xvfb did not start";
  XTest xtest;
  if (!xtest.fakeKey) GTEST_SKIP() << "no XTest library";
  StoreDisplaySettings();
  setenv("KORVANE_LOG_STDERR", "1", 1);
  setenv("KORVANE_ECHO_CHARS", "1", 1);
  ASSERT_TRUE(Start());
  const bool framed = testsupport::WaitForTextWhileRunning(proc_, (root_ / "stderr.txt").string(),
                                                           "crBeginFrame: used ", testsupport::kStartupTimeoutMs);
  unsetenv("KORVANE_ECHO_CHARS");
  Window win = framed ? FindGameWindow(dpy, DefaultRootWindow(dpy), proc_.pid) : 0;
  // The codes in order from the start of an attempt; the end of the stderr text before it.
  const int codes[] = {0xe9, 8, 7, 13, 27};
  auto inOrder = [&](size_t from) {
    const std::string err = Stderr();
    for (int code : codes) {
      const size_t found = err.find("GuiManager::OnChar " + std::to_string(code) + "\n", from);
      if (found == std::string::npos) return false;
      from = found;
    }
    return true;
  };
  size_t attempt = 0;
  bool typed = false;
  if (win) {
    XWarpPointer(dpy, None, win, 0, 0, 0, 0, 100, 100);
    // "é" through a spare key code mapped to it for the test.
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(dpy, &minCode, &maxCode);
    KeySym eacute = XK_eacute;
    XChangeKeyboardMapping(dpy, maxCode, 1, &eacute, 1);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The game takes the new mapping, and the focus, once its event loop gets to them: a sequence
    // that came before either is typed again, until the codes come in order or the time is over.
    const std::pair<KeySym, KeySym> keys[] = {
        {XK_eacute, NoSymbol}, {XK_BackSpace, NoSymbol}, {XK_g, XK_Control_L}, {XK_Return, NoSymbol},
        {XK_Escape, NoSymbol}};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kStartupTimeoutMs);
    while (!typed && pproc::IsRunning(proc_) && std::chrono::steady_clock::now() < end) {
      attempt = Stderr().size();
      for (const auto& [key, modifier] : keys) {
        XRaiseWindow(dpy, win);
        XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
        XSync(dpy, False);
        xtest.Tap(dpy, key, modifier);
      }
      typed = testsupport::WaitUntil([&] { return inOrder(attempt); }, testsupport::kWaitMs / 4, 50);
    }
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(dpy, maxCode, 1, &none, 1);
  }
  XCloseDisplay(dpy);
  kill(proc_.pid, SIGTERM);
  WaitEnd(testsupport::kEndTimeoutMs);
  ASSERT_TRUE(framed) << Stderr();
  ASSERT_NE(win, 0u) << "no game window on the display";
  const std::string err = Stderr();
  EXPECT_TRUE(typed) << "233, 8, 7, 13, 27 not offered in order\n"
                     << err.substr(attempt > 4000 ? attempt - 4000 : 0);
}

// The demo arrow's fill in either of its two frames (0xffff00ff, 0xffe000e0).
bool ArrowFill(uint32_t argb) {
  const uint32_t r = argb >> 16 & 0xff, g = argb >> 8 & 0xff, b = argb & 0xff;
  return r >= 0xd0 && b >= 0xd0 && g < 0x30;
}

// The arrow's tip sits on the hotspot (0, 0): inside its outline, points below the tip carry the
// fill; right of the tip and left of it lies what the menu draws, never the fill.
bool ArrowAt(const std::vector<uint32_t>& px, int width, int height, int mx, int my) {
  const int fill[][2] = {{2, 10}, {3, 14}, {6, 18}}, clear[][2] = {{20, 4}, {-6, 10}};
  auto at = [&](int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; };
  if (mx - 6 < 0 || my < 0 || mx + 20 >= width || my + 18 >= height) return false;
  for (auto& p : fill)
    if (!ArrowFill(at(mx + p[0], my + p[1]))) return false;
  for (auto& p : clear)
    if (ArrowFill(at(mx + p[0], my + p[1]))) return false;
  return true;
}

// Moving the mouse over the game's window moves the software cursor the game draws: its pixels
// appear under the pointer in a screenshot of the window, and leave the old place.
TEST_F(GameProgram, TheSoftwareCursorFollowsTheMouse) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  // The pointer is one per display: another run's window over ours would take its moves.
  testsupport::OwnDisplay own;
  Display* dpy = OpenOwnDisplay(own);
  ASSERT_NE(dpy, nullptr) << "Xvfb did not start";
  StoreDisplaySettings();  // the hardware cursor is off: the game draws it
  setenv("KORVANE_LOG_STDERR", "1", 1);
  ASSERT_TRUE(Start());
  const bool framed = testsupport::WaitForTextWhileRunning(proc_, (root_ / "stderr.txt").string(),
                                                           "crBeginFrame: used ", testsupport::kStartupTimeoutMs);
  Window win = framed ? FindGameWindow(dpy, DefaultRootWindow(dpy), proc_.pid) : 0;
  struct Spot {
    int x, y;
    bool seen = false;
  } spots[] = {{200, 150}, {430, 310}};
  int width = 0, height = 0;
  std::vector<uint32_t> shot;
  std::string place;
  for (size_t i = 0; win && i < std::size(spots); ++i) {
    // Polled until the game has drawn a frame with the cursor there; a slow build gets the time of
    // a start-up.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kEndTimeoutMs);
    while (!spots[i].seen && pproc::IsRunning(proc_) && std::chrono::steady_clock::now() < end) {
      XRaiseWindow(dpy, win);  // over the windows of other runs
      XWarpPointer(dpy, None, win, 0, 0, 0, 0, spots[i].x, spots[i].y);
      XSync(dpy, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      shot = GrabWindow(dpy, win, &width, &height);
      spots[i].seen = !shot.empty() && ArrowAt(shot, width, height, spots[i].x, spots[i].y) &&
                      (i == 0 || !ArrowAt(shot, width, height, spots[0].x, spots[0].y));
    }
    if (!shot.empty()) {
      place = std::to_string(spots[i].x) + "_" + std::to_string(spots[i].y);
      testsupport::WritePng(testsupport::TestOutputDir("gui") + "/korvc_cursor_" + place + ".png", uint32_t(width),
                            uint32_t(height), shot.data());
    }
  }
  XCloseDisplay(dpy);
  kill(proc_.pid, SIGTERM);
  EXPECT_EQ(WaitEnd(testsupport::kEndTimeoutMs), 0);
  ASSERT_TRUE(framed) << Stderr();
  ASSERT_NE(win, 0u) << "no game window on the display";
  // The window's client area is the display mode's size.
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  for (const Spot& s : spots) EXPECT_TRUE(s.seen) << "no cursor at " << s.x << ", " << s.y << " (see build/test-output/gui)";
}

// The demo logo's flat middle (mkdemo's kDemoLogoColour 0xE08020) within a filter's tolerance.
bool LogoColour(uint32_t p) {
  const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
  return std::abs(r - 0xE0) < 24 && std::abs(g - 0x80) < 24 && std::abs(b - 0x20) < 24;
}

// A point of the 1024 x 1024 menu definition on a window of that size.
int MenuX(int x, int width) { return x * width / 1024; }
int MenuY(int y, int height) { return y * height / 1024; }

// The program as `make run` starts it: the main menu over its scene with the logo, then
// "Single player", "demo" and the campaign's first mission on screen with the HUD.
TEST_F(GameProgram, TheMainMenuStartsTheDemoCampaign) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  // Other runs' game windows on a shared display show the same menus: raised over ours they took
  // its clicks and its screenshots.
  testsupport::OwnDisplay own;
  Display* dpy = OpenOwnDisplay(own);
  ASSERT_NE(dpy, nullptr) << "Xvfb did not start";
  XTestMouse mouse;
  if (!mouse.button || !mouse.motion) GTEST_SKIP() << "no XTest library";
  StoreDisplaySettings();
  setenv("KORVANE_LOG_STDERR", "1", 1);
  ASSERT_TRUE(Start());
  const std::string err = (root_ / "stderr.txt").string();
  const bool framed = testsupport::WaitForTextWhileRunning(proc_, err, "GraphInit: done", testsupport::kStartupTimeoutMs) &&
                      testsupport::WaitForTextWhileRunning(proc_, err, "crBeginFrame: used ", testsupport::kStartupTimeoutMs);
  Window win = framed ? FindGameWindow(dpy, DefaultRootWindow(dpy), proc_.pid) : 0;
  int width = 0, height = 0;
  std::vector<uint32_t> shot;
  bool logo = false;
  const std::string out = testsupport::TestOutputDir("screens");
  // The logo's middle: the quad from (0.5 W, 0.3 H), 0.35 W wide and a quarter of that tall.
  logo = win && testsupport::WaitUntil(
                    [&] {
                      XRaiseWindow(dpy, win);
                      XSync(dpy, False);
                      shot = GrabWindow(dpy, win, &width, &height);
                      if (shot.empty()) return false;
                      const int lx = width / 2 + width * 35 / 200, ly = height * 3 / 10 + width * 35 / 800;
                      return LogoColour(shot[size_t(ly) * size_t(width) + size_t(lx)]);
                    },
                    testsupport::kWaitMs, 100);
  if (!shot.empty()) testsupport::WritePng(out + "/korvc_main_menu.png", uint32_t(width), uint32_t(height), shot.data());
  bool loaded = false, drawn = false, hud = false;
  if (logo) {
    // "Single player" (item 70, 90, 300 x 56), then the scenario list's first entry, "demo" (the
    // list at 450, 140 on the page, beside the main menu, whose button stays where it is). A click the
    // menu misses while it settles is repeated until the mission starts loading.
    bool starting = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kStartupTimeoutMs);
    while (!starting && pproc::IsRunning(proc_) && std::chrono::steady_clock::now() < end) {
      mouse.Click(dpy, win, MenuX(220, width), MenuY(118, height));
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      mouse.Click(dpy, win, MenuX(560, width), MenuY(140, height) + 10);
      starting = testsupport::WaitForTextWhileRunning(proc_, err, "LoadMission: ", testsupport::kWaitMs / 4);
    }
    loaded = starting &&
             testsupport::WaitForTextWhileRunning(proc_, err, "LoadMission: end", 4 * testsupport::kStartupTimeoutMs);
    // Frames of the mission: the terrain drawn over the whole view, the HUD's bar at the bottom.
    // A loaded machine can take long over the first frames.
    drawn = loaded && testsupport::WaitUntil(
                          [&] {
                            XRaiseWindow(dpy, win);
                            XSync(dpy, False);
                            shot = GrabWindow(dpy, win, &width, &height);
                            if (shot.empty()) return false;
                            int lit = 0;
                            for (int y = height / 4; y < height * 3 / 4; y += 16)
                              for (int x = 0; x < width; x += 16) lit += (shot[size_t(y) * size_t(width) + size_t(x)] & 0xffffff) != 0;
                            return lit > (width / 16) * (height / 32) * 9 / 10;
                          },
                          testsupport::kStartupTimeoutMs, 200);
    // The HUD's bottom bar once the briefing has given the screen back: the bright top edge of its
    // left piece (0x60B0C8 in the demo skin) 32 rows above the bottom.
    auto barEdge = [&] {
      const uint32_t p = shot[size_t(height - 32) * size_t(width) + 4];
      return std::abs(int(p >> 16 & 0xff) - 0x60) < 24 && std::abs(int(p >> 8 & 0xff) - 0xB0) < 24 &&
             std::abs(int(p & 0xff) - 0xC8) < 24;
    };
    XTest keys;
    int tries = 0;
    hud = drawn && testsupport::WaitUntil(
                       [&] {
                         if (barEdge() || !pproc::IsRunning(proc_)) return true;
                         // Alt+B ends the briefing (which holds the HUD back); pressed again now and
                         // then, in case the briefing was not up yet to take it.
                         if (keys.fakeKey && tries++ % 25 == 0) {
                           XRaiseWindow(dpy, win);
                           XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
                           XSync(dpy, False);
                           keys.Tap(dpy, XK_b, XK_Alt_L);
                         }
                         XRaiseWindow(dpy, win);
                         XSync(dpy, False);
                         std::vector<uint32_t> next = GrabWindow(dpy, win, &width, &height);
                         if (!next.empty()) shot.swap(next);
                         return false;
                       },
                       testsupport::kWaitMs * 2, 200) &&
          barEdge();
    if (!shot.empty()) testsupport::WritePng(out + "/korvc_ingame_m1.png", uint32_t(width), uint32_t(height), shot.data());
  }
  // Closing the window ends the program.
  if (win) e2ewin::CloseWindow(dpy, win);
  XCloseDisplay(dpy);
  const bool ended = testsupport::WaitForTextWhileRunning(proc_, err, "Ending application", testsupport::kEndTimeoutMs);
  if (!ended) kill(proc_.pid, SIGTERM);
  WaitEnd(testsupport::kEndTimeoutMs);
  const std::string log = Log();
  fs::copy_file(root_ / "logs" / "log.log", fs::path(out) / "korvc_log.log", fs::copy_options::overwrite_existing);
  ASSERT_TRUE(framed) << Stderr();
  ASSERT_NE(win, 0u) << "no game window on the display";
  EXPECT_NE(log.find("GraphInit: start\n"), std::string::npos);
  EXPECT_EQ(log.find("main menu:no main menu created"), std::string::npos);
  EXPECT_TRUE(logo) << "no logo colour at the logo's place (see build/test-output/screens/korvc_main_menu.png)";
  EXPECT_TRUE(loaded) << "m1 was not loaded from the menu";
  EXPECT_TRUE(drawn) << "the mission's frame is black (see build/test-output/screens/korvc_ingame_m1.png)";
  EXPECT_TRUE(hud) << "no HUD bar at the bottom (see build/test-output/screens/korvc_ingame_m1.png)";
  EXPECT_TRUE(ended) << "closing the window did not end the program";
}

}  // namespace

namespace {

// A newcomer's first run: nothing stored, the setup sheet on the screen and OK pressed on its
// defaults (full screen, the Sounds tab never opened). The main menu must then cover the display at
// the mode it gives (Xvfb's 1280 x 1024 for the picture's 640 x 480), active and not minimised, and a
// click on its "Exit" button must hit it: the exit slideshow, clicked through, ends the program.
// Pictures of the sheet and the menu go to build/test-output/first-run.
void GameProgram::FirstRun(bool withWindowManager, bool soundCard) {
  const std::string tag = withWindowManager ? "openbox" : "no_wm";
  testsupport::OwnDisplay own;
  Display* dpy = OpenOwnDisplay(own);
  ASSERT_NE(dpy, nullptr) << "Xvfb did not start";
  XTestMouse mouse;
  if (!mouse.button || !mouse.motion) {
    XCloseDisplay(dpy);
    GTEST_SKIP() << "no XTest library";
  }
  pproc::Process wm;
  if (withWindowManager) {
    ASSERT_TRUE(fs::exists("/usr/bin/openbox")) << "openbox is not installed (make deps installs it)";
    ASSERT_TRUE(pproc::Start("/usr/bin/openbox", {"--sm-disable"}, root_.string(), &wm));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return WindowManagerRunning(dpy); }, testsupport::kWaitMs, 50))
        << "openbox did not start";
  }
  const fs::path sheetShot = root_ / "sheet.tga";
  const std::string out = testsupport::TestOutputDir("first-run");
  // The sheet must be drawn: message boxes and the sheet are real here.
  unsetenv("KORVANE_NO_DIALOGS");
  setenv("KORVANE_UI_SCREENSHOT", sheetShot.c_str(), 1);
  setenv("KORVANE_LOG_STDERR", "1", 1);
  if (!soundCard) setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  const bool started = Start();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("KORVANE_NO_DIALOGS", "1", 1);
  unsetenv("KORVANE_UI_SCREENSHOT");
  ASSERT_TRUE(started);
  const std::string err = (root_ / "stderr.txt").string();

  // OK on the sheet, pressed again while the sheet is still there (a click it missed while it came up).
  bool sheetShown = WaitForPath(sheetShot, testsupport::kStartupTimeoutMs);
  bool okTaken = false;
  const auto okEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kStartupTimeoutMs);
  while (sheetShown && !okTaken && pproc::IsRunning(proc_) && std::chrono::steady_clock::now() < okEnd) {
    const Window sheet = FindGameWindow(dpy, DefaultRootWindow(dpy), proc_.pid, "Setup");
    if (sheet) {
      const ScreenPlace p = PlaceOnScreen(dpy, sheet);
      mouse.Click(dpy, sheet, p.width - 129, p.height - 20);  // the OK button, left of Cancel
    }
    okTaken = testsupport::WaitForTextWhileRunning(proc_, err, "D3D Init OK", 5000);
  }
  if (sheetShown) fs::copy_file(sheetShot, fs::path(out) / (tag + "_sheet.tga"), fs::copy_options::overwrite_existing);

  const bool active = okTaken &&
                      testsupport::WaitForTextWhileRunning(proc_, err, "OnActivateApp: Activated",
                                                           testsupport::kStartupTimeoutMs) &&
                      testsupport::WaitForTextWhileRunning(proc_, err, "crBeginFrame: used ",
                                                           testsupport::kStartupTimeoutMs);
  const Window win = active ? FindGameWindow(dpy, DefaultRootWindow(dpy), proc_.pid) : 0;
  const int screenW = DisplayWidth(dpy, DefaultScreen(dpy)), screenH = DisplayHeight(dpy, DefaultScreen(dpy));
  ScreenPlace place;
  int width = 0, height = 0;
  std::vector<uint32_t> shot;
  // The whole display, and the menu's logo drawn over it at the picture's place.
  const bool menu =
      win && testsupport::WaitUntil(
                 [&] {
                   place = PlaceOnScreen(dpy, win);
                   if (!place.viewable || place.x != 0 || place.y != 0 || place.width != screenW ||
                       place.height != screenH)
                     return false;
                   shot = GrabWindow(dpy, win, &width, &height);
                   if (shot.empty()) return false;
                   const int lx = width / 2 + width * 35 / 200, ly = height * 3 / 10 + width * 35 / 800;
                   return LogoColour(shot[size_t(ly) * size_t(width) + size_t(lx)]);
                 },
                 testsupport::kWaitMs, 100);
  if (!shot.empty()) testsupport::WritePng(out + "/" + tag + "_menu.png", uint32_t(width), uint32_t(height), shot.data());
  const bool iconic = win && Iconic(dpy, win);

  // "Exit" (item 70, 746, 300 x 56 of the menu), then clicks through the slideshow away from where
  // the menu's buttons were, until the program ends by itself.
  bool ended = false;
  int code = -1;
  if (menu) {
    mouse.Click(dpy, win, MenuX(220, width), MenuY(774, height));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kStartupTimeoutMs);
    while (pproc::IsRunning(proc_) && std::chrono::steady_clock::now() < end)
      mouse.Click(dpy, win, width * 9 / 10, height * 6 / 10);
    ended = !pproc::IsRunning(proc_);
  }
  XCloseDisplay(dpy);
  code = WaitEnd(testsupport::kEndTimeoutMs);
  if (withWindowManager) {
    kill(wm.pid, SIGTERM);
    testsupport::WaitOrKill(&wm, testsupport::kEndTimeoutMs);
  }
  const std::string log = Log();
  fs::copy_file(root_ / "logs" / "log.log", fs::path(out) / (tag + "_log.log"), fs::copy_options::overwrite_existing);
  ASSERT_TRUE(sheetShown) << "the setup sheet was not drawn\n" << Stderr();
  ASSERT_TRUE(okTaken) << "OK on the sheet did not open the device\n" << log;
  ASSERT_TRUE(active) << "the game's window did not become active after the sheet\n" << log;
  ASSERT_NE(win, 0u) << "no game window on the display";
  EXPECT_TRUE(menu) << "the menu does not cover the display: the window is " << place.width << " x " << place.height
                    << " at " << place.x << ", " << place.y << (place.viewable ? "" : ", not shown")
                    << " (see build/test-output/first-run/" << tag << "_menu.png)";
  EXPECT_FALSE(iconic) << "the window manager minimised the full-screen window";
  // Active from the sheet's OK on: no focus loss came after.
  const std::string errText = Stderr();
  const size_t deactivated = errText.rfind("OnActivateApp: Deactivated");
  EXPECT_TRUE(deactivated == std::string::npos || deactivated < errText.rfind("OnActivateApp: Activated")) << log;
  EXPECT_TRUE(ended) << "the click on \"Exit\" did not end the game (see build/test-output/first-run/" << tag
                     << "_menu.png)";
  EXPECT_EQ(code, 0);
  EXPECT_NE(log.find("Ending application\n"), std::string::npos) << log;
  uint32_t v = 9;
  EXPECT_TRUE(preg::GetDword(preg::Root::CurrentUser, kSettings, "RunWindowed", &v));
  EXPECT_EQ(v, 0u) << "the sheet's defaults choose full screen";
  // The Sounds tab was never opened; OK stored what it shows.
  EXPECT_TRUE(preg::GetDword(preg::Root::CurrentUser, kSettings, "DisabledSounds", &v));
  EXPECT_EQ(v, soundCard ? 0u : 1u);
  if (!soundCard) {
    EXPECT_NE(log.find("SoundManager::Init: sound is switched off\n"), std::string::npos) << log;
  }
}

TEST_F(GameProgram, FirstRunFullScreenWithAWindowManager) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  FirstRun(true, true);
}

// The same on a bare X server, on a machine without a sound card.
TEST_F(GameProgram, FirstRunFullScreenWithoutAWindowManagerOrSoundCard) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  FirstRun(false, false);
}

}  // namespace
