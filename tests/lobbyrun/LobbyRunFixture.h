#pragma once
// The lobby plug-in in hwgchan, on displays of the tests' own, against a channel server in the
// test's process. Each player has a program folder (hwgchan, its libraries, libLobbyKORVC.so and a
// channel ini naming the server), a registry of its own that names its installed game, and a game
// folder of its own with the stand-in game as "korvc" and the demo map descriptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChannelFixture.h"
#include "support/OwnDisplay.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace lobbyrun {

constexpr int kRunMs = 120000;
constexpr const char* kGameKey = "Software\\Harwick\\Korvane-TVC-VARiza";

std::string Slurp(const std::string& path);
size_t Count(const std::string& text, const std::string& what);

struct Player {
  std::string name, address;
  testsupport::OwnDisplay display;
  testsupport::ProgramFolder folder;
  testsupport::UiRun run;
  pproc::Process process;
  std::string game;  // the installed game's folder

  ~Player();
  // Names the installed game in the player's registry (an empty program: no key at all).
  void Install(const std::string& program);
  // The script after the login, the opening of the channel and a click on the Games tab.
  bool Start(const std::string& script);
  int Wait();
  std::string Transcript() const { return testsupport::ReadTranscript(run); }
  std::string Output() const { return testsupport::ReadOutput(run); }
  std::string InGame(const std::string& name) const { return Slurp(game + "/" + name); }
};

class LobbyRun : public hwgctest::Channel {
 protected:
  // The demo channel without its listed games.
  void SetUp() override { StartServer(""); }
  // A fresh server whose meta service lists the games of the [Game N] sections given.
  void StartServer(const std::string& games);
  // A player of the demo users with its own address.
  std::unique_ptr<Player> MakePlayer(const std::string& name, const std::string& address);

 private:
  int starts_ = 0;
};

// "[Game N]" of a room served on 127.0.0.1.
std::string GameSection(int n, const std::string& name, int port, int maxPlayers, int players);

}  // namespace lobbyrun
