// The weapon files read into the weapon effect table at start-up.
#include <gtest/gtest.h>

#include "core/EngineServices.h"
#include "objects/WeaponEffectTable.h"
#include "scenario/WeaponDefinitions.h"
#include "services/LogCapture.h"
#include "sound/SoundRef.h"
#include "support/TestSupport.h"

namespace {

// Loads weapon files from a temporary program directory and checks what reaches the global weapon
// effect table. LoadWeaponDefinitions takes each directory under data/weapons on its own, so a
// failure there is logged with the directory's name and the rest still load. The table and the
// sound registry outlive the test and are emptied at its end.
TEST(WeaponDefinitions, ABrokenFileIsLoggedAndTheOthersLoad) {
  testsupport::TempProgramDir dir;
  LogCapture log;
  dir.WriteFile("data/sounds/shots/bang.wav", "RIFF");
  dir.WriteFile("data/sounds/explosions/boom.wav", "RIFF");
  dir.WriteFile("data/weapons/cannons/def",
                "weapon \"light_cannon\" {\n  shot_anim \"flash\";\n  shot_sound \"bang.wav\";\n"
                "  exp_anim \"blast\";\n  exp_sound \"boom.wav\";\n}\n"
                "weapon \"heavy_cannon\" {\n  exp_anim \"big_blast\";\n}\n");
  // The ';' after "flash" is missing. Such an error costs the whole file, so rifle is not added
  // even in part.
  dir.WriteFile("data/weapons/broken/def", "weapon \"rifle\" {\n  shot_anim \"flash\"\n  exp_anim;\n}\n");
  dir.WriteFile("data/weapons/empty/readme.txt", "no def here");
  theWeaponEffectTable().Add("left_over");
  LoadWeaponDefinitions();

  const WeaponEffectTable& table = theWeaponEffectTable();
  EXPECT_EQ(table.Count(), 2);  // cleared first; two blocks of one file, nothing of the broken one
  EXPECT_EQ(table.Find("rifle"), -1);
  const WeaponEffect* light = table.Get(table.Find("light_cannon"));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->shot_object, "flash");
  EXPECT_EQ(light->explosion_object, "blast");
  ASSERT_NE(light->shot_sound, nullptr);
  EXPECT_EQ(light->shot_sound->file_name, "bang.wav");
  ASSERT_NE(light->explosion_sound, nullptr);
  // Explosion sounds are looked up in their own directory, apart from the shots.
  EXPECT_EQ(light->explosion_sound->directory, "data\\sounds\\explosions");
  const WeaponEffect* heavy = table.Get(table.Find("heavy_cannon"));
  ASSERT_NE(heavy, nullptr);
  EXPECT_EQ(heavy->explosion_object, "big_blast");
  EXPECT_TRUE(heavy->shot_object.empty());
  EXPECT_EQ(log.Count("Weapon: broken -> "), 1) << log.Text();
  EXPECT_EQ(log.Count("Weapon: empty -> "), 1) << log.Text();
  // Effects point to SoundRef objects, so the table is cleared before the registry is freed.
  theWeaponEffectTable().Clear();
  theEngineServices().FreeSoundRegistry();
}

}  // namespace
