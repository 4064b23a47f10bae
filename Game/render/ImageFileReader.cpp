// The reading half of the image library: type detection, headers and texel decoding.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "render/ImageFile.h"

namespace {

// One error text serves the whole library. The static reference is both read and assigned through,
// and only the pointer is stored, so a text given to ImageSetError must outlive its use; string
// literals do. Success does not reset it, so the text is meaningful only right after a call that
// reported failure.
const char*& LastError() {
  static const char* text = "No error.";
  return text;
}

// Gives 0 so that header and data readers can record the reason and leave in a single return
// statement.
int Fail(const char* text) {
  ImageSetError(text);
  return 0;
}

// Header tokens: whitespace separated, "#" starts a comment line. The whitespace byte that ends
// a token is consumed with it, so after the last header token the texels follow.
bool Token(ImageStream* f, std::string* tok) {
  // Leading whitespace and comment lines alternate freely, hence the outer loop. A "#" counts as a
  // comment only where a token could start; inside a token it is an ordinary character.
  tok->clear();
  int c = f->GetC();
  for (;;) {
    while (c >= 0 && std::isspace(c)) c = f->GetC();
    if (c != '#') break;
    while (c >= 0 && c != '\n') c = f->GetC();
  }
  // End of input before any character is the only failure, so a true result means that tok holds
  // at least one character. Callers index tok[0] on the strength of this.
  if (c < 0) return false;
  while (c >= 0 && !std::isspace(c)) {
    // Characters past the 64th are consumed but dropped, which bounds memory on binary input while
    // the stream still ends up behind the whole token.
    if (tok->size() < 64) tok->push_back(static_cast<char>(c));
    c = f->GetC();
  }
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A decimal number of at most 9 digits.
bool Number(const std::string& tok, uint32_t* v) {
  // Nine digits reach at most 999999999, which fits 32 bits, so the accumulation below cannot
  // wrap. Signs are refused along with every other non-digit.
  if (tok.empty() || tok.size() > 9) return false;
  uint32_t n = 0;
  for (char c : tok) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  *v = n;
  return true;
}

// Reads one numeric header token; 0 with the error set on failure.
int HeaderNumber(ImageStream* f, uint32_t* v) {
  std::string tok;
  if (!Token(f, &tok)) return Fail("Read error before end of header.");
  if (!Number(tok, v)) return Fail("General parse error reading header.");
  return 1;
}

uint32_t Le16(const uint8_t* p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }

// Repeats the top bits of an n-bit value down to 8 bits.
uint32_t Widen(uint32_t v, int bits) {
  // Copies of v are appended until at least 8 bits exist, then the surplus low bits are dropped.
  // For 5 bits, 16 becomes 10000 10000 = 528, and 528 >> 2 = 132; 31 becomes 255, so full
  // intensity stays full. The bit count must be at least 1 or the loop never ends, and v must not
  // exceed its bit count.
  uint32_t out = 0;
  int have = 0;
  while (have < 8) {
    out = (out << bits) | v;
    have += bits;
  }
  return out >> (have - 8);
}

void PutTexel(uint8_t* px, uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  px[0] = static_cast<uint8_t>(b);
  px[1] = static_cast<uint8_t>(g);
  px[2] = static_cast<uint8_t>(r);
  px[3] = static_cast<uint8_t>(a);
}

// The decoded size must fit its 32-bit field.
int SetSize(ImageInfo* info, uint32_t width, uint32_t height) {
  // The product is formed in 64 bits because 32 bits could wrap to a small, plausible size. 32768
  // x 32768 gives 4294967296 bytes, one more than the field holds, and is refused. Width and
  // height are stored only once the size has passed.
  const uint64_t size = static_cast<uint64_t>(width) * height * 4;
  if (size > 0xFFFFFFFFull) return Fail("Image dimensions too large.");
  info->width = width;
  info->height = height;
  info->size = static_cast<uint32_t>(size);
  return 1;
}

int ReadSbiHeader(ImageStream* f, ImageInfo* info) {
  std::string tok;
  if (!Token(f, &tok)) return Fail("Read error before end of header.");
  // ImageReadInfo has already taken "P9", so this is the first token after it. Only its second
  // character matters: "+" means rows are stored from the top, "-" from the bottom.
  if (tok.size() < 2 || (tok[1] != '+' && tok[1] != '-')) return Fail("Error parsing y-origin.");
  info->field1 = tok[1] == '+';
  uint32_t w, h;
  if (!HeaderNumber(f, &w) || !HeaderNumber(f, &h)) return 0;
  static const char* const kNames[3] = {"R", "G", "B"};
  static const char* const kErrors[3] = {"Error parsing R color channel.",
                                         "Error parsing G color channel.",
                                         "Error parsing B color channel."};
  // The channels must come in the order R, G, B, each as a name and a bit count. The range check
  // on the counts is what lets ReadSbiData shift, mask and widen without further tests.
  uint32_t bits[3];
  uint32_t total = 0;
  for (int c = 0; c < 3; ++c) {
    if (!Token(f, &tok)) return Fail("Read error before end of header.");
    if (Upper(tok) != kNames[c]) return Fail(kErrors[c]);
    if (!Token(f, &tok)) return Fail("Read error before end of header.");
    // Each channel needs 1 to 8 bits and all must fit the 16-bit texel.
    if (!Number(tok, &bits[c]) || bits[c] < 1 || bits[c] > 8 || total + bits[c] > 16)
      return Fail(kErrors[c]);
    total += bits[c];
  }
  info->field2 = static_cast<int32_t>(bits[0]);
  info->field3 = static_cast<int32_t>(bits[1]);
  info->field4 = static_cast<int32_t>(bits[2]);
  return SetSize(info, w, h);
}

int ReadPpmHeader(ImageStream* f, ImageInfo* info) {
  uint32_t w, h, max;
  if (!HeaderNumber(f, &w) || !HeaderNumber(f, &h) || !HeaderNumber(f, &max)) return 0;
  // With a maximum of 255 each sample is one byte and needs no scaling, which ReadPpmData relies
  // on.
  if (max != 255) return Fail("Unsupported max color value.  Must be 255.");
  info->field1 = static_cast<int32_t>(max);
  return SetSize(info, w, h);
}

int Read3dfHeader(ImageStream* f, ImageInfo* info) {
  std::string tok;
  if (!Token(f, &tok)) return Fail("Read error before end of header.");
  // The "3D" was consumed during detection, so the token here is what remains of the cookie,
  // starting with its "f".
  if (Upper(tok)[0] != 'F') return Fail("Bad cookie( \"3df\" ).");
  if (!Token(f, &tok)) return Fail("Read error before end of header.");
  char* end = nullptr;
  // The number starts after the "v", so "v1.0" gives 1.0. For a one-character token strtof is not
  // called and end stays null; the size test in the next condition therefore has to come before
  // *end is read.
  const float version = tok.size() > 1 ? std::strtof(tok.c_str() + 1, &end) : 0;
  if (tok.size() < 2 || (tok[0] != 'v' && tok[0] != 'V') || *end != '\0')
    return Fail("Couldn't determine version of 3DF file.");
  if (!Token(f, &tok)) return Fail("Read error before end of header.");
  const int format = Image3dfFormatCode(tok.c_str());
  if (!format) return Fail("3DF Unknown color format.");
  std::string a, b;
  if (!Token(f, &a) || !Token(f, &b)) return Fail("Read error before end of header.");
  if (Upper(a) != "LOD" || Upper(b) != "RANGE:") return Fail("Bad lod range identifier.");
  uint32_t lodMin, lodMax;
  if (!HeaderNumber(f, &lodMin) || !HeaderNumber(f, &lodMax)) return 0;
  if (!Token(f, &a) || !Token(f, &b)) return Fail("Read error before end of header.");
  if (Upper(a) != "ASPECT" || Upper(b) != "RATIO:") return Fail("Bad aspect ratio identifier.");
  uint32_t aw, ah;
  if (!HeaderNumber(f, &aw) || !HeaderNumber(f, &ah)) return 0;
  if (lodMax < lodMin) return Fail("3DF Format Error.  lodMin must be <= lodMax.");
  // A zero level size would never end the halving, a zero aspect divides by zero.
  if (lodMin == 0 || aw == 0 || ah == 0) return Fail("General parse error reading header.");
  info->version = version;
  info->field2 = format;
  info->field3 = static_cast<int32_t>(lodMin);
  info->field4 = static_cast<int32_t>(lodMax);
  info->field5 = static_cast<int32_t>(aw);
  info->field6 = static_cast<int32_t>(ah);
  // All levels share one picture: side by side when aspect width is below height, otherwise
  // stacked. This adds up their extents along that direction. Levels 256 to 1 at 1:1 stack to 256
  // + 128 + ... + 1 = 511 rows, giving 256 x 511. A side never drops below 1 texel. Read3dfData
  // and MinimumInput walk the levels with the same arithmetic, so the three must change together.
  uint64_t sum = 0;
  for (uint32_t s = lodMax; s >= lodMin && s > 0; s >>= 1)
    sum += aw < ah ? std::max<uint32_t>(1, s / ah) : std::max<uint32_t>(1, s / aw);
  if (sum > 0xFFFFFFFFull) return Fail("Image dimensions too large.");
  return aw < ah ? SetSize(info, static_cast<uint32_t>(sum), lodMax)
                 : SetSize(info, lodMax, static_cast<uint32_t>(sum));
}

int ReadRgtHeader(ImageStream* f, ImageInfo* info) {
  uint8_t h[10];  // the 12-byte header after its two magic bytes
  if (f->Read(h, sizeof h) != sizeof h) return Fail("Read error before end of header.");
  // The flag bits are only recorded here. An RLE or NCC file passes the header stage, so its type
  // and size can be reported, and is refused later in ReadRgtData.
  const uint8_t flags = h[1];
  info->field1 = flags & 1;
  info->field2 = (flags >> 2) & 1;
  info->field3 = (flags >> 3) & 1;
  info->field4 = (flags >> 1) & 1;
  return SetSize(info, Le16(h + 4), Le16(h + 6));
}

int ReadTgaHeader(ImageStream* f, ImageInfo* info, const uint8_t first[4]) {
  uint8_t h[18];
  // Detection has already consumed the first four bytes and the stream is not rewound, so they are
  // handed over and only the other 14 are read.
  std::memcpy(h, first, 4);
  if (f->Read(h + 4, 14) != 14) return Fail("Read error before end of header.");
  // The first header byte is the length of an identification field between header and texels; it
  // must be skipped for the stream to stand at the first row.
  for (int n = 0; n < h[0]; ++n)
    if (f->GetC() < 0) return Fail("Read error before end of header.");
  // Only 32-bit texels are read; other depths would be misread.
  if (h[16] != 32) return Fail("Unsupported TGA pixel depth.");
  info->field1 = (h[17] >> 5) & 1;
  return SetSize(info, Le16(h + 12), Le16(h + 14));
}

int ReadSrleHeader(ImageStream* f, ImageInfo* info) {
  uint8_t h[6];
  if (f->Read(h, sizeof h) != sizeof h) return Fail("Read error before end of header.");
  // The header gives bits per texel: 16 becomes 2 bytes and 32 becomes 4. ReadSrleData reads this
  // many bytes into a four-byte buffer, so other sizes must not get through.
  const int bpt = h[4] >> 3;
  if (bpt != 2 && bpt != 4) return Fail("Unsupported SRLE texel size.");
  info->field1 = bpt;
  info->field2 = h[5];
  return SetSize(info, Le16(h), Le16(h + 2));
}

// Bytes per texel of the 3DF formats decoded, 0 for the others.
int Bytes3df(int format) {
  // A format given a size here also needs a case in Read3dfData, whose default branch decodes as
  // ARGB4444.
  switch (format) {
    case k3dfTrue:
    case k3dfArgb8888: return 4;
    case k3dfI8:
    case k3dfA8: return 1;
    case k3dfRgb565:
    case k3dfArgb1555:
    case k3dfArgb4444: return 2;
    default: return 0;
  }
}

// Input bytes the texels need at least, for a check before allocating.
uint64_t MinimumInput(const ImageInfo* info) {
  // This is a lower bound, not an exact size. For SRLE it assumes the best packing, where each
  // packet is a run of 128 texels costing a control byte and one texel: 300 texels of 4 bytes need
  // at least 3 x 5 = 15 bytes. Real files may be longer, so passing this check does not replace
  // the end-of-file checks in the decoders.
  const uint64_t texels = static_cast<uint64_t>(info->width) * info->height;
  switch (info->type) {
    case kImageSbi: return texels * 2;
    case kImagePpm: return texels * 3;
    case kImageRgt:
    case kImageTga: return texels * 4;
    case kImageSrle: return (texels + 127) / 128 * (1 + static_cast<uint64_t>(info->field1));
    case kImage3df: {
      const int bpt = Bytes3df(info->field2);
      const uint32_t aw = static_cast<uint32_t>(info->field5), ah = static_cast<uint32_t>(info->field6);
      uint64_t sum = 0;
      for (uint32_t s = static_cast<uint32_t>(info->field4);
           s >= static_cast<uint32_t>(info->field3) && s > 0; s >>= 1)
        sum += static_cast<uint64_t>(s) * (aw < ah ? std::max<uint32_t>(1, s / ah)
                                                   : std::max<uint32_t>(1, s / aw)) * bpt;
      return sum;
    }
    default: return 0;
  }
}

bool ReadExact(ImageStream* f, uint8_t* p, size_t n) { return f->Read(p, n) == n; }

int ReadSbiData(ImageStream* f, const ImageInfo* info, uint8_t* data) {
  // Blue occupies the lowest bits of the little-endian texel, then green, then red. With 5-6-5
  // bits, 0xF800 yields red 31, widened to 255, and zero green and blue. The alpha byte is not
  // written: it stays zero in a buffer allocated by ImageReadData and keeps its old value in a
  // caller's buffer.
  const int rb = info->field2, gb = info->field3, bb = info->field4;
  std::vector<uint8_t> row(static_cast<size_t>(info->width) * 2);
  for (uint32_t y = 0; y < info->height; ++y) {
    if (!ReadExact(f, row.data(), row.size())) return Fail("Unexpected end of file.");
    // Output rows run from the top, so a bottom-first file is flipped: with height 4, the first
    // row read lands in row 3.
    const uint32_t dy = info->field1 ? y : info->height - 1 - y;
    uint8_t* px = data + static_cast<size_t>(dy) * info->width * 4;
    for (uint32_t x = 0; x < info->width; ++x, px += 4) {
      const uint32_t v = Le16(&row[2 * x]);
      px[0] = static_cast<uint8_t>(Widen(v & ((1u << bb) - 1), bb));
      px[1] = static_cast<uint8_t>(Widen((v >> bb) & ((1u << gb) - 1), gb));
      px[2] = static_cast<uint8_t>(Widen((v >> (bb + gb)) & ((1u << rb) - 1), rb));
    }
  }
  return 1;
}

int ReadPpmData(ImageStream* f, const ImageInfo* info, uint8_t* data) {
  std::vector<uint8_t> row(static_cast<size_t>(info->width) * 3);
  for (uint32_t y = 0; y < info->height; ++y) {
    if (!ReadExact(f, row.data(), row.size())) return Fail("Unexpected end of file.");
    uint8_t* px = data + static_cast<size_t>(y) * info->width * 4;
    for (uint32_t x = 0; x < info->width; ++x, px += 4)
      PutTexel(px, row[3 * x + 2], row[3 * x + 1], row[3 * x], 255);
  }
  return 1;
}

int ReadRgtData(ImageStream* f, const ImageInfo* info, uint8_t* data) {
  if (info->field4) return Fail("Compressed RGT's not yet supported.");
  if (info->field1) return Fail("RLE RGT's not yet supported.");
  const size_t rowBytes = static_cast<size_t>(info->width) * 4;
  for (uint32_t y = 0; y < info->height; ++y) {
    // Rows are stored from the bottom and read straight into their final place, without a row
    // buffer.
    uint8_t* px = data + static_cast<size_t>(info->height - 1 - y) * rowBytes;
    if (!ReadExact(f, px, rowBytes)) return Fail("Unexpected end of file.");
  }
  if (info->field3) {
    // Only files flagged "rgb" need red and blue exchanged; the others are taken as already being
    // in B, G, R, A order. The pass runs over info->size, which ImageReadData has checked against
    // width and height.
    for (size_t i = 0; i < static_cast<size_t>(info->size); i += 4) std::swap(data[i], data[i + 2]);
    std::fputs(" (RGB->BGR)", stdout);
  }
  return 1;
}

int ReadTgaData(ImageStream* f, const ImageInfo* info, uint8_t* data) {
  const size_t rowBytes = static_cast<size_t>(info->width) * 4;
  for (uint32_t y = 0; y < info->height; ++y) {
    const uint32_t dy = info->field1 ? y : info->height - 1 - y;
    // 32-bit TGA texels are already B, G, R, A in the file, so whole rows are read in place and
    // only the row order may change.
    if (!ReadExact(f, data + dy * rowBytes, rowBytes)) return Fail("Unexpected end of file.");
  }
  return 1;
}

int ReadSrleData(ImageStream* f, const ImageInfo* info, uint8_t* data) {
  const uint64_t total = static_cast<uint64_t>(info->width) * info->height;
  const int bpt = info->field1;
  // Reads one texel and converts it to B, G, R, A. Two-byte texels are little-endian 5-6-5 and get
  // alpha 0; four-byte texels are stored as A, R, G, B, so their bytes are reversed.
  auto texel = [&](uint8_t out[4]) {
    uint8_t b[4];
    if (!ReadExact(f, b, static_cast<size_t>(bpt))) return false;
    if (bpt == 2) {
      const uint32_t v = Le16(b);
      PutTexel(out, Widen(v & 31, 5), Widen((v >> 5) & 63, 6), Widen(v >> 11, 5), 0);
    } else {
      PutTexel(out, b[3], b[2], b[1], b[0]);
    }
    return true;
  };
  uint64_t at = 0;
  while (at < total) {
    const int n = f->GetC();
    if (n < 0) return Fail("Unexpected end of file.");
    // The low seven bits hold the count minus one, so a packet covers 1 to 128 texels. The high
    // bit selects a run: 0x83 is followed by one texel used four times, 0x03 by four separate
    // texels.
    const uint64_t count = static_cast<uint64_t>(n & 127) + 1;
    uint8_t value[4];
    if ((n & 128) && !texel(value)) return Fail("Unexpected end of file.");
    for (uint64_t k = 0; k < count; ++k) {
      // A run fetched its single texel before the loop; a literal packet fetches a new one on each
      // pass.
      if (!(n & 128) && !texel(value)) return Fail("Unexpected end of file.");
      // Texels that still fit are kept; nothing is written past the image.
      if (at >= total) return Fail("SRLE data runs past the image.");
      std::memcpy(data + at * 4, value, 4);
      ++at;
    }
  }
  return 1;
}

// The colour table of the YIQ formats comes first; formats not decoded fail before any
// allocation.
int Prepare3df(ImageStream* f, const ImageInfo* info) {
  const int format = info->field2;
  if (format == k3dfYiq || format == k3dfAyiq8422) {
    // The table is read only to move past it and to give a truncated one its own message. Neither
    // YIQ format has a size in Bytes3df, so both end at the failure below.
    uint8_t table[32 + 48];
    if (!ReadExact(f, table, sizeof table)) return Fail("Unexpected end of file reading YIQ Table.");
  }
  if (!Bytes3df(format)) return Fail("Unhandled 3df color format.");
  return 1;
}

int Read3dfData(ImageStream* f, const ImageInfo* info, uint8_t* data) {
  const int format = info->field2;
  const int bpt = Bytes3df(format);
  const uint32_t aw = static_cast<uint32_t>(info->field5), ah = static_cast<uint32_t>(info->field6);
  const bool sideBySide = aw < ah;
  // The offset grows by each level's width or height. At 1:1 from 256, the levels start at rows 0,
  // 256, 384 and so on. Since the header summed the same values, the last level ends exactly at
  // the image's edge. Smaller levels do not fill the other direction, and the texels beside them
  // are not written.
  uint32_t offset = 0;  // x of the next level side by side, else its y
  std::vector<uint8_t> row;
  for (uint32_t s = static_cast<uint32_t>(info->field4); s >= static_cast<uint32_t>(info->field3) && s > 0;
       s >>= 1) {
    const uint32_t lw = sideBySide ? std::max<uint32_t>(1, s / ah) : s;
    const uint32_t lh = sideBySide ? s : std::max<uint32_t>(1, s / aw);
    row.resize(static_cast<size_t>(lw) * bpt);
    for (uint32_t y = 0; y < lh; ++y) {
      if (!ReadExact(f, row.data(), row.size())) return Fail("Unexpected end of file.");
      const uint32_t dx = sideBySide ? offset : 0, dy = sideBySide ? y : offset + y;
      uint8_t* px = data + (static_cast<size_t>(dy) * info->width + dx) * 4;
      for (uint32_t x = 0; x < lw; ++x, px += 4) {
        const uint8_t* p = &row[static_cast<size_t>(x) * bpt];
        // 16-bit texels are big-endian here, unlike in SBI and SRLE: the bytes F8 00 make 0xF800,
        // pure red in RGB565.
        const uint32_t v16 = bpt == 2 ? (static_cast<uint32_t>(p[0]) << 8) | p[1] : 0;
        switch (format) {
          case k3dfTrue:
          case k3dfArgb8888: PutTexel(px, p[3], p[2], p[1], p[0]); break;
          case k3dfI8:
          // One stored byte fills all four channels, so I8 and A8 decode alike and alpha follows
          // the intensity.
          case k3dfA8: PutTexel(px, p[0], p[0], p[0], p[0]); break;
          case k3dfRgb565:
            PutTexel(px, Widen(v16 & 31, 5), Widen((v16 >> 5) & 63, 6), Widen(v16 >> 11, 5), 255);
            break;
          case k3dfArgb1555:
            PutTexel(px, Widen(v16 & 31, 5), Widen((v16 >> 5) & 31, 5), Widen((v16 >> 10) & 31, 5),
                     (v16 & 0x8000) ? 255 : 0);
            break;
          default:  // argb4444
            // Multiplying by 17 repeats the four bits, as Widen would: 8 becomes 136 and 15
            // becomes 255.
            PutTexel(px, (v16 & 15) * 17, ((v16 >> 4) & 15) * 17, ((v16 >> 8) & 15) * 17,
                     (v16 >> 12) * 17);
            break;
        }
      }
    }
    offset += sideBySide ? lw : lh;
  }
  return 1;
}

}  // namespace

void ImageSetError(const char* text) { LastError() = text; }
const char* ImageLastError() { return LastError(); }

int Image3dfFormatCode(const char* name) {
  // The position plus one is the format code, so the order must match enum Image3dfFormat: RGB565
  // at index 6 gives 7. A new name also needs the loop bound raised.
  static const char* const kNames[] = {"TRUE",   "I8",       "A8",        "AI44",     "YIQ",
                                       "RGB332", "RGB565",   "ARGB8332",  "ARGB1555", "AYIQ8422",
                                       "ARGB4444", "AI88",   "ARGB8888"};
  const std::string up = Upper(name ? name : "");
  for (int i = 0; i < 13; ++i)
    if (up == kNames[i]) return i + 1;
  return 0;
}

const char* ImageTypeName(const ImageInfo* info) {
  switch (info->type) {
    case kImageSbi: return "sbi";
    case kImagePpm: return "ppm";
    case kImage3df: return "3df";
    case kImageRgt:
      // Several flags may be set at once; the first match in this order names the file, so an RLE
      // file is "rle" whatever its channel order. The names are literals and must not be freed.
      if (info->field1) return "rle";
      if (info->field2) return "bgr";
      if (info->field3) return "rgb";
      if (info->field4) return "ncc";
      return "ERR";
    case kImageTga: return "tga";
    case kImageSrle: return "srle";
    default: return "???";
  }
}

int ImageReadInfo(ImageStream* file, ImageInfo* info) {
  if (!file) return Fail("Bad file handle.");
  // Any earlier image is released and a caller's buffer pointer is forgotten. To decode into a
  // buffer of its own, a caller sets info->data after this call and before ImageReadData, with at
  // least info->size bytes.
  info->data = nullptr;
  info->owned.reset();
  info->type = kImageUnknown;
  info->width = info->height = info->size = 0;
  uint8_t m[4] = {};
  // Only two bytes are taken at first because the text headers and RGT continue directly at the
  // third byte. The two further bytes are read only once those four types are ruled out.
  if (file->Read(m, 2) != 2) return Fail("Read error before end of header.");
  if (m[0] == '3' && (m[1] == 'D' || m[1] == 'd')) {
    info->type = kImage3df;
    return Read3dfHeader(file, info);
  }
  if (m[0] == 'P' && m[1] == '6') {
    info->type = kImagePpm;
    return ReadPpmHeader(file, info);
  }
  if (m[0] == 'P' && m[1] == '9') {
    info->type = kImageSbi;
    return ReadSbiHeader(file, info);
  }
  if (m[0] == 218 && m[1] == 1) {
    info->type = kImageRgt;
    return ReadRgtHeader(file, info);
  }
  if (file->Read(m + 2, 2) != 2) return Fail("Unknown image file format.");
  if (std::memcmp(m, "ELRS", 4) == 0) {
    info->type = kImageSrle;
    return ReadSrleHeader(file, info);
  }
  // TGA has no magic at its start, so it is recognised by having no colour map and by image type
  // 2, uncompressed true colour. The first byte is the identification length and can be anything.
  if (m[1] == 0 && m[2] == 2) {
    info->type = kImageTga;
    return ReadTgaHeader(file, info, m);
  }
  return Fail("Unknown image file format.");
}

int ImageReadData(ImageStream* file, ImageInfo* info) {
  if (!file) return Fail("Bad file handle.");
  if (info->type < kImageSbi || info->type > kImageSrle) return Fail("Unknown file type.");
  // The decoders address the buffer by width and height while the allocation uses size, so the two
  // must still agree if the caller has changed info since the header was read.
  if (static_cast<uint64_t>(info->width) * info->height * 4 != info->size)
    return Fail("Image dimensions too large.");
  if (info->type == kImage3df && !Prepare3df(file, info)) return 0;
  // A header that promises more texels than the file can hold fails before the allocation.
  const int64_t remaining = file->Remaining();
  // A negative Remaining() skips this check; truncated input is then caught by the decoders as
  // they read.
  if (remaining >= 0 && static_cast<uint64_t>(remaining) < MinimumInput(info))
    return Fail("Unexpected end of file.");
  if (!info->data) {
    // The trailing parentheses zero the buffer, which gives defined values to texels beside small
    // 3DF levels and to SBI alpha. An empty image still gets one byte, so data is not null on
    // success. The memory belongs to info->owned, so info->data must not be used after info is
    // destroyed or read into again.
    info->owned.reset(new (std::nothrow) uint8_t[info->size ? info->size : 1]());
    if (!info->owned) return Fail("Malloc failed.");
    info->data = info->owned.get();
  }
  // No texels, nothing to read: the row loops would otherwise spin over a huge empty height.
  if (info->size == 0) return 1;
  int ok = 0;
  switch (info->type) {
    case kImageSbi: ok = ReadSbiData(file, info, info->data); break;
    case kImagePpm: ok = ReadPpmData(file, info, info->data); break;
    case kImage3df: ok = Read3dfData(file, info, info->data); break;
    case kImageRgt: ok = ReadRgtData(file, info, info->data); break;
    case kImageTga: ok = ReadTgaData(file, info, info->data); break;
    // The type range was checked above, so only SRLE reaches this branch. When a decoder fails,
    // the rows or texels decoded so far stay in the buffer.
    default: ok = ReadSrleData(file, info, info->data); break;
  }
  return ok;
}

char* ImageStrUpper(char* text) {
  // Works in place on the caller's string and accepts null, which is returned unchanged. The
  // unsigned char cast matters because std::toupper is undefined for negative values other than
  // EOF.
  for (char* p = text; p && *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return text;
}

int ImageTrue() { return 1; }
