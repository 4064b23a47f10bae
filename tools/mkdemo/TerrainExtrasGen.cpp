// Procedural water, ice, foam, rain and snow, decal, marker and detail textures, and the direction
// rose ("ruza.ani") with eight arrows and a centre disc.
#include "TerrainExtrasGen.h"
#include "TgaWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/fs/Fs.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/DynamicMesh.h"
#include "services/Matrix4.h"
#include "services/TgaImage.h"

namespace {

constexpr float kPi = 3.14159265f;

template <class F>
int Tga(const std::string& path, int size, int bits, F pixel) {
  return mkdemo::WriteTga(path, size, size, bits, pixel) ? 1 : -1;
}

uint32_t Rgb(float r, float g, float b, int a = 255) {
  auto c = [](float v) { return uint32_t(std::fmin(255.0f, std::fmax(0.0f, v))); };
  return uint32_t(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Soft ripples that tile over a 64-texel square.
float Ripple(int x, int y, float a, float b) {
  const float k = 2 * kPi / 64;
  return std::sin(k * (a * float(x) + b * float(y))) + 0.6f * std::sin(k * (3 * float(x) - 2 * float(y)));
}

uint32_t Water(int x, int y, float r, float g, float b) {
  float w = Ripple(x, y, 2, 1);
  return Rgb(r + 12 * w, g + 14 * w, b + 16 * w);
}

int Textures() {
  const std::string t = "data\\textures\\", l = "data\\layout\\", d = "data\\tiles\\detail\\";
  int n = 0;
  auto add = [&n](int r) { return r < 0 ? (n = -1000) : (n += r); };
  add(Tga(t + "ocean.tga", 64, 24, [](int x, int y) { return Water(x, y, 30, 80, 130); }));
  add(Tga(t + "river.tga", 64, 24, [](int x, int y) { return Water(x, y, 50, 100, 120); }));
  add(Tga(t + "lake.tga", 64, 24, [](int x, int y) { return Water(x, y, 40, 90, 110); }));
  add(Tga(t + "shallow.tga", 64, 24, [](int x, int y) { return Water(x, y, 90, 150, 150); }));
  add(Tga(t + "frozen.tga", 64, 24, [](int x, int y) {
    float c = ((x * 7 + y * 13) % 29 == 0) ? 40.0f : 0.0f;
    return Rgb(200 - c, 225 - c, 240 - c);
  }));
  add(Tga(t + "water_env.tga", 64, 24, [](int x, int y) { return Rgb(120 + x, 150 + y / 2, 200); }));
  add(Tga(t + "sea_env.tga", 64, 24, [](int x, int y) {
    float dx = float(x) - 32, dy = float(y) - 32, r = std::sqrt(dx * dx + dy * dy) / 32;
    return Rgb(230 - 120 * r, 235 - 110 * r, 255 - 80 * r);
  }));
  // Four foam bands (v 0, 0.25, 0.5 and the rest); u runs from the shore (dense) outwards.
  add(Tga(t + "sea_border.tga", 64, 32, [](int x, int y) {
    float foam = 0.5f + 0.5f * std::sin(float(x) * 0.9f + float(y % 16) * 0.7f);
    int a = int(255 * foam * (1 - float(x) / 80));
    return uint32_t(a) << 24 | 0xF0F8FFu;
  }));
  add(Tga(t + "rain.tga", 16, 32, [](int x, int) {
    int a = x >= 7 && x <= 8 ? 200 : 0;
    return uint32_t(a) << 24 | 0xC8D8FFu;
  }));
  add(Tga(t + "snow.tga", 16, 32, [](int x, int y) {
    float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
    int a = dx * dx + dy * dy < 36 ? 255 : 0;
    return uint32_t(a) << 24 | 0xFFFFFFu;
  }));
  // An arrow pointing to +v (the far edge), on clear ground.
  add(Tga(t + "dir_arrow.tga", 32, 32, [](int x, int y) {
    float u = float(x) - 15.5f;
    bool head = y < 14 && std::fabs(u) < float(y) * 0.9f;
    bool shaft = y >= 14 && y < 30 && std::fabs(u) < 4;
    return head || shaft ? 0xFFFFFFFFu : 0x00FFFFFFu;
  }));
  add(Tga(t + "embm_env.tga", 64, 24, [](int x, int y) {
    float dx = float(x) - 32, dy = float(y) - 32;
    float g = std::exp(-(dx * dx + dy * dy) / 200);
    return Rgb(60 + 195 * g, 60 + 195 * g, 70 + 185 * g);
  }));
  // The construction overlay: a bright grid of energy lines that the buildings' overlay shifts
  // about ten times a second.
  add(Tga(t + "field1.tga", 64, 24, [](int x, int y) {
    const float lines = std::fabs(std::sin(float(x) * kPi / 8)) * std::fabs(std::sin(float(y) * kPi / 8));
    const float v = 40.0f + 180.0f * (1.0f - lines) * (1.0f - lines);
    return Rgb(v * 0.4f, v * 0.8f, v);
  }));
  add(Tga(l + "construction.tga", 32, 32, [](int x, int y) {
    bool edge = x < 2 || y < 2 || x > 29 || y > 29;
    return edge ? 0xFFFFFFFFu : (((x + y) / 4) % 2 ? 0xC0FFFFFFu : 0x80FFFFFFu);
  }));
  add(Tga(l + "construction_ne.tga", 32, 32, [](int x, int y) {
    bool edge = x < 2 || y < 2 || x > 29 || y > 29;
    return edge ? 0xFFFFFFFFu : ((x - y + 32) / 4 % 2 ? 0xC0FFC080u : 0x60FFC080u);
  }));
  add(Tga(l + "brush.tga", 32, 32, [](int x, int y) {
    float dy = float(y) - 15.5f;
    int a = int(255 * std::fmax(0.0f, 1 - dy * dy / 200)) * (x % 8 < 5 ? 1 : 0);
    return uint32_t(a) << 24 | 0xFFFFFFu;
  }));
  // Detail textures: mid grey leaves the terrain unchanged under the doubled product. The bump
  // variants ("_embm", read with the environment bump setting) hold the same pattern as heights.
  // Patterns of a few texels that survive the smaller mip levels, repeating over 64 texels.
  auto grass = [](int x, int y) {
    float v = 128 + 18 * Ripple(x, y, 7, 3) + 10 * std::sin(2 * kPi / 64 * float(11 * x + 5 * y));
    return Rgb(v, v, v);
  };
  auto rock = [](int x, int y) {
    float v = 128 + 24 * Ripple(x, y, 5, 3);
    return Rgb(v, v, v);
  };
  add(Tga(d + "0grass.tga", 64, 24, grass));
  add(Tga(d + "0grass_embm.tga", 64, 24, grass));
  add(Tga(d + "2rock.tga", 64, 24, rock));
  add(Tga(d + "2rock_embm.tga", 64, 24, rock));
  // Riveted plates of the construction sites.
  auto panel = [](int x, int y) {
    const bool seam = x % 32 == 0 || y % 32 == 0, rivet = (x % 32 == 4 || x % 32 == 28) && (y % 32 == 4 || y % 32 == 28);
    const float v = seam ? 96.0f : rivet ? 170.0f : 128.0f + 6.0f * std::sin(float(x + 2 * y) * 0.7f);
    return Rgb(v, v, v);
  };
  add(Tga(d + "2panel.tga", 64, 24, panel));
  add(Tga(d + "2panel_embm.tga", 64, 24, panel));
  return n;
}

// One flat arrow of the rose for direction k (heading k x pi/4), in model coordinates (z up).
void Arrow(DynamicMesh& m, int k) {
  const float a = float(k) * kPi / 4;
  const float cx = std::sin(a), cy = std::cos(a), px = cy, py = -cx;
  const Vec3 tip = {1.0f * cx, 1.0f * cy, 0}, l = {0.55f * cx + 0.22f * px, 0.55f * cy + 0.22f * py, 0},
             r = {0.55f * cx - 0.22f * px, 0.55f * cy - 0.22f * py, 0};
  const Vec3 p[3] = {tip, r, l};
  const float uv[3][2] = {{0.5f, 0}, {1, 1}, {0, 1}};
  for (int side = 0; side < 2; ++side) {
    DynamicTriangle* t = m.add_triangle();
    for (int c = 0; c < 3; ++c) {
      int i = side ? 2 - c : c;
      t->position[c] = p[i];
      t->normal[c] = {0, 0, side ? -1.0f : 1.0f};
      t->uv[c][0] = uv[i][0];
      t->uv[c][1] = uv[i][1];
    }
  }
}

void Disc(DynamicMesh& m) {
  for (int s = 0; s < 12; ++s) {
    float a0 = 2 * kPi * float(s) / 12, a1 = 2 * kPi * float(s + 1) / 12;
    DynamicTriangle* t = m.add_triangle();
    const Vec3 p[3] = {{0, 0, 0}, {0.3f * std::cos(a1), 0.3f * std::sin(a1), 0}, {0.3f * std::cos(a0), 0.3f * std::sin(a0), 0}};
    for (int c = 0; c < 3; ++c) {
      t->position[c] = p[c];
      t->normal[c] = {0, 0, 1};
      t->uv[c][0] = 0.5f + p[c].x;
      t->uv[c][1] = 0.5f + p[c].y;
    }
  }
}

int Rose() {
  const std::string dir = "data\\layout\\dirrose";
  if (!pfs::MakeDir(dir.c_str())) return -1;
  int n = Tga(dir + "\\ruza.tga", 32, 32, [](int x, int y) {
    bool rim = x < 2 || y < 2 || x > 29 || y > 29;
    return rim ? 0xFF404040u : 0xE0FFFFFFu;
  });
  if (n < 0) return -1;
  MeshMaterial mat;
  mat.diffuse = 0xE0FFFFFFu;
  mat.ambient = 0xE0FFFFFFu;
  MeshSetName(mat.base_name, "ruza.tga");
  mat.two_sided = 1;
  ConstAnim* a = ConstAnim::create(1);
  Matrix4 id;
  id.SetIdentity();
  // Nodes 0-7 are the arrival directions, node 8 the centre; node 0 is the root.
  for (int k = 0; k <= 8; ++k) {
    DynamicMesh m;
    m.set_material(mat);
    if (k < 8)
      Arrow(m, k);
    else
      Disc(m);
    char name[16];
    std::snprintf(name, sizeof name, "part%d", k);
    ConstMesh* mesh = m.get_const();
    if (mesh->save(dir.c_str(), (std::string(name) + ".msh").c_str()) != 0) {
      delete mesh;
      delete a;
      return -1;
    }
    delete mesh;
    ++n;
    int i = a->add_node(name, ANIM_NODE_MESH, nullptr);
    a->set_node_matrix(i, 0, &id);
    if (k == 0)
      a->set_root(i);
    else
      a->add_child(0, i);
  }
  int ok = a->save(dir.c_str(), "ruza.ani");
  delete a;
  return ok == 0 ? n + 1 : -1;
}

}  // namespace

int GenerateTerrainExtras() {
  if (!pfs::MakeDir("data\\textures") || !pfs::MakeDir("data\\layout") || !pfs::MakeDir("data\\tiles") ||
      !pfs::MakeDir("data\\tiles\\detail"))
    return -1;
  int n = Textures();
  if (n < 0) return -1;
  int r = Rose();
  if (r < 0) {
    std::fprintf(stderr, "mkdemo: writing the direction rose failed\n");
    return -1;
  }
  return n + r;
}
