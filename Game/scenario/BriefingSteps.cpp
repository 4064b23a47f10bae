#include "scenario/BriefingSteps.h"

std::vector<BriefingStep>& theBriefingSteps() {
  static std::vector<BriefingStep> steps;
  return steps;
}
