// The copy's failures leave the installed version whole: a cancel in the middle of a file, a
// failed write, a cabinet damaged inside a file's data. And the progress bar.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "InstallerFixture.h"
#include "installer/InstallerFlow.h"
#include "installer/InstallerState.h"
#include "installer/Payload.h"

using namespace insttest;

namespace copytest {

const std::string kInf = "[@Common]\nTotalSize=300000\n[big]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n";

std::string Big() {
  std::string s(300000, 0);
  for (size_t i = 0; i < s.size(); ++i) s[i] = char('A' + (i * 7) % 26);
  return s;
}

int gWrites = 0;
ssize_t FailingWrite(int fd, const void* data, size_t size) {
  // The second write of a file fails once with a full disk, then again for good.
  if (++gWrites >= 2) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, data, size);
}

class CopyTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    WriteText(dest_ + "/big", "old version");
    // Older than the cabinet's file: it is replaced without a question.
    const struct timespec times[2] = {{946684800, 0}, {946684800, 0}};
    utimensat(AT_FDCWD, (dest_ + "/big").c_str(), times, 0);
    gWrites = 0;
  }
  void ExpectOldVersionWhole() {
    EXPECT_EQ(ReadText(dest_ + "/big"), "old version");
    EXPECT_TRUE(TempFilesBelow(root_).empty());
  }
};

TEST_F(CopyTest, CancelInTheMiddleOfAFile) {
  const std::string path = MakeInstaller(kInf, {{{File("big", Big())}}}, cabw::Compression::Mszip);
  ui_.cancelAtPump = 3;  // after the first bytes of "big"
  EXPECT_EQ(Install(path), 29);
  ExpectOldVersionWhole();
  // Cancel asked string 12 first; no restart is offered.
  EXPECT_EQ(ui_.MessageIds(), (std::vector<int>{12, 29}));
}

TEST_F(CopyTest, FailedWriteRetriedThenCancelled) {
  const std::string path = MakeInstaller(kInf, {{{File("big", Big())}}});
  installer::theInstaller().write = &FailingWrite;
  ui_.messageAnswers = {installer::IDRETRY, installer::IDCANCEL};
  const int id = [&] {
    installer::theInstaller().ui = &ui_;
    installer::StartInstaller(path);
    installer::theInstaller().write = &FailingWrite;
    installer::theInstaller().destFolder = dest_;
    installer::CopyPayload();
    return installer::FinishInstall();
  }();
  EXPECT_EQ(id, 2);
  ExpectOldVersionWhole();
  ASSERT_GE(ui_.messages.size(), 3u);
  EXPECT_EQ(ui_.messages[0].id, 1);
  EXPECT_NE(ui_.messages[0].text.find("Could not write the file big to the disk location " + dest_ + "/big"),
            std::string::npos)
      << ui_.messages[0].text;
  EXPECT_EQ(ui_.messages[1].id, 1);  // after Retry
  EXPECT_EQ(ui_.messages[2].id, 2);
}

TEST_F(CopyTest, CabinetDamagedInsideAFile) {
  for (cabw::Compression compression : {cabw::Compression::Stored, cabw::Compression::Mszip}) {
    SCOPED_TRACE(compression == cabw::Compression::Mszip ? "MSZIP" : "stored");
    ui_ = installer::ScriptedUi();
    std::vector<uint8_t> bytes = ReadBytes(MakeInstaller(kInf, {{{File("big", Big())}}}, compression));
    installer::PayloadRange range;
    ASSERT_TRUE(installer::FindPayload(root_ + "/installer", &range));
    // A byte in the middle of the file's data (behind the headers and setup.inf's block).
    bytes[size_t(range.cabinetBegin + (range.cabinetEnd - range.cabinetBegin) / 2)] ^= 0x5A;
    const std::string path = root_ + "/damaged";
    WriteText(path, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(Install(path), 2);
    ExpectOldVersionWhole();
  }
}

TEST_F(CopyTest, ProgressStaysWithinTheBar) {
  struct Case {
    const char* what;
    const char* totalSize;
  };
  const Case cases[] = {{"TotalSize given", "300000"}, {"TotalSize 0", "0"}, {"TotalSize too small", "1000"},
                        {"TotalSize negative", "-5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_ = installer::ScriptedUi();
    std::filesystem::remove_all(dest_);
    const std::string inf = std::string("[@Common]\nTotalSize=") + c.totalSize +
                            "\n[big]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n[skipped]\nDestFolder=\\\n";
    EXPECT_EQ(Install(MakeInstaller(inf, {{{File("big", Big()), File("skipped", "zz")}}})), 8);
    ASSERT_FALSE(ui_.progress.empty());
    for (size_t i = 1; i < ui_.progress.size(); ++i) EXPECT_LE(ui_.progress[i - 1], ui_.progress[i]);
    EXPECT_GE(ui_.progress.front(), 0);
    EXPECT_LE(ui_.progress.back(), 100);
    EXPECT_GE(ui_.progress.back(), 99);
  }
}

}  // namespace copytest
