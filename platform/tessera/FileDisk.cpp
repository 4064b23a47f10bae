/*
 * Wraps one host file handle: open() maps the name and picks the mode, reads and writes pass
 * straight through, and close() decides whether the result counts. A short write is remembered
 * until then, so an atomic write that went wrong drops its temporary file and never reaches the
 * target.
 */
#include "platform/tessera/FileDisk.h"

#include <unistd.h>

#include "platform/fs/Fs.h"

namespace Tessera {

FileDisk::~FileDisk() { close(); }

bool FileDisk::open(const char* name, int access, int flag) {
  close();
  if (!name || !*name) return false;
  path_ = pfs::MapWindowsPath(name);
  pfs::Mode mode = pfs::Mode::Read;
  switch (access) {
    case kRead: mode = pfs::Mode::Read; break;
    case kWrite: mode = pfs::Mode::Write; break;
    case kReadWrite: mode = pfs::Mode::ReadWrite; break;
    case kAppend: mode = pfs::Mode::Append; break;
    default: return false;
  }
  temp_ = (access == kWrite && (flag & kAtomic)) ? path_ + ".tmp" : std::string();
  file_ = pfs::OpenHost(temp_.empty() ? path_ : temp_, mode);
  failed_ = false;
  return file_ != nullptr;
}

bool FileDisk::close() {
  if (!file_) return true;
  pfs::File* f = file_;
  // Cleared before the close is tried, so a second close(), such as the destructor's, returns true
  // without touching the handle again.
  file_ = nullptr;
  if (temp_.empty()) return pfs::Close(f) && !failed_;
  if (failed_) {
    pfs::Close(f);
    ::unlink(temp_.c_str());
    return false;
  }
  return pfs::CommitHost(f, temp_, path_);
}

size_t FileDisk::read(void* data, size_t size) { return file_ ? pfs::Read(file_, data, size) : 0; }

size_t FileDisk::write(const void* data, size_t size) {
  if (!file_) return 0;
  const size_t n = pfs::Write(file_, data, size);
  if (n != size) failed_ = true;
  return n;
}

int64_t FileDisk::size() const { return file_ ? pfs::Size(file_) : -1; }
int64_t FileDisk::position() const { return file_ ? pfs::Tell(file_) : -1; }
bool FileDisk::seek(int64_t offset) { return file_ && pfs::Seek(file_, offset, 0) == offset; }

String FileDisk::loadTextFile(const char* name) {
  FileDisk f;
  if (!f.open(name, kRead)) return String();
  const int64_t size = f.size();
  if (size <= 0 || size > kMaxTextFile) return String();
  std::string text(static_cast<size_t>(size), '\0');
  // A short read trims the text to the bytes that arrived, which leaves no zero padding at its
  // end.
  text.resize(f.read(text.data(), text.size()));
  return String(text);
}

}  // namespace Tessera
