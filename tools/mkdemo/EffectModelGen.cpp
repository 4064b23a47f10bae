// Effect objects and scrap piles of the demo data set.
#include "EffectModelGen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ModelParts.h"
#include "TemplateModelGen.h"
#include "platform/fs/Fs.h"
#include "services/StrDup.h"

namespace mkdemo {

namespace {

// The look of an effect object, found by a part of its model's name (the first match wins).
struct EffectLook {
  // Searched for anywhere in the state name, case-sensitively.
  const char* key;
  int frames;
  float radius;
  uint32_t colour;
  bool smoke;
};

// Order matters: "hit_water" also contains "hit", so the longer key has to come first, as with
// "muzzle_water". The empty key is found in every name and must stay last, or it would hide the
// rows after it.
const EffectLook kLooks[] = {
    {"muzzle_water", 8, 6, 0xFFD8ECFFu, false},
    {"muzzle", 6, 4, 0xFFFFE070u, false},
    {"hit_water", 10, 10, 0xFFD8ECFFu, false},
    {"hit", 10, 8, 0xFFFFA040u, true},
    {"rocket_bighead", 12, 18, 0xFFFF9030u, true},
    {"shotdetect", 10, 12, 0xFFFFB040u, true},
    {"destruction", 12, 16, 0xFFFF8028u, true},
    {"explosion_small", 14, 18, 0xFFFF9030u, true},
    {"explosion_big", 16, 28, 0xFFFF8020u, true},
    {"explosion_building", 18, 40, 0xFFFF7018u, true},
    {"", 10, 10, 0xFFFF9030u, true},
};

const EffectLook& LookOf(const std::string& state) {
  for (const EffectLook& look : kLooks)
    if (state.find(look.key) != std::string::npos) return look;
  return kLooks[sizeof kLooks / sizeof kLooks[0] - 1];
}

// A ball of radius r round the origin, as stacked rings.
void Ball(DynamicMesh& m, float r) {
  constexpr int kSlices = 6;
  for (int i = 0; i < kSlices; ++i) {
    // Each slice is a cone frustum whose end radii lie on the sphere. With r = 6 the lowest one
    // runs from z -6 to -4, its radius growing from 0 to about 4.47. The max keeps rounding at the
    // poles from handing sqrt a negative number.
    const float z0 = -r + 2 * r * float(i) / kSlices, z1 = -r + 2 * r * float(i + 1) / kSlices;
    const float r0 = std::sqrt(std::max(0.0f, r * r - z0 * z0)), r1 = std::sqrt(std::max(0.0f, r * r - z1 * z1));
    Cylinder(m, {0, 0, z0}, r0, r1, z1 - z0, 10);
  }
}

// Uniform scale s, then lifted by z.
Matrix4 ScaledAt(float s, float z) {
  Matrix4 m;
  m.Scaling(s, s, s);
  // Set directly in the matrix, so the lift is not multiplied by s.
  m.m[14] = z;
  return m;
}

// Saves the meshes first, then builds an animation whose nodes carry the same names, with one
// matrix per frame for the fire and the smoke. The footprint is written only if no earlier step
// has set the writer's failed flag.
bool WriteEffectModel(ModelWriter& w, const std::string& state) {
  const EffectLook& look = LookOf(state);
  const float r = look.radius;
  SaveTexture(w, "fire.tga", 24, [&](int x, int y) {
    const bool hot = (x * 7 + y * 13 + x * y) % 5 < 2;
    return hot ? 0xFFFFFFFFu : look.colour;
  });
  DynamicMesh m;
  m.set_material(Material(look.colour, look.colour, "fire.tga"));
  Ball(m, r);
  SaveMesh(w, m, "fire");
  if (look.smoke) {
    SaveTexture(w, "smoke.tga", 24, [](int x, int y) { return (x / 4 + y / 4) % 2 ? 0xFF5A5A5Au : 0xFF464646u; });
    m.set_material(Material(0xFF606060u, 0xFF383838u, "smoke.tga"));
    Ball(m, r);
    SaveMesh(w, m, "smoke");
  }
  SaveEmpty(w, "effect");
  SaveEmpty(w, "Target");

  ConstAnim* a = ConstAnim::create(look.frames);
  Matrix4 id;
  id.SetIdentity();
  const int root = Node(a, "effect", ANIM_NODE_EMPTY, id, -1);
  a->set_root(root);
  const int fire = Node(a, "fire", ANIM_NODE_MESH, id, root);
  // -1 stands for no smoke node, and the frame loop skips the smoke matrices on it.
  const int smoke = look.smoke ? Node(a, "smoke", ANIM_NODE_MESH, id, root) : -1;
  Node(a, "Target", ANIM_NODE_EMPTY, At(0, 0, r), root);
  // The fire swells to its full size in the first half and shrinks away at the end while the
  // smoke rises out of it.
  for (int f = 0; f < look.frames; ++f) {
    // Runs from 0 on the first frame to 1 on the last; a single-frame look would divide by zero
    // without the test.
    const float t = look.frames > 1 ? float(f) / float(look.frames - 1) : 1.0f;
    const float grow = 0.35f + 0.65f * std::min(1.0f, t / 0.5f);
    // Full size holds from t = 0.5 to 0.6, then falls to a tenth: at t = 0.8 the factor is 1 - 0.9
    // * 0.2 / 0.4 = 0.55.
    const float s = grow * (t > 0.6f ? 1.0f - 0.9f * (t - 0.6f) / 0.4f : 1.0f);
    // Lifting by the scaled radius keeps the bottom of the ball at z = 0 at every size.
    const Matrix4 fm = ScaledAt(s, r * s);
    a->set_node_matrix(fire, f, &fm);
    if (smoke < 0) continue;
    // The smoke stays a speck until t = 0.3, then starts at 0.4 and grows to 1.3 while its centre
    // climbs from 0.6 r to 1.8 r.
    const Matrix4 sm = ScaledAt(t < 0.3f ? 0.01f : 0.4f + 0.9f * (t - 0.3f) / 0.7f, r * (0.6f + 1.2f * t));
    a->set_node_matrix(smoke, f, &sm);
  }
  SaveAnim(w, a, (state + ".ani").c_str());
  // A small square: effect objects block nobody's tiles.
  return !w.failed && WriteFootprint(w, 8, 8, int(r), false);
}

// The move marker: four flat bars round the target point that close in on it and fade to
// nothing in 20 frames (0.8 s); the effect class then removes it.
bool WriteMoveMarkerModel(ModelWriter& w, const std::string& state) {
  constexpr int kFrames = 20;
  SaveTexture(w, "mark.tga", 24, [](int x, int y) { return (x + y) % 8 < 4 ? 0xFF60FF60u : 0xFF30C030u; });
  DynamicMesh m;
  m.set_material(Material(0xFF40E040u, 0xFF208020u, "mark.tga"));
  Box(m, {4, -1.5f, 0}, {10, 1.5f, 0.6f});
  Box(m, {-10, -1.5f, 0}, {-4, 1.5f, 0.6f});
  Box(m, {-1.5f, 4, 0}, {1.5f, 10, 0.6f});
  Box(m, {-1.5f, -10, 0}, {1.5f, -4, 0.6f});
  SaveMesh(w, m, "mark");
  SaveEmpty(w, "effect");
  SaveEmpty(w, "Target");
  ConstAnim* a = ConstAnim::create(kFrames);
  Matrix4 id;
  id.SetIdentity();
  const int root = Node(a, "effect", ANIM_NODE_EMPTY, id, -1);
  a->set_root(root);
  const int mark = Node(a, "mark", ANIM_NODE_MESH, id, root);
  Node(a, "Target", ANIM_NODE_EMPTY, At(0, 0, 1), root);
  for (int f = 0; f < kFrames; ++f) {
    const float t = float(f) / float(kFrames - 1);
    Matrix4 fm;
    // The scale drops from 1.4 to 0.2, which brings the bars' outer ends from 14 units to 2; z
    // keeps its scale, so their thickness does not change.
    fm.Scaling(1.4f - 1.2f * t, 1.4f - 1.2f * t, 1.0f);
    fm.m[14] = 0.5f;
    a->set_node_matrix(mark, f, &fm);
  }
  SaveAnim(w, a, (state + ".ani").c_str());
  return !w.failed && WriteFootprint(w, 8, 8, 1, false);
}

// Scrap names end in the size digit (1 the largest), an underscore and the variant digit.
bool ScrapSize(const std::string& state, int* length, int* width, int* height, int* variant) {
  // Tells the building prefix by its position at the start and finds the size digit right after
  // it. "bscrap2_3" gives size 2 and variant 3, hence 44 x 44 x 15. The outputs are set only when
  // true is returned.
  const bool building = state.rfind("bscrap", 0) == 0;
  const size_t at = building ? 6 : 5;
  if (state.size() != at + 3 || state[at + 1] != '_') return false;
  const int size = state[at] - '0', v = state[at + 2] - '0';
  if (size < 1 || size > 3 || v < 1 || v > 3) return false;
  static const int kUnit[3][3] = {{40, 30, 14}, {28, 20, 10}, {16, 12, 7}};
  static const int kBuilding[3][3] = {{60, 60, 20}, {44, 44, 15}, {28, 28, 10}};
  const int* d = building ? kBuilding[size - 1] : kUnit[size - 1];
  *length = d[0];
  *width = d[1];
  *height = d[2];
  *variant = v;
  return true;
}

// A low slab with plates tipped onto it; the variant shuffles the plates.
bool WriteScrapModel(ModelWriter& w, const std::string& state, int L, int W, int H, int variant) {
  SaveTexture(w, "scrap.tga", 24, [](int x, int y) {
    const int n = (x * 31 + y * 17 + x * y * 3) % 7;
    return n < 2 ? 0xFFC8B098u : (n < 4 ? 0xFFF0F0F0u : 0xFFE0D4C4u);
  });
  const float l = float(L), wd = float(W), h = float(H);
  DynamicMesh m;
  m.set_material(Material(0xFF5E544Au, 0xFF2E2A24u, "scrap.tga"));
  Box(m, {-l * 0.42f, -wd * 0.42f, 0}, {l * 0.42f, wd * 0.42f, h * 0.2f});
  SaveMesh(w, m, "base");
  ConstAnim* a = ConstAnim::create(1);
  Matrix4 id;
  id.SetIdentity();
  const int base = Node(a, "base", ANIM_NODE_MESH, id, -1);
  a->set_root(base);
  // Seeded from length and variant alone, so a given scrap name yields the same pile on every run.
  uint32_t seed = static_cast<uint32_t>(L * 7 + variant * 131);
  auto next = [&seed](float lo, float hi) {
    // A linear congruential step that relies on unsigned wraparound. The result is taken from the
    // upper bits, because the low bits of such a generator repeat quickly.
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * float((seed >> 16) & 0x7FFF) / 32767.0f;
  };
  for (int i = 0; i < 7; ++i) {
    // Each draw advances the shared seed, so adding, removing or reordering one changes every
    // plate after it. Separate declarators also fix the order, which function arguments would not.
    const float x = next(-l * 0.25f, l * 0.25f), y = next(-wd * 0.25f, wd * 0.25f);
    const float pl = next(l * 0.15f, l * 0.35f), pw = next(wd * 0.1f, wd * 0.3f), ph = next(h * 0.4f, h);
    const bool rust = i % 2 != 0;
    m.set_material(Material(rust ? 0xFFA86840u : 0xFFC8C8C0u, rust ? 0xFF543420u : 0xFF646460u, "scrap.tga"));
    Box(m, {-pl / 2, -pw / 2, 0}, {pl / 2, pw / 2, ph});
    const std::string name = "plate" + std::to_string(i + 1);
    SaveMesh(w, m, name.c_str());
    // Each plate lies tipped over on the slab, turned its own way.
    Matrix4 tip, turn, at;
    tip.RotationX(next(-0.6f, 0.6f));
    turn.RotationZ(next(0.0f, 3.0f));
    Matrix4::Multiply(&at, &tip, &turn);
    // Written into the finished product, so the turn does not swing the plate away from its x and
    // y; the height is the top of the slab.
    at.m[12] = x;
    at.m[13] = y;
    at.m[14] = h * 0.2f;
    Node(a, name.c_str(), ANIM_NODE_MESH, at, base);
  }
  SaveEmpty(w, "Target");
  Node(a, "Target", ANIM_NODE_EMPTY, At(0, 0, h * 0.5f), base);
  SaveAnim(w, a, (state + ".ani").c_str());
  return !w.failed;
}

}  // namespace

// WriteEffectTemplate takes any class other than Explosion for scrap, so this test belongs before
// a call to it.
bool IsEffectClass(const char* cls) {
  return StrCmpNoCase(cls, "Explosion") == 0 || StrCmpNoCase(cls, "UnitScrap") == 0;
}

bool WriteEffectTemplate(ModelWriter& w, const char* cls, const std::string& state, bool unit) {
  if (state.empty()) {
    std::fprintf(stderr, "mkdemo: %s: an effect template needs a state\n", w.dir.c_str());
    return false;
  }
  // An existing animation counts as a finished model and is kept; the writers save it after their
  // meshes. It must be deleted to have the model generated again.
  const bool haveModel = pfs::Exists((w.dir + "\\" + state + ".ani").c_str());
  if (StrCmpNoCase(cls, "Explosion") == 0) {
    if (haveModel) return true;
    return state == "move_target" ? WriteMoveMarkerModel(w, state) : WriteEffectModel(w, state);
  }
  int L, W, H, variant;
  // Checked even when the model exists, since the footprint below needs the sizes.
  if (!ScrapSize(state, &L, &W, &H, &variant)) {
    std::fprintf(stderr, "mkdemo: %s: scrap model names are [b]scrapS_V (S, V 1-3), not %s\n", w.dir.c_str(),
                 state.c_str());
    return false;
  }
  if (!haveModel && !WriteScrapModel(w, state, L, W, H, variant)) return false;
  // Tested apart from the model, so a missing footprint is added to a kept model and an existing
  // one is not overwritten.
  return pfs::Exists((w.dir + "\\proj.tga").c_str()) || WriteFootprint(w, L, W, H, unit);
}

}  // namespace mkdemo
