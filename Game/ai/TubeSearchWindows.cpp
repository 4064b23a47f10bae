/*
 * Decides whether a tile can take a tube and keeps the answers in two arrays, so that repeated
 * searches need not ask the terrain again. Window A is filled whole in one call, while window B
 * starts out entirely blocked and learns its tiles ring by ring, outward from its centre. A search
 * calls PrepareA or PrepareB first; on a stale window this sets the centre that later coordinates
 * are measured from. GrowB and CoverB then widen window B as the search needs more ground.
 */
#include "ai/TubeSearchWindows.h"

#include <algorithm>
#include <cstdlib>

#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "terrain/GridCell.h"

bool TubeTileBlocked(int x, int y) {
  if (!theGrid || x < 0 || y < 0 || x >= static_cast<int>(kGridTiles) || y >= static_cast<int>(kGridTiles)) return true;
  GridCell* cell = theGrid->get_cell(static_cast<unsigned>(2 * x), static_cast<unsigned>(2 * y));
  if (!cell) return true;
  const int code = cell->get_terrain_code(x % 4, y % 4);
  if (code == 1 || code == 3) return true;
  // A tube may cross another tube: the laying joins them.
  return theGrid->tile_has_object(static_cast<unsigned>(x), static_cast<unsigned>(y), false, false);
}

TubeSearchWindows& theTubeSearchWindows() {
  static TubeSearchWindows windows;
  return windows;
}

// ---- Window A ----

void TubeSearchWindows::PrepareA(int x, int y) {
  if (!staleA_) return;
  staleA_ = false;
  centreAx_ = x, centreAy_ = y;
  a_.assign(size_t{kSizeA} * kSizeA, 0);
  for (int ly = 0; ly < kSizeA; ++ly)
    for (int lx = 0; lx < kSizeA; ++lx)
      if (TileBlocked(x - kHalfA + lx, y - kHalfA + ly)) a_[size_t(ly) * kSizeA + size_t(lx)] = 1;
}

bool TubeSearchWindows::FreeInA(int x, int y) const {
  if (staleA_ || a_.empty()) return false;
  const int lx = x - centreAx_ + kHalfA, ly = y - centreAy_ + kHalfA;
  if (lx < 0 || ly < 0 || lx >= kSizeA || ly >= kSizeA) return false;
  return (a_[size_t(ly) * kSizeA + size_t(lx)] & 1) == 0;
}

// ---- Window B ----

int TubeSearchWindows::Distance(int lx, int ly) const { return std::max(std::abs(lx - kHalfB), std::abs(ly - kHalfB)); }

void TubeSearchWindows::MarkBorder(int distance, bool on) {
  // At distance 256 the far side would be local 512, one past the last row and column, so a fully
  // loaded window carries no border mark.
  if (distance >= kMaxLoaded) return;
  const int lo = kHalfB - distance, hi = kHalfB + distance;
  auto mark = [&](int lx, int ly) {
    uint8_t& b = work_[size_t(ly) * kSizeB + size_t(lx)];
    b = on ? static_cast<uint8_t>(b | kBorder) : static_cast<uint8_t>(b & ~kBorder);
  };
  for (int l = lo; l <= hi; ++l) {
    mark(l, lo), mark(l, hi);
    mark(lo, l), mark(hi, l);
  }
}

void TubeSearchWindows::PrepareB(int x, int y) {
  if (staleB_ || work_.empty()) {
    staleB_ = false;
    centreBx_ = x, centreBy_ = y;
    loaded_ = 0;
    work_.assign(size_t{kSizeB} * kSizeB, 0);
    // A set bit means blocked, so a tile that no ring has reached yet reads as blocked until GrowB
    // tests it.
    blocked_.assign(size_t{kSizeB} * kSizeB / 64, ~uint64_t{0});
    MarkBorder(0, true);
    return;
  }
  // Searches only visit the loaded square and its border.
  const int r = std::min(loaded_, kHalfB - 1);
  // The border bit survives the clearing because it describes how far the window is loaded, not
  // what the last search did.
  for (int ly = kHalfB - r; ly <= kHalfB + r; ++ly) {
    uint8_t* row = &work_[size_t(ly) * kSizeB];
    for (int lx = kHalfB - r; lx <= kHalfB + r; ++lx) row[lx] &= kBorder;
  }
}

bool TubeSearchWindows::GrowB() {
  if (work_.empty() || loaded_ >= kMaxLoaded) return false;
  const int from = loaded_, to = std::min(loaded_ + kRingStep, kMaxLoaded);
  for (int ly = kHalfB - (to - 1); ly <= kHalfB + (to - 1); ++ly)
    for (int lx = kHalfB - (to - 1); lx <= kHalfB + (to - 1); ++lx) {
      // With from 32 and to 64, a middle row starts at local 193, meets the loaded square at 225,
      // jumps to 287, and the loop's increment resumes at 288.
      if (Distance(lx, ly) < from) {
        lx = kHalfB + from - 1;  // over the loaded square of this row
        continue;
      }
      const size_t i = size_t(ly) * kSizeB + size_t(lx);
      const uint64_t bit = uint64_t{1} << (i & 63);
      if (TileBlocked(centreBx_ - kHalfB + lx, centreBy_ - kHalfB + ly))
        blocked_[i >> 6] |= bit;
      else
        blocked_[i >> 6] &= ~bit;
    }
  MarkBorder(from, false);
  loaded_ = to;
  MarkBorder(loaded_, true);
  return true;
}

void TubeSearchWindows::CoverB(int x, int y) {
  if (!InB(x, y)) return;
  const int d = Distance(x - centreBx_ + kHalfB, y - centreBy_ + kHalfB);
  // A tile at local 0 has distance 256, which no ring covers; there the loop ends because GrowB
  // returns false.
  while (d >= loaded_ && GrowB()) {
  }
}

// ---- The poll lock ----

TubeSearchWindows::PollScope::PollScope() { ++theTubeSearchWindows().polls_; }
TubeSearchWindows::PollScope::~PollScope() { --theTubeSearchWindows().polls_; }

bool TubeSearchWindows::Refuses(const char* who) const {
  if (polls_ == 0) return false;
  LogEai("           %s refused: a tube search is polling the network\n", who);
  return true;
}
