#pragma once
// What the HUD asks before a button runs its command: the events' button lock.
struct CommandFilter {
  // Everything while the buttons are not locked; else only the allowed button ids.
  bool Allows(int commandId) const;
};
const CommandFilter& theCommandFilter();
