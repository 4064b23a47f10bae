#pragma once
// The lobby's owner-drawn tab window: a band of tabs 32 pixels high over one page per tab.
#include <vector>

#include <wx/font.h>
#include <wx/window.h>

#include "channel/TabRules.h"

class CHWGChanDoc;
class CLobbyPage;

class TVisualTabWindow : public wxWindow {
 public:
  static constexpr int kFirstPageId = 13576;

  TVisualTabWindow(wxWindow* parent, wxWindowID id);

  // A page made from its class (derived from CLobbyPage) for the document, with the child id
  // 13576 + the number of tabs; the first page is shown, later ones start disabled and hidden.
  // Null when the class makes no page.
  CLobbyPage* AddView(const wxString& title, const wxClassInfo* viewClass, CHWGChanDoc* doc);
  int GetPageIndex(const wxWindow* page) const;
  CLobbyPage* GetPage(int index) const;
  int GetCount() const { return strip_.Count(); }
  int GetCurrent() const { return strip_.Current(); }
  bool IsTabVisible(int index) const { return index >= 0 && index < GetCount() && strip_.At(index).visible; }
  wxString GetTitle(int index) const { return index >= 0 && index < GetCount() ? titles_[size_t(index)] : wxString(); }
  const channel::TabStrip& GetStrip() const { return strip_; }
  void ShowTab(int index, bool show);
  void SelectTab(int index);
  // Places every page at (1, 33) in the client area.
  void RecalcLayout();

 private:
  void OnPaint(wxPaintEvent&);
  void OnErase(wxEraseEvent&);
  void OnSize(wxSizeEvent&);
  void OnLeftUp(wxMouseEvent&);
  // Shows the current page, and hides the others, as the tabs stand.
  void ShowCurrentPage();
  void NoteTabs() const;

  channel::TabStrip strip_;
  std::vector<wxString> titles_;
  std::vector<CLobbyPage*> pages_;
  wxFont normal_, bold_;
};
