/*
 * Builds a complete archive image in memory: a comment string, the files' blobs, a directory of
 * header, names and entries, and last the directory's offset. Make appends the blobs first and
 * keeps a record of where each one landed, then writes the directory from those records, so the
 * offsets are final when stored. Mixed and Random produce repeatable payloads from a seed.
 */
#include "ArchiveFixture.h"

#include <algorithm>
#include <map>

#include "services/LzssCodec.h"

namespace archivefixture {

// Overwrites four existing bytes, lowest first, so 0x105 becomes 05 01 00 00. The vector must
// already reach at + 4, which is why Append32 resizes before calling it.
void PutU32(std::vector<uint8_t>* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened before its shift, because a plain byte promotes to int and 0x80 << 24
  // would not fit there.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

static void Append32(std::vector<uint8_t>* out, uint32_t v) {
  out->resize(out->size() + 4);
  PutU32(out, out->size() - 4, v);
}

Archive Make(const std::vector<File>& files, uint32_t version) {
  LzssCodec codec;
  Archive a;
  std::vector<uint8_t>& out = a.bytes;
  const char comment[] = "fixture";
  // sizeof counts the terminating zero, so the comment takes 8 bytes and the first blob starts at
  // offset 8.
  out.assign(comment, comment + sizeof comment);
  std::vector<std::string> dirs;
  std::map<std::string, int> dirIndex;
  struct Rec {
    uint32_t offset, stored, unpacked;
    int dir;
    int method;
  };
  std::vector<Rec> recs;
  for (const File& f : files) {
    // -1 marks a file in the root. It ends up as 0xFFFF in the low half of the entry's directory
    // word.
    int di = -1;
    if (!f.dir.empty()) {
      auto it = dirIndex.find(f.dir);
      if (it == dirIndex.end()) {
        it = dirIndex.emplace(f.dir, static_cast<int>(dirs.size())).first;
        // The map sorts by name, so this vector keeps the order of first use, which the indexes
        // refer to.
        dirs.push_back(f.dir);
      }
      di = it->second;
    }
    size_t start = out.size();
    a.blobOffsets.push_back(start);
    const int n = static_cast<int>(f.data.size());
    if (f.method == 0) {
      out.insert(out.end(), f.data.begin(), f.data.end());
    } else if (f.method == 1) {
      std::vector<uint8_t> enc(static_cast<size_t>(LzssCodec::MaxEncodedSize(n)));
      int m = codec.EncodeBuffer(enc.data(), f.data.data(), n);
      out.insert(out.end(), enc.begin(), enc.begin() + m);
    } else {
      int B = f.method == 2 ? 4096 : 16384;
      // Rounds up: 20000 bytes in 16384-byte blocks give 2, and empty data gives 0 blocks and no
      // table.
      int blocks = (n + B - 1) / B;
      out.resize(out.size() + 8 * static_cast<size_t>(blocks));
      // Block offsets count from the blob's start, past the table: with 2 blocks the first is at
      // 16.
      uint32_t at = 8 * static_cast<uint32_t>(blocks);
      for (int j = 0; j < blocks; ++j) {
        int len = std::min(B, n - j * B);
        std::vector<uint8_t> enc(static_cast<size_t>(LzssCodec::MaxEncodedSize(len)));
        int m = codec.EncodeBuffer(enc.data(), f.data.data() + j * B, len);
        PutU32(&out, start + 8 * j, at);
        PutU32(&out, start + 8 * j + 4, static_cast<uint32_t>(m));
        out.insert(out.end(), enc.begin(), enc.begin() + m);
        at += static_cast<uint32_t>(m);
      }
    }
    recs.push_back(Rec{static_cast<uint32_t>(start), static_cast<uint32_t>(out.size() - start),
                       static_cast<uint32_t>(n), di, f.method});
  }
  uint32_t dnb = 0, fnb = 0;
  for (auto& d : dirs) dnb += static_cast<uint32_t>(d.size() + 1);
  for (auto& f : files) fnb += static_cast<uint32_t>(f.name.size() + 1);
  a.dirOffset = out.size();
  // The size covers the 24-byte header, both name tables and the entries, but not the closing
  // offset. One file "def" in directory "a" gives 24 + 2 + 4 + 20 = 50.
  Append32(&out, 24 + dnb + fnb + 20 * static_cast<uint32_t>(files.size()));
  Append32(&out, version);
  Append32(&out, dnb);
  Append32(&out, static_cast<uint32_t>(dirs.size()));
  Append32(&out, fnb);
  Append32(&out, static_cast<uint32_t>(files.size()));
  for (auto& d : dirs) out.insert(out.end(), d.c_str(), d.c_str() + d.size() + 1);
  for (auto& f : files) out.insert(out.end(), f.name.c_str(), f.name.c_str() + f.name.size() + 1);
  a.entriesOffset = out.size();
  for (const Rec& r : recs) {
    Append32(&out, r.offset);
    Append32(&out, r.stored);
    Append32(&out, r.unpacked);
    Append32(&out, 0xFFFF0000u | (static_cast<uint32_t>(r.dir) & 0xFFFF));
    Append32(&out, static_cast<uint32_t>(r.method));
  }
  Append32(&out, static_cast<uint32_t>(a.dirOffset));
  return a;
}

std::vector<uint8_t> Mixed(size_t size, uint32_t seed) {
  static const char* words[] = {"unit", "tank ", "isle ", "harbour\n", "steel ", "energy ", "=", "42 ", "\t", "mine "};
  std::vector<uint8_t> out;
  out.reserve(size);
  uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    uint32_t r = (x >> 16) & 0x7FFF;
    if (r % 7 == 0) {
      out.push_back(static_cast<uint8_t>(r));  // a stray binary byte
    } else {
      // The last word is cut where the requested size is reached, so the result has exactly that
      // length.
      const char* w = words[r % 10];
      while (*w && out.size() < size) out.push_back(static_cast<uint8_t>(*w++));
    }
  }
  return out;
}

std::vector<uint8_t> Random(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  // Xorshift never leaves zero, so the low bit is forced on. Seeds 4 and 5 therefore give the same
  // bytes.
  uint32_t x = seed | 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return out;
}

}  // namespace archivefixture
