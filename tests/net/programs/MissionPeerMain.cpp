// net_mission_peer: one game process of a network mission on the demo data, headless. The host
// (game id 0) steers the computer player 3; clients 1 and 2 join it. Every peer fills the room's
// start record as the game room would: players 0 and 2 in alliance 0, 1 and 3 in alliance 1. A
// client plays the slot of the network id that the host gave it (as a room's client finds its
// row): the client whose CONNECT the host took first plays player 1, whatever its --id.
//   net_mission_peer --id N --out DIR [--server a.b.c.d] [--turns T] [--limit S]
//                    [--wait-turn K] [--break-turn K] [--late-load MS]
// Its address is KORVANE_NET_ADDRESS; fault rules come from KORVANE_NET_FAULTS. The host starts
// "skirmish" of "multi" through the join handshake once both clients are connected; every peer
// loads it and passes the two loading barriers. Then each peer ends its alliance's turns a little
// after they begin, except on turn K of --wait-turn (the one-minute limit ends it: the game's
// clock runs 30 times faster than the network's) and on --break-turn, where the host ends the
// turn at once for everybody. At every turn start it writes "turn alliance hash" to
// DIR/peer<N>_turns.txt. Its network log is DIR/peer<N>.log. After T turns it says "done" and
// keeps playing until the test ends it with SIGTERM. Every peer has a program directory of its
// own, DIR/peer<N>, where its saves and caches land.
// With --peers 4 a third client (game id 3) takes the computer player's place and every peer
// writes a state text at every turn; with --peers 2 there is one client (player 1, alliance 1 with
// the computer player) and player 2's place is not used. With --turn-move K the peer turns its
// first unit round where it stands (a path of one turn and no move) on turn K or K + 1, whichever
// is its alliance's, and ends that turn only once the turn is over here; the host does the same
// for the computer player's first unit on the computer's turn among them. With --save-turn K
// the peer asks for a network save a little after turn K starts and again three turns later (as the
// save key does); with --save-fails 1 its first save cannot be written. Once the test sends
// SIGUSR1: with --second-move 1 the peer moves its unit 10 cells back west on its next turn; with
// --die-on-move 1 the host kills itself (SIGKILL) when another player's move request reaches it,
// before it is handled. --turn-minutes M sets the turn limit (default 30: a minute of real time, which
// the peers' own ends of turns never wait for, even on a busy machine); --wait-minutes M that of the
// turn of --wait-turn (default the same; 1 is two seconds of real time).
// With --orders 1 every peer plays the order script of MissionOrders.h on its own turns and says
// what it has seen of everybody's orders.
// With --voice MASK the peer's sound runs on a mixer rendered in real time, its microphone delivers
// a tone of its own (300 Hz + 200 Hz x N), and once the mission runs it talks to the players of
// MASK; what it hears goes to DIR/listener<N>.wav (rewritten every second). With --mic-fails 1 its
// microphone cannot be opened. With --lobby a.b.c.d:port the lobby link reports to that endpoint
// (the mission's status once it is set up, the session's end when the test ends the peer).
// With --computer-alliance A the computer player plays in alliance A (default 1). With
// --leave-turn K the host leaves the game as turn K starts, as the in-game menu's
// "Exit" does, and ends once its leave is out; a client that becomes the server goes on playing.
// With --save-again 1 the peer asks for the next network save as soon as its first save is over;
// with --late-save-done FILE the first end of a save to reach it waits until FILE is there (a busy
// machine; the test makes it once the server has sent what is to be there when that end is taken,
// and a minute at the most).
// At every turn start each peer says, for every computer player, how many real-time steps its
// tactical AI has taken and how many of its units stand elsewhere than at the peer's first turn.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "MissionOrders.h"
#include "PeerArgs.h"
#include "PeerLog.h"
#include "PeerPaths.h"
#include "ai/AIT.h"
#include "buildings/BuildingClasses.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "objects/ObjectClasses.h"
#include "platform/app/App.h"
#include "platform/audio/AudioCapture.h"
#include "platform/net/NetStack.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "services/GameRandom.h"
#include "sound/SoundLib.h"
#include "sound/SoundManager.h"
#include "sound/VoiceChat.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/StateHash.h"
#include "units/UnitBase.h"
#include "units/UnitClasses.h"
#include "units/UnitPath.h"

namespace {

volatile sig_atomic_t stopRequested = 0;
void OnTerm(int) { stopRequested = 1; }
volatile sig_atomic_t armed = 0;
void OnUsr1(int) { armed = 1; }

struct Options {
  int id = 0;
  int turns = 6;
  int limit = 120;
  int waitTurn = -1;
  int breakTurn = -1;
  int lateLoad = 0;
  int picture = 0;
  int moveTurn = -1;
  int turnMove = -1;
  int peers = 3;
  int saveTurn = -1;
  int saveFails = 0;
  int secondMove = -1;
  int dieOnMove = -1;
  int turnMinutes = 30;
  int computerAlliance = 1;
  int leaveTurn = -1;
  int saveAgain = 0;
  int waitMinutes = -1;  // -1: turnMinutes
  uint32_t server = 0;
  int voice = -1;
  int micFails = 0;
  int orders = 0;
  std::string out;
  std::string lobby;  // "a.b.c.d:port": the lobby's notification endpoint, as "-IP" gives it
  std::string lateSaveDone;  // the file whose coming lets the first end of a save be taken
};

// The microphone: a steady tone.
class ToneSource : public paudio::CaptureSource {
 public:
  explicit ToneSource(double hz) : hz_(hz) {}
  bool Open(int rate, std::string*) override {
    rate_ = rate;
    return true;
  }
  int Read(int16_t* out, int frames) override {
    for (int i = 0; i < frames; ++i, ++n_) out[i] = static_cast<int16_t>(6000 * std::sin(2 * 3.14159265358979 * hz_ * n_ / rate_));
    return frames;
  }

 private:
  double hz_;
  int rate_ = 8000;
  long n_ = 0;
};

// A microphone that cannot be opened.
class BrokenSource : public paudio::CaptureSource {
 public:
  bool Open(int, std::string* error) override {
    if (error) *error = "no microphone (forced)";
    return false;
  }
  int Read(int16_t*, int) override { return 0; }
};

void WriteWav(const std::string& path, const std::vector<int16_t>& pcm, int rate) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return;
  auto put32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto put16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  put32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(16);
  put16(1);
  put16(1);
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate * 2));
  put16(2);
  put16(16);
  std::fwrite("data", 1, 4, f);
  put32(bytes);
  // A silent recording has no samples; an empty vector's data() may be null.
  if (!pcm.empty()) std::fwrite(pcm.data(), 2, pcm.size(), f);
  std::fclose(f);
  std::rename(tmp.c_str(), path.c_str());
}

FILE* turnFile = nullptr;

// The game's clock (the turn timer's) runs 30 times faster than the network's.
uint64_t FastTicks() { return RealMs() * 30; }

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const bool known = peerargs::Parse(argc, argv,
                                     {{"--id", &o.id},
                                      {"--turns", &o.turns},
                                      {"--limit", &o.limit},
                                      {"--wait-turn", &o.waitTurn},
                                      {"--break-turn", &o.breakTurn},
                                      {"--late-load", &o.lateLoad},
                                      {"--picture", &o.picture},
                                      {"--voice", &o.voice},
                                      {"--mic-fails", &o.micFails},
                                      {"--move-turn", &o.moveTurn},
                                      {"--turn-move", &o.turnMove},
                                      {"--peers", &o.peers},
                                      {"--save-turn", &o.saveTurn},
                                      {"--save-fails", &o.saveFails},
                                      {"--second-move", &o.secondMove},
                                      {"--die-on-move", &o.dieOnMove},
                                      {"--orders", &o.orders},
                                      {"--turn-minutes", &o.turnMinutes},
                                      {"--computer-alliance", &o.computerAlliance},
                                      {"--leave-turn", &o.leaveTurn},
                                      {"--save-again", &o.saveAgain},
                                      {"--wait-minutes", &o.waitMinutes},
                                      {"--out", nullptr, &o.out},
                                      {"--lobby", nullptr, &o.lobby},
                                      {"--late-save-done", nullptr, &o.lateSaveDone},
                                      {"--server", nullptr, nullptr, &o.server}});
  if (!known || o.out.empty() || o.peers < 2 || o.peers > 4 || o.id < 0 || o.id >= o.peers || !std::getenv("KORVANE_NET_ADDRESS")) {
    std::fprintf(stderr, "usage: KORVANE_NET_ADDRESS=a.b.c.d net_mission_peer --id N --out DIR [--server a.b.c.d]\n");
    return 2;
  }
  const std::string name = "peer" + std::to_string(o.id);
  logFile = std::fopen((o.out + "/" + name + ".log").c_str(), "w");
  turnFile = std::fopen((o.out + "/" + name + "_turns.txt").c_str(), "w");
  if (!logFile || !turnFile) return 2;
  // Each peer has a program directory of its own, as on its own machine: their saves and
  // settings do not meet.
  const std::string programDir = o.out + "/" + name;
  std::error_code madeDir;
  std::filesystem::create_directories(programDir, madeDir);
  pfs::SetProgramDir(programDir);
  theNetSession().log = [](const char* text) {
    std::fputs(text, logFile);
    std::fflush(logFile);
  };
  if (o.voice >= 0) {
    // The sound library's lines about the microphone and the voice channels go to the net log: keep
    // them.
    theLogManager().SetDebuggerSink([](const char* text) {
      std::fputs(text, logFile);
      std::fflush(logFile);
    });
    theLogManager().Init();
  }
  theNetSession().stack.SetClock([] { return static_cast<uint32_t>(RealMs()); });
  papp::SetTickSource(FastTicks);
  signal(SIGTERM, OnTerm);
  signal(SIGUSR1, OnUsr1);

  // The game on the demo data, on a recording device.
  if (!testsupport::MountDemoArchive()) {
    Say("failed: no demo archive");
    return 1;
  }
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  // A peer that draws its last frame runs on headless OpenGL, the others on the recording device.
  constexpr int kW = 480, kH = 360;
  d3d7::RecordingSystem recording;
  d3d7::ScopedSystem use(o.picture ? d3d7::GlSystem(d3d7::GlMode::Headless) : &recording);
  if (testsupport::StartDevice(kW, kH) < 0 || Prepare() != 0) {
    Say("failed: no start-up data");
    return 1;
  }
  // The economic AI plans on the server only, and its orders do not cross the network yet.
  if (const GameConstantEntry* c = FindGameConstant("EAI_IsActive"); c && c->type == GC_Int)
    *static_cast<int*>(c->address) = 0;
  korv::srand(5);
  float time = 0.0f;
  SetClockOverride(time, time);

  // The sound, when the peer talks: started before the session, so that its player info
  // announces voice.
  ToneSource tone(300.0 + 200.0 * o.id);
  constexpr int kRate = 8000;
  if (o.voice >= 0) {
    static BrokenSource broken;
    if (o.micFails)
      paudio::SetCaptureSourceForTests(&broken);
    else
      paudio::SetCaptureSourceForTests(&tone);
    SoundLib::Testing().renderOnDemand = true;
    SoundLib::Testing().manualTimers = true;
    SoundRequest r;
    r.format.samplesPerSec = kRate;
    r.format.avgBytesPerSec = kRate * 4;
    r.channels = 8;
    if (theSoundManager().Init(nullptr, 0, r, 0) != 0) {
      Say("failed: no sound");
      return 1;
    }
  }
  std::vector<int16_t> heard;
  uint64_t voiceSince = 0, renderedMs = 0, wavWritten = 0;
  bool talking = false;

  GameServer& gs = theGameServer();
  gs.SetPlayerName(name.c_str());
  const bool hosting = o.server == 0;
  if (!gs.OpenSession(0, hosting ? 1 : 0, 0)) {
    Say("failed: no session");
    return 1;
  }
  // Ten silent time units make a peer lost: a second each, as in play, so that a peer busy drawing
  // or loading on a loaded machine is not taken for gone.
  gs.SetTimeout(1000);
  if (!o.lobby.empty()) {
    // As a lobby launch has it: the link reports the set-up mission and the session's end.
    LobbyLink& link = theLobbyLink();
    link.ownLobbyId = 500 + o.id;
    if (!link.SetServerAddress(o.lobby.c_str()) || !link.OpenSocket()) {
      Say("failed: no lobby link");
      return 1;
    }
    link.Activate();
    Say("lobby link to " + o.lobby);
  }
  if (hosting ? !gs.StartListening() : !gs.ConnectToIp(o.server)) {
    Say(hosting ? "failed: cannot listen" : "failed: cannot connect");
    return 1;
  }
  Say(hosting ? "listening" : "connecting");
  // The room's start record: slot s holds network id s and plays player s; slot 3 the computer
  // player. A client learns its slot from the network id that the host gave it, as a room row is
  // found by its id: whichever client's CONNECT the host took first plays player 1.
  GameServer::RoomStart& room = gs.roomStart;
  room.slots[0] = {0, 0, 0};
  room.slots[1] = {1, 1, 1};
  room.slots[2] = o.peers == 2 ? GameServer::RoomSlot{255, 0, 2} : GameServer::RoomSlot{2, 0, 2};
  room.slots[3] = o.peers == 4 ? GameServer::RoomSlot{3, 1, 3}
                                : GameServer::RoomSlot{100, static_cast<uint8_t>(o.computerAlliance & 1), 3};
  room.ownSlot = hosting ? 0 : -1;
  gs.combatMode = 1;
  // The limit of the turn that comes next: the turn of --wait-turn has one of its own.
  if (o.waitMinutes < 0) o.waitMinutes = o.turnMinutes;
  auto limitFor = [&o](int turn) { return turn == o.waitTurn ? o.waitMinutes : o.turnMinutes; };
  gs.lobbyTurnMinutes = limitFor(1);
  if (hosting) {
    std::strcpy(gs.scenarioName, "multi");
    std::strcpy(gs.missionName, "skirmish");
  }
  bool barrierSaid = false;
  gs.onLoadingWait = [&] {
    if (!barrierSaid) Say("waiting at a loading barrier");
    barrierSaid = true;
    peerargs::Sleep(2);
  };
  int turn = 0;
  uint64_t turnStart = 0;
  bool saving = false;
  int savedTurn = -1;
  if (o.saveFails) {
    gs.failNetSave = [&o] {
      if (o.saveFails <= 0) return false;
      --o.saveFails;
      Say("this save fails (forced)");
      return true;
    };
  }
  bool pressed = false, broke = false;
  // --move-turn K: the peer's first unit goes 10 cells east on turn K or K + 1, whichever is its
  // alliance's, and that turn is ended only once the move is over here.
  UnitBase* mover = nullptr;
  bool secondOrdered = false;
  int orderedTurn = -1, turnOrderedIn = -1;
  uint64_t movedAt = 0;
  // Where each unit of a computer player stood when this peer first saw it.
  std::map<uint32_t, std::pair<int, int>> computerUnitsAt;
  gs.onTurnStart = [&](int alliance) {
    ++turn;
    gs.lobbyTurnMinutes = limitFor(turn + 1);
    const std::string hash = testsupport::StateHashText(turn);
    // What the first and last hashes are made of, for a look when they differ.
    if (turn == 1 || turn == o.turns || o.peers == 4 || o.orders) {
      std::string text;
      testsupport::StateHashWithText(turn, &text);
      if (FILE* f = std::fopen((o.out + "/" + name + "_state" + std::to_string(turn) + ".txt").c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
      }
    }
    std::fprintf(turnFile, "%d %d %s\n", turn, alliance, hash.c_str());
    std::fflush(turnFile);
    Say("turn " + std::to_string(turn) + " of alliance " + std::to_string(alliance) + " hash " + hash +
        " weather records " + std::to_string(theGameStateStruct().key_count) + " requests " +
        std::to_string(gs.OwnRequestCount()));
    // The computer players: whether this machine steers them, and what their AI has done.
    for (int c : gs.computerPlayers) {
      if (c < 0) break;
      const PlayerRecord* rec = thePlayerTable().get(c);
      if (!rec) continue;
      int units = 0, moved = 0;
      for (const Entity* e = rec->first_entity; e; e = e->next) {
        if (!dynamic_cast<const UnitBase*>(e)) continue;
        ++units;
        const auto pos = std::make_pair(e->props.x, e->props.y);
        const auto [at, first] = computerUnitsAt.emplace(e->props.id, pos);
        if (!first && at->second != pos) ++moved;
      }
      Say("computer " + std::to_string(c) + (rec->control == PLAYER_COMPUTER ? " steered here" : " not steered here") +
          ", real-time steps " + std::to_string(rec->tactical_ai ? rec->tactical_ai->realTimeSteps : 0) + ", units " +
          std::to_string(units) + ", moved " + std::to_string(moved));
    }
    turnStart = RealMs();
    pressed = false;
    broke = false;
  };
  if (o.lateLoad > 0 || o.dieOnMove > 0 || !o.lateSaveDone.empty()) {
    gs.onDispatch = [&](const uint8_t* m, int, int sender) {
      if (m[0] == KVMSG_SaveDone && !o.lateSaveDone.empty()) {
        Say("taking the end of the save late");
        const uint64_t since = RealMs();
        while (!std::filesystem::exists(o.lateSaveDone) && RealMs() - since < 60000) peerargs::Sleep(5);
        o.lateSaveDone.clear();
      }
      // A slow machine: the first message of the load waits.
      if (m[0] == 7 && o.lateLoad > 0) {
        Say("loading late");
        peerargs::Sleep(o.lateLoad);
        o.lateLoad = 0;
      }
      // The request has reached this host, and nobody else will ever hear of it from here.
      if (m[0] == 2 && o.dieOnMove > 0 && armed && sender != gs.GetID()) {
        Say("dying with the move request of player " + std::to_string(sender));
        raise(SIGKILL);
      }
    };
  }

  orders::Script script([](const std::string& text) { Say(text); });
  const uint64_t start = RealMs();
  bool sessionStarted = false, runningSaid = false, doneSaid = false;
  uint64_t allConnectedAt = 0;
  for (;;) {
    const uint64_t now = RealMs();
    if (stopRequested) {
      if (o.voice >= 0) WriteWav(o.out + "/listener" + std::to_string(o.id) + ".wav", heard, kRate);
      if (!o.lobby.empty()) gs.EndSession();
      Say(doneSaid ? "ended: ok" : "ended before it was done");
      std::exit(doneSaid ? 0 : 1);
    }
    if (now - start > uint64_t(o.limit) * 1000u) {
      Say("failed: time limit");
      _exit(1);
    }
    if (hosting && !sessionStarted) {
      if (!allConnectedAt && gs.GetConnectedCount() == o.peers - 1) allConnectedAt = now;
      if (allConnectedAt && now - allConnectedAt > 250) {
        sessionStarted = true;
        Say("starting the session");
        gs.StartSession(o.peers);
      }
    }
    if ((theGameState == GS_InGame || theGameState == GS_NetworkSave) && gs.missionRunning) {
      if (!runningSaid) {
        runningSaid = true;
        std::string tables;
        for (int a = 0; a < 2; ++a) {
          tables += " " + std::to_string(a) + ":";
          const AllianceMembers& list = theGameStateStruct().alliances[a];
          for (int i = 0; i < list.count; ++i) tables += (i ? "," : "") + std::to_string(list.members[i]);
        }
        Say("mission running as player " + std::to_string(gs.GetID()) + ", game state " + std::to_string(theGameState) +
            ", alliances" + tables);
        if (o.orders) script.Start();
      }
      if (o.voice >= 0) {
        if (!voiceSince) voiceSince = now;
        if (!talking && now - voiceSince > 500) {
          talking = true;
          const int recording = VoiceChat::StartRecording();
          gs.SendVoiceTarget(2, -1);
          gs.SendVoiceChannel(o.voice, -1);
          Say("voice " + std::string(VoiceChat::IsInitialised() ? "on" : "off") + ", recording " +
              std::to_string(recording) + ", talking to mask " + std::to_string(o.voice));
        }
        // The mixer plays in real time.
        const uint64_t ms = now - voiceSince;
        if (ms > renderedMs) {
          const int frames = static_cast<int>((ms - renderedMs) * kRate / 1000);
          std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
          theSoundLib().Render(out.data(), frames);
          for (int i = 0; i < frames; ++i) heard.push_back(out[static_cast<size_t>(2 * i)]);
          renderedMs += static_cast<uint64_t>(frames) * 1000 / kRate;
        }
        if (now - wavWritten > 1000) {
          wavWritten = now;
          WriteWav(o.out + "/listener" + std::to_string(o.id) + ".wav", heard, kRate);
        }
      }
      // At the first frame of the turn (the host does not end it), before this frame's messages could
      // end it.
      if (hosting && turn == o.leaveTurn && theGameState == GS_InGame) {
        Say("leaving in turn " + std::to_string(turn) + " of alliance " +
            std::to_string(theGameStateStruct().TurnAlliance()));
        gs.EndSession();
        // The leave notice goes out until every client has it, or the linger's time is over.
        const uint64_t since = RealMs();
        while (gs.IsLeaving() && RealMs() - since < 60000) {
          gs.PumpNetwork();
          peerargs::Sleep(3);
        }
        Say("left");
        std::exit(0);
      }
      time += 0.25f;
      SetClockOverride(time, time);
      RunFrame();
      recording.ClearCalls();
      // The save: asked for on its turns; each end, written or not, is told.
      if (gs.savePhase != 0 || theGameState == GS_NetworkSave) saving = true;
      if (saving && gs.savePhase == 0 && theGameState != GS_NetworkSave) {
        saving = false;
        Say("save over in turn " + std::to_string(turn));
        if (o.saveAgain > 0 && theGameState == GS_InGame) {
          --o.saveAgain;
          Say("asking for the next network save in turn " + std::to_string(turn));
          theGameState = GS_NetworkSave;
          gs.RequestNetSave();
        }
      }
      if (theGameState != GS_InGame) {
        peerargs::Sleep(3);
        continue;
      }
      if (o.saveTurn > 0 && (turn == o.saveTurn || turn == o.saveTurn + 3) && savedTurn != turn && now - turnStart > 50) {
        savedTurn = turn;
        Say("asking for a network save in turn " + std::to_string(turn));
        theGameState = GS_NetworkSave;
        gs.RequestNetSave();
      }
      const int alliance = theGameStateStruct().TurnAlliance();
      const PlayerRecord* own = thePlayerTable().get(thePlayerTable().local_player);
      const bool ours = own && own->alliance == alliance;
      if (o.orders) {
        script.Observe(gs);
        if (ours) script.Frame(gs, gs.GetID(), turn, now - turnStart);
      }
      if (o.turnMove > 0 && (turn == o.turnMove || turn == o.turnMove + 1) && turnOrderedIn != turn &&
          now - turnStart > 20) {
        // Whose unit turns here: the own on the own alliance's turn; on the host the computer
        // player's on its alliance's turn.
        int player = -1;
        if (ours) {
          player = gs.GetID();
        } else if (hosting) {
          for (int c : gs.computerPlayers)
            if (c >= 0 && thePlayerTable().get(c) && thePlayerTable().get(c)->alliance == alliance) player = c;
        }
        const PlayerRecord* rec = player >= 0 ? thePlayerTable().get(player) : nullptr;
        UnitBase* unit = nullptr;
        for (Entity* e = rec ? rec->first_entity : nullptr; e && !unit; e = e->next) unit = dynamic_cast<UnitBase*>(e);
        if (rec) turnOrderedIn = turn;
        if (unit) {
          const int dir = (unit->props.direction + 4) & 7;
          Say("ordering a turn of unit " + std::to_string(unit->props.id) + " of player " + std::to_string(player) +
              " to direction " + std::to_string(dir));
          gs.OrderMove(unit, TurnPath(*unit, dir), -1);
          if (ours) {
            mover = unit;
            movedAt = now;
            orderedTurn = turn;
          }
        }
      }
      if (hosting && turn == o.breakTurn && !broke && now - turnStart > 50) {
        broke = true;
        Say("breaking turn " + std::to_string(turn));
        gs.EndTurn(1, -1);
      } else if (ours && (turn == o.moveTurn || turn == o.moveTurn + 1) && !mover && now - turnStart > 20) {
        for (Entity* e = own->first_entity; e && !mover; e = e->next) mover = dynamic_cast<UnitBase*>(e);
        if (mover) {
          UnitPath* path = StraightPath(*mover, 0, 10, true);
          Say("ordering a move of unit " + std::to_string(mover->props.id) + " from " + std::to_string(mover->props.x) +
              "," + std::to_string(mover->props.y));
          gs.OrderMove(mover, path, -1);
          movedAt = now;
          orderedTurn = turn;
        }
      } else if (ours && o.secondMove > 0 && armed && mover && !secondOrdered && now - turnStart > 20) {
        secondOrdered = true;
        auto* path = new UnitPath;
        path->SetKindAt(0, UnitPath::kTurn);
        path->SetDirAt(0, 4);
        path->SetKindAt(1, UnitPath::kMove);
        path->SetDirAt(1, 4);
        path->SetCountAt(1, 10);
        path->steps[2] = path->steps[1];
        path->SetKindAt(2, UnitPath::kEnd);
        path->SetMoveCount(1);
        path->StoreAPAt(0, static_cast<uint32_t>(mover->props.ap));
        path->StoreEnergyAt(0, static_cast<uint32_t>(mover->props.energy));
        path->SetFinalAP(static_cast<uint32_t>(mover->props.ap));
        path->SetFinalEnergy(static_cast<uint32_t>(mover->props.energy));
        Say("ordering a second move of unit " + std::to_string(mover->props.id) + " from " +
            std::to_string(mover->props.x) + "," + std::to_string(mover->props.y));
        gs.OrderMove(mover, path, -1);
        movedAt = now;
        orderedTurn = turn;
      } else if (ours && !pressed && turn != o.waitTurn && turn != o.breakTurn && !(hosting && turn == o.leaveTurn) &&
                 now - turnStart > uint64_t(150 + 60 * o.id) &&
                 (!o.orders || script.MayEndTurn(gs, gs.GetID(), turn, now - turnStart)) &&
                 (turn != orderedTurn || (mover && now - movedAt > 1500 && mover->props.keyframes.empty() &&
                                         gs.clientRequests.empty()))) {
        if (turn == orderedTurn)
          Say("move over at " + std::to_string(mover->props.x) + "," + std::to_string(mover->props.y));
        pressed = true;
        Say("ending turn " + std::to_string(turn));
        gs.EndTurn(0, -1);
      }
      if (!doneSaid && turn >= o.turns) {
        doneSaid = true;
        if (o.picture) {
          // Every peer looks at the whole isle from the same place, south of it and above. A camera
          // motion still running would carry the camera off it first.
          GameView& view = theGameView();
          view.StopCameraMotion();
          view.PlaceCamera(Vec3{750.0f, 540.0f, 32.0f});
          view.yaw = 0.0f;
          view.pitch = 0.8f;
          RunFrame();
          const std::vector<uint32_t> px = testsupport::ReadBackBuffer(kW, kH);
          testsupport::WritePng(o.out + "/" + name + ".png", kW, kH, px.data());
          Say("picture written");
        }
        Say("done after " + std::to_string(turn) + " turns");
      }
    } else {
      gs.PumpNetwork();
      if (runningSaid && !gs.NetworkGameActive) {
        Say("failed: the session ended");
        _exit(1);
      }
    }
    peerargs::Sleep(3);
  }
}
