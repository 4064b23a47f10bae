#pragma once
// STUB: the fog values of the camera set-up and the two device switches start-up sets; the
// transform and texture work of the render layer will own them.
struct CrFogState {
  float start = 0, end = 0, startSq = 0, endSq = 0, invRange = 0, invRangeSq = 0, scale = 0;
  bool detailTextureCaps = false;
  int textureDepth = 16;
};
CrFogState& crFogState();
