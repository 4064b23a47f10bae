// The cutscene and slideshow decoders: a 1024 x 768 JPEG into a DIB (megapixels per second,
// against libjpeg-turbo decoding the same picture into plain rows, its floor), and a 640 x 480
// clip decoded and copied into surface memory (frames per second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <jpeglib.h>

#include "platform/jpeg/JpegDib.h"
#include "platform/video/VideoClip.h"

namespace {

// Builds its own test media in memory and times only their decoding. Picture makes the JPEG that
// both picture benchmarks decode, so their megapixel rates compare directly. The video benchmark
// encodes a short clip once, then decodes, copies and advances one frame per iteration, reopening
// the clip outside the timing.
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(x * 255 / w);
      p[1] = uint8_t(y * 255 / h);
      // The XOR pattern adds fine detail to the two smooth gradients, so the picture is not
      // trivially flat.
      p[2] = uint8_t((x ^ y) & 0xFF);
    }
  std::vector<uint8_t> jpeg;
  pjpeg::WriteJpeg(rgb.data(), w, h, 3, 90, 1, 72, 72, &jpeg);
  return jpeg;
}

void BM_JpegToDib(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = Picture(1024, 768);
  uint32_t header = 0, total = 0;
  if (!JpegGetDibSize(jpeg.data(), uint32_t(jpeg.size()), &header, &total)) {
    state.SkipWithError("no picture");
    return;
  }
  // The total covers header and pixels, and the header goes into a separate BITMAPINFO, so only
  // the difference is needed here.
  std::vector<uint8_t> pixels(total - header);
  BITMAPINFO info;
  for (auto _ : state) {
    // The size query is repeated inside the loop so that its cost counts towards each decode.
    JpegGetDibSize(jpeg.data(), uint32_t(jpeg.size()), &header, &total);
    benchmark::DoNotOptimize(JpegDecodeToDib(jpeg.data(), uint32_t(jpeg.size()), &info, pixels.data()));
  }
  // The value is the work of one iteration, about 0.786 megapixels; the flag makes the library
  // multiply it by the iteration count and divide by the time.
  state.counters["MPixel/s"] =
      benchmark::Counter(1024.0 * 768.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_JpegToDib)->Unit(benchmark::kMillisecond);

// The peer: libjpeg-turbo's own memory source into top-down RGB rows.
void BM_JpegPlainDecode(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = Picture(1024, 768);
  std::vector<uint8_t> rows(1024 * 768 * 3);
  for (auto _ : state) {
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    // The standard error handler ends the process on a fatal decode error, so no failure path
    // follows. The handler struct must live as long as the decompressor that points to it.
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, jpeg.data(), jpeg.size());
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    // Each read advances output_scanline, which both ends the loop and picks the next row's
    // address. All rows must be read before jpeg_finish_decompress.
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = rows.data() + size_t(c.output_scanline) * 1024 * 3;
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
  }
  state.counters["MPixel/s"] =
      benchmark::Counter(1024.0 * 768.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_JpegPlainDecode)->Unit(benchmark::kMillisecond);

void BM_VideoDecodeAndCopy640x480(benchmark::State& state) {
  pvideo::ClipSpec spec;
  spec.width = 640;
  spec.height = 480;
  spec.frames = 60;
  spec.framesPerSecond = 30;
  // The colours shift with the frame number, so successive frames differ and the decoder has
  // changes to work on.
  spec.drawFrame = [](int frame, int w, int h, uint8_t* rgb, void*) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        p[0] = uint8_t(x + frame * 4);
        p[1] = uint8_t(y + frame * 2);
        p[2] = uint8_t((x ^ y) + frame);
      }
  };
  std::vector<uint8_t> clip;
  if (!pvideo::EncodeClip(spec, &clip, nullptr)) {
    state.SkipWithError("no clip");
    return;
  }
  std::vector<uint8_t> surface(size_t(640) * 480 * 4);
  std::unique_ptr<pvideo::VideoClip> v;
  int64_t frames = 0;
  for (auto _ : state) {
    // Opens the clip on the first pass and again whenever the frame number reads 0 before a
    // decode.
    if (!v || v->FrameNumber() == 0) {
      state.PauseTiming();
      v = pvideo::VideoClip::Open(pvideo::MemoryReader(clip.data(), clip.size()), nullptr, nullptr);
      state.ResumeTiming();
      if (!v) break;
    }
    v->DoFrame();
    v->CopyToBuffer(surface.data(), 640 * 4, 640, 480, 0, 0, pvideo::SurfaceType::kX8R8G8B8);
    v->NextFrame();
    // Counted after the copy, so a failed open that leaves the loop adds no frame.
    ++frames;
  }
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoDecodeAndCopy640x480)->Unit(benchmark::kMillisecond);

}  // namespace
