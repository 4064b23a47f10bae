#pragma once
// The last-chance handler of a fault: crash lines in every log, the crash marker, a message box
// when a person can see it, then the process ends.
#include <cstdint>
#include <string>

#include "platform/crash/Crash.h"

void InstallCrashFilter();
// Returns 1: the process ends.
int CrashFilter(const pcrash::CrashInfo& info);

struct SourceLineInfo {
  std::string file;
  int line = -1;
  int displacement = 0;
};
// The line stays -1 until ImageInit has run, and wherever the binary has no line information.
void LookupSourceLine(uintptr_t codeAddress, SourceLineInfo* out);

void ProfilerReport();
void ImageInit();
void ImageCleanup();

// "logs\\crash_flag.log".
void WriteCrashFlag();
void DeleteCrashFlag();
void RunCrashReporter();
