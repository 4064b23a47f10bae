// The map editor's event window with an event and its commands selected, the save dialog, and the
// "Message" box after a save, over the running demo mission m1 at 800 x 600 with the editor
// switched on for the test only. Pictures under build/test-output/editor/: events.png,
// save_dialog.png, message.png.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EditorScreen.h"
#include "core/RunFrame.h"
#include "editor/EditorEventWindow.h"
#include "editor/EditorSaveDialog.h"
#include "editor/MapEditor.h"
#include "gui/GuiButton.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "gui/GuiTextField.h"
#include "platform/fs/Fs.h"
#include "scenario/EventManager.h"
#include "scenario/ScenarioEvent.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

namespace {

using editortest::kH;
using editortest::kW;
constexpr uint32_t kClear = 0x102030;

struct Picture {
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; }
  // Pixels of r other than the colour at its corner (the background): text, frames.
  int Painted(const GuiRect& r) const {
    const uint32_t bg = At(r.right - 2, r.bottom - 2);
    int n = 0;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) n += At(x, y) != bg;
    return n;
  }
  // Pixels of r brighter than 160 in every channel: text.
  int Light(const GuiRect& r) const {
    int n = 0;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) {
        const uint32_t c = At(x, y);
        n += (c >> 16 & 0xFF) > 160 && (c >> 8 & 0xFF) > 160 && (c & 0xFF) > 160;
      }
    return n;
  }
};

Picture Shoot(editortest::EditorScreen& screen, const char* name) {
  screen.Snapshot(name);
  return Picture{screen.px};
}

TEST(EditorEventSavePicture, EventWindowSaveDialogAndMessageOverM1) {
  editortest::EditorScreen screen(kClear);
  ASSERT_TRUE(screen.ready) << "no headless OpenGL context or no demo archive (run `make build`)";
  testsupport::DemoMissionSession& m1 = *screen.m1;
  MapEditor& ed = theMapEditor();

  // ---- The event window: m1's events, a new one with a condition, a start condition, an action ----
  EventManager& events = theEventManager();
  const int before = events.GetEventCount();
  EditorEventWindow* window = EditorEventWindow::Open();
  ed.NewEvent();
  ed.SetEventName("editor test");
  ed.AddEventCommand(MapEditor::kActivationConds);
  ed.SetEventCommandKind(MapEditor::kActivationConds, EC_TURN);
  ed.SetEventCommandFloatIndex(MapEditor::kActivationConds, 0, 1);
  ed.SetEventCommandFloat(MapEditor::kActivationConds, 1, "3");
  ed.AddEventCommand(MapEditor::kStartConds);
  ed.SetEventCommandString(MapEditor::kStartConds, 0, "intro");
  ed.AddEventCommand(MapEditor::kActions);
  ed.SetEventCommandKind(MapEditor::kActions, EA_DISPLAY_TEXT_BOX);
  ed.SetEventCommandString(MapEditor::kActions, 0, "Hello");
  ASSERT_EQ(events.GetEventCount(), before + 1);
  // The frames of the game run with the editor on: the window refreshes itself as it draws.
  for (int i = 0; i < 2; ++i) {
    m1.time += 0.05f;
    SetClockOverride(m1.time, m1.time);
    RunFrame();
  }
  ASSERT_EQ(theGameState, GS_InGame);
  EXPECT_STREQ(ed.GetModeName(), "Event scripts");
  Picture events1 = Shoot(screen, "events");
  EXPECT_FALSE(ed.eventsDirty);
  EXPECT_STREQ(window->events->GetItem(before), "editor test");
  EXPECT_EQ(window->events->GetSelection(), before);
  EXPECT_STREQ(window->columns[MapEditor::kActivationConds].commands->GetItem(0), "turn <>");
  EXPECT_STREQ(window->columns[MapEditor::kActions].commands->GetItem(0), "display_text_box Hello");
  EXPECT_EQ(window->columns[MapEditor::kActivationConds].floats[1]->Text(), "3");
  // The window and its texts stand over the clear colour; around it the clear colour stays.
  const GuiRect w = window->ScreenRect();
  EXPECT_EQ(events1.At(w.left - 4, w.top - 4), kClear);
  EXPECT_NE(events1.At((w.left + w.right) / 2, (w.top + w.bottom) / 2), kClear);
  EXPECT_GT(events1.Light(window->name->ScreenRect()), 10) << "the name field shows no text";
  EXPECT_GT(events1.Painted(window->columns[MapEditor::kActions].commands->ScreenRect()), 20);
  // The events list shows the edited event's row lighter than the others.
  const GuiRect list = window->events->ScreenRect();
  const int rowH = window->events->GetLayout().itemHeight;
  const GuiRect edited{list.left, list.top + before * rowH, list.right, list.top + (before + 1) * rowH - 1};
  const GuiRect other{list.left, list.top, list.right, list.top + rowH - 1};
  EXPECT_GT(events1.Light(edited), 10);
  EXPECT_EQ(events1.Light(other), 0);
  // The title bar carries the mode name.
  EXPECT_GT(events1.Light(GuiRect{w.left + 200, w.top + 2, w.right - 200, w.top + 14}), 10);
  EXPECT_GT(events1.Light(window->newButton->ScreenRect()), 5);

  // ---- The save dialog ----
  ed.OpenToolWindow(nullptr, 0);  // the event window goes
  EXPECT_FALSE(theGuiManager().HasWindow(window));
  EditorSaveDialog* dialog = EditorSaveDialog::Open();
  Picture save = Shoot(screen, "save_dialog");
  for (int i = 0; i < EditorSaveDialog::kButtons; ++i)
    EXPECT_GT(save.Light(dialog->buttons[i]->ScreenRect()), 20) << EditorSaveButtonText(i);
  const GuiRect d = dialog->ScreenRect();
  EXPECT_EQ(d.left, 16);
  EXPECT_EQ(save.At(d.right + 4, d.top + 40), kClear);

  // ---- The message after "Save goals" into the mission directory ----
  for (const char* p : {"data", "data\\scenarios", "data\\scenarios\\demo", "data\\scenarios\\demo\\m1"})
    pfs::MakeDir(p);
  ASSERT_STREQ(RunEditorSaveButton(7), "Goals saved!");
  GuiWidget* message = theGuiManager().FrontWindow();
  Picture shown = Shoot(screen, "message");
  const GuiRect m = message->ScreenRect();
  // Centred on the screen, at least 148 pixels wide, its text and "OK" light.
  EXPECT_LE(std::abs((m.left + m.right) / 2 - kW / 2), 1);
  EXPECT_GE(m.right - m.left + 1, 148);
  EXPECT_GT(shown.Light(m), 40);
  EXPECT_NE(shown.At((m.left + m.right) / 2, m.top + 4), kClear);
  // The text keeps clear of "OK": the frame's share of the box is added to it.
  ASSERT_EQ(message->GetChildCount(), 2);
  EXPECT_LT(message->GetChild(0)->ScreenRect().bottom, message->GetChild(1)->ScreenRect().top);
  theGuiManager().RemoveWindow(message, 1);
}

}  // namespace
