// The texts of the HUD in the program, in-process on m1 at 640 x 480 during the computer's turn:
// the mission's notice, the game and status messages, the key help and the tooltip of a hovered
// object each lie apart from the others, and the notification bar's entries show their icons. The
// picture goes to build/test-output/screens/hud_texts.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/EntityLookups.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiEdgeList.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiSidebar.h"
#include "gui/GuiServices.h"
#include "gui/MessageLines.h"
#include "objects/Entity.h"
#include "render/CrFont.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EventManager.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameFrame.h"
#include "screens/GameView.h"
#include "screens/SmallRoutines.h"
#include "services/TextDatabase.h"
#include "support/GameHarness.h"

namespace {

using testsupport::GameHarness;

struct Box {
  std::string what;
  int left, top, right, bottom;  // inclusive
  bool opaque = true;            // drawn at full strength (a message line may be fading)
};

bool Overlap(const Box& a, const Box& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

int TextWidth(int font, const char* text) {
  crFontSelect(font);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  return static_cast<int>(crFontTextWidth(text));
}
int TextHeight(int font, const char* text) {
  crFontSelect(font);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  return static_cast<int>(crFontTextHeight(text));
}

// The rows of the lines with text, where MessageLines::Draw prints them.
void AddRows(const MessageLines& lines, const char* what, std::vector<Box>* out) {
  for (const MessageLines::Row& r : lines.ShownRows()) {
    const bool opaque = (lines.ShownColour(r.slot, theFrameClock().gameTime) >> 24) >= 0xc0;
    out->push_back({std::string(what) + " \"" + lines.Line(r.slot).text + "\"", r.left, r.top, r.right - 1, r.bottom - 1, opaque});
  }
}

uint32_t At(const std::vector<uint32_t>& px, int w, int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }

bool Near(uint32_t p, uint32_t rgb, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((p >> shift) & 0xff) - int((rgb >> shift) & 0xff)) > tolerance) return false;
  return true;
}

// Pixels of the box that are near the colour.
int Count(const std::vector<uint32_t>& px, int w, int h, const Box& b, uint32_t rgb, int tolerance) {
  int n = 0;
  for (int y = std::max(b.top, 0); y <= std::min(b.bottom, h - 1); ++y)
    for (int x = std::max(b.left, 0); x <= std::min(b.right, w - 1); ++x) n += Near(At(px, w, x, y), rgb, tolerance);
  return n;
}

bool ComputersTurn() { return theGameStateStruct().TurnAlliance() != thePlayerTable().LocalAlliance(); }

TEST(HudTextsProgram, TheTopLeftTextsOfTheComputersTurnLieApart) {
  GameHarness game;
  START_GAME_OR_SKIP(game, 640, 480);
  const int W = game.width(), H = game.height();
  int x = 0, y = 0;
  ASSERT_TRUE(game.EnterDemoMission()) << game.Log();
  game.stepMs = 40;
  game.MouseTo(W / 2, H * 3 / 4);
  game.Passes(5);

  // Backspace ends the turn; the tutorial shows its next notice and the computer plays.
  ASSERT_TRUE(game.PassesUntil(20, [&] {
    if (!ComputersTurn()) game.Tap(14);
    return ComputersTurn();
  }));
  ASSERT_NE(theEventManager().GetMissionText(), nullptr) << "no notice after the first turn";
  // The tooltip of an object in the lower half of the screen.
  Entity* hovered = nullptr;
  for (int p = 0; p < thePlayerTable().count && !hovered; ++p)
    for (Entity* e = thePlayerTable().records[p].first_entity; e && !hovered; e = e->next) {
      std::string text;
      if (!e->tmpl || e->tmpl->kind != TEMPLATE_UNIT || !e->GetTooltipText(&text) || text.empty()) continue;
      if (!GameHarness::EntityBox(e, &x, &y) || y < H / 2 || y > H - 80 || x < 40 || x > W - 200) continue;
      game.MouseTo(x, y);
      game.Passes(2);
      if (thePickResults().HoverEntity) hovered = thePickResults().HoverEntity;
    }
  ASSERT_NE(hovered, nullptr) << "no unit to hover in the lower half";
  // The key help, a game message and a notification (with its status line).
  game.Tap(35);  // H
  ASSERT_NE(KeyHelpPopup(), nullptr);
  game.Key(29, true);
  game.Tap(67);  // Ctrl+F9: "Camera position saved"
  game.Key(29, false);
  ASSERT_NE(theHud().notifyBar, nullptr);
  theHud().notifyBar->AddNotification("Building under fire!", 5, nullptr, nullptr);
  game.Passes(2);
  ASSERT_TRUE(ComputersTurn()) << "the computer's turn ended before the picture";
  const std::vector<uint32_t> px = game.Picture("hud_texts.png");
  ASSERT_EQ(px.size(), size_t(W) * size_t(H));

  // Where the frame drew each text, from its own layout; none meets another, and the message lines
  // end above the command bar (the bottom of the screen while it is hidden).
  // (The tooltip follows the mouse: it is checked in the first layout only.)
  auto layout = [&](const char* when, bool withTooltip) {
    SCOPED_TRACE(when);
    std::vector<std::vector<Box>> parts;
    GuiTextPopup* help = KeyHelpPopup();
    if (help && help->IsShown() && theGuiManager().HasWindow(help)) parts.push_back({{"key help", help->rect.left + 8, help->rect.top + 8, help->rect.right - 8, help->rect.bottom - 8}});
    const TopLeftTexts top = StackTopLeftTexts();
    const char* notice = theEventManager().GetMissionText();
    EXPECT_NE(notice, nullptr);
    if (notice)
      parts.push_back({{"notice", 32, top.noticeTop, TextWidth(3, notice) + 47, theEventManager().MissionTextBottom(top.noticeTop) - 1}});
    EXPECT_EQ(top.pausedTop >= 0, theGameStateStruct().paused != 0);
    if (top.pausedTop >= 0) {
      const char* paused = theTextDatabase().GetText("i_gamepaused");
      const int pw = TextWidth(0, paused), px0 = (W - pw) / 2;
      parts.push_back({{"pause", px0, top.pausedTop, px0 + pw, top.pausedTop + TextHeight(0, paused)}});
    }
    parts.emplace_back();
    AddRows(theMessageLines(), "message", &parts.back());
    EXPECT_FALSE(parts.back().empty()) << "no game message is shown";
    parts.emplace_back();
    AddRows(theStatusMessageLines(), "status", &parts.back());
    EXPECT_FALSE(parts.back().empty()) << "no status message is shown";
    std::string tip;
    if (withTooltip) {
      EXPECT_TRUE(thePickResults().HoverEntity && thePickResults().HoverEntity->GetTooltipText(&tip));
      GuiRect box{};
      EXPECT_TRUE(LastHoverTooltipBox(&box)) << "no hover tooltip drawn";
      parts.push_back({{"tooltip", box.left, box.top, box.right, box.bottom}});
    }
    for (size_t a = 0; a < parts.size(); ++a)
      for (size_t b = a + 1; b < parts.size(); ++b)
        for (const Box& p : parts[a])
          for (const Box& q : parts[b])
            EXPECT_FALSE(Overlap(p, q)) << p.what << " (" << p.left << ", " << p.top << ", " << p.right << ", "
                                        << p.bottom << ") meets " << q.what << " (" << q.left << ", " << q.top << ", "
                                        << q.right << ", " << q.bottom << ")";
    GuiWidget* bar = theHud().bottomBar;
    const int limit = bar && bar->IsShown() ? bar->rect.top : H;
    for (const MessageLines* lines : {&theMessageLines(), &theStatusMessageLines()}) {
      std::vector<Box> rows;
      AddRows(*lines, "line", &rows);
      for (const Box& r : rows) EXPECT_LT(r.bottom, limit) << r.what << " reaches down to " << r.bottom;
    }
    return parts;
  };
  const std::vector<std::vector<Box>> parts = layout("the computer's turn", true);
  ASSERT_GE(parts.size(), 5u);

  // Each is drawn where its box says: the frames of the key help and the notice, bright letters in
  // every text row.
  const Box& helpBox = parts[0][0];
  EXPECT_GT(Count(px, W, H, {"", helpBox.left, helpBox.top - 1, helpBox.right, helpBox.top + 1}, 0xAAFFAA, 24), 20);
  const Box& noticeBox = parts[1][0];
  EXPECT_GT(Count(px, W, H, {"", noticeBox.left, noticeBox.top - 1, noticeBox.right, noticeBox.top + 1}, 0x6ABF6A, 24), 20);
  for (size_t i = 2; i < parts.size(); ++i)
    for (const Box& row : parts[i]) {
      if (!row.opaque) continue;
      int bright = 0;
      for (int yy = std::max(row.top, 0); yy <= std::min(row.bottom, H - 1); ++yy)
        for (int xx = std::max(row.left, 0); xx <= std::min(row.right, W - 1); ++xx) {
          const uint32_t p = At(px, W, xx, yy);
          bright += ((p >> 16) & 0xff) > 0xc0 && ((p >> 8) & 0xff) > 0xc0;
        }
      EXPECT_GT(bright, 5) << row.what << " is not drawn in its row";
    }

  // The notification's entry shows its icon, not a white square.
  GuiNotifyBar* bar = theHud().notifyBar;
  ASSERT_GT(bar->GetCount(), 0);
  const Box entry{"entry", bar->rect.left + 4, bar->rect.top + 220, bar->rect.left + 27, bar->rect.top + 243};
  const int area = (entry.right - entry.left + 1) * (entry.bottom - entry.top + 1);
  EXPECT_LT(Count(px, W, H, entry, 0xFFFFFF, 16), area / 2) << "the notification's entry is a white square";

  // Full message lines with the key help and the notice open: the oldest lines give way above the
  // command bar. Then the pause: "Game paused" below the notice, the lines below it.
  ASSERT_TRUE(KeyHelpPopup()->IsShown());
  for (int i = 0; i < 14; ++i) {
    theMessageLines().AddLine(("Message " + std::to_string(i)).c_str(), 60.0f, 2.0f, -1, false, false);
    theStatusMessageLines().AddLine(("Status " + std::to_string(i)).c_str(), 60.0f, 2.0f, -1, true, false);
  }
  game.Passes(2);
  game.Picture("hud_texts_full.png");
  layout("full message lines", false);
  EXPECT_GT(theStatusMessageLines().FirstShownSlot(), 0) << "the full lines all fit: no bound was tried";
  // Without the key help the notice takes the top, where "Game paused" has its own place.
  auto helpShown = [] { return KeyHelpPopup() && KeyHelpPopup()->IsShown() && theGuiManager().HasWindow(KeyHelpPopup()); };
  // Escape closes what is open one item at a time, the key help among them (and the notice, which
  // the mission's events would show again).
  const std::string notice = theEventManager().GetMissionText();
  ASSERT_TRUE(game.PassesUntil(4, [&] {
    if (helpShown()) game.Tap(1);
    return !helpShown();
  }));
  theEventManager().SetMissionText(notice.c_str());
  ASSERT_EQ(theGameState, GS_InGame);
  game.Tap(25);  // P
  ASSERT_NE(theGameStateStruct().paused, 0);
  game.Passes(2);
  const std::vector<uint32_t> pausedPx = game.Picture("hud_texts_paused.png");
  const std::vector<std::vector<Box>> pausedParts = layout("paused", false);
  for (const std::vector<Box>& part : pausedParts)
    if (part.size() == 1 && part[0].what == "pause") {
      int bright = 0;
      const Box& b = part[0];
      for (int yy = std::max(b.top, 0); yy <= std::min(b.bottom, H - 1); ++yy)
        for (int xx = std::max(b.left, 0); xx <= std::min(b.right, W - 1); ++xx) {
          const uint32_t p = At(pausedPx, W, xx, yy);
          bright += ((p >> 16) & 0xff) > 0xc0 && ((p >> 8) & 0xff) > 0xc0 && (p & 0xff) > 0xc0;
        }
      EXPECT_GT(bright, 20) << "\"Game paused\" is not drawn in its row";
    }
  game.Tap(25);
  EXPECT_EQ(game.Close(), 0);
}

// The lines move right of what lies at the left edge: the open panel of the headquarters with the
// placement warning among the lines, then the icons of the units beyond the left edge of the view;
// and a hover tooltip at the right edge stays on the screen. The pictures go to
// build/test-output/screens/hud_texts_panel.png, hud_texts_edge.png and hud_texts_right_edge.png.
TEST(HudTextsProgram, TheMessageLinesKeepOffThePanelAndTheIconsAtTheLeftEdge) {
  GameHarness game;
  START_GAME_OR_SKIP(game, 640, 480);
  const int W = game.width(), H = game.height();
  int x = 0, y = 0;
  ASSERT_TRUE(game.EnterDemoMission()) << game.Log();
  game.stepMs = 40;
  game.MouseTo(W / 2, H * 3 / 4);
  game.Passes(5);

  // The texts of a busy turn, the placement warning last, in the font the headquarters gives it.
  auto fill = [] {
    for (int i = 0; i < 11; ++i) {
      theMessageLines().AddLine(("Message " + std::to_string(i)).c_str(), 60.0f, 2.0f, -1, false, false);
      theStatusMessageLines().AddLine(("Status " + std::to_string(i)).c_str(), 60.0f, 2.0f, -1, true, false);
    }
    theMessageLines().AddLine(theTextDatabase().GetText("war_obstacle"), 60.0f, 2.0f, -1, true, false);
  };
  // Each row lies off the boxes and shows bright letters.
  auto check = [&](const std::vector<uint32_t>& px, const std::vector<Box>& keepOff) {
    std::vector<Box> rows;
    AddRows(theMessageLines(), "message", &rows);
    AddRows(theStatusMessageLines(), "status", &rows);
    EXPECT_GE(rows.size(), 18u);
    for (const Box& r : rows) {
      for (const Box& k : keepOff)
        EXPECT_FALSE(Overlap(r, k)) << r.what << " (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
                                    << ") meets " << k.what << " (" << k.left << ", " << k.top << ", " << k.right
                                    << ", " << k.bottom << ")";
      if (!r.opaque) continue;  // an older line may be fading out
      int bright = 0;
      for (int yy = std::max(r.top, 0); yy <= std::min(r.bottom, H - 1); ++yy)
        for (int xx = std::max(r.left, 0); xx <= std::min(r.right, W - 1); ++xx) {
          const uint32_t p = At(px, W, xx, yy);
          bright += ((p >> 16) & 0xff) > 0xc0 && ((p >> 8) & 0xff) > 0xc0;
        }
      EXPECT_GT(bright, 5) << r.what << " is not drawn in its row";
    }
  };

  // The headquarters' panel, open at the left from near the top of the screen to the command bar.
  Entity* hq = FindEconomyHQ(thePlayerTable().local_player);
  ASSERT_NE(hq, nullptr);
  SelectEntity(false, hq);
  ASSERT_TRUE(game.PassesUntil(20, [] { return theHud().objectPanel && theHud().objectPanel->IsShown(); }));
  fill();
  game.Passes(2);
  {
    const std::vector<uint32_t> px = game.Picture("hud_texts_panel.png");
    const GuiRect p = theHud().objectPanel->ScreenRect();
    std::vector<Box> keepOff{{"the panel", p.left, p.top, p.right, p.bottom}};
    // The tutorial's notice, with its frame.
    if (const char* notice = theEventManager().GetMissionText()) {
      const int top = StackTopLeftTexts().noticeTop;
      keepOff.push_back({"the notice", 31, top - 1, TextWidth(3, notice) + 48, theEventManager().MissionTextBottom(top)});
    }
    check(px, keepOff);
  }
  DeselectEntity();
  ASSERT_TRUE(game.PassesUntil(20, [] { return !theHud().objectPanel || !theHud().objectPanel->IsShown(); }));

  // Turned away from the base until own units lie beyond the left edge.
  GuiEdgeList* left = theHud().edgeLists[GuiEdgeList::kLeft];
  ASSERT_NE(left, nullptr);
  // The camera is held where it was turned: nothing glides it back meanwhile.
  float yaw = theGameView().yaw;
  auto hold = [&] {
    theGameView().StopCameraMotion();
    theCameraGlide().on = false;
    theGameView().yaw = yaw;
  };
  // Each turn is held for a few frames: the lists follow the camera a frame late.
  int held = 0;
  ASSERT_TRUE(game.PassesUntil(200, [&] {
    if (++held > 3) {
      if (left->GetCount() > 0) return true;
      yaw = std::fmod(yaw + 0.3f, 6.2831853f);
      held = 0;
    }
    hold();
    return false;
  })) << "no unit beyond the left edge";
  theMessageLines().Clear();
  theStatusMessageLines().Clear();
  fill();
  int passes = 0;
  ASSERT_TRUE(game.PassesUntil(20, [&] {
    hold();
    return ++passes > 2 && left->GetCount() > 0;
  }));
  {
    const std::vector<uint32_t> px = game.Picture("hud_texts_edge.png");
    std::vector<Box> icons;
    for (int i = 0; i < left->GetCount(); ++i) {
      const GuiRect r = left->GetEntry(i).button->ScreenRect();
      icons.push_back({"a unit's icon at the left edge", r.left, r.top, r.right, r.bottom});
    }
    ASSERT_FALSE(icons.empty());
    check(px, icons);
  }

  // At the right edge the hover tooltip goes to the pointer's left and stays on the screen.
  Entity* hovered = nullptr;
  for (int p = 0; p < thePlayerTable().count && !hovered; ++p)
    for (Entity* e = thePlayerTable().records[p].first_entity; e && !hovered; e = e->next) {
      std::string text;
      if (!e->GetTooltipText(&text) || text.empty() || !GameHarness::EntityBox(e, &x, &y)) continue;
      if (x < W - 120 || x > W - 8 || y < H / 4 || y > H - 80) continue;
      game.MouseTo(x, y);
      game.Passes(2);
      hold();
      if (thePickResults().HoverEntity) hovered = thePickResults().HoverEntity;
    }
  ASSERT_NE(hovered, nullptr) << "no unit or building to hover at the right edge";
  // The text names the object once: its description does not begin with the name again.
  {
    std::string text, plain;
    ASSERT_TRUE(hovered->GetTooltipText(&text));
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '{') {
        const size_t close = text.find('}', i);
        if (close != std::string::npos) {
          i = close;
          continue;
        }
      }
      plain += text[i];
    }
    const std::string first = plain.substr(0, plain.find('\n'));
    EXPECT_EQ(plain.find("\n" + first + "\n"), std::string::npos) << "the tooltip names it twice:\n" << text;
  }
  game.Passes(1);
  {
    const std::vector<uint32_t> px = game.Picture("hud_texts_right_edge.png");
    GuiRect box{};
    ASSERT_TRUE(LastHoverTooltipBox(&box));
    EXPECT_GE(box.left, 0);
    EXPECT_LT(box.right, W) << "the tooltip runs past the right edge";
    int bright = 0;
    for (int yy = std::max(box.top, 0); yy <= std::min(box.bottom, H - 1); ++yy)
      for (int xx = std::max(box.left, 0); xx <= std::min(box.right, W - 1); ++xx) {
        const uint32_t p = At(px, W, xx, yy);
        bright += ((p >> 16) & 0xff) > 0xe0 && ((p >> 8) & 0xff) > 0xe0 && (p & 0xff) > 0xe0;
      }
    EXPECT_GT(bright, 20) << "the tooltip is not drawn in its box";
  }
  EXPECT_EQ(game.Close(), 0);
}

// An icon of the left edge list lies in front of a unit or building of the view: with the pointer on
// the icon the world's hover tooltip is not drawn, since the pointer is on the HUD. The picture goes
// to build/test-output/screens/hud_icon_over_building.png.
TEST(HudTextsProgram, NoWorldTooltipWhileThePointerIsOnAnIconInFrontOfIt) {
  GameHarness game;
  START_GAME_OR_SKIP(game, 640, 480);
  ASSERT_TRUE(game.EnterDemoMission()) << game.Log();
  const int W = game.width(), H = game.height();
  game.MouseTo(W / 2, H * 3 / 4);
  game.Passes(5);
  GuiEdgeList* left = theHud().edgeLists[GuiEdgeList::kLeft];
  ASSERT_NE(left, nullptr);
  float yaw = theGameView().yaw;
  auto hold = [&] {
    theGameView().StopCameraMotion();
    theCameraGlide().on = false;
    theGameView().yaw = yaw;
  };
  // Turned until own units lie beyond the left edge and an object with a tooltip is in the view;
  // each turn is held for a few frames, as the lists follow the camera a frame late.
  int held = 0, ix = 0, iy = 0;
  auto objectInView = [&]() -> Entity* {
    for (int p = 0; p < thePlayerTable().count; ++p)
      for (Entity* e = thePlayerTable().records[p].first_entity; e; e = e->next) {
        std::string text;
        if (!GameHarness::EntityBox(e, &ix, &iy) || !e->GetTooltipText(&text) || text.empty()) continue;
        if (ix > 100 && ix < W - 100 && iy > 100 && iy < H - 140) return e;
      }
    return nullptr;
  };
  ASSERT_TRUE(game.PassesUntil(300, [&] {
    if (++held > 3) {
      if (left->GetCount() > 0 && left->GetEntry(0).button->IsShown() && objectInView()) return true;
      yaw = std::fmod(yaw + 0.3f, 6.2831853f);
      held = 0;
    }
    hold();
    return false;
  })) << "no unit beyond the left edge with an object in the view";
  // The list is laid over the object, its first icon on the object's middle.
  const GuiRect icon = left->GetEntry(0).button->ScreenRect();
  const int dx = ix - (icon.left + icon.right) / 2, dy = iy - (icon.top + icon.bottom) / 2;
  left->rect = GuiRect{left->rect.left + dx, left->rect.top + dy, left->rect.right + dx, left->rect.bottom + dy};
  game.MouseTo(ix, iy);
  int passes = 0;
  ASSERT_TRUE(game.PassesUntil(20, [&] {
    hold();
    return ++passes > 2;
  }));
  ASSERT_TRUE(theGuiManager().GetWindowUnderMouse() == left) << "the pointer is not on the icon list";
  ASSERT_NE(theGuiManager().GetHovered(), left) << "the pointer is between the icons";
  ASSERT_NE(thePickResults().HoverEntity, nullptr) << "nothing of the world behind the icon";
  std::string text;
  ASSERT_TRUE(thePickResults().HoverEntity->GetTooltipText(&text) && !text.empty());
  game.Picture("hud_icon_over_building.png");
  GuiRect box{};
  EXPECT_FALSE(LastHoverTooltipBox(&box)) << "the tooltip of the object behind the icon is drawn at (" << box.left
                                          << ", " << box.top << ")-(" << box.right << ", " << box.bottom << ")";
  // With the list out of the way the same pointer shows the object's tooltip.
  left->Show(false);
  theGuiManager().ResetHover();
  game.Passes(1);
  hold();
  game.Passes(1);
  EXPECT_TRUE(LastHoverTooltipBox(&box)) << "no tooltip of the object without the icon in front";
  EXPECT_EQ(game.Close(), 0);
}

}  // namespace
