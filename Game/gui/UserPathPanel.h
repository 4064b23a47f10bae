#pragma once
// The command bar's side of user-path editing: the path mode of the view and the point panel.

// GameView::pathMode.
constexpr int kPathModeNone = 0, kPathModeDrawing = 2, kPathModeMovingPoint = 3;

// STUB: "Chat and voice-chat bars, user paths with their panel and file, ..." replaces these with
// the path panel. Leaves the path mode and deletes the path being drawn.
void DeleteEditedUserPath();
// STUB: the same issue's panel walks to the next (or previous) point of the edited path.
void StepPathPoint(bool backwards);

// STUB: the same issue's user paths file ("user_paths"); until it exists nothing is written.
struct UserPaths {
  // 0, or a negative code when the file cannot be written.
  static int Save(const char* path);
};
