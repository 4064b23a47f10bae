// Copying save directories, whole-file helpers, the line and word cutters and the packer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "scenario/SaveDirs.h"
#include "services/LzssCodec.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {


// Checks the file layer under the saved games: copying a save directory, reading, writing and
// deleting whole files, cutting lines and words out of text, and packing a directory. Each test
// lays out files in a temporary program directory, calls one group of helpers and looks at the
// results on disk and in the captured log. Paths with backslashes go to the game's own functions;
// Host turns a path with slashes into one for std::filesystem, which can see links that the test
// has to check.
class SaveDirs : public ::testing::Test {
 protected:
  std::string Host(const std::string& rel) const { return dir.path() + "/" + rel; }
  testsupport::TempProgramDir dir;
  testsupport::LogCapture capture;
  const std::string& log = capture.text;
};

// More than one copy block, so that a copy that stops after the first block shows.
std::string BigContent() {
  // 131195 bytes: two full blocks and a short third one. The byte at i depends on i * 7919 modulo
  // 2048, so the content repeats every 2048 bytes, which leaves the packer test something to
  // shrink.
  std::string s(65536 * 2 + 123, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 7919) >> 3);
  return s;
}

TEST_F(SaveDirs, CopySaveDirTakesOnlyPlainRegularFiles) {
  namespace fs = std::filesystem;
  const std::string big = BigContent();
  dir.WriteFile("save/quicksave/xcl8081", big);
  dir.WriteFile("save/quicksave/generic_data", std::string("demo\nm1\n0\n0\n"));
  // On a host where the backslash is an ordinary character this is one file name inside quicksave.
  // Read as a game path below save\work, it would climb two levels and land in the program
  // directory.
  dir.WriteFile("save/quicksave/..\\..\\evil", std::string("escape"));
  dir.WriteFile("save/quicksave/sub/inner", std::string("x"));
  dir.WriteFile("outside", std::string("secret"));
  fs::create_symlink(Host("outside"), Host("save/quicksave/link"));
  dir.WriteFile("save/work/old_file", std::string("from an older game"));
  dir.WriteFile("save/work/keepdir/f", std::string("y"));

  EXPECT_EQ(CopySaveDir("save\\quicksave", "save\\work"), 0);
  EXPECT_EQ(dir.ReadFile("save/work/xcl8081"), big);
  EXPECT_EQ(dir.ReadFile("save/work/generic_data"), "demo\nm1\n0\n0\n");
  EXPECT_FALSE(fs::exists(Host("save/work/old_file")));
  EXPECT_TRUE(fs::exists(Host("save/work/keepdir/f")));  // sub-directories are left
  // symlink_status looks at the entry itself, so a copied link would be found even if its target
  // were missing. The list also covers the places to which the climbing name could have led.
  for (const char* absent : {"save/work/link", "save/work/sub", "evil", "save/evil", "save/work/..\\..\\evil"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(Host(absent)))) << absent;
  EXPECT_EQ(dir.ReadFile("outside"), "secret");
  EXPECT_NE(log.find("CopySaveDir: skipped \"..\\..\\evil\""), std::string::npos) << log;
  EXPECT_NE(log.find("CopySaveDir: skipped save\\quicksave\\link: not a regular file"), std::string::npos) << log;
  // No temporary file is left beside the copies.
  EXPECT_EQ(pfs::Enumerate("save\\work\\*", false), (std::vector<std::string>{"generic_data", "xcl8081"}));
}

TEST_F(SaveDirs, PlainNames) {
  // Refused are the empty name, a double dot even inside a name, both separators, the colon and
  // control characters, 0x7f among them. A single dot, as in demo.p00, is fine.
  for (const char* bad : {"", ".", "..", "a..b", "..\\..\\evil", "a/b", "a\\b", "c:x", "tab\there", "\x7f"})
    EXPECT_FALSE(IsPlainSaveFileName(bad)) << bad;
  for (const char* good : {"generic_data", "ctrl_group.3", "demo.p00", "CameraPos0", "name"})
    EXPECT_TRUE(IsPlainSaveFileName(good)) << good;
}

TEST_F(SaveDirs, WholeFileHelpers) {
  EXPECT_EQ(CopyFileToDisk("save\\missing", "save\\work\\x"), -1);
  EXPECT_FALSE(pfs::Exists("save\\work\\x"));

  const std::string big = BigContent();
  // Creates save/work, without which the write below would fail like the one into save\nodir.
  dir.WriteFile("save/work/keep", std::string());
  ASSERT_EQ(WriteBufferToFile("save\\work\\big", big.data(), big.size()), 0);
  std::vector<uint8_t> back;
  EXPECT_EQ(ReadFileToBuffer("save\\work\\big", &back), big.size());
  EXPECT_EQ(std::string(back.begin(), back.end()), big);
  // The buffer still holds the big file from the read above, so the check after this shows that a
  // refused read empties it.
  EXPECT_EQ(ReadFileToBuffer("save\\work\\big", &back, 1000), 0u);  // over the limit
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(ReadFileToBuffer("save\\work\\none", &back), 0u);
  // A writer into a directory that does not exist fails and says so.
  EXPECT_EQ(WriteBufferToFile("save\\nodir\\f", "a", 1), -1);
  EXPECT_NE(log.find("cannot write save\\nodir\\f"), std::string::npos) << log;

  dir.WriteFile("save/work/sub/f", std::string("z"));
  EXPECT_EQ(DeleteFilesInDir("save\\work"), 0);
  EXPECT_TRUE(pfs::Enumerate("save\\work\\*", false).empty());
  // Files in sub-directories survive the delete.
  EXPECT_TRUE(pfs::Exists("save\\work\\sub\\f"));
}

TEST_F(SaveDirs, CopyTextLineAndCopyWordStayInTheirBuffers) {
  struct Line {
    const char* src;
    size_t size;
    const char* copied;
    const char* rest;  // null: none
  } lines[] = {
      {"abc\r\ndef", 16, "abc", "def"},
      {"abc\ndef", 16, "abc", "def"},
      {"abc\rdef", 16, "abc", "def"},
      {"abc", 16, "abc", ""},
      {"abcdefgh\nx", 4, "abc", "x"},  // cut to the buffer, the rest of the line passed over
      {"\nx", 4, "", "x"},
      {"", 4, "", nullptr},
  };
  // dst is larger than any size passed, so dst[l.size] is the first byte the function must not
  // touch, and the '#' there shows an overrun. With size 4, "abcdefgh" is cut to three characters
  // and the terminator.
  for (const Line& l : lines) {
    SCOPED_TRACE(l.src);
    char dst[20];
    std::memset(dst, '#', sizeof dst);
    const char* rest = CopyTextLine(dst, l.src, l.size);
    EXPECT_STREQ(dst, l.copied);
    EXPECT_EQ(dst[l.size], '#');
    // An empty rest and a null one differ: the last line "abc" returns "", and the next call on
    // that "" returns null, which lets a caller loop until null.
    if (l.rest)
      EXPECT_STREQ(rest, l.rest);
    else
      EXPECT_EQ(rest, nullptr);
  }
  EXPECT_EQ(CopyTextLine(nullptr, nullptr, 0), nullptr);
  char none = '#';
  EXPECT_STREQ(CopyTextLine(&none, "abc\nd", 0), "d");  // no room: nothing is written
  EXPECT_EQ(none, '#');

  struct Word {
    const char* text;
    size_t size;
    const char* copied;
    const char* rest;
  } words[] = {
      {" \t word rest", 16, "word", " rest"},
      {"toolongword x", 5, "tool", " x"},
      {"a\nb", 16, "a", "\nb"},
      {"", 16, "", ""},
  };
  // Blanks before the word are skipped, but the character that ends it stays in the rest, so a
  // caller can see a line break. A word that is cut is still passed over whole. At the end of the
  // text the rest is "", never null as with CopyTextLine.
  for (const Word& w : words) {
    SCOPED_TRACE(w.text);
    char dst[20];
    std::memset(dst, '#', sizeof dst);
    EXPECT_STREQ(CopyWord(dst, w.text, w.size), w.rest);
    EXPECT_STREQ(dst, w.copied);
    EXPECT_EQ(dst[w.size], '#');
  }
}

TEST_F(SaveDirs, PackDirectoryPacksEveryFileButTheChecksums) {
  const std::string big = BigContent();
  dir.WriteFile("save/pack/data", big);
  dir.WriteFile("save/pack/checksums", std::string("c"));
  // The result is the number of files packed, here data alone.
  EXPECT_EQ(PackDirectory("save\\pack"), 1);
  EXPECT_FALSE(pfs::Exists("save\\pack\\checksums.pk"));
  const std::string packed = dir.ReadFile("save/pack/data.pk");
  // An empty output would pass the size comparison below, so it is ruled out first.
  ASSERT_FALSE(packed.empty());
  EXPECT_LT(packed.size(), big.size());
  std::vector<uint8_t> out(big.size());
  LzssCodec codec;
  // The decoder is given the exact size of the original as its output limit and has to return that
  // same number.
  ASSERT_EQ(codec.DecodeBuffer(out.data(), reinterpret_cast<const uint8_t*>(packed.data()),
                               static_cast<int>(packed.size()), static_cast<int>(out.size())),
            static_cast<int>(big.size()));
  EXPECT_EQ(std::string(out.begin(), out.end()), big);
  // A second run does not pack its own output.
  EXPECT_EQ(PackDirectory("save\\pack"), 1);
}

}  // namespace
