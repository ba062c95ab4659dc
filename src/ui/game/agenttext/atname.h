// Name tags over agents: the name with an optional description line below,
// a background plate or panel, a status marker, a fade with camera distance,
// and a click that selects the agent. Create and update record: AvTagNotice.
#pragma once
#include <cstdint>

#include "ui/game/agenttext/atavoid.h"

struct AvTagNotice;

inline constexpr uint32_t AT_NAME_MSG_UPDATE = 0x1000001c;  // AvTagNotice
inline constexpr uint32_t AT_NAME_MSG_STATUS = 0x10000009;  // {agent, status word, changed bits}
inline constexpr int32_t AT_NAME_CHILD_NAME = 0;
inline constexpr int32_t AT_NAME_CHILD_DESC = 1;
inline constexpr uint32_t AT_NAME_PREF_NO_FADE = 60;
// Art of the status marker and the panel behind a described tag (32 x 32).
inline constexpr uint32_t AT_NAME_ART_STATUS = 411202;
inline constexpr uint32_t AT_NAME_ART_PANEL = 411201;

class AtName : public AtAvoid {
public:
    explicit AtName(FrameId frame) : AtAvoid(frame) {}
    void Create(const AvTagNotice &record);
    void Update(const AvTagNotice &record);
    void Measure(float maxW, float maxH, float *out) const;
    void FadeByDistance() const;
    void Paint(const FrameMsgPaint &paint) const;
};

int32_t AtNameProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The opacity of a tag whose agent is d2 squared units from the camera.
float AtNameOpacityAt(float d2);
