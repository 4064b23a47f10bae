#pragma once
// The cutscene player: one video at a time, copied into the renderer's primary surface centred at
// its own size, or stretched over the screen through a 640 x 480 off-screen surface.

// Start-up, after the sound set-up: the video's sound goes through the game's mixer when game sound
// runs, else through an audio device of its own.
void InitVideoSound();
// 1 stretches a video over the screen, 0 shows it centred at its own size.
void SetVideoSize(int option);
// true when the video opened. A path the file library has is read through it; any other (the
// "CDPath" form) is the host path it names. A file that cannot be opened is logged.
bool OpenVideo(const char* path);
// Per frame: true while the video runs, false once it has ended (it is closed then).
bool UpdateVideo();
// Decodes and shows the current frame; false after the last one (the video is closed then).
bool DrawVideoFrame();
void CloseVideo();
// The main window closes: the video goes before the engine shuts down.
void OnCloseVideo();
