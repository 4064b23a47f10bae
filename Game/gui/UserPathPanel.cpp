#include "gui/UserPathPanel.h"

#include "core/StubTrace.h"
#include "screens/GameView.h"

void DeleteEditedUserPath() {
  StubTrace("DeleteEditedUserPath");
  GameView& view = theGameView();
  view.pathMode = kPathModeNone;
  // The path being drawn is in no list yet: it and its points are the editor's alone.
  if (UserPath* path = view.editedPath) {
    for (UserPathPoint* p : path->points) delete p;
    delete path;
  }
  view.editedPath = nullptr;
}

void StepPathPoint(bool backwards) { StubTrace("StepPathPoint %d", backwards ? 1 : 0); }

int UserPaths::Save(const char* path) {
  StubTrace("UserPaths::Save %s", path ? path : "");
  return 0;
}
