/*
 * Computes the sky and effect textures pixel by pixel and builds the sky sphere and two moons as
 * meshes. In GenerateSky the small colour functions feed Picture, and Sphere feeds Model; both
 * count files and note failures in one shared Out, which is judged at the end, so one failed file
 * does not stop the others. GenerateMissionSkies works apart from this: it reads the res files
 * already present below data\scenarios and writes pictures beside them, so the missions must exist
 * before it runs.
 */
#include "SkyGen.h"
#include "TgaWriter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/DynamicMesh.h"
#include "services/TgaImage.h"

namespace {

constexpr float kPi = 3.14159265f;

struct Out {
  int files = 0;
  bool failed = false;
};

// A 32-bit picture of size n; pixel(u, v) with u, v in -1..1 gives 0xAARRGGBB.
template <typename F>
void Picture(Out& o, const std::string& path, int n, F pixel) {
  auto at = [&](int x, int y) {
    // Samples at pixel centres, so the range stays symmetric and u and v never reach the ends:
    // with n = 64, x = 0 gives -0.984375 and x = 63 gives 0.984375.
    return pixel((float(x) + 0.5f) / float(n) * 2.0f - 1.0f, (float(y) + 0.5f) / float(n) * 2.0f - 1.0f);
  };
  if (mkdemo::WriteTga(path, n, n, 32, at))
    ++o.files;
  else
    o.failed = true;
}

uint32_t Byte(float v) { return uint32_t(std::fmin(255.0f, std::fmax(0.0f, v))); }
uint32_t Argb(float a, float r, float g, float b) {
  return Byte(a * 255) << 24 | Byte(r * 255) << 16 | Byte(g * 255) << 8 | Byte(b * 255);
}

// A soft lumpy cloud: a few overlapping discs, alpha falling off to the edge.
uint32_t Cloud(float u, float v, int seed, float grey) {
  // Starting at 0 keeps pixels outside all the discs fully transparent, since 1 - d * d is
  // negative there.
  float a = 0.0f;
  for (int k = 0; k < 5; ++k) {
    float cx = 0.45f * std::sin(float(seed * 7 + k * 13)), cz = 0.35f * std::cos(float(seed * 5 + k * 11));
    // The radius is 0.35, 0.45 or 0.55, and the centre comes from sines of the seed, so the same
    // seed gives the same cloud on each run.
    float r = 0.35f + 0.1f * float((seed + k) % 3);
    float d = std::sqrt((u - cx) * (u - cx) + (v - cz) * (v - cz)) / r;
    // The strongest disc wins instead of the sum, so overlaps stay at or below 1. Half way out, d
    // = 0.5 gives 0.75, which becomes an alpha of 0.675 below.
    a = std::fmax(a, 1.0f - d * d);
  }
  float g = grey * (0.85f + 0.15f * v);
  return Argb(a * 0.9f, g, g, g);
}

// A sphere of radius r about c (model z up), outward normals unless inward.
void Sphere(DynamicMesh& m, float r, float cz, int segments, int rings, bool inward) {
  // Angle a runs around the z axis and b from the top pole (k = 0) down to the bottom one (k =
  // rings). At the poles a whole ring falls on one point, so one triangle of each quad there has
  // no area.
  auto at = [&](int s, int k) {
    float a = 2 * kPi * float(s) / float(segments), b = kPi * float(k) / float(rings);
    return Vec3{r * std::sin(b) * std::cos(a), r * std::sin(b) * std::sin(a), cz + r * std::cos(b)};
  };
  for (int s = 0; s < segments; ++s)
    for (int k = 0; k < rings; ++k) {
      Vec3 q[4] = {at(s, k), at(s + 1, k), at(s + 1, k + 1), at(s, k + 1)};
      const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (const auto& t : tris) {
        DynamicTriangle* tri = m.add_triangle();
        for (int c = 0; c < 3; ++c) {
          // Reading the corners backwards reverses the winding, so the faces are seen from inside;
          // the normals are turned below to match.
          const Vec3& p = q[inward ? t[2 - c] : t[c]];
          tri->position[c] = p;
          // The centre is taken off z again, as the normal must point away from the sphere's own
          // centre and not from the origin.
          Vec3 n = {p.x, p.y, p.z - cz};
          n.Normalize();
          if (inward) n.Scale(&n, -1.0f);
          tri->normal[c] = n;
          tri->uv[c][0] = float(s) / float(segments);
          tri->uv[c][1] = float(k) / float(rings);
        }
      }
    }
}

// Saves a mesh and a one-frame animation whose single root node bears the mesh file's base name,
// with the identity as its matrix. That makes two files per model. The const mesh and the
// animation belong to this function, which deletes both after saving; save returns 0 on success.
void Model(Out& o, const char* dir, const char* name, DynamicMesh& mesh) {
  pfs::MakeDir(dir);
  ConstMesh* cm = mesh.get_const();
  std::string file = std::string(name) + ".msh";
  if (cm->save(dir, file.c_str()) == 0)
    ++o.files;
  else
    o.failed = true;
  delete cm;
  ConstAnim* a = ConstAnim::create(1);
  Matrix4 id;
  id.SetIdentity();
  int root = a->add_node(name, ANIM_NODE_MESH, nullptr);
  a->set_node_matrix(root, 0, &id);
  a->set_root(root);
  if (a->save(dir, (std::string(name) + ".ani").c_str()) == 0)
    ++o.files;
  else
    o.failed = true;
  delete a;
}

}  // namespace

int GenerateSky() {
  Out o;
  // Parents stand before their children in the list, so each directory is created inside one that
  // is already there.
  for (const char* d : {"data\\textures", "data\\textures\\sky", "data\\textures\\lensflare", "data\\objects",
                        "data\\objects\\sky"})
    if (!pfs::MakeDir(d)) return -1;

  for (int i = 0; i < 4; ++i) {
    Picture(o, "data\\textures\\sky\\cloud_top_" + std::to_string(i) + ".tga", 64,
            [i](float u, float v) { return Cloud(u, v, i, 1.0f); });
    // Seeds 4 to 7 give the dark clouds other shapes than the light ones, which use 0 to 3.
    Picture(o, "data\\textures\\sky\\dcloud_top_" + std::to_string(i) + ".tga", 64,
            [i](float u, float v) { return Cloud(u, v, i + 4, 0.55f); });
  }
  auto radial = [](float u, float v) { return std::sqrt(u * u + v * v); };
  // Flare sprites: two secondary discs, a glow, rays and a half ring (additive: black is nothing).
  Picture(o, "data\\textures\\lensflare\\autosec.tga", 64, [&](float u, float v) {
    float d = radial(u, v);
    // Brightness climbs from 0.35 at the centre to 0.55 near d = 0.8, then falls from 0.6 to
    // nothing at d = 1. The corners reach d of about 1.39, where the lower bound keeps them black.
    float c = d < 0.8f ? 0.35f + 0.25f * d : std::fmax(0.0f, (1.0f - d) * 3.0f);
    return Argb(1, c, c * 0.9f, c * 0.6f);
  });
  Picture(o, "data\\textures\\lensflare\\mansec.tga", 64, [&](float u, float v) {
    float d = radial(u, v), c = std::fmax(0.0f, 1.0f - d) * 0.6f;
    return Argb(1, c * 0.6f, c * 0.8f, c);
  });
  Picture(o, "data\\textures\\lensflare\\glow.tga", 64, [&](float u, float v) {
    float d = radial(u, v), c = std::fmax(0.0f, 1.0f - d);
    c = c * c;
    return Argb(1, c, c, c * 0.85f);
  });
  Picture(o, "data\\textures\\lensflare\\rays.tga", 64, [&](float u, float v) {
    float d = radial(u, v), a = std::atan2(v, u);
    // The absolute cosine of six times the angle peaks twelve times around the circle, and the
    // eighth power narrows those peaks into rays over a glow of half strength.
    float c = std::fmax(0.0f, 1.0f - d) * (0.5f + 0.5f * std::pow(std::fabs(std::cos(6 * a)), 8.0f));
    return Argb(1, c, c, c);
  });
  Picture(o, "data\\textures\\lensflare\\halfring.tga", 64, [&](float u, float v) {
    // The ring is brightest at d = 0.85 and gone 0.1 to either side; the half with v of 0 or more
    // keeps 0.3 of its light.
    float d = radial(u, v), c = std::fmax(0.0f, 1.0f - std::fabs(d - 0.85f) * 10.0f) * (v < 0 ? 1.0f : 0.3f);
    return Argb(1, c * 0.7f, c, c * 0.8f);
  });
  // The sun and star sprite: a bright disc with a soft rim.
  Picture(o, "data\\textures\\sky\\sun.tga", 64, [&](float u, float v) {
    float d = radial(u, v), a = d < 0.7f ? 1.0f : std::fmax(0.0f, (1.0f - d) / 0.3f);
    return Argb(a, 1, 1, 1);
  });
  // Rain and snow streaks, beams and bolts.
  Picture(o, "data\\textures\\rain.tga", 32, [](float u, float) { return Argb(std::fmax(0.0f, 1 - 8 * std::fabs(u)), 0.8f, 0.85f, 1); });
  Picture(o, "data\\textures\\snow.tga", 32, [&](float u, float v) { return Argb(std::fmax(0.0f, 1 - radial(u, v)), 1, 1, 1); });
  Picture(o, "data\\textures\\ray.tga", 32, [](float u, float v) {
    // The cosine runs through two whole periods across the picture, so the left and right edges
    // meet without a step.
    float c = std::fmax(0.0f, 1.0f - std::fabs(v)) * (0.75f + 0.25f * std::cos(u * kPi * 2));
    return Argb(1, c, c, c);
  });
  Picture(o, "data\\textures\\lightning.tga", 32, [](float, float v) {
    float c = std::pow(std::fmax(0.0f, 1.0f - std::fabs(v)), 3.0f);
    return Argb(1, c, c, c);
  });
  Picture(o, "data\\textures\\fractal.tga", 16, [&](float u, float v) {
    float c = std::fmax(0.0f, 1.0f - radial(u, v));
    return Argb(1, c, c, c);
  });
  Picture(o, "data\\textures\\dir_arrow.tga", 32, [](float u, float v) {
    // The shaft is 0.25 wide to each side up to v = 0.2; from there the head narrows from 0.63 to
    // a point at v = 0.9.
    bool in = (v < 0.2f && std::fabs(u) < 0.25f) || (v >= 0.2f && std::fabs(u) < (0.9f - v) * 0.9f);
    return in ? 0xFFFFFFFFu : 0x00000000u;
  });

  DynamicMesh hemi;
  MeshMaterial plain;
  hemi.set_material(plain);
  // This is a whole sphere, seen from inside and raised by half its radius, so it spans z from
  // -0.5 to 1.5.
  Sphere(hemi, 1.0f, 0.5f, 24, 12, true);
  Model(o, "data\\objects\\sky\\hemi", "hemi", hemi);
  for (int i = 0; i < 2; ++i) {
    DynamicMesh moon;
    moon.set_material(plain);
    Sphere(moon, i == 0 ? 3.0f : 2.5f, 0.0f, 16, 8, false);
    Model(o, i == 0 ? "data\\objects\\sky\\Moon_01" : "data\\objects\\sky\\Moon_02", i == 0 ? "Moon_01" : "Moon_02", moon);
  }
  if (o.failed) {
    std::fprintf(stderr, "mkdemo: writing the sky data failed\n");
    return -1;
  }
  // A full run gives 26: twenty textures and two files for each of the three models.
  return o.files;
}

namespace {

// The quoted word after a command of a mission's res file ("sun_tex \"sun\";"), or empty when
// the file has none or the word is not a plain file name.
std::string ResWord(const std::string& text, const char* command) {
  // The key includes one space and the opening quote, so a command written with other spacing is
  // not found. The first match in the text counts.
  const std::string key = std::string(command) + " \"";
  const size_t at = text.find(key);
  if (at == std::string::npos) return std::string();
  const size_t begin = at + key.size(), end = text.find('"', begin);
  if (end == std::string::npos || end == begin) return std::string();
  const std::string word = text.substr(begin, end - begin);
  for (char c : word)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return std::string();
  return word;
}

// A sky picture: a vertical blend from the zenith colour (top) to the horizon colour, with a few
// stars at night.
uint32_t SkyPixel(float v, uint32_t zenith, uint32_t horizon, bool stars, int x, int y) {
  // Turns v from -1..1 into a weight from 0 (zenith) to 1 (horizon). Each channel is blended on
  // its own: red 0x06 and 0x18 meet at 0x0F half way.
  const float t = (v + 1.0f) * 0.5f;
  auto mix = [&](int shift) {
    const float a = float(zenith >> shift & 0xFF), b = float(horizon >> shift & 0xFF);
    return uint32_t(a + (b - a) * t) << shift;
  };
  // A fixed pattern in place of random numbers: the stars stand at the same pixels in each night
  // picture.
  if (stars && (x * 7 + y * 13) % 97 == 0) return 0xFFE0E0F0u;
  return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

}  // namespace

int GenerateMissionSkies() {
  // The sun and the sky of every mission, in the mission's directory under the names its res file
  // gives: the sun sprite and its second picture, and the six sky pictures of the day's phases.
  struct SkyPhase {
    const char* suffix;
    uint32_t zenith, horizon;
    bool stars;
  };
  static const SkyPhase kPhases[6] = {{"_top_n", 0xFF060A20u, 0xFF182040u, true},
                                      {"_top_sr", 0xFF304080u, 0xFFE09060u, false},
                                      {"_top_d", 0xFF2060C0u, 0xFFA0C8F0u, false},
                                      {"_top_ss", 0xFF402060u, 0xFFF08040u, false},
                                      {"_nsr", 0xFF101838u, 0xFF805070u, true},
                                      {"_dss", 0xFF3870B0u, 0xFFF0C070u, false}};
  mkdemo::Pictures o;
  for (const std::string& scenario : pfs::Enumerate("data\\scenarios\\*", true))
    for (const std::string& mission : pfs::Enumerate(("data\\scenarios\\" + scenario + "\\*").c_str(), true)) {
      const std::string dir = "data\\scenarios\\" + scenario + "\\" + mission;
      std::vector<uint8_t> bytes;
      // A directory without a readable res file is no mission to draw for and is passed over
      // without an error.
      if (!pfs::ReadFile((dir + "\\res").c_str(), &bytes)) continue;
      const std::string text(bytes.begin(), bytes.end());
      if (const std::string sun = ResWord(text, "sun_tex"); !sun.empty()) {
        // The second picture has the same shape in a redder tone; the comparison of name with sun
        // below picks the colours.
        for (const std::string& name : {sun, sun + "m"})
          o.Square(dir + "\\" + name + ".tga", 64, [&](float u, float v) {
            const float d = std::sqrt(u * u + v * v), a = d < 0.6f ? 1.0f : std::fmax(0.0f, (1.0f - d) / 0.4f);
            return Argb(a, 1.0f, name == sun ? 0.95f : 0.85f, name == sun ? 0.8f : 0.6f);
          });
      }
      if (const std::string sky = ResWord(text, "sky_tex"); !sky.empty()) {
        for (const SkyPhase& p : kPhases) {
          o.Write(dir + "\\" + sky + p.suffix + ".tga", 64, 64, 24, [&](int x, int y) {
            return SkyPixel((float(y) + 0.5f) / 32.0f - 1.0f, p.zenith, p.horizon, p.stars, x, y);
          });
        }
      }
    }
  return o.Result("the missions' skies");
}
