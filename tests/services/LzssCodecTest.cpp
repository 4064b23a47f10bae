#include <gtest/gtest.h>

#include <algorithm>

#include "ArchiveFixture.h"
#include "services/LzssCodec.h"

namespace {

using archivefixture::Mixed;
using archivefixture::Random;

std::vector<uint8_t> Encode(LzssCodec& codec, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(static_cast<size_t>(LzssCodec::MaxEncodedSize(static_cast<int>(in.size()))));
  int n = codec.EncodeBuffer(out.data(), in.data(), static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(LzssCodec, RoundTripsATableOfInputs) {
  std::vector<uint8_t> mixed = Mixed(1 << 20, 7);
  std::vector<uint8_t> mb = Random(1 << 20, 3);
  // The second half of the megabyte is compressible, the first is not.
  std::copy(mixed.begin(), mixed.begin() + (1 << 19), mb.begin() + (1 << 19));
  const uint8_t prefill = 0x20 ^ LzssCodec::kScramble;
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"long run", std::vector<uint8_t>(100000, 0x07)},
      {"starts with window spaces", std::vector<uint8_t>(40, prefill)},
      {"spaces after text", [] {
         std::vector<uint8_t> v = {'a', 'b'};
         v.insert(v.end(), 30, ' ');
         return v;
       }()},
      {"random", Random(70000, 11)},
      {"1 MB mixed", mb},
  };
  LzssCodec codec;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> enc = Encode(codec, c.data);
    EXPECT_LE(enc.size(), static_cast<size_t>(LzssCodec::MaxEncodedSize(static_cast<int>(c.data.size()))));
    std::vector<uint8_t> dec(c.data.size() + 1, 0xEE);
    int n = codec.DecodeBuffer(dec.data(), enc.data(), static_cast<int>(enc.size()), static_cast<int>(c.data.size()));
    ASSERT_EQ(n, static_cast<int>(c.data.size()));
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), dec.begin()));
    EXPECT_EQ(dec.back(), 0xEE);
    if (!c.data.empty()) {
      // One byte less room than the stream needs is refused.
      EXPECT_EQ(codec.DecodeBuffer(dec.data(), enc.data(), static_cast<int>(enc.size()), n - 1), -1);
      // Decoding then encoding gives a stream that decodes to the same bytes.
      std::vector<uint8_t> again = Encode(codec, std::vector<uint8_t>(dec.begin(), dec.begin() + n));
      EXPECT_EQ(again, enc);
    }
  }
}

TEST(LzssCodec, RunEncodesAsOneLiteralThenFullReferences) {
  LzssCodec codec;
  std::vector<uint8_t> run(1000, 'A');
  ASSERT_NE('A' ^ LzssCodec::kScramble, 0x20);
  std::vector<uint8_t> enc = Encode(codec, run);
  // Items: one literal, 55 references of 18, one of 9.
  std::vector<int> lengths;
  size_t i = 0;
  while (i < enc.size()) {
    unsigned flags = enc[i++];
    for (int bit = 0; bit < 8 && i < enc.size(); ++bit, flags >>= 1) {
      if (flags & 1) {
        lengths.push_back(1);
        EXPECT_EQ(enc[i], 'A' ^ LzssCodec::kScramble);
        i += 1;
      } else {
        lengths.push_back((enc[i + 1] & 0x0F) + 3);
        i += 2;
      }
    }
  }
  ASSERT_EQ(lengths.size(), 57u);
  EXPECT_EQ(lengths.front(), 1);
  for (size_t k = 1; k < 56; ++k) EXPECT_EQ(lengths[k], 18) << k;
  EXPECT_EQ(lengths.back(), 9);
}

TEST(LzssCodec, WindowSpacesAreReferencedAtOnce) {
  LzssCodec codec;
  std::vector<uint8_t> data(18, 0x20 ^ LzssCodec::kScramble);
  std::vector<uint8_t> enc = Encode(codec, data);
  ASSERT_EQ(enc.size(), 3u);  // flag byte and one reference of 18
  EXPECT_EQ(enc[0], 0);
  EXPECT_EQ(enc[2] & 0x0F, 15);
}

TEST(LzssCodec, CutAndCorruptStreamsStayInsideTheirBuffer) {
  LzssCodec codec;
  std::vector<uint8_t> data = Mixed(5000, 5);
  std::vector<uint8_t> enc = Encode(codec, data);
  // Cut the stream in the middle of its last reference: everything before it decodes.
  size_t cut = enc.size();
  std::vector<uint8_t> full(data.size());
  int whole = codec.DecodeBuffer(full.data(), enc.data(), static_cast<int>(enc.size()), static_cast<int>(full.size()));
  ASSERT_EQ(whole, 5000);
  for (size_t k = 1; k < 40 && cut > 1; ++k) {
    std::vector<uint8_t> out(data.size());
    int n = codec.DecodeBuffer(out.data(), enc.data(), static_cast<int>(cut - k), static_cast<int>(out.size()));
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 5000);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + n, data.begin()));
  }
  // Random streams into a tight buffer: either refused or within the capacity. The sanitizer
  // build checks that nothing is written past the buffer.
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    std::vector<uint8_t> junk = Random(1 + seed % 700, seed);
    int cap = static_cast<int>(seed % 257);
    std::vector<uint8_t> out(static_cast<size_t>(cap));
    int n = codec.DecodeBuffer(out.data(), junk.data(), static_cast<int>(junk.size()), cap);
    ASSERT_TRUE(n == -1 || (n >= 0 && n <= cap)) << seed;
  }
}

}  // namespace
