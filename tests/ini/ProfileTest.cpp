/*
 * Checks reading and writing of ini files against one sample text that mixes line ends, odd values
 * and a repeated section. The fixture writes that text to a new folder for each test, so a write
 * in one test never reaches another. Reads are checked through a table of section, key, text and
 * number; writes by making the same edit to a copy of the text and comparing the whole file. The
 * last tests cover refused writes, a failing disk write, a file above the size cap and damaged
 * copies.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <tuple>
#include <filesystem>
#include <string>

#include "platform/fs/Fs.h"
#include "platform/ini/Profile.h"
#include "support/CorruptInput.h"
#include "support/TestSupport.h"

using testsupport::TempProgramDir;

namespace {

// LF and CR LF lines mixed, blanks, a key before any section, a comment, a line without '=', and a
// second section of the same name, whose keys never count.
const char kChannelIni[] =
    "orphan=before any section\n"
    "[HWGC]\r\n"
    "  title  =  Korvane Channel  \r\n"
    "ChatPort=8000\n"
    "port2=12abc\n"
    "notNumber=abc\n"
    "negative=-7x\n"
    "huge=99999999999\n"
    "empty=\n"
    "quoted=\"  spaced  \"\n"
    "; commented=1\n"
    "noEquals\n"
    "\n"
    "[Other]\n"
    "title=other\n"
    "[hwgc]\n"
    "late=second section\n";

struct ProfileFile : ::testing::Test {
  TempProgramDir dir;
  std::string path;
  void SetUp() override {
    path = dir.path() + "/channel.ini";
    dir.WriteFile("channel.ini", kChannelIni);
  }
};

}  // namespace

TEST_F(ProfileFile, ReadsTextsAndNumbers) {
  // The default stands only for a key that is not found. A key that is there gives its leading
  // number, so 12abc is 12 and abc is 0, not -5, and a number too large for an int stops at
  // INT_MAX. Quotes around a value are removed, but the blanks inside them stay.
  struct Case {
    const char *section, *key, *text;
    int number;  // GetProfileInt with the default -5
  } cases[] = {
      {"HWGC", "title", "Korvane Channel", 0},
      {"hwgc", "TITLE", "Korvane Channel", 0},
      {" HWGC ", "title", "(default)", -5},  // names given by the caller are not trimmed
      {"HWGC", "chatport", "8000", 8000},
      {"HWGC", "port2", "12abc", 12},
      {"HWGC", "notNumber", "abc", 0},
      {"HWGC", "negative", "-7x", -7},
      {"HWGC", "huge", "99999999999", INT_MAX},
      {"HWGC", "empty", "", 0},
      {"HWGC", "quoted", "  spaced  ", 0},
      {"HWGC", "missing", "(default)", -5},
      {"HWGC", "; commented", "(default)", -5},
      {"HWGC", "noEquals", "(default)", -5},
      {"HWGC", "late", "(default)", -5},
      {"HWGC", "orphan", "(default)", -5},
      {"Other", "title", "other", 0},
      {"Missing", "title", "(default)", -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    char buf[pini::kTextBufferSize];
    const size_t n = pini::GetProfileString(c.section, c.key, "(default)", buf, sizeof buf, path);
    EXPECT_STREQ(buf, c.text);
    // The result is the length of the text without its closing null, for a default as well as for
    // a value found.
    EXPECT_EQ(n, std::string(c.text).size());
    EXPECT_EQ(pini::GetProfileInt(c.section, c.key, -5, path), c.number);
  }
  // A file that does not exist acts like a missing key: a null default becomes an empty text, and
  // the number is the default given.
  EXPECT_EQ(pini::GetProfileString("HWGC", "title", nullptr, dir.path() + "/none.ini"), "");
  EXPECT_EQ(pini::GetProfileInt("HWGC", "chatPort", 8000, dir.path() + "/none.ini"), 8000);
  // The second [hwgc] is the same name in another case, so it is not listed again, and its key
  // late is missing from the key names below. Names come in file order and as the file spells
  // them.
  EXPECT_EQ(pini::SectionNames(path), (std::vector<std::string>{"HWGC", "Other"}));
  EXPECT_EQ(pini::KeyNames("hwgc", path), (std::vector<std::string>{"title", "ChatPort", "port2", "notNumber",
                                                                    "negative", "huge", "empty", "quoted"}));
}

TEST_F(ProfileFile, CutsValuesToTheBuffer) {
  const std::string longValue(300, 'v');
  ASSERT_TRUE(pini::WriteProfileString("HWGC", "lobbyDll", longValue.c_str(), path));
  char buf[pini::kTextBufferSize + 8];
  // The 8 bytes after the size passed on keep their x unless the call writes too far.
  std::memset(buf, 'x', sizeof buf);
  // Of the 300 characters 259 are kept, as the last place in the buffer is for the closing null.
  EXPECT_EQ(pini::GetProfileString("HWGC", "lobbyDll", "", buf, pini::kTextBufferSize, path), 259u);
  EXPECT_EQ(std::string(buf), std::string(259, 'v'));
  EXPECT_EQ(buf[pini::kTextBufferSize], 'x');  // nothing written past the buffer
  EXPECT_EQ(pini::GetProfileString("HWGC", "lobbyDll", "", path), std::string(259, 'v'));
  // Nine bytes hold eight characters and the null, so the default is cut to "defaults".
  EXPECT_EQ(pini::GetProfileString("HWGC", "missing", "defaults are cut too", buf, 9, path), 8u);
  EXPECT_STREQ(buf, "defaults");
  // One byte has room for the null alone, so the text is empty though the key has a value.
  EXPECT_EQ(pini::GetProfileString("HWGC", "title", "", buf, 1, path), 0u);
  EXPECT_STREQ(buf, "");
  // With size 0 not even the null fits; the result is still 0.
  EXPECT_EQ(pini::GetProfileString("HWGC", "title", "", buf, 0, path), 0u);
}

TEST_F(ProfileFile, WritesKeepEveryOtherLine) {
  const std::string before = kChannelIni;
  // A changed key keeps its place and the name as the file spells it.
  ASSERT_TRUE(pini::WriteProfileString("hwgc", "CHATPORT", "9000", path));
  std::string expected = before;
  // 13 is the length of "ChatPort=8000"; the line break after it is not part of the replacement
  // and must survive.
  expected.replace(expected.find("ChatPort=8000"), 13, "ChatPort=9000");
  EXPECT_EQ(dir.ReadFile("channel.ini"), expected);
  // A new key goes after the section's last line, before the blank line; a new section at the end.
  ASSERT_TRUE(pini::WriteProfileString("HWGC", "metaServer", "meta.example", path));
  // The section's last line is noEquals although it is no key, and the new line goes into the
  // first [HWGC], not into the later [hwgc] that reads pass over.
  expected.replace(expected.find("noEquals\n"), 9, "noEquals\nmetaServer=meta.example\n");
  EXPECT_EQ(dir.ReadFile("channel.ini"), expected);
  ASSERT_TRUE(pini::WriteProfileString("Update", "ProcessId", "42", path));
  expected += "\n[Update]\nProcessId=42\n";
  EXPECT_EQ(dir.ReadFile("channel.ini"), expected);
  // A null value removes the key; removing a missing one changes nothing.
  ASSERT_TRUE(pini::WriteProfileString("Other", "title", nullptr, path));
  // The 12 characters include the line break, so the whole line goes while the [Other] heading
  // stays with no keys under it.
  expected.replace(expected.find("title=other\n"), 12, "");
  ASSERT_TRUE(pini::WriteProfileString("Other", "missing", nullptr, path));
  EXPECT_EQ(dir.ReadFile("channel.ini"), expected);
  // The key written as metaServer under HWGC is found again under names in another case.
  EXPECT_EQ(pini::GetProfileString("hwgc", "metaserver", "", path), "meta.example");

  // A new file is written with CR LF, as the programs' other files are.
  const std::string fresh = dir.path() + "/Update.ini";
  ASSERT_TRUE(pini::WriteProfileString("Update", "Path", "/opt/hwgc", fresh));
  ASSERT_TRUE(pini::WriteProfileString("Update", "PostExecute", "/opt/hwgc/hwgchan home.ini", fresh));
  // The second write keeps the CR LF of the first, and a section that starts a file has no blank
  // line before it.
  EXPECT_EQ(dir.ReadFile("Update.ini"), "[Update]\r\nPath=/opt/hwgc\r\nPostExecute=/opt/hwgc/hwgchan home.ini\r\n");
}

TEST_F(ProfileFile, RefusedAndFailedWritesLeaveTheFileWhole) {
  // Refusals are logged, and this sink drops those lines. It applies to the whole process, so the
  // end of the test sets it back.
  pini::SetLogSink([](const char*) {});
  // Each of these would read back as something else: a line break in a value starts a second line,
  // = in a key ends the key early, ] ends the section name early, and an empty key has no name to
  // find.
  for (auto [section, key, value] : {std::tuple{"HWGC", "k", "two\nlines"}, std::tuple{"HWGC", "k=v", "x"},
                                     std::tuple{"a]b", "k", "x"}, std::tuple{"HWGC", "", "x"}}) {
    SCOPED_TRACE(std::string(section) + "/" + key);
    EXPECT_FALSE(pini::WriteProfileString(section, key, value, path));
  }
  // The next write fails; the 0 further down turns this off again before the file is compared.
  pfs::FailNthWrite(1);
  EXPECT_FALSE(pini::WriteProfileString("HWGC", "title", "new", path));
  pfs::FailNthWrite(0);
  EXPECT_EQ(dir.ReadFile("channel.ini"), kChannelIni);
  // A failed write must also remove the temporary file it began.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  // A file past the cap is read as its start and never rewritten (its tail would be lost).
  std::string big = "[HWGC]\ntitle=big\n" + std::string(pini::kMaxFileBytes, ';');
  dir.WriteFile("big.ini", big);
  // The file is 17 bytes over the cap, the length of its first two lines. The key lies in the part
  // that is read, so reading works while writing is refused.
  EXPECT_EQ(pini::GetProfileString("HWGC", "title", "", dir.path() + "/big.ini"), "big");
  EXPECT_FALSE(pini::WriteProfileString("HWGC", "title", "x", dir.path() + "/big.ini"));
  EXPECT_EQ(std::filesystem::file_size(dir.path() + "/big.ini"), big.size());
  pini::SetLogSink(nullptr);
}

TEST_F(ProfileFile, DamagedFilesReadAsWhatTheyHold) {
  const std::string good = kChannelIni;
  testsupport::CorruptPlan plan;
  plan.randomCopies = 100;
  testsupport::ForEachCorruption(std::vector<uint8_t>(good.begin(), good.end()), plan,
                                 [&](const std::vector<uint8_t>& bytes, const std::string& what) {
                                   SCOPED_TRACE(what);
                                   dir.WriteFile("damaged.ini", bytes);
                                   const std::string p = dir.path() + "/damaged.ini";
                                   // The names come from the damaged file itself, so whatever the
                                   // listing returns must also be accepted by the reads.
                                   for (const std::string& s : pini::SectionNames(p))
                                     for (const std::string& k : pini::KeyNames(s.c_str(), p)) {
                                       char small[4];
                                       EXPECT_LT(pini::GetProfileString(s.c_str(), k.c_str(), "", small, sizeof small, p), 4u);
                                       EXPECT_LT(pini::GetProfileString(s.c_str(), k.c_str(), "", p).size(), 260u);
                                       // Damage can turn the value into anything, so the number is
                                       // not compared; the call only has to return.
                                       pini::GetProfileInt(s.c_str(), k.c_str(), 0, p);
                                     }
                                 });
}
