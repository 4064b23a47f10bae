/*
 * Counts a duration down in ticks and draws it as minutes and seconds from skin sprites. Draw
 * calls Update first, so a shown timer advances by being drawn, while a hidden one needs separate
 * Update calls. Whether it runs is held in elapsed: kStopped means stopped, a lower value is the
 * time used so far.
 */
#include "gui/GuiTurnTimer.h"

#include <algorithm>

#include "platform/app/App.h"
#include "core/GameState.h"
#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "net/GameServer.h"
#include "render/CrFrame.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "screens/CameraFXClass.h"

GuiTurnTimer::GuiTurnTimer(const GuiRect& rect) : GuiWidget(rect) {
  SetStyle(3);
  const char* skin = theGuiManager().GetSkinDir();
  numbers.Load(skin, "numbers.def");
  // A sprite's dx picks its slot: 20000 to 20009 are the digits, 20011 the separator. glyphs
  // points into numbers, so loading numbers again means refilling it.
  for (const LayoutSprite& s : numbers.Sprites())
    if (s.dx >= 20000 && s.dx < 20000 + kGlyphs) glyphs[s.dx - 20000] = &s;
  normalLayout.Load(skin, "timer_normal.def");
  highlightLayout.Load(skin, "timer_highlight.def");
}

GuiTurnTimer::~GuiTurnTimer() = default;

void GuiTurnTimer::Start(int seconds) {
  startTick = papp::GetTicks();
  elapsed = 0;
  duration = static_cast<uint32_t>(seconds < 0 ? 0 : seconds) * 1000u;
}

int GuiTurnTimer::GetRemainingSeconds() const {
  if (IsStopped() || elapsed >= duration) return 0;
  return static_cast<int>((duration - elapsed) / 1000u);
}

void GuiTurnTimer::Update() {
  if (IsStopped()) return;
  const uint64_t now = papp::GetTicks();
  const bool held = BriefingPlayer::IsActive() || theGameStateStruct().paused || CameraFXClass::IsActive();
  // While frozen the start moves along with the clock: at tick 50000 with 8000 elapsed it becomes
  // 42000, so the count resumes at 8000. In a network game only GS_NetworkSave freezes it.
  const bool frozen = (held && !theGameServer().NetworkGameActive) || theGameState == GS_NetworkSave;
  if (frozen)
    startTick = now - elapsed;
  else
    elapsed = static_cast<uint32_t>(std::min<uint64_t>(now - startTick, kStopped - 1));
  if (elapsed >= duration) {
    elapsed = kStopped;
    // The callback may start the timer again; that new countdown stands.
    if (callback) callback(this, callbackData);
  }
}

int GuiTurnTimer::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  Update();
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  (active ? highlightLayout : normalLayout).Draw(nullptr, 0xFFFFFFFF, rect.left + ox, rect.top + oy);
  if (IsStopped()) return 1;
  const uint32_t colour = theHudColors()[active ? kTimerColorActive : kTimerColorPassive];
  const int s = GetRemainingSeconds(), m = s / 60, r = s % 60;
  // 125 seconds give 0 2, separator, 0 5; minutes wrap at 100.
  const int chars[5] = {(m / 10) % 10, m % 10, kSeparator, r / 10, r % 10};
  int x = rect.left + ox + 3 + Metric(0);
  const int top = rect.top + oy;
  for (int c : chars) {
    const LayoutSprite* g = glyphs[c];
    if (!g) continue;
    const int w = g->x1 - g->x0, h = g->y1 - g->y0;
    const float tw = static_cast<float>(GuiTextureWidth(g->texture));
    const float th = static_cast<float>(GuiTextureHeight(g->texture));
    // The separator shows on odd seconds only but keeps its width, so the digits stay put.
    if (c != kSeparator || (r & 1)) {
      if (tw > 0 && th > 0) {
        crTBind(g->texture, 0);
        DrawGuiQuad(static_cast<float>(x), static_cast<float>(top), static_cast<float>(x + w),
                    static_cast<float>(top + h), colour, g->x0 / tw, g->y0 / th, g->x1 / tw, g->y1 / th);
      }
    }
    x += w;
  }
  crTBind(-1, 0);
  return 1;
}
