#pragma once
// The game started in-process on the demo data, in a program directory of its own, with stored
// display settings (windowed on the GL device), a tick that advances a fixed step per pass, and
// input queued as the platform's messages so that it travels the run loop and the game's handlers.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/OwnDisplay.h"
#include "support/TestSupport.h"

class Entity;
class GuiWidget;
struct GuiRect;

namespace testsupport {

class GameHarness {
 public:
  GameHarness() = default;
  ~GameHarness();
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // False (with the reason in *why) when the game did not start: see CannotRunHere.
  bool Start(int width, int height, std::string* why);
  // After a false Start: whether the game cannot run here at all (the demo data is not built),
  // rather than a start-up of the game that failed.
  bool CannotRunHere() const { return cannotRunHere_; }
  // Idle passes of the run loop; the tick moves stepMs per pass. False once the program ended.
  bool Passes(int count);
  // Passes until the condition holds or count passes ran; whether it held.
  template <class F>
  bool PassesUntil(int count, F condition) {
    for (int i = 0; i < count; ++i) {
      if (condition()) return true;
      if (!Passes(1)) return false;
    }
    return condition();
  }
  // The mouse moved to the point and a pass: the messages go before the frame, so the frame's pick,
  // hover and move preview are of the new point.
  void MouseTo(int x, int y);
  void Click(int x, int y, int button = 0);
  // A key by its DirectInput code (0x80 and up extended), pressed or released, and one pass.
  void Key(int code, bool down);
  // Pressed, a pass, released, a pass.
  void Tap(int code);
  // Each character as typed, a pass after each.
  void Type(const char* text);
  // The first visible widget of the window tree whose label text or tooltip is the text.
  GuiWidget* FindWidget(const char* text) const;
  // The first visible widget under root (root included) with that id; null when none.
  static GuiWidget* FindById(GuiWidget* root, int id);
  // The widget's middle on the screen.
  static void Centre(const GuiWidget* w, int* x, int* y);
  // Where the text shows: a widget's label or tooltip, or a list box's entry; false when nowhere.
  bool FindText(const char* text, int* x, int* y) const;
  // The screen rectangle of a shown list's visible entry of that text; false when none.
  static bool ListEntryRect(const char* text, GuiRect* out);
  // Clicks the text until what it should bring about holds (a click while its page comes up can
  // miss), at most three times; the click's place in *x, *y.
  template <class F>
  bool ClickTextUntil(const char* text, F done, int* x, int* y) {
    for (int i = 0; i < 3; ++i) {
      if (!PassesUntil(100, [&] { return FindText(text, x, y); })) return false;
      Click(*x, *y);
      if (PassesUntil(100, done)) return true;
    }
    return false;
  }
  // From the main menu into the demo campaign's m1 as a player gets there ("Single player",
  // "demo"), until its briefing is over and its first frame ran; false when it does not get there.
  bool EnterDemoMission();
  // The middle on the screen of an entity drawn last frame (its pick anchor); false when it was
  // not drawn.
  static bool EntityBox(const Entity* e, int* x, int* y);
  // The back buffer of the last frame as ARGB, written as a PNG under build/test-output/screens.
  std::vector<uint32_t> Picture(const std::string& name);
  // Closes the window and runs until the program ends; ExitInstance's code.
  int Close();
  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& root() const { return dir_.path(); }
  std::string Log() const;

  int stepMs = 40;
  // The archive the game plays on (a host path); empty: the demo data that the build made.
  std::string archivePath;
  // Whether a pass gives the focus back to the window when it lost it (a driver that takes the
  // focus away on purpose turns this off until it gives it back).
  bool regainFocus = true;
  bool ended() const { return ended_; }

 private:
  // The window's display, of this harness alone: on a shared one, pointer events of other tests'
  // windows reach this window between the queued ones. Declared first, so it goes last.
  std::unique_ptr<OwnDisplay> display_;
  TempProgramDir dir_;
  bool started_ = false, ended_ = false, cannotRunHere_ = false;
  int width_ = 0, height_ = 0;
};

}  // namespace testsupport

// In a test body: starts the game in the harness; skips the test where the game cannot run here (no
// display, no demo data) and fails it when the game's start-up fails.
#define START_GAME_OR_SKIP(game, width, height)                    \
  do {                                                            \
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";    \
    std::string startWhy_;                                        \
    if (!(game).Start((width), (height), &startWhy_)) {           \
      if ((game).CannotRunHere()) GTEST_SKIP() << startWhy_;      \
      FAIL() << startWhy_;                                        \
    }                                                             \
  } while (0)
