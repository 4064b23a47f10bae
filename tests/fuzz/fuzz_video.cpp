// Cutscene clips: the input opened through a memory reader, its sizes checked, and a few frames
// decoded and copied, in both surface types, into a small surface at places that clip them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/video/VideoClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    pvideo::SetLogSink([](const char*) {});
    return true;
  }();
  (void)quiet;
  std::unique_ptr<pvideo::VideoClip> clip = pvideo::VideoClip::Open(pvideo::MemoryReader(data, size), nullptr, nullptr);
  if (!clip) return 0;
  constexpr int kW = 64, kH = 48;
  std::vector<uint8_t> surface(size_t(kW) * kH * 4);
  for (int i = 0; i < 4 && clip->FrameNumber() > 0; ++i) {
    if (!clip->DoFrame()) break;
    const pvideo::SurfaceType type = i % 2 ? pvideo::SurfaceType::kR5G6B5 : pvideo::SurfaceType::kX8R8G8B8;
    const int x = (kW - clip->Width()) / 2 + (i - 1) * 7, y = (kH - clip->Height()) / 2 - i * 5;
    clip->CopyToBuffer(surface.data(), kW * pvideo::BytesPerPixel(type), kW, kH, x, y, type);
    clip->NextFrame();
  }
  return 0;
}
