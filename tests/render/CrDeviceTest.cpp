// Device enumeration, the device cache file, the z-buffer choice and opening the device.
#include <cstring>
#include <string>
#include <vector>

#include "CrFakeFixture.h"
#include "platform/d3d7/D3d7Standard.h"
#include "render/CrWindow.h"

using namespace d3d7;
using crtest::CrFake;

namespace {

// Starts the render layer on the fake with prepared cache files, display modes and failures, then
// checks the calls it made, the device list and the return codes. The cache tests run crInit, keep
// the bytes of the file it wrote and run it again on the same or altered bytes. The crSetMode
// tests need crInit and crSelectDevice first, since the mode is opened on the selected device.
// Words are copied out of the file image with memcpy because their offsets need not be aligned.
uint32_t Word(const std::string& s, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

// Keeps the order of the linked list, so the tests check the order as well as the values; a null
// list gives an empty vector.
std::vector<uint32_t> Values(const ModeValue* v) {
  std::vector<uint32_t> out;
  for (; v; v = v->next) out.push_back(v->value);
  return out;
}

int Count(const PixelFormatInfo* p) {
  int n = 0;
  for (; p; p = p->next) ++n;
  return n;
}

using DeviceCache = CrFake;

TEST_F(DeviceCache, FirstStartEnumeratesAndWritesSecondStartReadsIt) {
  // The temporary directory holds no cache yet, so the drivers are enumerated although the call
  // does not force it.
  crInit(crtest::FakeWindow(), false);
  ASSERT_NE(crGetDeviceList(), nullptr);
  EXPECT_EQ(fake.Count("System::EnumerateDrivers"), 1u);
  std::string first = dir.ReadFile("cr_cache.bin");
  ASSERT_GE(first.size(), 8u);
  EXPECT_EQ(Word(first, 0), 0x10000u);
  EXPECT_EQ(Word(first, 4), 1u);
  // Version, count, driver image, identifier, device count, device image, then the z formats.
  size_t dev = 8 + 920 + 1072 + 4;
  // The device count sits at 8 + 920 + 1072 = 2000, so the device image begins at 2004 and its
  // count of z formats at 2004 + 768 = 2772. A change to the size of any of these images moves all
  // that follows it.
  EXPECT_EQ(Word(first, 8 + 920 + 1072), 1u);
  EXPECT_EQ(std::string(first.data() + dev + 256), standard::kDeviceName);
  EXPECT_EQ(Word(first, dev + 768), 4u);

  const DDDeviceInfo* drv = crGetDeviceList();
  EXPECT_EQ(drv->guidPtr, nullptr);
  EXPECT_EQ(std::string(drv->name), standard::kDriverName);
  EXPECT_EQ(Count(drv->devices->zFormats), 4);
  EXPECT_EQ(Count(drv->devices->textureFormats), 5);

  fake.ClearCalls();
  crInit(crtest::FakeWindow(), false);
  EXPECT_EQ(fake.Count("System::EnumerateDrivers"), 0u);
  // Reading the cache still creates one DirectDraw object and asks for its identifier, which is
  // how a changed driver is noticed; the costly device enumeration is skipped.
  EXPECT_EQ(fake.Count("System::CreateDirectDraw"), 1u);
  EXPECT_EQ(fake.Count("DirectDraw::GetDeviceIdentifier"), 1u);
  EXPECT_EQ(fake.Count("Direct3D::EnumDevices"), 0u);
  // The loaded list writes back byte for byte.
  ASSERT_EQ(crWriteDeviceCache("again.bin"), 0);
  EXPECT_EQ(dir.ReadFile("again.bin"), first);
  // Forced enumeration ignores a good cache.
  fake.ClearCalls();
  crInit(crtest::FakeWindow(), true);
  EXPECT_EQ(fake.Count("System::EnumerateDrivers"), 1u);
}

TEST_F(DeviceCache, StaleOrDamagedFilesAreEnumeratedAgainAndRewritten) {
  crInit(crtest::FakeWindow(), false);
  const std::string good = dir.ReadFile("cr_cache.bin");
  std::string newVersion = good;
  // The version is stored with its low byte first, so byte 0 turns 0x10000 into 0x10001.
  newVersion[0] = 1;  // 0x10001
  // The header alone with a count of 0: complete in itself, yet it must not be taken as a valid
  // empty list.
  std::string zeroDrivers = good.substr(0, 8);
  zeroDrivers[4] = 0;
  std::string manyDrivers = good;
  // Byte 5 is the second byte of the driver count at offset 4, so the count now promises far more
  // drivers than the file has bytes for.
  manyDrivers[5] = 0x10;  // 4096 drivers
  struct Case {
    const char* name;
    std::string bytes;
    bool newDriverVersion;
  } cases[] = {
      {"version 0x10001", newVersion, false},
      {"truncated", good.substr(0, good.size() - 5), false},
      {"truncated in the driver", good.substr(0, 300), false},
      {"zero drivers", zeroDrivers, false},
      {"implausible driver count", manyDrivers, false},
      {"other driver version", good, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile("cr_cache.bin", c.bytes);
    // Here the file stays good and the installed driver changes, so the mismatch shows up when the
    // stored identifier is compared with the live one.
    if (c.newDriverVersion) fake.drivers[0].identifier.driverVersion = 2;
    fake.ClearCalls();
    crInit(crtest::FakeWindow(), false);
    EXPECT_EQ(fake.Count("System::EnumerateDrivers"), 1u);
    ASSERT_NE(crGetDeviceList(), nullptr);
    std::string rewritten = dir.ReadFile("cr_cache.bin");
    // The rewritten file has full length again, so a short or damaged file is replaced as a whole
    // and not patched.
    EXPECT_EQ(rewritten.size(), good.size());
    EXPECT_EQ(Word(rewritten, 0), 0x10000u);
    // Puts the driver back, so that in each round just one thing differs from the good state.
    fake.drivers[0].identifier.driverVersion = 1;
  }
}

TEST_F(DeviceCache, ModesMergeDepthsAndRatesAndSkip8And24Bits) {
  fake.displayModes = {{800, 600, 8, 60}, {1024, 768, 16, 60}, {1024, 768, 32, 75},
                       {800, 600, 24, 60}, {640, 480, 16, 60}};
  crInit(crtest::FakeWindow(), true);
  const D3DDeviceInfo* dev = crGetDeviceList()->devices;
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  for (const DisplayModeInfo* m = dev->modes; m; m = m->next) sizes.push_back({m->width, m->height});
  // 800 x 600 vanishes because both of its entries, 8 and 24 bits, are skipped. The two 1024 x 768
  // entries become one mode with two depths and two rates. This check also guarantees that
  // modes->next below exists.
  ASSERT_EQ(sizes, (std::vector<std::pair<uint32_t, uint32_t>>{{640, 480}, {1024, 768}}));
  const DisplayModeInfo* m = dev->modes->next;
  EXPECT_EQ(Values(m->depths), (std::vector<uint32_t>{32, 16}));
  EXPECT_EQ(Values(m->rates), (std::vector<uint32_t>{75, 60}));
}

TEST_F(DeviceCache, DriversWithoutHardwareDevicesDisappear) {
  // A driver left without a hardware device is dropped from the list, so the list is null here and
  // callers must test it before use.
  fake.devices[0].desc.devCaps &= ~devcaps::HwRasterization;
  crInit(crtest::FakeWindow(), true);
  EXPECT_EQ(crGetDeviceList(), nullptr);
}

TEST(CrZFormat, ChoiceTable) {
  // List order as enumeration leaves it.
  PixelFormatInfo f32{standard::ZFormat(32, 0), nullptr};
  // The chain is built from its end, as each entry points to the next: 16/0, then 24/8, then 32/0.
  PixelFormatInfo f24s8{standard::ZFormat(24, 8), &f32};
  PixelFormatInfo f16{standard::ZFormat(16, 0), &f24s8};
  D3DDeviceInfo dev{};
  dev.zFormats = &f16;
  // Without an exact match the choice falls to a shallower format with the same stencil size: 24/0
  // takes 16/0 and not the deeper 32/0, and 32/8 takes 24/8. A request for 8/0 gets null, since
  // every format in the list is deeper.
  struct {
    uint32_t z, s;
    const PixelFormatInfo* want;
  } rows[] = {{24, 8, &f24s8}, {32, 0, &f32}, {24, 0, &f16}, {32, 8, &f24s8}, {8, 0, nullptr}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.z << "/" << r.s);
    EXPECT_EQ(crChooseZFormat(&dev, r.z, r.s), r.want);
  }
  // Later entries win ties.
  PixelFormatInfo twin{standard::ZFormat(16, 0), nullptr};
  f32.next = &twin;
  // Both 16/0 entries describe the same format, so comparing the pointers is what shows which one
  // was picked.
  EXPECT_EQ(crChooseZFormat(&dev, 16, 0), &twin);
}

using SetMode = CrFake;

TEST_F(SetMode, WindowedOpensDeviceAndCentresWindow) {
  ASSERT_EQ(Open(640, 480, 1), 0);
  EXPECT_NE(crGetDevice(), nullptr);
  EXPECT_EQ(crIsWindowed(), 1);
  int w, h;
  crGetScreenSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  int rect[4];
  crGetWindowRect(rect);
  // 640 + 2 x 3 by 480 + 19 + 2 x 3, centred on 1280 x 1005.
  EXPECT_EQ(rect[2] - rect[0], 646);
  EXPECT_EQ(rect[3] - rect[1], 505);
  // Half the desktop less half the window: 1280 / 2 - 646 / 2 = 317 and, with the halves rounded
  // down, 1005 / 2 - 505 / 2 = 250.
  EXPECT_EQ(rect[0], 640 - 323);
  EXPECT_EQ(rect[1], 502 - 252);
  const Call* coop = fake.Last("DirectDraw::SetCooperativeLevel");
  ASSERT_NE(coop, nullptr);
  EXPECT_EQ(coop->args[1], 0x808);
  EXPECT_EQ(fake.Last("Direct3D::CreateDevice")->result, kOk);
  // Lighting and vertex colour off, reaching the device.
  uint32_t v = 1;
  // v starts at 1, so the 0 expected below has to be written by the device.
  crGetDevice()->GetRenderState(rs::Lighting, &v);
  EXPECT_EQ(v, 0u);
}

TEST_F(SetMode, FullScreenOpensFlipChain) {
  ASSERT_EQ(Open(800, 600, 0), 0);
  EXPECT_EQ(crIsWindowed(), 0);
  const Call* mode = fake.Last("DirectDraw::SetDisplayMode");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->args[0], 800);
  EXPECT_EQ(fake.Last("DirectDraw::SetCooperativeLevel")->args[1], 0x811);
}

// Each step of crSetMode has its own code. The first row injects no failure: 8 depth bits match no
// z format, which gives -1. CreateSurface fails with -5 in a window and -11 in full screen, where
// the row arms two failures so that a second attempt fails too.
TEST_F(SetMode, FailureCodes) {
  struct Case {
    const char* method;
    int windowed;
    int zBits;
    int code;
    int failCount;
  } cases[] = {
      {nullptr, 1, 8, -1, 0},
      {"System::CreateDirectDraw", 1, 24, -2, 1},
      {"DirectDraw::QueryDirect3D", 1, 24, -3, 1},
      {"DirectDraw::SetCooperativeLevel", 1, 24, -4, 1},
      {"DirectDraw::CreateSurface", 1, 24, -5, 1},
      {"DirectDraw::CreateClipper", 1, 24, -7, 1},
      {"Clipper::SetWindow", 1, 24, -8, 1},
      {"Surface::SetClipper", 1, 24, -9, 1},
      {"DirectDraw::SetDisplayMode", 0, 24, -10, 1},
      {"DirectDraw::CreateSurface", 0, 24, -11, 2},
      {"Surface::GetAttachedSurface", 0, 24, -12, 1},
      {"Surface::AddAttachedSurface", 1, 24, -15, 1},
      {"Direct3D::CreateDevice", 1, 24, -16, 1},
  };
  crInit(crtest::FakeWindow(), false);
  crSelectDevice(crGetDeviceList(), crGetDeviceList()->devices);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method ? c.method : "no z format");
    if (c.method) fake.FailNext(c.method, kErrGeneric, c.failCount);
    // All rows use the same selected device without another crInit, so a failed call has to undo
    // its own steps for the next one to start cleanly.
    EXPECT_EQ(crSetMode(640, 480, 32, c.zBits, 0, 0, c.windowed), c.code);
    EXPECT_EQ(crGetDevice(), nullptr);
    // Drops a failure that was not used up, which would otherwise hit a later row.
    fake.ClearFailures();
  }
  // A later good call still opens the device.
  EXPECT_EQ(crSetMode(640, 480, 32, 24, 0, 0, 1), 0);
}

TEST_F(SetMode, SinTableAndShutdownReleasesEverything) {
  ASSERT_EQ(Open(), 0);
  EXPECT_FLOAT_EQ(crSinTable[0], 0.0f);
  // A quarter turn is 256 entries, so a full turn is 1024. Pi has no exact float, so the entry for
  // half a turn is close to zero but need not equal it, hence the tolerance below.
  EXPECT_FLOAT_EQ(crSinTable[256], 1.0f);
  EXPECT_NEAR(crSinTable[512], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(crSinTable[768], -1.0f);
  // TearDown shuts down once more after this, so crShutdown must also work with nothing open.
  EXPECT_EQ(crShutdown(), 0);
  EXPECT_EQ(crGetDevice(), nullptr);
  EXPECT_EQ(crGetDeviceList(), nullptr);
  EXPECT_EQ(fake.liveObjects(), 0);
}

}  // namespace
