#pragma once
// The rich tooltips of production queue items, in the text renderer's markup: a title, the
// description, the upgrade line, the four costs and the time (the remaining time when it is 0 or
// more, else the template's creation time).
#include <string>

struct UnitTemplate;

// Units and buildings, by the highest kind the local player has made of the template.
void BuildUnitTooltip(const UnitTemplate* t, std::string* text, std::string* help, int remaining);
// Academy items, by the highest kind the local player may research.
void BuildResearchTooltip(const UnitTemplate* t, std::string* text, std::string* help, int remaining);
