/*
 * Builds a small archive on disk, mounts it through FileLibrary and compares what comes back with
 * the byte vectors it was made from. The fixture writes data/system.fs into a temporary program
 * directory; a test then constructs its own library and mounts what it needs, so no handle carries
 * over to the next test. Archived files get non-negative handles and end with -2, loose disk files
 * get negative handles and end with 0, and many checks turn on which side serves a path.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>

#include "ArchiveFixture.h"
#include "services/FileLibrary.h"
#include "services/LzssCodec.h"
#include "support/TestSupport.h"

namespace {

using archivefixture::File;
using archivefixture::Mixed;
using archivefixture::Random;
using testsupport::TempProgramDir;

class FileLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests address these entries by index, for example files_[4] for m2.bin, so inserting one in
    // the middle breaks them. The third field is the storage method, 0 to 3. Sizes probe the block
    // ends: 4096 * 3 + 17 = 12305 leaves a 17-byte tail, while exact3 has 16384 bytes and no odd
    // tail.
    files_ = {
        {"", "root.txt", 0, {'r', 'o', 'o', 't'}},
        {"data\\texts", "m0.txt", 0, Mixed(40000, 1)},
        {"data\\texts", "m1.txt", 1, Mixed(9000, 2)},
        {"data\\texts", "empty2", 2, {}},
        {"data\\game", "m2.bin", 2, Mixed(4096 * 3 + 17, 3)},
        {"data\\game", "m3.bin", 3, Mixed(16384 * 2 + 1000, 4)},
        {"data\\game", "exact3", 3, Random(16384, 5)},
        {"data\\game", "Small2", 2, {'x'}},
    };
    Write("data/system.fs", archivefixture::Make(files_).bytes);
  }
  void Write(const std::string& rel, const std::vector<uint8_t>& bytes) { dir_.WriteFile(rel, bytes); }
  static std::string PathOf(const File& f) { return f.dir.empty() ? f.name : f.dir + "\\" + f.name; }

  // Reads to the end in pieces of chunk bytes. The loop stops at the first result of 0 or less and
  // checks that it is the end code for the handle's side, so an error such as -1 fails the test
  // instead of passing as a short file.
  std::vector<uint8_t> ReadAll(FileLibrary& lib, const std::string& path, int chunk) {
    int h = lib.Open(path.c_str());
    EXPECT_NE(h, -1) << path;
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(static_cast<size_t>(chunk));
    for (;;) {
      int n = lib.Read(h, buf.data(), chunk);
      if (n <= 0) {
        EXPECT_EQ(n, h >= 0 ? -2 : 0) << path;  // disk handles end with 0
        break;
      }
      out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    lib.Close(h);
    return out;
  }

  TempProgramDir dir_;
  std::vector<File> files_;
};

TEST_F(FileLibraryTest, ReadsEveryMethodWholeAndInPieces) {
  FileLibrary lib;
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1);
  for (const File& f : files_) {
    std::string path = PathOf(f);
    SCOPED_TRACE(path);
    int h = lib.Open(path.c_str());
    ASSERT_GE(h, 0);
    int size = static_cast<int>(f.data.size());
    EXPECT_EQ(lib.GetSize(h), size);
    EXPECT_EQ(lib.GetSizeByPath(path.c_str()), size);
    // Eight spare bytes let the read ask for more than the file holds; it must return the true
    // size.
    std::vector<uint8_t> buf(f.data.size() + 8);
    if (size > 0) {
      EXPECT_EQ(lib.Read(h, buf.data(), size + 8), size);
      EXPECT_TRUE(std::equal(f.data.begin(), f.data.end(), buf.begin()));
    }
    EXPECT_EQ(lib.Read(h, buf.data(), 10), -2);
    lib.Seek(h, 0, 0);
    // A zero-length read gives -2 even at position 0 of a file with data, so -2 alone does not
    // prove that the end was reached.
    EXPECT_EQ(lib.Read(h, buf.data(), 0), -2);
    lib.Close(h);
    // Odd piece sizes cross every block boundary at a different place.
    for (int chunk : {1, 7, 1000, 4095, 4097, 16385}) EXPECT_EQ(ReadAll(lib, path, chunk), f.data) << chunk;
    std::vector<uint8_t> whole;
    EXPECT_TRUE(lib.ReadWholeFile(path.c_str(), &whole));
    EXPECT_EQ(whole, f.data);
    EXPECT_TRUE(lib.FileExists(path.c_str()));
    EXPECT_TRUE(lib.IsArchived(path.c_str()));
  }
}

TEST_F(FileLibraryTest, SeeksClampAndRereadTheHeldBlock) {
  FileLibrary lib;
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1);
  const std::vector<uint8_t>& data = files_[4].data;  // method 2, 3 blocks and 17 bytes
  int h = lib.Open("data\\game\\m2.bin");
  const int len = static_cast<int>(data.size());
  // Origin 0 counts from the start, 1 from the current position and 2 from the end, and the result
  // is clamped to 0..len. With len = 12305 the steps give 12305, 12300, 0 (from -100) and 12305.
  EXPECT_EQ(lib.Seek(h, len + 100, 0), len);
  EXPECT_EQ(lib.Seek(h, -5, 1), len - 5);
  EXPECT_EQ(lib.Seek(h, -len - 100, 2), 0);
  EXPECT_EQ(lib.Seek(h, 10, 2), len);
  EXPECT_EQ(lib.Seek(h, 3, 7), len);  // an unknown origin keeps the position
  // Read exactly to the end of block 1, then back into its middle.
  std::vector<uint8_t> buf(9000);
  // Blocks are 4096 bytes, so 100 + 8092 = 8192 stops exactly where block 1 ends. Position 6000
  // lies inside block 1 again, and 3000 bytes from there run to 9000, across the boundary into
  // block 2.
  lib.Seek(h, 100, 0);
  ASSERT_EQ(lib.Read(h, buf.data(), 8192 - 100), 8192 - 100);
  EXPECT_EQ(lib.Seek(h, 6000, 0), 6000);
  ASSERT_EQ(lib.Read(h, buf.data(), 3000), 3000);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 3000, data.begin() + 6000));
  // A seek onto a block boundary, then a read running past the end.
  lib.Seek(h, 8192, 0);
  ASSERT_EQ(lib.Read(h, buf.data(), 9000), len - 8192);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + (len - 8192), data.begin() + 8192));
  lib.Close(h);
  // A closed or unknown handle gives -1, distinct from the end code -2. The last number below has
  // bit 31 set, which puts it among the disk handles, and it is refused as well.
  EXPECT_EQ(lib.Read(h, buf.data(), 1), -1);
  EXPECT_EQ(lib.Seek(h, 0, 0), -1);
  EXPECT_EQ(lib.GetSize(h), -1);
  EXPECT_EQ(lib.Read(12345, buf.data(), 1), -1);
  EXPECT_EQ(lib.Read(static_cast<int>(0x80000123u), buf.data(), 1), -1);
}

TEST_F(FileLibraryTest, SeveralHandlesReadIndependently) {
  FileLibrary lib;
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1);
  // m2.bin is opened twice, at slots 0 and 4, which read 333 and 4333 bytes a turn. Their
  // positions drift apart at once, so state kept per file instead of per handle would garble the
  // data.
  const char* paths[] = {"data\\game\\m2.bin", "data\\game\\m3.bin", "data\\texts\\m0.txt", "data\\texts\\m1.txt",
                         "data\\game\\m2.bin"};
  const File* src[] = {&files_[4], &files_[5], &files_[1], &files_[2], &files_[4]};
  int h[5];
  std::vector<uint8_t> got[5];
  for (int i = 0; i < 5; ++i) h[i] = lib.Open(paths[i]);
  EXPECT_EQ(std::set<int>(h, h + 5).size(), 5u);
  for (bool more = true; more;) {
    more = false;
    for (int i = 0; i < 5; ++i) {
      uint8_t buf[5000];
      int n = lib.Read(h[i], buf, 333 + i * 1000);
      if (n > 0) {
        got[i].insert(got[i].end(), buf, buf + n);
        more = true;
      }
    }
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i], src[i]->data) << paths[i];
    lib.Close(h[i]);
  }
}

TEST_F(FileLibraryTest, PathsCaseAndTheDiskSide) {
  dir_.WriteFile("data/texts/loose.txt", "loose!");
  FileLibrary lib;
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1);
  EXPECT_EQ(lib.GetSizeByPath("DATA\\Texts\\M0.TXT"), 40000);
  EXPECT_EQ(lib.GetSizeByPath("\\data\\texts\\m0.txt"), 40000);
  EXPECT_EQ(lib.GetSizeByPath("data\\x\\..\\texts\\m0.txt"), 40000);
  EXPECT_EQ(lib.GetSizeByPath("ROOT.TXT"), 4);
  EXPECT_EQ(lib.Open("data\\texts\\"), -1);
  EXPECT_FALSE(lib.FileExists("data\\texts\\"));
  EXPECT_EQ(lib.Open(""), -1);
  EXPECT_EQ(lib.Open(std::string(300, 'a').c_str()), -1);
  // Not archived: the disk, through the program directory only.
  EXPECT_FALSE(lib.IsArchived("data\\texts\\loose.txt"));
  // The letter case differs from the name on disk, yet the file is found. Disk handles are
  // negative through bit 31; the size of 6 below tells this one from the failure value -1.
  int h = lib.Open("data\\texts\\LOOSE.txt");
  ASSERT_LT(h, 0);
  EXPECT_NE(static_cast<uint32_t>(h) & 0x80000000u, 0u);
  EXPECT_EQ(lib.GetSize(h), 6);
  char buf[16];
  EXPECT_EQ(lib.Read(h, buf, 16), 6);
  EXPECT_EQ(lib.Read(h, buf, 16), 0);
  EXPECT_EQ(lib.Seek(h, 2, 0), 2);
  EXPECT_EQ(lib.Read(h, buf, 16), 4);
  lib.Close(h);
  EXPECT_EQ(lib.Read(h, buf, 1), -1);
  // An absolute path, two that climb above the program directory, and a drive letter. The third
  // goes down one level and up two, so the whole path has to be followed, not just its beginning.
  for (const char* refused : {"/etc/passwd", "..\\..\\etc\\passwd", "data\\..\\..\\x", "C:\\boot.ini"}) {
    EXPECT_EQ(lib.Open(refused), -1) << refused;
    EXPECT_FALSE(lib.FileExists(refused)) << refused;
    EXPECT_EQ(lib.GetSizeByPath(refused), -1) << refused;
  }
  EXPECT_EQ(lib.Open("data\\texts\\absent.txt"), -1);
  EXPECT_EQ(lib.GetSizeByPath("data\\texts\\absent.txt"), -1);
}

TEST_F(FileLibraryTest, LooseFilePresentAtMountWins) {
  dir_.WriteFile("data/game/m2.bin", "over");
  FileLibrary lib;
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1);
  EXPECT_FALSE(lib.IsArchived("data\\game\\m2.bin"));
  EXPECT_TRUE(lib.FileExists("data\\game\\m2.bin"));
  EXPECT_EQ(lib.GetSizeByPath("\\Data\\Game\\M2.bin"), 4);
  std::vector<uint8_t> whole;
  ASSERT_TRUE(lib.ReadWholeFile("data\\game\\m2.bin", &whole));
  EXPECT_EQ(std::string(whole.begin(), whole.end()), "over");
  EXPECT_EQ(ReadAll(lib, "data\\game\\m2.bin", 100).size(), 0u + 4);
  // FindFiles reports it once, in the archive phase, with the disk-only file after.
  dir_.WriteFile("data/game/disk.bin", "d");
  std::vector<std::string> names;
  // A null state starts an enumeration. The library fills it in and sets it back to null when the
  // names run out, so the same variable can serve the next search.
  FileFindState* st = nullptr;
  while (lib.FindFiles("data\\game", "*.bin", &st)) names.push_back(FileLibrary::FindName(st));
  EXPECT_EQ(st, nullptr);
  EXPECT_EQ(names, (std::vector<std::string>{"m2.bin", "m3.bin", "disk.bin"}));

  // Preferring the archive before the mount keeps the archived file.
  FileLibrary lib2;
  lib2.SetPreferArchive(true);
  ASSERT_EQ(lib2.Mount("data\\system.fs", 0), 1);
  EXPECT_EQ(lib2.GetSizeByPath("data\\game\\m2.bin"), static_cast<int>(files_[4].data.size()));
}

TEST_F(FileLibraryTest, FindDirsAndWildcards) {
  // maps and game\sub exist on disk alone, while game and texts are in the archive. Archive names
  // are listed first, then those the disk adds, which gives game, texts, maps.
  dir_.WriteFile("data/maps/a.map", "m");
  dir_.WriteFile("data/game/sub/x", "x");
  FileLibrary lib;
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1);
  std::vector<std::string> names;
  FileFindState* st = nullptr;
  while (lib.FindDirs("DATA", "*", &st)) names.push_back(FileLibrary::FindName(st));
  EXPECT_EQ(names, (std::vector<std::string>{"game", "texts", "maps"}));
  names.clear();
  while (lib.FindDirs("data\\game", "*", &st)) names.push_back(FileLibrary::FindName(st));
  EXPECT_EQ(names, (std::vector<std::string>{"sub"}));
  names.clear();
  while (lib.FindDirs("", "d*", &st)) names.push_back(FileLibrary::FindName(st));
  EXPECT_EQ(names, (std::vector<std::string>{"data"}));
  names.clear();
  while (lib.FindFiles("data\\texts", "m?.txt", &st)) names.push_back(FileLibrary::FindName(st));
  EXPECT_TRUE(names.empty());  // '?' is an ordinary character
  // An enumeration can be left early.
  ASSERT_TRUE(lib.FindFiles("data\\texts", "*", &st));
  FileLibrary::FindClose(&st);
  EXPECT_EQ(st, nullptr);

  // A star matches a run of characters, even an empty one, and letter case is ignored. For a*b*c
  // against aXbYbZc the first star can take X and the second YbZ.
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "", true},          {"*", "abc", true},      {"*.eng", "Texts.ENG", true}, {"*.eng", "texts.engx", false},
      {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false}, {"?", "a", false},          {"**x", "yyx", true},
      {"abc", "ABC", true},     {"", "a", false},        {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(FileLibrary::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FileLibrarySplit, SplitsPaths) {
  struct {
    const char* path;
    bool ok;
    const char* dir;
    const char* name;
  } cases[] = {
      {"a.txt", true, "", "a.txt"},
      {"\\a.txt", true, "", "a.txt"},
      {"data\\texts\\a.eng", true, "data\\texts", "a.eng"},
      {"\\data\\a", true, "data", "a"},
      {"data\\x\\..\\game\\c.def", true, "data\\game", "c.def"},
      {"x\\..\\game\\c", true, "game", "c"},
      {"data\\", false, "", ""},
      {"", false, "", ""},
      {"\\", false, "", ""},
  };
  for (const auto& c : cases) {
    char dir[260], name[260];
    ASSERT_EQ(FileLibrary::SplitPath(c.path, dir, name), c.ok) << c.path;
    // What the two buffers hold after a refused path is not part of the check.
    if (!c.ok) continue;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

TEST_F(FileLibraryTest, SecondMountReplacesUnlessKept) {
  Write("data/second.fs", archivefixture::Make({{"data\\game", "m2.bin", 0, {'n', 'e', 'w'}},
                                                {"data\\extra", "e.txt", 0, {'e'}}})
                              .bytes);
  // Both archives hold m2.bin. With flags 0 the later mount's 3-byte version wins, with 1 the
  // earlier 12305-byte one stays. Paths found in one archive alone resolve either way.
  for (int flags : {0, 1}) {
    FileLibrary lib;
    ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1);
    ASSERT_EQ(lib.Mount("data\\second.fs", flags), 1);
    EXPECT_EQ(lib.GetSizeByPath("data\\game\\m2.bin"), flags ? static_cast<int>(files_[4].data.size()) : 3);
    EXPECT_EQ(lib.GetSizeByPath("data\\extra\\e.txt"), 1);
    EXPECT_EQ(ReadAll(lib, "data\\game\\m3.bin", 5000), files_[5].data);
    lib.UnmountAll();
    EXPECT_FALSE(lib.FileExists("data\\game\\m3.bin"));
  }
}

TEST_F(FileLibraryTest, ArchivesShareFewHandleSlots) {
  // Five archives are read in turn by a library built with 2, so more files are in use than it was
  // given slots for. The position of a handle must survive the switching.
  FileLibrary lib(2);
  for (int i = 0; i < 5; ++i) {
    std::string name = "a" + std::to_string(i) + ".fs";
    Write(name, archivefixture::Make({{"d" + std::to_string(i), "f", 3, Mixed(20000, 10 + i)}}).bytes);
    ASSERT_EQ(lib.Mount(name.c_str(), 0), 1);
  }
  int h[5];
  for (int i = 0; i < 5; ++i) h[i] = lib.Open(("d" + std::to_string(i) + "\\f").c_str());
  std::vector<uint8_t> got[5];
  // 20 rounds of 1000 bytes use up the 20000-byte files exactly, so no read comes up short. Seeds
  // 10 to 14 give different contents, and a mix-up between archives would show.
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 5; ++i) {
      uint8_t buf[1000];
      int n = lib.Read(h[i], buf, 1000);
      ASSERT_EQ(n, 1000);
      got[i].insert(got[i].end(), buf, buf + n);
    }
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], Mixed(20000, 10 + i));
}

TEST_F(FileLibraryTest, HandleCounterWrapsBeforeBit31) {
  FileLibrary lib;
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1);
  lib.SetNextHandle(0);
  int first = lib.Open("root.txt");
  EXPECT_EQ(first, 0);
  // INT_MAX is the last number without bit 31; one more would look like a disk handle. The counter
  // goes back to 0, finds it in use because first was not closed, and hands out 1.
  lib.SetNextHandle(INT_MAX);
  EXPECT_EQ(lib.Open("root.txt"), INT_MAX);
  int wrapped = lib.Open("root.txt");
  EXPECT_EQ(wrapped, 1);  // 0 is still open and skipped
  char buf[4];
  EXPECT_EQ(lib.Read(wrapped, buf, 4), 4);
  EXPECT_EQ(std::memcmp(buf, "root", 4), 0);
}

TEST_F(FileLibraryTest, MethodOneReadsDecoded) {
  FileLibrary lib;
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1);
  EXPECT_EQ(ReadAll(lib, "data\\texts\\m1.txt", 777), files_[2].data);
  // Flag bit 0 hands over the stored stream.
  std::vector<uint8_t> raw(files_[2].data.size());
  int n = lib.ReadWholeFile("data\\texts\\m1.txt", raw.data(), 1);
  // A size below 9000 shows that the stream is still compressed; decoding it by hand must then
  // give the original bytes.
  ASSERT_GT(n, 0);
  ASSERT_LT(n, 9000);
  std::vector<uint8_t> back(9000);
  LzssCodec codec;
  EXPECT_EQ(codec.DecodeBuffer(back.data(), raw.data(), n, 9000), 9000);
  EXPECT_EQ(back, files_[2].data);
}

TEST_F(FileLibraryTest, WrongVersionAddsNothing) {
  Write("data/v.fs", archivefixture::Make({{"data\\new", "n", 0, {'n'}}}, 4097).bytes);
  FileLibrary lib;
  // Mount returns 1 on success, 7 for this archive, made with 4097 as the second argument, and 6
  // for a file that is not there. Neither failure may leave entries behind.
  EXPECT_EQ(lib.Mount("data\\v.fs", 0), 7);
  EXPECT_FALSE(lib.FileExists("data\\new\\n"));
  EXPECT_EQ(lib.Mount("data\\missing.fs", 0), 6);
  EXPECT_TRUE(lib.ListEntries().empty());
}

}  // namespace
