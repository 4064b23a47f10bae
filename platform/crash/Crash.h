#pragma once
// The last-chance handler for faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), run on an
// alternate stack so that a stack overflow still reaches it.
#include <cstdint>
#include <string>

namespace pcrash {

struct CrashInfo {
  uint32_t code;      // the signal number
  uintptr_t address;  // the faulting instruction or data address, 0 when unknown
};

// The handler runs once; when it returns, the process ends with the signal's default action.
using CrashHandler = void (*)(const CrashInfo& info);
void Install(CrashHandler handler);
void Uninstall();

struct SourceLine {
  std::string file;  // the symbol's module or function when no line information exists
  int line = -1;
  int displacement = 0;
};
// Fills what the binary's symbols tell about an address; line stays -1 without line information.
bool LookupSourceLine(uintptr_t address, SourceLine* out);

// From here on SIGTERM ends this process and the children of the calling thread, then this process:
// the fault's message box runs in a child that the window toolkit forks, and that child would stay
// on the screen, asking, after its parent is gone. Safe inside the fault handler.
void EndChildrenOnTerm();

// Creates (or truncates) an empty file with plain system calls; safe inside the fault handler.
bool WriteMarkerFile(const char* hostPath);

}  // namespace pcrash
