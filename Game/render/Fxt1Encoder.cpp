/*
 * Compresses 32-texel blocks to FXT1 by trial: each enabled mode builds a candidate block, the
 * real decoder unpacks it, and the candidate with the smallest squared error is kept. The
 * interpolating modes search 5-bit endpoints exhaustively on the channel that varies most, fix the
 * texel indices there, and then fit the remaining channels to those indices. The palette modes
 * cluster the texels instead. Fxt1EncodeImage cuts an image into blocks, runs this contest on each
 * and passes the bytes to a sink.
 */
#include "render/Fxt1Encoder.h"

#include <algorithm>
#include <cstring>

namespace {

// Above the largest possible block error, 32 x 4 x 255 x 255 = 8,323,200, so the first candidate
// is accepted.
constexpr double kNoBound = 1e30;

uint32_t Channel(uint32_t texel, int c) { return (texel >> (8 * c)) & 255; }

// Clears bits as well as setting them, so a field can be written again over an earlier value, as
// the green low bit trials do. Going bit by bit also lets a field cross a word boundary.
void SetBits(uint32_t w[4], int pos, int n, uint32_t v) {
  for (int k = 0; k < n; ++k, ++pos) {
    const uint32_t bit = 1u << (pos & 31);
    if ((v >> k) & 1)
      w[pos >> 5] |= bit;
    else
      w[pos >> 5] &= ~bit;
  }
}

// Rounds to the nearest of 32 steps: 128 gives 4095 / 255 = 16, and 255 gives 31.
uint32_t Quantise5(uint32_t v) { return (v * 31 + 127) / 255; }

// Levels of one channel between two 8-bit endpoints.
using LevelFn = uint32_t (*)(uint32_t a, uint32_t b, uint32_t i);
// These three must give the same values as the decoder's blends, rounding included; otherwise the
// search would optimise colours that the decoder does not produce.
uint32_t Level7(uint32_t a, uint32_t b, uint32_t i) { return ((6 - i) * a + i * b + 2) / 6; }
uint32_t Level4(uint32_t a, uint32_t b, uint32_t i) { return ((3 - i) * a + i * b + 1) / 3; }
uint32_t Level3(uint32_t a, uint32_t b, uint32_t i) { return i == 0 ? a : i == 1 ? (a + b) / 2 : b; }

// A blend function and the number of indices it accepts; index values run from 0 to levels - 1.
struct Search {
  LevelFn level;
  int levels;
};

// The texels of a block that take part in a fit.
struct TexelSet {
  int t[32];
  int count = 0;
};

// 5-bit endpoint range covering a channel's values over a set.
void Range5(const uint32_t tex[32], const TexelSet& set, int c, int* lo, int* hi) {
  // The low end rounds down and the high end rounds up, so a flat channel of 100 still tries 12
  // and 13. A maximum of 255 would round up to 32, hence the cap at 31.
  uint32_t mn = 255, mx = 0;
  for (int k = 0; k < set.count; ++k) {
    mn = std::min(mn, Channel(tex[set.t[k]], c));
    mx = std::max(mx, Channel(tex[set.t[k]], c));
  }
  if (set.count == 0) mn = mx = 0;
  *lo = static_cast<int>(mn >> 3);
  *hi = std::min(31, static_cast<int>((mx + 7) >> 3));
}

// Compares the sums of squared deviations, which rank like variances because the count is the same
// for each channel. The strict comparison keeps the lower channel on a tie.
int WidestChannel(const uint32_t tex[32], const TexelSet& set, int channels) {
  int best = 0;
  double bestVar = -1;
  for (int c = 0; c < channels; ++c) {
    double sum = 0, sq = 0;
    for (int k = 0; k < set.count; ++k) {
      double v = Channel(tex[set.t[k]], c);
      sum += v;
      sq += v * v;
    }
    double var = set.count ? sq - sum * sum / set.count : 0;
    if (var > bestVar) {
      bestVar = var;
      best = c;
    }
  }
  return best;
}

uint64_t Sq(int d) { return static_cast<uint64_t>(d * d); }

// Endpoint pair on one channel, each texel taking its nearest level; fills idx for the set.
uint64_t FitWithIndices(const uint32_t tex[32], const TexelSet& set, int c, const Search& s,
                        uint32_t* e0, uint32_t* e1, uint8_t idx[32]) {
  int lo, hi;
  Range5(tex, set, c, &lo, &hi);
  uint64_t best = UINT64_MAX;
  for (int a = lo; a <= hi; ++a) {
    // Only pairs with a <= b are tried: swapping the endpoints yields the same levels in reverse,
    // and the indices are still free to follow.
    for (int b = a; b <= hi; ++b) {
      uint32_t lv[8];
      for (int i = 0; i < s.levels; ++i) lv[i] = s.level(Fxt1Widen5(a), Fxt1Widen5(b), i);
      uint64_t err = 0;
      // Stops once the pair can no longer win. The partial error is then at least best, so the
      // test below rejects it.
      for (int k = 0; k < set.count && err < best; ++k) {
        int v = static_cast<int>(Channel(tex[set.t[k]], c));
        uint64_t m = UINT64_MAX;
        for (int i = 0; i < s.levels; ++i) m = std::min(m, Sq(static_cast<int>(lv[i]) - v));
        err += m;
      }
      if (err < best) {
        best = err;
        *e0 = a;
        *e1 = b;
      }
    }
  }
  // The search kept only errors, so the indices are worked out again for the winning pair. On a
  // tie the lower index stays.
  uint32_t lv[8];
  for (int i = 0; i < s.levels; ++i) lv[i] = s.level(Fxt1Widen5(*e0), Fxt1Widen5(*e1), i);
  for (int k = 0; k < set.count; ++k) {
    int v = static_cast<int>(Channel(tex[set.t[k]], c));
    int bi = 0;
    for (int i = 1; i < s.levels; ++i)
      if (Sq(static_cast<int>(lv[i]) - v) < Sq(static_cast<int>(lv[bi]) - v)) bi = i;
    idx[set.t[k]] = static_cast<uint8_t>(bi);
  }
  return best;
}

// Endpoint pair on one channel with the indices already fixed.
void FitFixed(const uint32_t tex[32], const TexelSet& set, int c, const Search& s,
              const uint8_t idx[32], uint32_t* e0, uint32_t* e1) {
  int lo, hi;
  Range5(tex, set, c, &lo, &hi);
  uint64_t best = UINT64_MAX;
  *e0 = *e1 = lo;
  for (int a = lo; a <= hi; ++a) {
    // Unlike the free fit, b runs over the whole range. The indices are already settled, and this
    // channel may fall where the widest one rises, as in a blend from blue to red.
    for (int b = lo; b <= hi; ++b) {
      uint64_t err = 0;
      for (int k = 0; k < set.count && err < best; ++k) {
        int t = set.t[k];
        int lv = static_cast<int>(s.level(Fxt1Widen5(a), Fxt1Widen5(b), idx[t]));
        err += Sq(lv - static_cast<int>(Channel(tex[t], c)));
      }
      if (err < best) {
        best = err;
        *e0 = a;
        *e1 = b;
      }
    }
  }
}

// Endpoints (5 bits per channel) for a set of texels over the given channels.
void FitEndpoints(const uint32_t tex[32], const TexelSet& set, int channels, const Search& s,
                  uint32_t e0[4], uint32_t e1[4], uint8_t idx[32]) {
  // With no texels to fit, the endpoints become zero and idx keeps what the caller filled in,
  // which is how a fully transparent block keeps its transparent index.
  if (set.count == 0) {
    for (int c = 0; c < 4; ++c) e0[c] = e1[c] = 0;
    return;
  }
  // The widest channel goes first because it decides the indices that the other channels must then
  // live with. Entries from channels upwards are not written in e0 and e1.
  const int p = WidestChannel(tex, set, channels);
  FitWithIndices(tex, set, p, s, &e0[p], &e1[p], idx);
  for (int c = 0; c < channels; ++c)
    if (c != p) FitFixed(tex, set, c, s, idx, &e0[c], &e1[c]);
}

// Blue, green, red from the low bits up, the layout Colour15 reads back.
void SetColour15(uint32_t w[4], int pos, const uint32_t e[4]) {
  SetBits(w, pos, 5, e[0]);
  SetBits(w, pos + 5, 5, e[1]);
  SetBits(w, pos + 10, 5, e[2]);
}

// Iterative clustering into k colours of 5-bit channels; alpha clustered too when withAlpha,
// else fixed at 255.
void Cluster(const uint32_t tex[32], const TexelSet& set, int k, bool withAlpha, uint32_t q[4][4],
             uint8_t idx[32]) {
  const int channels = withAlpha ? 4 : 3;
  auto reset = [&](int j) {
    // The modulo lets a set smaller than k reuse its texels as seeds, and it requires a set that
    // is not empty.
    const uint32_t src = tex[set.t[j % set.count]];
    for (int c = 0; c < 4; ++c) q[j][c] = Quantise5(Channel(src, c));
  };
  for (int j = 0; j < k; ++j) reset(j);
  uint32_t bestQ[4][4];
  uint8_t bestIdx[32] = {};
  uint64_t bestTotal = UINT64_MAX;
  int stale = 0;
  // Rounding the means to 5 bits can make a pass worse than the one before, so the loop goes on
  // past a setback and gives up after seven passes in a row without a new best.
  for (int pass = 0; pass < 64 && stale < 7; ++pass) {
    uint64_t total = 0;
    uint8_t cur[32] = {};
    for (int n = 0; n < set.count; ++n) {
      const uint32_t texel = tex[set.t[n]];
      uint64_t m = UINT64_MAX;
      for (int j = 0; j < k; ++j) {
        uint64_t d = 0;
        for (int c = 0; c < 4; ++c) {
          // Without alpha clustering the alpha term is the same for each colour, so it adds to the
          // total but does not affect the choice.
          int cv = c < channels ? static_cast<int>(Fxt1Widen5(q[j][c])) : 255;
          d += Sq(cv - static_cast<int>(Channel(texel, c)));
        }
        if (d < m) {
          m = d;
          cur[set.t[n]] = static_cast<uint8_t>(j);
        }
      }
      total += m;
    }
    if (total < bestTotal) {
      bestTotal = total;
      std::memcpy(bestQ, q, sizeof bestQ);
      std::memcpy(bestIdx, cur, sizeof bestIdx);
      stale = 0;
    } else {
      ++stale;
    }
    for (int j = 0; j < k; ++j) {
      uint32_t sum[4] = {}, n = 0;
      for (int m = 0; m < set.count; ++m) {
        if (cur[set.t[m]] != j) continue;
        ++n;
        for (int c = 0; c < 4; ++c) sum[c] += Channel(tex[set.t[m]], c);
      }
      // A colour that attracted no texels goes back to its seed, which also avoids dividing by
      // zero.
      if (n == 0) {
        reset(j);
        continue;
      }
      // Adding n / 2 rounds the mean to nearest: a sum of 11 over 4 texels gives 13 / 4 = 3.
      for (int c = 0; c < channels; ++c) q[j][c] = Quantise5((sum[c] + n / 2) / n);
    }
  }
  // q has moved on since the best pass, so colours and indices are restored together from the same
  // pass.
  std::memcpy(q, bestQ, sizeof bestQ);
  for (int n = 0; n < set.count; ++n) idx[set.t[n]] = bestIdx[set.t[n]];
}

}  // namespace

double Fxt1BlockError(const uint32_t w[4], const uint32_t texels[32]) {
  uint32_t dec[32];
  Fxt1DecodeArgb(w, dec);
  uint64_t err = 0;
  for (int t = 0; t < 32; ++t)
    for (int c = 0; c < 4; ++c)
      err += Sq(static_cast<int>(Channel(dec[t], c)) - static_cast<int>(Channel(texels[t], c)));
  return static_cast<double>(err);
}

void Fxt1EncodeHi(const uint32_t texels[32], uint32_t w[4]) {
  TexelSet set;
  uint8_t idx[32];
  for (int t = 0; t < 32; ++t) {
    // Only texels with alpha 0 keep this index. Others, even with alpha 1, are fitted as opaque,
    // since this mode decodes its blended colours with alpha 255; the error comparison accounts
    // for the difference.
    idx[t] = 7;  // transparent
    if (Channel(texels[t], 3) != 0) set.t[set.count++] = t;
  }
  uint32_t e0[4], e1[4];
  FitEndpoints(texels, set, 3, Search{Level7, 7}, e0, e1, idx);
  // Bits 126 and 127 remain zero after the fields are written, and that is what marks the block as
  // hi.
  w[0] = w[1] = w[2] = w[3] = 0;
  for (int t = 0; t < 32; ++t) SetBits(w, 3 * t, 3, idx[t]);
  SetColour15(w, 96, e0);
  SetColour15(w, 111, e1);
}

void Fxt1EncodeMixed(const uint32_t texels[32], bool alphaFlag, uint32_t w[4]) {
  w[0] = w[1] = w[2] = w[3] = 0;
  const Search s = alphaFlag ? Search{Level3, 3} : Search{Level4, 4};
  for (int half = 0; half < 2; ++half) {
    TexelSet set;
    uint8_t idx[32] = {};
    for (int t = half * 16; t < half * 16 + 16; ++t) {
      // Texels with alpha 0 keep index 3. With the flag set that decodes to transparent black;
      // without it, to the half's second colour at full alpha.
      idx[t] = 3;
      if (Channel(texels[t], 3) != 0) set.t[set.count++] = t;
    }
    uint32_t e0[4], e1[4];
    FitEndpoints(texels, set, 3, s, e0, e1, idx);
    for (int t = half * 16; t < half * 16 + 16; ++t) SetBits(w, 2 * t, 2, idx[t]);
    SetColour15(w, half ? 94 : 64, e0);
    SetColour15(w, half ? 109 : 79, e1);
  }
  SetBits(w, 124, 1, alphaFlag ? 1 : 0);
  SetBits(w, 127, 1, 1);
  // The green low bits: keep whichever of the four choices decodes closest.
  uint32_t best[4] = {w[0], w[1], w[2], w[3]};
  double bestErr = kNoBound;
  // Bit 125 serves the left half and bit 126 the right. The endpoints were fitted with 5-bit
  // green, so the effect of the sixth bit, including its link to the first texel's index, is
  // measured by decoding.
  for (uint32_t g = 0; g < 4; ++g) {
    SetBits(w, 125, 2, g);
    double err = Fxt1BlockError(w, texels);
    if (err < bestErr) {
      bestErr = err;
      std::memcpy(best, w, sizeof best);
    }
  }
  std::memcpy(w, best, sizeof best);
}

void Fxt1EncodeChroma(const uint32_t texels[32], uint32_t w[4]) {
  TexelSet set;
  // Texels with alpha 0 take part too, because this mode has no transparent index.
  for (int t = 0; t < 32; ++t) set.t[set.count++] = t;
  uint32_t q[4][4];
  uint8_t idx[32] = {};
  Cluster(texels, set, 4, false, q, idx);
  w[0] = w[1] = w[2] = w[3] = 0;
  for (int t = 0; t < 32; ++t) SetBits(w, 2 * t, 2, idx[t]);
  for (int k = 0; k < 4; ++k) SetColour15(w, 64 + 15 * k, q[k]);
  // The value 2 sets bit 126 and clears 125 and 127, which Fxt1BlockMode reads as chroma.
  SetBits(w, 125, 3, 2);
}

void Fxt1EncodeAlpha(const uint32_t texels[32], bool lerp, uint32_t w[4]) {
  w[0] = w[1] = w[2] = w[3] = 0;
  uint32_t col[3][4] = {};
  uint8_t idx[32] = {};
  if (lerp) {
    // Both halves share colour 1: for each value of it, the best outer endpoint of each half.
    TexelSet halves[2];
    for (int t = 0; t < 32; ++t) halves[t >> 4].t[halves[t >> 4].count++] = t;
    TexelSet all;
    for (int t = 0; t < 32; ++t) all.t[all.count++] = t;
    // Fits one channel of all three colours. Once the shared value sh is fixed the halves do not
    // affect each other, so each finds its own outer value: at most 32 x 2 x 32 trials instead of
    // 32 x 32 x 32 triples.
    auto fit = [&](int c, bool chooseIdx) {
      int lo, hi;
      Range5(texels, all, c, &lo, &hi);
      uint64_t best = UINT64_MAX;
      for (int sh = lo; sh <= hi; ++sh) {
        uint32_t outer[2] = {0, 0};
        uint64_t total = 0;
        for (int h = 0; h < 2; ++h) {
          uint64_t hb = UINT64_MAX;
          for (int o = lo; o <= hi; ++o) {
            uint64_t err = 0;
            for (int k = 0; k < 16 && err < hb; ++k) {
              const int t = halves[h].t[k];
              const int v = static_cast<int>(Channel(texels[t], c));
              // The first channel fitted lets each texel take its nearest level; later channels
              // must use the indices already stored in idx.
              if (chooseIdx) {
                uint64_t m = UINT64_MAX;
                for (uint32_t i = 0; i < 4; ++i)
                  m = std::min(m, Sq(static_cast<int>(Level4(Fxt1Widen5(o), Fxt1Widen5(sh), i)) - v));
                err += m;
              } else {
                err += Sq(static_cast<int>(Level4(Fxt1Widen5(o), Fxt1Widen5(sh), idx[t])) - v);
              }
            }
            if (err < hb) {
              hb = err;
              outer[h] = o;
            }
          }
          total += hb;
        }
        if (total < best) {
          best = total;
          col[0][c] = outer[0];
          col[2][c] = outer[1];
          col[1][c] = sh;
        }
      }
      // Only the leading channel may write the indices; a later one doing so would spoil the fits
      // made before it.
      if (!chooseIdx) return;
      for (int t = 0; t < 32; ++t) {
        const uint32_t a = Fxt1Widen5(col[(t & 16) ? 2 : 0][c]), b = Fxt1Widen5(col[1][c]);
        const int v = static_cast<int>(Channel(texels[t], c));
        uint32_t bi = 0;
        for (uint32_t i = 1; i < 4; ++i)
          if (Sq(static_cast<int>(Level4(a, b, i)) - v) < Sq(static_cast<int>(Level4(a, b, bi)) - v))
            bi = i;
        idx[t] = static_cast<uint8_t>(bi);
      }
    };
    const int p = WidestChannel(texels, all, 4);
    // This call has to come first, as the fits after it read idx. Alpha counts as a channel here
    // and may be the leading one.
    fit(p, true);
    for (int c = 0; c < 4; ++c)
      if (c != p) fit(c, false);
  } else {
    TexelSet set;
    for (int t = 0; t < 32; ++t) {
      idx[t] = 3;  // transparent black
      if (Channel(texels[t], 3) != 0) set.t[set.count++] = t;
    }
    // Cluster needs at least one texel. A fully transparent block skips it and keeps zero colours
    // with index 3 throughout.
    if (set.count) {
      uint32_t q[4][4];
      Cluster(texels, set, 3, true, q, idx);
      std::memcpy(col, q, sizeof col);
    }
  }
  for (int t = 0; t < 32; ++t) SetBits(w, 2 * t, 2, idx[t]);
  for (int k = 0; k < 3; ++k) {
    SetColour15(w, 64 + 15 * k, col[k]);
    SetBits(w, 109 + 5 * k, 5, col[k][3]);
  }
  SetBits(w, 124, 1, lerp ? 1 : 0);
  // The value 3 sets bits 125 and 126 and leaves 127 clear, the alpha mode. Bit 124 below them
  // tells the decoder which variant to use.
  SetBits(w, 125, 3, 3);
}

double Fxt1EncodeBlock(const uint32_t texels[32], const Fxt1EncodeOptions& options, uint32_t w[4],
                       int* mode) {
  auto enabled = [&](int m) {
    // The three options combine: a mode must pass the exclusive choice, the skip and the mask, so
    // contradictory settings can leave none enabled.
    if (options.onlyMode >= 0 && options.onlyMode != m) return false;
    if (options.skipMode == m) return false;
    return ((options.modeMask >> m) & 1) != 0;
  };
  double bestErr = kNoBound;
  *mode = -1;
  w[0] = w[1] = w[2] = w[3] = 0;
  auto offer = [&](int m, const uint32_t cand[4], double err) {
    // Strictly less, so on equal errors the mode tried first stays: mixed, then hi, chroma and
    // alpha.
    if (err < bestErr) {
      bestErr = err;
      *mode = m;
      std::memcpy(w, cand, 4 * sizeof(uint32_t));
    }
  };
  // The flagged variant of a two-variant mode wins when it is not worse.
  auto twoVariants = [&](int m, void (*enc)(const uint32_t*, bool, uint32_t*)) {
    uint32_t clear[4], set[4];
    enc(texels, false, clear);
    enc(texels, true, set);
    double ec = Fxt1BlockError(clear, texels), es = Fxt1BlockError(set, texels);
    if (es <= ec)
      offer(m, set, es);
    else
      offer(m, clear, ec);
  };
  if (enabled(kFxt1Mixed)) twoVariants(kFxt1Mixed, Fxt1EncodeMixed);
  if (enabled(kFxt1Hi)) {
    uint32_t cand[4];
    Fxt1EncodeHi(texels, cand);
    offer(kFxt1Hi, cand, Fxt1BlockError(cand, texels));
  }
  if (enabled(kFxt1Chroma)) {
    uint32_t cand[4];
    Fxt1EncodeChroma(texels, cand);
    offer(kFxt1Chroma, cand, Fxt1BlockError(cand, texels));
  }
  if (enabled(kFxt1Alpha)) twoVariants(kFxt1Alpha, Fxt1EncodeAlpha);
  return *mode < 0 ? 0 : bestErr;
}

uint64_t Fxt1EncodeImage(const Fxt1Image& image, const Fxt1BlockSink& sink,
                         const Fxt1EncodeOptions& options) {
  // Columns and rows beyond the last whole block are not encoded: a 20 x 10 image gives 2 x 2
  // blocks covering 16 x 8.
  const uint32_t bw = image.width / kFxt1BlockWidth, bh = image.height / kFxt1BlockHeight;
  if (image.pixels.size() < static_cast<size_t>(image.width) * image.height)
    return static_cast<uint64_t>(image.width) * image.height;  // nothing to read from
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) {
      uint32_t texels[32];
      for (int t = 0; t < 32; ++t) {
        const size_t y = by * kFxt1BlockHeight + Fxt1TexelRow(t);
        const size_t x = bx * kFxt1BlockWidth + Fxt1TexelColumn(t);
        texels[t] = image.pixels[y * image.width + x];
      }
      uint32_t w[4];
      int mode;
      double err = Fxt1EncodeBlock(texels, options, w, &mode);
      uint8_t bytes[kFxt1BlockBytes];
      for (int k = 0; k < 4; ++k) Fxt1StoreWord(bytes + 4 * k, w[k]);
      sink(bytes);
      if (options.stats) {
        ++options.stats->blocks;
        if (mode >= 0) ++options.stats->perMode[mode];
        // A block has 32 x 4 = 128 channel values, so this adds its mean squared error.
        options.stats->errorSum += err * (1.0 / 128);
      }
    }
  }
  return static_cast<uint64_t>(image.width) * image.height;
}
