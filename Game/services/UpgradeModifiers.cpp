/*
 * Stores the triples in the order added, beside one byte per attribute whose bits mark the levels
 * present, so Get can reject an absent pair without walking the list.
 */
#include "services/UpgradeModifiers.h"

#include "services/CLogManager.h"
#include "services/UnitAttributes.h"

UpgradeModifiers::~UpgradeModifiers() { delete[] presence_; }

bool UpgradeModifiers::Add(int attribute, int level, int value) {
  if (attribute < 0 || attribute >= kUnitAttributeCount || level < 0 || level >= kLevels) {
    LogGeneral("Upgrade modifier ignored: attribute %d level %d (attributes 0-%d, levels 0-%d)\n", attribute, level,
               kUnitAttributeCount - 1, kLevels - 1);
    return false;
  }
  if (!presence_) presence_ = new uint8_t[kUnitAttributeCount]();
  // Level 3 sets 0x08; bits of levels added earlier stay set.
  presence_[attribute] = static_cast<uint8_t>(presence_[attribute] | (1u << level));
  list_.push_back(Modifier{attribute, level, value});
  return true;
}

bool UpgradeModifiers::Get(int attribute, int level, int* value) const {
  if (!presence_ || attribute < 0 || attribute >= kUnitAttributeCount || level < 0 || level >= kLevels) return false;
  if (!(presence_[attribute] & (1u << level))) return false;
  // Add keeps repeated pairs, so the one added earliest wins here.
  for (const Modifier& m : list_)
    if (m.attribute == attribute && m.level == level) {
      if (value) *value = m.value;
      return true;
    }
  return false;
}
