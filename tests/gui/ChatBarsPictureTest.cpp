// The chat and voice-chat bars and a received chat line with markup, drawn for a person to look
// at: build/test-output/chat/bars.png.
#include <gtest/gtest.h>

#include "GuiPictureFixture.h"
#include "core/PlayerTable.h"
#include "gui/GuiChatBar.h"
#include "gui/GuiVoiceChatBar.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "services/TextDatabase.h"
#include "sound/VoiceChat.h"

namespace {

struct ChatBarsPicture : guitest::GuiPicture {
  CNetDriver::Roster roster;
  ChatBarsPicture() : GuiPicture("chat") {}
  void SetUp() override {
    GuiPicture::SetUp();
    oldSkin = theGuiManager().GetSkinDir();
    theGuiManager().SetSkinDir("data\\layout\\skins\\keswin");
    ASSERT_GT(LoadLanguageTexts(0), 0);
    thePlayerTable().Create();
    thePlayerTable().local_player = 0;
    roster = CNetDriver::Roster();
    roster.ownId = 0;
    roster.names[0] = "Me";
    roster.names[2] = "{ff0000}Evil";
    roster.connected[0] = roster.connected[2] = true;
    theGameServer().roster = &roster;
    thePlayerTable().records[2].alliance = 1;
    theGameServer().NetworkGameActive = 1;
    theChatLines().Clear();
    theStatusMessageLines().Clear();
  }
  void TearDown() override {
    theGameServer().NetworkGameActive = 0;
    theGameServer().roster = nullptr;
    thePlayerTable().records[2].alliance = 0;
    theChatLines().Clear();
    theStatusMessageLines().Clear();
    theTextDatabase().Clear();
    theGuiManager().SetSkinDir(oldSkin.c_str());
    GuiPicture::TearDown();
  }
  std::string oldSkin;
};

TEST_F(ChatBarsPicture, BarsAndLiteralChatLine) {
  auto* chat = new GuiChatBar;
  theGuiManager().AddWindow(chat);
  auto* voice = new GuiVoiceChatBar;
  voice->rect.top -= 40, voice->rect.bottom -= 40;  // above the chat bar, to see both
  theGuiManager().AddWindow(voice);
  GuiVoiceChatBar::ToggleRecording(voice->recordButton, voice);  // no microphone here
  GuiChatBar::AddChatLine("{ff0000}not red {s3030}", 2);
  ASSERT_EQ(theChatLines().Lines().back(), "{{ff0000}not red {{s3030}");

  crSetClearColor(kClear);
  ASSERT_EQ(crBeginFrame(), 0);
  theGuiManager().Draw();
  DrawMessageLines(theFrameClock().gameTime);
  ASSERT_EQ(crEndFrame(false), 0);
  px = testsupport::ReadBackBuffer(kW, kH);
  testsupport::WritePng(testsupport::TestOutputDir("chat") + "/bars.png", kW, kH, px.data());

  // The chat bar's face covers its rectangle and nothing left of it.
  EXPECT_EQ(CountNear(GuiRect{257, kH - 60, 259, kH - 50}, 0, kClear, 8), 0);
  EXPECT_EQ(CountNear(GuiRect{250, kH - 60, 252, kH - 50}, 0, kClear, 8), 20);
  // The received line stays white: its colour code is only text.
  const GuiRect chatLines{0, 150, kW / 2, 200};
  EXPECT_GT(CountNear(chatLines, 0, 0xffffff, 40), 20);
  EXPECT_EQ(CountNear(chatLines, 0, 0xff0000, 60), 0);
}

}  // namespace
