#pragma once
// The session driver between the game message layer and the UDP transport: it owns the transport
// object (server or client), turns game player ids into network slots and back, stamps every game
// message with a SafeID and drops repeated ones, keeps the recent sent and received messages,
// queues received voice packets per sender, maps the transport's events to game events and
// carries out the host change when the server is lost. GameServer is built on one; tests and the
// benchmark make more, each over its own NetSession.
#include <cstdint>
#include <deque>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "net/CNetIPClient.h"
#include "net/CNetIPServer.h"
#include "net/NetMsgStack.h"
#include "net/NetSession.h"

// Update's game events.
enum NetDriverEvent {
  NDRV_NONE = 0,
  NDRV_PLAYER_LEFT = 1,
  NDRV_CONNECTION_LOST = 2,  // server: clients lost (out.lost); client: the server, a new one is sought
  NDRV_REFUSED = 3,
  NDRV_PLAYER_CONNECTED = 4,
  NDRV_CONNECTED = 5,
  NDRV_CONNECT_TIMEOUT = 6,
  NDRV_SERVER_LEFT = 7,
  NDRV_ESTABLISHED = 8,
  NDRV_NEW_SERVER = 100,
  NDRV_LOST_UNESTABLISHED = 102,
};

class CNetDriver {
 public:
  static constexpr int MAXPLAYERS = 7;
  static constexpr int kGameIds = 8;
  static constexpr int kToServer = 200;  // Send: the server player
  static constexpr int kToOthers = kNetEveryone;
  static constexpr int kIndexTable = 1000;
  static constexpr int kMaxVoiceFrame = 54;
  // Voice packets kept per sender at most (about ten seconds of speech).
  static constexpr size_t kVoiceQueueLimit = 512;
  // The receive buffer of Receive: a whole datagram's data.
  static constexpr int kMessageBuffer = kNetMaxData;

  explicit CNetDriver(NetSession& session);
  virtual ~CNetDriver();
  CNetDriver(const CNetDriver&) = delete;
  CNetDriver& operator=(const CNetDriver&) = delete;

  // Sets the side; with the shift flag set forgets the voice counters, the index table and both
  // message rings. resetOnly stops there (0); otherwise the transport is built: 1, or 0 when it
  // cannot be.
  int Create(int resetOnly, int isServer);
  void DestroyTransport();
  // Server: binds the ports and accepts clients. 0 when already listening or binding fails.
  int StartListening();
  void StopListening();
  // Client: asks the server at the address to connect; 0 when connected already or the address
  // is not four dotted numbers 0-255 (anything after them is ignored).
  int ConnectToServer(const char* address);
  int ConnectToIp(uint32_t ip);  // network byte order
  int ConnectToFound(const NetFoundServer& server);
  int ScanForServers();
  const NetFoundServer* NextFoundServer();

  // A game message (its first byte the type) to a game id, kToServer or kToOthers. The transport's
  // result: the bytes sent, -1 when refused.
  int Send(const uint8_t* message, int length, int destination);
  // The next new message in order into buffer (kMessageBuffer bytes) without its SafeID, and its
  // sender's game id: its length, or -1 (none, a repeat, a stranger, or too short to be one).
  int Receive(uint8_t* buffer, int* sender);
  // Steps 3 to 6 of Receive for a message of n bytes (SafeID included) from a net slot.
  int AcceptReceived(const uint8_t* buffer, int n, int slot, int* sender);
  // Server in an established session: to every connected game id but except and itself.
  void SendToOthers(const uint8_t* message, int length, int except);
  // Once per frame: one game event, out.slot as a game id and out.lost as game ids.
  int Update(NetPollOut* out);
  // The long searches' poll: receives, acknowledges and queues; an event it meets waits for the
  // next Update.
  void PollQueued();

  int GetID() const;
  bool IsPlayerConnected(int gameId) const;
  // -1: the own name. Null when the id is unknown or not connected.
  const char* GetPlayerName(int gameId) const;
  void SetPlayerName(const char* name);
  int GetPlayerCount() const;
  void SetPlayerCount(int n);
  int GetConnectedCount() const;
  static std::string AddressToString(uint32_t ip);  // 0: the local address of the game's stack
  std::string LocalAddressText() const;
  int GetNetState() const;
  void SetSessionTag(uint8_t tag);
  void SetTimeout(int ms);
  void SetRefuseConnections(bool on);
  void StartSession(int playerCount);
  void RegisterHostPlayer();
  void SetJoinCredentials(uint32_t a, uint32_t b, uint32_t c);
  void GetJoinCredentials(uint32_t* a, uint32_t* b, uint32_t* c) const;
  int SendDummy(uint32_t ip);
  void DropPlayer(int gameId);
  // Server: 1 while datagrams to the player's connected slot wait for their acknowledgement, 0
  // when none waits, -1 when the slot is not connected (or this is no server).
  int AwaitingAcknowledgement(int gameId) const;
  uint32_t GetTime() const;
  void ResetHeardTimes();
  // Server: the slot (1001 any) has a message; client: a message is waiting.
  bool HasMessage(int slot = kNetAnySender);
  // The sent ring's index of the SafeID (and the entry), -1 when none.
  int FindSentMessage(uint32_t safeId, const NetMsgStack::Entry** entry = nullptr) const;

  // Voice: one frame to a game id (-1 when it has no slot); the transport's callback files the
  // received ones per sender slot in id order.
  int SendVoiceData(const uint8_t* data, int gameId, int length);
  void ReceiveVoiceData(const uint8_t* datagram, int size);
  struct VoicePacket {
    uint32_t id = 0;
    std::vector<uint8_t> data;
  };
  // The queues and the voice chat's state are guarded by this lock; ReceiveVoiceData takes it, the
  // other voice calls expect the caller to hold it.
  std::mutex& VoiceMutex() { return voiceMutex_; }
  size_t VoiceQueued(int slot) const;
  // The length of the sender's oldest queued packet; false when none waits.
  bool VoiceFrontSize(int slot, size_t* size) const;
  // The oldest queued packet of the sender slot; its id becomes the played-up-to id.
  bool TakeVoicePacket(int slot, VoicePacket* out);

  // Server: tells every client it leaves; client: sends its leave notice. The linger loop then
  // runs each frame until the transport is gone.
  void LeaveSession();
  bool IsLeaving() const { return leaving_; }
  void LingerLoop();
  void ShiftGameIds();
  // The room's start: every used game id g becomes playerOf[g], the player it plays in the
  // mission, and the server player's game id becomes serverPlayer. False, and nothing changed,
  // when a used game id has no player (-1, or past 7) or two would share one.
  bool MapGameIds(const int (&playerOf)[kGameIds], int serverPlayer);
  void ResetIdTable();
  // The session tables into the log.
  void print();

  int GameIdOfNet(int slot) const;
  int NetIdOfGame(int gameId) const;

  bool IsListening() const { return isListening_; }
  bool IsConnected() const { return isConnected_; }
  bool IsEstablished() const { return established_; }
  bool IsServer() const { return isServer_ != 0; }
  // Tests: a session side without a transport.
  void SetServer(bool on) { isServer_ = on ? 1 : 0; }
  bool ShiftFlag() const { return shiftGameIds_ != 0; }
  void SetShiftFlag(bool on) { shiftGameIds_ = on ? 1 : 0; }
  bool RoomPhase() const { return session_.roomPhase; }
  int ServerGameId() const { return roster ? roster->serverId : serverGameId_; }
  int PreviousServerGameId() const { return roster ? roster->previousServerId : previousServerGameId_; }
  int SafeIdCounter() const { return safeId_; }
  void ResetSafeID() { safeId_ = -1; }
  void SetPresetSafeID(int id) { presetSafeId_ = id; }
  int PresetSafeID() const { return presetSafeId_; }
  int LastReceivedSafeID() const { return lastReceivedSafeId_; }
  void SetAppendSafeID(bool on) { appendSafeId_ = on ? 1 : 0; }
  bool AppendSafeID() const { return appendSafeId_ != 0; }
  NetMsgStack& SentStack() { return sentStack_; }
  NetMsgStack& RecvStack() { return recvStack_; }
  // The game id of each lost player Update reported last, -1 ended.
  const int* LostPlayers() const { return lostPlayers_; }
  CNetIPServer* Server() const { return server_.get(); }
  CNetIPClient* Client() const { return client_.get(); }
  CNetIPBase* Transport() const;
  NetSession& Session() { return session_; }
  // The driver's index table, kept for the game layer (-1 ended).
  int messageIndex[kIndexTable];

  // A fixed player table in place of a session, for tests of what reads the session's players
  // (the HUD's player lists, mission loading): while it is set, GetID, GetPlayerCount,
  // GetPlayerName and IsPlayerConnected answer from it.
  struct Roster {
    int ownId = -1;
    int serverId = -1;
    int previousServerId = -1;
    std::string names[kGameIds];
    bool connected[kGameIds] = {};
  };
  Roster* roster = nullptr;

 protected:
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  uint32_t Now() const;

 private:
  // The game id a transport slot stands for (the room phase's fixed mapping inside it).
  int SlotToGame(int slot) const;
  int ConvertServerEvent(int code, NetPollOut* out);
  int ConvertClientEvent(int code, NetPollOut* out);
  int HostChange(int code);
  int ReleaseIndexOfSlot(int slot);
  void ApplySettings(CNetIPBase* transport);

  NetSession& session_;
  uint8_t shiftGameIds_ = 1;
  bool isListening_ = false;
  bool isConnected_ = false;
  bool established_ = false;
  int safeId_ = -1;
  int serverGameId_ = -1;
  int previousServerGameId_ = -1;
  int presetSafeId_ = -1;
  int lastReceivedSafeId_ = -1;
  int64_t lingerStart_ = -1;
  bool leaving_ = false;
  int appendSafeId_ = 1;
  NetMsgStack sentStack_;
  NetMsgStack recvStack_;
  uint32_t voiceSendId_[kGameIds] = {};
  int64_t voicePlayedUpTo_[kGameIds];
  std::deque<VoicePacket> voiceQueue_[kGameIds];
  std::mutex voiceMutex_;
  int isServer_ = 0;
  std::unique_ptr<CNetIPServer> server_;
  std::unique_ptr<CNetIPClient> client_;
  int lostPlayers_[MAXPLAYERS];

  // What the transport gets whenever one is built.
  std::string name_;
  uint8_t tag_ = 0;
  int timeUnit_ = 1000;
  bool refuse_ = false;
  uint32_t join_[3] = {};

  struct PendingEvent {
    int code;
    NetPollOut out;
    std::string name;
  };
  std::deque<PendingEvent> pending_;
};
