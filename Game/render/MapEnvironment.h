#pragma once
// The map's light and sky settings and the light of the moment: the game clock turned into a
// time of day, a sun direction and colours, shadow strength, moons and light tables.
#include <cstdint>

#include "render/CrFrame.h"
#include "services/Matrix4.h"
#include "services/Vec3.h"

struct CloudLayer {
  TextureSlot texture;
  float height;  // the sort key
  float a, b, c, d, e;
};

struct MapEnvironment {
  static constexpr int kMaxLayers = 32;

  TextureSlot sun_texture;
  TextureSlot sun_m_texture;
  TextureSlot sky_textures[6];
  CloudLayer cloud_layers[kMaxLayers];
  int32_t layer_order[kMaxLayers];
  int32_t layer_count;
  float surface_diffuse[3];
  float surface_ambient[3];
  float sun_color_sunset[3];
  float sun_color_sunrise[3];
  float sun_color_day[3];
  float day_length;
  float day_start;
  float sun_rot;
  float sun_shift;
  float sun_light_night[3];
  float sun_light_day[3];
  float sun_light_sunrise[3];
  float sun_light_sunset[3];
  float object_ambient_scale[2];  // night, day
  float night_ambient_delta;
  float times[4];  // sunrise begins, day begins, sunset begins, night begins
  float night_blue;
  uint8_t shadow_intensity[2];  // noon, edge
  int32_t shadow_fade_shift;
  float daylight;
  uint8_t shadow_now;
  float time_of_day;
  uint32_t sun_argb;
  float far_color[4][3];  // night, sunrise, day, sunset
  uint32_t far_rgb;
  float sun_light[3];
  Vec3 sun_dir;
  Vec3 shade_dir;
  float object_ambient;
  Vec3 moon_pos_a;
  Vec3 moon_pos_b;
  float moon_phase_a, moon_speed_a, moon_phase_b, moon_speed_b;
  float moon_distance, moon_offset_a, moon_offset_b;
  float moon_display[4];
  float moon_brightness;  // 0.2..1 by the first moon's height: also the tide factor
  Matrix4 sun_matrix;
  uint8_t light_table[256][3];
  uint8_t object_ambient_table[256];
  uint8_t night_ambient_table[256];

  void set_defaults();
  // The res loader's last steps: the four times and the night ramp from fractions of the day
  // into seconds, then the layer order.
  void times_to_seconds();
  void sort_layers();
  void update_daytime(float time);
};

// The one block, zero-filled at first use and never freed.
MapEnvironment& theMapEnvironment();
