/*
 * Passes play from one alliance to the other. StartAllianceTurn notes the new alliance, closes the
 * turn for players outside it, starts the turn for those inside, and then tells the user or raises
 * the turn event. ResumeAllianceTurn restores just the alliance and the timer after a load. Saving
 * goes through SaveWithClockStopped, which sets game time aside during the write. The turn timer
 * belongs to the HUD's bottom bar, which may be absent, so the code tests for it before use.
 */
#include "core/TurnChange.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "ai/AIT.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/SightManager.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/GameConstants.h"
#include "services/CLogManager.h"
#include "services/NumberUtils.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitAnt.h"
#include "units/UnitBase.h"

namespace {

constexpr int kTypeAnt = 2;
constexpr int kTypePillbox = 69;
// Energy that must stay in the owner's reserve when units inside a type 69 carrier recharge from
// it.
constexpr float kPillboxKeep = 150.0f;

GuiTurnTimer* TurnTimer() { return theHud().bottomBar ? theHud().bottomBar->GetTurnTimer() : nullptr; }

void AddStatusLine(const char* text) { theStatusMessageLines().AddLine(text, -1.0f, -1.0f, -1, 1, 0); }

UnitBase* SelectedUnit() {
  Entity* e = theViewInput().SelectedEntity;
  return e && e->IsUnit() ? static_cast<UnitBase*>(e) : nullptr;
}

void Deselect() {
  Entity* e = theViewInput().SelectedEntity;
  theViewInput().SelectedEntity = nullptr;
  while (e) {
    // The link is read before it is cleared, so the walk takes the whole selection chain apart and
    // no entity keeps a stale next_selected.
    Entity* next = e->next_selected;
    e->next_selected = nullptr;
    e = next;
  }
}

void CloseTurn(PlayerRecord& rec, int player) {
  if (player == thePlayerTable().local_player) DeleteQueuedOrders(theAutoMoveOrders());
  if (rec.control == PLAYER_COMPUTER && rec.tactical_ai) {
    rec.tactical_ai->running = false;
    rec.tactical_ai->CloseTurn();
    theAIMessageLines().AddLine("TAI end of turn", -1.0f, -1.0f, -1, 1, 0);
  }
  for (Entity* e = rec.first_entity; e; e = e->next) {
    // Both damage marks go when the owner's turn closes. A mark set after that is what StartTurn
    // later moves to "last turn".
    e->props.flags &= ~(kEntityFlagDamagedThisTurn | kEntityFlagDamagedLastTurn);
    e->ClearActions();
    if (theGrid)
      for (Entity* c : e->props.cargo)
        if (c) theGrid->set_object_mode(c, GRID_MODE_NONE);
  }
}

// Energy from a reserve: at most what is missing and what the reserve holds above keep.
void RechargeFromReserve(EntityProps& p, float& reserve, float keep) {
  // With 40 missing, a reserve of 170.5 and keep 150, floor gives 170, so 20 are available: energy
  // rises by 20 and the reserve falls to 150.5. A reserve below keep yields 0, and the lower bound
  // of 0 on the amount also covers energy already above its maximum.
  int missing = p.energy_max - p.energy;
  // The reserve comes from saves and the network: it may be anything.
  int available = TruncToRange(static_cast<double>(std::floor(reserve)) - std::trunc(keep), 0, INT_MAX);
  int amount = std::max(0, std::min(missing, available));
  p.energy += amount;
  reserve -= static_cast<float>(amount);
}

void StartTurn(PlayerRecord& rec) {
  if (rec.control == PLAYER_COMPUTER && rec.tactical_ai) {
    theAIMessageLines().AddLine("TAI pre-start turn computing", -1.0f, -1.0f, -1, 1, 0);
    {
      // Its whole-map work takes no game time, as its real-time steps take none.
      GameClockHold hold(!theGameServer().NetworkGameActive);
      rec.tactical_ai->StartTurn();
    }
    // Set only once StartTurn has returned, so the AI is not marked as running while its turn is
    // still being prepared.
    rec.tactical_ai->running = true;
  }
  bool refill = theGameServer().NetworkGameActive && theGameServer().combatMode == 2;
  for (Entity* e = rec.first_entity; e; e = e->next) {
    EntityProps& p = e->props;
    p.ap = p.ap_per_turn;
    if (refill) p.energy = p.energy_max;
    p.flags &= ~kEntityFlagUnitIsActive;
    // Each entity gains 10 energy for free, capped at its maximum: 95 of 100 becomes 100, not 105.
    p.energy = std::min(p.energy + 10, p.energy_max);
    // Moves the this-turn mark into the last-turn mark. The shift by one works only while the
    // last-turn flag is the bit directly above the this-turn flag, and it must come before the
    // next line clears the source.
    p.flags = (p.flags & ~kEntityFlagDamagedLastTurn) | ((p.flags & kEntityFlagDamagedThisTurn) << 1);
    p.flags &= ~kEntityFlagDamagedThisTurn;
    p.service_energy = Max_MaitenancePerTurn;
  }
  // A second pass, so the free 10 has already been added everywhere and the reserve pays only for
  // what is still missing. The reserve is shared and held by reference: entities earlier in the
  // list draw first and the later ones see what is left.
  float& reserve = rec.resources[RES_ENERGY];
  for (Entity* e = rec.first_entity; e; e = e->next) {
    EntityProps& p = e->props;
    // A service vehicle near a supplier of its owner's energy net; the per-frame refill keeps 150
    // in the reserve, this takes what it left.
    if (auto* ant = e->TypeId() == kTypeAnt ? dynamic_cast<UnitAnt*>(e) : nullptr; ant && ant->energy_supplier)
      RechargeFromReserve(p, reserve, 0.0f);
    // -1 means not carried. An id whose carrier no longer exists is reset to -1 here, so the
    // entity does not keep pointing at nothing.
    if (p.transp_id != -1) {
      Entity* carrier = theGameServer().FindEntityById(static_cast<uint32_t>(p.transp_id));
      if (!carrier)
        p.transp_id = -1;
      else if (carrier->TypeId() == kTypePillbox && carrier->props.recharge_inside)
        RechargeFromReserve(p, reserve, kPillboxKeep);
    }
  }
  GroupOrderQueue& orders = theLocalGroupOrders();
  for (int i = 0; i < orders.GetCount(); ++i)
    if (GroupOrder* o = orders.GetAt(static_cast<uint16_t>(i))) o->Cancel();
}

}  // namespace

void StopTurnTimer() {
  if (GuiTurnTimer* timer = TurnTimer()) timer->Stop();
}

void AutosaveTurn() {
  if (theGameServer().NetworkGameActive) return;
  // The frame forms the save; the writer thread puts it on the disk.
  SaveWithClockStopped("save\\autosave1", SaveWait::InBackground);
}

int SaveWithClockStopped(const char* slot, SaveWait wait) {
  // Read once, so both halves take the same branch. A paused game is left alone, because the
  // second half would otherwise set its clock running again.
  bool paused = theGameStateStruct().paused != 0;
  GuiTurnTimer* timer = TurnTimer();
  int remaining = 0;
  if (!paused) {
    // Taken before the clock stops and handed back to Start afterwards: a turn with 75 seconds
    // left still has 75 after the save.
    remaining = timer ? timer->GetRemainingSeconds() : 0;
    SetGameClockSpeed(0.0f);
  }
  const int result = SaveGame(slot, false, false, wait);
  if (!paused) {
    if (timer) timer->Start(remaining);
    SetGameClockSpeed(1.0f);
  }
  return result;
}

void ResumeAllianceTurn(int alliance, int seconds) {
  GameStateStruct& gs = theGameStateStruct();
  // Only the low 16 bits hold the alliance; the upper half is kept. With alliance 0, 0x00050001
  // becomes 0x00050000.
  gs.turnWord = (gs.turnWord & ~0xFFFFu) | (static_cast<uint32_t>(alliance) & 0xFFFFu);
  GuiTurnTimer* timer = TurnTimer();
  if (!timer) return;
  PlayerTable& players = thePlayerTable();
  const PlayerRecord* local = players.get(players.local_player);
  timer->Start(seconds);
  timer->SetActive(local && local->alliance == alliance);
}

void StartAllianceTurn(int alliance, int seconds, bool quiet) {
  FrameRequests& req = theFrameRequests();
  GameStateStruct& gs = theGameStateStruct();
  PlayerTable& players = thePlayerTable();
  req.attackCamera.pending = false;
  const PlayerRecord* local = players.get(players.local_player);
  bool localTurn = local && local->alliance == alliance;
  // Saved before turnWord changes, so the autosave still belongs to the turn that is ending. It is
  // made only when the turn goes to an alliance other than the local player's.
  if (!localTurn && !quiet) AutosaveTurn();
  gs.turnWord = (gs.turnWord & ~0xFFFFu) | (static_cast<uint32_t>(alliance) & 0xFFFFu);

  if (GuiBottomBar* bar = theHud().bottomBar) {
    GuiTurnTimer* timer = bar->GetTurnTimer();
    timer->Start(seconds);
    if (theGrid) theGrid->hide_range_overlay();
    req.oneMinuteWarning = false;
    timer->SetActive(localTurn);
    // Two loops rather than one: every other player is closed, with their AI stopped, before the
    // first player of the new alliance is started.
    for (int p = 0; p < players.count; ++p)
      if (players.records[p].alliance != alliance) CloseTurn(players.records[p], p);
    for (int p = 0; p < players.count; ++p)
      if (players.records[p].alliance == alliance) StartTurn(players.records[p]);
    if (localTurn) {
      // Counts the local alliance's turns only; a turn of the other side passes the unchanged
      // number to EventManager::OnTurn.
      ++gs.turnCounter;
      req.oneMinuteWarning = true;
      if (!quiet) {
        AddStatusLine(theTextDatabase().GetText("msg_startturn"));
        theSoundManager().PlayEffect("c028.wav", 0, "data\\sounds\\voice", nullptr);
        char line[32];
        std::snprintf(line, sizeof line, "- %d -", gs.turnCounter);
        AddStatusLine(line);
      }
      if (SelectedUnit()) gs.refreshBits |= 1u;
      // Automatic pause, from the local side's second turn on and never in a network game or
      // during a briefing. The remaining seconds are noted while the clock still runs, then the
      // bar is hidden, the selection dropped and the clock stopped.
      if (!theGameServer().NetworkGameActive && !BriefingPlayer::IsActive() && theGameOptions().autoPause &&
          gs.turnCounter > 1) {
        gs.paused = 1;
        SavedTurnSeconds = timer->GetRemainingSeconds();
        bar->Show(false);
        Deselect();
        SetGameClockSpeed(0.0f);
      }
    } else {
      EventManager::OnTurn(gs.turnCounter);
      if (UnitBase* unit = SelectedUnit()) unit->move_retries = 0;
      if (!quiet) {
        AddStatusLine(theTextDatabase().GetText("msg_endturn"));
        theSoundManager().PlayEffect("c027.wav", 0, "data\\sounds\\voice", nullptr);
      }
    }
    // Started a second time so that the work done above, such as the AI's preparation, does not
    // come off the limit.
    timer->Start(seconds);
  }
  // Outside the bottom bar's block, so sight is recomputed even when there is no bar.
  SightManager::RecomputeAll();
  EventManager::OnObjectDestroyed(nullptr);
  // A log sent after a game that hung ends with the turn it hung in.
  theLogManager().FlushAll();
}

// Each member gets a time from its unit count, clamped to its own limits, and the longest one
// counts. If TurnTimePerUnit were 30, ten units would give 300 seconds, and a maximum of 240 would
// cut that to 240.
int ComputeTurnTimeLimit(int alliance) {
  if (alliance != 0 && alliance != 1) return 0;
  PlayerTable& players = thePlayerTable();
  unsigned result = 0;
  bool computersOnly = true;
  for (int p : theGameServer().AllianceMembers(alliance)) {
    const PlayerRecord* rec = players.get(p);
    if (!rec) continue;
    unsigned units = 0;
    for (const Entity* e = rec->first_entity; e; e = e->next)
      if (e->tmpl && e->tmpl->kind == 1) ++units;
    unsigned t = units * static_cast<unsigned>(TurnTimePerUnit);
    t = std::max(t, rec->min_turn_time);
    // Applied after the minimum, so the maximum wins if a record's two limits contradict each
    // other.
    t = std::min(t, rec->max_turn_time);
    result = std::max(result, t);
    if (rec->control != PLAYER_COMPUTER) computersOnly = false;
  }
  GameServer& server = theGameServer();
  // A lobby limit overrides everything computed so far: 3 minutes give 180 seconds, even for an
  // alliance made up of computers.
  if (server.NetworkGameActive && server.lobbyTurnMinutes > 0) return server.lobbyTurnMinutes * 60;
  if (!computersOnly) {
    static const int kPresets[] = {300, 600, 900, 1200, 1800};
    // Presets count from 1, so 2 gives 600 seconds. Any value outside 1 to 5 falls through to the
    // time worked out from the units, as does an alliance of computers only.
    int preset = theGameOptions().turnTimePreset;
    if (preset >= 1 && preset <= 5) return kPresets[preset - 1];
  }
  return static_cast<int>(result);
}
