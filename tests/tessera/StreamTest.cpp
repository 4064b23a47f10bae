/*
 * Checks that what OutStream writes, InStream reads back, first over a byte vector and then
 * through a FileDisk. Reads have to follow the order of the writes, since the bytes carry no type
 * marks. Damaged lengths, counts and reads past the end must raise FileError. The last test moves
 * the process into a temporary directory, because its relative names resolve against the working
 * directory, and moves back at its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/fs/Fs.h"
#include "platform/tessera/FileDisk.h"
#include "platform/tessera/FindFile.h"
#include "platform/tessera/InStream.h"
#include "platform/tessera/OutStream.h"
#include "support/TestSupport.h"

using namespace Tessera;

namespace {
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(uint8_t(b));
  return out;
}
}  // namespace

TEST(Stream, RoundTripsRawValuesAndStrings) {
  OutStream out;
  out.streamOut<uint8_t>(7);
  out.streamOut<int32_t>(-3);
  // A String goes out as a four-byte count, low byte first, and then its characters, so an empty
  // one is four zero bytes. A literal goes out bare, with neither count nor terminator, and the
  // reader must know its length.
  out << String("game") << String() << "plain";
  EXPECT_EQ(out.bytes(), Bytes({7, 0xFD, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 'g', 'a', 'm', 'e', 0, 0, 0, 0, 'p', 'l', 'a', 'i', 'n'}));

  InStream in(out.bytes());
  EXPECT_EQ(in.streamIn<uint8_t>(), 7);
  EXPECT_EQ(in.streamIn<int32_t>(), -3);
  String a, b;
  in >> a >> b;
  EXPECT_EQ(a, "game");
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(in.left(), 5u);
  char rest[5];
  in.streamInRaw(rest, 5);
  EXPECT_EQ(std::string(rest, 5), "plain");
  EXPECT_THROW(in.streamIn<uint8_t>(), FileError);
}

TEST(Stream, DamagedLengthsAndCountsThrowBeforeAnythingIsAllocated) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"string past the end", Bytes({10, 0, 0, 0, 'a', 'b'})},
      {"string over the cap", Bytes({0x01, 0x00, 0x01, 0x00})},  // 65537
      {"huge string", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"cut length", Bytes({3, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InStream in(c.bytes);
    String s;
    EXPECT_THROW(in >> s, FileError);
  }
  // A count of items of at least 8 bytes each must fit in what is left.
  std::vector<uint8_t> counted = Bytes({2, 0, 0, 0});
  // Four count bytes and 16 bytes of items: two items of 8 fit exactly, while three would need 24.
  counted.resize(4 + 16);
  EXPECT_EQ(InStream(counted).streamInCount(8), 2u);
  counted[0] = 3;
  EXPECT_THROW(InStream(counted).streamInCount(8), FileError);
  counted[0] = 0xFF, counted[3] = 0xFF;
  EXPECT_THROW(InStream(counted).streamInCount(1), FileError);

  // The writer refuses what a reader would refuse.
  OutStream out;
  // The cap itself is still allowed: kMaxString characters pass and one more throws.
  EXPECT_THROW(out << String(std::string(InStream::kMaxString + 1, 'x')), FileError);
  EXPECT_NO_THROW(out << String(std::string(InStream::kMaxString, 'x')));
}

TEST(Stream, FilesFindFileAndTextFiles) {
  testsupport::TempProgramDir dir;
  const std::string old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    FileDisk f;
    ASSERT_TRUE(f.open(".\\Save\\..\\record.bin", FileDisk::kWrite));
    OutStream out(f);
    out << String("first") << "!";
    out.streamOut<uint32_t>(99);
    EXPECT_TRUE(f.close());
  }
  {
    FileDisk f;
    ASSERT_TRUE(f.open("RECORD.BIN", FileDisk::kRead));  // matched without case
    InStream in(f);
    // Four bytes of count, five of "first", one for the bare "!" and four for the number make 14.
    EXPECT_EQ(in.left(), 4u + 5u + 1u + 4u);
    String s;
    in >> s;
    EXPECT_EQ(s, "first");
    char bang;
    in.streamInRaw(&bang, 1);
    EXPECT_EQ(in.streamIn<uint32_t>(), 99u);
    EXPECT_THROW(in.streamIn<uint8_t>(), FileError);
  }
  // An atomic write that fails leaves the old file as it was.
  dir.WriteFile("news.txt", "old news");
  {
    FileDisk f;
    ASSERT_TRUE(f.open("news.txt", FileDisk::kWrite, FileDisk::kAtomic));
    pfs::FailNthWrite(1);
    EXPECT_EQ(f.write("new", 3), 0u);
    // Failure is switched off again before close, so the false from close stems from the write
    // that failed earlier.
    pfs::FailNthWrite(0);
    EXPECT_FALSE(f.close());
  }
  EXPECT_EQ(FileDisk::loadTextFile(".\\NEWS.txt"), "old news");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/news.txt.tmp"));
  EXPECT_TRUE(FileDisk::loadTextFile("missing.txt").empty());

  dir.WriteFile("home.ini", "");
  dir.WriteFile("LobbyKORVC.INI", "");
  dir.WriteFile("notes.txt", "");
  dir.WriteFile("maps/a.def", "");
  std::filesystem::create_directories(dir.path() + "/Downloads");
  FindFile inis("*.ini");
  ASSERT_EQ(inis.count(), 2);
  // This is not plain byte order, in which the capital L would come before h.
  EXPECT_EQ(inis.name(0), "home.ini");
  EXPECT_EQ(inis.name(1), "LobbyKORVC.INI");
  EXPECT_TRUE(inis.name(2).empty());
  FindFile defs(".\\MAPS\\*.DEF");
  ASSERT_EQ(defs.count(), 1);
  // The directory keeps the pattern's spelling, while the file name is spelt as on disk.
  EXPECT_EQ(defs.path(0), ".\\MAPS\\a.def");
  FindFile folders("*", FindFile::kDirectories);
  ASSERT_EQ(folders.count(), 2);
  EXPECT_EQ(folders.name(0), "Downloads");
  std::filesystem::current_path(old);
}
