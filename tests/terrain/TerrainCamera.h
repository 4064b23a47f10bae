#pragma once
// A camera for terrain frames: view and projection, the camera record and the frustum, the fade
// range of the view distance and a noon light.
#include <cmath>

#include "platform/d3d7/D3d7Types.h"
#include "render/Cr2D.h"
#include "render/MapEnvironment.h"
#include "render/cr.h"
#include "tests/support/DemoDevice.h"

namespace terraintest {

inline void SetTerrainCamera(Vec3 eye, Vec3 target, float viewDistance) {
  testsupport::LookFromTo(eye, target, float(M_PI) / 3.0f, 4.0f, viewDistance + 600.0f);
  crBuildFrustum(Frustum);
  crBuildFogTable(4.0f);
  crFadeRange = viewDistance;
  crFadeScale = 256.0f / viewDistance;
}

inline void NoonLight() {
  MapEnvironment& env = theMapEnvironment();
  env.set_defaults();
  env.times_to_seconds();
  env.update_daytime(3000.0f);
}

}  // namespace terraintest
