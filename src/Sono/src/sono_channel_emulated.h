#pragma once
// A voice that makes no sound: a channel on it keeps its place in the DSP
// graph through its own head unit (effects on the channel still run) and
// keeps advancing its play position in time, so that it can move to a real
// voice later at the right place.

#include <cstdint>

#include "Sono/src/sono_channel_software.h"

inline constexpr uint32_t SONO_CHANNEL_NO_ADVANCE = 0x4;
inline constexpr uint32_t SONO_MODE_NO_ADVANCE = 0x80000000u;

class EmulatedChannel : public ChannelVoice {
public:
    EmulatedChannel();
    ~EmulatedChannel() override;

    // masterUnit null (a system without a DSP graph): no head unit.
    SonoResult Init(int32_t index, SonoSystem *system, SonoOutput *output, SonoDspBase *masterUnit) override;
    SonoResult MoveToGroup(void *oldGroup, void *newGroup) override;
    SonoResult Close() override;
    SonoResult AllocateForSound(SonoSound *sound, const ChannelVoiceSource *facts) override;
    SonoResult Stop(bool first, bool second, bool immediately) override;
    SonoResult IsVirtual(bool *outVirtual) override;
    // Playing until its position reaches the end: a claimed voice that has
    // run out is no longer playing.
    SonoResult IsPlaying(bool *outPlaying) override;
    SonoResult GetHeadUnit(DspUnit **outUnit) override;

    // The per-update step: advances the position by elapsedMs of play.
    SonoResult Advance(uint32_t elapsedMs);

    DspUnit *headUnit;
    DspGraph *graph;
    DspUnit *masterUnit;
    int32_t direction;  // 1 while a ping-pong loop runs backwards
    SoftwareVoiceParent *parentFactors;  // the parent channel's state; null: none
};
