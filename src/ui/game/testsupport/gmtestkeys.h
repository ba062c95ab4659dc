// Test helpers of the game screen's key state: the report key (action
// 148) bound to an OS key and held or released in the event layer's input
// state.
#pragma once

void GmTestSetReportKey(bool down);
