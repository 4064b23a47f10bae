// The weapon effect table and the explosion objects it creates.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Explosion.h"
#include "objects/ObjectClasses.h"
#include "objects/WeaponEffectTable.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "sound/SoundManager.h"
#include "sound/SoundRef.h"
#include "support/EntityLists.h"
#include "support/TestSupport.h"
#include "units/UnitClasses.h"

namespace {

// Checks the table that maps weapon names to shot and explosion effects, and the Explosion objects
// made from it. The first test works on a bare table inside a temporary program directory, because
// setting a sound field looks for the file on disk. The other tests share a fixture with a
// ten-frame model, a template named flash and a weapon that refers to it. PlayShot then goes from
// weapon index to template name to a new entity, which the tests read back from player record 10.
// The last test drives Update by hand until the explosion marks itself dead.
TEST(WeaponEffectTable, NamesFieldsAndIndices) {
  testsupport::TempProgramDir dir;
  dir.WriteFile("data/sounds/shots/bang.wav", "RIFF");
  WeaponEffectTable table;
  EXPECT_EQ(table.Find("cannon"), -1);
  EXPECT_EQ(table.Add("Cannon"), 0);
  EXPECT_EQ(table.Add("rifle"), 1);
  EXPECT_EQ(table.Find("CANNON"), 0);
  EXPECT_EQ(table.Find("cAnNoN"), table.Find("cannon"));
  EXPECT_EQ(table.Add("cannon"), 0);  // the old record, nothing appended
  EXPECT_EQ(table.Count(), 2);

  table.SetField(1, WeaponEffectTable::FIELD_SHOT_OBJECT, "flash");
  table.SetField(1, WeaponEffectTable::FIELD_SHOT_SOUND, "bang.wav");
  // A sound file that is not on disk leaves the pointer null.
  table.SetField(1, WeaponEffectTable::FIELD_EXPLOSION_SOUND, "missing.wav");
  table.SetField(2, WeaponEffectTable::FIELD_EXPLOSION_OBJECT, "blast");  // index = count
  table.SetField(-1, WeaponEffectTable::FIELD_EXPLOSION_OBJECT, "blast");
  // Record 0 exists, so this tries the field number instead: the loop below finds no explosion
  // object set.
  table.SetField(0, 4, "blast");
  // The pointer is held across the SetField with nullptr below, which must change this same record
  // in place.
  const WeaponEffect* rifle = table.Get(1);
  EXPECT_EQ(rifle->shot_object, "flash");
  ASSERT_NE(rifle->shot_sound, nullptr);
  EXPECT_EQ(rifle->shot_sound->directory, "data\\sounds\\shots");
  EXPECT_EQ(rifle->explosion_sound, nullptr);
  EXPECT_EQ(table.Count(), 2);
  for (int i = 0; i < table.Count(); ++i) EXPECT_TRUE(table.Get(i)->explosion_object.empty());
  table.SetField(1, WeaponEffectTable::FIELD_SHOT_OBJECT, nullptr);
  EXPECT_TRUE(rifle->shot_object.empty());
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  theEngineServices().FreeSoundRegistry();
}

class WeaponEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterObjectClasses();
    RegisterUnitClasses();
    testsupport::ResetPlayers();
    // A new explosion takes its start time from this clock; the last test expects 50 there.
    theFrameClock().gameTime = 50.0f;
    anim.reset(ConstAnim::create(10));
    const int root = anim->add_node("fire", ANIM_NODE_EMPTY, nullptr);
    anim->set_root(root);
    Matrix4 id;
    id.SetIdentity();
    // Every frame gets the same identity matrix, so the model has a length of ten frames but no
    // movement.
    for (int f = 0; f < 10; ++f) anim->set_node_matrix(root, f, &id);
    anim->finish();
    flash.name = "flash";
    flash.class_name = "Explosion";
    flash.kind = TEMPLATE_OBJECT;
    flash.type_id = 76;
    flash.state_anims = {anim.get()};
    theTemplateLists().Push(TEMPLATE_OBJECT, &flash);
    const int w = table.Add("cannon");
    table.SetField(w, WeaponEffectTable::FIELD_SHOT_OBJECT, "flash");
    // This name matches no template, which gives PlayExplosion its failing case.
    table.SetField(w, WeaponEffectTable::FIELD_EXPLOSION_OBJECT, "no_such_template");
  }
  void TearDown() override {
    // Entities go first, since they may still point at the model and template that the fixture
    // owns. The template list holds a bare pointer to flash, so it is cleared before the members
    // are destroyed.
    testsupport::DeleteAllEntities();
    theTemplateLists().Clear();
  }
  // New entities appear at the head of this list. The cast is unchecked and holds only while the
  // tests put nothing but explosions there; an empty list gives null.
  Explosion* Newest() { return static_cast<Explosion*>(thePlayerTable().records[10].first_entity); }

  std::unique_ptr<ConstAnim> anim;
  UnitTemplate flash;
  WeaponEffectTable table;
};

TEST_F(WeaponEffects, ShotObjectsStandAtTheMuzzle) {
  // SetUp adds one weapon at index 0, so -1 and 1 lie just outside the table on either side, and
  // both return 0.
  EXPECT_EQ(table.PlayShot(-1, 0, 0, 0, 0, true), 0.0f);
  EXPECT_EQ(table.PlayShot(1, 0, 0, 0, 0, true), 0.0f);
  // A model without emitters has no end of its own.
  EXPECT_EQ(table.PlayShot(0, 10.75f, 20.5f, -30.25f, 3, false), -1.0f);
  Explosion* shot = Newest();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->props.owner, 10);
  // Whole coordinates drop the fraction towards zero: 10.75 gives 10, not 11, and -30.25 gives
  // -30, not -31. The second argument is the height and the third becomes ground y.
  EXPECT_EQ(shot->props.x, 10);
  EXPECT_EQ(shot->props.y, -30);
  EXPECT_EQ(shot->props.height, 20);
  EXPECT_FLOAT_EQ(shot->props.anim_position.x, 10.75f);
  EXPECT_FLOAT_EQ(shot->props.anim_position.z, -30.25f);
  EXPECT_EQ(shot->props.direction, 3);
  EXPECT_EQ(shot->props.mesh, anim.get());

  // Pitched about -z (a positive pitch raises the muzzle), then turned by the yaw: a yaw of
  // pi/2 faces direction 2, ground +y (world z).
  table.PlayShotOriented(0, 0, 0, 0, 1.5707964f, 0.5f, false);
  const Quat& q = Newest()->props.orientation;
  // Forward is the model's +x. With a pitch of 0.5 it should come out near (0, 0.479, 0.878).
  Vec3 forward = {1, 0, 0}, out;
  Matrix4 m;
  q.ToMatrix(&m);
  Matrix4::TransformPoint(&m, &forward, &out);
  EXPECT_NEAR(out.x, 0.0f, 1e-5f);
  EXPECT_NEAR(out.y, std::sin(0.5f), 1e-5f);
  EXPECT_NEAR(out.z, std::cos(0.5f), 1e-5f);

  // An explosion whose object cannot be made still plays its sound (none here) and creates nothing.
  Entity* before = Newest();
  table.PlayExplosion(0, 0, 0, 0);
  EXPECT_EQ(Newest(), before);
}

TEST_F(WeaponEffects, AnExplosionRunsItsFramesOnceAndEnds) {
  Entity* made = CreateObjectByName("explosion");
  ASSERT_NE(made, nullptr);
  auto* e = static_cast<Explosion*>(made);
  EXPECT_EQ(e->props.GridMode(), GRID_MODE_MOVING);
  EXPECT_FALSE(e->props.flags & kEntityFlagAttackable);
  EXPECT_TRUE(e->props.flags & kEntityFlagAnimLooped);
  EXPECT_TRUE(e->props.flags & kEntityFlagRestartOnLoop);
  EXPECT_FALSE(e->IsSelectable());
  EXPECT_EQ(e->start_time, 50.0f);
  // With the start moved to 0, the times passed to Update are the explosion's age.
  e->start_time = 0.0f;
  // This object was created by class name, so its template and model are attached by hand.
  e->tmpl = &flash;
  theEngineServices().SetEntityModel(e, anim.get());
  const int sounds = theSoundManager().EffectCount();
  struct Step {
    float now;
    uint32_t frame;
  } steps[] = {{0.0f, 0}, {0.01f, 0}, {0.2f, 5}, {0.39f, 9}};
  for (const Step& s : steps) {
    EXPECT_EQ(e->Update(s.now), 0);
    EXPECT_EQ(e->props.frame, s.frame) << s.now;
    EXPECT_EQ(e->props.is_dead, 0.0f) << s.now;
  }
  EXPECT_TRUE(e->props.flags & kEntityFlagDeathSoundPlayed);
  EXPECT_EQ(theSoundManager().EffectCount(), sounds);  // an empty sound list plays nothing
  e->Update(0.4f);
  EXPECT_EQ(e->props.is_dead, 1.0f);
  delete e;

  // Without a model it ends at once.
  Explosion bare;
  bare.Update(1.0f);
  EXPECT_EQ(bare.props.is_dead, 1.0f);
}

}  // namespace
