// The chat window's services other game-screen windows use.
#pragma once

// Whether the report key (action 148) is held: a click made meanwhile is a
// report to the party. Never while observing.
bool GmIsKey148Down();
