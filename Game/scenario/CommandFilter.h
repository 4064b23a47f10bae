#pragma once
// STUB: the mission's command filter, reduced to its flag and its list of allowed command ids; the
// scenario subsystem's mission scripts set it.
#include <vector>

struct CommandFilter {
  bool active = false;
  std::vector<int> allowed;
  // Everything while inactive; an empty list allows nothing.
  bool Allows(int commandId) const;
};
CommandFilter& theCommandFilter();
