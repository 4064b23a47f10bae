/*
 * Builds a cabinet in memory from folders of files and writes it out through a temporary file. The
 * layout is a 36-byte header, the folder table, the file entries and then the data blocks; values
 * known only later are patched into space reserved at the front. A folder's files are joined into
 * one stream and cut into blocks, so a block may hold parts of several files. The file on disk is
 * replaced by a rename, so a failed build or write leaves an existing target alone.
 */
#include "CabWriter.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace cabw {

namespace {

constexpr size_t kBlock = 32768;

// The Put functions overwrite bytes that must already exist, the Add functions append. Both write
// the low byte first: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
void Add16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Add32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// The cabinet format's data checksum: 32-bit words xor'ed, the 1-3 trailing bytes as one word.
uint32_t Checksum(const uint8_t* p, size_t n, uint32_t sum) {
  for (size_t i = 0; i + 4 <= n; i += 4) sum ^= uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
                                              uint32_t(p[i + 3]) << 24;
  const uint8_t* t = p + (n & ~size_t(3));
  uint32_t ul = 0;
  // Here the first byte lands highest, unlike in the little-endian words above: the trailing bytes
  // 1, 2, 3 give 0x010203.
  switch (n & 3) {
    case 3: ul |= uint32_t(*t++) << 16; [[fallthrough]];
    case 2: ul |= uint32_t(*t++) << 8; [[fallthrough]];
    case 1: ul |= *t;
  }
  return sum ^ ul;
}

bool Deflate(const uint8_t* in, size_t n, std::vector<uint8_t>* out) {
  z_stream z{};
  // The negative window size makes zlib write raw deflate data without its own header and trailer;
  // an MSZIP block has only the "CK" mark in front. Each call starts a new stream, so no block
  // refers back to an earlier one.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out->assign(2, 0);
  (*out)[0] = 'C';
  (*out)[1] = 'K';
  // deflateBound leaves room for the worst case, so one deflate call with Z_FINISH can complete
  // the block. The buffer is cut to the bytes really written afterwards.
  out->resize(2 + deflateBound(&z, uLong(n)));
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = uInt(n);
  z.next_out = out->data() + 2;
  z.avail_out = uInt(out->size() - 2);
  const int rc = deflate(&z, Z_FINISH);
  out->resize(2 + z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

// The year has 7 bits counted from 1980, so 1980 to 2107 fit. 2024-03-15 gives 44 << 9 | 3 << 5 |
// 15 = 0x586F.
uint16_t MakeDosDate(int year, int month, int day) {
  return uint16_t(((year - 1980) & 127) << 9 | (month & 15) << 5 | (day & 31));
}
// Seconds are stored in steps of two, so odd ones are rounded down: 13:45:31 gives 13 << 11 | 45
// << 5 | 15 = 0x6DAF.
uint16_t MakeDosTime(int hour, int minute, int second) {
  return uint16_t((hour & 31) << 11 | (minute & 63) << 5 | ((second / 2) & 31));
}

bool BuildCabinet(const std::vector<CabFolder>& folders, Compression compression, std::vector<uint8_t>* out,
                  std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  size_t fileCount = 0;
  for (const CabFolder& f : folders) fileCount += f.files.size();
  if (folders.empty() || folders.size() > 0xFFFF || fileCount > 0xFFFF) return fail("too many folders or files");

  std::vector<uint8_t> cab(36, 0);
  cab[0] = 'M', cab[1] = 'S', cab[2] = 'C', cab[3] = 'F';
  cab[24] = 3;  // version 1.3
  cab[25] = 1;
  Put16(cab, 26, uint32_t(folders.size()));
  Put16(cab, 28, uint32_t(fileCount));
  Put16(cab, 32, 0x4B56);  // set id

  const size_t folderTable = cab.size();
  // Eight zero bytes per folder hold the place until the second loop knows where the folder's data
  // begins and how many blocks it has.
  cab.resize(cab.size() + 8 * folders.size(), 0);
  const size_t filesAt = cab.size();
  Put32(cab, 16, uint32_t(filesAt));
  for (size_t fi = 0; fi < folders.size(); ++fi) {
    uint64_t offset = 0;
    for (const CabFile& file : folders[fi].files) {
      if (file.name.empty() || file.name.size() > 255) return fail("bad file name \"" + file.name + "\"");
      // 0x7FFF8000 is 65535 * 32768, the most that a 16-bit count of full blocks can cover.
      if (file.data.size() > 0x7FFF8000u || offset + file.data.size() > 0x7FFF8000u)
        return fail("folder " + std::to_string(fi) + " too large");
      Add32(cab, uint32_t(file.data.size()));
      // The offset is a place in the folder's uncompressed stream, not in the cabinet: files of
      // 100 and 50 bytes get 0 and 100.
      Add32(cab, uint32_t(offset));
      Add16(cab, uint32_t(fi));
      Add16(cab, file.dosDate);
      Add16(cab, file.dosTime);
      Add16(cab, file.attributes);
      cab.insert(cab.end(), file.name.begin(), file.name.end());
      cab.push_back(0);
      offset += file.data.size();
    }
  }

  std::vector<uint8_t> packed;
  for (size_t fi = 0; fi < folders.size(); ++fi) {
    std::vector<uint8_t> data;
    for (const CabFile& file : folders[fi].files) data.insert(data.end(), file.data.begin(), file.data.end());
    // Rounded up: 32769 bytes make 2 blocks, and a folder without data makes none.
    const size_t blocks = (data.size() + kBlock - 1) / kBlock;
    if (blocks > 0xFFFF) return fail("folder " + std::to_string(fi) + " too large");
    Put32(cab, folderTable + 8 * fi, uint32_t(cab.size()));
    Put16(cab, folderTable + 8 * fi + 4, uint32_t(blocks));
    Put16(cab, folderTable + 8 * fi + 6, compression == Compression::Mszip ? 1 : 0);
    for (size_t b = 0; b < blocks; ++b) {
      const uint8_t* in = data.data() + b * kBlock;
      const size_t n = std::min(kBlock, data.size() - b * kBlock);
      const uint8_t* body = in;
      size_t bodySize = n;
      if (compression == Compression::Mszip) {
        if (!Deflate(in, n, &packed)) return fail("deflate failed");
        body = packed.data();
        bodySize = packed.size();
      }
      uint8_t sizes[4] = {uint8_t(bodySize), uint8_t(bodySize >> 8), uint8_t(n), uint8_t(n >> 8)};
      // The sum over the body is the start value for the two size fields, so sizes must hold the
      // same four bytes that are added after the sum.
      const uint32_t sum = Checksum(sizes, 4, Checksum(body, bodySize, 0));
      Add32(cab, sum);
      Add16(cab, uint32_t(bodySize));
      Add16(cab, uint32_t(n));
      cab.insert(cab.end(), body, body + bodySize);
    }
    if (cab.size() > 0x7FFFFFFF) return fail("cabinet too large");
  }
  // The total is known only now. *out is assigned after it, so a failed build leaves the caller's
  // vector as it was.
  Put32(cab, 8, uint32_t(cab.size()));
  *out = std::move(cab);
  return true;
}

bool WriteCabinetFile(const std::string& path, const std::vector<CabFolder>& folders, Compression compression,
                      std::string* error) {
  std::vector<uint8_t> bytes;
  if (!BuildCabinet(folders, compression, &bytes, error)) return false;
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Without the flush, a write error could stay hidden in the stream's buffer until after the
    // test. The inner scope closes the file before the rename.
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      if (error) *error = "cannot write " + temp;
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    if (error) *error = "cannot rename " + temp + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace cabw
