/*
 * Plays one video clip at a time from state shared by these functions. Opening picks a reader and
 * a sound sink, then matches the pixel copy to the primary surface and tries to create the
 * off-screen surface for stretching. Each update either waits for the frame to fall due or decodes
 * it, copies it to the chosen surface and steps on. A failed decode or the end of the clip closes
 * the video. The mixer choice is stored beforehand and read when a clip opens.
 */
#include "sound/CutscenePlayer.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/d3d7/D3d7.h"
#include "platform/video/VideoClip.h"
#include "render/CrDevice.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "sound/SoundLib.h"
#include "sound/SoundManager.h"

using namespace d3d7;

namespace {

constexpr int kOffscreenWidth = 640, kOffscreenHeight = 480;

struct VideoState {
  std::unique_ptr<pvideo::VideoClip> video;
  Surface* offscreen = nullptr;
  pvideo::SurfaceType surfaceType = pvideo::SurfaceType::kX8R8G8B8;
  // Set by each successful open and cleared after the first frame drawn, so the borders are
  // blacked out once per video.
  bool firstFrame = false;
  int videoSize = 1;
  bool soundThroughMixer = false;
};

// Never destroyed: an open video's voice must not outlive the mixer at exit.
VideoState& V() {
  static VideoState* state = new VideoState();
  return *state;
}

// A clip inside the file library, read through an open handle.
class LibraryClipReader : public pvideo::ClipReader {
 public:
  explicit LibraryClipReader(int handle) : handle_(handle) {}
  // The reader owns the handle it was given, so destroying the reader closes the library file.
  ~LibraryClipReader() override { theFileLibrary().Close(handle_); }
  int Read(uint8_t* buffer, int count) override {
    const int n = theFileLibrary().Read(handle_, buffer, count);
    // A library result of -2 is passed on as 0; other results go through unchanged.
    return n == -2 ? 0 : n;
  }
  int64_t Seek(int64_t offset, int whence) override {
    // The library takes an int offset, so one that would not fit is refused with -1 instead of
    // being cut by the cast below.
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    return theFileLibrary().Seek(handle_, int(offset), whence);
  }
  int64_t Size() override { return theFileLibrary().GetSize(handle_); }

 private:
  int handle_;
};

// The library has the first try; only a handle of -1 leads on to the host file system.
std::unique_ptr<pvideo::ClipReader> OpenClipReader(const char* path) {
  const int handle = theFileLibrary().Open(path);
  if (handle != -1) return std::make_unique<LibraryClipReader>(handle);
  // The "CDPath" form: the player's own setting names a host folder.
  std::string host = path;
  std::replace(host.begin(), host.end(), '\\', '/');
  return pvideo::HostFileReader(host);
}

// May return null after logging the error; OpenVideo hands the sink on either way.
std::unique_ptr<pvideo::SoundSink> OpenClipSound() {
  if (V().soundThroughMixer) return pvideo::MixerSink(theSoundLib().Driver());
  std::string error;
  std::unique_ptr<pvideo::SoundSink> sink = pvideo::DeviceSink(&error);
  if (!sink) LogGeneral("OpenVideo: no sound device for the video (%s)\n", error.c_str());
  return sink;
}

void ReleaseOffscreen() {
  VideoState& v = V();
  if (v.offscreen) v.offscreen->Release();
  v.offscreen = nullptr;
}

// The line goes in as an argument, so a percent sign in it is not taken as a format.
void VideoLogLine(const char* line) { LogGeneral("%s", line); }

}  // namespace

// The open video is closed first because its sink was chosen under the old setting; the new choice
// counts from the next open.
void InitVideoSound() {
  CloseVideo();
  pvideo::SetLogSink(VideoLogLine);
  SoundManager& sm = theSoundManager();
  V().soundThroughMixer = !sm.Disabled() && sm.Started() && theSoundLib().Driver();
}

void SetVideoSize(int option) { V().videoSize = option; }

bool OpenVideo(const char* path) {
  VideoState& v = V();
  CloseVideo();
  const char* name = path ? path : "";
  // Stays as the logged reason when there is no reader, since VideoClip::Open is then not called.
  std::string error = "not found";
  if (std::unique_ptr<pvideo::ClipReader> reader = OpenClipReader(name))
    v.video = pvideo::VideoClip::Open(std::move(reader), OpenClipSound(), &error);
  if (!v.video) {
    LogGeneral("OpenVideo: cannot open %s\n", name);
    LogGeneral("OpenVideo: %s\n", error.c_str());
    return false;
  }
  v.firstFrame = true;
  Surface* primary = crGetPrimarySurface();
  SurfaceDesc desc;
  // When the primary surface cannot be described, the video still opens, without an off-screen
  // surface.
  if (primary && !Failed(primary->GetSurfaceDesc(&desc))) {
    const PixelFormat& pf = desc.pixelFormat;
    if (!pvideo::SurfaceTypeOf(pf.bitCount, pf.rMask, pf.gMask, pf.bMask, &v.surfaceType)) {
      LogGeneral("OpenVideo: no video copy for the screen's %u-bit pixels\n", pf.bitCount);
      CloseVideo();
      return false;
    }
    SurfaceDesc off;
    off.flags = sd::Caps | sd::Width | sd::Height | sd::PixelFormat;
    off.caps.caps = caps::OffscreenPlain;
    off.width = kOffscreenWidth;
    off.height = kOffscreenHeight;
    // Sharing the primary surface's pixel format lets the one surfaceType serve both copy targets.
    off.pixelFormat = pf;
    if (DirectDraw* dd = crGetDirectDraw(); !dd || Failed(dd->CreateSurface(off, &v.offscreen))) v.offscreen = nullptr;
  }
  LogGeneral("OpenVideo: %s, %d x %d at %.2f frames per second\n", name, v.video->Width(), v.video->Height(),
             v.video->FrameRate());
  return true;
}

bool UpdateVideo() {
  VideoState& v = V();
  if (!v.video) return false;
  // A true Wait() means there is nothing to draw yet, but the video still counts as running.
  if (v.video->Wait()) return true;
  return DrawVideoFrame();
}

bool DrawVideoFrame() {
  VideoState& v = V();
  if (!v.video) return false;
  pvideo::VideoClip& clip = *v.video;
  if (!clip.DoFrame()) {
    CloseVideo();
    return false;
  }
  Surface* primary = crGetPrimarySurface();
  // Without the off-screen surface, size option 1 falls back to the centred picture.
  const bool stretch = v.videoSize && v.offscreen;
  Surface* target = stretch ? v.offscreen : primary;
  SurfaceDesc screen;
  if (target && primary && !Failed(primary->GetSurfaceDesc(&screen))) {
    // The screen rectangle to fill: in a window the primary surface is the window's client area,
    // in full screen the display mode.
    int areaW = int(screen.width), areaH = int(screen.height);
    if (!crIsWindowed()) crGetScreenSize(&areaW, &areaH);
    // Only the centred picture leaves borders, and later frames do not touch them, so one fill is
    // enough.
    if (v.firstFrame && !stretch) {
      BltFx fx;
      fx.fillColor = 0;
      target->Blt(nullptr, nullptr, nullptr, blt::ColorFill | blt::Wait, &fx);
    }
    // A 640 x 480 clip in an 800 x 600 area starts at 80, 60. A clip larger than the area gets a
    // negative start.
    const int x = stretch ? 0 : (areaW - clip.Width()) / 2;
    const int y = stretch ? 0 : (areaH - clip.Height()) / 2;
    SurfaceDesc locked;
    // A failed lock loses only this picture; the clip still moves on below.
    if (!Failed(target->Lock(nullptr, &locked, lock::Wait | lock::NoSysLock))) {
      clip.CopyToBuffer(locked.surface, locked.pitch, int(locked.width), int(locked.height), x, y, v.surfaceType);
      target->Unlock(nullptr);
    }
    if (stretch) {
      // The clip's part that fitted into the off-screen surface, over the whole screen.
      Rect from{0, 0, std::min(clip.Width(), kOffscreenWidth), std::min(clip.Height(), kOffscreenHeight)};
      // Clamped so that the target rectangle never reaches beyond the primary surface.
      Rect to{0, 0, std::min(areaW, int(screen.width)), std::min(areaH, int(screen.height))};
      primary->Blt(&to, v.offscreen, &from, blt::Wait, nullptr);
    }
  }
  v.firstFrame = false;
  // The end shows as a frame number that drops after NextFrame, for example from 299 to 0.
  const int frame = clip.FrameNumber();
  clip.NextFrame();
  if (clip.FrameNumber() >= frame) return true;
  CloseVideo();
  return false;
}

// Can be called with nothing open, as OpenVideo does each time. The size option and the mixer
// choice survive for the next video.
void CloseVideo() {
  ReleaseOffscreen();
  V().video.reset();
}

void OnCloseVideo() { CloseVideo(); }
