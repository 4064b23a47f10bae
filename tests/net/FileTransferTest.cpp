// The logo transfer between in-process endpoints on a fake clock: a host and clients whose room
// messages go through a bus that the test delivers by hand. Chunking and the end of an upload,
// the host passing a logo on while it still arrives, the pacing, players leaving, chunks past the
// size, the logo cache and the malformed file messages.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/FileTransfer.h"
#include "net/NetSession.h"
#include "platform/fs/Fs.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(int size, int seed) {
  Bytes b(size_t(size), 0);
  for (int i = 0; i < size; ++i) b[size_t(i)] = uint8_t(i * 7 + seed + i / 251);
  return b;
}

struct Message {
  int from, to;
  Bytes bytes;
};

// The peers of one room: player 0 the host, the others clients; what they send waits on the bus.
struct Room {
  uint32_t clock = 50000;
  std::deque<Message> bus;
  std::vector<Message> sent;  // everything ever sent, in order
  std::map<int, std::unique_ptr<FileTransfer>> peers;
  std::map<int, std::string> names{{0, "Host"}, {1, "Anna"}, {2, "Bert"}, {3, "Cora"}, {4, "Dana"}, {5, "Emil"}};
  std::map<int, std::vector<int>> completed;  // per peer, the slots completed in order

  FileTransfer& Add(int id) {
    FileTransfer::Links l;
    l.send = [this, id](const uint8_t* m, int n, int to) {
      Message msg{id, to, Bytes(m, m + n)};
      bus.push_back(msg);
      sent.push_back(msg);
      return n;
    };
    l.now = [this] { return clock; };
    l.isServer = [id] { return id == 0; };
    l.ownId = [id] { return id; };
    l.playerName = [this](int p) { return names.count(p) ? names[p].c_str() : nullptr; };
    peers[id] = std::make_unique<FileTransfer>(l);
    return *peers[id];
  }
  FileTransfer& operator[](int id) { return *peers.at(id); }

  // Hands the first waiting message to its receiver.
  void DeliverOne() {
    const Message m = bus.front();
    bus.pop_front();
    FileTransfer& to = *peers.at(m.to);
    if (m.bytes[0] == WSMSG_FILE_ACK) {
      to.HandleFileAck(m.bytes.data(), int(m.bytes.size()), m.from);
    } else {
      const int slot = to.HandleFileChunk(m.bytes.data(), int(m.bytes.size()), m.from);
      if (slot >= 0) completed[m.to].push_back(slot);
    }
  }
  void Deliver() {
    while (!bus.empty()) DeliverOne();
  }
  // Frames of ms each: every peer steps, then what was sent arrives.
  void Frames(int n, uint32_t ms) {
    for (int i = 0; i < n; ++i) {
      clock += ms;
      for (auto& [id, p] : peers) p->Step();
      Deliver();
    }
  }
  // The chunk data lengths from one peer to another, in order.
  std::vector<int> Chunks(int from, int to) const {
    std::vector<int> out;
    for (const Message& m : sent)
      if (m.from == from && m.to == to && m.bytes[0] == WSMSG_FILE_CHUNK) out.push_back(m.bytes[2] | m.bytes[3] << 8);
    return out;
  }
};

TEST(FileTransfer, ALogoOf2500BytesGoesAsThreeChunksThenThePeerIsFinished) {
  Room room;
  FileTransfer& host = room.Add(0);
  FileTransfer& anna = room.Add(1);
  testsupport::TempProgramDir dir;
  const Bytes logo = Pattern(2500, 1);
  dir.WriteFile("data/logos/mine.tga", logo);
  ASSERT_TRUE(anna.LoadOwnFile("data\\logos\\mine.tga"));
  EXPECT_EQ(anna.OwnChecksum(), FileTransfer::Checksum8(logo.data(), logo.size()));

  // The host asks Anna for her logo; she starts uploading to it.
  ASSERT_EQ(host.RequestFile(1, 2500), 1);
  ASSERT_EQ(room.bus.size(), 1u);
  EXPECT_EQ(room.bus.front().to, 1);
  room.Deliver();
  EXPECT_EQ(anna.CurrentSendTarget(), 0);
  EXPECT_EQ(anna.SendingSlot(0), 1);
  EXPECT_TRUE(host.Busy());

  room.Frames(60, 50);
  EXPECT_EQ(room.Chunks(1, 0), (std::vector<int>{1000, 1000, 500}));
  EXPECT_EQ(anna.SendingSlot(0), -1);
  EXPECT_EQ(anna.CurrentSendTarget(), -1);
  EXPECT_FALSE(anna.Busy());
  EXPECT_EQ(room.completed[0], std::vector<int>{1});
  EXPECT_EQ(host.SlotData(1), logo);
  EXPECT_EQ(host.Received(1), -1);
  EXPECT_FALSE(host.Busy());

  // Every chunk names Anna's slot and the number the host drew for it.
  for (const Message& m : room.sent)
    if (m.bytes[0] == WSMSG_FILE_CHUNK) {
      FileChunkRecord c;
      ASSERT_TRUE(ParseFileChunk(m.bytes.data(), int(m.bytes.size()), &c));
      EXPECT_EQ(c.slot, 1);
      EXPECT_EQ(c.sequence, host.sequences[0][1]);
    }
}

TEST(FileTransfer, TheHostPassesALogoOnWhileItArrivesNeverBeyondWhatCame) {
  Room room;
  FileTransfer& host = room.Add(0);
  FileTransfer& anna = room.Add(1);
  FileTransfer& bert = room.Add(2);
  testsupport::TempProgramDir dir;
  const Bytes logo = Pattern(3700, 9);
  dir.WriteFile("data/logos/anna.tga", logo);
  ASSERT_TRUE(anna.LoadOwnFile("data\\logos\\anna.tga"));

  ASSERT_EQ(host.RequestFile(1, 3700), 1);  // the host from Anna
  ASSERT_EQ(bert.RequestFile(1, 3700), 1);  // Bert from the host
  room.Deliver();
  ASSERT_EQ(host.SendingSlot(2), 1);

  // Frame by frame: whatever the host has sent Bert of slot 1 is never more than it has received.
  int32_t forwarded = 0;
  bool whileArriving = false;
  for (int frame = 0; frame < 200; ++frame) {
    room.clock += 30;
    anna.Step();
    host.Step();
    while (!room.bus.empty()) {
      const Message m = room.bus.front();
      if (m.from == 0 && m.to == 2) {
        const int32_t have = host.Received(1) < 0 ? 3700 : host.Received(1);
        forwarded += m.bytes[2] | m.bytes[3] << 8;
        whileArriving = whileArriving || host.Received(1) >= 0;
        ASSERT_LE(forwarded, have) << "frame " << frame;
      }
      room.DeliverOne();
    }
  }
  EXPECT_TRUE(whileArriving);
  EXPECT_EQ(room.Chunks(1, 0), (std::vector<int>{1000, 1000, 1000, 700}));
  EXPECT_EQ(room.Chunks(0, 2), (std::vector<int>{1000, 1000, 1000, 700}));
  EXPECT_EQ(bert.SlotData(1), logo);
  EXPECT_EQ(room.completed[2], std::vector<int>{1});
  EXPECT_FALSE(host.Busy());
  EXPECT_FALSE(bert.Busy());

  // Before a whole chunk has arrived, nothing goes on: a fresh request of a slot still at 400 bytes.
  Room r2;
  FileTransfer& h2 = r2.Add(0);
  r2.Add(3);
  ASSERT_EQ(h2.RequestFile(1, 3000), 1);
  r2.bus.clear();
  uint8_t chunk[FileChunkRecord::kHeader + 400];
  const Bytes part = Pattern(400, 2);
  WriteFileChunk(chunk, 1, h2.sequences[0][1], part.data(), 400);
  ASSERT_EQ(h2.HandleFileChunk(chunk, int(sizeof chunk), 1), -1);
  EXPECT_EQ(h2.Received(1), 400);
  h2.sequences[1][3] = 77;
  h2.StartSend(3, 1);
  for (int i = 0; i < 20; ++i) {
    r2.clock += 100;
    h2.Step();
  }
  EXPECT_TRUE(r2.bus.empty());
  EXPECT_EQ(h2.SendingSlot(3), 1);
}

// The delays of one host: a peer receiving the own logo, and slot 0, which the resend reports raise.
TEST(FileTransfer, PacingFollowsTheDelaysAndTheResendReports) {
  Room room;
  FileTransfer& host = room.Add(0);
  room.Add(3);
  testsupport::TempProgramDir dir;
  dir.WriteFile("data/logos/own.tga", Pattern(9000, 3));
  ASSERT_TRUE(host.LoadOwnFile("data\\logos\\own.tga"));
  room.clock = 10000;
  host.StartSend(3, 0);
  EXPECT_EQ(host.Delay(3), 200u);

  // Each frame lowers every delay by 20 (no raise in the last second); a chunk goes once the time
  // since the last one exceeds the delay.
  struct Frame {
    uint32_t at;
    int chunks;      // chunks to peer 3 so far
    uint32_t delay;  // after the frame
  };
  const Frame frames[] = {
      {10000, 0, 180}, {10100, 0, 160}, {10160, 0, 140}, {10170, 1, 120},
      {10200, 1, 100}, {10271, 2, 80},  {10300, 2, 60},  {10330, 2, 40},
      {10352, 3, 20},  {10353, 3, 0},   {10354, 4, 0},   {10355, 5, 0},
  };
  for (const Frame& f : frames) {
    room.clock = f.at;
    host.Step();
    EXPECT_EQ(int(room.Chunks(0, 3).size()), f.chunks) << "at " << f.at;
    EXPECT_EQ(host.Delay(3), f.delay) << "at " << f.at;
  }

  // Resend reports: +1000 while below 2000, at most once a second; the delay they raise is slot
  // 0's on the host, whatever peer the resend was for.
  struct Report {
    uint32_t at;
    bool report;     // a resend report, else a frame
    uint32_t delay;  // slot 0's afterwards
  };
  const Report reports[] = {
      {11000, true, 1000},   // raised
      {11500, true, 1000},   // within a second of the last raise
      {11900, false, 1000},  // quiet for less than a second: no lowering
      {12001, true, 2000},   // raised again
      {13002, true, 2000},   // at 2000 no more, but the raise time moves on
      {13900, false, 2000},
      {14003, false, 1980},  // a second of quiet: 20 per frame
      {14004, false, 1960},
  };
  for (const Report& r : reports) {
    room.clock = r.at;
    if (r.report) host.OnResend();
    else host.Step();
    EXPECT_EQ(host.Delay(0), r.delay) << "at " << r.at;
  }
  EXPECT_EQ(host.Delay(3), 0u);

  // A client's report raises its own slot; the session's CB_Resend reaches the transfer.
  NetCallbacks callbacks;
  {
    FileTransfer::Links l;
    l.send = [](const uint8_t*, int n, int) { return n; };
    l.now = [&room] { return room.clock; };
    l.isServer = [] { return false; };
    l.ownId = [] { return 4; };
    l.playerName = [](int) { return nullptr; };
    l.callbacks = &callbacks;
    FileTransfer client(l);
    EXPECT_EQ(theFileTransfer(), &client);
    ASSERT_TRUE(callbacks.CB_Resend);
    room.clock = 20000;
    callbacks.CB_Resend(nullptr);
    EXPECT_EQ(client.Delay(4), 1200u);
    EXPECT_EQ(client.Delay(0), 200u);
  }
  EXPECT_FALSE(callbacks.CB_Resend) << "the transfer takes its callback with it";
}

TEST(FileTransfer, APlayerLeavingFreesItsBuffersAndQueuedRequests) {
  // A client downloading Anna's logo with Bert's and Dana's queued.
  Room room;
  room.Add(0);
  FileTransfer& cora = room.Add(3);
  ASSERT_EQ(cora.RequestFile(1, 2000), 1);
  ASSERT_EQ(cora.RequestFile(2, 1500), 0);
  ASSERT_EQ(cora.RequestFile(4, 1200), 0);
  room.bus.clear();
  ASSERT_EQ(cora.CurrentReceive(), 1);
  ASSERT_EQ(cora.QueueCount(), 2);

  cora.DropPeer(2);  // a queued one leaves
  EXPECT_EQ(cora.QueueCount(), 1);
  EXPECT_EQ(cora.QueuedSlot(0), 4);
  cora.DropPeer(1);  // the one being downloaded leaves: the next request goes out
  EXPECT_TRUE(cora.SlotData(1).empty());
  EXPECT_EQ(cora.QueueCount(), 0);
  EXPECT_EQ(cora.CurrentReceive(), 4);
  EXPECT_EQ(cora.ExpectedSize(4), 1200);
  ASSERT_EQ(room.bus.size(), 1u);
  FileAckRecord ack;
  ASSERT_TRUE(ParseFileAck(room.bus.front().bytes.data(), int(room.bus.front().bytes.size()), &ack));
  EXPECT_EQ(room.bus.front().to, 0);
  EXPECT_EQ(ack.slot, 4u);
  EXPECT_EQ(ack.sequence, cora.sequences[3][4]);

  // The host receiving Anna's logo, passing it to Bert and Cora, and sending its own to Anna.
  Room r;
  FileTransfer& host = r.Add(0);
  ASSERT_EQ(host.RequestFile(1, 5000), 1);
  host.StartSend(2, 1);
  host.StartSend(3, 1);
  host.StartSend(1, 0);
  host.StartSend(4, 5);
  host.DropPeer(1);
  EXPECT_TRUE(host.SlotData(1).empty());
  EXPECT_EQ(host.Received(1), -1);
  EXPECT_EQ(host.SendingSlot(1), -1);
  EXPECT_EQ(host.SendingSlot(2), -1);
  EXPECT_EQ(host.SendingSlot(3), -1);
  EXPECT_EQ(host.SendingSlot(4), 5) << "other uploads go on";
  host.DropPeer(4);
  EXPECT_FALSE(host.Busy());
}

TEST(FileTransfer, AChunkPastTheExpectedSizeIsDropped) {
  testsupport::LogCapture log;
  Room room;
  FileTransfer& host = room.Add(0);
  ASSERT_EQ(host.RequestFile(2, 1500), 1);
  const Bytes data = Pattern(1000, 4);
  uint8_t m[FileChunkRecord::kHeader + 1000];
  const uint32_t seq = host.sequences[0][2];
  ASSERT_EQ(host.HandleFileChunk(m, WriteFileChunk(m, 2, seq, data.data(), 1000), 2), -1);
  EXPECT_EQ(host.Received(2), 1000);
  EXPECT_EQ(host.HandleFileChunk(m, WriteFileChunk(m, 2, seq, data.data(), 1000), 2), -1);
  EXPECT_EQ(host.Received(2), 1000);
  EXPECT_NE(log.text.find("\nWS: File chunk of 1000 bytes for slot 2 goes past its 1500 bytes"), std::string::npos);
  EXPECT_EQ(host.HandleFileChunk(m, WriteFileChunk(m, 2, seq, data.data(), 500), 2), 2);
  EXPECT_EQ(host.Received(2), -1);
  // Once complete, nothing more is taken.
  EXPECT_EQ(host.HandleFileChunk(m, WriteFileChunk(m, 2, seq, data.data(), 10), 2), -1);
  EXPECT_EQ(host.SlotData(2).size(), 1500u);

  // A client takes neither another slot than the one it asked for, nor an old transfer's number.
  FileTransfer& cora = room.Add(3);
  ASSERT_EQ(cora.RequestFile(1, 800), 1);
  const uint32_t first = cora.sequences[3][1];
  ASSERT_EQ(cora.RequestFile(1, 800), 1);  // asked again: a new number
  EXPECT_NE(cora.sequences[3][1], first);
  EXPECT_EQ(cora.HandleFileChunk(m, WriteFileChunk(m, 1, first, data.data(), 800), 0), -1);
  EXPECT_EQ(cora.Received(1), 0);
  EXPECT_EQ(cora.HandleFileChunk(m, WriteFileChunk(m, 2, cora.sequences[3][2], data.data(), 800), 0), -1);
  EXPECT_EQ(cora.Received(1), 0);
  EXPECT_EQ(cora.HandleFileChunk(m, WriteFileChunk(m, 1, cora.sequences[3][1], data.data(), 800), 0), 1);
}

TEST(FileTransfer, ACachedLogoWithAnotherChecksumIsFetchedAgain) {
  testsupport::TempProgramDir dir;
  Room room;
  FileTransfer& host = room.Add(0);
  FileTransfer& anna = room.Add(1);
  FileTransfer& bert = room.Add(2);
  const Bytes old = Pattern(1800, 5);
  std::string file;
  ASSERT_TRUE(bert.StoreLogo(1, old.data(), int(old.size()), &file));
  EXPECT_EQ(file, "Anna_KV4.tga");
  EXPECT_EQ(dir.ReadFile("data/logos/logocache/Anna_KV4.tga"), std::string(old.begin(), old.end()));

  // Anna offers a new logo of the same size: the cache does not match it, so Bert asks for it.
  const Bytes fresh = Pattern(1800, 6);
  dir.WriteFile("data/logos/new.tga", fresh);
  ASSERT_TRUE(anna.LoadOwnFile("data\\logos\\new.tga"));
  const uint8_t offered = anna.OwnChecksum();
  ASSERT_NE(offered, FileTransfer::Checksum8(old.data(), old.size()));
  EXPECT_TRUE(FileTransfer::HasCachedLogo("Anna", FileTransfer::Checksum8(old.data(), old.size()), 1800));
  EXPECT_FALSE(FileTransfer::HasCachedLogo("Anna", offered, 1800));
  EXPECT_FALSE(FileTransfer::HasCachedLogo("Anna", FileTransfer::Checksum8(old.data(), old.size()), 1799));

  ASSERT_EQ(host.RequestFile(1, 1800), 1);
  ASSERT_EQ(bert.RequestFile(1, 1800), 1);
  room.Frames(100, 40);
  ASSERT_EQ(room.completed[2], std::vector<int>{1});
  ASSERT_TRUE(bert.StoreLogo(1, bert.SlotData(1).data(), int(bert.SlotData(1).size()), &file));
  EXPECT_TRUE(FileTransfer::HasCachedLogo("Anna", offered, 1800));
  EXPECT_EQ(dir.ReadFile("data/logos/logocache/Anna_KV4.tga"), std::string(fresh.begin(), fresh.end()));

  // The host passes on a cached logo from its slot.
  ASSERT_TRUE(host.LoadSlotFile(1, "data\\logos\\logocache\\Anna_KV4.tga"));
  EXPECT_EQ(host.Received(1), -1);
  EXPECT_EQ(host.SlotData(1), fresh);
  EXPECT_FALSE(host.LoadSlotFile(1, "data\\logos\\none.tga"));
  EXPECT_FALSE(anna.LoadOwnFile("data\\logos\\none.tga"));
  EXPECT_EQ(anna.OwnData(), fresh) << "a failed load keeps the logo that was offered";
}

TEST(FileTransfer, NamesBecomePlainFileNamesInsideTheCache) {
  struct Case {
    const char* name;
    const char* plain;
  };
  const Case cases[] = {
      {"Anna", "Anna"},
      {"../../evil", "______evil"},
      {"..\\up", "___up"},
      {"a..b", "a__b"},
      {"v1.2", "v1.2"},
      {"C:\\x", "C__x"},
      {"tab\there\n", "tab_here_"},
      {"/etc/passwd", "_etc_passwd"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainFileName(c.name), c.plain) << c.name;
  EXPECT_EQ(PlainFileName(nullptr), "");
  EXPECT_EQ(PlainFileName(std::string(200, 'x').c_str()).size(), kMaxPlainName);

  testsupport::TempProgramDir dir;
  Room room;
  FileTransfer& cora = room.Add(3);
  room.names[1] = "../../../escape";
  const Bytes logo = Pattern(64, 7);
  std::string file;
  ASSERT_TRUE(cora.StoreLogo(1, logo.data(), int(logo.size()), &file));
  EXPECT_EQ(file, "_________escape_KV4.tga");
  EXPECT_EQ(dir.ReadFile("data/logos/logocache/_________escape_KV4.tga").size(), 64u);
  EXPECT_FALSE(pfs::Exists("escape_KV4.tga"));
  EXPECT_TRUE(FileTransfer::HasCachedLogo("../../../escape", FileTransfer::Checksum8(logo.data(), logo.size())));
  // No row, or a row without a name: nothing is stored.
  room.names[2] = "";
  EXPECT_FALSE(cora.StoreLogo(2, logo.data(), int(logo.size()), &file));
  EXPECT_FALSE(cora.StoreLogo(6, logo.data(), int(logo.size()), &file));
}

TEST(FileTransfer, MalformedFileMessagesAreDroppedWithALogLine) {
  testsupport::LogCapture log;
  Room room;
  FileTransfer& host = room.Add(0);
  FileTransfer& cora = room.Add(3);
  ASSERT_EQ(host.RequestFile(3, 2000), 1);
  room.bus.clear();
  const uint32_t seq = host.sequences[0][3];
  const Bytes data = Pattern(1000, 8);

  struct Case {
    const char* what;
    Bytes message;
    int sender;
  };
  auto chunk = [&](int n, int slot, int declared, int extra) {
    Bytes m(size_t(FileChunkRecord::kHeader + n), 0);
    WriteFileChunk(m.data(), slot, seq, data.data(), n);
    m[2] = uint8_t(declared);
    m[3] = uint8_t(declared >> 8);
    m.resize(m.size() + size_t(extra), 0);
    return m;
  };
  Bytes badSlot = chunk(10, 3, 10, 0);
  badSlot[4] = 8;
  const Case chunks[] = {
      {"shorter than its header", Bytes{WSMSG_FILE_CHUNK, 0, 0, 0, 3}, 3},
      {"more data than a chunk", chunk(1000, 3, 1001, 1), 3},
      {"length beyond the message", chunk(100, 3, 101, 0), 3},
      {"message beyond the length", chunk(100, 3, 99, 0), 3},
      {"slot outside the players", badSlot, 3},
      {"from a sender outside the players", chunk(10, 3, 10, 0), 9},
      {"another player's slot", chunk(10, 5, 10, 0), 3},
  };
  for (const Case& c : chunks) {
    log.text.clear();
    EXPECT_EQ(host.HandleFileChunk(c.message.data(), int(c.message.size()), c.sender), -1) << c.what;
    EXPECT_NE(log.text.find("\nWS: "), std::string::npos) << c.what;
    EXPECT_EQ(host.Received(3), 0) << c.what;
  }

  auto ack = [](uint32_t slot, int extra) {
    Bytes m(FileAckRecord::kSize, 0);
    WriteFileAck(m.data(), 0, 5);
    for (int i = 0; i < 4; ++i) m[size_t(4 + i)] = uint8_t(slot >> (8 * i));
    m.resize(m.size() + size_t(extra), 0);
    return m;
  };
  const Case acks[] = {
      {"short", Bytes{WSMSG_FILE_ACK, 0, 0, 0, 1, 0, 0, 0}, 3},
      {"long", ack(1, 1), 3},
      {"slot 8", ack(8, 0), 3},
      {"slot far out", ack(0x80000001u, 0), 3},
      {"sender outside the players", ack(1, 0), -1},
      {"from itself", ack(1, 0), 0},
  };
  for (const Case& c : acks) {
    log.text.clear();
    EXPECT_FALSE(host.HandleFileAck(c.message.data(), int(c.message.size()), c.sender)) << c.what;
    EXPECT_NE(log.text.find("\nWS: "), std::string::npos) << c.what;
  }
  // A client is asked for its own file only.
  log.text.clear();
  const Bytes other = ack(1, 0);
  EXPECT_FALSE(cora.HandleFileAck(other.data(), int(other.size()), 0));
  EXPECT_NE(log.text.find("\nWS: "), std::string::npos);
  for (int p = 0; p < FileTransfer::kSlots; ++p) {
    EXPECT_EQ(host.SendingSlot(p), -1);
    EXPECT_EQ(cora.SendingSlot(p), -1);
  }
  // Offers nobody could hold are refused before anything is allocated.
  EXPECT_EQ(host.RequestFile(4, FileTransfer::kMaxFileSize + 1), -1);
  EXPECT_EQ(host.RequestFile(4, 0), -1);
  EXPECT_EQ(host.RequestFile(0, 100), -1) << "the host's own slot";
  EXPECT_EQ(host.RequestFile(8, 100), -1);
}

}  // namespace
