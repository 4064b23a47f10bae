#pragma once
// What a click of a menu path is for. The random player writes it into the input log as a comment
// before the click, and the watch (ResultWatch.h) judges from that comment whether the menu gave
// the click what it is for, so that a replay of the log judges it as the run did.
#include <string>

namespace testsupport {
class GameHarness;
}

struct MenuClick {
  enum class Goal { Shows, LeavesMenu, ShowsList, Slideshow };
  std::string button;  // the text clicked
  Goal goal = Goal::Shows;
  std::string shows;   // Goal::Shows: the text that comes up
};

// "menu click: \"Single player\" for \"demo\"" and the like.
std::string MenuClickComment(const MenuClick& c);
// False for a comment that is not a menu click's.
bool ParseMenuClickComment(const std::string& comment, MenuClick* out);
// Whether what the click is for holds now.
bool MenuClickAnswered(const MenuClick& c, const testsupport::GameHarness& game);
