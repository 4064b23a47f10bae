#pragma once
// A modal property sheet drawn in the application's window: pages of dialog controls placed in
// dialog units, tabs, OK and Cancel. The game keeps the controls' state and rules; this layer only
// draws them and reports what the user did.
#include <memory>
#include <string>
#include <vector>

namespace papp { struct Window; }

namespace pui {

enum class ControlKind { GroupBox, Static, ComboBox, CheckBox, RadioButton, PushButton, EditBox };

struct Control {
  int id = -1;
  ControlKind kind = ControlKind::Static;
  int x = 0, y = 0, w = 0, h = 0;  // dialog units
  std::string text;                // caption, or the edit box's text ("\r\n" between lines)
  std::vector<std::string> items;  // combo box entries
  int selection = -1;
  bool checked = false;
  bool enabled = true;
  bool visible = true;
};

struct Page {
  std::string caption;
  int width = 0, height = 0;  // dialog units
  std::vector<Control> controls;
};

enum class EventType { SelChange, Clicked, PageChanged, Ok, Cancel };

struct Event {
  EventType type = EventType::Cancel;
  int page = 0;   // PageChanged: the page now shown
  int id = -1;    // the control
  int value = 0;  // SelChange: the chosen entry
};

class SheetView {
 public:
  virtual ~SheetView() = default;
  // Takes the window over for the sheet (shown, sized to the pages, titled with the caption);
  // false when nothing can be drawn there.
  virtual bool Open(papp::Window* window, const char* caption, const std::vector<Page>& pages) = 0;
  // Draws one frame, waiting briefly for input, and appends what the user did. Closing the window
  // or a termination signal comes as Cancel. False when drawing failed.
  virtual bool Frame(const std::vector<Page>& pages, int activePage, std::vector<Event>* events) = 0;
  // Gives the window back with the title, size and place Open found, shown (the render device
  // opens in it next; a cancelled sheet's window is destroyed).
  virtual void Close() = 0;
};

// The sheet over Dear ImGui with an OpenGL context of its own. With KORVANE_UI_SCREENSHOT set to a
// host path, the fifth frame is also written there as a TGA picture.
std::unique_ptr<SheetView> CreateSheetView();

}  // namespace pui
