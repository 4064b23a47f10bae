/*
 * Checks reading of chunk containers from four sides: files made by ChunkFileWriter, containers
 * assembled by hand with wrong fields, files inside a mounted archive, and randomly damaged bytes.
 * A container is a 32-byte header, the chunk data, and a directory holding a count and then three
 * words per chunk: id, offset and size. Each test works in its own temporary program directory,
 * and the archive test also mounts into the shared file library, which it empties at the end.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "platform/fs/Fs.h"
#include "services/DefFileParser.h"
#include "services/FileLibrary.h"
#include "services/ChunkFile.h"
#include "services/ChunkFileReader.h"
#include "services/ChunkFileWriter.h"
#include "support/TestSupport.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  size_t i = 0;
  for (uint32_t w : words) chunkfile::PutU32(out.data() + 4 * i++, w);
  return out;
}

// Header with the given directory offset, then body, then directory words.
std::vector<uint8_t> Container(uint32_t dirOffset, const std::string& body,
                               std::initializer_list<uint32_t> directory) {
  // Eight header words make 32 bytes, so the body starts at offset 32 and the directory really
  // follows at 32 plus the body's length. The offset is passed in separately so that a case can
  // store a wrong one.
  std::vector<uint8_t> f = Bytes({chunkfile::kMagic, 0x105, 0x10000, dirOffset, 0, 0, 0, 0});
  f.insert(f.end(), body.begin(), body.end());
  std::vector<uint8_t> d = Bytes(directory);
  f.insert(f.end(), d.begin(), d.end());
  return f;
}

}  // namespace

TEST(ChunkFile, RoundTripWithRepeatedAndEmptyChunks) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(pfs::MakeDir("data\\meshes"));
  {
    // No call finishes the file, so the writer has to go out of scope before a reader opens it.
    ChunkFileWriter w("data\\meshes", "tank.msh");
    w.SetType(0x100);
    w.SetVersion(0x10001);
    ASSERT_EQ(w.WriteChunk(1, 5, "first"), 0);
    ASSERT_EQ(w.WriteChunk(2, 0, nullptr), 0);
    ASSERT_EQ(w.WriteChunk(1, 6, "second"), 0);
  }
  // The directory must work with and without its trailing backslash.
  for (const char* directory : {"data\\meshes", "data\\meshes\\"}) {
    ChunkFileReader r(directory, "tank.msh");
    ASSERT_TRUE(r.IsOpen());
    EXPECT_EQ(r.GetType(), 0x100u);
    EXPECT_EQ(r.GetVersion(), 0x10001u);
    EXPECT_EQ(r.GetChunkSize(1), 5u);  // the first of the two
    EXPECT_EQ(r.GetChunkSize(2), 0u);
    // Size 0 is the answer for an empty chunk as well as for an absent id. Only ReadChunk tells
    // them apart, with 0 for chunk 2 and -3 for chunk 3.
    EXPECT_EQ(r.GetChunkSize(3), 0u);
    char buffer[16] = {};
    EXPECT_EQ(r.ReadChunk(buffer, 1), 0);
    EXPECT_EQ(std::string(buffer, 5), "first");
    // An empty chunk has nothing to copy, so a null buffer is allowed.
    EXPECT_EQ(r.ReadChunk(nullptr, 2), 0);
    EXPECT_EQ(r.ReadChunk(buffer, 3), -3);

    std::vector<std::string> seen;
    int count = 0;
    // Passing null starts the walk and passing an entry gives the one after it, in the order
    // written. This is how the second chunk with id 1 is reached, since lookup by id stops at the
    // first.
    for (ChunkEntry* e = r.NextEntry(nullptr); e; e = r.NextEntry(e), ++count) {
      const bool wasRead = r.IsEntryRead(e);
      // The reads by id above marked entries 0 and 1, but not the repeated id at entry 2. The mark
      // is taken before ReadEntry, which sets it.
      EXPECT_EQ(wasRead, count < 2) << count;
      std::string data(e->size, '\0');
      EXPECT_EQ(r.ReadEntry(data.data(), e), 0);
      EXPECT_TRUE(r.IsEntryRead(e));
      seen.push_back(data);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "", "second"}));
  }
  // A null name takes the directory as the whole path.
  ChunkFileReader whole("data\\meshes\\tank.msh", nullptr);
  EXPECT_TRUE(whole.IsOpen());
}

TEST(ChunkFile, EmptyDirectoryOpens) {
  testsupport::TempProgramDir dir;
  { ChunkFileWriter w("empty", ""); }
  ChunkFileReader r("empty", nullptr);
  ASSERT_TRUE(r.IsOpen());
  EXPECT_EQ(r.NextEntry(nullptr), nullptr);
  char b;
  // An open file without the chunk answers -3, while a reader that did not open answers -1.
  EXPECT_EQ(r.ReadChunk(&b, 0), -3);
}

// Sizes, offsets and counts come from the file: a directory that does not fit leaves the file
// unopened, so no reader allocates or reads by them.
TEST(ChunkFile, DamagedFilesDoNotOpen) {
  testsupport::TempProgramDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> shortHeader = Bytes({chunkfile::kMagic, 1, 1});
  std::vector<uint8_t> badMagic = Container(32, "", {0});
  badMagic[0] ^= 1;
  // The count promises two records, six words, but only five follow.
  std::vector<uint8_t> truncated = Container(36, "abcd", {2, 7, 32, 4, 7, 32});  // one record short
  // The chunk cases are 52 bytes long: 32 header, 4 body, 16 directory. Offset 32 with size 21
  // ends at 53, one byte too far. Offset 0xFFFFFFF0 plus 0x20 wraps to 0x10 in 32 bits, so a check
  // with a 32-bit sum would let it pass.
  const Case cases[] = {
      {"short header", shortHeader},
      {"bad magic", badMagic},
      {"directory past the end", Container(4000, "", {0})},
      {"count cut short", Container(32, "", {0xFFFFFFFFu})},
      {"truncated directory", truncated},
      {"no count", Container(32, "", {})},
      {"chunk past the end", Container(36, "abcd", {1, 7, 32, 21})},
      {"chunk offset huge", Container(36, "abcd", {1, 7, 0xFFFFFFF0u, 0x20})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile("bad.bin", c.bytes);
    ChunkFileReader r("bad.bin", nullptr);
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(r.GetType(), 0u);
    EXPECT_EQ(r.GetChunkSize(7), 0u);
    char b[8];
    // A reader that failed to open still has to take every call: sizes and type are 0, reads
    // return -1 even for a null entry, and the walk ends at once.
    EXPECT_EQ(r.ReadChunk(b, 7), -1);
    EXPECT_EQ(r.ReadEntry(b, nullptr), -1);
    EXPECT_EQ(r.NextEntry(nullptr), nullptr);
  }
  ChunkFileReader missing("nowhere", "x");
  EXPECT_FALSE(missing.IsOpen());
  ChunkFileReader tooLong("data", std::string(300, 'x').c_str());
  EXPECT_FALSE(tooLong.IsOpen());
  // The good form of the same bytes opens.
  dir.WriteFile("good.bin", Container(36, "abcd", {1, 7, 32, 4}));
  ChunkFileReader good("good.bin", nullptr);
  ASSERT_TRUE(good.IsOpen());
  char b[4];
  EXPECT_EQ(good.ReadChunk(b, 7), 0);
  EXPECT_EQ(std::string(b, 4), "abcd");
}

// Meshes and templates come from the packed archive, often compressed: the readers seek inside
// archived files the same way as on disk.
TEST(ChunkFile, ReadsFromTheArchive) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(pfs::MakeDir("build"));
  std::string big(20000, 'm');
  // Varied letters among the filler make data read from a wrong place differ from what was
  // written.
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  {
    ChunkFileWriter w("build", "tank.msh");
    w.SetType(0x100);
    ASSERT_EQ(w.WriteChunk(3, static_cast<uint32_t>(big.size()), big.data()), 0);
    ASSERT_EQ(w.WriteChunk(4, 4, "tail"), 0);
  }
  const std::string msh = dir.ReadFile("build/tank.msh");
  const std::string def = "object \"tank\" \"of\" \"UnitTank\"\n{\n  speed 2.5;\n}\n";
  const std::vector<archivefixture::File> files = {
      {"data\\meshes", "tank.msh", 3, std::vector<uint8_t>(msh.begin(), msh.end())},
      {"data\\templates\\tank", "def", 2, std::vector<uint8_t>(def.begin(), def.end())},
  };
  // The loose mesh lies under build, so opening it under data\meshes can only succeed through the
  // archive.
  dir.WriteFile("data/system.fs", archivefixture::Make(files).bytes);
  FileLibrary& library = theFileLibrary();
  ASSERT_EQ(library.Mount("data\\system.fs", 0), 1);

  {
    ChunkFileReader r("data\\meshes", "tank.msh");
    ASSERT_TRUE(r.IsOpen());
    EXPECT_EQ(r.GetType(), 0x100u);
    char tail[4];
    EXPECT_EQ(r.ReadChunk(tail, 4), 0);  // the later chunk first
    EXPECT_EQ(std::string(tail, 4), "tail");
    std::string got(r.GetChunkSize(3), '\0');
    // This goes back to data before the tail. At 20000 bytes the chunk is longer than one
    // 16384-byte block of method 3, so the read has to join blocks.
    EXPECT_EQ(r.ReadChunk(got.data(), 3), 0);
    EXPECT_EQ(got, big);
  }
  DefFileParser p;
  p.UseTemplateGrammar();
  EXPECT_EQ(p.Load("data\\templates\\tank\\def"), 0) << p.GetErrorText();
  ASSERT_EQ(p.GetBlockCount(), 1);
  EXPECT_FLOAT_EQ(p.GetBlock(0)->GetItem(0)->Param(0)->Float(), 2.5f);
  // The library is shared by the whole process, so the archive must not stay mounted for later
  // tests.
  library.UnmountAll();
}

// Random damage to a valid container: the reader opens it or not, and reads stay in bounds.
TEST(ChunkFile, DamagedContainersAreSafe) {
  testsupport::TempProgramDir dir;
  // The directory starts at 44 and lists id 1 with "abcd", an empty id 2 at 36, and id 1 again
  // with "efghijkl", so the damage also hits repeated and empty chunks.
  const std::vector<uint8_t> good =
      Container(32 + 12, "abcdefghijkl", {3, 1, 32, 4, 2, 36, 0, 1, 36, 8});
  // The fixed seed repeats the same 500 damaged files on each run, so a failure can be reproduced.
  std::mt19937 rng(99);
  for (int i = 0; i < 500; ++i) {
    std::vector<uint8_t> bytes = good;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % bytes.size();
      // One edit in four cuts the file at the chosen position, and the others overwrite a byte
      // there.
      if (rng() % 4 == 0)
        bytes.resize(at);
      else
        bytes[at] = static_cast<uint8_t>(rng());
      // A cut at position 0 leaves nothing, and the next edit would then take a remainder by zero.
      if (bytes.empty()) break;
    }
    dir.WriteFile("fuzz.bin", bytes);
    ChunkFileReader r("fuzz.bin", nullptr);
    // Either outcome is accepted, since an edit may hit only chunk data. What counts is that an
    // opened file lists no chunk outside itself.
    if (!r.IsOpen()) continue;
    for (ChunkEntry* e = r.NextEntry(nullptr); e; e = r.NextEntry(e)) {
      // The sum is made in 64 bits, as a 32-bit one could wrap and hide an entry that runs past
      // the end.
      ASSERT_LE(static_cast<uint64_t>(e->offset) + e->size, bytes.size());
      std::vector<uint8_t> buffer(e->size);
      EXPECT_EQ(r.ReadEntry(buffer.data(), e), 0);
    }
  }
}
