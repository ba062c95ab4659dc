// The game view's state and the handlers its source files share.
#pragma once
#include <cstdint>

#include "base/rtl/rtlmath.h"
#include "engine/frame/frmsg.h"
#include "ui/game/view/gmview.h"

struct CharCliHeroActive;
struct ConstMission;

// View flags.
// A notification's record is read as words; one sent by value points at
// its one word. A missing record reads as zeros.
inline uint32_t GmMsgWord(const void *msg, uint32_t index = 0) {
    return msg ? static_cast<const uint32_t *>(msg)[index] : 0;
}

inline constexpr uint32_t GM_VIEW_MOUSE_MOVED = 0x1;
inline constexpr uint32_t GM_VIEW_HOVER_FORCED = 0x2;
inline constexpr uint32_t GM_VIEW_SKILL_DEBUG = 0x4;
inline constexpr uint32_t GM_VIEW_EXAMINE = 0x8;
inline constexpr uint32_t GM_VIEW_LEVEL_PROGRESS_DONE = 0x10;
inline constexpr uint32_t GM_VIEW_LABELS_WAIT = 0x20;
inline constexpr uint32_t GM_VIEW_LABELS_OFF = 0x40;
inline constexpr uint32_t GM_VIEW_DOUBLE_CLICK_ONLY = 0x80;
inline constexpr uint32_t GM_VIEW_MOUSE_OVER = 0x100;
inline constexpr uint32_t GM_VIEW_DRAG_OVER = 0x200;
inline constexpr uint32_t GM_VIEW_NO_CLICK_WALK = 0x400;
inline constexpr uint32_t GM_VIEW_MAP_MODELS = 0x800;
inline constexpr uint32_t GM_VIEW_NAMES_A = 0x4000;
inline constexpr uint32_t GM_VIEW_NAMES_B = 0x8000;
inline constexpr uint32_t GM_VIEW_SUPPRESSED = 0x10000;
inline constexpr uint32_t GM_VIEW_CONCISE_TOGGLE = 0x20000;
inline constexpr uint32_t GM_VIEW_CINEMATIC = 0x40000;
inline constexpr uint32_t GM_VIEW_WORLD_MAP_OPEN = 0x80000;

// Child codes the view itself uses.
inline constexpr int32_t GM_CHILD_CINEMATIC = 1;
inline constexpr int32_t GM_CHILD_ERROR_TEXT = 4;
inline constexpr int32_t GM_CHILD_CHAT = 12;
inline constexpr int32_t GM_CHILD_COMPASS = 13;
inline constexpr int32_t GM_CHILD_DEV_SOUND = 16;
inline constexpr int32_t GM_CHILD_DEV_TEXT = 17;
inline constexpr int32_t GM_CHILD_QUIT = 87;
inline constexpr int32_t GM_CHILD_SCORE_SUMMARY = 100;
// The split dialogs of gold and items dropped on the world: opened by the
// selection, answered by the item handling.
inline constexpr int32_t GM_CHILD_GOLD_DROP_SPLIT = 105;
inline constexpr int32_t GM_CHILD_ITEM_DROP_SPLIT = 106;
inline constexpr int32_t GM_CHILD_START_MENU_BAR = 110;
inline constexpr int32_t GM_CHILD_WEAPON_BAR = 113;
inline constexpr int32_t GM_CHILD_START_ICON_FIRST = 114;
inline constexpr int32_t GM_CHILD_WORLD_MAP = 133;

// World map layer states (its user data).
inline constexpr int32_t GM_WORLD_MAP_OPENING = 0;
inline constexpr int32_t GM_WORLD_MAP_CLOSED = 1;
inline constexpr int32_t GM_WORLD_MAP_OPEN = 2;

inline constexpr int32_t GM_VIEW_TIMER_ERROR = 0;
inline constexpr int32_t GM_VIEW_TIMER_WORLD_MAP = 1;

// Preference flags the view reads.
inline constexpr uint32_t GM_PREF_AUTO_TARGET = 17;
inline constexpr uint32_t GM_PREF_SINGLE_CLICK_ACTS = 21;
inline constexpr uint32_t GM_PREF_INVERT_CAMERA = 22;
inline constexpr uint32_t GM_PREF_CLICK_TO_MOVE = 23;
inline constexpr uint32_t GM_PREF_OBSERVER_FOLLOW = 24;
inline constexpr uint32_t GM_PREF_PARTY_WINDOW_SHOWN = 36;
inline constexpr uint32_t GM_PREF_CONCISE_SKILLS = 50;
inline constexpr uint32_t GM_PREF_BARS = 59;
inline constexpr uint32_t GM_PREF_DOUBLE_TAP = 66;
inline constexpr uint32_t GM_PREF_NAMES_A = 89;
inline constexpr uint32_t GM_PREF_NAMES_B = 90;

inline constexpr uint32_t GM_VIEW_FRUSTUM_LIMIT = 1000000;
inline constexpr float GM_VIEW_FAR_PLANE = 48000.0f;

struct GmViewState {
    FrameId frame;
    uint32_t flags;
    uint8_t hidden[CONTROL_DIRECTLY_MAPPED_TERM];
    MathVec3 eye, target;
    float fov;
    float mouse[2];
    float screen[2];
    uint32_t npcAgent;
    uint32_t lastTradeMs;
    uint32_t spawnedParties;
    float attackClicks;
    uint32_t cursorKind;
    uint32_t renderPasses;
    uint32_t missionId;
    uint32_t map;
    const ConstMission *mission;
};

GmViewState *GmViewGetState();
bool GmViewIsObserving();
bool GmViewCinematicRuns();
bool GmViewWorldMapIsOpen();

// The projection from the camera's eye, target and field of view; logs an
// invalid frustum.
void GmViewSetProjection(FrameId frame, const MathVec3 &eye, const MathVec3 &target, float fov);
// Applies the name masks of the view flags (agents with name labels and
// with bars).
void GmViewApplyNameMasks();
// Chat notices of the active heroes' unspent points, empty skill bars and
// weapon slots (at the view's creation).
void GmViewPostHeroNotices();
// The hero's unspent-attribute notice alone (also on the hero's activation).
void GmViewPostHeroAttribNotice(const CharCliHeroActive &active);

// Key actions.
void GmViewKeysRegister(FrameId frame);
void GmViewKeyDown(FrameId frame, const FrameMsgKey &key);
void GmViewKeyUp(FrameId frame, const FrameMsgKey &key);
void GmViewToggleWorldMap(FrameId frame);
void GmViewRunStartMenuItem(FrameId frame, uint32_t item);
// Mouse on the world.
void GmViewMouseDown(FrameId frame, const FrameMsgMouse &mouse);
void GmViewMouseUp(FrameId frame, const FrameMsgMouse &mouse);
