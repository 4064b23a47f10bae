#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/registry/Registry.h"
#include "support/TestSupport.h"

namespace {
const char* kSettings = "Software\\Harwick\\Korvane-TVC-VARiza\\Settings";

struct RegistryFixture : ::testing::Test {
  testsupport::TempProgramDir dir;
  void SetUp() override { preg::SetRegistryDir(dir.path() + "/registry"); }
  void TearDown() override { preg::SetRegistryDir(""); }
};
}  // namespace

TEST_F(RegistryFixture, ValuesSurviveAReloadAndCompareWithoutCase) {
  using preg::Root;
  ASSERT_TRUE(preg::CreateKey(Root::CurrentUser, kSettings));
  ASSERT_TRUE(preg::SetDword(Root::CurrentUser, kSettings, "RunWindowed", 1));
  ASSERT_TRUE(preg::SetString(Root::CurrentUser, kSettings, "GraphicsMode", "640x480 \"q\" \\ end"));
  uint8_t raw[3] = {0, 0xFF, 7};
  ASSERT_TRUE(preg::SetValue(Root::CurrentUser, kSettings, "Blob", preg::kTypeBinary, raw, 3));
  preg::SetRegistryDir(dir.path() + "/registry");  // drop the cache: read back from the file

  uint32_t d = 0;
  EXPECT_TRUE(preg::GetDword(Root::CurrentUser, "software\\HARWICK\\korvane-tvc-variza\\settings", "runwindowed", &d));
  EXPECT_EQ(d, 1u);
  std::string s;
  EXPECT_TRUE(preg::GetString(Root::CurrentUser, kSettings, "GraphicsMode", &s));
  EXPECT_EQ(s, "640x480 \"q\" \\ end");
  uint32_t type = 0;
  std::vector<uint8_t> data;
  EXPECT_TRUE(preg::GetValue(Root::CurrentUser, kSettings, "Blob", &type, &data));
  EXPECT_EQ(type, preg::kTypeBinary);
  EXPECT_EQ(data, (std::vector<uint8_t>{0, 0xFF, 7}));
  EXPECT_FALSE(preg::GetDword(Root::LocalMachine, kSettings, "RunWindowed", &d));  // other root
  EXPECT_FALSE(preg::GetDword(Root::CurrentUser, kSettings, "Missing", &d));
}

TEST_F(RegistryFixture, KeysAndSubkeys) {
  using preg::Root;
  ASSERT_TRUE(preg::CreateKey(Root::LocalMachine, "A\\B\\C"));
  EXPECT_TRUE(preg::KeyExists(Root::LocalMachine, "a\\b"));
  EXPECT_EQ(preg::SubKeys(Root::LocalMachine, "A"), std::vector<std::string>{"B"});
  EXPECT_FALSE(preg::DeleteKey(Root::LocalMachine, "A\\B"));  // has a subkey
  EXPECT_TRUE(preg::DeleteKey(Root::LocalMachine, "A\\B\\C"));
  EXPECT_TRUE(preg::DeleteKey(Root::LocalMachine, "A\\B"));
  EXPECT_FALSE(preg::SetDword(Root::LocalMachine, "A\\B", "x", 1));  // key is gone
}

TEST_F(RegistryFixture, BrokenFileLinesAreSkipped) {
  std::filesystem::create_directories(dir.path() + "/registry");
  std::ofstream(dir.path() + "/registry/HKCU.reg") << "[K]\n\"a\"=dword:0000000a\ngarbage\n\"b\"=\"unterminated\n"
                                                     "\"c\"=hex(4):zz\n\"d\"=\"ok\"\n";
  preg::SetRegistryDir(dir.path() + "/registry");
  uint32_t d = 0;
  EXPECT_TRUE(preg::GetDword(preg::Root::CurrentUser, "K", "a", &d));
  EXPECT_EQ(d, 10u);
  std::string s;
  EXPECT_FALSE(preg::GetString(preg::Root::CurrentUser, "K", "b", &s));
  EXPECT_TRUE(preg::GetString(preg::Root::CurrentUser, "K", "d", &s));
  EXPECT_EQ(s, "ok");
}
