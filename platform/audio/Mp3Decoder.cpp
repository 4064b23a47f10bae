/*
 * Pulls 16-bit stereo frames out of an mpg123 handle fed by a ByteSource. Open comes first, since
 * Read and Rewind return at once without a handle: it attaches the source through two callbacks,
 * fixes the output formats and measures the length. Read then delivers frames until it sets
 * ended_, which a successful Rewind clears. DecodeImage runs the same path over a memory image and
 * collects the result in one vector.
 */
#include "platform/audio/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace paudio {

namespace {

// Decoders may be opened from several threads; call_once makes the later ones wait until the
// library is ready.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

mpg123_ssize_t ReadCb(void* handle, void* buffer, size_t count) {
  return static_cast<ByteSource*>(handle)->Read(buffer, count);
}

off_t SeekCb(void* handle, off_t offset, int whence) {
  return static_cast<ByteSource*>(handle)->Seek(static_cast<long>(offset), whence);
}

}  // namespace

long MemorySource::Read(void* buffer, size_t count) {
  // Clamped to the bytes left, so a read at the end returns 0, which mpg123 takes as the end of
  // the file.
  const size_t n = std::min(count, size_ - pos_);
  if (n) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return static_cast<long>(n);
}

long MemorySource::Seek(long offset, int whence) {
  const long base = whence == 1 ? static_cast<long>(pos_) : whence == 2 ? static_cast<long>(size_) : 0;
  const long to = base + offset;
  // A target equal to the size is allowed, and a refused one leaves pos_ alone. With 100 bytes and
  // pos_ at 90, offset 10 from the current position gives 100, offset 11 gives -1.
  if (to < 0 || to > static_cast<long>(size_)) return -1;
  pos_ = static_cast<size_t>(to);
  return to;
}

Mp3Decoder::~Mp3Decoder() {
  if (mh_) {
    // source_ is destroyed only after this body, so the pointer held by the handle stays valid
    // through the close.
    mpg123_close(mh_);
    mpg123_delete(mh_);
  }
}

bool Mp3Decoder::Open(std::unique_ptr<ByteSource> source, std::string* error) {
  InitLibrary();
  int err = MPG123_OK;
  mh_ = mpg123_new(nullptr, &err);
  if (!mh_) {
    if (error) *error = mpg123_plain_strerror(err);
    return false;
  }
  source_ = std::move(source);
  // Quiet: a damaged file is reported by the result, not on stderr. Mono comes out as stereo.
  mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO, 0.0);
  mpg123_param(mh_, MPG123_RESYNC_LIMIT, 64 * 1024, 0.0);
  // With all formats cleared, only signed 16-bit is allowed, at each rate the library lists. The
  // stream keeps its own rate, and the 2 bytes per sample that Read counts on hold.
  mpg123_format_none(mh_);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(mh_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  long rate = 0;
  int channels = 0, encoding = 0;
  // The callbacks must be in place before the handle is opened on the source, and getformat then
  // reads as far as the first frame.
  if (mpg123_replace_reader_handle(mh_, ReadCb, SeekCb, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh_, source_.get()) != MPG123_OK || mpg123_getformat(mh_, &rate, &channels, &encoding) != MPG123_OK ||
      rate <= 0 || (channels != 1 && channels != 2)) {
    if (error) *error = mpg123_strerror(mh_);
    return false;
  }
  rate_ = static_cast<int>(rate);
  channels_ = channels;
  // The length counts every frame; the scan ends where the file does, and decoding starts over.
  if (mpg123_scan(mh_) == MPG123_OK) {
    const off_t n = mpg123_length(mh_);
    lengthFrames_ = n > 0 ? static_cast<int64_t>(n) : 0;
  }
  return true;
}

int Mp3Decoder::Read(int16_t* out, int maxFrames) {
  if (!mh_ || ended_ || maxFrames <= 0) return 0;
  // A stream whose decoder makes no progress is over: the loop is bounded by these tries.
  for (int tries = 0; tries < 64; ++tries) {
    size_t done = 0;
    int r;
    if (channels_ == 2) {
      r = mpg123_read(mh_, reinterpret_cast<unsigned char*>(out), static_cast<size_t>(maxFrames) * 4, &done);
    } else {
      mono_.resize(static_cast<size_t>(maxFrames));
      r = mpg123_read(mh_, reinterpret_cast<unsigned char*>(mono_.data()), static_cast<size_t>(maxFrames) * 2, &done);
    }
    // The new channel count decides whether the next try reads straight into out or through mono_.
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      if (mpg123_getformat(mh_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
          (channels != 1 && channels != 2)) {
        ended_ = true;
        return 0;
      }
      rate_ = static_cast<int>(rate);
      channels_ = channels;
    }
    const int frames = static_cast<int>(done / (2 * static_cast<size_t>(channels_)));
    if (channels_ == 1)
      for (int i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = mono_[static_cast<size_t>(i)];
    // Frames go before the status: samples that arrive together with MPG123_DONE are returned now,
    // and a later call finds the end.
    if (frames > 0) return frames;
    if (r == MPG123_DONE || (r != MPG123_OK && r != MPG123_NEW_FORMAT)) {
      ended_ = true;
      return 0;
    }
  }
  ended_ = true;
  return 0;
}

bool Mp3Decoder::Rewind() {
  if (!mh_) return false;
  if (mpg123_seek(mh_, 0, SEEK_SET) < 0) return false;
  ended_ = false;
  return true;
}

bool Mp3Decoder::DecodeImage(const uint8_t* data, size_t size, int64_t maxFrames, std::vector<int16_t>* out,
                             int* rate, std::string* error) {
  out->clear();
  Mp3Decoder d;
  if (!d.Open(std::make_unique<MemorySource>(data, size), error)) return false;
  const int64_t want = d.LengthFrames() > 0 ? std::min(d.LengthFrames(), maxFrames) : maxFrames;
  // Reserves at most 4194304 frames (16 MiB) ahead, whatever length the file claims; insert still
  // grows the vector beyond that.
  out->reserve(static_cast<size_t>(std::min<int64_t>(want, 1 << 22)) * 2);
  int16_t chunk[2 * 4096];
  for (int64_t total = 0; total < maxFrames;) {
    // The last chunk is cut to the limit: maxFrames 10000 asks for 4096, 4096 and 1808 at most.
    const int n = d.Read(chunk, static_cast<int>(std::min<int64_t>(4096, maxFrames - total)));
    if (n <= 0) break;
    out->insert(out->end(), chunk, chunk + 2 * n);
    total += n;
  }
  *rate = d.Rate();
  if (out->empty()) {
    if (error) *error = "no audio frames";
    return false;
  }
  return true;
}

}  // namespace paudio
