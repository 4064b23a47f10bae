#pragma once
// The campaign script's interpreter: the selected scenario, the cursor with its stack of saved
// cursors, the run flag the frame driver polls, and the scenario strings (the script's flags).
#include <string>
#include <vector>

#include "scenario/ScenarioScript.h"

struct ScriptStack {
  // A cond or switch body pushes one cursor: scripts nest at most this deep.
  static constexpr int kMaxDepth = 16;
  ScriptNode* entries[kMaxDepth] = {};
  int depth = 0;
};

// The next node to run; null at the end of a list.
ScriptNode*& theScriptCursor();
ScriptStack& theScriptStack();
// While set (and no network game runs) the frame driver runs the script once per frame.
bool& theScriptRunning();
// Newest first.
std::vector<std::string>& theScenarioStrings();

