// The cutscene player on headless OpenGL with clips made here: where frames land in both size
// options, clips larger than the screen, a one-frame clip, a missing one, frame timing on a fake
// clock, the clip's sound in the mixer, and the cutscene screen ending with the clip.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/video/VideoClip.h"
#include "scenario/ScenarioInterpreter.h"
#include "services/LogCapture.h"
#include "screens/ScreenServices.h"
#include "sound/CutscenePlayer.h"
#include "sound/SoundFixture.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"

using namespace d3d7;

namespace {

double& FakeNow() {
  static double t = 0;
  return t;
}
double FakeClock() { return FakeNow(); }

// Frame i: a flat colour per frame (red, green, blue, ...) inside a white border of 8 pixels.
const uint32_t kFrameColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
void DrawFlat(int frame, int width, int height, uint8_t* rgb, void*) {
  const uint32_t c = kFrameColours[frame % 6];
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool border = x < 8 || y < 8 || x >= width - 8 || y >= height - 8;
      uint8_t* p = rgb + (size_t(y) * width + x) * 3;
      p[0] = border ? 255 : uint8_t(c >> 16);
      p[1] = border ? 255 : uint8_t(c >> 8);
      p[2] = border ? 255 : uint8_t(c);
    }
}
void Tone(int64_t first, int count, int rate, int16_t* out, void*) {
  for (int i = 0; i < count; ++i) out[i] = int16_t(((first + i) * 440 * 2 / rate) % 2 ? 8000 : -8000);
}

std::vector<uint8_t> Clip(int width, int height, int frames, int fps = 10, int audioRate = 0) {
  pvideo::ClipSpec spec;
  spec.width = width;
  spec.height = height;
  spec.frames = frames;
  spec.framesPerSecond = fps;
  spec.audioRate = audioRate;
  spec.drawFrame = DrawFlat;
  spec.makeSound = Tone;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(pvideo::EncodeClip(spec, &bytes, &error)) << error;
  return bytes;
}

class CutscenePlayer : public soundtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    GlInfo info;
    if (!QueryGlInfo(GlMode::Headless, &info)) GTEST_SKIP() << "no headless OpenGL context";
    use_ = std::make_unique<ScopedSystem>(GlSystem(GlMode::Headless));
    FakeNow() = 100.0;
    pvideo::VideoClip::SetClockForTests(FakeClock);
  }
  void TearDown() override {
    CloseVideo();
    SetVideoSize(1);
    pvideo::VideoClip::SetClockForTests(nullptr);
    crShutdown();
    use_.reset();
    SoundTest::TearDown();
  }
  // A full-screen mode, so that the primary surface is the display mode's size.
  void Screen(int w, int h) {
    ASSERT_EQ(crInit(nullptr, false), 0);
    DDDeviceInfo* drv = crGetDeviceList();
    ASSERT_TRUE(drv && drv->devices);
    crSelectDevice(drv, drv->devices);
    ASSERT_EQ(crSetMode(w, h, 32, 24, 8, 0, 0), 0);
    width_ = w;
    height_ = h;
  }
  // The primary surface as ARGB rows.
  std::vector<uint32_t> Shown() {
    std::vector<uint32_t> out(size_t(width_) * height_, 0);
    Surface* primary = crGetPrimarySurface();
    SurfaceDesc d;
    if (!primary || Failed(primary->Lock(nullptr, &d, lock::Wait | lock::ReadOnly))) return out;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        out[size_t(y) * width_ + x] =
            *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(d.surface) + size_t(y) * d.pitch + size_t(x) * 4) |
            0xFF000000u;
    primary->Unlock(nullptr);
    return out;
  }
  uint32_t At(const std::vector<uint32_t>& s, int x, int y) { return s[size_t(y) * width_ + x] & 0xFFFFFF; }
  // Within a few steps per channel (MPEG-4 is lossy).
  static bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
      if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 24) return false;
    return true;
  }
  void Put(const std::string& name, const std::vector<uint8_t>& clip) { WriteFile("data/cutscenes/" + name + ".bik", clip); }
  void Save(const std::string& name) {
    const std::vector<uint32_t> s = Shown();
    testsupport::WritePng(testsupport::TestOutputDir("video") + "/" + name + ".png", uint32_t(width_), uint32_t(height_),
                          s.data());
  }

  std::unique_ptr<ScopedSystem> use_;
  int width_ = 0, height_ = 0;
};

TEST_F(CutscenePlayer, CentredAtItsSizeOrStretchedOverTheScreen) {
  Screen(800, 600);
  Put("c", Clip(320, 240, 3));
  // Size option 0: centred at (240, 180), the rest black.
  SetVideoSize(0);
  ASSERT_TRUE(OpenVideo("data\\cutscenes\\c.bik"));
  ASSERT_TRUE(UpdateVideo());
  std::vector<uint32_t> s = Shown();
  EXPECT_TRUE(Near(At(s, 240, 180), 0xFFFFFF)) << std::hex << At(s, 240, 180);  // the clip's border
  EXPECT_TRUE(Near(At(s, 400, 300), 0xFF0000)) << std::hex << At(s, 400, 300);  // its first frame
  EXPECT_TRUE(Near(At(s, 559, 419), 0xFFFFFF)) << std::hex << At(s, 559, 419);
  for (auto [x, y] : {std::pair{239, 300}, {560, 300}, {400, 179}, {400, 420}, {0, 0}, {799, 599}})
    EXPECT_EQ(At(s, x, y), 0u) << x << "," << y;
  // Size option 1: the frame fills the screen.
  SetVideoSize(1);
  ASSERT_TRUE(OpenVideo("data\\cutscenes\\c.bik"));
  ASSERT_TRUE(UpdateVideo());
  s = Shown();
  EXPECT_TRUE(Near(At(s, 400, 300), 0xFF0000)) << std::hex << At(s, 400, 300);
  for (auto [x, y] : {std::pair{2, 2}, {797, 597}, {2, 597}, {797, 2}})
    EXPECT_TRUE(Near(At(s, x, y), 0xFFFFFF)) << x << "," << y << " " << std::hex << At(s, x, y);
}

TEST_F(CutscenePlayer, ClipLargerThanTheScreenIsClipped) {
  Screen(640, 480);
  Put("big", Clip(800, 600, 2));
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    SetVideoSize(option);
    ASSERT_TRUE(OpenVideo("data\\cutscenes\\big.bik"));
    ASSERT_TRUE(UpdateVideo());
    const std::vector<uint32_t> s = Shown();
    // Centred at (-80, -60): the clip's middle fills the screen, its border is cut off. The
    // stretched path shows the part that fitted into 640 x 480: the top and left border only.
    EXPECT_TRUE(Near(At(s, 320, 240), 0xFF0000)) << std::hex << At(s, 320, 240);
    EXPECT_TRUE(Near(At(s, 637, 477), 0xFF0000)) << std::hex << At(s, 637, 477);
    EXPECT_TRUE(Near(At(s, 2, 2), option ? 0xFFFFFF : 0xFF0000)) << std::hex << At(s, 2, 2);
  }
}

TEST_F(CutscenePlayer, OneFrameClipShowsOnceAndEnds) {
  Screen(640, 480);
  Put("one", Clip(320, 240, 1));
  SetVideoSize(0);
  ASSERT_TRUE(OpenVideo("data\\cutscenes\\one.bik"));
  EXPECT_FALSE(UpdateVideo());  // shown, and that was the last frame
  EXPECT_TRUE(Near(At(Shown(), 320, 240), 0xFF0000));
  EXPECT_FALSE(UpdateVideo());
}

TEST_F(CutscenePlayer, MissingOrDamagedClipEndsAtOnce) {
  Screen(640, 480);
  EXPECT_FALSE(OpenVideo("data\\cutscenes\\nothing.bik"));
  EXPECT_FALSE(UpdateVideo());
  std::vector<uint8_t> cut = Clip(320, 240, 3);
  cut.resize(200);
  Put("cut", cut);
  EXPECT_FALSE(OpenVideo("data\\cutscenes\\cut.bik"));
  EXPECT_FALSE(UpdateVideo());
}

TEST_F(CutscenePlayer, ClipNamingAnotherFileIsNotFollowed) {
  Screen(640, 480);
  Put("real", Clip(320, 240, 2));
  const std::string list = "ffconcat version 1.0\nfile 'data/cutscenes/real.bik'\n";
  Put("list", std::vector<uint8_t>(list.begin(), list.end()));
  LogCapture log;
  InitVideoSound();  // the video layer's lines go to the log
  EXPECT_FALSE(OpenVideo("data\\cutscenes\\list.bik"));
  EXPECT_EQ(log.Count("Protocol 'file' not on whitelist"), 1) << log.Text();
  EXPECT_FALSE(UpdateVideo());
}

TEST_F(CutscenePlayer, FramesComeDueAtTheClipsRate) {
  Screen(640, 480);
  Put("r", Clip(320, 240, 3, 10));
  SetVideoSize(0);
  ASSERT_TRUE(OpenVideo("data\\cutscenes\\r.bik"));
  ASSERT_TRUE(UpdateVideo());  // frame 1 at once
  EXPECT_TRUE(Near(At(Shown(), 320, 240), kFrameColours[0]));
  FakeNow() += 0.09;
  EXPECT_TRUE(UpdateVideo());  // frame 2 is not due yet
  EXPECT_TRUE(Near(At(Shown(), 320, 240), kFrameColours[0]));
  FakeNow() += 0.02;
  EXPECT_TRUE(UpdateVideo());
  EXPECT_TRUE(Near(At(Shown(), 320, 240), kFrameColours[1]));
  FakeNow() += 0.101;
  EXPECT_FALSE(UpdateVideo());  // frame 3, the last
  EXPECT_TRUE(Near(At(Shown(), 320, 240), kFrameColours[2]));
}

TEST_F(CutscenePlayer, ClipSoundReachesTheMixer) {
  Start(22050);
  InitVideoSound();
  Screen(640, 480);
  Put("s", Clip(320, 240, 10, 10, 11025));
  ASSERT_TRUE(OpenVideo("data\\cutscenes\\s.bik"));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(UpdateVideo());
    FakeNow() += 0.101;
  }
  const std::vector<int16_t> out = Render(4410);
  EXPECT_GT(soundtest::Peak(out, 0), 3000);
  EXPECT_GT(soundtest::Peak(out, 1), 3000);
  CloseVideo();
  InitVideoSound();
}

TEST_F(CutscenePlayer, CutsceneScreenEndsWithTheClip) {
  Screen(640, 480);
  Put("three", Clip(320, 240, 3));
  ASSERT_TRUE(OpenVideo("data\\cutscenes\\three.bik"));
  theScriptRunning() = false;
  int frames = 0;
  while (!theScriptRunning() && frames < 100) {
    DrawCutsceneScreen();
    FakeNow() += 0.101;
    ++frames;
  }
  EXPECT_EQ(frames, 3);
  theScriptRunning() = false;
}

// The demo's "opening" in both size options, for a person to look at.
TEST_F(CutscenePlayer, DemoOpeningPictures) {
  if (!testsupport::MountDemoArchive()) GTEST_SKIP() << "no demo archive (make data)";
  Screen(800, 600);
  for (int option : {0, 1}) {
    SetVideoSize(option);
    ASSERT_TRUE(OpenVideo("data\\cutscenes\\opening.bik"));
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(UpdateVideo());
      FakeNow() += 0.2;
    }
    Save(option ? "opening_stretched" : "opening_centred");
    const std::vector<uint32_t> s = Shown();
    EXPECT_EQ(At(s, 0, 0) != 0, option == 1);
  }
}

}  // namespace
