// The cabinet writer against libmspack, the payload behind the program, and damaged payloads.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <filesystem>
#include <set>

#include "InstallerFixture.h"
#include "installer/CabinetApi.h"
#include "installer/InstallerState.h"
#include "installer/Payload.h"
#include "platform/cab/Cabinet.h"
#include "platform/process/Process.h"
#include "support/CorruptInput.h"
#include "support/WaitUntil.h"

using namespace insttest;

namespace cabtest {

// Takes a file's extracted bytes in memory. Write appends, so data handed over in several pieces
// ends up whole, and returns the full count as taken. Nothing clears bytes, so each extraction
// needs a sink of its own.
struct MemorySink : pcab::Output {
  std::string bytes;
  int Write(const void* data, int count) override {
    bytes.append(static_cast<const char*>(data), size_t(count));
    return count;
  }
};

// The same n and seed give the same bytes, so a failing case can be repeated. Every seventh byte,
// from index 0, comes from the mixed seed and the others run through 'a' to 'm': index 1 is 'b', 7
// is from the seed, 8 is 'i'. The text is repetitive enough to compress without being one plain
// run. An n of 0 gives an empty string.
std::string Pattern(size_t n, uint32_t seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245 + 12345;
    s[i] = char((i % 7 == 0) ? (seed >> 16) : 'a' + i % 13);
  }
  return s;
}

}  // namespace cabtest

TEST(CabWriter, ReadBackByLibmspack) {
  using cabtest::Pattern;
  struct Case {
    int folders;
    cabw::Compression compression;
  };
  const Case cases[] = {{1, cabw::Compression::Stored}, {2, cabw::Compression::Stored}, {3, cabw::Compression::Stored},
                        {1, cabw::Compression::Mszip},  {2, cabw::Compression::Mszip},  {3, cabw::Compression::Mszip}};
  char dir[] = "/tmp/korv-cab-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.folders << " folders, " << (c.compression == cabw::Compression::Mszip ? "MSZIP" : "stored"));
    std::vector<cabw::CabFolder> folders(size_t(c.folders));
    // Sizes across the 32 KB block boundary, an empty file, names with spaces and dots.
    const size_t sizes[] = {0, 1, 32767, 32768, 32769, 100000};
    // k numbers the files across all folders and so is also the index into reader.Files() later; i
    // restarts in each folder.
    int k = 0;
    for (int f = 0; f < c.folders; ++f)
      for (int i = 0; i < 3; ++i, ++k) {
        // The first file gets 0 + 5 bytes. Folder 0 then holds 5 + 1 + 32767 = 32773 bytes, which
        // puts its third file across the 32768 boundary. The empty file comes with k = 6, where 6
        // % 6 picks size 0 again, and so only with three folders.
        const size_t size = sizes[size_t(k) % 6] + (f == 0 && i == 0 ? 5 : 0);
        // Dates and times differ from file to file, so a mixed-up entry shows. k = 8 gives
        // 2007-09-09 and 08:16:16; the seconds stay even because a DOS time counts them in steps
        // of two.
        folders[size_t(f)].files.push_back(File("file " + std::to_string(k) + ".dat", Pattern(size, uint32_t(k)),
                                                cabw::MakeDosDate(1999 + k, 1 + k % 12, 1 + k), cabw::MakeDosTime(k, 2 * k, 2 * k),
                                                uint16_t(k % 2 ? 0x21 : 0x20)));
      }
    std::vector<uint8_t> cab;
    std::string error;
    ASSERT_TRUE(cabw::BuildCabinet(folders, c.compression, &cab, &error)) << error;
    const std::string path = std::string(dir) + "/t.cab";
    WriteText(path, std::string(cab.begin(), cab.end()));

    pcab::Cabinet reader;
    ASSERT_TRUE(reader.Open(path, 0, cab.size()));
    ASSERT_EQ(reader.FolderCount(), c.folders);
    ASSERT_EQ(reader.Files().size(), size_t(3 * c.folders));
    k = 0;
    for (int f = 0; f < c.folders; ++f)
      for (int i = 0; i < 3; ++i, ++k) {
        const pcab::FileEntry& e = reader.Files()[size_t(k)];
        const cabw::CabFile& want = folders[size_t(f)].files[size_t(i)];
        EXPECT_EQ(e.name, want.name);
        EXPECT_EQ(e.size, want.data.size());
        EXPECT_EQ(e.folder, f);
        EXPECT_EQ(e.dosDate, want.dosDate);
        EXPECT_EQ(e.dosTime, want.dosTime);
        EXPECT_EQ(e.attributes, want.attributes);
        cabtest::MemorySink sink;
        ASSERT_TRUE(reader.Extract(size_t(k), &sink)) << e.name;
        EXPECT_EQ(sink.bytes, std::string(want.data.begin(), want.data.end())) << e.name;
      }
    EXPECT_EQ(reader.RefusedReads(), 0u);
  }
  std::filesystem::remove_all(dir);
}

namespace cabtest {

// The command line: folders, names, --time and --attr, the file's own date otherwise.
TEST(MkcabTool, CommandLine) {
  char dir[] = "/tmp/korv-mkcab-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  WriteText(d + "/one.txt", "one");
  WriteText(d + "/two.txt", "two two");
  const struct timespec when[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001-09-09, local time
  utimensat(AT_FDCWD, (d + "/two.txt").c_str(), when, 0);
  pproc::Process p;
  // --time and --attr stand before one.txt in the first folder; the file behind the second
  // --folder must get neither. The name before '=' is the one stored, in place of two.txt.
  ASSERT_TRUE(pproc::Start(MKCAB, {d + "/t.cab", "--mszip", "--folder", "--time", "1999-12-31 23:59:58", "--attr", "0x21",
                                   d + "/one.txt", "--folder", "renamed=" + d + "/two.txt"},
                           "", &p));
  ASSERT_EQ(pproc::Wait(&p, testsupport::kWaitMs), 0);
  pcab::Cabinet cab;
  ASSERT_TRUE(cab.Open(d + "/t.cab", 0, std::filesystem::file_size(d + "/t.cab")));
  ASSERT_EQ(cab.Files().size(), 2u);
  EXPECT_EQ(cab.Files()[0].name, "one.txt");
  EXPECT_EQ(cab.Files()[0].folder, 0);
  EXPECT_EQ(cab.Files()[0].dosDate, cabw::MakeDosDate(1999, 12, 31));
  EXPECT_EQ(cab.Files()[0].dosTime, cabw::MakeDosTime(23, 59, 58));
  EXPECT_EQ(cab.Files()[0].attributes, 0x21);
  EXPECT_EQ(cab.Files()[1].name, "renamed");
  EXPECT_EQ(cab.Files()[1].folder, 1);
  EXPECT_EQ(cab.Files()[1].size, 7u);
  // The expected day is worked out in local time, as the tool must do: 1000000000 is 01:46:40 UTC
  // on 2001-09-09, which is still 2001-09-08 in the Americas. A fixed date would hold only in some
  // time zones.
  struct tm t;
  const time_t secs = 1000000000;
  localtime_r(&secs, &t);
  EXPECT_EQ(cab.Files()[1].dosDate, cabw::MakeDosDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday));
  EXPECT_EQ(cab.Files()[1].attributes, 0x20);
  MemorySink sink;
  ASSERT_TRUE(cab.Extract(1, &sink));
  EXPECT_EQ(sink.bytes, "two two");
  std::filesystem::remove_all(d);
}

class PayloadTest : public InstallerTest {
 protected:
  std::vector<cabw::CabFolder> OneFile() {
    cabw::CabFolder f;
    f.files.push_back(File("a.txt", "hello"));
    return {f};
  }
  const std::string inf_ = "[a.txt]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n";
};

TEST_F(PayloadTest, FoundThroughTheTrailerAndInstalled) {
  const std::string path = MakeInstaller(inf_, OneFile());
  installer::PayloadRange range;
  ASSERT_TRUE(installer::FindPayload(path, &range));
  const std::vector<uint8_t> bytes = ReadBytes(path);
  // cabinetBegin is an offset into the whole program file and points at the cabinet's signature,
  // not at the number before it.
  EXPECT_EQ(std::string(bytes.begin() + long(range.cabinetBegin), bytes.begin() + long(range.cabinetBegin) + 4), "MSCF");
  EXPECT_EQ(bytes[range.cabinetBegin - 4], 1);  // the skipped u32
  EXPECT_EQ(range.cabinetEnd, bytes.size() - installer::kTrailerSize);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  // Install returns the id of the closing string: in these tests 8 after a copy, 6 when nothing
  // was copied and 2 after an error.
  EXPECT_EQ(Install(path), 8);
  EXPECT_EQ(ReadText(dest_ + "/a.txt"), "hello");
}

// Every damaged payload fails the cabinet check: string 2 and nothing written.
TEST_F(PayloadTest, DamagedPayloadsAreRefused) {
  const std::vector<uint8_t> good = ReadBytes(MakeInstaller(inf_, OneFile()));
  installer::PayloadRange range;
  ASSERT_TRUE(installer::FindPayload(root_ + "/installer", &range));
  // Copies the good program and overwrites its last four bytes with p, lowest byte first: p = 2
  // gives 02 00 00 00. The rest of the trailer stays as it was.
  auto withP = [&](uint32_t p) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[b.size() - 4 + size_t(i)] = uint8_t(p >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> noTrailer(good.begin(), good.end() - long(installer::kTrailerSize));
  // Keeps the first 60 bytes of the cabinet and puts the original trailer straight behind them, so
  // the trailer is intact and only the cabinet is short.
  std::vector<uint8_t> cut(good.begin(), good.begin() + long(range.cabinetBegin + 60));
  const std::vector<uint8_t> cutTail(good.end() - long(installer::kTrailerSize), good.end());
  cut.insert(cut.end(), cutTail.begin(), cutTail.end());
  const Case cases[] = {
      {"P past the end", withP(uint32_t(good.size() + 100))},
      {"P at bytes that are no cabinet", withP(2)},
      {"no trailer", noTrailer},
      {"a cut cabinet", cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture's ui_ serves all cases; uncleared, the second would see {2, 2}.
    ui_.messages.clear();
    const std::string path = root_ + "/damaged";
    WriteText(path, std::string(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(Install(path), 2);
    EXPECT_EQ(ui_.MessageIds(), std::vector<int>{2});
    EXPECT_FALSE(Exists(dest_));
  }
}

// The corrupt-input sweep over a small payload: never a crash, never a file outside the root.
TEST_F(PayloadTest, CorruptionSweepStaysInside) {
  std::vector<cabw::CabFolder> folders = OneFile();
  folders[0].files.push_back(File("b.txt", std::string(3000, 'b')));
  const std::vector<uint8_t> good = ReadBytes(MakeInstaller(inf_ + "[b.txt]\nDestFolder=%InstallDir%\\sub\\\n", folders,
                                                            cabw::Compression::Mszip));
  installer::PayloadRange range;
  ASSERT_TRUE(installer::FindPayload(root_ + "/installer", &range));
  testsupport::CorruptPlan plan;
  plan.boundaries = {size_t(range.cabinetBegin), size_t(range.cabinetEnd)};
  plan.fields = {{size_t(range.cabinetBegin), size_t(range.cabinetBegin) + 120},
                 {good.size() - installer::kTrailerSize, good.size()}};
  plan.randomCopies = 150;
  const std::set<std::string> allowed = {"tmp", "installer", "program", "damaged", "dest", "registry", "xdg"};
  testsupport::ForEachCorruption(good, plan, [&](const std::vector<uint8_t>& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    const std::string path = root_ + "/damaged";
    WriteText(path, std::string(bytes.begin(), bytes.end()));
    // Files left by the round before would count as installed with an equal date and could change
    // the outcome from 8 to 6.
    std::filesystem::remove_all(dest_);
    const int id = Install(path);
    // A changed byte may go unnoticed or spare one file, so a finished install and one that copied
    // nothing are accepted beside the error.
    EXPECT_TRUE(id == 2 || id == 6 || id == 8) << id;
    // Only the destination may gain files; the temporary folder keeps none.
    for (const auto& e : std::filesystem::directory_iterator(root_))
      EXPECT_TRUE(allowed.count(e.path().filename().string())) << e.path();
    EXPECT_TRUE(std::filesystem::is_empty(root_ + "/tmp"));
    EXPECT_TRUE(TempFilesBelow(root_).empty());
  });
}

}  // namespace cabtest
