#include "objects/WeaponEffectTable.h"

// STUB: no weapon is defined until "Entity attributes and experience, orders and click actions,
// headings and exits, destruction and scrap, weapon effects and explosions" brings the table and
// its loader; every name is unknown.
int WeaponEffectTable::Find(const char*) { return -1; }
