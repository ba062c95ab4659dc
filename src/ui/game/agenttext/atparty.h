// Party markers over players in outposts: the player's name label for a
// group of one, else a party icon with the group's size.
#pragma once
#include <cstdint>

#include "ui/game/agenttext/atavoid.h"

struct AtPartyCreate {
    uint32_t player;
    uint32_t count;
    uint32_t colour;  // ARGB
};

inline constexpr int32_t AT_PARTY_CHILD_TEXT = 4;
inline constexpr int32_t AT_PARTY_CHILD_LABEL = 5;
inline constexpr int32_t AT_PARTY_CHILD_ICON = 6;
inline constexpr uint32_t AT_PARTY_COLOUR_GROUP = 0xFF00FFFF;
// 16 x 16 party-icon art.
inline constexpr uint32_t AT_PARTY_ART_ICON = 411204;

class AtParty : public AtAvoid {
public:
    explicit AtParty(FrameId frame) : AtAvoid(frame) {}
    void Create(const AtPartyCreate &record);
};

int32_t AtPartyProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The icon list shared by every marker, made by AtInitialize.
void AtPartyIconsCreate();
void AtPartyIconsRelease();
