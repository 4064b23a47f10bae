#pragma once
// The lobby's owner-drawn tab window: a band of tabs 32 pixels high over one page per tab.
#include <vector>

#include <wx/font.h>
#include <wx/window.h>

#include "channel/TabRules.h"

class CDocWindowView;
class CHWGChanDoc;
class CLobbyPage;
class CStaticSplitter;

class TVisualTabWindow : public wxWindow {
 public:
  static constexpr int kFirstPageId = 13576;

  TVisualTabWindow(wxWindow* parent, wxWindowID id);

  // A page made from its class (derived from CLobbyPage) for the document, with the child id
  // 13576 + the number of tabs; the first page is shown and becomes the frame's active view, later
  // ones start disabled and hidden.
  // Null when the class makes no page.
  CLobbyPage* AddView(const wxString& title, const wxClassInfo* viewClass, CHWGChanDoc* doc);
  // Likewise a page split into rows x columns panes, each a view of the class; null when the class
  // makes no page.
  CStaticSplitter* AddSplitter(const wxString& title, int rows, int columns, const wxClassInfo* paneClass, CHWGChanDoc* doc);
  int GetPageIndex(const wxWindow* page) const;
  // A CLobbyPage or a CStaticSplitter.
  wxWindow* GetPage(int index) const;
  // The view that stands for the page: the page's own, or a splitter's first pane's.
  CDocWindowView* GetPageView(int index) const;
  // Every view's first update: each page, and each pane of a splitter.
  void InitialUpdate();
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
  void AddPage(const wxString& title, wxWindow* page);
  // Shows the current page, and hides the others, as the tabs stand; the page shown is the frame's
  // active view, and with none shown no page's view is.
  void ShowCurrentPage();
  void NoteTabs() const;

  channel::TabStrip strip_;
  std::vector<wxString> titles_;
  std::vector<wxWindow*> pages_;
  wxFont normal_, bold_;
};
