#pragma once
// The game message layer: the network pump, mission start on all peers, entity lookup by id and
// the order entry points. It is built on the session driver, as one object.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/CNetDriver.h"
#include "net/GameMessages.h"
#include "render/SimpleLogFile.h"
#include "units/UnitPath.h"

class Bullet;
class LobbyLink;
struct UnitTemplate;
class Entity;
struct GroupFireQueue;
struct UnitPath;

// What CreateEntity makes. The creation message carries every field but the class name, which
// goes as the template's type id.
struct EntityCreateParams {
  int scrap_resources[4] = {};  // water, energy, steel, high steel
  std::string class_name;       // the template
  int owner = 0;
  int x = 0, y = 0;              // world position
  int height = -1;               // -1: on the ground (16 bits on the wire)
  uint8_t direction = 0;         // facing 0..7; bit 1 is also the rotation flag of a placed footprint
  int construction_state = -1;   // -1: complete
  int carrier = -1;              // the entity to enter after creation, -1 none
  uint16_t tube_connection_word = 0;  // tube centres: their connection word
  int tube_link = -1;                 // tube centres: the net code
  uint8_t creator_argument = 0;       // creator units the economy HQ sends to a placed building
  uint16_t carried_building_type = 0;  // the type id a Klaywor carries; 0 its default load
  int extra_value = 0;                 // kept in the entity's properties (its upgrade level)
  uint16_t default_word = 79;
  uint8_t scrap_variant = 255;  // scrap objects: 255 from the class name
  uint8_t last_byte = 255;
};

class GuiTurnTimer;
class GameServer;

// The players of the two alliances and which of them ended the running turn (the server's).
class TurnManager {
 public:
  explicit TurnManager(const GameServer& server) : server_(server) {}
  void Init(int count0, int count1);
  // Beyond a list's capacity the player is not added (logged).
  void AddPlayer(int player, int alliance);
  // Out of the list of its alliance in the session's player table; the last entry fills the gap.
  void RemovePlayer(int player);
  // Also marks every computer player of that list: they end with their human allies.
  void MarkEnded(int player, int alliance);
  bool AllEnded(int alliance) const;
  void ResetEnded();
  int Count(int alliance) const { return alliance == 0 || alliance == 1 ? static_cast<int>(count_[alliance]) : 0; }
  int PlayerAt(int alliance, int i) const { return players_[alliance][static_cast<size_t>(i)]; }
  bool EndedAt(int alliance, int i) const { return ended_[alliance][static_cast<size_t>(i)] != 0; }

 private:
  const GameServer& server_;
  std::vector<int> players_[2];
  std::vector<uint8_t> ended_[2];
  uint32_t capacity_[2] = {};
  uint32_t count_[2] = {};
};

class GameServer : public CNetDriver {
 public:
  explicit GameServer(NetSession& session);
  ~GameServer() override;

  // ---- The pump (GameServerPump.cpp) ----
  // One pass of the network: the session's event and every message waiting. 1 when a
  // synchronisation message was handled or the session was lost with no room open, else 0.
  int ProcessFrame();
  // ProcessFrame with the pumping flag set (the voice chat stays out meanwhile).
  int PumpNetwork();
  bool IsPumping() const { return pumping_.load(); }
  // One poll of the session transport from inside a long search, with the pumping flag set: what
  // arrives is received, acknowledged and queued, nothing is dispatched, and an event waits for the
  // next pump: game code run from here would meet the path search's grid marks, or the tube
  // searches' windows and placement classes. Nothing happens inside the pump or inside another poll.
  void PollTransport();
  // Tests: runs inside PollTransport in place of the transport's poll.
  std::function<void()> onPoll;
  // The busy flag that keeps the voice chat's timer pump out (the economic AI's long searches set
  // it around their polls); the previous value.
  bool SetBusy(bool on);
  // A game message to a game id, 1000 (every other peer) or 200 (the server): through the local
  // connection when it is on, else the driver. The length, or -1 when not sent.
  int SendMessage(const uint8_t* message, int length, int destination);
  // The next message into buffer (CNetDriver::kMessageBuffer bytes): the local connection's first,
  // else the driver's. Its length, or -1.
  int ReceiveMessage(uint8_t* buffer, int* sender);
  // Validates a received message and runs its receiver; a message that fails is dropped with a
  // log line. 1 when a synchronisation message ends the pump.
  int DispatchMessage(const uint8_t* message, int length, int sender);
  // Tests: dispatches a message as the pump does one that came with that SafeID.
  int DispatchReceived(const uint8_t* message, int length, int sender, int safeId) {
    receivedSafeId_ = safeId;
    const int result = DispatchMessage(message, length, sender);
    receivedSafeId_ = -1;
    return result;
  }
  // Keeps the message being dispatched for the next pump, which takes it before anything new.
  void HoldMessage(const uint8_t* message, int length, int sender);
  bool HasHeldMessage() const { return held_.held; }
  void DropHeldMessage() { held_ = Held(); }
  // The local connection: the next message sent is received here as if from sender (-1 off).
  void SetLocalConnection(int sender) { localConnection_.sender = sender; }
  int LocalConnectionSender() const { return localConnection_.sender; }
  bool LocalBufferEmpty() const { return localConnection_.empty; }
  // Tests: every message dispatched, after validation, with its sender.
  std::function<void(const uint8_t* message, int length, int sender)> onDispatch;

  // ---- Session events (GameServerEvents.cpp) ----
  // Handles one result of CNetDriver::Update: -1 to go on with the pump, else what it returns.
  int OnSessionEvent(int event, const NetPollOut& out);
  // The transport's notices (CB_Event) as HUD lines, in game state 2.
  void OnSessionNotice(int notice, int player);
  // After a server change: sends again what the peers may have missed.
  void SendAllSavedMsg();
  void ProcessMessagesForServer();
  // The local connection with the first computer player when this server is alone.
  void ConnectComputerPlayerLocally();
  // A client that has become the server steers the computer players from here on, as the
  // mission's loading has the server do, from the game as this machine holds it.
  void TakeOverComputerPlayers();

  // "net_save" of a network save into dir (SaveGame's network variant calls it). 0, or a negative
  // code.
  int WriteNetSave(const char* dir);
  // Loads and starts a mission: single play with the names given (saveDir: a saved game's folder,
  // or null), or a network game's with null names (the session's), in step with every peer. 0 once
  // the mission runs.
  int StartMission(const char* scenario, const char* mission, const char* saveDir);
  // Ends the network session: the last statistics, the peers told, the session's lists freed; in
  // every case the voice chat bar and the id registry go.
  void EndSession();
  // Tells the peers that this peer leaves and closes the transport.
  void SendSessionClose();
  // Network play: the join handshake's messages.
  void SendOwnPlayerInfo();
  void SendMissionName(int player);
  void ForwardPlayerInfos();
  // The server's start of loading: KVMSG_LoadMission to all, then its own mission start.
  void SendLoadMission();
  // A resumed game whose save cannot be loaded after all: the session ends.
  void EndResumedSession();
  // The session's mission lacks its files here (MissingMissionFiles): the session ends, the menu
  // says why, true. False when the mission can start.
  bool EndedForMissingMission();
  // Between the room's close and the mission's load (the join handshake), a peer is lost: the
  // start cannot go on, so the session ends and the main menu says why. False outside that gap.
  bool EndStartWithoutPeer();
  // After the trees are built: a network game's technology level list, or the mission's limit
  // files in single play.
  void ApplyTechnologyLists();
  // The network game's technology level (1 or 2 apply a list), set by the session setup.
  int techLevel = 0;
  // Fills the weather table and, on the server, sends it from record 0 (or 2: fromIndex2, after a
  // reconnection); every peer applies the current key.
  void DistributeWeather(int fromIndex2);
  // The living entity with that id; null for -1, 0 or an unknown id.
  Entity* FindEntityById(uint32_t id);
  // The same answer from the owner's entity list.
  Entity* FindUnitById(uint32_t id);
  // The id registry: 13 x 256 buckets by owner and low byte, newest entry first. Ids above
  // 0xCFFFFFFF (no player) are not entered; Unregister drops the newest entry of the id.
  void RegisterEntityId(uint32_t id, Entity* e);
  void UnregisterEntityId(uint32_t id);
  void ClearEntityIds();
  // Drops every entry that holds the entity, whatever its id (an entity being freed).
  void ForgetEntity(const Entity* e);
  int RegisteredEntityCount() const;
  // Draws weather records up to the table's capacity, each starting where the one before ends
  // (single play and the server).
  void FillWeatherRecords();
  // Once per weather frame: moves the table on when the current record's time is up.
  void WeatherStep();
  // Drops the current record and, outside a client, draws the missing ones.
  void GenerWeatherFrame();
  // Sends record i of the weather table to all as KVMSG_ChangeWeather.
  void SendWeatherRecord(int i);
  // A client is receiving the server's whole weather table again (its last record shifts nothing).
  bool weatherTableResent = false;
  // A shot of attacker at target, or its explosion without a target; queue is the group fire the
  // bullet carries on (null none). Nothing is fired when the attacker cannot pay. In a network game
  // the server shoots and sends the shot (KVMSG_Attack), a client asks the server. 0: the
  // attacker's earlier shot still runs, try again later; 1 done.
  int OrderAttack(Entity* attacker, Entity* target, GroupFireQueue* queue);
  // The shot itself on this machine; busy is set (and null returned) while the attacker's earlier
  // attack runs in a network game.
  Bullet* StartAttackLocal(Entity* attacker, Entity* target, GroupFireQueue* queue, bool* busy);
  // A shot that arrived (client) or an attack request (server, bullet null). 0: hold it.
  int ApplyAttack(uint32_t attackerId, uint32_t targetId, Bullet* bullet, GroupFireQueue* queue);
  // A client's attack requests waiting for the server's shot, by attacker and target.
  struct RememberedAttack {
    GroupFireQueue* group = nullptr;
    uint32_t target = 0, attacker = 0;
    bool used = false;
  };
  static constexpr int kRememberedAttacks = 500;
  std::vector<RememberedAttack> rememberedAttacks;
  // KVMSG_Move: the wire form of a path for unitId (28 + 12 N + 4 M bytes).
  static std::vector<uint8_t> SerializeMove(uint32_t unitId, const UnitPath& path, int enterId);
  // Ends a path after its last step whose KVMSG_Move still fits one message, also inside the
  // server's answer to a cut request: 0 it fitted, 1 shortened, -1 no move step fits.
  static int FitMoveToMessage(UnitPath& path);
  // The path of a KVMSG_Move that passed the message check; null when it does not hold one.
  static std::unique_ptr<UnitPath> ParseMove(const uint8_t* m, int length, uint32_t* unitId, int* enterId);
  // Move traces: the coarse tiles (half grid cells) a moving unit crosses, each with the path
  // distance at which it is entered.
  struct TraceTile {
    int x, y, distance;
  };
  struct MoveTrace {
    uint32_t unit = 0;
    uint32_t start = 0;  // ms
    std::vector<TraceTile> tiles;
  };
  std::vector<MoveTrace> moveTraces;
  static void WorldToTile(int x, int y, int* tx, int* ty);
  // Whether a building of the template fits the site of the record (its position, and its direction
  // as the side that faces the water) on the land of the isle, as a human's placement is judged with
  // a margin of that many tiles kept free of blocking buildings; the placement map's reasons. What a
  // Klaywor unfolds is never judged so.
  static bool SiteFits(const EntityCreateParams& record, const UnitTemplate* t, int isle, int margin, uint32_t* reasons);
  // The building types a Klaywor unfolds where it stands.
  static bool IsKlayworBuilding(int typeId) { return typeId == 68 || typeId == 69 || typeId == 71 || typeId == 79; }
  // The tiles of a whole path, uncut.
  MoveTrace BuildMoveTrace(Entity* unit, const UnitPath& path);
  // Reserves the path's tiles: a human player's path is cut before a reserved tile (cut set), any
  // other unit's path is refused whole when it touches one. False when the unit may not move.
  bool ClipPath(Entity* unit, std::unique_ptr<UnitPath>& path, bool* cut);
  void DropMoveTrace(uint32_t unitId);
  bool HasMoveTrace(uint32_t unitId) const;
  void FreeMoveTraces();
  // First step of every pump: the tiles a moving unit has passed are given back.
  void PruneMoveTraces();
  // Server: a player that left counts as having reported the end of every move it had not.
  void OnPlayerGone(int player);
  // Server: moves waiting for every player's end, and the units each player has not reported.
  struct PendingMove {
    uint32_t unit;
    int expected, received;
    bool ownEndDue = true;  // the server's own end, which has no moving-unit list
  };
  // Server: a move started here and announced: this peer and every connected player, each listed
  // in its moving-unit list, owe its end. Replaces an earlier move of the unit still waiting.
  void EnterPendingMove(uint32_t unitId);
  // Server: a remote player's move refused: the owner hears of it.
  void RejectMove(uint32_t unitId, int owner);
  // Client: a move announced by the server that does not run here: its end is reported at once.
  void MoveNotRunHere(uint32_t unitId);
  std::vector<PendingMove> pendingMoves;
  std::vector<uint32_t> movingUnits[kGameIds];
  // Client: the moves asked of the server and not yet answered.
  struct ClientMoveRequest {
    uint32_t unit;
    int enterId;
    std::unique_ptr<UnitPath> path;
  };
  std::vector<ClientMoveRequest> clientRequests;
  // Tests: the tick of the move traces (ms); null: the session's time.
  std::function<uint32_t()> traceClock;
  // A move along the path, which this takes over and frees; enterId is the carrier to enter at its
  // end, -1 none. A null path orders nothing.
  void OrderMove(Entity* unit, UnitPath* path, int enterId);
  // A unit's move has ended on the machine of player.
  void EndMove(uint32_t unitId, int player);
  // Entering a carrier and unloading for every machine; outside a network game the entity
  // operations at once (checkSpace: Entity::GoInside's check of the carrier's room).
  bool GoInside(Entity* unit, uint32_t carrierId, int checkSpace);
  int SendEntityOut(Entity* carrier, uint32_t unitId);
  // The unit leaves oldCarrier (null: it stands in the world) for newCarrier; true when it moved
  // (a client: when it asked the server).
  bool ChangeCarrier(Entity* unit, Entity* newCarrier, Entity* oldCarrier);
  // A parameter change of an entity for every machine (Entity::ApplyNetCommand); outside a network
  // game it applies at once, as ChangeEntityString (Entity::ApplyNetName) and ChangeEntityData
  // (Entity::ApplyNetData) do. In a network game they only send (message 15): the caller has
  // made the change on its own machine.
  void ChangeEntityParam(uint32_t id, int parameter, int value);
  // A value of an entity for every machine (Entity::ApplyNetValue; kind 27 the experience as a
  // float bit pattern); outside a network game it applies at once.
  void SetEntityIntParam(Entity* entity, int kind, int value);
  void ChangeEntityData(uint32_t id, int parameter, const void* data, int length);

  // A service of a unit for the peers: kind 11 repair, 12 recharge, 13 upgrade, 14 complete
  // service; the record carries the amount the steering machine applied. Nothing outside a
  // network game, where the service has run already.
  void SendServiceOrder(uint32_t unitId, uint32_t targetId, int amount, int kind);
  struct ServiceOrderRecord {
    uint32_t unit, target;
    int amount, kind;
  };
  // Tests: every service order sent is appended here while it is set.
  std::vector<ServiceOrderRecord>* recordServiceOrders = nullptr;

  // Sends a text parameter of an entity (kind 0: its name) to the peers.
  void ChangeEntityString(uint32_t id, int kind, const char* text);
  // Creation, destruction and their statistics.
  // The new entity, placed and standing in the world; null when it cannot be made, and on a
  // client of a running network game, which asks the server and makes it when the record comes.
  Entity* CreateEntity(const EntityCreateParams& record);
  // The player's next entity id (the owner in the top 4 bits).
  static uint32_t NewEntityId(int player);
  // Kills the entity at once, without a dying phase; in a network game the peers do the same
  // (message 21).
  void DestroyEntity(uint32_t id);
  void DestroyEntityLocal(uint32_t id);
  // Counts a unit (by its unit type) or a building as created (kind 1) or destroyed (kind 0) for
  // its owner; tube centres and entities without a player id are not counted.
  void CountEntityStatistic(Entity* entity, int kind);
  // Server: an entity that a client steers died and may leave a wreck, which that client will ask
  // for. Every death by damage passes here.
  void ExpectWreck(const Entity* entity);
  void ClearExpectedWrecks() {
    expectedWrecks_.clear();
    waitingWrecks_.clear();
    dueWrecks_.clear();
  }
  // Server: makes the wrecks whose requests came before their entity's death here and that death
  // has come since; refuses those that waited too long. Each frame, before its messages.
  void MakeDueWrecks();
  // Stores a player's six statistic values (economy order), truncated, in the resource counters of
  // its statistics record (StatisticsCounterOf); the peers get them every 10 seconds.
  void SetPlayerStatistics(int player, const float values[6]);
  // KVMSG_PlayerStatistics for the own player and, on the server, the computer players.
  void SendStatistics();
  // Once per pump of a running mission: the statistics every 10 seconds and the defeats due.
  void PeriodicUpdate();
  // Tests: every creation record is appended here while it is set.
  std::vector<EntityCreateParams>* recordCreations = nullptr;

  // The tube messages of the tubes net, batched per call of the net: parameter changes of tube
  // centres wait for SetLastCHParamFlag, creations for SetLastTubeSegmentFlag.
  struct TubeParamChange {
    uint32_t id;
    int parameter;
    uint32_t value;
    int player;
  };
  // Applied at once outside a network game; queued for the player's batch (-1 the own) in one.
  void ChangeTubeParamsDWORD(uint32_t id, int parameter, uint32_t value, int player);
  // Sends the queued tube-centre creations (server) or the tube request (client, which then waits
  // with tube_request_pending set); player -1 is the own.
  void SetLastTubeSegmentFlag(int player);
  // Sends the player's queued parameter changes (-1 the own).
  void SetLastCHParamFlag(int player);
  // A tube centre asked for in a running network game waits for the player's batch.
  void QueueTubeCenter(const EntityCreateParams& record);
  // A tube centre of a batch: record.id 0 takes the player's next id (and stores it), else the
  // server's id is taken as it is. Null when it could not be made.
  struct TubeRecord {
    int x, y, height;
    uint32_t word;
    int link;
    uint32_t id;
  };
  Entity* CreateTubeCenter(TubeRecord& record, int player);
  static constexpr int kPlayerRecords = 13;
  // A client's tube request waits for the server; never set in single play.
  bool tube_request_pending = false;
  int queued_tube_creations = 0;
  std::vector<TubeRecord> tubeQueues[kPlayerRecords];
  std::vector<TubeRecord> incomingTubes[kPlayerRecords];
  std::vector<TubeParamChange> queuedParams[kPlayerRecords];
  std::vector<TubeParamChange> incomingParams[kPlayerRecords];
  // Tests: every batch sent is appended here while it is set.
  struct TubeBatch {
    int player;
    int creations;                        // -1: a parameter batch
    std::vector<TubeParamChange> params;  // a parameter batch's changes
  };
  std::vector<TubeBatch>* recordTubeBatches = nullptr;
  // The class names of scrap objects by variant 1-18 ("scrap1_1" .. "bscrap3_3"; empty outside),
  // and back (255 for a name that is none of them).
  static std::string ScrapNameOfVariant(int variant);
  static int ScrapVariantOfName(const char* name);

  // Opens a network session: a and b go to CNetDriver::Create (reset only, server). Non-zero when
  // a transport was made; lobbySession marks the session as started by the lobby plug-in.
  int OpenSession(int a, int b, int lobbySession);
  // The lobby link of this session: tests give a server one of its own; null: the program's.
  LobbyLink* lobbyLink = nullptr;
  LobbyLink& Lobby() const;
  // One step of a lobby-launched session's connection: the host listens and opens the room, a
  // client (after finding a resumed game's host by probes) connects. False when it gave up.
  bool LobbyConnectStep();
  // A probe was answered (CB_Dummy): the resumed game's host is there (host byte order).
  void OnServerAddress(uint32_t address);

  // The entity's loss defeats its owner (a deleted economy headquarters).
  void OnPlayerLost(Entity* e);
  // Network game in combat mode 2: the owner is defeated when none of its units or buildings remains.
  void CheckPlayerEliminated(Entity* e);
  // The player's defeat at the next pump.
  void SchedulePlayerDefeat(int player);
  // Ends the session when no player of the other alliance is left.
  bool CheckAllianceEmpty();
  // The session's member list of an alliance.
  std::vector<int> AllianceMembers(int alliance);
  // 1 while a network session runs; other subsystems read it.
  uint8_t NetworkGameActive = 0;
  int combatMode = 0;        // the lobby's combat mode; 2: energy refilled at turn start
  int lobbyTurnMinutes = 0;  // the lobby's turn time in minutes, -1 or 0 none

  // kind 1: the current turn ends now (its time ran out, or a break); kind 0: player (-1 the own)
  // finished its turn. In a network game the server decides, a client asks it.
  void EndTurn(int kind, int player);
  // The turn of the other alliance than the one that ended.
  int StartNewTurn(int alliance, int flag);
  // Server: the alliance's turn is over for everybody (KVMSG_EndTurn to all), the next one starts.
  void EndTurnForAll(int alliance);
  // Server: an alliance with nobody left in the turns hands the turn straight back.
  void BreakEmptyTurn();
  // Tests: runs at the end of every turn start with the alliance that got the turn.
  std::function<void(int alliance)> onTurnStart;
  // Server: when every player of the current alliance has ended, the next alliance starts.
  bool CheckTurnComplete();
  // Server: the two alliances' lists of the connected and computer players.
  void BuildTurnManager();
  std::unique_ptr<TurnManager> turnManager;
  // An end of turn that came while the turn manager was missing (a reconnection): performed once
  // it is built again.
  int endTurnPending = 0;
  int endTurnPendingKind = 0;
  int endTurnPendingPlayer = -1;
  // The network save's phase (0 none) and an end of turn kept until the save ends.
  int savePhase = 0;
  int saveEndTurnPending = 0;
  // Single play, at mission start: how many players outside the human's alliance end turns.
  void CountSinglePlayTurnEnders();
  int singlePlayTurnEndTarget = 0;
  int singlePlayTurnEnds = 0;
  // The turn timer's expiry callback; data is the server.
  static void OnTurnTimeExpired(GuiTurnTimer* timer, void* data);

  bool IsLobbySession() const { return lobbySession_; }
  bool IsNetworkClient() const { return NetworkGameActive && !IsServer(); }

  // Chat and voice routing (GameServerChat.cpp).
  // One chat text to a game id (or 1000): type 18, a zero byte, the length as u16, the text
  // without its terminator. -1 (and a log line) while no session connection is open.
  int SendChatText(const char* text, int destination);
  // A received chat text, to the chat bar with its sender.
  void ShowChatText(const char* text, int sender);
  // The voice state (0 off, 2 on) or the route mask of player (-1 the own game id), sent to all
  // as 31, 0, player, voice state, route mask. 0 at once outside a network game.
  int SendVoiceTarget(int state, int player);
  int SendVoiceChannel(int mask, int player);
  // The in-game key: shows the voice chat bar of a running network mission whose voice chat
  // started, when neither it nor the chat bar is up.
  void ShowVoiceChatBar();
  uint8_t hasVoice[8] = {};
  int voiceState[8] = {};
  uint8_t voiceMask[8] = {};
  int ownVoiceState = 0;
  uint8_t ownVoiceMask = 0;
  uint8_t voiceInputAvailable = 0;  // the microphone input opened
  int voiceOff = 1;                 // 1: no voice chat in this session
  struct NetMessage {
    int destination;  // a game id, 1000 or 200
    std::vector<uint8_t> bytes;
    int safeId = -1;  // the SafeID it was given to carry, -1 a new one
  };
  // Tests: every message sent is appended here while it is set (in single play the sends that a
  // network game would make).
  std::vector<NetMessage>* recordMessages = nullptr;

  // The program-wide start record the game room fills: per slot a network id or computer code
  // (255 empty, above 99 a computer), an alliance and a player id (the slot's island); the own
  // slot (-1 none) and the room's have-logo flags by slot.
  struct RoomSlot {
    uint8_t netId = 255;
    uint8_t alliance = 0;
    uint8_t playerId = 0;
  };
  struct RoomStart {
    RoomSlot slots[kGameIds];
    int ownSlot = -1;
    uint8_t haveLogo[kGameIds] = {};
    std::string names[kGameIds];  // the players' names in the room
  };
  RoomStart roomStart;
  uint8_t logoFlags[kGameIds] = {};  // by player after ApplyRoomSlots
  // The first connection of a session: the room's slots become the session's players, and each
  // player's network id plays the player of its island. False (logged, nothing changed) for a
  // start record that cannot be played; an empty record keeps the driver's numbering.
  bool ApplyRoomSlots();
  // Why the start record cannot be played, or empty; islands: how many players the map has.
  static std::string RoomStartFault(const RoomStart& room, int islands);
  // Tests: runs in place of the loading screen while a loading barrier waits.
  std::function<void()> onLoadingWait;
  // ---- Session state ----
  int SessionPhase = 0;  // 1 connection interrupted, 2 running, 3 mission loading
  uint8_t missionRunning = 0;
  // From the room's start to the mission's load: the join handshake, where a lost peer ends the start.
  bool startHandshake = false;
  uint8_t ownTurnEnded = 0;
  int ownAlliance = 0;
  uint8_t notDispatching = 1;  // 0 while a received message is dispatched
  uint8_t syncReached = 0;
  int syncExpected = 0;
  int syncCounter = 0;
  int loadingBarrier = 0;  // the mission start waits at: 1 missions loaded, 2 AIs set up; 0 none
  uint32_t syncFrom = 0;   // who has reported at that barrier, by player bit
  int loadingDoneSent = 0;
  uint8_t directTubes = 0;  // tubes are made at once while a network mission loads
  uint32_t missionStartTick = 0;
  int eaiInitDoneSent = 0;
  uint8_t breakTurnRequested = 0;  // a client asked to end the turn while the server was away
  // The SafeIDs of the last ends of turn a client took. A new server sends the old one's last ends
  // again; one taken here may have left the received ring by then, and taken twice it would end
  // the turn after it.
  int64_t takenEndSafeIds[4] = {-1, -1, -1, -1};
  uint8_t takenEndCursor = 0;
  struct SessionPlayer {
    uint8_t alliance = 255;  // 255 none
    uint8_t present = 0;
    uint8_t lost = 0;
  };
  SessionPlayer sessionPlayers[8];
  // The server's copies of the players' KVMSG_PlayerInfo (more than two players); empty none.
  std::vector<uint8_t> playerInfoCopies[8];
  int computerPlayers[7];  // -1 ended
  uint8_t droppedDuringLoading[8] = {};
  uint32_t defeatTime[8];  // 0xFFFFFFFF none
  int lostAnnounced[8] = {};
  uint8_t ownDefeated = 0;
  int lobbyConnect = 0;  // a lobby connection is being made
  int attackRejected = 0;
  int savePlayerCount = 0;  // the players a network save is written for
  // Server: the SafeIDs of this machine's requests to the old server that never came back in a
  // broadcast (-1 ended); ProcessMessagesForServer carries them out after all.
  int lostSafeIds[1000];
  // The SafeID of the request being dispatched (server, request types only), -1 none: the
  // broadcast it causes carries it, so a repeated request is known as handled.
  int requestSafeId = -1;
  // A message to destination that carries the dispatched request's SafeID, at most once per
  // destination; otherwise, and outside a request, an ordinary send.
  int SendForRequest(const uint8_t* message, int length, int destination);
  static constexpr size_t kOwnRequests = 1000;
  static constexpr uint32_t kOwnRequestLife = 120000;  // ms
  // The own requests still waiting for the server's answer.
  size_t OwnRequestCount() const { return ownRequests_.size(); }
  void ForgetOwnRequests() {
    ownRequests_.clear();
    lostRequests_.clear();
    lostMoveUnits_.clear();
  }
  // After a server change: the own requests the old server took with it. The new server lists
  // them for ProcessMessagesForServer; a client sends them again with their SafeIDs.
  void FindLostRequests();
  char scenarioName[260] = {};
  char missionName[260] = {};
  SimpleLogFile logFile;

  // ---- Session statistics and player values ----
  // Network game: players 0-7 present and not lost. Otherwise every player record whose control
  // type is not passive, over all 13 (the neutral and marker players included).
  std::vector<int> ListActivePlayers();
  // Network game: players 0-7 present; otherwise ListActivePlayers.
  std::vector<int> ListSessionPlayers();

  // ---- Network saves (GameServerNetSave.cpp) ----
  // Every machine writes "save\network\<mission>" at the same moment, when no move waits for its
  // ends and no bullet flies. The server leads: a client asks it, then follows its messages.
  void RequestNetSave();
  // Server: KVMSG_SaveBegin to all; every machine stops in game state 13 and keeps its turn time.
  void BeginNetSave();
  // The save into save\work (with "net_save"); the server counts itself, a client sends its checksum.
  void SaveNetGame();
  // Server: every checksum is in, KVMSG_SaveDone to all, play goes on.
  void EndNetSave();
  // The save's folder from save\work, "net_save" completed (server) and "control". 0, or negative.
  int WriteControlFile();
  // The in-game key, or a client's KVMSG_SaveCancel at the server.
  void CancelNetSave();
  // The save ends unsaved on this machine (a server tells every client): the box says so.
  void CloseNetSaveDialog();
  // The folder of the session's network save, "save\network\<mission>"; empty when the mission
  // name is no plain name.
  std::string NetSaveDir() const;
  uint8_t saveInProgress = 0;
  uint32_t saveStartTick = 0;  // the save's start, for the wait for acknowledgements
  uint32_t saveNowTick = 0;    // the server's start of writing, for the wait for checksums
  int saveChecksumCount = 0;
  uint32_t saveChecksumFrom = 0;  // the players whose checksum is in, by bit
  int32_t clientChecksums[8] = {};
  // The end of turn asked for while the save ran, performed when it ends.
  int saveEndTurnKind = 1, saveEndTurnPlayer = -1;
  // A server that has not got every checksum within this time (ms) cancels the save; so does a
  // client whose request the server never answers.
  static constexpr uint32_t kSaveTimeout = 120000;
  static constexpr uint32_t kSaveAckWait = 10000;
  // The start check of PeriodicUpdate: a client's timeout, the server's start and its timeout.
  void NetSaveStep();
  // Tests: an injected failure of this machine's save.
  std::function<bool()> failNetSave;
  // A computer player of the network game (in the session's computer player list).
  bool IsComputerPlayer(int player) const;
  // On the server: a player that is not a computer player.
  bool IsRemoteHuman(int player) const;
  // Single play: a player record that is not passive. Network: the own player, or on the server
  // a computer player.
  bool IsLocallyControlled(int player) const;
  // A change of an entity is taken from the machine that steers it (its owner's; the server's
  // for the computer players and for what no player steers) or from the server, which decides
  // for every entity (experience, rockets).
  bool MayChange(const Entity* e, int sender) const;
  // A message about a player is taken from that player's own machine, or from the server for a
  // computer player.
  bool ActsFor(int player, int sender) const;
  // A player's statistics record (80 bytes): resources in the order iron, steel, high steel,
  // aldinium, energy, water, then the units created and destroyed by unit type, then buildings.
  struct PlayerStatistics {
    int32_t resources[6] = {};
    int32_t created[6] = {};
    int32_t destroyed[6] = {};
    int32_t buildingsCreated = 0;
    int32_t buildingsDestroyed = 0;
  };
  static constexpr int kStatisticsSlots = 8;
  // Null for a slot that is not present (network) or whose record is passive (single play).
  const PlayerStatistics* GetPlayerStatistics(int id);
  PlayerStatistics playerStatistics[kStatisticsSlots];
  // At a mission's start, before it loads: every count and mine record at zero.
  void StartStatistics();
  // Once the mission is loaded and its places' controls set: which places play it (network: the
  // session's players and computer players; single play: the records that are not passive).
  void SetStatisticsPlaces(bool network);
  // The mines of each peer's statistics message: id (-1 free), iron and aldinium left.
  struct MineRecord {
    uint32_t id = 0xFFFFFFFFu;
    float iron = 0.0f, aldinium = 0.0f;
  };
  MineRecord mineRecords[kGameIds][kMaxMineRecords];
  static constexpr uint32_t kStatisticsPeriod = 10000;  // ms
  uint32_t lastStatisticsTime = 0;
  bool networkStatistics_ = false;
  bool statisticsPlaces_[kStatisticsSlots] = {};
  bool statisticsClockStarted = false;
  // A small per-player value (kind 0: unit speed 0-3): applied at once in single play, sent to
  // every peer (message 22, command 2) in a network game.
  void SetPlayerValue(int player, int kind, int value);
  // A player's tubes changed: re-made at once in single play, sent (message 22, command 4) in a
  // network game.
  void RebuildPlayerTubes(int player, const void* data, int length);
  struct PlayerValueRecord {
    int player, kind, value;
  };
  // Tests: every player value sent is appended here while it is set.
  std::vector<PlayerValueRecord>* recordPlayerValues = nullptr;

 private:
  // The receivers by message type (GameServerReceivers.cpp); 1 ends the pump.
  int OnPlayerInfo(const uint8_t* m, int length, int sender);
  int OnChangeEntParam(const uint8_t* m, int length, int sender);
  int OnChatText(const uint8_t* m, int length, int sender);
  int OnDestroyEntity(const uint8_t* m, int length, int sender);
  int OnPlayerCommand(const uint8_t* m, int length, int sender);
  int OnVoiceRoute(const uint8_t* m, int length, int sender);
  int OnUnknownMessage(const uint8_t* m, int length, int sender);
  int OnMove(const uint8_t* m, int length, int sender);
  int OnCreateEntity(const uint8_t* m, int length, int sender);
  int OnServiceOrder(const uint8_t* m, int length, int sender);
  int OnCreateEntityRequest(const uint8_t* m, int length, int sender);
  int OnTubeRequest(const uint8_t* m, int length, int sender);
  int OnCreateNewTube(const uint8_t* m, int length, int sender);
  int OnParamList(const uint8_t* m, int length, int sender);
  int OnSendEntOut(const uint8_t* m, int length, int sender);
  int OnGoInside(const uint8_t* m, int length, int sender);
  int OnChangeCarrier(const uint8_t* m, int length, int sender);
  // -1 names this machine's own player.
  int OwnOrGiven(int player) const { return player == -1 ? GetID() : player; }
  // Creates and sends (server) or asks for (client) the player's queued tube centres.
  void SendTubeBatch(int player);
  // This machine asks for the player's tube centres and sends its tubes' changes: its own player,
  // and on the server the computer players.
  bool SteersTubesOf(int player) const;
  // A human player's building must fit its place on the server.
  bool FitsPlace(const EntityCreateParams& record, const UnitTemplate* t);
  // The creation on this machine, with the id (kNoEntityId: the owner's next).
  Entity* CreateHere(const EntityCreateParams& record, uint32_t id);
  int OnAttack(const uint8_t* m, int length, int sender);
  int OnMoveRejected(const uint8_t* m, int length, int sender);
  int OnModifiedPath(const uint8_t* m, int length, int sender);
  int OnEndMove(const uint8_t* m, int length, int sender);
  int OnAttackRequest(const uint8_t* m, int length, int sender);
  int OnRejectAttack(const uint8_t* m, int length, int sender);
  int OnSaveMessage(const uint8_t* m, int length, int sender);
  // A request about a unit is carried out only for its owner (a computer player's only from
  // the server itself).
  bool MaySteer(const Entity* unit, int sender);
  // False when the move cannot run on this machine (no unit, or a path the unit refuses).
  bool StartMoveHere(Entity* unit, UnitPath* path, int enterId);
  void MoveFailed(int owner);
  // The server answered the move request of the unit: it no longer waits.
  void RequestAnswered(uint32_t unit);
  uint32_t TraceTick() const;
  void OnConnected();
  void FinishLoadingWait();
  void ResendOwnChanges();
  void CloseRoom(int messageBox);

  // The session's stand-ins (GameServerStandIns.cpp).
  void FreeClientRequests();
  void FreePendingRequests();
  void AllocMovingUnitLists();
  void OnPlayerDropped(int slot, int flag);
  void OnConnectionLost(const char* name, int player);
  int OnMissionName(const uint8_t* m, int length, int sender);
  int OnLoadMission(const uint8_t* m, int length, int sender);
  int OnLoadingDone(const uint8_t* m, int length, int sender);
  int OnStartMission(const uint8_t* m, int length, int sender);
  int OnEAIInitDone(const uint8_t* m, int length, int sender);
  int OnShowMission(const uint8_t* m, int length, int sender);
  int OnChangeWeather(const uint8_t* m, int length, int sender);
  int OnEndTurn(const uint8_t* m, int length, int sender);
  int OnPlayerStatistics(const uint8_t* m, int length, int sender);
  int StartNetworkMission(const char* saveDir);
  void WaitForSynchronisation();
  void DefeatOwner(int owner);
  void RunVoiceChat();
  void OpenVoiceChannels();
  bool VoiceChatInitialised() const;
  bool GameRoomExists() const;
  void RunGameRoom();
  int GameRoomMessage(const uint8_t* message, int length, int sender);
  // The pump's room checks: leave or kicked (true: the pump ends), or the start.
  bool CheckGameRoom();
  void LeaveFromRoom(bool wasKicked);
  bool LobbyLinkActive() const;
  void PollLobbyLink();
  // The lobby branch of OpenSession: 0 no transport, 1 made, 2 a resumed save refused (shown).
  int OpenLobbySession();
  void RefuseLobbyResume(int messageBox);
  // The pump's handling of a session event while a lobby connection is made: -1 to go on.
  int LobbyConnectEvent(int event);
  void EndLobbyConnection(int messageBox);
  void EndOwnTurnOnServer();

  struct Held {
    bool held = false;
    std::vector<uint8_t> bytes;
    int sender = -1;
    int safeId = -1;
  };
  uint32_t requestSentTo_ = 0;  // destinations that got the request's SafeID, by bit (31: all)
  int receivedSafeId_ = -1;     // of the last message ReceiveMessage returned
  void AnswerCame(int safeId);
  std::vector<uint32_t> lostMoveUnits_;
  // This machine's requests to the server whose SafeID has not come back yet, with their bytes
  // (SafeID included): the sent ring forgets them long before a lost server is noticed.
  struct OwnRequest {
    int safeId;
    int server;
    uint32_t tick;
    std::vector<uint8_t> bytes;
  };
  std::vector<OwnRequest> ownRequests_;
  // Deaths on the server of entities a client steers: that client asks for the wreck, once each
  // (the game makes scrap nowhere else).
  struct ExpectedWreck {
    uint32_t id;
    int owner;
    int x, y;
    bool building;
    uint32_t tick;
  };
  std::deque<ExpectedWreck> expectedWrecks_;
  // A wreck request that came before the death here (the asker's machine ran the fatal shot
  // first), kept as received until that death comes.
  struct WaitingWreck {
    EntityCreateParams params;
    std::vector<uint8_t> bytes;
    int sender;
    int safeId;
    uint32_t tick;
  };
  std::deque<WaitingWreck> waitingWrecks_;
  std::vector<WaitingWreck> dueWrecks_;
  bool dueWreck_ = false;  // the request dispatched now answers a death already
  // Whether a wreck request fits the death: the asker's own entity, of its kind, where it died.
  static bool WreckFits(const EntityCreateParams& r, int sender, const ExpectedWreck& death);
  // Whether a client's wreck request answers a death of its own entity there; takes it.
  bool TakeExpectedWreck(const EntityCreateParams& r, int sender);
  void DropStaleWrecks(uint32_t now);
  std::vector<std::vector<uint8_t>> lostRequests_;  // the server's own, for ProcessMessagesForServer
  int saveWaitState_ = -1;  // what the save's start waits for, as last logged  // units of the own move requests lost with the old server
  Held held_;
  struct LocalConnectionBuffer {
    static constexpr int kSlots = 4;
    static constexpr int kSlotBytes = 1290;
    int sender = -1;  // -1: off
    struct Slot {
      uint8_t bytes[kSlotBytes];
      uint8_t full = 0;
      uint16_t length = 0;
      int32_t sender = -1;
    };
    std::unique_ptr<Slot[]> slots;
    int next = 0;
    bool empty = true;
  };
  LocalConnectionBuffer localConnection_;

  static constexpr int kIdBuckets = 13 * 256;
  struct IdEntry {
    uint32_t id;
    Entity* entity;
  };
  std::vector<IdEntry> idBuckets_[kIdBuckets];
  int PumpOnce();
  std::atomic<bool> pumping_{false};
  bool inPump_ = false;
  bool polling_ = false;
  bool lobbySession_ = false;
  bool startingMission_ = false;
  // The save's folder is being copied: the copy pumps only to keep the connection.
  bool copyingSaveFolder_ = false;
};

GameServer& theGameServer();

// A name that may stand for a folder under the game's: not empty, no separators, no "..", no drive
// prefix, no control characters.
bool IsPlainFileName(const char* name, size_t length);

// The server's statistics record counts the resources iron, steel, high steel, aldinium, energy,
// water: the counter of a resource of the economy's order (PlayerResource), -1 outside it.
int StatisticsCounterOf(int resource);

// The game room's player-change handler as the session transport's player callback.
void InstallPlayerChangeHandler();
// A modal multiplayer message box by number.
void ShowNetMessageBox(int index);
