#pragma once
// The lower part of the main window: the chat text, the room's members, the chat line with Send,
// Help and Rooms; and the rich-text view that the chat text and the lobby's news share.
#include <string>

#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "channel/RichTextLayout.h"

class CDocWindowView;
class wxBitmap;

// A list's picture: "icon<number>.bmp" (16 x 16) beside the program, else a plain square of the
// fallback colour (a Windows colour value).
wxBitmap MemberPicture(int icon, uint32_t fallback);
class CHWGChanDoc;
class wxListBox;
class wxSplitterWindow;
class wxTextCtrl;

// Draws its text in the markup of RichTextLayout.h with the point font "Verdana" 10.
class CRichText : public wxScrolledCanvas {
 public:
  CRichText(wxWindow* parent, wxWindowID id);
  void SetText(const std::string& text);
  const std::string& GetText() const { return text_; }
  // Windows colour values.
  void SetColours(uint32_t text, uint32_t background);
  void SetAutoScroll(bool on) { autoScroll_ = on; }
  int GetTotalHeight() const { return totalHeight_; }

 private:
  void OnPaint(wxPaintEvent&);
  void OnErase(wxEraseEvent&);
  void OnSize(wxSizeEvent&);

  std::string text_;
  // The layout of the last drawing, kept while text, width and colour stay: scrolling and repaints
  // draw it again without measuring.
  richtext::Layout layout_;
  bool layoutValid_ = false;
  int layoutWidth_ = -1;
  uint32_t textColour_ = 0xFFFFFF, background_ = 0;
  bool autoScroll_ = false;
  int totalHeight_ = -1;
  wxFont normal_, bold_;
};

// The chat room's text: takes the chat client's text when it changed (timer 2, every 250 ms).
class CChatText : public CRichText {
 public:
  CChatText(wxWindow* parent, CHWGChanDoc* doc);
  ~CChatText() override;

 private:
  void OnDocUpdate();
  void OnTimer(wxTimerEvent&);
  void OnSized(wxSizeEvent&);

  CHWGChanDoc* doc_;
  wxWeakRef<CDocWindowView> view_;  // the document may have deleted it first
  wxTimer timer_;
};

// The room's members with their icons, sorted by icon and name (timer 3, every 1000 ms).
class CPlayerList : public wxListCtrl {
 public:
  CPlayerList(wxWindow* parent, CHWGChanDoc* doc);
  ~CPlayerList() override;
  // The selected member's name; empty when none is selected.
  std::string GetSelectedName() const;
  bool HasSelection() const;

 private:
  void OnDocUpdate();
  void OnTimer(wxTimerEvent&);
  void OnSized(wxSizeEvent&);

  CHWGChanDoc* doc_;
  wxWeakRef<CDocWindowView> view_;  // the document may have deleted it first
  wxTimer timer_;
};

class CChatFrame : public wxPanel {
 public:
  CChatFrame(wxWindow* parent, CHWGChanDoc* doc);
  CPlayerList* GetPlayerList() const { return players_; }
  // Focuses the chat line and puts the text in it, all selected text replaced.
  void PutInChatLine(const std::string& text);

 private:
  void OnSend(wxCommandEvent&);
  void OnHelp(wxCommandEvent&);
  void OnRooms(wxCommandEvent&);
  void OnContextMenu(wxContextMenuEvent&);
  void OnSized(wxSizeEvent&);

  CHWGChanDoc* doc_;
  wxSplitterWindow* split_ = nullptr;
  CChatText* text_ = nullptr;
  CPlayerList* players_ = nullptr;
  wxTextCtrl* line_ = nullptr;
};

// The chat command menu (resource 129) as a popup.
wxMenu* MakeChatMenu();

class CRoomsDialog : public wxDialog {
 public:
  CRoomsDialog(wxWindow* parent, CHWGChanDoc* doc);
  // Shows the status window, gets the rooms and lists them; false (after its message) when the
  // list does not come.
  bool FillRooms();

 private:
  void OnJoin(wxCommandEvent&);
  void OnCreate(wxCommandEvent&);

  CHWGChanDoc* doc_;
  wxListBox* rooms_ = nullptr;
};

class CCreateRoomDialog : public wxDialog {
 public:
  CCreateRoomDialog(wxWindow* parent, const std::string& name);
  std::string GetRoomName() const;

 private:
  wxTextCtrl* name_ = nullptr;
};
