// The technology tree's named technologies: the technology lists, the tree file of a saved game and
// the requirement lines of production tooltips.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "buildings/ItemsNet.h"
#include "buildings/TubesNet.h"
#include "platform/fs/Fs.h"
#include "scenario/ScriptCondition.h"
#include "scenario/UnitTemplate.h"
#include "services/ChunkFileReader.h"
#include "services/ChunkFileWriter.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/GameConstants.h"
#include "services/StrFormat.h"
#include "services/TextDatabase.h"
#include "terrain/Grid.h"

namespace {

// A technology list is a short text; anything larger is not one.
constexpr int kMaxListFileSize = 1 << 20;

bool IsUpgradeOrResearch(int kind) { return kind >= ItemsNet::kResearch && kind <= ItemsNet::kUpgrade3; }

std::string TreeFileName(int player) {
  char name[32];
  snprintf(name, sizeof name, "eaiitm%d", player);
  return name;
}

}  // namespace

// Adds the first word of each line to tech_list_ without clearing it, so the entries of several
// lists can gather there. Text after that word is ignored.
void ItemsNet::LoadUpgradeList(const char* path) {
  FileLibrary& lib = theFileLibrary();
  const int size = lib.GetSizeByPath(path);
  if (size <= 0) return;
  if (size > kMaxListFileSize) {
    LogGeneral("ItemsNet::LoadUpgradeList: %s is too large (%d bytes)\n", path, size);
    return;
  }
  std::vector<char> text(static_cast<size_t>(size));
  const int got = lib.ReadWholeFile(path, text.data(), 0);
  if (got <= 0) return;
  text.resize(static_cast<size_t>(std::min(got, size)));
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && text[end] != '\n') ++end;
    size_t p = i;
    // Moved on before the line is parsed; otherwise the continue statements below would read the
    // same line for ever.
    i = end + 1;
    while (p < end && byte(p) < '!') ++p;
    if (p == end || text[p] == '#' || (text[p] == '/' && p + 1 < end && text[p + 1] == '/')) continue;
    ListEntry entry;
    if (text[p] == '!') {
      entry.flag = true;
      ++p;
    }
    const size_t start = p;
    while (p < end && byte(p) >= '!') ++p;
    if (p == start) continue;
    if (p - start > kMaxNameLength) {
      LogGeneral("ItemsNet::LoadUpgradeList: %s: a name of %zu characters skipped\n", path, p - start);
      continue;
    }
    entry.name.assign(text.data() + start, p - start);
    // Each entry goes to the front, so the list runs against the file: lines a, b, c are kept as
    // c, b, a, and the top line is applied last.
    tech_list_.push_front(std::move(entry));
  }
}

// Handles only the entries without '!'. Each name is granted in three forms, so "x" also reaches
// "x_created" and "x_researched". The closing pass looks at every node again, since a grant late
// in the list can change what an earlier node still needs.
void ItemsNet::ApplyUpgradeList() {
  for (const ListEntry& e : tech_list_) {
    if (e.flag) continue;
    GrantTechnology(e.name);
    GrantTechnology(e.name + "_created");
    GrantTechnology(e.name + "_researched");
  }
  for (int i = 0; i < NodeCount(); ++i) UpdateAvailability(i);
}

// Flagged entries are removed and the others restored. If a name stands in the file both ways, the
// line nearer the top is applied after the other. A restore leaves force_met alone, so it does not
// undo what ApplyUpgradeList forced.
void ItemsNet::ApplyUpgradeListResearch() {
  for (const ListEntry& e : tech_list_) {
    for (const char* tail : {"", "_created", "_researched"}) {
      if (e.flag) RemoveTechnology(e.name + tail);
      else RestoreTechnology(e.name + tail);
    }
  }
  for (int i = 0; i < NodeCount(); ++i) UpdateAvailability(i);
}

void ItemsNet::GrantTechnology(const std::string& name) {
  for (int i = 0; i < NodeCount(); ++i) {
    Node& node = nodes_[static_cast<size_t>(i)];
    const std::string* own = node.Name();
    if (own && *own == name) {
      // Every useful step marks a node done or created; more steps than that only go round.
      const int limit = 2 * NodeCount() + 2;
      int steps = 0;
      // The first missing requirement is asked for again after every mark, because a mark can
      // bring up another step. The loop ends at -1 (nothing left, or blocked) or when the node
      // itself is next.
      for (int m = FindFirstMissingRequirement(i); m >= 0 && m != i; m = FindFirstMissingRequirement(i)) {
        if (++steps > limit) {
          LogCycle(m);
          break;
        }
        SetNodeDone(m, true);
      }
      node.skippable = 1;
      node.removed = 0;
      if (IsUpgradeOrResearch(node.kind)) node.done = 1;
      UpdateAvailability(i);
    }
    // Runs for every node, not only those of that name: the items that ask for the technology can
    // sit in the groups of other nodes.
    ForceItemsNamed(i, name, 1, 0);
  }
}

// A grant passes 1 and 0, a removal 0 and 1, a restore -1 and 0, so a restore lifts a block but
// keeps whatever met flag the item had. Items without a name are passed over.
void ItemsNet::ForceItemsNamed(int n, const std::string& name, int met, int unmet) {
  for (Group& g : nodes_[static_cast<size_t>(n)].groups)
    for (Item& item : g.items) {
      const std::string* itemName = item.Name();
      if (!itemName || *itemName != name) continue;
      item.force_unmet = static_cast<uint8_t>(unmet);
      if (met >= 0) item.force_met = static_cast<uint8_t>(met);
      UpdateAvailability(n);
    }
}

void ItemsNet::RemoveTechnology(const std::string& name) {
  for (int i = 0; i < NodeCount(); ++i) {
    Node& node = nodes_[static_cast<size_t>(i)];
    const std::string* own = node.Name();
    if (own && *own == name) {
      node.removed = 1;
      node.skippable = 0;
      UpdateAvailability(i);
    }
    ForceItemsNamed(i, name, 0, 1);
  }
}

void ItemsNet::RestoreTechnology(const std::string& name) {
  for (int i = 0; i < NodeCount(); ++i) {
    Node& node = nodes_[static_cast<size_t>(i)];
    const std::string* own = node.Name();
    if (own && *own == name) {
      node.removed = 0;
      // The prerequisites come back first, so that the availability computed next rests on their
      // restored state.
      RestorePrerequisites(i);
      UpdateAvailability(i);
    }
    ForceItemsNamed(i, name, -1, 0);
  }
}

void ItemsNet::RestorePrerequisites(int n) {
  if (!Valid(n)) return;
  // Each node is restored once per call, so requirements that lead back in a ring end.
  std::vector<uint8_t> seen(static_cast<size_t>(NodeCount()), 0);
  RestoreFrom(n, seen);
}

// Walks depth first over what the node needs: its chain, requirement items, earlier chain node and
// producer. The seen mark is set before any recursion, which is what ends a ring such as A needs
// B, B needs A.
void ItemsNet::RestoreFrom(int n, std::vector<uint8_t>& seen) {
  if (!Valid(n) || seen[static_cast<size_t>(n)]) return;
  seen[static_cast<size_t>(n)] = 1;
  auto restore = [&](int r) {
    if (!Valid(r) || seen[static_cast<size_t>(r)]) return;
    nodes_[static_cast<size_t>(r)].removed = 0;
    RestoreFrom(r, seen);
    UpdateAvailability(r);
  };
  Node& node = nodes_[static_cast<size_t>(n)];
  // An upgrade also brings back the building or unit it belongs to: the chain is followed from its
  // root, and removed nodes of those two kinds are restored.
  if (node.kind >= kUpgrade1 && node.kind <= kUpgrade3)
    for (int c = node.chain_root; Valid(c); c = nodes_[static_cast<size_t>(c)].chain_next) {
      const Node& chained = nodes_[static_cast<size_t>(c)];
      if ((chained.kind == kBuilding || chained.kind == kUnit) && chained.removed) restore(c);
    }
  for (Group& g : node.groups)
    for (Item& item : g.items) {
      // Only blocked items are followed: those forced unmet or whose node is removed. An item that
      // is neither ends this path, even if something further behind it is removed.
      if (!item.force_unmet && !(Valid(item.node) && nodes_[static_cast<size_t>(item.node)].removed)) continue;
      // Cleared here because restore does nothing for an item without a valid node or with one
      // already seen.
      item.force_unmet = 0;
      restore(item.node);
    }
  if (Valid(node.chain_prev) && nodes_[static_cast<size_t>(node.chain_prev)].removed) restore(node.chain_prev);
  if (Valid(node.producer) && nodes_[static_cast<size_t>(node.producer)].removed) restore(node.producer);
}

// Writes one count chunk, then three chunks per done node: kind, name length, name. Two done nodes
// make 1 + 2 * 3 = 7 chunks, which is the relation ReadTreeFile checks. Nodes without a template
// are left out, as the template's name identifies an entry.
int ItemsNet::Save(int player) {
  std::vector<int> done;
  for (int i = 0; i < NodeCount(); ++i)
    if (nodes_[static_cast<size_t>(i)].done && nodes_[static_cast<size_t>(i)].tmpl) done.push_back(i);
  const std::string dir = TubesNet::OutputDirectory();
  const std::string name = TreeFileName(player);
  const std::string path = dir + "\\" + name;
  if (done.empty()) {
    // Nothing done: an older game's tree must not come back with the next load.
    if (!pfs::Exists(path.c_str()) || pfs::Delete(path.c_str())) return 0;
    LogGeneral("ItemsNet::Save: cannot remove the old %s\n", path.c_str());
    return -1;
  }
  ChunkFileWriter w(dir.c_str(), name.c_str());
  w.SetType(kFileType);
  w.SetVersion(kFileVersion);
  auto u32 = [&](uint32_t id, uint32_t value) {
    // Lowest byte first whatever the machine's own order, matching readU32: 0x0102 is written as
    // 02 01 00 00.
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 24)};
    return w.WriteChunk(id, 4, bytes);
  };
  int rc = u32(kChunkCount, static_cast<uint32_t>(done.size()));
  for (int i : done) {
    const Node& n = nodes_[static_cast<size_t>(i)];
    const std::string& tname = n.tmpl->name;
    // After a first failure rc stays nonzero, so the remaining chunks are not written and Finish
    // is not called.
    if (rc == 0) rc = u32(kChunkKind, static_cast<uint32_t>(n.kind));
    if (rc == 0) rc = u32(kChunkLength, static_cast<uint32_t>(tname.size()));
    if (rc == 0) rc = w.WriteChunk(kChunkName, static_cast<uint32_t>(tname.size()), tname.data());
  }
  if (rc == 0 && w.Finish() == 0) return 0;
  LogGeneral("ItemsNet::Save: cannot write %s\n", path.c_str());
  return -1;
}

void ItemsNet::Load(int player) {
  const std::string name = TreeFileName(player);
  const std::string saved = "save\\work\\" + name;
  if (theFileLibrary().FileExists(saved.c_str()))
    ReadTreeFile("save\\work", name.c_str());
  else if (theGrid)
    ReadTreeFile(theGrid->mission_dir().c_str(), name.c_str());
  // ReadTreeFile sets the done marks directly, so availability is computed here, once all of them
  // are in place.
  for (int i = 0; i < NodeCount(); ++i) UpdateAvailability(i);
}

void ItemsNet::ReadTreeFile(const char* dir, const char* name) {
  ChunkFileReader r(dir, name);
  if (!r.IsOpen()) return;
  // Another kind of file, or another version of this one, is passed over without a word.
  if (r.GetType() != kFileType || r.GetVersion() != kFileVersion) return;
  auto refuse = [&](const char* why) { LogGeneral("ItemsNet::Load: %s\\%s refused: %s\n", dir, name, why); };
  std::vector<ChunkEntry*> chunks;
  for (ChunkEntry* e = r.NextEntry(nullptr); e; e = r.NextEntry(e)) chunks.push_back(e);
  auto readU32 = [&](ChunkEntry* e, uint32_t* value) {
    uint8_t bytes[4];
    if (e->size != 4 || r.ReadEntry(bytes, e) != 0) return false;
    *value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
             static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
  };
  uint32_t count = 0;
  if (chunks.empty() || !readU32(chunks[0], &count)) return refuse("no count");
  // Must come before the reserve and the loop: it ties count to the chunks really present, so a
  // wrong count can neither ask for a huge reserve nor index past the end. Eight chunks fail, as 7
  // % 3 is 1.
  if ((chunks.size() - 1) % 3 != 0 || (chunks.size() - 1) / 3 != count) return refuse("the count does not match");
  // Every entry is checked before any node is marked: a broken file marks nothing.
  struct Entry {
    int kind;
    std::string name;
  };
  std::vector<Entry> entries;
  entries.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t kind = 0, length = 0;
    // Chunks are found by position: entry k has its kind at 1 + 3k, its length at 2 + 3k and its
    // name at 3 + 3k, so entry 1 uses chunks 4, 5 and 6.
    if (!readU32(chunks[1 + 3 * k], &kind) || kind < kBuilding || kind > kUpgrade3) return refuse("bad kind");
    if (!readU32(chunks[2 + 3 * k], &length) || length > kMaxNameLength) return refuse("bad name length");
    ChunkEntry* text = chunks[3 + 3 * k];
    // The buffer below is sized from length, so the chunk must have exactly that size before it is
    // read into it.
    if (text->size != length) return refuse("the name does not match its length");
    std::string entryName(length, '\0');
    if (length && r.ReadEntry(entryName.data(), text) != 0) return refuse("short name");
    entries.push_back({static_cast<int>(kind), std::move(entryName)});
  }
  // Marks are only added here, never taken away. An entry that matches no node is logged and
  // skipped, so the rest of the file still counts.
  for (const Entry& e : entries) {
    if (e.name.empty()) continue;
    bool found = false;
    for (Node& n : nodes_)
      if (n.kind == e.kind && n.tmpl && n.tmpl->name == e.name) {
        n.done = 1;
        found = true;
      }
    if (!found) LogGeneral("ItemsNet::Load: %s\\%s: no node %s of kind %d, skipped\n", dir, name, e.name.c_str(), e.kind);
  }
}

const char* ItemsNet::KindTextKey(int kind) {
  // The order follows the enum from kBuilding on: kUpgrade1 is 5, so index 5 - 2 = 3 gives
  // "sm_upg1".
  static const char* const kKindKeys[] = {"sm_building", "sm_unit", "sm_research", "sm_upg1", "sm_upg2", "sm_upg3"};
  return kind >= kBuilding && kind <= kUpgrade3 ? kKindKeys[kind - kBuilding] : nullptr;
}

void ItemsNet::GetRequirementsText(const UnitTemplate* t, int kind, std::string* out) const {
  out->clear();
  int n = -1;
  // Relies on the nodes of one template lying next to each other, and stops at the first node of
  // another.
  for (int i = FirstNodeOf(t); Valid(i) && nodes_[static_cast<size_t>(i)].tmpl == t; ++i)
    if (nodes_[static_cast<size_t>(i)].kind == kind) n = i;
  if (n < 0) return;
  TextDatabase& db = theTextDatabase();
  auto line = [&](const char* indent, int r, bool created) {
    const Node& req = nodes_[static_cast<size_t>(r)];
    const int colour = req.done ? Tooltip_NeededItemsReadyColor
                                : req.available ? Tooltip_NeededItemsAvailableColor : Tooltip_NeededItemsFutureColor;
    const char* key = KindTextKey(req.kind);
    const char* kindText = key ? db.GetText(key) : "";
    StrAppendFormat(out, "%s{%06x}{b}%s %s%s{p}\n", indent, colour & 0xFFFFFF, db.GetText(req.tmpl->info_id.c_str()),
                    kindText, created ? "<created> " : "");
  };
  const Node& node = nodes_[static_cast<size_t>(n)];
  const int v = node.chain_prev;
  if (Valid(v) && !node.skippable) line("   ", v, false);
  for (const Group& g : node.groups)
    for (const Item& item : g.items) {
      // The chain's earlier step had its line above, or was left out because the node is
      // skippable, so it must not appear here either.
      if (item.node == v && Valid(v)) continue;
      if (item.force_met || !Valid(item.node) || item.expect != 0) continue;
      line("  ", item.node, item.created);
    }
}
