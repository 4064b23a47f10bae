#include "core/DirectXCheck.h"

#include "render/CrDeviceProbe.h"

namespace {
DirectXProbe& Probe() {
  static DirectXProbe p = nullptr;
  return p;
}
}  // namespace

void SetDirectXProbe(DirectXProbe probe) { Probe() = probe; }

void DetectDirectXVersion(uint32_t* version, uint32_t* platform) {
  // Our device layer is DirectDraw 7 or nothing: a DirectDraw 7 object stands for version 7.0.
  bool ok = Probe() ? Probe()() : crProbeDirectDraw7();
  *version = ok ? 0x700 : 0;
  *platform = ok ? 2 : 0;
}
