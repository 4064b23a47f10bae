// The script position file of a saved game against a fixed script: a refused file changes
// nothing; a loaded one points into the tree, and saving it reads back the same.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/CallTrace.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/ScenarioList.h"

namespace {
const char* const kScript =
    "scenario \"f\" {\n set \"a\";\n cond \"a\" {\n  play \"one\";\n  switch {\n   case \"b\" { set \"c\"; }\n"
    "   default { play \"two\"; }\n  }\n }\n map \"m\";\n}\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool loaded = [] {
    fuzz::ProgramDir();
    fuzz::WriteFile("data/scenarios/f/def", kScript);
    LoadScenarioList("data\\scenarios");
    for (const ScenarioInfo& s : theScenarioList())
      if (s.name == "f") return s.script != nullptr;
    return false;
  }();
  if (!loaded) std::abort();
  ClearScenarioState();
  fuzz::WriteFile("save/work/scenario_pos", data, size);
  if (LoadScenarioState("save\\work\\scenario_pos") != 0) {
    if (theCurrentScenario() || theScriptCursor() || theScriptStack().depth) std::abort();
    return 0;
  }
  const ScriptStack stack = theScriptStack();
  ScriptNode* cursor = theScriptCursor();
  if (stack.depth < 0 || stack.depth > ScriptStack::kMaxDepth) std::abort();
  if (SaveScenarioState("save\\work\\scenario_pos") != 0) std::abort();
  ClearScenarioState();
  if (LoadScenarioState("save\\work\\scenario_pos") != 0) std::abort();
  if (theScriptCursor() != cursor || theScriptStack().depth != stack.depth) std::abort();
  for (int i = 0; i < stack.depth; ++i)
    if (theScriptStack().entries[i] != stack.entries[i]) std::abort();
  CallTraceClear();
  return 0;
}
