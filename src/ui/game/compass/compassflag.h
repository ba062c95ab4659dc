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

struct CCompass;
class CCompassMarkers;

inline constexpr uint32_t AI_COMMAND_FLAGS = 8;
inline constexpr uint32_t COMPASS_FLAG_NONE = 8;
inline constexpr uint32_t COMPASS_FLAG_BUTTONS = 4;
// ButtonAt: 0-3 the flag buttons, this the clear button, COMPASS_FLAG_NONE none.
inline constexpr uint32_t COMPASS_BUTTON_CLEAR = 4;
inline constexpr int32_t COMPASS_FLAG_TIMER = 0;
inline constexpr float COMPASS_FLAG_KEY_SECONDS = 0.2f;
inline constexpr uint32_t COMPASS_ART_RING = 256705;
// Tooltip texts of the buttons.
inline constexpr uint32_t COMPASS_TEXT_CLEAR = 24;
inline constexpr uint32_t COMPASS_TEXT_PLACED = 51741;
inline constexpr uint32_t COMPASS_TEXT_PARTY = 50495;
inline constexpr uint32_t COMPASS_TEXT_PARTY_80 = 51766;
inline constexpr uint32_t COMPASS_TEXT_HERO = 50496;

// The button ring and the clear button below the dial; exists only while
// heroes can be flagged on the map.
class CCompassAiControl {
public:
    static CCompassAiControl *Create(float size, HFrameImageList buttons);
    static void Destroy(CCompassAiControl *control);
    void SetSize(float size);
    // The ring (layer 5), the four buttons (layer 5) and the clear button
    // (layer 2) into the frame's content.
    void Paint(FrameId frame, uint32_t flagMode);
    bool HitTest(const float point[2]) const;
    // Point in the frame's client units, y up from the bottom.
    uint32_t ButtonAt(const float point[2]) const;
    // The tip of the hovered button (none when nothing is hovered).
    void UpdateTooltip(FrameId frame);
    // Flag i can be given: on a game map with enough heroes (flag 0: any
    // hero, or a party flag with heroes or henchmen).
    static bool IsAvailable(uint32_t flag);
    // Picture indexes of the button list.
    uint32_t ButtonImage(uint32_t button, uint32_t flagMode) const;
    uint32_t ClearImage() const;

    uint32_t hoveredButton = COMPASS_FLAG_NONE;
    uint32_t tooltipState = 7;
    HFrameImageList buttonList = nullptr;
    uint32_t clearHovered = 0;
    float size[2] = {};
    HGrModel ringModel = nullptr;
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

// The marker under a client point (its drawn point out, may be null), the
// marker near a world point; 0 for none or without markers.
uint32_t CompassFlagMarkerAt(const CCompassMarkers *markers, const float point[2], float outPoint[2]);
uint32_t CompassFlagMarkerNear(const CCompassMarkers *markers, const float world[2]);

// Compass messages: 74 (flag key, 8 cancels), 75 (clear all), 70 (screen
// point; true when a flag mode was active), 71 (world point), the flag timer.
void CompassFlagOnKey(CCompass *compass, uint32_t aiFlag);
void CompassFlagClearAll(CCompass *compass);
bool CompassPlaceFlagAtScreenPoint(CCompass *compass, float x, float y);
void CompassPlaceFlagAtPoint(CCompass *compass, float x, float y);
void CompassFlagOnTimer(CCompass *compass, int32_t code);
// Mode 8, invalidate, cancel the flag drag.
void CompassFlagLeaveMode(CCompass *compass);

// Mouse on the buttons (client points); MouseUp runs before the canvas's.
void CompassFlagOnMouseMove(CCompass *compass, const float point[2]);
void CompassFlagOnMouseUp(CCompass *compass, const float point[2]);
void CompassFlagOnMouseLeave(CCompass *compass);
// A flag drag dropped on the compass.
void CompassFlagOnDrop(CCompass *compass, const float point[2], bool doubleClick);
