/*
 * Keeps one shared list of briefing steps, to which added steps are copied.
 */
#include "scenario/BriefingSteps.h"

std::vector<BriefingStep>& theBriefingSteps() {
  static std::vector<BriefingStep> steps;
  return steps;
}

void ClearSteps() { theBriefingSteps().clear(); }

void AddStep(const BriefingStep& step) { theBriefingSteps().push_back(step); }

// The pointer leads into the list, so adding or clearing steps can invalidate it.
const BriefingStep* GetFirstCameraStep() {
  for (const BriefingStep& s : theBriefingSteps())
    if (s.kind == kBriefingCameraStep) return &s;
  return nullptr;
}
