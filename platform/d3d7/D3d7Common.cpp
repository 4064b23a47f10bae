/*
 * Holds the process-wide choice of System and log sink, along with the reference release and the
 * vertex size calculation. The two DirectDraw entry points check their arguments and hand the call
 * to whatever GetSystem() returns at that moment, so SetSystem() affects later calls and not
 * objects already created.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d7/D3d7.h"
#include "platform/SinkLog.h"
#include "platform/d3d7/GlSystem.h"

namespace d3d7 {

uint32_t Object::Release() {
  // The count starts at 1 for the creator, so nobody may touch the object after its last
  // Release().
  if (--refs_ == 0) {
    delete this;
    return 0;
  }
  return refs_;
}

bool operator==(const Guid& a, const Guid& b) { return std::memcmp(&a, &b, sizeof(Guid)) == 0; }

uint32_t FvfVertexSize(uint32_t format) {
  uint32_t size;
  switch (format & fvf::PositionMask) {
    case fvf::Xyz: size = 12; break;
    case fvf::XyzRhw: size = 16; break;
    case 0x6: case 0x8: case 0xA: case 0xC: case 0xE:
      // 0x6 gives (6 - 4) / 2 = 1 extra float, so 16 bytes; 0xE gives 5, so 32.
      size = 12 + 4 * (((format & fvf::PositionMask) - 0x4) / 2);
      break;
    default: return 0;
  }
  if (format & fvf::Normal) size += 12;
  if (format & fvf::Diffuse) size += 4;
  if (format & fvf::Specular) size += 4;
  // StdVertex (0x1C2) comes to 12 + 4 + 4 + 8 = 28 bytes.
  size += 8 * ((format & fvf::TexCountMask) >> fvf::TexCountShift);
  return size;
}

namespace {
System*& CurrentSystem() {
  static System* system = nullptr;
  return system;
}
LogSink& CurrentSink() {
  static LogSink sink = nullptr;
  return sink;
}
}  // namespace

System* GetSystem() {
  System* s = CurrentSystem();
  if (s) return s;
  const char* headless = std::getenv("KORV_D3D_HEADLESS");
  // Only the exact value "1" selects headless.
  return GlSystem(headless && std::strcmp(headless, "1") == 0 ? GlMode::Headless : GlMode::Window);
}

System* SetSystem(System* system) {
  System* previous = CurrentSystem();
  CurrentSystem() = system;
  return previous;
}

HResult DirectDrawEnumerateEx(EnumDriverCallback callback, void* context, uint32_t flags) {
  if (!callback) return kErrInvalidParams;
  return GetSystem()->EnumerateDrivers(callback, context, flags);
}

HResult DirectDrawCreateEx(const Guid* driver, DirectDraw** out) {
  if (!out) return kErrInvalidParams;
  *out = nullptr;
  return GetSystem()->CreateDirectDraw(driver, out);
}

void SetLogSink(LogSink sink) { CurrentSink() = sink; }

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  pplat::VLogToSink(CurrentSink(), format, args);
  va_end(args);
}

}  // namespace d3d7
