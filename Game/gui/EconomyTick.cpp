/*
 * Advances the buildings and economies of the local player and the computer players by one frame.
 * UpdatePlayerEconomy first runs the work pass over each such player's entity list, then either
 * counts down a skipped frame or runs the economy pass, and last refreshes the selected building's
 * panel and the resource counters. The skip counter and the time of the last statistics pass live
 * in one shared EconomyTickState. The warnings keep their latches in the player record, so a
 * shortage warns once and not at each pass.
 */
#include "gui/EconomyTick.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "ai/EAIController.h"
#include "buildings/BTubeCenter.h"
#include "buildings/BuildingBase.h"
#include "core/GameState.h"
#include "gui/GuiServices.h"
#include "gui/MissionHud.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"

EconomyTickState& theEconomyTick() {
  static EconomyTickState s;
  return s;
}

void ResetEconomyTick() { theEconomyTick() = EconomyTickState(); }

// The gap between low and rearm stops a stock that hovers around one level from warning again and
// again. With low 100 and rearm 150, a stock of 90 warns, 120 stays latched, 151 re-arms, and the
// next fall below 100 warns again.
void CheckResourceWarning(PlayerRecord* player, int i, std::vector<int>* low, std::vector<int>* empty) {
  if (!player || i < 0 || i >= RES_COUNT) return;
  const float s = player->resources[i];
  const ResourceWarningLevel& level = kResourceWarningLevels[i];
  uint8_t& emptyFlag = player->empty_warning_latch[i];
  uint8_t& lowFlag = player->low_warning_latch[i];
  if (emptyFlag) {
    if (s > level.low) emptyFlag = 0;
  } else if (s < 1.0f) {
    if (empty) empty->push_back(i);
    // Both latches are set, so a stock that recovers just past low and dips again stays silent
    // until it has passed rearm.
    emptyFlag = lowFlag = 1;
  }
  // An empty resource does not also warn low.
  if (emptyFlag) return;
  if (lowFlag) {
    if (s > level.rearm) lowFlag = 0;
    return;
  }
  if (s < level.low) {
    if (low) low->push_back(i);
    lowFlag = 1;
  }
}

namespace {

bool IsLocal(int player) { return player == thePlayerTable().local_player; }
// A player that is neither computer-controlled nor local is left out of both passes.
bool Simulated(const PlayerRecord& rec, int player) { return rec.control == PLAYER_COMPUTER || IsLocal(player); }
bool WorkHeld() {
  return BriefingPlayer::IsActive() || theGameStateStruct().paused || theGameState == GS_NetworkSave;
}

void WorkPass(float t) {
  PlayerTable& players = thePlayerTable();
  const bool held = WorkHeld();
  for (int p = 0; p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    if (!Simulated(rec, p)) continue;
    const bool local = IsLocal(p);
    for (Entity* e = rec.first_entity; e;) {
      // Read before DoWork, so the walk can go on even if the step unlinks this entity.
      Entity* next = e->next;
      EntityProps& props = e->props;
      std::fill(std::begin(props.frame_counters), std::end(props.frame_counters), 0);
      if (!e->tmpl || e->tmpl->kind != TEMPLATE_BUILDING || !e->IsBuilding() || e->TypeId() == kTypeTubeCenterId) {
        e = next;
        continue;
      }
      auto* b = static_cast<BuildingBase*>(e);
      if (b->state != Working) {
        e = next;
        continue;
      }
      // A local building on another isle works without the start delay.
      if (b->work_delay != 0 && !((props.flags2 & kEntityFlag2OtherIsle) && local)) {
        // The delay counts frames, also while work is held: 3 means three idle frames and work on
        // the fourth. The -1 gives the first step after the delay a time step of 0.
        b->work_delay = std::max(0, b->work_delay - 1);
        b->last_work_time = -1.0f;
        e = next;
        continue;
      }
      const float dt = b->last_work_time < 0.0f ? 0.0f : t - b->last_work_time;
      b->ClearLackIndicators();
      if (local) b->MarkUnpowered();
      // Held, the building keeps its last work time: its next step covers the pause.
      if (!held) {
        props.flags &= ~kEntityFlagBuildingWork;
        // This step's output only: the nets read it after the work steps.
        std::fill(std::begin(props.produced), std::end(props.produced), 0.0f);
        b->DoWork(t);
        // Set only after DoWork, which can still read the time of the step before. If work was
        // held from 10 s to 14 s, dt is 4 here.
        b->last_work_time = t;
        props.work_time_step = dt;
      }
      e = next;
    }
  }
}

void AppendResourceLines(std::string* text, const std::vector<int>& list) {
  static const char* const kKeys[RES_COUNT] = {"bm_iron",      "bm_aldinium", "bm_steel",
                                                "bm_highsteel", "bm_energy",   "bm_water"};
  char line[1024];
  for (int i : list) {
    std::snprintf(line, sizeof line, "\n- %s", theTextDatabase().GetText(kKeys[i]));
    text->append(line);
  }
  // The notification text holds at most 1023 characters.
  if (text->size() > 1023) text->resize(1023);
}

void Warn(const char* key, const std::vector<int>& list, int kind, const char* voice) {
  if (list.empty()) return;
  std::string text = theTextDatabase().GetText(key);
  AppendResourceLines(&text, list);
  if (GuiNotifyBar* bar = theHud().notifyBar) bar->AddNotification(text.c_str(), kind, nullptr, nullptr);
  theSoundManager().PlayEffect(voice, 0, "data\\sounds\\voice", nullptr);
}

void Warnings(PlayerRecord* rec) {
  std::vector<int> low, empty;
  // All resources are checked first, so several that run out in one pass share one notification
  // and one voice.
  for (int i = 0; i < RES_COUNT; ++i) CheckResourceWarning(rec, i, &low, &empty);
  Warn("war_resempty", empty, 1, "c013.wav");
  Warn("war_reslow", low, 0, "c014.wav");
}

void Economy(float t) {
  PlayerTable& players = thePlayerTable();
  EconomyTickState& tick = theEconomyTick();
  const bool aiHeld = theGameStateStruct().paused || BriefingPlayer::IsActive();
  const bool statistics = tick.lastStatisticsTime < 0.0f || t - tick.lastStatisticsTime > 1.0f;
  bool ran = false;
  for (int p = 0; p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    if (!Simulated(rec, p)) continue;
    if (!aiHeld && rec.economy) rec.economy->Tick(t);
    // The clamp runs each frame, even while the AI is held, and before the warnings read the
    // stock.
    for (int i = 0; i < RES_COUNT; ++i) rec.resources[i] = std::min(rec.resources[i], rec.capacities[i]);
    if (!statistics) continue;
    theGameServer().SetPlayerStatistics(p, rec.statistics);
    if (IsLocal(p)) Warnings(&rec);
    ran = true;
  }
  if (ran) tick.lastStatisticsTime = t;
}

}  // namespace

void UpdatePlayerEconomy(float t) {
  WorkPass(t);
  EconomyTickState& tick = theEconomyTick();
  // With the counter at 4, four frames leave it at 3, 2, 1 and 0, and the fifth runs the economy.
  // A network save sets it to 0, so the economy runs again on the first frame after it.
  if (tick.skipCounter > 0 || theGameState == GS_NetworkSave) {
    tick.skipCounter = theGameState == GS_NetworkSave ? 0 : std::max(0, tick.skipCounter - 1);
    PlayerTable& players = thePlayerTable();
    for (int p = 0; p < players.count; ++p)
      if (EAIController* eai = players.records[p].economy) eai->restartClock = 1;
  } else {
    Economy(t);
  }
  Entity* selected = theViewInput().SelectedEntity;
  if (theHud().objectPanel && selected && selected->tmpl && selected->tmpl->kind == TEMPLATE_BUILDING)
    selected->UpdateInfoPanel();
  UpdateResourceCounters();
}
