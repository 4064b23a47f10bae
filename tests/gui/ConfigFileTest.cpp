// The one-line configuration files: which names are taken, reading a bounded first line,
// creating without truncating, numbers in any locale, and a write killed before its rename.
#include "gui/ConfigFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "gui/GuiOptionList.h"
#include "gui/GuiTextInput.h"
#include "platform/fs/Fs.h"
#include "support/TestSupport.h"

namespace {

TEST(ConfigFile, AcceptsPlainNamesUnderTheConfigFolderOnly) {
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {
      {"save\\config\\volume", true},  {"SAVE\\Config\\skins", true},  {"save/config/name", true},
      {"save\\config\\", false},       {"save\\config\\..", false},    {"save\\config\\.", false},
      {"save\\config\\a\\b", false},   {"save\\config\\..\\x", false}, {"save\\config\\a/b", false},
      {"save\\work\\volume", false},   {"save\\configx", false},       {"data\\game\\x", false},
      {"\\save\\config\\x", false},    {"save\\config\\c:x", false},   {"save\\config\\a\tb", false},
      {"", false},                     {nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsConfigFilePath(c.path), c.ok) << (c.path ? c.path : "(null)");
}

TEST(ConfigFile, ReadsABoundedFirstLineAndCreatesWithoutTruncating) {
  testsupport::TempProgramDir dir;
  std::string line = "stale";
  // Missing: created empty, no line.
  EXPECT_EQ(ReadConfigLine("save\\config\\fresh", &line), 0);
  EXPECT_EQ(line, "");
  EXPECT_TRUE(pfs::Exists("save\\config\\fresh"));
  EXPECT_EQ(pfs::FileSize("save\\config\\fresh"), 0);

  dir.WriteFile("save/config/kept", "high\r\nsecond line");
  EXPECT_EQ(ReadConfigLine("save\\config\\kept", &line), 1);
  EXPECT_EQ(line, "high");
  EXPECT_EQ(dir.ReadFile("save/config/kept"), "high\r\nsecond line");

  dir.WriteFile("save/config/long", std::string(2000, 'x'));
  EXPECT_EQ(ReadConfigLine("save\\config\\long", &line), 1);
  EXPECT_EQ(line.size(), kConfigLineMax);

  EXPECT_EQ(ReadConfigLine("save\\config\\..\\..\\etc", &line), -1);
  EXPECT_FALSE(WriteConfigLine("save\\work\\x", "1"));
  EXPECT_FALSE(pfs::Exists("save\\work\\x"));
}

TEST(ConfigFile, WritesTheTextWithoutALineEndAndNoTempFileStays) {
  testsupport::TempProgramDir dir;
  dir.WriteFile("save/config/name", "an older and longer name");
  ASSERT_TRUE(WriteConfigLine("save\\config\\name", "Ada"));
  EXPECT_EQ(dir.ReadFile("save/config/name"), "Ada");
  EXPECT_FALSE(pfs::Exists("save\\config\\name.tmp"));
  ASSERT_TRUE(WriteConfigLine("save\\config\\name", ""));
  EXPECT_EQ(pfs::FileSize("save\\config\\name"), 0);
}

int renames = 0;
void CountRename() { ++renames; }

// The menus store every option as they close: a file that already holds the bytes is not written
// again, any other difference is.
TEST(ConfigFile, AnUnchangedTextIsNotWrittenAgain) {
  testsupport::TempProgramDir dir;
  ConfigFileBeforeRename = CountRename;
  renames = 0;
  const struct {
    const char* text;
    int renames;
  } steps[] = {{"Ada", 1}, {"Ada", 1}, {"Ada ", 2}, {"Ada", 3}, {"", 4}, {"", 4}};
  for (const auto& step : steps) {
    ASSERT_TRUE(WriteConfigLine("save\\config\\name", step.text));
    EXPECT_EQ(renames, step.renames) << '"' << step.text << '"';
    EXPECT_EQ(dir.ReadFile("save/config/name"), step.text);
  }
  dir.WriteFile("save/config/name", "Ada\n");
  ASSERT_TRUE(WriteConfigLine("save\\config\\name", "Ada"));
  EXPECT_EQ(dir.ReadFile("save/config/name"), "Ada");
  ConfigFileBeforeRename = nullptr;
}

TEST(ConfigFile, NumbersIgnoreTheProcessLocale) {
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  EXPECT_EQ(FormatConfigNumber(0.5f), "0.5");
  EXPECT_EQ(FormatConfigNumber(10.0f), "10");
  EXPECT_EQ(FormatConfigNumber(-2.25f), "-2.25");
  EXPECT_EQ(FormatConfigNumber(0.1f), "0.1000000015");  // the float as it is, 10 digits
  struct Case {
    const char* text;
    bool ok;
    float value;
  } cases[] = {{"0.5", true, 0.5f}, {"  +7.25", true, 7.25f}, {"3,5", true, 3.0f}, {"1e2", true, 100.0f},
               {"", false, 0}, {"abc", false, 0}, {"nan", false, 0}, {"inf", false, 0}, {"1e300", false, 0},
               {"3e38", true, 3.0e38f}, {"4e38", false, 0}};
  for (const Case& c : cases) {
    float v = -99.0f;
    EXPECT_EQ(ParseConfigNumber(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
  // The largest number taken prints as a little more than 3e38 and reads back as itself.
  float big = 0.0f, back = 0.0f;
  ASSERT_TRUE(ParseConfigNumber("300000000000000000006607181058836966058", &big));
  EXPECT_TRUE(ParseConfigNumber(FormatConfigNumber(big).c_str(), &back)) << FormatConfigNumber(big);
  EXPECT_EQ(back, big);
  std::setlocale(LC_NUMERIC, old.c_str());
  if (!comma) GTEST_LOG_(INFO) << "no comma locale installed: checked in the C locale only";
}

int stopPipe = -1;
void StopBeforeRename() {
  const char c = 1;
  (void)!write(stopPipe, &c, 1);
  for (;;) pause();
}

// Each writer of these files, killed at the rename: the plain write, an option list and a text
// input storing their choice and text as they go.
void WritePlain() { WriteConfigLine("save\\config\\music_volume", "25"); }
void DestroyOptionList() {
  auto* list = new GuiOptionList(GuiRect{0, 0, 10, 10}, 8);
  list->AddItem("70");
  list->AddItem("25");
  list->BindConfigFile("save\\config\\music_volume");
  list->SetSelection(1);
  delete list;
}
void DestroyTextInput() {
  auto* input = new GuiTextInput(GuiRect{0, 0, 10, 10});
  input->BindConfigFile("save\\config\\music_volume");
  input->SetText("25");
  delete input;
}

TEST(ConfigFile, AKillBetweenWriteAndRenameLeavesTheOldContents) {
  for (void (*writer)() : {WritePlain, DestroyOptionList, DestroyTextInput}) {
    testsupport::TempProgramDir dir;
    dir.WriteFile("save/config/music_volume", "70");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      stopPipe = fds[1];
      ConfigFileBeforeRename = StopBeforeRename;
      writer();
      _exit(3);  // not reached: the parent kills the child at the rename
    }
    close(fds[1]);
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1) << "the child never reached the rename";
    close(fds[0]);
    // The new text is in the temporary file, the target untouched.
    EXPECT_EQ(dir.ReadFile("save/config/music_volume.tmp"), "25");
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    std::string line;
    EXPECT_EQ(ReadConfigLine("save\\config\\music_volume", &line), 1);
    EXPECT_EQ(line, "70");
    // The next write goes over the leftover temporary file.
    ASSERT_TRUE(WriteConfigLine("save\\config\\music_volume", "40"));
    EXPECT_EQ(dir.ReadFile("save/config/music_volume"), "40");
    EXPECT_FALSE(pfs::Exists("save\\config\\music_volume.tmp"));
  }
}

}  // namespace
