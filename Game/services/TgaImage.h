#pragma once
// Uncompressed TGA pictures (true colour or grey), read through the file library. Loaded rows are
// always top-down (descriptor bit 5 set).
#include <cstddef>
#include <cstdint>

// The 18-byte file header, fields as in the file.
struct TgaHeader {
  uint8_t idLength = 0;
  uint8_t colourMapType = 0;
  uint8_t imageType = 0;
  uint8_t colourMapFields[5] = {};
  uint16_t xOrigin = 0;
  uint16_t yOrigin = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bitsPerPixel = 0;
  uint8_t descriptor = 0;  // bits 0-3 attribute bits, bit 5 rows stored top-down

  static constexpr int kSize = 18;
  static constexpr uint8_t kTopDown = 0x20;
  void Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
};

struct TgaInfo {
  uint8_t imageType = 0;
  uint8_t attributeBits = 0;
  uint8_t* pixels = nullptr;  // null when only the header was read
  uint8_t bitsPerPixel = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

class TgaImage {
 public:
  enum { kOk = 0, kCannotOpen = 1, kShortRead = 2, kNotLoaded = 3, kUnsupported = 4, kCannotCreate = 5 };

  TgaImage() = default;
  virtual ~TgaImage();
  TgaImage(const TgaImage&) = delete;
  TgaImage& operator=(const TgaImage&) = delete;

  // 0 loaded; 1 cannot open; 2 file too short; 4 not uncompressed 8/24/32-bit colour or grey.
  // Only a 0 leaves the image loaded.
  int Load(const char* path);
  int GetInfo(TgaInfo* info) const;  // 0, or 3 when nothing is loaded
  void Free();
  // Takes the header and zeroed pixels of its size.
  int Create(const TgaHeader& header);
  // 0 written, 3 nothing loaded, 5 cannot create. Writes a temp file and renames it over the path.
  int Save(const char* path) const;
  // Header only: 0, 1 cannot open, 2 header not read whole.
  static int QueryFile(const char* path, TgaInfo* info);

  bool IsLoaded() const { return loaded_; }
  const TgaHeader& Header() const { return header_; }
  uint8_t* Pixels() const { return pixels_; }
  size_t PixelBytes() const;

 private:
  static void FillInfo(const TgaHeader& h, uint8_t* pixels, TgaInfo* info);

  uint8_t* pixels_ = nullptr;
  bool loaded_ = false;
  TgaHeader header_;
};
