#pragma once
// A trace of calls into stand-in functions of subsystems that are not built yet. Tests switch it on
// to check the order in which the core calls them; in the game it stays off and costs one test.
#include <string>
#include <vector>

void StubTraceEnable(bool on);
bool StubTraceEnabled();
void StubTraceClear();
const std::vector<std::string>& StubTraceLog();
void StubTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
