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

struct DefBlock;

// The command list of the scenario block's items, in file order. Any error (logged with the line
// and column of its keyword) discards the whole tree: false, and *out stays null. An empty list is
// no error (true with *out null).
bool BuildScenarioScript(const DefBlock* scenario, std::unique_ptr<ScriptNode>* out);

// Nodes numbered in pre-order from the script's first node: a node before its body, a switch's
// bodies in entry order, then next. The end of a list is numbered with the total.
int CountScriptNodes(const ScriptNode* script);
// The node's number; the total for null; -1 for a node outside the tree.
int ScriptNodeNumber(const ScriptNode* script, const ScriptNode* node);
// The node with that number; null for the total (or any number outside the tree).
ScriptNode* ScriptNodeAt(ScriptNode* script, int number);
