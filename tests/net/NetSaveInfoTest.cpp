// A saved network game read back for resuming, and the checksums the peers compare: the lines of
// "net_save" and "control" in order, another session tag, broken files refused, and the word XOR
// whose short last read keeps the bytes of the word before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/NetSaveInfo.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {

// The reader is given backslash paths while the tests create the files with forward slashes, so
// both spellings have to reach the same file.
constexpr const char* kNetSave = "save\\network\\game1\\net_save";
constexpr const char* kControl = "save\\network\\game1\\control";

struct NetSaveFiles : ::testing::Test {
  testsupport::TempProgramDir dir;
  // An empty control text means that no control file is written at all. A test that wants a blank
  // one passes a lone line end.
  int Read(const std::string& netSave, const std::string& control, NetSaveInfo* info) {
    dir.WriteFile("save/network/game1/net_save", netSave);
    if (!control.empty()) dir.WriteFile("save/network/game1/control", control);
    return ReadNetSaveInfo(kNetSave, kControl, info);
  }
};

TEST_F(NetSaveFiles, TheHostsSaveComesBackLineByLine) {
  NetSaveInfo info;
  // Neither file holds this name. It is set before the call to show that a successful read leaves
  // it alone.
  info.saveName = "game1";
  // After tag 8, server flag 1, five players and the mode come the computer blocks of "Computer",
  // id and alliance. The first other name is the machine's own, Anna, with id 0 and alliance 1.
  // Five players less two computers and Anna leave two names, Bert and Cora. Then come the three
  // settings, and the rest are client checksums.
  const std::string save =
      "8\n1\n5\nCombat\nComputer\n3\n1\nComputer\n4\n0\nAnna\n0\n1\nBert\nCora\n300\n2\n1\n-17\n99\n";
  ASSERT_EQ(Read(save, "-1234\n", &info), 1);
  EXPECT_EQ(info.sessionTag, 8);
  EXPECT_EQ(info.serverFlag, 1);
  EXPECT_EQ(info.playerCount, 5);
  EXPECT_EQ(info.combatMode, 2);
  ASSERT_EQ(info.computerCount, 2);
  EXPECT_EQ(info.computers[0].id, 3);
  EXPECT_EQ(info.computers[0].alliance, 1);
  EXPECT_EQ(info.computers[1].id, 4);
  EXPECT_EQ(info.ownName, "Anna");
  EXPECT_EQ(info.ownId, 0);
  EXPECT_EQ(info.ownAlliance, 1);
  ASSERT_EQ(info.otherCount, 2);
  EXPECT_EQ(info.otherNames[0], "Bert");
  EXPECT_EQ(info.otherNames[1], "Cora");
  EXPECT_EQ(info.turnTime, 300);
  EXPECT_EQ(info.techLevel, 2);
  EXPECT_EQ(info.gameSpeed, 1);
  ASSERT_EQ(info.clientChecksumCount, 2);
  EXPECT_EQ(info.clientChecksums[0], -17);
  EXPECT_EQ(info.clientChecksums[1], 99);
  EXPECT_EQ(info.controlChecksum, -1234);
  EXPECT_EQ(info.saveName, "game1");

  // A client's save: no sums after the settings, "Normal" is mode 1, Windows line ends are fine.
  NetSaveInfo client;
  ASSERT_EQ(Read("8\r\n0\r\n2\r\nNormal\r\nBert\r\n1\r\n0\r\nAnna\r\n-1\r\n0\r\n2\r\n", "7\r\n", &client), 1);
  EXPECT_EQ(client.combatMode, 1);
  EXPECT_EQ(client.ownName, "Bert");
  EXPECT_EQ(client.otherNames[0], "Anna");
  EXPECT_EQ(client.clientChecksumCount, 0);
  EXPECT_EQ(client.controlChecksum, 7);
}

TEST_F(NetSaveFiles, AnotherSessionTagFillsOnlyTheTag) {
  NetSaveInfo info;
  // The result is still 1, although the text stops after a name and there is no control file, so a
  // caller has to compare sessionTag before it uses the other fields.
  ASSERT_EQ(Read("7\n1\n2\nNormal\nAnna\n", "", &info), 1);
  EXPECT_EQ(info.sessionTag, 7);
  EXPECT_EQ(info.playerCount, 0);
  EXPECT_TRUE(info.ownName.empty());
}

TEST_F(NetSaveFiles, BrokenSavesAreRefusedWithALogLine) {
  // This save is complete, so in the last two cases only the control file can cause the refusal.
  const std::string good = "8\n0\n2\nNormal\nBert\n1\n0\nAnna\n-1\n0\n2\n";
  const struct {
    const char* why;
    std::string save;
    std::string control;
  } cases[] = {
      {"empty", "", "1\n"},
      {"cut after the names", "8\n0\n2\nNormal\nBert\n1\n0\nAnna\n", "1\n"},
      {"a word for a number", "8\n0\ntwo\nNormal\n", "1\n"},
      {"nine players", "8\n0\n9\nNormal\n", "1\n"},
      {"more computers than players",
       "8\n1\n2\nNormal\nComputer\n1\n0\nComputer\n2\n0\nAnna\n0\n0\n0\n0\n0\n", "1\n"},
      {"nine computer entries",
       "8\n1\n8\nNormal\n" + [] {
         std::string s;
         for (int i = 0; i < 9; ++i) s += "Computer\n" + std::to_string(i) + "\n0\n";
         return s;
       }() + "Anna\n0\n0\n0\n0\n0\n",
       "1\n"},
      {"a name of 300 characters", "8\n0\n1\nNormal\n" + std::string(300, 'n') + "\n0\n0\n0\n0\n0\n", "1\n"},
      {"no control file", good, ""},
      {"an empty control file", good, "\n"},
  };
  // Each case gets its own folder, since a control file left by an earlier case would hide the
  // missing one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    testsupport::TempProgramDir fresh;
    testsupport::LogCapture log;
    NetSaveInfo info;
    // Some cases fail only after the own name has been read, so this marker shows that a refused
    // read does not hand over half its values.
    info.ownName = "untouched";
    fresh.WriteFile("save/network/game1/net_save", c.save);
    if (!c.control.empty()) fresh.WriteFile("save/network/game1/control", c.control);
    EXPECT_EQ(ReadNetSaveInfo(kNetSave, kControl, &info), 0);
    EXPECT_EQ(info.ownName, "untouched");
    EXPECT_NE(log.text.find("ReadNetSaveInfo: "), std::string::npos);
  }
  // Here net_save itself is missing.
  NetSaveInfo info;
  EXPECT_EQ(ReadNetSaveInfo("save\\network\\none\\net_save", kControl, &info), 0);
}

TEST_F(NetSaveFiles, TheChecksumXorsWordsAndSkipsControlAndName) {
  // Six bytes: the first word, then the last two bytes over the first word's high half.
  dir.WriteFile("save/network/game1/a.dat", std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
  // The sum is stored in the control file, so counting that file would change the sum it records.
  // The capitals here show that the skipped names match in any case.
  dir.WriteFile("save/network/game1/CONTROL", std::string("12345\n"));
  dir.WriteFile("save/network/game1/Name", std::string("A title"));
  // Words are little-endian. The last read replaces only the low two bytes, 03 and 04 stay on top,
  // and the sum is 0x00000404.
  const uint32_t six = 0x04030201u ^ 0x04030605u;
  EXPECT_EQ(MakeCheckSum("game1", false), six);

  // The buffer carries over into the next file (taken in name order): one byte after the six.
  dir.WriteFile("save/network/game1/b.dat", std::vector<uint8_t>{0xAA});
  // Only the low byte changes this time, from 05 to AA, giving 0x040302AE. The sum therefore
  // depends on the order of the files.
  EXPECT_EQ(MakeCheckSum("game1", false), six ^ 0x040306AAu);

  testsupport::LogCapture log;
  dir.WriteFile("save/work/w.dat", std::vector<uint8_t>{0x10, 0, 0, 0, 0x20, 0, 0, 0});
  // With true the name plays no part and save/work is summed: 0x10 ^ 0x20 is 0x30, logged in hex
  // without a prefix.
  EXPECT_EQ(MakeCheckSum("ignored", true), 0x30u);
  // Followed as a path, this name would lead to the same work folder and give 0x30 again; 0 shows
  // it was refused.
  EXPECT_EQ(MakeCheckSum("..\\work", false), 0u);
  EXPECT_NE(log.text.find("MakeCheckSum: "), std::string::npos);
  EXPECT_NE(log.text.find("Final checksum: 30"), std::string::npos);
}

TEST(NetSaveNames, XorAndPlainNames) {
  EXPECT_EQ(XorChecksum8("", 0), 0);
  EXPECT_EQ(XorChecksum8("AB", 2), 'A' ^ 'B');
  EXPECT_EQ(XorChecksum8("game1", 5), 'g' ^ 'a' ^ 'm' ^ 'e' ^ '1');
  // Two dots in a row are refused even inside a name, while the single dot of "v1.2" is accepted.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:", "x..y", "tab\there"}) EXPECT_FALSE(IsPlainSaveName(bad)) << bad;
  for (const char* good : {"game1", "My Game", "v1.2"}) EXPECT_TRUE(IsPlainSaveName(good)) << good;
}

}  // namespace
