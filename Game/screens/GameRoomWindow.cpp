// The game room's window: the rows, the host's controls, the logo list and the chat over the
// room's state (net/GameRoom), and the room's message boxes.
#include "gui/GuiManager.h"
#include "gui/GuiMessageBox.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "render/CrFont.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"

#include <cstdio>

namespace {

GuiMessageBox*& NetBox() {
  static GuiMessageBox* box = nullptr;
  return box;
}

}  // namespace

void OpenGameRoomWindow(GameRoom*) {}
void CloseGameRoomWindow(GameRoom*) {}
void RedrawGameRoomWindow(GameRoom*) {}

int GameRoomChatWidth() {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  return w > 0 ? w * 5 / 8 : 640;
}

int GameRoomTextWidth(const std::string& text) {
  const int previous = crFontSelected();
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  const int width = static_cast<int>(crFontTextWidth(text.c_str()));
  if (previous >= 0) crFontSelect(previous);
  // Without the font (no display) every character counts 8 pixels.
  return width > 0 || text.empty() ? width : static_cast<int>(text.size()) * 8;
}

void ShowNetMessageBox(int index) {
  LogGeneral("ShowNetMessageBox: %d\n", index);
  GuiManager& gui = theGuiManager();
  GuiMessageBox*& box = NetBox();
  if (box && gui.HasWindow(box)) gui.RemoveWindow(box, 1);
  box = nullptr;
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  char text[512];
  std::snprintf(text, sizeof text, "%s %s ", "", NetMessageText(index));
  box = new GuiMessageBox(GuiRect{2 * w / 7, 2 * h / 7, 5 * w / 7, 5 * h / 7}, text);
  box->Show(true);
  gui.AddWindow(box);
  gui.BringToFront(box);
}
