#pragma once
// The sky of the grid: clouds drifting over a dome, the hemisphere coloured by weather and sun,
// stars, sun, moons and the horizon haze.
#include <cstdint>

#include "render/CrFrame.h"
#include "services/Vec3.h"

class ConstAnim;

struct SkyCloud {
  float x = 0.0f, z = 0.0f;  // over the centre of the dome
  float speed = 0.0f;        // drifts at 1 + speed times the drift
  float size = 0.0f;         // edge length
  float angle = 0.0f;
  uint8_t fade = 255;
  uint8_t variant = 0;
};

struct GridSky {
  static constexpr int kTopMax = 48;
  static constexpr int kDarkMax = 32;

  TextureSlot rain_texture = -1, snow_texture = -1;
  ConstAnim* hemisphere = nullptr;
  ConstAnim* moons[2] = {nullptr, nullptr};
  TextureSlot top_textures[4] = {-1, -1, -1, -1};
  TextureSlot dark_textures[4] = {-1, -1, -1, -1};
  float sun_cover = 0.0f;
  float drift[2] = {0.0f, 0.0f};
  float last_cloud_time = 0.0f;
  SkyCloud top[kTopMax];
  int top_active = 0, top_target = 0, top_max = kTopMax;
  SkyCloud dark[kDarkMax];
  int dark_active = 0, dark_target = 0, dark_max = kDarkMax;
  uint8_t reset = 1;
};

// f x sunward + (1 - f) x away with f = (dot(sun_dir, direction) + 1) / 2; 0x00RRGGBB.
uint32_t SkyColourForDirection(const Vec3* direction, const float sunward[3], const float away[3]);
// The grey of a direction under the sun.
uint32_t SkyGreyForDirection(const Vec3* normal);
// The height of the cloud dome over (x, z).
float SkyDomeHeight(float x, float z);
// The sunward and away colours of a weather kind (0..255 per channel).
void SkyWeatherColours(int kind, float sunward[3], float away[3]);
// The 300 stars: position and size factor, made once per program run.
struct SkyStar {
  Vec3 position;
  float size;
};
const SkyStar* SkyStars();
constexpr int kSkyStars = 300;
