/*
 * Hands out texture slots to owners and takes them back by a countdown instead of an explicit
 * release. Three parallel arrays hold each slot's texture, age and owner. A taken slot starts at
 * age 20, age_all lowers it and bump raises it by 3. Once it falls below 10 and is not locked,
 * get_free may give the slot to someone else: without bumps, that is after 11 calls of age_all.
 */
#include "terrain/GridTexManager.h"

#include "render/CrTexture.h"
#include "services/CLogManager.h"

GridTexManager::GridTexManager(int count, int size, int value)
    : count_(count > 0 ? count : 0),
      size_(size),
      value_(value),
      textures_(static_cast<size_t>(count_), -1),
      ages_(static_cast<size_t>(count_), 0),
      owners_(static_cast<size_t>(count_), 0) {}

GridTexManager::~GridTexManager() {
  int used = 0;
  for (int o : owners_) used += o != 0;
  LogGeneral("~GridTexManager(%d, %d): used %d\n", count_, size_, used);
}

// The texture is created on first use and kept for later owners. The owner must not be 0, which
// marks a free slot.
void GridTexManager::take(int index, int owner) {
  const size_t i = static_cast<size_t>(index);
  if (textures_[i] < 0) textures_[i] = crTCreate(size_, size_, 16, 2, CR_TKIND_OPAQUE, 0, 1, -1);
  owners_[i] = owner;
  ages_[i] = 20;
}

int GridTexManager::get_free(int owner) {
  // Runs a second time only after growing, when the first pass finds one of the new free slots.
  for (;;) {
    for (int i = 0; i < count_; ++i)
      if (owners_[static_cast<size_t>(i)] == 0) {
        take(i, owner);
        return i;
      }
    int best = -1;
    for (int i = 0; i < count_; ++i) {
      const uint32_t age = ages_[static_cast<size_t>(i)];
      if (age & 0x80000000u) continue;  // locked
      // The lowest age wins; on a tie the lower index stays.
      if (age < 10 && (best < 0 || age < ages_[static_cast<size_t>(best)])) best = i;
    }
    if (best >= 0) {
      take(best, owner);
      return best;
    }
    const int grown = count_ + 32;
    LogGeneral("GridTexManager::get_free(): realloc %d -> %d\n", count_, grown);
    textures_.resize(static_cast<size_t>(grown), -1);
    ages_.resize(static_cast<size_t>(grown), 0);
    owners_.resize(static_cast<size_t>(grown), 0);
    count_ = grown;
  }
}

void GridTexManager::lock(int index) {
  if (valid(index)) ages_[static_cast<size_t>(index)] |= 0x80000000u;
}

void GridTexManager::unlock_all() {
  for (int i = 0; i < count_; ++i)
    if (owners_[static_cast<size_t>(i)]) ages_[static_cast<size_t>(i)] &= ~0x80000000u;
}

void GridTexManager::bump(int index) {
  if (valid(index) && ages_[static_cast<size_t>(index)] != 0xFFFFFFFFu) ages_[static_cast<size_t>(index)] += 3;
}

int GridTexManager::age_all() {
  int n = 0;
  for (int i = 0; i < count_; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (owners_[k] == 0 || ages_[k] == 0) ++n;
    if (owners_[k] && ages_[k] != 0) --ages_[k];
  }
  return n;
}
