#include "screens/GameInput.h"

#include "core/StubTrace.h"

// STUB: the game view's input handling replaces these; until then input is only traced.
void HandleGameKey(int code, int down) { StubTrace("HandleGameKey %02X %d", code, down); }
void HandleGameMouseMove(int x, int y, int dx, int dy) { StubTrace("HandleGameMouseMove %d %d %d %d", x, y, dx, dy); }
void HandleGameMouseWheel(float notches) { StubTrace("HandleGameMouseWheel %.1f", static_cast<double>(notches)); }
void HandleGameMouseButton(int button, int down) { StubTrace("HandleGameMouseButton %d %d", button, down); }
void HandleGameDoubleClick(int button) { StubTrace("HandleGameDoubleClick %d", button); }
void LogTypedChar(int ch) { StubTrace("LogTypedChar %d", ch); }
