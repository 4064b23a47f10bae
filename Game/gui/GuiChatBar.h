#pragma once
// The chat line of a network game: an entry field and a target list at the bottom of the screen.
// Enter sends the text to the chosen players and shows it in the chat lines, as every received
// chat text is.
#include <string>

#include "gui/GuiStringList.h"
#include "gui/GuiTextField.h"
#include "gui/GuiWidget.h"

// The chat and voice-chat bars' width: the chat lines wrap at it, 4 pixels inside. 418 until a
// bar is made.
extern int ChatBarWidth;

// The text as the font renderer prints it literally: every opening brace of its markup doubled.
// Texts from other machines (chat texts, player names) go through it.
std::string LiteralText(const char* text);

// A row of a chat bar's target table: a target value (0..7 a game id) and its text.
struct ChatTarget {
  int value;
  std::string text;
  // A player's name goes into the list literally; a fixed target's text is the game's own.
  std::string RowText() const { return value >= 0 ? LiteralText(text.c_str()) : text; }
};
// The fixed targets both bars' tables start with: "cht_team" -1, "cht_enemy" -2, "cht_all" -3.
constexpr int kFixedChatTargets = 3;
void FillFixedChatTargets(ChatTarget* table);

class GuiChatBar : public GuiWidget {
 public:
  static constexpr int kFixedTargets = kFixedChatTargets;
  static constexpr int kMaxTargets = 12;
  // Target values; 0..7 a single game id.
  static constexpr int kTeam = -1, kEnemies = -2, kAll = -3;

  GuiChatBar();
  ~GuiChatBar() override;

  // Rebuilds the target list from the players in the game; the chosen target stays chosen by
  // its value while it is there, otherwise the first row is.
  void UpdatePlayerList();
  // Gives the entry field the keyboard, unless a widget holds it already.
  void FocusEntry();
  // The entry field's callback: sends the finished text.
  static int SendEntry(GuiWidget* field, void* bar);
  // A chat text from a player (the local one for the own text): a header with the name and the
  // time, then the text wrapped to the bar width, into the chat lines.
  static void AddChatLine(const char* text, int player);

  int Draw(const GuiPoint* offset) override;

  GuiTextField* entry = nullptr;
  GuiStringList* targets = nullptr;
  int fixedTargets = kFixedTargets;
  ChatTarget table[kMaxTargets];
  int count = 0;

  // The target value of the list's selection; none (-100) without one.
  static constexpr int kNoTarget = -100;
  int SelectedTarget() const;
};

// The bevelled frame the chat and voice-chat bars draw over their rectangle.
void DrawChatBarFrame(const GuiWidget& bar, const GuiPoint* offset);
// The target lists of both bars: their look and place.
GuiStringList* NewChatTargetList(GuiRect rect);
