#pragma once
// net_room_peer --resume SAVED --resume-turn T: the peer resumes a saved network game through the
// multiplayer pages as a player does. SAVED is a copy of a peer's "save\network\<name>" folder; it
// is put into the peer's own "save\network", chosen on the page of saved network games, and the
// page resumes it: the host's save opens the room, a client's save scans and joins the host with
// the save's credentials. A save the page refuses ends the peer with status 3 after its message
// box ("ShowNetMessageBox: N" in the log). Once the mission runs, the peer says its turn's hash
// ("PEER: resumed at turn T of alliance A hash H") and writes what went into it to
// DIR/peer<N>_resumed.txt. 200 frames and at least 1.5 s later the host ends the turn for
// everybody, and at the next turn's start every peer writes the state again to
// DIR/peer<N>_later.txt ("PEER: later state written"). The game's own log lines go into the
// peer's log too.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "PeerArgs.h"
#include "PeerLog.h"
#include "gui/GuiDialog.h"
#include "gui/GuiListBox.h"
#include "gui/GuiTextInput.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "platform/net/NetAddress.h"
#include "scenario/GameStateStruct.h"
#include "screens/MenuCallbacks.h"
#include "screens/MultiplayerMenus.h"
#include "services/CLogManager.h"
#include "support/StateHash.h"

namespace roomresume {

// The page is a window of the GUI manager once opened, which deletes it with its children when the
// mission loads: each of them is allocated on its own.
struct Page {
  GuiDialog& page = *new GuiDialog(GuiRect{0, 0, 400, 300});
  GuiTextInput& name = *new GuiTextInput(GuiRect{0, 0, 100, 20});
  GuiListBox& servers = *new GuiListBox(GuiRect{0, 0, 100, 100}, 32);
  GuiListBox& saves = *new GuiListBox(GuiRect{0, 0, 100, 100}, 32);
  GuiTextInput& address = *new GuiTextInput(GuiRect{0, 0, 100, 20});
  Page() {
    for (GuiWidget* w : {static_cast<GuiWidget*>(&name), static_cast<GuiWidget*>(&servers),
                         static_cast<GuiWidget*>(&saves), static_cast<GuiWidget*>(&address)})
      page.AddChild(w);
  }
};

// The room of the resumed game, or null when the page refused the save (said).
inline GameRoom* Start(const std::string& programDir, const std::string& saved, uint32_t server) {
  theLogManager().SetDebuggerSink([](const char* text) {
    std::fputs(text, logFile);
    std::fflush(logFile);
  });
  theLogManager().Init();
  namespace fs = std::filesystem;
  const std::string folder = fs::path(saved).filename().string();
  std::error_code ec;
  fs::create_directories(programDir + "/save/network/" + folder, ec);
  fs::copy(saved, programDir + "/save/network/" + folder,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) {
    Say("failed: cannot copy the saved game: " + ec.message());
    return nullptr;
  }
  static Page* p = new Page;
  p->page.Open(nullptr);
  GuiWidget* list[] = {&p->saves, nullptr};
  enter_loadmp_cb(&p->page, list);
  const int chosen = p->saves.Find(folder.c_str());
  if (chosen < 0) {
    Say("failed: the page does not list " + folder);
    return nullptr;
  }
  p->saves.SetSelection(chosen);
  Say("resuming " + folder);
  GuiWidget* connect[] = {&p->name, &p->servers, &p->saves, nullptr};
  enter_connect(&p->page, connect);
  // Ten silent time units make a peer lost: a second each, as in play, so that a peer busy drawing
  // or loading on a loaded machine is not taken for gone.
  theGameServer().SetTimeout(1000);
  if (server == 0) {
    if (!theGameRoom()) {
      Say("resume refused");
      return nullptr;
    }
    Say("listening");
    return theGameRoom();
  }
  // A client's save that the page took stays as the save being resumed.
  if (!theMultiplayerMenus().saveInfo) {
    Say("resume refused");
    return nullptr;
  }
  p->address.SetText(pnet::IpText(server).c_str());
  GuiWidget* join[] = {&p->name, &p->address, nullptr};
  connect_cb(nullptr, join);
  Say("connecting as " + p->name.Text());
  return theGameRoom();
}

inline void SayResumed(const std::string& out, const std::string& name, int turn) {
  std::string text;
  testsupport::StateHashWithText(turn, &text);
  if (FILE* f = std::fopen((out + "/" + name + "_resumed.txt").c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  Say("resumed at turn " + std::to_string(turn) + " of alliance " +
      std::to_string(theGameStateStruct().TurnAlliance()) + " hash " + testsupport::StateHashText(turn));
}

// Called once per frame of the running mission. The peers' frames do not keep step, so the later
// state is written where they do: at the start of the next turn, which the host begins for
// everybody 200 frames and at least 1.5 s after the resume (the server's weather records of the
// start have come by then). Whatever the host sent before its end of the turn has come to every
// client when the turn starts there, and what it makes after is on nobody's table yet.
inline void Frame(const std::string& out, const std::string& name, int turn) {
  static int frames = 0;
  static uint64_t since = RealMs();
  static bool waiting = false;
  GameServer& gs = theGameServer();
  if (!waiting) {
    waiting = true;
    gs.onTurnStart = [out, name, turn](int) {
      static bool written = false;
      if (written) return;
      written = true;
      std::string text;
      testsupport::StateHashWithText(turn + 1, &text);
      if (FILE* f = std::fopen((out + "/" + name + "_later.txt").c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
      }
      Say("later state written");
    };
  }
  if (++frames != 200 || !gs.IsServer()) return;
  while (RealMs() - since < 1500) peerargs::Sleep(10);
  Say("ending the resumed turn for everybody");
  gs.EndTurn(1, -1);
}

}  // namespace roomresume
