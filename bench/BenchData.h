/*
 * Makes repeatable test bytes: one small generator, advanced through a reference, drives every
 * choice, so the same size and seed give the same buffer. Both makers append whole lines or pieces
 * until the size is reached and then cut the excess, which may split a word or a record.
 */
#pragma once
// Inputs shared by the benchmarks: text-like and binary-like bytes, made from a seed.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace benchdata {

// Returns 0 to 32767 from the upper bits, because the low bits of such a generator repeat after
// short periods.
inline uint32_t Next(uint32_t& x) {
  x = x * 1103515245u + 12345u;
  return (x >> 16) & 0x7FFF;
}

// Definition-file-like text: keywords, names, numbers, indentation.
inline std::vector<uint8_t> TextLike(size_t size, uint32_t seed) {
  static const char* words[] = {"Unit",   "Template", "Weapon", "Armor",  "Speed", "Range",   "Isle",
                                "Harbour", "Steel",   "Energy", "Mine",   "Tube",  "{",       "}",
                                "=",      ";",        "Name",   "Sound",  "Mesh",  "Texture", "Tank"};
  std::string out;
  out.reserve(size + 64);
  uint32_t x = seed;
  while (out.size() < size) {
    // The remainder is taken before the doubling, so a line is indented by 0, 2 or 4 spaces.
    out += std::string(Next(x) % 3 * 2, ' ');
    int n = 2 + Next(x) % 5;
    for (int i = 0; i < n; ++i) {
      out += words[Next(x) % (sizeof words / sizeof *words)];
      out += ' ';
      if (Next(x) % 3 == 0) out += std::to_string(Next(x) % 2000) + " ";
    }
    out += "\r\n";
  }
  out.resize(size);
  return std::vector<uint8_t>(out.begin(), out.end());
}

// Game-binary-like bytes: vertex records of a smooth surface, 16-bit texels with gradients and
// noise, and height bytes, in 64 KB pieces.
inline std::vector<uint8_t> BinaryLike(size_t size, uint32_t seed) {
  std::vector<uint8_t> out;
  out.reserve(size + 65536);
  uint32_t x = seed;
  int piece = 0;
  while (out.size() < size) {
    // Records of 32 bytes, texels of 2 and single bytes all divide 65,536, so each piece ends
    // exactly here.
    size_t end = out.size() + 65536;
    switch (piece++ % 3) {
      case 0:
        for (int i = 0; out.size() < end; ++i) {
          // A piece holds 2,048 vertices, 32 rows of 64. Vertex 65 is column 1 of row 1, so u and
          // v are both 1/63.
          float u = (i % 64) / 63.0f, v = (i / 64 % 64) / 63.0f;
          float rec[8] = {u * 512.0f, std::sin(u * 6.0f) * std::cos(v * 5.0f) * 40.0f, v * 512.0f, 0.0f, 1.0f, 0.0f, u, v};
          const uint8_t* p = reinterpret_cast<const uint8_t*>(rec);
          out.insert(out.end(), p, p + sizeof rec);
        }
        break;
      case 1:
        for (int i = 0; out.size() < end; ++i) {
          // Packs 5-6-5 texels: red climbs along a row of 256, green climbs from row to row, and
          // blue is noise from 0 to 3.
          int r = (i % 256) >> 3, g = ((i / 256) % 256) >> 2, b = static_cast<int>(Next(x) % 4);
          uint16_t t = static_cast<uint16_t>(r << 11 | g << 5 | b);
          out.push_back(static_cast<uint8_t>(t));
          out.push_back(static_cast<uint8_t>(t >> 8));
        }
        break;
      // The wave and its noise stay within 10 to 72, so the cast to a byte cannot wrap.
      default:
        for (int i = 0; out.size() < end; ++i)
          out.push_back(static_cast<uint8_t>(40 + 30 * std::sin(i * 0.01) + Next(x) % 3));
        break;
    }
  }
  out.resize(size);
  return out;
}

// 16 MB: the text-like half, then the binary half.
inline std::vector<uint8_t> Mixed16MB() {
  std::vector<uint8_t> a = TextLike(8 << 20, 1), b = BinaryLike(8 << 20, 2);
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace benchdata
