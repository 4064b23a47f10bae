/*
 * Passes the question whether a command may run to the input locks.
 */
#include "scenario/CommandFilter.h"

#include "scenario/EventActions.h"

const CommandFilter& theCommandFilter() {
  static const CommandFilter f;
  return f;
}

bool CommandFilter::Allows(int commandId) const { return theInputLocks().ButtonAllowed(commandId); }
