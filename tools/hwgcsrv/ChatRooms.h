#pragma once
// The chat's rooms and lines: moving sessions between rooms, member lists, lines to a room or to
// one user, in the client's rich-text markup. Called with the channel's state locked; what is to
// be sent goes into the outbox.
#include <string>

#include "ChannelState.h"
#include "Outbox.h"

namespace chatrooms {

// Colours of the server's own lines ("bbggrr", as the markup takes them).
constexpr const char* kNoticeColour = "00ffff";   // yellow: answers to the user alone
constexpr const char* kEmoteColour = "ffff00";    // cyan: /me and the emotes
constexpr const char* kWhisperColour = "ff00ff";  // magenta
constexpr const char* kPassingColour = "c0c0c0";  // light grey: who came and went

// A typed text as markup: every "<" doubled, so that users cannot write tags, and control
// characters as blanks, so that nobody can start a line of their own.
std::string Escape(const std::string& typed);
std::string Coloured(const char* colour, const std::string& markup);

// A line for one connection alone (whispers, answers to commands).
void Tell(Outbox& box, uint32_t conn, const std::string& markup);
void Notice(Outbox& box, uint32_t conn, const std::string& markup);
// A line to every member of the room but those who ignore `from`; kept in the room's text unless
// `keep` is false.
void Say(ChannelState& state, ChannelState::Room& room, const std::string& markup, const ChannelState::User* from,
         Outbox& box, bool keep = true);
// The room's member list to each of its members (with their own friends marked).
void PushMembers(ChannelState& state, ChannelState::Room& room, Outbox& box);
// Moves the session into the room (0: into none): it gets the room's text, the members of both
// rooms their lists. A made room goes when its last member leaves.
void Enter(ChannelState& state, ChannelState::ChatSession& session, int room, Outbox& box);
// The session ends (its connection closed or to be closed): it leaves its room and is gone.
void Forget(ChannelState& state, uint32_t conn, Outbox& box);

}  // namespace chatrooms
