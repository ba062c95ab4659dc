// What the hero and the pet commander panels share: their buttons' image
// lists and painting, the tooltips that name the commanded character and its
// target, the targets a lock may take, the portrait and the rows of effects.
// UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frimglist.h"
#include "engine/frame/frmsg.h"

// A button class's images and the highlight shown while the mouse is over
// one, made with the class's first frame.
struct GmCmdImageLists {
    HFrameImageList buttons;
    HFrameImageList highlight;
};

// `count` 32 x 32 images cut from art `art` of `artDims`, and the highlight.
void GmCmdListsOpen(GmCmdImageLists *lists, uint32_t art, Coord2u artDims, uint32_t count, uint32_t highlightArt);
void GmCmdListsClose(GmCmdImageLists *lists);
// Image `image` in `rect`, with the highlight over it when `over`.
void GmCmdPaintButton(FrameId id, const GmCmdImageLists &lists, const FrameRect &rect, uint32_t image, bool over,
                      uint32_t layers);

void GmCmdSetTip(FrameId id, const char16_t *coded);
// Text `text` with one name, or two: a name not known (null) shows as text 704.
const char16_t *GmCmdEncodeName(uint32_t text, const char16_t *name);
const char16_t *GmCmdEncodeNames(uint32_t text, const char16_t *first, const char16_t *second);

// A target a lock may take: a character in view, hostile or neutral.
bool GmCmdLockable(uint32_t target);

// The portrait child, turning the commanded character with the mouse.
FrameId GmCmdDollCreate(FrameId panel, uint32_t style, int32_t code);
// Shows agent `value` (a frame message value) in the portrait.
void GmCmdDollShow(FrameId doll, const void *value);

// The effect rows stacked upwards above the panel, first row lowest.
struct GmCmdEffectRow {
    int32_t code;
    float iconSize;
};
void GmCmdPlaceEffects(FrameId panel, const GmCmdEffectRow (&rows)[2], float width, float height);
