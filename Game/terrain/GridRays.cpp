// Rays: registration, endpoint resolution and the camera-facing strips of the fourteen types.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "render/ConstAnim.h"
#include "render/Cr2D.h"
#include "render/cr.h"
#include "scenario/GameStateStruct.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/NumberUtils.h"
#include "terrain/Grid.h"

using namespace d3d7;

namespace {

// Keeps the list of rays and draws them as strips turned toward the camera. add_ray takes a record
// from the free list or allocates one; draw_rays returns expired rays to that list, resolves both
// ends of the others, fades them by distance and builds the strip for the ray's type. Ends tied to
// an entity keep their last position in the ray, so pin_rays_of can freeze them there. Random
// shapes are seeded from the ray's identity and the game clock, so they hold for a fraction of a
// second and then jump.
constexpr float kPi = 3.14159265358979f;

void Put(const Vec3& p, uint32_t diffuse, float u, float v) {
  StdVertex s{p.x, p.y, p.z, diffuse, 0xFF000000u, u, v};
  std::memcpy(crVertexPtr, &s, sizeof s);
  crVertexPtr += sizeof s;
}

// Each channel times f, rounded and at most 255; alpha 0xFF.
uint32_t RoundScaled(uint32_t rgb, float f) {
  uint32_t out = 0xFF000000u;
  for (int sh = 16; sh >= 0; sh -= 8) {
    out |= uint32_t(TruncToRange(std::floor(float((rgb >> sh) & 0xFF) * f + 0.5f), 0, 255)) << sh;
  }
  return out;
}

// Each channel times f, truncated; alpha 0xFF.
uint32_t TruncScaled(uint32_t rgb, float f) {
  uint32_t out = 0xFF000000u;
  for (int sh = 16; sh >= 0; sh -= 8) {
    out |= uint32_t(TruncToRange(float((rgb >> sh) & 0xFF) * f, 0, 255)) << sh;
  }
  return out;
}

Vec3 EntityPosition(const Entity* e) { return e->props.anim_position; }

// The entity position plus a model node's offset; the position alone without model or node.
Vec3 NodePoint(const Entity* e, int node) {
  Vec3 p = EntityPosition(e);
  const ConstAnim* m = e->props.mesh;
  if (!m || node < 0 || node >= m->node_count()) return p;
  Vec3 off;
  m->node_position(&off, &e->props.orientation, node, int(e->props.frame), e->props.pose);
  return *p.AddAssign(&off);
}

// Without a node index the entity's aiming point: resolved once through the entity's own walk of
// its model, followed as the first "target" node.
Vec3 ComputeObjectPoint(const RayEndpoint* e, bool once) {
  const Entity* ent = e->object.entity;
  if (!ent) return {0, 0, 0};
  int node = e->object.node;
  if (node < 0 && once) {
    Vec3 p;
    return *ent->GetTargetPoint(&p);
  }
  if (node < 0) node = ent->props.mesh ? ent->props.mesh->find_node("target") : -1;
  return NodePoint(ent, node);
}

// The distance fade of a world point, 0..1.
float Fade(const Vec3& p) {
  Vec3 d;
  const float dist = d.Subtract(&p, &crCameraPos)->Length();
  if (!(crFadeRange > 0.0f) || dist > crFadeRange) return 0.0f;
  const int i = TruncToRange(dist * 256.0f / crFadeRange, 0, 255);
  return float(crFadeTable[i]) / 255.0f;
}

// Half a unit at right angles to both the beam and the line of sight, so a strip spanned by it
// turns its broad side to the camera. One vector taken at from can serve a straight beam along its
// whole length.
Vec3 HalfWidth(const Vec3& along, const Vec3& from) {
  Vec3 sight, w;
  sight.Subtract(&from, &crCameraPos);
  w.Cross(&along, &sight)->Normalize();
  return *w.Scale(&w, 0.5f);
}

void Pair(const Vec3& centre, const Vec3& half, uint32_t colour, float u) {
  Vec3 a, b;
  Put(*a.Subtract(&centre, &half), colour, u, 0.0f);
  Put(*b.Add(&centre, &half), colour, u, 1.0f);
}

}  // namespace

uint32_t RayPlayerColour(int owner) {
  static const uint32_t kColours[8] = {0xFF0000, 0x00FFFF, 0x0000FF, 0x00FFFF,
                                       0xFFFF00, 0x80FFFF, 0x0080FF, 0x00FF80};
  return owner >= 0 && owner < 8 ? kColours[owner] : 0;
}

// Adds up one random zigzag per power of two. Pass j puts keys m = 2^j points apart and fills in
// linearly between them, and wider spacing swings further: for type 6 and p3 = 1, keys 32 apart
// reach about 3.5 but adjacent ones only about 0.05. D needs 2^type + 1 floats, and equal seeds
// give equal shapes.
void RayBoltDisplacement(int type, float p3, uint32_t seed, float* D) {
  const int N = 1 << type;
  for (int i = 0; i <= N; ++i) D[i] = 0.0f;
  for (int j = 0; j < type; ++j) {
    const int m = 1 << j;
    const float a = 8.0f * p3 * std::pow(float(N / m), -1.2f);
    float prev = 0.0f;
    int prevAt = 0;
    for (int key = m; key <= N; key += m) {
      float r = 0.0f;
      if (key < N) {
        r = float(seed & 0xFFFF) * a / 32768.0f - a;
        seed = seed * 214013u + 2531011u;
      }
      for (int i = prevAt + 1; i <= key; ++i)
        D[i] += prev + (r - prev) * float(i - prevAt) / float(key - prevAt);
      prev = r;
      prevAt = key;
    }
  }
  D[0] = 0.0f;
  D[N] = 0.0f;
}

// Both ends are copied and the ray goes to the head of the list. The returned pointer is good only
// while the ray lives: draw_rays recycles a timed ray after its end, and the record may then serve
// another one.
GridRay* Grid::add_ray(const RayEndpoint* a, const RayEndpoint* b, int type, uint32_t colour, float duration,
                       float p1, float p2, float p3) {
  GridRay* r = free_rays_;
  if (r)
    free_rays_ = r->next;
  else
    r = new GridRay;
  *r = GridRay();
  r->a = *a;
  r->b = *b;
  // Colour 0 asks for the owner's colour, so black cannot be requested for a ray that starts on an
  // entity.
  if (colour == 0 && a->kind == 2 && a->object.entity) colour = RayPlayerColour(a->object.entity->props.owner);
  r->colour = colour;
  r->type = type;
  r->p1 = p1;
  r->p2 = p2;
  r->p3 = p3;
  r->identity = next_identity_++;
  if (duration > 0.0f) {
    const float now = theFrameClock().gameTime;
    r->start = now;
    r->end = now + duration;
  } else {
    r->end = -1.0f;
  }
  r->next = rays_;
  rays_ = r;
  return r;
}

int Grid::remove_ray(GridRay* ray) {
  for (GridRay** p = &rays_; *p; p = &(*p)->next) {
    if (*p != ray) continue;
    *p = ray->next;
    ray->next = free_rays_;
    free_rays_ = ray;
    return 0;
  }
  LogGeneral("FATAL: Grid::remove_ray: removing of unknown ray: %08x\n", unsigned(reinterpret_cast<uintptr_t>(ray)));
  return -1;
}

void Grid::pin_rays_of(const Entity* entity) {
  for (GridRay* r = rays_; r; r = r->next)
    for (RayEndpoint* e : {&r->a, &r->b})
      if (e->kind == 2 && e->object.entity == entity) {
        // Copied out before the assignment because the cached position and the new point share the
        // union's storage. The new end has amplitude 0 and therefore does not drift.
        const Vec3 last{e->object.cached[0], e->object.cached[1], e->object.cached[2]};
        *e = RayEndpoint::AtPoint(last);
      }
}

Vec3 Grid::resolve_ray_endpoint(RayEndpoint* e, uint32_t identity) {
  const float now = theFrameClock().gameTime;
  if (e->kind == 1) {
    if (!theGameStateStruct().paused) {
      // g changes ten times a second, and until then each call adds the same step again. The drift
      // accumulates in the endpoint, so an extra call in a frame moves the point further.
      const uint32_t g = (identity + uint32_t(int(10.0f * now))) & 0xFFFF;
      const float amp = e->point.amplitude;
      e->point.x += (float((26633u * g - 29062u) & 0xFFFF) / 32768.0f - 1.0f) * amp;
      e->point.z += (float((11237u * g + 23381u) & 0xFFFF) / 32768.0f - 1.0f) * amp;
    }
    return {e->point.x, e->point.y, e->point.z};
  }
  if (e->kind != 2) return {0, 0, 0};
  float* c = e->object.cached;
  bool compute = false, once = false;
  // The flag is cleared as it is used; later calls return the cached point or, if kRayFollow is
  // set too, go on following.
  if (e->object.flags & kRayResolveOnce) {
    e->object.flags &= ~kRayResolveOnce;
    compute = once = true;
  } else if (e->object.flags & kRayFollow) {
    // -1 looks the point up at every call. A later time means a fresh look about every 0.2 s, with
    // the cached point used in between.
    if (e->object.refresh <= -1.0f || now >= e->object.refresh) {
      compute = true;
      if (e->object.refresh > -1.0f) e->object.refresh = now + 0.2f;
    }
  }
  if (compute) {
    Vec3 p = ComputeObjectPoint(e, once);
    c[0] = p.x;
    c[1] = p.y;
    c[2] = p.z;
  }
  return {c[0], c[1], c[2]};
}

// Rays and fractals: world space, additive, depth-tested without depth writes, both faces.
void Grid::set_additive_effect_state(int texture) {
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crSetRenderMode(1);
  crSetBlend(blend::One, blend::One);
  crSetAlphaTest(cmp::Greater, 0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::CullMode, cull::None);
  crSetTexAddress(address::Wrap, address::Wrap, 0);
  crTBind(texture, 0);
}

void Grid::draw_rays() {
  set_additive_effect_state(tex_ray_);

  // The scroll runs from 0 to 10 in 50 s of real time. Restarting after a whole number hides the
  // jump, because the wrapped texture repeats at every 1.
  const float r = std::fmod(theFrameClock().realTime / 5.0f, 10.0f);
  const float s0 = r, s1 = 10.0f - r;
  const float now = theFrameClock().gameTime;
  const int capacity = crGetVertexBufferCapacity(crGetVertexBuffer());

  GridRay** link = &rays_;
  // link addresses the pointer that leads to the current ray, so an expired one is unlinked
  // without a search. It moves on only past rays that stay.
  while (GridRay* ray = *link) {
    if (ray->end > 0.0f && now > ray->end) {
      *link = ray->next;
      ray->next = free_rays_;
      free_rays_ = ray;
      continue;
    }
    link = &ray->next;
    const float p = ray->end > 0.0f ? (now - ray->start) / (ray->end - ray->start) : 1.0f;
    // Both ends are resolved before the fade test, so drifting and following continue for rays too
    // distant to be drawn. The doubled identity gives the two ends different drift numbers.
    const Vec3 A = resolve_ray_endpoint(&ray->a, ray->identity * 2u);
    const Vec3 B = resolve_ray_endpoint(&ray->b, ray->identity * 2u + 1u);
    const float fA = Fade(A), fB = Fade(B);
    Vec3 AB;
    AB.Subtract(&B, &A);
    const float L = AB.Length();
    const float s = ray->reverse_scroll ? s1 : s0;
    if (fA < 0.001f && fB < 0.001f) continue;
    const Vec3 w = HalfWidth(AB, A);
    const uint32_t colour = ray->colour & 0xFFFFFFu;
    const int type = ray->type;

    if (type == 0 || type == 13) {
      crTBind(type == 0 ? tex_ray_ : -1, 0);
      crBeginPrimitive(4, prim::TriangleStrip);
      if (crVertexPtr) {
        // Blending adds: a dimmed beam is a darker one.
        const float dim = float(ray->alpha) / 255.0f;
        Pair(A, w, RoundScaled(colour, fA * dim), s);
        Pair(B, w, RoundScaled(colour, fB * dim), s + L / 16.0f);
      }
      crEndPrimitive(false);
    } else if (type == 1) {
      // This type draws no beam but a quad 5 high and 1 wide at each end that is not faded out.
      // Crossing the sight with the vertical keeps the quad upright while it turns to the camera.
      crTBind(tex_ray_, 0);
      const Vec3* ends[2] = {&A, &B};
      const float fades[2] = {fA, fB};
      for (int k = 0; k < 2; ++k) {
        if (fades[k] <= 0.001f) continue;
        const Vec3& E = *ends[k];
        Vec3 sight, h, upY = {0, 1, 0};
        sight.Subtract(&E, &crCameraPos);
        h.Cross(&sight, &upY)->Normalize();
        h.Scale(&h, 0.5f);
        const uint32_t c = RoundScaled(colour, fades[k]);
        Vec3 top = {E.x, E.y + 5.0f, E.z}, v;
        crBeginPrimitive(4, prim::TriangleStrip);
        if (crVertexPtr) {
          Put(*v.Subtract(&E, &h), c, 0, 0);
          Put(*v.Add(&E, &h), c, 0, 1);
          Put(*v.Subtract(&top, &h), c, 1, 0);
          Put(*v.Add(&top, &h), c, 1, 1);
        }
        crEndPrimitive(false);
      }
    } else if (type >= 2 && type <= 5) {
      // Higher types use longer pieces: a length of 100 gives 101 of them for type 2 and 13 for
      // type 5, with a ceiling of 200.
      crTBind(tex_lightning_, 0);
      // Node offsets from the model may put the ends anywhere: 2^16 already gives the 200.
      const int n = std::min(200, (TruncToRange(L, 0, 1 << 16) >> (type - 2)) + 1);
      static const float kOffsets[7] = {-2.0f, -1.5f, -1.0f, 0.0f, 1.0f, 1.5f, 2.0f};
      uint32_t seed = ray->identity + uint32_t(int(15.0f * now));
      crBeginPrimitive(2 * (n + 1), prim::TriangleStrip);
      if (crVertexPtr) {
        for (int i = 0; i <= n; ++i) {
          seed = seed * 53u + 17u;
          const float t = float(i) / float(n);
          const float k = (i == 0 || i == n) ? 1.0f : kOffsets[seed % 7u];
          Vec3 sample = {A.x - w.x + AB.x * t, A.y - w.y + AB.y * t, A.z - w.z + AB.z * t};
          const Vec3 first = {sample.x + k * w.x, sample.y + k * w.y, sample.z + k * w.z};
          const Vec3 second = {first.x + 2 * w.x, first.y + 2 * w.y, first.z + 2 * w.z};
          const uint32_t c = TruncScaled(colour, fA + (fB - fA) * t);
          const float u = s + float(i) * (L / 16.0f) / float(n);
          Put(first, c, u, 0);
          Put(second, c, u, 1);
        }
      }
      crEndPrimitive(false);
    } else if (type >= 6 && type <= 9) {
      crTBind(tex_lightning_, 0);
      const int N = 1 << type;
      // Type 9 needs 2 * 513 = 1026 vertices; a ray that does not fit the buffer is left out.
      if (2 * (N + 1) > capacity) continue;
      float g = 1.0f;
      uint32_t seed;
      // In its last second a timed ray keeps one shape, because the seed no longer follows the
      // clock, and dims by g squared: half a second left means a quarter of the brightness.
      if (ray->end >= 0.0f && ray->end - now <= 1.0f) {
        g = ray->end - now;
        seed = ray->identity;
      } else {
        seed = ray->identity + uint32_t(int(10.0f * now));
      }
      float D[513];
      RayBoltDisplacement(type, ray->p3, seed, D);
      const float fn = float(N), p1 = ray->p1;
      Vec3 d;
      d.Scale(&AB, 1.0f / fn);
      Vec3 wFixed = w;
      // fn times the length of d is L again, so the swing grows more slowly than the ray: L = 80
      // gives sqrt(24 + 1) - 1 = 4.
      float cFixed = std::sqrt(0.3f * fn * d.Length() + 1.0f) - 1.0f;
      if (p1 == 0.0f) wFixed = HalfWidth(d, A);
      Vec3 pos = A;
      crBeginPrimitive(2 * (N + 1), prim::TriangleStrip);
      if (crVertexPtr) {
        for (int k = 0; k <= N; ++k) {
          // p1 bends the path into a parabola. The extra climb starts at p1 / (2 * fn) per step
          // and falls evenly, and together with the correction on pos.y it sums to zero, so the
          // path still ends at B. The middle rises by p1 / 8: p1 = 80 lifts it 10 units.
          const Vec3 delta = {d.x, d.y + p1 / (2.0f * fn) - float(k) * p1 / (fn * fn), d.z};
          Vec3 wk = wFixed;
          float c = cFixed;
          if (p1 != 0.0f) {
            wk = HalfWidth(delta, A);
            c = std::sqrt(0.3f * fn * delta.Length() + 1.0f) - 1.0f;
          }
          const Vec3 centre = {pos.x + D[k] * c * wk.x, pos.y + D[k] * c * wk.y, pos.z + D[k] * c * wk.z};
          const float t = float(k) / fn;
          const Vec3 half = {wk.x * ray->p2, wk.y * ray->p2, wk.z * ray->p2};
          Pair(centre, half, TruncScaled(colour, g * g * (fA + (fB - fA) * t)), s + float(k) * (L / 16.0f) / fn);
          pos.x += delta.x;
          pos.y += delta.y - p1 / (2.0f * fn * fn);
          pos.z += delta.z;
        }
      }
      crEndPrimitive(false);
    } else if (type >= 10 && type <= 12) {
      crTBind(tex_lightning_, 0);
      Vec3 step;
      step.Scale(&AB, 1.0f / 512.0f);
      const float c = std::sqrt(153.6f * step.Length() + 1.0f) - 1.0f;
      // Full brightness for the first half of the life, then a linear fall: p = 0.75 gives 0.5. An
      // untimed ray has p = 1 and adds no light, so these types need a duration.
      const float q = p <= 0.5f ? 1.0f : 2.0f * (1.0f - p);
      Vec3 H = {step.z, 0.0f, -step.x};
      H.Normalize();
      crBeginPrimitive(2 * 513, prim::TriangleStrip);
      if (crVertexPtr) {
        for (int i = 0; i <= 512; ++i) {
          const float t = float(i) / 512.0f;
          Vec3 centre = {A.x + AB.x * t, A.y + AB.y * t, A.z + AB.z * t};
          const float phi = -64.0f * kPi * p + float(i) * kPi / 16.0f;
          float scale;
          if (type == 12) {
            // A pulse running from A to B, its front at t = 2p and so at B when half the life is
            // over. Behind the front the width follows h * exp(-h / 9), widest 9 units back.
            const float h = L * (2.0f * p - t);
            const float ah = h > 0.0f ? h * std::exp(-0.11111f * h) : 0.0f;
            scale = c * ray->p2 * (1.0f - std::exp(-10.0f * t)) * ah;
          } else {
            // The swelling starts at A and its front reaches B at p = 0.25; the further behind the
            // front, the wider the strip. phi adds a 2 percent ripple with 32 points to a wave.
            const float bulge = t <= 4.0f * p ? 4.0f * std::sqrt(4.0f * p - t) : 0.0f;
            scale = c * ray->p2 * (1.0f + bulge) * (1.0f + 0.02f * std::sin(phi));
            if (type == 11) {
              scale *= 1.0f - std::exp(-10.0f * t);
              // Type 11 also winds around the straight line, with a radius that grows with age. 1
              // + sin is not negative, so the winding does not dip below the line.
              const float o = 2.0f * p * ray->p2;
              const float cs = std::cos(0.17f * phi), sn = 1.0f + std::sin(0.17f * phi);
              centre.x += o * cs * H.x;
              centre.y += o * sn;
              centre.z += o * cs * H.z;
            }
          }
          const Vec3 half = {w.x * scale, w.y * scale, w.z * scale};
          Pair(centre, half, TruncScaled(colour, q * (fA + (fB - fA) * t)), s + t * L / 16.0f);
        }
      }
      crEndPrimitive(false);
    }
  }
}

// Deletes live and recycled records alike, so pointers obtained from add_ray are dead afterwards.
void Grid::free_rays_and_fractals() {
  for (GridRay** list : {&rays_, &free_rays_})
    while (GridRay* r = *list) {
      *list = r->next;
      delete r;
    }
  for (GridFractal** list : {&fractals_, &free_fractals_})
    while (GridFractal* f = *list) {
      *list = f->next;
      delete f;
    }
}
