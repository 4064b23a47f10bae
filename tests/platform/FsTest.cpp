#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "support/TestSupport.h"

using testsupport::TempProgramDir;

TEST(Fs, ResolvesComponentsWithoutCase) {
  TempProgramDir dir;
  dir.WriteFile("data/texts/a.eng", "hello");
  std::string host;
  ASSERT_TRUE(pfs::Resolve("Data\\Texts\\A.ENG", &host));
  EXPECT_EQ(host, dir.path() + "/data/texts/a.eng");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(pfs::ReadFile("DATA/TEXTS/a.Eng", &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
  EXPECT_EQ(pfs::FileSize("data\\texts\\a.eng"), 5);
  EXPECT_FALSE(pfs::Exists("data\\texts\\b.eng"));
}

TEST(Fs, RefusesPathsOutsideTheProgramDirectory) {
  TempProgramDir dir;
  dir.WriteFile("data/x.txt", "x");
  for (const char* p : {"..\\..\\etc\\passwd", "/etc/passwd", "\\etc\\passwd", "C:\\windows", "data\\..\\..\\x",
                        ""}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(pfs::Open(p, pfs::Mode::Read), nullptr);
    EXPECT_EQ(pfs::Open(p, pfs::Mode::Write), nullptr);
    EXPECT_FALSE(pfs::Exists(p));
  }
  // ".." that stays inside is fine.
  EXPECT_TRUE(pfs::Exists("data\\sub\\..\\x.txt"));
  EXPECT_TRUE(pfs::Exists("data\\.\\x.txt"));
}

TEST(Fs, WritesCreatesDirectoriesAndRenames) {
  TempProgramDir dir;
  ASSERT_TRUE(pfs::MakeDir("Save\\Config"));
  ASSERT_TRUE(pfs::MakeDir("save\\config"));  // existing is fine, matched without case
  ASSERT_TRUE(pfs::WriteFileAtomic("SAVE\\config\\music_volume", "70", 2));
  EXPECT_EQ(dir.ReadFile("Save/Config/music_volume"), "70");
  EXPECT_FALSE(pfs::Exists("save\\config\\music_volume.tmp"));
  pfs::File* f = pfs::Open("save\\config\\b", pfs::Mode::Write);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pfs::Write(f, "abcdef", 6), 6u);
  EXPECT_EQ(pfs::Seek(f, 2, 0), 2);
  pfs::Close(f);
  f = pfs::Open("save\\config\\b", pfs::Mode::Read);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pfs::Size(f), 6);
  EXPECT_EQ(pfs::Seek(f, -2, 2), 4);
  char buf[4] = {};
  EXPECT_EQ(pfs::Read(f, buf, 4), 2u);
  EXPECT_EQ(std::string(buf, 2), "ef");
  pfs::Close(f);
  ASSERT_TRUE(pfs::Rename("save\\config\\b", "save\\config\\c"));
  EXPECT_FALSE(pfs::Exists("save\\config\\b"));
  EXPECT_TRUE(pfs::Delete("save\\config\\c"));
  EXPECT_FALSE(pfs::WriteFileAtomic("missing\\dir\\file", "x", 1));
}

// A write that fails (a full disk, here /dev/full in place of the temp file) leaves the old file
// as it was, removes the temp file and says why.
TEST(Fs, AFailedAtomicWriteKeepsTheOldFile) {
  TempProgramDir dir;
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  dir.WriteFile("save/settings", "old");
  const std::string temp = dir.path() + "/save/settings.tmp";
  ASSERT_EQ(::symlink("/dev/full", temp.c_str()), 0);
  errno = 0;
  EXPECT_FALSE(pfs::WriteFileAtomic("save\\settings", "new", 3));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(dir.ReadFile("save/settings"), "old");
  EXPECT_FALSE(std::filesystem::is_symlink(temp));

  // The streaming writers finish through the same step.
  ASSERT_EQ(::symlink("/dev/full", temp.c_str()), 0);
  pfs::File* f = pfs::Open("save\\settings.tmp", pfs::Mode::Write);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pfs::Write(f, "new", 3), 3u);  // buffered: the failure shows when it is flushed
  EXPECT_FALSE(pfs::Commit(f, "save\\settings.tmp", "save\\settings"));
  EXPECT_EQ(dir.ReadFile("save/settings"), "old");
  f = pfs::Open("save\\settings.tmp", pfs::Mode::Write);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pfs::Write(f, "new", 3), 3u);
  EXPECT_TRUE(pfs::Commit(f, "save\\settings.tmp", "save\\settings"));
  EXPECT_EQ(dir.ReadFile("save/settings"), "new");
  EXPECT_FALSE(pfs::Exists("save\\settings.tmp"));
}

// The directory operations of the save slots, one row each: what is on the disk before, the
// call, whether it succeeds and what is there after.
TEST(Fs, DirectoryRenameRemovalAndSync) {
  struct Case {
    const char* name;
    std::function<bool()> call;
    bool ok;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {"rename into a free name", [] { return pfs::RenameDirectory("Save\\A", "save\\c"); }, true,
       {"save/c/f", "save/c/sub/g"}, {"save/A"}},
      {"rename onto an existing directory", [] { return pfs::RenameDirectory("save\\a", "save\\b"); }, false,
       {"save/A/f", "save/b/h"}, {}},
      {"rename of a file", [] { return pfs::RenameDirectory("save\\b\\h", "save\\x"); }, false, {"save/b/h"},
       {"save/x"}},
      {"rename of a missing directory", [] { return pfs::RenameDirectory("save\\none", "save\\x"); }, false, {},
       {"save/x"}},
      {"remove a tree", [] { return pfs::RemoveDirectory("SAVE\\a"); }, true, {"save/b/h", "outside/o"},
       {"save/A"}},
      {"remove a missing directory", [] { return pfs::RemoveDirectory("save\\none"); }, true, {"save/A/f"}, {}},
      {"remove a file", [] { return pfs::RemoveDirectory("save\\b\\h"); }, false, {"save/b/h"}, {}},
      {"remove the program directory", [] { return pfs::RemoveDirectory("save\\.."); }, false, {"save/A/f"}, {}},
      {"remove above the program directory", [] { return pfs::RemoveDirectory("..\\x"); }, false, {"save/A/f"}, {}},
      {"sync a file", [] { return pfs::SyncPath("save\\a\\f"); }, true, {}, {}},
      {"sync a directory", [] { return pfs::SyncPath("save\\a"); }, true, {}, {}},
      {"sync a missing path", [] { return pfs::SyncPath("save\\none"); }, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProgramDir dir;
    dir.WriteFile("save/A/f", "f");
    dir.WriteFile("save/A/sub/g", "g");
    dir.WriteFile("save/b/h", "h");
    dir.WriteFile("outside/o", "o");
    // A link inside the removed tree goes, what it points at stays.
    std::filesystem::create_directory_symlink(dir.path() + "/outside", dir.path() + "/save/A/link");
    EXPECT_EQ(c.call(), c.ok);
    for (const std::string& p : c.present) EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + p)) << p;
    for (const std::string& p : c.absent) EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + p)) << p;
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/outside/o"));
  }
}

// The test hook counts writes and closes of files opened for writing and fails the chosen one.
TEST(Fs, TheWriteFailureHookFailsTheChosenWriteOrClose) {
  TempProgramDir dir;
  dir.WriteFile("save/keep", "old");
  pfs::FailNthWrite(0);
  ASSERT_TRUE(pfs::WriteFileAtomic("save\\keep", "new", 3));
  EXPECT_EQ(pfs::WriteCount(), 2);  // the write and the close of the temp file
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(pfs::ReadFile("save\\keep", &bytes));  // reads are not counted
  EXPECT_EQ(pfs::WriteCount(), 2);
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    pfs::FailNthWrite(n);
    errno = 0;
    EXPECT_FALSE(pfs::WriteFileAtomic("save\\keep", "bad", 3));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(dir.ReadFile("save/keep"), "new");
    EXPECT_FALSE(pfs::Exists("save\\keep.tmp"));
    // Only the one: the next write works again.
    EXPECT_TRUE(pfs::WriteFileAtomic("save\\keep", "new", 3));
  }
  pfs::FailNthWrite(0);
}

// Many files into one directory: an existing name is matched without case, nothing is left under a
// temporary name, and a failure stops there, naming the file.
TEST(Fs, WritesManyFilesIntoADirectory) {
  TempProgramDir dir;
  dir.WriteFile("save/work/Demo.P00", "old");
  dir.WriteFile("save/work/keep", "old");
  const std::string a = "aaaa", b = "bb";
  const std::vector<pfs::FileBytes> files = {{"demo.p00", a.data(), a.size()}, {"fresh", b.data(), b.size()},
                                             {"empty", nullptr, 0}};
  std::string failed;
  pfs::FailNthWrite(0);
  ASSERT_TRUE(pfs::WriteFiles("SAVE\\Work", files, pfs::Replace::ViaTemp, &failed));
  EXPECT_EQ(pfs::WriteCount(), 5);  // the two writes of content and the three closes
  EXPECT_EQ(dir.ReadFile("save/work/Demo.P00"), "aaaa");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/save/work/demo.p00"));
  EXPECT_EQ(dir.ReadFile("save/work/fresh"), "bb");
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/save/work/empty"));
  EXPECT_EQ(pfs::Enumerate("save\\work\\*.tmp", false).size(), 0u);

  // Via temporary files a failure leaves every target as it was; straight into a new directory the
  // failed file goes.
  const std::string c = "cc";
  const std::vector<pfs::FileBytes> again = {{"keep", c.data(), c.size()}, {"Demo.p00", c.data(), c.size()}};
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    pfs::FailNthWrite(n);
    errno = 0;
    EXPECT_FALSE(pfs::WriteFiles("save\\work", again, pfs::Replace::ViaTemp, &failed));
    pfs::FailNthWrite(0);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(failed, n == 1 || n == 3 ? "keep" : "Demo.p00");
    EXPECT_EQ(pfs::Enumerate("save\\work\\*.tmp", false).size(), 0u);
    EXPECT_EQ(dir.ReadFile("save/work/keep"), n <= 3 ? "old" : "cc");
    EXPECT_EQ(dir.ReadFile("save/work/Demo.P00"), "aaaa");
  }
  ASSERT_TRUE(pfs::MakeDir("save\\slot.new"));
  pfs::FailNthWrite(2);
  EXPECT_FALSE(pfs::WriteFiles("save\\slot.new", again, pfs::Replace::Directly, &failed));
  pfs::FailNthWrite(0);
  EXPECT_EQ(failed, "Demo.p00");
  EXPECT_EQ(pfs::Enumerate("save\\slot.new\\*", false).size(), 0u);
  EXPECT_FALSE(pfs::WriteFiles("save\\missing", again, pfs::Replace::Directly, &failed));
}

// A capture sees the disk's files of its directory under any case, and not those it deleted.
TEST(Fs, ACaptureSeesTheDiskUnderIt) {
  TempProgramDir dir;
  dir.WriteFile("save/work/Generic_Data", "disk");
  pfs::Capture capture;
  capture.dir = "save\\work";
  pfs::SetCapture(&capture);
  EXPECT_TRUE(pfs::Exists("save\\work\\generic_data"));
  EXPECT_EQ(pfs::FileSize("save\\WORK\\GENERIC_DATA"), 4);
  EXPECT_FALSE(pfs::Exists("save\\work\\xcl8080"));
  EXPECT_EQ(pfs::FileSize("save\\work\\xcl8080"), -1);
  EXPECT_FALSE(pfs::IsDirectory("save\\work\\xcl8080"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(pfs::ReadFile("save\\work\\generic_data", &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "disk");
  EXPECT_TRUE(pfs::Delete("save\\work\\generic_data"));
  EXPECT_FALSE(pfs::Exists("save\\work\\generic_data"));
  EXPECT_FALSE(pfs::Delete("save\\work\\xcl8080"));
  ASSERT_TRUE(pfs::WriteFileAtomic("save\\work\\xcl8080", "c", 1));
  EXPECT_EQ(pfs::FileSize("save\\work\\xcl8080"), 1);
  pfs::SetCapture(nullptr);
  // The disk saw none of it.
  EXPECT_EQ(dir.ReadFile("save/work/Generic_Data"), "disk");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/save/work/xcl8080"));
}

TEST(Fs, EnumeratesWithPatterns) {
  TempProgramDir dir;
  dir.WriteFile("data/texts/b.eng", "");
  dir.WriteFile("data/texts/A.ENG", "");
  dir.WriteFile("data/texts/a.xxx", "");
  dir.WriteFile("data/texts/sub/c.eng", "");
  EXPECT_EQ(pfs::Enumerate("data\\texts\\*.eng", false), (std::vector<std::string>{"A.ENG", "b.eng"}));
  EXPECT_EQ(pfs::Enumerate("data\\texts\\*", false), (std::vector<std::string>{"A.ENG", "a.xxx", "b.eng"}));
  EXPECT_EQ(pfs::Enumerate("data\\texts\\*", true), (std::vector<std::string>{"sub"}));
  EXPECT_EQ(pfs::Enumerate("data\\TEXTS\\?.xxx", false), (std::vector<std::string>{"a.xxx"}));
  EXPECT_TRUE(pfs::Enumerate("nowhere\\*", false).empty());
}

TEST(Fs, MatchPattern) {
  struct Case { const char* pat; const char* name; bool match; };
  for (const Case& c : std::vector<Case>{{"*.tga", "Tex.TGA", true}, {"*.tga", "tex.tgax", false},
                                         {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},
                                         {"?", "", false}, {"*", "", true}, {"x?z", "xyz", true}}) {
    EXPECT_EQ(pfs::MatchPattern(c.pat, c.name), c.match) << c.pat << " " << c.name;
  }
}

TEST(Fs, MapsWindowsPathsToHostPaths) {
  TempProgramDir dir;
  dir.WriteFile("Games/Korvane/KORVC", "x");
  const std::string root = dir.path();
  struct Case {
    std::string in, out;
  } cases[] = {
      {root + "\\games\\KORVANE\\korvc", root + "/Games/Korvane/KORVC"},
      {root + "\\GAMES\\new folder\\Sub\\", root + "/Games/new folder/Sub/"},  // the missing rest as written
      {root + "\\Games\\.\\x\\..\\Korvane", root + "/Games/Korvane"},
      {root + "/games/korvane/", root + "/Games/Korvane/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(pfs::MapWindowsPath(c.in), c.out);
  }
  // Relative paths stay relative to the working directory.
  const std::string old = std::filesystem::current_path();
  std::filesystem::current_path(root);
  EXPECT_EQ(pfs::MapWindowsPath(".\\games\\korvane\\netgame.ini"), "Games/Korvane/netgame.ini");
  EXPECT_EQ(pfs::MapWindowsPath(".\\Downloads\\"), "Downloads/");
  EXPECT_EQ(pfs::MapWindowsPath("..\\x"), "../x");
  EXPECT_EQ(pfs::MapWindowsPath(".\\"), "./");
  std::filesystem::current_path(old);
}

// The listing answers as Resolve would, without case, and never says missing for what exists.
TEST(Fs, ADiskListingFindsWhatResolveFinds) {
  TempProgramDir dir;
  dir.WriteFile("data/Units/Tank/def", "d");
  dir.WriteFile("data/units/ship/DEF", "d");
  pfs::DiskListing listing;
  for (const char* path : {"data\\units\\tank\\def", "DATA\\UNITS\\TANK\\DEF", "data\\units\\ship\\def",
                           "data\\Units\\ship\\def", "data\\units\\tank\\def\\x", "data\\units\\boat\\def",
                           "data\\units\\tank", "..\\data", "data\\..\\..\\x", ""}) {
    std::string host;
    EXPECT_EQ(listing.MayExist(path), pfs::Resolve(path, &host)) << path;
  }
}
