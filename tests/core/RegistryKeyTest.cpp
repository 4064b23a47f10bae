/*
 * Checks that registry values survive a write and a read, that reads which cannot succeed fall
 * back cleanly, and that keys are deleted with or without their subkeys. The fixture points the
 * registry at a temporary directory, so each test starts with no keys of its own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/RegistryKey.h"
#include "platform/registry/Registry.h"
#include "support/TestSupport.h"

namespace {

class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { preg::SetRegistryDir(dir.path() + "/registry"); }
  void TearDown() override { preg::SetRegistryDir(""); }
  testsupport::TempProgramDir dir;
};

TEST_F(RegistryKeyTest, ValuesRoundTripAndClosedKeyRefuses) {
  RegistryKey key;
  uint32_t v = 7;
  // Before Open, a write fails, a read reports 0 bytes and Close returns 0.
  EXPECT_FALSE(key.WriteDword("X", &v));
  char buf[16];
  uint32_t type = 0;
  EXPECT_EQ(key.ReadValue("X", buf, sizeof buf, &type), 0u);
  EXPECT_EQ(key.Close(), 0);

  ASSERT_EQ(key.Open(RegRoot::CurrentUser, kSettingsKey), 1);
  EXPECT_TRUE(key.WriteDword("NumberOfChannels", &v));
  EXPECT_TRUE(key.WriteString("GraphicsMode", "640x480"));
  EXPECT_EQ(key.ReadDword("NumberOfChannels", 8), 7u);
  EXPECT_EQ(key.ReadDword("Missing", 8), 8u);
  // Seven characters and the terminator make 8 bytes, so the 4-byte read below returns 0 and no
  // shortened string.
  EXPECT_EQ(key.ReadValue("GraphicsMode", buf, sizeof buf, &type), 8u);  // with the terminator
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(buf, "640x480");
  EXPECT_EQ(key.ReadValue("GraphicsMode", buf, 4, &type), 0u);  // does not fit
  // A string is no DWORD.
  EXPECT_EQ(key.ReadDword("GraphicsMode", 3), 3u);
}

TEST_F(RegistryKeyTest, DeleteKeyTreeRemovesEverySubkey) {
  RegistryKey key;
  // Open creates the missing keys along the path, which builds a tree with two branches under A.
  ASSERT_EQ(key.Open(RegRoot::LocalMachine, "Software\\A\\B\\C"), 1);
  ASSERT_EQ(key.Open(RegRoot::LocalMachine, "Software\\A\\D"), 1);
  key.Close();
  EXPECT_FALSE(RegistryKey::DeleteKey(RegRoot::LocalMachine, "Software\\A"));  // has subkeys
  EXPECT_TRUE(RegistryKey::DeleteKeyTree(RegRoot::LocalMachine, "Software\\A"));
  EXPECT_FALSE(preg::KeyExists(preg::Root::LocalMachine, "Software\\A"));
  EXPECT_TRUE(preg::KeyExists(preg::Root::LocalMachine, "Software"));
  // The tree is already gone, so a second deletion reports failure.
  EXPECT_FALSE(RegistryKey::DeleteKeyTree(RegRoot::LocalMachine, "Software\\A"));
}

}  // namespace
