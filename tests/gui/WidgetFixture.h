#pragma once
// The manager fixture with the demo fonts loaded (slots 0 and 3), so that text widths and line
// heights are those the player sees, and helpers that drive the mouse and the keyboard.
#include <gtest/gtest.h>

#include "gui/GuiTestFixture.h"
#include "render/CrFont.h"
#include "screens/GameView.h"
#include "support/DemoDevice.h"

namespace guitest {

// A callback that counts its calls in the int its data points at.
inline int CountCall(GuiWidget*, void* data) {
  ++*static_cast<int*>(data);
  return 1;
}

struct WidgetFixture : GuiFixture {
  void SetUp() override {
    GuiFixture::SetUp();
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    ASSERT_TRUE(LoadDemoFonts());
  }
  void TearDown() override {
    SetClockOverride(-1.0f, -1.0f);
    theGuiManager().RemoveAllWindows();
    crFontFreeAll();
    GuiFixture::TearDown();
  }
  static void MouseTo(int x, int y) { theGuiManager().SetMousePos(x, y); }
  static void Press(int x, int y, int button = 0) {
    MouseTo(x, y);
    theGuiManager().OnMouseButton(button, 1);
  }
  static void Release(int x, int y, int button = 0) {
    MouseTo(x, y);
    theGuiManager().OnMouseButton(button, 0);
  }
  static void Click(int x, int y, int button = 0) {
    Press(x, y, button);
    Release(x, y, button);
  }
  static void Type(const char* text) {
    for (const char* c = text; *c; ++c) theGuiManager().OnChar(static_cast<unsigned char>(*c));
  }
};

}  // namespace guitest
