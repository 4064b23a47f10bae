/*
 * Fills windows with a scrolling grid of cells from which the user picks a tile, an object or a
 * sound. Each constructor fits the grid, makes a fixed set of cell widgets and collects the names
 * from directories or the loaded grid. Scrolling does not move widgets: a refresh assigns the
 * items of the current rows to the same cells again. Clicks come back as a packed row and column,
 * become an item index and are reported through the select callback. The object and sound dialogs
 * share a base that sorts items into directory categories.
 */
#include "gui/GuiChooseDialogs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "editor/MapEditor.h"
#include "gui/GuiButton.h"
#include "gui/GuiLabel.h"
#include "gui/GuiManager.h"
#include "gui/GuiScrollBar.h"
#include "gui/GuiStringList.h"
#include "objects/Entity.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/StrDup.h"
#include "terrain/Grid.h"
#include "terrain/GridTextures.h"

namespace {

constexpr int kListCapacity = 32;
// Deeper directory trees than this are not followed (a link may lead back up the tree).
constexpr int kMaxScanDepth = 16;

bool LessNoCase(const std::string& a, const std::string& b) { return StrCmpNoCase(a.c_str(), b.c_str()) < 0; }

std::string Lower(const std::string& s) {
  std::string out = s;
  // The cast is needed because tolower is undefined for negative char values, which letters beyond
  // ASCII can have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A name that may stand for one directory level in a path.
bool PlainName(const char* name) {
  // An empty name, the two dot names, and anything with a slash, backslash or colon are refused,
  // so a name joined to a path cannot leave its directory.
  if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "\\/:") == nullptr;
}

// Every plain subdirectory and every file of the pattern in a directory, through the library.
std::vector<std::string> ListDirs(const std::string& dir) {
  std::vector<std::string> out;
  // The search starts from a null state and goes on through the same pointer until the call
  // returns false.
  FileFindState* state = nullptr;
  while (theFileLibrary().FindDirs(dir.c_str(), "*", &state))
    if (PlainName(FileLibrary::FindName(state))) out.emplace_back(FileLibrary::FindName(state));
  return out;
}

std::vector<std::string> ListFiles(const std::string& dir, const char* pattern) {
  std::vector<std::string> out;
  FileFindState* state = nullptr;
  while (theFileLibrary().FindFiles(dir.c_str(), pattern, &state))
    if (PlainName(FileLibrary::FindName(state))) out.emplace_back(FileLibrary::FindName(state));
  return out;
}

// The cell grid of a window: counts from the rectangle (at least one each) and the rectangle
// resized to fit them.
void FitGrid(GuiWindow* w, const GuiRect& r, int cellW, int cellH, int* columns, int* rows) {
  // The 40 pixels leave room for the scroll bar at the right, the 32 for the strip above the
  // cells. With border 2, title 20, a 400 x 300 rectangle and 64 x 78 cells, 356 / 64 rounds to 6
  // columns and 244 / 78 to 3 rows, and the window becomes 428 x 290. Rounding to the nearest
  // count means it may grow or shrink.
  const int border = w->Metric(1), title = w->Metric(2);
  const double cw = double(r.right - r.left - 2 * border - 40) / cellW;
  const double ch = double(r.bottom - r.top - 2 * border - title - 32) / cellH;
  *columns = std::max(1, static_cast<int>(std::lround(cw)));
  *rows = std::max(1, static_cast<int>(std::lround(ch)));
  w->rect.right = w->rect.left + cellW * *columns + 2 * border + 40;
  w->rect.bottom = w->rect.top + cellH * *rows + 2 * border + title + 32;
}

GuiScrollBar* AddScrollBar(GuiWindow* w, int bottom) {
  int cw, chh;
  // The bar hangs on the client width, so FitGrid has to resize the window first.
  w->GetClientSize(&cw, &chh);
  auto* bar = new GuiScrollBar(GuiRect{cw - 33, 32, cw - 3, bottom}, 0.0f, 1.0f, false, false);
  bar->SetValue(0.0f);
  w->AddChild(bar);
  return bar;
}

int PageCount(int count, int columns, int rows) {
  // The result is the highest row that can stand at the top, not a number of pages. Ten items in 4
  // columns make (10 + 3) / 4 = 3 lines, so 2 visible rows give 1. The columns must be at least 1,
  // which FitGrid ensures.
  const int lines = (count + columns - 1) / columns;
  return std::max(0, lines - rows);
}

// The first item of the list equal to the text, letter case ignored; -1 when none.
int FindNoCase(const GuiStringList* list, const char* text) {
  if (!text) return -1;
  for (int i = 0; i < list->GetCount(); ++i)
    if (StrCmpNoCase(list->GetItem(i), text) == 0) return i;
  return -1;
}

// The wheel: a positive step one row up, a negative one row down, within [0, last].
int WheelRow(float delta, int row, int last) {
  if (delta > 0.0f && row > 0) return row - 1;
  if (delta < 0.0f && row < last) return row + 1;
  return row;
}

// The grid of icon cells a x a with a caption below each, tagged r x 65536 + c; a click calls
// back with the window as data.
void AddIconCells(GuiWindow* w, int a, int rows, int columns, GuiCallback click, std::vector<GuiIconButton*>* cells,
                  std::vector<GuiCaption*>* captions) {
  // Cells are stored row by row, and the refresh methods count on it: cell k is in row k /
  // columns.
  for (int row = 0; row < rows; ++row)
    for (int c = 0; c < columns; ++c) {
      const int x = 5 + a * c, y = 32 + (a + 14) * row;
      auto* b = new GuiIconButton(GuiRect{x, y, x + a, y + a}, -1);
      b->state |= GuiButton::kRedFrame;
      // Row 2, column 3 gives 131075; ClickCell takes it apart with a shift by 16 and the mask
      // 0xffff.
      b->SetId(row * 65536 + c);
      b->SetClickCallback(click, w);
      auto* caption = new GuiCaption(GuiRect{x, y + a, x + a, y + a + 14}, "abcdef", false, 1);
      w->AddChild(b);
      w->AddChild(caption);
      cells->push_back(b);
      captions->push_back(caption);
    }
}

}  // namespace

// ---- Tiles ----

GuiTileChooseDialog::GuiTileChooseDialog(const GuiRect& r, const char* setName, const char* title, bool alternative,
                                         int mode, int a)
    : GuiWindow(r, title), mode_(mode), cell_(std::max(1, a)) {
  // The grid counts must be known before the scroll bar and the cells are made, as both are placed
  // from them.
  FitGrid(this, r, cell_, cell_ + 14, &columns_, &rows_);
  scrollBar_ = AddScrollBar(this, (cell_ + 14) * rows_ + 32);
  scrollBar_->SetCallback(
      [](GuiWidget* w, void* d) {
        static_cast<GuiTileChooseDialog*>(d)->ScrollTo(static_cast<int>(static_cast<GuiScrollBar*>(w)->GetValue()));
        return 1;
      },
      this);

  // Mode 2 has no rotation or flip list, hence the null tests wherever these lists are used.
  if (mode_ != 2) {
    rotationList_ = new GuiStringList(GuiRect{5, 5, 85, 25}, kListCapacity, 3);
    for (const char* s : {"No rotation", "240 degree", "180 degree", "90 degree"}) rotationList_->AddItem(s);
    rotationList_->SetCallback(
        [](GuiWidget* w, void* d) {
          auto* self = static_cast<GuiTileChooseDialog*>(d);
          self->rotation_ = static_cast<GuiStringList*>(w)->GetSelection();
          self->Notify();
          return 1;
        },
        this);
    flipList_ = new GuiStringList(GuiRect{90, 5, 170, 25}, kListCapacity, 3);
    for (const char* s : {"Not flipped", "Flipped"}) flipList_->AddItem(s);
    flipList_->SetCallback(
        [](GuiWidget* w, void* d) {
          auto* self = static_cast<GuiTileChooseDialog*>(d);
          self->flip_ = static_cast<GuiStringList*>(w)->GetSelection();
          self->Notify();
          return 1;
        },
        this);
  }

  AddIconCells(this, cell_, rows_, columns_,
               [](GuiWidget* w, void* d) {
                 static_cast<GuiTileChooseDialog*>(d)->ClickCell(w->GetId());
                 return 1;
               },
               &cells_, &captions_);
  // The lists last, so that their open forms are drawn over the cells.
  if (rotationList_) AddChild(rotationList_);
  if (flipList_) AddChild(flipList_);

  // A name that could lead to another directory is logged and nothing is loaded; the dialog still
  // opens, with its cells hidden. A null name passes this test.
  if (setName && !PlainName(setName)) {
    LogGeneral("GuiTileChooseDialog::GuiTileChooseDialog: bad tile set name\n");
  } else {
    if (setName) setName_ = setName;
    char dir[600];
    // A set "grass" gives "data\tiles\grass", or "data\atiles\grass" for the alternative tiles.
    std::snprintf(dir, sizeof dir, "data\\%stiles\\%s", alternative ? "a" : "", setName_.c_str());
    directory_ = dir;
    if (mode_ == 1) directory_ += "\\tilesets.work";
    // Modes 1 and 2 list image files from the directory; the others show the tiles of the loaded
    // grid, and stay empty without one.
    if (mode_ == 1 || mode_ == 2) {
      for (const std::string& file : ListFiles(directory_, "*.tga")) {
        if (entries_.size() >= static_cast<size_t>(kMaxEntries)) {
          LogGeneral("GuiTileChooseDialog::GuiTileChooseDialog: too many files\n");
          continue;
        }
        Entry e;
        e.name = file;
        e.texture = crTGet(directory_.c_str(), file.c_str(), 0);
        AddEntry(std::move(e));
      }
    } else if (theGrid) {
      const int n = alternative ? theGrid->get_atile_pack_count() : theGrid->get_tile_pack_count();
      for (int i = 0; i < n; ++i) {
        const PackTile* t = alternative ? theGrid->get_atile_pack(i) : theGrid->get_tile_pack(i);
        if (!t) continue;
        if (entries_.size() >= static_cast<size_t>(kMaxEntries)) {
          LogGeneral("GuiTileChooseDialog::GuiTileChooseDialog: too many files\n");
          continue;
        }
        Entry e;
        // A std::string must not be built from null, so a tile without a name gets an empty one.
        e.name = t->name ? t->name : "";
        e.tile = t;
        AddEntry(std::move(e));
      }
    }
  }
  // The selection and the cells refer to entries by index, so sorting has to be done before either
  // is used. Equal names keep the order they were found in.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& x, const Entry& y) { return LessNoCase(x.name, y.name); });
  scrollBar_->maximum = static_cast<float>(MaxScroll());
  Refresh();
}

GuiTileChooseDialog::~GuiTileChooseDialog() = default;

void GuiTileChooseDialog::AddEntry(Entry e) { entries_.push_back(std::move(e)); }

const char* GuiTileChooseDialog::GetEntryName(int i) const {
  return i >= 0 && i < GetEntryCount() ? entries_[static_cast<size_t>(i)].name.c_str() : nullptr;
}

int GuiTileChooseDialog::MaxScroll() const { return PageCount(GetEntryCount(), columns_, rows_); }

void GuiTileChooseDialog::Notify() {
  if (selectCallback) selectCallback(this, selectData);
}

void GuiTileChooseDialog::Refresh() {
  // Cell k shows entry scroll_ x columns_ + k. At scroll row 2 with 4 columns, cell 3 shows entry
  // 11.
  const size_t first = static_cast<size_t>(scroll_) * static_cast<size_t>(columns_);
  for (size_t k = 0; k < cells_.size(); ++k) {
    GuiIconButton* b = cells_[k];
    GuiCaption* caption = captions_[k];
    const size_t i = first + k;
    // Cells past the end are hidden and emptied, so no earlier tile, icon or selection mark stays
    // in them.
    if (i >= entries_.size()) {
      b->Show(false);
      caption->Show(false);
      b->iconTexture = -1;
      b->tile = nullptr;
      b->selected = false;
      caption->SetText(nullptr);
      continue;
    }
    const Entry& e = entries_[i];
    b->Show(true);
    caption->Show(true);
    b->iconTexture = e.texture;
    b->tile = e.tile;
    // Mode 0 shows no names but marks the selected tile; the other modes do the reverse.
    caption->SetText(mode_ == 0 ? "" : e.name.c_str());
    b->selected = mode_ == 0 && static_cast<int>(i) == selected_;
  }
}

void GuiTileChooseDialog::ScrollTo(int row) {
  // The bar's value may lie outside the range, so it is clamped. The bar itself is not set here,
  // because its own callback leads to this method.
  scroll_ = std::clamp(row, 0, MaxScroll());
  Refresh();
}

int GuiTileChooseDialog::OnMouseWheel(float delta) {
  scroll_ = WheelRow(delta, scroll_, MaxScroll());
  // The wheel changes the row without the bar, so the bar has to be told.
  scrollBar_->SetValue(static_cast<float>(scroll_));
  Refresh();
  return 1;
}

void GuiTileChooseDialog::ClickCell(int tag) {
  const int row = tag >> 16, c = tag & 0xffff;
  // Tag 65538 is row 1, column 2; with scroll row 3 and 4 columns it means entry 2 + (3 + 1) x 4 =
  // 18.
  const int i = c + (scroll_ + row) * columns_;
  if (i < 0 || i >= GetEntryCount()) return;
  selected_ = i;
  selectedName_ = entries_[static_cast<size_t>(i)].name;
  hasSelectedName_ = true;
  // The selection is complete before the callback reads it. The refresh after it still uses this
  // dialog, so the callback must not destroy it.
  Notify();
  Refresh();
}

void GuiTileChooseDialog::SelectByName(const char* name) {
  // Takes the first match, ignoring letter case, and keeps the old selection when there is none.
  // It neither calls the select callback nor scrolls to the entry.
  if (!name) return;
  for (int i = 0; i < GetEntryCount(); ++i)
    if (StrCmpNoCase(entries_[static_cast<size_t>(i)].name.c_str(), name) == 0) {
      selected_ = i;
      selectedName_ = entries_[static_cast<size_t>(i)].name;
      hasSelectedName_ = true;
      break;
    }
  Refresh();
}

void GuiTileChooseDialog::SelectPrevious() {
  // Stops at the first entry without wrapping round, and does nothing when no entry is selected.
  if (selected_ <= 0) return;
  --selected_;
  selectedName_ = entries_[static_cast<size_t>(selected_)].name;
  hasSelectedName_ = true;
  Refresh();
}

void GuiTileChooseDialog::SelectNext() {
  // Stops at the last entry. From -1 the step leads to entry 0.
  if (selected_ + 1 >= GetEntryCount()) return;
  ++selected_;
  selectedName_ = entries_[static_cast<size_t>(selected_)].name;
  hasSelectedName_ = true;
  Refresh();
}

void GuiTileChooseDialog::SetRotation(int r) {
  // Mode 1 accepts one value more than the other modes; a value out of range falls back to 0.
  const int limit = mode_ == 1 ? 4 : 3;
  rotation_ = r >= 0 && r <= limit ? r : 0;
  if (rotationList_) rotationList_->SetSelection(rotation_);
}

void GuiTileChooseDialog::SetFlip(int f) {
  const int limit = mode_ == 1 ? 2 : 1;
  flip_ = f >= 0 && f <= limit ? f : 0;
  if (flipList_) flipList_->SetSelection(flip_);
}

// ---- Categories ----

GuiCategoryChooser::GuiCategoryChooser(const GuiRect& r, const char* title, int cellWidth, int cellHeight)
    : GuiWindow(r, title) {
  FitGrid(this, r, cellWidth, cellHeight, &columns_, &rows_);
  scrollBar_ = AddScrollBar(this, cellHeight * rows_ + 32);
  scrollBar_->SetCallback(
      [](GuiWidget* w, void* d) {
        static_cast<GuiCategoryChooser*>(d)->ScrollTo(static_cast<int>(static_cast<GuiScrollBar*>(w)->GetValue()));
        return 1;
      },
      this);
  // The list is made here but not yet added as a child: the derived constructors add it after
  // their cells, so that it lies on top.
  categoryList_ = new GuiStringList(GuiRect{5, 5, 165, 25}, kListCapacity, 3);
  categoryList_->SetCallback(
      [](GuiWidget*, void* d) {
        static_cast<GuiCategoryChooser*>(d)->CategoryChanged();
        return 1;
      },
      this);
}

int GuiCategoryChooser::CategoryIndex(const std::string& path) {
  // Returns the number of a known path, ignoring letter case, or appends it. A full table gives
  // -1, and the callers then leave the directory's items out.
  for (size_t i = 0; i < categories_.size(); ++i)
    if (StrCmpNoCase(categories_[i].c_str(), path.c_str()) == 0) return static_cast<int>(i);
  if (categories_.size() >= static_cast<size_t>(kMaxCategories)) return -1;
  categories_.push_back(path);
  return static_cast<int>(categories_.size()) - 1;
}

bool GuiCategoryChooser::AddItem(const std::string& name, int category) {
  // False tells the caller that the table is full and the item was not taken.
  if (items_.size() >= static_cast<size_t>(kMaxItems)) return false;
  items_.push_back({name, category});
  return true;
}

void GuiCategoryChooser::FinishScan(size_t skip) {
  for (const std::string& path : categories_) categoryList_->AddItem(path.c_str() + std::min(skip, path.size()));
  std::stable_sort(items_.begin(), items_.end(), [](const Item& x, const Item& y) { return LessNoCase(x.name, y.name); });
  // This leads to the derived class's Refresh, so FinishScan belongs at the end of the derived
  // constructor, when the cells exist.
  CategoryChanged();
}

const char* GuiCategoryChooser::GetCategoryPath(int i) const {
  return i >= 0 && i < GetCategoryCount() ? categories_[static_cast<size_t>(i)].c_str() : nullptr;
}

// Gives indexes into items_, not items, for the category selected in the list. It is worked out
// afresh at each call, so it follows the list without any stored state.
std::vector<int> GuiCategoryChooser::Shown() const {
  std::vector<int> out;
  const int category = categoryList_->GetSelection();
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].category == category) out.push_back(static_cast<int>(i));
  return out;
}

int GuiCategoryChooser::LastRow() const { return PageCount(static_cast<int>(Shown().size()), columns_, rows_); }

void GuiCategoryChooser::CategoryChanged() {
  // The old row may not exist in the new category, so scrolling starts again at the top with a new
  // maximum.
  scroll_ = 0;
  scrollBar_->maximum = static_cast<float>(LastRow());
  scrollBar_->SetValue(0.0f);
  Refresh();
}

void GuiCategoryChooser::ScrollTo(int row) {
  scroll_ = std::clamp(row, 0, LastRow());
  Refresh();
}

int GuiCategoryChooser::OnMouseWheel(float delta) {
  scroll_ = WheelRow(delta, scroll_, LastRow());
  scrollBar_->SetValue(static_cast<float>(scroll_));
  Refresh();
  return 1;
}

void GuiCategoryChooser::ClickCell(int tag) {
  const std::vector<int> shown = Shown();
  const int row = tag >> 16, c = tag & 0xffff;
  // The index counts within the shown items and needs a second step to reach items_. If items 4, 7
  // and 9 are shown, index 1 means item 7.
  const int i = c + (scroll_ + row) * columns_;
  if (i < 0 || i >= static_cast<int>(shown.size())) return;
  const Item& item = items_[static_cast<size_t>(shown[static_cast<size_t>(i)])];
  // Name and category are copied before the callback, which can then read them from the dialog.
  selectedName_ = item.name;
  selectedCategory_ = CategoryOf(item);
  hasSelected_ = true;
  if (selectCallback) selectCallback(this, selectData);
}

bool GuiCategoryChooser::SelectCategory(const char* name) {
  const int i = FindNoCase(categoryList_, name);
  if (i < 0) return false;
  categoryList_->SetSelection(i);
  CategoryChanged();
  return true;
}

const char* GuiCategoryChooser::GetCategory() const { return categoryList_->GetItem(categoryList_->GetSelection()); }

// ---- Objects ----

GuiObjectChooseDialog::GuiObjectChooseDialog(const GuiRect& r, const char* title, int kinds, int a)
    : GuiCategoryChooser(r, title, std::max(1, a), std::max(1, a) + 14), cell_(std::max(1, a)) {
  AddIconCells(this, cell_, rows_, columns_,
               [](GuiWidget* w, void* d) {
                 static_cast<GuiObjectChooseDialog*>(d)->ClickCell(w->GetId());
                 return 1;
               },
               &cells_, &captions_);
  // The list last, so that its open form is drawn over the cells.
  AddChild(categoryList_);
  // There is one texture per cell, not per item; Refresh loads the thumbnails of the visible items
  // into them. The slots belong to the dialog, and its destructor frees them.
  thumbnails_.assign(cells_.size(), -1);
  for (TextureSlot& t : thumbnails_) t = crTCreate(cell_, cell_, 16, 0, CR_TKIND_OPAQUE, 0, 0, -1);

  if (kinds & kUnits) Scan("data\\units", 0);
  if (kinds & kBuildings) Scan("data\\buildings", 0);
  if (kinds & kObjects) Scan("data\\objects", 0);
  FinishScan(5);  // "data\"
}

GuiObjectChooseDialog::~GuiObjectChooseDialog() {
  for (TextureSlot t : thumbnails_)
    if (t >= 0) crTFree(t);
}

void GuiObjectChooseDialog::Scan(const std::string& dir, int depth) {
  // The depth limit ends the recursion even if the directories form a loop.
  if (depth > kMaxScanDepth) return;
  for (const std::string& sub : ListDirs(dir)) {
    const std::string path = dir + "\\" + sub;
    if (theFileLibrary().FileExists((path + "\\def").c_str())) {
      const int category = CategoryIndex(dir);
      if (category >= 0) AddItem(sub, category);
    } else {
      Scan(path, depth + 1);
    }
  }
}

void GuiObjectChooseDialog::Refresh() {
  // The thumbnails of the visible cells are loaded again at each refresh, thus at each scroll step
  // too, because the textures move on to other items.
  const std::vector<int> shown = Shown();
  const size_t first = static_cast<size_t>(scroll_) * static_cast<size_t>(columns_);
  for (size_t k = 0; k < cells_.size(); ++k) {
    const size_t i = first + k;
    if (i >= shown.size()) {
      cells_[k]->Show(false);
      captions_[k]->Show(false);
      continue;
    }
    const Item& o = items_[static_cast<size_t>(shown[i])];
    const std::string dir = CategoryOf(o) + "\\" + o.name;
    // A failed reload leaves the slot empty; it is made again for the next one.
    if (thumbnails_[k] >= 0 && !crTGetEntry(thumbnails_[k]))
      thumbnails_[k] = crTCreate(cell_, cell_, 16, 0, CR_TKIND_OPAQUE, 0, 0, thumbnails_[k]);
    if (thumbnails_[k] >= 0 && crTReload(thumbnails_[k], dir.c_str(), "thumbnail") < 0)
      thumbnails_[k] = crTCreate(cell_, cell_, 16, 0, CR_TKIND_OPAQUE, 0, 0, thumbnails_[k]);
    cells_[k]->iconTexture = thumbnails_[k];
    cells_[k]->Show(true);
    captions_[k]->Show(true);
    captions_[k]->SetText(o.name.c_str());
  }
}

// ---- Sounds ----

GuiSoundChooseDialog::GuiSoundChooseDialog(const GuiRect& r, const char* title, const char* root)
    : GuiCategoryChooser(r, title, 100, 20) {
  for (int row = 0; row < rows_; ++row)
    for (int c = 0; c < columns_; ++c) {
      // Cells stand 100 x 20 apart and the buttons are 96 x 16, which leaves a gap of 4 pixels
      // both ways.
      const int x = 5 + 100 * c, y = 32 + 20 * row;
      auto* b = new GuiTextButton(GuiRect{x, y, x + 96, y + 16}, nullptr, 3);
      b->SetId(row * 65536 + c);
      b->SetClickCallback(
          [](GuiWidget* w, void* d) {
            static_cast<GuiSoundChooseDialog*>(d)->ClickCell(w->GetId());
            return 1;
          },
          this);
      AddChild(b);
      cells_.push_back(b);
    }
  AddChild(categoryList_);
  // Without a root nothing is scanned, but the scan is still finished, so that the empty cells get
  // hidden.
  if (root && root[0]) Scan(root, 0);
  // A category no longer than the skipped part, such as "data\sounds" with 11 characters, appears
  // as an empty row.
  FinishScan(12);  // "data\sounds\"
}

GuiSoundChooseDialog::~GuiSoundChooseDialog() = default;

void GuiSoundChooseDialog::Scan(const std::string& dir, int depth) {
  if (depth > kMaxScanDepth) return;
  // Subdirectories come before the directory's own files, so the deeper categories get the lower
  // numbers and stand higher in the list.
  for (const std::string& sub : ListDirs(dir)) Scan(dir + "\\" + sub, depth + 1);
  const std::vector<std::string> names = ListFiles(dir, "*.wav");
  // A directory without sounds makes no category, so the list has no row that would show nothing.
  if (names.empty()) return;
  const int category = CategoryIndex(dir);
  if (category < 0) return;
  for (const std::string& name : names)
    if (!AddItem(name, category)) return;
}

void GuiSoundChooseDialog::Refresh() {
  const std::vector<int> shown = Shown();
  const size_t first = static_cast<size_t>(scroll_) * static_cast<size_t>(columns_);
  const uint32_t other = StyleColour(3) | 0xFF000000u;
  // The colour flips when the first letter changes, which forms groups because the items are
  // sorted. "arrow", "axe", "bow", "cat" come out green, green, other, green. The count starts
  // afresh at each refresh, so the top cell is green and a name may change colour while scrolling.
  bool green = false;
  char previous = 0;
  for (size_t k = 0; k < cells_.size(); ++k) {
    const size_t i = first + k;
    if (i >= shown.size()) {
      cells_[k]->Show(false);
      cells_[k]->SetText(nullptr);
      continue;
    }
    // Lower case here makes "Axe" and "arrow" count as the same letter; the stored name keeps its
    // case.
    const std::string name = Lower(items_[static_cast<size_t>(shown[i])].name);
    // Names that start with the same letter share a colour.
    if (k == 0 || name[0] != previous) green = !green;
    previous = name.empty() ? 0 : name[0];
    cells_[k]->SetText(name.c_str());
    cells_[k]->textColour = green ? kGreen : other;
    cells_[k]->Show(true);
  }
}

// ---- The editor's tool query ----

bool EditorToolApplies(const MapEditor& editor) {
  const Entity* selected = editor.SelectedObject();
  // Needs a selected object and the mouse away from the GUI windows, whatever the mode.
  if (theGuiManager().IsMouseOverWindow() || !selected) return false;
  const int mode = editor.mode;
  if (mode == 15 || mode == 16 || mode == 17) return true;
  // Modes 15 to 17 have accepted any selected object by now. Modes 19 and 20 each need a marker of
  // their own kind, and the remaining modes give false.
  const int kind = editor.MarkerKind(selected);
  return (mode == 19 && kind == MapEditor::kEnvSounds) || (mode == 20 && kind == MapEditor::kRandomSounds);
}
