/*
 * Draws a band of tabs and keeps one child page per tab, at most one of them up. strip_, titles_
 * and pages_ share one index and grow together in AddPage. A click goes through the strip's hit
 * test to SelectTab, which lets the strip accept or refuse it and then swaps the pages in
 * ShowCurrentPage. OnPaint is also where this class lays the strip out, which records the tab
 * places that NoteTabs reports.
 */
#include "channel/TabWindow.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include "channel/LobbyAbstract.h"
#include "channel/StaticSplitter.h"
#include "platform/wxui/Wxui.h"

namespace {
wxColour Sys(wxSystemColour which) { return wxSystemSettings::GetColour(which); }
}  // namespace

TVisualTabWindow::TVisualTabWindow(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE) {
  // Height 10 in pixels; fontconfig substitutes a face it has.
  normal_ = wxFont(wxFontInfo(wxSize(0, 10)).FaceName("MS Sans Serif"));
  bold_ = wxFont(wxFontInfo(wxSize(0, 10)).FaceName("MS Sans Serif").Bold());
  // The wxAutoBufferedPaintDC in OnPaint requires this style to be set beforehand.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &TVisualTabWindow::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &TVisualTabWindow::OnErase, this);
  Bind(wxEVT_SIZE, &TVisualTabWindow::OnSize, this);
  Bind(wxEVT_LEFT_UP, &TVisualTabWindow::OnLeftUp, this);
}

CLobbyPage* TVisualTabWindow::AddView(const wxString& title, const wxClassInfo* viewClass, CHWGChanDoc* doc) {
  if (!viewClass) return nullptr;
  wxObject* object = viewClass->CreateObject();
  // CreateObject gives null for a class without a default constructor; the cast then gives null
  // too, and deleting null does nothing.
  auto* page = dynamic_cast<CLobbyPage*>(object);
  if (!page) {
    delete object;
    return nullptr;
  }
  if (!page->CreatePage(this, doc)) {
    delete page;
    return nullptr;
  }
  AddPage(title, page);
  return page;
}

CStaticSplitter* TVisualTabWindow::AddSplitter(const wxString& title, int rows, int columns, const wxClassInfo* paneClass,
                                               CHWGChanDoc* doc) {
  auto* splitter = new CStaticSplitter(this, wxID_ANY, rows, columns);
  if (!splitter->CreatePanes(paneClass, doc)) {
    splitter->Destroy();
    return nullptr;
  }
  AddPage(title, splitter);
  return splitter;
}

void TVisualTabWindow::AddPage(const wxString& title, wxWindow* page) {
  // The id is taken before the strip grows: the first page gets 13576, the third 13578.
  page->SetId(kFirstPageId + GetCount());
  const channel::TabStrip::Rect r = channel::TabStrip::PageRect(GetClientSize().x, GetClientSize().y);
  page->SetSize(r.x, r.y, r.width, r.height);
  wxClientDC dc(this);
  // Widths are measured in the normal face, though the current tab's title is drawn in bold, so
  // selecting a tab does not move its neighbours.
  dc.SetFont(normal_);
  strip_.Add(dc.GetTextExtent(title).x);
  titles_.push_back(title);
  pages_.push_back(page);
  if (GetCount() > 1) {
    page->Disable();
    page->Hide();
  } else if (CDocWindowView* view = GetPageView(0)) {
    view->Activate(true);
  }
  Refresh();
}

int TVisualTabWindow::GetPageIndex(const wxWindow* page) const {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] == page) return int(i);
  return -1;
}

wxWindow* TVisualTabWindow::GetPage(int index) const { return index >= 0 && index < GetCount() ? pages_[size_t(index)] : nullptr; }

// An index out of range needs no test of its own: GetPage gives null and both casts pass it on.
CDocWindowView* TVisualTabWindow::GetPageView(int index) const {
  wxWindow* page = GetPage(index);
  if (auto* splitter = dynamic_cast<CStaticSplitter*>(page)) page = splitter->GetPane(0, 0);
  auto* lobbyPage = dynamic_cast<CLobbyPage*>(page);
  return lobbyPage ? lobbyPage->GetView() : nullptr;
}

void TVisualTabWindow::InitialUpdate() {
  for (wxWindow* page : pages_) {
    if (auto* splitter = dynamic_cast<CStaticSplitter*>(page))
      for (CLobbyPage* pane : splitter->GetPanes()) pane->OnDocUpdate();
    else if (auto* lobbyPage = dynamic_cast<CLobbyPage*>(page))
      lobbyPage->OnDocUpdate();
  }
}

// Hiding the current tab selects no other one here; ShowCurrentPage takes its page down until the
// tab is shown again or another is selected.
void TVisualTabWindow::ShowTab(int index, bool show) {
  if (index < 0 || index >= GetCount()) return;
  strip_.SetVisible(index, show);
  ShowCurrentPage();
  RefreshRect(wxRect(0, 0, GetClientSize().x, channel::TabStrip::kBandHeight + 1));
  NoteTabs();
}

void TVisualTabWindow::SelectTab(int index) {
  if (!strip_.Select(index)) return;
  ShowCurrentPage();
  if (wxWindow* page = GetPage(index)) {
    // Only after ShowCurrentPage, since a hidden or disabled window cannot take the focus.
    page->SetFocus();
    page->Refresh();
  }
  RefreshRect(wxRect(0, 0, GetClientSize().x, channel::TabStrip::kBandHeight + 1));
  // Paints now instead of on a later event, so the strip is laid out afresh before NoteTabs reads
  // the places.
  Update();
  NoteTabs();
}

void TVisualTabWindow::ShowCurrentPage() {
  // A hidden current tab leaves no page up.
  const int current = strip_.Current();
  for (int i = 0; i < GetCount(); ++i) {
    const bool up = i == current && strip_.At(i).visible;
    pages_[size_t(i)]->Enable(up);
    pages_[size_t(i)]->Show(up);
  }
  // A view found here also proves that current is a valid index, which At below relies on; with no
  // pages there is none.
  if (CDocWindowView* view = GetPageView(current)) {
    if (strip_.At(current).visible)
      view->Activate(true);
    else if (view->IsActive())
      view->Activate(false);
  }
}

// With labels 50 and 40 pixels wide the note reads: tabs: Home 0-77 | News 77-144 (current Home).
void TVisualTabWindow::NoteTabs() const {
  // Each shown tab with its left and right x, where a script clicks.
  std::string shown;
  for (int i = 0; i < GetCount(); ++i)
    if (const channel::TabStrip::Tab& tab = strip_.At(i); tab.visible)
      shown += (shown.empty() ? "" : " | ") + std::string(titles_[size_t(i)].utf8_str()) + " " + std::to_string(tab.left) + "-" +
               std::to_string(tab.right);
  wxui::Note("tabs: " + shown + " (current " + std::string(GetTitle(strip_.Current()).utf8_str()) + ")");
}

// Hidden pages are sized as well, so a tab switch only has to show the page.
void TVisualTabWindow::RecalcLayout() {
  const channel::TabStrip::Rect r = channel::TabStrip::PageRect(GetClientSize().x, GetClientSize().y);
  for (wxWindow* page : pages_) page->SetSize(r.x, r.y, r.width, r.height);
}

void TVisualTabWindow::OnSize(wxSizeEvent& event) {
  RecalcLayout();
  // Where the tab window lies in the main window's picture, for what looks at it.
  if (wxWindow* top = wxGetTopLevelParent(this)) {
    const wxPoint at = GetScreenPosition() - top->GetScreenPosition();
    wxui::Note("lobby rect: " + std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(GetClientSize().x) + " " +
               std::to_string(GetClientSize().y));
  }
  Refresh();
  event.Skip();
}

void TVisualTabWindow::OnErase(wxEraseEvent&) {}  // the paint fills the band itself

void TVisualTabWindow::OnLeftUp(wxMouseEvent& event) {
  SelectTab(strip_.HitTest(event.GetX(), event.GetY()));
  event.Skip();
}

void TVisualTabWindow::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  const wxColour face = Sys(wxSYS_COLOUR_BTNFACE), light = Sys(wxSYS_COLOUR_3DLIGHT);
  const wxColour highlight = Sys(wxSYS_COLOUR_BTNHIGHLIGHT), shadow = Sys(wxSYS_COLOUR_BTNSHADOW);
  const wxColour text = Sys(wxSYS_COLOUR_BTNTEXT);
  // Only the band is background; the pages cover the rest.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(face));
  dc.DrawRectangle(0, 0, size.x, channel::TabStrip::kBandHeight);
  // Draws a frame one pixel wide, corners included. DrawLine leaves out its end point, so the last
  // line runs to x0 - 1 to colour x0 as well.
  auto edge = [&](int x0, int y0, int x1, int y1, const wxColour& topLeft, const wxColour& bottomRight) {
    dc.SetPen(wxPen(topLeft));
    dc.DrawLine(x0, y1, x0, y0);
    dc.DrawLine(x0, y0, x1, y0);
    dc.SetPen(wxPen(bottomRight));
    dc.DrawLine(x1, y0, x1, y1);
    dc.DrawLine(x1, y1, x0 - 1, y1);
  };
  edge(0, 32, size.x - 1, size.y - 1, shadow, highlight);
  edge(1, 33, size.x - 2, size.y - 2, *wxBLACK, light);

  // Comes before the loop because a tab shown or hidden since the last paint moves the tabs after
  // it.
  strip_.Layout();
  const int current = strip_.Current();
  for (int i = 0; i < GetCount(); ++i) {
    const channel::TabStrip::Tab& tab = strip_.At(i);
    if (!tab.visible) continue;
    const bool raised = i == current;
    const int top = raised ? 6 : 8, left = tab.left, right = tab.right - 1;
    dc.SetBrush(wxBrush(face));
    dc.SetPen(*wxTRANSPARENT_PEN);
    // For the current tab this fills rows 7 to 32 and so wipes the edge line at y 32 beneath it,
    // which joins the tab to its page.
    dc.DrawRectangle(left + 1, top + 1, right - left - 1, 32 - top);
    if (raised) {
      // Outline rising to y 6 and joining the page's edge.
      dc.SetPen(wxPen(highlight, 2));
      dc.DrawLine(left + 1, 33, left + 1, top + 2);
      dc.DrawLine(left + 2, top + 1, right - 2, top + 1);
      dc.SetPen(wxPen(shadow, 2));
      dc.DrawLine(right - 1, top + 2, right - 1, 33);
      dc.SetPen(wxPen(*wxBLACK));
      dc.DrawLine(right, top + 3, right, 33);
    } else {
      dc.SetPen(wxPen(highlight));
      dc.DrawLine(left, 28, left, top + 1);
      dc.DrawLine(left + 1, top, right - 1, top);
      dc.SetPen(wxPen(shadow));
      dc.DrawLine(right - 1, top + 1, right - 1, 29);
      dc.SetPen(wxPen(*wxBLACK));
      dc.DrawLine(right, top + 2, right, 29);
    }
    dc.SetFont(raised ? bold_ : normal_);
    dc.SetTextForeground(text);
    const wxString& title = titles_[size_t(i)];
    const int height = dc.GetTextExtent(title).y;
    const int y = (20 - height) / 2 + (raised ? 7 : 9);
    // The width is the strip's capped label width plus 10: a title of 50 pixels is centred in 60,
    // one of 300 counts as 200 and is cut at 210.
    const wxRect label(left + 8, y, std::max(0, tab.right - tab.left - 17), height);
    dc.SetClippingRegion(label);
    dc.DrawLabel(title, label, wxALIGN_CENTRE_HORIZONTAL | wxALIGN_TOP);
    // A new clipping region is intersected with the one already set, so without this the next
    // title would be clipped away.
    dc.DestroyClippingRegion();
  }
}
