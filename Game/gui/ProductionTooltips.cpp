/*
 * Writes the tooltip and help text of a production item into the caller's strings, in order:
 * title, description, upgrade line, costs. Both builders clear the strings first, so a null
 * template leaves them empty, and both ask the local player's ItemsNet for the upgrade kind.
 */
#include "gui/ProductionTooltips.h"

#include "ai/EAIController.h"
#include "buildings/ItemsNet.h"
#include "core/PlayerTable.h"
#include "objects/TooltipMarkup.h"
#include "scenario/UnitTemplate.h"
#include "services/StrFormat.h"
#include "services/TextDatabase.h"

using namespace tooltip;

namespace {

const char* Text(const std::string& key) { return theTextDatabase().GetText(key.c_str()); }

// Null when the local player has no record or no economy; the builders then use kind -1.
const ItemsNet* LocalItemsNet() {
  PlayerTable& players = thePlayerTable();
  PlayerRecord* rec = players.get(players.local_player);
  return rec && rec->economy ? rec->economy->GetItemsNet() : nullptr;
}

}  // namespace

void BuildUnitTooltip(const UnitTemplate* t, std::string* text, std::string* help, int remaining) {
  text->clear();
  help->clear();
  if (!t) return;
  if (!t->info_id.empty()) AppendTitle(t, text);
  *help = Text("ht_" + t->name);
  AppendDescription(t, text);
  const ItemsNet* net = LocalItemsNet();
  const int kind = net ? net->GetMaxDoneKind(t) : -1;
  // Kind 4 is the base of the count, so an upgrade kind of 6 prints as 2.
  if (IsUpgradeKind(kind))
    StrAppendFormat(text, "  {b}%s:{p} %d\n", Text("tt_upgrade"), kind - 4);
  else
    StrAppendFormat(text, "  {b}%s:{p} %s\n", Text("tt_upgrade"), Text("tt_basic"));
  AppendCosts(t->create_unit, remaining, text);
  DropLastLineEnd(text);
}

void BuildResearchTooltip(const UnitTemplate* t, std::string* text, std::string* help, int remaining) {
  text->clear();
  help->clear();
  if (!t) return;
  // Without an info_id a research item has no title and its help stays empty, while a unit's help
  // is looked up by name either way.
  if (!t->info_id.empty()) {
    AppendTitle(t, text);
    *help = Text(HelpTextKey(t));
  }
  AppendDescription(t, text);
  const ItemsNet* net = LocalItemsNet();
  const int kind = net ? net->GetMaxAvailableUpgradeKind(t) : -1;
  AppendUpgradeLine(kind, text);
  // The costs follow the kind found above, where a unit shows its creation costs at any kind.
  AppendCosts(KindRecord(t, kind), remaining, text);
  DropLastLineEnd(text);
}
