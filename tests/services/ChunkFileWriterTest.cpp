#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "services/ChunkFile.h"
#include "services/ChunkFileWriter.h"
#include "support/TestSupport.h"

namespace {

uint32_t U32(const std::string& bytes, size_t at) {
  return chunkfile::GetU32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

}  // namespace

TEST(ChunkFileWriter, LayoutOfHeaderChunksAndDirectory) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(pfs::MakeDir("save"));
  {
    ChunkFileWriter w("save\\", "plan");
    ASSERT_TRUE(w.IsOpen());
    w.SetType(0xF701);
    w.SetVersion(0x10000);
    EXPECT_EQ(w.WriteChunk(7, 3, "abc"), 0);
    EXPECT_EQ(w.WriteChunk(9, 0, nullptr), 0);
    EXPECT_EQ(w.WriteChunk(7, 2, "de"), 0);
    // Nothing is in place before the file is finished.
    EXPECT_FALSE(pfs::Exists("save\\plan"));
  }
  const std::string f = dir.ReadFile("save/plan");
  ASSERT_EQ(f.size(), 32u + 5u + 4u + 36u);
  EXPECT_EQ(U32(f, 0), 0xCABADABAu);
  EXPECT_EQ(U32(f, 4), 0xF701u);
  EXPECT_EQ(U32(f, 8), 0x10000u);
  EXPECT_EQ(U32(f, 12), 37u);
  EXPECT_EQ(f.substr(16, 16), std::string(16, '\0'));
  EXPECT_EQ(f.substr(32, 5), "abcde");
  EXPECT_EQ(U32(f, 37), 3u);
  const uint32_t records[3][3] = {{7, 32, 3}, {9, 35, 0}, {7, 35, 2}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(U32(f, 41 + i * 12 + k * 4), records[i][k]);
  EXPECT_FALSE(pfs::Exists("save\\plan.tmp"));
}

TEST(ChunkFileWriter, EmptyFileAndPathForms) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(pfs::MakeDir("a"));
  { ChunkFileWriter w("a", "one"); }
  { ChunkFileWriter w("a\\", "two"); }
  { ChunkFileWriter w("a\\three", ""); }
  for (const char* name : {"a/one", "a/two", "a/three"}) {
    const std::string f = dir.ReadFile(name);
    ASSERT_EQ(f.size(), 36u) << name;
    EXPECT_EQ(U32(f, 12), 32u);
    EXPECT_EQ(U32(f, 32), 0u);
  }
  ChunkFileWriter tooLong("a", std::string(300, 'x').c_str());
  EXPECT_FALSE(tooLong.IsOpen());
  EXPECT_EQ(tooLong.WriteChunk(1, 1, "x"), -1);
}

// A save that cannot be completed is reported and never replaces the good file.
TEST(ChunkFileWriter, FailuresAreReportedAndKeepTheOldFile) {
  testsupport::TempProgramDir dir;
  dir.WriteFile("save/game.ani", "good");

  // A missing directory: nothing opens.
  ChunkFileWriter missing("nowhere", "x");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.WriteChunk(1, 0, nullptr), -1);
  EXPECT_EQ(missing.Finish(), -1);

  // The target is a directory: everything is written but cannot be put in place.
  ASSERT_TRUE(pfs::MakeDir("save\\dir"));
  {
    ChunkFileWriter w("save", "dir");
    ASSERT_TRUE(w.IsOpen());
    EXPECT_EQ(w.WriteChunk(1, 4, "data"), 0);
    EXPECT_EQ(w.Finish(), -1);
    EXPECT_FALSE(w.IsOpen());
  }
  EXPECT_FALSE(pfs::Exists("save\\dir.tmp"));

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string temp = dir.path() + "/save/game.ani.tmp";
  // A full disk seen when the header and directory are flushed at the end.
  ASSERT_EQ(::symlink("/dev/full", temp.c_str()), 0);
  {
    ChunkFileWriter w("save", "game.ani");
    ASSERT_TRUE(w.IsOpen());
    EXPECT_EQ(w.WriteChunk(1, 4, "data"), 0);
    EXPECT_EQ(w.Finish(), -1);
  }
  EXPECT_EQ(dir.ReadFile("save/game.ani"), "good");
  // A full disk seen in the middle of a large chunk.
  ASSERT_EQ(::symlink("/dev/full", temp.c_str()), 0);
  {
    ChunkFileWriter w("save", "game.ani");
    ASSERT_TRUE(w.IsOpen());
    std::vector<uint8_t> big(1 << 20, 0x5A);
    EXPECT_EQ(w.WriteChunk(1, static_cast<uint32_t>(big.size()), big.data()), -3);
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(w.WriteChunk(2, 1, "x"), -1);
  }
  EXPECT_EQ(dir.ReadFile("save/game.ani"), "good");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
}
