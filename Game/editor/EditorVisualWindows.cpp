/*
 * Holds the sky, sun, cloud layer and briefing operations of MapEditor together with the windows
 * that call them. The operations write straight into the shared map environment or drive the
 * briefing player, so they also work with no window open. A layer is named by its slot in
 * cloud_layers, while the layers window lists slots in layer_order and keeps shown_ to turn a list
 * row back into a slot. Slots are checked with ValidLayer before use, and a change of height or
 * count is followed by sort_layers.
 */
#include "editor/EditorVisualWindows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/EngineServices.h"
#include "editor/EditorObjectWindows.h"
#include "editor/MapEditor.h"
#include "gui/GuiButton.h"
#include "gui/GuiLabel.h"
#include "gui/GuiStringList.h"
#include "gui/GuiTextField.h"
#include "gui/MessageLines.h"
#include "platform/fs/Fs.h"
#include "render/CrTexture.h"
#include "render/MapEnvironment.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "services/CLogManager.h"

namespace {

constexpr int kRowHeight = 24;
// The position in this table is the slot in sky_textures, so the order must not change. A base
// name of clear gives clear_top_n for slot 0.
constexpr const char* kSkySuffix[6] = {"_top_n", "_top_sr", "_top_d", "_top_ss", "_nsr", "_dss"};
// Row 0 stands for no preset and the others are one above the preset number, so the order has to
// match the cases in PreviewPresetTime.
constexpr const char* kPresetNames[5] = {"No preview", "Sunrise", "Noon", "Sunset", "Midnight"};

// The pointer leads into the loader's own string, so use it at once and do not keep it across a
// mission change.
const char* MissionDir() { return theMissionLoader().missionDir.c_str(); }

bool ValidLayer(int layer) {
  // The count is clamped as well, so a damaged layer_count cannot let an index past the end of the
  // layer array.
  return layer >= 0 && layer < std::clamp(theMapEnvironment().layer_count, 0, MapEnvironment::kMaxLayers);
}

// A text that may stand between the quotes of a definition-file line.
std::string Quotable(const std::string& s) {
  // Quotes would end the string early and control characters such as a newline would break the
  // line, so both are dropped. The unsigned cast keeps bytes above 127, which may be negative as
  // plain char. If nothing is left, a dash stands in for the text.
  std::string out;
  for (char c : s)
    if (c != '"' && static_cast<unsigned char>(c) >= 32) out += c;
  return out.empty() ? "-" : out;
}

}  // namespace

// ---- The editor's visual operations ----

bool MapEditor::SetSkyTextureSet(const char* base) {
  // A refused name leaves all six textures as they were. True means that the name was accepted,
  // not that every texture was found.
  if (!IsPlainFileName(base)) return false;
  MapEnvironment& env = theMapEnvironment();
  for (int i = 0; i < 6; ++i)
    env.sky_textures[i] = theEngineServices().GetTexture(MissionDir(), (std::string(base) + kSkySuffix[i]).c_str());
  return true;
}

bool MapEditor::SetSunTexture(const char* name) {
  if (!IsPlainFileName(name)) return false;
  MapEnvironment& env = theMapEnvironment();
  env.sun_texture = theEngineServices().GetTexture(MissionDir(), name);
  // The second texture is found by name alone: choosing sun1 also asks for sun1m.
  env.sun_m_texture = theEngineServices().GetTexture(MissionDir(), (std::string(name) + "m").c_str());
  return true;
}

float MapEditor::PreviewPresetTime(int preset) {
  const MapEnvironment& env = theMapEnvironment();
  switch (preset) {
    // Sunrise and sunset are the midpoints of their pairs of times: with times[0] at 5 and
    // times[1] at 7 the preview is at 6. A preset outside 0 to 3, such as the -1 of the first list
    // row, gives -1.
    case 0: return (env.times[0] + env.times[1]) * 0.5f;
    case 1: return env.day_length * 0.5f;
    case 2: return (env.times[2] + env.times[3]) * 0.5f;
    case 3: return 0.0f;
    default: return -1.0f;
  }
}

int MapEditor::AddColourLayer() {
  MapEnvironment& env = theMapEnvironment();
  // A negative count is treated as 0. The new layer takes the first unused slot, and -1 is
  // returned when the array is full.
  const int n = std::max(env.layer_count, 0);
  if (n >= MapEnvironment::kMaxLayers) return -1;
  env.cloud_layers[n] = CloudLayer{-1, 80.0f, 0.01f, 0.01f, 0.25f, 0.75f, 0.2f};
  // The count is raised before sorting so that the new layer takes part. The value returned is the
  // slot, not the place in the sorted order.
  env.layer_count = n + 1;
  env.sort_layers();
  return n;
}

bool MapEditor::SetLayerHeight(int layer, float shown) {
  if (!ValidLayer(layer)) return false;
  MapEnvironment& env = theMapEnvironment();
  // Heights are shown with kLayerBase added but stored without it. A value below the base is
  // therefore stored as 0, and one above kLayerTop as the difference between the two limits.
  env.cloud_layers[layer].height = std::clamp(shown, kLayerBase, kLayerTop) - kLayerBase;
  env.sort_layers();
  return true;
}

float MapEditor::LayerHeight(int layer) {
  // The reverse of SetLayerHeight. An invalid layer gives 0.
  return ValidLayer(layer) ? theMapEnvironment().cloud_layers[layer].height + kLayerBase : 0.0f;
}

std::string MapEditor::LayerLabel(int layer) {
  if (!ValidLayer(layer)) return {};
  char text[600];
  // A layer without a named texture gets the generic word instead. At a shown height of 250 the
  // label ends in (250.0m) either way, and a very long name is cut to fit the buffer.
  const TextureEntry* t = crTGetEntry(theMapEnvironment().cloud_layers[layer].texture);
  if (t && !t->name.empty())
    std::snprintf(text, sizeof text, "%s (%.1fm)", t->name.c_str(), LayerHeight(layer));
  else
    std::snprintf(text, sizeof text, "Layer (%.1fm)", LayerHeight(layer));
  return text;
}

void MapEditor::StartBriefing() { BriefingPlayer::Start(); }

void MapEditor::StopBriefing() { BriefingPlayer::Stop(); }

bool MapEditor::SaveBriefingScript() {
  std::string out = "resource {\n";
  char line[1024];
  for (int i = 0; i < BriefingPlayer::GetStepCount(); ++i) {
    const BriefingStep* s = BriefingPlayer::GetStep(i);
    // One line per step, with the kind and the last three numbers in hexadecimal: a kind of 3 is
    // written as 0x00000003. The text is cut to 500 characters so that the closing quote and
    // semicolon still fit into the line buffer.
    std::snprintf(line, sizeof line, "\tbriefing_cmnd 0x%08x %f %f %f %f %f 0x%08x 0x%08x 0x%08x \"%s\";\n",
                  static_cast<unsigned>(s->kind), s->x, s->y, s->z, s->A, s->B, static_cast<unsigned>(s->C),
                  static_cast<unsigned>(s->D), static_cast<unsigned>(s->E), Quotable(s->text.substr(0, 500)).c_str());
    out += line;
  }
  out += "}\n";
  const std::string path = std::string(MissionDir()) + "\\briefing.def";
  // With no mission directory the path would start at the root of the drive, so the write is not
  // attempted. The script is complete in memory before the single write, and a failure is both
  // logged and shown to the user.
  const bool written = !theMissionLoader().missionDir.empty() && pfs::WriteFileAtomic(path.c_str(), out.data(), out.size());
  if (!written) LogGeneral("MapEditor::SaveBriefingScript: cannot write %s\n", path.c_str());
  theMessageLines().AddLine(written ? "Briefing script saved" : "Briefing script not saved", -1.0f, -1.0f, -1, false,
                            false);
  return written;
}

// ---- Visual settings ----

EditorVisualWindow::EditorVisualWindow() : GuiWindow(GuiRect{16, 100, 275, 100 + 3 * kRowHeight + 10}, "Visual settings") {
  MapEditor& ed = theMapEditor();
  // Each row carries the address of the member that will hold its list, so one loop can create
  // both lists and store them in the window.
  const struct {
    const char* label;
    GuiStringList** list;
    StringList* names;
    GuiCallback changed;
  } rows[2] = {
      {"Sky:", &sky_, &ed.textureNames[0],
       [](GuiWidget* w, void*) {
         auto* list = static_cast<GuiStringList*>(w);
         theMapEditor().SetSkyTextureSet(list->GetItem(list->GetSelection()));
         return 1;
       }},
      {"Sun:", &sun_, &ed.textureNames[1],
       [](GuiWidget* w, void*) {
         auto* list = static_cast<GuiStringList*>(w);
         theMapEditor().SetSunTexture(list->GetItem(list->GetSelection()));
         return 1;
       }},
  };
  int y = 5;
  for (const auto& row : rows) {
    editorui::AddLabel(this, 5, y, 80, row.label);
    *row.list = editorui::AddList(this, 90, y, 160, row.changed, this);
    for (int i = 0; i < row.names->GetCount(); ++i) (*row.list)->AddItem(row.names->Get(i));
    y += kRowHeight;
  }
  editorui::AddLabel(this, 5, y, 80, "Preview:");
  preview_ = editorui::AddList(this, 90, y, 160,
                               [](GuiWidget* w, void*) {
                                 // Converts the row to a preset: row 0 becomes -1 for no preview,
                                 // and row 2, Noon, becomes 1.
                                 theMapEditor().SetPreviewPreset(static_cast<GuiStringList*>(w)->GetSelection() - 1);
                                 return 1;
                               },
                               this);
  for (const char* name : kPresetNames) preview_->AddItem(name);
  preview_->SetSelection(0);
}

EditorVisualWindow* OpenEditorVisualWindow() {
  auto* window = new EditorVisualWindow;
  // The layers window opens with the same mode, so 18 alone does not tell which of the two is
  // open.
  theMapEditor().OpenToolWindow(window, 18);
  return window;
}

// ---- Colour layers ----

EditorLayersWindow::EditorLayersWindow() : GuiWindow(GuiRect{16, 100, 275, 100 + 3 * kRowHeight + 10}, "Layers") {
  list_ = editorui::AddList(this, 5, 5, 150,
                            [](GuiWidget* w, void* d) {
                              auto* self = static_cast<EditorLayersWindow*>(d);
                              const int i = static_cast<GuiStringList*>(w)->GetSelection();
                              // shown_ turns the row into a layer slot. The bounds test covers an
                              // empty selection, which would otherwise index before the start.
                              if (i >= 0 && i < static_cast<int>(self->shown_.size())) self->SelectLayer(self->shown_[static_cast<size_t>(i)]);
                              return 1;
                            },
                            this);
  editorui::AddButton(this, 165, 5, 85, "Add layer",
                      [](GuiWidget*, void* d) {
                        static_cast<EditorLayersWindow*>(d)->AddLayer();
                        return 1;
                      },
                      this);
  editorui::AddLabel(this, 5, 5 + kRowHeight, 80, "Height (m):");
  height_ = editorui::AddField(this, 90, 5 + kRowHeight, 60, "",
                               [](GuiWidget* w, void* d) {
                                 auto* self = static_cast<EditorLayersWindow*>(d);
                                 // Text that is not a number reads as 0 and is clamped like any
                                 // other value. With no layer selected nothing is changed. The
                                 // Refresh that follows replaces the typed text with the height
                                 // actually stored.
                                 MapEditor::SetLayerHeight(self->SelectedLayer(),
                                                           static_cast<float>(std::atof(static_cast<GuiTextField*>(w)->Text().c_str())));
                                 self->Refresh();
                                 return 1;
                               },
                               this);
  caption_ = editorui::AddLabel(this, 5, 5 + 2 * kRowHeight, 245, "");
  const MapEnvironment& env = theMapEnvironment();
  // Starts with the first layer in sorted order, which is the first row of the list.
  if (env.layer_count > 0) selected_ = env.layer_order[0];
  Refresh();
}

bool EditorLayersWindow::AddLayer() {
  const int layer = MapEditor::AddColourLayer();
  // When the layers are full, the selection and the list stay as they are.
  if (layer < 0) return false;
  SelectLayer(layer);
  return true;
}

void EditorLayersWindow::SelectLayer(int layer) {
  // An invalid slot becomes -1, for which Refresh empties the height field and the caption.
  selected_ = ValidLayer(layer) ? layer : -1;
  Refresh();
}

void EditorLayersWindow::Refresh() {
  const MapEnvironment& env = theMapEnvironment();
  const int n = std::clamp(env.layer_count, 0, MapEnvironment::kMaxLayers);
  while (list_->GetCount() > 0) list_->RemoveItem(list_->GetCount() - 1);
  // shown_ is rebuilt together with the list, so entry i always belongs to row i. A layer_order of
  // 2, 0, 1 gives the rows Layer 3, Layer 1, Layer 2, since the labels count slots from 1.
  shown_.clear();
  char text[32];
  for (int i = 0; i < n; ++i) {
    const int layer = env.layer_order[i];
    std::snprintf(text, sizeof text, "Layer %d", layer + 1);
    list_->AddItem(text);
    shown_.push_back(layer);
    if (layer == selected_) list_->SetSelection(i);
  }
  if (!ValidLayer(selected_)) {
    height_->SetText("");
    caption_->SetText("");
    return;
  }
  // The field shows whole metres, while the caption below it keeps one decimal.
  std::snprintf(text, sizeof text, "%.0f", MapEditor::LayerHeight(selected_));
  height_->SetText(text);
  caption_->SetText(MapEditor::LayerLabel(selected_).c_str());
}

EditorLayersWindow* OpenEditorLayersWindow() {
  auto* window = new EditorLayersWindow;
  theMapEditor().OpenToolWindow(window, 18);
  return window;
}

// ---- Briefing ----

EditorBriefingWindow::EditorBriefingWindow() : GuiWindow(GuiRect{16, 100, 235, 100 + kRowHeight + 10}, "Briefing") {
  // The three buttons call static MapEditor operations and ignore their data pointer, so this
  // window keeps no playback state of its own.
  start_ = editorui::AddButton(this, 5, 5, 64, "Start",
                               [](GuiWidget*, void*) {
                                 MapEditor::StartBriefing();
                                 return 1;
                               },
                               this);
  stop_ = editorui::AddButton(this, 75, 5, 64, "Stop",
                              [](GuiWidget*, void*) {
                                MapEditor::StopBriefing();
                                return 1;
                              },
                              this);
  save_ = editorui::AddButton(this, 145, 5, 64, "Save",
                              [](GuiWidget*, void*) {
                                MapEditor::SaveBriefingScript();
                                return 1;
                              },
                              this);
}

EditorBriefingWindow* OpenEditorBriefingWindow() {
  auto* window = new EditorBriefingWindow;
  theMapEditor().OpenToolWindow(window, 26);
  return window;
}
