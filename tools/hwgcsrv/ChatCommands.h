#pragma once
// The chat's commands: a typed line beginning with "/". A member name is given in single quotes
// ("/hug 'bob'", as the channel client's chat menu writes it) or as one word.
//   /?                     the commands
//   /me text               an action in the room
//   /clap /giggle /hug /kiss /laugh /nod /slap /smile /wink /wave ['name']
//   /away                  away, or back (the member list's overlay)
//   /color name            the colour of the user's lines (the chat menu's colour names)
//   /friend ['name']       marks or unmarks a friend; alone: the list
//   /ignore ['name']       hides or shows a user's lines and whispers; alone: the list
//   /language english|german
//   /whisper 'name' text   to that user alone
//   /who 'name'            about a user
//   operators: /disconnect 'name', /mute 'name' (or unmute), /op 'name' (or take it back),
//              /push 'name' (into the first room of the seed)
// Anything else is answered with one line saying that the command is unknown.
#include <string>

#include "ChannelState.h"
#include "Outbox.h"

namespace chatcommands {

// Carries out the command for the session (logged in). False when it was refused or unknown; the
// user has a line saying why. The session may be gone afterwards only when it is the target of its
// own command, which the operator commands refuse, so `me` stays valid.
bool Run(ChannelState& state, ChannelState::ChatSession& me, const std::string& line, Outbox& box);

// "bbggrr" of a colour name of /color; null when unknown.
const char* ColourValue(const std::string& name);

}  // namespace chatcommands
