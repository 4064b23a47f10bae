/*
 * Holds the one installer state that the whole run shares, and turns message ids into text for the
 * user and the log. The message functions prepare their text and pass it to Show, which logs it
 * and then asks the windows or, without any, answers by itself.
 */
#include "installer/InstallerState.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "installer/Strings.h"

namespace installer {

namespace {

LogSink gLogSink = nullptr;

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures and uses up its argument list, so it works on a copy. An error
  // and an empty result both give an empty string.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::vector<char> buf(size_t(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  return std::string(buf.data(), size_t(n));
}

int Show(int textId, const std::string& text, unsigned style) {
  InstallerState& s = theInstaller();
  const std::string caption = LoadText(3);
  Log("Installer: message %d: %s", textId, text.c_str());
  if (!s.ui) {
    // No windows: the default button.
    const unsigned buttons = style & 0xF;
    // An unattended run thus answers Yes to questions about going on, and gives up on a failed
    // write.
    return buttons == MB_YESNO ? IDYES : buttons == MB_RETRYCANCEL ? IDCANCEL : IDOK;
  }
  return s.ui->Message(textId, text, caption, style);
}

}  // namespace

InstallerState& theInstaller() {
  static InstallerState state;
  return state;
}

void ResetInstaller() {
  InstallerUi* ui = theInstaller().ui;
  // Everything but the windows goes back to its defaults, the chosen folder and the write function
  // included.
  theInstaller() = InstallerState();
  theInstaller().ui = ui;
}

int ShowMessage(int textId, unsigned style, ...) {
  va_list args;
  va_start(args, style);
  const std::string text = FormatV(TextOf(textId, CurrentLanguage()), args);
  va_end(args);
  return Show(textId, text, style);
}

int ShowMessageText(const char* format, unsigned style, ...) {
  va_list args;
  va_start(args, style);
  const std::string text = FormatV(format, args);
  va_end(args);
  return Show(0, text, style);
}

int ShowStringMessage(int textId, int captionId, unsigned style) {
  (void)captionId;  // every caption is string 3
  // Not run through FormatV, so a percent sign in the text stays as it is.
  return Show(textId, TextOf(textId, CurrentLanguage()), style);
}

void SetLogSink(LogSink sink) { gLogSink = sink; }

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string line = FormatV(format, args);
  va_end(args);
  if (gLogSink)
    gLogSink(line.c_str());
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string HostPath(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace installer
