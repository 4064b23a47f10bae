// Builder drones: their eased flights, the hand-out by the headquarters, the building's chain of
// drones, going home when the work is gone, and what a save keeps.
#include "units/UnitCreator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "buildings/BHQEconomyMode.h"
#include "core/EngineServices.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/EntityWorldFixture.h"
#include "services/DefFileParser.h"
#include "services/LogCapture.h"
#include "support/CreatorPad.h"
#include "units/UnitProjection.h"

namespace {

TEST(CreatorPathTest, EasesThroughEachPointAndArrivesOnlyOnceEverySegmentHasPassed) {
  CreatorPath path;
  path.AddPoint({0, 0, 0});
  path.AddPoint({10, 0, 0});
  path.AddPoint({10, 20, 0});
  // The first segment is 10 long at speed 5, so 2 s plus the 1 s delay; the second is 20 long, so
  // 4 s. The delay is part of the first duration, which makes the whole flight 7 s.
  path.ComputeTimes(5.0f, 1.0f);  // 2 s + the delay, then 4 s
  ASSERT_EQ(path.count, 3u);
  EXPECT_FLOAT_EQ(path.durations[0], 3.0f);
  EXPECT_FLOAT_EQ(path.durations[1], 4.0f);
  // Each segment eases by itself with s * s * (3 - 2 * s). At 5.0 s the drone is 2 s into the 4 s
  // climb, so s is 0.5 and the height 10. At exactly 7.0 s the flight is over, and later times
  // stay on the last point.
  struct Case {
    float t, x, height;
    bool flying;
  } cases[] = {
      {0.0f, 0, 0, true},         {0.75f, 1.5625f, 0, true},  // a quarter in: 0.25^2 (3 - 0.5)
      {1.5f, 5, 0, true},         {3.0f, 10, 0, true},        // at the corner it starts again
      {5.0f, 10, 10, true},       {6.999f, 10, 20, true},     // almost there
      {7.0f, 10, 20, false},      {9.0f, 10, 20, false},
  };
  for (const Case& c : cases) {
    Vec3 p, v;
    EXPECT_EQ(path.Evaluate(c.t, &p, &v), c.flying) << c.t;
    EXPECT_NEAR(p.x, c.x, 1e-3f) << c.t;
    EXPECT_NEAR(p.y, c.height, 1e-2f) << c.t;
  }
  // Eight points at most.
  for (int i = 0; i < 10; ++i) path.AddPoint({float(i), 0, 0});
  // Three points were there and ten more are offered; everything past the eighth is dropped.
  EXPECT_EQ(path.count, 8u);
}

class CreatorTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    // The land grid is made before anything is placed on it.
    grid = LandGrid();
    hqTemplate = Template(62, 0);
    hqTemplate->name = "creator_hq";
    siteTemplate = Template(50, 0);
    siteTemplate->name = "site";
    siteTemplate->projection = std::make_unique<UnitProjection>();
    // The height of the building's outline goes into the hover height: drones stay above these 30
    // units.
    siteTemplate->projection->height = 30;
    droneTemplate = Template(10, 1);
    hq = Make<BHQEconomyMode>(0, hqTemplate);
    hq->SetPosition(0, 0, 0, true, false);
    site = Make<BuildingBase>(0, siteTemplate);
    site->SetPosition(300, 200, 0, true, false);
    site->state = AwaitingCreator;  // a placed site
    // The clock starts at 100, so a time counted from zero instead of from the start of a flight
    // would give wrong positions.
    SetTime(100.0f);
  }
  void TearDown() override {
    // The grid goes before the base class takes the world down.
    grid.reset();
    EntityWorld::TearDown();
  }
  void SetTime(float t) {
    // The test's own time and the frame clock are kept equal, because Update gets the time as an
    // argument while other code may read the clock.
    now = t;
    theFrameClock().gameTime = t;
  }
  // A registered drone resting on the pad.
  UnitCreator* Drone() { return testsupport::RestOnPad(Make<UnitCreator>(0, droneTemplate), hq); }
  // Frames of 0.1 s until the drone lands or the time runs out.
  void FlyUntilLanded(UnitCreator* d, float limit) {
    // The limit counts from the time of the call, and the clock keeps its new value afterwards. A
    // second drone flown after the first therefore starts from a later time, and one that is
    // already down costs no frames.
    for (float end = now + limit; d->IsFlying() && now < end;) {
      SetTime(now + 0.1f);
      d->Update(now);
    }
  }
  UnitCreator* Loaded(const std::string& lines) {
    UnitCreator* d = Make<UnitCreator>(0, droneTemplate);
    LoadSavedLines(d, lines);
    return d;
  }
  int Id(const Entity* e) const { return static_cast<int>(e->props.id); }
  UnitCreator* FindById(int id) const {
    // An id that leads nowhere, or to something that is no drone, gives null.
    return dynamic_cast<UnitCreator*>(theGameServer().FindEntityById(static_cast<uint32_t>(id)));
  }

  std::unique_ptr<Grid> grid;
  UnitTemplate *hqTemplate = nullptr, *siteTemplate = nullptr, *droneTemplate = nullptr;
  BHQEconomyMode* hq = nullptr;
  BuildingBase* site = nullptr;
  float now = 0.0f;
};

TEST_F(CreatorTest, TheHeadquartersSendsDronesSixSecondsApartAndEachHoversFiveAboveTheOneBefore) {
  LogCapture log;
  UnitCreator* a = Drone();
  UnitCreator* b = Drone();
  EXPECT_EQ(a->previous_creator, -1);  // never linked yet
  EXPECT_EQ(a->GetSlotIndex(), 0);
  EXPECT_EQ(b->GetSlotIndex(), 1);
  // The request is only queued here; the drones are chosen and sent by the headquarters' next
  // Update.
  EXPECT_EQ(hq->AskForCreator(Id(site), 2), 0);
  EXPECT_EQ(log.Count("---- AskForCreator: site ("), 1);
  hq->Update(now);
  EXPECT_TRUE(hq->requests.empty());
  EXPECT_EQ(hq->working_creators.size(), 2u);
  EXPECT_EQ(hq->CountCreatorsFor(site), 2);
  EXPECT_EQ(hq->gate_state, BHQEconomyMode::kGateOpening);
  EXPECT_EQ(site->moving_creators, 2);
  EXPECT_EQ(log.Count("---- Add moving creator: site ("), 2);
  // One leaves at once, the other six seconds later; the newer is linked to the older.
  UnitCreator* first = a->path.durations[0] < b->path.durations[0] ? a : b;
  // Which drone goes first is up to the headquarters, so the test sorts them by their first
  // duration, which contains the delay before leaving.
  UnitCreator* second = first == a ? b : a;
  EXPECT_EQ(second->previous_creator, Id(first));
  // Both fly the same first segment, so the difference between the durations is just the six
  // seconds of delay.
  EXPECT_FLOAT_EQ(first->path.durations[0] + 6.0f, second->path.durations[0]);
  const Vec3& top1 = first->path.points[first->path.count - 1];
  const Vec3& top2 = second->path.points[second->path.count - 1];
  EXPECT_NEAR(top2.y - top1.y, 5.0f, 1e-4f);
  const float ground = theEngineServices().GetSurfaceHeight(300, 200);
  // For the first drone this is ground + 30 + 5 + 5, so 40 above the ground; the second hovers at
  // 45.
  EXPECT_NEAR(top1.y, ground + 30 + 5 * 1 + 5, 1e-4f);  // the drone counts itself once it is sent
  EXPECT_FLOAT_EQ(top1.x, 300);
  EXPECT_FLOAT_EQ(top1.z, 200);

  // Both arrive, work with their beams and are spaced for leaving, the newest first.
  FlyUntilLanded(first, 60);
  // Only the first drone was updated until now. The second catches up, as its position depends on
  // the time and not on the number of frames.
  FlyUntilLanded(second, 60);
  EXPECT_EQ(site->working_creators, 2);
  EXPECT_EQ(site->moving_creators, 0);
  EXPECT_EQ(first->working, 1);
  EXPECT_EQ(first->GetWorkBuilding(), Id(site));
  // The offsets count from the newest drone back: 0 for the second, 5 for the first. The last to
  // arrive can so leave first.
  EXPECT_FLOAT_EQ(second->working_offset, 0.0f);
  EXPECT_FLOAT_EQ(first->working_offset, 5.0f);
  EXPECT_EQ(log.Count("---- Add working creator: site ("), 2);
}

TEST_F(CreatorTest, ANewDroneSetsOutFromWhereItWasMadeFarFromTheWorldsCorner) {
  // A base far out, as on the network maps' outer isles.
  hq->SetPosition(6000, 4000, 0, true, false);
  site->SetPosition(6100, 4100, 0, true, false);
  UnitCreator* d = Make<UnitCreator>(0, droneTemplate);
  const Vec3 spawn = hq->GetCreatorSpawnPoint();
  // The spawn point has its height in y, while SetPosition takes x, the map's y and then the
  // height, hence the order x, z, y. The cast drops the fractions, so the checks below drop them
  // too.
  d->SetPosition(int(spawn.x), int(spawn.z), int(spawn.y), true, false);
  d->props.speed = 40.0f;
  // Setting up the model also signs the drone on with the headquarters, so it appears in the free
  // list and can be handed out.
  d->InitModel();
  EXPECT_EQ(hq->free_creators.size(), 1u);
  EXPECT_FLOAT_EQ(d->props.anim_position.x, float(int(spawn.x)));
  EXPECT_FLOAT_EQ(d->props.anim_position.z, float(int(spawn.z)));
  ASSERT_EQ(hq->AskForCreator(Id(site), 1), 0);
  hq->Update(now);
  ASSERT_TRUE(d->IsFlying());
  // The path must begin at the base. A start at the origin would be over 7000 units away, about
  // three minutes at 40 a second.
  EXPECT_NEAR(d->path.points[0].x, 6000.0f, 1.0f);
  EXPECT_NEAR(d->path.points[0].z, 4000.0f, 1.0f);
  // 141 units away at 40 a second: there within a few seconds, not the minutes from the corner.
  FlyUntilLanded(d, 30);
  EXPECT_EQ(d->GetWorkBuilding(), Id(site));
}

TEST_F(CreatorTest, ArrivalComesOnTheFrameAfterTheLastSegmentAndAResentTargetKeepsTheFlight) {
  UnitCreator* d = Drone();
  d->FlyTo(Id(site));
  ASSERT_TRUE(d->IsFlying());
  // The path is copied, since the later checks need the original after the drone has landed.
  const CreatorPath before = d->path;
  const float start = d->flight_start;
  float total = 0;
  // There is one segment less than there are points, so the last duration slot is left out of the
  // sum.
  for (uint32_t i = 0; i + 1 < d->path.count; ++i) total += d->path.durations[i];
  SetTime(now + 1.0f);
  // The same target is sent again one second into the flight. The start time and the point count
  // must not change, or the drone would begin its flight anew.
  d->FlyTo(Id(site));
  EXPECT_EQ(d->flight_start, start);
  EXPECT_EQ(d->path.count, before.count);
  EXPECT_EQ(site->moving_creators, 1);  // not counted twice

  // The time is passed in directly to hit the end from both sides: 0.01 s before it the drone is
  // still flying and has no work building; at the exact sum it has landed and works.
  d->Update(start + total - 0.01f);
  EXPECT_TRUE(d->IsFlying());
  EXPECT_EQ(d->GetWorkBuilding(), -1);
  d->Update(start + total);
  EXPECT_FALSE(d->IsFlying());
  EXPECT_EQ(d->GetWorkBuilding(), Id(site));
  EXPECT_EQ(d->working, 1);
  const Vec3& last = before.points[before.count - 1];
  EXPECT_FLOAT_EQ(d->props.anim_position.y, last.y);
}

TEST_F(CreatorTest, AFinishedOrVanishedBuildingSendsTheDroneHome) {
  struct Case {
    const char* what;
    bool atWork;
    bool vanish;
  } cases[] = {{"finished while working", true, false},
               {"gone while working", true, true},
               {"finished on the way", false, false},
               {"gone on the way", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own log, so the messages of earlier cases are not counted.
    LogCapture log;
    // The site is shared by the cases, so it is made unfinished and alive again before each one.
    site->state = 0;
    site->props.is_dead = 0.0f;
    UnitCreator* d = Drone();
    // Drones of earlier cases are still listed. The lists are set as if the headquarters had just
    // this one drone and had already sent it out.
    hq->free_creators.clear();
    hq->working_creators = {Id(d)};
    d->FlyTo(Id(site));
    if (c.atWork) FlyUntilLanded(d, 60);
    // Makes sure the case starts in the situation it names: landed at the site, or still on the
    // way.
    ASSERT_EQ(d->IsFlying(), !c.atWork);
    if (c.vanish)
      site->props.is_dead = 1.0f;
    else
      site->state = 4;
    // One frame is enough for the drone to notice the change and turn round.
    SetTime(now + 0.1f);
    d->Update(now);
    EXPECT_TRUE(d->IsFlying());
    EXPECT_EQ(d->GetFlightTarget(), Id(hq));
    EXPECT_EQ(d->working, 0);
    // The drone counts as free as soon as it turns for home, not only when it lands, so it can be
    // handed out again on the way.
    EXPECT_EQ(hq->free_creators, std::vector<int>{Id(d)});
    EXPECT_TRUE(hq->working_creators.empty());
    // A finished building is still there to take the drone off its count, which logs one line. A
    // building that is gone gets no such call.
    EXPECT_EQ(log.Count("---- Remove working creator: site ("), c.vanish ? 0 : 1);
    // Home: the last point is the pad.
    const Vec3 pad = hq->GetCreatorPadPoint();
    const Vec3& last = d->path.points[d->path.count - 1];
    EXPECT_FLOAT_EQ(last.x, pad.x);
    EXPECT_FLOAT_EQ(last.z, pad.z);
    FlyUntilLanded(d, 60);
    // After landing at home the headquarters itself is entered as the work building.
    EXPECT_EQ(d->GetWorkBuilding(), Id(hq));
  }
}

TEST_F(CreatorTest, ADroneFlyingHomeOpensTheGateWithin45) {
  UnitCreator* d = Drone();
  const Vec3 far = {500, 80, 0};
  d->SetRenderPosition(&far);
  // Both ids are cleared, because a flight to the place already set as target would be ignored and
  // the drone would never set out.
  d->work_building = d->flight_target = -1;
  d->FlyTo(Id(hq));
  ASSERT_EQ(d->GetFlightTarget(), Id(hq));
  for (float distance : {46.0f, 44.0f}) {
    // The gate is closed again for each distance, so the result at 44 does not depend on the round
    // before.
    hq->gate_state = BHQEconomyMode::kGateClosed;
    const Vec3 at = {hq->props.anim_position.x + distance, hq->props.anim_position.y, hq->props.anim_position.z};
    // The drone is placed by hand 46 and then 44 away. The clock has not moved since the start, so
    // its path would put it about 500 away; the gate check has to use the position set here.
    d->SetRenderPosition(&at);
    d->Update(now);
    EXPECT_EQ(hq->gate_state, distance < 45 ? BHQEconomyMode::kGateOpening : BHQEconomyMode::kGateClosed) << distance;
  }
}

TEST_F(CreatorTest, ASavedFlightResumesAtTheSamePointWithItsClocksRebased) {
  UnitCreator* d = Drone();
  d->FlyTo(Id(site));
  SetTime(now + 1.5f);
  d->Update(now);
  std::string saved;
  // The state is saved 1.5 s into the flight, at time 101.5.
  d->Save(&saved);
  EXPECT_NE(saved.find("\tcreator_data "), std::string::npos);
  SetTime(now + 0.5f);
  d->Update(now);
  // Where the original is half a second after the save is what the loaded drone must reach as
  // well.
  const Vec3 expected = d->props.anim_position;

  // The game is loaded 1000 s later.
  UnitCreator* back = Loaded(saved);
  // The loaded drone already has its slot, so it must not sign on a second time.
  EXPECT_EQ(back->needs_registration, 0);
  EXPECT_EQ(back->path.count, d->path.count);
  EXPECT_EQ(back->GetFlightTarget(), Id(site));
  EXPECT_EQ(back->previous_creator, -1);
  EXPECT_EQ(back->GetSlotIndex(), d->GetSlotIndex());
  // The original stands at 102, so the load is at 1101.5, exactly 1000 s after the save. Half a
  // second later, at 1102, both have flown for the same time and must be at the same point.
  const float later = now + 1000.0f - 0.5f;
  back->RebaseTimers(later);
  back->Update(later + 0.5f);
  EXPECT_NEAR(back->props.anim_position.x, expected.x, 1e-2f);
  EXPECT_NEAR(back->props.anim_position.y, expected.y, 1e-2f);
  EXPECT_NEAR(back->props.anim_position.z, expected.z, 1e-2f);

  // A damaged save with ten path points keeps eight.
  std::string lines = "\tcreator_data 1 2 3 4 0x5 0x6 0x7 0x8 9;\n";
  // Each point's x is its own number, so points[7].x being 7 shows that the first eight were kept
  // and the last two dropped, not written over earlier ones.
  for (int i = 0; i < 10; ++i) lines += "\tcreator_path " + std::to_string(i) + " 0 0 1;\n";
  UnitCreator* damaged = Loaded(lines);
  EXPECT_EQ(damaged->path.count, 8u);
  EXPECT_FLOAT_EQ(damaged->path.points[7].x, 7.0f);
  // The numbers in the line equal their places, so 6 and 7 show that the sixth field is the work
  // building and the seventh the previous drone.
  EXPECT_EQ(damaged->GetWorkBuilding(), 6);
  EXPECT_EQ(damaged->previous_creator, 7);
}

TEST_F(CreatorTest, RequestsAndRegistrationsBeyondTheLimitsAreRefused) {
  Entity* scenery = Make<Entity>(0, Template(90, 2));
  // Three requests are refused at once: one for no drones, one for an object that is not a
  // building, and one with an id that no object has.
  EXPECT_EQ(hq->AskForCreator(Id(site), 0), -1);
  EXPECT_EQ(hq->AskForCreator(Id(scenery), 1), -1);
  EXPECT_EQ(hq->AskForCreator(0x0000FFFF, 1), -1);
  // No Update runs in between, so nothing is handed out and the queue fills to its limit; the next
  // request has to fail.
  for (size_t i = 0; i < BHQEconomyMode::kMaxRequests; ++i) hq->AskForCreator(Id(site), 1);
  EXPECT_EQ(hq->AskForCreator(Id(site), 1), -1);
  // The count is set to the limit directly instead of making that many drones.
  hq->registered = BHQEconomyMode::kMaxCreators;
  UnitCreator* extra = Drone();
  // A drone too many gets no slot and is marked for destruction, so it does not remain as a unit
  // nobody can send.
  EXPECT_TRUE(extra->props.BeingDestroyed());
  EXPECT_EQ(extra->GetSlotIndex(), -1);
}

TEST_F(CreatorTest, EachReleaseSendsTheNewestDroneHome) {
  UnitCreator* a = Drone();
  UnitCreator* b = Drone();
  hq->AskForCreator(Id(site), 2);
  hq->Update(now);
  FlyUntilLanded(a, 60);
  FlyUntilLanded(b, 60);
  ASSERT_EQ(site->working_creators, 2);
  // The site knows the newest drone by id; from there each drone names the one before it, and
  // releasing walks back along this chain.
  UnitCreator* newest = FindById(site->last_creator);
  UnitCreator* oldest = newest == a ? b : a;
  site->ReleaseCreators(1);
  EXPECT_EQ(site->working_creators, 1);
  // The end of the chain moves back to the older drone, which goes on working undisturbed.
  EXPECT_EQ(site->last_creator, Id(oldest));
  EXPECT_EQ(newest->GetFlightTarget(), Id(hq));
  EXPECT_EQ(newest->working, 0);
  EXPECT_EQ(oldest->working, 1);
  EXPECT_FLOAT_EQ(oldest->working_offset, 0.0f);  // spaced again from the newest left
  site->ReleaseCreators(1);
  EXPECT_EQ(site->working_creators, 0);
  // With the last drone gone both ends of the chain are -1, so the next arrival starts a new one.
  EXPECT_EQ(site->last_creator, -1);
  EXPECT_EQ(site->first_creator, -1);
  EXPECT_EQ(oldest->GetFlightTarget(), Id(hq));
  // Both are back in the free list while still in the air, ready for the next request.
  EXPECT_EQ(hq->free_creators.size(), 2u);
}

}  // namespace
