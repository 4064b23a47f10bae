#pragma once
// A grid fixture with the render layer on the recording fake, tile sets written into the
// temporary program directory, and pack textures created on the fake.
#include <memory>
#include <string>

#include "platform/d3d7/RecordingSystem.h"
#include "render/CrTexture.h"
#include "render/cr.h"
#include "support/DemoDevice.h"
#include "tests/terrain/GridFixture.h"

class GridDrawFixture : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    use = std::make_unique<d3d7::ScopedSystem>(&fake);
    ASSERT_GE(testsupport::StartDevice(640, 480, reinterpret_cast<d3d7::WindowHandle>(0x1234)), 0);
    SetGridTextureLoader(&MakeTexture);
  }
  void TearDown() override {
    GridFixture::TearDown();
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
    use.reset();
  }
  static int MakeTexture(const char*, const char*, int group) {
    return crTCreate(8, 8, 32, static_cast<uint32_t>(group), CR_TKIND_RGBA, 0, 0, -1);
  }
  // Writes a text file at a game path, making its directories.
  static void WriteText(const std::string& path, const std::string& text) {
    MakeDirs(path.substr(0, path.rfind('\\')));
    ASSERT_TRUE(pfs::WriteFileAtomic(path.c_str(), text.data(), text.size())) << path;
  }
  // Tile packs "pa" (2 x 2: grass, sand, rock, mud) and "pb" (whole: road); atile pack "pc"
  // (whole: shore).
  static void WriteDemoPacks() {
    WriteText("data\\tiles\\default\\__vorlig_tiles__",
              "[pa]\r\n2x2;64x64\r\n0 ff00ff00\r\ngrass\r\n1\r\nsand\r\n2\r\nrock\r\n6\r\nmud\r\n"
              "[pb]\r\n1x1;128x128\r\n0 ff808080\r\nroad\r\n");
    WriteText("data\\atiles\\default\\__vorlig_tiles__", "[pc]\n1x1;64x64\n0 80ffffff\nshore\n");
  }

  d3d7::RecordingSystem fake;
  std::unique_ptr<d3d7::ScopedSystem> use;
};
