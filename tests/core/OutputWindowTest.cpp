#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "core/CGameApp.h"
#include "core/COutputWindow.h"
#include "gui/GuiManager.h"
#include "platform/app/App.h"
#include "screens/GameView.h"
#include "support/LogCapture.h"

namespace {

using Lines = std::vector<std::string>;

papp::Message Key(papp::MsgType type, int scan, bool extended = false, bool repeat = false, uint32_t vk = 0) {
  papp::Message m;
  m.type = type;
  m.keyFlags = static_cast<uint32_t>(scan) | (extended ? papp::kKeyExtended : 0) | (repeat ? papp::kKeyRepeat : 0);
  m.virtualKey = vk;
  return m;
}

class OutputWindowTest : public CoreTest {
 protected:
  COutputWindow window;
};

// A window over the whole screen that takes every button and wheel event it is offered.
struct Recorder : GuiWidget {
  Recorder() : GuiWidget(GuiRect{0, 0, 4000, 4000}) {}
  int OnMouseButton(int button, int down, int, int) override {
    buttons.push_back(button * 10 + down);
    return 1;
  }
  int OnMouseWheel(float delta) override {
    wheel.push_back(delta);
    return 1;
  }
  std::vector<int> buttons;
  std::vector<float> wheel;
};

Recorder* AddRecorder() {
  auto* r = new Recorder();
  theGuiManager().AddWindow(r);
  r->Show(true);
  theGuiManager().SetMousePos(10, 10);
  return r;
}

// The keys reach the game's handler, which keeps the key-state table: each delivered press and
// release shows there; typed characters show in its log line.
TEST_F(OutputWindowTest, KeysRepeatsAndCharacters) {
  uint8_t* keys = theGameView().keyStates;
  testsupport::LogCapture log;
  window.Dispatch(Key(papp::MsgType::KeyDown, 0x1D, true));
  EXPECT_EQ(keys[0x9D], 1);
  keys[0x9D] = 0;
  window.Dispatch(Key(papp::MsgType::KeyDown, 0x1D, true, true));  // held: repeats are dropped
  EXPECT_EQ(keys[0x9D], 0);
  keys[0x9D] = 1;
  window.Dispatch(Key(papp::MsgType::KeyUp, 0x1D, true));
  EXPECT_EQ(keys[0x9D], 0);
  papp::Message c;
  c.type = papp::MsgType::Char;
  c.charCode = 'a';
  window.Dispatch(c);
  c.keyFlags = papp::kKeyRepeat;
  window.Dispatch(c);
  size_t n = 0;
  for (size_t at = log.text.find("OnChar: 61 \n"); at != std::string::npos; at = log.text.find("OnChar: 61 \n", at + 1)) ++n;
  EXPECT_EQ(n, 1u) << log.text;
}

TEST_F(OutputWindowTest, AltSpecialCases) {
  uint8_t* keys = theGameView().keyStates;
  // Alt+D (scan 0x20, virtual key 'D'): only the 0x20 call.
  window.Dispatch(Key(papp::MsgType::SysKeyDown, 0x20, false, false, 0x44));
  EXPECT_EQ(keys[0x20], 1);
  // Extended scan 0x20 reaches the game as 0xA0, then as its own code.
  window.Dispatch(Key(papp::MsgType::SysKeyDown, 0x20, true, false, 0xAD));
  EXPECT_EQ(keys[0xA0], 1);
  // Alt+8 (virtual key '8') is swallowed; Alt+Tab passes.
  window.Dispatch(Key(papp::MsgType::SysKeyDown, 0x09, false, false, 0x38));
  EXPECT_EQ(keys[0x09], 0);
  window.Dispatch(Key(papp::MsgType::SysKeyDown, 0x0F, false, false, 0x09));
  EXPECT_EQ(keys[0x0F], 1);
  keys[0x0F] = 0;
  window.Dispatch(Key(papp::MsgType::SysKeyDown, 0x0F, false, true, 0x09));  // repeat
  EXPECT_EQ(keys[0x0F], 0);
  window.Dispatch(Key(papp::MsgType::SysKeyUp, 0x20, false, true, 0x44));  // no repeat test on key-up
  EXPECT_EQ(keys[0x20], 0);
}

TEST_F(OutputWindowTest, WheelNotches) {
  Recorder* recorder = AddRecorder();
  for (int delta : {120, -240, 240, -120}) {
    papp::Message m;
    m.type = papp::MsgType::MouseWheel;
    m.wheelDelta = delta;
    window.Dispatch(m);
  }
  EXPECT_EQ(recorder->wheel, (std::vector<float>{1.0f, -2.0f, 2.0f, -1.0f}));
  theGuiManager().RemoveAllWindows();
}

TEST_F(OutputWindowTest, MouseClampedInWindowAndButtons) {
  theLastCursor() = LastCursor();
  // Where each move reaches the game (the view's mouse) and the last position it is measured from.
  Lines seen;
  auto note = [&] {
    const GameView& v = theGameView();
    seen.push_back(std::to_string(v.mouseX) + " " + std::to_string(v.mouseY) + " last " +
                   std::to_string(theLastCursor().x) + " " + std::to_string(theLastCursor().y));
  };
  renderer.windowed = true;
  window.OnMouseMove(700, 500);  // beyond the right and bottom edge of 640 x 480
  note();
  window.OnMouseMove(-5, 10);
  note();
  window.OnNcMouseMove(3, 3);  // ignored in a window
  note();
  renderer.windowed = false;
  window.OnMouseMove(700, 500);  // full screen: not clamped
  note();
  window.OnNcMouseMove(3, 4);
  note();
  EXPECT_EQ(seen, (Lines{"639 479 last 639 479", "0 10 last 0 10", "0 10 last 0 10", "700 500 last 700 500",
                         "3 4 last 3 4"}));
  // The buttons and the double click reach the interface (which the game offers them to first).
  Recorder* recorder = AddRecorder();
  papp::Message b;
  b.type = papp::MsgType::DoubleClick;
  b.button = 2;
  window.Dispatch(b);
  b.type = papp::MsgType::ButtonDown;
  b.button = 1;
  window.Dispatch(b);
  b.type = papp::MsgType::ButtonUp;
  window.Dispatch(b);
  EXPECT_EQ(recorder->buttons, (std::vector<int>{21, 11, 10}));
  theGuiManager().RemoveAllWindows();
}

TEST_F(OutputWindowTest, ActivationReleasesModifiers) {
  uint8_t* keys = theGameView().keyStates;
  for (int code : {0x38, 0xB8, 0x1D, 0x9D, 0x2A, 0x36}) keys[code] = 1;
  window.OnActivateApp(0);
  EXPECT_FALSE(theGameView().active);
  EXPECT_EQ(renderer.calls, (Lines{"DisableRendering"}));
  window.OnActivateApp(1);
  EXPECT_TRUE(theGameView().active);
  EXPECT_EQ(renderer.calls.back(), "RequestSurfaceCheck");
  for (int code : {0x38, 0xB8, 0x1D, 0x9D, 0x2A, 0x36}) EXPECT_EQ(keys[code], 0) << code;
}

TEST_F(OutputWindowTest, PaintPresentsAndMonitorPowerStopsRendering) {
  window.Dispatch(papp::Message{});  // Paint
  window.OnSysCommand(papp::kSysCommandMonitorPower, 2);
  window.OnSysCommand(0xF020, 0);  // minimise: logged only
  EXPECT_EQ(renderer.calls, (Lines{"PresentWindowed", "DisableRendering", "RequestSurfaceCheck"}));
}

TEST_F(OutputWindowTest, CloseShutsDownInOrderOnce) {
  setenv("KORVANE_NO_DIALOGS", "1", 1);
  ASSERT_TRUE(papp::Init());
  ASSERT_TRUE(window.Create("test"));
  papp::Message m;
  while (papp::GetMessage(&m)) {
  }
  window.OnClose();
  window.OnClose();  // a repeated close after the window is gone does nothing
  EXPECT_EQ(renderer.calls, (Lines{"FreeAllFonts", "FreeCurrentVertexBuffer", "FreeAllTextures", "Shutdown"}));
  EXPECT_EQ(Trace({"UnloadMission"}), (Lines{"UnloadMission 1"}));
  EXPECT_EQ(window.Handle(), nullptr);
  bool quit = false;
  while (papp::GetMessage(&m)) quit = quit || m.type == papp::MsgType::Quit;
  EXPECT_TRUE(quit);
  papp::Shutdown();
}

}  // namespace
