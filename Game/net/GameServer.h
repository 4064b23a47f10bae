#pragma once
// The game message layer: the network pump, mission start on all peers, entity lookup by id and
// the order entry points.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Entity;
struct GroupFireQueue;
struct UnitPath;

// What CreateEntity makes, in the order of the creation message.
struct EntityCreateParams {
  std::string class_name;       // the template; the message carries its type id
  int x = 0, y = 0;             // world position
  int height = -1;              // -1: on the ground
  int construction_state = -1;  // -1: complete
  uint8_t direction = 0;        // facing 0..7; bit 1 is also the rotation flag of a placed footprint
  int carrier_id = -1;          // the entity to enter after creation, -1 none
  uint16_t tube_connection = 0;  // tube centres: their connection word
  int tube_link = -1;            // tube centres: the net code
  uint8_t creator_count = 0;     // creator units the economy HQ sends to a placed building
  uint16_t carried_building_type = 0;  // the type id a Klaywor carries
  int owner = 0;
  int upgrade_level = 0;  // the extra value kept in the entity's properties
  uint8_t scrap_variant = 255;  // 255: from the class name
  uint32_t entity_id = 0;
  int scrap_resources[4] = {};  // water, energy, steel, high steel
  uint16_t inside_type = 79;
  uint8_t last_byte = 255;
};

class GuiTurnTimer;

class GameServer {
 public:
  // The network pump; the pumping flag is set while it runs (the voice chat stays out meanwhile).
  void PumpNetwork();
  // STUB: the session writes its network control file into a network save's directory; until
  // sessions exist nothing is written. 0, or a negative code when the file cannot be written.
  int WriteNetSave(const char* dir);
  bool IsPumping() const { return pumping_; }
  // One poll of the session transport from inside a long search, with the pumping flag set. What
  // arrives must only be queued: game code run from here would meet the path search's grid marks,
  // or the tube searches' windows and placement classes (a tube search started meanwhile refuses).
  void PollTransport();
  // Tests: runs inside PollTransport in place of the transport's poll.
  std::function<void()> onPoll;
  // Loads and starts a mission: single play with the names given (saveDir: a saved game's folder,
  // or null). 0 once the mission runs.
  int StartMission(const char* scenario, const char* mission, const char* saveDir);
  // Ends the network session (nothing outside one).
  void EndSession();
  // After the trees are built: a network game's technology level list, or the mission's limit
  // files in single play.
  void ApplyTechnologyLists();
  // STUB: the network game's technology level (1 or 2 apply a list), set by the session setup.
  int techLevel = 0;
  // Draws the weather keys for every machine; mode 0 at mission start.
  void DistributeWeather(int mode);
  // The living entity with that id; null for -1, 0 or an unknown id.
  Entity* FindEntityById(uint32_t id);
  // The id registry: 13 x 256 buckets by owner and low byte, newest entry first. Ids above
  // 0xCFFFFFFF (no player) are not entered; Unregister drops the newest entry of the id.
  void RegisterEntityId(uint32_t id, Entity* e);
  void UnregisterEntityId(uint32_t id);
  void ClearEntityIds();
  // Drops every entry that holds the entity, whatever its id (an entity being freed).
  void ForgetEntity(const Entity* e);
  int RegisteredEntityCount() const;
  // Draws weather keys up to the table's capacity, each starting where the one before ends.
  void FillWeatherRecords();
  // Once per weather frame: moves the weather keys on when the current key's time is up.
  void WeatherStep();
  // A shot of attacker at target, or its explosion without a target; queue is the group fire the
  // bullet carries on (null none). Nothing is fired when the attacker cannot pay.
  void OrderAttack(Entity* attacker, Entity* target, GroupFireQueue* queue);
  // A move along the path, which this takes over and frees; enterId is the carrier to enter at its
  // end, -1 none. A null path orders nothing.
  void OrderMove(Entity* unit, UnitPath* path, int enterId);
  // A unit's move has ended on the machine of player.
  void EndMove(uint32_t unitId, int player);
  // Entering a carrier and unloading for every machine; outside a network game the entity
  // operations at once (checkSpace: Entity::GoInside's check of the carrier's room).
  bool GoInside(Entity* unit, uint32_t carrierId, int checkSpace);
  int SendEntityOut(Entity* carrier, uint32_t unitId);
  // STUB: the game message layer sends a carrier change to every machine (a client asks the
  // server); until it exists single play moves the unit at once and a network game moves nothing.
  // The unit leaves oldCarrier (null: it stands in the world) for newCarrier; true when it moved.
  bool ChangeCarrier(Entity* unit, Entity* newCarrier, Entity* oldCarrier);
  // A parameter change of an entity for every machine (Entity::ApplyNetCommand); outside a network
  // game it applies at once, as ChangeEntityString (Entity::ApplyNetName) does.
  void ChangeEntityParam(uint32_t id, int parameter, int value);
  // A value of an entity for every machine (Entity::ApplyNetValue; kind 27 the experience as a
  // float bit pattern); outside a network game it applies at once.
  void SetEntityIntParam(Entity* entity, int kind, int value);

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
  // The new entity, placed and standing in the world; null when it cannot be made.
  Entity* CreateEntity(const EntityCreateParams& record);
  // Kills the entity at once, without a dying phase.
  void DestroyEntity(uint32_t id);
  // Counts a unit or building as created (kind 1) or destroyed (kind 0) for its owner.
  void CountEntityStatistic(Entity* entity, int kind);
  struct EntityCounts {
    int units = 0, buildings = 0;
  };
  EntityCounts created[13], destroyed[13];
  // Stores a player's six statistic values (economy order), truncated, in the resource counters of
  // the server's statistics table (StatisticsCounterOf).
  // STUB: the session driver keeps the peers' tables in step; single play only stores them.
  void SetPlayerStatistics(int player, const float values[6]);
  int resourceStatistics[13][6] = {};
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
  void ChangeTubeParamsDWORD(uint32_t id, int parameter, uint32_t value, int player);
  // Sends the queued tube-centre creations (server) or the tube request (client, which then waits
  // with tube_request_pending set).
  void SetLastTubeSegmentFlag(int player);
  // Sends the queued parameter changes.
  void SetLastCHParamFlag(int player);
  // A client's tube request waits for the server; never set in single play.
  bool tube_request_pending = false;
  std::vector<TubeParamChange> queued_tube_params;
  int queued_tube_creations = 0;
  // Tests: every batch sent is appended here while it is set.
  struct TubeBatch {
    int player;
    int creations;                        // -1: a parameter batch
    std::vector<TubeParamChange> params;  // a parameter batch's changes
  };
  std::vector<TubeBatch>* recordTubeBatches = nullptr;

  // 0 on failure; lobbySession marks the session as started by the lobby plug-in.
  int OpenSession(int a, int b, int lobbySession);

  // Marks the entity's owner lost; called for a deleted economy headquarters.
  void OnPlayerLost(Entity* e);
  // Marks the entity's owner lost when none of its units or buildings remains.
  void CheckPlayerEliminated(Entity* e);
  // The session's member list of an alliance.
  std::vector<int> AllianceMembers(int alliance);
  // 1 while a network session runs; other subsystems read it.
  uint8_t NetworkGameActive = 0;
  // Set by the sound library when the microphone input could be opened.
  uint8_t voiceInputAvailable = 0;
  int combatMode = 0;        // the lobby's combat mode; 2: energy refilled at turn start
  int lobbyTurnMinutes = 0;  // the lobby's turn time, 0 none

  // STUB: ends the local alliance's turn (flag 1: the turn time ran out); the session driver's turn
  // change replaces it.
  void EndTurn(int flag, int player);
  // The turn timer's expiry callback; data is the server.
  static void OnTurnTimerExpired(GuiTurnTimer* timer, void* data);

  bool IsLobbySession() const { return lobbySession_; }
  // STUB: the session driver's server flag; until the network session exists a session is a
  // client's unless a test says otherwise.
  bool IsServer() const { return isServer_; }
  bool IsNetworkClient() const { return NetworkGameActive && !isServer_; }
  // Tests.
  void SetServer(bool on) { isServer_ = on; }

  // Chat and voice routing (GameServerChat.cpp).
  // STUB: the session driver sends these messages to the peers; until it exists they are only
  // recorded (recordMessages) and the voice states kept here.
  // One chat text to a game id: type 18, a zero byte, the length as u16, the text without its
  // terminator. -1 (and a log line) while no session connection is open.
  int SendChatText(const char* text, int destination);
  // The voice state (0 off, 2 on) or the route mask of player (-1 the own game id), sent to all
  // as 31, 0, player, voice state, route mask. 0 at once outside a network game.
  int SendVoiceTarget(int state, int player);
  int SendVoiceChannel(int mask, int player);
  int voiceState[8] = {};
  uint8_t voiceMask[8] = {};
  int ownVoiceState = 0;
  uint8_t ownVoiceMask = 0;
  struct NetMessage {
    int destination;  // a game id, or -1 for all
    std::vector<uint8_t> bytes;
  };
  // Tests: every message sent is appended here while it is set.
  std::vector<NetMessage>* recordMessages = nullptr;

  // ---- Session statistics and player values ----
  // STUB: the session driver's list of the players still in the game; until sessions exist every
  // player record that is not passive and not lost.
  std::vector<int> ListActivePlayers();
  // STUB: the session's player table knows which of its players the computer plays; until
  // sessions exist none is.
  bool IsComputerPlayer(int player) const;
  // A player's statistics record: resources in the order iron, steel, high steel, aldinium,
  // energy, water, then the units created and destroyed by unit type.
  struct PlayerStatistics {
    int resources[6] = {};
    int created[6] = {};
    int destroyed[6] = {};
  };
  // STUB: the session driver keeps a record per game id 0-6 in step with the peers; until then a
  // listed player's record carries its resource counters and the counts the tests put there.
  // Null for an id without a record.
  const PlayerStatistics* GetPlayerStatistics(int id);
  PlayerStatistics playerStatistics[7];
  // STUB: the session driver sends a small per-player value (kind 0: unit speed 0-3) to every peer;
  // until then single play and a network game alike apply it at once.
  void SetPlayerValue(int player, int kind, int value);
  struct PlayerValueRecord {
    int player, kind, value;
  };
  // Tests: every player value sent is appended here while it is set.
  std::vector<PlayerValueRecord>* recordPlayerValues = nullptr;

 private:
  static constexpr int kIdBuckets = 13 * 256;
  struct IdEntry {
    uint32_t id;
    Entity* entity;
  };
  std::vector<IdEntry> idBuckets_[kIdBuckets];
  // Read by the sound timer's thread.
  std::atomic<bool> pumping_{false};
  bool isServer_ = false;
  bool lobbySession_ = false;
};

GameServer& theGameServer();

// STUB: the session driver of the multiplayer subsystem replaces this; outside a network session
// there is no game id. Until it exists its player table is filled by hand (tests play peers so).
class CNetDriver {
 public:
  static constexpr int kGameIds = 8;
  // The own game id, -1 outside a network session.
  static int GetID() { return ownId; }
  // The session's connected players, at least the local one.
  static int GetPlayerCount();
  // The name of a connected game id (-1 the own); null when it is not connected.
  static const char* GetPlayerName(int id);
  // False outside a network session.
  static bool IsPlayerConnected(int id);

  struct Peer {
    std::string name;
    bool connected = false;
  };
  static int ownId;
  static Peer peers[kGameIds];
  // Back to no session.
  static void Reset();
};

// The server's statistics record counts the resources iron, steel, high steel, aldinium, energy,
// water: the counter of a resource of the economy's order (PlayerResource), -1 outside it.
int StatisticsCounterOf(int resource);

// The game room's player-change handler as the session transport's player callback.
void InstallPlayerChangeHandler();
// A modal multiplayer message box by number.
void ShowNetMessageBox(int index);
