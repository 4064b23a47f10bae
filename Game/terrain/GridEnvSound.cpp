// The environment-sound map: per tile the short list of sources that reach it, shared per cluster
// as a table of distinct 8-entry lists.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sound/SoundManager.h"
#include "terrain/Grid.h"

namespace {

struct SoundCandidate {
  int16_t source;
  int16_t distance;  // attenuation; -1 inside the inner radius
};

}  // namespace

// Nearest first: inside the inner radius (-1, 0xFFFF unsigned), then falling attenuation; equal
// values keep the source order.
int Grid::compare_sound_distance(const void* a, const void* b) {
  const auto* x = static_cast<const SoundCandidate*>(a);
  const auto* y = static_cast<const SoundCandidate*>(b);
  const int ax = static_cast<uint16_t>(x->distance), by = static_cast<uint16_t>(y->distance);
  if (ax != by) return by - ax;
  return x->source - y->source;
}

void Grid::add_env_sound_source(int index) {
  const EnvSource* s = theSoundManager().GetEnvSource(index);
  if (!s) return;
  rebuild_env_sound_map(s->x, s->z, s->outer_radius);
}

void Grid::rebuild_env_sound_map(int x, int y, int radius) {
  SoundManager& sm = theSoundManager();
  const int r = radius / 16;
  const int count = sm.GetEnvSourceCount();
  std::vector<SoundCandidate> candidates;
  candidates.reserve(static_cast<size_t>(count));
  const int j0 = std::max(0, y - r - 1), j1 = std::min(8191, y + r + 1);
  const int i0 = std::max(0, x - r - 1), i1 = std::min(8191, x + r + 1);
  if (j0 > j1 || i0 > i1) return;
  // Cluster by cluster, so that a wide radius over open sea costs nothing; each cluster keeps its
  // own lists, so the tiles of one cluster still come in row order.
  for (int cx = i0 >> 5; cx <= i1 >> 5; ++cx)
    for (int cy = j0 >> 5; cy <= j1 >> 5; ++cy) {
      if (!clusters_[cx * 256 + cy]) continue;
      for (int j = std::max(j0, cy * 32); j <= std::min(j1, cy * 32 + 31); ++j)
        for (int i = std::max(i0, cx * 32); i <= std::min(i1, cx * 32 + 31); ++i) {
          candidates.clear();
          for (int k = 0; k < count && k < 32768; ++k) {
            const EnvSource* s = sm.GetEnvSource(k);
            const int dx = (i - s->x) * 16, dy = (j - s->z) * 16;
            if (std::abs(dx) > s->outer_radius || std::abs(dy) > s->outer_radius || s->outer_radius == 0) continue;
            // Radii reach 65535, so the squares need more than an int.
            const int d = static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
            int attenuation = -1;
            if (d > s->inner_radius) {
              // Beyond inner + outer the value would wrap to a near one; it is the weakest instead.
              attenuation = static_cast<int>(static_cast<double>(s->inner_radius + s->outer_radius - d) / s->outer_radius * 65535.0);
              attenuation = std::clamp(attenuation, 0, 65534);
            }
            candidates.push_back({static_cast<int16_t>(k), static_cast<int16_t>(static_cast<uint16_t>(attenuation & 0xFFFF))});
          }
          if (!candidates.empty())
            std::qsort(candidates.data(), candidates.size(), sizeof(SoundCandidate), &Grid::compare_sound_distance);
          int16_t list[8];
          for (int n = 0; n < 8; ++n) list[n] = n < static_cast<int>(candidates.size()) ? candidates[static_cast<size_t>(n)].source : -1;
          store_env_list(static_cast<unsigned>(i), static_cast<unsigned>(j), list);
        }
    }
}

void Grid::store_env_list(unsigned tx, unsigned ty, const int16_t* list) {
  const int cx = static_cast<int>(tx >> 5), cy = static_cast<int>(ty >> 5);
  GridCluster* c = clusters_[cx * 256 + cy];
  if (!c) return;
  dirty_[cx * 256 + cy] |= 1;
  if (!c->sound_map) {
    c->sound_map = new uint8_t[1024];
    std::memset(c->sound_map, 255, 1024);
  }
  uint8_t& slot = c->sound_map[(ty % 32) * 32 + tx % 32];
  if (list[0] == -1) {
    slot = 255;
    return;
  }
  int best = -1, bestMissing = 9;
  for (int t = 0; t < c->sound_list_count; ++t) {
    const int16_t* have = &c->sound_lists[t * 8];
    int missing = 0;
    for (int n = 0; n < 8; ++n)
      if (list[n] != -1 && std::find(have, have + 8, list[n]) == have + 8) ++missing;
    if (missing < bestMissing) {
      best = t;
      bestMissing = missing;
      if (missing == 0) break;
    }
  }
  if (best >= 0 && bestMissing == 0) {
    slot = static_cast<uint8_t>(best);
    return;
  }
  if (c->sound_list_count < GridCluster::kMaxSoundLists) {
    if (!c->sound_lists) c->sound_lists = new int16_t[GridCluster::kMaxSoundLists * 8];
    std::memcpy(&c->sound_lists[c->sound_list_count * 8], list, 8 * sizeof(int16_t));
    slot = static_cast<uint8_t>(c->sound_list_count++);
    return;
  }
  slot = static_cast<uint8_t>(best);
}

void Grid::renumber_env_sound_source(int oldIndex, int newIndex) {
  for (int i = 0; i < 256 * 256; ++i) {
    GridCluster* c = clusters_[i];
    if (!c || !c->sound_lists) continue;
    bool changed = false;
    for (int n = 0; n < c->sound_list_count * 8; ++n)
      if (c->sound_lists[n] == oldIndex) {
        c->sound_lists[n] = static_cast<int16_t>(newIndex);
        changed = true;
      }
    if (changed) dirty_[i] |= 1;
  }
}
