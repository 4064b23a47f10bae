#pragma once
// The weapon effect "gun" (index 0 of a fresh table) whose shot object "flash" is a model without
// emitters: every shot the tests fire with it leaves one effect entity of player 10.
#include <deque>
#include <memory>

#include "objects/WeaponEffectTable.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "support/TemplateFixture.h"

namespace testsupport {

struct FlashShot {
  void Install(std::deque<UnitTemplate>& store) {
    anim.reset(ConstAnim::create(1));
    anim->set_root(anim->add_node("fire", ANIM_NODE_EMPTY, nullptr));
    anim->finish();
    AddListedTemplate(store, "flash", TEMPLATE_OBJECT, 76, 0).state_anims = {anim.get()};
    theWeaponEffectTable().SetField(theWeaponEffectTable().Add("gun"), WeaponEffectTable::FIELD_SHOT_OBJECT, "flash");
  }
  std::unique_ptr<ConstAnim> anim;
};

}  // namespace testsupport
