#pragma once
// A page of the tab window split into a fixed grid of panes, one view of a given class in each,
// with bars between them that the mouse drags.
#include <vector>

#include <wx/window.h>

#include "channel/TabRules.h"

class CHWGChanDoc;
class CLobbyPage;

class CStaticSplitter : public wxWindow {
 public:
  // The panes' child ids, by row and column.
  static constexpr int kFirstPaneId = 0xE900;
  static int PaneId(int row, int column) { return kFirstPaneId + row * 16 + column; }

  CStaticSplitter(wxWindow* parent, wxWindowID id, int rows, int columns);
  // One pane of the class (derived from CLobbyPage) for the document in every cell; false when the
  // class makes no page.
  bool CreatePanes(const wxClassInfo* paneClass, CHWGChanDoc* doc);
  int GetRows() const { return grid_.Rows(); }
  int GetColumns() const { return grid_.Columns(); }
  CLobbyPage* GetPane(int row, int column) const;
  // Every pane, row by row.
  const std::vector<CLobbyPage*>& GetPanes() const { return panes_; }

 private:
  void LayOutPanes();
  void OnSize(wxSizeEvent&);
  void OnPaint(wxPaintEvent&);
  void OnLeftDown(wxMouseEvent&);
  void OnMotion(wxMouseEvent&);
  void OnLeftUp(wxMouseEvent&);
  void OnCaptureLost(wxMouseCaptureLostEvent&);

  channel::SplitGrid grid_;
  std::vector<CLobbyPage*> panes_;
  channel::SplitGrid::Bar dragged_;
  int grip_ = 0;  // where in the bar the drag took it
};
