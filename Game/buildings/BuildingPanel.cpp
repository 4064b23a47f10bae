// The building's side of the object panel: the working, factory and construction panels, their
// extra buttons (switching, tubes, demolition), the clicks coming back from the panel, the info
// lines and the status bar over the building.
#include <string>
#include <vector>

#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "buildings/ItemsNet.h"
#include "buildings/TubesNet.h"
#include "ai/EAIController.h"
#include "core/EntityLookups.h"
#include "core/PlacementMap.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "gui/GuiSidebar.h"
#include "net/GameServer.h"
#include "objects/EntityFlags.h"
#include "scenario/CommandFilter.h"
#include "scenario/EventManager.h"
#include "scenario/UnitTemplate.h"
#include "services/GameConstants.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"

namespace {

constexpr int kCmdTurnOn = 0x2000072, kCmdTurnOff = 0x2000073, kCmdDemolish = 0x2000074, kCmdContubes = 0x2000075;
constexpr int kCmdDemolishNo = 0x20000B5, kCmdDemolishYes = 0x20000B6;
constexpr int kCmdGoOut = 0x200006C;
// AddTab receives these ids as tab icons, and PanelListCallback compares them with GetTabId to
// choose the handler of a click.
constexpr int kUnitTab = 0x2000078, kActionTab = 0x2000008, kCargoTab = 0x200000C, kTechTab = 0x200007C;
constexpr int kTypeShipyard = 53, kTypeHQEconomy = 62, kTypeAcademy = 63, kTypeBigAirport = 64, kTypeHarbor = 65,
              kTypeHQMilitary = 68, kTypeTubeCenter = 72;

const char* Text(const char* key) { return theTextDatabase().GetText(key); }

bool IsBuildingTab(int tab) { return tab == 0x2000064 || tab == 0x2000066 || tab == 0x2000068 || tab == 0x200007A; }

// The texts of an extra button's command; the two demolition answers are icon commands.
void CommandTexts(int id, std::string* text, std::string* help) {
  // Either text may be null, and a std::string must not be assigned from null, so missing ones end
  // up as empty strings.
  const char* t = GetCommandText(id);
  const char* h = GetCommandHelpText(id);
  if (!t && (id == kCmdDemolishNo || id == kCmdDemolishYes)) {
    const char* key = id == kCmdDemolishNo ? "ic2_demolishno" : "ic2_demolishyes";
    t = Text(key);
    // The help text's key is the text's key with "hl" in front, here "hlic2_demolishno" or
    // "hlic2_demolishyes". AddTab follows the same rule.
    h = Text((std::string("hl") + key).c_str());
  }
  *text = t ? t : "";
  *help = h ? h : "";
}

// The panel's clicks reach the building by its id: the panel may outlive it.
BuildingBase* BuildingOfData(void* data) {
  const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  // Null when the id no longer finds an entity or finds one that is not a building, so the
  // callbacks test the result before using it.
  return dynamic_cast<BuildingBase*>(theGameServer().FindEntityById(id));
}

// The counterpart of BuildingOfData: the pointer's value is the id itself and must not be
// dereferenced.
void* DataOf(const Entity* e) { return reinterpret_cast<void*>(static_cast<uintptr_t>(e->props.id)); }

// The open panel when it is this building's.
GuiSidebar* PanelOf(const Entity* e) {
  GuiSidebar* panel = theHud().objectPanel;
  return panel && (panel->owner == e || panel->rememberedId == e->props.id) ? panel : nullptr;
}

// Null when the player has no record or no economy. LevelMark then gives 'B', and MakeUnitPage
// skips its availability test.
ItemsNet* OwnersNet(int owner) {
  PlayerRecord* rec = thePlayerTable().get(owner);
  return rec && rec->economy ? rec->economy->GetItemsNet() : nullptr;
}

char LevelMark(const ItemsNet* net, const UnitTemplate* t) {
  switch (net ? net->GetMaxDoneKind(t) : ItemsNet::kNone) {
    case ItemsNet::kUpgrade1:
      return '1';
    case ItemsNet::kUpgrade2:
      return '2';
    case ItemsNet::kUpgrade3:
      return '3';
    default:
      return 'B';
  }
}

void PlayClick(const char* sound) { theSoundManager().PlayEffect(sound, 0, nullptr, nullptr); }

// Which scroll of a page: list row 0, list row 1, the grid.
constexpr int kScrollRow0 = 0, kScrollRow1 = 1, kScrollGrid = 2;

}  // namespace

// ---- Opening ----

GuiSidebar* BuildingBase::OpenPanel() {
  // The old panel is closed first because the text field it hands back is passed on to the new
  // one.
  GuiTextField* kept = GuiSidebar::CloseObjectPanel(this);
  auto* panel = new GuiSidebar(1);
  panel->owner = this;
  if (tmpl) panel->SetTitleIcon(static_cast<int>(tmpl->item_id));
  panel->OpenFor(this, kept, GuiRect{76, 56, 216, 68});
  return panel;
}

// Picks the buttons from the building's state, with demolish_asked as the main switch: before the
// question come switching, tubes and demolition, after it the two answers. It expects a freshly
// opened panel, as buttons that do not apply are left untouched rather than cleared.
void BuildingBase::ShowExtraButtons(GuiSidebar* panel, int variant) {
  if (!panel) return;
  const bool asked = demolish_asked != 0;
  const bool on = props.work_state != 0;
  const uint32_t tmplFlags = tmpl ? tmpl->flags : 0;
  bool switchable = !asked && CanTurnOnOff();
  bool tubes = !asked && ((!(flags & kBuildingNoTubeConnect) && (tmplFlags & kTemplateFlagTubeNet)) ||
                          TypeId() == kTypeTubeCenter);
  // Once dismantling is ordered there is nothing left to confirm, but the "no" button stays so
  // that the order can still be answered. When dismantling has begun, both answers are gone.
  bool confirm = asked && state != DismantleOrdered && state != Dismantling;
  if (variant == kFactoryPanel) {
    // A factory offers both buttons whatever CanTurnOnOff and the tube flags say, until demolition
    // is asked.
    switchable = !asked;
    tubes = !asked;
  } else if (variant == kConstructionPanel) {
    // On a site only the template decides about tubes; kBuildingNoTubeConnect and the tube
    // centre's exception do not count here.
    tubes = !asked && (tmplFlags & kTemplateFlagTubeNet);
    // During construction "yes" also needs at least one creator at work or on its way.
    if (state == UnderConstruction) confirm = confirm && working_creators + moving_creators > 0;
  }
  // Demolish and "no" share button 3, which works because one needs the question unasked and the
  // other asked. The switch button carries the opposite of the present work state.
  const struct {
    bool shown;
    int id;
    int button;
  } candidates[] = {{switchable, on ? kCmdTurnOff : kCmdTurnOn, 0},
                    {tubes, kCmdContubes, 1},
                    {!asked, kCmdDemolish, 3},
                    {confirm, kCmdDemolishYes, 2},
                    {asked && state != Dismantling, kCmdDemolishNo, 3}};
  std::string text, help;
  for (const auto& c : candidates) {
    if (!c.shown) continue;
    CommandTexts(c.id, &text, &help);
    panel->SetExtraButtonIcon(c.button, c.id);
    panel->SetExtraButtonTooltip(c.button, text.c_str());
    panel->SetExtraButtonHelpText(c.button, help.c_str());
  }
}

void BuildingBase::AddTab(GuiSidebar* panel, int index, int icon, const char* key) {
  // A negative index means that the page was not added, so there is no tab to label.
  if (index < 0) return;
  std::string text, help;
  if (key) {
    text = Text(key);
    help = Text((std::string("hl") + key).c_str());
  } else {
    CommandTexts(icon, &text, &help);
  }
  panel->SetTabIcon(index, icon);
  panel->SetTabTooltip(index, text.c_str());
  panel->SetTabHelpText(index, help.c_str());
}

void BuildingBase::RestorePageScrolls(GuiSidebar* panel) {
  // Only the two list rows are restored here. The grid's scroll, the third value of tab_scrolls,
  // is set by the panel builders.
  for (int tab = 0; tab < GuiSidebar::kMaxPages; ++tab) {
    SidebarPage* page = panel->GetPage(tab);
    if (!page) break;
    page->SetScroll(tab_scrolls[tab][0], kScrollRow0);
    page->SetScroll(tab_scrolls[tab][1], kScrollRow1);
  }
}

// The last step of both panel builders: the pages must already be added, since it restores their
// scrolls and selects one of them.
void BuildingBase::FinishPanel(GuiSidebar* panel, SidebarCommandCallback listCallback) {
  RestorePageScrolls(panel);
  // The remembered tab may not exist in this panel, for instance when the cargo page is gone; then
  // the first page is shown.
  if (panel->SelectPage(props.last_tab) < 0) panel->SelectPage(0);
  // Installed after the first selection: opening the panel is no tab click.
  panel->SetCommandCallback(listCallback, DataOf(this));
  panel->SetPageCallback(PanelTabCallback, DataOf(this));
  panel->SetExtraButtonCallback(ButtonCallback, DataOf(this));
}

// ---- The three panels ----

void BuildingBase::BuildActionPanel() {
  // A tube centre gets the working panel in whatever state it is. BuildFactoryPanel makes no such
  // exception.
  if (state != Working && !IsReadyMade() && TypeId() != kTypeTubeCenter) {
    BuildConstructionPanel();
    return;
  }
  BuildWorkingPanel(false);
}

void BuildingBase::BuildFactoryPanel() {
  if (state != Working && !IsReadyMade()) {
    BuildConstructionPanel();
    return;
  }
  BuildWorkingPanel(true);
}

// Makes the page of the template's children, or null when there are none, in which case
// BuildWorkingPanel adds no unit tab. A factory's page has three columns and is filtered;
// otherwise four columns show all children.
SidebarPage* BuildingBase::MakeUnitPage(bool factory) {
  if (!tmpl || tmpl->children.empty()) return nullptr;
  const ItemsNet* net = OwnersNet(props.owner);
  const bool othersBuilding = props.owner != thePlayerTable().local_player;
  auto* page = new SidebarPage;
  std::string text, help;
  const int perRow = factory ? 3 : 4;
  int n = 0;
  for (const UnitTemplate* child : tmpl->children) {
    if (!child) continue;
    if (factory) {
      const int kind = child->kind == TEMPLATE_BUILDING ? ItemsNet::kBuilding : ItemsNet::kUnit;
      if (net && !net->IsAvailable(child, kind)) continue;
      // The military headquarters is left out when the local player views an own building outside
      // a network game.
      if (child->type_id == kTypeHQMilitary && !theGameServer().NetworkGameActive && !othersBuilding) continue;
    }
    GetTemplateTooltip(child, &text, &help, -1);
    // n counts only the children shown, so filtered ones leave no gaps. In three columns the fifth
    // one, n = 4, goes to column 1 of row 1.
    page->SetCommand(n % perRow, n / perRow, static_cast<int>(child->item_id), text.c_str(), help.c_str());
    page->SetCommandLevel(n % perRow, n / perRow, static_cast<uint8_t>(LevelMark(net, child)));
    ++n;
  }
  // Sorting comes last because the levels it compares are set in the loop above.
  page->Sort(CompareCommandsByLevel);
  return page;
}

void BuildingBase::FillDestinations(SidebarPage* page) {
  EntityProps& p = props;
  // Row i of the list stands for ids[i], and row 0 with id -1 is the plain exit. The buildings
  // vector has no such first entry, so buildings[i] belongs to row i + 1.
  std::vector<int> ids{-1};
  std::vector<const Entity*> buildings;
  PlayerTable& players = thePlayerTable();
  if (const PlayerRecord* local = players.get(players.local_player)) {
    for (const Entity* e = local->first_entity; e; e = e->next) {
      const int type = e->TypeId();
      if (type != kTypeHQEconomy && type != kTypeBigAirport && type != kTypeHarbor) continue;
      const auto* b = dynamic_cast<const BuildingBase*>(e);
      // Unfinished buildings and those flagged as on the other isle are no destinations.
      if (!b || b->state != Working || (e->props.flags2 & kEntityFlag2OtherIsle)) continue;
      ids.push_back(static_cast<int>(e->props.id));
      buildings.push_back(e);
    }
  }
  page->SetListSize(0, static_cast<int>(ids.size()));
  std::string text, help;
  CommandTexts(kCmdGoOut, &text, &help);
  page->SetListEntry(0, 0, kCmdGoOut, text.c_str(), help.c_str());
  for (size_t i = 0; i < buildings.size(); ++i) {
    const Entity* e = buildings[i];
    const std::string typeName = e->tmpl && !e->tmpl->info_id.empty() ? Text(e->tmpl->info_id.c_str()) : "";
    // A named building shows its name with the type in brackets on a second line; an unnamed one
    // shows just the type.
    text = e->props.name.empty() ? typeName : e->props.name + "\n(" + typeName + ")";
    page->SetListEntry(0, static_cast<int>(i + 1), e->tmpl ? static_cast<int>(e->tmpl->item_id) : SidebarPage::kEmptyCommand,
                       text.c_str(), nullptr);
  }
  // The ids are kept with the building, in the same order as the list's rows.
  p.creation_targets = ids;
  int selected = 0;
  for (size_t i = 1; i < ids.size(); ++i)
    if (ids[i] == p.creation_target) selected = static_cast<int>(i);
  // A destination that is no longer listed falls back to the exit. With ids -1, 12 and 40, a
  // target of 40 selects row 2; once 40 is gone, row 0 is selected and the target becomes -1.
  if (selected == 0) p.creation_target = -1;
  page->SetListSelection(0, selected);
}

void BuildingBase::BuildWorkingPanel(bool factory) {
  GuiSidebar* panel = OpenPanel();
  ShowExtraButtons(panel, factory ? kFactoryPanel : kWorkingPanel);
  SidebarPage* unitPage = MakeUnitPage(factory);
  if (unitPage) {
    const int index = panel->AddPage(unitPage);
    AddTab(panel, index, kUnitTab, nullptr);
    if (index >= 0) unitPage->SetScroll(tab_scrolls[index][2], kScrollGrid);
    if (factory) {
      // Destinations need a tube connection, and a shipyard gets none even with one.
      if (props.tube_connected && TypeId() != kTypeShipyard) FillDestinations(unitPage);
      FillQueueList(unitPage, false);
    }
  }
  if (!props.cargo.empty()) {
    // The cargo shares the unit page if there is one. Otherwise it gets a page under the action
    // tab, and its clicks take that branch of PanelListCallback instead of the unit tab's.
    SidebarPage* page = unitPage;
    if (!page) {
      page = new SidebarPage;
      AddTab(panel, panel->AddPage(page), kActionTab, "ua_actiontab");
    }
    FillCargoList(page);
  }
  FinishPanel(panel, PanelListCallback);
}

// Used for sites and other buildings not at work. Its clicks go to CreatorListCallback, not to
// PanelListCallback.
void BuildingBase::BuildConstructionPanel() {
  GuiSidebar* panel = OpenPanel();
  ShowExtraButtons(panel, kConstructionPanel);
  auto* page = new SidebarPage;
  FillCreatorPage(page);
  const int index = panel->AddPage(page);
  AddTab(panel, index, kActionTab, "ua_actiontab");
  if (index == 0) page->SetScroll(tab_scrolls[0][2], kScrollGrid);
  FinishPanel(panel, CreatorListCallback);
}

// ---- Clicks ----

int BuildingBase::PanelTabCallback(GuiSidebar* panel, void* data) {
  BuildingBase* b = BuildingOfData(data);
  const int index = panel ? panel->CurrentPage() : -1;
  SidebarPage* page = b && panel == PanelOf(b) ? panel->GetPage(index) : nullptr;
  // Besides a missing page this refuses an index beyond tab_scrolls, which is written below.
  if (!page || index >= GuiSidebar::kMaxPages) return 0;
  EventManager::OnButtonPressed(panel->GetTabId(index));
  // The tab and its three scroll values are kept in the building because a refresh builds a new
  // panel; FinishPanel and the builders read them back.
  b->props.last_tab = static_cast<uint8_t>(index);
  PlayClick("m_click_table.wav");
  b->tab_scrolls[index][0] = page->GetScroll(kScrollRow0);
  b->tab_scrolls[index][1] = page->GetScroll(kScrollRow1);
  b->tab_scrolls[index][2] = page->GetScroll(kScrollGrid);
  b->SetTabScroll(index, page->GetScroll(kScrollGrid));
  return 0;
}

namespace {

// The shared start of the list and button clicks: the command, or false when the button lock
// refuses it (no trigger, no sound).
bool AcceptCommand(int command) {
  if (!theCommandFilter().Allows(command)) return false;
  EventManager::OnButtonPressed(command);
  PlayClick("m_click_list.wav");
  return true;
}

}  // namespace

int BuildingBase::PanelListCallback(GuiSidebar* panel, int current, int kind, int index, void* data) {
  BuildingBase* b = BuildingOfData(data);
  // A click counts only if the panel is still the open one of this very building.
  SidebarPage* page = b && panel && panel == PanelOf(b) ? panel->GetPage(current) : nullptr;
  if (!page) return 0;
  // Remembered even if the command is refused below, so a later rebuild opens on the same tab.
  b->props.last_tab = static_cast<uint8_t>(current);
  const int command = page->GetCommand(kind, index);
  if (!AcceptCommand(command)) return 0;
  const int tab = panel->GetTabId(current);
  // A rebuild is only requested: the panel that called us must outlive this click.
  if (tab == kActionTab && kind == 2) {
    const int unit = b->props.GetInsideId(index);
    // The page may be older than the cargo, so the slot must still hold a unit and that unit must
    // still be inside.
    if (unit != -1 && b->props.IsInside(unit)) theGameServer().SendEntityOut(b, static_cast<uint32_t>(unit));
    theHud().refreshRequest = true;
  } else if (tab == kCargoTab) {
    // Unlike the other branches, this one requests no rebuild itself.
    b->OnCargoTabClick(command, kind, index);
  } else if (IsBuildingTab(tab)) {
    b->OnBuildingTabClick(command, kind, index);
    theHud().refreshRequest = true;
  } else if (tab == kUnitTab) {
    b->OnUnitTabClick(command, kind, index);
    theHud().refreshRequest = true;
  } else if (tab == kTechTab) {
    b->OnTechTabClick(command, kind, index);
    theHud().refreshRequest = true;
  }
  return 0;
}

int BuildingBase::CreatorListCallback(GuiSidebar* panel, int current, int kind, int index, void* data) {
  BuildingBase* b = BuildingOfData(data);
  SidebarPage* page = b && panel && panel == PanelOf(b) ? panel->GetPage(current) : nullptr;
  // The command serves only for the button lock and the trigger; the creator page works from the
  // kind and index of the click.
  if (!page || !AcceptCommand(page->GetCommand(kind, index))) return 0;
  b->OnCreatorPageClick(kind, index);
  return 0;
}

int BuildingBase::ButtonCallback(GuiWidget* button, void* data) {
  BuildingBase* b = BuildingOfData(data);
  if (!b || !button || !PanelOf(b)) return 0;
  // A button shows its command as its icon id; one left empty keeps its number 0-3.
  const int command = button->GetId();
  // Numbers below kExtraButtons belong to buttons that were given no command. The result is 1 only
  // for a click that was carried out.
  if (command < GuiSidebar::kExtraButtons || command == SidebarPage::kEmptyCommand || !AcceptCommand(command)) return 0;
  b->OnExtraButton(command);
  return 1;
}

void BuildingBase::OnExtraButton(int command) {
  HudWindows& hud = theHud();
  switch (command) {
    case kCmdTurnOn:
    case kCmdTurnOff:
      // work_state and kEntityFlagSwitchedOn are changed together and must agree. The refresh then
      // swaps the button for its opposite.
      props.work_state = command == kCmdTurnOn ? 1 : 0;
      if (command == kCmdTurnOn)
        props.flags |= kEntityFlagSwitchedOn;
      else
        props.flags &= ~kEntityFlagSwitchedOn;
      hud.refreshRequest = true;
      return;
    case kCmdDemolish:
      // This only asks: the rebuilt panel shows the answers, and the building's state changes no
      // sooner than the "yes".
      demolish_asked = 1;
      hud.refreshRequest = true;
      return;
    case kCmdContubes:
      ConnectTubes();
      return;
    case kCmdDemolishNo:
      hud.refreshRequest = true;
      // If the order was already given, "no" must also move the state, with 1 where "yes" passes
      // 0. Otherwise clearing the question is enough.
      if (state == DismantleOrdered) AdvanceBuildState(1);
      demolish_asked = 0;
      return;
    case kCmdDemolishYes:
      AdvanceBuildState(0);
      return;
    default:
      OnCommand(command);
  }
}

// ---- Tubes ----

void BuildingBase::ConnectTubes() {
  // Begins a new tube plan at this building, replacing any unfinished one. Without a local tubes
  // net nothing happens.
  TubesNet* net = LocalTubesNet();
  if (!net) return;
  int bx = 0, by = 0;
  EntityTile(this, &bx, &by);
  // The start record of the player's tube drawing.
  while (TubeDrawSegment* s = net->draw_segments) {
    // The head moves on before its segment is deleted, so the list never points at freed memory.
    net->draw_segments = s->next;
    delete s;
  }
  // A fresh plan ends where it starts until the cursor draws it out.
  auto* start = new TubeDrawSegment;
  start->x0 = start->x1 = bx;
  start->y0 = start->y1 = by;
  net->draw_segments = start;
  net->drawing = 1;
  // Buildings that do not stand in water keep the plan's start on their own tile.
  if (BHQEconomyMode::BuildPlaceKindOfType(TypeId()) != PLACE_IN_WATER) return;
  // A shore building's tube leaves on its land side, as near the middle as a tube may stand.
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // The rectangle already includes a ring of one tile: a building on columns 10 to 13 gives 9 to
  // 14. The exit is sought one tile further out, for direction 6 on column 15.
  GetAreaRect(&x0, &x1, &y0, &y1);
  int lo = 0, hi = 0, fixed = 0;
  bool row = true;
  switch (props.direction) {
    case 0:
      lo = x0, hi = x1, fixed = y1 + 1;
      break;
    case 2:
      lo = y0, hi = y1, fixed = x0 - 1, row = false;
      break;
    case 4:
      lo = x0, hi = x1, fixed = y0 - 1;
      break;
    case 6:
      lo = y0, hi = y1, fixed = x1 + 1, row = false;
      break;
    default:
      // Other directions have no side to search, and the plan keeps its start on the building's
      // tile.
      return;
  }
  const int mid = (lo + hi) / 2;
  // Tries tiles outwards from the middle: for 9 to 14 the order is 11, 12, 10, 13, 9, 14. The loop
  // runs until both ends are passed, as an even count puts them at different distances.
  for (int k = 0; mid - k >= lo || mid + k <= hi; ++k) {
    for (int along : {mid + k, mid - k}) {
      if (along < lo || along > hi || (k == 0 && along != mid + k)) continue;
      const int tx = row ? along : fixed, ty = row ? fixed : along;
      // Only the low byte of the result tells whether a tube may stand here.
      if ((net->CanPlaceTubeAt(tx, ty) & 0xFF) == 0) continue;
      net->drawing = 1;
      net->AddBuildingExit(bx, by, tx, ty, this);
      // The plan now starts at the exit tile, after AddBuildingExit has linked that tile with the
      // building's. If no tile fits, the start stays on the building.
      start->x0 = start->x1 = tx;
      start->y0 = start->y1 = ty;
      return;
    }
  }
}

// ---- Info lines and the bar ----

void BuildingBase::UpdateInfoPanel() {
  GuiSidebar* panel = PanelOf(this);
  // Nothing is written for another player's building, even if its panel is open.
  if (!panel || props.owner != thePlayerTable().local_player) return;
  panel->SetInfoText(4, state == Working ? Text(props.work_state ? "bld_working" : "bld_stopped") : " ");
  static const struct {
    int lack;
    const char* icon;
  } kIcons[] = {{kLackAldinium, "{ff0000}{g}{q21}{p}"}, {kLackEnergy, "{ff0000}{g}{q20}{p}"},
                {kLackWater, "{ff0000}{g}{q19}{p}"},    {kLackIron, "{ff0000}{g}{q16}{p}"},
                {kLackSteel, "{ff0000}{g}{q17}{p}"},    {kLackHighSteel, "{ff0000}{g}{q18}{p}"}};
  std::string icons;
  for (const auto& i : kIcons) {
    if (!lack[i.lack]) continue;
    if (!icons.empty()) icons += "\n";
    icons += i.icon;
  }
  bool any = false;
  // This looks at the whole lack array, not just at the entries with an icon above. With nothing
  // lacking, the line is given null instead of a text.
  for (uint8_t l : lack) any = any || l != 0;
  panel->SetInfoText(3, any ? icons.c_str() : nullptr);
  Entity::UpdateInfoPanel();
}

bool BuildingBase::GetStatusBar(float* value, uint32_t* colour) {
  if (props.owner != thePlayerTable().local_player) return false;
  // Any state but Working shows the build progress, dismantling included.
  if (state != Working) {
    *value = GetBuildProgress();
    *colour = static_cast<uint32_t>(EntityBar_Construction);
    return true;
  }
  // A working building has a bar only while something is in its creation queue; false means no
  // bar, and the outputs are left unset.
  if (props.creations.empty()) return false;
  *value = GetProductionProgress(TypeId() == kTypeAcademy);
  *colour = static_cast<uint32_t>(EntityBar_ProgressBar);
  return true;
}
