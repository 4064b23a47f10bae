/*
 * Loads definition files by path from a temporary program folder and checks each return code with
 * the tree or error text it leaves: 0 for parsed, -1 for missing, -2 for too large.
 */
#include <gtest/gtest.h>

#include "services/DefFileParser.h"
#include "support/TestSupport.h"

TEST(DefFileParserLoad, ReadsThroughTheFileLibrary) {
  testsupport::TempProgramDir dir;
  dir.WriteFile("data/weapons/gun/def", "weapon \"gun\"\r\n{\r\n  shot_sound \"bang\";\r\n}\r\n");
  dir.WriteFile("data/empty.def", "");
  DefFileParser p;
  p.UseWeaponGrammar();
  ASSERT_EQ(p.Load("data\\weapons\\gun\\def"), 0) << p.GetErrorText();
  ASSERT_EQ(p.GetBlockCount(), 1);
  EXPECT_STREQ(p.GetBlock(0)->GetItem(0)->Param(0)->Text(), "bang");
  EXPECT_EQ(p.CheckStructure(), 0);

  EXPECT_EQ(p.Load("data\\empty.def"), 0);
  // An empty file is a success with no blocks, and the "gun" block of the earlier load is gone.
  EXPECT_EQ(p.GetBlockCount(), 0);

  EXPECT_EQ(p.Load("data\\weapons\\none\\def"), -1);
  EXPECT_STREQ(p.GetErrorText(), "File doesn't exist: data\\weapons\\none\\def");
  EXPECT_EQ(p.GetBlockCount(), 0);

  // Every byte could become a token: a file past the bound is refused before it is read.
  dir.WriteFile("data/huge.def", std::string(DefFileParser::kMaxFileSize + 1, ';'));
  EXPECT_EQ(p.Load("data\\huge.def"), -2);
  EXPECT_STREQ(p.GetErrorText(), "File too large: data\\huge.def");
}
