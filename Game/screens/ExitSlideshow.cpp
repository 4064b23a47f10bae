#include "screens/ExitSlideshow.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "platform/d3d7/D3d7.h"
#include "platform/fs/Fs.h"
#include "platform/jpeg/JpegDib.h"
#include "render/CrDevice.h"
#include "render/CrFrame.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"

using namespace d3d7;

namespace {

struct Slideshow {
  bool searched = false;
  std::vector<std::string> names;  // the search result, in the platform's order
  size_t next = 0;
  std::vector<uint8_t> file;  // grows to the largest file and is reused
  std::unique_ptr<uint8_t[]> pixels;
  BITMAPINFO info{};
  uint64_t lastAllocation = 0;
};
Slideshow& S() {
  static Slideshow s;
  return s;
}

void FreeBuffers() {
  Slideshow& s = S();
  std::vector<uint8_t>().swap(s.file);
  s.pixels.reset();
}

void PresentCleared(uint32_t argb) {
  crSetClearColor(argb);
  if (crBeginFrame() == 0) crEndFrame(true);
}

// A colour channel into a surface mask (any width, any position).
uint32_t PackChannel(uint32_t mask, uint8_t value) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask >> shift);
  const uint32_t v = bits >= 8 ? uint32_t(value) << (bits - 8) : uint32_t(value) >> (8 - bits);
  return (v << shift) & mask;
}

// The decoded picture (bottom-up DIB rows, 8-bit paletted or 24-bit BGR) into the locked surface.
void CopyPicture(const BITMAPINFO& info, const uint8_t* pixels, const SurfaceDesc& locked) {
  const BITMAPINFOHEADER& h = info.bmiHeader;
  const PixelFormat& pf = locked.pixelFormat;
  const uint32_t bytes = pf.bitCount / 8;
  if (bytes < 2 || bytes > 4) return;
  const uint32_t width = std::min<uint32_t>(uint32_t(h.biWidth), locked.width);
  const uint32_t height = std::min<uint32_t>(uint32_t(h.biHeight), locked.height);
  const bool eightBit = h.biBitCount == 8;
  const size_t stride = (size_t(h.biWidth) * (eightBit ? 1 : 3) + 3) & ~size_t(3);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(uint32_t(h.biHeight) - 1 - y) * stride;
    uint8_t* out = static_cast<uint8_t*>(locked.surface) + size_t(y) * size_t(locked.pitch);
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t r, g, b;
      if (eightBit) {
        const RGBQUAD& q = info.bmiColors[row[x]];
        r = q.rgbRed, g = q.rgbGreen, b = q.rgbBlue;
      } else {
        b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
      }
      const uint32_t p = PackChannel(pf.rMask, r) | PackChannel(pf.gMask, g) | PackChannel(pf.bMask, b) | pf.aMask;
      std::memcpy(out + size_t(x) * bytes, &p, bytes);
    }
  }
}

// The picture through an off-screen surface of its own size, stretched over the back buffer. A
// failure leaves the screen black.
void StretchPictureToScreen() {
  Slideshow& s = S();
  Surface* back = crGetBackBuffer();
  DirectDraw* dd = crGetDirectDraw();
  SurfaceDesc screen;
  if (!back || !dd || Failed(back->GetSurfaceDesc(&screen))) return;
  const BITMAPINFOHEADER& h = s.info.bmiHeader;
  SurfaceDesc off;
  off.flags = sd::Caps | sd::Width | sd::Height | sd::PixelFormat;
  off.caps.caps = caps::OffscreenPlain;
  off.width = uint32_t(h.biWidth);
  off.height = uint32_t(h.biHeight);
  off.pixelFormat = screen.pixelFormat;
  Surface* picture = nullptr;
  if (Failed(dd->CreateSurface(off, &picture)) || !picture) {
    LogGeneral("ShowNextSlide: no surface for a %d x %d picture\n", h.biWidth, h.biHeight);
    return;
  }
  SurfaceDesc locked;
  if (!Failed(picture->Lock(nullptr, &locked, lock::Wait))) {
    CopyPicture(s.info, s.pixels.get(), locked);
    picture->Unlock(nullptr);
    const Rect from{0, 0, h.biWidth, h.biHeight};
    const Rect to{0, 0, int32_t(screen.width), int32_t(screen.height)};
    back->Blt(&to, picture, &from, blt::Wait, nullptr);
  }
  picture->Release();
}

}  // namespace

bool ShowNextSlide() {
  Slideshow& s = S();
  // 1. The next file of the folder.
  if (!s.searched) {
    s.searched = true;
    for (std::string& name : pfs::Enumerate("data\\slideshow\\*.jpg", false))
      if (!name.empty() && name[0] != '.') s.names.push_back(std::move(name));
  }
  if (s.next >= s.names.size()) {
    FreeBuffers();
    return false;
  }
  const std::string path = "data\\slideshow\\" + s.names[s.next++];
  // 2, 3. The whole file, straight from the disk.
  pfs::File* f = pfs::Open(path.c_str(), pfs::Mode::Read);
  if (!f) {
    LogGeneral("ShowNextSlide: cannot open %s\n", path.c_str());
    FreeBuffers();
    return false;
  }
  const int64_t size = pfs::Size(f);
  if (size < 0 || size > kSlideMaxFileBytes) {
    pfs::Close(f);
    LogGeneral("ShowNextSlide: %s skipped, %lld bytes is too large for a picture\n", path.c_str(),
               static_cast<long long>(size));
    return true;
  }
  if (s.file.size() < size_t(size)) s.file = std::vector<uint8_t>(size_t(size));
  const size_t got = pfs::Read(f, s.file.data(), size_t(size));
  pfs::Close(f);
  if (got != size_t(size)) {
    LogGeneral("ShowNextSlide: cannot read %s\n", path.c_str());
    FreeBuffers();
    return false;
  }
  // 4. Not a readable JPEG, or a picture too large: skipped, the previous one stays.
  uint32_t width = 0, height = 0, headerSize = 0, totalSize = 0;
  if (!JpegGetPictureSize(s.file.data(), uint32_t(size), &width, &height)) return true;
  if (!SlidePictureSizeAllowed(width, height)) {
    LogGeneral("ShowNextSlide: %s skipped, a %u x %u picture is too large\n", path.c_str(), width, height);
    return true;
  }
  if (!JpegGetDibSize(s.file.data(), uint32_t(size), &headerSize, &totalSize) || totalSize <= headerSize ||
      width == 0 || height == 0)
    return true;
  // 5. A fresh picture buffer; a corrupt stream keeps the screen as it was.
  const uint64_t bytes = uint64_t(totalSize) - headerSize;
  s.pixels.reset(new (std::nothrow) uint8_t[bytes]);
  s.lastAllocation = bytes;
  if (!s.pixels) {
    LogGeneral("ShowNextSlide: no memory for %s\n", path.c_str());
    return true;
  }
  if (!JpegDecodeToDib(s.file.data(), uint32_t(size), &s.info, s.pixels.get())) return true;
  // 6. Both buffers of the swap chain black.
  PresentCleared(0);
  PresentCleared(0xFF000000u);
  // 7. The picture over the whole screen.
  StretchPictureToScreen();
  // 8. Depth cleared only: the picture comes to the front.
  PresentCleared(0xFF000000u);
  return true;
}

bool StartExitSlideshow() {
  theGameState = GS_ExitSlideshow;
  PresentCleared(0);
  if (ShowNextSlide()) return true;
  theGameView().quit = true;
  return false;
}

void ResetExitSlideshow() {
  FreeBuffers();
  Slideshow& s = S();
  s.searched = false;
  s.names.clear();
  s.next = 0;
  s.lastAllocation = 0;
}

uint64_t LastSlidePictureAllocation() { return S().lastAllocation; }
