/*
 * Compresses and expands LZSS data over a ring window. Encode XORs each input byte with kScramble,
 * keeps the window's strings in binary search trees, and writes groups of a flag byte and up to
 * eight items, each a literal or a position and length pair. InsertNode both adds a string and
 * finds the longest match for it, so its result must be used before the next insertion.
 * DecodeBuffer uses its own output as the window, which works only because both sides assume the
 * same initial window and start position.
 */
#include "services/LzssCodec.h"

#include <bit>
#include <cstring>
#include <vector>

#include "platform/fs/Fs.h"

static_assert(std::endian::native == std::endian::little, "the match search loads words little-endian");

namespace {

constexpr int N = LzssCodec::kRingSize;
constexpr int F = LzssCodec::kMaxMatch;
constexpr int kNil = N;
constexpr int kStart = N - F;  // 4078: first write position; the window before it holds spaces

struct MemorySource {
  const uint8_t* p;
  const uint8_t* end;
  bool failed;
  int Get() { return p < end ? *p++ : -1; }
};

struct MemorySink {
  uint8_t* out;
  int64_t written;
  // Has no bound, so the caller's buffer must hold the worst case: with literals only, n input
  // bytes become n plus one flag byte per eight or part of eight.
  bool Put(const uint8_t* data, int n) {
    std::memcpy(out + written, data, static_cast<size_t>(n));
    written += n;
    return true;
  }
};

struct FileSource {
  explicit FileSource(pfs::File* file) : f(file) {}
  pfs::File* f;
  uint8_t buf[16384];
  size_t pos = 0, len = 0;
  bool failed = false;
  int Get() {
    if (pos == len) {
      len = pfs::Read(f, buf, sizeof buf);
      pos = 0;
      if (len == 0) return -1;
    }
    return buf[pos++];
  }
};

struct FileSink {
  explicit FileSink(pfs::File* file) : f(file) {}
  pfs::File* f;
  std::vector<uint8_t> buf = std::vector<uint8_t>(32768);
  size_t used = 0;
  int64_t written = 0;
  // Only flushed bytes count in written, so EncodeFile flushes before it reads the total.
  bool Flush() {
    if (used && pfs::Write(f, buf.data(), used) != used) return false;
    written += static_cast<int64_t>(used);
    used = 0;
    return true;
  }
  bool Put(const uint8_t* data, int n) {
    if (used + static_cast<size_t>(n) > buf.size() && !Flush()) return false;
    std::memcpy(buf.data() + used, data, static_cast<size_t>(n));
    used += static_cast<size_t>(n);
    return true;
  }
};

}  // namespace

LzssCodec::LzssCodec() = default;
LzssCodec::~LzssCodec() = default;

// The right links at N + 1 to N + 256 are the tree roots, one per first byte; a parent of kNil
// marks a position that is in no tree.
void LzssCodec::InitTree() {
  for (int i = N + 1; i <= N + 256; ++i) right_[i] = kNil;
  for (int i = 0; i < N; ++i) parent_[i] = kNil;
}

// Walks down the tree of the string's first byte, going right from the root because cmp starts at
// 1, and records the longest match met. Equal lengths keep the first one found.
void LzssCodec::InsertNode(int r) {
  int cmp = 1;
  const uint8_t* key = &ring_[r];
  int p = N + 1 + key[0];
  right_[r] = left_[r] = kNil;
  matchLength_ = 0;
  for (;;) {
    if (cmp >= 0) {
      if (right_[p] != kNil) {
        p = right_[p];
      } else {
        right_[p] = r;
        parent_[r] = p;
        return;
      }
    } else {
      if (left_[p] != kNil) {
        p = left_[p];
      } else {
        left_[p] = r;
        parent_[r] = p;
        return;
      }
    }
    // First differing byte of the 17 after the first, eight at a time (little-endian loads).
    const uint8_t* other = &ring_[p];
    int i;
    uint64_t a, b;
    std::memcpy(&a, key + 1, 8);
    std::memcpy(&b, other + 1, 8);
    if (a != b) {
      // The lowest set bit lies in the first differing byte: 19 trailing zeros give 19 >> 3 = 2,
      // so i is 3.
      i = 1 + (__builtin_ctzll(a ^ b) >> 3);
    } else {
      std::memcpy(&a, key + 9, 8);
      std::memcpy(&b, other + 9, 8);
      i = a != b ? 9 + (__builtin_ctzll(a ^ b) >> 3) : (key[17] != other[17] ? 17 : F);
    }
    cmp = i < F ? key[i] - other[i] : 0;
    if (i > matchLength_) {
      matchPosition_ = p;
      matchLength_ = i;
      if (i >= F) break;
    }
  }
  // A full match: the new node takes the old one's place, the old one leaves the tree.
  parent_[r] = parent_[p];
  left_[r] = left_[p];
  right_[r] = right_[p];
  // A missing child is kNil, so the write lands in the spare slot N and needs no test.
  parent_[left_[p]] = r;
  parent_[right_[p]] = r;
  if (right_[parent_[p]] == p) {
    right_[parent_[p]] = r;
  } else {
    left_[parent_[p]] = r;
  }
  parent_[p] = kNil;
}

// A node with at most one child is replaced by that child; one with two is replaced by the largest
// node of its left subtree, which keeps the order.
void LzssCodec::DeleteNode(int p) {
  if (parent_[p] == kNil) return;
  int q;
  if (right_[p] == kNil) {
    q = left_[p];
  } else if (left_[p] == kNil) {
    q = right_[p];
  } else {
    q = left_[p];
    if (right_[q] != kNil) {
      do {
        q = right_[q];
      } while (right_[q] != kNil);
      right_[parent_[q]] = left_[q];
      parent_[left_[q]] = parent_[q];
      left_[q] = left_[p];
      parent_[left_[p]] = q;
    }
    right_[q] = right_[p];
    parent_[right_[p]] = q;
  }
  parent_[q] = parent_[p];
  if (right_[parent_[p]] == p) {
    right_[parent_[p]] = q;
  } else {
    left_[parent_[p]] = q;
  }
  parent_[p] = kNil;
}

template <class Source, class Sink>
int64_t LzssCodec::Encode(Source& src, Sink& sink) {
  InitTree();
  std::memset(ring_, 0, sizeof ring_);
  std::memset(ring_, 0x20, kStart);
  uint8_t group[1 + 8 * 2];
  group[0] = 0;
  int groupLen = 1;
  uint8_t mask = 1;
  int s = 0;
  int r = kStart;
  int len = 0;
  for (int c; len < F && (c = src.Get()) >= 0; ++len) ring_[r + len] = static_cast<uint8_t>(c ^ kScramble);
  if (len == 0) return src.failed ? -2 : 0;
  // Entering the spaces before the start lets the first bytes match them. Position r goes last so
  // that the match fields describe it.
  for (int i = 1; i <= F; ++i) InsertNode(r - i);
  InsertNode(r);
  do {
    // Near the end of input the window beyond len holds no pending data, so a match must not run
    // into it.
    if (matchLength_ > len) matchLength_ = len;
    if (matchLength_ <= kThreshold) {
      matchLength_ = 1;
      group[0] |= mask;
      group[groupLen++] = ring_[r];
    } else {
      group[groupLen++] = static_cast<uint8_t>(matchPosition_);
      // Position 0x5A3 with length 7 becomes 0xA3, 0x54: the high nibble holds position bits 8 to
      // 11, the low one the length less 3.
      group[groupLen++] = static_cast<uint8_t>(((matchPosition_ >> 4) & 0xF0) | (matchLength_ - (kThreshold + 1)));
    }
    mask = static_cast<uint8_t>(mask << 1);
    if (mask == 0) {
      if (!sink.Put(group, groupLen)) return -1;
      group[0] = 0;
      groupLen = 1;
      mask = 1;
    }
    int last = matchLength_;
    int i = 0;
    for (int c; i < last && (c = src.Get()) >= 0; ++i) {
      // The old string must leave the tree before its byte changes, since the tree is ordered by
      // window contents.
      DeleteNode(s);
      uint8_t b = static_cast<uint8_t>(c ^ kScramble);
      ring_[s] = b;
      // Mirrors the first F - 1 bytes past the ring's end, so string comparisons can run on
      // without wrapping.
      if (s < F - 1) ring_[s + N] = b;
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      InsertNode(r);
    }
    // With the input used up, the window still advances over the emitted item while the lookahead
    // shrinks to zero.
    while (i++ < last) {
      DeleteNode(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) InsertNode(r);
    }
  } while (len > 0);
  if (groupLen > 1 && !sink.Put(group, groupLen)) return -1;
  if (src.failed) return -2;
  return 0;
}

int LzssCodec::EncodeBuffer(uint8_t* out, const uint8_t* in, int inputLength) {
  if (inputLength <= 0) return 0;
  MemorySource src{in, in + inputLength, false};
  MemorySink sink{out, 0};
  Encode(src, sink);
  return static_cast<int>(sink.written);
}

int64_t LzssCodec::EncodeFile(pfs::File* dest, pfs::File* src) {
  FileSource in(src);
  FileSink out(dest);
  int64_t rc = Encode(in, out);
  if (rc < 0) return rc;
  if (!out.Flush()) return -1;
  return out.written;
}

// Returns the bytes produced, or -1 when an item does not fit in the output.
int LzssCodec::DecodeBuffer(uint8_t* out, const uint8_t* in, int inputLength, int outCapacity) {
  if (inputLength <= 0) return 0;
  if (outCapacity < 0) outCapacity = 0;
  const uint8_t* ip = in;
  const uint8_t* const iend = in + inputLength;
  uint8_t* op = out;
  uint8_t* const oend = out + outCapacity;
  // The output is the window unscrambled, so a reference copies earlier output bytes. A reference
  // that reaches before the first output byte reads the initial window: spaces, and zeroes in the
  // 18 positions from the start position on.
  constexpr uint8_t kSpace = 0x20 ^ kScramble;
  constexpr uint8_t kZero = 0x00 ^ kScramble;

  auto copyReference = [&](unsigned b0, unsigned b1) {
    unsigned pos = b0 | ((b1 & 0xF0u) << 4);
    unsigned len = (b1 & 0x0Fu) + 3;
    size_t count = static_cast<size_t>(op - out);
    // Output byte i sits at window position kStart + i, modulo N. With 10 bytes out, position 4080
    // is 8 back, so copying starts at out[2].
    size_t dist = (kStart + count - pos) & (N - 1);
    if (dist == 0) dist = N;
    if (dist <= count) {
      const uint8_t* from = op - dist;
      // Goes byte by byte because the ranges may overlap: a distance of 1 repeats the last byte.
      for (unsigned k = 0; k < len; ++k) op[k] = from[k];
    } else {
      for (unsigned k = 0; k < len; ++k) {
        ptrdiff_t i = static_cast<ptrdiff_t>(count + k) - static_cast<ptrdiff_t>(dist);
        op[k] = i >= 0 ? out[i] : (i >= -kStart ? kSpace : kZero);
      }
    }
    op += len;
  };

  // Whole groups while input and output room are plentiful: no checks per item.
  while (iend - ip >= 17 && oend - op >= 8 * F) {
    // A group takes at most 1 + 8 * 2 = 17 bytes and writes at most 8 * 18, surplus included.
    unsigned flags = *ip++;
    for (int item = 0; item < 8; ++item, flags >>= 1) {
      if (flags & 1) {
        *op++ = *ip++ ^ kScramble;
        continue;
      }
      unsigned b0 = ip[0], b1 = ip[1];
      ip += 2;
      size_t count = static_cast<size_t>(op - out);
      size_t dist = (kStart + count - (b0 | ((b1 & 0xF0u) << 4))) & (N - 1);
      // A distance of at least F keeps the fixed copy from overlapping, and one within count stays
      // inside the output.
      if (dist >= F && dist <= count) {
        // Copies a fixed 18 bytes; the extra ones are overwritten by the items that follow.
        std::memcpy(op, op - dist, F);
        op += (b1 & 0x0Fu) + 3;
      } else {
        copyReference(b0, b1);
      }
    }
  }

  while (ip < iend) {
    unsigned flags = *ip++;
    for (int item = 0; item < 8; ++item, flags >>= 1) {
      if (flags & 1) {
        // The stream has no end mark and its last group may be short, so running out of input here
        // is the normal end.
        if (ip >= iend) return static_cast<int>(op - out);
        if (op >= oend) return -1;
        *op++ = *ip++ ^ kScramble;
      } else {
        if (iend - ip < 2) return static_cast<int>(op - out);
        unsigned b0 = ip[0], b1 = ip[1];
        ip += 2;
        if (static_cast<unsigned>(oend - op) < (b1 & 0x0Fu) + 3) return -1;
        copyReference(b0, b1);
      }
    }
  }
  return static_cast<int>(op - out);
}
