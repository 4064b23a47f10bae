/*
 * Puts widgets over state that lives in the shared MapEditor object. A widget callback passes the
 * new value to an editor operation, and Refresh reads the editor or the grid back into the
 * widgets, so the windows keep no separate copy of what they edit. While Refresh moves sliders it
 * holds refreshing_, which makes their change callback return without writing. Each Open function
 * hands its window, or null, to OpenToolWindow with a mode number. The window classes defined here
 * clear the editor's toolWindow pointer on destruction, so that it does not dangle.
 */
#include "editor/EditorTerrainWindows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/EditorDialogs.h"
#include "editor/MapEditor.h"
#include "gui/GuiButton.h"
#include "gui/GuiChooseDialogs.h"
#include "gui/GuiLabel.h"
#include "gui/GuiManager.h"
#include "gui/GuiSlider.h"
#include "gui/GuiStringList.h"
#include "gui/GuiTextField.h"
#include "platform/registry/Registry.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"

namespace {

constexpr int kDefaultX = 16, kDefaultY = 100;
constexpr int kButtonFont = 1, kListFont = 3;

GuiLabel* AddLabel(GuiWidget* parent, const GuiRect& r, const char* text) {
  auto* label = new GuiLabel(r, text);
  label->SetAlignment(GuiLabel::kNear, GuiLabel::kNear);
  parent->AddChild(label);
  return label;
}

GuiTextButton* AddButton(GuiWidget* parent, const GuiRect& r, const char* text, GuiCallback onClick, void* data) {
  auto* button = new GuiTextButton(r, text, kButtonFont);
  button->SetClickCallback(onClick, data);
  parent->AddChild(button);
  return button;
}

// The slider's change callback gets a copy of the window pointer.
template <class W>
W* Owner(void* data) {
  // data is the address of a stored window pointer, not the window itself, hence the extra
  // dereference. Null data gives null, on which the slider callbacks return early.
  return data ? *static_cast<W* const*>(data) : nullptr;
}

void SetNumber(GuiLabel* label, int value) {
  // Sixteen characters hold any 32-bit int: -2147483648 takes 11, plus the terminating zero.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  label->SetText(text);
}

void ForgetToolWindow(const GuiWidget* window) {
  MapEditor& editor = theMapEditor();
  // The comparison matters when another window has already taken the slot: destroying the older
  // one must not clear the pointer to the newer one.
  if (editor.toolWindow == window) editor.toolWindow = nullptr;
}

// The typed channel: digits only (anything else counts as 0), a value above 255 replaced by 255.
int ChannelValue(const std::string& text) {
  // Empty text leaves 0. A sign, blank or letter anywhere makes the whole text count as 0, so 12a
  // gives 0 and not 12.
  long v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return 0;
    // Capping at each digit stops a long number from overflowing, yet keeps it above 255 so that
    // the caller can tell it was too big: 2567 goes 2, 25, 256, 1000. The reduction to 255 is done
    // by the caller.
    v = std::min(v * 10 + (ch - '0'), 1000L);
  }
  return int(v);
}

}  // namespace

// ---- Colouring ----

EditorColoringWindow::EditorColoringWindow(int x, int y)
    : GuiWindow(GuiRect{x, y, x + kWidth - 1, y + kHeight - 1}, "Terrain coloring") {
  // The sliders take the address and size of a pointer, so it needs a named variable. That
  // variable ends with the constructor, so the callback depends on the slider holding its own
  // copy.
  EditorColoringWindow* self = this;
  int cw = 0, ch = 0;
  GetClientSize(&cw, &ch);
  swatch = new GuiColorButton(GuiRect{8, 8, 39, 39}, theMapEditor().colorWord);
  AddChild(swatch);
  AddLabel(this, GuiRect{48, 8, cw - 4, 24}, "Choose radius and falloff:");

  // Both sliders share this callback and are told apart by comparing the widget with radius. The
  // refreshing_ test stops a SetValue made by Refresh from being written back to the editor and
  // starting another Refresh.
  auto sliderChanged = [](GuiWidget* w, void* data) {
    auto* win = Owner<EditorColoringWindow>(data);
    if (!win || win->refreshing_) return 1;
    const int v = int(static_cast<GuiSlider*>(w)->GetValue());
    if (w == win->radius)
      theMapEditor().SetColorRadius(v);
    else
      theMapEditor().SetColorFalloff(v);
    win->Refresh();
    return 1;
  };
  const float maximum = float(MapEditor::kMaxColorDistance);
  radius = new GuiSlider(GuiRect{8, 44, cw - 48, 60}, 0.0f, maximum, 1.0f, false);
  falloff = new GuiSlider(GuiRect{8, 66, cw - 48, 82}, 0.0f, maximum, 1.0f, false);
  for (GuiSlider* s : {radius, falloff}) {
    s->SetChangeCallback(sliderChanged, &self, sizeof self);
    AddChild(s);
  }
  radiusValue = AddLabel(this, GuiRect{cw - 40, 44, cw - 4, 60}, "");
  falloffValue = AddLabel(this, GuiRect{cw - 40, 66, cw - 4, 82}, "");

  static const char* const kChannelNames[3] = {"R", "G", "B"};
  for (int k = 0; k < 3; ++k) {
    // The division comes first, so the three columns are equally wide and the remainder stays
    // unused at the right. A client width of 272 gives 88 per column and left edges at 8, 96 and
    // 184.
    const int left = 8 + (cw - 8) / 3 * k;
    AddLabel(this, GuiRect{left, 92, left + 12, 110}, kChannelNames[k]);
    channels[k] = new GuiTextField(GuiRect{left + 14, 90, left + 60, 110}, "");
    // The id is the channel index, which the shared callback uses to know which of the three
    // values to replace.
    channels[k]->SetId(k);
    channels[k]->SetCallback(
        [](GuiWidget* w, void* data) {
          auto* win = static_cast<EditorColoringWindow*>(data);
          auto* field = static_cast<GuiTextField*>(w);
          const int v = ChannelValue(field->Text());
          if (v > 255) field->SetText("255");
          MapEditor& editor = theMapEditor();
          // SetColor takes the whole colour, so the two channels not being typed are read back
          // from the editor and passed on unchanged.
          int rgb[3] = {editor.ColorChannel(0), editor.ColorChannel(1), editor.ColorChannel(2)};
          rgb[w->GetId()] = std::min(v, 255);
          editor.SetColor(rgb[0], rgb[1], rgb[2]);
          // Only the swatch is updated here. A full Refresh would rewrite the field during typing,
          // for example putting a 0 into a field the user has just emptied.
          win->swatch->swatch = editor.colorWord;
          return 1;
        },
        this);
    AddChild(channels[k]);
  }

  templateName = new GuiTextField(GuiRect{8, 146, cw - 80, 166}, "");
  AddChild(templateName);
  loadButton = AddButton(this, GuiRect{cw - 72, 120, cw - 8, 140}, "Load",
                         [](GuiWidget*, void* data) {
                           auto* win = static_cast<EditorColoringWindow*>(data);
                           // A result of 0 counts as success. On any other result the widgets are
                           // left as they were, including the typed name.
                           if (theMapEditor().LoadColorTemplate(win->templateName->Text().c_str()) == 0) win->Refresh();
                           return 1;
                         },
                         this);
  saveButton = AddButton(this, GuiRect{cw - 72, 146, cw - 8, 166}, "Save",
                         [](GuiWidget*, void* data) {
                           auto* win = static_cast<EditorColoringWindow*>(data);
                           // After a successful save, Refresh rebuilds the list from the editor's
                           // templates.
                           if (theMapEditor().SaveColorTemplate(win->templateName->Text().c_str()) == 0) win->Refresh();
                           return 1;
                         },
                         this);
  // When this is the editor's current tool window it is closed through the editor, which also sets
  // mode 0. Otherwise the window is removed directly and the editor's mode is not touched.
  cancelButton = AddButton(this, GuiRect{8, ch - 30, 80, ch - 10}, "Cancel",
                           [](GuiWidget* w, void*) {
                             // Closes this window: the button goes with it.
                             if (theMapEditor().toolWindow == w->GetParent())
                               theMapEditor().OpenToolWindow(nullptr, 0);
                             else
                               theGuiManager().RemoveWindow(w->GetParent(), 1);
                             return 1;
                           },
                           nullptr);
  // The list last, so that it opens over the widgets below it.
  templates = new GuiStringList(GuiRect{8, 120, cw - 80, 140}, 256, kListFont);
  templates->SetCallback(
      [](GuiWidget* w, void* data) {
        auto* win = static_cast<EditorColoringWindow*>(data);
        // Without a valid selection there is no name, and the callback does nothing. Otherwise
        // choosing a row both fills the name field and loads the template, with no press of Load
        // needed.
        const char* name = static_cast<GuiStringList*>(w)->GetItem(static_cast<GuiStringList*>(w)->GetSelection());
        if (!name) return 1;
        win->templateName->SetText(name);
        if (theMapEditor().LoadColorTemplate(name) == 0) win->Refresh();
        return 1;
      },
      this);
  AddChild(templates);
  // The scan has to come before Refresh, which fills the list from the editor's
  // colouringTemplates.
  theMapEditor().ScanColorTemplates();
  Refresh();
}

EditorColoringWindow::~EditorColoringWindow() {
  // The chain stops at the first failure, so a failed key or X write skips the rest and leaves
  // only a log line. Closing the window goes on regardless.
  if (!preg::CreateKey(preg::Root::CurrentUser, kEditorRegistryKey) ||
      !preg::SetDword(preg::Root::CurrentUser, kEditorRegistryKey, "ColorWindow_X", uint32_t(rect.left)) ||
      !preg::SetDword(preg::Root::CurrentUser, kEditorRegistryKey, "ColorWindow_Y", uint32_t(rect.top)))
    LogGeneral("EditorColoringWindow: the window position is not stored\n");
  ForgetToolWindow(this);
}

void EditorColoringWindow::Refresh() {
  const MapEditor& editor = theMapEditor();
  // Raised only around the two SetValue calls, because the slider callback is the one that tests
  // it.
  refreshing_ = true;
  radius->SetValue(float(editor.colorRadius));
  falloff->SetValue(float(editor.colorFalloff));
  refreshing_ = false;
  SetNumber(radiusValue, editor.colorRadius);
  SetNumber(falloffValue, editor.colorFalloff);
  for (int k = 0; k < 3; ++k) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", editor.ColorChannel(k));
    channels[k]->SetText(text);
  }
  swatch->swatch = editor.colorWord;
  const int selected = templates->GetSelection();
  // The selected name is copied before the list is emptied, and restored by name rather than by
  // row, since a template added or removed may have shifted the rows.
  const std::string chosen = selected >= 0 && templates->GetItem(selected) ? templates->GetItem(selected) : "";
  while (templates->GetCount() > 0) templates->RemoveItem(templates->GetCount() - 1);
  for (int i = 0; i < editor.colouringTemplates.GetCount(); ++i) templates->AddItem(editor.colouringTemplates.Get(i));
  if (!chosen.empty()) templates->FindAndSelect(chosen.c_str());
}

EditorColoringWindow* OpenColoringWindow() {
  int x = kDefaultX, y = kDefaultY;
  uint32_t rx = 0, ry = 0;
  if (preg::GetDword(preg::Root::CurrentUser, kEditorRegistryKey, "ColorWindow_X", &rx) &&
      preg::GetDword(preg::Root::CurrentUser, kEditorRegistryKey, "ColorWindow_Y", &ry)) {
    // A place stored for a larger screen (or a broken value) still leaves the title bar reachable.
    int sw = 0, sh = 0;
    GuiManager::ScreenSize(&sw, &sh);
    // The cast back to signed restores negative positions: a stored 4294967291 is -5 and becomes
    // 0. On a screen 800 wide x is at most 760. The max with 0 keeps the upper bound from falling
    // below the lower one, which std::clamp does not allow.
    x = std::clamp(int32_t(rx), 0, std::max(0, sw - 40));
    y = std::clamp(int32_t(ry), 0, std::max(0, sh - 20));
  }
  auto* window = new EditorColoringWindow(x, y);
  theMapEditor().OpenToolWindow(window, 6);
  return window;
}

// ---- Tile detail ----

EditorTileDetailWindow::EditorTileDetailWindow() : GuiWindow(GuiRect{kDefaultX, kDefaultY, kDefaultX + 239, kDefaultY + 99}, "Tile detail") {
  help = AddLabel(this, GuiRect{8, 8, 231, 60},
                  "Press 'D' to change detail and\n'F' to change direction for\nlow detail tile");
  current = AddLabel(this, GuiRect{8, 68, 231, 88}, "Current tile:");
}

EditorTileDetailWindow::~EditorTileDetailWindow() { ForgetToolWindow(this); }

// Replaces the whole label, including the caption set by the constructor.
void EditorTileDetailWindow::ShowTile(int tx, int ty) { current->SetText(theMapEditor().TileReadout(tx, ty).c_str()); }

EditorTileDetailWindow* OpenTileDetailWindow() {
  auto* window = new EditorTileDetailWindow;
  theMapEditor().OpenToolWindow(window, 9);
  return window;
}

// ---- Detail textures ----

GuiTileChooseDialog* OpenDetailTexturesWindow() {
  auto* window = new GuiTileChooseDialog(GuiRect{kDefaultX, kDefaultY, kDefaultX + 359, kDefaultY + 299}, "detail",
                                         "Detail textures", false, 2, 48);
  window->SetCallback(
      [](GuiWidget* w, void*) {
        const char* name = static_cast<GuiTileChooseDialog*>(w)->GetSelectedName();
        std::string texture = name ? name : "";
        // Drops a lower-case .tga ending, so grass.tga becomes grass. The length test leaves a
        // name that is nothing but the ending as it is. With no selected name the editor's detail
        // texture becomes empty.
        if (texture.size() > 4 && texture.compare(texture.size() - 4, 4, ".tga") == 0) texture.resize(texture.size() - 4);
        theMapEditor().detailTexture = texture;
        return 1;
      },
      nullptr);
  theMapEditor().OpenToolWindow(window, 11);
  return window;
}

// ---- Water ----

GuiWindow* OpenWaterQuestion() {
  // The mode is set without a tool window. The dialog is returned to the caller and not registered
  // as the editor's tool window, and the levelling runs only from its callback.
  theMapEditor().OpenToolWindow(nullptr, 10);
  return OpenEditorConfirmation("Are you sure you want to automatically\ngenerate water level in whole mission ?",
                                [](GuiWidget*, void*) {
                                  theMapEditor().AutoLevelWater();
                                  return 1;
                                },
                                nullptr);
}

// ---- Resources ----

EditorResourceWindow::EditorResourceWindow()
    : GuiWindow(GuiRect{kDefaultX, kDefaultY, kDefaultX + 539, kDefaultY + 99}, "Resources") {
  EditorResourceWindow* self = this;
  static const char* const kNames[2] = {"Iron", "Aldinium"};
  for (int k = 0; k < 2; ++k) {
    const int top = 8 + 26 * k;
    AddLabel(this, GuiRect{8, top, 72, top + 16}, kNames[k]);
    // The range 0 to 255 matches the bytes in which Refresh receives the deposits.
    sliders[k] = new GuiSlider(GuiRect{76, top, 276, top + 16}, 0.0f, 255.0f, 1.0f, false);
    sliders[k]->SetId(k);
    sliders[k]->SetChangeCallback(
        [](GuiWidget* w, void* data) {
          auto* win = Owner<EditorResourceWindow>(data);
          if (!win || win->refreshing_) return 1;
          MapEditor& editor = theMapEditor();
          // Writes to the cell last selected in the editor, with the slider id as the resource
          // index. Refresh then shows what the grid holds afterwards.
          editor.SetCellDeposit(editor.depositCellX, editor.depositCellY, w->GetId(),
                                int(static_cast<GuiSlider*>(w)->GetValue()));
          win->Refresh();
          return 1;
        },
        &self, sizeof self);
    AddChild(sliders[k]);
    values[k] = AddLabel(this, GuiRect{284, top, 351, top + 16}, "0");
  }
  readout = AddLabel(this, GuiRect{8, 64, 531, 84}, "");
  Refresh();
}

EditorResourceWindow::~EditorResourceWindow() { ForgetToolWindow(this); }

void EditorResourceWindow::ShowCell(unsigned gx, unsigned gy) {
  // The selection must come first, because Refresh reads the cell coordinates from the editor.
  theMapEditor().SelectDepositCell(gx, gy);
  Refresh();
}

void EditorResourceWindow::Refresh() {
  const MapEditor& editor = theMapEditor();
  // These zeros are what the window shows when there is no grid, no cell or no cluster at the
  // selected place. Otherwise the cluster is asked by its own 8 by 8 index: a coordinate of 77
  // gives 77 / 8 = 9, and 9 % 8 = 1.
  uint8_t initial[2] = {0, 0};
  if (GridCell* cell = theGrid ? theGrid->get_cell(editor.depositCellX, editor.depositCellY) : nullptr; cell && cell->cluster)
    cell->cluster->get_initial_deposits(int((editor.depositCellX / 8) % 8), int((editor.depositCellY / 8) % 8),
                                        &initial[0], &initial[1]);
  refreshing_ = true;
  for (int k = 0; k < 2; ++k) {
    sliders[k]->SetValue(float(initial[k]));
    // The product is computed as int, so it does not wrap at 255: a deposit of 37 shows as 3700,
    // and the largest as 25500.
    SetNumber(values[k], initial[k] * 100);
  }
  refreshing_ = false;
  readout->SetText(editor.DepositReadout().c_str());
}

EditorResourceWindow* OpenResourceWindow(int mode) {
  auto* window = new EditorResourceWindow;
  // Any mode other than 14 opens as 13. The window has both sliders in either mode.
  theMapEditor().OpenToolWindow(window, mode == 14 ? 14 : 13);
  return window;
}

void SelectCopyMode() { theMapEditor().OpenToolWindow(nullptr, 12); }
