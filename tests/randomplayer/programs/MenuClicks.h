#pragma once
// What a click of a menu path (or a press of the pause key) is for. The random player writes it
// into the input log as a comment before the click, and the watch (ResultWatch.h) judges from that
// comment whether the game gave the click what it is for, so that a replay of the log judges it
// as the run did.
#include <sys/types.h>

#include <string>
#include <utility>

namespace testsupport {
class GameHarness;
}

// A slot's save as the disk has it: a save replaces its slot's files whole, so a new one is a new file.
struct SaveStamp {
  bool present = false;
  ino_t inode = 0;
  long long mtimeNs = 0;
  bool operator==(const SaveStamp&) const = default;
};
// Of the slot directory's generic_data under root/save.
SaveStamp SlotSaveStamp(const std::string& root, const std::string& slot);

struct MenuClick {
  enum class Goal {
    Shows,        // the text `shows` comes up
    LeavesMenu,   // the game leaves the menu (a mission starts, loads or runs again)
    ShowsList,    // a list with entries shows
    Slideshow,    // the exit's slideshow
    Saves,        // a new save reaches `slot`
    SavesOrAsks,  // the same, or the question before a save replaces one
    Runs,         // the paused mission runs again (the pause key)
  };
  MenuClick() = default;
  MenuClick(std::string b, Goal g, std::string text = "", std::string s = "")
      : button(std::move(b)), goal(g), shows(std::move(text)), slot(std::move(s)) {}
  std::string button;  // the text clicked, or the key pressed
  Goal goal = Goal::Shows;
  std::string shows;   // Goal::Shows: the text that comes up
  std::string slot;    // Goal::Saves, SavesOrAsks: the slot directory's name
  SaveStamp since;     // not in the comment: the slot's save when the click was made (MenuClickBegin)
};

// "menu click: \"Single player\" for \"demo\"", "key press: \"P\" for the game running" and the like.
std::string MenuClickComment(const MenuClick& c);
// False for a comment that is not a menu click's.
bool ParseMenuClickComment(const std::string& comment, MenuClick* out);
// Takes what the answer is told from, as the click is made.
void MenuClickBegin(MenuClick* c, const testsupport::GameHarness& game);
// Whether what the click is for holds now.
bool MenuClickAnswered(const MenuClick& c, const testsupport::GameHarness& game);
