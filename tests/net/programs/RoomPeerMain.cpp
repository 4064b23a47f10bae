// net_room_peer: one game process of the game room on the demo data, on headless OpenGL. The host
// (game id 0) opens a room of four for "skirmish" of "multi"; clients 1..3 join it. Once a peer's
// room holds four rows it takes island N (its game id) and alliance N % 2 (a toggle of its flag),
// and peer 2 says "hello from peer2" in the chat. A peer whose room shows every row so, and that
// line, draws its room to DIR/peer<N>.png and, on a client, says "peer<N> sees everybody" in the
// chat. The host presses start once it has heard that from every client; the room closes on every
// peer and the mission loads. Its network log is DIR/peer<N>.log, with the room's rows as it saw
// them ("PEER: row ..."). Once the mission runs it keeps running frames until the test ends it with
// SIGTERM: then it exits with 0. Its program directory is DIR/peer<N>.
//   net_room_peer --id N --out DIR [--server a.b.c.d] [--limit S] [--islands LIST]
//                 [--logo-peer L --logo FILE] [--kick K --killed D]
// Its address is KORVANE_NET_ADDRESS; fault rules come from KORVANE_NET_FAULTS.
//
// The troubled room (every peer is given the same options): peer L chooses the custom logo FILE of
// "data\logos" once everybody is in, and every peer waits for it on L's row before its picture.
// Instead of starting, the host kicks peer K once it has heard every client. Peer D, once K's row
// is gone, offers a logo too big to arrive soon ("banner.tga", written into its program directory
// at its start) and says when it is on its way; the others say when it is arriving and, once the
// test has killed D, how far it had come when D's row went and whether any transfer is left. The
// survivors then draw their rooms again (peer<N>-start.png), the clients say "peer<N> is ready",
// and the host marks the free places not used and starts with the survivors.
// With --islands (a digit per peer, "2031": peer 0 on island 2 ...) peer N takes island LIST[N] in
// place of N and, once the mission runs, plays it as RoomPeerPlay.h says.
// With --resume SAVED --resume-turn T the peer resumes a saved game through the menu's pages
// (RoomResume.h) and takes the island and alliance that the save gives it.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PeerArgs.h"
#include "PeerLog.h"
#include "RoomResume.h"
#include "RoomPeerPlay.h"
#include "buildings/BuildingClasses.h"
#include "core/GameState.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "net/FileTransfer.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/MapDescription.h"
#include "objects/ObjectClasses.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/fs/Fs.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/net/NetStack.h"
#include "render/CrFont.h"
#include "render/CrTexture.h"
#include "render/cr.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "services/GameConstants.h"
#include "services/GameRandom.h"
#include "services/TextDatabase.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "units/UnitClasses.h"
#include "support/TestSupport.h"

namespace {

constexpr int kPeers = 4;

volatile sig_atomic_t stopRequested = 0;
void OnTerm(int) { stopRequested = 1; }

struct Options {
  int id = 0;
  int limit = 120;
  uint32_t server = 0;
  std::string out;
  // The troubled room (-1: none).
  int logoPeer = -1;
  std::string logo;
  int kick = -1;
  int killed = -1;
  std::string islands;
  std::string resume;  // a saved game's folder
  int resumeTurn = 0;
};

// The island each peer takes: its id, or its digit of --islands.
std::string islandList;
int IslandOf(int id) {
  return id >= 0 && size_t(id) < islandList.size() ? islandList[size_t(id)] - '0' : id;
}

// ---- The troubled room ----

// The big logo of the peer that is killed while sending it: 256 x 256 pixels of 24 bits, about
// 200 chunks, so it is still on its way long after the first of them arrived.
constexpr int kBannerSide = 256;
bool WriteBanner(const std::string& path) {
  std::vector<uint8_t> tga(18 + size_t(kBannerSide) * kBannerSide * 3);
  tga[2] = 2;  // uncompressed true colour
  tga[12] = uint8_t(kBannerSide);
  tga[13] = uint8_t(kBannerSide >> 8);
  tga[14] = uint8_t(kBannerSide);
  tga[15] = uint8_t(kBannerSide >> 8);
  tga[16] = 24;
  for (int y = 0; y < kBannerSide; ++y)
    for (int x = 0; x < kBannerSide; ++x) {
      uint8_t* p = &tga[18 + (size_t(y) * kBannerSide + size_t(x)) * 3];
      const bool stripe = (x / 32 + y / 32) % 2 != 0;
      p[0] = stripe ? 0x20 : 0xE0;  // blue, green, red
      p[1] = stripe ? 0x20 : 0xC0;
      p[2] = stripe ? 0x20 : 0x40;
    }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(tga.data(), 1, tga.size(), f) == tga.size();
  return std::fclose(f) == 0 && ok;
}

// Whether peer L's row shows its custom logo: its chosen file on its own peer, the cached copy of
// its name on the others.
bool ShowsCustomLogo(const GameRoom& room, const Options& o) {
  if (o.logoPeer < 0) return true;
  const int row = room.FindRow(o.logoPeer);
  if (row < 0) return false;
  const GameRoom::Row& r = room.rows[row];
  if (o.logoPeer == o.id) return r.logoFile == o.logo;
  return r.logoDir == FileTransfer::kCacheDir && r.logoFile == FileTransfer::CachedLogoFileName(r.name.c_str());
}


// Every row in, each on its player's island and in its alliance, and peer 2's greeting shown.
bool RoomComplete(const GameRoom& room, const Options& o) {
  if (!ShowsCustomLogo(room, o)) return false;
  int rows = 0;
  unsigned islands = 0;
  for (const GameRoom::Row& r : room.rows) {
    if (!r.valid) continue;
    ++rows;
    if (r.id < 0 || r.id >= kPeers) return false;
    // A resumed game's rows stand on their saved players' islands, each once, in the alliances
    // that net_mission_peer gives them (player % 2), whatever their network ids.
    if (!o.resume.empty()) {
      if (r.island < 0 || r.island >= kPeers || (islands & (1u << r.island)) || r.alliance != r.island % 2) return false;
      islands |= 1u << r.island;
    } else if (r.island != IslandOf(r.id) || r.alliance != r.id % 2) {
      return false;
    }
  }
  if (rows != kPeers) return false;
  for (const GameRoom::ChatLine& line : room.chat)
    if (line.text == "[peer2] hello from peer2") return true;
  return false;
}

int ChatCount(const GameRoom& room, const std::string& text) {
  int n = 0;
  for (const GameRoom::ChatLine& line : room.chat) n += line.text == text;
  return n;
}

void SayRows(const GameRoom& room) {
  for (const GameRoom::Row& r : room.rows)
    if (r.valid)
      Say("row " + r.name + " id " + std::to_string(r.id) + " position " + std::to_string(r.position) + " island " +
          std::to_string(r.island) + " alliance " + std::to_string(r.alliance));
  for (const GameRoom::ChatLine& line : room.chat) Say("chat " + line.text);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const bool known = peerargs::Parse(argc, argv,
                                     {{"--id", &o.id},
                                      {"--limit", &o.limit},
                                      {"--out", nullptr, &o.out},
                                      {"--islands", nullptr, &o.islands},
                                      {"--server", nullptr, nullptr, &o.server},
                                      {"--logo-peer", &o.logoPeer},
                                      {"--logo", nullptr, &o.logo},
                                      {"--kick", &o.kick},
                                      {"--killed", &o.killed},
                                      {"--resume", nullptr, &o.resume},
                                      {"--resume-turn", &o.resumeTurn}});
  if (!known || o.out.empty() || o.id < 0 || o.id >= kPeers || !std::getenv("KORVANE_NET_ADDRESS")) {
    std::fprintf(stderr,
                 "usage: KORVANE_NET_ADDRESS=a.b.c.d net_room_peer --id N --out DIR [--server a.b.c.d] [--limit S]\n"
                 "       [--logo-peer L --logo FILE] [--kick K --killed D] [--islands LIST]\n"
                 "       [--resume SAVED --resume-turn T]\n");
    return 2;
  }
  islandList = o.islands;
  const std::string name = Name(o.id);
  logFile = std::fopen((o.out + "/" + name + ".log").c_str(), "w");
  if (!logFile) return 2;
  theNetSession().log = [](const char* text) {
    std::fputs(text, logFile);
    std::fflush(logFile);
  };
  theNetSession().stack.SetClock([] { return static_cast<uint32_t>(RealMs()); });
  signal(SIGTERM, OnTerm);

  // A program directory of its own, with the map descriptions of the demo data beside the archive.
  {
    namespace fs = std::filesystem;
    const std::string programDir = o.out + "/" + name;
    std::error_code ec;
    fs::remove_all(programDir, ec);
    fs::create_directories(programDir + "/data/map_desc", ec);
    fs::copy(testsupport::RunDir() + "/data/map_desc", programDir + "/data/map_desc",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
      Say("failed: cannot copy the map descriptions: " + ec.message());
      return 1;
    }
    if (o.killed == o.id) {
      fs::create_directories(programDir + "/data/logos", ec);
      if (!WriteBanner(programDir + "/data/logos/banner.tga")) {
        Say("failed: cannot write the big logo");
        return 1;
      }
    }
    pfs::SetProgramDir(programDir);
  }
  if (!testsupport::MountDemoArchive()) {
    Say("failed: no demo archive");
    return 1;
  }
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  constexpr int kW = 800, kH = 600;
  d3d7::ScopedSystem use(d3d7::GlSystem(d3d7::GlMode::Headless));
  if (testsupport::StartDevice(kW, kH) < 0 || Prepare() != 0 || LoadLanguageTexts(0) <= 0) {
    Say("failed: no start-up data");
    return 1;
  }
  crTDepth = 32;
  for (int slot : {0, 3})
    if (crFontCreate(slot, "data\\layout\\fonts", slot ? "normal" : "menufont", 5, 256) != 0) {
      Say("failed: no font");
      return 1;
    }
  // The economic AI plans on the server only, and its orders do not cross the network yet.
  if (const GameConstantEntry* c = FindGameConstant("EAI_IsActive"); c && c->type == GC_Int)
    *static_cast<int*>(c->address) = 0;
  korv::srand(5);
  float time = 0.0f;
  SetClockOverride(time, time);

  GameServer& gs = theGameServer();
  InstallPlayerChangeHandler();  // as the program does at its start
  const bool hosting = o.server == 0;
  if (!gs.OpenSession(0, hosting ? 1 : 0, 0)) {
    Say("failed: no session");
    return 1;
  }
  // Ten silent time units make a peer lost: a second each, as in play, so that a peer busy drawing
  // or loading on a loaded machine is not taken for gone.
  gs.SetTimeout(1000);
  gs.SetPlayerName(name.c_str());
  GameRoom* room = nullptr;
  if (!o.resume.empty()) {
    room = roomresume::Start(o.out + "/" + name, o.resume, o.server);
    if (!room) return 3;
  } else if (hosting) {
    // As the create page does: the map's description, the settings, then the room of four.
    if (!FindMapDescription("Skirmish", &theMapDescription())) {
      Say("failed: no description of the map");
      return 1;
    }
    std::strcpy(gs.scenarioName, "multi");
    std::strcpy(gs.missionName, "skirmish");
    gs.combatMode = 1;
    gs.lobbyTurnMinutes = 1;
    gs.ResetIdTable();
    if (!gs.StartListening()) {
      Say("failed: cannot listen");
      return 1;
    }
    gs.SetPlayerCount(8);
    gs.SetPlayerName(name.c_str());
    room = CreateGameRoom(kPeers);
    room->Open();
    room->RegisterHostPlayer();
    Say("listening");
  } else {
    gs.ResetIdTable();
    if (!gs.ConnectToIp(o.server)) {
      Say("failed: cannot connect");
      return 1;
    }
    room = CreateGameRoom(0);
    room->Open();
    Say("connecting");
  }

  std::unique_ptr<roomplay::Play> play;
  if (!o.islands.empty()) play = std::make_unique<roomplay::Play>(gs);
  const uint64_t start = RealMs();
  uint64_t lastStatus = 0;
  bool chose = false, greeted = false, pictured = false, started = false, runningSaid = false;
  auto picture = [&](const std::string& file) {
    crSetClearColor(0x101820);
    if (crBeginFrame() == 0) {
      DrawGameRoomBoxes();
      theGuiManager().Draw();
      crEndFrame(false);
      const std::vector<uint32_t> px = testsupport::ReadBackBuffer(kW, kH);
      testsupport::WritePng(o.out + "/" + file, kW, kH, px.data());
    }
  };
  // The troubled room's steps, each said once.
  const bool troubled = o.kick >= 0 && o.killed >= 0;
  struct {
    bool kickDone = false, kickSeen = false, bannerOffered = false, onItsWay = false, arriving = false,
         killedSeen = false, idle = false, ready = false;
    int32_t received = -1, expected = 0;  // of the killed peer's logo here, as last seen
  } t;
  for (;;) {
    const uint64_t now = RealMs();
    if (stopRequested) {
      Say(runningSaid ? "ended: ok" : "ended before the mission ran");
      std::exit(runningSaid ? 0 : 1);
    }
    if (now - start > uint64_t(o.limit) * 1000u) {
      if (GameRoom* r = theGameRoom()) SayRows(*r);
      Say("failed: time limit");
      _exit(1);
    }
    room = theGameRoom();
    if (room) {
      int rows = 0;
      for (const GameRoom::Row& r : room->rows) rows += r.valid;
      if (now - lastStatus > 5000) {
        lastStatus = now;
        Say("status: " + std::to_string(rows) + " rows, own row " + std::to_string(room->ownRow) + ", " +
            std::to_string(room->chat.size()) + " chat lines, transfer " +
            (room->fileTransfer && room->fileTransfer->Busy() ? "busy" : "idle"));
      }
      if (!chose && rows == kPeers && room->ownRow >= 0 && !o.resume.empty()) {
        chose = true;  // the save chose
      } else if (!chose && rows == kPeers && room->ownRow >= 0) {
        chose = true;
        Say("everybody is in: island " + std::to_string(IslandOf(o.id)) + ", alliance " + std::to_string(o.id % 2));
        room->ChooseIsland(IslandOf(o.id));
        if (o.id % 2) room->ToggleAlliance(room->ownRow);
        if (o.logoPeer == o.id) {
          Say("choosing the logo " + o.logo);
          room->ChooseLogo(o.logo.c_str());
        }
      }
      if (chose && o.id == 2 && !greeted) {
        greeted = true;
        room->SendChat("hello from peer2");
      }
      if (!pictured && RoomComplete(*room, o)) {
        pictured = true;
        picture(name + ".png");
        SayRows(*room);
        Say("picture written");
        if (!hosting) room->SendChat((name + " sees everybody").c_str());
      }
      if (hosting && pictured && !started && !t.kickDone) {
        bool all = true;
        for (int id = 1; id < kPeers; ++id) all = all && ChatCount(*room, "[" + Name(id) + "] " + Name(id) + " sees everybody") > 0;
        if (all && troubled) {
          t.kickDone = true;
          Say("kicking " + Name(o.kick));
          room->KickRow(room->FindRow(o.kick));
        } else if (all) {
          started = true;
          Say("pressing start, the room's check gives " + std::to_string(room->CanStart()));
          room->PressStart();
        }
      }
      // ---- The troubled room: the kick, the killed peer's logo, the start of the survivors ----
      FileTransfer* ft = room->fileTransfer.get();
      if (troubled && pictured && o.id != o.kick && ft) {
        if (!t.kickSeen && room->FindRow(o.kick) < 0) {
          t.kickSeen = true;
          Say("row " + Name(o.kick) + " gone");
        }
        if (o.id == o.killed) {
          if (t.kickSeen && !t.bannerOffered) {
            t.bannerOffered = true;
            Say("offering the logo banner.tga");
            room->ChooseLogo("banner.tga");
          }
          if (t.bannerOffered && !t.onItsWay && ft->BytesSent(0) >= FileTransfer::kChunk) {
            t.onItsWay = true;
            Say("my logo is on its way: " + std::to_string(ft->BytesSent(0)) + " of " +
                std::to_string(ft->OwnData().size()) + " bytes sent");
          }
        } else {
          const bool hasRow = room->FindRow(o.killed) >= 0;
          if (hasRow && ft->Received(o.killed) >= 0) {
            t.received = ft->Received(o.killed);
            t.expected = ft->ExpectedSize(o.killed);
          }
          if (!t.arriving && t.received >= FileTransfer::kChunk) {
            t.arriving = true;
            Say("the logo of " + Name(o.killed) + " is arriving: " + std::to_string(t.received) + " of " +
                std::to_string(t.expected) + " bytes");
          }
          if (t.kickSeen && !t.killedSeen && !hasRow) {
            t.killedSeen = true;
            Say("row " + Name(o.killed) + " gone with its logo at " + std::to_string(t.received) + " of " +
                std::to_string(t.expected) + " bytes; transfer " + (ft->Busy() ? "busy" : "idle"));
          }
          if (t.killedSeen && !t.idle && !ft->Busy()) {
            t.idle = true;
            Say("transfer idle, the room's check gives " + std::to_string(room->CanStart()));
          }
          if (t.idle && !t.ready && !hosting) {
            t.ready = true;
            room->SendChat((name + " is ready").c_str());
            picture(name + "-start.png");
            SayRows(*room);
          }
          if (t.idle && !t.ready && hosting) {
            bool all = true;
            for (int id = 1; id < kPeers; ++id)
              if (id != o.kick && id != o.killed)
                all = all && ChatCount(*room, "[" + Name(id) + "] " + Name(id) + " is ready") > 0;
            if (all) {
              t.ready = true;
              started = true;
              for (int p = 1; p < GameRoom::kPositions; ++p)
                if (room->slotTypes[p] == GameRoom::kAwaiting) room->SetSlotType(p, GameRoom::kNotUsed);
              picture(name + "-start.png");
              SayRows(*room);
              Say("pressing start, the room's check gives " + std::to_string(room->CanStart()));
              room->PressStart();
            }
          }
        }
      }
    }
    if ((theGameState == GS_InGame) && gs.missionRunning) {
      if (!runningSaid) {
        runningSaid = true;
        Say("mission running as player " + std::to_string(gs.GetID()) + ": " + gs.scenarioName + " " + gs.missionName);
        if (!o.resume.empty()) roomresume::SayResumed(o.out, name, o.resumeTurn);
        if (play) play->Start();
      }
      time += 0.25f;
      SetClockOverride(time, time);
      RunFrame();
      if (!o.resume.empty()) roomresume::Frame(o.out, name, o.resumeTurn);
      if (play) play->Frame(RealMs());
    } else {
      gs.PumpNetwork();
      if (!gs.NetworkGameActive && o.id == o.kick) {
        Say("out of the room");
        std::exit(0);
      }
      if (!gs.NetworkGameActive) {
        Say("failed: the session ended");
        _exit(1);
      }
    }
    peerargs::Sleep(3);
  }
}
