// net_game_peer: one game process of the pump test, the game's own message layer (theGameServer)
// over the session driver, with a few entities that every peer creates alike.
//   net_game_peer --id N --peers P --out DIR [--server a.b.c.d] [--lines K] [--changes M]
//                 [--unit MS] [--limit S]
// Its address is KORVANE_NET_ADDRESS; fault rules come from KORVANE_NET_FAULTS. Without --server
// it hosts: it waits for P-1 clients and starts the session. Then every peer pumps the network
// each frame and:
//  - chats K lines to all and one line to the next player, writing every chat line it sees (its
//    own and the received ones) to DIR/peer<N>_chat.txt;
//  - peer 3 sends a few malformed messages, each followed by a good voice route;
//  - changes the upgrade level of its own unit M times (message 15), destroys its spare unit
//    (21) half-way and sets its unit speed every tenth change (22); no change may be applied
//    twice or out of order, also when the host is lost and the changes are sent again;
//  - peer 2 then orders the self-destruct of player 3's unit, which every peer must refuse.
// Its network log is DIR/peer<N>.log. Once done it goes on pumping (a peer that left would start
// another host change) until the test ends it with SIGTERM: then it exits with 0 when everything
// arrived once, else 1.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "buildings/BuildingClasses.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "objects/ObjectClasses.h"
#include "PeerArgs.h"
#include "PeerLog.h"
#include "platform/app/App.h"
#include "platform/net/NetAddress.h"
#include "scenario/EndOfGame.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "support/EntityLists.h"
#include "support/GameMessageSamples.h"
#include "support/TemplateFixture.h"
#include "units/UnitClasses.h"

namespace {

volatile sig_atomic_t stopRequested = 0;
void OnTerm(int) { stopRequested = 1; }

struct Options {
  int id = 0;
  int peers = 4;
  int lines = 12;
  int changes = 60;
  int unit = 250;
  int limit = 90;
  uint32_t server = 0;
  std::string out;
};

bool Parse(int argc, char** argv, Options* o) {
  const bool known = peerargs::Parse(argc, argv,
                                     {{"--id", &o->id},
                                      {"--peers", &o->peers},
                                      {"--lines", &o->lines},
                                      {"--changes", &o->changes},
                                      {"--unit", &o->unit},
                                      {"--limit", &o->limit},
                                      {"--out", nullptr, &o->out},
                                      {"--server", nullptr, nullptr, &o->server}});
  return known && !o->out.empty() && o->peers >= 4 && o->peers <= 8 && o->id >= 0 && o->id < o->peers &&
         o->changes >= 10;
}

// Written through at once: the host ends by SIGKILL.
FILE* chatFile = nullptr;

void Transcript(const std::string& line) {
  std::fprintf(chatFile, "%s\n", line.c_str());
  std::fflush(chatFile);
}

Entity* Buggy(int owner, int x) {
  EntityCreateParams r;
  r.class_name = "buggy";
  r.owner = owner;
  r.x = x;
  r.y = 1000 + 100 * owner;
  return theGameServer().CreateEntity(r);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o) || !std::getenv("KORVANE_NET_ADDRESS")) {
    std::fprintf(stderr, "usage: KORVANE_NET_ADDRESS=a.b.c.d net_game_peer --id N --peers P --out DIR [--server a.b.c.d]\n");
    return 2;
  }
  logFile = std::fopen((o.out + "/" + Name(o.id) + ".log").c_str(), "w");
  chatFile = std::fopen((o.out + "/" + Name(o.id) + "_chat.txt").c_str(), "w");
  if (!logFile || !chatFile) return 2;
  theNetSession().log = [](const char* text) {
    std::fputs(text, logFile);
    std::fflush(logFile);
  };

  // Every peer makes the same entities in the same order, so that their ids agree.
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  testsupport::ResetPlayers();
  thePlayerTable().local_player = o.id;
  theGameView() = GameView();
  theFrameClock().gameTime = 50.0f;
  std::deque<UnitTemplate> templates;
  testsupport::AddListedTemplate(templates, "buggy", TEMPLATE_UNIT, 5, UNIT_LIGHT_GROUND).state_points = 100;
  std::vector<Entity*> unit(size_t(o.peers)), spare(size_t(o.peers));
  std::map<uint32_t, int> ownerOf;
  for (int p = 0; p < o.peers; ++p) {
    unit[size_t(p)] = Buggy(p, 1000);
    spare[size_t(p)] = Buggy(p, 2000);
    if (!unit[size_t(p)] || !spare[size_t(p)]) {
      Say("failed: cannot create the units");
      return 1;
    }
    ownerOf[unit[size_t(p)]->props.id] = p;
    Say("units of player " + std::to_string(p) + ": " + std::to_string(unit[size_t(p)]->props.id) + " " +
        std::to_string(spare[size_t(p)]->props.id));
  }

  GameServer& gs = theGameServer();
  gs.SetPlayerName(Name(o.id).c_str());
  gs.SetTimeout(o.unit);
  const bool hosting = o.server == 0;
  if (hosting) {
    if (!gs.Create(0, 1) || !gs.StartListening()) {
      Say("failed: cannot listen");
      return 1;
    }
    Say("listening");
  } else if (!gs.Create(0, 0) || !gs.ConnectToIp(o.server)) {
    Say("failed: cannot connect");
    return 1;
  }
  gs.NetworkGameActive = 1;
  signal(SIGTERM, OnTerm);

  std::vector<std::string> failures;
  auto fail = [&failures](const std::string& why) {
    Say("failed: " + why);
    failures.push_back(why);
  };
  int chatLines = 0;
  std::set<std::string> seenChat;
  std::set<std::vector<uint8_t>> applied;
  std::vector<int> lastChange(size_t(o.peers), 0);
  int selfDestructsSeen = 0;
  std::vector<int> speedsSeen(size_t(o.peers), 0);
  gs.onDispatch = [&](const uint8_t* m, int length, int sender) {
    if (m[0] == KVMSG_ChatText) {
      const char* name = gs.GetPlayerName(sender);
      const std::string line = "[" + std::string(name ? name : "?") + "] " +
                               std::string(reinterpret_cast<const char*>(m + 4), GetNetU16(m + 2));
      if (!seenChat.insert(line).second) fail("chat line twice: " + line);
      Transcript(line);
      ++chatLines;
      return;
    }
    if (m[0] == KVMSG_PlayerCommand) {
      // Speeds repeat: their count tells.
      if (sender >= 0 && sender < o.peers && ++speedsSeen[size_t(sender)] > o.changes / 10)
        fail("more unit speeds from player " + std::to_string(sender) + " than it set");
      return;
    }
    if (m[0] != KVMSG_ChangeEntParam && m[0] != KVMSG_DestroyEntity) return;
    // The resend mark aside, a second copy of a change is a change applied twice.
    std::vector<uint8_t> key(m, m + length);
    key[1] = 0;
    if (!applied.insert(key).second) fail("message type " + std::to_string(m[0]) + " from player " +
                                          std::to_string(sender) + " applied twice");
    if (m[0] != KVMSG_ChangeEntParam) return;
    const auto owner = ownerOf.find(GetNetU32(m + 4));
    if (owner == ownerOf.end()) return;
    const int parameter = int(GetNetU32(m + 8));
    if (parameter == 28) {
      ++selfDestructsSeen;
      return;
    }
    const int value = int(GetNetU32(m + 16));
    int& last = lastChange[size_t(owner->second)];
    if (value != last + 1)
      fail("change " + std::to_string(value) + " of player " + std::to_string(owner->second) + " after " +
           std::to_string(last));
    last = value;
  };

  const uint32_t start = papp::GetTicks();
  const int expectedChat = o.peers * o.lines + 2;
  const int next = (o.id + 1) % o.peers;
  bool sessionStarted = false, connectedSaid = false, chatDone = false, badSent = false, changesDone = false;
  bool selfDestructSent = false, doneSaid = false;
  int establishedCount = 0;
  int chatSent = 0, changesSent = 0;
  uint32_t allConnectedAt = 0, lastSend = 0, doneAt = 0;
  bool wasEstablished = false;
  for (;;) {
    const uint32_t now = papp::GetTicks();
    if (stopRequested) {
      Say(!doneAt ? "ended before it was done" : failures.empty() ? "ended: ok" : "ended with failures");
      std::fflush(chatFile);
      // The game's globals go down as at the end of a game run, the session still open.
      std::exit(doneAt && failures.empty() ? 0 : 1);
    }
    if (now - start > uint32_t(o.limit) * 1000u) {
      fail("time limit");
      _exit(1);
    }
    gs.PumpNetwork();
    if (!gs.NetworkGameActive) {
      fail("the session ended");
      _exit(1);
    }
    if (!hosting && !connectedSaid && gs.IsConnected()) {
      connectedSaid = true;
      Say("connected to the host");
    }
    if (hosting && !sessionStarted) {
      if (!allConnectedAt && gs.GetConnectedCount() == o.peers - 1) allConnectedAt = now;
      if (allConnectedAt && now - allConnectedAt > uint32_t(o.unit)) {
        sessionStarted = true;
        Say("starting the session");
        gs.StartSession(o.peers);
      }
    }
    const bool established = gs.SessionPhase == 2 && gs.GetID() >= 0 && gs.GetNetState() == NETSTATE_CONNESTABLISHED;
    if (established && !wasEstablished) {
      ++establishedCount;
      Say((establishedCount == 1 ? "established as game id " : "established again as game id ") +
          std::to_string(gs.GetID()) + ", server " + std::to_string(gs.ServerGameId()));
      if (gs.GetID() != o.id) fail("game id " + std::to_string(gs.GetID()) + " in place of " + std::to_string(o.id));
      // Whom the chat bar can name (a chat line from a player without a name is not shown).
      std::string names;
      for (int p = 0; p < o.peers; ++p) {
        const char* name = gs.IsPlayerConnected(p) || p == o.id ? gs.GetPlayerName(p) : nullptr;
        if (name) names += " " + std::to_string(p) + "=" + name;
      }
      Say("players:" + names);
    }
    if (!established && wasEstablished) Say("the session is interrupted");
    wasEstablished = established;

    if (established && now - lastSend >= 20) {
      lastSend = now;
      if (chatSent < o.lines + 1) {
        ++chatSent;
        const bool whisper = chatSent > o.lines;
        const std::string text = whisper ? Name(o.id) + " to " + Name(next) + ": a word for you alone"
                                         : Name(o.id) + " to all: line " + std::to_string(chatSent);
        if (gs.SendChatText(text.c_str(), whisper ? next : int(CNetDriver::kToOthers)) < 0) {
          fail("chat not sent: " + text);
        } else {
          // The chat bar shows the own text as it sends it.
          const std::string line = "[" + Name(o.id) + "] " + text;
          seenChat.insert(line);
          Transcript(line);
          ++chatLines;
        }
      } else if (chatDone && o.id == 3 && !badSent) {
        badSent = true;
        // Malformed messages (one byte long, a count past the end, player 8, alliance 2, one byte
        // short, player 8), each followed by a good voice route of this player.
        struct Bad {
          int type, at, value, resize;
        };
        const Bad bads[] = {{31, -1, 0, 1}, {18, 2, 3, 0}, {0, 2, 8, 0}, {17, 2, 2, 0}, {15, -1, 0, -1}, {22, 4, 8, 0}};
        for (const Bad& b : bads) {
          std::vector<uint8_t> m = testsupport::SampleGameMessage(b.type);
          if (b.at >= 0) m[size_t(b.at)] = uint8_t(b.value);
          m.resize(size_t(int(m.size()) + b.resize), 'x');
          gs.Send(m.data(), int(m.size()), CNetDriver::kToOthers);
          Say("sent a bad message of type " + std::to_string(b.type) + ", " + std::to_string(m.size()) + " bytes");
          gs.SendVoiceChannel(0x05, -1);
        }
      } else if (chatDone && changesSent < o.changes) {
        ++changesSent;
        Entity* own = unit[size_t(o.id)];
        own->ApplyNetCommand(0, changesSent);
        gs.ChangeEntityParam(own->props.id, 0, changesSent);
        if (changesSent == o.changes / 2) gs.DestroyEntity(spare[size_t(o.id)]->props.id);
        if (changesSent % 10 == 0) SetLocalUnitSpeed((changesSent / 10) % 4);
        if (changesSent % 10 == 0 || changesSent == o.changes) Say("changes sent " + std::to_string(changesSent));
      } else if (changesDone && o.id == 2 && !selfDestructSent) {
        selfDestructSent = true;
        // As a modified client would: the game's own door sends nothing for another's unit.
        std::vector<uint8_t> m = testsupport::SampleGameMessage(KVMSG_ChangeEntParam);
        PutNetU32(&m[4], unit[3]->props.id);
        PutNetU32(&m[8], 28);
        m[12] = 2;
        PutNetU32(&m[16], 1);
        gs.SendMessage(m.data(), int(m.size()), CNetDriver::kToOthers);
        Say("ordered the self-destruct of player 3's unit");
      }
    }
    if (!chatDone && chatLines >= expectedChat) {
      chatDone = true;
      Say("chat complete, " + std::to_string(chatLines) + " lines");
    }
    if (chatLines > expectedChat) fail("more chat lines than sent");

    if (!changesDone && changesSent == o.changes && established) {
      bool all = true;
      for (int p = 0; p < o.peers; ++p) {
        if (p == o.id) continue;
        // A peer that is gone (the killed host): its changes up to then are enough.
        const bool gone = !gs.IsPlayerConnected(p);
        if (!gone && lastChange[size_t(p)] != o.changes) all = false;
        if (!gone && spare[size_t(p)]->props.alive) all = false;
        if (!gone && speedsSeen[size_t(p)] != o.changes / 10) all = false;
      }
      if (all) {
        changesDone = true;
        std::string values;
        for (int p = 0; p < o.peers; ++p)
          values += " " + std::to_string(unit[size_t(p)]->props.upgrade) + "/" +
                    std::to_string(thePlayerTable().records[p].unit_speed);
        Say("changes complete; upgrade/speed by player:" + values);
      }
    }
    const bool selfDestructDone = o.id == 2 ? selfDestructSent : o.id == 0 || selfDestructsSeen > 0;
    if (changesDone && selfDestructDone && !doneAt && established && !gs.Transport()->HasPendingData()) {
      if (unit[3]->props.flags & kEntityFlagSelfDestructed)
        fail("the self-destruct of another player's unit was taken");
      else
        Say("player 3's unit is whole");
      doneAt = now;
    }
    // A little later, so that the last acknowledgements have gone out.
    if (doneAt && !doneSaid && now - doneAt > uint32_t(o.unit) * 4) {
      doneSaid = true;
      Say(failures.empty() ? "done ok" : "done with failures");
    }
    peerargs::Sleep(3);
  }
}
