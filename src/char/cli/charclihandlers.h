// The character client's handlers of the game server's character messages:
// each takes the unpacked arguments and calls one function of its topic.
#pragma once

// Puts the handlers into the message tables; the context's creation does it,
// so they are in place before the first message of a game can arrive.
void CharCliHandlersInstall();
