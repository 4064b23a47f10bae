#pragma once
// The pieces of the production tooltips, in the text renderer's markup, shared by the objects'
// own tooltips and the production overview's.
#include <string>

struct ProductionCost;
struct UnitTemplate;

namespace tooltip {

// The creation record of a kind of the template's chain: 5-7 the upgrade levels, else the basic
// version (kind 4).
const ProductionCost& KindRecord(const UnitTemplate* t, int kind);
bool IsUpgradeKind(int kind);
// The template's info name in the title colour, on a line of its own.
void AppendTitle(const UnitTemplate* t, std::string* text);
void AppendDescription(const UnitTemplate* t, std::string* text);
// The level of an upgrade kind, else the basic version (also for a template without node, -1).
void AppendUpgradeLine(int kind, std::string* text);
// The four costs and the time: time when 0 or more, else the record's creation time.
void AppendCosts(const ProductionCost& r, int time, std::string* text);
void DropLastLineEnd(std::string* text);
// "hl" + the info id, or the help key made from the template's name when that one is missing.
std::string HelpTextKey(const UnitTemplate* t);

}  // namespace tooltip
