#pragma once
// Collects what the log channels write, through the debugger sink, for one test. Keep a
// TempProgramDir alive for its lifetime: the channel files go to its "logs".
#include <string>

#include "services/CLogManager.h"

class LogCapture {
 public:
  LogCapture() {
    text() = "";
    theLogManager().Init();
    for (int ch = 0; ch < CLogManager::kChannels; ++ch) theLogManager().SetToDebugger(ch, true);
    theLogManager().SetDebuggerSink(&Sink);
    text() = "";
  }
  ~LogCapture() {
    theLogManager().SetDebuggerSink(nullptr);
    theLogManager().CloseAll();
  }
  const std::string& Text() const { return text(); }
  void Reset() { text() = ""; }
  int Count(const std::string& needle) const {
    int n = 0;
    for (size_t at = text().find(needle); at != std::string::npos; at = text().find(needle, at + 1)) ++n;
    return n;
  }

 private:
  static std::string& text() {
    static std::string s;
    return s;
  }
  static void Sink(const char* t) { text() += t; }
};
