// The entry of every test program. The program directory of platform/fs starts as the tests'
// folder of the build tree rather than the working directory, so that what a test writes through
// it without a temporary directory of its own (the render device's cache "cr_cache.bin", logs/,
// registry/) stays in the build tree wherever the program is started from.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "platform/fs/Fs.h"
#include "scenario/SaveGame.h"

namespace {

// An autosave a test started is on the disk before the next test begins.
class SaveWriterWait : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { WaitForSaveWriter(); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new SaveWriterWait);
  std::error_code ec;
  std::filesystem::create_directories(KORV_TEST_WORK_DIR, ec);
  pfs::SetProgramDir(KORV_TEST_WORK_DIR);
  return RUN_ALL_TESTS();
}
