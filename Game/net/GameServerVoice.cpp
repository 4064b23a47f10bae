// What the session calls of the voice chat.
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "core/GameState.h"
#include "sound/VoiceChat.h"

void GameServer::RunVoiceChat() { VoiceChat::Update(); }

void GameServer::OpenVoiceChannels() {
  std::lock_guard<std::mutex> lock(VoiceMutex());
  if (VoiceChat::IsInitialised()) VoiceChat::OpenChannels();
}

bool GameServer::VoiceChatInitialised() const { return VoiceChat::IsInitialised(); }

void GameServer::ShowVoiceChatBar() {
  if (!NetworkGameActive || theGameState != GS_InGame || SessionPhase != 2) return;
  // Without a microphone or a codec the bar would record nothing.
  if (voiceOff || !VoiceChatInitialised()) {
    Log("\nGS: No voice chat bar: voice chat did not start");
    return;
  }
  GuiWidget* voice = theHud().voiceChatBar;
  GuiWidget* chat = theHud().chatBar;
  if (!voice || voice->IsShown() || (chat && chat->IsShown())) return;
  voice->Show(true);
}
