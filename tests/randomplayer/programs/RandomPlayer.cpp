// The random player: the game (in-process, as tests/support/GameHarness runs it) driven from a seed
// by a stream of random but plausible input for a given time, in a child process that this program
// watches. The child clicks and drags on the widgets the GUI's window list shows and on the map,
// presses keys of the game's key table, turns the wheel, takes and gives back the focus, and now and
// then walks a whole menu path; it writes every input to the log before it sends it. The parent
// judges the child's end (a crash, a sanitizer report, an assertion, a hang, an end no input asked
// for) and on a failure leaves the log, the game's logs and the last frame beside the command that
// replays it.
//
//   random_player [--seed N] [--seconds S] [--out DIR]     a run from a seed, bounded by wall time
//                 [--min-actions N] [--hang-seconds S]     (at least N actions; a hang is S s with no frame)
//   random_player --replay LOG [--out DIR]                 the log's input again
//   random_player --shrink LOG [--out DIR]                 the shortest part of a failing log that
//                                                          still fails the same way
#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/RunFrame.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "gui/GuiWidget.h"
#include "scenario/BriefingPlayer.h"
#include "screens/ScreenServices.h"
#include "support/DemoDevice.h"
#include "support/GameHarness.h"
#include "support/GameInputReplay.h"
#include "support/InputLog.h"
#include "support/RunSupervisor.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

constexpr int kWidth = 640, kHeight = 480;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// ---- the child: the game and its input ----

// DirectInput codes of the game's keys; the first ones are the keys a player uses most.
struct KeyUse {
  int code;
  int weight;
  bool hold;  // a camera key: held for a while
};
const KeyUse kKeys[] = {
    {1, 12, false},   {64, 3, false},   {65, 3, false},   {15, 4, false},  {34, 3, false},  {35, 3, false},
    {47, 4, false},   {25, 3, false},   {17, 4, true},    {30, 4, true},   {31, 4, true},   {32, 4, true},
    {200, 3, true},   {208, 3, true},   {203, 3, true},   {205, 3, true},  {75, 2, true},   {77, 2, true},
    {72, 2, true},    {80, 2, true},    {78, 2, true},    {74, 2, true},   {45, 2, true},   {46, 2, false},
    {44, 2, false},   {42, 2, true},    {57, 2, false},   {28, 2, false},  {14, 1, false},  {16, 1, false},
    {18, 1, false},   {20, 1, false},   {22, 1, false},   {23, 1, false},  {24, 1, false},  {33, 1, false},
    {37, 1, false},   {38, 1, false},   {48, 1, false},   {49, 1, false},  {50, 1, false},  {51, 1, false},
    {52, 1, false},   {53, 1, false},   {59, 1, false},   {60, 1, false},  {62, 1, false},  {67, 1, false},
    {68, 1, false},   {87, 1, false},   {88, 1, false},   {82, 1, false},  {156, 1, false}, {201, 1, false},
    {207, 1, true},   {209, 1, false},  {2, 1, false},    {3, 1, false},   {4, 1, false},   {11, 1, false},
};
constexpr int kCtrl = 29, kShift = 42, kAlt = 56, kB = 48, kEsc = 1;

bool InMission() {
  return theGameState == GS_InGame && !BriefingPlayer::IsActive() && theFrameDriver().firstFrameDone;
}

struct Point {
  int x, y;
};

class Player {
 public:
  Player(GameInputDriver& d, uint64_t seed) : d_(d), r_(seed) {}

  // Actions until the wall clock passes untilMs (and at least minActions of them, so that a start-up
  // slower than the whole run still leaves some play) or the program ends; false when it ended.
  bool Run(int64_t untilMs, int minActions) {
    for (int n = 0; n < minActions || NowMs() < untilMs; ++n)
      if (!Act()) return false;
    return !d_.game().ended();
  }

 private:
  GameInputDriver& d_;
  InputRandom r_;
  int lastX_ = kWidth / 2, lastY_ = kHeight / 2;

  GameHarness& game() { return d_.game(); }
  bool Pass(int n) { return d_.Pass(n); }
  bool Send(const char* verb, std::vector<int> args) { return d_.Send(verb, std::move(args)); }
  bool Move(int x, int y) {
    lastX_ = x;
    lastY_ = y;
    return Send("move", {x, y});
  }
  bool Click(int x, int y, int button = 0) {
    Move(x, y);
    Send("down", {button, x, y});
    Pass(1);
    Send("up", {button, x, y});
    return Pass(r_.Between(1, 3));
  }
  bool Tap(int code, int holdPasses = 1) {
    Send("key", {code, 1});
    Pass(holdPasses);
    Send("key", {code, 0});
    return Pass(1);
  }

  // Where a click would end the program or hand it to the lobby: left to the exit path.
  bool Forbidden(int x, int y) const {
    for (const char* text : {"Exit", "Lobby"}) {
      const GuiWidget* w = game().FindWidget(text);
      if (!w) continue;
      const GuiRect r = w->ScreenRect();
      if (x >= r.left - 2 && x <= r.right + 2 && y >= r.top - 2 && y <= r.bottom + 2) return true;
    }
    return false;
  }
  GameHarness& game() const { return d_.game(); }

  static void Collect(GuiWidget* w, std::vector<GuiWidget*>* out) {
    if (!w || !w->IsShown()) return;
    out->push_back(w);
    for (int i = 0; i < w->GetChildCount(); ++i) Collect(w->GetChild(i), out);
  }
  // A point on a widget the window list shows; false when none is there.
  bool WidgetPoint(Point* p) {
    std::vector<GuiWidget*> all;
    GuiManager& gui = theGuiManager();
    for (int i = 0; i < gui.WindowCount(); ++i) Collect(gui.GetWindow(i), &all);
    for (int tries = 0; tries < 8 && !all.empty(); ++tries) {
      const GuiWidget* w = all[static_cast<size_t>(r_.Below(static_cast<int>(all.size())))];
      GuiRect r = w->ScreenRect();
      r.left = std::max(r.left, 0);
      r.top = std::max(r.top, 0);
      r.right = std::min(r.right, kWidth - 1);
      r.bottom = std::min(r.bottom, kHeight - 1);
      if (r.right <= r.left || r.bottom <= r.top) continue;
      if (r_.Chance(50)) {
        p->x = (r.left + r.right) / 2;
        p->y = (r.top + r.bottom) / 2;
      } else {
        p->x = r_.Between(r.left, r.right);
        p->y = r_.Between(r.top, r.bottom);
      }
      if (!Forbidden(p->x, p->y)) return true;
    }
    return false;
  }
  // The visible entries of the shown list boxes.
  std::vector<Point> ListEntries() const {
    std::vector<Point> out;
    std::vector<GuiWidget*> all;
    GuiManager& gui = theGuiManager();
    for (int i = 0; i < gui.WindowCount(); ++i) Collect(gui.GetWindow(i), &all);
    for (GuiWidget* w : all)
      if (auto* list = dynamic_cast<GuiListBox*>(w)) {
        const GuiListBox::Layout l = list->GetLayout();
        const GuiRect r = list->ScreenRect();
        for (int i = list->GetFirstVisible(); i < list->GetCount() && i < list->GetFirstVisible() + l.visible; ++i)
          out.push_back({r.left + l.itemsWidth / 2, r.top + (i - list->GetFirstVisible()) * l.itemHeight + l.itemHeight / 2});
      }
    return out;
  }
  Point AnyPoint() { return {r_.Below(kWidth), r_.Below(kHeight)}; }
  // A point on the map: often an entity drawn last frame, else anywhere.
  Point MapPoint() {
    const int anchors = GetPickAnchorCount();
    PickAnchor a;
    if (anchors > 0 && r_.Chance(40) && GetPickAnchor(r_.Below(anchors), &a) && a.x >= 0 && a.y >= 0 &&
        a.x < kWidth && a.y < kHeight)
      return {a.x, a.y};
    return AnyPoint();
  }

  bool Drag(Point from, Point to, int button) {
    Move(from.x, from.y);
    Send("down", {button, from.x, from.y});
    Pass(1);
    const int steps = r_.Between(2, 8);
    for (int i = 1; i <= steps; ++i) {
      Move(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
      Pass(1);
    }
    Send("up", {button, to.x, to.y});
    return Pass(r_.Between(1, 3));
  }

  bool Key() {
    int total = 0;
    for (const KeyUse& k : kKeys) total += k.weight;
    int pick = r_.Below(total);
    const KeyUse* k = kKeys;
    for (; pick >= k->weight; ++k) pick -= k->weight;
    d_.Comment("key " + std::to_string(k->code));
    const int modifier = r_.Chance(12) ? (r_.Chance(50) ? kCtrl : kShift) : 0;
    if (modifier) Send("key", {modifier, 1});
    Tap(k->code, k->hold ? r_.Between(1, 15) : 1);
    if (modifier) Send("key", {modifier, 0});
    return Pass(1);
  }

  bool AltB() {
    d_.Comment("Alt+B");
    Send("syskey", {kAlt, 1});
    Send("syskey", {kB, 1});
    Pass(1);
    Send("syskey", {kB, 0});
    Send("syskey", {kAlt, 0});
    return Pass(1);
  }

  // ---- menu paths ----
  bool FindText(const char* text, Point* p) const { return game().FindText(text, &p->x, &p->y); }
  // Clicks the text until done() holds, as a player clicks again a button that did not react.
  template <class F>
  bool ClickTextUntil(const char* text, F done) {
    Point p{};
    for (int i = 0; i < 3; ++i) {
      if (!d_.PassUntil(100, [&] { return FindText(text, &p); })) return false;
      Click(p.x, p.y);
      if (d_.PassUntil(60, done)) return true;
    }
    return false;
  }
  bool InMenu() const { return theGameState == GS_MainMenu || theGameState == GS_MenuWeather; }
  // The main menu (or in a mission the in-game menu, which is the main menu over the mission):
  // Escape closes what is open one item at a time and then opens it.
  bool ToMenu() {
    for (int i = 0; i < 30 && !d_.game().ended(); ++i) {
      if (InMenu() && game().FindWidget("Single player")) return true;
      if (InMenu() && game().FindWidget("Back")) {
        Point p{};
        FindText("Back", &p);
        Click(p.x, p.y);
      } else {
        Tap(kEsc);
      }
      Pass(2);
    }
    return InMenu() && game().FindWidget("Single player");
  }
  bool WaitForMission() {
    Send("step", {250});
    d_.PassUntil(400, [] { return InMission(); });
    Send("step", {40});
    return !d_.game().ended();
  }
  bool StartM1() {
    d_.Comment("path: start m1");
    if (!ToMenu()) return !d_.game().ended();
    Point p{};
    if (!ClickTextUntil("Single player", [&] { return FindText("demo", &p); })) return !d_.game().ended();
    if (!ClickTextUntil("demo", [&] { return !InMenu(); })) return !d_.game().ended();
    return WaitForMission();
  }
  bool PickListEntry() {
    std::vector<Point> entries;
    d_.PassUntil(60, [&] {
      entries = ListEntries();
      return !entries.empty();
    });
    if (entries.empty()) return false;
    const Point e = entries[static_cast<size_t>(r_.Below(static_cast<int>(entries.size())))];
    Click(e.x, e.y);
    return Pass(2);
  }
  bool SaveIntoSlot() {
    d_.Comment("path: save into a slot");
    if (theGameState != GS_InGame && theGameState != GS_MenuWeather) return true;
    if (!ToMenu()) return !d_.game().ended();
    if (!ClickTextUntil("Save", [&] { return !ListEntries().empty(); })) return !d_.game().ended();
    if (!PickListEntry()) return !d_.game().ended();
    Point p{};
    if (FindText("Save", &p)) Click(p.x, p.y);
    // A used slot asks before it is replaced.
    if (d_.PassUntil(10, [&] { return FindText("Yes", &p); })) Click(p.x, p.y);
    Pass(5);
    if (r_.Chance(50) && ToMenu() && FindText("Return to the mission", &p)) Click(p.x, p.y);
    return Pass(2);
  }
  bool LoadSlot() {
    d_.Comment("path: load a slot");
    if (!ToMenu()) return !d_.game().ended();
    if (!ClickTextUntil("Load", [&] { return !ListEntries().empty(); })) return !d_.game().ended();
    if (!PickListEntry()) return !d_.game().ended();
    Point p{};
    if (FindText("Load", &p)) Click(p.x, p.y);
    if (d_.PassUntil(20, [] { return !(theGameState == GS_MainMenu || theGameState == GS_MenuWeather); }))
      return WaitForMission();
    return Pass(2);
  }
  bool ReturnToMenu() {
    d_.Comment("path: return to the main menu");
    ToMenu();
    return Pass(2);
  }
  bool ExitAndEnd() {
    d_.Comment("path: exit to the slideshow");
    if (!ToMenu()) return !d_.game().ended();
    const bool shown = ClickTextUntil("Exit", [] { return theGameState == GS_ExitSlideshow; });
    // The click on Exit asked for the end, also when the program ends at once.
    if (d_.game().ended()) {
      d_.MarkExit();
      return false;
    }
    if (!shown) return true;
    d_.MarkExit();
    // The slideshow shows one picture per key or click, then the program ends.
    for (int i = 0; i < 100 && !d_.game().ended(); ++i) {
      if (r_.Chance(50)) Tap(57);
      else Click(r_.Below(kWidth), r_.Below(kHeight));
      Pass(2);
    }
    if (!d_.game().ended()) {
      std::cerr << "random player: the program runs on after Exit and 100 keys or clicks in the slideshow\n";
      std::exit(1);
    }
    return false;
  }

  bool Act() {
    const bool inGame = theGameState == GS_InGame;
    const bool mainMenu = theGameState == GS_MainMenu;
    const int roll = r_.Below(1000);
    Point p{};
    if (roll < 300) {
      if (!WidgetPoint(&p)) return Pass(1);
      d_.Comment("widget click");
      const bool ctrl = r_.Chance(5);
      if (ctrl) Send("key", {kCtrl, 1});
      Click(p.x, p.y, r_.Chance(85) ? 0 : 1);
      if (ctrl) Send("key", {kCtrl, 0});
      return Pass(1);
    }
    if (roll < 380) {
      const std::vector<Point> entries = ListEntries();
      if (entries.empty()) return Pass(1);
      d_.Comment("list entry click");
      p = entries[static_cast<size_t>(r_.Below(static_cast<int>(entries.size())))];
      return Click(p.x, p.y);
    }
    if (roll < 500) {
      p = inGame ? MapPoint() : AnyPoint();
      if (Forbidden(p.x, p.y)) return Pass(1);
      d_.Comment("map click");
      const bool mod = r_.Chance(15);
      const int modifier = r_.Chance(50) ? kCtrl : kShift;
      if (mod) Send("key", {modifier, 1});
      Click(p.x, p.y, r_.Chance(75) ? 0 : 1);
      if (mod) Send("key", {modifier, 0});
      return Pass(1);
    }
    if (roll < 580) {
      Point from = inGame && r_.Chance(60) ? MapPoint() : (WidgetPoint(&p) ? p : AnyPoint());
      Point to = r_.Chance(50) ? AnyPoint() : Point{std::clamp(from.x + r_.Between(-120, 120), 0, kWidth - 1),
                                                    std::clamp(from.y + r_.Between(-120, 120), 0, kHeight - 1)};
      if (Forbidden(from.x, from.y) || Forbidden(to.x, to.y)) return Pass(1);
      d_.Comment("drag");
      return Drag(from, to, r_.Chance(70) ? 0 : 1);
    }
    if (roll < 600) {
      if (Forbidden(lastX_, lastY_)) return Pass(1);
      d_.Comment("double click");
      const int b = r_.Chance(80) ? 0 : 1;
      Click(lastX_, lastY_, b);
      Send("dbl", {b, lastX_, lastY_});
      Pass(1);
      Send("up", {b, lastX_, lastY_});
      return Pass(1);
    }
    if (roll < 770) return Key();
    if (roll < 780) return AltB();
    if (roll < 820) {
      d_.Comment("wheel");
      Move(lastX_, lastY_);
      for (int n = r_.Between(1, 4); n > 0; --n) {
        Send("wheel", {r_.Chance(50) ? 120 : -120});
        Pass(1);
      }
      return Pass(1);
    }
    if (roll < 860) {
      d_.Comment("mouse moves");
      for (int n = r_.Between(1, 6); n > 0; --n) {
        const Point q = AnyPoint();
        Move(q.x, q.y);
        Pass(1);
      }
      return true;
    }
    if (roll < 875) {
      d_.Comment("focus away and back");
      Send("focus", {0});
      Pass(r_.Between(1, 20));
      Send("focus", {1});
      return Pass(1);
    }
    if (roll < 895) {
      d_.Comment("typing");
      for (int n = r_.Between(1, 8); n > 0; --n) {
        Send("char", {r_.Chance(10) ? 8 : r_.Between(32, 126)});
        Pass(1);
      }
      return true;
    }
    if (roll < 930) {
      d_.Comment("idle");
      return Pass(r_.Between(5, 40));
    }
    // Menu paths.
    if (mainMenu && roll < 990) return StartM1();
    if (roll < 950) return StartM1();
    if (roll < 965) return SaveIntoSlot();
    if (roll < 980) return LoadSlot();
    if (roll < 997) return ReturnToMenu();
    return ExitAndEnd();
  }
};

// A stack on stderr before the crash handler of the game (not under the sanitizers, which keep
// the fault signals and print their own).
struct sigaction theOldActions[32];
void StackThenChain(int sig, siginfo_t* info, void* context) {
  static const char kLine[] = "random player: fatal signal; stack:\n";
  if (::write(2, kLine, sizeof kLine - 1) < 0) {}
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
  const struct sigaction& old = theOldActions[sig];
  sigaction(sig, &old, nullptr);
  if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction) old.sa_sigaction(sig, info, context);
  else raise(sig);
}
void InstallStackPrinter() {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_sigaction = StackThenChain;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, &theOldActions[sig]);
  }
}

struct Options {
  bool child = false;
  uint64_t seed = 1;
  int seconds = 60;
  int generation = 0;
  int64_t untilMs = 0;
  int part = -1;
  // No frame for 30 s is a hang; the sanitizer build runs several times slower, and a mission's
  // start (its load and the computer players' first paths) takes one frame.
#if defined(__SANITIZE_ADDRESS__)
  int hangSeconds = 120;
#else
  int hangSeconds = 30;
#endif
  int minActions = 30;
  std::string out, log, beacon, replay, shrink, rootFile;
};

int RunChildSide(const Options& o) {
  GameHarness game;
  std::string why;
  if (!game.Start(kWidth, kHeight, &why)) {
    std::cerr << "random player: the game does not start here: " << why << "\n";
    return kChildCannotStart;
  }
  {
    std::ofstream(o.rootFile) << game.root();
  }
  InstallStackPrinter();
  FrameBeacon beacon;
  beacon.Create(o.beacon, kWidth, kHeight);
  GameInputDriver driver(game);
  // A picture every fourth frame: reading the back buffer back waits for the renderer, and a
  // picture on every frame made the run a sixth slower.
  long passes = 0;
  driver.onPass = [&] {
    if (passes++ % 4) {
      beacon.Frame(nullptr);
      return;
    }
    const std::vector<uint32_t> px = ReadBackBuffer(kWidth, kHeight);
    beacon.Frame(px.size() == size_t(kWidth) * kHeight ? px.data() : nullptr);
  };
  bool running = true;
  if (!o.replay.empty()) {
    std::vector<InputLine> lines;
    if (!ReadInputLog(o.replay, &lines, &why)) {
      std::cerr << "random player: " << why << "\n";
      return kChildBadInput;
    }
    const auto parts = SplitPrograms(lines);
    if (o.part < 0 || o.part >= static_cast<int>(parts.size())) return kChildBadInput;
    bool ended = false;
    if (!ReplayInputs(driver, parts[static_cast<size_t>(o.part)], &ended, &why)) {
      std::cerr << "random player: " << why << "\n";
      return kChildBadInput;
    }
    running = !ended;
  } else {
    InputLogWriter log;
    if (!log.Open(o.log, true)) {
      std::cerr << "random player: cannot write " << o.log << "\n";
      return kChildBadInput;
    }
    driver.log = &log;
    driver.Comment("program " + std::to_string(o.generation) + " of seed " + std::to_string(o.seed));
    // Each program of a run draws from its own seed, so that a replay of one program needs no other.
    Player player(driver, o.seed * 1000003ull + static_cast<uint64_t>(o.generation));
    running = player.Run(o.untilMs, o.generation == 0 ? o.minActions : 0);
  }
  if (!running) {
    if (driver.exitAsked()) return kChildRestart;
    std::cerr << "random player: the program ended with no input that asked for it\n";
    return kChildUnexpectedEnd;
  }
  if (game.Close() != 0) {
    std::cerr << "random player: the program did not end after its window closed\n";
    return 1;
  }
  return 0;
}

// ---- the parent ----

// Read once at the start: a rebuild during a long run replaces the file, and the link then names
// it " (deleted)".
std::string theSelf;
const std::string& Self() { return theSelf; }

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

// One program of a run in a child; its verdict. The program directory it leaves is removed, after
// its logs went into the record of a failure.
Verdict RunProgram(const Options& o, const std::vector<std::string>& extra, const std::string& replayCommand,
                   bool record) {
  ChildRun run;
  run.argv = {Self(), "--child", "--beacon", o.out + "/beacon", "--root-file", o.out + "/program-dir.txt",
              "--hang-seconds", std::to_string(o.hangSeconds)};
  run.argv.insert(run.argv.end(), extra.begin(), extra.end());
  run.env = SanitizerEnvironment();
  // The software renderer starts a thread per core in each program: runs side by side on a shared
  // machine go faster with a few.
  if (!std::getenv("LP_NUM_THREADS")) run.env.push_back("LP_NUM_THREADS=2");
  run.stderrPath = o.out + "/child-output.txt";
  run.beaconPath = o.out + "/beacon";
  run.hangSeconds = o.hangSeconds;
  std::error_code ec;
  fs::remove(o.out + "/program-dir.txt", ec);
  const Verdict v = RunChild(run);
  const std::string root = ReadFirstLine(o.out + "/program-dir.txt");
  if (v.failed() && record) RecordFailure(o.out, v, run.beaconPath, root.empty() ? "" : root + "/logs", replayCommand);
  if (v.failed() && record) {
    // The child's own words about the failure, for the record and for a person reading the output.
    std::ifstream in(run.stderrPath);
    std::string line, tail;
    int shown = 0;
    while (std::getline(in, line))
      if (line.find("ERROR:") != std::string::npos || line.find("runtime error") != std::string::npos ||
          line.find("    #") == 0 || line.find("random player:") == 0)
        if (shown++ < 40) std::cerr << "  | " << line << "\n";
  }
  if (!root.empty() && root.find("/korv-test-") != std::string::npos) fs::remove_all(root, ec);
  return v;
}

std::string ReplayCommand(const std::string& log) {
  return "make random-player REPLAY=" + fs::absolute(log).string() + "   (or: xvfb-run -a env SDL_AUDIODRIVER=dummy " +
         Self() + " --replay " + fs::absolute(log).string() + ")";
}

int RunFromSeed(Options o) {
  if (o.out.empty()) o.out = TestOutputDir("random-player") + "/seed-" + std::to_string(o.seed);
  // Two runs in one folder would read each other's beacon and log.
  const int lock = ::open((o.out + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    std::cerr << "random player: another run uses " << o.out << "\n";
    return 1;
  }
  std::error_code ec;
  fs::remove_all(o.out, ec);
  fs::create_directories(o.out);
  const std::string log = o.out + "/input.log";
  std::ofstream(log).flush();
  const auto start = std::chrono::steady_clock::now();
  const int64_t until = NowMs() + int64_t(o.seconds) * 1000;
  int programs = 0;
  Verdict v;
  for (int g = 0;; ++g) {
    if (g > 0 && NowMs() >= until) break;
    ++programs;
    v = RunProgram(o,
                   {"--seed", std::to_string(o.seed), "--generation", std::to_string(g), "--until",
                    std::to_string(until), "--min-actions", std::to_string(o.minActions), "--log", log},
                   ReplayCommand(log), true);
    if (v.kind != Verdict::Kind::Restart) break;
  }
  const long secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  std::cerr << "random player: seed " << o.seed << ", " << secs << " s, " << programs << " program(s): "
            << VerdictName(v.kind) << (v.reason.empty() ? "" : " (" + v.reason + ")") << "; input log " << log << "\n";
  if (v.kind == Verdict::Kind::CannotStart) return kChildCannotStart;
  return v.failed() ? 1 : 0;
}

// Replays every program of the log; the first failing verdict, or the last one.
Verdict ReplayLog(const Options& o, const std::string& logPath, bool record) {
  std::vector<InputLine> lines;
  std::string why;
  Verdict v;
  if (!ReadInputLog(logPath, &lines, &why)) {
    v.kind = Verdict::Kind::BadInput;
    v.reason = why;
    return v;
  }
  const size_t parts = SplitPrograms(lines).size();
  for (size_t k = 0; k < parts; ++k) {
    v = RunProgram(o, {"--replay", fs::absolute(logPath).string(), "--part", std::to_string(k)}, ReplayCommand(logPath),
                   record);
    if (v.kind != Verdict::Kind::Restart) break;
  }
  if (v.kind == Verdict::Kind::Restart) v.kind = Verdict::Kind::Clean;
  return v;
}

int Replay(Options o) {
  if (o.out.empty()) o.out = fs::path(o.replay).parent_path().string() + "/replay";
  fs::create_directories(o.out);
  const Verdict v = ReplayLog(o, o.replay, true);
  std::cerr << "random player: replay of " << o.replay << ": " << VerdictName(v.kind)
            << (v.reason.empty() ? "" : " (" + v.reason + ")") << "\n";
  if (v.kind == Verdict::Kind::CannotStart) return kChildCannotStart;
  return v.failed() ? 1 : 0;
}

// The groups of a log: a comment and the lines after it up to the next comment (one action each).
std::vector<std::vector<InputLine>> Groups(const std::vector<InputLine>& lines) {
  std::vector<std::vector<InputLine>> g;
  for (const InputLine& l : lines) {
    if (g.empty() || (l.verb.empty() && !g.back().empty() && !g.back().back().verb.empty())) g.emplace_back();
    g.back().push_back(l);
  }
  return g;
}

void WriteLog(const std::string& path, const std::vector<std::vector<InputLine>>& groups) {
  std::ofstream f(path);
  for (const auto& g : groups)
    for (const InputLine& l : g) f << FormatInputLine(l) << "\n";
}

// Delta debugging over the actions of the log: drops chunks of actions while the replay still
// fails the same way (the same kind, and the same first report line where there is one).
int Shrink(Options o) {
  if (o.out.empty()) o.out = fs::path(o.shrink).parent_path().string() + "/shrink";
  fs::create_directories(o.out);
  std::vector<InputLine> lines;
  std::string why;
  if (!ReadInputLog(o.shrink, &lines, &why)) {
    std::cerr << why << "\n";
    return 1;
  }
  const Verdict want = ReplayLog(o, o.shrink, false);
  if (!want.failed()) {
    std::cerr << "random player: the log does not fail: " << VerdictName(want.kind) << "\n";
    return 1;
  }
  auto same = [&](const Verdict& v) {
    if (v.kind != want.kind) return false;
    if (v.kind != Verdict::Kind::Sanitizer) return true;
    // The kind of report ("heap-use-after-free", "runtime error: ..." without its addresses).
    auto key = [](const std::string& r) {
      const size_t at = r.find("Sanitizer: ");
      std::string k = at == std::string::npos ? r : r.substr(at + 11);
      return k.substr(0, k.find(' '));
    };
    return key(v.reason) == key(want.reason);
  };
  std::vector<std::vector<InputLine>> groups = Groups(lines);
  const std::string trial = o.out + "/trial.log", best = o.out + "/shortest.log";
  WriteLog(best, groups);
  size_t chunks = 2;
  while (groups.size() >= 2) {
    const size_t size = (groups.size() + chunks - 1) / chunks;
    bool reduced = false;
    for (size_t start = 0; start < groups.size(); start += size) {
      std::vector<std::vector<InputLine>> rest(groups.begin(), groups.begin() + static_cast<long>(start));
      rest.insert(rest.end(), groups.begin() + static_cast<long>(std::min(groups.size(), start + size)), groups.end());
      if (rest.empty()) continue;
      WriteLog(trial, rest);
      const Verdict v = ReplayLog(o, trial, false);
      std::cerr << "random player: shrink: " << rest.size() << " of " << groups.size() << " actions: "
                << VerdictName(v.kind) << "\n";
      if (same(v)) {
        groups = rest;
        WriteLog(best, groups);
        chunks = std::max<size_t>(chunks - 1, 2);
        reduced = true;
        break;
      }
    }
    if (!reduced) {
      if (chunks >= groups.size()) break;
      chunks = std::min(groups.size(), chunks * 2);
    }
  }
  std::cerr << "random player: shortest failing log (" << groups.size() << " actions): " << best << "\n";
  return 0;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--child") o->child = true;
    else if (a == "--seed") o->seed = std::strtoull(next().c_str(), nullptr, 10);
    else if (a == "--seconds") o->seconds = std::atoi(next().c_str());
    else if (a == "--generation") o->generation = std::atoi(next().c_str());
    else if (a == "--until") o->untilMs = std::atoll(next().c_str());
    else if (a == "--part") o->part = std::atoi(next().c_str());
    else if (a == "--hang-seconds") o->hangSeconds = std::atoi(next().c_str());
    else if (a == "--min-actions") o->minActions = std::atoi(next().c_str());
    else if (a == "--out") o->out = next();
    else if (a == "--log") o->log = next();
    else if (a == "--beacon") o->beacon = next();
    else if (a == "--root-file") o->rootFile = next();
    else if (a == "--replay") o->replay = next();
    else if (a == "--shrink") o->shrink = next();
    else return false;
  }
  return o->seconds > 0 && o->hangSeconds > 0;
}

}  // namespace

int main(int argc, char** argv) {
  theSelf = fs::read_symlink("/proc/self/exe").string();
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::cerr << "usage: random_player [--seed N] [--seconds S] [--out DIR] [--hang-seconds S] [--min-actions N]\n"
                 "       random_player --replay LOG [--out DIR]\n"
                 "       random_player --shrink LOG [--out DIR]\n";
    return 2;
  }
  if (o.child) return RunChildSide(o);
  if (!o.shrink.empty()) return Shrink(o);
  if (!o.replay.empty()) return Replay(o);
  return RunFromSeed(o);
}
