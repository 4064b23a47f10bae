#pragma once
// What MFC and Win32 gave the channel programs and wxWidgets does not: one message box for every
// program (recorded in the transcript, answered by the UI script), modal dialogs that a script can
// fill and end, the script itself, pictures of windows, dialog units and Windows colour values.
#include <cstdint>
#include <string>

#include "platform/wxui/BoxRules.h"
#include "platform/wxui/DialogUnits.h"

class wxColour;
class wxDialog;
class wxFont;
class wxPoint;
class wxRect;
class wxString;
class wxWindow;

namespace wxui {

// Shows a message box and returns the answer (kIdOk ...). Every box goes to the transcript with its
// caption, text and answer. Under a UI script it is never shown: the script's current "answer"
// step answers it, else its default button does. Without a script and without a display it is
// logged on stderr and answered with its default button.
int MessageBox(wxWindow* owner, const wxString& text, const wxString& caption, unsigned style = kOk);

// ShowModal, through which the script reaches the dialog: under a script the steps that follow fill
// its controls, take its picture and end it. The dialog's title and result go to the transcript.
int ShowModal(wxDialog& dialog);

// Starts the script that KORVANE_UI_SCRIPT names, if any, on a timer of the event loop; call it
// once the main window exists. False (with an error line) when the script cannot be read.
bool StartScript();
bool ScriptActive();
// A "note: " line in the transcript, for what a script may wait for.
void Note(const std::string& text);

// A picture of the window's top-level window as it is on the screen (the web view's content too)
// into a PNG file.
bool CaptureWindow(wxWindow* window, const std::string& pngPath);
// The same, written only when the picture shows the colour (0xRRGGBB) at the screen point: 1 when it
// was written, 0 when the picture shows another colour there (*seen), -1 on failure.
int CaptureWindowShowing(wxWindow* window, const wxPoint& at, uint32_t colour, const std::string& pngPath, uint32_t* seen);
// The colour (0xRRGGBB) the screen shows at a point of it; false when it cannot be read.
bool ScreenPixel(int x, int y, uint32_t* rgb);
// How many pixels of the colour (0xRRGGBB) the window's picture holds; -1 when it cannot be read.
int CountColour(wxWindow* window, uint32_t rgb);

wxColour ColourFromRef(uint32_t colorRef);
uint32_t RefFromColour(const wxColour& colour);
// The dialog base units of a font, and a rectangle in dialog units in pixels.
DialogBase DialogBaseOf(const wxFont& font);
wxRect DialogRectToPixels(const DialogBase& base, int x, int y, int width, int height);

}  // namespace wxui
