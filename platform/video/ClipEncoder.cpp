// Test and demo clips: MPEG-4 video and 16-bit PCM sound in an AVI container, written to memory
// with FFmpeg's own encoders. Bit-exact flags keep the bytes the same from run to run.
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include "platform/video/VideoClip.h"

namespace pvideo {

namespace {

// A growing, seekable memory file for the muxer (AVI writes its index and sizes at the end).
struct MemoryOut {
  // Bytes of the caller's vector, which is borrowed. The position may lie past the end after a
  // seek; the next write then grows the vector to reach it.
  std::vector<uint8_t>* bytes;
  size_t pos = 0;
};

// Overwrites inside the existing bytes and grows the vector only for what reaches past them. With
// 100 bytes held, 8 bytes written at 40 leave the size at 100; written at 96 they make it 104.
int WriteOut(void* opaque, uint8_t* data, int size) {
  auto* m = static_cast<MemoryOut*>(opaque);
  if (m->pos + size_t(size) > m->bytes->size()) m->bytes->resize(m->pos + size_t(size));
  std::memcpy(m->bytes->data() + m->pos, data, size_t(size));
  m->pos += size_t(size);
  return size;
}

// A size query answers without moving the position. A target before the start is refused and
// leaves the position as it was.
int64_t SeekOut(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<MemoryOut*>(opaque);
  if (whence & AVSEEK_SIZE) return int64_t(m->bytes->size());
  whence &= ~AVSEEK_FORCE;
  const int64_t base = whence == SEEK_CUR ? int64_t(m->pos) : whence == SEEK_END ? int64_t(m->bytes->size()) : 0;
  if (base + offset < 0) return -1;
  m->pos = size_t(base + offset);
  return int64_t(m->pos);
}

// Owns the FFmpeg objects of one encoding, so that each early return in EncodeClip releases
// whatever exists by then. The streams belong to the format context and go with it. The I/O buffer
// is freed through the context because libavformat may have replaced the one it was given.
struct Encoder {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* soundFrame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  ~Encoder() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_frame_free(&soundFrame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) avformat_free_context(format);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
  // Sends a frame (null: flush) and writes every packet that comes out.
  bool Send(AVCodecContext* c, AVStream* s, AVFrame* f) {
    // Each call drains the encoder until it asks for more input or, after a flush, reports its
    // end, so the next frame finds room.
    if (avcodec_send_frame(c, f) < 0) return false;
    for (;;) {
      const int rc = avcodec_receive_packet(c, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return false;
      // The encoder counts in its own time base, but writing the header may have given the stream
      // another one.
      av_packet_rescale_ts(packet, c->time_base, s->time_base);
      packet->stream_index = s->index;
      // This call takes over the packet's reference and leaves the packet blank, so it can be
      // reused without an unref.
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
};

}  // namespace

// Sets up the streams, writes the header, then alternates sound and picture for each frame and
// ends with the flush and the trailer. A bad description leaves the output untouched; a later
// failure can leave it empty or incomplete.
bool EncodeClip(const ClipSpec& spec, std::vector<uint8_t>* out, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  // Both sides must be even because YUV 4:2:0 stores colour at half the width and height.
  if (!out || !spec.drawFrame || spec.width <= 0 || spec.height <= 0 || spec.width % 2 || spec.height % 2 ||
      spec.framesPerSecond <= 0 || spec.frames <= 0) {
    *error = "bad clip description";
    return false;
  }
  out->clear();
  // Declared before the encoder so that it is destroyed after it: the I/O context keeps its
  // address.
  MemoryOut sink{out};
  Encoder e;
  if (avformat_alloc_output_context2(&e.format, nullptr, "avi", nullptr) < 0 || !e.format) {
    *error = "no AVI muxer";
    return false;
  }
  e.format->flags |= AVFMT_FLAG_BITEXACT;
  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!vcodec) {
    *error = "no MPEG-4 encoder";
    return false;
  }
  e.video = avcodec_alloc_context3(vcodec);
  e.videoStream = avformat_new_stream(e.format, nullptr);
  e.packet = av_packet_alloc();
  e.frame = av_frame_alloc();
  if (!e.video || !e.videoStream || !e.packet || !e.frame) {
    *error = "out of memory";
    return false;
  }
  AVCodecContext* v = e.video;
  v->width = spec.width;
  v->height = spec.height;
  v->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one frame, so a frame's index serves as its timestamp.
  v->time_base = AVRational{1, spec.framesPerSecond};
  v->framerate = AVRational{spec.framesPerSecond, 1};
  v->gop_size = 12;
  // Without B-frames, packets leave the encoder in display order.
  v->max_b_frames = 0;
  v->thread_count = 1;
  // The QSCALE flag selects a fixed quantiser, here 3, given in FFmpeg's lambda units. The flags
  // must be set before the encoder is opened.
  v->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_QSCALE;
  v->global_quality = FF_QP2LAMBDA * 3;
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(v, vcodec, nullptr) < 0 || avcodec_parameters_from_context(e.videoStream->codecpar, v) < 0) {
    *error = "cannot open the MPEG-4 encoder";
    return false;
  }
  e.videoStream->time_base = v->time_base;
  e.videoStream->avg_frame_rate = v->framerate;

  // A rate of zero or less gives a clip without a sound track.
  if (spec.audioRate > 0) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    e.audio = acodec ? avcodec_alloc_context3(acodec) : nullptr;
    e.audioStream = avformat_new_stream(e.format, nullptr);
    e.soundFrame = av_frame_alloc();
    if (!e.audio || !e.audioStream || !e.soundFrame) {
      *error = "no PCM encoder";
      return false;
    }
    AVCodecContext* a = e.audio;
    a->sample_fmt = AV_SAMPLE_FMT_S16;
    a->sample_rate = spec.audioRate;
    a->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    // One tick is one sample, so sound timestamps are plain sample counts.
    a->time_base = AVRational{1, spec.audioRate};
    a->flags |= AV_CODEC_FLAG_BITEXACT;
    if (avcodec_open2(a, acodec, nullptr) < 0 || avcodec_parameters_from_context(e.audioStream->codecpar, a) < 0) {
      *error = "cannot open the PCM encoder";
      return false;
    }
    e.audioStream->time_base = a->time_base;
  }

  // The buffer must come from av_malloc, since libavformat may free or replace it. Until the I/O
  // context exists it is still ours to free.
  auto* buffer = static_cast<uint8_t*>(av_malloc(32768));
  e.io = buffer ? avio_alloc_context(buffer, 32768, 1, &sink, nullptr, WriteOut, SeekOut) : nullptr;
  if (!e.io) {
    av_free(buffer);
    *error = "out of memory";
    return false;
  }
  e.format->pb = e.io;
  // Both streams must be complete by now, as the header describes them.
  if (avformat_write_header(e.format, nullptr) < 0) {
    *error = "cannot write the clip's header";
    return false;
  }

  e.frame->format = v->pix_fmt;
  e.frame->width = v->width;
  e.frame->height = v->height;
  if (av_frame_get_buffer(e.frame, 0) < 0) {
    *error = "out of memory";
    return false;
  }
  // The size stays the same; only the colour format changes. The exact-rounding flags keep the
  // result repeatable.
  e.scaler = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!e.scaler) {
    *error = "no colour conversion";
    return false;
  }
  std::vector<uint8_t> rgb(size_t(spec.width) * size_t(spec.height) * 3);
  std::vector<int16_t> samples;
  int64_t soundDone = 0;
  for (int i = 0; i < spec.frames; ++i) {
    if (e.audio) {
      // The sound up to the end of this frame, in one PCM frame.
      const int64_t until = int64_t(i + 1) * spec.audioRate / spec.framesPerSecond;
      // Taking the difference of running totals keeps rounding from piling up. At 22050 Hz and 12
      // frames per second, the first frame gets 1837 samples and the second 1838, together exactly
      // 3675.
      const int count = int(until - soundDone);
      // Zeros are silence, which is what remains when there is no sound callback.
      samples.assign(size_t(count), 0);
      if (spec.makeSound) spec.makeSound(soundDone, count, spec.audioRate, samples.data(), spec.user);
      AVFrame* s = e.soundFrame;
      // Drops the previous buffer, which the encoder may still reference, and resets the fields,
      // so they are all set again below.
      av_frame_unref(s);
      s->format = AV_SAMPLE_FMT_S16;
      s->sample_rate = spec.audioRate;
      s->ch_layout = AV_CHANNEL_LAYOUT_MONO;
      s->nb_samples = count;
      s->pts = soundDone;
      // A sample rate below the frame rate leaves some frames without a sample, and an empty frame
      // cannot be given a buffer.
      if (count > 0) {
        if (av_frame_get_buffer(s, 0) < 0) {
          *error = "out of memory";
          return false;
        }
        std::memcpy(s->data[0], samples.data(), size_t(count) * 2);
        if (!e.Send(e.audio, e.audioStream, s)) {
          *error = "cannot encode the sound";
          return false;
        }
      }
      soundDone = until;
    }
    // The callback starts from black each time, not from the previous picture.
    std::fill(rgb.begin(), rgb.end(), 0);
    spec.drawFrame(i, spec.width, spec.height, rgb.data(), spec.user);
    // The encoder may still hold the last picture's buffer; this gives the frame its own copy
    // before it is overwritten.
    if (av_frame_make_writable(e.frame) < 0) {
      *error = "out of memory";
      return false;
    }
    const uint8_t* src[1] = {rgb.data()};
    const int srcStride[1] = {spec.width * 3};
    sws_scale(e.scaler, src, srcStride, 0, spec.height, e.frame->data, e.frame->linesize);
    e.frame->pts = i;
    if (!e.Send(v, e.videoStream, e.frame)) {
      *error = "cannot encode frame " + std::to_string(i);
      return false;
    }
  }
  // Both encoders must give up their last packets before the trailer, which completes the index
  // and seeks back to fill in sizes.
  if (!e.Send(v, e.videoStream, nullptr) || (e.audio && !e.Send(e.audio, e.audioStream, nullptr)) ||
      av_write_trailer(e.format) < 0) {
    *error = "cannot finish the clip";
    return false;
  }
  // Moves what is still in the I/O buffer into the caller's vector; freeing the context would drop
  // it.
  avio_flush(e.io);
  return true;
}

}  // namespace pvideo
