// The voice chat: the codec, the microphone ring under a real input thread, the server's mix by
// routes, and a client playing the stream it receives.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "net/GameServer.h"
#include "net/NetDatagram.h"
#include "platform/audio/AudioCapture.h"
#include "platform/audio/VoiceCodec.h"
#include "sound/SoundLib.h"
#include "sound/VoiceChat.h"
#include "support/LogCapture.h"
#include "SoundFixture.h"
#include "support/TestSupport.h"

namespace {

constexpr double kPi = 3.14159265358979;

// phase0 counts the samples that went before, so calls for consecutive blocks join into one
// unbroken sine at 8000 samples a second.
std::vector<int16_t> Tone(double hz, int samples, int amplitude = 8000, int phase0 = 0) {
  std::vector<int16_t> v(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i)
    v[static_cast<size_t>(i)] = static_cast<int16_t>(amplitude * std::sin(2 * kPi * hz * (i + phase0) / 8000.0));
  return v;
}

// The strength of one frequency in 8000 Hz samples (Goertzel), relative to the signal's power.
double Strength(const int16_t* s, int n, double hz) {
  // A pure tone of amplitude A gives a mag near (A*n/2)^2 and a power of A^2*n/2, so dividing by
  // power*n/2 yields about 1. Two equally loud tones double the power, and each then scores about
  // 0.5. Silence has no power and scores 0 instead of dividing by zero.
  const double w = 2 * kPi * hz / 8000.0, c = 2 * std::cos(w);
  double a = 0, b = 0, power = 0;
  for (int i = 0; i < n; ++i) {
    const double x = s[i];
    const double y = x + c * a - b;
    b = a;
    a = y;
    power += x * x;
  }
  const double mag = a * a + b * b - c * a * b;
  return power > 0 ? mag / (power * n / 2) : 0;
}

// The parent directory is made first because an ofstream creates only the file itself.
void WriteWav(const std::string& path, const std::vector<int16_t>& pcm) {
  std::vector<uint8_t> data(pcm.size() * 2);
  std::memcpy(data.data(), pcm.data(), data.size());
  const std::vector<uint8_t> wav = soundtest::Wav(1, 1, 8000, 16, 2, data);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
}

TEST(VoiceCodec, AToneEncodesIntoSmallPacketsAndDecodesCloseToIt) {
  paudio::VoiceEncoder enc;
  paudio::VoiceDecoder dec;
  ASSERT_TRUE(enc.Open(nullptr));
  ASSERT_TRUE(dec.Open(nullptr));
  const std::vector<int16_t> tone = Tone(440, 8000);
  std::vector<int16_t> out;
  // The 8000 samples make 50 frames of 160, 20 ms each. The bound admits whole frames only, since
  // a full frame is handed to Encode from the pointer.
  for (int f = 0; f + paudio::kVoiceFrameSamples <= 8000; f += paudio::kVoiceFrameSamples) {
    uint8_t packet[paudio::kVoiceMaxPacket];
    const int len = enc.Encode(tone.data() + f, packet);
    ASSERT_GT(len, 0);
    ASSERT_LE(len, paudio::kVoiceMaxPacket);
    int16_t frame[paudio::kVoiceFrameSamples];
    ASSERT_EQ(dec.Decode(packet, len, frame), paudio::kVoiceFrameSamples);
    out.insert(out.end(), frame, frame + paudio::kVoiceFrameSamples);
  }
  // After the codec's start-up the tone is there, and a neighbouring pitch is not.
  EXPECT_GT(Strength(out.data() + 1600, 4800, 440), 0.5);
  // Skipping 1600 samples leaves ten frames for the start-up. The 4800 measured samples hold 264
  // whole cycles of 440 Hz and 420 of 700 Hz, so a clean tone does not leak into the neighbour's
  // reading.
  EXPECT_LT(Strength(out.data() + 1600, 4800, 700), 0.05);
  // Garbage and oversized packets decode to silence, not to a crash.
  const uint8_t junk[60] = {0xff, 0xff, 0xff};
  // Left uninitialised on purpose of the last check: the zero sample has to be written by Decode,
  // even though it returns 0 decoded samples.
  int16_t frame[paudio::kVoiceFrameSamples];
  EXPECT_EQ(dec.Decode(junk, 60, frame), 0);
  EXPECT_EQ(dec.Decode(junk, 3, frame), 0);
  EXPECT_EQ(frame[0], 0);
}

// A session without a transport: a roster of players, the voice chat initialised on it.
class Voice : public soundtest::SoundTest {
 protected:
  // Sets up three connected players with slot 0 as both this machine and the server. Init is left
  // to the tests, because the role, ownId and the hasVoice flags must be settled before it picks
  // the channels to open.
  void SetUp() override {
    SoundTest::SetUp();
    Start();
    // Time stands still until a test advances now, which makes the 100 ms spacing of the mixes
    // exact.
    VoiceChat::clockForTests = [this] { return now; };
    GameServer& gs = theGameServer();
    roster.ownId = 0;
    roster.serverId = 0;
    for (int id = 0; id < 3; ++id) roster.connected[id] = true;
    gs.roster = &roster;
    gs.voiceInputAvailable = 1;
    gs.NetworkGameActive = 1;
    gs.voiceOff = 0;
  }
  // The game server and the voice chat's hooks outlive the fixture, so whatever a test may have
  // set is put back here. Shutdown comes first, while the roster it ran on is still attached, and
  // the clock hook must go because its lambda points into this fixture.
  void TearDown() override {
    VoiceChat::Shutdown();
    GameServer& gs = theGameServer();
    gs.roster = nullptr;
    gs.SetServer(false);
    gs.NetworkGameActive = 0;
    gs.voiceOff = 1;
    gs.ownVoiceState = 0;
    gs.ownVoiceMask = 0;
    for (int k = 0; k < 8; ++k) gs.hasVoice[k] = 0, gs.voiceState[k] = 0, gs.voiceMask[k] = 0;
    VoiceChat::clockForTests = nullptr;
    VoiceChat::failCodecForTests = false;
    VoiceChat::sentForTests = nullptr;
    paudio::SetCaptureSourceForTests(nullptr);
    SoundTest::TearDown();
  }
  CNetDriver::Roster roster;
  uint32_t now = 1000;
};

TEST_F(Voice, TheServerMixesForEachListenerExactlyTheSpeakersRoutedToIt) {
  GameServer& gs = theGameServer();
  gs.SetServer(true);
  // Player 1 talks to 0 and 2; player 2 talks to 0; player 0 (the server) talks to 1.
  gs.hasVoice[1] = gs.hasVoice[2] = 1;
  // hasVoice is filled in before this call because Init opens a speaker's channel on the server
  // only when the flag is set.
  ASSERT_EQ(VoiceChat::Init(), 1);
  gs.voiceState[1] = gs.voiceState[2] = 2;
  gs.ownVoiceState = 2;
  gs.voiceMask[1] = 0b101;
  gs.voiceMask[2] = 0b101;  // its own bit too: nobody hears itself
  gs.ownVoiceMask = 0b010;
  // Buffer sizes are in bytes and samples are 16 bits wide, so one block holds B / 2 samples.
  const int B = VoiceChat::bufferBytes;
  ASSERT_GT(B, 0);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(VoiceChat::channels[k].open) << k;

  // Indexed by player slot; entry 0 is a filler, as the server supplies no sound in this test.
  const double pitch[3] = {0, 300, 700};
  std::vector<int16_t> heard[3];
  for (int block = 0; block < 20; ++block) {
    for (int l = 1; l <= 2; ++l) {
      // The phase moves on by B / 2 samples per block, so the twenty blocks form one continuous
      // tone. Restarting at zero could put a jump at each seam and smear the measured pitches.
      std::vector<int16_t> t = Tone(pitch[l], B / 2, 8000, block * B / 2);
      // The tone goes straight into the decoded buffer, bypassing the codec, and pcmFull marks it
      // as ready for Mix. The pitches measured later therefore show the routing alone.
      std::memcpy(VoiceChat::channels[l].pcm.data(), t.data(), static_cast<size_t>(B));
      VoiceChat::channels[l].pcmFull = 1;
    }
    // A full 100 ms must pass on the test clock before Mix agrees to run again.
    now += 100;
    std::lock_guard<std::mutex> lock(gs.VoiceMutex());
    ASSERT_EQ(VoiceChat::Mix(), 1);
    // Within 100 ms nothing more is mixed.
    EXPECT_EQ(VoiceChat::Mix(), 0);
    for (int k = 0; k < 3; ++k) {
      VoiceChat::Channel& c = VoiceChat::channels[k];
      // Every listener gets exactly one block per mix, the one who hears nobody included, so the
      // three recordings stay equally long.
      ASSERT_EQ(c.MixAvailable(), B) << k;
      std::vector<int16_t> s(static_cast<size_t>(B / 2));
      for (int i = 0; i < B; ++i) {
        // Draining the ring byte by byte with the wrap at kMixRing leaves it empty, which is why
        // the next round can again expect exactly B bytes.
        reinterpret_cast<uint8_t*>(s.data())[i] = c.mix[static_cast<size_t>(c.mixRead)];
        c.mixRead = (c.mixRead + 1) % VoiceChat::kMixRing;
      }
      heard[k].insert(heard[k].end(), s.begin(), s.end());
    }
  }
  for (int k = 0; k < 3; ++k)
    WriteWav(testsupport::TestOutputRoot() + "/voice/mix-listener" + std::to_string(k) + ".wav", heard[k]);
  const int n = static_cast<int>(heard[0].size());
  // Listener 0 hears 300 and 700; listener 2 hears 300 only; listener 1 hears silence (the
  // server talks to it, but without microphone data in these mixes).
  EXPECT_GT(Strength(heard[0].data(), n, 300), 0.3);
  EXPECT_GT(Strength(heard[0].data(), n, 700), 0.3);
  // One speaker alone scores near 1, while the two sharing listener 0's mix score near 0.5 each;
  // hence 0.8 here and 0.3 above.
  EXPECT_GT(Strength(heard[2].data(), n, 300), 0.8);
  EXPECT_LT(Strength(heard[2].data(), n, 700), 0.01);
  for (int16_t s : heard[1]) ASSERT_EQ(s, 0);
  // The decoded buffers were used up.
  EXPECT_FALSE(VoiceChat::channels[1].pcmFull);
}

TEST_F(Voice, APlayerWithoutVoiceGetsNoChannelOnTheServer) {
  GameServer& gs = theGameServer();
  gs.SetServer(true);
  gs.hasVoice[1] = 1;
  ASSERT_EQ(VoiceChat::Init(), 1);
  // Slot 0 is the server's own and opens although this test sets no hasVoice flag for it.
  EXPECT_TRUE(VoiceChat::channels[0].open);
  EXPECT_TRUE(VoiceChat::channels[1].open);
  EXPECT_FALSE(VoiceChat::channels[2].open);
}

TEST_F(Voice, AFailingCodecLeavesVoiceChatOffWithItsLogLine) {
  testsupport::LogCapture log;
  VoiceChat::failCodecForTests = true;
  EXPECT_EQ(VoiceChat::Init(), 0);
  EXPECT_FALSE(VoiceChat::IsInitialised());
  // The text is matched to the letter, the spelling of the message included.
  EXPECT_NE(log.text.find("\nVC - Init Error: XMIT_stream_open failled !"), std::string::npos) << log.text;
  // A second, separate reason to refuse: the codec works again, but no voice input is available.
  // StartRecording must then fail too, as nothing was initialised.
  theGameServer().voiceInputAvailable = 0;
  VoiceChat::failCodecForTests = false;
  EXPECT_EQ(VoiceChat::Init(), 0);
  EXPECT_EQ(VoiceChat::StartRecording(), 0);
}

// A voice datagram as the server sends it to a client.
std::vector<uint8_t> Datagram(uint32_t id, const uint8_t* data, int length, int sender = kNetServerSlot) {
  NetHeader h;
  h.kind = NETMSG_VOICE;
  h.sender = static_cast<uint8_t>(sender);
  h.destination = 1;
  h.id = id;
  h.length = static_cast<uint16_t>(length);
  std::vector<uint8_t> d(static_cast<size_t>(kNetHeaderSize + length));
  WriteNetHeader(h, d.data());
  if (length) std::memcpy(d.data() + kNetHeaderSize, data, static_cast<size_t>(length));
  return d;
}

TEST_F(Voice, AClientPlaysTheStreamItReceivesAndIsBackloggedWhenItPilesUp) {
  GameServer& gs = theGameServer();
  // With ownId 1 and the server in slot 0 this machine is a client. It opens just the channel of
  // its own slot, and the server's stream is queued there.
  roster.ownId = 1;
  ASSERT_EQ(VoiceChat::Init(), 1);
  EXPECT_TRUE(VoiceChat::channels[1].open);
  EXPECT_FALSE(VoiceChat::channels[0].open);
  paudio::VoiceEncoder enc;
  ASSERT_TRUE(enc.Open(nullptr));
  const std::vector<int16_t> tone = Tone(500, 8000);
  // Fifty frames of 160 samples are one second of sound, delivered before anything is played, so
  // the channel must report a backlog.
  for (int f = 0; f < 50; ++f) {
    uint8_t packet[paudio::kVoiceMaxPacket];
    const int len = enc.Encode(tone.data() + f * paudio::kVoiceFrameSamples, packet);
    const std::vector<uint8_t> d = Datagram(static_cast<uint32_t>(f), packet, len);
    gs.ReceiveVoiceData(d.data(), static_cast<int>(d.size()));
  }
  {
    std::lock_guard<std::mutex> lock(gs.VoiceMutex());
    EXPECT_TRUE(VoiceChat::IsBacklogged(1));
  }
  // Each pass decodes 100 ms and queues it; the mixer plays it at its own rate.
  std::vector<int16_t> played;
  // Ten passes of 100 ms cover the second that was sent; the two extra ones let the queue run dry
  // before the backlog is checked again.
  for (int pass = 0; pass < 12; ++pass) {
    VoiceChat::Update();
    std::vector<int16_t> out = Render(2205);
    // The rendered samples are interleaved in pairs; one channel is enough.
    for (size_t i = 0; i < out.size(); i += 2) played.push_back(out[i]);
  }
  {
    std::lock_guard<std::mutex> lock(gs.VoiceMutex());
    EXPECT_FALSE(VoiceChat::IsBacklogged(1));
  }
  double energy = 0;
  for (int16_t s : played) energy += double(s) * s;
  // The sent tone has a mean square of 8000^2 / 2, or 3.2e7. The bound of 1e5 lies far below it,
  // leaving room for volume and for silence at either end, yet well above zero.
  EXPECT_GT(energy / double(played.size()), 1e5) << "the tone is heard";
}

// The input thread's blocks, numbered; the consumer reads them through the encoder's source.
TEST_F(Voice, TheMicrophoneRingLosesNoBlockAndReadsNoneTwiceUnderARealProducer) {
  roster.ownId = 1;
  ASSERT_EQ(VoiceChat::Init(), 1);
  VoiceChat::ClearMicRing();
  constexpr int kBlocks = 3000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    uint8_t block[VoiceChat::kMicBlockBytes];
    for (int i = 0; i < kBlocks; ++i) {
      // The block's number fills every 4-byte word, so comparing the first and last word reveals a
      // block stitched together from two.
      for (int j = 0; j < VoiceChat::kMicBlockBytes; j += 4) std::memcpy(block + j, &i, 4);
      // The producer waits for room, so that every block is expected exactly once.
      while (VoiceChat::micRing[VoiceChat::micWrite].full.load(std::memory_order_acquire)) std::this_thread::yield();
      VoiceChat::OnMicData(block, sizeof block);
    }
    done = true;
  });
  int expect = 0;
  uint8_t got[VoiceChat::kMicBlockBytes];
  while (expect < kBlocks) {
    std::lock_guard<std::mutex> lock(theGameServer().VoiceMutex());
    if (VoiceChat::EncoderSource(got, sizeof got) != int(sizeof got)) {
      // done is read before full. The producer sets done after its last block, so an empty slot
      // seen afterwards means nothing more will come. In the opposite order, a block arriving
      // between the two reads could be missed.
      if (done && expect < kBlocks && !VoiceChat::micRing[VoiceChat::micRead].full) break;
      continue;
    }
    int first;
    std::memcpy(&first, got, 4);
    ASSERT_EQ(first, expect);
    int last;
    std::memcpy(&last, got + sizeof got - 4, 4);
    ASSERT_EQ(last, expect);
    ++expect;
  }
  producer.join();
  EXPECT_EQ(expect, kBlocks);
}

TEST_F(Voice, AFullRingDropsNewDataAndStoppingEmptiesIt) {
  roster.ownId = 1;
  ASSERT_EQ(VoiceChat::Init(), 1);
  VoiceChat::ClearMicRing();
  uint8_t block[VoiceChat::kMicBlockBytes];
  // The loop runs one time more than the ring has blocks. Block 400 would be filled with 400 &
  // 0xff = 144, so a 0 in the first slot proves it was not overwritten.
  for (int i = 0; i <= VoiceChat::kMicBlocks; ++i) {
    std::memset(block, i & 0xff, sizeof block);
    VoiceChat::OnMicData(block, sizeof block);
  }
  EXPECT_EQ(VoiceChat::micRing[0].data[0], 0) << "the 401st block is dropped, not written over the first";
  // A delivery longer than a block is split, never copied past one.
  VoiceChat::ClearMicRing();
  // 2500 bytes split into 1024 + 1024 + 452, so the third slot holds 7 up to index 451. That slot
  // was filled with 2 by the loop above, so the 0 at index 452 also shows that no stale bytes
  // remain behind a short block.
  std::vector<uint8_t> big(2500, 7);
  VoiceChat::OnMicData(big.data(), static_cast<int>(big.size()));
  EXPECT_TRUE(VoiceChat::micRing[2].full);
  EXPECT_EQ(VoiceChat::micRing[2].data[451], 7);
  EXPECT_EQ(VoiceChat::micRing[2].data[452], 0);
  EXPECT_EQ(VoiceChat::micWrite, 3);
  VoiceChat::StopRecording();
  for (const VoiceChat::MicBlock& b : VoiceChat::micRing) ASSERT_FALSE(b.full);
  uint8_t got[paudio::kVoiceFrameBytes];
  std::lock_guard<std::mutex> lock(theGameServer().VoiceMutex());
  EXPECT_EQ(VoiceChat::EncoderSource(got, sizeof got), 0) << "no old speech after stopping";
}

// The pump and the sound timer both run the client's pass while its microphone speaks: every
// 20 ms of speech is sent once, by one of them.
TEST_F(Voice, ThePumpAndTheTimerShareThePassWithoutSendingAFrameTwice) {
  roster.ownId = 1;
  ASSERT_EQ(VoiceChat::Init(), 1);
  VoiceChat::ClearMicRing();
  // Atomic because the hook may run on the timer thread as well as on this one.
  std::atomic<int> sent{0};
  VoiceChat::sentForTests = [&](int player, int length) {
    EXPECT_EQ(player, 0);
    EXPECT_LE(length, VoiceChat::kMaxFrame);
    ++sent;
  };
  constexpr int kBlocks = 300;  // 300 blocks of 1024 bytes: 960 frames of 320
  std::atomic<bool> done{false};
  std::thread producer([&] {
    // 512 samples of 16 bits fill one block of 1024 bytes. A frame takes 320 bytes, so frames
    // straddle blocks and come out even only after five blocks, or 16 frames.
    const std::vector<int16_t> tone = Tone(400, kBlocks * 512);
    for (int i = 0; i < kBlocks; ++i) {
      while (VoiceChat::micRing[VoiceChat::micWrite].full.load(std::memory_order_acquire)) std::this_thread::yield();
      VoiceChat::OnMicData(tone.data() + i * 512, VoiceChat::kMicBlockBytes);
    }
    done = true;
  });
  std::thread timer([&] {
    while (!done) VoiceChat::UpdateFromTimer();
  });
  while (!done) VoiceChat::Update();
  producer.join();
  timer.join();
  // Sends what was still in the ring when the loops saw done. The count is final only after this
  // pass, with both threads joined.
  VoiceChat::Update();
  EXPECT_EQ(sent.load(), kBlocks * VoiceChat::kMicBlockBytes / paudio::kVoiceFrameBytes);
}

}  // namespace
