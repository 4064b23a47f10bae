#pragma once
// The game room where the players of a network game gather before the mission starts: one row
// per player, the host's slot types, alliances, islands, logos, the chat and the start. Its
// window lives in screens/ (GameRoomWindow); this part holds the roster that the room messages
// keep equal on every peer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileTransfer;
struct NetPlayerNameRecord;
struct NetSaveInfo;

// The room messages: game messages of the room phase, byte 1 always 0.
enum RoomMessage : uint8_t {
  WSMSG_PLAYER_LEFT = 100,
  WSMSG_CHNG_ALLIANCE = 101,
  WSMSG_CHNG_ISLAND = 102,
  WSMSG_CHAT = 103,
  WSMSG_SETTINGS = 104,
  WSMSG_REMOVE_PLAYER = 105,
  WSMSG_READY = 106,
  WSMSG_START = 107,
  WSMSG_PLAYER_STATE = 108,
  WSMSG_CHNG_PLAYER = 109,
  WSMSG_NEW_PLAYER = 110,
  WSMSG_LOGO_OFFER = 111,
  WSMSG_FILE_ACK = 112,
  WSMSG_FILE_CHUNK = 113,
};

// Fixed sizes of the room records (the variable ones: their header).
constexpr int kRoomPlayerLeftSize = 8;
constexpr int kRoomAllianceSize = 4;
constexpr int kRoomIslandSize = 3;
constexpr int kRoomChatHeader = 4;
constexpr int kRoomSettingsHeader = 16;
constexpr int kRoomRemoveSize = 8;
constexpr int kRoomReadySize = 2;
constexpr int kStartRecordSize = 26;
constexpr int kRoomPlayerStateSize = 9;
constexpr int kRoomChangePlayerSize = 8;
constexpr int kRoomNewPlayerHeader = 12;
constexpr int kRoomLogoOfferSize = 9;

// The start record the host sends (WSMSG_START): per occupied row in row order its player id
// (a game id, or a computer id from 100), its alliance and its island; 255 for unused entries.
struct RoomStartRecord {
  uint8_t bytes[kStartRecordSize];
  uint8_t Id(int i) const { return bytes[2 + i]; }
  uint8_t Alliance(int i) const { return bytes[10 + i]; }
  uint8_t Island(int i) const { return bytes[18 + i]; }
  void Reset();
};
RoomStartRecord& theRoomStartRecord();
// Have-custom-logo flags by game id.
uint8_t* theRoomLogoFlags();

// The saved network game being resumed (null when none); the menus set it.
std::unique_ptr<NetSaveInfo>& theResumedNetSave();
// The saved game the room resumes: the menus' one, else a lobby launch's (null when none).
const NetSaveInfo* RoomResumedSave();

class GameRoom {
 public:
  static constexpr int kRows = 8;
  static constexpr int kPositions = 8;  // screen positions; 0 is the host's
  static constexpr int kChatLines = 16;
  static constexpr int kFirstComputerId = 100;
  // Slot types of screen positions 1..7 (the host's controls).
  enum SlotType { kAwaiting = 0, kComputer = 1, kNotUsed = 2, kHuman = 3 };

  struct Row {
    bool valid = false;
    std::string name;
    int alliance = 0;
    int island = 0;
    int id = -1;        // a game id, or a computer id from 100
    int position = 0;   // on the screen
    bool computer = false;
    std::string logoDir;   // the row's picture: a file of "data\logos" or its cache
    std::string logoFile;
    bool left = false;  // the player is gone but the row is kept (a kicked client's own view)
  };
  struct ChatLine {
    std::string text;
    uint32_t colour = 0;  // 0x00rrggbb
  };

  explicit GameRoom(int expectedPlayers);
  virtual ~GameRoom();
  GameRoom(const GameRoom&) = delete;
  GameRoom& operator=(const GameRoom&) = delete;

  // Shows the room: a resumed game takes its settings from the save first.
  virtual void Open();
  // Reports the host's own player as a row (the transport's own CB_PlayerName).
  virtual void RegisterHostPlayer();

  // One room message from a peer (game id); malformed or unknown ones are logged and dropped.
  void HandleMessage(const uint8_t* message, int length, int sender);
  // The transport's player callback: a player connected (a row) or left (remove set).
  void OnPlayerName(const NetPlayerNameRecord& record);
  // The row index, or -1 when the room is full (the player was dropped from the network).
  int AddRow(const char* name, int id, int position = -1);
  void RemoveRow(int row);
  int KickPlayer(int id);
  // 11 logo transfer running, 3 a position awaits a player, 1 nobody in alliance 0, 2 nobody in
  // alliance 1, 4 two rows share an island, 18 the mission's files are missing here, 0 the game
  // may start.
  int CanStart();
  // What this machine lacks to start the room's game: "" when the files of the map's mission (of
  // the saved game's, when one is resumed) are there, else what is missing.
  std::string MissingStartFiles() const;

  // The host's and every peer's controls (the window's callbacks).
  void SetSlotType(int position, int type);
  void KickRow(int row);
  void PressStart();
  void PressBack();
  void ToggleAlliance(int row);
  void ChooseIsland(int island);
  void ChooseComputerIsland(int row, int island);
  void ChooseLogo(const char* file);
  // The chat input on Enter.
  void SendChat(const char* text);
  // Shows a chat line from sender (a game id, -1 none).
  void ShowChatLine(const char* text, int sender);
  // One frame of the room (the pump's room step).
  void Step();

  // The room's rows of the players that are still in, for the start; of them, the humans' (the
  // machines that form the session: the host runs the computer players).
  int OccupiedRows() const;
  int OccupiedHumanRows() const;
  int FindRow(int id) const;
  int HumanRows() const;
  // The number of players of the game, for the settings panel: on the host its positions in use;
  // on a client the count the host's settings gave, the resumed save's count, a lobby game's
  // count, else the rows it sees.
  int PlayerCount() const;
  // A client: the host's count of the settings (0 until they came), and whether it has said that
  // the host's mission cannot start here.
  int announcedPlayers = 0;
  bool missingTold = false;
  // The start record of the occupied rows.
  void BuildStartRecord(RoomStartRecord* out) const;

  int expectedPlayers = 0;
  int ownAlliance = 0;
  bool resumed = false;
  bool opened = false;
  bool hostRegistered = false;

  uint8_t leaveRequested = 0;
  int leaveMessage = 0;  // the message box that the leave shows over the main menu (0: none)
  uint8_t startNow = 0;
  uint8_t startPressed = 0;
  uint8_t startReceived = 0;
  uint8_t kicked = 0;
  int ownRow = -1;
  int maxPlayers = 8;
  int startAcks = 1;
  int nextComputerId = kFirstComputerId;
  bool islandsLocked = false;
  int ownIsland = 0;
  Row rows[kRows];
  int slotTypes[kPositions] = {};
  std::vector<ChatLine> chat;
  uint8_t logoChecksum[8] = {};
  // Host: players kicked whose WSMSG_PLAYER_LEFT may still be on its way. They leave the network
  // once the transport has nothing more for them unacknowledged, so that the message is resent
  // until they have it.
  bool kickPending[8] = {};
  std::string ownLogoFile;  // the own chosen logo of "data\logos"; empty: none
  // The custom logos' transfer, created with the room (tests give it links of their own).
  std::unique_ptr<FileTransfer> fileTransfer;
  // The name on a player's row, null when the player has no row (the transfer's cache names).
  const char* RowName(int id) const;

 protected:
  // The file transfer of the custom logos.
  virtual bool TransferRunning() const;
  virtual void DropTransfersOf(int id);
  virtual void HandleFileMessage(const uint8_t* message, int length, int sender);

 private:
  bool IsHost() const;
  int OwnId() const;
  int Send(const uint8_t* message, int length, int destination);
  void Redraw();
  void RefuseWhenFull();
  void SetRowIsland(int row, int island);
  void SetDefaultLogo(int row);
  void ShowCachedLogo(int row);
  void TakeLogoOffer(const uint8_t* m, int length, int sender);
  void AnnounceNewPlayer(int row, int to);
  void SendSettings(int to);
  void SendComputerRows(int to);
  void SendPlayerState(int id, bool present);
  void SendChangePlayer(int row, int to);
  void SendOwnIsland();
  void ApplySettings(const uint8_t* m, int length);
  void ResumeComputerRows();
  int AddComputerRow(int position);
  int FreePosition() const;
  void DropKickedPlayers(bool now);
};

// The one room of the program (null when none); creating one replaces the last.
GameRoom* theGameRoom();
GameRoom* CreateGameRoom(int expectedPlayers);
void DeleteGameRoom();

// The chat's line breaking: a line ends after a space, comma, semicolon or colon, which stay at
// its end; a word that would take the line beyond width - 4 starts a new line; a line that is still
// wider (one long word) is cut into pieces narrower than width - 12. measure gives a text's width.
std::vector<std::string> WrapChatText(const std::string& text, int width, int (*measure)(const std::string&));

// In a lobby game: the lobby's logo of the cache whose file name begins with the player's name
// (compared without case); empty when there is none.
std::string LobbyLogoOf(const char* name);
// Copies a player's logo for the mission to "data\temp\player<player>.tga": the default of the
// player, the own chosen file of "data\logos" (own), or another player's "<name>_KV4.tga" of the
// logo cache. False (logged) when the source cannot be read or the copy cannot be written.
bool CopyPlayerLogo(const char* name, int player, bool hasCustomLogo, bool own);
// The own chosen logo of "data\logos" (empty: none), kept for the mission start.
std::string& theOwnLogoFile();

// The message box of the room and the menus by number (1-20): 18 a mission whose files are
// missing, 19 a player lost while the mission started, 20 a network game runs behind the menu.
const char* NetMessageText(int index);
constexpr int kNetMessageMissionFiles = 18, kNetMessageStartLost = 19, kNetMessageGameRuns = 20;

// The join check of a resumed game (the transport's CB_JoinCheck): a: the joiner's client
// checksum, b: the hash of the save name, c: the joiner resumes. Nonzero accepts.
int CheckSaveVersion(uint32_t a, uint32_t b, uint32_t c, const char* name);
