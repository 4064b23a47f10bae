/*
 * Produces damaged variants of a good byte buffer and hands each to a callback with a text naming
 * the damage. The stages run in a fixed order: cuts, 32-bit overwrites, single bytes, then mixed
 * random changes. A plan steers them, and for chunk files it is derived from the file's own
 * directory. One seeded generator feeds the random choices, so the same input and plan repeat the
 * same damage.
 */
#include "support/CorruptInput.h"

#include <algorithm>
#include <cstdio>
#include <random>


namespace testsupport {

namespace {

// Little-endian read that gives 0 when the word does not fit, so a short file can be planned for
// too.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 > b.size() ? 0
                           : uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                 uint32_t(b[at + 3]) << 24;
}

// Clips at the end of the buffer: a word put at size - 2 changes two bytes and never grows the
// copy.
void PutWord(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (size_t k = 0; k < 4 && at + k < b->size(); ++k) (*b)[at + k] = uint8_t(v >> (8 * k));
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", v);
  return text;
}

}  // namespace

void ForEachCorruption(const std::vector<uint8_t>& good, const CorruptPlan& plan,
                       const std::function<void(const std::vector<uint8_t>&, const std::string&)>& fn) {
  std::mt19937 rng(plan.seed);
  const size_t n = good.size();
  // A limit of 0 gives 0 instead of a division by zero.
  auto below = [&rng](size_t limit) { return limit ? size_t(rng() % limit) : 0; };
  const size_t span = plan.randomBelow ? std::min(plan.randomBelow, n) : n;

  // Cut short.
  std::vector<size_t> cuts;
  for (size_t len = 0; len < std::min<size_t>(n, 64); ++len) cuts.push_back(len);
  // For 1000 bytes the step is 15, giving cuts at 64, 79, 94 and so on. Below 64 bytes the loop
  // above has covered each length already.
  const size_t step = std::max<size_t>(1, n / 64);
  for (size_t len = 64; len < n; len += step) cuts.push_back(len);
  for (size_t b : plan.boundaries)
    for (size_t len : {b - 1, b, b + 1})
      if (b > 0 && len < n) cuts.push_back(len);
  // Boundaries often repeat lengths chosen above; duplicates are dropped so that no cut is run
  // twice.
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (size_t len : cuts) fn(std::vector<uint8_t>(good.begin(), good.begin() + long(len)), "cut at " + std::to_string(len));
  // The later stages index into the copy, which an empty file does not allow.
  if (n == 0) return;

  // 32-bit fields.
  std::vector<size_t> offsets;
  for (const auto& f : plan.fields)
    for (size_t at = f.first; at < f.second && at < n; at += 4) offsets.push_back(at);
  for (int i = 0; i < plan.randomFields; ++i) offsets.push_back(below(span));
  for (size_t at : offsets)
    for (uint32_t v : {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, uint32_t(rng())}) {
      std::vector<uint8_t> copy = good;
      PutWord(&copy, at, v);
      fn(copy, "word " + Hex(v) + " at " + std::to_string(at));
    }

  // Single bytes.
  for (int i = 0; i < plan.randomFields; ++i) {
    const size_t at = below(span);
    for (uint8_t v : {uint8_t(0), uint8_t(0xFF), uint8_t(rng())}) {
      std::vector<uint8_t> copy = good;
      copy[at] = v;
      fn(copy, "byte " + Hex(v) + " at " + std::to_string(at));
    }
  }

  // Random copies: a few changes each, now and then cut short too.
  for (int i = 0; i < plan.randomCopies; ++i) {
    std::vector<uint8_t> copy = good;
    const int changes = 1 + int(rng() % 8);
    for (int c = 0; c < changes; ++c) {
      switch (rng() % 4) {
        case 0: copy[below(span)] = uint8_t(rng()); break;
        case 1: copy[below(span)] ^= uint8_t(1u << (rng() % 8)); break;
        case 2: PutWord(&copy, below(span) & ~size_t(3), uint32_t(rng())); break;
        default: {
          static const uint32_t kEdges[] = {0u, 1u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFu, 0x10000u};
          PutWord(&copy, below(span) & ~size_t(3), kEdges[rng() % 7]);
        }
      }
    }
    // The new length is below n, so this always shortens the copy, possibly to nothing.
    if (rng() % 8 == 0) copy.resize(below(n));
    fn(copy, "random copy " + std::to_string(i));
  }
}

CorruptPlan ChunkFilePlan(const std::vector<uint8_t>& file) {
  CorruptPlan plan;
  plan.fields.push_back({0, 32});
  const uint32_t dir = U32(file, 12);
  // Without a directory inside the file only the header can be planned.
  if (dir >= file.size()) return plan;
  plan.boundaries.push_back(dir);
  const uint32_t count = U32(file, dir);
  plan.fields.push_back({dir, std::min<size_t>(file.size(), dir + 4 + size_t(count) * 12)});
  // Stops at the last entry that lies wholly in the file, whatever the count claims.
  for (uint32_t i = 0; i < count && dir + 4 + size_t(i) * 12 + 12 <= file.size(); ++i) {
    const uint32_t offset = U32(file, dir + 4 + i * 12 + 4), size = U32(file, dir + 4 + i * 12 + 8);
    plan.boundaries.push_back(offset);
    plan.boundaries.push_back(size_t(offset) + size);
    // At most 16 bytes per chunk: offset 100 with size 40 gives the field 100 to 116 and the
    // boundaries 100 and 140.
    plan.fields.push_back({offset, std::min<size_t>(size_t(offset) + std::min<uint32_t>(size, 16), file.size())});
  }
  return plan;
}

}  // namespace testsupport
