// The logo transfer's file messages from peers: acknowledgements and chunks into a live transfer
// whose eight slots are in every state (receiving, complete, uploading, queued), with the room's
// own calls (requests, players leaving, cancels, resend reports) and frames in between. Nothing
// may crash, write outside a slot, send a chunk past what the slot holds, or send a malformed
// message.
// Input: a selector byte (bit 0 the host, else a client; bits 1-3 the own id), then records:
// a control byte, a u16 length, that many bytes. Control bit 7 clear: the bytes are a message
// from player (control & 15) (values above 7 are outside the players); bit 7 set: a room call on
// slot (control & 7) chosen by bits 3-6, the length giving a size. The numbers of the incoming
// files are 0x100 + slot; the host asks players 1-7 for 1500 + 500 x slot bytes, a client the host
// for the lowest other slot and queues the rest.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "net/FileTransfer.h"

namespace {

uint32_t gClock = 0;
bool gServer = false;
int gOwn = 1;

void CheckSent(const FileTransfer& t, const uint8_t* m, int n, int to) {
  if (to < 0 || to >= FileTransfer::kSlots) std::abort();
  if (m[0] == WSMSG_FILE_ACK) {
    FileAckRecord a;
    if (!ParseFileAck(m, n, &a)) std::abort();
    return;
  }
  FileChunkRecord c;
  if (!ParseFileChunk(m, n, &c)) std::abort();
  // What was sent so far of this peer's file lies inside the file's bytes.
  const int32_t sent = t.BytesSent(to);
  const int32_t size = gServer && c.slot != 0 ? int32_t(t.SlotData(c.slot).size()) : int32_t(t.OwnData().size());
  if (sent < 0 || sent + c.length > size) std::abort();
  // A file still arriving is passed on no further than it came.
  if (gServer && c.slot != 0 && t.Received(c.slot) >= 0 && sent + c.length > t.Received(c.slot)) std::abort();
}

void CheckState(const FileTransfer& t) {
  for (int s = 0; s < FileTransfer::kSlots; ++s) {
    const int32_t r = t.Received(s);
    if (r < -1 || r > t.ExpectedSize(s)) std::abort();
    if (r >= 0 && int32_t(t.SlotData(s).size()) != t.ExpectedSize(s)) std::abort();
    if (t.SlotData(s).size() > size_t(FileTransfer::kMaxFileSize)) std::abort();
  }
  if (t.QueueCount() < 0 || t.QueueCount() > FileTransfer::kSlots) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static const bool files = [] {
    fuzz::ProgramDir();
    std::string logo(2345, 'x');
    for (size_t i = 0; i < logo.size(); ++i) logo[i] = char(i * 13);
    fuzz::WriteFile("data/logos/own.tga", logo);
    fuzz::WriteFile("data/logos/slot.tga", logo.substr(0, 1234));
    return true;
  }();
  (void)files;
  fuzz::Input in{data, size};
  const uint8_t selector = in.Byte();
  gServer = selector & 1;
  gOwn = gServer ? 0 : 1 + ((selector >> 1) & 7) % 7;

  std::unique_ptr<FileTransfer> t;
  FileTransfer::Links l;
  l.send = [&t](const uint8_t* m, int n, int to) {
    CheckSent(*t, m, n, to);
    return n;
  };
  l.now = [] { return gClock; };
  l.isServer = [] { return gServer; };
  l.ownId = [] { return gOwn; };
  l.playerName = [](int) { return "Fuzz"; };
  t = std::make_unique<FileTransfer>(l);

  // The fixture: the own logo, a slot passed on, downloads and uploads in progress.
  gClock = 100000;
  t->LoadOwnFile("data\\logos\\own.tga");
  for (int s = 1; s < FileTransfer::kSlots; ++s)
    if (s != gOwn) t->RequestFile(s, 1500 + 500 * s);  // the host asks each; a client one, queues the rest
  // Fixed numbers for the incoming files, so that seeds can carry them: 0x100 + slot.
  for (int s = 0; s < FileTransfer::kSlots; ++s) t->sequences[gOwn][s] = 0x100u + uint32_t(s);
  if (gServer) {
    t->LoadSlotFile(7, "data\\logos\\slot.tga");
    for (int p = 1; p < FileTransfer::kSlots; ++p) {
      t->sequences[p % 7 + 1][p] = uint32_t(p);
      t->StartSend(p, p % 7 + 1);
    }
  } else {
    t->sequences[gOwn][0] = 9;
    t->StartSend(0, gOwn);
  }

  while (in.size >= 3) {
    const uint8_t control = in.Byte();
    const int n = in.Byte() | in.Byte() << 8;
    const int take = n < int(in.size) ? n : int(in.size);
    const uint8_t* bytes = in.data;
    in.data += take;
    in.size -= size_t(take);
    const int slot = control & 7;
    if (!(control & 0x80)) {
      const int sender = control & 15;
      if (take >= 1 && bytes[0] == WSMSG_FILE_ACK) t->HandleFileAck(bytes, take, sender);
      else t->HandleFileChunk(bytes, take, sender);
    } else {
      switch ((control >> 3) & 15) {
        case 0: t->RequestFile(slot, n * 16); break;
        case 1: t->DropPeer(slot); break;
        case 2: t->CancelSlot(slot); break;
        case 3: t->OnResend(); break;
        case 4: t->FinishPeer(slot); break;
        case 5: t->StartSend(slot, n & 7); break;
        case 6: t->ReceiveChunk(bytes, take, slot); break;
        default: gClock += uint32_t(n); break;
      }
    }
    gClock += 37;
    t->Step();
    CheckState(*t);
  }
  for (int i = 0; i < 8; ++i) {
    gClock += 250;
    t->Step();
    CheckState(*t);
  }
  return 0;
}
