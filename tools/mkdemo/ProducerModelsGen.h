#pragma once
// The shipyard's demo models: its dock with the "Center" launch point and the buoy group
// "bojkynebojtesa", and the launch animations "create\A_Shipyard_*.ani" of the demo ship templates.
// Runs before the template models, which then leave the shipyard's model alone.

// The number of files written, -1 on failure.
int GenerateProducerModels();
