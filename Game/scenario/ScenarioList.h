#pragma once
// The campaigns: one ScenarioInfo per directory of data\scenarios, sorted by name.
#include <memory>
#include <string>
#include <vector>

#include "scenario/ScenarioScript.h"

struct ScenarioInfo {
  std::string name;          // the scenario block's name (the directory name while the script is unread)
  std::string icon_texture;  // from the scenario's res file; empty when absent
  int icon_number = 0;
  std::shared_ptr<ScriptNode> script = nullptr;  // the first command; null when the script is missing or invalid
};

std::vector<ScenarioInfo>& theScenarioList();
// The selected campaign, null when none.
ScenarioInfo*& theCurrentScenario();

// Reads the scenario directories below dir ("_Isles_" holds shared isles and is skipped): each
// one's script "def" and icon "res".
void LoadScenarioList(const char* dir);
// Forgets every scenario and the interpreter's state.
void FreeScenarioList();
