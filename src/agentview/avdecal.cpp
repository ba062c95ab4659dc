/*
 * Runs the life of ground decals from a table of per-class timings. AvDecalAdd takes an overlay,
 * sets its first look and records the phases still ahead as flags. AvDecalUpdate then ages each
 * record, moves its scale and alpha along, clears a flag when that phase ends, and closes the
 * overlay past its lifetime. Records sit unordered in one array, so an index or pointer may mean
 * another decal after an update.
 */
#include "agentview/avdecal.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/mapapi.h"

namespace {

// Times are in seconds of age. A phase whose end time is 0 is switched off: AvDecalAdd sets no
// flag for it.
struct AvDecalClass {
    float showTime;
    float lifetime;
    float scaleStart, scaleEnd;
    float fadeInStart, fadeInEnd;
    float fadeOutStart, fadeOutEnd;
    float startScale, endScale;
    uint8_t colour[4];  // the last is the full alpha
    const char16_t *texturePath;
};

constexpr AvDecalClass s_decalClass[AV_DECAL_CLASSES] = {
    {0.0f, 180.0f, 0.0f, 0.0f, 0.0f, 1.0f, 160.0f, 180.0f, 1.0f, 1.0f, {0xFF, 0xFF, 0xFF, 0xFF}, nullptr},
    {0.0f, 30.0f, 0.0f, 0.0f, 0.0f, 0.0f, 20.0f, 30.0f, 1.0f, 1.0f, {0x00, 0x00, 0x00, 0x80}, nullptr},
};

HGrTexture s_classTexture[AV_DECAL_CLASSES] = {};
TArray<AvDecal> s_decals;

// Rounds rather than truncates: half of 255 gives 128. The fraction must lie in 0 to 1 or the cast
// to a byte would not hold the result.
uint8_t s_Alpha(float fraction, uint8_t full) {
    return uint8_t(MathRound(fraction * float(full)));
}

}  // namespace

void AvDecalAdd(uint32_t decalClass, HMapOverlay overlay) {
    ASSERTMSG(decalClass < AV_DECAL_CLASSES, "decalClass < arrsize(s_decalClass)");
    ASSERTMSG(overlay, "overlay");
    const AvDecalClass &c = s_decalClass[decalClass];
    AvDecal decal{decalClass, overlay, 0.0f, 0};
    uint8_t colour[4] = {c.colour[0], c.colour[1], c.colour[2], c.colour[3]};
    // Alpha starts at 0 here because AvDecalUpdate writes nothing until the age has passed
    // fadeInStart.
    if (c.fadeInEnd > 0) {
        decal.flags |= AV_DECAL_FADING_IN;
        colour[3] = 0;
    }
    MapOverlaySetColor(overlay, colour);
    if (c.fadeOutEnd > 0)
        decal.flags |= AV_DECAL_FADING_OUT;
    if (c.scaleEnd > 0)
        decal.flags |= AV_DECAL_SCALING;
    // A class that does not scale sits at its end scale from the beginning.
    MapOverlaySetScale(overlay, decal.flags & AV_DECAL_SCALING ? c.startScale : c.endScale);
    if (c.showTime > 0) {
        decal.flags |= AV_DECAL_WAITING;
        MapOverlayHide(overlay);
    }
    s_decals.Add(decal);
}

void AvDecalUpdate(float seconds) {
    uint32_t count = s_decals.Count();
    const uint32_t before = count;
    for (uint32_t i = 0; i < count;) {
        AvDecal *ptr = &s_decals[i];
        ASSERTMSG(ptr->decalClass < AV_DECAL_CLASSES, "ptr->decalClass < arrsize(s_decalClass)");
        const AvDecalClass &c = s_decalClass[ptr->decalClass];
        // The comparisons below are strict, so a decal aged exactly 180 with a 180 second lifetime
        // is kept, at alpha 0, until the next update.
        const float age = ptr->age += seconds;
        if (ptr->flags & AV_DECAL_SCALING) {
            // Sets the exact end value once, as a long step may jump over the rest of the ramp,
            // then drops the flag so later updates leave the scale alone.
            if (age > c.scaleEnd) {
                MapOverlaySetScale(ptr->overlay, c.endScale);
                ptr->flags &= ~AV_DECAL_SCALING;
            } else if (age > c.scaleStart) {
                // The divisor cannot be 0: with equal start and end no age gets past the start
                // without also being past the end.
                const float f = (age - c.scaleStart) / (c.scaleEnd - c.scaleStart);
                MapOverlaySetScale(ptr->overlay, c.startScale + f * (c.endScale - c.startScale));
            }
        }
        if (ptr->flags & AV_DECAL_FADING_IN) {
            if (age > c.fadeInEnd) {
                MapOverlaySetAlpha(ptr->overlay, c.colour[3]);
                ptr->flags &= ~AV_DECAL_FADING_IN;
            } else if (age > c.fadeInStart) {
                const float f = (age - c.fadeInStart) / (c.fadeInEnd - c.fadeInStart);
                MapOverlaySetAlpha(ptr->overlay, s_Alpha(f, c.colour[3]));
            }
        }
        // Comes after the fade-in, so its alpha is the one that stays if both phases are active.
        if (ptr->flags & AV_DECAL_FADING_OUT) {
            if (age > c.fadeOutEnd) {
                MapOverlayHide(ptr->overlay);
                ptr->flags &= ~AV_DECAL_FADING_OUT;
            } else if (age > c.fadeOutStart) {
                const float f = (age - c.fadeOutStart) / (c.fadeOutEnd - c.fadeOutStart);
                MapOverlaySetAlpha(ptr->overlay, s_Alpha(1.0f - f, c.colour[3]));
            }
        }
        if ((ptr->flags & AV_DECAL_WAITING) && age > c.showTime) {
            MapOverlayShow(ptr->overlay);
            ptr->flags &= ~AV_DECAL_WAITING;
        }
        if (age > c.lifetime) {
            HandleClose(HandleToRec(ptr->overlay));
            // The last record moves in and is processed next.
            *ptr = s_decals[--count];
            continue;
        }
        ++i;
    }
    if (count != before)
        s_decals.Reduce(count);
}

// Closes the overlays before their records go. Texture slots are set to null so that
// AvDecalLoadTextures can fill them again.
void AvDecalClear() {
    for (uint32_t i = 0; i < s_decals.Count(); ++i)
        HandleClose(HandleToRec(s_decals[i].overlay));
    s_decals.Free();
    for (HGrTexture &texture : s_classTexture) {
        HandleCloseSafe(HandleToRec(texture));
        texture = nullptr;
    }
}

// A filled slot is kept, so calling this again does not replace or leak a texture.
void AvDecalLoadTextures() {
    for (uint32_t i = 0; i < AV_DECAL_CLASSES; ++i)
        if (s_decalClass[i].texturePath && !s_classTexture[i])
            s_classTexture[i] = GrTextureCreateFromFile(s_decalClass[i].texturePath, 32);
}

HGrTexture AvDecalGetClassTexture(uint32_t decalClass) {
    ASSERTMSG(decalClass < AV_DECAL_CLASSES, "decalClass < arrsize(s_decalClass)");
    return s_classTexture[decalClass];
}

uint32_t AvDecalGetCount() {
    return s_decals.Count();
}

// Null past the end. The pointer goes into the record array, so don't hold it across AvDecalUpdate
// or AvDecalClear.
const AvDecal *AvDecalGet(uint32_t index) {
    return index < s_decals.Count() ? &s_decals[index] : nullptr;
}
