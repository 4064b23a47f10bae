#pragma once
// The object panel a selected building opens at the left edge, standing on the bottom bar: the
// building's icon, name and info values, up to eight pages of commands behind tab buttons, a
// 3 x 3 window onto the page's grid, a vertical list of three and a horizontal list of four
// entries with their scroll buttons, and four extra buttons. It owns no game logic: the owner
// fills it and gets every click back through the callbacks.
#include <cstdint>
#include <memory>
#include <string>

#include "gui/GuiWidget.h"
#include "gui/SidebarPage.h"
#include "gui/SpriteLayout.h"

class Entity;
class GuiHudButton;
class GuiSidebar;
class GuiTextField;

// A command click: kind 0 the grid (index: the packed grid index), 1 row 0, 2 row 1.
using SidebarCommandCallback = int (*)(GuiSidebar* panel, int page, int kind, int index, void* data);
// A page is being selected; the owner refills it before it is shown.
using SidebarPageCallback = int (*)(GuiSidebar* panel, void* data);

class GuiSidebar : public GuiWidget {
 public:
  static constexpr int kMaxPages = 8;
  static constexpr int kInfoTexts = 16, kInfoValues = 32;
  static constexpr int kExtraButtons = 4;
  static constexpr int kGridColumns = SidebarPage::kColumns, kGridRows = SidebarPage::kRows;
  static constexpr int kIconSheets = 5;
  static constexpr int kRow0Buttons = 3, kRow1Buttons = 4;
  // The scroll buttons, also their ids.
  enum ScrollButton { kRow0Up = 0, kRow0Down, kRow1Left, kRow1Right, kGridUp, kGridDown, kScrollButtons };
  static constexpr uint32_t kButtonAlpha = 0xFE000000u;

  // Mode 1 draws the info block (buildings).
  explicit GuiSidebar(int mode = 1);
  ~GuiSidebar() override;

  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int button, int down, int x, int y) override;
  int OnMouseWheel(float delta) override;
  int OnMouseMove(GuiPoint p) override;
  void GetBorder(int* x, int* y) const override;

  // The current page's bar value and entry 0 tooltip of row 0 or 1, shown at once.
  virtual void SetPageBarValue(int row, float value);
  virtual void SetPageText(int row, const char* text);
  // Takes the page in every case: the index, or -1 when the panel has eight already (the page is
  // then deleted).
  virtual int AddPage(SidebarPage* page);
  // Calls the page callback, then shows the page; -1 beyond the pages.
  virtual int SelectPage(int index);
  // The icon sheets base0 .. base4 of dir; the arrows of the scroll buttons.
  virtual void LoadTabIcons(const char* dir, const char* base);

  void SetCommandCallback(SidebarCommandCallback f, void* data);
  void SetPageCallback(SidebarPageCallback f, void* data);
  // Called as (button, object). The button's id is its icon id (the button draws by it): the owner
  // asks ExtraButtonIndex which of the four was clicked.
  void SetExtraButtonCallback(GuiCallback f, void* object);
  // 0-3, or -1 for a widget that is no extra button of this panel.
  int ExtraButtonIndex(const GuiWidget* button) const;

  // Copies; null clears. Numbers outside the tables are ignored.
  void SetInfoText(int n, const char* text);
  void SetInfoValue(int n, int value);
  // Null for a line without text.
  const char* GetInfoText(int n) const;
  int GetInfoValue(int n) const;

  void SetTitleIcon(int iconId);
  int GetTitleIcon() const { return titleIcon_; }
  // All ignore a page at or beyond the page count; GetTabId gives -1 there.
  void SetTabIcon(int page, int iconId);
  void SetTabTooltip(int page, const char* text);
  void SetTabHelpText(int page, const char* text);
  int GetTabId(int page) const;
  void SetExtraButtonIcon(int n, int iconId);
  void SetExtraButtonTooltip(int n, const char* text);
  void SetExtraButtonHelpText(int n, const char* text);
  // The extra button's icon id; 0 outside 0-3.
  int GetExtraButton(int n) const;

  // The panel owns its name field as a child; the take hands it on to a new panel.
  void SetNameField(GuiTextField* field);
  GuiTextField* GetNameField() const { return nameField_; }
  GuiTextField* TakeNameField();

  // Null at or beyond the page count.
  SidebarPage* GetPage(int index) const;
  int GetPageCount() const { return pageCount_; }
  int CurrentPage() const { return current_; }

  // What a click on a grid or list button does once its index is known: nothing without a
  // command callback or a page, or while the events' button lock refuses the command; else the
  // button trigger and the command callback.
  void ClickCommand(int kind, int index);
  // Empties every page and the info texts and values (the owner is gone).
  void ClearContent();

  // Removes the open object panel; when it was the entity's, its name field is handed back to be
  // kept for the next one (else null).
  static GuiTextField* CloseObjectPanel(const Entity* entity);
  // Makes this the open object panel of the entity, with its info lines and its name field (the
  // kept one, or a new one in rect), and adds it to the manager.
  void OpenFor(Entity* entity, GuiTextField* kept, const GuiRect& rect);

  // The buttons, for the owner's panels and for tests; null outside their tables.
  GuiHudButton* GridButton(int column, int row) const;
  GuiHudButton* RowButton(int row, int k) const;
  GuiHudButton* ScrollButtonAt(int n) const;
  GuiHudButton* ExtraButton(int n) const;
  GuiHudButton* TabButton(int page) const;
  GuiHudButton* TitleButton() const { return titleButton_; }
  const SpriteLayout& Layout() const { return layout_; }
  void GetLayoutShift(int* x, int* y) const { *x = shiftX_, *y = shiftY_; }

  Entity* owner = nullptr;
  unsigned rememberedId = 0;  // the owner's id; 0 for none

 protected:
  // Takes the page without a tab; a refused ninth page is freed. Its index, or -1.
  int StorePage(SidebarPage* page);
  // For the unit panels, which lay out their own buttons.
  GuiSidebar(int mode, bool buildingLayout);
  // Shows the page's grid window, lists and scroll buttons on the buttons.
  void ShowPage(const SidebarPage* page);
  void ScrollBy(int which, int step);

  SidebarPage* pages_[kMaxPages] = {};
  GuiHudButton* tabs_[kMaxPages] = {};
  int pageCount_ = 0;
  int current_ = -1;
  GuiTextField* nameField_ = nullptr;
  GuiHudButton* grid_[kGridColumns][kGridRows] = {};
  GuiHudButton* row1_[kRow1Buttons] = {};
  GuiHudButton* row0_[kRow0Buttons] = {};
  GuiHudButton* extra_[kExtraButtons] = {};
  GuiHudButton* scroll_[kScrollButtons] = {};
  GuiHudButton* titleButton_ = nullptr;
  int titleIcon_ = SidebarPage::kEmptyCommand;
  TextureSlot iconSheets_[kIconSheets] = {-1, -1, -1, -1, -1};
  int nextTabX_ = 0;
  SpriteLayout layout_;
  uint32_t layoutColour_ = 0xFF000000u;
  int shiftX_ = 0, shiftY_ = 0;
  std::unique_ptr<std::string> infoTexts_[kInfoTexts];
  int infoValues_[kInfoValues] = {};
  int mode_ = 1;
  GuiCallback extraCallback_ = nullptr;
  void* extraData_ = nullptr;
  SidebarCommandCallback commandCallback_ = nullptr;
  void* commandData_ = nullptr;
  SidebarPageCallback pageCallback_ = nullptr;
  void* pageData_ = nullptr;
  // Bit 0 dragging, bit 1 draggable.
  uint32_t dragFlags_ = 0;
  GuiPoint dragMouse_{0, 0};
  GuiRect dragRect_{0, 0, 0, 0};

  // Shared with the unit panels, which make their own buttons.
  GuiHudButton* NewButton(int left, int top, int right, int bottom, int id, GuiCallback click, bool disabled);
  void SetButtonIcon(GuiHudButton* button, int iconId);
  static int OnRow1Click(GuiWidget* button, void* panel);
  static int OnScrollClick(GuiWidget* button, void* panel);

 private:
  void CreateLayout();
  static int OnGridClick(GuiWidget* button, void* panel);
  static int OnRow0Click(GuiWidget* button, void* panel);
  static int OnTabClick(GuiWidget* button, void* panel);
  static int OnExtraClick(GuiWidget* button, void* panel);
  static int OnTitleClick(GuiWidget* button, void* panel);
};

// The object panel's name field: each edit renames the entity with that id (when it still exists).
void BindNameFieldToEntity(GuiTextField* field, uint32_t entityId);
