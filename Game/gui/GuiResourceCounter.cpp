/*
 * Keeps a resource number, its trend and its glyph text in step, and feeds them from the local
 * player's stocks. UpdateResourceCounters passes each stock to SetValue, which compares it with
 * the value packed before, then stores value and trend together and rebuilds the text. Draw only
 * reads that result, so a changed stock shows after the next update.
 */
#include "gui/GuiResourceCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/PlayerTable.h"
#include "gui/GuiButton.h"
#include "gui/GuiServices.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"

// Indexed by the same i as the player's resources; UpdateResourceCounters compares with low only,
// so stock 4 counts as low below 4000.
const ResourceWarningLevel kResourceWarningLevels[6] = {{400, 440}, {400, 440},   {400, 440},
                                                        {200, 240}, {4000, 4400}, {200, 300}};

GuiResourceCounter::GuiResourceCounter() : GuiWidget(GuiRect{0, 0, 0, 0}) {
  SetStyle(3);
  SetValue(0, false);
}

GuiResourceCounter::~GuiResourceCounter() = default;

void GuiResourceCounter::SetValue(int value, bool low) {
  // Compared with the value as it was kept (20 bits), as the counter always did.
  const int shown = static_cast<int>(GetShownValue());
  // A falling trend survives an equal value and ends only on a rise: 500, 450, 450 stays falling,
  // then 460 is steady again.
  int trend = GetTrend();
  if (trend == kSteady)
    trend = value < shown ? (low ? kFallingLow : kFalling) : kSteady;
  else
    trend = value > shown ? kSteady : (low ? kFallingLow : kFalling);
  packed = ((static_cast<uint32_t>(value) & 0xFFFFFu) << 3) | static_cast<uint32_t>(trend);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  std::string t = "{g}{s0507}";
  char code[16];
  for (const char* c = digits; *c; ++c) {
    // Maps a character to its glyph number: '0' (48) gives 26, so 120 becomes {q27}{q28}{q26}, and
    // a minus sign gives 23.
    std::snprintf(code, sizeof code, "{q%d}", *c - 22);
    t += code;
  }
  t += "{p}";
  text = std::move(t);
}

int GuiResourceCounter::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const int l = rect.left + (offset ? offset->x : 0), t = rect.top + (offset ? offset->y : 0);
  const int h = rect.bottom - rect.top;
  float u0, u1, v0, v1;
  GetIconUV(id, &u0, &u1, &v0, &v1);
  crTBind(iconTexture, 0);
  DrawGuiQuad(static_cast<float>(l), static_cast<float>(t), static_cast<float>(l + h), static_cast<float>(t + h),
              0xFFFFFFFFu, u0, v0, u1 + 0.0001f, v1 + 0.0001f);
  crTBind(-1, 0);
  crFontSelect(1);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  // Three bits can hold up to 7 but the table has three colours, hence the bound.
  crFontSetColor(kTrendColours[GetTrend() < 3 ? GetTrend() : 0]);
  const float th = crFontTextHeight(text.c_str());
  crFontPrint(l + h + 2, t + static_cast<int>((static_cast<float>(h) - th) / 2.0f), text.c_str(), -1);
  return 1;
}

void UpdateResourceCounters() {
  HudWindows& hud = theHud();
  if (!hud.bottomBar) return;
  PlayerTable& players = thePlayerTable();
  PlayerRecord* p = players.get(players.local_player);
  if (!p) return;
  for (int i = 0; i < RES_COUNT; ++i) {
    GuiResourceCounter* c = hud.resourceCounters[i];
    const float stock = p->resources[i];
    if (c) {
      // A stock read from a broken save may be huge or not a number: shown within int range.
      const float shown = std::isfinite(stock) ? std::clamp(stock, -1.0e9f, 1.0e9f) : 0.0f;
      c->SetValue(static_cast<int>(shown), stock < kResourceWarningLevels[i].low);
      // Must follow SetValue, which sets the trend anew; a stock within 4 of capacity stays white.
      if (stock >= p->capacities[i] - 4.0f) c->ClearTrend();
    }
    // The HUD has always reset an overdrawn stock here, after showing it once.
    if (stock < 0.0f) p->resources[i] = 0.0f;
  }
}
