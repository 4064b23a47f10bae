#pragma once
// The two tile windows that every tube search of the economic AI shares. They are caches: a
// window keeps what it was filled with until it is marked stale (the placement search does so at
// the start of each run, a mission load always), and is then filled again around the next start
// it is asked for. Only two kinds of tile exist here, free and blocked.
// Coordinates are tiles (grid units halved).
#include <cstdint>
#include <functional>
#include <vector>

// An inclusive tile rectangle in the order the searches take it; empty when x0 > x1.
struct TubeRect {
  int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  bool Contains(int x, int y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
  static TubeRect Tile(int x, int y) { return TubeRect{x, x, y, y}; }
};

// No cell, deep water, steep land, or an object other than a moving one or a tube.
bool TubeTileBlocked(int x, int y);

class TubeSearchWindows {
 public:
  // Window A: one byte per tile from -255 to +255 around its centre, bit 0 blocked.
  static constexpr int kSizeA = 511, kHalfA = 255;
  // Window B: 512 x 512 tiles, local coordinate = tile - centre + 256, loaded in square rings.
  static constexpr int kSizeB = 512, kHalfB = 256, kRingStep = 32, kMaxLoaded = 256;
  // Work byte of window B: the arrival direction (15 the start), visited, on the found path,
  // and the mark of a tile on the border of the loaded square.
  static constexpr uint8_t kDirMask = 0x0F, kStartDir = 15, kVisited = 0x10, kOnPath = 0x20, kBorder = 0x80;

  void MarkStale() { staleA_ = staleB_ = true; }
  bool StaleA() const { return staleA_; }
  bool StaleB() const { return staleB_; }

  // ---- Window A ----
  // Fills it around (x, y) when it is stale; a filled window stays as it is.
  void PrepareA(int x, int y);
  // Free in the window; a tile outside it counts as blocked.
  bool FreeInA(int x, int y) const;
  int CentreAX() const { return centreAx_; }
  int CentreAY() const { return centreAy_; }

  // ---- Window B ----
  // Clears the work bytes; a stale window is first recentred on (x, y), all blocked and unloaded.
  void PrepareB(int x, int y);
  bool InB(int x, int y) const {
    const int lx = x - centreBx_ + kHalfB, ly = y - centreBy_ + kHalfB;
    return lx >= 0 && ly >= 0 && lx < kSizeB && ly < kSizeB;
  }
  int IndexB(int x, int y) const { return (y - centreBy_ + kHalfB) * kSizeB + (x - centreBx_ + kHalfB); }
  uint8_t& WorkB(int index) { return work_[static_cast<size_t>(index)]; }
  bool BlockedB(int index) const { return (blocked_[static_cast<size_t>(index) >> 6] >> (index & 63)) & 1; }
  // Loads the next ring of 32 tiles; false when the window is fully loaded.
  bool GrowB();
  // Grows until the tile lies inside the loaded square (or nothing more can be loaded).
  void CoverB(int x, int y);
  int LoadedRadius() const { return loaded_; }
  int CentreBX() const { return centreBx_; }
  int CentreBY() const { return centreBy_; }

  // The blocked-tile test both windows are filled from; tests put a tile map of their own in place
  // (null restores the terrain's).
  void SetTileTest(std::function<bool(int, int)> test) { tileTest_ = std::move(test); }
  bool TileBlocked(int x, int y) const { return tileTest_ ? tileTest_(x, y) : TubeTileBlocked(x, y); }

  // While a search polls the network transport, no other search may start: it would find the
  // windows (and the placement classes) of the first one under it.
  struct PollScope {
    PollScope();
    ~PollScope();
    PollScope(const PollScope&) = delete;
    PollScope& operator=(const PollScope&) = delete;
  };
  // True, with an eai.log line naming the caller, while a poll runs.
  bool Refuses(const char* who) const;

 private:
  int Distance(int lx, int ly) const;
  void MarkBorder(int distance, bool on);

  bool staleA_ = true, staleB_ = true;
  int centreAx_ = 0, centreAy_ = 0;
  std::vector<uint8_t> a_;
  int centreBx_ = 0, centreBy_ = 0;
  int loaded_ = 0;  // tiles with a ring distance below this are loaded
  std::vector<uint8_t> work_;
  std::vector<uint64_t> blocked_;
  std::function<bool(int, int)> tileTest_;
  int polls_ = 0;
};

TubeSearchWindows& theTubeSearchWindows();
