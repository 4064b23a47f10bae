/*
 * Writes log lines through a path remembered by open(), which also sets whether output is wanted.
 * Formatted text passes through a stack buffer to write(), which does nothing until an open() has
 * succeeded and the log is enabled. The message box handler is one function shared by all
 * instances.
 */
#include "render/SimpleLogFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/app/App.h"
#include "platform/fs/Fs.h"

namespace {

void ShowMessageBox(const char* title, const char* text) {
  papp::MessageBox(text, title, papp::MB_OK);
}

SimpleLogFile::MessageBoxFn& MessageBoxHandler() {
  static SimpleLogFile::MessageBoxFn fn = ShowMessageBox;
  return fn;
}

}  // namespace

void SimpleLogFile::set_message_box_handler(MessageBoxFn fn) {
  MessageBoxHandler() = fn ? fn : ShowMessageBox;
}

SimpleLogFile::SimpleLogFile() = default;
SimpleLogFile::~SimpleLogFile() = default;

void SimpleLogFile::open(const char* path, int truncateFlag, int enableFlag) {
  // The length check leaves room for the terminator: 259 characters plus the zero fill the 260
  // bytes.
  if (!path || std::strlen(path) >= static_cast<size_t>(kMaxPath)) return;
  std::memcpy(path_, path, std::strlen(path) + 1);
  // Trial open in append mode, which leaves existing text alone; opened_ must be set before
  // truncate() below, which returns at once without it.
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
