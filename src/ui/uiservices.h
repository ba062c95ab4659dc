// Small services every screen of the shell uses: web pages by URL id, UI
// sounds, skill icons, territory names, the preferred district, the account
// unlock helpers, window anchors and the common art (highlight frame, panel,
// bottom bar, image buttons, markers, textured quads).
#pragma once
#include <cstdint>

#include "engine/frame/frimglist.h"

#include "engine/frame/frmsg.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/sound/sndmain.h"
#include "ui/uidefs.h"

// UiLaunchUrl, UiLaunchUrlId, UiUrlIsWiki, UiGetPreferredDistrict and
// UiTerritoryGetTextId are declared in uidefs.h.
void UiLaunchUrlW(const char16_t *url);

// Plays a UI sound (archive path of the sound file); flag adds 0x20 to the
// sound flags.
HSound UiPlaySound(const char16_t *file, int32_t flag);

// The icon file of a skill, the alternative art where the home territory
// uses it.
uint32_t UiSkillGetIconFile(uint32_t skill);

// Account unlocks: 0 storage pane, 1 hero slot, 2 character slot, 3 and 4
// the two kinds of unlock that count two features; 5 is none.
inline constexpr uint32_t UI_UNLOCK_NONE = 5;
uint32_t UiAccountUnlockGetTextId(uint32_t unlockType);
uint32_t UiAccountUnlockGetAvailCount(uint32_t unlockType);
uint32_t UiAccountFeatureGetUnlockType(uint32_t feature);

// Mapping procedure of the numeric preferences the game screen sorts its
// skill lists and party lists by.
void UiPrefGetSkillListValues(uint32_t pref, uint32_t *a, uint32_t *b);

// Anchor bits of a placed window (y up): 2 left, 8 right, 4 bottom, 16 top;
// none on an axis where the window is centred (unless noCentre).
inline constexpr uint32_t UI_ANCHOR_LEFT = 0x2;
inline constexpr uint32_t UI_ANCHOR_BOTTOM = 0x4;
inline constexpr uint32_t UI_ANCHOR_RIGHT = 0x8;
inline constexpr uint32_t UI_ANCHOR_TOP = 0x10;
uint32_t UiPlacementGetAnchors(FramePoint position, FrameSize size, FrameSize parentSize, int32_t noCentre);

// The archive-id path of an art file, written into path and returned.
const char16_t *UiArtPath(uint32_t fileId, char16_t path[3]);
// An image list of `count` images of imageDims cut from art file `art`.
HFrameImageList UiArtImageList(GrFormat format, uint32_t op, uint32_t flags, Coord2u imageDims, Coord2u artDims,
                               uint32_t art, uint32_t count);
// Closes a class's image list, if it has one, and forgets it.
void UiImageListClose(HFrameImageList *list);
// An image list shared by every frame of a class: made with the first frame
// that takes it, closed with the last that gives it back.
struct UiSharedImageList {
    HFrameImageList list;
    uint32_t users;
};
void UiSharedImageListTake(UiSharedImageList *shared, Coord2u imageDims, Coord2u artDims, uint32_t artFile,
                           uint32_t imageCount);
void UiSharedImageListGive(UiSharedImageList *shared);

// Art (inside FRAME_MSG_PAINT of the frame).
int32_t UiArtSetHighlight(FrameId frameId, const FrameRect *rect, uint32_t layer, int32_t selected,
                          int32_t highlighted, HGrModel *outModel);
void UiArtAddBottomBar(FrameId frameId, float width, uint32_t layer);
// One quad (0, h), (w, h), (0, 0), (w, 0) with setCount texture sets, set i
// spanning origins[i] to origins[i] + extents[i] in the same corner order.
HGrGeoset UiArtBuildQuad(FrameSize size, uint32_t setCount, const FramePoint *extents, const FramePoint *origins);

// Layer the shell's art procedures draw into.
inline constexpr uint32_t UI_ART_LAYER = 1;
int32_t UiPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiImageButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiMarkerProc(const FrameMsgHdr *hdr, const void *msg, void *out);
