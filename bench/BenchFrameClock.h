#pragma once
// Both clocks pinned at a time and the frame's clock record at it, as the frame driver sets them
// for a frame.
#include "core/RunFrame.h"
#include "screens/GameView.h"

inline void SetBenchFrameTime(float now) {
  SetClockOverride(now, now);
  FrameClock& clk = theFrameClock();
  clk.prevGameTime = clk.gameTime;
  clk.gameTime = now;
  clk.gameDelta = now - clk.prevGameTime;
}
