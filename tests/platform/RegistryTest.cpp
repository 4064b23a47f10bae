/*
 * Checks the registry store through the text files it keeps, one for each root, in a temporary
 * directory made for each test. Changes go to the file as they are made, and setting the directory
 * again drops the cache, so the next read comes from disk. Some tests plant a damaged file or
 * block the write to see what is kept, refused or logged. The log sink and the last write error
 * outlive a test, so the tests that use them reset them at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry/Registry.h"
#include "support/TestSupport.h"

namespace {
const char* kSettings = "Software\\Harwick\\Korvane-TVC-VARiza\\Settings";

struct RegistryFixture : ::testing::Test {
  testsupport::TempProgramDir dir;
  // The directory itself is not created here: the store makes it on its first write, and tests
  // that plant a file create it themselves.
  void SetUp() override { preg::SetRegistryDir(dir.path() + "/registry"); }
  // Runs before the dir member is destroyed, so the store no longer points at the temporary
  // directory when that goes.
  void TearDown() override { preg::SetRegistryDir(""); }
};
}  // namespace

TEST_F(RegistryFixture, ValuesSurviveAReloadAndCompareWithoutCase) {
  using preg::Root;
  ASSERT_TRUE(preg::CreateKey(Root::CurrentUser, kSettings));
  ASSERT_TRUE(preg::SetDword(Root::CurrentUser, kSettings, "RunWindowed", 1));
  // Quotes and backslashes also have a meaning in the file's own syntax, so this value comes back
  // whole only if they are escaped on writing and unescaped on reading.
  ASSERT_TRUE(preg::SetString(Root::CurrentUser, kSettings, "GraphicsMode", "640x480 \"q\" \\ end"));
  // The leading zero byte would cut the value to nothing if it were handled as a C string.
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
  // Creating A\B\C made its parents too, and they are found whatever the case.
  EXPECT_TRUE(preg::KeyExists(Root::LocalMachine, "a\\b"));
  EXPECT_EQ(preg::SubKeys(Root::LocalMachine, "A"), std::vector<std::string>{"B"});
  EXPECT_FALSE(preg::DeleteKey(Root::LocalMachine, "A\\B"));  // has a subkey
  EXPECT_TRUE(preg::DeleteKey(Root::LocalMachine, "A\\B\\C"));
  EXPECT_TRUE(preg::DeleteKey(Root::LocalMachine, "A\\B"));
  // Setting a value does not create its key; CreateKey has to come first.
  EXPECT_FALSE(preg::SetDword(Root::LocalMachine, "A\\B", "x", 1));  // key is gone
}

TEST_F(RegistryFixture, BrokenFileLinesAreSkipped) {
  std::filesystem::create_directories(dir.path() + "/registry");
  // Good lines stand before and after the bad ones: "a" is hexadecimal 0000000a, so 10, and "d"
  // must still be read after the stray word, the open quote and the hex bytes that are no digits.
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

namespace {
using preg::Root;
std::string g_registryLines;
// Pieces are appended as they come, so comparing the whole string also catches a line too many.
void RegistryLines(const char* line) { g_registryLines += line; }

// Reads in binary so that the bytes compare exactly; a file that cannot be opened gives an empty
// string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

// A file that cannot be read whole is kept beside the new one, with a line, before it is overwritten;
// a clean file never is.
TEST_F(RegistryFixture, AnUnreadableFileIsKeptAsBad) {
  const std::string reg = dir.path() + "/registry/HKCU.reg";
  std::filesystem::create_directories(dir.path() + "/registry");
  // The literal is split after 7f because a hex escape takes in every hex digit that follows, and
  // E is one. The length 48 is the 47 characters written plus the closing zero byte, which
  // therefore goes into the file as well.
  const std::string garbage = std::string("\x7f" "ELF\x01\x01 not a registry\n[K]\n\"a\"=dword:00000001\n\xff\xfe", 48);
  std::ofstream(reg, std::ios::binary) << garbage;
  preg::SetRegistryDir(dir.path() + "/registry");
  g_registryLines.clear();
  preg::SetLogSink(RegistryLines);
  uint32_t d = 0;
  EXPECT_TRUE(preg::GetDword(Root::CurrentUser, "K", "a", &d));  // what could be read is kept
  EXPECT_FALSE(std::filesystem::exists(reg + ".bad"));            // reading alone changes nothing
  // The first change rewrites the file, so this is when the damaged one is set aside; the new file
  // holds the value rescued from it, "a", beside the new "b".
  EXPECT_TRUE(preg::SetDword(Root::CurrentUser, "K", "b", 2));
  EXPECT_EQ(FileText(reg + ".bad"), garbage);
  EXPECT_NE(FileText(reg).find("\"b\"=dword:00000002"), std::string::npos);
  EXPECT_NE(FileText(reg).find("\"a\"=dword:00000001"), std::string::npos);
  EXPECT_EQ(g_registryLines, "Registry: " + reg + " could not be read whole; it is kept as " + reg + ".bad\n");
  // The rewritten file is clean: the kept copy stays as it is.
  std::filesystem::remove(reg + ".bad");
  EXPECT_TRUE(preg::SetDword(Root::CurrentUser, "K", "c", 3));
  // This root had no file at all, and a missing file does not count as a damaged one.
  EXPECT_TRUE(preg::CreateKey(Root::LocalMachine, "K"));
  EXPECT_FALSE(std::filesystem::exists(reg + ".bad"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/registry/HKLM.reg.bad"));
  preg::SetLogSink(nullptr);
}

// A change that cannot be stored (a full disk) fails, names the file and the reason, leaves the file as
// it was, and is not kept in memory either.
TEST_F(RegistryFixture, AChangeThatCannotBeStoredFailsAndIsForgotten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_TRUE(preg::CreateKey(Root::CurrentUser, "K"));
  ASSERT_TRUE(preg::SetDword(Root::CurrentUser, "K", "a", 1));
  const std::string reg = dir.path() + "/registry/HKCU.reg";
  const std::string before = FileText(reg);
  // The store writes to a .tmp file beside the real one. This link sends that write to a device
  // that always reports a full disk, so the real file is never touched.
  ASSERT_EQ(::symlink("/dev/full", (reg + ".tmp").c_str()), 0);
  g_registryLines.clear();
  preg::SetLogSink(RegistryLines);
  preg::ClearLastWriteError();
  EXPECT_FALSE(preg::SetDword(Root::CurrentUser, "K", "a", 2));
  EXPECT_EQ(preg::LastWriteError(), reg + ": No space left on device");
  EXPECT_EQ(g_registryLines, "Registry: cannot write " + reg + ": No space left on device\n");
  EXPECT_EQ(FileText(reg), before);
  uint32_t d = 0;
  // Memory must agree with the disk: the refused 2 is rolled back to the stored 1.
  EXPECT_TRUE(preg::GetDword(Root::CurrentUser, "K", "a", &d));
  EXPECT_EQ(d, 1u);
  // Without a new link the next write would go to an ordinary file and succeed.
  ASSERT_EQ(::symlink("/dev/full", (reg + ".tmp").c_str()), 0);  // the failed write took it away
  EXPECT_FALSE(preg::CreateKey(Root::CurrentUser, "K\\New"));
  EXPECT_FALSE(preg::KeyExists(Root::CurrentUser, "K\\New"));
  preg::SetLogSink(nullptr);
  preg::ClearLastWriteError();
}
