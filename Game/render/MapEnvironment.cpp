/*
 * Turns the game clock into the light of the moment and stores it in one shared record, next to
 * the settings it is worked out from. set_defaults writes the four times and the night ramp as
 * fractions of a day; times_to_seconds must then run once, after day_length is final, because
 * update_daytime compares those times with seconds. update_daytime works its results out afresh
 * from the settings and the clock it is given, with nothing carried over from the call before.
 * Drawing code then reads the directions, the packed colours and the byte tables, which it indexes
 * by a colour channel.
 */
#include "render/MapEnvironment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "services/NumberUtils.h"
#include "services/Quat.h"

MapEnvironment& theMapEnvironment() {
  static MapEnvironment block;  // a plain record: zero-filled
  return block;
}

namespace {

constexpr float kPi = 3.14159265358979f;

void Set3(float* out, float a, float b, float c) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
}

void Lerp3(float* out, const float* x, const float* y, float w) {
  for (int c = 0; c < 3; ++c) out[c] = (1.0f - w) * x[c] + w * y[c];
}

float Lerp(float x, float y, float w) { return (1.0f - w) * x + w * y; }

// The unit direction of the x axis turned by angle a about z, then the path's tilt and turn.
Vec3 PathDirection(float a, float shift, float rot, Matrix4* matrix) {
  Vec3 zAxis = {0, 0, 1}, xAxis = {1, 0, 0}, yAxis = {0, 1, 0};
  Quat qz, qx, qy, zx, q;
  qz.FromAxisAngle(&zAxis, a);
  qx.FromAxisAngle(&xAxis, shift);
  qy.FromAxisAngle(&yAxis, rot);
  qz.Multiply(&qx, &zx);
  zx.Multiply(&qy, &q);
  Matrix4 m;
  q.ToMatrix(&m);
  Vec3 one = {1, 0, 0}, dir;
  Matrix4::TransformPoint(&m, &one, &dir);
  dir.Normalize();
  // Only the sun asks for the matrix; the shade direction and the moons pass null.
  if (matrix) *matrix = m;
  return dir;
}

// Cuts the fraction off instead of rounding: 0.5 x 255 = 127.5 becomes 127.
uint8_t Byte(float v) { return uint8_t(TruncToRange(v, 0, 255)); }

}  // namespace

// Touches settings only: the results keep their old values until update_daytime runs, and the
// cloud layer records stay as they are behind a count of 0.
void MapEnvironment::set_defaults() {
  sun_texture = -1;
  sun_m_texture = -1;
  for (TextureSlot& s : sky_textures) s = -1;
  layer_count = 0;
  Set3(surface_diffuse, 0.7f, 0.7f, 0.7f);
  Set3(surface_ambient, 0.24f, 0.24f, 0.24f);
  Set3(sun_color_sunset, 1.0f, 0.5f, 0.5f);
  Set3(sun_color_sunrise, 1.0f, 1.0f, 0.5f);
  Set3(sun_color_day, 1.0f, 1.0f, 1.0f);
  day_length = 12000.0f;
  // With these values clock zero falls at 0.25 x 12000 = 3000 s, halfway through the sunrise that
  // runs from 2400 to 3600 s.
  day_start = 0.25f;
  sun_rot = 0.0f;
  sun_shift = 0.125f;
  Set3(sun_light_night, 0.1f, 0.1f, 0.1f);
  Set3(sun_light_day, 1.0f, 1.0f, 1.0f);
  Set3(sun_light_sunrise, 1.0f, 1.0f, 0.0f);
  Set3(sun_light_sunset, 1.0f, 0.66f, 0.0f);
  object_ambient_scale[0] = 1.0f;
  object_ambient_scale[1] = 1.0f;
  night_ambient_delta = 0.1f;
  times[0] = 0.2f;
  times[1] = 0.3f;
  times[2] = 0.7f;
  times[3] = 0.8f;
  night_blue = 0.5f;
  shadow_intensity[0] = 140;
  shadow_intensity[1] = 100;
  shadow_fade_shift = 7;
  Set3(far_color[0], 2 / 255.0f, 19 / 255.0f, 33 / 255.0f);
  Set3(far_color[1], 255 / 255.0f, 177 / 255.0f, 0 / 255.0f);
  Set3(far_color[2], 185 / 255.0f, 204 / 255.0f, 218 / 255.0f);
  Set3(far_color[3], 205 / 255.0f, 99 / 255.0f, 0 / 255.0f);
  moon_phase_a = 0.0f;
  moon_speed_a = 0.005f;
  moon_phase_b = 0.0f;
  moon_speed_b = 0.04f;
  moon_distance = 60.0f;
  moon_offset_a = 2.0f;
  moon_offset_b = 12.0f;
  moon_display[0] = 1.0f;
  moon_display[1] = 0.4f;
  moon_display[2] = 0.01f;
  moon_display[3] = 0.02f;
}

// Multiplies in place, so a second call would scale again: 0.2 becomes 2400 s, and would then
// become 28800000.
void MapEnvironment::times_to_seconds() {
  night_ambient_delta *= day_length;
  for (float& t : times) t *= day_length;
  sort_layers();
}

// Sorts indices, highest layer first, and leaves the layers where they are. The count is clamped
// so that a bad one cannot run past the arrays.
void MapEnvironment::sort_layers() {
  int n = std::clamp(layer_count, 0, kMaxLayers);
  for (int i = 0; i < n; ++i) layer_order[i] = i;
  for (int end = n - 1; end > 0; --end) {
    bool swapped = false;
    for (int i = 0; i < end; ++i) {
      // The strict comparison leaves layers of equal height in their stored order.
      if (cloud_layers[layer_order[i]].height < cloud_layers[layer_order[i + 1]].height) {
        std::swap(layer_order[i], layer_order[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

void MapEnvironment::update_daytime(float time) {
  // A day of no length has no time of day: it stays at its start.
  const float T = day_start * day_length + time;
  // Takes off the whole days: T = 27000 with a day of 12000 leaves 27000 - 2 x 12000 = 3000.
  time_of_day = day_length > 0.0f ? T - std::trunc(T / day_length) * day_length : 0.0f;
  const float fraction = day_length > 0.0f ? time_of_day / day_length : 0.0f;
  // Midnight gives pi / 2 and noon 3 pi / 2, so the middle half of the day, fractions 0.25 to
  // 0.75, covers pi to 2 pi.
  const float a = 2.0f * kPi * fraction + kPi / 2.0f;

  daylight = 1.0f;
  float nb = 0.0f;
  const float t0 = times[0], t1 = times[1], t2 = times[2], t3 = times[3];
  const float tod = time_of_day;
  const float noon = shadow_intensity[0], edge = shadow_intensity[1];
  const float* sunColour = sun_color_day;
  float sunMix[3];
  const float* far = far_color[2];
  float farMix[3];
  if (tod < t0 || tod > t3) {
    daylight = 0.0f;
    shadow_now = 0;
    std::memcpy(sun_light, sun_light_night, sizeof sun_light);
    far = far_color[0];
    object_ambient = object_ambient_scale[0];
    float d;
    // Selects the nearer twilight; d becomes the seconds left until sunrise or gone since sunset
    // ended.
    if (tod <= t0 + 0.01f) {
      sunColour = sun_color_sunrise;
      d = t0 - tod;
    } else {
      sunColour = sun_color_sunset;
      d = tod - t3;
    }
    // The extra blue grows from 0 at the edge of twilight, so it does not jump in at nightfall.
    // With the defaults 1800 s is 600 s before sunrise: 0.5 x 600 / 1200 = 0.25. A ramp of 0 gives
    // the full value at once and avoids the division.
    nb = night_ambient_delta > 0.0f && d < night_ambient_delta
             ? night_blue * std::max(d, 0.0f) / night_ambient_delta
             : night_blue;
  } else if (tod < t1) {
    float f = (tod - t0) / (t1 - t0);  // t1 > t0 here
    daylight = f;
    shadow_now = Byte(edge * f);
    // Light and far colour pass through the sunrise colour at the midpoint; 2 f and 2 f - 1 each
    // run from 0 to 1 over their half, so the two pieces meet there.
    if (f < 0.5f) {
      Lerp3(sun_light, sun_light_night, sun_light_sunrise, 2.0f * f);
      Lerp3(farMix, far_color[0], far_color[1], 2.0f * f);
    } else {
      Lerp3(sun_light, sun_light_sunrise, sun_light_day, 2.0f * f - 1.0f);
      Lerp3(farMix, far_color[1], far_color[2], 2.0f * f - 1.0f);
    }
    far = farMix;
    Lerp3(sunMix, sun_color_sunrise, sun_color_day, f);
    sunColour = sunMix;
    object_ambient = Lerp(object_ambient_scale[0], object_ambient_scale[1], f);
  } else if (tod <= t2) {
    // A day of no length is only this one instant: take it as noon.
    float f = t2 > t1 ? (tod - t1) / (t2 - t1) : 0.5f;
    // k is 1 in the middle of the day and 0 at both ends, where the shadow meets the edge strength
    // the twilights ramp to. For f = 0.25, k is 0.5 and the strength 0.5 x 100 + 0.5 x 140 = 120.
    float k = 1.0f - 2.0f * std::fabs(f - 0.5f);
    shadow_now = Byte((1.0f - k) * edge + k * noon);
    std::memcpy(sun_light, sun_light_day, sizeof sun_light);
    object_ambient = object_ambient_scale[1];
  } else {
    // Sunrise run backwards through the sunset colours: at 8700 s of the default day f is 0.25,
    // daylight 0.75 and the shadow 100 x 0.75 = 75.
    float f = (tod - t2) / (t3 - t2);  // t3 > t2 here
    daylight = 1.0f - f;
    shadow_now = Byte(edge * (1.0f - f));
    if (f < 0.5f) {
      Lerp3(sun_light, sun_light_day, sun_light_sunset, 2.0f * f);
      Lerp3(farMix, far_color[2], far_color[3], 2.0f * f);
    } else {
      Lerp3(sun_light, sun_light_sunset, sun_light_night, 2.0f * f - 1.0f);
      Lerp3(farMix, far_color[3], far_color[0], 2.0f * f - 1.0f);
    }
    far = farMix;
    Lerp3(sunMix, sun_color_day, sun_color_sunset, f);
    sunColour = sunMix;
    object_ambient = Lerp(object_ambient_scale[1], object_ambient_scale[0], f);
  }

  sun_argb = 0xFF000000u | uint32_t(Byte(sunColour[0] * 255.0f)) << 16 |
             uint32_t(Byte(sunColour[1] * 255.0f)) << 8 | Byte(sunColour[2] * 255.0f);

  sun_dir = PathDirection(a, sun_shift, sun_rot, &sun_matrix);
  // Held at least 0.2 radians inside the pi to 2 pi half of the path, so it stays near one end all
  // night. It changes ends at midnight, when shadow_now is 0 with the default times.
  shade_dir = PathDirection(std::clamp(a, kPi + 0.2f, 2.0f * kPi - 0.2f), sun_shift, sun_rot, nullptr);

  // Uses T, not time_of_day, so the moons do not start over with each day. At the default 0.005
  // per second the first angle comes round about every 1257 s.
  const float A = std::fmod(T * moon_speed_a + moon_phase_a, 2.0f * kPi);
  const float B = std::fmod(T * moon_speed_b + moon_phase_b, 2.0f * kPi);
  Vec3 dA = PathDirection(A, sun_shift, sun_rot, nullptr);
  Vec3 dB = PathDirection(B, sun_shift, sun_rot, nullptr);
  Vec3 p, q;
  // Both moons hang about a point moon_distance along dA, on opposite sides of it along dB: with
  // the defaults 2 and 12 units out, 14 apart.
  moon_pos_a.Add(p.Scale(&dA, moon_distance), q.Scale(&dB, moon_offset_a));
  moon_pos_b.Subtract(p.Scale(&dA, moon_distance), q.Scale(&dB, moon_offset_b));
  moon_brightness = 0.2f + 0.8f * std::fabs(dA.y);

  // Values above 1 would wrap in a byte: the tables saturate at 255.
  const float night = std::clamp(object_ambient + nb, 0.0f, 1.0f);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) light_table[i][c] = Byte(float(i) * sun_light[c]);
    object_ambient_table[i] = Byte(float(i) * object_ambient);
    // The object ambient plus the night blue; drawing uses this table for the blue channel. With
    // the default scale of 1 the sum is already held at 1, so the blue shows only when
    // object_ambient_scale is below 1.
    night_ambient_table[i] = Byte(float(i) * night);
  }
  far_rgb = uint32_t(Byte(far[0] * 255.0f)) << 16 | uint32_t(Byte(far[1] * 255.0f)) << 8 |
            Byte(far[2] * 255.0f);
}
