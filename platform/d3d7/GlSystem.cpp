#include "platform/d3d7/GlSystem.h"

namespace d3d7 {
// STUB: replaced by the OpenGL system in the next step.
namespace {
class NoGl : public System {
 public:
  HResult EnumerateDrivers(EnumDriverCallback, void*, uint32_t) override { return kErrNoDevice; }
  HResult CreateDirectDraw(const Guid*, DirectDraw**) override { return kErrNoDevice; }
};
}  // namespace
System* GlSystem(GlMode) {
  static NoGl s;
  return &s;
}
bool QueryGlInfo(GlMode, GlInfo*) { return false; }
void GlForceNoClipControl(bool) {}
}  // namespace d3d7
