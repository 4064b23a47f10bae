#pragma once
// The manager on the recording device (a 640 x 480 screen), emptied before and after each test,
// with widgets that log what reaches them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "gui/GuiTooltip.h"
#include "render/CrFont.h"
#include "render/CrFakeFixture.h"
#include "screens/ViewInput.h"

namespace guitest {

// The demo archive's menu font in slot 0 and normal font in slot 3, as the interface uses them.
inline ::testing::AssertionResult LoadDemoFonts() {
  crFontResetSlots();
  for (int slot : {0, 3}) {
    if (crFontCreate(slot, "data\\layout\\fonts", slot ? "normal" : "menufont", 5, 256) != 0)
      return ::testing::AssertionFailure() << "no demo font for slot " << slot;
    crFontSelect(slot);
    crFontPreload(32, 224);
  }
  return ::testing::AssertionSuccess();
}

// Logs every event as "name:event" and handles what it is told to.
struct Probe : GuiWidget {
  Probe(std::vector<std::string>* log, const char* name, GuiRect r) : GuiWidget(r), log(log), name(name) {}
  ~Probe() override { Log("gone"); }
  void Log(const std::string& what) {
    if (log) log->push_back(name + ":" + what);
  }
  int OnMouseButton(int button, int down, int x, int y) override {
    Log("button" + std::to_string(button) + std::to_string(down));
    lastX = x;
    lastY = y;
    return handleButton;
  }
  int OnMouseWheel(float) override {
    Log("wheel");
    return handleWheel;
  }
  int OnChar(int, int firstPass) override {
    Log("char" + std::to_string(firstPass));
    return firstPass == handleCharPass;
  }
  void OnMouseEnter() override { Log("enter"); }
  void OnMouseLeave() override { Log("leave"); }
  void OnTimer() override { Log("timer"); }
  int Draw(const GuiPoint* offset) override {
    Log("draw");
    return GuiWidget::Draw(offset);
  }

  std::vector<std::string>* log;
  std::string name;
  int handleButton = 0, handleWheel = 0, handleCharPass = -1;
  int lastX = -1000, lastY = -1000;
};

struct GuiFixture : crtest::CrFake {
  std::vector<std::string> log;
  // Each test starts at its own real time, past every window-timer tick of earlier tests.
  float t0 = 0.0f;

  void SetUp() override {
    OpenWithBuffer();
    static float base = 0.0f;
    base += 100.0f;
    t0 = base;
    SetTime(t0);
    GuiManager& gui = theGuiManager();
    gui.RemoveAllWindows();
    gui.suspended = false;
    gui.cursorShown = true;
    gui.tooltipHold = false;
    TooltipRefresh = false;
    theViewInput().helpMode = false;
    gui.SetMousePos(0, 0);
    gui.HideTooltip();
  }
  void TearDown() override {
    theGuiManager().RemoveAllWindows();
    theViewInput().helpMode = false;
    TooltipRefresh = true;
    crtest::CrFake::TearDown();
  }
  static void SetTime(float t) { theFrameClock().realTime = t; }
  Probe* Make(const char* name, GuiRect r, GuiWidget* parent = nullptr) {
    auto* p = new Probe(&log, name, r);
    if (parent)
      parent->AddChild(p);
    else
      theGuiManager().AddWindow(p);
    return p;
  }
  // The log since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
};

}  // namespace guitest
