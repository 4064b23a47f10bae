/*
 * Hosts one lobby page in each cell of a grid and lets the mouse move the bars between them. The
 * geometry lives in grid_: sizing and dragging change it, then LayOutPanes copies its rectangles
 * to the panes and Refresh redraws the bars. A drag runs from OnLeftDown through OnMotion to
 * OnLeftUp or OnCaptureLost, and a dragged_ index of 0 or more marks it as under way.
 */
#include "channel/StaticSplitter.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "channel/LobbyAbstract.h"

CStaticSplitter::CStaticSplitter(wxWindow* parent, wxWindowID id, int rows, int columns)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE), grid_(rows, columns) {
  // wxAutoBufferedPaintDC in OnPaint requires this background style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_SIZE, &CStaticSplitter::OnSize, this);
  Bind(wxEVT_PAINT, &CStaticSplitter::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CStaticSplitter::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CStaticSplitter::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &CStaticSplitter::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CStaticSplitter::OnCaptureLost, this);
}

bool CStaticSplitter::CreatePanes(const wxClassInfo* paneClass, CHWGChanDoc* doc) {
  if (!paneClass) return false;
  for (int row = 0; row < grid_.Rows(); ++row)
    for (int column = 0; column < grid_.Columns(); ++column) {
      wxObject* object = paneClass->CreateObject();
      auto* pane = dynamic_cast<CLobbyPage*>(object);
      // Also taken when CreateObject returned null; deleting null does nothing.
      if (!pane) {
        delete object;
        return false;
      }
      if (!pane->CreatePage(this, doc)) {
        delete pane;
        return false;
      }
      pane->SetId(PaneId(row, column));
      // GetPane finds a pane by row * columns + column, so the panes must be added row by row.
      panes_.push_back(pane);
    }
  LayOutPanes();
  return true;
}

CLobbyPage* CStaticSplitter::GetPane(int row, int column) const {
  if (row < 0 || row >= grid_.Rows() || column < 0 || column >= grid_.Columns()) return nullptr;
  const size_t at = size_t(row * grid_.Columns() + column);
  // A valid cell has no pane until CreatePanes has reached it. The null lets LayOutPanes pass over
  // it if a size event comes earlier.
  return at < panes_.size() ? panes_[at] : nullptr;
}

void CStaticSplitter::LayOutPanes() {
  for (int row = 0; row < grid_.Rows(); ++row)
    for (int column = 0; column < grid_.Columns(); ++column)
      if (CLobbyPage* pane = GetPane(row, column)) {
        const channel::TabStrip::Rect r = grid_.Pane(row, column);
        pane->SetSize(r.x, r.y, r.width, r.height);
      }
}

void CStaticSplitter::OnSize(wxSizeEvent& event) {
  grid_.Resize(GetClientSize().x, GetClientSize().y);
  LayOutPanes();
  Refresh();
  event.Skip();
}

void CStaticSplitter::OnPaint(wxPaintEvent&) {
  // The panes cover the rest: only the bars are drawn, raised.
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.Clear();
  const wxPen light(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)), dark(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
  // A bar begins where the pane before it ends, and there is one bar fewer than there are columns.
  for (int i = 0; i + 1 < grid_.Columns(); ++i) {
    const int x = grid_.Pane(0, i).x + grid_.Pane(0, i).width;
    dc.SetPen(light);
    dc.DrawLine(x + 1, 0, x + 1, size.y);
    dc.SetPen(dark);
    dc.DrawLine(x + channel::SplitGrid::kBar - 2, 0, x + channel::SplitGrid::kBar - 2, size.y);
  }
  for (int i = 0; i + 1 < grid_.Rows(); ++i) {
    const int y = grid_.Pane(i, 0).y + grid_.Pane(i, 0).height;
    dc.SetPen(light);
    dc.DrawLine(0, y + 1, size.x, y + 1);
    dc.SetPen(dark);
    dc.DrawLine(0, y + channel::SplitGrid::kBar - 2, size.x, y + channel::SplitGrid::kBar - 2);
  }
}

void CStaticSplitter::OnLeftDown(wxMouseEvent& event) {
  dragged_ = grid_.HitBar(event.GetX(), event.GetY());
  if (dragged_.index < 0) return;
  const channel::TabStrip::Rect before = dragged_.betweenColumns ? grid_.Pane(0, dragged_.index) : grid_.Pane(dragged_.index, 0);
  // The distance from the bar's edge to the mouse. With a pane ending at 200 and a press at 203 it
  // is 3, so moving to 253 puts the edge at 250 and the bar does not jump to the pointer.
  grip_ = dragged_.betweenColumns ? event.GetX() - (before.x + before.width) : event.GetY() - (before.y + before.height);
  // Keeps motion and the button's release coming here when the pointer leaves the bar or the
  // window.
  CaptureMouse();
}

void CStaticSplitter::OnMotion(wxMouseEvent& event) {
  if (dragged_.index < 0) {
    const channel::SplitGrid::Bar over = grid_.HitBar(event.GetX(), event.GetY());
    SetCursor(over.index < 0 ? wxNullCursor : wxCursor(over.betweenColumns ? wxCURSOR_SIZEWE : wxCURSOR_SIZENS));
    return;
  }
  grid_.MoveBar(dragged_, (dragged_.betweenColumns ? event.GetX() : event.GetY()) - grip_);
  LayOutPanes();
  Refresh();
}

void CStaticSplitter::OnLeftUp(wxMouseEvent&) {
  if (dragged_.index < 0) return;
  // Cleared before the release, so the drag is already over if giving up the capture causes
  // further events.
  dragged_ = {};
  if (HasCapture()) ReleaseMouse();
}

// The capture is already gone, so only the drag's state is dropped; releasing the mouse here would
// be wrong. wxWidgets expects each window that captures the mouse to handle this event.
void CStaticSplitter::OnCaptureLost(wxMouseCaptureLostEvent&) { dragged_ = {}; }
