// The frame tree's public entry points: creation and destruction, classes,
// messages, broadcasts, relations, state and timers. Every entry point runs
// on the thread that owns the frame system and asserts a live, non-zero id.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// A class slot receives messages sent to the frame.
inline constexpr uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000;

struct FrameClassSlot {
    FrameProc proc;   // null in a slot pushed but not yet given a procedure
    uintptr_t param;  // the class's instance word
    uint32_t flags;
};

// ----------------------------------------------------------------- state bits
inline constexpr uint32_t FRAME_STATE_CHILD_OFFSET = 0x1;
inline constexpr uint32_t FRAME_STATE_CLIPPED = 0x2;
inline constexpr uint32_t FRAME_STATE_CREATED = 0x4;
inline constexpr uint32_t FRAME_STATE_DESTROYING = 0x8;
inline constexpr uint32_t FRAME_STATE_DISABLED = 0x10;
inline constexpr uint32_t FRAME_STATE_FOCUS = 0x20;
inline constexpr uint32_t FRAME_STATE_MOUSE_OVER = 0x40;
inline constexpr uint32_t FRAME_STATE_DROP_TARGET = 0x80;
inline constexpr uint32_t FRAME_STATE_HIDDEN = 0x200;
inline constexpr uint32_t FRAME_STATE_OWN_OPACITY = 0x400;
inline constexpr uint32_t FRAME_STATE_LAID_OUT = 0x800;
inline constexpr uint32_t FRAME_STATE_NO_RENDER = 0x1000;
inline constexpr uint32_t FRAME_STATE_SIZE_DUE = 0x2000;
inline constexpr uint32_t FRAME_STATE_UI_HIDEABLE = 0x4000;
inline constexpr uint32_t FRAME_STATE_MOVING = 0x8000;
inline constexpr uint32_t FRAME_STATE_RESIZING = 0x10000;
inline constexpr uint32_t FRAME_STATE_TRANSPARENT = 0x20000;
// Any of these on the frame or an ancestor hides it.
inline constexpr uint32_t FRAME_STATE_INVISIBLE =
    FRAME_STATE_CLIPPED | FRAME_STATE_HIDDEN | FRAME_STATE_TRANSPARENT;

// ----------------------------------------------------------------- style bits
inline constexpr uint32_t FRAME_STYLE_HIDDEN = 0x1;
inline constexpr uint32_t FRAME_STYLE_DISABLED = 0x2;
inline constexpr uint32_t FRAME_STYLE_EPHEMERAL = 0x8;
inline constexpr uint32_t FRAME_STYLE_MODAL = 0x10;
inline constexpr uint32_t FRAME_STYLE_POPUP = 0x20;
inline constexpr uint32_t FRAME_STYLE_CENTER = 0x30;  // modal popup: centred on the screen
inline constexpr uint32_t FRAME_STYLE_CLIP_CHILDREN = 0x40;
inline constexpr uint32_t FRAME_STYLE_FILL_PARENT = 0x80;
inline constexpr uint32_t FRAME_STYLE_SIZE_LAYS_OUT_PARENT = 0x100;
inline constexpr uint32_t FRAME_STYLE_SIZE_SIZES_PARENT = 0x200;
inline constexpr uint32_t FRAME_STYLE_OVERLAY = 0x400;

// ------------------------------------------------------ records and classes
FrameId FrameCreate(FrameId parentId, uint32_t styles, int32_t childCode, FrameProc proc, uintptr_t createParam,
                    const char16_t *name);
void FrameDestroy(FrameId frameId);
void FrameDestroyChildren(FrameId frameId);
void FrameClose(FrameId frameId);
int32_t FrameSendMsg(FrameId frameId, uint32_t msgId, const void *msg, void *out);
// Sends a text-layout request {text, length, rect, flags, value, params,
// models} to the class that draws text.
int32_t FrameSendTextMsg(FrameId frameId, uint32_t msgId, const char16_t *text, uint32_t length,
                         const FrameRect *rect, uint32_t layoutFlags, uint32_t fontFlags, uint32_t value,
                         void *params, void *modelArray);
int32_t FrameDefProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t FrameNotifyParent(FrameId childId, int32_t notifyId, intptr_t param1, intptr_t param2);
uint32_t FramePushClass(FrameId frameId, FrameProc proc, uint32_t flags);
void FrameSetClass(FrameId frameId, uint32_t index, FrameProc proc, uint32_t flags);
void FramePopClass(FrameId frameId, uint32_t index);
void FrameSetClassFlags(FrameId frameId, FrameProc subclassFrameProc, uint32_t set, uint32_t clear);
int32_t FrameHasClass(FrameId frameId, FrameProc proc);
int32_t FrameIsValid(FrameId frameId);
void FrameAssertValid(FrameId frameId, uint32_t value1, uint32_t value2);
int32_t FrameGetChildCode(FrameId frameId);
// Frees the ids released since the last call; once per tick.
void FrameIdFlush();
// The procedure at the bottom of the standard controls.
int32_t FrameBasicProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Sends FRAME_MSG_DRAW_RECT to the frame's most-derived class.
int32_t FrameDrawRect(FrameId frameId, int32_t kind, int32_t param, const FrameRect *rect, int32_t layer,
                      void **outModel);

// The text request FrameSendTextMsg packs.
struct FrameTextMsg {
    const char16_t *text;
    uint32_t length;
    FrameRect rect;
    uint32_t layoutFlags;
    uint32_t fontFlags;
    uint32_t value;
    void *params;
    void *modelArray;
};

// Builds the root frame, which has no parent, classes or creation messages;
// the frame system's start-up calls it once.
FrameId FrameCreateRoot();
// Destroys the root frame and with it the whole tree.
void FrameDestroyRoot();

// ----------------------------------------------------------------- broadcasts
void FrameRegisterMsg(FrameId frameId, uint32_t msgId);
void FrameUnregisterMsg(FrameId frameId, uint32_t msgId);
// Delivers msgId (>= FRAME_MSG_EX) to every registered frame, oldest
// registration first; out reaches every receiver unchanged.
void FrameBroadcastMsg(uint32_t msgId, const void *msg, void *out);
// The frame system's own broadcasts 60-69, without the id check.
void FrameBroadcastSystemMsg(uint32_t msgId, const void *msg, void *out);

// ------------------------------------------------------------------ relations
inline constexpr uint32_t FRAME_RELATION_FIRST_DEPTH = 0;
inline constexpr uint32_t FRAME_RELATION_FIRST_CHILD = 1;
inline constexpr uint32_t FRAME_RELATION_NEXT_DEPTH = 2;
inline constexpr uint32_t FRAME_RELATION_LAST_CHILD = 3;
inline constexpr uint32_t FRAME_RELATION_PREV_DEPTH = 4;
inline constexpr uint32_t FRAME_RELATION_NEXT_CHILD = 5;
inline constexpr uint32_t FRAME_RELATION_PREV_CHILD = 6;
inline constexpr uint32_t FRAME_RELATION_LAST_DEPTH = 7;

inline constexpr uint32_t FRAME_ORDER_AFTER = 0;
inline constexpr uint32_t FRAME_ORDER_BEFORE = 1;

FrameId FrameGetRoot();
FrameId FrameGetParent(FrameId frameId);
FrameId FrameGetChild(FrameId parentId, int32_t code);
// A child found by name hash under the parent (0 = root), as form binding
// looks it up.
FrameId FrameGetChildByName(FrameId parentId, const char16_t *name);
FrameId FrameGetRelation(FrameId frameId, uint32_t relation, FrameId siblingId);
int32_t FrameIsAncestor(FrameId frameId, FrameId otherId);
void FrameSetLayer(FrameId frameId, int32_t layer);
void FrameSetChildOrder(FrameId frameId, uint32_t mode, FrameId siblingId);
// A stamp of the frame's children: it changes whenever a child is made,
// destroyed or moved in the order, so a copy of the order taken with an
// unchanged stamp is still good.
uint32_t FrameGetChildOrderStamp(FrameId frameId);
void FrameActivate(FrameId frameId);

// ---------------------------------------------------------------------- state
void FrameShow(FrameId frameId, int32_t show);
void FrameEnable(FrameId frameId, int32_t enable);
int32_t FrameIsShown(FrameId frameId);
int32_t FrameIsVisible(FrameId frameId);
int32_t FrameIsEnabled(FrameId frameId);
int32_t FrameIsInputEnabled(FrameId frameId);
uint32_t FrameIsDestroying(FrameId frameId);
uint32_t FrameHasFocus(FrameId frameId);
uint32_t FrameIsMouseOver(FrameId frameId);
void FrameSuppressRender(FrameId frameId, int32_t suppress);
void FrameSetOwnOpacity(FrameId frameId, int32_t own);
void FrameSetUiHideable(FrameId frameId, int32_t hideable);
uint32_t FrameTestStyles(FrameId frameId, uint32_t mask);
uint32_t FrameGetState(FrameId frameId);
void FrameSetUserData(FrameId frameId, int32_t value);
int32_t FrameGetUserData(FrameId frameId);
int32_t FrameShowUi(int32_t show);
int32_t FrameIsUiShown();

// --------------------------------------------------------------------- timers
void FrameSetTimer(FrameId frameId, int32_t code, float seconds);
void FrameKillTimer(FrameId frameId, int32_t code);
// Advances every pending timer by seconds; once per render.
void FrameTimersAdvance(float seconds);
