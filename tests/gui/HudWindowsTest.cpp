// The weather forecast window and the compass radar: their clock, wind and kind lookups, the
// compass's fold tab and choice of objects, and a picture of each with a few pixels checked.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GuiPictureFixture.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "gui/GuiCompass.h"
#include "gui/GuiDialog.h"
#include "gui/GuiForecast.h"
#include "gui/GuiManager.h"
#include "objects/Entity.h"
#include "objects/EntityWorldFixture.h"
#include "render/CrRenderer.h"
#include "render/CrTransform.h"
#include "render/MapEnvironment.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/MainMenu.h"
#include "services/TextDatabase.h"

namespace {

// Tests the forecast window and the compass in two ways. Their static lookups are called directly
// with tables of inputs, and mouse presses are sent to a compass built for several screen sizes.
// The picture tests fill the global environment, game state and player lists, let Snapshot draw
// the windows, and then read single pixels back with At. All of that state outlives a test, so the
// fixtures save or reset it around each one.
constexpr float kPi = 3.14159265f;

TEST(GuiForecastLookups, ClockWindAndKindCells) {
  const struct {
    float seconds, day;
    int hours, minutes;
  } clocks[] = {
      {500.0f, 1000.0f, 12, 0},  {0.0f, 1000.0f, 0, 0},    {999.9f, 1000.0f, 23, 59},
      {-1.0f, 1000.0f, 23, 58},  // before midnight of the first day: still on the clock
      {-2500.0f, 1000.0f, 12, 0}, {300.0f, 0.0f, 0, 0},    // a day of no length stays at midnight
  };
  for (const auto& c : clocks) {
    // Preset to values no clock can give, so an output that was never written fails the check.
    int h = -1, m = -1;
    GuiForecast::TimeOfDay(c.seconds, c.day, &h, &m);
    EXPECT_EQ(h, c.hours) << c.seconds << " / " << c.day;
    EXPECT_EQ(m, c.minutes) << c.seconds << " / " << c.day;
  }

  const struct {
    float direction;
    const char* key;
  } winds[] = {{0.0f, "wd_east"},           {2.0f * kPi - 1e-4f, "wd_east"}, {kPi / 2.0f, "wd_north"},
               {kPi, "wd_west"},            {1.5f * kPi, "wd_south"},       {kPi / 4.0f, "wd_north_east"},
               {1.75f * kPi, "wd_south_east"}};
  for (const auto& w : winds) EXPECT_STREQ(GuiForecast::WindDirectionKey(w.direction), w.key) << w.direction;
  // A save's or a peer's values out of every range still give a clock and a wind (under SAN=1: and
  // no float-to-int overflow).
  for (float v : {1e30f, -1e30f, NAN, INFINITY}) {
    int h = -1, m = -1;
    GuiForecast::TimeOfDay(v, 1.0f, &h, &m);
    // Only the range is checked: numbers this large, or not numbers at all, have no meaningful
    // time of day.
    EXPECT_TRUE(h >= 0 && h < 24 && m >= 0 && m < 60) << v << ": " << h << ":" << m;
    EXPECT_NE(GuiForecast::WindDirectionKey(v), nullptr) << v;
  }
  // The wind for not-a-number is pinned down exactly, unlike the other odd values above.
  EXPECT_STREQ(GuiForecast::WindDirectionKey(NAN), "wd_east");

  // The sheet is two cells by two, each half the texture wide and high. Kinds 0 and 1 lie in the
  // half that starts at v = 0.5, kinds 2 and 3 in the one that starts at 0.
  const struct {
    int kind;
    float u0, v0;
  } cells[] = {{0, 0.0f, 0.5f}, {1, 0.5f, 0.5f}, {2, 0.0f, 0.0f}, {3, 0.5f, 0.0f}};
  for (const auto& c : cells) {
    float u0 = -1, u1 = -1, v0 = -1, v1 = -1;
    ASSERT_TRUE(GuiForecast::KindTexCoords(c.kind, &u0, &u1, &v0, &v1));
    EXPECT_EQ(u0, c.u0);
    EXPECT_EQ(v0, c.v0);
    EXPECT_EQ(u1 - u0, 0.5f);
    EXPECT_EQ(v1 - v0, 0.5f);
  }
  // 7 marks the output as untouched: a kind without a cell must return false and leave the
  // caller's value alone, which is checked after the loop.
  float u = 7, dummy = 7;
  for (int kind : {-1, 4, 5}) {
    EXPECT_FALSE(GuiForecast::KindTexCoords(kind, &u, &dummy, &dummy, &dummy)) << kind;
    EXPECT_EQ(GuiForecast::KindKey(kind), nullptr);
  }
  EXPECT_EQ(u, 7.0f);
}

// The heading runs from north (+z) towards east (+x) and normally comes from the forward axis. A
// vertical view has no horizontal part, so the up axis stands in for it, with its sign turned when
// looking up.
TEST(GuiCompassHeading, StraightDownFollowsTheUpAxis) {
  // Looking north; straight down with up pointing east, or straight up with up pointing west.
  EXPECT_FLOAT_EQ(GuiCompass::ViewHeading(0.0f, -0.5f, 1.0f, 0.0f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(GuiCompass::ViewHeading(0.0f, -1.0f, 0.0f, 1.0f, 0.0f), kPi / 2.0f);
  EXPECT_FLOAT_EQ(GuiCompass::ViewHeading(0.0f, 1.0f, 0.0f, -1.0f, 0.0f), kPi / 2.0f);
}

// Keeps the renderer's screen size, which the tests overwrite because the compass takes its place
// and size from it.
class CompassWorld : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    saved[0] = crR().screenWidth;
    saved[1] = crR().screenHeight;
  }
  void TearDown() override {
    crR().screenWidth = saved[0];
    crR().screenHeight = saved[1];
    EntityWorld::TearDown();
  }
  int saved[2] = {};
};

// The side is 128 pixels up to a width of 1279 and 256 from 1280. Press positions are relative to
// the compass and scale with it, hence the factor s.
TEST_F(CompassWorld, SizeDoublesFrom1280AndTheTabFolds) {
  const struct {
    int width, height, side;
  } screens[] = {{800, 600, 128}, {1279, 1024, 128}, {1280, 1024, 256}};
  for (const auto& sc : screens) {
    crR().screenWidth = sc.width;
    crR().screenHeight = sc.height;
    // Built anew on each pass, after the screen size is set, because the checks below expect its
    // rectangle to follow that size.
    GuiCompass compass;
    const int s = sc.side / 128;
    EXPECT_EQ(compass.rect.left, sc.width - sc.side) << sc.width;
    EXPECT_EQ(compass.rect.bottom, sc.side) << sc.width;
    EXPECT_EQ(compass.OnMouseButton(1, 1, 8 * s, 118 * s), 0);  // only the left press
    EXPECT_EQ(compass.OnMouseButton(0, 0, 8 * s, 118 * s), 0);
    // The tab's corners: just inside folds, on its edge opens the menu.
    CallTraceClear();
    EXPECT_EQ(compass.OnMouseButton(0, 1, 2 * s + 1, 124 * s - 1), 1);
    EXPECT_TRUE(compass.IsFolded());
    // Folding moves the compass and does not shrink it: 108 * s to the right and 112 * s up. What
    // stays on the screen is its lower left corner, 20 * s wide and 16 * s high.
    EXPECT_EQ(compass.rect.left, sc.width - 20 * s);
    EXPECT_EQ(compass.rect.top, -112 * s);
    EXPECT_EQ(compass.rect.bottom, 16 * s);
    // The visible corner of the folded compass outside the tab opens the in-game menu (over a
    // running mission only).
    EXPECT_EQ(compass.OnMouseButton(0, 1, 18 * s, 114 * s), 1);
    // The press was taken, but no mission is running, so the state stays as it was and no menu
    // opens.
    EXPECT_EQ(theGameState, GS_MainMenu);
    theGameState = GS_InGame;
    // The press below shows this dialog, so one must exist before the state is in-game and the
    // tab's surroundings are clicked.
    theMainMenu = new GuiDialog(GuiRect{0, 0, 10, 10});
    EXPECT_EQ(compass.OnMouseButton(0, 1, 16 * s, 118 * s), 1);
    EXPECT_EQ(theGameState, GS_MenuWeather);
    EXPECT_TRUE(theMainMenu->IsShown());
    // Opening the menu changed the window list, the menu's pointer and flag, the game state, the
    // pause and the clock speed. All are put back, since the next screen size starts with a press
    // that must find no mission running.
    theGuiManager().RemoveAllWindows();
    theMainMenu = nullptr;
    theMainMenuOpen = 0;
    theGameState = GS_MainMenu;
    theGameStateStruct().paused = 0;
    SetGameClockSpeed(1.0f);
    // Opening the menu must not have unfolded the compass; the press that follows, just inside the
    // tab's opposite corner, does that.
    EXPECT_TRUE(compass.IsFolded());
    EXPECT_EQ(compass.OnMouseButton(0, 1, 15 * s, 113 * s), 1);
    EXPECT_FALSE(compass.IsFolded());
    EXPECT_EQ(compass.rect.top, 0);
  }
}

// One sense is enough, seen, heard or radar, if its mask shares a bit with the viewer's mask 1.
// Deep radar hides what radar alone would show, a mask of 2 belongs to other viewers, and anything
// dead or carried by a transporter is left out.
TEST_F(CompassWorld, ShowsSeenUnitsAndObjectsButNoBuildings) {
  thePlayerTable().records[0].visibility_mask = 1;
  UnitTemplate* unit = Template(1, TEMPLATE_UNIT);
  UnitTemplate* object = Template(2, TEMPLATE_OBJECT);
  UnitTemplate* building = Template(50, TEMPLATE_BUILDING);
  const struct {
    UnitTemplate* t;
    uint32_t seen, heard, radar, deep;
    int carrier;
    bool alive, shown;
  } cases[] = {
      {unit, 1, 0, 0, 0, -1, true, true},      {object, 1, 0, 0, 0, -1, true, true},
      {building, 1, 0, 0, 0, -1, true, false}, {unit, 0, 1, 0, 0, -1, true, true},
      {unit, 0, 0, 1, 0, -1, true, true},      {unit, 0, 0, 1, 1, -1, true, false},
      {unit, 2, 2, 2, 0, -1, true, false},     {unit, 1, 0, 0, 0, 5, true, false},
      {unit, 1, 0, 0, 0, -1, false, false},
  };
  for (const auto& c : cases) {
    Entity* e = Make(1, c.t);
    e->props.alive = c.alive ? 1 : 0;
    e->props.seen_mask = c.seen;
    e->props.heard_mask = c.heard;
    e->props.radar_mask = c.radar;
    e->props.deep_radar_mask = c.deep;
    e->props.transp_id = c.carrier;
    EXPECT_EQ(GuiCompass::ShowsEntity(e), c.shown) << c.t->kind << " " << c.seen << c.heard << c.radar << c.deep << " "
                                                   << c.carrier;
  }
  // Colours are 0xRRGGBB. The compass picture below relies on the first and the last of these when
  // it looks for green and red marks.
  EXPECT_EQ(GuiCompass::PlayerColour(0), 0x00FF00u);
  EXPECT_EQ(GuiCompass::PlayerColour(2), 0x0000FFu);
  EXPECT_EQ(GuiCompass::PlayerColour(1), 0xFF0000u);
}

// ---- Pictures ----

struct HudWindowPicture : guitest::GuiPicture {
  HudWindowPicture() : GuiPicture("hud") {}
  // Starts from an empty game state with the demo skin and the language texts.
  void SetUp() override {
    GuiPicture::SetUp();
    oldSkin = theGuiManager().GetSkinDir();
    theGuiManager().SetSkinDir("data\\layout\\skins\\keswin");
    theGameStateStruct() = GameStateStruct();
    // Copied before the assertion below: if that fails, the test body is skipped but TearDown
    // still runs and writes this copy back.
    env = theMapEnvironment();
    ASSERT_GT(LoadLanguageTexts(0), 0);
  }
  void TearDown() override {
    theTextDatabase().Clear();
    theMapEnvironment() = env;
    theGameStateStruct() = GameStateStruct();
    PlayerTable& players = thePlayerTable();
    // The player lists hold bare pointers into entities, so their heads are cleared before the
    // entities are freed.
    for (int p = 0; p < players.count; ++p) players.records[p].first_entity = nullptr;
    // Freed here while their templates still exist. Left to the destructor, the templates would go
    // first, being declared last, and the entities point at them.
    entities.clear();
    theGuiManager().SetSkinDir(oldSkin.c_str());
    GuiPicture::TearDown();
  }
  std::string oldSkin;
  MapEnvironment env;
  std::vector<std::unique_ptr<Entity>> entities;
  std::vector<std::unique_ptr<UnitTemplate>> templates;
};

// The first key is the present weather and gets the large icon; each later key gets a row, 32
// pixels below the one before.
TEST_F(HudWindowPicture, ForecastRowsFollowTheKeys) {
  MapEnvironment& e = theMapEnvironment();
  e.day_length = 1000.0f;
  e.day_start = 0.25f;
  e.time_of_day = 500.0f;
  e.moon_brightness = 0.42f;
  GameStateStruct& gs = theGameStateStruct();
  gs.CreateKeyTable(4);
  const int kinds[3] = {WEATHER_SUNNY, WEATHER_RAINY, WEATHER_SNOWY};
  // Key i starts at 360 * i, giving 0, 360 and 720, with temperatures 21.5, 11.5 and 1.5.
  for (int i = 0; i < 3; ++i) {
    WeatherKey k;
    k.type = kinds[i];
    k.temperature = 21.5f - 10 * i;
    k.windStrength = 3.0f;
    k.windDirection = kPi / 2.0f;
    k.startTime = 360.0f * i;
    ASSERT_EQ(gs.AddWeatherKey(k), 0);
  }
  // The rows' entries are filled by hand from keys 1 and 2; slot 0 is left alone.
  for (int i = 1; i < 3; ++i) gs.forecasts[size_t(i)] = gs.keys[size_t(i)];

  auto* w = new GuiForecast;
  theGuiManager().AddWindow(w);
  const int left = w->rect.left, top = w->rect.top;
  EXPECT_EQ(left, (kW - 320) / 2);
  EXPECT_EQ(w->rect.bottom - top, 216);
  Snapshot("forecast_three_keys");
  const uint32_t tile = 0x203848;
  // Icons add onto the background tile: the sun yellow, the rain blue, the snow white.
  const auto rgb = [&](int x, int y) {
    // Split into channels because each check bounds them separately: an icon added onto the tile
    // keeps some of the tile's colour, so the sun's blue is merely low, not zero.
    const uint32_t c = At(x, y);
    return std::vector<int>{int(c >> 16), int((c >> 8) & 0xff), int(c & 0xff)};
  };
  const std::vector<int> sun = rgb(left + 44, top + 76), rain = rgb(left + 32, top + 120), snow = rgb(left + 32, top + 152);
  EXPECT_TRUE(sun[0] > 0xe0 && sun[1] > 0xe0 && sun[2] < 0xa0) << std::hex << At(left + 44, top + 76);
  EXPECT_TRUE(rain[0] < 0x80 && rain[2] > 0xe0) << std::hex << At(left + 32, top + 120);
  EXPECT_TRUE(snow[0] > 0xf0 && snow[1] > 0xf0 && snow[2] > 0xf0) << std::hex << At(left + 32, top + 152);
  // A third row would have its icon here, at 152 + 32; the bare tile shows there is none.
  EXPECT_TRUE(Near(At(left + 32, top + 184), tile, 12)) << "three keys give two rows";
  // The frame's corner is the corner quarter's outer colour.
  EXPECT_TRUE(Near(At(left + 4, top + 4), 0xd0a040, 24)) << std::hex << At(left + 4, top + 4);

  // One key of a kind the sheet has no cell for: no icon, no row.
  gs.CreateKeyTable(4);
  WeatherKey k;
  ASSERT_EQ(gs.AddWeatherKey(k), 0);
  // Changed in the table after adding, so AddWeatherKey itself is given an ordinary default key.
  gs.keys[0].type = 7;
  Snapshot("forecast_unknown_kind");
  EXPECT_TRUE(Near(At(left + 44, top + 76), tile, 12)) << std::hex << At(left + 44, top + 76);
  EXPECT_TRUE(Near(At(left + 32, top + 120), tile, 12)) << std::hex << At(left + 32, top + 120);
}

// Places a unit, a building and another player's object round a camera, then looks for their marks
// with the view north, turned half round and folded.
TEST_F(HudWindowPicture, CompassTurnsWithTheViewAndLeavesBuildingsOut) {
  PlayerTable& players = thePlayerTable();
  players.Create();
  for (int p = 0; p < players.count; ++p) players.records[p].Reset();
  players.local_player = 0;
  players.records[0].visibility_mask = 1;
  players.records[1].alliance = 1;
  // Makes one living, seen entity and puts it at the head of the player's list. The vectors own
  // the objects through pointers, so the addresses in the list stay valid when a vector grows.
  const auto make = [&](int player, int kind, float x, float z) {
    templates.push_back(std::make_unique<UnitTemplate>());
    templates.back()->kind = kind;
    entities.push_back(std::make_unique<Entity>());
    Entity* e = entities.back().get();
    e->tmpl = templates.back().get();
    e->props.alive = 1;
    e->props.seen_mask = 1;
    e->props.anim_position = Vec3{x, 0.0f, z};
    e->next = players.records[player].first_entity;
    players.records[player].first_entity = e;
  };
  // Far from the origin on purpose: marks turn up in the right place only if positions are taken
  // relative to the camera.
  const float cx = 5000.0f, cz = 7000.0f;
  make(0, TEMPLATE_UNIT, cx + 400.0f, cz + 300.0f);      // north-east of the camera
  make(0, TEMPLATE_BUILDING, cx - 400.0f, cz + 300.0f);  // north-west
  make(1, TEMPLATE_OBJECT, cx - 400.0f, cz - 300.0f);    // south-west

  // The view matrix of a camera at (cx, 100, cz) with the given axes.
  const auto camera = [&](Vec3 right, Vec3 up, Vec3 forward) {
    Matrix4 m;
    m.SetIdentity();
    const Vec3 axes[3] = {right, up, forward};
    const Vec3 pos{cx, 100.0f, cz};
    // Each axis fills one column, and the last row holds the camera position projected on that
    // axis, negated, so that the camera itself lands on the origin.
    for (int c = 0; c < 3; ++c) {
      m.m[c] = axes[c].x;
      m.m[4 + c] = axes[c].y;
      m.m[8 + c] = axes[c].z;
      m.m[12 + c] = -(pos.x * axes[c].x + pos.y * axes[c].y + pos.z * axes[c].z);
    }
    // The view matrix has to be selected before the load, and the camera updated after it, so that
    // the next Snapshot sees the new view.
    crMatrixMode(CR_MATRIX_VIEW);
    crLoadMatrix(&m);
    crUpdateCamera();
  };
  auto* compass = new GuiCompass;
  theGuiManager().AddWindow(compass);
  const GuiRect r = compass->rect;
  ASSERT_EQ(r.left, kW - 128);
  // A world offset (dx, dz) seen looking north: u = dx / 2048 + 0.5, v = dz / 2048 + 0.5.
  const auto at = [&](float dx, float dz) {
    // 2048 world units span 128 pixels, 16 to a pixel. For (400, 300), u is 0.695 and v 0.646,
    // which is 89 pixels from the left and 82 up from the bottom; screen y grows downwards, hence
    // the subtraction.
    return GuiPoint{r.left + int(128.0f * (dx / 2048.0f + 0.5f)), r.bottom - int(128.0f * (dz / 2048.0f + 0.5f))};
  };
  // Whether a pixel near p is mostly of one channel (16 red, 8 green): a 2 x 2 mark in a player colour.
  const auto markAt = [&](GuiPoint p, int shift) {
    // Searches 5 by 5 pixels, because rounding can put the small mark a pixel or so away from the
    // computed point.
    for (int y = p.y - 2; y <= p.y + 2; ++y)
      for (int x = p.x - 2; x <= p.x + 2; ++x) {
        const uint32_t c = At(x, y);
        bool only = ((c >> shift) & 0xff) > 120;
        // The other two channels must be dark, so that white, yellow or the grey-blue frame does
        // not pass for a mark.
        for (int other : {0, 8, 16})
          if (other != shift) only = only && ((c >> other) & 0xff) < 60;
        if (only) return true;
      }
    return false;
  };
  const auto greenAt = [&](GuiPoint p) { return markAt(p, 8); };
  const auto redAt = [&](GuiPoint p) { return markAt(p, 16); };

  camera(Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1});  // looking north
  Snapshot("compass_north");
  EXPECT_TRUE(greenAt(at(400, 300)));
  EXPECT_TRUE(redAt(at(-400, -300)));
  // The building is as alive and as seen as the unit and differs only in its kind, so a missing
  // mark here is due to that.
  EXPECT_FALSE(greenAt(at(-400, 300))) << "buildings are not on the compass";
  EXPECT_TRUE(Near(At(r.left + 20, r.top + 100), 0x000080, 8)) << "sea";
  EXPECT_TRUE(Near(At(r.left + 5, r.top + 4), 0x506070, 16)) << "frame";

  // Straight down with up pointing south: the view is turned half round, the unit lies lower left.
  camera(Vec3{-1, 0, 0}, Vec3{0, 0, -1}, Vec3{0, -1, 0});
  Snapshot("compass_down_south");
  // The forward axis has no horizontal part here, so the up axis gives the heading. A half turn
  // negates both offsets: the unit at (400, 300) appears at (-400, -300), and the object changes
  // corners the other way.
  EXPECT_TRUE(greenAt(at(-400, -300)));
  // The unit's old place must be empty of green, or the view has not turned.
  EXPECT_FALSE(greenAt(at(400, 300)));
  EXPECT_TRUE(redAt(at(400, 300)));

  // Folded, only the tab corner stays on the screen.
  compass->OnMouseButton(0, 1, 8, 118);
  Snapshot("compass_folded");
  // The spot that was just pressed: with the compass moved to kW - 20 and -112, its point (8, 118)
  // lies at (kW - 12, 6).
  EXPECT_TRUE(Near(At(kW - 12, 6), 0xe0a000, 16)) << std::hex << At(kW - 12, 6);
  // This was the middle of the open radar; now the cleared background shows through.
  EXPECT_TRUE(Near(At(kW - 64, 64), kClear, 4)) << "the radar is folded away";
}

}  // namespace
