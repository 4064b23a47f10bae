#pragma once
// The small window of an automatic move: the "uamove_dialog" title and one button that cancels
// the move. It draws nothing but keeps its rectangle, so a click where the button lies still
// cancels the move and the button's tooltip shows.
#include "gui/GuiWidget.h"

class GuiCaption;
class GuiHudButton;

class GuiAutoMoveDialog : public GuiWidget {
 public:
  static constexpr int kCancelId = 0x20000BA;
  static constexpr int kIconSheets = 5;

  explicit GuiAutoMoveDialog(const GuiRect& rect);
  int Draw(const GuiPoint* offset) override;
  // The five icon sheets "<base>0" .. "<base>4" of the directory.
  virtual void LoadIcons(const char* dir, const char* base);
  // The texture and the one whose name ends one character higher ("..._3" then "..._4").
  virtual void LoadBackground(const char* dir, const char* name);

  GuiHudButton* cancelButton = nullptr;  // a child
  GuiCaption* caption = nullptr;         // a child; null without the title text
  TextureSlot iconSheets[kIconSheets] = {-1, -1, -1, -1, -1};
  TextureSlot background[2] = {-1, -1};
};

// Ends the automatic move: clears its flags and forgets the dialog, whose button closes it.
int CancelAutoMove(GuiWidget* button, void* data);
