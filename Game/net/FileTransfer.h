#pragma once
// The transfer of the players' logos in the game room: every client uploads its own logo to the
// host, and the host passes each logo on to the clients that ask for it, even while it is still
// arriving. One chunk of at most 1000 bytes goes out per frame, paced per peer; the transport's
// resend reports slow the pace down. Received logos are kept in "data\logos\logocache".
//
// The room owns the object and decides what to request; it hands the file messages (112, 113) to
// HandleFileAck and HandleFileChunk and calls Step once per frame. Everything that goes out leaves
// through the send link.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/GameRoom.h"  // the room messages, WSMSG_FILE_ACK and WSMSG_FILE_CHUNK among them

struct NetCallbacks;

// WSMSG_FILE_CHUNK: u8 113, u8 0, u16 data length, u8 file slot, 3 padding, u32 sequence number,
// then the data.
struct FileChunkRecord {
  static constexpr int kHeader = 12;
  static constexpr int kMaxData = 1000;
  uint16_t length = 0;
  uint8_t slot = 0;
  uint32_t sequence = 0;
  const uint8_t* data = nullptr;  // into the message
};
// WSMSG_FILE_ACK: u8 112, u8 0, 2 padding, u32 requested file slot, u32 sequence number.
struct FileAckRecord {
  static constexpr int kSize = 12;
  uint32_t slot = 0;
  uint32_t sequence = 0;
};

// The records of a received message; false, with a "\nWS: " line, when it is malformed (a slot
// outside the 8 players, a length the message does not hold).
bool ParseFileChunk(const uint8_t* message, int length, FileChunkRecord* out);
bool ParseFileAck(const uint8_t* message, int length, FileAckRecord* out);
// The message bytes; the chunk's length, or -1 when the data does not fit a chunk.
int WriteFileChunk(uint8_t* out, int slot, uint32_t sequence, const uint8_t* data, int length);
void WriteFileAck(uint8_t* out, int slot, uint32_t sequence);

// A player's name as a plain file name, for "%s_KV4.tga" and the like: separators, drive colons,
// "..", and control characters become '_', and the result is at most kMaxPlainName characters.
// Empty for an empty or null name.
constexpr size_t kMaxPlainName = 64;
std::string PlainFileName(const char* name);

// The number the room draws for each new transfer (program-wide, incremented before use).
uint32_t NextTransferSequence();

class FileTransfer {
 public:
  static constexpr int kSlots = 8;
  static constexpr int kChunk = FileChunkRecord::kMaxData;
  static constexpr uint32_t kInitialDelay = 200;  // ms between chunks to one peer
  static constexpr uint32_t kResendRaise = 1000;
  static constexpr uint32_t kMaxRaisedDelay = 2000;  // no raise from here on
  static constexpr uint32_t kQuietTime = 1000;      // after a raise, before the delay comes down
  static constexpr uint32_t kLowerStep = 20;        // per frame
  // No logo comes near this; a larger offer or file is refused before anything is allocated.
  static constexpr int32_t kMaxFileSize = 2 << 20;
  static constexpr const char* kCacheDir = "data\\logos\\logocache";

  // How the transfer meets the session and the room. Every link but callbacks must be set.
  struct Links {
    // A room message to a player id; the transport's result.
    std::function<int(const uint8_t* message, int length, int destination)> send;
    std::function<uint32_t()> now;  // ms
    std::function<bool()> isServer;
    // The own player id: 0 on the host, the own network slot + 1 on a client.
    std::function<int()> ownId;
    // The name on the room's row of a player, null when the player has no row.
    std::function<const char*(int player)> playerName;
    // Where the resend report is registered (CB_Resend); null: nowhere.
    NetCallbacks* callbacks = nullptr;
  };
  // The links of the game's session; the room gives the names of its rows.
  static Links SessionLinks(std::function<const char*(int player)> playerName);

  explicit FileTransfer(Links links);
  ~FileTransfer();
  FileTransfer(const FileTransfer&) = delete;
  FileTransfer& operator=(const FileTransfer&) = delete;

  static uint8_t Checksum8(const uint8_t* data, size_t length);

  // Files from the file library: the own logo (size and checksum kept), or a slot's logo that the
  // host passes on. False when the file cannot be read or is larger than kMaxFileSize.
  bool LoadOwnFile(const char* name);
  bool LoadSlotFile(int slot, const char* name);
  // An empty slot buffer of exactly size bytes, nothing received yet; on a client it becomes the
  // current receive slot. False for a slot or size out of range.
  bool PrepareReceive(int slot, int32_t size);
  void StartSend(int peer, int slot);
  // Appends a chunk to the slot (a client: to its current receive slot). 1 when the file is
  // complete; a chunk beyond the expected size is dropped.
  int ReceiveChunk(const uint8_t* data, int length, int slot);
  // Once per frame: at most one chunk to one peer, and the delays come down after quiet times.
  void Step();
  void FinishPeer(int peer);
  // A player left: its buffer, its record, what is sent from its slot and its queued request go.
  // A client that was receiving that player's file asks for its next queued request.
  void DropPeer(int player);
  void CancelSlot(int slot);
  // Writes a received logo into the cache as "<name>_KV4.tga" of the player's row; false when the
  // player has no row or the file cannot be written. The file name goes to fileName.
  bool StoreLogo(int player, const uint8_t* data, int length, std::string* fileName);
  // The cache holds "<name>_KV4.tga" with this checksum (and this size, unless size is -1).
  static bool HasCachedLogo(const char* name, uint8_t checksum, int32_t size = -1);
  static std::string CachedLogoFileName(const char* name);
  // The transport had to resend a datagram: the delay of slot 0 on the host, of the own slot on a
  // client, grows.
  void OnResend();

  // ---- What the room does with the file messages ----
  // Asks the holder for a slot's file of size bytes: the host asks the player itself, a client the
  // host; a client that is receiving another file queues the request. 1 asked, 0 queued, -1 refused.
  int RequestFile(int slot, int32_t size);
  // WSMSG_FILE_ACK from sender: the sequence number is kept and the upload starts. False when it
  // is malformed or makes no sense here (logged).
  bool HandleFileAck(const uint8_t* message, int length, int sender);
  // WSMSG_FILE_CHUNK from sender: the slot whose file it completed, else -1. A chunk with another
  // sequence number than the one expected is ignored.
  int HandleFileChunk(const uint8_t* message, int length, int sender);

  // ---- State (read by the room and the tests) ----
  bool Busy() const;  // any upload or download running
  int CurrentReceive() const { return currentReceive_; }
  int CurrentSendTarget() const { return currentSendTarget_; }
  int32_t Received(int slot) const;  // -1: complete or none
  int32_t ExpectedSize(int slot) const;
  const std::vector<uint8_t>& SlotData(int slot) const;
  const std::vector<uint8_t>& OwnData() const { return ownData_; }
  uint8_t OwnChecksum() const { return ownChecksum_; }
  int SendingSlot(int peer) const;  // -1 idle
  int32_t BytesSent(int peer) const;
  uint32_t Delay(int peer) const;
  int QueueCount() const { return queueCount_; }
  int QueuedSlot(int i) const { return i >= 0 && i < queueCount_ ? queue_[i] : -1; }

  // The room's sequence numbers: at (own id, c) the one expected for an incoming file of slot c
  // (own id 0 on the host), at (c, q) the one for sending slot c to peer q.
  uint32_t sequences[kSlots][kSlots] = {};

 private:
  struct SendRecord {
    int32_t slot = -1;      // the file slot being sent to this peer, -1 none
    int32_t sent = 0;
    int32_t received = -1;  // into the slot of this player's id; -1 complete or none
  };
  struct Pacing {
    uint32_t delay = kInitialDelay;
    uint32_t lastSend = 0;
    uint32_t lastRaise = 0;
  };
  static bool ValidSlot(int s) { return s >= 0 && s < kSlots; }
  bool IsServer() const;
  int OwnId() const;
  uint32_t Now() const { return links_.now(); }
  int ChoosePeer(uint32_t now) const;
  // The bytes of a slot that can be sent now, and whether that is the whole file.
  const std::vector<uint8_t>* Source(int slot, int32_t* available, bool* complete) const;
  void SendChunk(int peer, int slot, const uint8_t* data, int length);
  void SendAck(int slot, uint32_t sequence);
  void RemoveQueued(int slot);
  void NextQueued();
  bool ReadFile(const char* name, std::vector<uint8_t>* out) const;

  Links links_;
  struct Hook;
  std::shared_ptr<FileTransfer*> self_;
  std::vector<uint8_t> ownData_;
  uint8_t ownChecksum_ = 0;
  std::vector<uint8_t> slotData_[kSlots];
  int32_t expected_[kSlots] = {};
  SendRecord records_[kSlots];
  Pacing pacing_[kSlots];
  int currentReceive_ = -1;
  int currentSendTarget_ = -1;
  int queue_[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t queuedSize_[kSlots] = {};
  bool complete_[kSlots] = {};  // the slot holds a whole file (received or loaded)
  int queueCount_ = 0;
};

// The one transfer of the room (null when none): the last one created that still lives.
FileTransfer* theFileTransfer();
