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

// The selected scenario has a script to run.
bool IsCampaignScriptLoaded();
// Unloads the mission and makes the scenario current with its cursor at the script's start; the
// frame driver then runs it (not in a network game). With start the script runs at once.
// 0, or -1 when no scenario has that name (case-insensitive).
int SelectScenario(const char* name, bool start);
// Runs commands until one waits or the script ends (back to the main menu).
void RunScenarioScript();
// true to go on with the next command, false when the command waits.
bool InterpretScenarioCommand(ScriptNode* node);
// The cutscene file a play command opens: the data directory's, else below "CDPath" when that is set.
std::string CutscenePath(const char* name);

void SetScenarioString(const char* name);
// Exact, case-sensitive.
bool IsScenarioString(const char* name);

// The script's position, flags and run flag ("state" block). 0, or -1 when it cannot be written.
int SaveScenarioState(const char* path);
// 0; -1 the file cannot be read, -2 a structure error, -3 not one block, -4 a depth past the stack
// or a node number outside the scenario's script (nothing is changed then).
int LoadScenarioState(const char* path);
// Forgets the scenario, its position and the flags.
void ClearScenarioState();
