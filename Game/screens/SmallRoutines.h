#pragma once
// Small pieces of the screens that other parts call: the key help, isle-name capitals, the
// network-game record of the menu and path-node chains.
#include <string>

class GuiTextPopup;

// Shows the next of the three key-help pages in place of the open one; the manager's result of
// bringing it to the front.
int ShowKeyHelp();
// The key-help popup open now (null when none) and the page the next call shows (0..2).
GuiTextPopup* KeyHelpPopup();
int KeyHelpNextPage();
// In place: every letter lower case, then the first character upper case.
void CapitalizeName(char* text);
void CapitalizeName(std::string* text);

// The menu's network-game record of the create and connect pages.
struct NetGameRecord {
  std::string mapName, mapSetName;
  std::string isleNames[8];
  std::string extra;
  int slotValuesA[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int slotValuesB[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // Frees the texts and sets both slot arrays to -1.
  void FreeStrings();
};

// A node of a singly linked chain, allocated one by one.
struct PathNode {
  PathNode* next = nullptr;
  // Frees the chain after the node (iteratively, so a long chain cannot exhaust the stack), clears
  // the node's link, and deletes the node itself when deleteSelf is set; returns the node.
  static PathNode* FreeChain(PathNode* node, bool deleteSelf);
};
