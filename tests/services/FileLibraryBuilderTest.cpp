/*
 * Packs directory trees with the builder side of FileLibrary and checks the result by mounting and
 * reading it back, or by looking at the raw bytes. TestBuilder stands in for the user: it records
 * messages and answers questions and progress calls from its fields, so a test sets those before
 * BuildLibrary. Output goes to an absolute path inside the temporary program directory, and the
 * mounts then find it there by its bare name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ArchiveFixture.h"
#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"
#include "support/TestSupport.h"

namespace {

using archivefixture::Mixed;
using archivefixture::Random;
using testsupport::TempProgramDir;

// Records the builder's messages and answers them as told.
class TestBuilder : public FileLibrary {
 public:
  std::vector<std::string> messages;
  bool answerOk = true;
  // Negative means never stop. With 2, two progress calls pass and the third is refused; with 0
  // the first one is.
  int stopAfter = -1;  // progress calls before answering stop
  int starts = 0, ends = 0;

 protected:
  bool OnBuildMessage(const char*, const char* text, bool) override {
    messages.push_back(text);
    return answerOk;
  }
  bool OnBuildProgress(const BuildProgress&) override { return stopAfter < 0 || stopAfter-- > 0; }
  void OnBuildStart(int, uint64_t, int, const char*) override { ++starts; }
  void OnBuildEnd() override { ++ends; }
};

// Keys are paths below the source root, values the contents. The set covers an empty file, nested
// directories and 70000 bytes, which span several blocks at either block size.
std::map<std::string, std::string> Tree() {
  // The explicit length keeps zero bytes in the string, and the temporary vector lives until the
  // copy is made.
  std::string big(reinterpret_cast<const char*>(Mixed(70000, 9).data()), 70000);
  std::vector<uint8_t> r = Random(20000, 4);
  return {
      {"top.txt", "top"},
      {"empty.bin", ""},
      {"data/texts/a.eng", "hello"},
      {"data/texts/big.txt", big},
      {"data/game/rnd.bin", std::string(r.begin(), r.end())},
      {"data/game/deep/x/y.z", "deep"},
  };
}

TEST(FileLibraryBuilder, PacksTreesThatReadBackForEveryMethod) {
  TempProgramDir dir;
  for (const auto& [rel, content] : Tree()) dir.WriteFile("src/" + rel, content);
  for (int flags : std::initializer_list<int>{0, FileLibrary::kRootMethod1, FileLibrary::kRootMethod2, FileLibrary::kRootMethod3,
                    FileLibrary::kRootMethod1 | FileLibrary::kRootMethod3}) {
    SCOPED_TRACE(flags);
    TestBuilder b;
    b.AddRoot((dir.path() + "/src").c_str(), flags);
    ASSERT_EQ(b.BuildLibrary((dir.path() + "/out.fs").c_str(), 0, "a comment", 0, 1000), 0);
    EXPECT_EQ(b.starts, 1);
    EXPECT_EQ(b.ends, 1);
    FileLibrary lib;
    ASSERT_EQ(lib.Mount("out.fs", 0), 1);
    std::vector<FileLibrary::EntryInfo> entries = lib.ListEntries();
    EXPECT_EQ(entries.size(), Tree().size());
    // The highest method flag wins: method 1 and 3 together must give 3, and no flag gives 0.
    int want = flags & FileLibrary::kRootMethod3 ? 3 : flags & FileLibrary::kRootMethod2 ? 2 : flags ? 1 : 0;
    for (const FileLibrary::EntryInfo& e : entries) {
      EXPECT_EQ(e.method, want);
      if (e.unpackedSize == 0 && want >= 2) {
        EXPECT_EQ(e.storedSize, 0u);  // an empty block table
      }
    }
    for (const auto& [rel, content] : Tree()) {
      std::string path = rel;
      // The archive lists its paths with backslashes, while the tree's keys use slashes.
      std::replace(path.begin(), path.end(), '/', '\\');
      std::vector<uint8_t> got;
      ASSERT_TRUE(lib.ReadWholeFile(path.c_str(), &got)) << path;
      EXPECT_EQ(std::string(got.begin(), got.end()), content) << path;
    }
    std::string raw = dir.ReadFile("out.fs");
    // The comment opens the archive and ends in a NUL; the length of 10 covers its 9 characters
    // and that NUL.
    EXPECT_EQ(raw.compare(0, 10, std::string("a comment\0", 10)), 0);
  }
}

TEST(FileLibraryBuilder, RootsPrefixesAndSkippedNames) {
  TempProgramDir dir;
  dir.WriteFile("a/one.txt", "1");
  dir.WriteFile("a/!hidden.txt", "h");
  dir.WriteFile("a/sub/two.txt", "2");
  dir.WriteFile("a/tmp.work/no.txt", "n");
  dir.WriteFile("a/!skip/no2.txt", "n");
  dir.WriteFile("b/three.def", "3");
  dir.WriteFile("b/four.txt", "4");
  dir.WriteFile("b/sub/five.def", "5");
  TestBuilder b;
  // The prefix goes in front of each path, and its outer backslashes are dropped: one.txt becomes
  // data\x\one.txt.
  b.AddRoot((dir.path() + "/a").c_str(), FileLibrary::kRootSkipBang, "*", "\\data\\x\\");
  // four.txt fails the mask, and sub/five.def fits it but lies in a subdirectory.
  b.AddRoot((dir.path() + "/b").c_str(), FileLibrary::kRootNoSubdirs, "*.def", "data");
  ASSERT_EQ(b.BuildLibrary((dir.path() + "/o.fs").c_str(), 0, nullptr, 0, 0), 0);
  FileLibrary lib;
  ASSERT_EQ(lib.Mount("o.fs", 0), 1);
  std::vector<std::string> paths;
  for (const auto& e : lib.ListEntries()) paths.push_back(e.path);
  // The order counts too: b's file comes first although a was added first.
  EXPECT_EQ(paths, (std::vector<std::string>{"data\\three.def", "data\\x\\one.txt", "data\\x\\sub\\two.txt"}));
  EXPECT_EQ(dir.ReadFile("o.fs")[0], '\0');  // no comment: just its NUL
}

TEST(FileLibraryBuilder, DuplicatesAndStopsKeepTheOldArchive) {
  TempProgramDir dir;
  dir.WriteFile("a/data/same.txt", "a");
  dir.WriteFile("b/SAME.TXT", "b");
  dir.WriteFile("old.fs", "old archive");
  const std::string out = dir.path() + "/old.fs";
  {
    TestBuilder b;
    b.AddRoot((dir.path() + "/a").c_str(), 0);
    // With the prefix, b's file becomes data\SAME.TXT, which clashes with a's data\same.txt
    // because case is ignored.
    b.AddRoot((dir.path() + "/b").c_str(), 0, "*", "data");
    EXPECT_EQ(b.BuildLibrary(out.c_str(), 0, nullptr, 0, 0), FileLibrary::kBuildDuplicates);
    ASSERT_EQ(b.messages.size(), 1u);
    EXPECT_EQ(b.messages[0], "The same file names were found:\n\nRoot: \"" + dir.path() +
                                 "/a\"\n  Directory: \"\\\\data\"\n  File: \"same.txt\"\n\nRoot: \"" + dir.path() +
                                 "/b\"\n  Directory: \"\\data\\\"\n  File: \"SAME.TXT\"\n");
    // The builder keeps its roots, so the same clash comes up again; refusing the message turns
    // the result from duplicates into cancelled.
    b.answerOk = false;
    EXPECT_EQ(b.BuildLibrary(out.c_str(), 0, nullptr, 0, 0), FileLibrary::kBuildCancelled);
  }
  {
    TestBuilder b;
    b.AddRoot((dir.path() + "/a").c_str(), FileLibrary::kRootMethod2);
    b.stopAfter = 0;
    EXPECT_EQ(b.BuildLibrary(out.c_str(), 0, nullptr, 0, 0), FileLibrary::kBuildCancelled);
    TestBuilder none;
    EXPECT_EQ(none.BuildLibrary(out.c_str(), 0, nullptr, 0, 0), FileLibrary::kBuildNoRoots);
    TestBuilder missingDir;
    missingDir.AddRoot((dir.path() + "/a").c_str(), 0);
    EXPECT_EQ(missingDir.BuildLibrary((dir.path() + "/no/such/dir/x.fs").c_str(), 0, nullptr, 0, 0),
              FileLibrary::kBuildNotCreated);
  }
  // None of the failed builds aimed at this path may replace the old file or leave a temporary one
  // beside it.
  EXPECT_EQ(dir.ReadFile("old.fs"), "old archive");
  EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

TEST(FileLibraryBuilder, CommentFromAFile) {
  TempProgramDir dir;
  dir.WriteFile("src/f", "f");
  dir.WriteFile("comment.txt", std::string(5000, 'c'));
  TestBuilder b;
  b.AddRoot((dir.path() + "/src").c_str(), 0);
  // The 1 makes the third argument the name of a comment file, where 0 makes it the text itself.
  ASSERT_EQ(b.BuildLibrary((dir.path() + "/o.fs").c_str(), 0, (dir.path() + "/comment.txt").c_str(), 1, 0), 0);
  std::string raw = dir.ReadFile("o.fs");
  // 5000 characters are cut to 4095, so the comment with its NUL fills 4096 bytes.
  EXPECT_EQ(raw.find('\0'), 4095u);
  // A comment file that does not exist still gives a successful build, with a fixed notice as the
  // comment.
  ASSERT_EQ(b.BuildLibrary((dir.path() + "/o.fs").c_str(), 0, (dir.path() + "/none.txt").c_str(), 1, 0), 0);
  EXPECT_EQ(dir.ReadFile("o.fs").substr(0, 31), std::string("\n\nComment File Not Found !!!!\n\n\0", 31));
}

}  // namespace
