#pragma once
// The fog of the camera set-up: start d/2 and end d of the view distance d, their squares and
// reciprocals, and 256/d; object, particle and terrain fog read them.
struct CrFogState {
  float start = 0, end = 0, startSq = 0, endSq = 0, invRange = 0, invRangeSq = 0, scale = 0;
};
CrFogState& crFogState();
