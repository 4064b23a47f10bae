#pragma once
// The campaigns: one ScenarioInfo per directory of data\scenarios, sorted by name.
#include <string>
#include <vector>

struct ScenarioInfo {
  std::string name;          // the directory name while the script is unread
  std::string icon_texture;  // from the scenario's res file; empty when absent
  int icon_number = 0;
};

std::vector<ScenarioInfo>& theScenarioList();
// The selected campaign, null when none.
ScenarioInfo*& theCurrentScenario();

// Registers the scenario directories below dir ("_Isles_" holds shared isles and is skipped).
void LoadScenarioList(const char* dir);
// Forgets every scenario; no scenario is current afterwards.
void FreeScenarioList();
