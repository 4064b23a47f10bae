/*
 * Measures the goal texts once, in the constructor, to fix the window's rectangle, then prints
 * them from the live goal list on each draw. Both passes must use the same fonts and the same
 * 4-pixel line gap, or the text no longer fits the rectangle. Font, scale and texture binding are
 * shared render state, so each step sets what it needs before it measures or prints.
 */
#include "gui/GuiGoalsWindow.h"

#include <algorithm>
#include <cstdio>

#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "services/GoalList.h"
#include "services/TextDatabase.h"

namespace {

constexpr int kHeadingFont = 0;
constexpr int kGoalFont = 4;
constexpr int kFrame = 8;

const char* Text(const char* key) { return theTextDatabase().GetText(key); }

const char* GoalText(const Goal* g) { return g && g->text ? Text(g->text) : ""; }

// Text is measured and printed in the current font and scale, so this must come before either; the
// scale is reset because other widgets leave their own behind.
void SelectFont(int slot) {
  crFontSelect(slot);
  crFontSetScale(1.0f, 1.0f, 0.0f);
}

std::string MissionLine() {
  return std::string(Text("mi_mission")) + ": " + GuiGoalsWindow::MissionName();
}

std::string TurnLine() {
  char turn[32];
  // The longest int takes 11 characters, so with the colon, the space and the terminator 14 of the
  // 32 bytes are used.
  std::snprintf(turn, sizeof turn, ": %d", theGameStateStruct().turnCounter);
  return std::string(Text("mi_turn")) + turn;
}

// A panel: the background tiled every 64 pixels over the rectangle and the skin's frame around
// the outside.
void Panel(TextureSlot background, TextureSlot frame, int l, int t, int r, int b) {
  // Texture coordinates above 1 repeat the tile, which needs wrap addressing: a panel 160 wide
  // gets u up to 2.5.
  GuiDrawQuadUV(l, t, r, b, background, 0xFFFFFFFF, 0.0f, 0.0f, float(r - l) / 64.0f, float(b - t) / 64.0f);
  GuiDrawGamemapFrame(frame, l - kFrame, t - kFrame, r + kFrame, b + kFrame);
}

void Print(int x, int y, const char* text, uint32_t argb) {
  crFontSetColor(argb);
  crFontPrintShadow(x, y, text, -1);
}

}  // namespace

std::string GuiGoalsWindow::MissionName() {
  const std::string& title = theMissionRes().title;
  if (!title.empty() && theTextDatabase().HasKey(title.c_str())) return Text(title.c_str());
  return theMissionLoader().currentMission;
}

GuiGoalsWindow::GuiGoalsWindow() {
  SelectFont(kHeadingFont);
  const int h0 = GuiTextHeight(Text("mis_goals"));
  int w = std::max({GuiTextWidth(Text("mis_goals")), GuiTextWidth(MissionLine().c_str()),
                    GuiTextWidth(TurnLine().c_str())});
  // Adds up the same heights Draw steps through: the heading, then each goal, with 4 pixels after
  // every one.
  int l = h0 + 4;
  SelectFont(kGoalFont);
  const GoalList& goals = theGoalList();
  for (int i = 0; i < goals.GetCount(); ++i) {
    const char* text = GoalText(goals.Get(i));
    w = std::max(w, GuiTextWidth(text));
    l += GuiTextHeight(text) + 4;
  }
  int sw = 0, sh = 0;
  GuiManager::ScreenSize(&sw, &sh);
  rect.left = (sw - w - 16) / 2;
  rect.top = sh / 8;
  // Goal texts start 20 pixels in, so the widest one keeps 8 pixels free on the right.
  rect.right = rect.left + w + 28;
  rect.bottom = rect.top + l + 12;
  goalMark_ = LoadGuiTexture("data\\layout", "GoalCircle", 1);
  LoadGraphics();
}

void GuiGoalsWindow::LoadGraphics() {
  const char* skin = theGuiManager().GetSkinDir();
  background_ = LoadGuiTexture(skin, "forecast1", 1);
  sheet_ = LoadGuiTexture(skin, "forecast2", 1);
  frame_ = LoadGuiTexture(skin, "gamemap", 1);
}

int GuiGoalsWindow::Draw(const GuiPoint*) {
  if (!IsShown()) return 0;
  crSetTextureStageState(0, d3d7::tss::MinFilter, d3d7::texfilter::Linear);
  crSetTextureStageState(0, d3d7::tss::MagFilter, d3d7::texfilter::Linear);
  crSetTextureStageState(0, d3d7::tss::MipFilter, d3d7::mipfilter::None);
  const int left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  Panel(background_, frame_, left, top, right, bottom);
  crTBind(-1, 0);
  crFontSetShadow(kShadowColour, 1, 1);

  SelectFont(kHeadingFont);
  const char* heading = Text("mis_goals");
  const int h0 = GuiTextHeight(heading);
  Print(left + (right - left - GuiTextWidth(heading)) / 2, top + 6, heading, kTextColour);

  int y = top + h0 + 14;
  SelectFont(kGoalFont);
  const GoalList& goals = theGoalList();
  for (int i = 0; i < goals.GetCount(); ++i) {
    const Goal* g = goals.Get(i);
    const char* text = GoalText(g);
    const uint32_t c = g && g->reached ? kReachedColour : kOpenColour;
    Print(left + 20, y, text, c);
    // The mark takes the goal's colour; its texture is unbound again before the next text is
    // printed.
    if (goalMark_ > 0) {
      GuiDrawQuad(left + 8, y + 2, left + 16, y + 10, goalMark_, c);
      crTBind(-1, 0);
    }
    y += GuiTextHeight(text) + 4;
  }

  // The info panel lies below the window's rectangle.
  SelectFont(kHeadingFont);
  // With an unchanged goal list y is now bottom - 2, so this panel starts 23 pixels below the
  // window, leaving room for both 8-pixel frames. Its height is two heading lines plus 8 pixels
  // above and below: for h0 = 12 it runs from y + 25 to y + 65.
  Panel(background_, frame_, left, y + 25, right, y + 2 * h0 + 41);
  crTBind(-1, 0);
  Print(left + 8, y + 33, MissionLine().c_str(), kTextColour);
  Print(left + 8, y + h0 + 33, TurnLine().c_str(), kTextColour);

  crSetTextureStageState(0, d3d7::tss::MinFilter, d3d7::texfilter::Point);
  crSetTextureStageState(0, d3d7::tss::MagFilter, d3d7::texfilter::Point);
  return 0;
}
