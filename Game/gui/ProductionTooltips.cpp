#include "gui/ProductionTooltips.h"

#include <cstdint>

#include "ai/EAIController.h"
#include "buildings/ItemsNet.h"
#include "core/PlayerTable.h"
#include "scenario/UnitTemplate.h"
#include "services/StrFormat.h"
#include "services/TextDatabase.h"

namespace {

constexpr uint32_t kTitleColour = 0x808080;

const char* Text(const std::string& key) { return theTextDatabase().GetText(key.c_str()); }

const ItemsNet* LocalItemsNet() {
  PlayerTable& players = thePlayerTable();
  PlayerRecord* rec = players.get(players.local_player);
  return rec && rec->economy ? rec->economy->GetItemsNet() : nullptr;
}

bool IsUpgradeKind(int kind) { return kind >= 5 && kind <= 7; }

void AppendTitle(const UnitTemplate* t, std::string* text) {
  StrAppendFormat(text, "{b}{%06x}%s{}{p}\n", kTitleColour, Text(t->info_id));
}

void AppendDescription(const UnitTemplate* t, std::string* text) {
  if (!t->mouseover_info.empty() && theTextDatabase().HasKey(t->mouseover_info.c_str()))
    *text += "  {b}" + std::string(Text(t->mouseover_info)) + "{p}\n";
}

// Glyph 20 shows the second amount, 19 the first, 17 the third and 18 the fourth.
void AppendCostsAndTime(const ProductionCost& r, int remaining, std::string* text) {
  StrAppendFormat(text, "\n  {g}{q20}{p}: %d{t}{g}{q19}{p}: %d\n  {g}{q17}{p}: %d{t}{g}{q18}{p}: %d\n", r.amounts[1],
                  r.amounts[0], r.amounts[2], r.amounts[3]);
  const uint32_t seconds = remaining >= 0 ? static_cast<uint32_t>(remaining) : UnitTemplate::GetCreationTime(r);
  StrAppendFormat(text, "  {g}{q22}{p}: %u:%02u\n", seconds / 60, seconds % 60);
}

void DropLastLineEnd(std::string* text) {
  if (!text->empty() && text->back() == '\n') text->pop_back();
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
  if (IsUpgradeKind(kind))
    StrAppendFormat(text, "  {b}%s:{p} %d\n", Text("tt_upgrade"), kind - 4);
  else
    StrAppendFormat(text, "  {b}%s:{p} %s\n", Text("tt_upgrade"), Text("tt_basic"));
  AppendCostsAndTime(t->create_unit, remaining, text);
  DropLastLineEnd(text);
}

void BuildResearchTooltip(const UnitTemplate* t, std::string* text, std::string* help, int remaining) {
  text->clear();
  help->clear();
  if (!t) return;
  TextDatabase& db = theTextDatabase();
  if (!t->info_id.empty()) {
    AppendTitle(t, text);
    std::string key = "hl" + t->info_id;
    if (!db.HasKey(key.c_str())) {
      const size_t cut = key.find('_');
      key = cut != std::string::npos ? key.substr(0, cut + 1) + t->name : "hl" + t->name;
    }
    *help = Text(key);
  }
  AppendDescription(t, text);
  const ItemsNet* net = LocalItemsNet();
  const int kind = net ? net->GetMaxAvailableUpgradeKind(t) : -1;
  // A template outside the tree has no level to show: it reads as the basic version.
  if (IsUpgradeKind(kind))
    StrAppendFormat(text, "  {g}{q23}{p}: %d\n", kind - 4);
  else
    StrAppendFormat(text, "  {g}{q23}{p}: %s\n", Text("tt_basic"));
  const ProductionCost& record = kind == 5   ? t->research_upg1
                                 : kind == 6 ? t->research_upg2
                                 : kind == 7 ? t->research_upg3
                                             : t->research_unit;
  AppendCostsAndTime(record, remaining, text);
  DropLastLineEnd(text);
}
