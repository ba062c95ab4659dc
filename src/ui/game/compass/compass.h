// The compass: the round radar of the game screen (game-view child 13).
// Around the player it shows the local map, map markers, nearby agents, the
// active quest, hero flags, strokes drawn by party members and pings. The
// frame owns one CCompass; its parts (hero-flag controls, canvas, dial
// face, minimap, markers, agents and quest) are made on the first paint and
// all share the dial geometry below. UI thread only.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "engine/frame/frmsg.h"

HANDLE_DECLARE(HFrameImageList);
HANDLE_DECLARE(HGrModel);

class CCompassAiControl;
class CCompassCanvas;
class CCompassModel;
class CCompassMap;
class CCompassMarkers;
class CCompassTarget;

inline constexpr uint32_t COMPASS_FILE_BUTTONS = 256706;  // 256 x 512, 64 x 64 images
inline constexpr uint32_t COMPASS_FILE_ICONS = 256707;    // 128 x 64, 32 x 32 images
inline constexpr uint32_t COMPASS_FILE_CURSOR_PARTY = 256712;
inline constexpr uint32_t COMPASS_FILE_CURSOR_HERO = 256713;  // heroes 1 and 4-7
inline constexpr uint32_t COMPASS_FILE_CURSOR_HERO2 = 256714;
inline constexpr uint32_t COMPASS_FILE_CURSOR_HERO3 = 256715;
inline constexpr uint32_t COMPASS_FILE_CURSOR_REFUSED = 256716;

// Compass class messages.
inline constexpr uint32_t COMPASS_MSG_PLACE_AT_SCREEN = 70;  // FrameMsgDrag (its point); out: a mode was active
inline constexpr uint32_t COMPASS_MSG_PLACE_AT_POINT = 71;   // float[2] world point
inline constexpr uint32_t COMPASS_MSG_IS_PLACING = 72;       // out uint32_t
inline constexpr uint32_t COMPASS_MSG_PATH = 73;             // CompassPath
inline constexpr uint32_t COMPASS_MSG_FLAG_KEY = 74;         // value: flag 0-7, 8 = cancel
inline constexpr uint32_t COMPASS_MSG_CLEAR_FLAGS = 75;
inline constexpr uint32_t COMPASS_MSG_GET_MODE = 76;         // out uint32_t
inline constexpr uint32_t COMPASS_MSG_IS_FLAG_PLACED = 77;   // value: flag; out uint32_t
inline constexpr uint32_t COMPASS_MSG_GET_OBJECT = 78;       // out uintptr_t: the CCompass

// Compass message 73: a path of world points (x, y pairs).
struct CompassPath {
    uint32_t count;
    const float *points;
};

// Dial geometry. A world offset d maps to d x COMPASS_DIAL_SCALE of the
// dial's side; 4500 world units reach COMPASS_DIAL_RIM.
inline constexpr float COMPASS_DIAL_RANGE = 4500.0f;
inline constexpr float COMPASS_DIAL_RIM = 0.40625f;
inline constexpr float COMPASS_DIAL_RIM_SQ = 0.1650390625f;
inline constexpr float COMPASS_DIAL_SCALE = COMPASS_DIAL_RIM / COMPASS_DIAL_RANGE;
inline constexpr float COMPASS_DIAL_SHAPE = 1.1f;  // preferred height : width
inline constexpr uint32_t COMPASS_PREF_FIXED_DIAL = 92;

// The dial: its rectangle (x0, y0, x1, y1) in the compass's client units (y
// up), the world point at its centre and the unit rotation (rx, ry).
struct CompassDial {
    float rect[4] = {};
    float centre[2] = {};
    float rotation[2] = {0, 1};
};

// The dial rectangle of a w x h client: a = min(h / 1.1, w), (0, h - a, h / 1.1, h).
void CompassGetDialRect(float w, float h, float rect[4]);
// Side used to place things on the dial: min(width, height) of the rect.
float CompassDialSide(const float rect[4]);
// World point to the unrotated, scaled dial offset (dial units from centre).
void CompassWorldToOffset(const float centre[2], const float world[2], float offset[2]);
// Turns a dial offset: (x ry - y rx, x rx + y ry).
void CompassRotateOffset(const float rotation[2], const float offset[2], float out[2]);
// A dial offset beyond radius is moved onto that circle; returns its length before.
float CompassPinOffset(float offset[2], float radius);
// Rotated dial offset to client units: ((x + 0.5) d, (y + 0.5) d + y0), d = dial side.
void CompassOffsetToClient(const float rect[4], const float rotated[2], float out[2]);
// World point to client units on the dial, pinned to radius (0: unpinned);
// true when it lay beyond radius.
bool CompassWorldToClient(const CompassDial &dial, const float world[2], float radius, float out[2]);
// FRAME_MSG_MEASURE: width : height = 1 : 1.1 within the maximum.
void CompassMeasure(float maxW, float maxH, float size[2]);

struct CCompass {
    uint32_t flagMode = 8;
    float dialSize[2] = {};
    float rotation[2] = {0, 1};
    uint32_t dragStart = 0;
    uint32_t pendingFlag = 8;
    FrameId frame = 0;
    uint32_t hoveredMarker = 0;
    // Centre smoothing (observer mode); current is the dial centre.
    float smoothTime = 0.5f;
    float centre[2] = {};
    float centreTarget[2] = {};
    float velocity[2] = {};
    CCompassAiControl *aiControl = nullptr;
    CCompassCanvas *canvas = nullptr;
    CCompassModel *face = nullptr;
    CCompassMap *minimap = nullptr;
    CCompassMarkers *markers = nullptr;
    CCompassTarget *target = nullptr;
    HFrameImageList buttonList = nullptr;
    HFrameImageList iconList = nullptr;
    CompassDial dial;
};

int32_t CompassProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The compass object of a compass frame; null for other frames.
CCompass *CompassGet(FrameId frame);
// One tick of the compass (FRAME_MSG_RENDER_BEGIN).
void CompassTick(CCompass *compass, float seconds);
