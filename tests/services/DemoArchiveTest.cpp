/*
 * Checks the packed archive from end to end: it is mounted from the run directory into the shared
 * file library, and the constants and one language's texts are then loaded through that library.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"
#include "services/GameConstants.h"
#include "services/TextDatabase.h"
#include "support/TestSupport.h"

// The demo archive that `make build` packs: constants and texts come back through the library.
TEST(DemoArchive, ConstantsAndTextsLoadFromSystemFs) {
  std::string oldDir = pfs::ProgramDir();
  pfs::SetProgramDir(testsupport::RunDir());
  FileLibrary& lib = theFileLibrary();
  lib.UnmountAll();
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1) << "run `make build` first: it packs " << testsupport::RunDir() << "/data/system.fs";
  EXPECT_TRUE(lib.IsArchived("data\\game\\GameConstants.def"));
  EXPECT_TRUE(lib.IsArchived("DATA\\TEXTS\\game.eng"));

  ResetGameConstants();
  // A value the file does not hold, so the 8 below comes from the load and not from the reset.
  Windmill_MaxSpeed = -1;
  LoadGameConstants();
  EXPECT_EQ(Windmill_MaxSpeed, 8);

  ASSERT_GT(LoadLanguageTexts(0), 0);
  EXPECT_STREQ(theTextDatabase().GetText("war_unitkilled"), "{FF4040}Unit destroyed!{}");  // .xxx wins
  EXPECT_STREQ(theTextDatabase().GetText("i_ld_world"), "Loading world...");
  lib.UnmountAll();
  pfs::SetProgramDir(oldDir);
}
