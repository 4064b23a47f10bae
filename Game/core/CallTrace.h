#pragma once
// A trace of calls whose order and arguments tests check (the frame's steps, the server's orders,
// the mission's load and the sounds it starts). Tests switch it on; in the game it stays off and
// costs one test per call.
#include <string>
#include <vector>

void CallTraceEnable(bool on);
bool CallTraceEnabled();
void CallTraceClear();
const std::vector<std::string>& CallTraceLog();
void CallTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
