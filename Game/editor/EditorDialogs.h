#pragma once
// The map editor's two small dialogs: a question with a yes and a "No" button, and the "Message"
// box that reports what a save wrote. Both size themselves to their text.
#include "gui/GuiWidget.h"

class GuiWindow;

constexpr int kEditorConfirmMinWidth = 132;
constexpr int kEditorMessageMinWidth = 148;

// The "Confirmation dialog": yes calls onYes(window, data) and closes; "No" only closes. The
// window is added to the manager in front; it is returned for tests.
GuiWindow* OpenEditorConfirmation(const char* text, GuiCallback onYes, void* data);
// The "Message" box centred on the screen with an "OK" button that closes it.
GuiWindow* OpenEditorMessage(const char* text);
