/*
 * Damages a small archive in chosen and in pseudo-random ways and checks how FileLibrary answers.
 * Base() builds the good archive in memory; each case or round changes a fresh copy, writes it to
 * a temporary program directory and mounts it by its bare name. A refused mount must leave earlier
 * entries usable, and a mounted archive goes through ReadEverything, which reports whether the
 * reads succeeded.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ArchiveFixture.h"
#include "services/FileLibrary.h"
#include "services/LzssCodec.h"
#include "support/TestSupport.h"

namespace {

using archivefixture::GetU32;
using archivefixture::Mixed;
using archivefixture::PutU32;
using Bytes = std::vector<uint8_t>;

// One entry for each method from 0 to 3. The second has 8202 bytes, two full 4096 blocks and a
// tail of 10; the third has 20000, one 16384 block and a tail of 3616. The corruption table relies
// on these sizes and this order.
archivefixture::Archive Base() {
  return archivefixture::Make({
      {"data", "plain", 0, Mixed(3000, 1)},
      {"data\\p", "two", 2, Mixed(4096 * 2 + 10, 2)},
      {"data\\p", "three", 3, Mixed(20000, 3)},
      {"", "one", 1, Mixed(500, 4)},
  });
}

// Reads every file that the library lists; true when all reads succeeded.
bool ReadEverything(FileLibrary& lib) {
  bool ok = true;
  for (const FileLibrary::EntryInfo& e : lib.ListEntries()) {
    Bytes whole;
    // The read stands left of ok, so one failed file does not keep the later ones from being read.
    ok = lib.ReadWholeFile(e.path.c_str(), &whole) && ok;
    int h = lib.Open(e.path.c_str());
    if (h == -1) return false;
    uint8_t buf[3000];
    int n;
    // Steps of 2999 bytes cross the block borders at uneven places. A good file must end with -2;
    // 0 or -1 counts as a failure.
    while ((n = lib.Read(h, buf, 2999)) > 0) {
    }
    ok = n == -2 && ok;
    lib.Seek(h, 5000, 0);
    lib.Read(h, buf, 3000);
    lib.Close(h);
  }
  return ok;
}

TEST(FileLibraryBroken, BrokenArchivesFailCleanly) {
  testsupport::TempProgramDir dir;
  const archivefixture::Archive base = Base();
  // Entry records are 20 bytes each and follow Base()'s order, so ent + 40 is the file with 16384
  // blocks. In a record, the unpacked size is at + 8, the directory index at + 12 and the method
  // at + 16.
  const size_t hdr = base.dirOffset, ent = base.entriesOffset;
  const size_t twoBlob = base.blobOffsets[1], threeBlob = base.blobOffsets[2];
  struct Case {
    const char* what;
    std::function<void(Bytes&)> corrupt;
    // 7 is expected for the bad version only, 6 for the other refusals.
    int mount;       // expected Mount result
    bool readsFail;  // when mounted: some read fails with -1
  } cases[] = {
      {"intact", [](Bytes&) {}, 1, false},
      {"trailer past the end", [](Bytes& b) { PutU32(&b, b.size() - 4, static_cast<uint32_t>(b.size())); }, 6, false},
      {"trailer into the trailer", [](Bytes& b) { PutU32(&b, b.size() - 4, static_cast<uint32_t>(b.size() - 20)); }, 6, false},
      {"too short", [](Bytes& b) { b.resize(20); }, 6, false},
      {"empty file", [](Bytes& b) { b.clear(); }, 6, false},
      {"bad version", [=](Bytes& b) { PutU32(&b, hdr + 4, 4095); }, 7, false},
      {"name region past the end", [=](Bytes& b) { PutU32(&b, hdr + 8, 0xFFFFFF00u); }, 6, false},
      {"file count past the end", [=](Bytes& b) { PutU32(&b, hdr + 20, 0x10000000u); }, 6, false},
      {"directory count too large", [=](Bytes& b) { PutU32(&b, hdr + 12, 3); }, 6, false},
      {"names without their NUL", [=](Bytes& b) { b[ent - 1] = 'x'; }, 6, false},
      {"directory index out of range", [=](Bytes& b) { PutU32(&b, ent + 20 + 12, 0xFFFF0007u); }, 6, false},
      {"directory index below -1", [=](Bytes& b) { PutU32(&b, ent + 20 + 12, 0xFFFFFFF0u); }, 6, false},
      {"blob past the directory", [=](Bytes& b) { PutU32(&b, ent + 4, static_cast<uint32_t>(hdr)); }, 6, false},
      {"unknown method", [=](Bytes& b) { PutU32(&b, ent + 16, 9); }, 6, false},
      {"stored size differs for method 0", [=](Bytes& b) { PutU32(&b, ent + 8, 2999); }, 6, false},
      {"block table longer than the blob", [=](Bytes& b) { PutU32(&b, ent + 20 + 8, 0x7FFFFFF0u); }, 6, false},
      {"block table record past the blob",
       [=](Bytes& b) { PutU32(&b, twoBlob + 8, GetU32(b, twoBlob + 8) + 100000); }, 1, true},
      {"block length past the blob", [=](Bytes& b) { PutU32(&b, twoBlob + 12, 0xFFFFFFF0u); }, 1, true},
      {"block decodes too long",
       [=](Bytes& b) {
         // The second 16384 block is the last one (3616 bytes): claim a smaller file.
         PutU32(&b, ent + 40 + 8, 16384 + 100);
       },
       1, true},
      {"block decodes too short", [=](Bytes& b) { PutU32(&b, ent + 20 + 8, 4096 * 2 + 4000); }, 1, true},
      {"block bytes scrambled",
       [=](Bytes& b) {
         // The table of two blocks takes 16 bytes, so the noise starts right after it and hits
         // packed data only.
         for (size_t i = threeBlob + 16; i < threeBlob + 400; ++i) b[i] = static_cast<uint8_t>(i * 37);
       },
       1, true},
      {"method-1 size claims more", [=](Bytes& b) { PutU32(&b, ent + 60 + 8, 600); }, 1, true},
      {"blocked size claims more than ninefold",
       [=](Bytes& b) {
         // The block table still fits the blob; only the LZSS ratio shows the claim is false.
         PutU32(&b, ent + 40 + 8, GetU32(b, ent + 40 + 4) * 9 + 16384);
       },
       6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = base.bytes;
    c.corrupt(b);
    dir.WriteFile("broken.fs", b);
    FileLibrary lib;
    // Entries of a good archive stay usable after a failed mount.
    dir.WriteFile("good.fs", archivefixture::Make({{"", "good", 0, {'g'}}}).bytes);
    ASSERT_EQ(lib.Mount("good.fs", 0), 1);
    EXPECT_EQ(lib.Mount("broken.fs", 0), c.mount);
    EXPECT_EQ(lib.GetSizeByPath("good"), 1);
    if (c.mount != 1) {
      EXPECT_FALSE(lib.MountError().empty());  // start-up tells the player why
      // Just "good" is left: a refused archive must add none of its entries.
      EXPECT_EQ(lib.ListEntries().size(), 1u);
      continue;
    }
    EXPECT_EQ(lib.MountError(), "");
    EXPECT_EQ(ReadEverything(lib), !c.readsFail);
  }
  FileLibrary lib;
  EXPECT_EQ(lib.Mount("missing.fs", 0), 6);
  EXPECT_EQ(lib.MountError(), "not found");
}

TEST(FileLibraryBroken, RandomCorruptionsNeverCrash) {
  testsupport::TempProgramDir dir;
  const Bytes base = Base().bytes;
  // The fixed seed and unsigned wrap-around give the same 300 archives on every run.
  uint32_t x = 12345;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return (x >> 8) & 0xFFFFFF;
  };
  int mounted = 0;
  for (int round = 0; round < 300; ++round) {
    Bytes b = base;
    int flips = 1 + static_cast<int>(next() % 6);
    for (int k = 0; k < flips; ++k) {
      // Half the flips hit the directory block, where they matter most.
      size_t at = (k & 1) ? b.size() - 1 - next() % 200 : next() % b.size();
      b[at] = static_cast<uint8_t>(next());
    }
    dir.WriteFile("r.fs", b);
    FileLibrary lib;
    int rc = lib.Mount("r.fs", 0);
    ASSERT_TRUE(rc == 1 || rc == 6 || rc == 7);
    if (rc == 1) {
      ++mounted;
      // The result is ignored, as damaged data may read or fail; what counts is that the reads
      // return.
      ReadEverything(lib);
    }
  }
  // Without one mounted round the reads above would never have run.
  EXPECT_GT(mounted, 0);
}

}  // namespace
