// The frame record and the hooks the frame modules call on each other.
// Only the frame modules include this.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"

struct Frame;
struct FrameCursorArt;
class CFrameLayoutItem;

// Broadcast registration of one frame for one id (frmsg.cpp).
struct FrameRegistration;

// The message part: class stack, id and broadcast registrations.
struct CMsg {
    CMsg();
    TArray<FrameClassSlot> m_classes{21};
    int32_t childCode = 0;
    FrameId frameId = 0;
    TList<FrameRegistration> registrations;
};

// Key of the child-code and name tables: parent id in the high word.
struct FrameCodeKey : THashKey8 {};
struct FrameNameKey : THashKey8 {};

// The relation part. One without an owner is a walk marker.
struct FrameRelation : FrameCodeKey, FrameNameKey {
    FrameRelation();
    ~FrameRelation();
    Frame *owner = nullptr;
    FrameRelation *m_parent = nullptr;
    int32_t code = 0;
    uint32_t nameHash = 0;
    TList<FrameRelation> m_childList;
    TList<FrameRelation> m_depthList;
    int32_t layer = 0;
    uint32_t childOrder = 0;  // stamp: changes whenever a child comes, goes or moves
    TLink childLink;
    TLink depthLink;
    THashLink codeLink;
    THashLink nameLink;
};

// Rectangle part: wanted place, applied rectangles and size settings.
struct FrameRectPart {
    TLink layoutLink;  // node in the layout dirty list
    FramePosition position{FRAME_ANCHOR_FORM, 0, 0, 0, 0};
    FrameRect client{};
    FrameRect visible{};
    FrameRect frame{};
    int16_t maxW = 0;
    int16_t maxH = 0;
    int16_t defaultW = 0;
    int16_t defaultH = 0;
    int16_t offsetX = 0;
    int16_t offsetY = 0;
};

struct FrameTimerNode;
// Timers part: link in the active-timer frame list and the pending timers,
// newest first.
struct FrameTimers {
    FrameTimers();
    Frame *owner = nullptr;  // null for the walk marker of the frame list
    TLink activeLink;
    TList<FrameTimerNode> list;
};

// Darkening overlay of a modal frame.
struct FrameOverlay {
    float elapsed = 0;
    HGrModel model = nullptr;
    TLink link;  // node in the overlay update list
};

// Content part: layers of retained models, invalid mask and fade.
struct FrameContentPart {
    Frame *owner = nullptr;
    float fadeDuration = 0;
    float fadeElapsed = 0;
    uint32_t fadeFlags = 0;
    float fadeSource = 0;
    float fadeTarget = 0;
    uint32_t invalid = FRAME_CONTENT_ALL;
    FrameOverlay *overlay = nullptr;
    uint32_t layerCount = 0;  // layers the array reaches
    TArray<HGrModel> layers[FRAME_CONTENT_LAYERS] = {TArray<HGrModel>{16}, TArray<HGrModel>{16}, TArray<HGrModel>{16},
                                                     TArray<HGrModel>{16}, TArray<HGrModel>{16}, TArray<HGrModel>{16},
                                                     TArray<HGrModel>{16}, TArray<HGrModel>{16}, TArray<HGrModel>{16},
                                                     TArray<HGrModel>{16}};
    TLink invalidLink;
    TLink fadeLink;
};

// One button pressed on a frame and not yet released.
struct FramePressNode {
    uint32_t button = 0;
    Frame *frame = nullptr;
    TLink frameLink;
    TLink globalLink;
};

// Mouse part: held buttons, mouse flags and the frame's pressed buttons.
struct FrameMousePart {
    Frame *owner = nullptr;
    uint32_t buttonState = 0;
    uint32_t flags = 0x11;
    TList<FramePressNode> dispatch{LIST_LINK_OFFSET(FramePressNode, frameLink)};
};

// A key registration or a pressed key of a frame.
struct FrameKeyNode {
    uint32_t code = 0;  // all bits set: a character registration
    uint32_t flags = 0;
    Frame *frame = nullptr;
    TLink frameLink;
    TLink listLink;
};

// Keyboard part: pressed keys and registrations.
struct FrameKeyPart {
    TList<FrameKeyNode> dispatch{LIST_LINK_OFFSET(FrameKeyNode, frameLink)};
    TList<FrameKeyNode> registrations{LIST_LINK_OFFSET(FrameKeyNode, frameLink)};
};

struct Frame {
    Frame();
    ~Frame();
    int32_t cacheKey = 0;
    float opacity = 1;
    FrameContentPart content;
    FrameMousePart mouse;
    FrameKeyPart key;
    FrameCursorArt *cursor = nullptr;
    int32_t formControl = -1;
    uint32_t formHash = 0xFFFFFFFF;
    TArray<CFrameLayoutItem *> layoutItems{64};
    CMsg msg;
    void *nonClient = nullptr;
    FrameRectPart rect;
    FrameRelation relation;
    uint32_t state = FRAME_STATE_UI_HIDEABLE;
    uint32_t styles = 0;
    int32_t textStyle = 0;
    FrameTimers timers;
    void *tooltip = nullptr;
    int32_t userData = 0;
};

// ------------------------------------------------------------------ frapi.cpp
// Looks up a live frame: asserts "frameId" and "Validate(id)".
Frame *FrameLookup(FrameId frameId);
// The live frame with that id, or null.
Frame *FrameFind(FrameId frameId);
// Parent id 0 = the root.
Frame *FrameLookupParent(FrameId parentId);
int32_t IFrameSend(Frame *frame, uint32_t msgId, const void *msg, void *out);
int32_t IFrameNotify(Frame *frame, int32_t code, intptr_t param1, intptr_t param2);
void IFrameDestroy(Frame *frame);
// Answers 1 when the frame is gone afterwards, 0 when vetoed.
int32_t IFrameClose(Frame *frame);
FrameId IFrameCreate(Frame *parent, uint32_t styles, int32_t childCode, FrameProc proc, uintptr_t createParam,
                     const char16_t *name);
uint32_t FrameLiveCount();
// Forgets every id; only while no frame lives.
void FrameIdReset();

// ------------------------------------------------------------------ frmsg.cpp
// Unlinks and frees every broadcast registration of the frame.
void FrameMsgUnregisterAll(CMsg *msg);
// Empties the message table.
void FrameMsgReset();

// -------------------------------------------------------------- frrelation.cpp
Frame *FrameRootGet();
void FrameRelationConstruct(Frame *frame, Frame *parent, int32_t code, const char16_t *name);
void FrameRelationApplyStyles(Frame *frame);
// Step 5 of destruction: leaves the popup or overlay table.
void FrameRelationLeaveTables(Frame *frame);
void FrameRelationTeardown(Frame *frame);
Frame *FrameRelationGetParent(const Frame *frame);
// Related-frame query on records; layerChanged (may be null) tells whether
// the answer's layer differs from the sibling's.
Frame *FrameRelationQuery(Frame *frame, uint32_t relation, Frame *sibling, int32_t *layerChanged);
// Marker walk: the next child after (forward codes) or before the marker,
// which moves next to it; null at the end. start is the first code of the
// walk (1, 0, 3 or 7); the marker must be unlinked before the first call.
Frame *FrameRelationWalk(Frame *frame, FrameRelation *marker, uint32_t startCode);
// Live popups in stacking order (bottom first) and live overlays.
void FrameRelationGetPopups(TArray<FrameId> *out);
void FrameRelationGetOverlays(TArray<FrameId> *out);
// The drag frame of the cursor module (none until it makes one).
void FrameRelationSetDragFrame(Frame *frame);

// ------------------------------------------------------------------ frstate.cpp
// new = (set | (old & ~clear)) ^ toggle, then the listeners are told.
void FrameStateChange(Frame *frame, uint32_t set, uint32_t clear, uint32_t toggle);
void FrameStateApplyStyles(Frame *frame);
bool FrameIsVisibleRec(const Frame *frame);
void FrameStateReset();

// ------------------------------------------------------------------ frtimer.cpp
void FrameTimersTeardown(Frame *frame);
void FrameTimersReset();

// ------------------------------------------------------------------ frrect.cpp
FrameRect FrameComputeRect(Frame *frame);
FrameSize IFrameGetPreferredSize(Frame *frame, float maxW, float maxH);
FrameRect IFrameGetInsets(Frame *frame);
FrameRect IFrameGetClipRegion(const Frame *frame);
void FrameRectReset();
// Size of the place the frame's position describes in its parent.
FrameSize FramePositionSize(const Frame *frame);

// ------------------------------------------------------------------ frlayout.cpp
void FrameLayoutQueue(Frame *frame, bool sizeDue);
void IFrameInvalidateSize(Frame *frame);
void FrameLayoutCreateHook(Frame *frame);
// Runs after the relation teardown, so the parent is passed in.
void FrameLayoutDestroyHook(Frame *frame, Frame *parent);
void FrameLayoutReset();

// -------------------------------------------------------------- frlayoutitem.cpp
void FrameLayoutItemsRun(Frame *frame, float w, float h);
FrameSize FrameLayoutItemsMeasure(Frame *frame, float maxW, float maxH);
void FrameLayoutItemsTeardown(Frame *frame);

// ------------------------------------------------------------------ frcontent.cpp
void FrameContentCreate(Frame *frame);
// The modal overlay of a frame built with FRAME_STYLE_MODAL.
void FrameContentApplyStyles(Frame *frame);
void FrameContentDestroy(Frame *frame);
// kind 0 client resized, 1 client moved, 2 frame resized, 3 frame moved.
void FrameContentRectChanged(Frame *frame, int32_t kind);
void FrameContentStateChanged(Frame *frame, uint32_t oldState, uint32_t newState);
void FrameContentMarkInvalid(Frame *frame, uint32_t mask);
void FrameContentInvalidateSubtree(Frame *frame);
void FrameContentAdd(Frame *frame, uint32_t count, const HGrModel *models, uint32_t layer, bool takeOwnership);
// The rectangle a layer group is drawn in (frame or client rectangle) cut to
// the screen and snapped to whole pixels; false when nothing is left.
bool FrameContentViewRect(const FrameRect &rect, FrameRect *out);
void FrameContentReset();

// ------------------------------------------------------------------ frinit.cpp
struct EventInfo;
// The frame system's handler of an event id, null for ids it does not take
// (tests drive the handlers directly).
using FrameEventHandler = void (*)(const EventInfo *info, const void *data);
FrameEventHandler FrameSystemHandler(uint32_t eventId);
// Turns frame capture on as a playback start-up with a "Capture" folder does.
void FrameCaptureStart();
// The device the frame system was started on (null before and after).
HGrDevice FrameSystemGetDevice();

// ------------------------------------------------------------------ frmouse.cpp
FrameEventHandler FrameMouseHandler(uint32_t eventId);
// Once per render: the frame under the mouse again when something moved.
void FrameMouseRenderStep();
void FrameMouseInvalidate();
// Escape ends a drag or closes the ephemeral frame; true when consumed.
bool FrameMouseCancelKey(uint32_t key);
void FrameMouseStateChanged(Frame *frame, uint32_t oldState, uint32_t newState);
void FrameMouseCreateHook(Frame *frame);
// Releases the frame's buttons (with FRAME_MSG_MOUSE_UP) and its roles.
void FrameMouseRelease(Frame *frame);
void FrameMouseDestroyHook(Frame *frame);
void FrameMouseReset();

// ------------------------------------------------------------------ frkey.cpp
FrameEventHandler FrameKeyHandler(uint32_t eventId);
void FrameKeyImeState(uint32_t value, uint32_t state);
void FrameKeyStateChanged(Frame *frame, uint32_t oldState, uint32_t newState);
void FrameKeyCreateHook(Frame *frame);
void FrameKeyDestroyHook(Frame *frame);
void FrameKeyReset();
// Key events of mouse buttons 3 and 4.
void FrameKeyDown(uint32_t key, uint32_t repeat, uint32_t modifiers);
void FrameKeyUp(uint32_t key, uint32_t word, uint32_t modifiers);

// ------------------------------------------------------------------ frcursor.cpp
// The cursor part of a frame; the first one (the root's) builds the system
// cursors, the last one's teardown releases them.
void FrameCursorConstruct(Frame *frame);
void FrameCursorTeardown(Frame *frame);
// The hover frame changed (null: none, which shows the default cursor).
void FrameCursorSelect(Frame *frame);
// The system cursor shown while no frame is hovered.
void FrameCursorSetDefault(uint32_t cursor);
// Before the move processing of every mouse move (normalised position).
void FrameCursorMouseMove(float x, float y);
// Each render: the device's cursor before the frames, the software cursor
// after them.
void FrameCursorHardwareStep();
void FrameCursorRenderStep();
// The screen changed: the software cursor is rebuilt for the new size.
void FrameCursorDeviceChanged();
// Forgets the show count, the default cursor and the mouse (tests); no
// frame may live.
void FrameCursorReset();

// ------------------------------------------------------------------ frnonclient.cpp
struct FrameMouseEvent;
// The non-client frame of the mouse module changes: the old frame's
// interaction ends (quiet: without messages, for a dying frame), the new
// one's begins.
void FrameNonClientEnd(Frame *frame);
void FrameNonClientForget(Frame *frame);
void FrameNonClientBegin(Frame *frame);
// Presses, moves and releases with the element under the mouse (0 when the
// mouse is over another frame).
void FrameNonClientPress(Frame *frame, const FrameMouseEvent &e, int32_t element);
void FrameNonClientMove(Frame *frame, const FrameMouseEvent &e, int32_t element);
void FrameNonClientRelease(Frame *frame, const FrameMouseEvent &e, int32_t element);
// The pressed and tracked elements a frame paints (0, 0 unless it is the
// frame of the running interaction).
void FrameNonClientElements(const Frame *frame, int32_t *clickElement, int32_t *trackElement);
// The text language changed: every title is decoded again.
void FrameNonClientDecodeTitles();
void FrameNonClientDestroyHook(Frame *frame);
void FrameNonClientReset();

// ------------------------------------------------------------------ frtip.cpp
// The frame under the mouse offers its tooltip (null: none).
void FrameTipSetActive(Frame *frame);
bool FrameTipIsTipFrame(const Frame *frame);
void FrameTipTeardown(Frame *frame);
void FrameTipReset();

// ------------------------------------------------------------------ frform.cpp
// Size of the frame's form control for its parent's client size; false
// (and 0, 0) when the frame has none.
bool FrameFormControlSize(const Frame *frame, FrameSize parent, uint32_t *w, uint32_t *h);
// Place of the control relative to the parent's client top-left, y downward.
bool FrameFormControlPlace(const Frame *frame, FrameSize parent, float ownW, float ownH, FrameSize *place);
void FrameFormControlDefaultSize(const Frame *frame, uint32_t *w, uint32_t *h);
// DefSize of the form bound to the frame itself, 0 when none.
FrameSize FrameFormDefSize(const Frame *frame);

// ------------------------------------------------------------------ frcache.cpp
void FrCacheFrameCreated(Frame *frame);
void FrCacheFrameDestroyed(Frame *frame);
// Empties the draw list (and the compiled list with it).
void FrCacheReset();
// Drops the compiled list; content models changed.
void FrCacheFlushModels();
void FrCacheStateChanged(Frame *frame, uint32_t oldState, uint32_t newState);
// The frames in painting order; rebuilt when empty.
Frame *const *FrCacheGetDrawList(uint32_t *count);
void FrCacheRender(float seconds);
// The compiled instructions as the next render would run them (tests):
// kind 0 models (count of them), 1 custom render, 2 client viewport, 3
// frame viewport, with the frame of kinds 1-3; and how often the draw list
// was built.
struct FrCacheStep {
    uint32_t kind;
    FrameId frame;
    uint32_t count;
};
uint32_t FrCacheGetSteps(FrCacheStep *steps, uint32_t capacity);
uint32_t FrCacheGetBuildCount();
// The device the cache draws on (null: the default device).
void FrCacheSetDevice(HGrDevice device);
