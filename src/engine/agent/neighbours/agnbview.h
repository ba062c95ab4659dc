// Stand-in for the agent view, which drives the agent layer until it is
// built: once per frame it ticks the agents with the frame's elapsed time,
// and it clears every agent when a new map is loaded. It records what it
// did, so tests can check it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One frame of `seconds`: AgentUpdate with the milliseconds rounded, not
// called for a frame that rounds to 0 ms.
void AvNbFrame(float seconds);
// The view is cleared for a new map: every agent goes, notifications flushed.
void AvNbClear();
// What the view read of an agent this frame: its position and facing.
void AvNbReadAgent(uint32_t agent);

std::vector<std::string> AvNbRecords();
void AvNbReset();
