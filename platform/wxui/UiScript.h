#pragma once
// The UI script that drives a channel program in end-to-end tests (KORVANE_UI_SCRIPT names it).
// One command a line; blank lines and lines starting with '#' are skipped:
//   answer ok|cancel|yes|no|retry|abort|ignore  answers the next message box (waits for it)
//   end ok|cancel|yes|no|<id>     ends the open modal dialog as that button would (waits for one)
//   command <id>                  runs a command: a button of the active window, else a menu item
//   tool <id>                     presses the main window's tool as a click on it does (its own
//                                 enabled state, the tool bar's click event)
//   select <id> <row>             selects a row of a list, list box or choice
//   activate <id> <row>           double-clicks a row of a list or list box
//   click <id> <x> <y>            presses and releases the left button at that point of a window
//   move <id> <x> <y>             moves the pointer to that point of a window
//   set <id> <text>               sets a control's text (a check box: 0 or 1)
//   list <id>                     writes the rows of a list to the transcript
//   text <id>                     writes a control's text to the transcript
//   wait-line <text>              waits for a transcript line holding the text
//   wait-new-line <text>          the same for a line written since the step before it began
//   wait-file <file>              waits until the file exists (relative: beside the script)
//   wait-pixel <id> <x> <y> <rrggbb>  waits until the screen shows the colour at that point of a
//                                 window (a negative x or y counts from its right or bottom edge)
//   wait-colour <rrggbb> <count>  waits until the active window's picture holds that many pixels of
//                                 the colour
//   sleep <ms>                    waits that long
//   shot <file.png>               takes a picture of the active window (relative: beside the script)
//   shot-when <id> <x> <y> <rrggbb> <file.png>  the same, once the picture shows the colour at that
//                                 point of a window (it waits for it, as wait-pixel does)
//   timeout <ms>                  the bound of the waits that follow (at first 60000)
//   quit [code]                   closes the main window and ends with the code (0)
//   enter <id>                    presses Enter in a text control
//   windows <file>                writes what input can reach into the file (relative: beside the
//                                 script): the modal dialog, else every shown top-level window, with
//                                 their shown and enabled controls and the frame's menu and tools
//   follow                        once the steps run out, waits for lines appended to the script
//   lenient                       a control, row, window or dialog that does not come within the
//                                 timeout, or a control of the wrong kind, is skipped ("skip:" in
//                                 the transcript) instead of ending the run, and "end" with a
//                                 button the dialog lacks closes it as its close box would
// Commands that name a control wait (bounded) until it exists. After "command" the script goes on
// once the events it started have run; after "end", once the dialog has closed and its caller has
// taken the result. A message box takes the "answer" step only when it is the current step; any
// other box gets its default button ("(default)" in the transcript).
#include <string>
#include <vector>

namespace wxui {

struct ScriptStep {
  enum class Kind {
    Answer, End, Command, Tool, Select, Activate, Click, Move, Set, List, Text, WaitLine, WaitNewLine, WaitFile, WaitPixel, WaitColour,
    Sleep, Shot, ShotWhen, Timeout, Quit, Enter, Windows, Follow, Lenient
  };
  Kind kind = Kind::Quit;
  int line = 0;    // in the script, from 1
  int id = 0;      // a control or command id
  int number = 0;  // the answer, row, milliseconds, exit code or colour (0xRRGGBB)
  int count = 0;   // pixels of the colour
  int x = 0, y = 0;  // a click's or a pixel's point in the window
  std::string text;
};

// False with "line N: why" for the first line that cannot be read. The first line is numbered
// firstLine (a followed script's later part).
bool ParseScript(const std::string& source, std::vector<ScriptStep>* steps, std::string* error, int firstLine = 1);

}  // namespace wxui
