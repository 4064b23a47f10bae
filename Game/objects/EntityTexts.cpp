// What the player reads about an object: the hover text, the texts of build and production
// buttons, the info text of cargo lists, the unit panel's values and the help window. Every word
// comes from the text database; the braces are the text renderer's markup.
#include <algorithm>
#include <string>

#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "buildings/ItemsNet.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiServices.h"
#include "objects/Entity.h"
#include "objects/TooltipMarkup.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/GameConstants.h"
#include "services/NumberUtils.h"
#include "services/StrFormat.h"
#include "services/TextDatabase.h"
#include "units/UnitKlaywor.h"

namespace tooltip {

namespace {
const char* TextOf(const std::string& key) { return theTextDatabase().GetText(key.c_str()); }
}  // namespace

// The creation record of a kind of the template's chain: 5-7 the upgrade levels, else the basic
// version (kind 4).
const ProductionCost& KindRecord(const UnitTemplate* t, int kind) {
  // The result refers into the template's own record, so it must not be kept longer than the
  // template.
  switch (kind) {
    case 5: return t->research_upg1;
    case 6: return t->research_upg2;
    case 7: return t->research_upg3;
    default: return t->research_unit;
  }
}

bool IsUpgradeKind(int kind) { return kind >= 5 && kind <= 7; }

// Checks the key in the database first, so a template whose mouseover_info has no text adds no
// line at all.
void AppendDescription(const UnitTemplate* t, std::string* text) {
  if (!t->mouseover_info.empty() && theTextDatabase().HasKey(t->mouseover_info.c_str()))
    *text += "  {b}" + std::string(TextOf(t->mouseover_info)) + "{p}\n";
}

// The upgrade line: the level of an upgrade kind, else the basic version, also for a template
// without node (-1).
void AppendUpgradeLine(int kind, std::string* text) {
  // Kinds 5, 6 and 7 show as levels 1, 2 and 3.
  if (IsUpgradeKind(kind))
    StrAppendFormat(text, "  {g}{q23}{p}: %d\n", kind - 4);
  else
    StrAppendFormat(text, "  {g}{q23}{p}: %s\n", TextOf("tt_basic"));
}

// The amounts are printed in the order 1, 0, 2, 3, each beside its own symbol; a changed order
// here would put costs under the wrong symbol.
void AppendCosts(const ProductionCost& r, int time, std::string* text) {
  StrAppendFormat(text, "\n  {g}{q20}{p}: %d{t}{g}{q19}{p}: %d\n  {g}{q17}{p}: %d{t}{g}{q18}{p}: %d\n", r.amounts[1],
                  r.amounts[0], r.amounts[2], r.amounts[3]);
  // A negative time means the caller has none to give, and the record's own creation time is used
  // instead. 125 seconds read 2:05.
  const unsigned t = time >= 0 ? static_cast<unsigned>(time) : UnitTemplate::GetCreationTime(r);
  StrAppendFormat(text, "  {g}{q22}{p}: %u:%02u\n", t / 60, t % 60);
}

// Each section ends its lines itself, so the finished text carries one line end too many. Only one
// is taken off, and an empty text is left alone.
void DropLastLineEnd(std::string* text) {
  if (!text->empty() && text->back() == '\n') text->pop_back();
}

// %06x pads the colour to six digits, so one with leading zeros keeps its width inside the braces.
void AppendTitle(const UnitTemplate* t, std::string* text) {
  StrAppendFormat(text, "{b}{%06x}%s{}{p}\n", Tooltip_BuildingTypeNameColor, TextOf(t->info_id));
}

// Tries "hl" plus the info id first. If that key has no text, what follows the first underscore is
// replaced by the template name: info id "ab_cd" with name "X" gives "hlab_cd", then "hlab_X".
// Without an underscore it is "hlX". The fallback key is returned without a check of its own.
std::string HelpTextKey(const UnitTemplate* t) {
  std::string key = "hl" + t->info_id;
  if (!theTextDatabase().HasKey(key.c_str())) {
    const size_t cut = key.find('_');
    key = cut != std::string::npos ? key.substr(0, cut + 1) + t->name : "hl" + t->name;
  }
  return key;
}

}  // namespace tooltip

namespace {

using namespace tooltip;

constexpr int kTypeKlaywor = 21, kTypeAcademy = 63;
// The building type a Klaywor carries until it is given one.
constexpr int kDefaultInsideType = 79;
// Compared with the gui's current cursor to decide whether the hover text shows the combat values.
constexpr int kAttackCursor = 4;
// Units at least this large show no volume line.
constexpr int kNoVolumeShown = 444;
constexpr uint32_t kHelpTextColour = 0xffaaffaau, kHelpBackColour = 0xaa002800u;

const char* Text(const char* key) { return theTextDatabase().GetText(key); }
const char* Text(const std::string& key) { return Text(key.c_str()); }

// Null when the player has no record or no economy. The tooltips then show the basic version and,
// for production, leave out the requirements.
ItemsNet* OwnersItemsNet(int owner) {
  PlayerRecord* rec = thePlayerTable().get(owner);
  return rec && rec->economy ? rec->economy->GetItemsNet() : nullptr;
}

using KindQuery = int (ItemsNet::*)(const UnitTemplate*) const;

// Shared body of the two production tooltips. The query is a pointer to an ItemsNet method and
// settles the kind, from which the level line, the costs and the requirements all follow. Both
// strings are emptied before the template is tested, so a null template leaves no old text behind.
void ProductionTooltip(int owner, const UnitTemplate* t, std::string* text, std::string* help, int time,
                       KindQuery query) {
  text->clear();
  help->clear();
  if (!t) return;
  if (!t->info_id.empty()) {
    AppendTitle(t, text);
    *help = Text(HelpTextKey(t));
  }
  AppendDescription(t, text);
  const ItemsNet* net = OwnersItemsNet(owner);
  const int kind = net ? (net->*query)(t) : -1;
  AppendUpgradeLine(kind, text);
  // The level line can cope with -1, but the cost record and the requirements need a real kind, so
  // everything outside 5 to 7 becomes 4. Kind 6 stays 6: it shows level 2, costs from
  // research_upg2 and the requirements of kind 6.
  const int recordKind = IsUpgradeKind(kind) ? kind : 4;
  AppendCosts(KindRecord(t, recordKind), time, text);
  std::string needed;
  // The requirements are collected in a string of their own so that the heading appears only when
  // there is something to list.
  if (net) net->GetRequirementsText(t, recordKind, &needed);
  if (!needed.empty()) {
    StrAppendFormat(text, "\n{b}%s{p}\n", Text("sm_neededitems"));
    *text += needed;
  }
  DropLastLineEnd(text);
}

// The production lines of a building of the local player: the item in work with its percentage
// and the time it still needs.
void AppendProduction(const Entity* e, std::string* text) {
  // The queue must not be empty here, since front() of an empty container is undefined;
  // GetTooltipText tests that before it calls.
  const UnitTemplate* head = e->props.creations.front().tmpl;
  if (!head) return;
  float time = 0.0f;
  // IsBuilding guards the downcast. The call also fills time, which is the item's whole duration
  // and not what is left. An entity that is no building keeps 0 for both and shows 0% and 00:00.
  const float done =
      e->IsBuilding() ? static_cast<const BuildingBase*>(e)->GetProductionProgress(e->TypeId() == kTypeAcademy, &time)
                      : 0.0f;
  // Worked through: a duration of 200.7 is cut to 200, and with done at 0.25 the lines show 25%
  // and 150 seconds left, printed as 02:30.
  const unsigned total = static_cast<unsigned>(time);
  const int percent = TruncToRange(done * 100.0f, 0, 100);
  StrAppendFormat(text, "\n- %s (%d%%)", Text(head->info_id), percent);
  // Time booked beyond the item's own shows no time left rather than a negative one.
  const int left = static_cast<int>((1.0f - std::clamp(done, 0.0f, 1.0f)) * static_cast<float>(total));
  StrAppendFormat(text, "\n- %s: %02d:%02d", Text("i_timeremain"), left / 60, left % 60);
}

}  // namespace

// Builds the text from top to bottom: name or type, description, levels while Alt is held, the
// owner's private lines, then the combat preview. False means there is nothing to show: no
// template, a template that is neither building nor unit, or neither a name nor an info id. The
// text is empty in those cases.
bool Entity::GetTooltipText(std::string* text) {
  text->clear();
  const UnitTemplate* t = tmpl;
  if (!t || (t->kind != TEMPLATE_BUILDING && t->kind != TEMPLATE_UNIT)) return false;
  TextDatabase& db = theTextDatabase();
  const EntityProps& p = props;
  // An object's own name leads, with the type behind it in parentheses if the database knows it.
  // Without a name the type stands alone.
  if (!p.name.empty()) {
    *text = p.name;
    if (!t->info_id.empty() && db.HasKey(t->info_id.c_str())) *text += " (" + std::string(Text(t->info_id)) + ")";
  } else {
    if (t->info_id.empty()) return false;
    *text = Text(t->info_id);
  }
  if (!t->mouseover_info.empty() && !theGameOptions().mover) *text += "\n" + std::string(Text(t->mouseover_info));
  if (t->kind == TEMPLATE_UNIT && theGameView().IsAltHeld())
    StrAppendFormat(text, "\n {g}{q42}{p}%d\n {g}{q41}{p}%d", p.level, p.upgrade);
  // Production and cargo are shown for the local player's own objects only; other players' objects
  // must not give them away.
  if (p.owner == thePlayerTable().local_player) {
    if (t->kind == TEMPLATE_BUILDING && !p.creations.empty()) AppendProduction(this, text);
    // The record keeps free space, not load, so the load is the difference: capacity 10 with 3
    // free reads 7/10.
    if (p.cargo_capacity > 0)
      StrAppendFormat(text, "\n%s: %d/%d", Text("i_cargo"), p.cargo_capacity - p.cargo_free, p.cargo_capacity);
  }
  // The combat preview needs a selected entity, the attack cursor and this entity under the mouse.
  // The first line pairs the selected entity's attack value against this one with this one's
  // armour; the second turns the roles round.
  Entity* selected = theViewInput().SelectedEntity;
  if (selected && theGuiManager().GetCursor() == kAttackCursor && thePickResults().HoverEntity == this) {
    StrAppendFormat(text, "\n  {g}{q37}{p}%d {g}{q38}{p} {g}{q36}{p}%d\n", selected->GetAttackValueAgainst(t),
                    p.armor_base);
    StrAppendFormat(text, "  {g}{q36}{p}%d {g}{q39}{p} {g}{q37}{p}%d", selected->props.armor_base,
                    GetAttackValueAgainst(selected->tmpl));
  }
  return true;
}

// Unlike the production tooltips this one takes its costs from create_unit, lists no requirements
// and looks for its help under "ht_" plus the template name. The help stays empty when that key
// has no text.
void Entity::GetTemplateTooltip(const UnitTemplate* t, std::string* text, std::string* help, int time) {
  text->clear();
  help->clear();
  if (!t) return;
  TextDatabase& db = theTextDatabase();
  if (!t->info_id.empty()) AppendTitle(t, text);
  const std::string helpKey = "ht_" + t->name;
  if (db.HasKey(helpKey.c_str())) *help = Text(helpKey);
  AppendDescription(t, text);
  const ItemsNet* net = OwnersItemsNet(props.owner);
  // The kind found here affects the level line alone; the costs below do not depend on it.
  AppendUpgradeLine(net ? net->GetMaxDoneKind(t) : -1, text);
  AppendCosts(t->create_unit, time, text);
  DropLastLineEnd(text);
}

void Entity::GetProductionTooltip(const UnitTemplate* t, std::string* text, std::string* help, int time) {
  ProductionTooltip(props.owner, t, text, help, time, &ItemsNet::GetMaxAvailableUpgradeKind);
}

// Differs from GetProductionTooltip only in the query, so the same template can show another
// level, other costs and other requirements.
void Entity::GetProductionTooltipB(const UnitTemplate* t, std::string* text, std::string* help, int time) {
  ProductionTooltip(props.owner, t, text, help, time, &ItemsNet::GetMaxUpgradeKind);
}

// The title colour goes to whichever comes first: the object's name if it has one, with the type
// then plain in parentheses, else the type itself.
void Entity::GetInfoText(std::string* text) {
  text->clear();
  const UnitTemplate* t = tmpl;
  const EntityProps& p = props;
  if (!p.name.empty()) StrAppendFormat(text, "{%06x}%s{}\n", Tooltip_BuildingTypeNameColor, p.name.c_str());
  if (t && !t->info_id.empty()) {
    if (!text->empty())
      *text += "\n(" + std::string(Text(t->info_id)) + ")";
    else
      StrAppendFormat(text, "{%06x}%s{}", Tooltip_BuildingTypeNameColor, Text(t->info_id));
  }
  if (TypeId() == kTypeKlaywor) {
    // The type id does not prove the class, so the cast is checked and the default type stands in
    // when it fails. If no template has the carried type, the database's missing text is shown.
    const auto* klaywor = dynamic_cast<const UnitKlaywor*>(this);
    const UnitTemplate* carried = FindUnitTemplateByType(klaywor ? klaywor->inside_type : kDefaultInsideType);
    *text += "\n(" + std::string(carried ? Text(carried->info_id) : TextDatabase::MissingText()) + ")";
  }
  StrAppendFormat(text, "\n  %s: %d (%d)", Text("par_health"), p.health, p.health_max);
  StrAppendFormat(text, "\n  %s: %d (%d)", Text("par_ap"), p.ap, p.ap_per_turn);
  StrAppendFormat(text, "\n  %s: %d (%d)", Text("par_energy"), p.energy, p.energy_max);
  StrAppendFormat(text, "\n  %s: %d", Text("par_upgrade"), p.upgrade);
  if (t && t->kind == TEMPLATE_UNIT && t->cargo[1] < kNoVolumeShown)
    StrAppendFormat(text, "\n  %s: %d", Text("i_volume"), t->cargo[1]);
  if (p.cargo_capacity > 0 && p.owner == thePlayerTable().local_player)
    StrAppendFormat(text, "\n%s: %d/%d", Text("i_cargo"), p.cargo_capacity - p.cargo_free, p.cargo_capacity);
}

void Entity::UpdateInfoPanel() {
  // A unit's panel, or the building panel this entity opened.
  GuiSidebar* panel = theHud().objectPanel;
  // A unit panel is accepted without comparing its owner, so the caller decides which entity fills
  // it. Any other panel takes values only from the entity that owns it.
  if (!panel || (!dynamic_cast<GuiUnitSidebar*>(panel) && panel->owner != this)) return;
  const EntityProps& p = props;
  panel->SetInfoText(0, tmpl && !tmpl->info_id.empty() ? Text(tmpl->info_id) : nullptr);
  panel->SetInfoText(1, p.name.empty() ? nullptr : p.name.c_str());
  panel->SetInfoValue(0, p.health);
  panel->SetInfoValue(1, p.health_max);
  // Both branches write the same slots. A panel that showed an own object before would otherwise
  // keep its energy, action points, experience and cargo when it turns to another player's.
  if (p.owner == thePlayerTable().local_player) {
    panel->SetInfoValue(2, p.energy);
    panel->SetInfoValue(3, p.energy_max);
    panel->SetInfoValue(4, p.ap);
    panel->SetInfoValue(5, p.ap_per_turn);
    panel->SetInfoValue(23, TruncToInt(p.experience));
    panel->SetInfoValue(8, p.cargo_capacity - p.cargo_free);
    panel->SetInfoValue(7, p.cargo_capacity);
  } else {
    // -1 stands in for the figures the local player may not see; the cargo becomes 0 with a
    // capacity of -1.
    for (int n : {2, 3, 4, 5, 23}) panel->SetInfoValue(n, -1);
    panel->SetInfoValue(8, 0);
    panel->SetInfoValue(7, -1);
  }
  panel->SetInfoValue(9, tmpl ? tmpl->cargo[1] : 0);
  panel->SetInfoValue(11, p.upgrade);
  panel->SetInfoValue(10, p.level);
}

// The root has no status bar: it returns false and leaves both outputs untouched.
bool Entity::GetStatusBar(float*, uint32_t*) { return false; }

namespace {
// The help tips went with all windows (the statistics take the screen while the mission's
// entities still stand).
void ForgetHelpTips() {
  // The windows are already gone, so the pointers are only cleared and nothing is removed. A
  // pointer left standing would make ShowHelpTip return a dead window and HideHelpTip remove one.
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    for (Entity* e = players.records[p].first_entity; e; e = e->next) e->help_tip = nullptr;
}
}  // namespace

// An entity has at most one tip: a second call returns the one that is open. Null means there is
// no template or no text under its "ht_" key.
GuiWidget* Entity::ShowHelpTip() {
  if (help_tip) return help_tip;
  if (!tmpl) return nullptr;
  const std::string key = "ht_" + tmpl->name;
  if (!theTextDatabase().HasKey(key.c_str())) return nullptr;
  GuiManager& gui = theGuiManager();
  int x = 0, y = 0;
  gui.GetMousePos(&x, &y);
  // The rectangle starts without any extent; both corners are the mouse position.
  auto* popup = new GuiTextPopup(GuiRect{x, y, x, y}, Text(key), 1);
  popup->SetColors(kHelpTextColour, kHelpBackColour);
  help_tip = popup;
  // Has help_tip cleared when the gui drops all its windows at once, which does not pass through
  // HideHelpTip.
  gui.AddRemoveAllListener(ForgetHelpTips);
  gui.AddWindow(popup);
  gui.BringToFront(popup);
  return popup;
}

// The pointer is cleared after the removal so that the next ShowHelpTip builds a new window.
// Calling it with no tip open does nothing.
void Entity::HideHelpTip() {
  if (!help_tip) return;
  theGuiManager().RemoveWindow(help_tip, 1);
  help_tip = nullptr;
}
