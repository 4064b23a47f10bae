// The academy's research step, its three research pages and their clicks.
#include "buildings/BAcademy.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "ai/EAIController.h"
#include "buildings/ItemsNet.h"
#include "core/EngineServices.h"
#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "gui/GuiSidebar.h"
#include "gui/HudTextKeys.h"
#include "gui/MessageLines.h"
#include "gui/SidebarPage.h"
#include "net/GameServer.h"
#include "objects/EntityFlags.h"
#include "scenario/EventManager.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/NumberUtils.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"

namespace {

constexpr int kTypeAcademy = 63;
// Per page: its tab, the template list it lists.
constexpr int kPageTabs[BAcademy::kPages] = {0x2000078, 0x200007A, 0x200007C};
constexpr int kPageLists[BAcademy::kPages] = {TEMPLATE_UNIT, TEMPLATE_BUILDING, TEMPLATE_TECHNOLOGY};
// This page is treated apart from the other two: its ids come from GetTechnologyItemId and are
// resolved by FindTechnologyTemplate, not through the template's own item_id.
constexpr int kTechnologyPage = 2;

// The research progress in the production fields: water, energy, steel and high steel used, and
// the elapsed time.
enum ResearchValue { USED_WATER = 0, USED_ENERGY, USED_STEEL, USED_HIGH_STEEL, ELAPSED = 6 };

// Null when the owner has no record or no economy; MaxAvailableKind and MaxNextKind turn that null
// into kNone, so their callers need no test of their own.
ItemsNet* OwnersNet(int owner) {
  PlayerRecord* rec = thePlayerTable().get(owner);
  return rec && rec->economy ? rec->economy->GetItemsNet() : nullptr;
}

// The kind that can be researched right now. ListResearchable and FillPage fall back on
// MaxNextKind when this gives kNone, which is how an item that must wait still gets onto a page.
int MaxAvailableKind(const ItemsNet* net, const UnitTemplate* t) {
  return net ? net->GetMaxAvailableUpgradeKind(t) : ItemsNet::kNone;
}

int MaxNextKind(const ItemsNet* net, const UnitTemplate* t) {
  return net ? net->GetMaxUpgradeKind(t) : ItemsNet::kNone;
}

// The cost record of a research kind; zeros for any kind but 4-7.
const ProductionCost& ResearchRecord(const UnitTemplate* t, int kind) {
  // The function returns a reference, so the fallback record has to be static to outlive the call.
  static const ProductionCost kNothing;
  switch (kind) {
    case ItemsNet::kResearch: return t->research_unit;
    case ItemsNet::kUpgrade1: return t->research_upg1;
    case ItemsNet::kUpgrade2: return t->research_upg2;
    case ItemsNet::kUpgrade3: return t->research_upg3;
    default: return kNothing;
  }
}

// Plain research and kNone both give 'B'. FillPage stores the character as the command's level,
// and its sort works on that.
char LevelCharacter(int kind) {
  switch (kind) {
    case ItemsNet::kUpgrade1: return '1';
    case ItemsNet::kUpgrade2: return '2';
    case ItemsNet::kUpgrade3: return '3';
    default: return 'B';
  }
}

void ClearResearchValues(EntityProps& p) { std::fill(std::begin(p.creation_resources), std::end(p.creation_resources), 0.0f); }

void* DataOf(const Entity* e) { return reinterpret_cast<void*>(static_cast<uintptr_t>(e->props.id)); }

// The page callback reaches the academy by its id: the panel may outlive it.
int PageSelectedThunk(GuiSidebar* panel, void* data) {
  const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  // The cast gives null both when the id finds nothing and when it finds something other than an
  // academy, and the click is then dropped.
  auto* academy = dynamic_cast<BAcademy*>(theGameServer().FindEntityById(id));
  if (academy && panel) academy->OnPageSelected(panel->CurrentPage());
  return 0;
}

const char* Text(const char* key) { return theTextDatabase().GetText(key); }

}  // namespace

BAcademy::BAcademy() {
  for (int i = 0; i < kPages; ++i) pages[i].index = i;
}

void BAcademy::SetTabScroll(int tab, int position) {
  if (tab >= 0 && tab < kPages) pages[tab].grid_scroll = position;
}

void BAcademy::FinishResearchNow() {
  // With an empty queue the request is ignored; otherwise it would wait and complete the next
  // research queued.
  if (!props.creations.empty()) finish_now = 1;
}

const ProductionCost* BAcademy::CurrentResearchCost() const {
  if (props.creations.empty() || !props.creations.front().tmpl) return nullptr;
  const UnitTemplate* item = props.creations.front().tmpl;
  // The kind is looked up again at each call rather than stored with the queue entry, so the cost
  // follows the owner's technology tree as it stands now.
  return &ResearchRecord(item, MaxAvailableKind(OwnersNet(props.owner), item));
}

bool BAcademy::IsQueuedInAnyAcademy(const UnitTemplate* t) const {
  // Walks the owner's whole entity list, this academy included, and looks at every queue entry,
  // not just the one in progress. Without a player record the answer is false.
  const PlayerRecord* rec = thePlayerTable().get(props.owner);
  for (const Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) {
    if (e->TypeId() != kTypeAcademy) continue;
    for (const CreationEntry& c : e->props.creations)
      if (c.tmpl == t) return true;
  }
  return false;
}

// ---- The research step ----

void BAcademy::DoWork(float now) {
  // Advances the front research by the time since the last step and draws the matching share of
  // its cost. With a total of 40 seconds and a step of 0.5 the share is 0.0125, so a cost of 200
  // steel draws 2.5. If a resource is short, neither time nor resources move, but last_work_time
  // does, so the waiting time is not made up later.
  EntityProps& p = props;
  const float rate = GetWorkRate();
  bool idle = false;
  if (!StartWorkStep(now, &idle)) {
    // An idle academy drops a pending finish request, so it can't carry over to a research queued
    // afterwards.
    if (idle) finish_now = 0;
    return;
  }
  PlayerRecord* rec = thePlayerTable().get(p.owner);
  const UnitTemplate* item = p.creations.front().tmpl;
  const int kind = MaxAvailableKind(OwnersNet(p.owner), item);
  const ProductionCost& record = ResearchRecord(item, kind);
  const float total = static_cast<float>(UnitTemplate::GetCreationTime(record));
  // The total is the divisor of the share below, so a zero must leave here. The item stays at the
  // front of the queue.
  if (total == 0.0f) {
    LogGeneral("Warning !!!! Zero creation time occured in template \"%s\"\n", item->name.c_str());
    last_work_time = now;
    return;
  }
  float dt = now - last_work_time;
  if (rate != 1.0f) {
    // A zero rate halts the research, and it must be caught before the division. Moving
    // last_work_time keeps the halted time from being counted when work resumes.
    if (rate == 0.0f) {
      p.flags &= ~kEntityFlagAnimates;
      last_work_time = now;
      return;
    }
    // The rate stretches the time: at 2 a step of one second counts as half a second, at 0.5 it
    // counts as two.
    dt /= rate;
  }
  const float elapsed = p.creation_resources[ELAPSED];
  // Completion is tested before progress is added, so the step that fills up the time only draws
  // its resources and a later call finishes the item.
  if (elapsed >= total || finish_now) {
    CompleteResearch(item, kind, now);
    return;
  }

  // The last step is cut to what remains: at 29.8 of 30 seconds a step of 0.5 becomes 0.2, so the
  // shares don't add up to more than the full cost.
  if (elapsed + dt > total) dt = total - elapsed;
  const float share = dt / total;
  float need[4];
  for (int i = 0; i < 4; ++i) {
    const float amount = static_cast<float>(record.amounts[i]);
    need[i] = amount * share;
    // Rounding over many small steps could push the sum past the cost; the last draw is trimmed to
    // end exactly on it.
    if (p.creation_resources[i] + need[i] > amount) need[i] = amount - p.creation_resources[i];
  }

  GuiSidebar* panel = theHud().objectPanel;
  // The text and bar are renewed at most about once a second, and only while this academy is
  // selected and owns the open panel. The value -1 marks that nothing was shown yet and lets the
  // first update through at once.
  if (theViewInput().SelectedEntity == this && panel && panel->owner == this &&
      (now - last_display_time > 1.0f || last_display_time == -1.0f)) {
    std::string text, help;
    GetProductionTooltip(item, &text, &help, TruncToInt(total - (elapsed + dt)));
    panel->SetPageBarValue(1, (elapsed + dt) / total);
    panel->SetPageText(1, text.c_str());
    last_display_time = now;
  }

  if (rec) {
    const float* stock = rec->resources;
    bool failed = false;
    const struct {
      int value, resource, lack;
    } checks[] = {{USED_STEEL, RES_STEEL, kLackSteel},
                  {USED_HIGH_STEEL, RES_SPECIAL_STEEL, kLackHighSteel},
                  {USED_ENERGY, RES_ENERGY, kLackEnergy},
                  {USED_WATER, RES_WATER, kLackWater}};
    for (const auto& c : checks) {
      // A need equal to the stock passes, so a resource the item doesn't cost never blocks the
      // research, even at a stock of zero.
      if (!(need[c.value] > stock[c.resource])) continue;
      // 2 records an empty stock, 1 a stock that holds something but too little for this step.
      lack[c.lack] = stock[c.resource] == 0.0f ? 2 : 1;
      last_work_time = now;
      failed = true;
      if (c.resource == RES_WATER) return;
    }
    // Nothing has been drawn up to here, so a step is paid in full or not at all.
    if (failed) return;
  }
  // The amounts used are booked even without a player record; in that case there is just no stock
  // to take them from.
  for (int i = 0; i < 4; ++i) p.creation_resources[i] += need[i];
  p.creation_resources[ELAPSED] += dt;
  if (rec) {
    rec->resources[RES_WATER] -= need[USED_WATER];
    rec->resources[RES_ENERGY] -= need[USED_ENERGY];
    rec->resources[RES_STEEL] -= need[USED_STEEL];
    rec->resources[RES_SPECIAL_STEEL] -= need[USED_HIGH_STEEL];
  }
  last_work_time = now;
}

// Takes the front item off the queue and reports it. The tree is marked first, because the owner's
// entities then update their upgrade levels. The progress values are cleared after the removal, so
// the next item in the queue starts from zero.
void BAcademy::CompleteResearch(const UnitTemplate* item, int kind, float now) {
  EntityProps& p = props;
  finish_now = 0;
  EventManager::OnResearchDone(item);
  PlayerRecord* rec = thePlayerTable().get(p.owner);
  if (kind != ItemsNet::kNone) {
    if (ItemsNet* net = OwnersNet(p.owner)) net->SetDone(item, kind, true);
    for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) e->UpdateUpgradeLevel();
  }
  p.RemoveCreation(0, false);
  ClearResearchValues(p);
  last_work_time = now;
  theHud().refreshRequest = true;
  if (kind != ItemsNet::kNone && rec && rec->economy) rec->economy->OnProductionDone(item, nullptr);
  // The message, voice and notification below are for the local player; another owner's research
  // ends silently here.
  if (p.owner != thePlayerTable().local_player) return;
  const std::string line = std::string(Text("war_resdone")) + " " + Text(item->info_id.c_str());
  theMessageLines().AddLine(line.c_str(), -1.0f, -1.0f, -1, 1, 0);
  if (!p.creations.empty()) {
    theSoundManager().PlayEffect("c026.wav", 0, "data\\sounds\\voice", nullptr);
    return;
  }
  theSoundManager().PlayEffect("c029.wav", 0, "data\\sounds\\voice", nullptr);
  if (GuiNotifyBar* bar = theHud().notifyBar) bar->AddNotification(Text("war_acadnotask"), 0, &p.anim_position, nullptr);
}

// ---- The research pages ----

UnitTemplate* BAcademy::PageTemplate(int page, int itemId) {
  const auto id = static_cast<uint32_t>(itemId);
  // Technologies have their own lookup. The other pages use the page number as an index into
  // kPageLists, hence the range test before it.
  if (page == kTechnologyPage) return FindTechnologyTemplate(id);
  if (page < 0 || page >= kPages) return nullptr;
  return FindTemplateByItemId(id, kPageLists[page]);
}

void BAcademy::ListResearchable(int page) {
  if (page < 0 || page >= kPages) return;
  ResearchPage& out = pages[page];
  out.count = 0;
  const ItemsNet* net = OwnersNet(props.owner);
  for (const UnitTemplate* t = theTemplateLists().heads[kPageLists[page]]; t; t = t->next) {
    if (IsQueuedInAnyAcademy(t)) continue;
    int kind = MaxAvailableKind(net, t);
    // An item with nothing available now is still listed if a later kind exists; clicking it
    // queues what is missing.
    if (kind == ItemsNet::kNone) kind = MaxNextKind(net, t);
    if (kind < ItemsNet::kResearch || kind > ItemsNet::kUpgrade3) continue;
    // The ids array holds no more.
    if (out.count >= kMaxPageItems) break;
    const uint32_t id = page == kTechnologyPage ? GetTechnologyItemId(t->name.c_str()) : t->item_id;
    out.ids[out.count++] = static_cast<int32_t>(id);
  }
}

// Turns the ids from ListResearchable into grid commands, so that list must be current. Each kind
// is worked out again here, and an item that no longer has one is skipped.
void BAcademy::FillPage(int page, SidebarPage* out) {
  out->Clear();
  theGameServer().PumpNetwork();
  const ItemsNet* net = OwnersNet(props.owner);
  const ResearchPage& list = pages[page];
  std::string text, help;
  int n = 0;
  for (int i = 0; i < list.count; ++i) {
    const UnitTemplate* t = PageTemplate(page, list.ids[i]);
    if (!t) continue;
    const int kind = MaxAvailableKind(net, t);
    const bool later = kind == ItemsNet::kNone;
    if (later && MaxNextKind(net, t) == ItemsNet::kNone) continue;
    if (later)
      GetProductionTooltipB(t, &text, &help, -1);
    else
      GetProductionTooltip(t, &text, &help, -1);
    // The position comes from n, the items really placed, not from i, so skipped items leave no
    // gaps. Item 4 lands in column 1, row 1.
    const int column = n % 3, row = n / 3;
    out->SetCommand(column, row, list.ids[i], text.c_str(), help.c_str());
    if (later) out->SetCommandValue(column, row, 1);
    out->SetCommandLevel(column, row, static_cast<uint8_t>(LevelCharacter(kind)));
    ++n;
  }
  out->Sort(CompareCommandsByLevel);
  out->SetScroll(list.grid_scroll, 2);
  theGameServer().PumpNetwork();
}

void BAcademy::BuildActionPanel() {
  if (state != Working && !IsReadyMade()) {
    BuildConstructionPanel();
    return;
  }
  GuiSidebar* panel = OpenPanel();
  // The switch and the tube button whenever no demolish question is asked, whatever the flags say,
  // as on a factory's panel.
  ShowExtraButtons(panel, kFactoryPanel);
  // Reopening the panel withdraws an unanswered demolish question.
  demolish_asked = 0;
  // Lists every page first, since FillPage reads the finished lists.
  for (int p = 0; p < kPages; ++p) ListResearchable(p);
  for (int p = 0; p < kPages; ++p) {
    auto* page = new SidebarPage;
    FillPage(p, page);
    const int index = panel->AddPage(page);
    if (index < 0) continue;
    panel->SetTabIcon(index, kPageTabs[p]);
    panel->SetTabTooltip(index, GetCommandText(kPageTabs[p]));
    panel->SetTabHelpText(index, GetCommandHelpText(kPageTabs[p]));
  }
  // A remembered tab beyond the three pages falls back to the first. Only the remembered page gets
  // the queue list now; OnPageSelected fills it for the others when they are opened.
  const int remembered = props.last_tab < kPages ? props.last_tab : 0;
  FillQueueList(panel->GetPage(remembered), true);
  RestorePageScrolls(panel);
  if (panel->SelectPage(remembered) < 0) panel->SelectPage(0);
  panel->SetCommandCallback(PanelListCallback, DataOf(this));
  panel->SetPageCallback(PageSelectedThunk, DataOf(this));
  panel->SetExtraButtonCallback(ButtonCallback, DataOf(this));
}

void BAcademy::OnPageSelected(int page) {
  GuiSidebar* panel = theHud().objectPanel;
  if (page < 0 || page >= kPages || !panel || panel->owner != this) return;
  props.last_tab = static_cast<uint8_t>(page);
  EventManager::OnButtonPressed(kPageTabs[page]);
  SidebarPage* current = panel->GetPage(page);
  if (!current) return;
  FillQueueList(current, true);
  // The queue is the same on each page, so its scroll position is copied to all of them and into
  // tab_scrolls. The grid's scroll, index 2, stays separate per page.
  const int rowScroll = current->GetScroll(1);
  for (int i = 0; i < kPages; ++i) {
    if (SidebarPage* other = panel->GetPage(i)) other->SetScroll(rowScroll, 1);
    tab_scrolls[i][1] = rowScroll;
  }
  theSoundManager().PlayEffect("m_click_table.wav", 0, nullptr, nullptr);
  SetTabScroll(page, current->GetScroll(2));
}

// ---- Clicks ----

void BAcademy::OnUnitTabClick(int command, int kind, int index) { ResearchClick(0, command, kind, index); }

void BAcademy::OnBuildingTabClick(int command, int kind, int index) { ResearchClick(1, command, kind, index); }

void BAcademy::OnTechTabClick(int command, int kind, int index) { ResearchClick(2, command, kind, index); }

// Kind 0 is a click on a grid item, with command holding its item id; kind 2 removes the queue
// entry at index. Other kinds do nothing.
void BAcademy::ResearchClick(int page, int command, int kind, int index) {
  EntityProps& p = props;
  switch (kind) {
    case 0: {
      UnitTemplate* t = PageTemplate(page, command);
      if (!t) return;
      // Old progress is cleared only when nothing is queued; with a research running this would
      // throw away what it has already used.
      if (p.creations.empty()) ClearResearchValues(p);
      ItemsNet* net = OwnersNet(p.owner);
      // When no kind is available yet, the net is asked to queue the missing research at this
      // academy. Otherwise the item is added unless one of the owner's academies already has it.
      if (net && net->GetMaxAvailableUpgradeKind(t) == ItemsNet::kNone)
        net->QueueMissingResearch(t, this);
      else if (!IsQueuedInAnyAcademy(t))
        p.AddCreation(t, 1);
      break;
    }
    case 2:
      p.RemoveCreation(index, true);
      break;
    default:
      return;
  }
  theHud().refreshRequest = true;
  if (kind == 0 && page != kTechnologyPage) theGameServer().PumpNetwork();
}
