#include "scenario/ScenarioInterpreter.h"

ScriptNode*& theScriptCursor() {
  static ScriptNode* cursor = nullptr;
  return cursor;
}

ScriptStack& theScriptStack() {
  static ScriptStack stack;
  return stack;
}

bool& theScriptRunning() {
  static bool running = false;
  return running;
}

std::vector<std::string>& theScenarioStrings() {
  static std::vector<std::string> strings;
  return strings;
}
