// The terrain's readers of outside data fed damaged copies of the demo's files: cluster files,
// the tile sets' pack indexes and texture lists, and fractal files. Each load returns, loaded or
// refused; the sanitizer build is where an overflow shows.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GridDrawFixture.h"
#include "support/CorruptInput.h"
#include "terrain/GridRay.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::CorruptPlan;
using testsupport::ForEachCorruption;

class CorruptInput : public GridDrawFixture {
 protected:
  void SetUp() override {
    GridDrawFixture::SetUp();
    // The demo's tile set texts and the island's clusters as loose files.
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "the demo archive is missing";
    FileLibrary& lib = theFileLibrary();
    for (const FileLibrary::EntryInfo& e : lib.ListEntries()) {
      const bool text = e.path.find("__") != std::string::npos;
      if (!(text || e.path.compare(0, 17, "data\\isles\\demo\\x") == 0)) continue;
      Bytes bytes;
      ASSERT_TRUE(lib.ReadWholeFile(e.path.c_str(), &bytes));
      std::string host = e.path;
      for (char& c : host)
        if (c == '\\') c = '/';
      dir.WriteFile(host, bytes);
    }
    lib.UnmountAll();
    MakeDirs("data\\maps\\m");
    MakeGrid("data\\maps\\m", "save\\work");
  }
  Bytes Read(const std::string& rel) {
    const std::string s = dir.ReadFile(rel);
    return Bytes(s.begin(), s.end());
  }
};

TEST_F(CorruptInput, ClusterFiles) {
  const Bytes good = Read("data/isles/demo/xcl8081");
  ASSERT_FALSE(good.empty());
  CorruptPlan plan = testsupport::ChunkFilePlan(good);
  plan.randomCopies = 200;
  ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("data/isles/demo/xcl8081", bytes);
    const int rc = grid->load_cluster(0x80, 0x81, "data\\isles\\demo", "xcl8081", -1, false);
    ASSERT_TRUE(rc == 0 || rc == -3) << rc;
    // What was loaded writes back out.
    if (rc == 0) grid->save_cluster(0x80, 0x81);
  });
}

TEST_F(CorruptInput, TileSetTexts) {
  const char* const files[] = {"data/tiles/default/__vorlig_tiles__", "data/tiles/default/__textures__",
                               "data/atiles/default/__vorlig_tiles__", "data/atiles/default/__textures__"};
  for (const char* file : files) {
    const Bytes good = Read(file);
    ASSERT_FALSE(good.empty()) << file;
    // Texts: fewer word overwrites, lines cut and bytes changed matter more.
    CorruptPlan plan;
    plan.randomFields = 24;
    plan.randomCopies = 80;
    ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
      SCOPED_TRACE(std::string(file) + ": " + what);
      dir.WriteFile(file, bytes);
      grid->clear_texture_tables();
      grid->init_pack_table();
      for (const char* name : {"grass", "rock", "shore", "sand", ""}) {
        grid->tile_texture_entry(name);
        grid->atile_texture_entry(name);
      }
    });
    dir.WriteFile(file, good);
  }
}

TEST_F(CorruptInput, FractalFiles) {
  std::ifstream in(testsupport::RunDir() + "/data/fractals/spark_a.frc", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  ASSERT_FALSE(text.empty()) << "the demo's fractal files are missing";
  ForEachCorruption(Bytes(text.begin(), text.end()), CorruptPlan(), [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("f.frc", bytes);
    std::vector<FractalTransform> out;
    const int n = Grid::load_fractal_file("f.frc", &out);
    EXPECT_EQ(size_t(n), out.size());
  });
}

}  // namespace
