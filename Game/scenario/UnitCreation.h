#pragma once
// Entities of a mission come from here: a template name becomes a registered entity of a player,
// and a created entity is put into the world.
#include <cstdint>

class Entity;
struct UnitTemplate;

// A new entity of the template for the player, in the player's list; id kNoEntityId (-1) asks for
// a new id. Null when there is no such template, class or player.
Entity* CreateUnit(const char* templateName, int player, uint32_t id);
// True while CreateUnit builds an entity.
bool IsCreatingUnit();
// Binds the model, warns of a unit under the sea, enters the grid and stands the entity on the
// ground at its position.
void InitUnit(Entity* e);
// Unit types that are never tilted to the ground: the infantry, the towers, the builder drone and
// the rocket.
bool KeepsUpright(int typeId);
// Puts the entity into the player's list and makes it its owner: mines and pumping stations
// first, every other entity behind them.
void AddToPlayerList(Entity* e, int player);
// Gives the entity to another player (the map editor's owner field; any capture or hand-over of
// a later subsystem comes here too): it leaves everything of the old owner that holds it (list,
// pipelines, energy net, AI groups, control and user-path groups, factory delivery targets) and
// joins the new owner's list, nets and technology tree as a placed one would. False for a player
// outside the table; true at once when it is the owner already.
bool ChangeEntityOwner(Entity* e, int player);
