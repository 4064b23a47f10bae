#include "scenario/CommandFilter.h"

#include <algorithm>

CommandFilter& theCommandFilter() {
  static CommandFilter f;
  return f;
}

bool CommandFilter::Allows(int commandId) const {
  return !active || std::find(allowed.begin(), allowed.end(), commandId) != allowed.end();
}
