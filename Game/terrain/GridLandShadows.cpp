// Shadows the terrain casts on itself, kept as one alpha texture per recently drawn cluster and
// built a few cells per frame.
#include <algorithm>
#include <cstring>

#include "platform/d3d7/D3d7.h"
#include "render/CrFrame.h"
#include "render/CrTexture.h"
#include "render/MapEnvironment.h"
#include "terrain/Grid.h"

namespace {

// One component of the sun direction as a fixed-point step; a unit vector's stays within the scale.
int SunStep(float c, int scale) { return TruncToRange(static_cast<float>(scale) * c, -scale, scale); }

// w[i] = trunc(i x 65536 / 63 + 0.5): linear interpolation in 64ths.
const int* Weights() {
  // Built once, on the first call. The ends are exact: w[0] is 0 and w[63] is trunc(65536.002 +
  // 0.5) = 65536, so Lerp64 returns a itself at k = 0 and b itself at k = 63.
  static const int* table = [] {
    static int w[64];
    for (int i = 0; i < 64; ++i) w[i] = static_cast<int>(static_cast<double>(i) * 1040.254 + 0.5);
    return w;
  }();
  return table;
}

// k must lie in 0..63, as it indexes the table from both ends. The products are 64-bit because a
// weight of 65536 overflows an int for values from 32768 up, and callers pass heights already
// multiplied by 1024.
int Lerp64(int a, int b, int k) {
  const int* w = Weights();
  return static_cast<int>((static_cast<int64_t>(b) * w[k] + static_cast<int64_t>(a) * w[63 - k]) >> 16);
}

// On success the entry holds the pixel pointer and pitch until UnlockTexture; on false nothing was
// stored and the caller must not write texels.
bool LockTexture(TextureSlot slot) {
  TextureEntry* e = crTGetEntry(slot);
  if (!e || !e->surface) return false;
  d3d7::SurfaceDesc desc;
  if (e->surface->Lock(nullptr, &desc, d3d7::lock::Wait | d3d7::lock::WriteOnly) != d3d7::kOk || !desc.surface)
    return false;
  e->lockedPixels = static_cast<uint8_t*>(desc.surface);
  e->pitch = desc.pitch;
  return true;
}

void UnlockTexture(TextureSlot slot) {
  TextureEntry* e = crTGetEntry(slot);
  // A non-null lockedPixels is the mark of a held lock, so a second unlock does nothing.
  if (!e || !e->lockedPixels) return;
  e->surface->Unlock(nullptr);
  e->lockedPixels = nullptr;
}

}  // namespace

// Reduces b x b samples, with rows stride bytes apart, to one alpha. For b = 3 the weights add up
// to 16: if only the centre sample is shaded, the result is 4 x 128 / 16 = 32.
int LandShadowTexel(const uint8_t* s, int stride, int b) {
  switch (b) {
    case 1:
      return s[0];
    case 2:
      return (s[0] + s[1] + s[stride] + s[stride + 1]) / 4;
    case 3: {
      static const int k[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
      int sum = 0;
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) sum += k[j * 3 + i] * s[j * stride + i];
      return sum / 16;
    }
    case 4: {
      // No weighting is given for 4 x 4 samples: their plain average.
      int sum = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) sum += s[j * stride + i];
      return sum / 16;
    }
    default:
      return 0;
  }
}

// Resets the bookkeeping without calling crTFree, so unlike free_land_shadows it does not give
// back textures that are still held.
void Grid::clear_land_shadows() {
  shadow_size_ = shadow_samples_ = shadow_count_ = shadow_budget_ = 0;
  shadow_tex_.clear();
  shadow_buffer_.clear();
  shadow_cursor_tex_ = shadow_cursor_x_ = shadow_cursor_y_ = shadow_replace_ = 0;
}

// A negative slot marks a texture that could not be created. Setting shadow_size_ to 0 switches
// the feature off, since the lookup, step and rebuild methods all return early on it.
void Grid::free_land_shadows() {
  for (LandShadowTexture& t : shadow_tex_)
    if (t.slot >= 0) crTFree(t.slot);
  shadow_tex_.clear();
  shadow_buffer_.clear();
  shadow_size_ = shadow_count_ = shadow_samples_ = 0;
}

void Grid::setup_land_shadows(int size, int samples, int count, int budget) {
  free_land_shadows();
  // LandShadowTexel has a filter for 1 to 4 samples per side only.
  shadow_samples_ = std::clamp(samples, 1, 4);
  shadow_cursor_tex_ = shadow_cursor_x_ = shadow_cursor_y_ = shadow_replace_ = 0;
  // A zero or negative size or count leaves shadows off, with the old textures already freed.
  if (size <= 0 || count <= 0) {
    shadow_size_ = 0;
    return;
  }
  shadow_size_ = size;
  shadow_count_ = count;
  shadow_budget_ = budget;
  // crTMaxMipLevels is global, so it is lowered to one level just for these textures and then put
  // back for later ones.
  int keep = crTMaxMipLevels;
  crTMaxMipLevels = 1;
  shadow_tex_.assign(static_cast<size_t>(count), LandShadowTexture());
  for (LandShadowTexture& t : shadow_tex_) {
    t.slot = crTCreate(size, size, 32, CR_TGROUP_MISSION, CR_TKIND_ALPHA, 0, 1, -1);
    if (t.slot < 0) t.slot = crTCreate(size, size, 32, CR_TGROUP_MISSION, CR_TKIND_RGBA, 0, 1, -1);
  }
  crTMaxMipLevels = keep;
  // The buffer holds the samples of one cell, an eighth of the texture per side. Size 64 with 2
  // samples gives 2 x 64 / 8 = 16, so 256 bytes.
  const size_t side = static_cast<size_t>(shadow_samples_ * size / 8);
  shadow_buffer_.assign(side * side, 0);
}

// Returns the slot to draw with, or -1 for no shadow. A cluster without a texture takes one over
// here and still gets -1; its slot is handed out from the next call on.
int Grid::get_land_shadow(GridCluster* cluster, int cellX, int cellY) {
  if (shadow_size_ == 0 || !cluster) return -1;
  const int n = static_cast<int>(shadow_tex_.size());
  for (LandShadowTexture& t : shadow_tex_)
    if (t.owner == cluster) {
      t.age = crGetFps() + 1;
      // The flag index is x first, as in build_shadow_cell: cell (11, 2) is 3 x 8 + 2 = 26. A flag
      // of 0 means shaded or not built yet, and the cleared texture makes the second case harmless
      // to draw.
      return t.lit[(cellX & 7) * 8 + (cellY & 7)] == 1 ? -1 : t.slot;
    }
  // The lowest age loses its texture. The scan starts at shadow_replace_, so equal ages are
  // replaced in turn; that value may equal n, which the modulo folds back to 0.
  int pick = shadow_replace_ % n;
  for (int k = 1; k < n; ++k) {
    int i = (shadow_replace_ + k) % n;
    if (shadow_tex_[static_cast<size_t>(i)].age < shadow_tex_[static_cast<size_t>(pick)].age) pick = i;
  }
  shadow_replace_ = pick + 1;
  LandShadowTexture& t = shadow_tex_[static_cast<size_t>(pick)];
  t.owner = cluster;
  t.age = 60;
  std::memset(t.lit, 0, sizeof t.lit);
  // Zero alpha removes the shadows of the previous owner, which would otherwise show on this
  // cluster until its cells are built. Rows are cleared one by one because they lie pitch bytes
  // apart.
  if (LockTexture(t.slot)) {
    TextureEntry* e = crTGetEntry(t.slot);
    for (int row = 0; row < e->height; ++row)
      std::memset(e->lockedPixels + static_cast<size_t>(row) * static_cast<size_t>(e->pitch), 0,
                  static_cast<size_t>(e->width) * static_cast<size_t>(e->format.bytesPerPixel));
    UnlockTexture(t.slot);
  }
  return -1;
}

// Builds up to shadow_budget_ cells per call, x fastest, then y, then the next texture. With a
// budget of 4 the 64 cells of one texture take 16 calls.
void Grid::step_land_shadows() {
  if (shadow_size_ == 0 || shadow_tex_.empty()) return;
  const int n = static_cast<int>(shadow_tex_.size());
  for (int k = 0; k < shadow_budget_; ++k) {
    // An unowned texture ends the building for this call but moves the cursor on. It breaks rather
    // than returns so that the ageing below still runs.
    if (!shadow_tex_[static_cast<size_t>(shadow_cursor_tex_)].owner) {
      shadow_cursor_tex_ = (shadow_cursor_tex_ + 1) % n;
      break;
    }
    build_shadow_cell(shadow_cursor_tex_, shadow_cursor_x_, shadow_cursor_y_);
    if (++shadow_cursor_x_ > 7) {
      shadow_cursor_x_ = 0;
      if (++shadow_cursor_y_ > 7) {
        shadow_cursor_y_ = 0;
        shadow_cursor_tex_ = (shadow_cursor_tex_ + 1) % n;
      }
    }
  }
  for (LandShadowTexture& t : shadow_tex_)
    if (t.age > 0) --t.age;
}

// Rebuilds at once, outside the per-call budget, all 64 cells of each existing cluster that the
// square around the point touches.
void Grid::rebuild_land_shadows(float x, float z, float radius) {
  if (shadow_size_ == 0) return;
  int gx0, gz0, gx1, gz1;
  world_to_grid_round(x - radius, z - radius, &gx0, &gz0);
  world_to_grid_round(x + radius, z + radius, &gx1, &gz1);
  for (int cx = std::max(gx0, 0) / 64; cx <= std::min(gx1, 16383) / 64; ++cx)
    for (int cy = std::max(gz0, 0) / 64; cy <= std::min(gz1, 16383) / 64; ++cy) {
      GridCluster* c = clusters_[cx * 256 + cy];
      if (!c) continue;
      // Called for its side effect: it makes sure the cluster owns a texture, possibly taking one
      // from another cluster.
      get_land_shadow(c, 0, 0);
      for (size_t i = 0; i < shadow_tex_.size(); ++i)
        if (shadow_tex_[i].owner == c)
          for (int cellY = 0; cellY < 8; ++cellY)
            for (int cellX = 0; cellX < 8; ++cellX) build_shadow_cell(static_cast<int>(i), cellX, cellY);
    }
}

// Ground height at a fixed-point grid position (1024 per grid unit), heights x 1024, the point
// taken half a grid unit back as the cached vertex heights are.
int Grid::shadow_ground(int fx, int fz) const {
  const int px = fx - 512, pz = fz - 512;
  const unsigned i = static_cast<unsigned>(px >> 10), j = static_cast<unsigned>(pz >> 10);
  // Bits 7 to 9 are the position inside the grid unit in eighths. Both blends together scale by 64
  // and the final 16 makes it 1024: a flat height of 10 gives 80, 640, then 10240.
  const int wx = (px >> 7) & 7, wz = (pz >> 7) & 7;
  const int h0 = get_height(i, j) * (8 - wx) + get_height(i + 1, j) * wx;
  const int h1 = get_height(i, j + 1) * (8 - wx) + get_height(i + 1, j + 1) * wx;
  return (h0 * (8 - wz) + h1 * wz) * 16;
}

void Grid::build_shadow_cell(int texture, int cellX, int cellY) {
  LandShadowTexture& t = shadow_tex_[static_cast<size_t>(texture)];
  if (!t.owner || shadow_size_ == 0) return;
  const int b = shadow_samples_, N = shadow_size_;
  const int side = b * N / 8;
  // A cluster is 64 grid units, or 65536 in fixed point. For N = 64 and b = 2 the spacing is 512,
  // and the 16 samples of a side span 8192, one cell.
  const int spacing = 65536 / (b * N);
  const int startX = static_cast<int>(t.owner->origin_x) * 1024 + cellX * 8 * 1024 - spacing;
  const int startZ = static_cast<int>(t.owner->origin_y) * 1024 + cellY * 8 * 1024 - spacing;
  const Vec3& sun = theMapEnvironment().sun_dir;
  // Heights step at eight times the horizontal scale. point_shadow keeps the same ratio with half
  // the step and twice the steps, so both reach up to 32 grid units.
  const int sx = SunStep(sun.x, 2048), sz = SunStep(sun.z, 2048), sy = SunStep(sun.y, 16384);
  bool lit = true;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      int px = startX + i * spacing, pz = startZ + j * spacing;
      int h = shadow_ground(px, pz);
      uint8_t value = 0;
      // Walks from the sample along the sun direction; the first ground point to rise above the
      // line puts the sample in shadow.
      for (int step = 0; step < 16; ++step) {
        px += sx, pz += sz, h += sy;
        if (h < shadow_ground(px, pz)) {
          value = 128;
          lit = false;
          break;
        }
      }
      shadow_buffer_[static_cast<size_t>(j * side + i)] = value;
    }
  uint8_t& flag = t.lit[cellX * 8 + cellY];
  // A cell that was lit and still is already has zero alpha, so the lock is saved. A shaded cell
  // that became lit goes on, to erase its old texels.
  if (flag == 1 && lit) return;
  flag = lit ? 1 : 0;
  if (!LockTexture(t.slot)) return;
  const int texels = N / 8;
  for (int ty = 0; ty < texels; ++ty)
    for (int tx = 0; tx < texels; ++tx) {
      // Each texel reads its own b x b block of samples. With b = 2 and side = 16, texel (3, 1)
      // starts at 1 x 2 x 16 + 3 x 2 = 38.
      int a = LandShadowTexel(&shadow_buffer_[static_cast<size_t>(ty * b * side + tx * b)], side, b);
      crTPutPixel(t.slot, cellX * texels + tx, cellY * texels + ty, 0, 0, 0, a);
    }
  UnlockTexture(t.slot);
}

int Grid::point_shadow(float x, float z) const {
  float gx, gz;
  world_to_grid_float(x, z, &gx, &gz);
  int px = GridCoord(gx * 1024.0f), pz = GridCoord(gz * 1024.0f);
  auto ground = [this](int fx, int fz) {
    const unsigned i = static_cast<unsigned>(fx >> 10), j = static_cast<unsigned>(fz >> 10);
    // Position inside the grid unit in 64ths, the range Lerp64 takes.
    const int kx = (fx >> 4) & 63, kz = (fz >> 4) & 63;
    const int a = Lerp64(get_height(i, j) * 1024, get_height(i + 1, j) * 1024, kx);
    const int b = Lerp64(get_height(i, j + 1) * 1024, get_height(i + 1, j + 1) * 1024, kx);
    return Lerp64(a, b, kz);
  };
  const MapEnvironment& env = theMapEnvironment();
  const int sx = SunStep(env.sun_dir.x, 1024), sz = SunStep(env.sun_dir.z, 1024), sy = SunStep(env.sun_dir.y, 8192);
  // Starts a quarter of a height unit above the ground, so the test at the starting point itself
  // cannot report a shadow.
  int h = ground(px, pz) + 256;
  for (int i = 0; i < 32; ++i) {
    if (h < ground(px, pz)) {
      int shift = std::clamp(env.shadow_fade_shift, 0, 31);
      // The shadow weakens with the distance to what casts it. With shadow_now 128, a hit at step
      // 8 and a shift of 1 give 128 - (32 >> 1) = 112; the result never drops below 0.
      int d = static_cast<int>(env.shadow_now) - ((4 * i) >> shift);
      return d > 0 ? d : 0;
    }
    px += sx, pz += sz, h += sy;
  }
  return 0;
}
