// A campaign script "def": the list loader builds a tree or leaves the scenario without a script;
// a tree it builds numbers every node once, and the numbers lead back to their nodes.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/CallTrace.h"
#include "scenario/ScenarioList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ProgramDir();
  fuzz::WriteFile("data/scenarios/f/def", data, size);
  LoadScenarioList("data\\scenarios");
  for (ScenarioInfo& s : theScenarioList()) {
    ScriptNode* script = s.script.get();
    const int total = CountScriptNodes(script);
    for (int n = 0; n <= total; ++n)
      if (ScriptNodeNumber(script, ScriptNodeAt(script, n)) != n) std::abort();
    if (ScriptNodeAt(script, total) != nullptr) std::abort();
  }
  FreeScenarioList();
  CallTraceClear();
  return 0;
}
