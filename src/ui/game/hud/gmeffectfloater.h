// A self-running animation of one image model: three keyframe tracks give
// its opacity, position and scale over time. It draws the model as the one
// content model of its frame, stops when its longest track ends and then
// tells its parent (notification 6), keeping its last values until the
// parent destroys it. The damage monitor pops skill icons with it, the
// effects display its effect icons.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "engine/frame/frmsg.h"

HANDLE_DECLARE(HGrModel);

// How a key's value moves from the previous key's, with b the fraction of
// the way in time (0..1); any other kind holds the previous value.
inline constexpr uint32_t GM_EFFECT_KEY_HOLD = 0;
inline constexpr uint32_t GM_EFFECT_KEY_LINEAR = 1;      // prev + d b
inline constexpr uint32_t GM_EFFECT_KEY_EASE_IN = 2;     // prev + d b^3
inline constexpr uint32_t GM_EFFECT_KEY_FAST_START = 3;  // prev + d b^(1/3)

// Keys as the creator gives them: time is the duration since the previous
// key (the first key's time and kind are ignored). Loaded tracks hold
// absolute times.
struct GmEffectScalarKey {
    float time;
    uint32_t kind;
    float value;
};
struct GmEffectPointKey {
    float time;
    uint32_t kind;
    float x;
    float y;
};

// The create record (required); every track needs at least one key. The
// floater keeps its own handle of the model and its own copy of the keys.
struct GmEffectFloaterCreate {
    HGrModel model;
    float left, top, right, bottom;  // the model's rectangle in its own coordinates
    float baseWidth, baseHeight;     // the size at scale 1
    const GmEffectScalarKey *opacityKeys;
    uint32_t opacityCount;
    const GmEffectPointKey *positionKeys;  // the centre, in the frame's client units
    uint32_t positionCount;
    const GmEffectScalarKey *scaleKeys;
    uint32_t scaleCount;
};

// With this style, size and position are fractions of the frame's size.
inline constexpr uint32_t GM_EFFECT_FLOATER_STYLE_NORMALIZED = 0x1000;
inline constexpr uint32_t GM_EFFECT_FLOATER_LAYER = 5;
inline constexpr int32_t GM_EFFECT_FLOATER_NOTIFY_FINISHED = 6;

int32_t GmEffectFloaterProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The tracks on their own. Loading turns the creator's durations into
// absolute times and answers the track's length (its last key's time).
float GmEffectTrackLoad(const GmEffectScalarKey *keys, uint32_t count, std::vector<GmEffectScalarKey> *track);
float GmEffectTrackLoad(const GmEffectPointKey *keys, uint32_t count, std::vector<GmEffectPointKey> *track);
// The fraction of the way a key of the kind has gone at the fraction b of
// its time.
float GmEffectKeyProgress(uint32_t kind, float b);
// A loaded track's value at a time: before the first key the first value,
// after the last key the last value.
float GmEffectTrackValue(const std::vector<GmEffectScalarKey> &track, float time);
FramePoint GmEffectTrackValue(const std::vector<GmEffectPointKey> &track, float time);
