// The render layer's readers of outside data fed damaged copies of good files (the demo's, or
// ones the project's writers make): meshes, animations, fonts, textures, the image library, FXT1
// textures and the device cache. Each load returns, loaded or refused; the sanitizer build is
// where an overflow shows.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CrFakeFixture.h"
#include "render/CharCache.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/CrDevice.h"
#include "render/CrFont.h"
#include "render/CrTextureCache.h"
#include "render/FxtFile.h"
#include "render/ImageFile.h"
#include "render/LensFlares.h"
#include "render/Particle.h"
#include "render/ParticleEmitter.h"
#include "services/FileLibrary.h"
#include "services/LogCapture.h"
#include "services/TgaImage.h"
#include "support/CorruptInput.h"
#include "support/DemoDevice.h"
#include "support/ImageSamples.h"
#include "support/NodeEmitters.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::CorruptPlan;
using testsupport::ForEachCorruption;

// Each test takes the bytes of a good file, copied out of the demo archive or generated, and hands
// them with a CorruptPlan to ForEachCorruption, which calls the test's lambda once per damaged
// copy with a text naming the damage. The lambda puts the copy where a loader will read it, loads
// it, and walks what was loaded. A refusal is an accepted result, so the checks mostly cover what
// a successful load promises, such as indexes in range. Loaders keep state between calls, so each
// pass releases what it loaded before the next copy is written.
struct CorruptInput : crtest::CrFake {
  void SetUp() override { OpenWithBuffer(); }
  // The base teardown comes last, so fonts, animations, meshes and textures are released while the
  // rest of the fixture still stands. These stores are global and would otherwise carry over into
  // the next test.
  void TearDown() override {
    crFontFreeAll();
    ConstAnim::release(0);
    ConstMesh::release(0);
    ConstMesh::release(1);
    crTFreeAll();
    theFileLibrary().UnmountAll();
    CrFake::TearDown();
  }
  // Copies the demo archive's files below a game directory as loose files; false when the
  // archive is missing. Nothing stays mounted.
  bool CopyDemoDir(const std::string& gameDir) {
    if (!testsupport::MountDemoArchive()) return false;
    FileLibrary& lib = theFileLibrary();
    int copied = 0;
    for (const FileLibrary::EntryInfo& e : lib.ListEntries()) {
      if (e.path.compare(0, gameDir.size() + 1, gameDir + "\\") != 0) continue;
      Bytes bytes;
      // An entry that cannot be read is passed over and not counted.
      if (!lib.ReadWholeFile(e.path.c_str(), &bytes)) continue;
      std::string host = e.path;
      // Archive paths use backslashes, while the tests read the loose copies back with forward
      // slashes.
      for (char& c : host)
        if (c == '\\') c = '/';
      dir.WriteFile(host, bytes);
      ++copied;
    }
    // With the archive unmounted, a file that a test overwrites under its own name is read from
    // the loose copy on disk.
    lib.UnmountAll();
    // A mounted archive with nothing below gameDir also gives false, so the caller's ASSERT stops
    // before it damages an empty file.
    return copied > 0;
  }
  static Bytes Read(const testsupport::TempProgramDir& d, const std::string& rel) {
    const std::string s = d.ReadFile(rel);
    return Bytes(s.begin(), s.end());
  }
};

TEST_F(CorruptInput, Meshes) {
  ASSERT_TRUE(CopyDemoDir("data\\units\\demo_tank")) << "the demo archive is missing";
  const Bytes good = Read(dir, "data/units/demo_tank/hull.msh");
  ForEachCorruption(good, testsupport::ChunkFilePlan(good), [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    // The copy gets a name of its own, so hull.msh stays whole on disk.
    dir.WriteFile("data/units/demo_tank/broken.msh", bytes);
    ConstMesh mesh("data\\units\\demo_tank", "broken.msh", false);
    // Only a mesh that reports itself loaded has to keep the promises checked below.
    if (!mesh.is_loaded()) return;
    for (int t = 0; t < mesh.triangle_count(); ++t) {
      // A triangle corner must index an existing vertex. ASSERT returns from the lambda only, so
      // the remaining copies are still tried after a failure.
      for (int c = 0; c < 3; ++c) ASSERT_LT(mesh.tri_index(t, c), uint32_t(mesh.vertex_count()));
      EXPECT_LT(mesh.tri_group(t), mesh.group_count());
    }
  });
}

TEST_F(CorruptInput, Animations) {
  ASSERT_TRUE(CopyDemoDir("data\\units\\demo_tank")) << "the demo archive is missing";
  const Bytes good = Read(dir, "data/units/demo_tank/demo_tank.ani");
  CorruptPlan plan = testsupport::ChunkFilePlan(good);
  plan.randomCopies = 200;
  ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("data/units/demo_tank/broken.ani", bytes);
    {
      // The inner block ends the animation's life before ConstMesh::release below, so the meshes
      // are released when no animation is left to use them.
      ConstAnim anim("data\\units\\demo_tank", "broken.ani", false);
      if (!anim.is_loaded()) {
        // A refused animation must report no nodes, so that a caller looping over node_count does
        // nothing.
        EXPECT_EQ(anim.node_count(), 0);
      } else {
        // A damaged frame count can be huge. The cap of 64 keeps the matrix loop short, and a
        // count of zero or less skips it.
        const int frames = std::min(anim.frame_count(), 64);
        for (int i = 0; i < anim.node_count(); ++i) {
          // The results are dropped on purpose: these calls only have to stay inside the loaded
          // data for every node, axis and frame.
          anim.node_object(i);
          anim.is_mirrored(i);
          for (int a = 0; a < 3; ++a) anim.rest_axis(i, a);
          for (int f = 0; f < frames; ++f) anim.node_matrix(i, f);
        }
        Vec3 at;
        for (int i = 0; i < anim.node_count(); ++i) anim.node_position(&at, nullptr, i, 0, nullptr);
      }
    }
    ConstMesh::release(0);
  });
}

// Emitter nodes are the particle definitions: a damaged one loads with its animation and then
// runs for a few seconds of emission.
TEST_F(CorruptInput, EmitterNodes) {
  ASSERT_TRUE(CopyDemoDir("data\\units\\demo_tank")) << "the demo archive is missing";
  const Bytes good = Read(dir, "data/units/demo_tank/fire_engine.msh");
  CorruptPlan plan = testsupport::ChunkFilePlan(good);
  plan.randomCopies = 120;
  ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    // The damaged copy takes the good file's name, because the undamaged demo_tank.ani is what
    // leads the loader to this node.
    dir.WriteFile("data/units/demo_tank/fire_engine.msh", bytes);
    {
      ConstAnim anim("data\\units\\demo_tank", "demo_tank.ani", false);
      testsupport::RunNodeEmitters(anim);
    }
    // The same file name is rewritten on each pass, so a mesh kept from the last copy must not
    // stand in for the next one.
    ConstMesh::release(0);
  });
}

// Two damaged copies of the demo factory's smoke: a key time that is not a number is refused when
// the emitter is created; an alpha key of -5.8e25 is a number, and its particles stay transparent.
TEST_F(CorruptInput, EmitterKeysBeyondNumbers) {
  ASSERT_TRUE(CopyDemoDir("data\\buildings\\demo_factory")) << "the demo archive is missing";
  const Bytes good = Read(dir, "data/buildings/demo_factory/smoke_chimney.msh");
  // Each row overwrites four bytes at the offset with the value. A null refusal means the emitter
  // must be created. The last row puts 0.25 at the same offset as the row before it, which shows
  // that the value is refused and not the edit itself.
  const struct { size_t offset; float value; const char* refusal; } cases[] = {
      {412, std::nanf(""), "is not a finite number, emitter refused"},
      {392, -5.8e25f, "out of range, emitter refused"},
      {392, 0.25f, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    Bytes bytes = good;
    ASSERT_GE(bytes.size(), c.offset + 4);
    // The bytes are copied because the offset in the byte vector need not suit a float's
    // alignment.
    std::memcpy(&bytes[c.offset], &c.value, 4);
    dir.WriteFile("data/buildings/demo_factory/smoke_chimney.msh", bytes);
    // A capture made afresh for each row keeps the message counts below to that row.
    LogCapture log;
    {
      ConstAnim anim("data\\buildings\\demo_factory", "demo_factory.ani", false);
      ASSERT_TRUE(anim.is_loaded());
      // Zero stands for no emitter. If several nodes other than smoke_chimney emit, others keeps
      // the id of the last one.
      int smoke = 0, others = 0;
      for (int i = 0; i < anim.node_count(); ++i) {
        const EmitterNodeRecord* node = anim.node_emitter(i);
        if (!node) continue;
        const int id = CreateNodeEmitter(0.0f, node);
        if (id > 0) MoveParticleEmitter(id, 1.0f, 2.0f, 3.0f);
        (std::strcmp(anim.node_name(i), "smoke_chimney") == 0 ? smoke : others) = id;
      }
      const bool made = c.refusal == nullptr;
      EXPECT_EQ(smoke > 0, made);
      EXPECT_GT(others, 0);  // the forge's sparks are whole
      // Exactly one refusal in the whole log means that the damaged node alone was turned down.
      EXPECT_EQ(log.Count("emitter refused"), made ? 0 : 1) << log.Text();
      if (!made) {
        EXPECT_EQ(log.Count(c.refusal), 1) << log.Text();
      }
      const ParticleEmitter* smokeEmitter = FindParticleEmitter(smoke);
      int smokeSeen = 0;
      // The steps run from 0.1 to 7.6, sixteen in all. A particle is counted again at each step it
      // lives through, so the total is only compared with zero.
      for (float t = 0.1f; t <= 8.0f; t += 0.5f) {
        UpdateParticles(t);
        for (Particle* p = GetParticleList(); p; p = p->next) {
          if (p->emitter != smokeEmitter) continue;
          ++smokeSeen;
        }
      }
      EXPECT_EQ(smokeSeen > 0, made);
      // The emitters go while the animation whose node records they were created from still
      // exists.
      DestroyAllParticleEmitters();
    }
    ConstMesh::release(0);
  }
}

// Glyphs load on first use, a disk read per row: every eighth one is asked for, and each whose
// metrics record differs from the good file's.
void LoadFont(const std::string& what, const Bytes& good, const Bytes& inf) {
  SCOPED_TRACE(what);
  // Creation is expected to succeed whatever the damage, so the glyph reads below are what meets
  // it.
  ASSERT_EQ(crFontCreate(3, "data\\layout\\fonts", "broken", 2, 256), 0);
  CharCache* font = crFontGet(3);
  ASSERT_NE(font, nullptr);
  for (int i = 0; i < font->glyph_count(); ++i) {
    // The metrics hold five bytes and then four per glyph, so the record of glyph 10 starts at
    // byte 45.
    const size_t at = 5 + size_t(i) * 4;
    // The two size tests come first because they guard the memcmp. With a file cut to 43 bytes,
    // glyph 9 at 41 would need bytes up to 45 and counts as changed.
    const bool changed = at + 4 > good.size() || at + 4 > inf.size() || std::memcmp(&good[at], &inf[at], 4) != 0;
    if (i % 8 != 0 && i + 1 != font->glyph_count() && !changed) continue;
    TextureSlot page;
    float l, r, t, b;
    font->get_glyph(font->first_code() + i, &page, &l, &r, &t, &b);
  }
  // Slot 3 must be empty again before the next copy, or its files would not be read afresh.
  crFontFreeAll();
}

TEST_F(CorruptInput, FontMetrics) {
  ASSERT_TRUE(CopyDemoDir("data\\layout\\fonts")) << "the demo archive is missing";
  const Bytes inf = Read(dir, "data/layout/fonts/normal.inf");
  // The font named broken pairs a good image with the damaged metrics.
  dir.WriteFile("data/layout/fonts/broken.tga", Read(dir, "data/layout/fonts/normal.tga"));
  CorruptPlan plan;
  // This range covers the five leading bytes and the first four glyph records, which end at 5 + 4
  // * 4 = 21.
  plan.fields = {{0, 24}};
  plan.randomCopies = 100;
  ForEachCorruption(inf, plan, [&](const Bytes& bytes, const std::string& what) {
    dir.WriteFile("data/layout/fonts/broken.inf", bytes);
    LoadFont(what, inf, bytes);
  });
}

TEST_F(CorruptInput, FontImages) {
  ASSERT_TRUE(CopyDemoDir("data\\layout\\fonts")) << "the demo archive is missing";
  const Bytes tga = Read(dir, "data/layout/fonts/normal.tga"), inf = Read(dir, "data/layout/fonts/normal.inf");
  dir.WriteFile("data/layout/fonts/broken.inf", inf);
  // Behind its header the image is plain data that glyph reads seek into.
  CorruptPlan plan;
  plan.fields = {{0, 20}};
  // A TGA header is 18 bytes long, so this boundary is where the pixel data or an image id begins.
  plan.boundaries = {18};
  plan.randomBelow = 18;
  plan.randomFields = 8;
  plan.randomCopies = 40;
  ForEachCorruption(tga, plan, [&](const Bytes& bytes, const std::string& what) {
    dir.WriteFile("data/layout/fonts/broken.tga", bytes);
    // Passing the same metrics twice leaves no record changed, so only every eighth glyph and the
    // last one are read from the damaged image.
    LoadFont(what, inf, inf);
  });
}

TEST_F(CorruptInput, Textures) {
  CorruptPlan plan;
  plan.fields = {{0, 20}};
  plan.boundaries = {18};
  plan.randomCopies = 100;
  const struct {
    int bits, width, height;
  } pictures[] = {{8, 16, 8}, {24, 8, 8}, {32, 8, 48}};
  for (const auto& p : pictures) {
    const Bytes good = testsupport::SampleTga(p.bits, p.width, p.height);
    ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
      SCOPED_TRACE(std::to_string(p.bits) + " bits: " + what);
      dir.WriteFile("data/t/b.tga", bytes);
      // One file goes through four loads, and all four textures exist together before the loop
      // frees the first. A negative slot is a refusal and leaves nothing to free.
      for (TextureSlot s : {crTCreateTga("data\\t\\b.tga", 1, -1), crTCreateEnv("data\\t\\b.tga", 1, -1),
                            crTCreateBumpmap("data\\t", "b", 1, 0, 2.0f, -1),
                            crTCreateBumpmap("data\\t", "b", 1, 1, 2.0f, -1)})
        if (s >= 0) crTFree(s);
    });
  }
}

TEST_F(CorruptInput, FxtTextures) {
  std::vector<uint32_t> argb(32 * 16);
  // Two texels in three are opaque and every third keeps the alpha of the product: texel 1 is
  // 0xFF030507, texel 3 is 0x03090F15.
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = uint32_t(i * 0x01030507u) | (i % 3 ? 0xFF000000u : 0);
  Bytes good;
  Fxt1EncodeCxet(32, 16, argb.data(), &good);
  CorruptPlan plan;
  plan.fields = {{0, 16 + 64}};
  plan.boundaries = {16};
  ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    uint32_t w = 0, h = 0;
    int kind = 0;
    std::vector<uint32_t> pixels;
    // A decode that succeeds must fill exactly width times height pixels, multiplied as size_t so
    // that large damaged sizes do not wrap at 32 bits. One that fails must leave the vector empty.
    if (Fxt1DecodeCxet(bytes.data(), bytes.size(), &w, &h, &pixels, &kind) == 0)
      EXPECT_EQ(pixels.size(), size_t(w) * h);
    else
      EXPECT_TRUE(pixels.empty());
    if (FxtImage* image = FxtImage::parse(bytes.data(), bytes.size())) {
      // An FXT1 block covers 8 by 4 texels, hence 32 entries and the loop steps of 4 and 8.
      uint32_t texels[32];
      // The limit of 64 holds a damaged size to at most 16 * 8 = 128 blocks.
      for (uint32_t y = 0; y < std::min<uint32_t>(image->height, 64); y += 4)
        for (uint32_t x = 0; x < std::min<uint32_t>(image->width, 64); x += 8)
          FxtImage::decode_block_at(image, x, y, texels);
      FxtImage::free(image);
    }
  });
  // The texture loader's path from a disk file.
  plan.randomCopies = 60;
  ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("b.fxt", bytes);
    const TextureSlot s = crTCreateFxt("b.fxt", 1, -1);
    if (s >= 0) crTFree(s);
  });
}

TEST_F(CorruptInput, ImageLibrary) {
  for (int type : {kImageSbi, kImagePpm, kImage3df, kImageRgt, kImageTga, kImageSrle}) {
    const Bytes good = testsupport::SampleImage(type);
    {
      ImageInfo info;
      ImageStream in(good.data(), good.size());
      // The undamaged sample must read completely first, or the damaged copies would prove
      // nothing. ImageReadData works from the info that ImageReadInfo filled in, so the order
      // matters.
      ASSERT_TRUE(ImageReadInfo(&in, &info) && ImageReadData(&in, &info)) << type << ImageLastError();
    }
    CorruptPlan plan;
    plan.fields = {{0, 64}};
    plan.randomCopies = 150;
    ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
      SCOPED_TRACE(std::to_string(type) + ": " + what);
      ImageInfo info;
      ImageStream in(bytes.data(), bytes.size());
      if (ImageReadInfo(&in, &info)) ImageReadData(&in, &info);
    });
  }
}

TEST_F(CorruptInput, DeviceCache) {
  const std::string s = dir.ReadFile("cr_cache.bin");
  const Bytes good(s.begin(), s.end());
  ASSERT_GT(good.size(), 8u);
  CorruptPlan plan;
  // The second range is the 16 bytes on each side of offset 2000, from 1984 up to 2016.
  plan.fields = {{0, 16}, {8 + 920 + 1072 - 16, 8 + 920 + 1072 + 16}};
  plan.randomCopies = 150;
  ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("broken.bin", bytes);
    // A refused cache must leave no device list behind, not even a partly built one.
    if (crReadDeviceCache("broken.bin") != 0) {
      EXPECT_EQ(crGetDeviceList(), nullptr);
    }
  });
}

TEST_F(CorruptInput, LensFlareDefinition) {
  ASSERT_TRUE(CopyDemoDir("data\\textures\\lensflare")) << "the demo archive is missing";
  const Bytes good = Read(dir, "data/textures/lensflare/def");
  ForEachCorruption(good, CorruptPlan(), [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    // LoadLensFlares takes no path, so the damaged copy has to replace the real file.
    dir.WriteFile("data/textures/lensflare/def", bytes);
    LoadLensFlares();
    // The count is asserted before it is used as the limit for indexing the table.
    ASSERT_LE(GetLensFlareCount(), kLensFlareMax);
    for (int i = 0; i < GetLensFlareCount(); ++i) EXPECT_LE(GetLensFlareTable()[i].texture, 4);
  });
}

}  // namespace
