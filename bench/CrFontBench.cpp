// Glyphs per second through crFontPrint with markup (colour codes, font switches, tabs): 40 lines
// of 60 glyphs per frame from a font whose glyphs are already in its pages, on the recording
// device and on OpenGL headless at 640 x 480.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/CrFont.h"
#include "render/CrTexture.h"
#include "render/cr.h"
#include "services/TgaImage.h"
#include "tests/support/DemoDevice.h"

using namespace d3d7;

namespace {

// Codes 32..127, 8 pixels wide and 12 high, 80 to a line of the 1024-wide image.
void WriteFont(const char* name, int width) {
  std::vector<uint8_t> inf = {32, 0, 96, 0, 12};
  for (int i = 0; i < 96; ++i) {
    // Glyph cells are 12 pixels apart, so 80 of them take 960 of the 1024 columns. Glyph 79 starts
    // at x 948, which no longer fits in one byte and is stored as low byte 0xB4 and high byte 3;
    // glyph 80 starts again at x 0 in row 1.
    const int x = (i % 80) * 12;
    inf.insert(inf.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(i / 80), uint8_t(width)});
  }
  pfs::WriteFileAtomic((std::string("data\\") + name + ".inf").c_str(), inf.data(), inf.size());
  TgaHeader h;
  h.imageType = 3;
  h.width = 1024;
  h.height = 24;
  h.bitsPerPixel = 8;
  TgaImage img;
  img.Create(h);
  std::memset(img.Pixels(), 200, img.PixelBytes());
  img.Save((std::string("data\\") + name + ".tga").c_str());
}

// Owns the temporary program directory, the device and the two fonts for one run. The font files
// are written before the fonts are created from them, and ok turns true only after the last step,
// so an early return leaves it false for Run to check.
struct Session {
  std::string dir;
  bool ok = false;
  explicit Session(System* system) {
    char tmpl[] = "/tmp/korv-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir = tmpl;
    pfs::SetProgramDir(dir);
    pfs::MakeDir("data");
    WriteFont("plain", 7);
    WriteFont("bold", 8);
    SetSystem(system);
    if (testsupport::StartDevice(640, 480, reinterpret_cast<d3d7::WindowHandle>(0x1234)) < 0) return;
    crFontResetSlots();
    crFontCreate(3, "data", "plain", 5, 256);
    crFontCreate(4, "data", "bold", 5, 256);
    // Preloading here keeps glyph loading out of the timed frames. Slot 4 goes first so that the
    // loop ends with slot 3 selected.
    for (int slot : {4, 3}) {
      crFontSelect(slot);
      crFontPreload(32, 96);
    }
    crFontSetColor(0xFFFFFFFFu);
    ok = true;
  }
  ~Session() {
    crFontFreeAll();
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
    SetSystem(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// 60 glyphs with eight codes.
const char kLine[] =
    "Unit {FF4040}destroyed{}:{m}{b}Tank{n} at 12,34{t}{40FF40}HP{} 100/100 {{ok} end of line.";
constexpr int kLines = 40;

// Walks kLine once and returns 48: spaces and the eight codes add nothing, "{{" counts as one
// glyph, and a "}" that closes no code counts as itself.
int GlyphsPerLine() {
  // Printable characters outside the codes.
  int n = 0;
  for (const char* p = kLine; *p;) {
    if (*p == '{' && p[1] == '{') {
      ++n;
      p += 2;
    } else if (*p == '{') {
      while (*p && *p != '}') ++p;
      // A code without its closing brace stops at the terminator, which must not be stepped over.
      if (*p) ++p;
    } else {
      n += *p != ' ';
      ++p;
    }
  }
  return n;
}

void Frame(RecordingSystem* fake) {
  crBeginFrame();
  crBegin2D();
  crSetRenderMode(3);
  // Lines are 11 pixels apart, so the fortieth starts at y 433, still inside the 480-pixel screen.
  for (int i = 0; i < kLines; ++i) crFontPrint(4, 4 + i * 11, kLine, -1);
  crEnd2D();
  crEndFrame(true);
  // The recorded calls would otherwise pile up from frame to frame.
  if (fake) fake->ClearCalls();
}

void Run(benchmark::State& state, System* system, RecordingSystem* fake) {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  // The session is destroyed before Run returns, so the caller's recording device outlives its use
  // here.
  Session s(system);
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  const double glyphs = double(GlyphsPerLine()) * kLines;
  for (auto _ : state) Frame(fake);
  state.counters["glyphs/s"] =
      benchmark::Counter(double(state.iterations()) * glyphs, benchmark::Counter::kIsRate);
}

void BM_FakeFontPrint(benchmark::State& state) {
  RecordingSystem fake;
  Run(state, &fake, &fake);
}
void BM_GlFontPrint(benchmark::State& state) { Run(state, GlSystem(GlMode::Headless), nullptr); }

BENCHMARK(BM_FakeFontPrint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlFontPrint)->Unit(benchmark::kMicrosecond);

}  // namespace
