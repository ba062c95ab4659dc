// The client process: the stop signals, the graphics driver, the executive
// running the start-up until shutdown, then the exit sequence.
#pragma once

// What main returns: 0, or the code a failed start-up set.
int ClientProcessMain();
