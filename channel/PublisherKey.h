#pragma once
// The publisher's public key, built into the programs that check what the mirror and the game
// downloads bring (the key file is named when the build is configured).
#include "platform/tessera/Signature.h"

namespace channel {

Tessera::PublicKey PublisherKey();

}  // namespace channel
