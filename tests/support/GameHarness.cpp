/*
 * Runs the game's application object inside the test process, one RunPass at a time, in a
 * temporary program directory. Start puts every override in place and then initialises the game;
 * the input methods queue a platform message and run a pass, so the run loop gets to it before
 * they return. Time comes from a tick counter that only Passes moves. Once RunPass reports the
 * end, ended_ is set and further passes do nothing. The searches turn a text, an id or an entity
 * into a widget or a screen point to click.
 */
#include "support/GameHarness.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/CGameApp.h"
#include "core/GameState.h"
#include "core/ProgramDir.h"
#include "core/RegistryKey.h"
#include "core/RunFrame.h"
#include "gui/GuiButton.h"
#include "gui/GuiLabel.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "platform/app/App.h"
#include "platform/registry/Registry.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "screens/ScreenServices.h"
#include "support/BlockIp.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "support/WindowedSettings.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {
// One counter for the whole process: Start does not set it back, so a second harness goes on from
// the tick where the first one stopped.
uint64_t theHarnessTick = 1000;
uint64_t HarnessTicks() { return theHarnessTick; }

// Depth-first search that skips a hidden widget together with everything below it. A matching
// label yields its parent, or itself when it has none, so the caller gets the widget that the
// label sits on.
GuiWidget* Find(GuiWidget* w, const char* text) {
  if (!w || !w->IsShown()) return nullptr;
  if (const auto* l = dynamic_cast<const GuiLabel*>(w); l && l->GetText() && std::strcmp(l->GetText(), text) == 0)
    return l->GetParent() ? l->GetParent() : w;
  // A button that draws its own text, as the game room's.
  if (const auto* b = dynamic_cast<const GuiTextButton*>(w); b && b->GetText() && std::strcmp(b->GetText(), text) == 0)
    return w;
  // A widget's own tooltip is compared before its children are searched, so an outer widget wins
  // over an inner one with the same text.
  if (w->GetTooltip() && std::strcmp(w->GetTooltip(), text) == 0) return w;
  for (int i = 0; i < w->GetChildCount(); ++i)
    if (GuiWidget* f = Find(w->GetChild(i), text)) return f;
  return nullptr;
}
}  // namespace

// Close comes first because the program's last passes still need the harness tick and the
// directory overrides that are taken away below.
GameHarness::~GameHarness() {
  if (started_ && !ended_) Close();
  papp::SetTickSource(nullptr);
  SetProgramDirOverride("");
  preg::SetRegistryDir("");
}

bool GameHarness::Start(int width, int height, std::string* why) {
  const fs::path archive =
      archivePath.empty() ? fs::path(testsupport::RunDir()) / "data" / "system.fs" : fs::path(archivePath);
  if (!fs::exists(archive)) {
    *why = "the demo data is not built";
    cannotRunHere_ = true;
    return false;
  }
  width_ = width;
  height_ = height;
  // A DISPLAY in the environment only decides that a display is started; the variable is then
  // pointed at the harness's own one, before InitInstance runs.
  if (std::getenv("DISPLAY")) {
    display_ = std::make_unique<OwnDisplay>();
    if (!display_->ok()) {
      *why = "Xvfb did not start";
      return false;
    }
    setenv("DISPLAY", display_->name().c_str(), 1);
  }
  const fs::path root = dir_.path();
  fs::create_directories(root / "data");
  // The game gets a copy in its own directory, so nothing it does to data/system.fs there reaches
  // the source archive.
  fs::copy_file(archive, root / "data" / "system.fs", fs::copy_options::overwrite_existing);
  setenv("KORVANE_REGISTRY_DIR", (root / "registry").c_str(), 1);
  setenv("KORVANE_NO_SHELL", "1", 1);
  setenv("KORVANE_NO_DIALOGS", "1", 1);
  // A session the program opens listens on an address of this process's own, never on every address
  // of the network, where it would take the game's ports from the other tests' hosts.
  if (!std::getenv("KORVANE_NET_ADDRESS")) setenv("KORVANE_NET_ADDRESS", pnet::IpText(BlockIp(1)).c_str(), 1);
  preg::SetRegistryDir((root / "registry").string());
  StoreWindowedSettings(width, height);
  SetProgramDirOverride(root.string());
  papp::SetTickSource(HarnessTicks);
  SetClockOverride(-1.0f, -1.0f);
  const char* argv[] = {"korvc"};
  // The environment, registry directory, stored settings, program directory and tick source are
  // all set by now; an override made after this call would come too late for start-up.
  started_ = theApp().InitInstance(1, argv);
  if (!started_) *why = "start-up failed:\n" + Log();
  return started_;
}

// The tick moves before the pass, so the pass already sees the new time: with stepMs 40, three
// passes from tick 1000 run at 1040, 1080 and 1120. The loop stops early when the program ends.
bool GameHarness::Passes(int count) {
  for (int i = 0; i < count && !ended_; ++i) {
    theHarnessTick += static_cast<uint64_t>(stepMs);
    // Other programs' windows on the display may take the focus; the game stops drawing while it
    // is inactive, so the harness gives it back as the player would by clicking the window.
    if (regainFocus && !theGameView().active) {
      papp::Message m;
      m.type = papp::MsgType::ActivateApp;
      m.active = 1;
      papp::PostMessage(m);
    }
    if (!theApp().RunPass()) {
      theApp().ExitInstance();
      theLogManager().CloseAll();  // the log's last lines reach the file
      ended_ = true;
    }
  }
  return !ended_;
}

void GameHarness::MouseTo(int x, int y) {
  papp::Message m;
  m.type = papp::MsgType::MouseMove;
  m.x = x;
  m.y = y;
  papp::PostMessage(m);
  Passes(1);
}

// Press and release go out in separate passes, so the game runs a pass with the button down. The
// same message is posted twice with only its type changed; the point and button carry over.
void GameHarness::Click(int x, int y, int button) {
  MouseTo(x, y);
  papp::Message m;
  m.x = x;
  m.y = y;
  m.button = button;
  m.type = papp::MsgType::ButtonDown;
  papp::PostMessage(m);
  Passes(1);
  m.type = papp::MsgType::ButtonUp;
  papp::PostMessage(m);
  Passes(1);
}

// The code is split into its low seven bits and the extended flag: 0xC8 becomes 0x48 with
// kKeyExtended, while 0x1C stays 0x1C without it.
void GameHarness::Key(int code, bool down) {
  papp::Message m;
  m.type = down ? papp::MsgType::KeyDown : papp::MsgType::KeyUp;
  m.keyFlags = static_cast<uint32_t>(code & 0x7F) | (code >= 0x80 ? papp::kKeyExtended : 0u);
  papp::PostMessage(m);
  Passes(1);
}

void GameHarness::Tap(int code) {
  Key(code, true);
  Key(code, false);
}

void GameHarness::Type(const char* text) {
  for (const char* c = text; *c; ++c) {
    papp::Message m;
    m.type = papp::MsgType::Char;
    // The cast keeps characters from 0x80 up positive where char is signed: 0xE4 arrives as 228,
    // not as a sign-extended value.
    m.charCode = static_cast<unsigned char>(*c);
    papp::PostMessage(m);
    Passes(1);
  }
}

// Windows are searched from the highest index down, so of two windows showing the same text the
// later one wins.
GuiWidget* GameHarness::FindWidget(const char* text) const {
  GuiManager& gui = theGuiManager();
  for (int i = gui.WindowCount() - 1; i >= 0; --i)
    if (GuiWidget* f = Find(gui.GetWindow(i), text)) return f;
  return nullptr;
}

// Widgets are tried before list entries, and *x and *y are left alone when neither shows the text.
bool GameHarness::FindText(const char* text, int* x, int* y) const {
  if (GuiWidget* w = FindWidget(text)) {
    Centre(w, x, y);
    return true;
  }
  GuiRect r{};
  if (!ListEntryRect(text, &r)) return false;
  *x = (r.left + r.right) / 2;
  *y = (r.top + r.bottom) / 2;
  return true;
}

bool GameHarness::ListEntryRect(const char* text, GuiRect* out) {
  GuiManager& gui = theGuiManager();
  std::vector<GuiWidget*> stack;
  for (int i = 0; i < gui.WindowCount(); ++i) stack.push_back(gui.GetWindow(i));
  while (!stack.empty()) {
    GuiWidget* w = stack.back();
    stack.pop_back();
    if (!w || !w->IsShown()) continue;
    if (auto* list = dynamic_cast<GuiListBox*>(w)) {
      const GuiListBox::Layout l = list->GetLayout();
      // Only the rows scrolled into view count; an entry above or below them has no place on the
      // screen to click.
      for (int i = list->GetFirstVisible(); i < list->GetCount() && i < list->GetFirstVisible() + l.visible; ++i)
        if (std::strcmp(list->GetItem(i), text) == 0) {
          const GuiRect r = list->ScreenRect();
          // Rows are counted from the first visible one: with the list's top at 100, rows 16 high
          // and entry 2 first, entry 4 spans 132 to 148.
          const int top = r.top + (i - list->GetFirstVisible()) * l.itemHeight;
          *out = GuiRect{r.left, top, r.left + l.itemsWidth, top + l.itemHeight};
          return true;
        }
    }
    for (int c = 0; c < w->GetChildCount(); ++c) stack.push_back(w->GetChild(c));
  }
  return false;
}

bool GameHarness::EnterDemoMission() {
  int x = 0, y = 0;
  if (!PassesUntil(100, [&] { return FindWidget("Single player") != nullptr; })) return false;
  Passes(3);
  // Each click is judged by its effect: the first by "demo" showing up, the second by the game
  // leaving the main menu state.
  if (!ClickTextUntil("Single player", [&] { return FindText("demo", &x, &y); }, &x, &y) ||
      !ClickTextUntil("demo", [] { return theGameState != GS_MainMenu; }, &x, &y))
    return false;
  // Loading runs many frames: longer steps bring the briefing to its end sooner.
  const int step = stepMs;
  stepMs = 250;
  // At most 400 passes of 250 ms, which is 100 seconds of game tick. The caller's step comes back
  // below whether or not the mission was reached.
  const bool in = PassesUntil(400, [] {
    return theGameState == GS_InGame && theMissionLoader().currentMission == "m1" && !BriefingPlayer::IsActive() &&
           theFrameDriver().firstFrameDone;
  });
  stepMs = step;
  return in;
}

GuiWidget* GameHarness::FindById(GuiWidget* w, int id) {
  if (!w || !w->IsShown()) return nullptr;
  if (w->GetId() == id) return w;
  for (int i = 0; i < w->GetChildCount(); ++i)
    if (GuiWidget* f = FindById(w->GetChild(i), id)) return f;
  return nullptr;
}

void GameHarness::Centre(const GuiWidget* w, int* x, int* y) {
  const GuiRect r = w->ScreenRect();
  *x = (r.left + r.right) / 2;
  *y = (r.top + r.bottom) / 2;
}

// An entity counts as drawn only with a screen box of kind 0; the anchor is looked up after that,
// and the point is written only when both are found.
bool GameHarness::EntityBox(const Entity* e, int* x, int* y) {
  bool boxed = false;
  for (int i = 0; i < GetScreenBoxCount() && !boxed; ++i) {
    const ScreenBox* b = GetScreenBox(i);
    boxed = b && b->kind == 0 && b->object == e;
  }
  if (!boxed) return false;
  // The entity's middle on the screen, where the frame put its pick anchor.
  PickAnchor a;
  for (int i = 0; i < GetPickAnchorCount(); ++i)
    if (GetPickAnchor(i, &a) && a.entity == e) {
      *x = a.x;
      *y = a.y;
      return true;
    }
  return false;
}

std::vector<uint32_t> GameHarness::Picture(const std::string& name) {
  std::vector<uint32_t> px = ReadBackBuffer(width_, height_);
  WritePng(TestOutputDir("screens") + "/" + name, uint32_t(width_), uint32_t(height_), px.data());
  return px;
}

// Gives 0 once the program has ended and -1 when it still runs after 200 passes. The message is
// only queued, so the passes are what let the game act on it.
int GameHarness::Close() {
  papp::Message m;
  m.type = papp::MsgType::Close;
  papp::PostMessage(m);
  for (int i = 0; i < 200 && !ended_; ++i) Passes(1);
  return ended_ ? 0 : -1;
}

// Reads the log file afresh on each call; a file that cannot be opened gives an empty string.
std::string GameHarness::Log() const {
  std::ifstream in(fs::path(dir_.path()) / "logs" / "log.log", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace testsupport
