#pragma once
// LZSS coder of the archive: 4096-byte ring window, matches of 3 to 18 bytes, a flag byte per
// eight items, binary search trees for the match search. Every data byte is xored with
// kScramble on its way into the window and on its way out of the decoder.
#include <cstdint>

namespace pfs { struct File; }

class LzssCodec {
 public:
  static constexpr int kRingSize = 4096;
  static constexpr int kMaxMatch = 18;
  static constexpr int kThreshold = 2;
  static constexpr uint8_t kScramble = 0x5A;

  LzssCodec();
  virtual ~LzssCodec();
  LzssCodec(const LzssCodec&) = delete;
  LzssCodec& operator=(const LzssCodec&) = delete;

  // Worst case of EncodeBuffer: all literals, one flag byte per eight.
  static int MaxEncodedSize(int inputLength) { return inputLength + (inputLength + 7) / 8; }

  // out must hold MaxEncodedSize(inputLength) bytes. Returns the bytes written (0 for no input).
  int EncodeBuffer(uint8_t* out, const uint8_t* in, int inputLength);
  // Encodes the rest of src into dest, scrambled like EncodeBuffer so that DecodeBuffer reads it.
  // Returns the bytes written, -1 when a write falls short, -2 when src cannot be read.
  int64_t EncodeFile(pfs::File* dest, pfs::File* src);
  // Returns the bytes written, or -1 when the stream would write more than outCapacity bytes.
  // A stream cut off in the middle of an item ends before that item.
  int DecodeBuffer(uint8_t* out, const uint8_t* in, int inputLength, int outCapacity);

 private:
  template <class Source, class Sink>
  int64_t Encode(Source& src, Sink& sink);
  void InitTree();
  void InsertNode(int r);
  void DeleteNode(int p);

  uint8_t ring_[kRingSize + kMaxMatch - 1];
  int left_[kRingSize + 1];
  int right_[kRingSize + 257];
  int parent_[kRingSize + 1];
  int matchPosition_ = 0;
  int matchLength_ = 0;
};
