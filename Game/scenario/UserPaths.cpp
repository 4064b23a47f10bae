/*
 * Writes the path-group queue and the user paths as two text blocks and rebuilds both from them.
 * Groups have no names in the file: a path refers to them by position, so Save writes one group
 * line for every queue slot and Load keeps one table row per line. Load parses the file and checks
 * its structure before it discards the current state, then resolves unit ids to entities and sends
 * each group along its path through AssignUserPath.
 */
#include "scenario/UserPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/TAIUnitList.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/fs/Fs.h"
#include "screens/UserPathOrders.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"

namespace {

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
  char buf[128];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so a result of 200 is cut to the
  // 127 characters that buf really holds; a negative result appends nothing.
  if (n > 0) out->append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

void AppendGroupIndices(std::string* out, const char* keyword, const std::vector<GroupOrder*>& orders) {
  *out += "\t\t";
  *out += keyword;
  const GroupOrderQueue& queue = theLocalGroupOrders();
  for (const GroupOrder* o : orders) {
    // The index counts queue slots exactly as Save's group lines do. An order that is not in the
    // queue gives a negative index and is left out.
    const int index = queue.IndexOf(o);
    if (index >= 0) Append(out, " 0x%x", static_cast<unsigned>(index));
  }
  *out += ";\n";
}

// The living units a group line names; none for an empty line.
std::vector<Entity*> GroupUnits(const DefItem* line) {
  std::vector<Entity*> units;
  GameServer& server = theGameServer();
  // Ids that the server cannot resolve are dropped, so a row may be shorter than its line, or
  // empty.
  for (int i = 0; i < line->ParamCount(); ++i)
    if (Entity* e = server.FindEntityById(line->Param(i)->Int())) units.push_back(e);
  return units;
}

// Sends the listed groups along the path; indices past the table or of empty groups are skipped.
void AssignGroups(const DefItem* line, const std::vector<std::vector<Entity*>>& table, UserPath* path, int reverse) {
  for (int i = 0; i < line->ParamCount(); ++i) {
    const uint32_t index = line->Param(i)->Int();
    if (index >= table.size() || table[index].empty()) continue;
    auto* list = new TAIUnitList(TAIUnitList::kWithValues);
    for (Entity* e : table[index]) list->AddWithValue(e, 1);
    // Restoring a save tells the player nothing new.
    AssignUserPath(list, path, reverse != 0, nullptr, nullptr, false);
  }
}

}  // namespace

void UserPaths::DeleteAll() {
  for (UserPath* p : paths) delete p;
  paths.clear();
}

bool UserPaths::Remove(UserPath* path) {
  auto it = std::find(paths.begin(), paths.end(), path);
  if (it == paths.end()) return false;
  paths.erase(it);
  return true;
}

int UserPaths::Save(const char* file) const {
  std::string out = "path_group_list {\n";
  const GroupOrderQueue& queue = theLocalGroupOrders();
  for (int i = 0; i < queue.GetCount(); ++i) {
    out += "\tgroup";
    // A missing order or one without units still yields a bare group line. Leaving it out would
    // shift the later indices: with slot 1 of three empty, a path's group 0x2 must still find the
    // third line.
    if (const GroupOrder* o = queue.GetAt(static_cast<uint16_t>(i)))
      for (int u = 0; u < o->GetUnitCount(); ++u)
        if (const Entity* e = o->GetUnit(u)) Append(&out, " 0x%x", e->props.id);
    out += ";\n";
  }
  out += "}\n\nuser_paths {\n";
  for (const UserPath* path : paths) {
    out += "\tpath {\n";
    // Coordinates keep four decimals, 12.5 becoming 12.5000. Flags and building_id go out as
    // unsigned hex, so a building_id of -1 is written as 0xffffffff.
    for (const UserPathPoint* p : path->points)
      Append(&out, "\t\tpoint %6.4f %6.4f %6.4f 0x%x 0x%x;\n", static_cast<double>(p->x), static_cast<double>(p->z),
             static_cast<double>(p->size), static_cast<unsigned>(p->flags), static_cast<unsigned>(p->building_id));
    AppendGroupIndices(&out, "groups", path->groups);
    AppendGroupIndices(&out, "rgroups", path->return_groups);
    out += "\t}\n";
  }
  out += "}\n\n";
  if (!pfs::WriteFileAtomic(file, out.data(), out.size())) {
    LogGeneral("UserPaths::Save: cannot write %s\n", file ? file : "");
    return -1;
  }
  return 0;
}

int UserPaths::Load(const char* file) {
  DefFileParser parser;
  parser.UseUserPathsGrammar();
  if (!file || !pfs::Exists(file)) {
    LogGeneral("UserPaths::Load: cannot read %s\n", file ? file : "");
    return -1;
  }
  const int parsed = parser.Load(file);
  if (parsed == -2) {
    LogGeneral("UserPaths::Load: cannot read %s\n", file);
    return -1;
  }
  if (parsed != 0 || parser.CheckStructure() != 0) {
    LogGeneral("UserPaths::Load: %s: %s\n", file, parser.GetErrorText());
    return -2;
  }
  if (parser.GetBlockCount() != 2) {
    LogGeneral("UserPaths::Load: %s: %d blocks, 2 expected\n", file, parser.GetBlockCount());
    return -3;
  }

  // Kept behind the parse and block-count checks, so that an unreadable or malformed file costs
  // the session nothing.
  DeleteQueuedOrders(theLocalGroupOrders());
  DeleteAll();

  const DefBlock* groupList = parser.GetBlock(0);
  if (std::strcmp(groupList->Name(), "path_group_list") != 0) {
    LogGeneral("UserPaths::Load: %s: the first block is %s\n", file, groupList->Name());
    return -4;
  }
  std::vector<std::vector<Entity*>> table;
  table.reserve(kGrowBy);
  for (const DefItem* item : groupList->items) {
    if (item->IsBlock() || std::strcmp(item->Name(), "group") != 0) {
      LogGeneral("UserPaths::Load: %s: %s in path_group_list\n", file, item->Name());
      return -5;
    }
    // Pushed even when no unit was found, because the row number is what groups and rgroups refer
    // to.
    table.push_back(GroupUnits(item));
  }

  const DefBlock* pathList = parser.GetBlock(1);
  if (std::strcmp(pathList->Name(), "user_paths") != 0) {
    LogGeneral("UserPaths::Load: %s: the second block is %s\n", file, pathList->Name());
    return -5;
  }
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  // Without terrain no point can be placed.
  const bool haveWorld = theGrid != nullptr;
  if (haveWorld) theGrid->get_world_bounds(&minX, &maxX, &minZ, &maxZ);
  for (const DefItem* item : pathList->items) {
    const DefBlock* block = item->AsBlock();
    if (!block || std::strcmp(block->Name(), "path") != 0) {
      LogGeneral("UserPaths::Load: %s: %s in user_paths\n", file, item->Name());
      return -5;
    }
    auto* path = new UserPath();
    // One bad point rejects the whole path, but its remaining lines are still read, so a wrong
    // command there still ends the load with -5.
    bool valid = true;
    for (const DefItem* line : block->items) {
      const char* name = line->Name();
      // A point line with other than five parameters drops to the last branch and counts as a
      // wrong command.
      if (!line->IsBlock() && std::strcmp(name, "point") == 0 && line->ParamCount() == 5) {
        auto* p = new UserPathPoint();
        p->x = line->Param(0)->Float();
        p->z = line->Param(1)->Float();
        p->size = line->Param(2)->Float();
        p->flags = static_cast<int>(line->Param(3)->Int());
        p->building_id = static_cast<int>(line->Param(4)->Int());
        path->points.push_back(p);
        // Comparisons written so that a NaN fails them too.
        if (!haveWorld || !(p->x >= minX && p->x <= maxX && p->z >= minZ && p->z <= maxZ)) valid = false;
      } else if (!line->IsBlock() && (std::strcmp(name, "groups") == 0 || std::strcmp(name, "rgroups") == 0)) {
        // Groups are sent off as soon as their line is read, so the points have to come first, the
        // order in which Save writes them.
        if (valid) AssignGroups(line, table, path, name[0] == 'r' ? 1 : 0);
      } else {
        LogGeneral("UserPaths::Load: %s: %s in path\n", file, name);
        delete path;
        return -5;
      }
    }
    if (valid)
      paths.push_back(path);
    else
      delete path;
  }
  return 0;
}

UserPaths& theUserPaths() {
  static UserPaths list;
  return list;
}
