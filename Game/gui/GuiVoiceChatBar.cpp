/*
 * Lays out a record button and two lists in a strip and turns clicks on them into calls on
 * VoiceChat and the game server. The fixed targets stand at the front of table, and
 * UpdatePlayerList appends the current voice players behind them, builds a new target list and
 * notes in rows which target value each visible row has. SetTarget goes the other way: selected
 * row, value from rows, bit mask from TargetMask, which goes to the server.
 */
#include "gui/GuiVoiceChatBar.h"

#include "core/PlayerTable.h"
#include "gui/GuiManager.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "services/TextDatabase.h"
#include "sound/VoiceChat.h"

namespace {

void StatusMessage(const char* key) {
  theStatusMessageLines().AddLine(theTextDatabase().GetText(key), -1.0f, -1.0f, -1, true, false);
}

}  // namespace

GuiVoiceChatBar::GuiVoiceChatBar() {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  // On a 1024 by 768 screen this gives 356, 692, 1024, 730. The children below are placed relative
  // to the bar, so with c = 668 the button runs from 594 to 626 and the use list from 104 to 592.
  rect = GuiRect{356, h - 76, w, h - 38};
  SetStyle(5);
  ChatBarWidth = w - 356;
  const int c = ChatBarWidth;

  recordButton = new GuiHudButton(GuiRect{c - 74, 2, c - 42, 32});
  recordButton->SetIconTexture(LoadGuiTexture(theGuiManager().GetSkinDir(), "buttons", 0x80000000u));
  recordButton->SetId(15);
  recordButton->SetClickCallback(ToggleRecording, this);
  AddChild(recordButton);

  TextDatabase& texts = theTextDatabase();
  use = NewChatTargetList(GuiRect{104, 2, c - 76, 32});
  use->AddItem(texts.GetText("vc_dontuse"));
  use->AddItem(texts.GetText("vc_use"));
  use->SetCallback(SetUse, this);
  AddChild(use);

  // Must come before UpdatePlayerList, which takes the first fixedTargets entries as filled and
  // writes only behind them.
  FillFixedChatTargets(table);
  count = fixedTargets;
  UpdatePlayerList();
}

GuiVoiceChatBar::~GuiVoiceChatBar() = default;

int GuiVoiceChatBar::ToggleRecording(GuiWidget*, void*) {
  if (VoiceChat::IsRecording()) {
    VoiceChat::StopRecording();
    StatusMessage("vc_stoprec");
  } else {
    StatusMessage(VoiceChat::StartRecording() ? "vc_startrec" : "vc_unablestart");
  }
  return 1;
}

int GuiVoiceChatBar::SetUse(GuiWidget* list, void*) {
  auto* l = static_cast<GuiStringList*>(list);
  // Selection 1 means on because the constructor adds vc_use second; a null list counts as off.
  theGameServer().SendVoiceTarget(l && l->GetSelection() == 1 ? 2 : 0, -1);
  return 1;
}

int GuiVoiceChatBar::TargetMask(int value) {
  // Game id 3 gives mask 8. The group values are worked out from the players connected at the
  // moment of the call, so a mask already sent does not follow later joins or alliance changes.
  if (value >= 0) return value < CNetDriver::kGameIds ? 1 << value : 0;
  if (value == kNobody) return 0;
  int mask = 0;
  for (int id = 0; id < CNetDriver::kGameIds; ++id) {
    if (!theGameServer().IsPlayerConnected(id)) continue;
    const PlayerRecord* rec = thePlayerTable().get(id);
    const bool ally = rec && rec->alliance == thePlayerTable().LocalAlliance();
    if (value == kAll || (value == kTeam && ally) || (value == kEnemies && rec && !ally)) mask |= 1 << id;
  }
  return mask;
}

int GuiVoiceChatBar::SetTarget(GuiWidget* list, void* data) {
  auto* bar = static_cast<GuiVoiceChatBar*>(data);
  auto* l = static_cast<GuiStringList*>(list);
  const int row = l ? l->GetSelection() : -1;
  if (!bar || row < 0 || row >= kMaxTargets) return 0;
  theGameServer().SendVoiceChannel(TargetMask(bar->rows[row]), -1);
  return 1;
}

void GuiVoiceChatBar::UpdatePlayerList() {
  // Copied into a string because the list the text comes from is deleted before the new one is
  // filled.
  std::string keep;
  if (targets) {
    if (const char* text = targets->GetItem(targets->GetSelection())) keep = text;
    RemoveChild(targets, 0);
    delete targets;
  }
  targets = NewChatTargetList(GuiRect{2, 2, 100, 32});
  targets->SetCallback(SetTarget, this);
  AddChild(targets);
  count = fixedTargets;
  if (!theGameServer().NetworkGameActive) return;

  bool anyVoice = false, allies = false, enemies = false;
  const GameServer& server = theGameServer();
  for (int id = 0; id < CNetDriver::kGameIds; ++id) {
    if (id == theGameServer().GetID() || !theGameServer().IsPlayerConnected(id) || server.voiceState[id] != 2) continue;
    anyVoice = true;
    const PlayerRecord* rec = thePlayerTable().get(id);
    (rec && rec->alliance == thePlayerTable().LocalAlliance() ? allies : enemies) = true;
    const char* name = theGameServer().GetPlayerName(id);
    // A lost player gets no row but has already counted for the group rows above. Players beyond
    // kMaxTargets are left out.
    if (name && !(rec && rec->lost) && count < kMaxTargets) table[count++] = ChatTarget{id, name};
  }
  if (!anyVoice) {
    targets->AddItem(theTextDatabase().GetText("vc_none"));
    rows[0] = kNobody;
    targets->SetSelection(0);
    return;
  }
  // Row and table index drift apart once a group without members is skipped: after one skip,
  // table[5] is noted in rows[4].
  int shown = 0;
  for (int i = 0; i < count; ++i) {
    const int value = table[i].value;
    if ((value == kTeam && !allies) || (value == kEnemies && !enemies)) continue;
    targets->AddItem(table[i].RowText().c_str());
    rows[shown++] = value;
  }
  const int row = keep.empty() ? -1 : targets->FindAndSelect(keep.c_str());
  if (row < 0) targets->SetSelection(0);
}

int GuiVoiceChatBar::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  DrawChatBarFrame(*this, offset);
  const GuiPoint inner = ClientOrigin(offset);
  // An open list is a window of its own meanwhile.
  if (!targets->IsOpen()) targets->Draw(&inner);
  if (!use->IsOpen()) use->Draw(&inner);
  recordButton->SetHoverColour(0xFFFFFFFFu);
  recordButton->Draw(&inner);
  return 0;
}
