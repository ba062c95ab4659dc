// The first step of every mission client test and fuzz run.
#pragma once

// Registers the mission handlers afresh (the handlers of the tests before
// are cleared).
void MissionTestReset();
