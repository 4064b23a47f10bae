#pragma once
// The random player's hands: from a seed, a stream of random but plausible input to the game in
// the harness. It clicks and drags on the widgets the GUI's window list shows and on the map,
// presses keys of the game's key table, turns the wheel, takes and gives back the focus, and now
// and then walks a whole menu path. Part of the time it plays the campaign on as a player does:
// orders to its units for several turns, each ended with the end-turn button, saves and loads on
// the way, the mission's end, m2 after m1, and the campaign's end.
#include <cstdint>
#include <string>
#include <vector>

#include "MenuClicks.h"
#include "support/GameInputReplay.h"
#include "support/InputLog.h"

class Entity;

// The game's window in a run.
constexpr int kPlayWidth = 640, kPlayHeight = 480;
// The wall clock in milliseconds, which bounds a run.
int64_t WallMs();

// What the programs of a run did, for its summary.
struct PlayStats {
  int campaigns = 0;      // times the campaign was played on
  int turnsEnded = 0;     // turns the player ended
  int orders = 0;         // orders to own units
  int missionsEnded = 0;  // end panels seen (won or lost)
  int m2Reached = 0;      // times m2 followed m1
  int campaignEnds = 0;   // times the campaign ran to its end
  int loads = 0;       // games loaded from the load page
  int emptyLoads = 0;  // loads of an empty slot from the load page, which the game refuses
};

class GamePlayer {
 public:
  GamePlayer(testsupport::GameInputDriver& d, uint64_t seed) : d_(d), r_(seed) {}

  // Actions until the wall clock passes untilMs (and at least minActions of them, so that a start-up
  // slower than the whole run still leaves some play) or the program ends; with campaignFirst the
  // first of them plays the campaign on. False when the program ended.
  bool Run(int64_t untilMs, int minActions, bool campaignFirst);
  const PlayStats& stats() const { return stats_; }

 private:
  struct Point {
    int x, y;
  };
  struct Entry {  // a visible entry of a shown list box
    Point at;
    int index;
    int count;  // entries of its list
  };

  testsupport::GameHarness& game() { return d_.game(); }
  const testsupport::GameHarness& game() const { return d_.game(); }
  bool ended() const { return d_.game().ended(); }
  bool Pass(int n) { return d_.Pass(n); }
  bool Send(const char* verb, std::vector<int> args) { return d_.Send(verb, std::move(args)); }
  bool Move(int x, int y);
  bool Click(int x, int y, int button = 0);
  bool Tap(int code, int holdPasses = 1);
  bool Type(const char* text);
  bool Forbidden(int x, int y) const;
  bool WidgetPoint(Point* p);
  std::vector<Entry> ListEntries() const;
  Point AnyPoint();
  Point MapPoint();
  bool Drag(Point from, Point to, int button);
  bool Key();
  bool AltB();

  // Menu paths.
  bool FindText(const char* text, Point* p) const;
  // Clicks the button until what the click is for comes about, at most three times.
  bool ClickUntil(MenuClick click);
  // Presses the pause key in the paused mission until it runs, at most three times.
  bool Resume();
  bool ToMenu();
  bool CloseMessageBox();
  bool WaitForMission();
  bool StartM1();
  // Clicks an entry of the shown list; with slots, a used save slot most of the time. The entry's
  // index, or -1 when none was shown.
  int PickListEntry(bool slots, int prefer = -1);
  bool SaveIntoSlot();
  bool LoadSlot(int prefer = -1);
  bool ReturnToMenu();
  bool ExitAndEnd();

  // The campaign played on.
  bool PlayCampaign();
  bool MissionBehind() const;
  bool BackToMission();
  bool WaitForOwnTurn();
  bool PlayTurn();
  bool Order();
  bool EndTurn();
  bool SaveAndLoadBack();
  bool EndMission();
  bool FinishMission();
  // The own units and the enemies drawn last frame.
  void Anchors(std::vector<Point>* own, std::vector<Point>* enemies) const;
  bool TimeUp() const;

  // One random action; menuPaths: whole menu paths are among them.
  bool Act(bool menuPaths);

  testsupport::GameInputDriver& d_;
  testsupport::InputRandom r_;
  PlayStats stats_;
  int lastX_ = 320, lastY_ = 240;
  int64_t untilMs_ = 0;
  int lastSaved_ = -1;  // the slot list's entry of the last save, -1 none
  bool exitClick_ = false;  // the exit path's click on Exit
};
