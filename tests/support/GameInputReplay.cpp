/*
 * Replays lines of an input log against a GameHarness. ReplayInputText parses the text, and
 * ReplayInputs checks the verbs and hands the lines to the driver one by one. The driver writes
 * each to its log, if it has one, and then queues a message, changes a setting or runs passes.
 * Queued input waits for the next "pass" line, so the order of input and passes decides which
 * frame sees what.
 */
#include "support/GameInputReplay.h"

#include "platform/app/App.h"

namespace testsupport {

namespace {

// The parameter first is the index of the x argument. A move has 0 and no button; for the others
// it is 1, so arguments 0, 120, 80 mean button 0 at (120, 80).
bool Mouse(papp::MsgType type, const InputLine& l, int first) {
  papp::Message m;
  m.type = type;
  m.button = first ? l.Arg(0) : 0;
  m.x = l.Arg(first);
  m.y = l.Arg(first + 1);
  papp::PostMessage(m);
  return true;
}

bool Post(const InputLine& l, GameHarness& game, bool* exitAsked) {
  using papp::MsgType;
  const std::string& v = l.verb;
  if (v == "move") return Mouse(MsgType::MouseMove, l, 0);
  if (v == "down") return Mouse(MsgType::ButtonDown, l, 1);
  if (v == "up") return Mouse(MsgType::ButtonUp, l, 1);
  if (v == "dbl") return Mouse(MsgType::DoubleClick, l, 1);
  papp::Message m;
  if (v == "wheel") {
    m.type = MsgType::MouseWheel;
    m.wheelDelta = l.Arg(0);
  } else if (v == "key" || v == "syskey") {
    const bool sys = v == "syskey", down = l.Arg(1) != 0;
    m.type = sys ? (down ? MsgType::SysKeyDown : MsgType::SysKeyUp) : (down ? MsgType::KeyDown : MsgType::KeyUp);
    m.keyFlags = static_cast<uint32_t>(l.Arg(0) & 0x7F) | (l.Arg(0) >= 0x80 ? papp::kKeyExtended : 0u);
  } else if (v == "char") {
    m.type = MsgType::Char;
    m.charCode = static_cast<uint32_t>(l.Arg(0) & 0xFF);
  } else if (v == "focus") {
    m.type = MsgType::ActivateApp;
    m.active = l.Arg(0) ? 1 : 0;
    // Away means away until the input gives the focus back.
    game.regainFocus = m.active != 0;
  } else if (v == "step") {
    // A step of zero or less falls back to 40, the harness's default, so the tick keeps moving.
    game.stepMs = l.Arg(0) > 0 ? l.Arg(0) : 40;
    return true;
  } else if (v == "exit") {
    *exitAsked = true;
    return true;
  } else {
    return false;
  }
  papp::PostMessage(m);
  return true;
}

}  // namespace

bool GameInputDriver::Send(const InputLine& line) {
  if (line.verb.empty()) {
    Comment(line.comment);
    return !game_.ended();
  }
  if (line.verb == "pass") return Pass(line.Arg(0));
  if (game_.ended()) return false;
  if (log) log->Write(line);
  Post(line, game_, &exitAsked_);
  return true;
}

void GameInputDriver::Comment(const std::string& text) {
  if (log) log->Comment(text);
  if (onComment) onComment(text);
}

void GameInputDriver::MarkExit() {
  if (log) log->Write(InputLine{"exit", {}, ""});
  exitAsked_ = true;
}

// The pass is logged before it runs, so the log also holds the pass in which the program ended.
bool GameInputDriver::Pass(int count) {
  for (int i = 0; i < count && !game_.ended(); ++i) {
    if (log) log->Pass();
    game_.Passes(1);
    if (onPass) onPass();
  }
  return !game_.ended();
}

bool ReplayInputs(GameInputDriver& driver, const std::vector<InputLine>& lines, bool* ended, std::string* why) {
  static const char* const kVerbs[] = {"move", "down", "up", "dbl", "wheel", "key", "syskey",
                                       "char", "focus", "step", "exit", "pass"};
  *ended = false;
  // All verbs are checked before anything is sent, so a bad line at the end of a log is refused
  // with the game still untouched.
  for (const InputLine& l : lines) {
    bool known = l.verb.empty();
    for (const char* k : kVerbs) known = known || l.verb == k;
    if (!known) {
      *why = "not an input: " + FormatInputLine(l);
      return false;
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    // A comment says what the input is for (the random player's judge reads some).
    if (lines[i].verb.empty()) {
      driver.Comment(lines[i].comment);
      continue;
    }
    if (!driver.Send(lines[i])) {
      *ended = true;
      // A recorded run notes an end that its input asked for right after the pass that ended.
      for (size_t k = i + 1; k < lines.size(); ++k) {
        if (lines[k].verb == "exit") driver.MarkExit();
        // Comments and further passes are skipped, and other input ends the search: after the
        // ending pass, "pass, exit" marks the exit but "key, exit" does not.
        if (!lines[k].verb.empty() && lines[k].verb != "pass") break;
      }
      return true;
    }
  }
  *ended = driver.game().ended();
  return true;
}

bool ReplayInputText(GameHarness& game, const std::string& text, bool* ended, std::string* why) {
  std::vector<InputLine> lines;
  if (!ParseInputLog(text, &lines, why)) return false;
  GameInputDriver driver(game);
  return ReplayInputs(driver, lines, ended, why);
}

}  // namespace testsupport
