/*
 * Keeps at most one key-help popup open and steps through its pages, puts names into capitalised
 * form, empties a network-game record and frees path-node chains. The key-help calls share a popup
 * pointer and a page number; the manager's remove-all listener nulls the pointer, so it isn't used
 * after its window has gone.
 */
#include "screens/SmallRoutines.h"

#include <cctype>
#include <cstdio>

#include "gui/GuiManager.h"
#include "gui/GuiTextPopup.h"
#include "services/TextDatabase.h"

namespace {
GuiTextPopup* theKeyHelp = nullptr;
int theKeyHelpPage = 0;

// The popup goes with all windows (a mission load).
void ForgetKeyHelp() { theKeyHelp = nullptr; }
}  // namespace

GuiTextPopup* KeyHelpPopup() { return theKeyHelp; }
int KeyHelpNextPage() { return theKeyHelpPage; }

int ShowKeyHelp() {
  GuiManager& gui = theGuiManager();
  gui.AddRemoveAllListener(ForgetKeyHelp);
  if (theKeyHelp) {
    gui.RemoveWindow(theKeyHelp, 1);
    theKeyHelp = nullptr;
  }
  const int p = theKeyHelpPage;
  char key[16];
  // Pages count from 0, text keys from 1: page 2 shows "keys3" and the next page wraps to 0.
  std::snprintf(key, sizeof key, "keys%d", p + 1);
  theKeyHelpPage = p + 1 > 2 ? 0 : p + 1;
  auto* popup = new GuiTextPopup(GuiRect{4, 4, 4, 4}, theTextDatabase().GetText(key), 0);
  popup->SetColors(0xFFAAFFAAu, 0xAA002800u);
  theKeyHelp = popup;
  gui.AddWindow(popup);
  return gui.BringToFront(popup);
}

void CapitalizeName(char* text) {
  if (!text) return;
  // The cast to unsigned char matters: tolower is undefined for negative values, which letters
  // beyond ASCII give where char is signed.
  for (char* c = text; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  if (*text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

void CapitalizeName(std::string* text) {
  for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!text->empty()) (*text)[0] = static_cast<char>(std::toupper(static_cast<unsigned char>((*text)[0])));
}

void NetGameRecord::FreeStrings() {
  mapName.clear();
  mapName.shrink_to_fit();
  mapSetName.clear();
  mapSetName.shrink_to_fit();
  for (std::string& s : isleNames) {
    s.clear();
    s.shrink_to_fit();
  }
  extra.clear();
  extra.shrink_to_fit();
  for (int i = 0; i < 8; ++i) slotValuesA[i] = slotValuesB[i] = -1;
}

PathNode* PathNode::FreeChain(PathNode* node, bool deleteSelf) {
  if (!node) return nullptr;
  PathNode* n = node->next;
  // Cutting the link first leaves a kept node as a chain of one.
  node->next = nullptr;
  while (n) {
    PathNode* next = n->next;
    delete n;
    n = next;
  }
  if (deleteSelf) {
    delete node;
    return nullptr;
  }
  return node;
}
