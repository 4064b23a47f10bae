// The demo data's main menu ("data\game\def") laid out on the virtual screen itself and on every
// screen mode the device offers: each page inside the screen, each control and picture inside its
// page, each picture of a control inside the control, every fixed text inside its place, and
// nothing of a page under the menu scene's logo. A page added later that runs off is caught here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/GuiDialog.h"
#include "gui/GuiLabel.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "gui/GuiOptionList.h"
#include "gui/WidgetFixture.h"
#include "render/CrFont.h"
#include "render/cr.h"
#include "screens/MainMenu.h"
#include "screens/MenuBackground.h"
#include "services/TextDatabase.h"

namespace {

struct MenuPage {
  GuiDialog* dialog;
  std::string name;  // the first button text that opens it, for the messages
};

// The main menu and every page a button opens from it, each once.
void CollectMenuPages(GuiDialog* d, const std::string& name, std::vector<MenuPage>* pages) {
  for (const MenuPage& p : *pages)
    if (p.dialog == d) return;
  pages->push_back({d, name});
  std::vector<GuiWidget*> stack(1, d);
  while (!stack.empty()) {
    GuiWidget* w = stack.back();
    stack.pop_back();
    for (int i = 0; i < w->GetChildCount(); ++i) stack.push_back(w->GetChild(i));
    auto* open = dynamic_cast<GuiOpenDialogButton*>(w);
    if (!open || !open->GetDialog()) continue;
    std::string label = name + " > ";
    for (int i = 0; i < open->GetChildCount(); ++i)
      if (const auto* l = dynamic_cast<const GuiLabel*>(open->GetChild(i)); l && l->GetText()) label += l->GetText();
    CollectMenuPages(open->GetDialog(), label, pages);
  }
}

bool Inside(const GuiRect& inner, const GuiRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
bool Meets(const GuiRect& a, const GuiRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
std::string Text(const GuiRect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}
int Width(const GuiRect& r) { return r.right - r.left; }
int Height(const GuiRect& r) { return r.bottom - r.top; }

struct MenuLayout : guitest::WidgetFixture {
  void SetUp() override {
    guitest::WidgetFixture::SetUp();
    ASSERT_EQ(theTextDatabase().LoadTextFile("data\\texts\\game.eng"), 1);
  }
  void TearDown() override {
    theTextDatabase().Clear();
    guitest::WidgetFixture::TearDown();
  }

  // What of the built menu does not keep its place on a w x h screen; empty when all do.
  static std::string Faults(int w, int h, bool logo) {
    if (crSetMode(w, h, 32, 24, 8, 0, 1) != 0) return "no mode " + std::to_string(w) + "x" + std::to_string(h);
    GuiDialog* main = BuildMainMenu();
    if (!main) return "no main menu";
    std::vector<MenuPage> pages;
    CollectMenuPages(main, "main menu", &pages);
    // The main menu's last child is the version label the menu code adds at the screen's corner,
    // sized by its own rule; everything else comes from the file.
    const GuiWidget* version = main->GetChildCount() > 0 ? main->GetChild(main->GetChildCount() - 1) : nullptr;
    std::string faults;
    auto fault = [&](const std::string& page, const std::string& what) { faults += page + ": " + what + "\n"; };
    const GuiRect screen{0, 0, w, h};
    const MenuRect l = MenuLogoRect(w, h);
    const GuiRect logoRect{l.left, l.top, l.right, l.bottom};
    if (pages.size() < 19) fault("main menu", "only " + std::to_string(pages.size()) + " pages reached");
    for (const MenuPage& p : pages) {
      const GuiRect page = p.dialog->ScreenRect();
      if (!Inside(page, screen)) fault(p.name, "page " + Text(page) + " off the screen");
      const GuiRect local{0, 0, Width(page), Height(page)};
      for (int i = 0; i < p.dialog->GetChildCount(); ++i) {
        GuiWidget* c = p.dialog->GetChild(i);
        const GuiRect r = c->rect, onScreen = c->ScreenRect();
        const std::string what = std::string(c->GetTooltip() ? c->GetTooltip() : "") + " " + Text(r);
        if (c == version) continue;
        if (!Inside(r, local)) fault(p.name, "child " + std::to_string(i) + what + " outside its page");
        if (logo && Width(r) > 0 && Meets(onScreen, logoRect)) fault(p.name, "child " + std::to_string(i) + what + " under the logo");
        for (int k = 0; k < c->GetChildCount(); ++k) {
          const GuiRect g = c->GetChild(k)->rect;
          if (!Inside(g, GuiRect{0, 0, Width(r), Height(r)}))
            fault(p.name, "picture " + Text(g) + " of child " + std::to_string(i) + " outside it");
        }
      }
      // Fixed texts: the labels of the page and of its buttons, and the choices of its lists.
      std::vector<GuiWidget*> stack(1, p.dialog);
      while (!stack.empty()) {
        GuiWidget* wd = stack.back();
        stack.pop_back();
        for (int i = 0; i < wd->GetChildCount(); ++i)
          if (!dynamic_cast<GuiDialog*>(wd->GetChild(i)) && wd->GetChild(i) != version) stack.push_back(wd->GetChild(i));
        const GuiRect r = wd->rect;
        if (const auto* label = dynamic_cast<const GuiLabel*>(wd); label && label->GetText()) {
          crFontSelect(0);
          crFontSetScale(label->xScale, label->yScale, 0.0f);
          const float tw = crFontTextWidth(label->GetText()), th = crFontTextHeight(label->GetText());
          if (tw > float(Width(r)) || th > float(Height(r)))
            fault(p.name, std::string("\"") + label->GetText() + "\" " + std::to_string(int(tw)) + "x" +
                              std::to_string(int(th)) + " in " + Text(r));
        }
        if (auto* list = dynamic_cast<GuiOptionList*>(wd)) {
          crFontSelect(0);
          crFontSetScale(list->scaleX, list->scaleY, 0.0f);
          int room = Width(r);
          if (const auto* box = dynamic_cast<const GuiListBox*>(list)) room = box->GetLayout().itemsWidth;
          if (const auto* cycle = dynamic_cast<const GuiCycleButton*>(list)) room -= cycle->margin;
          for (int n = 0; n < list->GetCount(); ++n)
            if (GuiTextWidth(list->GetDisplayText(n)) > room)
              fault(p.name, std::string("choice \"") + list->GetDisplayText(n) + "\" wider than " + std::to_string(room));
        }
      }
    }
    // The pages not yet opened still belong to the buttons that open them; the main menu is ours.
    delete main;
    return faults;
  }
};

TEST_F(MenuLayout, EveryPageKeepsInsideTheScreenAndOffTheLogo) {
  // The virtual screen itself, where coordinates are those of the file, then the device's modes.
  EXPECT_EQ(Faults(1024, 1024, false), "") << "on the virtual screen";
  for (const auto& [w, h] : {std::pair{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}})
    EXPECT_EQ(Faults(w, h, true), "") << w << " x " << h;
}

}  // namespace
