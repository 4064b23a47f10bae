#include "scenario/ScenarioScript.h"

ScriptNode::~ScriptNode() {
  std::unique_ptr<ScriptNode> n = std::move(next);
  while (n) {
    std::unique_ptr<ScriptNode> after = std::move(n->next);
    n = std::move(after);
  }
}
