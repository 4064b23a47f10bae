#pragma once
// The map editor's chooser windows: a terrain tile of a tile set, an object definition by its
// thumbnail, and a ".wav" file. Each pages a grid of cells with a scroll bar at the right and the
// mouse wheel, and calls its selection callback when a cell is clicked.
#include <string>
#include <vector>

#include "gui/GuiWindow.h"

class GuiCaption;
class GuiIconButton;
class GuiScrollBar;
class GuiStringList;
class GuiTextButton;
struct PackTile;

class GuiTileChooseDialog : public GuiWindow {
 public:
  static constexpr int kMaxEntries = 3072;
  // mode 0: the tile records of the loaded grid; 1: the set's "tilesets.work" directory; 2: the
  // set's directory. The set name must be a plain directory name (null: "default").
  GuiTileChooseDialog(const GuiRect& rect, const char* setName, const char* title, bool alternative, int mode,
                      int cellSize);
  ~GuiTileChooseDialog() override;

  int OnMouseWheel(float delta) override;

  void SetCallback(GuiCallback callback, void* data) {
    selectCallback = callback;
    selectData = data;
  }
  void SelectByName(const char* name);
  void SelectPrevious();
  void SelectNext();
  void SetRotation(int r);
  void SetFlip(int f);
  // The first cell of page row r, column c; tag r x 65536 + c.
  void ClickCell(int tag);
  void Refresh();

  const char* GetSelectedName() const { return hasSelectedName_ ? selectedName_.c_str() : nullptr; }
  int GetEntryCount() const { return static_cast<int>(entries_.size()); }
  const char* GetEntryName(int i) const;
  const std::string& GetDirectory() const { return directory_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int Scroll() const { return scroll_; }
  int Selected() const { return selected_; }
  int Rotation() const { return rotation_; }
  int Flip() const { return flip_; }
  GuiIconButton* Cell(int k) const { return cells_[static_cast<size_t>(k)]; }
  GuiCaption* CellCaption(int k) const { return captions_[static_cast<size_t>(k)]; }
  GuiScrollBar* ScrollBar() const { return scrollBar_; }

  GuiCallback selectCallback = nullptr;
  void* selectData = nullptr;

 private:
  struct Entry {
    std::string name;
    TextureSlot texture = -1;
    const PackTile* tile = nullptr;
  };
  void AddEntry(Entry e);
  void ScrollTo(int row);
  int MaxScroll() const;
  void Notify();

  std::string setName_ = "default";
  std::string directory_;
  int mode_ = 0;
  int columns_ = 1, rows_ = 1, cell_ = 1;
  int scroll_ = 0;
  int selected_ = -1;
  int rotation_ = 0, flip_ = 0;
  std::vector<Entry> entries_;
  std::vector<GuiIconButton*> cells_;
  std::vector<GuiCaption*> captions_;
  GuiScrollBar* scrollBar_ = nullptr;
  GuiStringList* rotationList_ = nullptr;
  GuiStringList* flipList_ = nullptr;
  std::string selectedName_;
  bool hasSelectedName_ = false;
};

// What the object and sound choosers share: categories (directory paths) that a list shows
// shortened, named items in a category, and the paging of the selected category's items.
class GuiCategoryChooser : public GuiWindow {
 public:
  static constexpr int kMaxCategories = 256, kMaxItems = 1024;

  int OnMouseWheel(float delta) override;

  void SetCallback(GuiCallback callback, void* data) {
    selectCallback = callback;
    selectData = data;
  }
  // By the category's shown text (letter case ignored); false when there is none.
  bool SelectCategory(const char* name);
  // The selected category's shown text, or null.
  const char* GetCategory() const;
  // The cell of page row r, column c; tag r x 65536 + c. Stores the item and calls the callback.
  void ClickCell(int tag);
  virtual void Refresh() = 0;

  const char* GetSelectedName() const { return hasSelected_ ? selectedName_.c_str() : nullptr; }
  const char* GetSelectedCategory() const { return hasSelected_ ? selectedCategory_.c_str() : nullptr; }
  int GetCategoryCount() const { return static_cast<int>(categories_.size()); }
  const char* GetCategoryPath(int i) const;
  int GetItemCount() const { return static_cast<int>(items_.size()); }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int Scroll() const { return scroll_; }
  GuiStringList* CategoryList() const { return categoryList_; }

  GuiCallback selectCallback = nullptr;
  void* selectData = nullptr;

 protected:
  struct Item {
    std::string name;
    int category = 0;
  };
  GuiCategoryChooser(const GuiRect& rect, const char* title, int cellWidth, int cellHeight);
  // Found or added by its path, letter case ignored; -1 when the table is full.
  int CategoryIndex(const std::string& path);
  // False when the table is full.
  bool AddItem(const std::string& name, int category);
  // The list shows each path without its first `skip` characters; the items go in name order.
  void FinishScan(size_t skip);
  // The items of the selected category, in name order.
  std::vector<int> Shown() const;
  const std::string& CategoryOf(const Item& item) const { return categories_[static_cast<size_t>(item.category)]; }

  int columns_ = 1, rows_ = 1;
  int scroll_ = 0;
  std::vector<std::string> categories_;
  std::vector<Item> items_;
  GuiScrollBar* scrollBar_ = nullptr;
  GuiStringList* categoryList_ = nullptr;  // the derived class adds it after its cells

 private:
  int LastRow() const;
  void ScrollTo(int row);
  void CategoryChanged();

  std::string selectedName_, selectedCategory_;
  bool hasSelected_ = false;
};

class GuiObjectChooseDialog : public GuiCategoryChooser {
 public:
  static constexpr int kUnits = 1, kBuildings = 2, kObjects = 4;

  GuiObjectChooseDialog(const GuiRect& rect, const char* title, int kinds, int cellSize);
  ~GuiObjectChooseDialog() override;
  void Refresh() override;

  GuiIconButton* Cell(int k) const { return cells_[static_cast<size_t>(k)]; }
  GuiCaption* CellCaption(int k) const { return captions_[static_cast<size_t>(k)]; }

 private:
  void Scan(const std::string& dir, int depth);

  int cell_ = 1;
  std::vector<GuiIconButton*> cells_;
  std::vector<GuiCaption*> captions_;
  std::vector<TextureSlot> thumbnails_;
};

class GuiSoundChooseDialog : public GuiCategoryChooser {
 public:
  static constexpr uint32_t kGreen = 0xFF00A000u;

  GuiSoundChooseDialog(const GuiRect& rect, const char* title, const char* root);
  ~GuiSoundChooseDialog() override;
  void Refresh() override;
  // Selects a category by its shown text.
  bool SelectByName(const char* name) { return SelectCategory(name); }

  GuiTextButton* Cell(int k) const { return cells_[static_cast<size_t>(k)]; }

 private:
  void Scan(const std::string& dir, int depth);

  std::vector<GuiTextButton*> cells_;
};

class MapEditor;

// Whether the editor's object tool acts where the pointer is: not over a widget, an object
// selected, and mode 15-17; or mode 19 / 20 with a marker of an environment / random source
// selected.
bool EditorToolApplies(const MapEditor& editor);
