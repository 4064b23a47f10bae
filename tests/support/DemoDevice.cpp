/*
 * Connects the drawing tests to the demo data and to the rendered picture. It mounts the archive,
 * copies the back buffer into plain pixels, and maps world points to pixels so a test knows where
 * to look.
 */
#include "support/DemoDevice.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "render/cr.h"
#include "services/FileLibrary.h"
#include "support/TestSupport.h"

namespace testsupport {

bool MountDemoArchive() {
  FileLibrary& lib = theFileLibrary();
  lib.UnmountAll();
  std::string archive = testsupport::RunDir() + "/data/system.fs";
  return lib.MountHostFile(archive.c_str(), 0) == 1;
}

std::vector<uint32_t> ReadBackBuffer(int width, int height) {
  std::vector<uint32_t> px(size_t(width) * size_t(height));
  d3d7::Surface* back = crGetBackBuffer();
  d3d7::SurfaceDesc desc;
  if (!back || back->Lock(nullptr, &desc, d3d7::lock::ReadOnly | d3d7::lock::Wait) != d3d7::kOk) {
    std::fprintf(stderr, "ReadBackBuffer: the back buffer cannot be locked\n");
    return px;
  }
  if (desc.pixelFormat.bitCount != 32) {
    std::fprintf(stderr, "ReadBackBuffer: the back buffer has %u bits per pixel\n", desc.pixelFormat.bitCount);
    back->Unlock(nullptr);
    return px;
  }
  // Copied row by row because the surface's pitch may be larger than the width's bytes.
  for (int y = 0; y < height; ++y)
    std::memcpy(&px[size_t(y) * size_t(width)], static_cast<uint8_t*>(desc.surface) + size_t(y) * desc.pitch,
                size_t(width) * 4);
  back->Unlock(nullptr);
  for (uint32_t& p : px) p |= 0xFF000000u;
  return px;
}

bool ScreenPoint(const Vec3& p, int width, int height, int* sx, int* sy) {
  Vec3 eyeSpace, clip;
  float w = 0;
  crMatrixMode(CR_MATRIX_VIEW);
  crTransformPoint(&p, &eyeSpace);
  crMatrixMode(CR_MATRIX_PROJECTION);
  crProjectPoint(&eyeSpace, &clip, &w);
  // Restored before the early return, so callers find the world matrix selected either way.
  crMatrixMode(CR_MATRIX_WORLD);
  if (w <= 0) return false;
  *sx = int((clip.x / w + 1) * 0.5f * float(width));
  *sy = int((1 - clip.y / w) * 0.5f * float(height));
  // On a 640 wide picture, clip.x / w of 0 lands on 320, and exactly 1 gives 640, which is already
  // outside.
  return *sx >= 0 && *sx < width && *sy >= 0 && *sy < height;
}

}  // namespace testsupport
