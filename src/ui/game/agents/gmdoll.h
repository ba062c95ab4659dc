// The doll: one character as a lit, animated model inside an ordinary frame.
// It shows its own player composite (built from an appearance word when a
// message first needs it) or a borrowed one, dresses it with up to nine
// equipment items, orbits and zooms a camera between the whole body and
// close-ups of body parts, and may draw a scrolling coloured backdrop.
// Windows create a frame with GmDollProc, push it, or name it as their base
// class, and drive it only with the messages below. UI thread only.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "composite/cpsapi.h"
#include "engine/frame/frmsg.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/model/mdlapi.h"

// Frame styles the doll reads.
inline constexpr uint32_t DOLL_STYLE_BACKGROUND = 0x1000;        // backdrop; message 72 needs it
inline constexpr uint32_t DOLL_STYLE_COMPOSITE_OPTION = 0x2000;  // own composite at half resolution
inline constexpr uint32_t DOLL_STYLE_FIT = 0x4000;               // model scaled to 72 units high
inline constexpr uint32_t DOLL_STYLE_CLEAR = 0x8000;             // frame cleared before drawing
inline constexpr uint32_t DOLL_STYLE_ALT_COMPOSITE = 0x10000;    // own composite on the other skeleton
inline constexpr uint32_t DOLL_STYLE_NO_ITEMS = 0x20000;         // equipment messages ignored

// Messages (the data pointer is the value where a message says "value").
inline constexpr uint32_t DOLL_MSG_SET_HOLD = 70;            // value: f32 bits, seconds without animation
inline constexpr uint32_t DOLL_MSG_SET_APPEARANCE = 71;      // value: appearance word
inline constexpr uint32_t DOLL_MSG_SET_BACKGROUND_COLOR = 72; // GmDollBackgroundColor
inline constexpr uint32_t DOLL_MSG_SET_PART_MASK = 73;       // value: composite parts to hide
inline constexpr uint32_t DOLL_MSG_USE_COMPOSITE = 74;       // GmDollComposite or null
inline constexpr uint32_t DOLL_MSG_USE_OTHER_COMPOSITE = 75; // GmDollComposite or null
inline constexpr uint32_t DOLL_MSG_SET_EQUIP_SLOT = 76;      // GmDollEquip
inline constexpr uint32_t DOLL_MSG_SET_CONTROLS = 77;        // GmDollControls
inline constexpr uint32_t DOLL_MSG_SET_OPACITY = 78;         // value: f32 bits, 0..1
inline constexpr uint32_t DOLL_MSG_SET_EMBLEM = 79;          // CompositeTabard or null
inline constexpr uint32_t DOLL_MSG_SET_TEAM_COLOR = 80;      // value: team colour id
inline constexpr uint32_t DOLL_MSG_SET_DISPLAY_FLAGS = 81;   // GmDollDisplayFlags
inline constexpr uint32_t DOLL_MSG_SET_CAMERA = 82;          // GmDollCamera
inline constexpr uint32_t DOLL_MSG_SET_COMPOSITE_ITEM = 83;  // GmDollCompositeItem

// Notifications to the parent; the first parameter is the mouse message's data.
inline constexpr int32_t GM_DOLL_NOTIFY_MOUSE_DOWN = 6;
inline constexpr int32_t GM_DOLL_NOTIFY_MOUSE_OVER = 7;

// Display flags (message 81).
inline constexpr uint32_t GM_DOLL_DISPLAY_PLAIN_EMBLEM = 0x1;
inline constexpr uint32_t GM_DOLL_DISPLAY_HIDE_HEAD = 0x2;          // slot 4
inline constexpr uint32_t GM_DOLL_DISPLAY_HIDE_COSTUME_BODY = 0x4;  // slot 7
inline constexpr uint32_t GM_DOLL_DISPLAY_HIDE_COSTUME_HEAD = 0x8;  // slot 8

inline constexpr uint32_t GM_DOLL_EQUIP_SLOTS = 9;
// Camera modes 0-13; 6 is the whole body, 7-13 the close-ups of equip slots.
inline constexpr uint32_t GM_DOLL_CAMERA_MODES = 14;
inline constexpr uint32_t GM_DOLL_CAMERA_NONE = 14;
inline constexpr uint32_t GM_DOLL_CAMERA_BODY = 6;
inline constexpr uint32_t GM_DOLL_CAMERA_FIT_HEAD = 3;  // the field of view fits the head
// Composite item ids from this one on are not put on the doll.
inline constexpr uint32_t GM_DOLL_COMPOSITE_ITEM_LIMIT = 3803;

inline constexpr float GM_DOLL_FOV = 0.9075712f;       // 52 degrees
inline constexpr float GM_DOLL_FOV_MIN = 0.17453294f;  // 10 degrees
inline constexpr float GM_DOLL_ORBIT = 110.0f;
inline constexpr float GM_DOLL_BODY_DEPTH = 40.12f;
inline constexpr float GM_DOLL_BODY_DEPTH_FIT = 34.0f;
inline constexpr float GM_DOLL_FIT_HEIGHT = 72.0f;

struct GmDollBackgroundColor {
    uint32_t argb;  // channels are its bytes, lowest first
    uint32_t snap;
};
struct GmDollComposite {
    const void *composite;  // either composite handle type; the doll takes its own reference
};
struct GmDollEquip {
    uint32_t itemId;
    uint32_t slot;  // 0-8
    uint32_t dyeColor;
};
struct GmDollControls {
    uint32_t rotate;    // mouse buttons orbit the camera
    uint32_t cursor;    // the rotate cursor over the doll
    uint32_t zoomMode;  // camera mode the zoom moves towards; 14 none
};
struct GmDollDisplayFlags {
    uint32_t clear;
    uint32_t set;
};
struct GmDollCamera {
    uint32_t mode;
    uint32_t snap;
};
struct GmDollCompositeItem {
    uint32_t compositeId;
    uint32_t option;  // the composite's dye byte
    uint32_t value;   // its dye colour
};

struct GmDollBackdrop {
    SmoothDamp4 color;  // bytes of the colour word, lowest first, 0..255
    HGrModel model;
    HGrMaterial material;
    HGrTexture textures[2];
    float opacity;
    float phase;
    uint32_t clearStyle;
};

struct GmDoll {
    uint32_t appearance;
    GmDollBackdrop *backdrop;
    SmoothDamp3 lookAt;
    HComposite compositeBasic;  // the composite shown, own or borrowed
    uint32_t partMask;
    HCompositePlayer compositePlayer;  // own composite; null while a borrowed one shows
    float size[2];
    SmoothDamp fov;
    FrameId frame;
    uint32_t items[GM_DOLL_EQUIP_SLOTS];
    uint32_t itemColors[GM_DOLL_EQUIP_SLOTS];
    HGrLight lights[2];
    HGrLightZone lightZone;
    HModel model;
    uint32_t modelReady;
    uint32_t rotateEnabled;
    SmoothDamp zoom;
    uint32_t zoomMode;
    TArray<HGrModel> modelList{64};
    SmoothDamp yaw;
    float holdSeconds;
    CompositeTabard *emblem;
    uint32_t teamColor;
    uint32_t displayFlags;
    float heightOffset;
    uint32_t cameraMode;
    uint32_t pendingMode;
    uint32_t pendingSnap;
    uint32_t borrowedOther;
    float opacity;  // of message 78, given again to a model made later
};

int32_t GmDollProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Dresses a doll in the player's shown equipment (costume slots as the
// player shows them), every slot but `skipSlot`.
void GmDollDressAsPlayer(FrameId doll, uint32_t skipSlot);
// The doll of a frame, null when the frame has none.
const GmDoll *GmDollGet(FrameId frameId);
// Dolls in and under the frame that are shown and dressed (a composite is
// set) but do not yet draw their figure in full: its model is not built,
// not posed, or its materials are loading or fading in.
uint32_t GmDollCountComing(FrameId within);
