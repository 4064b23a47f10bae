/*
 * Mixes sample voices and MP3 streams into 16-bit stereo at one output rate. Render walks the
 * voices under the mixer's lock; each voice pulls source frames through Fetch, is resampled by
 * linear interpolation and is added to a float accumulator. Streams are decoded elsewhere, by the
 * decoder thread or by RenderOnDemand, into a ring that Render empties, so slow decoding never
 * holds the mixer's lock. Where two locks nest, a stream's decodeMutex is taken first and the
 * mixer's lock inside it; wakeMutex_ is held alone.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/audio/ImaAdpcm.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/WavImage.h"

namespace paudio {

namespace {

constexpr uint32_t kOne = 1u << 16;  // the resampler's position is 16.16 fixed point
// About 0.74 seconds at 44100 Hz, or eight decode chunks; DecodeStreams refills a ring once a
// whole chunk fits.
constexpr size_t kRingFrames = 32768;
constexpr int kDecodeChunk = 4096;
constexpr int kOnDemandSlice = 2048;
// A decoded MP3 file image is cut at ten minutes of 48 kHz.
constexpr int64_t kMaxImageFrames = 48000LL * 600;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int32_t Pcm16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
// Unsigned 8-bit to the 16-bit scale: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
int32_t Pcm8(uint8_t b) { return (static_cast<int32_t>(b) - 128) << 8; }

// Only the name is lowered, so ext must be given in lower case. A null name matches nothing.
bool EndsWithNoCase(const char* name, const char* ext) {
  if (!name) return false;
  const size_t n = std::strlen(name), e = std::strlen(ext);
  if (n < e) return false;
  for (size_t i = 0; i < e; ++i) {
    char c = name[n - e + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

}  // namespace

// Shared between its voice and a running DecodeStreams, so closing the voice cannot pull the
// decoder away in the middle of a read. The decoder belongs to whoever holds decodeMutex; the ring
// and the fields after it belong to the mixer's lock.
struct Mixer::Stream {
  std::unique_ptr<Mp3Decoder> decoder;
  std::mutex decodeMutex;           // one decoding thread at a time
  bool producedSinceRewind = false;  // under decodeMutex
  // Under the mixer's lock:
  std::vector<int16_t> ring = std::vector<int16_t>(kRingFrames * 2);
  // Both only grow and are reduced modulo the ring size on access, so writePos - readPos is the
  // number of frames waiting and equal positions mean an empty ring.
  uint64_t readPos = 0, writePos = 0;  // frames
  bool started = false, eof = false, closed = false;
  int playsLeft = 1;  // 0 endless
  int rate = 44100;
  int64_t lengthMs = 0;
};

// One sound, fed from one of four sources that Fetch picks between: a stream, queued buffers,
// ADPCM blocks or plain PCM. All of it is guarded by the mixer's lock.
struct Mixer::Voice {
  Handle id = 0;
  std::shared_ptr<Stream> stream;  // set for a stream voice
  int status = kStatusDone;
  int volume = 127, pan = 64, rate = 22050, loopCount = 1;
  int type = kMono16, adpcmBlock = 0;
  // Not owned, except that it points into decoded for an MP3 image; the caller's memory must
  // outlive its use by the voice.
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<int16_t> decoded;  // a decoded MP3 image, stereo
  // Queued buffers.
  bool queued = false;
  std::vector<uint8_t> buffers[2];
  bool full[2] = {false, false};
  int current = 0;
  size_t bufferPos = 0;
  // Position: the frame (PCM) or the byte offset of the next block (ADPCM), and the plays done.
  size_t pos = 0;
  int playsDone = 0;
  std::vector<int16_t> block;
  int blockFrames = 0, blockPos = 0;
  // Resampler: the frames on either side of the position.
  int32_t a[2] = {0, 0}, b[2] = {0, 0};
  // Starting two whole frames behind makes MixVoice fetch twice before its first output, which
  // fills both a and b.
  uint32_t frac = 2 * kOne;
  bool ending = false;
};

Mixer::Mixer(int outputRate, int voiceLimit)
    : outputRate_(outputRate > 0 ? outputRate : 22050), voiceLimit_(voiceLimit > 0 ? voiceLimit : 0) {}

// The decoder thread uses the members, so it has to be joined before they are destroyed.
Mixer::~Mixer() { StopDecoder(); }

// Sample and stream voices count alike, and a finished one still counts until it is released or
// closed.
int Mixer::VoicesInUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(voices_.size());
}

Mixer::Voice* Mixer::Find(Handle h) const {
  if (h == 0) return nullptr;
  for (const auto& v : voices_)
    if (v->id == h) return v.get();
  return nullptr;
}

// The caller holds the lock. Returns 0 at the voice limit, and the voice is then destroyed with
// the argument. Ids skip 0 when the counter wraps, since 0 stands for no voice.
Handle Mixer::AddVoice(std::unique_ptr<Voice> v) {
  if (static_cast<int>(voices_.size()) >= voiceLimit_) return 0;
  Handle id = nextId_++;
  if (nextId_ == 0) nextId_ = 1;
  v->id = id;
  voices_.push_back(std::move(v));
  return id;
}

Handle Mixer::AllocateSample() {
  std::lock_guard<std::mutex> lock(mutex_);
  return AddVoice(std::make_unique<Voice>());
}

void Mixer::ReleaseSample(Handle h) {
  // Declared outside the locked scope so that a large decoded image is freed after the lock is
  // dropped and does not hold up Render.
  std::unique_ptr<Voice> gone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = voices_.begin(); it != voices_.end(); ++it)
      if ((*it)->id == h && !(*it)->stream) {
        gone = std::move(*it);
        voices_.erase(it);
        break;
      }
  }
}

// Back to the first frame with an empty resampler. Status and queued buffers stay as they are, so
// callers set the status themselves.
void Mixer::ResetPlayback(Voice& v) {
  v.pos = 0;
  v.playsDone = 0;
  v.blockFrames = v.blockPos = 0;
  v.a[0] = v.a[1] = v.b[0] = v.b[1] = 0;
  v.frac = 2 * kOne;
  v.ending = false;
}

void Mixer::InitSample(Handle h) {
  // Declared before the lock, so it is destroyed after the unlock and the old image is freed
  // outside it.
  std::vector<int16_t> old;
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = Find(h);
  if (!v || v->stream) return;
  old.swap(v->decoded);
  const Handle id = v->id;
  *v = Voice();
  v->id = id;
}

// Stores the pointer without copying and leaves the voice silent until StartSample. Type and rate
// are kept, so they may be set before or after.
void Mixer::SetSampleAddress(Handle h, const void* data, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = Find(h);
  if (!v || v->stream) return;
  v->status = kStatusDone;
  v->data = static_cast<const uint8_t*>(data);
  v->size = data ? size : 0;
  ResetPlayback(*v);
}

bool Mixer::SetSampleType(Handle h, int type, int adpcmBlock) {
  if (!IsSampleType(type)) return false;
  const bool adpcm = type == kAdpcmMono || type == kAdpcmStereo;
  const int channels = SampleChannels(type);
  if (adpcm && !AdpcmBlockAlignOk(adpcmBlock, channels)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = Find(h);
  if (!v || v->stream) return false;
  v->status = kStatusDone;
  v->type = type;
  v->adpcmBlock = adpcm ? adpcmBlock : 0;
  // Room for one whole decoded block: 256 bytes of stereo need 249 * 2 = 498 samples. FetchAdpcm
  // never passes more than adpcmBlock bytes, which keeps the decoder inside this buffer.
  v->block.assign(adpcm ? static_cast<size_t>(AdpcmFramesPerBlock(adpcmBlock, channels) * channels) : 0, 0);
  ResetPlayback(*v);
  return true;
}

void Mixer::SetSampleRate(Handle h, int rate) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Voice* v = Find(h)) v->rate = Clamp(rate, 1, kMaxSampleRate);
}

bool Mixer::SetSampleFile(Handle h, const char* name, const void* image, size_t size, std::string* error) {
  const uint8_t* bytes = static_cast<const uint8_t*>(image);
  // The extension decides first; the RIFF mark is consulted only when the name ends in neither
  // .wav nor .mp3, or is null. What is not taken for WAV is decoded as MP3.
  const bool wav = EndsWithNoCase(name, ".wav") || (!EndsWithNoCase(name, ".mp3") && size >= 4 && bytes &&
                                                    std::memcmp(bytes, "RIFF", 4) == 0);
  WavInfo info;
  std::vector<int16_t> pcm;
  int rate = 0;
  if (wav) {
    if (!ParseWavImage(bytes, size, &info, error)) return false;
  } else if (!bytes || !Mp3Decoder::DecodeImage(bytes, size, kMaxImageFrames, &pcm, &rate, error)) {
    return false;
  }
  std::vector<int16_t> old;
  // Parsing and decoding are finished by now, so the lock covers just the swap, and a failed file
  // leaves the voice as it was.
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = Find(h);
  if (!v || v->stream) {
    if (error) *error = "no such voice";
    return false;
  }
  v->status = kStatusDone;
  old.swap(v->decoded);
  if (wav) {
    v->data = info.data;
    v->size = info.size;
    v->type = info.type;
    v->rate = info.rate;
    v->adpcmBlock = info.adpcmBlock;
    const int channels = SampleChannels(info.type);
    v->block.assign(info.adpcmBlock ? static_cast<size_t>(AdpcmFramesPerBlock(info.adpcmBlock, channels) * channels) : 0,
                    0);
  } else {
    v->decoded.swap(pcm);
    // Taken after the swap, because the samples now live in the voice's own vector. That vector
    // must not be resized while data points into it.
    v->data = reinterpret_cast<const uint8_t*>(v->decoded.data());
    v->size = v->decoded.size() * sizeof(int16_t);
    v->type = kStereo16;
    v->rate = rate;
    v->adpcmBlock = 0;
    v->block.clear();
  }
  ResetPlayback(*v);
  return true;
}

void Mixer::SetSampleVolume(Handle h, int volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Voice* v = Find(h)) v->volume = Clamp(volume, 0, 127);
}

void Mixer::SetSamplePan(Handle h, int pan) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Voice* v = Find(h)) v->pan = Clamp(pan, 0, 127);
}

void Mixer::SetSampleLoopCount(Handle h, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // 0 repeats without end; a negative count plays once.
  if (Voice* v = Find(h)) v->loopCount = count < 0 ? 1 : count;
}

void Mixer::StartSample(Handle h) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = Find(h);
  if (!v || v->stream) return;
  // A start is also a restart: a voice that is playing or was stopped begins again at its first
  // frame.
  ResetPlayback(*v);
  v->status = kStatusPlaying;
}

void Mixer::StopSample(Handle h) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = Find(h);
  if (v && !v->stream && v->status == kStatusPlaying) v->status = kStatusStopped;
}

int Mixer::SampleStatus(Handle h) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Voice* v = Find(h);
  return v && !v->stream ? v->status : 0;
}

int Mixer::SampleVolume(Handle h) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Voice* v = Find(h);
  return v ? v->volume : 0;
}

int Mixer::SamplePan(Handle h) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Voice* v = Find(h);
  return v ? v->pan : 0;
}

int Mixer::SampleRate(Handle h) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Voice* v = Find(h);
  return v ? v->rate : 0;
}

// The index of a buffer that LoadSampleBuffer would accept, the one due to play first being
// preferred; -1 when both are full or the handle is no sample voice.
int Mixer::SampleBufferReady(Handle h) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Voice* v = Find(h);
  if (!v || v->stream) return -1;
  if (!v->full[v->current]) return v->current;
  if (!v->full[v->current ^ 1]) return v->current ^ 1;
  return -1;
}

void Mixer::LoadSampleBuffer(Handle h, int index, const void* data, size_t size) {
  if (index < 0 || index > 1) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = Find(h);
  if (!v || v->stream || v->full[index]) return;
  // The first load turns the voice into a queued one for good, until InitSample, and playback
  // begins with whichever index was loaded.
  if (!v->queued) {
    v->queued = true;
    v->current = index;
    v->bufferPos = 0;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The data is copied, so the caller may reuse its memory at once. Null data gives an empty
  // buffer, which FetchQueued passes over.
  v->buffers[index].assign(p, p + (p ? size : 0));
  v->full[index] = true;
  // A voice that merely ran dry is still playing and keeps its resampler state, so the new data
  // joins on smoothly; any other status starts from silence.
  if (v->status != kStatusPlaying) {
    v->a[0] = v->a[1] = v->b[0] = v->b[1] = 0;
    v->frac = 2 * kOne;
    v->ending = false;
    v->status = kStatusPlaying;
  }
}

Handle Mixer::OpenStream(std::unique_ptr<Mp3Decoder> decoder) {
  if (!decoder) return 0;
  auto v = std::make_unique<Voice>();
  v->stream = std::make_shared<Stream>();
  v->stream->rate = decoder->Rate() > 0 ? decoder->Rate() : 44100;
  v->stream->lengthMs = decoder->Rate() > 0 ? decoder->LengthFrames() * 1000 / decoder->Rate() : 0;
  v->stream->decoder = std::move(decoder);
  std::lock_guard<std::mutex> lock(mutex_);
  return AddVoice(std::move(v));
}

void Mixer::StartStream(Handle h, int loopCount) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Voice* v = Find(h);
    if (!v || !v->stream) return;
    v->stream->started = true;
    // Counts plays for DecodeStreams, which does the looping; the voice's own loopCount plays no
    // part in a stream.
    v->stream->playsLeft = loopCount < 0 ? 1 : loopCount;
    v->status = kStatusPlaying;
  }
  // The mixer's lock is released first. The flag keeps the wake-up from being lost when the
  // decoder thread is busy instead of waiting.
  std::lock_guard<std::mutex> lock(wakeMutex_);
  wakeRequested_ = true;
  wake_.notify_one();
}

void Mixer::SetStreamVolume(Handle h, int volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = Find(h);
  if (v && v->stream) v->volume = Clamp(volume, 0, 127);
}

int Mixer::StreamVolume(Handle h) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Voice* v = Find(h);
  return v && v->stream ? v->volume : 0;
}

int64_t Mixer::StreamLengthMs(Handle h) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Voice* v = Find(h);
  return v && v->stream ? v->stream->lengthMs : 0;
}

int Mixer::StreamStatus(Handle h) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Voice* v = Find(h);
  return v && v->stream ? v->status : 0;
}

void Mixer::CloseStream(Handle h) {
  // The stream (and the file under its decoder) goes once no thread holds it, never under the lock.
  std::unique_ptr<Voice> gone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = voices_.begin(); it != voices_.end(); ++it)
      if ((*it)->id == h && (*it)->stream) {
        (*it)->stream->closed = true;
        gone = std::move(*it);
        voices_.erase(it);
        break;
      }
  }
}

// Called at the end of the data; false when no play is left. With loopCount 2 the first call gives
// 1 played and rewinds, the second gives 2 and ends. The resampler is left alone, so it
// interpolates across the seam.
bool Mixer::NextPlay(Voice& v) {
  ++v.playsDone;
  if (v.loopCount != 0 && v.playsDone >= v.loopCount) return false;
  v.pos = 0;
  v.blockFrames = v.blockPos = 0;
  return true;
}

Mixer::Fetched Mixer::FetchPcm(Voice& v, int32_t f[2]) {
  // Whole frames only: a trailing part of a frame is never read.
  const size_t fb = static_cast<size_t>(PcmFrameBytes(v.type));
  const size_t total = fb ? v.size / fb : 0;
  if (total == 0 || !v.data) return kEnd;
  if (v.pos >= total && !NextPlay(v)) return kEnd;
  const uint8_t* p = v.data + v.pos++ * fb;
  switch (v.type) {
    case kMono8: f[0] = f[1] = Pcm8(p[0]); break;
    case kMono16: f[0] = f[1] = Pcm16(p); break;
    case kStereo8: f[0] = Pcm8(p[0]); f[1] = Pcm8(p[1]); break;
    default: f[0] = Pcm16(p); f[1] = Pcm16(p + 2); break;
  }
  return kGot;
}

Mixer::Fetched Mixer::FetchAdpcm(Voice& v, int32_t f[2]) {
  const int channels = SampleChannels(v.type);
  if (!v.data || v.adpcmBlock <= 0 || v.block.empty()) return kEnd;
  if (v.blockPos >= v.blockFrames) {
    // At most the rest of this play and the start of the next: data without one whole header ends.
    for (int tries = 0;; ++tries) {
      if (v.pos >= v.size && !NextPlay(v)) return kEnd;
      // The last block may be short; the decoder then yields the frames that are there.
      const size_t n = std::min(static_cast<size_t>(v.adpcmBlock), v.size - v.pos);
      const int frames = DecodeAdpcmBlock(v.data + v.pos, n, channels, v.block.data());
      v.pos += n;
      if (frames > 0) {
        v.blockFrames = frames;
        v.blockPos = 0;
        break;
      }
      v.pos = v.size;
      if (tries > 0) return kEnd;
    }
  }
  const int16_t* s = v.block.data() + static_cast<size_t>(v.blockPos++) * static_cast<size_t>(channels);
  f[0] = s[0];
  f[1] = channels == 2 ? s[1] : s[0];
  return kGot;
}

// Never reports an end: a queued voice with no data waits as starved, still playing, for the next
// load.
Mixer::Fetched Mixer::FetchQueued(Voice& v, int32_t f[2]) {
  const size_t fb = static_cast<size_t>(PcmFrameBytes(v.type));
  if (fb == 0) return kStarved;
  for (int tries = 0; tries < 2; ++tries) {
    if (!v.full[v.current]) return kStarved;
    const std::vector<uint8_t>& buf = v.buffers[v.current];
    // A remainder smaller than a frame is dropped with its buffer: 10 bytes of 16-bit stereo give
    // two frames and lose 2 bytes. Two tries are enough to look at both buffers.
    if (v.bufferPos + fb <= buf.size()) {
      const uint8_t* p = buf.data() + v.bufferPos;
      v.bufferPos += fb;
      switch (v.type) {
        case kMono8: f[0] = f[1] = Pcm8(p[0]); break;
        case kMono16: f[0] = f[1] = Pcm16(p); break;
        case kStereo8: f[0] = Pcm8(p[0]); f[1] = Pcm8(p[1]); break;
        default: f[0] = Pcm16(p); f[1] = Pcm16(p + 2); break;
      }
      return kGot;
    }
    v.full[v.current] = false;
    v.current ^= 1;
    v.bufferPos = 0;
  }
  return kStarved;
}

Mixer::Fetched Mixer::FetchStream(Voice& v, int32_t f[2]) {
  Stream& s = *v.stream;
  // Frames still in the ring are played out before eof counts as the end.
  if (s.readPos == s.writePos) return s.eof ? kEnd : kStarved;
  const size_t at = static_cast<size_t>(s.readPos % kRingFrames) * 2;
  f[0] = s.ring[at];
  f[1] = s.ring[at + 1];
  ++s.readPos;
  return kGot;
}

// The order matters: a queued voice also has a type, and must not fall through to the readers of
// data.
Mixer::Fetched Mixer::Fetch(Voice& v, int32_t f[2]) {
  if (v.stream) return FetchStream(v, f);
  if (v.queued) return FetchQueued(v, f);
  if (v.type == kAdpcmMono || v.type == kAdpcmStereo) return FetchAdpcm(v, f);
  return FetchPcm(v, f);
}

void Mixer::MixVoice(Voice& v, float* acc, int frames) {
  if (v.status != kStatusPlaying) return;
  const int rate = v.stream ? v.stream->rate : v.rate;
  // Source frames per output frame in 16.16: 22050 Hz into 44100 gives 32768, one half. A step of
  // 0 would never move on, hence the minimum of 1.
  uint32_t step = static_cast<uint32_t>((static_cast<uint64_t>(rate) << 16) / static_cast<uint64_t>(outputRate_));
  if (step == 0) step = 1;
  const float volume = static_cast<float>(v.volume) / 127.0f;
  // Pan 64 leaves both sides whole; towards 0 the right side fades out, towards 127 the left.
  const float left = volume * (v.pan <= 64 ? 1.0f : static_cast<float>(127 - v.pan) / 63.0f);
  const float right = volume * (v.pan >= 64 ? 1.0f : static_cast<float>(v.pan) / 64.0f);
  for (int i = 0; i < frames; ++i) {
    // Each whole frame in frac shifts b into a and fetches a new b. At the end b stays, so the
    // last frame is held for one more step before the voice is done.
    while (v.frac >= kOne) {
      if (v.ending) {
        v.status = kStatusDone;
        return;
      }
      int32_t f[2];
      const Fetched r = Fetch(v, f);
      // frac is not yet reduced here, so the next Render repeats this same fetch and no frame is
      // lost.
      if (r == kStarved) return;  // silence until the data comes
      v.frac -= kOne;
      v.a[0] = v.b[0];
      v.a[1] = v.b[1];
      if (r == kEnd) {
        v.ending = true;
      } else {
        v.b[0] = f[0];
        v.b[1] = f[1];
      }
    }
    // Below one frame after the loop. The product needs 64 bits: a difference of 65535 times a
    // fraction of 65535 overflows 32.
    const int64_t t = v.frac;
    const float l = static_cast<float>(v.a[0] + ((static_cast<int64_t>(v.b[0] - v.a[0]) * t) >> 16));
    const float r = static_cast<float>(v.a[1] + ((static_cast<int64_t>(v.b[1] - v.a[1]) * t) >> 16));
    acc[2 * i] += l * left;
    acc[2 * i + 1] += r * right;
    v.frac += step;
  }
}

void Mixer::Render(int16_t* out, int frames) {
  if (frames <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  acc_.assign(static_cast<size_t>(frames) * 2, 0.0f);
  for (auto& v : voices_) MixVoice(*v, acc_.data(), frames);
  for (size_t i = 0; i < acc_.size(); ++i) {
    const float s = acc_[i];
    // Voices add up freely in float and are limited only here, once, so loud ones saturate instead
    // of wrapping around.
    out[i] = static_cast<int16_t>(s > 32767.0f ? 32767 : s < -32768.0f ? -32768 : static_cast<int>(s));
  }
}

// Decodes before each slice on the calling thread, so the output does not depend on the decoder
// thread keeping up. Slices are small against the ring, which is topped up between them.
void Mixer::RenderOnDemand(int16_t* out, int frames) {
  while (frames > 0) {
    const int n = std::min(frames, kOnDemandSlice);
    DecodeStreams();
    Render(out, n);
    out += 2 * n;
    frames -= n;
  }
}

void Mixer::DecodeStreams() {
  // The copied pointers keep the streams alive after the lock is dropped, even if CloseStream
  // removes their voices meanwhile.
  std::vector<std::shared_ptr<Stream>> work;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& v : voices_)
      if (v->stream && v->stream->started && !v->stream->eof) work.push_back(v->stream);
  }
  std::vector<int16_t> chunk(static_cast<size_t>(kDecodeChunk) * 2);
  for (auto& s : work) {
    std::lock_guard<std::mutex> decodeLock(s->decodeMutex);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (s->closed || s->eof || kRingFrames - (s->writePos - s->readPos) < static_cast<size_t>(kDecodeChunk)) break;
      }
      // Read runs without the mixer's lock, so Render can go on emptying the ring; decodeMutex
      // keeps a second caller off this decoder. The room checked above can only grow in the
      // meantime.
      const int n = s->decoder->Read(chunk.data(), kDecodeChunk);
      if (n <= 0) {
        bool again;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // With playsLeft 2 the first end leaves 1 and rewinds, the second leaves 0 and stops; 0
          // from the start loops without counting down.
          again = s->producedSinceRewind && (s->playsLeft == 0 || --s->playsLeft > 0);
        }
        // A file that gives no audio at all ends here, however often it was to loop.
        if (again && s->decoder->Rewind()) {
          s->producedSinceRewind = false;
          continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        s->eof = true;
        break;
      }
      s->producedSinceRewind = true;
      std::lock_guard<std::mutex> lock(mutex_);
      for (int i = 0; i < n; ++i) {
        const size_t at = static_cast<size_t>((s->writePos + static_cast<uint64_t>(i)) % kRingFrames) * 2;
        s->ring[at] = chunk[static_cast<size_t>(2 * i)];
        s->ring[at + 1] = chunk[static_cast<size_t>(2 * i + 1)];
      }
      // Moved only after the frames are in place, under the same lock, so a reader never sees room
      // counted as data.
      s->writePos += static_cast<uint64_t>(n);
      if (s->decoder->Rate() > 0) s->rate = s->decoder->Rate();
    }
  }
}

void Mixer::StartDecoder() {
  if (decoder_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    decoderRun_ = true;
  }
  decoder_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    while (decoderRun_) {
      lock.unlock();
      DecodeStreams();
      lock.lock();
      // The timeout refills rings as playback drains them; a started stream or a stop cuts the
      // wait short. The lock is released around DecodeStreams so that StartStream does not wait
      // for decoding.
      wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return !decoderRun_ || wakeRequested_; });
      wakeRequested_ = false;
    }
  });
}

void Mixer::StopDecoder() {
  if (!decoder_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    decoderRun_ = false;
    wake_.notify_one();
  }
  // Waits for a decoding pass in progress to finish, so the caller must not hold the mixer's lock.
  // Afterwards StartDecoder can start a new thread.
  decoder_.join();
}

}  // namespace paudio
