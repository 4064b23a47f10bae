// Emitter definitions and particle textures of the demo data set.
#include "ParticleGen.h"
#include "TgaWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/ParticleEmitter.h"
#include "services/ChunkFileWriter.h"
#include "services/TgaImage.h"

namespace {

// The curves of one emitter: keys lie in one shared list, and each entry names its first key and
// their number. Both are stored in a byte, so no curve may start beyond key 255 or have more than
// 255 keys.
struct Curves {
  std::vector<ParticleParamEntry> entries;
  std::vector<ParticleKey> keys;
  void add(uint32_t type, std::initializer_list<ParticleKey> k) {
    // The entry has to go in before its keys, as the current size of the list is the index of its
    // first key. In Smoke the curves start at keys 0, 2, 5, 7 and 9.
    entries.push_back({type, uint8_t(keys.size()), uint8_t(k.size()), 0, 0});
    keys.insert(keys.end(), k.begin(), k.end());
  }
};

// A key for a number, stored through set_fvalue; C puts a colour straight into the same field as
// an integer.
ParticleKey F(float time, float value, float random = 0.0f) {
  ParticleKey k = {time, 0, random};
  k.set_fvalue(value);
  return k;
}

ParticleKey C(float time, uint32_t rgb) { return {time, rgb, 0.0f}; }

// Fields not set here are zero, so each effect sets only what differs. The texture name is that of
// the first frame, such as smoke00, and folder and frame count must match the pictures that
// GenerateParticleTextures writes.
ParticleEmitterParams BaseParams(const char* folder, int frames) {
  ParticleEmitterParams p = {};
  // The two axes are perpendicular to the direction and to each other.
  p.direction = {0, 1, 0};
  p.axis_a = {1, 0, 0};
  p.axis_b = {0, 0, 1};
  std::snprintf(p.texture_name, sizeof p.texture_name, "%s00", folder);
  std::snprintf(p.texture_folder, sizeof p.texture_folder, "%s", folder);
  p.frame_count = frames;
  return p;
}

// Replaces the parameters but appends to the curves, so c must come in empty; the same holds for
// the other effects.
void Smoke(ParticleEmitterParams* p, Curves* c) {
  *p = BaseParams("smoke", 4);
  p->flags = EMITTER_WIND;
  p->rate = 14.0f;
  p->extent_a = p->extent_b = 4.0f;
  p->spread_a = p->spread_b = 12.0f;
  p->spin_step = 0.4f;
  p->spin_random = 1.0f;
  p->lifetime = 3.0f;
  p->lifetime_random = 0.6f;
  p->src_blend = 5;  // source alpha
  p->dst_blend = 6;  // inverse source alpha
  c->add(13, {F(0.0f, 5.0f, 1.0f), F(1.0f, 26.0f, 4.0f)});
  c->add(1, {F(0.0f, 0.0f), F(0.12f, 0.75f), F(1.0f, 0.0f)});
  c->add(0, {C(0.0f, 0x404040), C(1.0f, 0xB0B0B0)});
  c->add(6, {F(0.0f, 14.0f, 4.0f), F(1.0f, 3.0f)});
  c->add(3, {F(0.0f, 0.6f, 0.5f)});
}

void Fire(ParticleEmitterParams* p, Curves* c) {
  *p = BaseParams("fire", 4);
  p->rate = 30.0f;
  p->extent_a = p->extent_b = 5.0f;
  p->spread_a = p->spread_b = 10.0f;
  p->spin_random = 3.0f;
  p->lifetime = 0.9f;
  p->lifetime_random = 0.3f;
  // With both factors at one the flame's colour is added to the background, so black adds nothing
  // and overlapping flames grow brighter.
  p->src_blend = 2;  // one: additive
  p->dst_blend = 2;
  c->add(13, {F(0.0f, 9.0f, 2.0f), F(1.0f, 3.0f)});
  c->add(0, {C(0.0f, 0xFFE8A0), C(0.4f, 0xFF6010), C(1.0f, 0x300800)});
  c->add(6, {F(0.0f, 16.0f, 4.0f)});
  // The young flames light what stands around them.
  c->add(11, {ParticleKey{0.0f, 1, 0.0f}, ParticleKey{0.25f, 0, 0.0f}});
  c->add(8, {C(0.0f, 0xFF9030)});
  c->add(9, {F(0.0f, 12.0f)});
  c->add(10, {F(0.0f, 70.0f)});
}

void Sparks(ParticleEmitterParams* p, Curves* c) {
  *p = BaseParams("spark", 1);
  p->flags = EMITTER_ORIENTED;
  p->rate = 18.0f;
  p->spread_a = p->spread_b = 45.0f;
  p->lifetime = 1.1f;
  p->lifetime_random = 0.4f;
  p->src_blend = 2;
  p->dst_blend = 2;
  c->add(5, {F(0.0f, 1.2f)});
  c->add(4, {F(0.0f, 5.0f)});
  c->add(0, {C(0.0f, 0xFFF0C0), C(1.0f, 0xA03000)});
  c->add(6, {F(0.0f, 45.0f, 15.0f), F(1.0f, 20.0f)});
  c->add(7, {F(0.0f, 0.0f), F(1.0f, 60.0f)});
}

// A red light that flashes on the spot twice a second: the mine's marker.
void Blink(ParticleEmitterParams* p, Curves* c) {
  *p = BaseParams("spark", 1);
  // Two particles a second that live 0.25 s each leave the light on for half of every 0.5 s. With
  // no random lifetime the rhythm stays even.
  p->rate = 2.0f;
  p->lifetime = 0.25f;
  p->src_blend = 2;
  p->dst_blend = 2;
  c->add(13, {F(0.0f, 5.0f)});
  c->add(0, {C(0.0f, 0xFF2010)});
  c->add(6, {F(0.0f, 0.0f)});
}

// A 32 x 32 picture with alpha; pixel(x, y) gives 0xAARRGGBB.
template <typename Fn>
bool SaveTexture(const std::string& dir, const std::string& name, Fn pixel) {
  return mkdemo::WriteTga(dir + "\\" + name + ".tga", 32, 32, 32, pixel);
}

// Distance from the centre, 0 at the middle and 1 at the inscribed circle.
float Radius(int x, int y) { return std::hypot(float(x) - 15.5f, float(y) - 15.5f) / 15.5f; }

// Clamps each part to 0..1 before rounding, so callers may overshoot, as the flames do with heat *
// 1.4. A value of 0.5 becomes 128.
uint32_t Pack(float a, float r, float g, float b) {
  auto byte = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

}  // namespace

// An effect other than smoke, fire or blink gives sparks. The structs go into the file as they lie
// in memory, so changing their layout changes the file format.
bool WriteDemoEmitterNode(const char* dir, const char* node, DemoEffect effect) {
  ParticleEmitterParams params;
  Curves curves;
  if (effect == DEMO_SMOKE)
    Smoke(&params, &curves);
  else if (effect == DEMO_FIRE)
    Fire(&params, &curves);
  else if (effect == DEMO_BLINK)
    Blink(&params, &curves);
  else
    Sparks(&params, &curves);
  ChunkFileWriter file(dir, (std::string(node) + ".msh").c_str());
  file.SetType(ANIM_NODE_EMITTER);
  file.SetVersion(ConstMesh::kFileVersion);
  // The first chunk that fails stops the ones after it.
  bool ok = file.WriteChunk(ConstAnim::kChunkEmitterParams, sizeof params, &params) == 0 &&
            file.WriteChunk(ConstAnim::kChunkEmitterEntries, uint32_t(curves.entries.size() * sizeof(ParticleParamEntry)),
                            curves.entries.data()) == 0 &&
            file.WriteChunk(ConstAnim::kChunkEmitterKeys, uint32_t(curves.keys.size() * sizeof(ParticleKey)),
                            curves.keys.data()) == 0;
  // Finish comes first so that it runs even after a failed chunk; with ok in front, the && would
  // skip it.
  return file.Finish() == 0 && ok;
}

// Returns 9 when all is written: four smoke, four fire and one spark picture.
int GenerateParticleTextures() {
  int files = 0;
  bool ok = pfs::MakeDir("data\\particles");
  // The parent folder is made first, and a failure skips the folders that remain.
  for (const char* folder : {"smoke", "fire", "spark"}) ok = ok && pfs::MakeDir((std::string("data\\particles\\") + folder).c_str());
  if (!ok) return -1;
  // Four smoke puffs of different lumps.
  for (int f = 0; f < 4; ++f) {
    // The &= still calls SaveTexture after an earlier failure, so the remaining pictures are
    // tried, though the result will be -1.
    ok &= SaveTexture("data\\particles\\smoke", "smoke0" + std::to_string(f), [f](int x, int y) {
      // The frame number shifts both waves, which moves the lumps from puff to puff.
      float lump = 0.18f * std::sin(float(x) * 0.55f + float(f)) * std::cos(float(y) * 0.45f - float(f) * 0.7f);
      // The lump moves the rim by up to 0.18 either way. In the corners the radius is about 1.41,
      // so they stay fully transparent.
      float a = std::fmax(0.0f, 1.0f - Radius(x, y) - lump);
      float v = 0.8f + 0.2f * std::sin(float(x * y + f * 7) * 0.3f);
      // Squaring the alpha thins the rim and leaves the middle dense: 0.9 becomes 0.81, but 0.2
      // only 0.04.
      return Pack(a * a, v, v, v);
    });
    files += ok;
  }
  // Four flames, the core shrinking frame by frame.
  for (int f = 0; f < 4; ++f) {
    ok &= SaveTexture("data\\particles\\fire", "fire0" + std::to_string(f), [f](int x, int y) {
      // The factor grows from 1 to 1.45, so apart from the wave the last flame ends at a radius of
      // about 0.69.
      float r = Radius(x, y) * (1.0f + 0.15f * float(f)) + 0.1f * std::sin(float(y) * 0.8f + float(f));
      float heat = std::fmax(0.0f, 1.0f - r);
      // Green and blue fall faster than red as the heat drops, so the flame goes from near white
      // to red. Heat 0.5 gives 0.7, 0.3 and 0.125, an orange.
      return Pack(heat, heat * 1.4f, heat * heat * 1.2f, heat * heat * heat);
    });
    files += ok;
  }
  ok &= SaveTexture("data\\particles\\spark", "spark00", [](int x, int y) {
    // Reaches zero at a radius of 0.625, which leaves a clear border round the spark.
    float s = std::fmax(0.0f, 1.0f - Radius(x, y) * 1.6f);
    return Pack(s, 1.0f, 1.0f, 0.8f * s);
  });
  files += ok;
  return ok ? files : -1;
}
