#pragma once
// STUB: the briefing player's step list as briefing.def fills it; the briefing player replaces it
// with its own steps.
#include <string>
#include <vector>

struct BriefingStep {
  int kind = 0;
  float x = 0, y = 0, z = 0;
  float values[5] = {};
  std::string name;  // empty: none
};
std::vector<BriefingStep>& theBriefingSteps();
// Kind 1: a camera flight, whose point (x, y, z) places the view at a fresh mission start.
constexpr int kBriefingCameraStep = 1;
void ClearSteps();
void AddStep(const BriefingStep& step);
// Null when the briefing has no camera step.
const BriefingStep* GetFirstCameraStep();
