#pragma once
// Collects everything the log manager writes while it lives, for tests that check log lines.
#include <string>

#include "services/CLogManager.h"

namespace testsupport {

class LogCapture {
 public:
  LogCapture() {
    current() = &text;
    theLogManager().CloseAll();
    theLogManager().SetDebuggerSink([](const char* t) {
      if (current()) *current() += t;
    });
    theLogManager().Init();
  }
  ~LogCapture() {
    theLogManager().CloseAll();
    theLogManager().SetDebuggerSink(nullptr);
    current() = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string text;

 private:
  static std::string*& current() {
    static std::string* p = nullptr;
    return p;
  }
};

}  // namespace testsupport
