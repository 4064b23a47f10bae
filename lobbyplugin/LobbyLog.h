#pragma once
// Where the lobby plug-in's lines go (a refused login, a skipped map file, a netgame.ini not
// written): the plug-in hands them to the channel client's log; stderr when no sink is set.
namespace lobby {

using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lobby
