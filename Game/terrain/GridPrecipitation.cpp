// Rain and snow: one fixed field of drops in a 600-unit box that moves with the camera and wraps.
#include <cmath>

#include "render/CrDevice.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "scenario/GameStateStruct.h"
#include "services/GameRandom.h"
#include "terrain/Grid.h"
#include "terrain/GridDraw.h"
#include "terrain/GridPrecipitation.h"
#include "core/EngineServices.h"

using namespace d3d7;

namespace {

constexpr int kDrops = 2048;
constexpr float kBox = 600.0f;
constexpr float kHalfBox = kBox * 0.5f;

// x and z are offsets within the box; phase is the drop's place in its fall, in sixteenths of a
// unit.
struct Drop {
  float x, z;
  int phase;
};

struct DropField {
  bool pending = true;  // generated on the first draw of the run
  Drop drops[kDrops];
};

DropField& Field() {
  static DropField f;
  return f;
}

bool Falls(uint32_t type) { return type == 2 || type == 3; }

}  // namespace

// Fades over the last 10 time units before a change. With 4 left, dry weather turning to rain
// gives 1 - 0.4 = 0.6, and rain about to stop gives 0.4.
float PrecipitationIntensity(const WeatherRecord& now, const WeatherKey& next, float t, int* kind) {
  float intensity = 1.0f;
  *kind = 0;
  if (!Falls(now.type)) {
    if (!Falls(next.type)) return 0.0f;
    float d = next.startTime - t;
    if (!(d < 10.0f)) return 0.0f;
    intensity = 1.0f - d / 10.0f;
    *kind = static_cast<int>(next.type);
  } else {
    *kind = static_cast<int>(now.type);
    // When both the present and the next weather fall, the present kind stays at full strength up
    // to the change.
    if (!Falls(next.type)) {
      float d = next.startTime - t;
      if (d < 10.0f) intensity = d / 10.0f;
    }
  }
  return intensity < 0 ? 0.0f : intensity > 1 ? 1.0f : intensity;
}

float PrecipitationWrap(float a) {
  float w = std::fmod(a, kBox);
  // fmod keeps the sign of its argument: -50 has to become 550.
  if (w < 0) w += kBox;
  return w;
}

void Grid::draw_precipitation() {
  if (sky_.rain_texture == -1 || sky_.snow_texture == -1) return;
  const GameStateStruct& gs = theGameStateStruct();
  const float t = theEngineServices().GetGameTime();
  int kind = 0;
  float intensity = PrecipitationIntensity(*gs.get_current_weather(), *gs.get_next_weather_key(), t, &kind);
  // Draws the first drops of the fixed field, so a change of intensity adds or removes drops at
  // the end and leaves the others in place.
  const int count = static_cast<int>(intensity * kDrops);
  if (count <= 0 || kind == 0) return;

  DropField& field = Field();
  if (field.pending) {
    field.pending = false;
    for (Drop& d : field.drops) {
      d.x = (0.5f - static_cast<float>(korv::rand_render()) / 32767.0f) * kBox;
      d.z = (0.5f - static_cast<float>(korv::rand_render()) / 32767.0f) * kBox;
      // 9600 is the box height of 600 units in sixteenths, one full fall.
      d.phase = korv::rand_render() % 9600;
    }
  }

  crSetRenderMode(1);
  crSetRenderState(rs::AlphaTestEnable, 1);
  crSetAlphaTest(cmp::Greater, 0);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::ZEnable, zbuf::False);
  crSetRenderState(rs::CullMode, cull::None);
  griddraw::Address(address::Wrap);
  griddraw::Filters(texfilter::Linear, texfilter::Linear, mipfilter::Point);
  int previous = crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  Vec3 cam = crCameraPos;
  // Vertices below are relative to the camera.
  crTranslate(&cam);
  crMatrixMode(previous);

  const bool snow = kind == 3;
  crTBind(snow ? sky_.snow_texture : sky_.rain_texture, 0);
  // Sixteenths of a unit per unit of game time: snow falls 10 units, rain 200.
  const int rate = snow ? 160 : 3200;
  const int fall = static_cast<int>(static_cast<float>(rate) * t);
  Vec3 up, right, forward;
  crGetCameraAxes(&up, &right, &forward);
  up.x *= 1.5f, up.y *= 1.5f, up.z *= 1.5f;
  right.x *= 1.5f, right.y *= 1.5f, right.z *= 1.5f;
  const Vec3 side = {forward.z, 0, -forward.x};

  // Rounded down to whole triangles, so no triangle is split between two batches.
  const int batch = std::min(300, griddraw::BatchRoom()) / 3 * 3;
  if (batch < 3) return;
  int room = 0;
  for (int n = 0; n < count; ++n) {
    if (room < 3) {
      if (crVertexPtr) crEndPrimitive(false);
      crBeginPrimitive(batch, prim::TriangleList);
      if (!crVertexPtr) return;
      room = batch;
    }
    const Drop& d = field.drops[n];
    // Keeps the drop fixed in the world while the camera moves. With d.x = 100 and cam.x = 500,
    // -100 wraps to 500 and X is 200: world 700, one box width from 100.
    float X = PrecipitationWrap(kHalfBox + d.x - cam.x) - kHalfBox;
    float Z = PrecipitationWrap(kHalfBox + d.z - cam.z) - kHalfBox;
    // Runs from 300 down to just above -300 and starts over; a sum of 2400 gives 150.
    float Y = -static_cast<float>(((fall + d.phase) % 9600) - 4800) / 16.0f;
    if (snow) {
      // Sways the flake sideways by up to 5 times the right vector. The term in n puts flakes out
      // of step, and the mask keeps the table index in 0..1023 for negative Y too.
      float s = 5.0f * crSinTable[static_cast<int>((Y * 0.1f + 0.137f * static_cast<float>(n)) * 1024.0f / 6.2831853f) & 1023];
      Vec3 c = {X + s * right.x, Y + s * right.y, Z + s * right.z};
      griddraw::PutVertex(c.x + up.x, c.y + up.y, c.z + up.z, 0xFFFFFFFFu, 0, 0.5f, 0);
      griddraw::PutVertex(c.x - up.x - right.x, c.y - up.y - right.y, c.z - up.z - right.z, 0xFFFFFFFFu, 0, 0, 1);
      griddraw::PutVertex(c.x - up.x + right.x, c.y - up.y + right.y, c.z - up.z + right.z, 0xFFFFFFFFu, 0, 1, 1);
    } else {
      griddraw::PutVertex(X, Y + 10, Z, 0xFFFFFFFFu, 0, 0.5f, 0);
      griddraw::PutVertex(X - side.x, Y - 10, Z - side.z, 0xFFFFFFFFu, 0, 0, 1);
      griddraw::PutVertex(X + side.x, Y - 10, Z + side.z, 0xFFFFFFFFu, 0, 1, 1);
    }
    room -= 3;
  }
  if (crVertexPtr) crEndPrimitive(false);
  griddraw::WorldIdentity();
}
