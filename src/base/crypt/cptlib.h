// Start-up of the system crypto library behind the digests and big numbers.
#pragma once

// Initialises the library once, without reading its configuration file:
// the configuration pass leaves per-thread error state behind on the thread
// that happens to run it first.
void CptLibInit();
