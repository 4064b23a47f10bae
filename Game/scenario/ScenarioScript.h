#pragma once
// The parsed campaign script: a list of nodes linked through next; cond and switch hold bodies.
#include <memory>
#include <string>
#include <vector>

#include "scenario/ScriptCondition.h"

struct ScriptNode {
  enum Kind { kPlay = 1, kCond = 2, kSwitch = 3, kMap = 4, kSet = 5, kSetSkin = 6 };
  explicit ScriptNode(int k) : kind(k) {}
  // Frees the rest of the list without recursing along it.
  virtual ~ScriptNode();
  ScriptNode(const ScriptNode&) = delete;
  ScriptNode& operator=(const ScriptNode&) = delete;

  int kind;
  std::string text;  // play, map, set, set_skin: the cutscene, mission, flag or skin name
  std::unique_ptr<ScriptNode> next;
};

struct ScriptCondNode : ScriptNode {
  ScriptCondNode() : ScriptNode(kCond) {}
  ConditionChain condition;
  std::unique_ptr<ScriptNode> body;
};

struct ScriptSwitchNode : ScriptNode {
  ScriptSwitchNode() : ScriptNode(kSwitch) {}
  struct Entry {
    ConditionChain condition;  // empty for default: always holds
    std::unique_ptr<ScriptNode> body;
  };
  std::vector<Entry> entries;  // the default entry last
};
