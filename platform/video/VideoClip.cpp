/*
 * Plays a video clip through FFmpeg, holding one decoded picture at a time and passing sound to a
 * sink as its packets turn up. Bytes come from a ClipReader through FFmpeg's read and seek
 * callbacks. Open succeeds only once the first picture is decoded; after that a caller polls Wait
 * until it returns false, checks DoFrame, copies the picture with CopyToBuffer and moves on with
 * NextFrame. Pictures are timed by the frame number and the average rate, not by the stream's
 * timestamps. The log sink and the test clock are shared by all clips.
 */
#include "platform/video/VideoClip.h"
#include "platform/SinkLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/app/App.h"

namespace pvideo {

namespace {

// Returned by reference so that SetLogSink can assign through it. It is null until then.
LogSink& Sink() {
  static LogSink sink = nullptr;
  return sink;
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  pplat::VLogToSink(Sink(), format, args);
  va_end(args);
}

// FFmpeg's own errors join the layer's lines; its warnings and chatter stay out.
void FfmpegLog(void*, int level, const char* format, va_list args) {
  // In FFmpeg's scale a lower number is a graver message.
  if (level > AV_LOG_ERROR) return;
  char text[400];
  std::vsnprintf(text, sizeof text, format, args);
  Log("\nvideo: %s", text);
}

// Gives a reference to the stored function pointer, so one accessor serves both reading and
// setting. Null means the system tick.
double (*&ClockOverride())() {
  static double (*clock)() = nullptr;
  return clock;
}

// The system tick the game times itself with (tests drive it).
double Now() {
  // The result is in seconds: 1500 ticks become 1.5.
  if (double (*clock)() = ClockOverride()) return clock();
  return double(papp::GetTicks()) / 1000.0;
}

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Reads from borrowed bytes, which must outlive the reader. The position never passes the size, so
// the remaining length computed in Read cannot wrap around.
class MemoryClipReader : public ClipReader {
 public:
  MemoryClipReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int Read(uint8_t* buffer, int count) override {
    if (count < 0) return -1;
    const size_t n = std::min(size_ - pos_, size_t(count));
    std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return int(n);
  }
  int64_t Seek(int64_t offset, int whence) override {
    // Origin 1 is the current position, 2 the end, and other values the start.
    const int64_t base = whence == 1 ? int64_t(pos_) : whence == 2 ? int64_t(size_) : 0;
    // Keeping the offset within half the 64-bit range stops the sum below from overflowing.
    if (offset > INT64_MAX / 2 || offset < -INT64_MAX / 2) return -1;
    const int64_t to = base + offset;
    if (to < 0 || to > int64_t(size_)) return -1;
    pos_ = size_t(to);
    return to;
  }
  int64_t Size() override { return int64_t(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Owns the open file and closes it. The pointer must not be null.
class HostClipReader : public ClipReader {
 public:
  explicit HostClipReader(FILE* f) : f_(f) {}
  ~HostClipReader() override { std::fclose(f_); }
  int Read(uint8_t* buffer, int count) override {
    if (count < 0) return -1;
    const size_t n = std::fread(buffer, 1, size_t(count), f_);
    // Bytes read before an error are still delivered; failure is reported only when a read yields
    // none. Zero means the end of the file.
    return n == 0 && std::ferror(f_) ? -1 : int(n);
  }
  int64_t Seek(int64_t offset, int whence) override {
    if (fseeko(f_, off_t(offset), whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET) != 0) return -1;
    return int64_t(ftello(f_));
  }
  // Measures by going to the end and then returns to the old position, so a size query does not
  // disturb reading.
  int64_t Size() override {
    const off_t here = ftello(f_);
    if (here < 0 || fseeko(f_, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(f_);
    fseeko(f_, here, SEEK_SET);
    return int64_t(size);
  }

 private:
  FILE* f_;
};

// Translates the reader's results for FFmpeg, which expects an explicit end code where the reader
// returns zero.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  const int n = static_cast<ClipReader*>(opaque)->Read(buffer, size);
  return n < 0 ? AVERROR(EIO) : n == 0 ? AVERROR_EOF : n;
}

// Answers FFmpeg's size query, strips its force flag and maps the C origins to the reader's 0, 1
// and 2.
int64_t SeekReader(void* opaque, int64_t offset, int whence) {
  auto* reader = static_cast<ClipReader*>(opaque);
  if (whence & AVSEEK_SIZE) return reader->Size();
  whence &= ~AVSEEK_FORCE;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  return reader->Seek(offset, whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : 2);
}

// A clip is one file: a playlist or a list of parts naming other files or addresses is not
// followed (it would let the data choose what the game reads).
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char* url, int, AVDictionary**) {
  Log("\nvideo: the clip names another file (%.200s); not opened\n", url ? url : "");
  return AVERROR(EPERM);
}

// As a little-endian word, X8R8G8B8 lies in memory as blue, green, red and an unused byte, which
// FFmpeg calls BGR0.
AVPixelFormat PixelFormatOf(SurfaceType type) {
  return type == SurfaceType::kR5G6B5 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_BGR0;
}

constexpr int kIoBufferSize = 32768;

}  // namespace

// Holds all decoding state. The destructor's body runs before the members are destroyed, so the
// reader outlives the I/O context that points to it.
struct VideoClip::Impl {
  std::unique_ptr<ClipReader> reader;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoStream = -1, audioStream = -1;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;      // the current video frame
  AVFrame* audioFrame = nullptr;
  bool haveFrame = false;
  // The clip ends in two steps: first the packets run out, then the video decoder is flushed once
  // to release the pictures it still holds.
  bool demuxEnded = false;
  bool videoFlushed = false;
  // The current frame converted to one surface type at the clip's size.
  SwsContext* scaler = nullptr;
  // Kept so that copying the same picture again with the same surface type needs no second
  // conversion.
  std::vector<uint8_t> converted;
  SurfaceType convertedType = SurfaceType::kX8R8G8B8;
  bool convertedValid = false;
  SwrContext* resampler = nullptr;
  std::unique_ptr<SoundSink> sound;
  // Kept between calls to reuse its memory.
  std::vector<int16_t> soundOut;

  ~Impl() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_frame_free(&frame);
    av_frame_free(&audioFrame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    // The demuxer is closed before the I/O context it reads through. Closing it leaves that
    // context alone because it was supplied from outside, so it is freed by hand below.
    avformat_close_input(&format);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  bool OpenAudio();
  void DecodeAudioPacket(const AVPacket* p);
  void SendAudio(const AVFrame* f);
};

namespace {

// Hands the context to the caller's pointer before the steps that can still fail, so the owner
// frees it even after an error.
bool OpenDecoder(AVStream* stream, AVCodecContext** out, std::string* error) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    *error = "no decoder for its codec";
    return false;
  }
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) {
    *error = "out of memory";
    return false;
  }
  *out = c;
  int rc = avcodec_parameters_to_context(c, stream->codecpar);
  if (rc >= 0) {
    c->thread_count = 1;
    c->pkt_timebase = stream->time_base;
    rc = avcodec_open2(c, codec, nullptr);
  }
  if (rc < 0) {
    *error = "cannot open its decoder: " + ErrorText(rc);
    return false;
  }
  return true;
}

}  // namespace

// A track that cannot be decoded does not fail the clip. Resetting the index to -1 makes Open
// discard that stream and DecodeNext pass over its packets.
bool VideoClip::Impl::OpenAudio() {
  AVStream* s = format->streams[audioStream];
  std::string error;
  if (!OpenDecoder(s, &audio, &error) || audio->sample_rate <= 0 || audio->sample_rate > 384000 ||
      audio->ch_layout.nb_channels <= 0 || audio->ch_layout.nb_channels > 16) {
    avcodec_free_context(&audio);
    audioStream = -1;
    return false;
  }
  audioFrame = av_frame_alloc();
  return audioFrame != nullptr;
}

// Converts a decoded frame to interleaved 16-bit stereo at the sink's rate. The resampler is built
// from the first frame, whose real format is known only then. If that fails the sink is dropped,
// so later calls return at once.
void VideoClip::Impl::SendAudio(const AVFrame* f) {
  if (!sound || f->nb_samples <= 0) return;
  const int outRate = sound->Rate();
  if (!resampler) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, outRate, const_cast<AVChannelLayout*>(&f->ch_layout),
                            AVSampleFormat(f->format), f->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
      swr_free(&resampler);
      Log("\nvideo: the clip's sound cannot be converted; it stays silent\n");
      sound.reset();
      return;
    }
  }
  // An upper bound per channel that includes samples held back from earlier calls. The buffer
  // needs twice that for stereo: room for 2048 means 4096 values.
  const int room = swr_get_out_samples(resampler, f->nb_samples);
  if (room <= 0) return;
  soundOut.resize(size_t(room) * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(soundOut.data());
  const int n = swr_convert(resampler, &out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  // The count is per channel, not the number of 16-bit values.
  if (n > 0) sound->Queue(soundOut.data(), n);
}

// A null packet flushes the decoder. One packet may give several frames or none, and a packet the
// decoder rejects is skipped.
void VideoClip::Impl::DecodeAudioPacket(const AVPacket* p) {
  if (!audio || avcodec_send_packet(audio, p) < 0) return;
  while (avcodec_receive_frame(audio, audioFrame) >= 0) {
    // A frame whose format changed mid-stream would need a new resampler; such a clip goes silent.
    if (audioFrame->sample_rate == audio->sample_rate &&
        audioFrame->ch_layout.nb_channels == audio->ch_layout.nb_channels)
      SendAudio(audioFrame);
    av_frame_unref(audioFrame);
  }
}

VideoClip::VideoClip() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
VideoClip::~VideoClip() = default;

// Passing null returns to the system tick.
void VideoClip::SetClockForTests(double (*clock)()) { ClockOverride() = clock; }
void SetLogSink(LogSink sink) { Sink() = sink; }

// Takes over the reader and the sink, then goes from container to streams to decoders. Everything
// is stored in the clip as soon as it exists, so an early return releases it.
std::unique_ptr<VideoClip> VideoClip::Open(std::unique_ptr<ClipReader> reader, std::unique_ptr<SoundSink> sound,
                                           std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (!reader) {
    *error = "no data";
    return nullptr;
  }
  // The static's initialiser runs once per process, at the first Open that has a reader.
  static const bool logHooked = [] {
    av_log_set_callback(FfmpegLog);
    return true;
  }();
  (void)logHooked;
  std::unique_ptr<VideoClip> clip(new VideoClip());
  Impl& im = *clip->impl_;
  im.reader = std::move(reader);
  im.sound = std::move(sound);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) {
    *error = "out of memory";
    return nullptr;
  }
  im.io = avio_alloc_context(buffer, kIoBufferSize, 0, im.reader.get(), ReadPacket, nullptr, SeekReader);
  if (!im.io) {
    av_free(buffer);
    *error = "out of memory";
    return nullptr;
  }
  im.format = avformat_alloc_context();
  if (!im.format) {
    *error = "out of memory";
    return nullptr;
  }
  im.format->pb = im.io;
  // Tells libavformat that the I/O context is ours, so it does not close it.
  im.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  im.format->io_open = RefuseNestedOpen;
  // Demuxers that open their parts with contexts of their own inherit the list: no protocol.
  im.format->protocol_whitelist = av_strdup("none");
  // No name or format is given, so the container is recognised from its bytes.
  int rc = avformat_open_input(&im.format, nullptr, nullptr, nullptr);
  if (rc < 0) {
    // avformat_open_input frees the context on failure.
    im.format = nullptr;
    *error = "not a video clip: " + ErrorText(rc);
    return nullptr;
  }
  // Reads ahead to fill in what the header leaves out. The packets it reads are kept and still
  // come out of av_read_frame later.
  rc = avformat_find_stream_info(im.format, nullptr);
  if (rc < 0) {
    *error = "cannot read its streams: " + ErrorText(rc);
    return nullptr;
  }
  im.videoStream = av_find_best_stream(im.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (im.videoStream < 0) {
    *error = "no video stream";
    return nullptr;
  }
  AVStream* vs = im.format->streams[im.videoStream];
  const int w = vs->codecpar->width, h = vs->codecpar->height;
  // Checked before the decoder is opened, because these sizes later determine the conversion
  // buffer.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
    *error = "frame size " + std::to_string(w) + " x " + std::to_string(h) + " out of bounds";
    return nullptr;
  }
  // The average rate is preferred and the stream's base rate is the fallback. 30000/1001 gives
  // about 29.97 frames per second. Wait divides by the result, so zero must not get through.
  AVRational rate = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
  const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
  if (!(fps > 0.0) || fps > 1000.0) {
    *error = "no valid frame rate";
    return nullptr;
  }
  if (!OpenDecoder(vs, &im.video, error)) return nullptr;
  clip->width_ = w;
  clip->height_ = h;
  clip->frameRate_ = fps;
  // Naming the video stream favours a sound track that belongs with it.
  im.audioStream = av_find_best_stream(im.format, AVMEDIA_TYPE_AUDIO, -1, im.videoStream, nullptr, 0);
  if (im.audioStream >= 0) im.OpenAudio();
  // The demuxer can then drop these streams' packets itself.
  for (unsigned i = 0; i < im.format->nb_streams; ++i)
    if (int(i) != im.videoStream && int(i) != im.audioStream) im.format->streams[i]->discard = AVDISCARD_ALL;
  im.packet = av_packet_alloc();
  im.frame = av_frame_alloc();
  if (!im.packet || !im.frame) {
    *error = "out of memory";
    return nullptr;
  }
  // Sound packets that come before the first picture are already decoded and queued here.
  if (!clip->DecodeNext()) {
    *error = "no video frame could be decoded";
    return nullptr;
  }
  // Frames count from 1; zero is kept for a clip that has ended.
  clip->frameNumber_ = 1;
  return clip;
}

// Tells whether the clip's sound track has an open decoder, not whether a sink is there to play
// it.
bool VideoClip::HasSound() const { return impl_->audio != nullptr; }

// Reads packets until the video decoder gives a frame; the sound packets met on the way are
// decoded and queued. False at the end of the clip or on an error that ends it.
bool VideoClip::DecodeNext() {
  Impl& im = *impl_;
  im.haveFrame = false;
  im.convertedValid = false;
  for (;;) {
    // The decoder is asked first, since one packet can yield more than one picture and waiting
    // output could block new input.
    const int rc = avcodec_receive_frame(im.video, im.frame);
    if (rc >= 0) {
      // The size can change mid-stream, so the bounds from Open are checked again for each
      // picture.
      if (im.frame->width <= 0 || im.frame->height <= 0 || im.frame->width > kMaxSide ||
          im.frame->height > kMaxSide) {
        av_frame_unref(im.frame);
        continue;
      }
      im.haveFrame = true;
      return true;
    }
    if (rc != AVERROR(EAGAIN)) return false;  // the end after the flush, or a decoder failure
    if (im.demuxEnded) {
      // The flush happens only once; a decoder that still asks for input after it ends the clip
      // instead of looping forever.
      if (im.videoFlushed) return false;
      im.videoFlushed = true;
      avcodec_send_packet(im.video, nullptr);
      continue;
    }
    const int read = av_read_frame(im.format, im.packet);
    // A read error is treated like the end, so pictures already in the decoder are still shown.
    // The sound decoder is flushed here, once, for its remaining samples.
    if (read < 0) {
      im.demuxEnded = true;
      if (im.audio) im.DecodeAudioPacket(nullptr);
      continue;
    }
    if (im.packet->stream_index == im.videoStream) {
      const int sent = avcodec_send_packet(im.video, im.packet);
      // A damaged packet is skipped; the decoder goes on with the next one.
      (void)sent;
    } else if (im.packet->stream_index == im.audioStream) {
      im.DecodeAudioPacket(im.packet);
    }
    av_packet_unref(im.packet);
  }
}

// True means the current picture is not due yet. The first call starts the clock. At 25 frames per
// second, frame 3 is due 2/25 = 0.08 seconds after the start. The first frame and an ended clip
// never wait. Each call also pumps the sound, so polling keeps it running.
bool VideoClip::Wait() {
  if (impl_->sound) impl_->sound->Pump();
  const double now = Now();
  if (start_ < 0) start_ = now;
  if (frameNumber_ <= 1) return false;
  return now < start_ + double(frameNumber_ - 1) / frameRate_;
}

bool VideoClip::DoFrame() {
  // Starts the clock for a caller that did not call Wait first.
  if (start_ < 0) start_ = Now();
  if (impl_->sound) impl_->sound->Pump();
  return impl_->haveFrame;
}

void VideoClip::CopyToBuffer(void* dest, int pitch, int destWidth, int destHeight, int x, int y, SurfaceType type) {
  Impl& im = *impl_;
  if (!im.haveFrame || !dest || destWidth <= 0 || destHeight <= 0) return;
  const int bpp = BytesPerPixel(type);
  // A destination row must fit in the pitch; this also turns away negative pitches.
  if (pitch < destWidth * bpp) return;
  // The visible part of the clip's rectangle.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  // The sum is made in 64 bits so that an extreme position cannot overflow. A clip 320 wide at x =
  // -20 on a surface 300 wide gives x0 = 0 and x1 = 300, showing clip columns 20 to 319.
  const int64_t x1 = std::min<int64_t>(int64_t(x) + width_, destWidth);
  const int64_t y1 = std::min<int64_t>(int64_t(y) + height_, destHeight);
  if (x1 <= x0 || y1 <= y0) return;
  if (!im.convertedValid || im.convertedType != type) {
    const AVPixelFormat to = PixelFormatOf(type);
    // A picture whose size differs from the clip's is scaled to the size found at opening, so the
    // copy below can rely on it. The context is reused while its parameters stay the same.
    im.scaler = sws_getCachedContext(im.scaler, im.frame->width, im.frame->height, AVPixelFormat(im.frame->format),
                                     width_, height_, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!im.scaler) return;
    const size_t stride = size_t(width_) * size_t(bpp);
    im.converted.assign(stride * size_t(height_), 0);
    uint8_t* planes[4] = {im.converted.data(), nullptr, nullptr, nullptr};
    int strides[4] = {int(stride), 0, 0, 0};
    if (sws_scale(im.scaler, im.frame->data, im.frame->linesize, 0, im.frame->height, planes, strides) <= 0) return;
    im.convertedType = type;
    im.convertedValid = true;
  }
  const size_t stride = size_t(width_) * size_t(bpp);
  const size_t rowBytes = size_t(x1 - x0) * size_t(bpp);
  auto* out = static_cast<uint8_t*>(dest);
  // Rows are copied one by one because the surface's pitch may be wider than the clip's packed
  // rows. Only the visible part is written; the rest of the surface stays as it was.
  for (int64_t row = y0; row < y1; ++row)
    std::memcpy(out + size_t(row) * size_t(pitch) + size_t(x0) * size_t(bpp),
                im.converted.data() + size_t(row - y) * stride + size_t(x0 - x) * size_t(bpp), rowBytes);
}

// At the end the number becomes zero and stays there, with no picture left for DoFrame or
// CopyToBuffer.
void VideoClip::NextFrame() {
  if (frameNumber_ == 0) return;
  frameNumber_ = DecodeNext() ? frameNumber_ + 1 : 0;
}

std::unique_ptr<ClipReader> MemoryReader(const uint8_t* data, size_t size) {
  return std::make_unique<MemoryClipReader>(data, size);
}

// Null when the file cannot be opened, which Open then reports as no data.
std::unique_ptr<ClipReader> HostFileReader(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  return std::make_unique<HostClipReader>(f);
}

// Accepts only exact matches of depth and masks; for other layouts the output is left untouched.
bool SurfaceTypeOf(uint32_t bitCount, uint32_t rMask, uint32_t gMask, uint32_t bMask, SurfaceType* out) {
  if (bitCount == 32 && rMask == 0xFF0000u && gMask == 0xFF00u && bMask == 0xFFu) {
    *out = SurfaceType::kX8R8G8B8;
    return true;
  }
  if (bitCount == 16 && rMask == 0xF800u && gMask == 0x07E0u && bMask == 0x001Fu) {
    *out = SurfaceType::kR5G6B5;
    return true;
  }
  return false;
}

int BytesPerPixel(SurfaceType type) { return type == SurfaceType::kR5G6B5 ? 2 : 4; }

}  // namespace pvideo
