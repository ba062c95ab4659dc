// Hero flags on the compass: flag 0 sends the whole party, flags 1-7 the
// heroes in the order the character client lists them. They are placed
// from the button ring below the dial, the flag keys (a key pressed twice
// quickly clears its flag), and by dropping a flag drag on the dial, on a
// map marker or into the 3-D view. The compass owns the records; these
// functions run its flag messages.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "engine/frame/frmsg.h"

HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HFrameImageList);

class CCompassCanvas;

inline constexpr uint32_t AI_COMMAND_FLAGS = 8;
inline constexpr uint32_t COMPASS_FLAG_NONE = 8;
// ButtonAt: 0-3 the flag buttons, this the clear button, COMPASS_FLAG_NONE none.
inline constexpr uint32_t COMPASS_BUTTON_CLEAR = 4;
inline constexpr uint32_t COMPASS_FLAG_BUTTONS = 4;
inline constexpr int32_t COMPASS_FLAG_TIMER = 0;
inline constexpr float COMPASS_FLAG_KEY_SECONDS = 0.2f;
// Radius of the drawing circle and of what is pinned to the rim, in dial units.
inline constexpr float COMPASS_DRAW_RADIUS = 0.40625f;
inline constexpr float COMPASS_DRAW_RADIUS_SQ = 0.1650390625f;

// The interaction state of the flags, kept in the compass record.
struct CompassFlagState {
    uint32_t flagMode = COMPASS_FLAG_NONE;  // the flag being placed
    uint32_t dragStart = 0;                 // the next tick begins the flag drag
    uint32_t pendingFlag = COMPASS_FLAG_NONE;  // a key waiting for its timer
};

// What the flags need of the compass's markers: the marker under a client
// point (its drawn point out, may be null) and the marker near a world
// point; 0 for none. Null functions find nothing.
struct CompassMarkerLookup {
    void *context = nullptr;
    uint32_t (*findAt)(void *context, const float point[2], float outPoint[2]) = nullptr;
    uint32_t (*findNearWorldPoint)(void *context, const float world[2]) = nullptr;
};
uint32_t CompassMarkerFindAt(const CompassMarkerLookup &markers, const float point[2], float outPoint[2]);
uint32_t CompassMarkerFindNear(const CompassMarkerLookup &markers, const float world[2]);

// The button ring and the clear button below the dial; exists only while
// heroes can be flagged on the map.
class CCompassAiControl {
public:
    static CCompassAiControl *Create(float size, HFrameImageList buttons);
    static void Destroy(CCompassAiControl *control);
    void SetSize(float size);
    // Adds the ring (layer 5), the four buttons (layer 5) and the clear
    // button (layer 2) to the frame's content.
    void Paint(FrameId frame, const CompassFlagState &state);
    bool HitTest(const float point[2]) const;
    // Point in the frame's client units, y up from the bottom.
    uint32_t ButtonAt(const float point[2]) const;
    void UpdateTooltip(FrameId frame);
    // Flag i can be given: on a game map with enough heroes (flag 0: any
    // hero, or a party flag with heroes or henchmen).
    static bool IsAvailable(uint32_t flag);
    // The button picture index for button i (0-3) and for the clear button.
    uint32_t ButtonImage(uint32_t button, const CompassFlagState &state) const;
    uint32_t ClearImage() const;

    uint32_t hoveredButton = COMPASS_FLAG_NONE;
    uint32_t tooltipState = 7;
    HFrameImageList buttonList = nullptr;
    uint32_t clearHovered = 0;
    float size[2] = {};
    HGrModel ringModel = nullptr;
};

// The compass's parts the flag flows touch, filled by the compass per call.
struct CompassFlagHost {
    FrameId frame = 0;
    CompassFlagState *state = nullptr;
    CCompassAiControl *aiControl = nullptr;  // null: heroes cannot be flagged
    CCompassCanvas *canvas = nullptr;
    CompassMarkerLookup markers;
};

// The hero agent of flag 1-7 (0 when the list has fewer heroes), 0 for flag 0.
uint32_t CompassGetHeroAgent(uint32_t commandFlag);
// The flag's point; false when not placed (both coordinates infinite).
bool CompassGetFlagPoint(uint32_t flag, float point[2]);
bool CompassIsFlagPlaced(uint32_t flag);
bool CompassAnyFlagPlaced(uint32_t lastFlag = AI_COMMAND_FLAGS - 1);
// Sends the flag to a point (plane); off a game map nothing goes.
void CompassSendFlag(uint32_t flag, float x, float y, uint32_t plane);
// Sends (+inf, +inf) for the flag, or for every placed flag with COMPASS_FLAG_NONE.
void CompassClearFlags(uint32_t flag);

// Compass messages: 74 (flag key, 8 cancels), 75 (clear all), 70 (screen
// point; true when a flag mode was active), 71 (map point), the flag timer.
void CompassFlagOnKey(const CompassFlagHost &host, uint32_t aiFlag);
void CompassFlagClearAll(const CompassFlagHost &host);
bool CompassPlaceFlagAtScreenPoint(const CompassFlagHost &host, float x, float y);
void CompassPlaceFlagAtPoint(const CompassFlagHost &host, float x, float y);
void CompassFlagOnTimer(const CompassFlagHost &host, int32_t code);
void CompassFlagLeaveMode(const CompassFlagHost &host);

// Mouse on the buttons (client points); MouseUp runs before the canvas's.
void CompassFlagOnMouseMove(const CompassFlagHost &host, const float point[2]);
void CompassFlagOnMouseUp(const CompassFlagHost &host, const float point[2]);
void CompassFlagOnMouseLeave(const CompassFlagHost &host);
void CompassFlagOnDragOver(const CompassFlagHost &host, const float point[2]);
// A flag drag dropped on the compass.
void CompassFlagOnDrop(const CompassFlagHost &host, const float point[2], bool doubleClick);
