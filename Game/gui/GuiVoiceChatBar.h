#pragma once
// The voice-chat line of a network game, beside the chat bar's place: a record button for the
// microphone, a list that turns the own voice chat on or off, and a list of who hears it.
#include <string>

#include "gui/GuiChatBar.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiStringList.h"
#include "gui/GuiWidget.h"

class GuiVoiceChatBar : public GuiWidget {
 public:
  static constexpr int kFixedTargets = kFixedChatTargets;
  static constexpr int kMaxTargets = 12;
  // Target values; 0..7 a single game id.
  static constexpr int kTeam = -1, kEnemies = -2, kAll = -3, kNobody = -4;

  GuiVoiceChatBar();
  ~GuiVoiceChatBar() override;

  // Rebuilds the target list from the players who use voice chat; the chosen row stays chosen by
  // its text while it is there, otherwise the first row is.
  void UpdatePlayerList();
  // The record button: the microphone on or off, with a status message.
  static int ToggleRecording(GuiWidget* button, void* bar);
  // The use list's callback: the own voice state, 2 for "vc_use", else 0.
  static int SetUse(GuiWidget* list, void* bar);
  // The target list's callback: the own route mask from the chosen row.
  static int SetTarget(GuiWidget* list, void* bar);
  // The route mask a target value stands for.
  static int TargetMask(int value);

  int Draw(const GuiPoint* offset) override;

  GuiStringList* targets = nullptr;
  GuiStringList* use = nullptr;
  GuiHudButton* recordButton = nullptr;
  int fixedTargets = kFixedTargets;
  ChatTarget table[kMaxTargets];
  int rows[kMaxTargets] = {};  // the target value of each shown row
  int count = 0;
};
