// Two small forces of the demo templates fight on the demo isle for a few turns. Each unit picks the
// best of the targets it can attack and fires through the game server's attack order; the frame
// driver's pieces (the bullet list, the units' updates, the entity pass) run until the shots have
// landed. Every bullet that lands (its record in hex, its hits and damages) and every kill goes to
// build/test-output/combat/skirmish.log, pictures of some impacts to impact_*.png. The same seed
// gives the same log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "core/EngineServices.h"
#include "core/EntityUpdate.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/TurnChange.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "objects/EntityAttack.h"
#include "objects/ObjectClasses.h"
#include "objects/WeaponEffectTable.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "scenario/WeaponDefinitions.h"
#include "services/GameRandom.h"
#include "support/DemoDevice.h"
#include "support/EntityLists.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitBase.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;

constexpr float kStart = 3000.0f;
constexpr float kStep = 0.05f;  // one frame
constexpr int kMaxTurns = 6;
constexpr int kMaxPictures = 5;
// The hit effects and the explosions of the dead have grown by then.
constexpr int kPictureDelay = 4;
constexpr unsigned kSeed = 2025;

// The demo units until the movement classes come: an update steps the attack sequence only.
template <int kShotTimeThousandths>
class SkirmishUnit : public UnitBase {
 public:
  SkirmishUnit() { shot_time_per_unit = float(kShotTimeThousandths) / 1000.0f; }
  int Update(float now) override {
    AttackFrame frame;
    AttackSequenceStep(now, &frame);
    return UnitBase::Update(now);
  }
};

// Shells fly slower than rifle bullets.
const struct {
  const char* name;
  ObjectConstructor make;
} kClasses[] = {
    {"UnitNashorn", []() -> Entity* { return new SkirmishUnit<10>; }},
    {"UnitBuggy", []() -> Entity* { return new SkirmishUnit<8>; }},
    {"UnitLightInfantry", []() -> Entity* { return new SkirmishUnit<4>; }},
    {"UnitHeavyInfantry", []() -> Entity* { return new SkirmishUnit<4>; }},
};

// Player 0 comes from the south facing north, player 1 from the north facing south; the
// infantry stands in front, within rifle range of the other side's.
const struct {
  const char* name;
  int player, dx, dy;
} kForces[] = {
    {"demo_tank", 0, -30, -78}, {"buggy", 0, 33, -66},       {"lightinfantry", 0, -15, -27},
    {"lightinfantry", 0, 15, -27}, {"buggy", 1, -33, 63},    {"buggy", 1, 30, 72},
    {"heavyinfantry", 1, -15, 24}, {"lightinfantry", 1, 18, 24},
};

using testsupport::Format;

std::string NameOf(uint32_t id) {
  const Entity* e = id ? theGameServer().FindEntityById(id) : nullptr;
  return Format("%s %08x", e && e->tmpl ? e->tmpl->name.c_str() : "-", id);
}

bool Alive(const Entity* e) { return e && e->props.health > 0 && !e->props.BeingDestroyed(); }

class Skirmish : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses([] {
          for (const auto& c : kClasses) RegisterObjectClass(c.name, c.make);
        }))
      return;
    cx = IsleX(96);
    cy = IsleY(40);
  }
  void TearDown() override {
    theBulletList().Clear();
    for (const auto& c : kClasses) RegisterObjectClass(c.name, nullptr);
    IsleScene::TearDown();
    theWeaponEffectTable().Clear();
    theEngineServices().FreeSoundRegistry();
    theGameStateStruct() = GameStateStruct();
  }

  // The whole fight from a fresh start with the seed; the log it wrote.
  std::string Run(bool writePictures) {
    testsupport::DeleteAllEntities();
    theBulletList().Clear();
    BulletList::serial_counter = 0;
    PlayerTable& players = thePlayerTable();
    for (int p = 0; p < players.count; ++p) players.records[p].next_entity_id = 1;
    theDamageVoiceMemory() = DamageVoiceMemory();
    korv::srand(kSeed);
    now = kStart;
    theFrameClock().gameTime = now;
    log.clear();
    pictures = 0;
    pictureIn = -1;
    kills = 0;
    writing = writePictures;

    for (const auto& f : kForces) {
      Entity* e = CreateUnit(f.name, f.player, kNoEntityId);
      EXPECT_NE(e, nullptr) << f.name;
      if (!e) return log;
      const int x = cx + f.dx, y = cy + f.dy;
      e->SetPosition(x, y, int(grid->ground_height_at(float(x), float(y))), true, false);
      e->SetDirection(f.player == 0 ? 2 : 6, true);
      InitUnit(e);
      log += Format("unit %s of player %d at %d %d\n", NameOf(e->props.id).c_str(), f.player, e->props.x - cx,
                    e->props.y - cy);
    }
    for (int turn = 1; turn <= kMaxTurns && Standing(0) && Standing(1); ++turn)
      for (int side = 0; side < 2 && Standing(0) && Standing(1); ++side) {
        log += Format("== turn %d, player %d\n", turn, side);
        Turn(side);
      }
    log += Format("== end: player 0 has %d units, player 1 has %d\n", Standing(0), Standing(1));
    return log;
  }

  // Living units of the player.
  static int Standing(int player) {
    int n = 0;
    for (const Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
      if (e->IsUnit() && Alive(e)) ++n;
    return n;
  }

  // The turn passes to the player's alliance; its units attack one after another, each waiting
  // for the last shot to land, until none can pay another attack or finds a target.
  void Turn(int side) {
    PlayerRecord& rec = thePlayerTable().records[side];
    for (Entity* e = rec.first_entity; e; e = e->next)
      if (e->IsUnit()) {
        e->props.ap = e->props.ap_per_turn;
        static_cast<UnitBase*>(e)->ComputeMoveRange();
      }
    StartAllianceTurn(side, 0, true);
    for (bool attacked = true; attacked;) {
      attacked = false;
      std::vector<uint32_t> ids;
      for (const Entity* e = rec.first_entity; e; e = e->next)
        if (e->IsUnit() && Alive(e)) ids.push_back(e->props.id);
      for (uint32_t id : ids) {
        auto* unit = static_cast<UnitBase*>(theGameServer().FindEntityById(id));
        if (!Alive(unit) || unit->props.ap < unit->props.ap_per_attack ||
            unit->props.energy < unit->props.energy_per_attack)
          continue;
        unit->ScanAttackTargetsHere();
        Entity* target = unit->GetBestTarget();
        if (!target) continue;
        log += Format("attack %s -> %s\n", NameOf(id).c_str(), NameOf(target->props.id).c_str());
        theGameServer().OrderAttack(unit, target, nullptr);
        attacked = true;
        // Until the sequence has ended and every bullet (the explosions of the dead too) has landed.
        for (int frames = 0; frames < 400; ++frames) {
          Frame();
          unit = static_cast<UnitBase*>(theGameServer().FindEntityById(id));
          if ((!unit || !unit->props.the_attack.bullet_ptr) && !theBulletList().Head() && pictureIn < 0) break;
        }
      }
    }
  }

  // One frame of the driver's pieces; bullets that land in it are logged first.
  void Frame() {
    now += kStep;
    FrameClock& clk = theFrameClock();
    clk.prevGameTime = clk.gameTime;
    clk.gameTime = now;
    clk.gameDelta = kStep;
    struct Struck {
      uint32_t id, shooter;
      Vec3 at;
    };
    std::vector<Struck> struck;
    const Vec3* firstLanding = nullptr;
    Vec3 landing;
    for (BulletList::Node* n = theBulletList().Head(); n; n = n->next) {
      Bullet* b = n->bullet;
      if (b->waiting || now - b->GetStartTime() <= b->GetFlightTime()) continue;
      const std::vector<uint8_t> record = b->WriteRecord();
      std::string hex;
      for (uint8_t byte : record) hex += Format("%02x", byte);
      log += Format("bullet %u of %s at %.2f: %s\n", b->serial,
                    b->attacker_id ? NameOf(b->attacker_id).c_str() : "an explosion", now - kStart, hex.c_str());
      const TAIUnitList* hits = b->GetHits();
      for (uint16_t i = 0; i < hits->Count(); ++i) {
        const uint32_t id = hits->IdAt(i);
        log += Format("  hit %s damage %d\n", NameOf(id).c_str(), b->GetDamages()[i]);
        if (Alive(theGameServer().FindEntityById(id))) struck.push_back({id, b->attacker_id, b->GetPosition()});
      }
      if (!firstLanding && b->attacker_id) {
        landing = b->GetPosition();
        firstLanding = &landing;
      }
    }
    theBulletList().Update(now);
    const Vec3* pictureAt = pictures == 0 ? firstLanding : nullptr;
    for (const Struck& s : struck) {
      const Entity* e = theGameServer().FindEntityById(s.id);
      if (!e || Alive(e)) continue;
      log += Format("kill %s by %s\n", NameOf(s.id).c_str(), s.shooter ? NameOf(s.shooter).c_str() : "an explosion");
      // The first kill, and every vehicle's: it explodes.
      if (++kills == 1 || !IsInfantryType(e->TypeId())) pictureAt = &s.at;
    }
    UpdateEntities(now);
    if (pictureAt && pictures < kMaxPictures && pictureIn < 0) {
      pictureIn = kPictureDelay;
      impact = *pictureAt;
    }
    if (pictureIn >= 0 && pictureIn-- == 0) Picture();
  }

  // The battlefield from the south-east, just after an impact. Drawing has a generator of its own,
  // so the second run, which draws nothing, must still fight the same fight.
  void Picture() {
    ++pictures;
    if (writing) {
      const std::vector<uint32_t> pic = Draw(Eye(), Target(), true, now);
      testsupport::WritePng(testsupport::TestOutputDir("combat") + Format("/impact_%d.png", pictures), kSceneW,
                            kSceneH, pic.data());
      shots.push_back({pic, impact});
    }
  }
  Vec3 Target() const { return {float(cx), grid->height_at(float(cx), float(cy)), float(cy)}; }
  Vec3 Eye() const {
    const Vec3 t = Target();
    return {t.x + 70.0f, t.y + 75.0f, t.z - 170.0f};
  }

  int cx = 0, cy = 0;
  float now = 0.0f;
  std::string log;
  int pictures = 0;
  int pictureIn = -1;  // frames until the next picture, -1 none
  bool writing = false;
  int kills = 0;
  Vec3 impact = {0, 0, 0};  // of the next picture
  struct Shot {
    std::vector<uint32_t> pixels;
    Vec3 impact;
  };
  std::vector<Shot> shots;  // the pictures written
};

TEST_F(Skirmish, TwoDemoForcesFightOnTheDemoIsle) {
  const std::string first = Run(true);
  std::ofstream(testsupport::TestOutputDir("combat") + "/skirmish.log") << first;
  const std::string second = Run(false);
  EXPECT_EQ(first, second) << "the same seed fought another fight";

  // The fight is over within the turns: the tank and the buggy of player 0 are left.
  EXPECT_NE(first.find("== turn 1, player 1\n"), std::string::npos);
  EXPECT_NE(first.find("\n== end: player 0 has 2 units, player 1 has 0\n"), std::string::npos) << first;

  // Each bullet's record says what the log lists: its serial, its shooter, n hits of 6 bytes each.
  std::istringstream lines(first);
  std::string line;
  int bullets = 0, kills = 0;
  std::vector<uint8_t> record;
  std::vector<std::string> hitNames;
  auto checkRecord = [&]() {
    if (record.empty()) return;
    ASSERT_EQ(record.size(), Bullet::kRecordHeader + Bullet::kRecordPerHit * hitNames.size());
    EXPECT_EQ(record[41] | record[42] << 8, int(hitNames.size()));
    for (size_t i = 0; i < hitNames.size(); ++i) {
      const size_t at = Bullet::kRecordHeader + 4 * i;
      const uint32_t id = record[at] | record[at + 1] << 8 | record[at + 2] << 16 | uint32_t(record[at + 3]) << 24;
      EXPECT_NE(hitNames[i].find(Format("%08x", id)), std::string::npos) << hitNames[i];
    }
  };
  while (std::getline(lines, line)) {
    unsigned serial = 0;
    char shooter[64] = {}, hex[1024] = {};
    if (std::sscanf(line.c_str(), "bullet %u of %63[^:]: %1023s", &serial, shooter, hex) == 3) {
      checkRecord();
      SCOPED_TRACE(line);
      record.clear();
      hitNames.clear();
      for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) record.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
      ASSERT_GE(record.size(), Bullet::kRecordHeader);
      EXPECT_EQ(serial, unsigned(bullets));
      EXPECT_EQ(record[37] | record[38] << 8 | record[39] << 16, bullets);
      const uint32_t attacker = record[8] | record[9] << 8 | record[10] << 16 | uint32_t(record[11]) << 24;
      if (attacker) {
        EXPECT_NE(std::string(shooter).find(Format("%08x", attacker)), std::string::npos);
      }
      ++bullets;
    } else if (line.rfind("  hit ", 0) == 0) {
      hitNames.push_back(line);
    } else if (line.rfind("kill ", 0) == 0) {
      ++kills;
    }
  }
  checkRecord();
  EXPECT_GE(bullets, 10);
  EXPECT_GE(kills, 4);

  // The pictures show the forces on the isle and the fire of each impact.
  ASSERT_GE(shots.size(), 3u);
  const std::vector<uint32_t> bare = Draw(Eye(), Target(), false, now);
  for (size_t k = 0; k < shots.size(); ++k) {
    SCOPED_TRACE(k + 1);
    const std::vector<uint32_t>& pic = shots[k].pixels;
    std::printf("picture %zu: fire %d, changed %d\n", k + 1, objecttest::FirePixels(pic), objecttest::Differing(pic, bare));
    EXPECT_GT(objecttest::FirePixels(pic), 150);
    EXPECT_GT(objecttest::Differing(pic, bare), 5000);  // the tank in front at least
    EXPECT_EQ(pic[4] & 0xFFFFFFu, bare[4] & 0xFFFFFFu);  // the sky
    // The fire stands over the point of impact.
    Vec3 over = shots[k].impact;
    over.y += 4.0f;
    int sx = 0, sy = 0;
    ASSERT_TRUE(testsupport::ScreenPoint(over, kSceneW, kSceneH, &sx, &sy));
    EXPECT_EQ(objecttest::FirePixels({pic[size_t(sy) * kSceneW + size_t(sx)]}), 1) << sx << " " << sy;
  }
}

}  // namespace
