/*
 * Turns the parsed blocks of a scenario script into a tree of nodes and numbers the nodes of such
 * a tree. BuildList makes one list and goes through BuildCond, BuildSwitch and BuildBody back into
 * itself for nested bodies. An error travels up as false or null, and because each level holds its
 * partial result in a unique_ptr, the unfinished tree is freed on the way out. Counting, numbering
 * and lookup share Walk, so a number from ScriptNodeNumber leads ScriptNodeAt back to the same
 * node while the tree keeps its shape.
 */
#include "scenario/ScenarioScript.h"

#include "scenario/ScenarioInterpreter.h"
#include "services/CLogManager.h"
#include "services/DefBlock.h"

// Each pass detaches the successor before the current node dies, so that node's own destructor
// finds next null and ends at once. Plain member destruction would nest one call per node of a
// long list. Bodies are still freed by recursion, which the nesting limit bounds for built
// scripts.
ScriptNode::~ScriptNode() {
  std::unique_ptr<ScriptNode> n = std::move(next);
  while (n) {
    std::unique_ptr<ScriptNode> after = std::move(n->next);
    n = std::move(after);
  }
}

namespace {

// Block and command keyword indices of the scenario script grammar.
enum { kBlockCond = 1, kBlockSwitch = 2, kBlockCase = 3, kBlockDefault = 4 };
// Indexed by a command's keyword index: 0 gives kPlay, 1 kSet, 2 kMap, 3 kSetSkin. The order has
// to follow the grammar, and the bound of 4 in BuildList has to follow the length of this table.
constexpr int kCommandKinds[] = {ScriptNode::kPlay, ScriptNode::kSet, ScriptNode::kMap, ScriptNode::kSetSkin};

bool BuildList(const DefBlock* block, int depth, std::unique_ptr<ScriptNode>* out);

// A body runs with one more saved cursor: the stack bounds how deep bodies may nest.
bool BuildBody(const DefItem* keyword, const DefBlock* block, int depth, std::unique_ptr<ScriptNode>* out) {
  // The script's own list has depth 0, so kMaxDepth bodies inside one another pass and one more is
  // refused.
  if (depth + 1 > ScriptStack::kMaxDepth) {
    LogGeneral("ERROR at %d:%d blocks nest deeper than %d\n", keyword->keyword->line, keyword->keyword->col,
               ScriptStack::kMaxDepth);
    return false;
  }
  return BuildList(block, depth + 1, out);
}

std::unique_ptr<ScriptNode> BuildCond(const DefBlock* block, int depth) {
  auto node = std::make_unique<ScriptCondNode>();
  const int line = block->keyword->line, col = block->keyword->col;
  if (!BuildBody(block, block, depth, &node->body)) return nullptr;
  // BuildList accepts an empty block and leaves the body null, so a cond without commands has to
  // be refused here.
  if (!node->body) {
    LogGeneral("ERROR at %d:%d cond has invalid block\n", line, col);
    return nullptr;
  }
  if (!ParseCondition(block->params, block->paramCount, &node->condition)) {
    LogGeneral("ERROR at %d:%d cond has invalid condition\n", line, col);
    return nullptr;
  }
  return node;
}

std::unique_ptr<ScriptNode> BuildSwitch(const DefBlock* block, int depth) {
  auto node = std::make_unique<ScriptSwitchNode>();
  bool haveDefault = false;
  ScriptSwitchNode::Entry defaultEntry;
  for (const DefItem* item : block->items) {
    const DefBlock* sub = item->AsBlock();
    // Commands yield no block and are passed over.
    if (!sub) continue;  // the grammar allows no commands here
    const int line = sub->keyword->line, col = sub->keyword->col;
    ScriptSwitchNode::Entry entry;
    if (!BuildBody(sub, sub, depth, &entry.body)) return nullptr;
    // A default may have an empty body and its parameters are not looked at. Its condition stays
    // an empty chain, which EvaluateCondition takes as true. Any other block in the switch is
    // handled as a case.
    if (sub->KeywordIndex() == kBlockDefault) {
      if (haveDefault) {
        LogGeneral("ERROR at %d:%d Switch block can contain only one default block\n", line, col);
        return nullptr;
      }
      haveDefault = true;
      defaultEntry = std::move(entry);
      continue;
    }
    if (!entry.body || !ParseCondition(sub->params, sub->paramCount, &entry.condition)) {
      LogGeneral("ERROR at %d:%d case block must contain body and condition\n", line, col);
      return nullptr;
    }
    node->entries.push_back(std::move(entry));
  }
  // Written anywhere, the default is tried after every case.
  if (haveDefault) node->entries.push_back(std::move(defaultEntry));
  return node;
}

bool BuildList(const DefBlock* block, int depth, std::unique_ptr<ScriptNode>* out) {
  std::unique_ptr<ScriptNode> head;
  // Points at the slot the next node goes into: head at first, then the next of the last node.
  // This keeps file order without searching for the end.
  std::unique_ptr<ScriptNode>* tail = &head;
  for (const DefItem* item : block->items) {
    std::unique_ptr<ScriptNode> node;
    if (const DefBlock* sub = item->AsBlock()) {
      switch (sub->KeywordIndex()) {
        case kBlockCond: node = BuildCond(sub, depth); break;
        case kBlockSwitch: node = BuildSwitch(sub, depth); break;
        default:
          LogGeneral("ERROR at %d:%d %s block out of place\n", sub->keyword->line, sub->keyword->col, sub->Name());
          break;
      }
      // Null stands both for a nested build that failed and for a block out of place; each has
      // been logged by then.
      if (!node) return false;
    } else {
      const int k = item->KeywordIndex();
      const DefToken* text = item->Param(0);
      // The range check guards the index into kCommandKinds, and a command without a first
      // parameter has no name to store.
      if (k < 0 || k >= 4 || !text) {
        LogGeneral("ERROR at %d:%d invalid command %s\n", item->keyword->line, item->keyword->col, item->Name());
        return false;
      }
      node = std::make_unique<ScriptNode>(kCommandKinds[k]);
      node->text = text->Text();
    }
    *tail = std::move(node);
    tail = &(*tail)->next;
  }
  *out = std::move(head);
  return true;
}

// Pre-order walk along the list and into the bodies; stops when visit returns true.
template <typename Visit>
bool Walk(const ScriptNode* n, int* count, Visit&& visit) {
  // The count goes up before the body is entered, so a cond A with body B, followed by C, gives A
  // 0, B 1 and C 2. It is shared by all levels of the recursion, which is why it is passed by
  // pointer.
  for (; n; n = n->next.get()) {
    if (visit(n, *count)) return true;
    ++*count;
    if (n->kind == ScriptNode::kCond) {
      if (Walk(static_cast<const ScriptCondNode*>(n)->body.get(), count, visit)) return true;
    } else if (n->kind == ScriptNode::kSwitch) {
      for (const ScriptSwitchNode::Entry& e : static_cast<const ScriptSwitchNode*>(n)->entries)
        if (Walk(e.body.get(), count, visit)) return true;
    }
  }
  return false;
}

}  // namespace

bool BuildScenarioScript(const DefBlock* scenario, std::unique_ptr<ScriptNode>* out) {
  out->reset();
  if (!scenario) return false;
  std::unique_ptr<ScriptNode> list;
  if (!BuildList(scenario, 0, &list)) return false;
  *out = std::move(list);
  return true;
}

int CountScriptNodes(const ScriptNode* script) {
  int count = 0;
  Walk(script, &count, [](const ScriptNode*, int) { return false; });
  return count;
}

int ScriptNodeNumber(const ScriptNode* script, const ScriptNode* node) {
  int count = 0;
  int found = -1;
  Walk(script, &count, [&](const ScriptNode* n, int number) {
    if (n != node) return false;
    found = number;
    return true;
  });
  // No visited node equals null, so the walk ran to its end and count holds the total, the number
  // that stands for the end of a list.
  if (!node) return count;
  return found;
}

ScriptNode* ScriptNodeAt(ScriptNode* script, int number) {
  if (number < 0) return nullptr;
  int count = 0;
  const ScriptNode* found = nullptr;
  Walk(script, &count, [&](const ScriptNode* n, int at) {
    if (at != number) return false;
    found = n;
    return true;
  });
  // Walk hands out const nodes; the script came in as non-const, so the cast restores the caller's
  // own access.
  return const_cast<ScriptNode*>(found);
}
