// The statistics screen of the end of a game.
#include "screens/StatisticsScreen.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "net/GameServer.h"
#include "screens/ScreenServices.h"
#include "render/ConstAnim.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/cr.h"
#include "scenario/EndOfGame.h"
#include "screens/LayoutResources.h"
#include "screens/MenuBackground.h"
#include "screens/ScreenServices.h"
#include "services/TextDatabase.h"

using namespace d3d7;

namespace {
// True from the start, so the first frame sets the scene's start time even without a call of
// RestartStatisticsScene.
bool theStatsRestart = true;
float theStatsSceneStart = 0.0f;

constexpr const char* kSectionKeys[3] = {"st_cap_built", "st_cap_destroyed", "st_cap_resources"};
constexpr const char* kColumnKeys[3][6] = {
    {"st_light", "st_heavy", "st_air", "st_water", "st_buildings", "st_static"},
    {"st_light", "st_heavy", "st_air", "st_water", "st_buildings", "st_static"},
    {"st_aldinium", "st_energy", "st_highsteel", "st_iron", "st_steel", "st_water"}};
// The record keeps iron, steel, high steel, aldinium, energy, water; the columns are alphabetical.
constexpr int kResourceOfColumn[6] = {3, 4, 2, 0, 1, 5};

const char* Text(const char* key) { return theTextDatabase().GetText(key); }

// Depends on the font and scale selected at the call, so it has to be asked after they are set.
float LineHeight() { return crFontTextHeight("X"); }

// crFillRect takes left, right, top, bottom, not corner pairs; both helpers draw lines one pixel
// thick.
void HLine(float l, float r, float y, uint32_t c) { crFillRect(l, r, y, y + 1.0f, c); }
void VLine(float x, float t, float b, uint32_t c) { crFillRect(x, x + 1.0f, t, b, c); }
}  // namespace

// Only sets the flag; the start time is taken by the next DrawStatisticsScreen.
void RestartStatisticsScene() { theStatsRestart = true; }

// Rows start below the header's height even without a caption, which keeps the name table level
// with the value columns beside it. With y 100, a header of 20 and eight rows of 20, the rows span
// 120 to 280. The caller's cr2DDepth is restored at the end; the bound texture isn't.
void DrawStatTable(int x, int y, int width, int rowHeight, int headerHeight, int rowCount, const char* caption,
                   const char* const* rows) {
  crTBind(-1, 0);
  const float savedDepth = cr2DDepth;
  cr2DDepth = 0.5f;
  const int h = static_cast<int>(std::lround(LineHeight()));
  const float l = static_cast<float>(x), r = static_cast<float>(x + width);
  const int rowsTop = y + headerHeight, bottom = rowsTop + rowHeight * rowCount;
  crFillRect(l, r, static_cast<float>(caption ? y : rowsTop), static_cast<float>(bottom), 0x80000000u);
  if (caption) {
    // Left edge up, top edge, right edge down: the rows' outline closes it below.
    VLine(l, static_cast<float>(y), static_cast<float>(rowsTop), 0xFF00FF00u);
    HLine(l, r, static_cast<float>(y), 0xFF00FF00u);
    VLine(r - 1.0f, static_cast<float>(y), static_cast<float>(rowsTop), 0xFF00FF00u);
    crFontPrint(x + h / 2, y + (headerHeight - h) / 2, caption, -1);
    crTBind(-1, 0);  // the text left its glyph page bound
  }
  HLine(l, r, static_cast<float>(rowsTop), 0xFF00FF00u);
  HLine(l, r, static_cast<float>(bottom - 1), 0xFF00FF00u);
  VLine(l, static_cast<float>(rowsTop), static_cast<float>(bottom), 0xFF00FF00u);
  VLine(r - 1.0f, static_cast<float>(rowsTop), static_cast<float>(bottom), 0xFF00FF00u);
  // Starts at 1 since the outline already draws the top of row 0; the inset of one pixel keeps
  // these fainter lines off the side edges.
  for (int i = 1; i < rowCount; ++i) HLine(l + 1.0f, r - 1.0f, static_cast<float>(rowsTop + rowHeight * i), 0x6000FF00u);
  for (int i = 0; i < rowCount; ++i)
    if (rows && rows[i] && rows[i][0])
      crFontPrint(x + h / 2, rowsTop + rowHeight * i + (rowHeight - h) / 2, rows[i], -1);
  cr2DDepth = savedDepth;
}

// Fills each name and value of the section, so one StatSection can be reused for the next. Texts
// carry their colour as a prefix in braces: green for the local alliance, red for others and for
// places without a record. Long names are cut to fit the 64 bytes, prefix included.
void BuildStatSection(int section, StatSection* out) {
  GameServer& gs = theGameServer();
  PlayerTable& players = thePlayerTable();
  const int ownAlliance = players.LocalAlliance();
  for (int p = 0; p < 8; ++p) {
    const GameServer::PlayerStatistics* st = gs.GetPlayerStatistics(p);
    const PlayerRecord* rec = players.get(p);
    const char* colour = rec && rec->alliance == ownAlliance ? "{00ff00}" : "{ff0000}";
    char* name = out->names[p];
    const size_t n = sizeof out->names[p];
    // A place without statistics plays no part in this game (a place set to "Not used", or an
    // empty one): it is left out in every section, whatever name its record still holds.
    if (!st) {
      std::snprintf(name, n, "-");
    } else if (section == 0) {
      // Slots count from 0 but are shown from 1: a computer player in slot 2 gets the number 3. In
      // the other sections the number stands in only where the record has no name.
      if (gs.IsComputerPlayer(p)) std::snprintf(name, n, "%s%s%d", colour, Text("st_player"), p + 1);
      else std::snprintf(name, n, "%s%s", colour, rec ? rec->name.c_str() : "");
    } else if (rec && !rec->name.empty()) {
      std::snprintf(name, n, "%s%s", colour, rec->name.c_str());
    } else {
      std::snprintf(name, n, "%s%s%d", colour, Text("st_player"), p + 1);
    }
    for (int c = 0; c < 6; ++c) {
      char* v = out->values[c][p];
      if (!st) {
        v[0] = '\0';
        continue;
      }
      // Unit counts are read in column order, resources through the table: column 0, aldinium,
      // reads resources[3].
      const int32_t value = section == 0   ? st->created[c]
                            : section == 1 ? st->destroyed[c]
                                           : st->resources[kResourceOfColumn[c]];
      // The prefix takes 8 characters and an int32_t at most 11, so with the terminator 20 of the
      // 24 bytes are enough.
      std::snprintf(v, sizeof out->values[c][p], "{aaaa00}%d", value);
    }
  }
}

void DrawStatisticsScreen() {
  FrameClock& clk = theFrameClock();
  if (theStatsRestart) {
    theStatsRestart = false;
    theStatsSceneStart = clk.realTime;
  }
  crSetClearColor(0);
  // Only a negative result skips the frame; none is open then, so none is ended.
  if (crBeginFrame() < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return;
  }
  crSetRenderMode(0);
  crSetRenderState(rs::ZEnable, 0);
  crSetRenderState(rs::ZWriteEnable, 1);
  crSetTextureStageState(0, tss::AddressU, address::Wrap);
  crSetTextureStageState(0, tss::AddressV, address::Wrap);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Point);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Point);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::Point);
  const ConstAnim* scene = theLayouts().statisticsScene;
  if (scene) DrawLayoutScene(scene, SceneFrame(clk.realTime - theStatsSceneStart, scene->frame_count(), 120));

  crBegin2D();
  (void)theGameServer().ListSessionPlayers();
  int w = 0, h = 0;
  crGetScreenSize(&w, &h);
  const float sx = static_cast<float>(w) / 800.0f, sy = static_cast<float>(h) / 600.0f;
  crFontSelect(0);
  crFontSetColor(0xFFFFFFFFu);
  crFontSetScale(sx, sy, 0.0f);
  // The layout unit, cut to a whole number: 4 at a height of 600. The tables are 160 units wide,
  // 40 for the names and six columns of 20, so at 800 x 600 they take 640 pixels and x0 is 80.
  const int u = h / 144;
  // Measured at the title's scale, before the footer's smaller one is set.
  const int r = static_cast<int>(std::lround(LineHeight()));
  crSetRenderMode(3);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::Linear);

  const char* title = EndOfGameText().c_str();
  crFontPrint((w - static_cast<int>(crFontTextWidth(title))) / 2, 3 * u, title, -1);
  crFontSetScale(0.8f * sx, 0.8f * sy, 0.0f);
  const char* bottom = Text("st_bottom");
  crFontPrint((w - static_cast<int>(crFontTextWidth(bottom))) / 2, h - 2 * u - static_cast<int>(LineHeight()),
              bottom, -1);

  const int x0 = (w - 160 * u) / 2;
  int yc = 3 * u + r + 4 * u;
  StatSection s;
  for (int section = 0; section < 3; ++section) {
    BuildStatSection(section, &s);
    crFontSelect(0);
    crFontSetColor(0xFFFFFFFFu);
    crFontSetScale(0.75f * sx, 0.75f * sy, 0.0f);
    crFontPrint(x0, yc, Text(kSectionKeys[section]), -1);
    // Three units for the heading, then a table of 36 (a header of 4 and eight rows of 4) and a
    // gap of 4: a section takes 43 units, 172 pixels at a height of 600.
    const int top = yc + 3 * u;
    crFontSelect(3);
    crFontSetColor(0xFFFFFFFFu);
    crFontSetScale(sx, sy, 0.0f);
    const char* names[8];
    for (int p = 0; p < 8; ++p) names[p] = s.names[p];
    DrawStatTable(x0, top, 40 * u, 4 * u, 4 * u, 8, nullptr, names);
    for (int c = 0; c < 6; ++c) {
      const char* values[8];
      for (int p = 0; p < 8; ++p) values[p] = s.values[c][p];
      DrawStatTable(x0 + 40 * u + 20 * u * c, top, 20 * u, 4 * u, 4 * u, 8, Text(kColumnKeys[section][c]), values);
    }
    yc = top + 40 * u;
  }
  crEnd2D();
  // Drawn after the tables but inside the same frame, so the windows lie on top of them.
  GuiManager& gui = theGuiManager();
  gui.UpdateWorldCursor();
  gui.Draw();
  crEndFrame(true);
  crLockScreen();
  crUnlockScreen();
}
