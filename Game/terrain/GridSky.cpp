// The sky: cloud counts by weather, drift with the wind, the hemisphere, stars, sun, moons, clouds
// and the horizon haze. The sky is drawn around the camera: its frame is the camera position.
#include "terrain/GridSky.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/RunFrame.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/Cr2D.h"
#include "render/MapEnvironment.h"
#include "render/ModelDrawing.h"
#include "render/cr.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "screens/GameView.h"
#include "services/GameRandom.h"
#include "services/NumberUtils.h"
#include "terrain/Grid.h"

using namespace d3d7;

namespace {

constexpr float kPi = 3.14159265358979f;
// The dome is a cap of a sphere of this radius, sunk so that its highest point lies kDomeTop above
// the camera. Clouds are retired beyond kCloudRim and fade out over the 200 units between
// kCloudFade and it.
constexpr float kDomeRadius = 2000.0f;
constexpr float kDomeTop = 200.0f;
constexpr float kCloudRim = 1700.0f;
constexpr float kCloudFade = 1500.0f;

float RandomFraction() { return float(korv::rand_render()) / 32767.0f; }

// A full turn is 1024 table steps. The mask wraps larger and negative angles into the table, so
// step -260 becomes 764.
int SinIndex(float angle) { return TruncWrap(angle * 1024.0f / (2.0f * kPi)) & 1023; }
float TableSin(float angle) { return crSinTable[SinIndex(angle)]; }
// The cosine is the sine a quarter turn, 256 steps, further on; the second mask is needed because
// step 1000 + 256 would run past the table and has to become 232.
float TableCos(float angle) { return crSinTable[(SinIndex(angle) + 256) & 1023]; }

// Writes one vertex at the shared write pointer and moves it on. The caller must have begun a
// primitive, found crVertexPtr non-null, and must not put more vertices than it asked for.
void Put(float x, float y, float z, uint32_t diffuse, float u, float v) {
  StdVertex s{x, y, z, diffuse, 0xFF000000u, u, v};
  std::memcpy(crVertexPtr, &s, sizeof s);
  crVertexPtr += sizeof s;
}

void Unpack(uint32_t rgb, float out[3]) {
  out[0] = float((rgb >> 16) & 0xFF);
  out[1] = float((rgb >> 8) & 0xFF);
  out[2] = float(rgb & 0xFF);
}


// Cloud targets of a weather kind; halves are integer divisions.
void Targets(GridSky& s, int kind) {
  switch (kind) {
    case 0:
      s.top_target = s.top_max / 2;
      s.dark_target = 0;
      break;
    case 1:
      s.top_target = s.top_max;
      s.dark_target = s.dark_max / 2;
      break;
    // Kinds other than 0 and 1 get the full dark layer under half of the top layer.
    default:
      s.top_target = s.top_max / 2;
      s.dark_target = s.dark_max;
      break;
  }
}

// A new cloud at the upwind rim of the dome.
void AddAtRim(SkyCloud* c, int index, float windAngle, float scale) {
  // The offset o runs across the wind, from -510 to 510, and back is the distance against the wind
  // that puts the cloud exactly on the rim. With o = 510, back is about 1622; for wind angle 0 the
  // cloud starts at (-1622, 510), which is 1700 from the centre.
  const float o = RandomFraction() * 1020.0f - 510.0f;
  const float wx = TableCos(windAngle), wz = TableSin(windAngle);
  const float back = std::sqrt(std::max(0.0f, kCloudRim * kCloudRim - o * o));
  c->x = -wz * o - wx * back;
  c->z = wx * o - wz * back;
  c->size = (400.0f + 200.0f * RandomFraction()) * scale;
  c->speed = RandomFraction();
  c->variant = uint8_t(index & 3);
  c->angle = 2.0f * kPi * RandomFraction();
  // It starts invisible; MoveLayer raises the fade as the cloud drifts inwards.
  c->fade = 0;
}

// Fades, retires and moves the active clouds, which are kept packed in the first *active places of
// the array. AddAtRim relies on this, since new clouds are written at index *active.
void MoveLayer(SkyCloud* clouds, int* active, float stepX, float stepZ) {
  for (int i = 0; i < *active; ++i) {
    SkyCloud& c = clouds[i];
    const float d = std::sqrt(c.x * c.x + c.z * c.z);
    // Opaque up to 1500 from the centre, then linear down to nothing at 1700: at 1600 the fade is
    // 127.
    c.fade = d <= kCloudFade ? 255 : uint8_t(255.0f * (1.0f - std::min(1.0f, (d - kCloudFade) / 200.0f)));
    if (d > kCloudRim) {
      // It leaves the active part: the rest move up and it takes the last place.
      SkyCloud gone = c;
      int n = *active;
      for (int k = i; k + 1 < n; ++k) clouds[k] = clouds[k + 1];
      clouds[n - 1] = gone;
      --*active;
    }
    // After a removal this place holds the cloud that moved up, so that one gets the step here;
    // its own fade and rim test wait for the next call. If the last cloud was removed, the place
    // still holds the retired one and the step has no visible effect.
    SkyCloud& m = clouds[i];
    m.x += stepX * (1.0f + m.speed);
    m.z += stepZ * (1.0f + m.speed);
  }
}

// Segment from the origin along dir against triangle (a, b, c); the hit point on success.
bool SegmentHitsTriangle(const Vec3& dir, const Vec3& a, const Vec3& b, const Vec3& c, Vec3* hit) {
  Vec3 e1, e2, p, t, q;
  e1.Subtract(&b, &a);
  e2.Subtract(&c, &a);
  p.Cross(&dir, &e2);
  const float det = e1.Dot(&p);
  // A determinant near zero means that the segment runs parallel to the triangle or that the
  // triangle has no area; dividing by it would give useless coordinates.
  if (std::fabs(det) < 0.00001f) return false;
  const float inv = 1.0f / det;
  Vec3 origin = {0, 0, 0};
  t.Subtract(&origin, &a);
  const float u = t.Dot(&p) * inv;
  // The small tolerance keeps a hit on the diagonal shared by a cloud's two triangles from
  // slipping between them.
  if (u < -0.00001f || u > 1.00001f) return false;
  q.Cross(&t, &e1);
  const float v = dir.Dot(&q) * inv;
  if (v < -0.00001f || u + v > 1.00001f) return false;
  const float s = e2.Dot(&q) * inv;
  if (s < 0.0f || s > 1.0f) return false;
  hit->Scale(&dir, s);
  return true;
}

// Draws one cloud as a rotated square whose corners are each lifted to the dome, so it bends with
// the sky, then raises sky.sun_cover if the cloud lies in front of the sun. The cover is worked
// out even when no vertex space was given.
void DrawSkyCloud(GridSky& sky, TextureSlot texture, const SkyCloud& c, float weight, uint32_t far) {
  crTBind(texture, 0);
  const float h = c.size * 0.5f;
  // The corners lie h either way along the turned axes, so the side equals c.size: size 400 at
  // angle 0 gives corners at (+-200, +-200).
  const float ca = std::cos(c.angle) * h, sa = std::sin(c.angle) * h;
  const float offs[4][2] = {{ca - sa, sa + ca}, {-ca - sa, -sa + ca}, {-ca + sa, -sa - ca}, {ca + sa, sa - ca}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  Vec3 p[4];
  for (int i = 0; i < 4; ++i) {
    const float x = c.x + offs[i][0], z = c.z + offs[i][1];
    p[i].Set(x, SkyDomeHeight(x, z), z);
  }
  crBeginPrimitive(4, prim::TriangleFan);
  if (crVertexPtr) {
    const uint32_t colour = (far & 0xFFFFFFu) | uint32_t(c.fade) << 24;
    for (int i = 0; i < 4; ++i) Put(p[i].x, p[i].y, p[i].z, colour, uv[i][0], uv[i][1]);
    crEndPrimitive(false);
  }
  // How much of the sun this cloud hides.
  Vec3 dir;
  dir.Scale(&theMapEnvironment().sun_dir, 1000.0f);
  Vec3 hit;
  if (SegmentHitsTriangle(dir, p[0], p[1], p[2], &hit) || SegmentHitsTriangle(dir, p[0], p[2], p[3], &hit)) {
    Vec3 centre = {c.x, SkyDomeHeight(c.x, c.z), c.z}, d;
    // Cover is greatest at the cloud's centre and falls to zero at h from it: with h = 200, a hit
    // 50 away and weight 0.5 it is 0.375. Towards the corners it turns negative, which the max
    // discards. The max also means that overlapping clouds do not add up.
    const float v = weight * (1.0f - d.Subtract(&hit, &centre)->Length() / h);
    sky.sun_cover = std::max(sky.sun_cover, v);
  }
}

// Filled by render_sky for one moon and handed through DrawConstAnim's untyped context pointer to
// MoonColour, which casts it back; the two must agree on this type.
struct MoonContext {
  uint32_t base[3];
  uint32_t added[3];
  uint32_t second;
};

// Colours a moon vertex by how far its normal turns towards the light. Vertices facing away keep
// the base colour with a zero top byte, while lit ones get 0xFF there.
void MoonColour(const MeshVertex* vertex, const Vec3* light, void* context, uint32_t* colour, uint32_t* second) {
  const MoonContext* m = static_cast<const MoonContext*>(context);
  const float d = light->x * vertex->nx + light->y * vertex->ny + light->z * vertex->nz;
  if (d > 0.0f) {
    uint32_t out[3];
    crColorAddScaled(out, m->base, m->added, d);
    *colour = 0xFF000000u | out[0] << 16 | out[1] << 8 | out[2];
  } else {
    *colour = m->base[0] << 16 | m->base[1] << 8 | m->base[2];
  }
  *second = m->second;
}

// Unit directions from the camera to the hemisphere's vertices, kept for the program run.
std::vector<Vec3>& HemisphereDirections() {
  static std::vector<Vec3> d;
  return d;
}

}  // namespace

uint32_t SkyColourForDirection(const Vec3* direction, const float sunward[3], const float away[3]) {
  // Maps the cosine of the angle to the sun from -1..1 to 0..1, so sunward applies fully towards
  // the sun and away fully opposite it. At right angles the two mix evenly: 156 and 54 give 105.
  const float f = (theMapEnvironment().sun_dir.Dot(direction) + 1.0f) * 0.5f;
  uint32_t c[3];
  for (int i = 0; i < 3; ++i) c[i] = uint32_t(TruncToRange(f * sunward[i] + (1.0f - f) * away[i], 0, 255));
  // The top byte stays zero; callers that need an opaque colour must set it themselves.
  return c[0] << 16 | c[1] << 8 | c[2];
}

uint32_t SkyGreyForDirection(const Vec3* normal) {
  // Right angles to the sun give 127, that is 0x7F7F7F.
  const uint32_t g = uint32_t(TruncToRange((theMapEnvironment().sun_dir.Dot(normal) + 1.0f) * 0.5f * 255.0f, 0, 255));
  return g << 16 | g << 8 | g;
}

// Height of the dome relative to the camera at a horizontal offset. It is 200 overhead, crosses
// zero about 872 out and is about -746 at the cloud rim.
float SkyDomeHeight(float x, float z) {
  const float r2 = kDomeRadius * kDomeRadius - x * x - z * z;
  if (r2 < 0.0f) return -(kDomeRadius / 3.0f - kDomeTop);
  return std::sqrt(r2) - (kDomeRadius - kDomeTop);
}

void SkyWeatherColours(int kind, float sunward[3], float away[3]) {
  static const float kSunward[4][3] = {{156, 156, 248}, {108, 139, 161}, {108, 139, 161}, {108, 139, 161}};
  static const float kAway[4][3] = {{54, 134, 193}, {108, 139, 161}, {108, 139, 161}, {108, 139, 161}};
  // A kind outside the table falls back to row 0. That is the one row whose two colours differ;
  // for kinds 1 to 3 both outputs are equal, so the sky has no bright side until render_sky mixes
  // in the far colour with different weights.
  const int k = kind >= 0 && kind <= 3 ? kind : 0;
  for (int i = 0; i < 3; ++i) {
    sunward[i] = kSunward[k][i];
    away[i] = kAway[k][i];
  }
}

// Builds the star field on the first call and returns the same array afterwards. The generator is
// local and starts from 0, so the field is the same in each run and does not disturb the game's
// random numbers.
const SkyStar* SkyStars() {
  static SkyStar stars[kSkyStars];
  static bool made = false;
  if (!made) {
    uint32_t x = 0;
    auto next = [&x]() {
      x = x * 214013u + 2531011u;
      return float((x >> 16) & 0x7FFF);
    };
    // The sine table's values, computed here so that the field does not depend on the table
    // being filled before the first use.
    auto tsin = [](float angle) { return float(std::sin(double(SinIndex(angle)) * 2.0 * 3.141592653589793 / 1024.0)); };
    auto tcos = [](float angle) {
      return float(std::sin(double((SinIndex(angle) + 256) & 1023) * 2.0 * 3.141592653589793 / 1024.0));
    };
    for (SkyStar& s : stars) {
      // Here a is the angle around the z axis and b the angle from it. The stars lie 100 from the
      // centre, with sizes from 0.5 to 1.
      const float a = next() * 2.0f * kPi / 32767.0f;
      const float b = next() * kPi / 32767.0f;
      s.size = 0.5f + next() / 65534.0f;
      s.position.Set(100.0f * tsin(b) * tcos(a), 100.0f * tsin(b) * tsin(a), 100.0f * tcos(b));
    }
    made = true;
  }
  return stars;
}

void Grid::load_sky() {
  char name[32];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(name, sizeof name, "cloud_top_%d", i);
    sky_.top_textures[i] = GridTextureGet("data\\textures\\sky", name, 1);
    std::snprintf(name, sizeof name, "dcloud_top_%d", i);
    sky_.dark_textures[i] = GridTextureGet("data\\textures\\sky", name, 1);
  }
  sky_.top_max = GridSky::kTopMax;
  sky_.dark_max = GridSky::kDarkMax;
  sky_.top_active = sky_.dark_active = 0;
  sky_.top_target = sky_.dark_target = 0;
  sky_.last_cloud_time = 0.0f;
  // Makes the next update_sky scatter a full set of clouds instead of letting them arrive one by
  // one from the rim.
  sky_.reset = 1;
}

void Grid::load_weather_objects() {
  sky_.rain_texture = GridTextureGet("data\\textures", "rain", 1);
  sky_.snow_texture = GridTextureGet("data\\textures", "snow", 1);
  sky_.hemisphere = SkyAnimation("data\\objects\\sky\\hemi", "hemi.ani");
}

// The engine services' animation load: a permanent one first, else the mission's.
ConstAnim* Grid::SkyAnimation(const char* dir, const char* name) {
  ConstAnim* a = ConstAnim::find_permanent(dir, name);
  if (!a) a = ConstAnim::get_mission(dir, name);
  // An animation that failed to load comes back as null, so users need just the null test.
  return a && a->is_loaded() ? a : nullptr;
}

void Grid::release_sky() {}

// Uses the current weather alone, without the look ahead to the next key that update_sky does.
void Grid::set_cloud_cover() { Targets(sky_, int(theGameStateStruct().get_current_weather()->type)); }

void Grid::update_sky() {
  const FrameClock& clk = theFrameClock();
  const float now = clk.gameTime, dt = clk.gameDelta;
  const GameStateStruct& gs = theGameStateStruct();
  const WeatherRecord* w = gs.get_current_weather();
  int kind = int(w->type);
  // Cloud counts head for the next weather 60 before it starts, as clouds need time to drift in:
  // for a key at 300 the change begins once now passes 240.
  if (now + 60.0f > gs.get_next_weather_key()->startTime) kind = int(gs.get_next_weather_key()->type);
  Targets(sky_, kind);

  const float speed = 0.3f * w->windStrength + 6.0f;
  // The drift follows the wind by one hundredth of the difference per call, so a change of wind
  // turns the clouds gradually; after 100 calls about 63 percent of it is reached. A wind strength
  // of 10 gives a speed of 9.
  sky_.drift[0] = 0.99f * sky_.drift[0] + 0.01f * speed * TableCos(w->windDirection);
  sky_.drift[1] = 0.99f * sky_.drift[1] + 0.01f * speed * TableSin(w->windDirection);
  const float stepX = sky_.drift[0] * 2.0f * dt, stepZ = sky_.drift[1] * 2.0f * dt;

  if (sky_.reset) {
    sky_.drift[0] = stepX;
    sky_.drift[1] = stepZ;
    sky_.reset = 0;
    // Overrides the targets set above, so the first fill matches the current weather even when the
    // next key is near. The active counts then jump straight to the targets.
    set_cloud_cover();
    sky_.top_active = sky_.top_target;
    sky_.dark_active = sky_.dark_target;
    auto scatter = [](SkyCloud* clouds, int n, float scale) {
      for (int i = 0; i < n; ++i) {
        SkyCloud& c = clouds[i];
        // Positions fill a square around the camera, whose corners reach past the round rim.
        // MoveLayer retires the clouds placed there, and the rim arrivals below replace them over
        // time.
        c.x = RandomFraction() * 3400.0f - 1700.0f;
        c.z = RandomFraction() * 3400.0f - 1700.0f;
        c.size = (400.0f + 200.0f * RandomFraction()) * scale;
        c.speed = RandomFraction();
        c.angle = 2.0f * kPi * RandomFraction();
        c.variant = uint8_t(i & 3);
        c.fade = 255;
      }
    };
    scatter(sky_.top, sky_.top_active, 1.0f);
    scatter(sky_.dark, sky_.dark_active, 1.1f);
  }

  // At most one cloud per layer arrives at a time, and the wait restarts only when one was added,
  // so a layer that has been full for a while refills at once. Nothing is removed when a target
  // drops; the surplus leaves by drifting over the rim.
  if (now > sky_.last_cloud_time + 6.0f) {
    bool dark = false;
    if (sky_.dark_active < sky_.dark_target) {
      AddAtRim(&sky_.dark[sky_.dark_active], sky_.dark_active, w->windDirection, 1.1f);
      ++sky_.dark_active;
      sky_.last_cloud_time = now;
      dark = true;
    }
    if (sky_.top_active < sky_.top_target) {
      // A top cloud that arrives together with a dark one takes the dark layer's larger scale.
      AddAtRim(&sky_.top[sky_.top_active], sky_.top_active, w->windDirection, dark ? 1.1f : 1.0f);
      ++sky_.top_active;
      sky_.last_cloud_time = now;
    }
  }

  // Moving comes after adding, so that a new cloud gets its first fade and step in the same call.
  MoveLayer(sky_.top, &sky_.top_active, stepX, stepZ);
  MoveLayer(sky_.dark, &sky_.dark_active, stepX, stepZ);
}

void Grid::render_sky() {
  MapEnvironment& env = theMapEnvironment();
  const float now = theFrameClock().gameTime;
  const Vec3 cam = crCameraPos;

  // 1.
  sky_.sun_cover = 0.0f;
  crSetRenderMode(0);
  crSetRenderState(rs::CullMode, cull::None);
  crSetRenderState(rs::FogEnable, 0);
  crSetRenderState(rs::SpecularEnable, 0);
  crSetTexAddress(address::Clamp, address::Clamp, 0);
  crSetBlend(blend::One, blend::Zero);
  crSetAlphaTest(0, 0);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::Point);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::ZEnable, zbuf::False);
  crSetTextureStageState(0, tss::TexCoordIndex, 0);
  crMatrixMode(CR_MATRIX_PROJECTION);
  // Copied because the sky uses its own projection, with a far plane at five times the view
  // distance; the copy is loaded back at the end.
  const Matrix4 savedProjection = *crGetMatrix();
  crLoadIdentity();
  int vx, vy, vw, vh;
  crGetViewport(&vx, &vy, &vw, &vh);
  // The test keeps a viewport without width from causing a division by zero.
  crPerspective(theCameraController().fieldOfView, vw > 0 ? float(vh) / float(vw) : -1.0f, 1.0f, 5.0f * float(view_distance_));
  Matrix4 cameraFrame;
  // From here positions are offsets from the camera, so the sky moves along with it and never
  // comes nearer.
  cameraFrame.Translation(cam.x, cam.y, cam.z);
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadMatrix(&cameraFrame);

  // 2. Horizon clip.
  Vec3 U, R, F;
  crGetCameraAxes(&U, &R, &F);
  const float d = cam.y - 40.0f;
  const float L = std::sqrt(F.x * F.x + F.z * F.z);
  bool clip = false;
  // The height limit keeps the distance factor below positive: at d = 380 it would be 0.05. The
  // limit on L avoids a division by almost zero when the camera looks straight up or down.
  if (d < 380.0f && L > 0.01f && theGameOptions().cammode == 0) {
    // The distance ahead shrinks as the camera rises: with view distance 1000 and d = 100 it is
    // 707 * 0.75, about 530.
    const float D = float(view_distance_) * std::sin(kPi / 4.0f) * (1.0f - 0.05f * d / 20.0f);
    // H points from the camera to a spot D ahead and d below. The plane holds H and the right axis
    // and is shifted one unit along the negative up axis; it is built in world space, hence the
    // camera position in p.
    Vec3 H = {F.x * D / L, -d, F.z * D / L}, n, p;
    n.Cross(&H, &R)->Normalize();
    p.Subtract(&cam, &U);
    Plane plane;
    plane.FromPointNormal(&p, &n);
    crSetClipPlane(0, plane.nx, plane.ny, plane.nz, plane.d);
    crEnableClipPlanes(1);
    clip = true;
  }

  // 3. Colours.
  const WeatherRecord* w = theGameStateStruct().get_current_weather();
  const WeatherKey* next = theGameStateStruct().get_next_weather_key();
  float sunward[3], away[3];
  SkyWeatherColours(int(w->type), sunward, away);
  // Over the last 30 before the next key the colours slide to its weather: for a key at 300, now =
  // 285 gives f = 0.5.
  if (now + 30.0f > next->startTime) {
    float ns[3], na[3];
    SkyWeatherColours(int(next->type), ns, na);
    const float f = std::clamp((now - (next->startTime - 30.0f)) / 30.0f, 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
      sunward[i] += f * (ns[i] - sunward[i]);
      away[i] += f * (na[i] - away[i]);
    }
  }
  const float D = env.daylight;
  float far[3];
  Unpack(env.far_rgb, far);
  for (int i = 0; i < 3; ++i) {
    // The far colour is mixed in, more strongly on the sun side, and the result is dimmed by
    // daylight. At full daylight 156 with a far value of 100 becomes 0.3 * 156 + 0.7 * 100 =
    // 116.8; at daylight 0 both colours are black.
    sunward[i] = (0.3f * D * sunward[i] + (1.0f - 0.3f * D) * far[i]) * D;
    away[i] = (0.7f * D * away[i] + (1.0f - 0.7f * D) * far[i]) * D;
  }

  // 4. Hemisphere.
  const ConstAnim* hemi = sky_.hemisphere;
  const ConstMesh* mesh = hemi ? hemi->node_mesh(hemi->root_node()) : nullptr;
  // The mesh goes out in a single batch, so its vertices and indices must fit the buffers;
  // otherwise the hemisphere is left out.
  if (mesh && mesh->vertex_count() > 0 && mesh->vertex_count() <= crGetVertexBufferCapacity(crGetVertexBuffer()) &&
      mesh->triangle_count() * 3 <= CR_INDEX_CAPACITY) {
    crLoadIdentity();
    crApplyAxisSwap();
    Vec3 s = {100, 100, 100}, t = {0, 0, -0.5f};
    crScale(&s);
    crTranslate(&t);
    if (const Matrix4* m = hemi->node_matrix(hemi->root_node(), 0)) crMultMatrix(m);
    // Taken before the camera position is applied, so the directions made from it stay valid while
    // the camera moves and need not be computed per frame.
    const Matrix4 local = *crGetMatrix();
    std::vector<Vec3>& dirs = HemisphereDirections();
    if (int(dirs.size()) != mesh->vertex_count()) {
      dirs.resize(size_t(mesh->vertex_count()));
      for (int i = 0; i < mesh->vertex_count(); ++i) {
        const MeshVertex& v = mesh->vertex(i);
        Vec3 p = {v.x, v.y, v.z};
        Matrix4::TransformPoint(&local, &p, &dirs[size_t(i)])->Normalize();
      }
    }
    Matrix4 world;
    Matrix4::Multiply(&world, &cameraFrame, &local);
    crLoadMatrix(&world);
    crTBind(-1, 0);
    crBeginIndexedPrimitive(mesh->vertex_count(), prim::TriangleList);
    if (crVertexPtr && crIndexPtr) {
      for (int i = 0; i < mesh->vertex_count(); ++i) {
        const MeshVertex& v = mesh->vertex(i);
        // The vertices go in untransformed, as the world matrix places them; the stored direction
        // serves just for the colour.
        Put(v.x, v.y, v.z, 0xFF000000u | SkyColourForDirection(&dirs[size_t(i)], sunward, away), 0, 0);
      }
      for (int k = 0; k < mesh->triangle_count(); ++k)
        for (int c = 0; c < 3; ++c) *crIndexPtr++ = uint16_t(mesh->tri_index(k, c));
    }
    crEndPrimitive(false);
    // The later passes give camera offsets and need the plain camera frame back.
    crLoadMatrix(&cameraFrame);
  }

  // 5. Stars.
  const int a = TruncToRange(255.0f * (1.0f - D), 0, 255);
  if (a > 0) {
    crSetRenderMode(1);
    crSetRenderState(rs::CullMode, cull::None);
    crSetAlphaTest(0, 0);
    crTBind(env.sun_texture, 0);
    const SkyStar* stars = SkyStars();
    crBeginIndexedPrimitive(kSkyStars * 4, prim::TriangleList);
    if (crVertexPtr && crIndexPtr) {
      for (int i = 0; i < kSkyStars; ++i) {
        Vec3 c;
        // The stars turn with the sun's matrix, so the field wheels around the camera in step with
        // it.
        Matrix4::TransformPoint(&env.sun_matrix, &stars[i].position, &c);
        const float s = stars[i].size;
        // The index gives each star a fixed brightness between 64 and 254, scaled by the darkness:
        // star 0 at full night gets 64 * 255 / 256 = 63.
        const uint32_t colour = uint32_t(((i % 191) | 64) * a / 256) << 24 | 0xFFFFFFu;
        const float k[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int j = 0; j < 4; ++j)
          Put(c.x + s * (k[j][0] * R.x + k[j][1] * U.x), c.y + s * (k[j][0] * R.y + k[j][1] * U.y),
              c.z + s * (k[j][0] * R.z + k[j][1] * U.z), colour, uv[j][0], uv[j][1]);
        // Four vertices per star in 16-bit indices limit kSkyStars to 16384.
        const uint16_t b = uint16_t(i * 4);
        const uint16_t idx[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
        for (uint16_t x : idx) *crIndexPtr++ = x;
      }
    }
    crEndPrimitive(false);
  }

  // 6. Sun.
  const Vec3 sun = env.sun_dir;
  const float facing = sun.Dot(&F);
  // Behind the camera the division below would mirror the sun into view, and at a right angle it
  // would divide by zero.
  if (facing > 0.0f) {
    Vec3 B, A, n, m;
    // Places the sun's centre on the plane 4 in front of the camera: with facing 0.5 it lies 8
    // along the sun direction. The square keeps its size in that plane, and n turns one of its
    // axes towards the middle of the view.
    B.Scale(&sun, 4.0f / facing);
    A.Scale(&F, 4.0f);
    n.Subtract(&A, &B);
    // Looking straight at the sun leaves no axis towards the centre: use the right axis.
    if (n.Length() < 1e-4f) n = R;
    n.Normalize();
    m.Cross(&n, &F)->Normalize();
    crTBind(env.sun_texture, 0);
    crSetAlphaTest(cmp::Greater, 128);
    crSetRenderState(rs::CullMode, cull::None);
    crBeginPrimitive(4, prim::TriangleFan);
    if (crVertexPtr) {
      const float k[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
      const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int j = 0; j < 4; ++j)
        Put(B.x + k[j][0] * n.x + k[j][1] * m.x, B.y + k[j][0] * n.y + k[j][1] * m.y,
            B.z + k[j][0] * n.z + k[j][1] * m.z, env.sun_argb | 0xFF000000u, uv[j][0], uv[j][1]);
    }
    crEndPrimitive(false);
  }

  // 7. Moons, the farther first.
  crPushMatrix();
  crSetRenderState(rs::SpecularEnable, 1);
  const Vec3* moonPos[2] = {&env.moon_pos_a, &env.moon_pos_b};
  // The nearer moon is drawn last so that it covers the other; at equal distance the first stays
  // first.
  const int order[2] = {moonPos[1]->Length() > moonPos[0]->Length() ? 1 : 0,
                        moonPos[1]->Length() > moonPos[0]->Length() ? 0 : 1};
  for (int k = 0; k < 2; ++k) {
    const int i = order[k];
    const ConstAnim* moon = sky_.moons[i];
    const float len = moonPos[i]->Length();
    if (!moon || !moon->is_loaded() || len <= 0.0f) continue;
    Vec3 dir;
    dir.Divide(moonPos[i], len);
    // A moon more than about 24 degrees below the horizontal is skipped.
    if (dir.y < -0.4f) continue;
    crPushMatrix();
    crTranslate(moonPos[i]);
    Quat spin;
    Vec3 zAxis = {0, 0, 1};
    // The first two moon_display entries are the sizes of the moons, the next two their spin
    // rates.
    spin.FromAxisAngle(&zAxis, now * env.moon_display[2 + i]);
    crRotate(&spin);
    Vec3 scale = {env.moon_display[i], env.moon_display[i], env.moon_display[i]};
    crScale(&scale);
    Vec3 light, toSun;
    // The light runs from the moon to a point far out along the sun direction, so the moon's phase
    // follows from where the two stand.
    light.Subtract(toSun.Scale(&sun, 10000.0f), moonPos[i])->Normalize();
    MoonContext ctx;
    // The unlit side is faintly grey at night, up to 16, and black in full daylight.
    const uint32_t grey = uint32_t(TruncToRange(16.0f * (1.0f - D), 0, 16));
    for (int c = 0; c < 3; ++c) {
      ctx.base[c] = grey;
      ctx.added[c] = 240;
    }
    // The second colour is the sky's own colour in the moon's direction, the same for the whole
    // moon.
    ctx.second = SkyColourForDirection(&dir, sunward, away);
    DrawConstAnim(moon, 0, &light, &MoonColour, &ctx, 0);
    crPopMatrix();
  }
  crSetRenderState(rs::SpecularEnable, 0);
  crPopMatrix();
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadMatrix(&cameraFrame);

  // 8. Clouds.
  crSetRenderMode(1);
  crSetRenderState(rs::CullMode, cull::None);
  crSetAlphaTest(cmp::Greater, 0);
  // The horizon plane from step 2 applies to the clouds too, if it was set.
  crEnableClipPlanes(clip ? 1 : 0);
  crSetTexAddress(address::Clamp, address::Clamp, 0);
  for (int i = 0; i < sky_.top_active; ++i)
    DrawSkyCloud(sky_, sky_.top_textures[sky_.top[i].variant & 3], sky_.top[i], 0.5f, env.far_rgb);
  // Dark clouds go over the top layer and can hide the sun fully, while a top cloud's weight
  // limits it to half.
  for (int i = 0; i < sky_.dark_active; ++i)
    DrawSkyCloud(sky_, sky_.dark_textures[sky_.dark[i].variant & 3], sky_.dark[i], 1.0f, env.far_rgb);

  // 9. Horizon haze.
  const float k = 0.22f / std::max(1.0f, 0.0008f * float(view_distance_));
  // The haze band is 40 high and sinks as the camera climbs: at view distance 2500 k is 0.11, so a
  // camera at 140 has it from 29 to 69.
  const float lower = 40.0f - k * (cam.y - 40.0f), upper = lower + 40.0f;
  const uint32_t farColour = env.far_rgb & 0xFFFFFFu;
  crTBind(-1, 0);
  crSetBlend(blend::SrcAlpha, blend::InvSrcAlpha);
  crBeginPrimitive(202, prim::TriangleStrip);
  if (crVertexPtr) {
    for (int i = 0; i <= 100; ++i) {
      // At i = 100 the mask turns 1024 into 0, so the last pair repeats the first and closes the
      // ring. That makes 101 pairs, the 202 vertices asked for.
      const int s = (i * 1024 / 100) & 1023;
      const float x = 200.0f * crSinTable[(s + 256) & 1023], z = 200.0f * crSinTable[s];
      // Clear at the upper edge and opaque at the lower one, so the haze thickens downwards.
      Put(x, upper, z, farColour, 0, 0);
      Put(x, lower, z, farColour | 0xFF000000u, 0, 0);
    }
  }
  crEndPrimitive(false);
  crSetBlend(blend::One, blend::Zero);
  crBeginPrimitive(202, prim::TriangleStrip);
  if (crVertexPtr) {
    for (int i = 0; i <= 100; ++i) {
      const int s = (i * 1024 / 100) & 1023;
      Put(200.0f * crSinTable[(s + 256) & 1023], lower, 200.0f * crSinTable[s], farColour | 0xFF000000u, 0, 0);
      // Joins the haze's lower edge to a point below the camera, an opaque cone that covers
      // whatever sky was drawn beneath the horizon.
      Put(0.0f, -200.0f, 0.0f, farColour | 0xFF000000u, 0, 0);
    }
  }
  crEndPrimitive(false);

  // 10.
  crEnableClipPlanes(0);
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadMatrix(&savedProjection);
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
}
