/*
 * Lets the player type a chat text, choose who gets it and see it among the chat lines. The entry
 * field calls back when its text is finished; the callback turns the selected row into a target
 * value, sends one message per receiver and shows the text locally through the same method that
 * takes a player number and wraps the text. The target table and the list widget are parallel, row
 * for row, so they are rebuilt together when players change.
 */
#include "gui/GuiChatBar.h"

#include <cstring>
#include <ctime>

#include "core/PlayerTable.h"
#include "gui/GuiManager.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"

int ChatBarWidth = 418;

// Null gives an empty string; "a{b" becomes "a{{b".
std::string LiteralText(const char* text) {
  std::string out;
  for (const char* c = text ? text : ""; *c; ++c) {
    out += *c;
    if (*c == '{') out += '{';
  }
  return out;
}

namespace {

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == ';' || c == ':'; }

void AddChatMessage(const std::string& line) { theChatLines().AddLine(line.c_str(), -1.0f, -1.0f, -1, false, true); }

// Whether a chat to target reaches game id: a named player other than the own one, of the
// alliance the target asks for.
bool ChatReaches(int target, int id) {
  if (id == theGameServer().GetID() || !theGameServer().GetPlayerName(id)) return false;
  // This test comes before the record lookup, so a named player without a record still gets texts
  // to everybody, but none sent to team or enemies.
  if (target == GuiChatBar::kAll) return true;
  const PlayerRecord* rec = thePlayerTable().get(id);
  if (!rec) return false;
  const bool ally = rec->alliance == thePlayerTable().LocalAlliance();
  return target == GuiChatBar::kEnemies ? !ally : ally;
}

}  // namespace

void FillFixedChatTargets(ChatTarget* table) {
  const char* keys[kFixedChatTargets] = {"cht_team", "cht_enemy", "cht_all"};
  // The row order gives the values -1, -2 and -3, so the keys must stay in the order of kTeam,
  // kEnemies and kAll.
  for (int i = 0; i < kFixedChatTargets; ++i) table[i] = ChatTarget{-1 - i, theTextDatabase().GetText(keys[i])};
}

GuiStringList* NewChatTargetList(GuiRect r) {
  auto* list = new GuiStringList(r, 32, 3);
  list->SetStyle(5);
  list->state &= ~GuiStringList::kArrowBox;
  list->textColour = 0xFFFFFF88u;
  list->highlightColour = 0xFFFFFFFFu;
  return list;
}

void DrawChatBarFrame(const GuiWidget& bar, const GuiPoint* offset) {
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  const GuiRect& r = bar.rect;
  crTBind(-1, 0);
  crDrawBorder(static_cast<float>(r.left + ox) - 0.5f, static_cast<float>(r.right + ox) - 0.5f,
               static_cast<float>(r.top + oy) - 0.5f, static_cast<float>(r.bottom + oy) - 0.5f, 1.0f, 0x66D4D4D4u,
               0xFF000000u, 0xFF000000u);
}

GuiChatBar::GuiChatBar() {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  // On a 1024 x 768 screen the bar spans (256, 692) to (1024, 730), and ChatBarWidth becomes 768.
  // The width must be set before the entry field, whose right edge comes from it.
  rect = GuiRect{256, h - 76, w, h - 38};
  SetStyle(5);
  ChatBarWidth = w - 256;

  entry = new GuiTextField(GuiRect{104, 2, ChatBarWidth - 6, 32}, "");
  entry->SetCallback(SendEntry, this);
  entry->state |= GuiTextField::kNoWidthLimit;
  entry->SetStyle(5);
  AddChild(entry);

  FillFixedChatTargets(table);
  count = fixedTargets;
  UpdatePlayerList();
}

GuiChatBar::~GuiChatBar() = default;

int GuiChatBar::SelectedTarget() const {
  const int row = targets ? targets->GetSelection() : -1;
  return row >= 0 && row < count ? table[row].value : kNoTarget;
}

void GuiChatBar::UpdatePlayerList() {
  // The target, not the row: rows move when players come and go.
  int keep = kAll;
  if (targets) {
    // The old selection is read while the old list and table still match; after the rebuild the
    // row would mean another target.
    keep = SelectedTarget();
    RemoveChild(targets, 0);
    delete targets;
  }
  targets = NewChatTargetList(GuiRect{2, 2, 100, 32});
  AddChild(targets);
  count = fixedTargets;
  // Outside a network game the new list stays without rows.
  if (!theGameServer().NetworkGameActive) return;

  for (int id = 0; id < CNetDriver::kGameIds && count < kMaxTargets; ++id) {
    if (id == theGameServer().GetID()) continue;
    const char* name = theGameServer().GetPlayerName(id);
    const PlayerRecord* rec = thePlayerTable().get(id);
    // A player without a record yet is listed; one whose record says lost is not.
    if (!name || (rec && rec->lost)) continue;
    table[count++] = ChatTarget{id, name};
  }
  // Row 0 remains the choice when the kept value is gone. On the first build the kept value is
  // kAll.
  int row = 0;
  for (int i = 0; i < count; ++i) {
    targets->AddItem(table[i].RowText().c_str());
    if (table[i].value == keep) row = i;
  }
  targets->SetSelection(row);
}

void GuiChatBar::FocusEntry() {
  GuiManager& gui = theGuiManager();
  if (gui.GetCapture()) return;
  gui.SetCapture(entry);
  entry->state |= GuiTextEntry::kActive;
}

int GuiChatBar::SendEntry(GuiWidget* field, void* data) {
  auto* bar = static_cast<GuiChatBar*>(data);
  auto* entry = static_cast<GuiTextField*>(field);
  // A field that is still active has not finished its text. This exit and the one for a missing
  // target leave the text in the field.
  if (!bar || !entry || entry->IsActive() || entry->Text().empty()) return 0;
  const int target = bar->SelectedTarget();
  if (target == kNoTarget) return 0;

  const std::string text = entry->Text();
  GameServer& server = theGameServer();
  if (target >= 0) {
    server.SendChatText(text.c_str(), target);
  } else {
    for (int id = 0; id < CNetDriver::kGameIds; ++id)
      if (ChatReaches(target, id)) server.SendChatText(text.c_str(), id);
  }
  // The sending loop skips the own id, so the own text is put into the chat lines here.
  AddChatLine(text.c_str(), thePlayerTable().local_player);
  entry->SetText("");
  return 1;
}

void GuiChatBar::AddChatLine(const char* text, int player) {
  const char* name = theGameServer().GetPlayerName(player);
  if (!name) return;
  if (player != thePlayerTable().local_player) theSoundManager().PlayEffect("net_message.wav", 0, nullptr, nullptr);

  // The name is made literal before formatting, so a brace in it is not read as markup.
  const std::string who = LiteralText(name);
  char header[160];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now != static_cast<std::time_t>(-1) && localtime_r(&now, &local))
    std::snprintf(header, sizeof header, "[%s] %02d:%02d", who.c_str(), local.tm_hour, local.tm_min);
  else
    std::snprintf(header, sizeof header, "[%s]", who.c_str());
  AddChatMessage(header);

  // Words run up to the next separator; a word wider than a whole line gets a line of its own.
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  const int limit = ChatBarWidth - 4;
  const std::string t = LiteralText(text);
  const size_t n = t.size();
  std::string line;
  size_t i = 0;
  // With room for 11 characters of equal width, "hello, big world" gives "hello, big " and then
  // "world". Separators are added without being measured, so they may run past the limit.
  while (i < n) {
    size_t j = i;
    while (j < n && !IsSeparator(t[j])) ++j;
    const std::string word = t.substr(i, j - i);
    if (GuiTextWidth((line + word).c_str()) > limit) {
      // Only spaces are dropped after an overlong word; a comma or colon there starts the next
      // line.
      if (line.empty()) {
        AddChatMessage(word);
        while (j < n && t[j] == ' ') ++j;
        i = j;
        continue;
      }
      AddChatMessage(line);
      // The word may itself be too wide; it is then sent when the next word arrives or by the last
      // line of the method.
      line = word;
    } else {
      line += word;
    }
    while (j < n && IsSeparator(t[j])) line += t[j++];
    i = j;
  }
  if (!line.empty()) AddChatMessage(line);
}

int GuiChatBar::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  DrawChatBarFrame(*this, offset);
  const GuiPoint inner = ClientOrigin(offset);
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&inner);
  return 0;
}
