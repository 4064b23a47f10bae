#pragma once
// Orders from the game view: a left click with a selection becomes a target action, a move of one
// unit, or a group order; and the tube line the player draws with the mouse.
class Entity;

// A left release in the running game (the mouse handler calls it); directionChosen: the press was
// held on a point of the move range and dragged to choose the arrival direction.
void ResolveLeftClick(bool directionChosen);
// The selected unit moves to the cursor's ground point, or with directionChosen to the pressed
// point arriving in the dragged direction.
void OrderMoveToPoint(bool directionChosen);
// A click on the arrival-direction marker: a toggle row chooses the marker's direction, a
// direction row moves the unit to the marker's tile.
void OrderMoveToDirectionMarker();
// Group orders of the whole selection, queued on the pending queue. point: world x, height, z.
// The move returns the route result: 0 none (nothing queued), 1 part of the way, 2 the whole way.
int OrderSelectionMove(const float point[3], bool groupFlag);
void OrderSelectionBoard(Entity* transporter);
void OrderSelectionAttack(Entity* target);
// The marker that shows where units were sent; it removes itself. Null when it cannot be made.
Entity* CreateMoveMarker(int x, int z);
// Tube drawing, while a building's connect-tubes command has started a plan: the plan's end
// follows the cursor's tile (mouse moves), a left press on the ground lays the line, and a right
// press on the ground or a new selection drops the plan (CancelTubeLine tests no cursor).
void UpdateTubeLine();
void BuildTubeLine();
void CancelTubeLine();
