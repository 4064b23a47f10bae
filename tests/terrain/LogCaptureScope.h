/*
 * Routes the debugger output of the log's channels into a string while the scope lives. The sink
 * is a plain function, so it finds the scope through a static pointer, which holds one scope at a
 * time.
 */
#pragma once
// Collects the general log's text for one test.
#include <string>

#include "services/CLogManager.h"

struct LogCaptureScope {
  LogCaptureScope() {
    current() = this;
    theLogManager().Init();
    for (int ch = 0; ch < CLogManager::kChannels; ++ch) theLogManager().SetToDebugger(ch, true);
    theLogManager().SetDebuggerSink(&Sink);
  }
  ~LogCaptureScope() {
    theLogManager().SetDebuggerSink(nullptr);
    theLogManager().CloseAll();
    current() = nullptr;
  }
  int Count(const std::string& needle) const {
    int n = 0;
    // Stepping by one counts overlapping hits: "aa" is found twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
  std::string text;

 private:
  static LogCaptureScope*& current() {
    static LogCaptureScope* c = nullptr;
    return c;
  }
  static void Sink(const char* t) {
    if (current()) current()->text += t;
  }
};
