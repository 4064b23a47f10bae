#include "MenuClicks.h"

#include "core/GameState.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "gui/GuiWidget.h"
#include "support/GameHarness.h"

namespace {

constexpr const char* kHead = "menu click: ";
constexpr const char* kLeaves = " for leaving the menu";
constexpr const char* kList = " for a list";
constexpr const char* kSlideshow = " for the slideshow";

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

}  // namespace

std::string MenuClickComment(const MenuClick& c) {
  std::string s = kHead + ("\"" + c.button + "\"");
  switch (c.goal) {
    case MenuClick::Goal::Shows: return s + " for \"" + c.shows + "\"";
    case MenuClick::Goal::LeavesMenu: return s + kLeaves;
    case MenuClick::Goal::ShowsList: return s + kList;
    case MenuClick::Goal::Slideshow: return s + kSlideshow;
  }
  return s;
}

bool ParseMenuClickComment(const std::string& comment, MenuClick* out) {
  const std::string head = kHead;
  if (comment.rfind(head + "\"", 0) != 0) return false;
  const size_t end = comment.find('"', head.size() + 1);
  if (end == std::string::npos) return false;
  MenuClick c;
  c.button = comment.substr(head.size() + 1, end - head.size() - 1);
  const std::string rest = comment.substr(end + 1);
  if (rest == kLeaves) c.goal = MenuClick::Goal::LeavesMenu;
  else if (rest == kList) c.goal = MenuClick::Goal::ShowsList;
  else if (rest == kSlideshow) c.goal = MenuClick::Goal::Slideshow;
  else if (rest.size() > 7 && rest.rfind(" for \"", 0) == 0 && rest.back() == '"') c.shows = rest.substr(6, rest.size() - 7);
  else return false;
  *out = c;
  return true;
}

bool MenuClickAnswered(const MenuClick& c, const testsupport::GameHarness& game) {
  int x = 0, y = 0;
  switch (c.goal) {
    case MenuClick::Goal::Shows: return game.FindText(c.shows.c_str(), &x, &y);
    case MenuClick::Goal::LeavesMenu: return theGameState != GS_MainMenu && theGameState != GS_MenuWeather;
    case MenuClick::Goal::ShowsList: return ListShown();
    case MenuClick::Goal::Slideshow: return theGameState == GS_ExitSlideshow;
  }
  return false;
}
