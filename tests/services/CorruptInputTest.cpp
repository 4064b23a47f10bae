// The services' readers of outside data fed damaged copies of good files: each load must return
// (loaded or refused), never crash, overflow, hang or allocate without bound; the sanitizer
// build is where an overflow shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "services/ChunkFileReader.h"
#include "services/DefFileParser.h"
#include "services/FileLibrary.h"
#include "services/GameConstants.h"
#include "services/TextDatabase.h"
#include "services/TgaImage.h"
#include "support/CorruptInput.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::CorruptPlan;
using testsupport::ForEachCorruption;

// Gives each test its own program folder and empties the process-wide file library afterwards, so
// nothing mounted in one test is found by the next.
struct CorruptInput : ::testing::Test {
  testsupport::TempProgramDir dir;
  void TearDown() override { theFileLibrary().UnmountAll(); }
};

TEST_F(CorruptInput, Archive) {
  // The third value runs from 0 to 3 so that each way of storing a file is covered. One entry lies
  // in the root folder, and one is 4106 bytes long, ten more than 4096.
  const archivefixture::Archive base = archivefixture::Make({
      {"data", "plain", 0, archivefixture::Mixed(300, 1)},
      {"data\\p", "two", 2, archivefixture::Mixed(4096 + 10, 2)},
      {"data\\p", "three", 3, archivefixture::Mixed(3000, 3)},
      {"", "one", 1, archivefixture::Mixed(500, 4)},
  });
  CorruptPlan plan;
  // Damage is aimed at the places that hold offsets and sizes: everything from the directory to
  // the end, and the first 16 bytes of each stored file. The boundaries mark where these parts
  // start.
  plan.fields = {{base.dirOffset, base.bytes.size()}};
  for (size_t b : base.blobOffsets) {
    plan.boundaries.push_back(b);
    plan.fields.push_back({b, b + 16});
  }
  plan.boundaries.push_back(base.dirOffset);
  plan.boundaries.push_back(base.entriesOffset);
  ForEachCorruption(base.bytes, plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("r.fs", bytes);
    // Each damaged copy gets a library of its own, so state left by one archive cannot affect the
    // next.
    FileLibrary lib;
    const int rc = lib.Mount("r.fs", 0);
    // 1 means mounted; 6 and 7 are the refusals accepted for damaged input, and any other code
    // fails the test.
    ASSERT_TRUE(rc == 1 || rc == 6 || rc == 7) << rc;
    if (rc != 1) return;
    for (const FileLibrary::EntryInfo& e : lib.ListEntries()) {
      Bytes whole;
      // The result is ignored because an archive can mount while a single entry in it is damaged.
      lib.ReadWholeFile(e.path.c_str(), &whole);
      const int h = lib.Open(e.path.c_str());
      if (h == -1) continue;
      uint8_t buf[1000];
      // 999 does not divide 4096, so repeated reads do not line up with blocks of that size, and
      // they stay within the buffer of 1000.
      while (lib.Read(h, buf, 999) > 0) {
      }
      // 2000 lies beyond the 300 and 500 byte files and inside the two longer ones, so both kinds
      // of seek are tried, each followed by a read.
      lib.Seek(h, 2000, 0);
      lib.Read(h, buf, sizeof buf);
      lib.Close(h);
    }
  });
}

TEST_F(CorruptInput, ChunkFile) {
  const Bytes good = testsupport::DemoFile("data\\units\\demo_tank\\tower.msh");
  ASSERT_FALSE(good.empty()) << "the demo archive is missing";
  ForEachCorruption(good, testsupport::ChunkFilePlan(good), [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("c.bin", bytes);
    ChunkFileReader f("c.bin", nullptr);
    if (!f.IsOpen()) {
      // A reader that refused its file must still answer calls, with no entries and type 0.
      EXPECT_EQ(f.NextEntry(nullptr), nullptr);
      EXPECT_EQ(f.GetType(), 0u);
      return;
    }
    for (ChunkEntry* e = f.NextEntry(nullptr); e; e = f.NextEntry(e)) {
      // The buffer is exactly as large as the entry claims, so one byte too many shows in the
      // sanitizer build. Each listed entry must also read in full, which means its size has to be
      // checked against the file before it is handed out.
      Bytes data(e->size);
      EXPECT_EQ(f.ReadEntry(data.data(), e), 0);
    }
  });
}

TEST_F(CorruptInput, TgaImage) {
  const Bytes good = testsupport::DemoFile("data\\objects\\marker\\marker.tga");
  ASSERT_FALSE(good.empty()) << "the demo archive is missing";
  CorruptPlan plan;
  // The TGA header is 18 bytes long; the field range covers it and the two bytes after it, and the
  // boundary marks its end.
  plan.fields = {{0, 20}};
  plan.boundaries = {18};
  ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("p.tga", bytes);
    TgaInfo info;
    TgaImage::QueryFile("p.tga", &info);
    TgaImage img;
    if (img.Load("p.tga") != TgaImage::kOk) {
      // A failed load must leave the image unloaded, with no half-read size or pixels to be found
      // through GetInfo.
      EXPECT_FALSE(img.IsLoaded());
      EXPECT_EQ(img.GetInfo(&info), TgaImage::kNotLoaded);
      return;
    }
    ASSERT_EQ(img.GetInfo(&info), TgaImage::kOk);
    // Every promised pixel byte is there to touch.
    unsigned sum = 0;
    // Reading each byte lets the sanitizer catch a PixelBytes() larger than the buffer. The sum
    // merely gives the reads a use.
    for (size_t i = 0; i < img.PixelBytes(); ++i) sum += img.Pixels()[i];
    (void)sum;
  });
}

// Text readers: random bytes anywhere, cut lines, lost terminators.
struct TextCase {
  const char* file;  // a demo archive file, or a fixture below tests/fixtures
  bool fixture;
};

// Returns the bytes of a demo archive file or of a fixture on disk. A fixture that cannot be
// opened gives an empty result, which the caller asserts against.
Bytes Source(const TextCase& c) {
  if (!c.fixture) return testsupport::DemoFile(c.file);
  std::string text;
  FILE* f = std::fopen(testsupport::FixturePath(c.file).c_str(), "rb");
  if (!f) return {};
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return Bytes(text.begin(), text.end());
}

TEST_F(CorruptInput, DefinitionFiles) {
  const struct {
    TextCase source;
    DefGrammarId grammar;
  } cases[] = {
      {{"defgrammar/menu.def", true}, kDefGrammarMenu},
      {{"defgrammar/scenario_script.def", true}, kDefGrammarScenarioScript},
      {{"defgrammar/saved_object.def", true}, kDefGrammarSavedObject},
  };
  for (const auto& c : cases) {
    const Bytes good = Source(c.source);
    ASSERT_FALSE(good.empty()) << c.source.file;
    CorruptPlan plan;
    plan.randomCopies = 200;
    ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
      SCOPED_TRACE(std::string(c.source.file) + ": " + what);
      dir.WriteFile("d.def", bytes);
      // A new parser for each copy keeps blocks and error text of the previous text out of the
      // check.
      DefFileParser parser;
      parser.Use(c.grammar);
      // A refused text keeps the blocks before its error, as callers expect; it names the error.
      if (parser.Load("d.def") == 0)
        parser.CheckStructure();
      else
        EXPECT_STRNE(parser.GetErrorText(), "");
    });
  }
}

TEST_F(CorruptInput, TextsAndConstants) {
  for (const char* name : {"data\\texts\\game.eng", "data\\texts\\credits.eng"}) {
    const Bytes good = testsupport::DemoFile(name);
    ASSERT_FALSE(good.empty()) << name;
    ForEachCorruption(good, CorruptPlan(), [&](const Bytes& bytes, const std::string& what) {
      SCOPED_TRACE(std::string(name) + ": " + what);
      dir.WriteFile("t.eng", bytes);
      TextDatabase db;
      db.LoadTextFile("t.eng");
      // A damaged file may still yield texts, so each index up to the count is looked up.
      for (int i = 0; i < db.GetCount(); ++i) db.GetTextByIndex(i);
    });
  }
  const Bytes good = testsupport::DemoFile("data\\game\\GameConstants.def");
  ASSERT_FALSE(good.empty());
  CorruptPlan plan;
  plan.randomCopies = 150;
  ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("data/game/GameConstants.def", bytes);
    LoadGameConstants();
  });
  // The loads above wrote damaged values into the process-wide constants, so the defaults are put
  // back for later tests.
  ResetGameConstants();
}

}  // namespace
