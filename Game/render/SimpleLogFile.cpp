#include "render/SimpleLogFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/fs/Fs.h"
#include "services/CLogManager.h"

namespace {

// STUB: replaced by the message box of platform/app once the application layer lands; without a
// display the box only goes to the general log, as the headless path does.
void LogMessageBox(const char* title, const char* text) { LogGeneral("\n[%s] %s", title, text); }

SimpleLogFile::MessageBoxFn& MessageBoxHandler() {
  static SimpleLogFile::MessageBoxFn fn = LogMessageBox;
  return fn;
}

}  // namespace

void SimpleLogFile::set_message_box_handler(MessageBoxFn fn) {
  MessageBoxHandler() = fn ? fn : LogMessageBox;
}

SimpleLogFile::SimpleLogFile() = default;
SimpleLogFile::~SimpleLogFile() = default;

void SimpleLogFile::open(const char* path, int truncateFlag, int enableFlag) {
  if (!path || std::strlen(path) >= static_cast<size_t>(kMaxPath)) return;
  std::memcpy(path_, path, std::strlen(path) + 1);
  if (pfs::File* f = pfs::Open(path_, pfs::Mode::Append)) {
    pfs::Close(f);
    opened_ = 1;
  }
  if (truncateFlag) truncate();
  enabled_ = enableFlag;
}

void SimpleLogFile::truncate() {
  if (!opened_) return;
  if (pfs::File* f = pfs::Open(path_, pfs::Mode::Write)) pfs::Close(f);
}

void SimpleLogFile::write(const char* text) {
  if (!opened_ || !enabled_ || !text) return;
  const bool box = text[0] == '!';
  if (box) ++text;
  if (pfs::File* f = pfs::Open(path_, pfs::Mode::Append)) {
    pfs::Write(f, text, std::strlen(text));
    pfs::Write(f, "\n", 1);
    pfs::Close(f);
  }
  if (box && messageBoxes_) MessageBoxHandler()("Write Log", text);
}

void SimpleLogFile::printf(const char* format, ...) {
  char buffer[kFormatBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  write(buffer);
}
