/*
 * Builds the list of campaigns from the subdirectories of one directory, reading each one's script
 * from "def" and its icon from "res". A campaign whose files fail to parse stays in the list,
 * without a script or with its icon unset. The interpreter keeps bare pointers to list entries and
 * their script nodes, so its state is cleared before the list is emptied or rebuilt.
 */
#include "scenario/ScenarioList.h"

#include <strings.h>

#include <algorithm>

#include "scenario/MissionRes.h"
#include "scenario/ScenarioInterpreter.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/FileLibrary.h"

std::vector<ScenarioInfo>& theScenarioList() {
  static std::vector<ScenarioInfo> list;
  return list;
}

ScenarioInfo*& theCurrentScenario() {
  static ScenarioInfo* current = nullptr;
  return current;
}

namespace {

// Parses into locals and stores the script only at the end; each early return leaves the scenario
// without one, and IsCampaignScriptLoaded then reports false for it.
void LoadScript(ScenarioInfo& s, const std::string& dir) {
  const std::string path = dir + "\\def";
  LogGeneral("Loading definition from file %s ... ", path.c_str());
  DefFileParser parser;
  parser.UseScenarioScriptGrammar();
  if (parser.Load(path.c_str()) != 0) {
    LogGeneral("Scenario %s has invalid def file %s\n", s.name.c_str(), path.c_str());
    LogGeneral("Parser exited with syntax error: %s\n", parser.GetErrorText());
    return;
  }
  if (parser.CheckStructure() != 0) {
    LogGeneral("Scenario %s has invalid def file %s\n", s.name.c_str(), path.c_str());
    LogGeneral("Parser exited with lexical error: %s\n", parser.GetErrorText());
    return;
  }
  if (parser.GetBlockCount() != 1) {
    LogGeneral("Scenario %s has invalid def file %s\n", s.name.c_str(), path.c_str());
    LogGeneral("def file has invalid block count: %d\n", parser.GetBlockCount());
    return;
  }
  const DefBlock* block = parser.GetBlock(0);
  // Mission paths are built from the name.
  const DefToken* name = block->Param(0);
  // A plain name in the script replaces the directory's name; otherwise the directory's name
  // stays.
  if (name && IsPlainFileName(name->Text()))
    s.name = name->Text();
  else
    LogGeneral("Scenario %s: the script's name is not a plain name\n", s.name.c_str());
  std::unique_ptr<ScriptNode> script;
  if (!BuildScenarioScript(block, &script)) {
    LogGeneral("Scenario %s has no script\n", s.name.c_str());
    return;
  }
  s.script = std::move(script);
  LogGeneral("%s", s.script ? "OK\n" : "Zero block or condition found\n");
}

void LoadResources(ScenarioInfo& s, const std::string& dir) {
  const std::string path = dir + "\\res";
  LogGeneral("Loading resources from file %s ... ", path.c_str());
  DefFileParser parser;
  parser.UseScenarioResourceGrammar();
  if (parser.Load(path.c_str()) != 0) {
    LogGeneral("Parser exited with syntax error: %s\n", parser.GetErrorText());
    return;
  }
  if (parser.CheckStructure() != 0) {
    LogGeneral("Parser exited with lexical error: %s\n", parser.GetErrorText());
    return;
  }
  if (parser.GetBlockCount() != 1) {
    LogGeneral("res file has invalid block count: %d\n", parser.GetBlockCount());
    return;
  }
  for (const DefItem* item : parser.GetBlock(0)->items) {
    const DefToken* texture = item->Param(0);
    const DefToken* number = item->Param(1);
    // Nested blocks and items lacking either value are passed over, so they cannot clear an icon
    // read earlier.
    if (item->IsBlock() || !texture || !number) continue;
    s.icon_texture = texture->Text();  // the last one wins
    s.icon_number = number->Trunc();
  }
  LogGeneral("OK\n");
}

}  // namespace

void LoadScenarioList(const char* dir) {
  FreeScenarioList();
  // A null directory leaves the list empty, since the old one is already gone.
  if (!dir) return;
  std::vector<ScenarioInfo>& list = theScenarioList();
  FileFindState* state = nullptr;
  while (theFileLibrary().FindDirs(dir, "*", &state)) {
    const char* name = FileLibrary::FindName(state);
    if (strcasecmp(name, "_Isles_") == 0) continue;
    ScenarioInfo s;
    s.name = name;
    list.push_back(std::move(s));
  }
  for (ScenarioInfo& s : list) {
    // Built before LoadScript, which may rename the scenario; LoadResources still needs the
    // directory's own name.
    const std::string sub = std::string(dir) + "\\" + s.name;
    LoadScript(s, sub);
    LoadResources(s, sub);
  }
  // Sorting waits until the scripts have had their chance to change the names. It compares
  // case-sensitively, so "Zeta" comes before "alpha". Entries move between slots here, so no
  // pointer to one may be held across this call.
  std::sort(list.begin(), list.end(), [](const ScenarioInfo& a, const ScenarioInfo& b) { return a.name < b.name; });
}

void FreeScenarioList() {
  // Has to run first: the current scenario, the cursor and the stack point into what the next line
  // destroys.
  ClearScenarioState();
  theScenarioList().clear();
  theScenarioList().shrink_to_fit();
}
