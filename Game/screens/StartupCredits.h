#pragma once
// The start-up logos over the precaching screen, and the credits of game state 12: a text that
// scrolls up over the menu scene for the length of the credits music.
#include <cstdint>
#include <string>

// LoadStartupLogos, ShowPrecachingScreen and DrawCreditsScreen are declared in ScreenServices.h,
// StartCredits in MenuCallbacks.h.

// The credits file may not be larger than this; a larger one ends the credits at once.
constexpr int kCreditsMaxBytes = 1 << 20;
// Language index 0 "data\texts\credits.e", 1 "credits.g", any other "credits.<suffix>".
std::string CreditsFilePath(int languageIndex);

// Pixels per second that bring the text's last line off the top as the music ends; 48 without a
// music length.
float CreditsScrollSpeed(int textHeight, int screenHeight, float musicSeconds);

// The scroller: lines in font slot 0 at scale 1.
// Replaces the lines by those of the text (split at line feeds); the text's height in pixels.
int CreditsSetText(const char* text);
void CreditsSetSpeed(float pixelsPerSecond);
void CreditsStart();
void CreditsDraw();
bool CreditsFinished();
void CreditsFreeLines();
int CreditsLineCount();
float CreditsSpeed();

// The logo on the precaching screen: 0 the maker's, 1 the studio's, 2 the product's.
int StartupLogoIndex();

// Tests: the millisecond tick count of the logos and the scroller (null: the real clock), and an
// observer of every precaching frame's progress.
using StartupTickSource = uint32_t (*)();
void SetStartupTickSource(StartupTickSource source);
using PrecachingObserver = void (*)(float progress);
void SetPrecachingObserver(PrecachingObserver observer);
