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
