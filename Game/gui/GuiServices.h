#pragma once
// The GUI manager and the HUD windows the frame driver keeps pointers to.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiManager.h"
#include "gui/GuiTextField.h"
#include "gui/GuiTextPopup.h"
#include "gui/GuiTurnTimer.h"
#include "gui/GuiWidget.h"
#include "gui/MessageLines.h"
#include "services/Vec3.h"

class GuiBottomBar : public GuiWidget {
 public:
  GuiTurnTimer* GetTurnTimer() { return &timer_; }

 private:
  GuiTurnTimer timer_;
};

class GuiNotifyBar : public GuiWidget {
 public:
  void Expire(float gameTime);
  // An event icon with its text at a world position; kind 0 interception, 3 destruction,
  // 5 damage. objectPos may be null.
  void AddNotification(const char* text, int kind, const Vec3* worldPos, const Vec3* objectPos);
  // STUB: the notification bar's icons; the GUI toolkit draws them.
  struct Notification {
    std::string text;
    int kind = 0;
    Vec3 position{0, 0, 0};
  };
  std::vector<Notification> notifications;
};

class GuiAutoMoveDialog : public GuiWidget {
 public:
  GuiAutoMoveDialog(int left, int top, int right, int bottom) : left(left), top(top), right(right), bottom(bottom) {}
  int left, top, right, bottom;
};

// STUB: the per-object command table of a panel, reduced to its grid of 4 x 16 commands and its
// two lists; the GUI toolkit's sidebar pages replace it.
class SidebarPage {
 public:
  static constexpr int kColumns = 4, kRows = 16;
  static constexpr int kEmptyCommand = 0x200003C;
  // Ignored outside the grid; null texts stay null.
  void SetCommand(int column, int row, int id, const char* tooltip, const char* help);
  // Kind 0: the grid command at packed index row * 4 + column; kinds 1 and 2: the id of the
  // list's entry, the empty command past its end; other kinds -1.
  int GetCommand(int kind, int index) const;
  // The tooltip of the grid command, "" when none.
  const char* GetTooltip(int column, int row) const;
  const char* GetHelpText(int column, int row) const;
  int RowCount() const { return rows_; }
  // The two lists of a page (list l is command kind l + 1): the size empties them; entries outside
  // the size are ignored, null texts stay empty.
  static constexpr int kLists = 2;
  void SetListSize(int list, int n);
  void SetListEntry(int list, int index, int id, const char* text, const char* tooltip);
  int GetListSize(int list) const;
  // "" outside the list.
  const char* GetListText(int list, int index) const;
  // STUB: a list entry's count and level mark, and a list's progress bar with its text (the
  // production queue); the GUI toolkit's sidebar pages draw them. Outside the lists: ignored, read 0.
  void SetListMark(int list, int index, int count, char mark);
  int GetListCount(int list, int index) const;
  char GetListMark(int list, int index) const;
  void SetListBar(int list, float value, const char* text);
  float GetListBar(int list) const;
  const char* GetListBarText(int list) const;
  // STUB: the first visible entry of the grid (kind 0) and the two lists (kinds 1, 2); the GUI
  // toolkit's scrolled pages replace it. Other kinds are ignored and read 0.
  void SetScroll(int kind, int first);
  int GetScroll(int kind) const;
  // STUB: the three bars of a grid entry (0 health, 1 action points, 2 energy, as fractions).
  void SetBars(int column, int row, const float bars[3]);
  // Null outside the grid.
  const float* GetBars(int column, int row) const;
  // STUB: the page's tab: its icon and the tab's tooltip and help texts.
  void SetTab(int icon, const char* tooltip, const char* help);
  int GetTabIcon() const { return tab_icon_; }
  const char* GetTabTooltip() const { return tab_tooltip_.c_str(); }
  const char* GetTabHelp() const { return tab_help_.c_str(); }

 private:
  int tab_icon_ = 0;
  std::string tab_tooltip_, tab_help_;
  struct Command {
    int id = -1;
    std::string tooltip, help;
    float bars[3] = {};
    int count = 0;
    char mark = 0;
  };
  float list_bar_[kLists] = {};
  std::string list_bar_text_[kLists];
  Command grid_[kColumns * kRows];  // column * 16 + row
  int rows_ = 0;
  int scroll_[3] = {};
  std::vector<Command> lists_[kLists];  // tooltip: the entry's text, help: its tooltip
};

class Entity;

// The object panel's name field: each edit renames the entity with that id (when it still exists).
void BindNameFieldToEntity(GuiTextField* field, uint32_t entityId);

// A panel's command callback gets the kind of the click (0 the grid, 1 and 2 the lists) and the
// index in it (the grid's packed index); the page callback the page being shown.
using SidebarCommandCallback = void (*)(int kind, int index, void* data);
using SidebarPageCallback = void (*)(int page, void* data);

// STUB: the object panel of the GUI toolkit, reduced to its owner, pages and callbacks; filled by
// the entity it belongs to, or by the entity whose id it remembers.
class GuiSidebar : public GuiWidget {
 public:
  static constexpr int kMaxPages = 8;
  // Removes the open object panel; when it was the entity's, its name field is handed back to be
  // kept for the next one (else null).
  static GuiTextField* CloseObjectPanel(const Entity* entity);
  // Makes this the open object panel of the entity, with its info lines and its name field (the
  // kept one, or a new one in rect), and adds it to the manager.
  void OpenFor(Entity* entity, GuiTextField* kept, const GuiRect& rect);
  GuiSidebar() = default;
  ~GuiSidebar() override;
  GuiSidebar(const GuiSidebar&) = delete;
  GuiSidebar& operator=(const GuiSidebar&) = delete;

  // Takes the page over; -1 when the panel has eight already.
  int AddPage(SidebarPage* page);
  SidebarPage* GetPage(int index) const;
  // Makes the page current and calls the page callback; -1 beyond the pages.
  int SelectPage(int index);
  int CurrentPage() const { return current_; }
  void SetCommandCallback(SidebarCommandCallback f, void* data);
  void SetPageCallback(SidebarPageCallback f, void* data);
  // A click on a command: hands it to the command callback.
  void ClickCommand(int kind, int index);
  void ClearContent();
  // STUB: the panel's info lines (name, type) and values (health, energy, action points, cargo,
  // level, ...), kept for the GUI toolkit to draw. Numbers outside the tables are ignored; a null
  // text clears the line.
  static constexpr int kInfoTexts = 4, kInfoValues = 32;
  void SetInfoText(int n, const char* text);
  void SetInfoValue(int n, int value);
  // The panel owns its name field; the take hands it on to a new panel.
  void SetNameField(GuiTextField* field);
  GuiTextField* GetNameField() const { return nameField_; }
  GuiTextField* TakeNameField();
  // Null for a line without text.
  const char* GetInfoText(int n) const;
  int GetInfoValue(int n) const;

  // STUB: the panel's five extra buttons (command id, 0 when hidden, with its texts); the GUI
  // toolkit draws them. Numbers outside 0-4 are ignored and read 0.
  static constexpr int kExtraButtons = 5;
  void SetExtraButton(int n, int id, const char* tooltip, const char* help);
  int GetExtraButton(int n) const;

  Entity* owner = nullptr;
  unsigned rememberedId = 0;  // the owner's id

 private:
  struct ExtraButton {
    int id = 0;
    std::string tooltip, help;
  };
  ExtraButton extraButtons_[kExtraButtons];
  std::vector<SidebarPage*> pages_;
  int current_ = -1;
  SidebarCommandCallback command_ = nullptr;
  void* commandData_ = nullptr;
  SidebarPageCallback pageCallback_ = nullptr;
  void* pageData_ = nullptr;
  std::string infoTexts_[kInfoTexts];
  GuiTextField* nameField_ = nullptr;
  bool hasInfoText_[kInfoTexts] = {};
  int infoValues_[kInfoValues] = {};
};

// The panel of a selected unit.
class GuiUnitSidebar : public GuiSidebar {
 public:
  explicit GuiUnitSidebar(Entity* unit);
  // STUB: opened at the screen position; the GUI toolkit lays it out from there.
  GuiUnitSidebar(int x, int y, Entity* unit);
  int x = 0, y = 0;
};

// The small strip of commands below an object that the selected object can apply to it.
class GuiActionPopup : public GuiSidebar {
 public:
  GuiActionPopup(int x, int y, int width, int height) : x(x), y(y), width(width), height(height) {}
  // Replaces the global popup by a new one (48 x 48) of the owner over the target, with one page,
  // added as a window.
  static GuiActionPopup* Open(Entity* owner, Entity* target, int x, int y);
  int x, y, width, height;
  Entity* target = nullptr;  // set by the code that opens it
  unsigned targetId = 0;
};

// The HUD's text and help text of a command id (0x2000040 + n); null when the id has no key.
// The help text's key is the text key with "hl" before it.
const char* GetCommandText(int id);
const char* GetCommandHelpText(int id);

// STUB: the quick icon bar of the HUD, reduced to its refresh; the GUI toolkit replaces it.
class GuiQuickIconBar : public GuiWidget {
 public:
  // Rebuilds the bar from the local player's objects.
  void Refresh();
  int refreshes = 0;
};


// HUD windows that hold state across frames; null while they do not exist.
class GuiResourceCounter;

struct HudWindows {
  GuiBottomBar* bottomBar = nullptr;
  GuiNotifyBar* notifyBar = nullptr;
  GuiAutoMoveDialog* autoMoveDialog = nullptr;
  GuiSidebar* objectPanel = nullptr;  // the object panel; a GuiUnitSidebar for a unit
  GuiWidget* goalsWindow = nullptr;
  GuiActionPopup* actionPopup = nullptr;  // the command popup
  GuiQuickIconBar* quickIconBar = nullptr;
  // The command bar's counters by resource (children of the bottom bar).
  GuiResourceCounter* resourceCounters[6] = {};
  // The mission's bars (MissionHud.h); windows of the manager.
  GuiWidget* commandBar = nullptr;
  GuiWidget* minimap = nullptr;
  GuiWidget* compass = nullptr;
  GuiWidget* chatBar = nullptr;
  GuiWidget* edgeLists[4] = {};
  // The panel-refresh request (a building's state, its creators or its cargo changed): the frame
  // driver rebuilds the open panel of its object on the next frame.
  bool refreshRequest = false;
  void ForgetAll() { *this = HudWindows(); }
};
HudWindows& theHud();

void ResolveHudTextKeys();
void CommandBarAutoMove(int a, int b);
