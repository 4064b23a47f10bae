/*
 * Creates a DirectDraw 7 object and releases it at once to test support.
 */
#include "render/CrDeviceProbe.h"

#include "platform/d3d7/D3d7.h"

bool crProbeDirectDraw7() {
  d3d7::DirectDraw* dd = nullptr;
  if (d3d7::Failed(d3d7::DirectDrawCreateEx(nullptr, &dd)) || !dd) return false;
  dd->Release();
  return true;
}
