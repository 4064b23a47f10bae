// The chat and voice-chat bars with a recording server and peers played by hand: who gets a chat
// text, how the chat lines look, and what the voice bar lists and sends.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "gui/GuiChatBar.h"
#include "gui/GuiVoiceChatBar.h"
#include "gui/MessageLines.h"
#include "gui/WidgetFixture.h"
#include "net/GameServer.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "sound/VoiceChat.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Game id 0 is the local player of alliance 0; the peers are set per test.
struct ChatBars : guitest::WidgetFixture {
  std::vector<GameServer::NetMessage> sent;
  static inline CNetDriver::Roster roster;

  void SetUp() override {
    WidgetFixture::SetUp();
    ASSERT_GT(LoadLanguageTexts(0), 0);
    PlayerTable& players = thePlayerTable();
    players.Create();
    for (int id = 0; id < CNetDriver::kGameIds; ++id) {
      players.records[id].alliance = 0;
      players.records[id].lost = 0;
    }
    players.local_player = 0;
    roster = CNetDriver::Roster();
    roster.ownId = 0;
    Peer(0, "Me", 0);
    GameServer& server = theGameServer();
    server.roster = &roster;
    server.NetworkGameActive = 1;
    server.recordMessages = &sent;
    for (int& s : server.voiceState) s = 0;
    server.ownVoiceState = 0;
    server.ownVoiceMask = 0;
    theChatLines().Clear();
    theStatusMessageLines().Clear();
    VoiceChat::StopRecording();
    theGameServer().voiceInputAvailable = 0;
  }
  void TearDown() override {
    VoiceChat::Shutdown();
    GameServer& server = theGameServer();
    server.NetworkGameActive = 0;
    server.recordMessages = nullptr;
    for (int& s : server.voiceState) s = 0;
    server.roster = nullptr;
    PlayerTable& players = thePlayerTable();
    for (int id = 0; id < CNetDriver::kGameIds; ++id) players.records[id].lost = 0;
    theChatLines().Clear();
    theStatusMessageLines().Clear();
    VoiceChat::StopRecording();
    theGameServer().voiceInputAvailable = 0;
    theTextDatabase().Clear();
    WidgetFixture::TearDown();
  }

  static void Peer(int id, const char* name, int alliance) {
    roster.names[id] = name;
    roster.connected[id] = true;
    thePlayerTable().records[id].alliance = alliance;
  }
  static std::vector<std::string> Rows(const GuiStringList* list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list->GetCount(); ++i) rows.emplace_back(list->GetItem(i));
    return rows;
  }
  static std::string Selected(const GuiStringList* list) {
    const char* text = list->GetItem(list->GetSelection());
    return text ? text : "";
  }
  // The game ids the recorded chat texts went to.
  std::vector<int> Destinations() const {
    std::vector<int> ids;
    for (const auto& m : sent) ids.push_back(m.destination);
    return ids;
  }
  // Opens the bar's entry as the chat key does and types the text, Enter included.
  static void Say(GuiChatBar* bar, const char* text) {
    bar->FocusEntry();
    Type(text);
    theGuiManager().OnChar(13);
  }
  static GuiChatBar* NewChatBar() {
    auto* bar = new GuiChatBar;
    theGuiManager().AddWindow(bar);
    return bar;
  }
};

TEST_F(ChatBars, EntryGoesToTheChosenTargetsAsTypeEighteen) {
  Peer(1, "Ally", 0);
  Peer(2, "Red", 1);
  Peer(3, "Blue", 1);
  GuiChatBar* bar = NewChatBar();
  EXPECT_EQ(Rows(bar->targets), (std::vector<std::string>{"Team", "Enemies", "All", "Ally", "Red", "Blue"}));
  EXPECT_EQ(Selected(bar->targets), "All");
  EXPECT_EQ(bar->entry->state & GuiTextField::kNoWidthLimit, GuiTextField::kNoWidthLimit);

  struct {
    int row;
    std::vector<int> to;
  } cases[] = {{0, {1}}, {1, {2, 3}}, {2, {1, 2, 3}}, {4, {2}}};
  for (const auto& c : cases) {
    sent.clear();
    bar->targets->SetSelection(c.row);
    Say(bar, "hi");
    EXPECT_EQ(Destinations(), c.to) << c.row;
    EXPECT_EQ(bar->entry->Text(), "") << c.row;
  }
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].bytes, (Bytes{18, 0, 2, 0, 'h', 'i'}));

  // Nothing without a session connection.
  roster.ownId = -1;
  EXPECT_EQ(theGameServer().SendChatText("x", 2), -1);
}

TEST_F(ChatBars, EmptyOrUnaddressedEntriesSendNothing) {
  GuiChatBar* bar = NewChatBar();  // alone: no ally
  Say(bar, "");
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(theChatLines().Lines().empty());

  // Team without an ally: nothing goes out, but the own line is shown.
  bar->targets->SetSelection(0);
  Say(bar, "anyone");
  EXPECT_TRUE(sent.empty());
  ASSERT_EQ(theChatLines().Lines().size(), 2u);
  EXPECT_EQ(theChatLines().Lines()[1], "anyone");

  // While the entry is still being typed the callback sends nothing.
  theChatLines().Clear();
  bar->FocusEntry();
  Type("half");
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(theChatLines().Lines().empty());
  theGuiManager().OnChar(27);

  // Outside a network game the list stays empty and nothing is sent.
  theGameServer().NetworkGameActive = 0;
  bar->UpdatePlayerList();
  EXPECT_EQ(bar->targets->GetCount(), 0);
  Say(bar, "nobody");
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(theChatLines().Lines().empty());
}

TEST_F(ChatBars, PrivateTargetStaysOnItsPlayerOrFallsBack) {
  Peer(1, "Ally", 0);
  Peer(2, "Red", 1);
  GuiChatBar* bar = NewChatBar();
  bar->targets->SetSelection(4);
  ASSERT_EQ(Selected(bar->targets), "Red");

  // The ally is defeated: Red moves up a row and stays chosen.
  thePlayerTable().records[1].lost = 1;
  bar->UpdatePlayerList();
  EXPECT_EQ(Rows(bar->targets), (std::vector<std::string>{"Team", "Enemies", "All", "Red"}));
  EXPECT_EQ(Selected(bar->targets), "Red");
  Say(bar, "psst");
  EXPECT_EQ(Destinations(), (std::vector<int>{2}));

  // Red leaves: the first row (the team, still the ally's) is chosen, not whoever moved up.
  roster.connected[2] = false;
  Peer(4, "Green", 1);
  bar->UpdatePlayerList();
  EXPECT_EQ(Rows(bar->targets), (std::vector<std::string>{"Team", "Enemies", "All", "Green"}));
  EXPECT_EQ(bar->targets->GetSelection(), 0);
  sent.clear();
  Say(bar, "psst");
  EXPECT_EQ(Destinations(), (std::vector<int>{1}));
}

TEST_F(ChatBars, ReceivedLinesAreLiteralWrappedAndAnnounced) {
  Peer(3, "{ff0000}Evil", 1);
  SoundManager& sound = theSoundManager();
  const int effects = sound.EffectCount();
  GuiChatBar* bar = NewChatBar();

  GuiChatBar::AddChatLine("{s0101}red{p}", 3);
  std::vector<std::string> lines = theChatLines().Lines();
  ASSERT_EQ(lines.size(), 2u);
  // The sender, then the time of day as hh:mm.
  std::string digitsMasked = lines[0];
  for (char& c : digitsMasked)
    if (std::isdigit(static_cast<unsigned char>(c))) c = '9';
  EXPECT_EQ(digitsMasked, "[{{ff9999}Evil] 99:99");
  EXPECT_EQ(lines[1], "{{s0101}red{{p}");
  EXPECT_EQ(Rows(bar->targets).back(), "{{ff0000}Evil");
  EXPECT_EQ(sound.EffectCount(), effects + 1);
  EXPECT_EQ(sound.LastEffect().file, "net_message.wav");

  // Own lines are silent; a player without a name shows nothing.
  theChatLines().Clear();
  GuiChatBar::AddChatLine("mine", 0);
  GuiChatBar::AddChatLine("ghost", 5);
  EXPECT_EQ(sound.EffectCount(), effects + 1);
  EXPECT_EQ(theChatLines().Lines().size(), 2u);

  // A word wider than the bar gets a line of its own, unsplit; the others wrap around it.
  theChatLines().Clear();
  const std::string wide(200, 'W');
  GuiChatBar::AddChatLine((wide + "  c;d").c_str(), 3);
  GuiChatBar::AddChatLine(("a, b " + wide).c_str(), 3);
  lines = theChatLines().Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], wide);
  EXPECT_EQ(lines[2], "c;d");
  EXPECT_EQ(lines[4], "a, b ");
  EXPECT_EQ(lines[5], wide);
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  EXPECT_GT(GuiTextWidth(wide.c_str()), ChatBarWidth - 4);
}

TEST_F(ChatBars, VoiceTargetsFollowWhoUsesVoice) {
  Peer(1, "Ally", 0);
  Peer(2, "Red", 1);
  Peer(3, "Blue", 1);
  auto* bar = new GuiVoiceChatBar;
  theGuiManager().AddWindow(bar);
  EXPECT_EQ(ChatBarWidth, 640 - 356);

  // Nobody else talks: only "vc_none", and choosing it routes to nobody.
  EXPECT_EQ(Rows(bar->targets), (std::vector<std::string>{"Nobody"}));
  GuiVoiceChatBar::SetTarget(bar->targets, bar);
  EXPECT_EQ(sent.back().bytes, (Bytes{31, 0, 0, 0, 0}));

  // Only enemies talk: no team row, enemies first.
  GameServer& server = theGameServer();
  server.voiceState[2] = server.voiceState[3] = 2;
  bar->UpdatePlayerList();
  EXPECT_EQ(Rows(bar->targets), (std::vector<std::string>{"Enemies", "All", "Red", "Blue"}));
  EXPECT_EQ(Selected(bar->targets), "Enemies");

  // The chosen player stays chosen by its text; when it stops talking the first row is chosen.
  bar->targets->SetSelection(3);
  server.voiceState[1] = 2;
  bar->UpdatePlayerList();
  EXPECT_EQ(Rows(bar->targets), (std::vector<std::string>{"Team", "Enemies", "All", "Ally", "Red", "Blue"}));
  EXPECT_EQ(Selected(bar->targets), "Blue");
  server.voiceState[3] = 0;
  bar->UpdatePlayerList();
  EXPECT_EQ(Selected(bar->targets), "Team");

  // Masks of the rows: team and all take the own id in, a player is its bit alone.
  struct {
    int row;
    uint8_t mask;
  } cases[] = {{0, 0x03}, {1, 0x0C}, {2, 0x0F}, {3, 0x02}, {4, 0x04}};
  for (const auto& c : cases) {
    bar->targets->SetSelection(c.row);
    GuiVoiceChatBar::SetTarget(bar->targets, bar);
    EXPECT_EQ(sent.back().bytes, (Bytes{31, 0, 0, 0, c.mask})) << c.row;
  }

  // The use list turns the own voice on (2) and off (0), with the mask kept.
  bar->use->SetSelection(1);
  GuiVoiceChatBar::SetUse(bar->use, bar);
  EXPECT_EQ(sent.back().bytes, (Bytes{31, 0, 0, 2, 0x04}));
  bar->use->SetSelection(0);
  GuiVoiceChatBar::SetUse(bar->use, bar);
  EXPECT_EQ(sent.back().bytes, (Bytes{31, 0, 0, 0, 0x04}));
}

TEST_F(ChatBars, RecordButtonReportsWhetherTheMicrophoneOpened) {
  auto* bar = new GuiVoiceChatBar;
  theGuiManager().AddWindow(bar);
  GuiVoiceChatBar::ToggleRecording(bar->recordButton, bar);
  EXPECT_FALSE(VoiceChat::IsRecording());
  EXPECT_EQ(theStatusMessageLines().Lines(), (std::vector<std::string>{"Unable to start recording"}));

  // With the input open, the voice chat of the mission starts and recording can start.
  theGameServer().voiceInputAvailable = 1;
  ASSERT_EQ(VoiceChat::Init(), 1);
  GuiVoiceChatBar::ToggleRecording(bar->recordButton, bar);
  EXPECT_TRUE(VoiceChat::IsRecording());
  GuiVoiceChatBar::ToggleRecording(bar->recordButton, bar);
  EXPECT_FALSE(VoiceChat::IsRecording());
  EXPECT_EQ(theStatusMessageLines().Lines(),
            (std::vector<std::string>{"Unable to start recording", "Recording started", "Recording stopped"}));
}

}  // namespace
