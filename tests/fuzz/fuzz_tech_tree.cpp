// The technology tree file of a saved game: whatever the file holds, the load only marks nodes of
// the tree, and the tree it gives saves to a file that loads to the same done nodes.
#include <cstdlib>
#include <deque>
#include <vector>

#include "FuzzSupport.h"
#include "buildings/ItemsNet.h"
#include "core/PlayerTable.h"
#include "scenario/UnitTemplate.h"
#include "support/TechTree.h"

namespace {

std::deque<UnitTemplate>& Templates() {
  static std::deque<UnitTemplate> store;
  if (store.empty()) {
    auto make = [](const char* name, int kind) -> UnitTemplate& {
      UnitTemplate& t = store.emplace_back();
      t.name = name;
      t.kind = kind;
      t.create_unit.time = 5;
      t.research_unit.time = 5;
      t.research_upg1.time = 5;
      return t;
    };
    make("hq", TEMPLATE_BUILDING);
    make("lab", TEMPLATE_BUILDING);
    make("tank", TEMPLATE_UNIT);
    make("radar", TEMPLATE_TECHNOLOGY);
  }
  return store;
}

void Build(ItemsNet& net) {
  std::deque<UnitTemplate>& t = Templates();
  testsupport::BuildTreeOver(net, {&t[0], &t[1], &t[2], &t[3]});
}

std::vector<uint8_t> DoneMarks(const ItemsNet& net) {
  std::vector<uint8_t> done;
  for (int i = 0; i < net.NodeCount(); ++i) done.push_back(net.GetNode(i).done);
  return done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  thePlayerTable().Create();
  fuzz::WriteFile("save/work/eaiitm0", data, size);
  ItemsNet net;
  Build(net);
  net.Load(0);
  const std::vector<uint8_t> done = DoneMarks(net);
  net.Save(0);
  ItemsNet again;
  Build(again);
  again.Load(0);
  // With nothing done no file is written, and the input is read once more.
  if (DoneMarks(again) != done) std::abort();
  return 0;
}
