// Fractal figures: transform files, registration and the chaos-game sprite cloud.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/RunFrame.h"
#include "platform/fs/Fs.h"
#include "render/Cr2D.h"
#include "render/cr.h"
#include "services/CLogManager.h"
#include "services/NumberUtils.h"
#include "terrain/Grid.h"

using namespace d3d7;

namespace {

// The next line of text (without its end), false at the end of the text.
bool NextLine(const std::string& text, size_t* pos, std::string* line) {
  // Moves pos one past the line end, so a final newline yields no extra empty line.
  if (*pos >= text.size()) return false;
  size_t end = text.find('\n', *pos);
  if (end == std::string::npos) end = text.size();
  *line = text.substr(*pos, end - *pos);
  *pos = end + 1;
  return true;
}

// Three lines of "%f %f %f %f": line j fills column j, the fourth column stays zero.
bool ReadMap(const std::string& text, size_t* pos, Matrix4* m) {
  m->Clear();
  std::string line;
  for (int j = 0; j < 3; ++j) {
    float v[4];
    if (!NextLine(text, pos, &line) || std::sscanf(line.c_str(), "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4)
      return false;
    // "%f" takes "nan" and "inf" too: no map is made of them.
    if (!std::all_of(v, v + 4, [](float f) { return std::isfinite(f); })) return false;
    // The fourth number goes to row 3: "1 0 0 5" as the first line puts 5 into m[12].
    for (int row = 0; row < 4; ++row) m->m[row * 4 + j] = v[row];
  }
  return true;
}

float Fade(float x, float y, float z) {
  Vec3 p = {x, y, z}, d;
  const float dist = d.Subtract(&p, &crCameraPos)->Length();
  // Written as a negated test, so a zero, negative or NaN range gives 0 before the division below.
  if (!(crFadeRange > 0.0f) || dist > crFadeRange) return 0.0f;
  return float(crFadeTable[TruncToRange(dist * 256.0f / crFadeRange, 0, 255)]) / 255.0f;
}

// Frees the transform memory but keeps the node, which the callers put on the free list for
// add_fractal.
void Retire(GridFractal* f) {
  f->a.clear();
  f->a.shrink_to_fit();
  f->b.clear();
  f->b.shrink_to_fit();
}

}  // namespace

// Layout: a count line, an ignored line, then per transform three position lines, three colour
// lines and a separator. Returns how many transforms were read; a file that breaks off keeps the
// complete ones before the break.
int Grid::load_fractal_file(const char* name, std::vector<FractalTransform>* out) {
  out->clear();
  std::vector<uint8_t> data;
  if (!name || !pfs::ReadFile(name, &data) || data.empty()) return 0;
  std::string text(data.begin(), data.end());
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  size_t pos = 0;
  std::string line;
  int count = 0;
  if (!NextLine(text, &pos, &line) || std::sscanf(line.c_str(), "%d", &count) != 1 || count <= 0) return 0;
  if (count > kFractalMaxEntries) {
    LogGeneral("Grid::load_fractal_file: \"%s\" names %d transforms, %d used\n", name, count, kFractalMaxEntries);
    count = kFractalMaxEntries;
  }
  NextLine(text, &pos, &line);  // ignored
  for (int i = 0; i < count; ++i) {
    FractalTransform t;
    if (!ReadMap(text, &pos, &t.position) || !ReadMap(text, &pos, &t.colour)) {
      LogGeneral("Grid::load_fractal_file: \"%s\" ends after %d of %d transforms\n", name, i, count);
      break;
    }
    out->push_back(t);
    // The result is not tested, so the last transform may lack its separator.
    NextLine(text, &pos, &line);  // separator
  }
  return int(out->size());
}

GridFractal* Grid::add_fractal(const char* fileA, const char* fileB, float duration, float x, float y, float z,
                               float decay) {
  GridFractal* f = free_fractals_;
  if (f)
    free_fractals_ = f->next;
  else
    f = new GridFractal;
  const int na = load_fractal_file(fileA, &f->a);
  const int nb = load_fractal_file(fileB, &f->b);
  // The smaller count keeps one index valid in both lists; if either file fails it is 0 and the
  // figure stays listed but draws nothing.
  f->count = std::min(na, nb);
  f->duration = duration;
  f->start = theFrameClock().gameTime;
  f->x = x;
  f->y = y;
  f->z = z;
  f->decay = decay;
  f->identity = next_identity_++;
  f->next = fractals_;
  fractals_ = f;
  return f;
}

// Walks the links themselves, so the head needs no special case. The node is reused by a later
// add_fractal, so the caller must drop its pointer.
int Grid::remove_fractal(GridFractal* fractal) {
  for (GridFractal** p = &fractals_; *p; p = &(*p)->next) {
    if (*p != fractal) continue;
    *p = fractal->next;
    Retire(fractal);
    fractal->next = free_fractals_;
    free_fractals_ = fractal;
    return 0;
  }
  LogGeneral("FATAL: Grid::remove_fractal: removing of unknown fractal: %08x\n",
             unsigned(reinterpret_cast<uintptr_t>(fractal)));
  return -1;
}

void Grid::draw_fractals() {
  set_additive_effect_state(tex_fractal_);
  Vec3 U, R, F;
  crGetCameraAxes(&U, &R, &F);
  const float now = theFrameClock().gameTime;

  GridFractal** link = &fractals_;
  while (GridFractal* f = *link) {
    const float age = now - f->start;
    // An expired figure is unlinked without moving link, which then already leads to the next one.
    if (age > f->duration) {
      *link = f->next;
      Retire(f);
      f->next = free_fractals_;
      free_fractals_ = f;
      continue;
    }
    link = &f->next;
    // Without transforms there is nothing to choose: none is drawn.
    if (f->count <= 0 || int(f->a.size()) < f->count || int(f->b.size()) < f->count) continue;
    const float t = f->duration > 0.0f ? age / f->duration : 1.0f;
    float fade = Fade(f->x, f->y, f->z);
    // With decay 2 the factor is 0.86 at t = 0, 0.63 at 0.5 and 0 at 1; a negative decay leaves
    // the fade alone.
    if (f->decay >= 0.0f) fade *= 1.0f - std::exp(-(1.0f - t) * f->decay);
    if (fade <= 0.001f) continue;
    // The quad lies along the camera axes and so faces the viewer; each sprite just adds p.
    const Vec3 corner[4] = {{f->x - R.x + U.x, f->y - R.y + U.y, f->z - R.z + U.z},
                            {f->x - R.x - U.x, f->y - R.y - U.y, f->z - R.z - U.z},
                            {f->x + R.x + U.x, f->y + R.y + U.y, f->z + R.z + U.z},
                            {f->x + R.x - U.x, f->y + R.y - U.y, f->z + R.z - U.z}};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    Vec3 p = {0, 0, 0}, c = {0, 0, 0};
    // The sequence starts from the identity every frame, so the same transforms are chosen and the
    // cloud changes smoothly instead of flickering.
    uint32_t P = f->identity;
    // The 4096 sprites go out as indexed lists of whole quads rather than one draw each.
    const int perBatch = std::min(CR_INDEX_CAPACITY / 6, std::max(1, crGetVertexBufferCapacity(crGetVertexBuffer()) / 4));
    int inBatch = 0;
    for (uint32_t k = 0; k < 4096; ++k) {
      uint32_t colour = 0xFF000000u;
      // The sprite uses p and c as they stand before this step's transform, so the first one sits
      // black at the figure's own position.
      const float ch[3] = {c.x, c.y, c.z};
      for (int i = 0; i < 3; ++i)
        colour |= uint32_t(TruncToRange(ch[i] * fade, 0, 255)) << (16 - 8 * i);
      // With 1000 quads a batch, the fifth starts at k = 4000 and reserves just 96 quads, 384
      // vertices.
      if (inBatch == 0) crBeginIndexedPrimitive(4 * std::min<int>(perBatch, int(4096 - k)), prim::TriangleList);
      if (crVertexPtr && crIndexPtr) {
        for (int v = 0; v < 4; ++v) {
          StdVertex s{corner[v].x + p.x, corner[v].y + p.y, corner[v].z + p.z, colour, 0xFF000000u, uv[v][0], uv[v][1]};
          std::memcpy(crVertexPtr, &s, sizeof s);
          crVertexPtr += sizeof s;
        }
        const uint16_t b = uint16_t(inBatch * 4);
        const uint16_t idx[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)};
        for (uint16_t x : idx) *crIndexPtr++ = x;
      }
      if (++inBatch == perBatch || k == 4095) {
        crEndPrimitive(false);
        inBatch = 0;
      }
      const uint32_t i = P % uint32_t(f->count);
      const uint32_t u = k + 732121u + 6u * P;
      const uint32_t rot = k % 32u;
      // Rotates u right by k mod 32 bits; a rotation of 0 is split off because a shift by 32 bits
      // is undefined.
      P = rot ? (u >> rot) | (u << (32u - rot)) : u;
      Vec3 pa, pb, ca, cb;
      Matrix4::TransformPoint(&f->a[i].position, &p, &pa);
      Matrix4::TransformPoint(&f->b[i].position, &p, &pb);
      Matrix4::TransformPoint(&f->a[i].colour, &c, &ca);
      Matrix4::TransformPoint(&f->b[i].colour, &c, &cb);
      // Both files' transforms act on the same point and t blends the results, so the shape passes
      // from the first file's figure to the second's.
      p.Lerp(&pa, &pb, t);
      c.Lerp(&ca, &cb, t);
    }
  }
}
