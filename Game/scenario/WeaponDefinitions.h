#pragma once
// The weapon files: data\weapons\<weapon>\def, one or more "weapon" blocks each, read into the
// weapon effect table at start-up, before the templates that name the weapons.
void LoadWeaponDefinitions();
