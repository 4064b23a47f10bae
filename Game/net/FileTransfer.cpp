/*
 * Moves files between the host and its clients in numbered chunks. A receiver calls RequestFile,
 * which sets up the slot buffer, draws a sequence number and sends it in an acknowledgement; on
 * the holder, HandleFileAck keeps that number and StartSend arms the peer, after which Step reads
 * the source and sends the chunks. Back on the receiver, HandleFileChunk checks slot and number
 * before ReceiveChunk appends the data. records_ serves both directions: at index i, slot and sent
 * describe what goes out to player i, while received counts what has come in of player i's file.
 */
#include "net/FileTransfer.h"

#include <algorithm>
#include <cstring>

#include "net/GameServer.h"
#include "net/NetSession.h"
#include "platform/fs/Fs.h"
#include "platform/net/NetStack.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"

namespace {

FileTransfer*& Current() {
  static FileTransfer* current = nullptr;
  return current;
}

// Numbers travel low byte first, whatever the machine's own order: the bytes E8 03 read as 1000.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

FileTransfer* theFileTransfer() { return Current(); }

uint32_t NextTransferSequence() {
  // The first number drawn is 1, so it differs from the 0 that the entries of sequences start
  // with.
  static uint32_t counter = 0;
  return ++counter;
}

bool ParseFileChunk(const uint8_t* m, int length, FileChunkRecord* out) {
  // The length test stands before m[0], so an empty message is not read. out is written only after
  // all checks have passed.
  if (!m || length < FileChunkRecord::kHeader || m[0] != WSMSG_FILE_CHUNK) {
    LogNet("\nWS: File chunk of %d bytes is too short; dropped", length);
    return false;
  }
  const int n = U16(m + 2);
  // The length must match exactly: 1000 data bytes need a message of 1012, and trailing bytes are
  // refused as well as missing ones.
  if (n > FileChunkRecord::kMaxData || length != FileChunkRecord::kHeader + n) {
    LogNet("\nWS: File chunk says %d data bytes in a message of %d; dropped", n, length);
    return false;
  }
  if (m[4] >= FileTransfer::kSlots) {
    LogNet("\nWS: File chunk for slot %d; dropped", int(m[4]));
    return false;
  }
  out->length = uint16_t(n);
  out->slot = m[4];
  out->sequence = U32(m + 8);
  out->data = m + FileChunkRecord::kHeader;
  return true;
}

bool ParseFileAck(const uint8_t* m, int length, FileAckRecord* out) {
  if (!m || length != FileAckRecord::kSize || m[0] != WSMSG_FILE_ACK) {
    LogNet("\nWS: File acknowledgement of %d bytes; dropped", length);
    return false;
  }
  const uint32_t slot = U32(m + 4);
  // Compared unsigned, before any cast to int, so a huge value cannot turn into a negative index
  // later.
  if (slot >= uint32_t(FileTransfer::kSlots)) {
    LogNet("\nWS: File acknowledgement for slot %u; dropped", slot);
    return false;
  }
  out->slot = slot;
  out->sequence = U32(m + 8);
  return true;
}

int WriteFileChunk(uint8_t* out, int slot, uint32_t sequence, const uint8_t* data, int length) {
  // Refused before out is touched. Otherwise out needs room for the 12 header bytes plus length.
  if (length < 0 || length > FileChunkRecord::kMaxData || slot < 0 || slot >= FileTransfer::kSlots) return -1;
  std::memset(out, 0, FileChunkRecord::kHeader);
  out[0] = WSMSG_FILE_CHUNK;
  out[2] = uint8_t(length);
  out[3] = uint8_t(length >> 8);
  out[4] = uint8_t(slot);
  PutU32(out + 8, sequence);
  if (length > 0) std::memcpy(out + FileChunkRecord::kHeader, data, size_t(length));
  return FileChunkRecord::kHeader + length;
}

void WriteFileAck(uint8_t* out, int slot, uint32_t sequence) {
  std::memset(out, 0, FileAckRecord::kSize);
  out[0] = WSMSG_FILE_ACK;
  PutU32(out + 4, uint32_t(slot));
  PutU32(out + 8, sequence);
}

std::string PlainFileName(const char* name) {
  std::string plain;
  if (!name) return plain;
  for (size_t i = 0; name[i] && plain.size() < kMaxPlainName; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Both neighbours are looked up in the original name, not in the result, so a whole run of
    // dots is replaced: "a..b" gives "a__b", while the single dot of "a.b" stays.
    const bool dots = c == '.' && (name[i + 1] == '.' || (i > 0 && name[i - 1] == '.'));
    plain += c < 32 || c == 127 || c == '/' || c == '\\' || c == ':' || dots ? '_' : char(c);
  }
  return plain;
}

// ---- The resend report ----

// Registered as CB_Resend; the transfer may be gone before the session forgets the callback.
struct FileTransfer::Hook {
  // A cell shared with the transfer, not the transfer's own address: the destructor sets its
  // content to null, and the copy of the hook that the session holds then does nothing.
  std::shared_ptr<FileTransfer*> self;
  void operator()(const NetResendRecord*) const {
    if (*self) (*self)->OnResend();
  }
};

FileTransfer::Links FileTransfer::SessionLinks(std::function<const char*(int)> playerName) {
  Links l;
  l.send = [](const uint8_t* m, int n, int to) { return theGameServer().SendMessage(m, n, to); };
  l.now = [] { return theGameServer().Session().stack.Ticks(); };
  l.isServer = [] { return theGameServer().IsServer(); };
  l.ownId = [] { return theGameServer().IsServer() ? 0 : theGameServer().GetID(); };
  l.playerName = std::move(playerName);
  // The other links look the server up on each call, but this address is taken once, and the
  // destructor uses it again. The session's callbacks must therefore outlive the transfer.
  l.callbacks = &theGameServer().Session().callbacks;
  return l;
}

FileTransfer::FileTransfer(Links links) : links_(std::move(links)), self_(std::make_shared<FileTransfer*>(this)) {
  if (links_.callbacks) links_.callbacks->CB_Resend = Hook{self_};
  Current() = this;
}

FileTransfer::~FileTransfer() {
  *self_ = nullptr;
  if (links_.callbacks) {
    // target gives null when the callback holds something other than a Hook, and comparing the
    // cells tells this transfer's hook from that of a newer one, which must stay registered.
    const Hook* hook = links_.callbacks->CB_Resend.target<Hook>();
    if (hook && hook->self == self_) links_.callbacks->CB_Resend = nullptr;
  }
  // A newer transfer may have taken the place already; it is left there.
  if (Current() == this) Current() = nullptr;
}

bool FileTransfer::IsServer() const { return links_.isServer(); }
int FileTransfer::OwnId() const { return links_.ownId(); }

uint8_t FileTransfer::Checksum8(const uint8_t* data, size_t length) {
  uint8_t x = 0;
  for (size_t i = 0; i < length; ++i) x ^= data[i];
  return x;
}

// ---- Files ----

bool FileTransfer::ReadFile(const char* name, std::vector<uint8_t>* out) const {
  out->clear();
  if (!name || !*name) return false;
  FileLibrary& lib = theFileLibrary();
  const int size = lib.GetSizeByPath(name);
  if (size < 0 || size > kMaxFileSize) {
    LogNet("\nWS: Logo %s cannot be read (size %d)", name, size);
    return false;
  }
  // The size is compared again after reading, so a file that does not match the size looked up is
  // refused. An empty file passes.
  if (!lib.ReadWholeFile(name, out) || out->size() != size_t(size)) {
    LogNet("\nWS: Logo %s cannot be read", name);
    out->clear();
    return false;
  }
  return true;
}

bool FileTransfer::LoadOwnFile(const char* name) {
  // Read into a local buffer first: when reading fails, the file loaded before and its checksum
  // stay in use.
  std::vector<uint8_t> bytes;
  if (!ReadFile(name, &bytes)) return false;
  ownData_ = std::move(bytes);
  ownChecksum_ = Checksum8(ownData_.data(), ownData_.size());
  return true;
}

bool FileTransfer::LoadSlotFile(int slot, const char* name) {
  if (!ValidSlot(slot)) return false;
  std::vector<uint8_t> bytes;
  if (!ReadFile(name, &bytes)) return false;
  slotData_[slot] = std::move(bytes);
  expected_[slot] = int32_t(slotData_[slot].size());
  // With -1 here and complete_ set, the slot looks like one fully received, so Source offers the
  // whole file at once.
  records_[slot].received = -1;
  complete_[slot] = true;
  return true;
}

bool FileTransfer::PrepareReceive(int slot, int32_t size) {
  if (!ValidSlot(slot) || size <= 0 || size > kMaxFileSize) {
    LogNet("\nWS: No file of %d bytes is taken into slot %d", int(size), slot);
    return false;
  }
  slotData_[slot].assign(size_t(size), 0);
  expected_[slot] = size;
  records_[slot].received = 0;
  complete_[slot] = false;
  if (!IsServer()) currentReceive_ = slot;
  return true;
}

bool FileTransfer::StoreLogo(int player, const uint8_t* data, int length, std::string* fileName) {
  const char* name = links_.playerName && ValidSlot(player) ? links_.playerName(player) : nullptr;
  const std::string file = CachedLogoFileName(name);
  if (file.empty() || length < 0 || (length > 0 && !data)) {
    LogNet("\nWS: No logo is stored for player %d", player);
    return false;
  }
  // The outer directory comes first because the cache directory lies inside it.
  if (!pfs::MakeDir("data\\logos") || !pfs::MakeDir(kCacheDir)) {
    LogNet("\nWS: The logo cache %s cannot be created", kCacheDir);
    return false;
  }
  // A new file replaces the old one whatever its permissions, and never half-written.
  const std::string path = std::string(kCacheDir) + "\\" + file;
  if (!pfs::WriteFileAtomic(path.c_str(), data, size_t(length))) {
    LogNet("\nWS: The logo %s cannot be written", path.c_str());
    return false;
  }
  if (fileName) *fileName = file;
  return true;
}

std::string FileTransfer::CachedLogoFileName(const char* name) {
  const std::string plain = PlainFileName(name);
  // An empty result means there is no usable name, and the callers refuse it; without this test a
  // nameless player would get the file "_KV4.tga".
  return plain.empty() ? plain : plain + "_KV4.tga";
}

bool FileTransfer::HasCachedLogo(const char* name, uint8_t checksum, int32_t size) {
  const std::string file = CachedLogoFileName(name);
  if (file.empty()) return false;
  const std::string path = std::string(kCacheDir) + "\\" + file;
  FileLibrary& lib = theFileLibrary();
  const int have = lib.GetSizeByPath(path.c_str());
  if (have < 0 || have > kMaxFileSize || (size >= 0 && have != size)) return false;
  std::vector<uint8_t> bytes;
  if (!lib.ReadWholeFile(path.c_str(), &bytes)) return false;
  return Checksum8(bytes.data(), bytes.size()) == checksum;
}

// ---- Sending ----

void FileTransfer::StartSend(int peer, int slot) {
  if (!ValidSlot(peer) || !ValidSlot(slot)) return;
  records_[peer].slot = slot;
  records_[peer].sent = 0;
  const uint32_t now = Now();
  // lastSend is set to now, so the first chunk has to wait too. lastRaise is 0, so once the clock
  // is past 1000 ms Step lowers the delay from the next frame on, from 200 to 0 in ten frames.
  pacing_[peer] = Pacing{kInitialDelay, now, 0};
  if (!IsServer()) currentSendTarget_ = peer;
}

void FileTransfer::FinishPeer(int peer) {
  if (ValidSlot(peer)) {
    // The received count stays: it belongs to the file coming in from this player.
    records_[peer].slot = -1;
    records_[peer].sent = 0;
    pacing_[peer].lastSend = 0;
  }
  currentSendTarget_ = -1;
}

// Picks, among the peers whose own delay has passed, the one that has waited longest; on a tie the
// lower id wins. With delays of 200 and waits of 250 and 300, the second is served. -1 when nobody
// is due.
int FileTransfer::ChoosePeer(uint32_t now) const {
  int best = -1;
  uint32_t longest = 0;
  for (int p = 0; p < kSlots; ++p) {
    if (records_[p].slot < 0) continue;
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t waited = now - pacing_[p].lastSend;
    if (waited > pacing_[p].delay && (best < 0 || waited > longest)) {
      best = p;
      longest = waited;
    }
  }
  return best;
}

const std::vector<uint8_t>* FileTransfer::Source(int slot, int32_t* available, bool* complete) const {
  if (!IsServer() || slot == 0) {
    *available = int32_t(ownData_.size());
    *complete = true;
    return &ownData_;
  }
  *complete = complete_[slot];
  *available = *complete ? int32_t(slotData_[slot].size()) : std::max(records_[slot].received, 0);
  return &slotData_[slot];
}

void FileTransfer::SendChunk(int peer, int slot, const uint8_t* data, int length) {
  uint8_t message[FileChunkRecord::kHeader + FileChunkRecord::kMaxData];
  // The number is the one the receiver sent in its acknowledgement; HandleFileChunk there drops a
  // chunk that carries another.
  const int n = WriteFileChunk(message, slot, sequences[slot][peer], data, length);
  if (n > 0) links_.send(message, n, peer);
}

void FileTransfer::Step() {
  const uint32_t now = Now();
  const int peer = ChoosePeer(now);
  if (peer >= 0) {
    SendRecord& r = records_[peer];
    const bool server = IsServer();
    if (!server && peer != currentSendTarget_) {
      // A client uploads its own file to its send target only.
    } else {
      const int slot = server ? r.slot : OwnId();
      int32_t available = 0;
      bool complete = false;
      const std::vector<uint8_t>* source = ValidSlot(slot) ? Source(slot, &available, &complete) : nullptr;
      if (!source) {
        FinishPeer(peer);
      } else if (r.sent >= available) {
        if (complete) {
          FinishPeer(peer);
        } else if (records_[slot].received < 0) {
          // Neither complete nor being received: the slot was cancelled, so waiting for more bytes
          // would never end.
          LogNet("\nWS: Slot %d is no longer received; its upload to %d ends", slot, peer);
          FinishPeer(peer);
        } else {
          // Caught up with a file still arriving. Waiting counts as a turn; otherwise this peer
          // would stay the longest waiting and keep the others from being chosen.
          pacing_[peer].lastSend = now;
        }
      } else {
        const int32_t n = std::min<int32_t>(kChunk, available - r.sent);
        // A file still coming in is passed on in whole chunks only, never beyond what arrived.
        if (!complete && n < kChunk) {
          pacing_[peer].lastSend = now;
        } else {
          SendChunk(peer, slot, source->data() + r.sent, n);
          r.sent += n;
          pacing_[peer].lastSend = now;
        }
      }
    }
  }
  // Runs for all slots, whether or not a chunk went out. The delay is unsigned, so 20 or less goes
  // straight to 0 instead of wrapping.
  for (Pacing& p : pacing_)
    if (now - p.lastRaise > kQuietTime) p.delay = p.delay > kLowerStep ? p.delay - kLowerStep : 0;
}

void FileTransfer::OnResend() {
  // Kept as it always was: not the resend's destination, but slot 0 on the host and the own slot
  // on a client.
  const int slot = IsServer() ? 0 : OwnId();
  if (!ValidSlot(slot)) return;
  Pacing& p = pacing_[slot];
  const uint32_t now = Now();
  // Several resends within a second count as one, so a burst does not pile up delay.
  if (now - p.lastRaise <= kQuietTime) return;
  // From 200 the delay goes to 1200 and then, if it has not come down meanwhile, to 2200, where
  // raising stops. lastRaise moves on even then, which holds off the lowering in Step for another
  // second.
  if (p.delay < kMaxRaisedDelay) p.delay += kResendRaise;
  p.lastRaise = now;
}

// ---- Receiving ----

int FileTransfer::ReceiveChunk(const uint8_t* data, int length, int slot) {
  if (!IsServer()) slot = currentReceive_;
  if (!ValidSlot(slot) || length < 0 || (length > 0 && !data)) return 0;
  int32_t& count = records_[slot].received;
  if (count < 0 || slotData_[slot].empty()) return 0;
  // Compares with the room left instead of adding to count, so a large length cannot overflow.
  // With 2000 of 2500 bytes in, 500 completes the file and 501 is dropped.
  if (length > expected_[slot] - count) {
    LogNet("\nWS: File chunk of %d bytes for slot %d goes past its %d bytes (%d received); dropped", length, slot,
           int(expected_[slot]), int(count));
    return 0;
  }
  if (length > 0) std::memcpy(slotData_[slot].data() + count, data, size_t(length));
  count += length;
  if (count < expected_[slot]) return 0;
  // count refers to records_[slot].received, so this ends the reception; the bytes stay in the
  // slot for SlotData and Source.
  count = -1;
  complete_[slot] = true;
  if (!IsServer()) {
    // Must be cleared before NextQueued, which may set it to the next slot.
    currentReceive_ = -1;
    NextQueued();
  }
  return 1;
}

void FileTransfer::SendAck(int slot, uint32_t sequence) {
  uint8_t message[FileAckRecord::kSize];
  WriteFileAck(message, slot, sequence);
  // The host asks the player who owns the file; a client asks the host, whoever the file belongs
  // to.
  links_.send(message, FileAckRecord::kSize, IsServer() ? slot : 0);
}

void FileTransfer::NextQueued() {
  if (queueCount_ <= 0) return;
  const int slot = queue_[0];
  const int32_t size = queuedSize_[slot];
  // Taken off before the request goes out, so it is not asked twice. queuedSize_ is left as it is.
  RemoveQueued(slot);
  const int own = OwnId();
  if (!ValidSlot(own)) return;
  if (!PrepareReceive(slot, size)) return;
  const uint32_t sequence = NextTransferSequence();
  sequences[own][slot] = sequence;
  SendAck(slot, sequence);
}

void FileTransfer::RemoveQueued(int slot) {
  int kept = 0;
  for (int i = 0; i < queueCount_; ++i)
    if (queue_[i] != slot) queue_[kept++] = queue_[i];
  // Closes the gap and keeps the order: 3, 5, 2 without 5 becomes 3, 2, and the freed places go
  // back to -1.
  for (int i = kept; i < kSlots; ++i) queue_[i] = -1;
  queueCount_ = kept;
}

void FileTransfer::DropPeer(int player) {
  if (!ValidSlot(player)) return;
  // Assigning a new vector gives the memory back, which clear() would keep.
  slotData_[player] = std::vector<uint8_t>();
  expected_[player] = 0;
  complete_[player] = false;
  records_[player] = SendRecord();
  pacing_[player].lastSend = 0;
  if (IsServer()) {
    // Other peers may still be getting the file of the player who left; their uploads end here,
    // since its buffer is gone.
    for (int q = 0; q < kSlots; ++q)
      if (records_[q].slot == player) FinishPeer(q);
    return;
  }
  // Before NextQueued below, so that the player who left cannot be the next one asked for.
  RemoveQueued(player);
  if (currentSendTarget_ == player) currentSendTarget_ = -1;
  if (currentReceive_ == player) {
    currentReceive_ = -1;
    NextQueued();
  }
}

// Stops the transfers of a slot but leaves its buffer, its expected size and the queue alone.
// Unlike DropPeer, it does not move on to the next queued request, so RequestFile can start the
// same slot again right after it.
void FileTransfer::CancelSlot(int slot) {
  if (!ValidSlot(slot)) return;
  if (IsServer()) {
    for (int q = 0; q < kSlots; ++q)
      if (records_[q].slot == slot) FinishPeer(q);
  } else if (currentReceive_ == slot) {
    currentReceive_ = -1;
  }
  records_[slot].received = -1;
  complete_[slot] = false;
}

// ---- The file messages ----

int FileTransfer::RequestFile(int slot, int32_t size) {
  const int own = OwnId();
  if (!ValidSlot(slot) || !ValidSlot(own) || slot == own) return -1;
  if (IsServer()) {
    CancelSlot(slot);
  } else if (currentReceive_ == slot) {
    CancelSlot(slot);  // asked again from the start
  } else if (currentReceive_ >= 0) {
    if (size <= 0 || size > kMaxFileSize) return -1;
    // Removing an earlier request first keeps a slot in the queue at most once, so kSlots places
    // are enough. A repeated request moves to the end with its new size.
    RemoveQueued(slot);
    queue_[queueCount_++] = slot;
    queuedSize_[slot] = size;
    return 0;
  }
  RemoveQueued(slot);
  if (!PrepareReceive(slot, size)) return -1;
  const uint32_t sequence = NextTransferSequence();
  // Stored before the acknowledgement leaves, because the chunks that answer it are checked
  // against this entry.
  sequences[own][slot] = sequence;
  SendAck(slot, sequence);
  return 1;
}

bool FileTransfer::HandleFileAck(const uint8_t* message, int length, int sender) {
  FileAckRecord ack;
  if (!ParseFileAck(message, length, &ack)) return false;
  const int own = OwnId();
  if (!ValidSlot(sender) || sender == own) {
    LogNet("\nWS: File acknowledgement from player %d; dropped", sender);
    return false;
  }
  // A client holds its own file only.
  if (!IsServer() && int(ack.slot) != own) {
    LogNet("\nWS: File acknowledgement asks player %d for slot %u; dropped", own, ack.slot);
    return false;
  }
  sequences[ack.slot][sender] = ack.sequence;
  // Starts from byte 0, also when the same peer asks again in the middle of an upload. On the host
  // the file may still be arriving; Step then sends what is there.
  StartSend(sender, int(ack.slot));
  return true;
}

int FileTransfer::HandleFileChunk(const uint8_t* message, int length, int sender) {
  FileChunkRecord chunk;
  if (!ParseFileChunk(message, length, &chunk)) return -1;
  const int own = OwnId();
  const bool server = IsServer();
  if (!ValidSlot(sender) || !ValidSlot(own) || sender == own) {
    LogNet("\nWS: File chunk from player %d; dropped", sender);
    return -1;
  }
  // The host takes each player's own file from that player only; a client takes the file it asked for.
  if (server ? chunk.slot != sender : chunk.slot != currentReceive_) {
    LogNet("\nWS: File chunk of slot %d from player %d is not awaited; dropped", int(chunk.slot), sender);
    return -1;
  }
  // If a slot was asked for with number 7 and then again with 8, late chunks of 7 stop here and
  // cannot mix with the new data.
  if (chunk.sequence != sequences[own][chunk.slot]) return -1;  // of a transfer given up
  // Kept from the chunk because ReceiveChunk may already have moved currentReceive_ on to the next
  // queued slot.
  const int slot = chunk.slot;
  return ReceiveChunk(chunk.data, chunk.length, slot) == 1 ? slot : -1;
}

// ---- State ----

bool FileTransfer::Busy() const {
  if (currentReceive_ >= 0 || currentSendTarget_ >= 0 || queueCount_ > 0) return true;
  // Needed for the host, where currentReceive_ and currentSendTarget_ stay -1 and only the records
  // show what is running.
  for (int s = 0; s < kSlots; ++s)
    if (records_[s].slot >= 0 || records_[s].received >= 0) return true;
  return false;
}

int32_t FileTransfer::Received(int slot) const { return ValidSlot(slot) ? records_[slot].received : -1; }
int32_t FileTransfer::ExpectedSize(int slot) const { return ValidSlot(slot) ? expected_[slot] : 0; }

const std::vector<uint8_t>& FileTransfer::SlotData(int slot) const {
  // Lives as long as the program, so a reference can be returned for an invalid slot too.
  static const std::vector<uint8_t> none;
  return ValidSlot(slot) ? slotData_[slot] : none;
}

int FileTransfer::SendingSlot(int peer) const { return ValidSlot(peer) ? records_[peer].slot : -1; }
int32_t FileTransfer::BytesSent(int peer) const { return ValidSlot(peer) ? records_[peer].sent : 0; }
uint32_t FileTransfer::Delay(int peer) const { return ValidSlot(peer) ? pacing_[peer].delay : 0; }
