/*
 * Draws the weather window: the time of day, the present weather with wind and tidal power, and up
 * to three forecast rows. Draw reads the game state and the map environment afresh each time and
 * keeps nothing between calls. The static helpers turn raw values into a clock time, texture
 * co-ordinates or a text key, and cope with values out of range, since these can come from save
 * files. Text is built in one buffer, and each line is printed before the next overwrites it.
 */
#include "gui/GuiForecast.h"

#include <cmath>
#include <cstdio>

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "platform/d3d7/D3d7.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/MapEnvironment.h"
#include "scenario/GameStateStruct.h"
#include "services/NumberUtils.h"
#include "services/TextDatabase.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
// Counter-clockwise from east in steps of 45 degrees; WindDirectionKey indexes it by octant, so
// the order matters.
constexpr const char* kWindKeys[8] = {"wd_east", "wd_north_east", "wd_north",      "wd_north_west",
                                      "wd_west", "wd_south_west", "wd_south",      "wd_south_east"};
constexpr const char* kKindKeys[4] = {"wd_sunny", "wd_cloudy", "wd_rainy", "wd_snowy"};

const char* Text(const char* key) { return theTextDatabase().GetText(key); }

// The icon of a kind, added onto what lies below; an unknown kind has no icon.
void DrawKindIcon(TextureSlot sheet, int kind, int left, int top, int right, int bottom) {
  float u0, u1, v0, v1;
  // Leaves before the blend state is touched, so an unknown kind changes nothing.
  if (!GuiForecast::KindTexCoords(kind, &u0, &u1, &v0, &v1)) return;
  using namespace d3d7;
  crSetRenderState(rs::SrcBlend, blend::One);
  crSetRenderState(rs::DestBlend, blend::One);
  crTBind(sheet, 0);
  DrawGuiQuad(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
              static_cast<float>(bottom), 0xFFFFFFFFu, u0, v0, u1, v1);
  // Back to ordinary alpha blending, which the text and icons after this one expect; left
  // additive, they would only brighten the background.
  crSetRenderState(rs::SrcBlend, blend::SrcAlpha);
  crSetRenderState(rs::DestBlend, blend::InvSrcAlpha);
}

}  // namespace

GuiForecast::GuiForecast() {
  SetStyle(3);
  LoadGraphics();
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  rect.left = (w - kWidth) / 2;
  rect.top = (h - kHeight) / 2;
  rect.right = rect.left + kWidth;
  rect.bottom = rect.top + kHeight;
}

void GuiForecast::LoadGraphics() {
  const char* skin = theGuiManager().GetSkinDir();
  background = LoadGuiTexture(skin, "forecast1", 1);
  icons = LoadGuiTexture(skin, "forecast2", 1);
  frame = LoadGuiTexture(skin, "gamemap", 1);
}

// Scales the game's day to 86400 seconds: 150 seconds into a day of 600 is a quarter, 21600, and
// gives 6:00.
void GuiForecast::TimeOfDay(float seconds, float dayLength, int* hours, int* minutes) {
  // A day without length has no clock; it stays at midnight instead of dividing by zero.
  // The clock comes from mission and save files: reduced to one day before it becomes an int.
  const double scaled = dayLength > 0.0f ? static_cast<double>(seconds) / dayLength * 86400.0 : 0.0;
  // Infinity and NaN give midnight. The remainder keeps the sign, so a quarter day before zero is
  // -21600 and the next line makes it 64800, which is 18:00.
  double day = std::isfinite(scaled) ? std::fmod(std::trunc(scaled), 86400.0) : 0.0;
  if (day < 0.0) day += 86400.0;
  const int s = static_cast<int>(day);
  *hours = s / 3600;
  *minutes = (s % 3600) / 60;
}

bool GuiForecast::KindTexCoords(int kind, float* u0, float* u1, float* v0, float* v1) {
  // The sheet holds four icons in quarters. Bit 0 of the kind picks the right half and bit 1 the
  // upper one: kind 1 is at the bottom right, kind 2 at the top left.
  if (kind < 0 || kind > 3) return false;
  *u0 = (kind & 1) ? 0.5f : 0.0f;
  *u1 = *u0 + 0.5f;
  *v0 = (kind & 2) ? 0.0f : 0.5f;
  *v1 = *v0 + 0.5f;
  return true;
}

const char* GuiForecast::WindDirectionKey(float direction) {
  // The direction is a weather key's raw bits (save or peer): any value, NaN included.
  const int octant = TruncWrap(direction * 8.0f / kTwoPi + 0.45f) & 7;
  return kWindKeys[octant];
}

// Null for an unknown kind, so callers test the key before they look up its text.
const char* GuiForecast::KindKey(int kind) { return kind >= 0 && kind < 4 ? kKindKeys[kind] : nullptr; }

int GuiForecast::Draw(const GuiPoint*) {
  if (!IsShown()) return 0;
  const int left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  const GameStateStruct& gs = theGameStateStruct();
  const MapEnvironment& env = theMapEnvironment();
  SetGuiLinearFilter(true);

  crTBind(background, 0);
  // The background stays 8 pixels inside the rectangle, leaving the border to the frame, and
  // repeats every 64 pixels instead of stretching.
  DrawGuiQuad(static_cast<float>(left + 8), static_cast<float>(top + 8), static_cast<float>(right - 8),
              static_cast<float>(bottom - 8), 0xFFFFFFFFu, 0.0f, 0.0f, (right - left - 16) / 64.0f,
              (bottom - top - 16) / 64.0f);
  GuiDrawGamemapFrame(frame, left, top, right, bottom);

  char line[256];
  int hours = 0, minutes = 0;
  TimeOfDay(env.time_of_day, env.day_length, &hours, &minutes);
  std::snprintf(line, sizeof line, "Time %02d:%02d", hours, minutes);
  crFontSelect(0);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  crFontSetColor(0x80FFFFFFu);
  crFontPrint(left + 24, top + 8 + (32 - GuiTextHeight(line)) / 2, line, -1);

  const WeatherKey* now = gs.get_weather_key();
  DrawKindIcon(icons, now->type, left + 16, top + 40, left + 80, top + 104);
  const char* kindName = KindKey(now->type) ? Text(KindKey(now->type)) : "";
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  crFontSetColor(0xFFFFFFFFu);
  crFontSetShadow(0xFF000000u, 1, 1);
  std::snprintf(line, sizeof line, "%s  %3.1f%s", kindName, now->temperature, Text("wd_degree_of_celsia"));
  // Measured with the font just selected; this one height spaces all three lines of the present
  // weather.
  const int h = GuiTextHeight(line);
  const int y0 = top + 40 + (32 - h) / 2, x = left + 88;
  crFontPrintShadow(x, y0, line, -1);
  std::snprintf(line, sizeof line, "%s   %3.1f%s", Text(WindDirectionKey(now->windDirection)), now->windStrength,
                Text("wd_meter_per_second"));
  crFontPrintShadow(x, y0 + h, line, -1);
  std::snprintf(line, sizeof line, "%s %d%%", Text("wd_tidal_power"), TruncToInt(100.0f * env.moon_brightness));
  crFontPrintShadow(x, y0 + 2 * h, line, -1);

  // Rows start at record 1 and stop before key_count: with 3 keys only two rows appear, at top +
  // 104 and top + 136.
  for (int r = 1; r <= 3 && r < gs.key_count; ++r) {
    const WeatherKey* record = gs.get_forecast(r);
    // The row also needs the key before it for its time, so a keys list shorter than key_count
    // ends the loop.
    if (!record || static_cast<size_t>(r) >= gs.keys.size()) break;
    const int y = top + 104 + 32 * (r - 1);
    // Adds the part of the day at which the clock starts. With a day of 600, a day_start of 0.25
    // and a startTime of 900, t is 1050; taking off one whole day leaves 450, shown as 18:00.
    float t = env.day_length * env.day_start + gs.keys[static_cast<size_t>(r - 1)].startTime;
    if (env.day_length > 0.0f) t -= std::trunc(t / env.day_length) * env.day_length;
    TimeOfDay(t, env.day_length, &hours, &minutes);
    DrawKindIcon(icons, record->type, left + 16, y, left + 48, y + 32);
    std::snprintf(line, sizeof line, "%02d:%02d %s %3.1f%s %3.1f%s", hours, minutes,
                  KindKey(record->type) ? Text(KindKey(record->type)) : "", record->temperature,
                  Text("wd_degree_of_celsia"), record->windStrength, Text("wd_meter_per_second"));
    crFontPrintShadow(left + 56, y + (32 - GuiTextHeight(line)) / 2, line, -1);
  }

  // The filter and the bound texture are shared drawing state, so both are reset before the next
  // widget draws.
  SetGuiLinearFilter(false);
  crTBind(-1, 0);
  return 1;
}
