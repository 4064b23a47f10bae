#pragma once
// The lines of an input log (support/InputLog.h) sent to the game in the harness as the platform's
// messages, so that they travel the run loop as a player's input does. The random player sends its
// input through this, and a test replays a log it found with it.
//
// Verbs: "move x y", "down b x y", "up b x y", "dbl b x y" (b: 0 left, 1 right, 2 middle),
// "wheel delta" (120 a notch), "key code 1|0" and "syskey code 1|0" (DirectInput codes, 0x80 and up
// extended; syskey is a key with Alt held), "char c", "focus 1|0", "step ms" (the tick of a pass),
// "pass n" (n passes of the run loop), "exit" (the input asks the program to end).
#include <functional>
#include <string>
#include <vector>

#include "support/GameHarness.h"
#include "support/InputLog.h"

namespace testsupport {

class GameInputDriver {
 public:
  explicit GameInputDriver(GameHarness& game) : game_(game) {}
  // Written before each line is sent; null for none.
  InputLogWriter* log = nullptr;
  // Called after each pass.
  std::function<void()> onPass;
  // Called with each comment, written or replayed.
  std::function<void(const std::string&)> onComment;
  // Sends the line (a "pass" runs its passes); false once the program has ended.
  bool Send(const InputLine& line);
  bool Send(const std::string& verb, std::vector<int> args = {}) { return Send(InputLine{verb, std::move(args), ""}); }
  void Comment(const std::string& text);
  // Notes that the input asked the program to end (an "exit" line), also once it has ended.
  void MarkExit();
  bool Pass(int count = 1);
  // Passes until the condition holds, at most count; whether it held.
  template <class F>
  bool PassUntil(int count, F condition) {
    for (int i = 0; i < count; ++i) {
      if (condition()) return true;
      if (!Pass(1)) return false;
    }
    return condition();
  }
  // An "exit" line was sent: the end of the program that follows is asked for.
  bool exitAsked() const { return exitAsked_; }
  GameHarness& game() { return game_; }

 private:
  GameHarness& game_;
  bool exitAsked_ = false;
};

// Replays the lines of one program of a log; false when a line is not a known input. *ended tells
// whether the program ended (before or at the end of the lines).
bool ReplayInputs(GameInputDriver& driver, const std::vector<InputLine>& lines, bool* ended, std::string* why);
// The same for the text of a log (a test's shortest input that shows a fault).
bool ReplayInputText(GameHarness& game, const std::string& text, bool* ended, std::string* why);

}  // namespace testsupport
