// The exit slideshow on headless OpenGL over pictures written here: the order of the pictures and
// presses, the stretch over the whole screen in colour and grey, and files that are skipped (not a
// JPEG, a header larger than the caps) without anything allocated for them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/jpeg/JpegDib.h"
#include "render/CrDevice.h"
#include "screens/ExitSlideshow.h"
#include "screens/GameInput.h"
#include "screens/GameView.h"
#include "screens/MainMenu.h"
#include "screens/MenuCallbacks.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

using namespace d3d7;

namespace {

// Left half one colour, right half another; grey pictures take the red channel.
std::vector<uint8_t> Halves(int w, int h, uint32_t left, uint32_t right, bool grey) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> px(size_t(w) * h * (grey ? 1 : 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = x < w / 2 ? left : right;
      if (grey) {
        px[size_t(y) * w + x] = uint8_t(c >> 16);
      } else {
        uint8_t* p = &px[(size_t(y) * w + x) * 3];
        p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
      }
    }
  EXPECT_TRUE(pjpeg::WriteJpeg(px.data(), w, h, grey ? 1 : 3, 95, 0, 1, 1, &bytes));
  return bytes;
}

class ExitSlideshow : public ::testing::Test {
 protected:
  void SetUp() override {
    GlInfo info;
    if (!QueryGlInfo(GlMode::Headless, &info)) GTEST_SKIP() << "no headless OpenGL context";
    use_ = std::make_unique<ScopedSystem>(GlSystem(GlMode::Headless));
    ASSERT_EQ(crInit(nullptr, false), 0);
    DDDeviceInfo* drv = crGetDeviceList();
    ASSERT_TRUE(drv && drv->devices);
    crSelectDevice(drv, drv->devices);
    ASSERT_EQ(crSetMode(kW, kH, 32, 24, 8, 0, 0), 0);
    pjpeg::SetLogSink([](const char*) {});
    ResetExitSlideshow();
    theGameView().quit = false;
    theGameState = GS_MainMenu;
  }
  void TearDown() override {
    ResetExitSlideshow();
    pjpeg::SetLogSink(nullptr);
    theGameView().quit = false;
    theGameState = GS_MainMenu;
    if (use_) crShutdown();
    use_.reset();
  }
  // What the last present showed: the back buffer, which the depth-only frames leave as it was.
  std::vector<uint32_t> Shown() { return testsupport::ReadBackBuffer(kW, kH); }
  static bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
      if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 24) return false;
    return true;
  }
  // The left and right edges of the screen show the picture's two halves: it covers the screen.
  void ExpectShown(uint32_t left, uint32_t right, const char* png = nullptr) {
    const std::vector<uint32_t> s = Shown();
    for (int y : {2, kH / 2, kH - 3}) {
      EXPECT_TRUE(Near(s[size_t(y) * kW + 2], left)) << std::hex << s[size_t(y) * kW + 2] << " at y " << std::dec << y;
      EXPECT_TRUE(Near(s[size_t(y) * kW + kW - 3], right)) << std::hex << s[size_t(y) * kW + kW - 3];
    }
    if (png) testsupport::WritePng(testsupport::TestOutputDir("screens") + "/" + png, kW, kH, s.data());
  }

  static constexpr int kW = 800, kH = 600;
  std::unique_ptr<ScopedSystem> use_;
  testsupport::TempProgramDir dir_;
};

TEST_F(ExitSlideshow, NoPictureEndsAfterTheBlackFrame) {
  dir_.WriteFile("data/slideshow/readme.txt", std::string("not a picture"));
  EXPECT_FALSE(StartExitSlideshow());
  EXPECT_EQ(theGameState, GS_ExitSlideshow);
  EXPECT_TRUE(theGameView().quit);
  ExpectShown(0, 0);
  // Without a folder at all, too.
  ResetExitSlideshow();
  EXPECT_FALSE(ShowNextSlide());
}

TEST_F(ExitSlideshow, ThreePicturesFirstAtOnceThenOnePerPressAndTheThirdPressEnds) {
  // Smaller, larger and grey: each stretched over the whole 800 x 600 screen.
  dir_.WriteFile("data/slideshow/01.jpg", Halves(320, 240, 0xFF0000, 0x0000FF, false));
  dir_.WriteFile("data/slideshow/02.jpg", Halves(1024, 768, 0x00FF00, 0xFFFF00, false));
  dir_.WriteFile("data/slideshow/03.jpg", Halves(200, 100, 0x282828, 0xDCDCDC, true));
  dir_.WriteFile("data/slideshow/.hidden.jpg", Halves(16, 16, 0xFFFFFF, 0xFFFFFF, false));
  ASSERT_TRUE(StartExitSlideshow());
  ExpectShown(0xFF0000, 0x0000FF, "slideshow_stretched.png");
  HandleGameKey(57, 1);  // a key press
  EXPECT_FALSE(theGameView().quit);
  ExpectShown(0x00FF00, 0xFFFF00);
  HandleGameKey(57, 0);  // releases do nothing
  HandleGameMouseButton(0, 1);
  EXPECT_FALSE(theGameView().quit);
  ExpectShown(0x282828, 0xDCDCDC);
  HandleGameMouseButton(0, 0);
  EXPECT_FALSE(theGameView().quit);
  HandleGameKey(1, 1);
  EXPECT_TRUE(theGameView().quit);
}

// A JPEG whose frame header claims width x height.
std::vector<uint8_t> WithSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
      jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
      return jpeg;
    }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

TEST_F(ExitSlideshow, SkipsWhatIsNotAPictureAndRefusesOversizedHeadersBeforeAllocating) {
  const std::vector<uint8_t> good = Halves(64, 32, 0xFF0000, 0x0000FF, false);
  std::vector<uint8_t> corrupt(good.begin(), good.begin() + long(good.size() / 2));
  corrupt.resize(good.size(), 0x55);
  dir_.WriteFile("data/slideshow/01.jpg", good);
  dir_.WriteFile("data/slideshow/02.jpg", std::string("GIF89a, not a JPEG at all"));
  dir_.WriteFile("data/slideshow/03.jpg", WithSize(good, 20000, 8));      // wider than 16384
  dir_.WriteFile("data/slideshow/04.jpg", WithSize(good, 16384, 16385));  // taller than 16384
  dir_.WriteFile("data/slideshow/05.jpg", corrupt);
  ASSERT_TRUE(StartExitSlideshow());
  ExpectShown(0xFF0000, 0x0000FF);
  const uint64_t first = LastSlidePictureAllocation();
  EXPECT_EQ(first, uint64_t(64 * 3) * 32);
  // The non-JPEG and the two oversized headers: true, nothing decoded, the picture stays.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(ShowNextSlide()) << i;
    EXPECT_EQ(LastSlidePictureAllocation(), first) << i;
    ExpectShown(0xFF0000, 0x0000FF);
  }
  // A corrupt stream: the decode stops cleanly.
  EXPECT_TRUE(ShowNextSlide());
  EXPECT_FALSE(ShowNextSlide());
  EXPECT_FALSE(SlidePictureSizeAllowed(16385, 1));
  EXPECT_FALSE(SlidePictureSizeAllowed(16384, 16385));
  EXPECT_TRUE(SlidePictureSizeAllowed(16384, 16384));
}

TEST_F(ExitSlideshow, FileLargerThanTheCapIsSkippedUnread) {
  dir_.WriteFile("data/slideshow/01.jpg", Halves(64, 32, 0x00FF00, 0x00FF00, false));
  std::vector<uint8_t> big = Halves(64, 32, 0xFF0000, 0xFF0000, false);
  big.resize(size_t(kSlideMaxFileBytes) + 1, 0);
  dir_.WriteFile("data/slideshow/02.jpg", big);
  ASSERT_TRUE(StartExitSlideshow());
  EXPECT_TRUE(ShowNextSlide());
  ExpectShown(0x00FF00, 0x00FF00);
  EXPECT_FALSE(ShowNextSlide());
}

// Exit from the main menu: one black frame, not one of the menu's and one of the slideshow's.
TEST(ExitSlideshowStart, FinalExitPresentsOneBlackFrameAndEndsWithoutPictures) {
  RecordingSystem device;
  ScopedSystem use{&device};
  testsupport::TempProgramDir dir;  // no data\slideshow at all
  ASSERT_GE(testsupport::StartDevice(640, 480), 0);
  if (crBeginFrame() == 0) crEndFrame(true);  // the surfaces' first-frame check
  ResetExitSlideshow();
  theGameView().quit = false;
  theGameState = GS_MainMenu;
  RegisterMainMenuCallbacks();
  const MenuCallbackEntry* exit = FindMenuCallback("final_exit");
  ASSERT_NE(exit, nullptr);
  device.ClearCalls();
  exit->function(nullptr, nullptr);
  EXPECT_EQ(theGameState, GS_ExitSlideshow);
  EXPECT_TRUE(theGameView().quit);
  EXPECT_EQ(device.Count("Device::EndScene"), 1u) << device.Dump();
  const std::vector<const Call*> clears = device.Find("Device::Clear");
  ASSERT_EQ(clears.size(), 1u);
  ASSERT_GE(clears[0]->args.size(), 3u);
  EXPECT_EQ(uint32_t(clears[0]->args[2]), 0u) << "not cleared to black";
  theGameView().quit = false;
  theGameState = GS_MainMenu;
  ResetExitSlideshow();
  crShutdown();
}

}  // namespace
