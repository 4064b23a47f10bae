#include "platform/jpeg/JpegDib.h"
#include "platform/SinkLog.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// libjpeg's headers expect FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace {

constexpr int kErrEmptyInput = JERR_INPUT_EMPTY;    // 42
constexpr int kErrOutOfMemory = JERR_OUT_OF_MEMORY;  // 54
static_assert(kErrEmptyInput == 42 && kErrOutOfMemory == 54, "libjpeg 6.2 message codes");
constexpr size_t kSourceBufferSize = 4096;
constexpr long kMaxDecoderMemory = 256L << 20;

pjpeg::LogSink& Sink() {
  static pjpeg::LogSink sink = nullptr;
  return sink;
}

int& LastError() {
  static int code = 0;
  return code;
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  pplat::VLogToSink(Sink(), format, args);
  va_end(args);
}

// Per decompression: how much of the caller's data there is and has been read, and the error.
struct JpegClientData {
  uint32_t totalSize;
  uint32_t consumed;
  int32_t errorCode;
};

// The library's error exit must not return: it records the code and leaves through longjmp to the
// call that opened the picture.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

struct JpegMemorySource {
  jpeg_source_mgr pub;
  JOCTET* buffer;       // kSourceBufferSize bytes from the decompressor's permanent pool
  const uint8_t* data;  // the caller's next unread byte
  bool startOfFile;
};

// One decompression with everything it allocated.
struct JpegSession {
  jpeg_decompress_struct cinfo;
  JpegErrorManager* err;
  JpegClientData* client;
  bool created;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* client = static_cast<JpegClientData*>(cinfo->client_data);
  if (client) client->errorCode = cinfo->err->msg_code;
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (corrupt data the decoder goes past) are not printed.
void OutputMessage(j_common_ptr) {}

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<JpegMemorySource*>(cinfo->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegMemorySource*>(cinfo->src);
  auto* client = static_cast<JpegClientData*>(cinfo->client_data);
  const uint32_t left = client->totalSize - client->consumed;
  size_t n = left < kSourceBufferSize ? left : kSourceBufferSize;
  if (n > 0) {
    std::memcpy(src->buffer, src->data, n);
    src->data += n;
    client->consumed += uint32_t(n);
  } else {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // Past the end: an end-of-image marker, so a cut-off picture decodes as far as it goes.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  // Marker lengths are 16-bit, so this loop is short even past the end of the data.
  while (count > long(src->bytes_in_buffer)) {
    count -= long(src->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

void SetMemorySource(j_decompress_ptr cinfo, const void* data) {
  auto* src = static_cast<JpegMemorySource*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegMemorySource)));
  src->buffer = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBufferSize));
  src->data = static_cast<const uint8_t*>(data);
  src->startOfFile = true;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  cinfo->src = &src->pub;
}

// The error manager and the client data; false (code 54) when either cannot be had.
bool JpegAllocate(JpegSession* s, uint32_t size) {
  std::memset(&s->cinfo, 0, sizeof s->cinfo);
  s->created = false;
  s->err = static_cast<JpegErrorManager*>(std::malloc(sizeof(JpegErrorManager)));
  s->client = static_cast<JpegClientData*>(std::malloc(sizeof(JpegClientData)));
  if (!s->err || !s->client) {
    std::free(s->err);
    std::free(s->client);
    s->err = nullptr;
    s->client = nullptr;
    return false;
  }
  s->client->totalSize = size;
  s->client->consumed = 0;
  s->client->errorCode = 0;
  return true;
}

// Within the caller's setjmp: creates the decompressor over the data, reads the header and starts
// the decompression with its default output.
void JpegOpenMemory(JpegSession* s, const void* data) {
  s->cinfo.client_data = s->client;
  s->cinfo.err = jpeg_std_error(&s->err->pub);
  s->err->pub.error_exit = ErrorExit;
  s->err->pub.output_message = OutputMessage;
  jpeg_create_decompress(&s->cinfo);
  s->created = true;
  // A forged header may ask for huge coefficient buffers; a slideshow picture never needs this much.
  s->cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  SetMemorySource(&s->cinfo, data);
  jpeg_read_header(&s->cinfo, TRUE);
  jpeg_start_decompress(&s->cinfo);
  // A DIB has grey or BGR pixels; CMYK and the like would give rows it cannot describe.
  if (s->cinfo.output_components != 1 && s->cinfo.output_components != 3)
    ERREXIT(&s->cinfo, JERR_CONVERSION_NOTIMPL);
}

// Finishes a decompression whose rows were all read (else aborts it) and destroys it; the session
// is freed either way. Within the caller's setjmp until the decompressor is gone.
void JpegClose(JpegSession* s) {
  if (s->created) {
    if (s->cinfo.output_scanline >= s->cinfo.output_height)
      jpeg_finish_decompress(&s->cinfo);
    else
      jpeg_abort_decompress(&s->cinfo);
    s->created = false;
    jpeg_destroy_decompress(&s->cinfo);
  }
  std::free(s->client);
  std::free(s->err);
  s->client = nullptr;
  s->err = nullptr;
}

// After a longjmp: everything the session made goes, without touching the library's error path.
void JpegDiscard(JpegSession* s) {
  if (s->created) {
    s->created = false;
    jpeg_destroy_decompress(&s->cinfo);
  }
  std::free(s->client);
  std::free(s->err);
  s->client = nullptr;
  s->err = nullptr;
}

// Rows top to bottom into the buffer from its end backwards, so it holds a bottom-up DIB; RGB
// pixels become BGR.
void JpegReadRows(JpegSession* s, uint8_t* pixels, size_t stride) {
  jpeg_decompress_struct& c = s->cinfo;
  const size_t rowBytes = size_t(c.output_width) * size_t(c.output_components);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = pixels + size_t(c.output_height - 1 - c.output_scanline) * stride;
    if (jpeg_read_scanlines(&c, &row, 1) != 1) ERREXIT(&c, JERR_INPUT_EOF);
    if (c.output_components == 3)
      for (size_t i = 0; i + 2 < rowBytes; i += 3) {
        const uint8_t r = row[i];
        row[i] = row[i + 2];
        row[i + 2] = r;
      }
  }
}

// The DIB's layout for the started decompression; false (too big) when it does not fit 32 bits.
struct DibLayout {
  bool eightBit;
  uint32_t stride, headerSize, totalSize;
};
bool Layout(const jpeg_decompress_struct& c, DibLayout* out) {
  out->eightBit = c.output_components == 1 || c.quantize_colors;
  const uint64_t stride = (uint64_t(c.output_width) * uint64_t(c.output_components) + 3) & ~uint64_t(3);
  out->headerSize = out->eightBit ? 40 + 4 * 256 : 40;
  const uint64_t total = stride * uint64_t(c.output_height) + out->headerSize;
  if (total > UINT32_MAX) return false;
  out->stride = uint32_t(stride);
  out->totalSize = uint32_t(total);
  return true;
}

int Fail(const char* who, int code) {
  LastError() = code;
  Log("\n%s: cannot decode the JPEG picture (libjpeg message %d)\n", who, code);
  return 0;
}

void FillHeader(const jpeg_decompress_struct& c, const DibLayout& layout, BITMAPINFO* info) {
  BITMAPINFOHEADER& h = info->bmiHeader;
  h.biSize = 40;
  h.biWidth = int32_t(c.output_width);
  h.biHeight = int32_t(c.output_height);
  h.biPlanes = 1;
  h.biBitCount = layout.eightBit ? 8 : 24;
  h.biCompression = 0;
  h.biSizeImage = 0;
  const bool perCentimetre = c.density_unit == 2;
  h.biXPelsPerMeter = perCentimetre ? int32_t(c.X_density) * 100 : 0;
  h.biYPelsPerMeter = perCentimetre ? int32_t(c.Y_density) * 100 : 0;
  h.biClrUsed = layout.eightBit ? 256 : 0;
  h.biClrImportant = 0;
  if (!layout.eightBit) return;
  std::memset(info->bmiColors, 0, sizeof info->bmiColors);
  if (!c.colormap) {
    for (int i = 0; i < 256; ++i) info->bmiColors[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return;
  }
  for (int i = 0; i < c.actual_number_of_colors; ++i) {
    RGBQUAD& q = info->bmiColors[i];
    if (c.out_color_components == 3) {
      q.rgbBlue = c.colormap[2][i];
      q.rgbGreen = c.colormap[1][i];
      q.rgbRed = c.colormap[0][i];
    } else {
      q.rgbBlue = q.rgbGreen = q.rgbRed = c.colormap[0][i];
    }
  }
}

}  // namespace

int JpegGetDibSize(const void* data, uint32_t size, uint32_t* headerSize, uint32_t* totalSize) {
  JpegSession session;
  JpegSession* const s = &session;
  if (!JpegAllocate(s, size)) return Fail("JpegGetDibSize", kErrOutOfMemory);
  if (setjmp(s->err->jump)) {
    const int code = s->client->errorCode;
    JpegDiscard(s);
    return Fail("JpegGetDibSize", code);
  }
  JpegOpenMemory(s, data);
  DibLayout layout;
  if (!Layout(s->cinfo, &layout)) ERREXIT1(&s->cinfo, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
  JpegClose(s);
  if (headerSize) *headerSize = layout.headerSize;
  if (totalSize) *totalSize = layout.totalSize;
  LastError() = 0;
  return 1;
}

int JpegGetPictureSize(const void* data, uint32_t size, uint32_t* width, uint32_t* height) {
  JpegSession session;
  JpegSession* const s = &session;
  if (!JpegAllocate(s, size)) return Fail("JpegGetPictureSize", kErrOutOfMemory);
  if (setjmp(s->err->jump)) {
    const int code = s->client->errorCode;
    JpegDiscard(s);
    return Fail("JpegGetPictureSize", code);
  }
  s->cinfo.client_data = s->client;
  s->cinfo.err = jpeg_std_error(&s->err->pub);
  s->err->pub.error_exit = ErrorExit;
  s->err->pub.output_message = OutputMessage;
  jpeg_create_decompress(&s->cinfo);
  s->created = true;
  SetMemorySource(&s->cinfo, data);
  jpeg_read_header(&s->cinfo, TRUE);
  const uint32_t w = s->cinfo.image_width, h = s->cinfo.image_height;
  JpegDiscard(s);
  if (width) *width = w;
  if (height) *height = h;
  LastError() = 0;
  return 1;
}

int JpegDecodeToDib(const void* data, uint32_t size, BITMAPINFO* info, void* pixels) {
  if (!info || !pixels) return Fail("JpegDecodeToDib", JERR_BUFFER_SIZE);
  JpegSession session;
  JpegSession* const s = &session;
  if (!JpegAllocate(s, size)) return Fail("JpegDecodeToDib", kErrOutOfMemory);
  if (setjmp(s->err->jump)) {
    const int code = s->client->errorCode;
    JpegDiscard(s);
    return Fail("JpegDecodeToDib", code);
  }
  JpegOpenMemory(s, data);
  DibLayout layout;
  if (!Layout(s->cinfo, &layout)) ERREXIT1(&s->cinfo, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
  if (layout.eightBit && s->cinfo.colormap && s->cinfo.actual_number_of_colors > 256)
    ERREXIT1(&s->cinfo, JERR_QUANT_MANY_COLORS, 256);
  FillHeader(s->cinfo, layout, info);
  JpegReadRows(s, static_cast<uint8_t*>(pixels), layout.stride);
  JpegClose(s);
  LastError() = 0;
  return 1;
}

int JpegLastError() { return LastError(); }

namespace pjpeg {

void SetLogSink(LogSink sink) { Sink() = sink; }

namespace {
struct WriteError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};
void WriteErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<WriteError*>(cinfo->err)->jump, 1); }

// The compression itself, inside the caller's setjmp.
void Compress(jpeg_compress_struct* c, const uint8_t* pixels, int width, int height, int components,
              int quality, int densityUnit, int xDensity, int yDensity) {
  c->image_width = JDIMENSION(width);
  c->image_height = JDIMENSION(height);
  c->input_components = components;
  c->in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, quality, TRUE);
  c->write_JFIF_header = TRUE;
  c->density_unit = UINT8(densityUnit);
  c->X_density = UINT16(xDensity);
  c->Y_density = UINT16(yDensity);
  jpeg_start_compress(c, TRUE);
  const size_t rowBytes = size_t(width) * size_t(components);
  while (c->next_scanline < c->image_height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels) + size_t(c->next_scanline) * rowBytes;
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
}
}  // namespace

bool WriteJpeg(const uint8_t* pixels, int width, int height, int components, int quality, int densityUnit,
               int xDensity, int yDensity, std::vector<uint8_t>* out) {
  if (!pixels || !out || width <= 0 || height <= 0 || (components != 1 && components != 3)) return false;
  jpeg_compress_struct cinfo;
  jpeg_compress_struct* const c = &cinfo;
  WriteError error;
  WriteError* const err = &error;
  unsigned char* buffer = nullptr;
  unsigned long bytes = 0;
  unsigned char** const bufferPtr = &buffer;
  unsigned long* const bytesPtr = &bytes;
  std::memset(c, 0, sizeof *c);
  c->err = jpeg_std_error(&err->pub);
  err->pub.error_exit = WriteErrorExit;
  if (setjmp(err->jump)) {
    jpeg_destroy_compress(c);
    std::free(*bufferPtr);
    return false;
  }
  jpeg_create_compress(c);
  jpeg_mem_dest(c, bufferPtr, bytesPtr);
  Compress(c, pixels, width, height, components, quality, densityUnit, xDensity, yDensity);
  out->assign(*bufferPtr, *bufferPtr + *bytesPtr);
  jpeg_destroy_compress(c);
  std::free(*bufferPtr);
  return true;
}

}  // namespace pjpeg
