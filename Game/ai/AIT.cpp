/*
 * Builds up, empties and frees one AI's picture of the isles. The groups are held by raw pointer
 * in the per-isle lists and in droppedEnemyGroups, so the destructor and Reset go through the same
 * two deletion helpers. Each helper first clears this player's link in the units of a group and
 * then deletes it, so those units keep no pointer to freed memory. RebuildIsles must run Reset
 * before the scan and the classification, which then start from empty lists.
 */
#include "ai/AIT.h"

#include "objects/Entity.h"

AIT::AIT() : stateStack(std::make_unique<TAIIntStack>()) {
  isleKind[kNeutralIsle] = kIsleExists;
}

AIT::~AIT() {
  for (int i = 0; i < kIsles; ++i) {
    DeleteGroups(ownGroups[i]);
    DeleteGroups(enemyGroups[i]);
  }
  FreeDroppedGroups();
}

void AIT::FreeDroppedGroups() {
  std::vector<TAIGroup*> dropped;
  // The swap empties the member before the first delete, so it holds no freed pointer while the
  // loop runs.
  dropped.swap(droppedEnemyGroups);
  for (TAIGroup* g : dropped) {
    // A link is cleared if it still points to this group; a unit that has since joined another
    // group keeps its new link and bit.
    for (uint16_t u = 0; u < g->units->Count(); ++u)
      if (Entity* e = g->units->Get(u); e && player < kEntityPlayers && e->props.ai_groups[player] == g) {
        e->props.ai_groups[player] = nullptr;
        e->props.ai_group_bits &= static_cast<uint16_t>(~(1u << player));
      }
    delete g;
  }
}

// An enemy group has no player of its own, but this AI's link of its units may point to it.
void AIT::DeleteGroups(TAIGroupList& list) {
  while (list.Count()) {
    TAIGroup* g = list.Get(static_cast<uint16_t>(list.Count() - 1));
    list.RemoveAt(static_cast<uint16_t>(list.Count() - 1));
    if (player < kEntityPlayers)
      for (uint16_t u = 0; u < g->units->Count(); ++u)
        if (Entity* e = g->units->Get(u); e && e->props.ai_groups[player] == g) {
          e->props.ai_groups[player] = nullptr;
          e->props.ai_group_bits &= static_cast<uint16_t>(~(1u << player));
        }
    delete g;
  }
}

void AIT::Reset() {
  for (auto& isle : clusters)
    for (auto& column : isle)
      for (TAIIsleCluster& record : column) record.cluster = nullptr;
  for (int i = 0; i < kIsles; ++i) {
    DeleteGroups(ownGroups[i]);
    DeleteGroups(enemyGroups[i]);
    ownBuildings[i].Clear();
    enemyBuildings[i].Clear();
    isleHasOwnHq[i] = false;
  }
  FreeDroppedGroups();
  currentGroup = opponentGroup = nullptr;
  // Serials count per mission, so that two runs of one mission log alike.
  nextGroupSerial = 1;
  firstTurn = true;
  hqCarrierAtHome = true;
}

TAIGroup* AIT::FindInterIsleGroup() const {
  if (player >= kIsles) return nullptr;
  const TAIGroupList& home = ownGroups[player];
  for (uint16_t i = 0; i < home.Count(); ++i)
    if (TAIGroup* g = home.Get(i); g->status == TAIGroup::INTER_ISLE) return g;
  return nullptr;
}

uint8_t AIT::LandWarStatus(int isle) const { return isle == player ? TAIGroup::INTER_ISLE : TAIGroup::FREE; }

void AIT::RebuildIsles() {
  Reset();
  ScanIsleClusters();
  ClassifyIsleClusters();
}
