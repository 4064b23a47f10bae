/*
 * Turns the purpose of a menu click or key press into one line of text, reads such a line back,
 * and tells from the running game whether the purpose has come about. Writer and parser share the
 * phrase constants, so rewording one changes both together, but logs written with the old wording
 * no longer parse. For a goal with a slot, MenuClickBegin has to run before the click is sent:
 * MenuClickAnswered compares the save on disk with the stamp taken then. The text does not carry
 * that stamp, so a parsed click needs MenuClickBegin too.
 */
#include "MenuClicks.h"

#include <sys/stat.h>

#include "core/GameState.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "gui/GuiWidget.h"
#include "scenario/GameStateStruct.h"
#include "support/GameHarness.h"

namespace {

constexpr const char* kHead = "menu click: ";
constexpr const char* kKeyHead = "key press: ";
constexpr const char* kLeaves = " for leaving the menu";
constexpr const char* kList = " for a list";
constexpr const char* kSlideshow = " for the slideshow";
constexpr const char* kRuns = " for the game running";
constexpr const char* kSave = " for a save";
constexpr const char* kInto = " into ";
constexpr const char* kOrAsks = " or its question";

// Searches depth first. A hidden widget rules out its whole subtree, while an empty list box does
// not count but still has its children searched.
bool ListShownUnder(GuiWidget* w) {
  if (!w || !w->IsShown()) return false;
  if (auto* list = dynamic_cast<GuiListBox*>(w); list && list->GetCount() > 0) return true;
  for (int i = 0; i < w->GetChildCount(); ++i)
    if (ListShownUnder(w->GetChild(i))) return true;
  return false;
}

bool ListShown() {
  GuiManager& gui = theGuiManager();
  for (int i = 0; i < gui.WindowCount(); ++i)
    if (ListShownUnder(gui.GetWindow(i))) return true;
  return false;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// With no file to stat, the stamp keeps present false, so the first save into an empty slot
// already differs from it. The time backs up the inode, whose number the file system may give out
// again.
SaveStamp SlotSaveStamp(const std::string& root, const std::string& slot) {
  SaveStamp s;
  struct stat st {};
  if (::stat((root + "/save/" + slot + "/generic_data").c_str(), &st) != 0) return s;
  s.present = true;
  s.inode = st.st_ino;
  s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

std::string MenuClickComment(const MenuClick& c) {
  std::string s = (c.goal == MenuClick::Goal::Runs ? kKeyHead : kHead) + ("\"" + c.button + "\"");
  const std::string into = c.slot.empty() ? "" : kInto + c.slot;
  switch (c.goal) {
    case MenuClick::Goal::Shows: return s + " for \"" + c.shows + "\"";
    case MenuClick::Goal::LeavesMenu: return s + kLeaves;
    case MenuClick::Goal::ShowsList: return s + kList;
    case MenuClick::Goal::Slideshow: return s + kSlideshow;
    case MenuClick::Goal::Saves: return s + kSave + into;
    case MenuClick::Goal::SavesOrAsks: return s + kSave + into + kOrAsks;
    case MenuClick::Goal::Runs: return s + kRuns;
  }
  return s;
}

// Writes *out only on success, so a caller's click survives a refused comment.
bool ParseMenuClickComment(const std::string& comment, MenuClick* out) {
  std::string head = kHead;
  if (comment.rfind(head + "\"", 0) != 0) head = kKeyHead;
  if (comment.rfind(head + "\"", 0) != 0) return false;
  const size_t end = comment.find('"', head.size() + 1);
  if (end == std::string::npos) return false;
  MenuClick c;
  c.button = comment.substr(head.size() + 1, end - head.size() - 1);
  std::string rest = comment.substr(end + 1);
  if (head == kKeyHead) {
    if (rest != kRuns) return false;
    c.goal = MenuClick::Goal::Runs;
  } else if (rest == kLeaves) {
    c.goal = MenuClick::Goal::LeavesMenu;
  } else if (rest == kList) {
    c.goal = MenuClick::Goal::ShowsList;
  } else if (rest == kSlideshow) {
    c.goal = MenuClick::Goal::Slideshow;
  } else if (rest.rfind(kSave, 0) == 0) {
    rest.erase(0, std::string(kSave).size());
    c.goal = MenuClick::Goal::Saves;
    // The question's tail is cut off before the slot is read, since the slot takes all that
    // remains: " into s1 or its question" would otherwise name the slot "s1 or its question".
    if (EndsWith(rest, kOrAsks)) {
      c.goal = MenuClick::Goal::SavesOrAsks;
      rest.erase(rest.size() - std::string(kOrAsks).size());
    }
    if (rest.rfind(kInto, 0) == 0) c.slot = rest.substr(std::string(kInto).size());
    else if (!rest.empty()) return false;
  } else if (rest.size() > 7 && rest.rfind(" for \"", 0) == 0 && rest.back() == '"') {
    // For " for \"demo\"", 11 characters long, this takes 4 from position 6: demo. The size test
    // above refuses an empty text, whose rest is exactly 7 long.
    c.shows = rest.substr(6, rest.size() - 7);
  } else {
    return false;
  }
  *out = c;
  return true;
}

void MenuClickBegin(MenuClick* c, const testsupport::GameHarness& game) {
  if (!c->slot.empty()) c->since = SlotSaveStamp(game.root(), c->slot);
}

bool MenuClickAnswered(const MenuClick& c, const testsupport::GameHarness& game) {
  int x = 0, y = 0;
  // Without a slot there is no stamp to compare, so a save goal then never counts as saved.
  auto saved = [&] { return !c.slot.empty() && SlotSaveStamp(game.root(), c.slot) != c.since; };
  switch (c.goal) {
    case MenuClick::Goal::Shows: return game.FindText(c.shows.c_str(), &x, &y);
    case MenuClick::Goal::LeavesMenu: return theGameState != GS_MainMenu && theGameState != GS_MenuWeather;
    case MenuClick::Goal::ShowsList: return ListShown();
    case MenuClick::Goal::Slideshow: return theGameState == GS_ExitSlideshow;
    case MenuClick::Goal::Saves: return saved();
    case MenuClick::Goal::SavesOrAsks: return saved() || game.FindText("Yes", &x, &y);
    case MenuClick::Goal::Runs: return theGameState == GS_InGame && !theGameStateStruct().paused;
  }
  return false;
}
