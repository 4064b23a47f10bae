#include "scenario/ScenarioList.h"

#include <strings.h>

#include <algorithm>

#include "services/FileLibrary.h"

std::vector<ScenarioInfo>& theScenarioList() {
  static std::vector<ScenarioInfo> list;
  return list;
}

ScenarioInfo*& theCurrentScenario() {
  static ScenarioInfo* current = nullptr;
  return current;
}

// STUB: "Campaign scripts and the script position file, ..." reads each scenario's script and
// res file and builds its node tree; until then only the names are registered.
void LoadScenarioList(const char* dir) {
  FreeScenarioList();
  if (!dir) return;
  std::vector<ScenarioInfo>& list = theScenarioList();
  FileFindState* state = nullptr;
  while (theFileLibrary().FindDirs(dir, "*", &state)) {
    const char* name = FileLibrary::FindName(state);
    if (strcasecmp(name, "_Isles_") == 0) continue;
    list.push_back(ScenarioInfo{name, "", 0});
  }
  std::sort(list.begin(), list.end(), [](const ScenarioInfo& a, const ScenarioInfo& b) { return a.name < b.name; });
}

void FreeScenarioList() {
  theCurrentScenario() = nullptr;
  theScenarioList().clear();
  theScenarioList().shrink_to_fit();
}
