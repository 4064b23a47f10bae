/*
 * Gives libmspack a set of file callbacks that confine it to a byte range of one host file and
 * send extracted data to the caller's Output. Open stores the path and range in System, and the
 * callbacks reach them through the mspack_system pointer. Each file libmspack opens becomes a
 * Reader or a Writer, told apart by its kind. Extract works on the records that Open collected,
 * which stay valid until Close.
 */
#include "platform/cab/Cabinet.h"

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pcab {

namespace {

LogSink gSink = nullptr;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (gSink)
    gSink(line);
  else
    std::fprintf(stderr, "%s\n", line);
}

// libmspack opens an output by name: this one means "the Output of the current extraction".
const char kOutputName[] = "\x01output";

enum class Kind { Reader, Writer };

// The common base behind each mspack_file pointer given to libmspack; callbacks check kind before
// casting to the derived type.
struct Handle {
  Kind kind;
};

// A reader bounded to [begin, end) of the host file.
struct Reader : Handle {
  mspack_system* owner = nullptr;  // counts the refused reads
  int fd = -1;
  uint64_t begin = 0;
  uint64_t size = 0;
  uint64_t pos = 0;
};

// Borrows the Output; closing the writer leaves it to the caller.
struct Writer : Handle {
  Output* out = nullptr;
};

}  // namespace

void SetLogSink(LogSink sink) { gSink = sink; }

struct Cabinet::System {
  mspack_system base;  // first: libmspack hands this pointer back to open and alloc
  std::string path;
  uint64_t begin = 0;
  uint64_t end = 0;
  // Set only while Extract runs; when null, the output name cannot be opened.
  Output* output = nullptr;
  uint64_t refused = 0;
};

namespace {

// Handle has no virtual destructor, so the delete must go through the real type.
void SysClose(mspack_file* file) {
  Handle* h = reinterpret_cast<Handle*>(file);
  if (!h) return;
  if (h->kind == Kind::Reader) {
    Reader* r = static_cast<Reader*>(h);
    if (r->fd >= 0) close(r->fd);
    delete r;
  } else {
    delete static_cast<Writer*>(h);
  }
}

}  // namespace

uint64_t& Refused(mspack_system* s) { return reinterpret_cast<Cabinet::System*>(s)->refused; }

namespace {

int SysRead(mspack_file* file, void* buffer, int bytes) {
  Handle* h = reinterpret_cast<Handle*>(file);
  if (!h || h->kind != Kind::Reader || bytes < 0) return -1;
  Reader* r = static_cast<Reader*>(h);
  // A read at the end returns 0 like an end of file, but counts as refused if it asked for bytes.
  if (r->pos >= r->size) {
    if (bytes > 0) ++Refused(r->owner);
    return 0;
  }
  uint64_t n = uint64_t(bytes);
  // A read across the end is counted and shortened: with size 100 and pos 90, a request for 20
  // adds one refusal and delivers 10.
  if (n > r->size - r->pos) {
    ++Refused(r->owner);
    n = r->size - r->pos;
  }
  size_t done = 0;
  while (done < n) {
    // pread takes an absolute offset, so the descriptor's own position plays no part; the loop
    // gathers short reads.
    const ssize_t got = pread(r->fd, static_cast<char*>(buffer) + done, n - done, off_t(r->begin + r->pos + done));
    if (got < 0) return -1;
    if (got == 0) break;  // the file shrank under us
    done += size_t(got);
  }
  r->pos += done;
  return int(done);
}

int SysWrite(mspack_file* file, void* buffer, int bytes) {
  Handle* h = reinterpret_cast<Handle*>(file);
  if (!h || h->kind != Kind::Writer || bytes < 0) return -1;
  Writer* w = static_cast<Writer*>(h);
  if (!w->out) return -1;
  // The Output's result goes back unchanged, so its -1 reaches libmspack as a failed write.
  return w->out->Write(buffer, bytes);
}

int SysSeek(mspack_file* file, off_t offset, int mode) {
  Handle* h = reinterpret_cast<Handle*>(file);
  if (!h || h->kind != Kind::Reader) return -1;
  Reader* r = static_cast<Reader*>(h);
  int64_t base = 0;
  switch (mode) {
    case MSPACK_SYS_SEEK_START: base = 0; break;
    case MSPACK_SYS_SEEK_CUR: base = int64_t(r->pos); break;
    case MSPACK_SYS_SEEK_END: base = int64_t(r->size); break;
    default: return -1;
  }
  const int64_t to = base + int64_t(offset);
  // The end itself is a valid position. A refused seek is counted and leaves pos where it was.
  if (to < 0 || uint64_t(to) > r->size) {
    ++Refused(r->owner);
    return -1;
  }
  r->pos = uint64_t(to);
  return 0;
}

off_t SysTell(mspack_file* file) {
  Handle* h = reinterpret_cast<Handle*>(file);
  if (!h || h->kind != Kind::Reader) return -1;
  return off_t(static_cast<Reader*>(h)->pos);
}

void SysMessage(mspack_file*, const char* format, ...) {
  // 400 bytes with the prefix still fit the 512-byte line in Log.
  char text[400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Log("Cab: %s", text);
}

void* SysAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void SysFree(void* p) { std::free(p); }
// libmspack passes the source first, the reverse of memmove.
void SysCopy(void* src, void* dest, size_t bytes) { std::memmove(dest, src, bytes); }

}  // namespace

// Opening the cabinet's own path gives a bounded reader; the output name gives the current Output.
struct SystemOpen {
  static mspack_file* Open(mspack_system* self, const char* name, int mode) {
    Cabinet::System* s = reinterpret_cast<Cabinet::System*>(self);
    // Only the exact path given to Cabinet::Open matches. Each open gets its own descriptor and
    // position, so several readers can be in use at once.
    if (mode == MSPACK_SYS_OPEN_READ && s->path == name) {
      const int fd = open(name, O_RDONLY | O_CLOEXEC);
      if (fd < 0) return nullptr;
      Reader* r = new Reader;
      r->kind = Kind::Reader;
      r->fd = fd;
      r->begin = s->begin;
      r->size = s->end - s->begin;
      r->owner = self;
      // Converted to Handle first, because the callbacks cast the pointer back to Handle and not
      // to Reader.
      return reinterpret_cast<mspack_file*>(static_cast<Handle*>(r));
    }
    if (mode == MSPACK_SYS_OPEN_WRITE && std::strcmp(name, kOutputName) == 0 && s->output) {
      Writer* w = new Writer;
      w->kind = Kind::Writer;
      w->out = s->output;
      return reinterpret_cast<mspack_file*>(static_cast<Handle*>(w));
    }
    // Any other name or mode is refused, so libmspack opens no other file through this system.
    return nullptr;
  }
};

Cabinet::Cabinet() {
  sys_ = new System;
  // Leaves the members not assigned below at zero.
  std::memset(&sys_->base, 0, sizeof sys_->base);
  sys_->base.open = &SystemOpen::Open;
  sys_->base.close = &SysClose;
  sys_->base.read = &SysRead;
  sys_->base.write = &SysWrite;
  sys_->base.seek = &SysSeek;
  sys_->base.tell = &SysTell;
  sys_->base.message = &SysMessage;
  sys_->base.alloc = &SysAlloc;
  sys_->base.free = &SysFree;
  sys_->base.copy = &SysCopy;
  decomp_ = mspack_create_cab_decompressor(&sys_->base);
  if (!decomp_) Log("Cab: libmspack's cabinet decompressor cannot be made");
}

// The order matters: Close needs the decompressor, and the decompressor calls through the table in
// sys_ until it is destroyed.
Cabinet::~Cabinet() {
  Close();
  if (decomp_) mspack_destroy_cab_decompressor(static_cast<mscab_decompressor*>(decomp_));
  delete sys_;
}

void Cabinet::Close() {
  if (cab_) static_cast<mscab_decompressor*>(decomp_)->close(static_cast<mscab_decompressor*>(decomp_),
                                                              static_cast<mscabd_cabinet*>(cab_));
  cab_ = nullptr;
  // The records point into the cabinet just closed, so they go with it, and files_ goes too
  // because both share their indices.
  files_.clear();
  fileRecords_.clear();
  folderCount_ = 0;
}

// Packs the year since 1980 in 7 bits, the month in 4 and the day in 5: 2004-06-15 gives 24, 6 and
// 15, or 0x30CF. Years are clamped to 1980..2107, while month and day are only masked.
uint16_t DosDate(int year, int month, int day) {
  const int y = year < 1980 ? 0 : (year - 1980 > 127 ? 127 : year - 1980);
  return uint16_t((y << 9) | ((month & 15) << 5) | (day & 31));
}

// Seconds are stored halved, so an odd one is lost: 13:45:31 packs 13, 45 and 15 into 0x6DAF and
// reads back as 13:45:30.
uint16_t DosTime(int hour, int minute, int second) {
  return uint16_t(((hour & 31) << 11) | ((minute & 63) << 5) | ((second / 2) & 31));
}

bool Cabinet::Open(const std::string& path, uint64_t begin, uint64_t end) {
  // The previous cabinet goes first, so a failed Open leaves none open.
  Close();
  lastError_ = 0;
  if (!decomp_) return false;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    Log("Cab: cannot open %s", path.c_str());
    lastError_ = MSPACK_ERR_OPEN;
    return false;
  }
  // With begin <= end <= file size, the size a Reader computes cannot wrap.
  if (begin > end || end > uint64_t(st.st_size)) {
    Log("Cab: the cabinet's bytes %llu..%llu lie outside %s (%llu bytes)", (unsigned long long)begin,
        (unsigned long long)end, path.c_str(), (unsigned long long)st.st_size);
    lastError_ = MSPACK_ERR_DATAFORMAT;
    return false;
  }
  sys_->path = path;
  sys_->begin = begin;
  sys_->end = end;
  mscab_decompressor* d = static_cast<mscab_decompressor*>(decomp_);
  // libmspack keeps the name's pointer for later opens: it must be ours, not the caller's.
  mscabd_cabinet* cab = d->open(d, sys_->path.c_str());
  if (!cab) {
    lastError_ = d->last_error(d);
    Log("Cab: %s holds no readable cabinet (error %d)", path.c_str(), lastError_);
    return false;
  }
  cab_ = cab;
  for (mscabd_folder* f = cab->folders; f; f = f->next) ++folderCount_;
  for (mscabd_file* f = cab->files; f; f = f->next) {
    FileEntry e;
    e.name = f->filename ? f->filename : "";
    e.size = f->length;
    e.dosDate = DosDate(f->date_y, f->date_m, f->date_d);
    e.dosTime = DosTime(f->time_h, f->time_m, f->time_s);
    e.attributes = uint16_t(f->attribs);
    int index = 0;
    // The record holds a folder pointer, so the index comes from walking the list; a pointer not
    // found there gives the folder count.
    for (mscabd_folder* g = cab->folders; g && g != f->folder; g = g->next) ++index;
    e.folder = index;
    files_.push_back(std::move(e));
    // Pushed in step with files_, so one index serves both.
    fileRecords_.push_back(f);
  }
  return true;
}

bool Cabinet::Extract(size_t index, Output* out) {
  // Set ahead so that the early return below reports bad arguments.
  lastError_ = MSPACK_ERR_ARGS;
  if (!cab_ || index >= fileRecords_.size() || !out) return false;
  mscab_decompressor* d = static_cast<mscab_decompressor*>(decomp_);
  // SystemOpen picks this up when libmspack opens kOutputName; clearing it afterwards keeps no
  // pointer to the caller's object.
  sys_->output = out;
  lastError_ = d->extract(d, static_cast<mscabd_file*>(fileRecords_[index]), kOutputName);
  sys_->output = nullptr;
  // A write error stems from the caller's own Output, so it is returned without a log line.
  if (lastError_ != MSPACK_ERR_OK && lastError_ != MSPACK_ERR_WRITE)
    Log("Cab: extracting \"%s\" failed (error %d)", files_[index].name.c_str(), lastError_);
  return lastError_ == MSPACK_ERR_OK;
}

// The count runs over the object's whole life; neither Open nor Close resets it.
uint64_t Cabinet::RefusedReads() const { return sys_->refused; }

}  // namespace pcab
