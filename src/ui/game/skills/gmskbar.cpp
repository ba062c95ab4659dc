/*
 * Puts an agent's skills on screen as a row or block of slots, and turns presses and drags on them
 * into commands to the character client. GmSkillBarProc owns a BarRecord and creates child slots
 * whose ids equal their slot index; it lays them out and passes agent and mode down by message.
 * GmSkillSlotProc owns a SlotRecord that mirrors one slot of the client's bar and forwards its
 * state to an image child, which does the drawing. Client changes arrive at the slots as notices,
 * and a slot whose mirror no longer matches re-reads itself. Drops of skills from elsewhere go
 * through GmSkillBarPlace, which picks the copy and clears conflicting slots. The mode, an edge
 * and a type, must be set before the background or tooltip placement can be looked up.
 */
#include "ui/game/skills/gmskbar.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "account/cli/acctcliunlock.h"
#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "comm/commcli.h"
#include "const/programmer/constsealeddeck.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/game/controls/gmctlskcard.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/skills/gmtipskill.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t IMAGE_STYLES = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS | FRAME_STYLE_FILL_PARENT;
constexpr uint32_t DARKENER_STYLES = FRAME_STYLE_FILL_PARENT;
constexpr int32_t DARKENER_LAYER = 2;
constexpr uint32_t BACKGROUND_TEX_OP = 7;
constexpr uint32_t BACKGROUND_FLAGS = 26;
constexpr uint32_t DRAG_BUTTON = 0;
constexpr uint32_t CURSOR_ACCEPT = 9075;
constexpr uint32_t CURSOR_REFUSE = 8957;
constexpr uint32_t CURSOR_REFUSE_TEXTURE = 89820;
constexpr uint32_t KEY_SKILL_FIRST = 164;
constexpr uint32_t ACTION_REPORT_SLOT = 9;
// One past the last valid skill id, so it cannot collide with a real link.
constexpr uint32_t NO_LINKED_SKILL = SKILLS;
constexpr uint32_t SKILL_ALIAS = 3068;
constexpr uint32_t SKILL_ALIAS_BASE = 411;
constexpr uint32_t MISSION_ONE_COPY_FIRST = 721;
constexpr uint32_t MISSION_ONE_COPY_LAST = 725;
// RechargeOf turns this value into infinity when the client reports it as the time left, and
// ignores the table's recharge when it appears there.
constexpr uint32_t RECHARGE_UNLIMITED = 0x7FFFFFFF;

// SlotCreate registers a slot for every entry here and SlotNotice has a case for each. An entry
// added without a case there is dropped silently.
constexpr uint32_t SLOT_NOTICES[] = {
    UI_MSG_SKILL_ADRENALINE_GAIN, UI_MSG_SKILL_ADRENALINE, UI_MSG_SKILLBAR_DISABLED, UI_MSG_SKILL_PENDING,
    UI_MSG_SKILLBAR_ACTIVE,       UI_MSG_SKILL_RECHARGE,   UI_MSG_SKILLBAR_CHANGED,  UI_MSG_PREF_FLAG,
    UI_MSG_DECK_BUILDER_AGENT,    UI_MSG_SKILL_KEY_FLASH,
};

// One background look with its tooltip placement. The left and right edges share one vertical
// image and the top and bottom edges one horizontal image; the mirror flags tell the two uses
// apart.
struct ModeRow {
    uint32_t art;
    const char16_t *path;  // kept beside the file id for whoever lists the art
    FrameBorders insets;
    bool mirrorX, mirrorY;
    uint32_t frameAnchor, tipAnchor;
    FramePoint tipOffset;
};

// By mode type, then edge.
constexpr ModeRow MODES[SkillBarMode::MODE_TYPES][SkillBarMode::MODE_EDGES] = {
    {
        {SKILL_BAR_ART_LOCKED_HORZ, u"/Art/Ui/Game/SkillBar/SkillBarLockedHorz.tga", {16, 11, 16, 7}, false, false,
         10, 3, {0, 18}},
        {SKILL_BAR_ART_LOCKED_VERT, u"/Art/Ui/Game/SkillBar/SkillBarLockedVert.tga", {11, 16, 7, 16}, false, false,
         12, 10, {18, 0}},
        {SKILL_BAR_ART_LOCKED_VERT, u"/Art/Ui/Game/SkillBar/SkillBarLockedVert.tga", {7, 16, 11, 16}, true, false,
         10, 12, {-18, 0}},
        {SKILL_BAR_ART_LOCKED_HORZ, u"/Art/Ui/Game/SkillBar/SkillBarLockedHorz.tga", {16, 7, 16, 11}, false, true, 3,
         10, {0, -18}},
    },
    {
        {SKILL_BAR_ART_UNLOCKED_HORZ, u"/Art/Ui/Game/SkillBar/SkillBarUnlockedHorz.tga", {16, 11, 16, 7}, false,
         false, 10, 3, {0, 18}},
        {SKILL_BAR_ART_UNLOCKED_VERT, u"/Art/Ui/Game/SkillBar/SkillBarUnlockedVert.tga", {11, 16, 7, 16}, false,
         false, 12, 10, {18, 0}},
        {SKILL_BAR_ART_UNLOCKED_VERT, u"/Art/Ui/Game/SkillBar/SkillBarUnlockedVert.tga", {7, 16, 11, 16}, true,
         false, 10, 12, {-18, 0}},
        {SKILL_BAR_ART_UNLOCKED_HORZ, u"/Art/Ui/Game/SkillBar/SkillBarUnlockedHorz.tga", {16, 7, 16, 11}, false,
         true, 3, 10, {0, -18}},
    },
};

// MODE_EDGES and MODE_TYPES are one past the last index and stand for "not set yet". Test this
// before indexing MODES, or the lookup reads beyond the table.
bool ModeIsSet(const SkillBarMode &mode) {
    return mode.m_modeEdge < SkillBarMode::MODE_EDGES && mode.m_modeType < SkillBarMode::MODE_TYPES;
}

bool IsOutpost() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

bool IsGameMap() {
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

bool IsHero(uint32_t agent) {
    return agent && CharCliHeroGetByAgent(agent) != nullptr;
}

// Zero is refused first, so a slot without an agent does not match when the client reports no
// controlled agent as zero.
bool IsControlled(uint32_t agent) {
    return agent && agent == CharCliAgentGetControlled();
}

// Words of a notification payload; false when it is missing.
bool Words(const void *msg, uint32_t *words, uint32_t count) {
    // The payload carries no length, so the caller must not ask for more words than the message id
    // is known to bring.
    if (!msg)
        return false;
    std::memcpy(words, msg, count * sizeof(uint32_t));
    return true;
}

// Reinterprets the bits instead of converting the number: the word 0x3F800000 becomes 1.0, not
// 1065353216.0.
float WordFloat(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof(f));
    return f;
}

// ------------------------------------------------------------------- the bar

struct BarRecord {
    FrameId frameId;
    // Zero until the first agent message, which matches the slots' own starting state.
    uint32_t m_agentId;
    SkillBarMode mode;
    SkillBarGrid grid;
};

// Null before creation has stored the record and again after destruction has zeroed the parameter,
// so callers test the result.
BarRecord *Bar(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<BarRecord *>(*hdr->param) : nullptr;
}

// Slots need the mode for tooltip placement and the bar needs it for its background, hence both
// the messages and the repaint.
void BarSendMode(const BarRecord *bar) {
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i)
        if (const FrameId slot = FrameGetChild(bar->frameId, int32_t(i)))
            FrameSendMsg(slot, SKILL_SLOT_MSG_MODE, &bar->mode, nullptr);
    FrameInvalidate(bar->frameId);
}

void BarCreate(const FrameMsgHdr *hdr) {
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    const FrameId id = hdr->frameId;
    // The record belongs to the frame and is deleted on FRAME_MSG_DESTROY. It starts with an unset
    // mode and one row of zero-sized slots.
    auto *bar = new BarRecord{id, 0, {SkillBarMode::MODE_EDGES, SkillBarMode::MODE_TYPES}, {SKILL_BAR_SLOTS, 1, 0}};
    *hdr->param = reinterpret_cast<uintptr_t>(bar);
    // The index is passed twice: as the child id, by which the bar finds the slot again, and as
    // the creation parameter, which becomes the slot's hotKey.
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i)
        FrameCreate(id, hdr->styles & SKILL_BAR_STYLE_SLOT_MASK, int32_t(i), GmSkillSlotProc, i, nullptr);
    // The bottom edge holds until a move message picks another. The type is settled here from the
    // map, and BarMoved changes the edge alone.
    bar->mode = {SKILL_BAR_EDGE_BOTTOM, IsOutpost() ? SKILL_BAR_TYPE_UNLOCKED : SKILL_BAR_TYPE_LOCKED};
    BarSendMode(bar);
}

void BarPaint(const BarRecord *bar, uint32_t styles, const FrameMsgPaint *paint) {
    if (!(styles & SKILL_BAR_STYLE_BACKGROUND) || !paint || !(paint->layers & 1) || !ModeIsSet(bar->mode))
        return;
    // The rectangle reaches past the frame by the mode's insets and may have swapped sides for
    // mirroring.
    const FrameRect rect = GmSkillBarBackgroundRect(paint->frame, bar->mode);
    char16_t path[3];
    FrameContentAddNineGridThirds(bar->frameId, &rect, UiArtPath(GmSkillBarBackgroundArt(bar->mode), path),
                                  {SKILL_BAR_ART_SIZE, SKILL_BAR_ART_SIZE}, BACKGROUND_TEX_OP, BACKGROUND_FLAGS, 0,
                                  nullptr);
}

void BarMoved(BarRecord *bar, const FrameMsgMoved *moved) {
    if (!moved)
        return;
    const uint32_t edge = GmSkillBarPickEdge(*moved);
    // Moves that keep the same edge end here, so dragging the bar about does not message every
    // slot at each step.
    if (edge == bar->mode.m_modeEdge)
        return;
    bar->mode.m_modeEdge = edge;
    BarSendMode(bar);
}

void BarSize(BarRecord *bar, uint32_t styles, const FrameMsgSize *size) {
    if (!size)
        return;
    // The grid comes from the new size and is stored before the loop, because both slot position
    // and slot size are read from it.
    bar->grid = GmSkillBarComputeGrid({size->width, size->height}, styles & SKILL_BAR_STYLE_ONE_ROW);
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i)
        if (const FrameId slot = FrameGetChild(bar->frameId, int32_t(i)))
            FrameSetRect(slot, GmSkillBarSlotPos(bar->grid, size->height, i), {bar->grid.size, bar->grid.size});
}

void BarSetAgent(BarRecord *bar, uint32_t agent) {
    // Setting the same agent again does nothing. Later changes to that agent's bar reach the slots
    // through their own notices.
    if (agent == bar->m_agentId)
        return;
    bar->m_agentId = agent;
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i)
        if (const FrameId slot = FrameGetChild(bar->frameId, int32_t(i)))
            FrameSendMsg(slot, SKILL_SLOT_MSG_AGENT, FrameMsgFromValue(agent), nullptr);
}

// ------------------------------------------------------------------ a slot

struct SlotRecord {
    FrameId frameId;
    uint32_t m_agentId;
    // Slot index from 0 to SKILL_BAR_SLOTS - 1, fixed at creation. It is the index for client
    // calls and the offset for key codes.
    uint32_t hotKey;
    // Copied at creation, so later style changes on the frame do not reach this record.
    uint32_t styles;
    bool darkened;
    // Non-zero while darkened is true; ApplyDarkener changes the two together and asserts that
    // they agree.
    FrameId darkenerFrameId;
    // Zero means an empty slot. ReadSlot also stores zero for ids outside the skill table, so a
    // non-zero value may index it.
    uint32_t m_skillId;
    // Tells apart several copies of one skill on the same bar; notices name both skill and copy.
    uint32_t m_skillCopy;
    SkillBarMode mode;
};

SlotRecord *Slot(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<SlotRecord *>(*hdr->param) : nullptr;
}

FrameId Image(const SlotRecord *slot) {
    return FrameGetChild(slot->frameId, SKILL_SLOT_CHILD_IMAGE);
}

// The message is dropped when there is no image child, so state sent before the image is created
// would be lost.
void ImageMsg(const SlotRecord *slot, uint32_t msgId, const void *msg) {
    if (const FrameId image = Image(slot))
        FrameSendMsg(image, msgId, msg, nullptr);
}

// The value travels in the message pointer itself and needs no storage. Structures go through
// ImageMsg by address instead.
void ImageFlag(const SlotRecord *slot, uint32_t msgId, uint32_t value) {
    ImageMsg(slot, msgId, FrameMsgFromValue(value));
}

// Updates the record alone. The caller has to run Refresh afterwards for the change to show.
void ReadSlot(SlotRecord *slot) {
    uint32_t skill = 0, copy = 0;
    if (slot->m_agentId)
        CharCliSkillbarGetSkill(slot->m_agentId, slot->hotKey, &skill, &copy);
    // A skill the tables do not know shows as an empty slot.
    if (skill >= SKILLS) {
        LogMsgA(2, "Skill bar slot %u of agent %u holds unknown skill %u", slot->hotKey, slot->m_agentId, skill);
        skill = copy = 0;
    }
    slot->m_skillId = skill;
    slot->m_skillCopy = copy;
}

void SetTooltip(const SlotRecord *slot) {
    const FrameId id = slot->frameId;
    // An empty slot has no tooltip. The player's no-tip preference also removes it, except on
    // slots whose style demands one.
    if (!slot->m_skillId ||
        (!(slot->styles & SKILL_SLOT_STYLE_ALWAYS_TIP) && PrefGetFlag(SKILL_BAR_PREF_NO_TIP))) {
        FrameClearTooltip(id);
        return;
    }
    // For a hero the tip offers the opposite of the current state: a disabled skill gets the hint
    // to enable it, an enabled one the hint to disable it. The tooltip therefore has to be rebuilt
    // when that state changes.
    uint32_t flags = 0;
    if (IsHero(slot->m_agentId))
        flags = CharCliSkillbarIsDisabled(slot->m_agentId, slot->hotKey) ? FLAG_SHOW_ENABLE_AI_HINT
                                                                         : FLAG_SHOW_DISABLE_AI_HINT;
    const TipSkillMsgCreate create{slot->m_skillId, flags, GM_TIP_SKILL_POWER_AGENT, slot->m_agentId, 0};
    FrameSetTooltip(id, 0, GmTipSkillProc, &create, sizeof(create));
    // Without a known mode the tooltip keeps its default placement. SlotSetMode places an existing
    // tooltip once the mode arrives.
    if (ModeIsSet(slot->mode)) {
        const ModeRow &row = MODES[slot->mode.m_modeType][slot->mode.m_modeEdge];
        FrameSetTooltipPlacement(id, row.frameAnchor, row.tipAnchor, row.tipOffset);
    }
}

void SendAdrenaline(const SlotRecord *slot) {
    // An empty slot, or a map that is not a game map, sends a null payload instead of a fill of
    // zero.
    if (slot->m_skillId && IsGameMap()) {
        const GmCtlSkillImageAdrenaline fill{CharCliSkillbarGetAdrenaline(slot->m_agentId, slot->hotKey),
                                             ConstSkillGet(slot->m_skillId).adrenaline};
        ImageMsg(slot, GM_CTL_SKILL_IMAGE_MSG_ADRENALINE, &fill);
    } else {
        ImageMsg(slot, GM_CTL_SKILL_IMAGE_MSG_ADRENALINE, nullptr);
    }
}

// Returns the seconds left and the full length they are measured against, both zero when nothing
// is recharging.
GmCtlSkillImageRecharge RechargeOf(const SlotRecord *slot) {
    if (!slot->m_skillId)
        return {0, 0};
    const uint32_t ms = CharCliSkillbarGetRecharge(slot->m_agentId, slot->hotKey);
    if (!ms)
        return {0, 0};
    constexpr float INF = std::numeric_limits<float>::infinity();
    // Dividing this value by 1000 would give a finite time of weeks, so it is passed on as
    // infinity.
    if (ms == RECHARGE_UNLIMITED)
        return {INF, INF};
    const float seconds = float(ms) / 1000.0f;
    const int32_t recharge = ConstSkillGet(slot->m_skillId).recharge;
    // The table holds no usable length here, so the time left serves as the full length too.
    if (uint32_t(recharge) == RECHARGE_UNLIMITED)
        return {seconds, seconds};
    // The full length is never below the time left. With 4500 ms left and a table recharge of 10
    // the result is 4.5 of 10; with 12000 ms left it is 12 of 12.
    return {seconds, std::fmax(seconds, float(recharge))};
}

// Sends the whole record and the client's live state to the image. It does not re-read the slot's
// content, so ReadSlot must come first when that may have changed. The agent itself is sent by
// SlotSetAgent.
void Refresh(const SlotRecord *slot) {
    const uint32_t skill = slot->m_skillId, agent = slot->m_agentId, key = slot->hotKey;
    ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_SKILL, skill);
    SendAdrenaline(slot);
    // An empty slot sends 0 here and in the next two lines without asking the client.
    ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_DISABLED, skill ? CharCliSkillbarIsDisabled(agent, key) : 0);
    ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_PENDING, skill ? CharCliSkillbarIsPending(agent, key) : 0);
    ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_ACTIVE, skill ? CharCliSkillbarIsActive(agent, key) : 0);
    const GmCtlSkillImageRecharge recharge = RechargeOf(slot);
    ImageMsg(slot, GM_CTL_SKILL_IMAGE_MSG_RECHARGE, &recharge);
    ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_NOT_ALLOWED, GmSkillIsAllowedOnMap(skill) ? 0 : 1);
    ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_USABLE, (slot->styles & SKILL_SLOT_STYLE_HUD) && skill && IsGameMap());
    SetTooltip(slot);
}

void RefreshHotKey(const SlotRecord *slot) {
    uint32_t label = GM_CTL_SKILL_IMAGE_KEY_NONE;
    // Key labels belong to the controlled character's own HUD bar; any other slot sends the "none"
    // label.
    if ((slot->styles & SKILL_SLOT_STYLE_HUD) && IsControlled(slot->m_agentId)) {
        uint32_t table[FRAME_KEYS];
        FrameKeyGetRemapTable(FRAME_KEYS, table);
        for (uint32_t i = 0; i < FRAME_KEYS; ++i) {
            // The table runs from key to action, so it is searched backwards. Slot 2 looks for
            // 166, and if several keys are mapped to it the lowest index gives the label.
            if (table[i] == KEY_SKILL_FIRST + slot->hotKey) {
                label = i;
                break;
            }
        }
    }
    ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_HOT_KEY, label);
}

// Greys out a deck builder button while some agent is being edited. Any non-zero agent counts,
// whether or not it is this slot's own.
void ApplyDarkener(SlotRecord *slot, uint32_t editedAgent) {
    const bool darkened = (slot->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) && editedAgent;
    // Acting on changes alone makes repeated notices harmless; a second shade would otherwise trip
    // the assertion below.
    if (darkened == slot->darkened)
        return;
    slot->darkened = darkened;
    ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_DESATURATE, darkened);
    if (darkened) {
        ASSERTMSG(!slot->darkenerFrameId, "!darkenerFrameId");
        const FrameId shade =
            FrameCreate(slot->frameId, DARKENER_STYLES, SKILL_SLOT_CHILD_DARKENER, CtlImgProc, 0, nullptr);
        FrameSetMouseFlags(shade, 0, ~0u);
        // The image sits in layer 0, so this layer puts the shade over it.
        FrameSetLayer(shade, DARKENER_LAYER);
        const uint32_t argb = SKILL_SLOT_DARKENER_ARGB;
        HGrMaterial material = GrMaterialCreateSolidColor(&argb);
        CtlImgSetImage(shade, material, {0, 0}, {1, 1}, {0, 0});
        GrMaterialClose(material);
        slot->darkenerFrameId = shade;
    } else {
        ASSERTMSG(slot->darkenerFrameId, "darkenerFrameId");
        // The shade is a child frame and may already have been destroyed, so the id is checked
        // before use.
        if (FrameIsValid(slot->darkenerFrameId))
            FrameDestroy(slot->darkenerFrameId);
        slot->darkenerFrameId = 0;
    }
}

// Asks by broadcast which agent the deck builder is editing. The answer stays zero when nobody
// replies.
uint32_t DeckBuilderAgent() {
    uint32_t edited = 0;
    FrameBroadcastMsg(UI_MSG_DECK_BUILDER_QUERY, nullptr, &edited);
    return edited;
}

void SlotCreate(const FrameMsgHdr *hdr, uintptr_t createParam) {
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    ASSERTMSG(createParam < SKILL_BAR_SLOTS, "hotKeyIndex < CHAR_SKILL_HOTKEYS");
    const FrameId id = hdr->frameId;
    auto *slot = new SlotRecord{
        id, 0, uint32_t(createParam), hdr->styles, false, 0, 0, 0, {SkillBarMode::MODE_EDGES, SkillBarMode::MODE_TYPES}};
    *hdr->param = reinterpret_cast<uintptr_t>(slot);
    // The image has to exist before Refresh below, since ImageMsg drops what it cannot deliver.
    const FrameId image = FrameCreate(id, IMAGE_STYLES, SKILL_SLOT_CHILD_IMAGE, GmCtlSkillImageProc, 0, nullptr);
    FrameSetMouseFlags(image, 0, ~0u);
    FrameSetLayer(image, 0);
    Refresh(slot);
    FrameSetMouseFlags(id, FRAME_MOUSE_DROP_TARGET, 0);
    FrameRegisterMsg(id, FRAME_MSG_KEY_REMAP);
    // Buttons take their hover state from this message instead of their own mouse-over; see how
    // GmSkillSlotProc handles the two.
    if (slot->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)
        FrameRegisterMsg(id, FRAME_MSG_MOUSE_OVER_CHANGED);
    for (uint32_t msg : SLOT_NOTICES)
        FrameRegisterMsg(id, msg);
}

// The order matters: the record is read for the new agent before Refresh sends it. The edited
// agent is asked for, so a slot that gets its agent while the builder is open darkens without
// waiting for a notice.
void SlotSetAgent(SlotRecord *slot, uint32_t agent) {
    slot->m_agentId = agent;
    ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_AGENT, agent);
    ReadSlot(slot);
    Refresh(slot);
    RefreshHotKey(slot);
    ApplyDarkener(slot, DeckBuilderAgent());
}

void SlotSetMode(SlotRecord *slot, const SkillBarMode *mode) {
    if (!mode || !ModeIsSet(*mode))
        return;
    slot->mode = *mode;
    // A slot without a tooltip needs nothing now, because SetTooltip applies the stored mode when
    // it makes one.
    if (FrameHasTooltip(slot->frameId)) {
        const ModeRow &row = MODES[mode->m_modeType][mode->m_modeEdge];
        FrameSetTooltipPlacement(slot->frameId, row.frameAnchor, row.tipAnchor, row.tipOffset);
    }
}

void StartDrag(const SlotRecord *slot) {
    const FrameId image = Image(slot);
    // The drag picture takes the size of the image on screen, or of the slot if there is no image,
    // and is held by its centre.
    const FrameRect rect = image ? FrameGetFrameRect(image) : FrameGetFrameRect(slot->frameId);
    const FrameSize size{rect.x1 - rect.x0, rect.y1 - rect.y0};
    const FrameId drag = FrameCreateDragFrame(0, GmCtlSkillImageProc, 0, size, {size.w / 2, size.h / 2});
    if (drag)
        FrameSendMsg(drag, GM_CTL_SKILL_IMAGE_MSG_SKILL, FrameMsgFromValue(slot->m_skillId), nullptr);
    // The source slot goes along so that the drop can tell a swap within the bar from a skill
    // brought in from outside.
    const GmSkillDrag payload{slot->m_skillId, slot->m_agentId, slot->hotKey};
    FrameDragBegin(slot->frameId, DRAG_BUTTON, 0, MOUSE_OP_DRAG_SKILL, &payload, sizeof(payload));
}

// The first matching meaning of the press wins: hero toggle, slot report, opening the deck
// builder, using the skill, then dragging. Reordering the tests changes what a click does.
void SlotMouseDown(const SlotRecord *slot, const FrameMsgMouse *press) {
    if (!press || press->button != 0)
        return;
    const uint32_t agent = slot->m_agentId, key = slot->hotKey;
    const bool hero = IsHero(agent);
    if (hero && slot->m_skillId) {
        uint32_t toggle = 0;
        // Any listener may claim the press by writing a non-zero answer; otherwise it goes on to
        // the meanings below.
        FrameBroadcastMsg(UI_MSG_HERO_SLOT_TOGGLE, nullptr, &toggle);
        if (toggle) {
            CharCliSkillbarSendSlot(agent, key);
            return;
        }
    }
    if (GmIsKey148Down() && IsOutpost()) {
        CharCliAgentSendAction(ACTION_REPORT_SLOT, agent);
        return;
    }
    if (slot->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) {
        FrameBroadcastMsg(UI_MSG_DECK_BUILDER_OPEN, &agent, nullptr);
        return;
    }
    if (slot->styles & SKILL_SLOT_STYLE_HUD) {
        if (!slot->m_skillId)
            return;
        // On a game map a HUD press uses the skill and never starts a drag. On other maps it falls
        // through to the drag at the end.
        if (IsGameMap()) {
            if (IsControlled(agent))
                GmSkillUse(agent, key);
            else if (hero && CharCliSkillbarIsActive(agent, key))
                CharCliHeroSkillUseActive(agent, key);
            else if (hero)
                CharCliHeroSkillUse(agent, key, AvSelectGetTarget());
            return;
        }
    }
    if (slot->m_skillId)
        StartDrag(slot);
}

// A skill can land only on a bar of the agent it was dragged for, and not on a slot already
// showing it. Outside an outpost it must also come from a bar slot, so bars can be rearranged
// there but not given new skills.
bool DragAccepted(const SlotRecord *slot, const GmSkillDrag &drag) {
    return slot->m_agentId && drag.agent == slot->m_agentId && drag.skill != slot->m_skillId &&
           !(!IsOutpost() && drag.hotKey == GM_SKILL_DRAG_NOT_FROM_BAR);
}

void SlotDragOver(const SlotRecord *slot, const FrameMsgDrag *drag) {
    if (!drag || drag->kind != MOUSE_OP_DRAG_SKILL || !drag->data)
        return;
    const bool accepted = DragAccepted(slot, *static_cast<const GmSkillDrag *>(drag->data));
    // Sent on refusal too, so the highlight goes out when the dragged skill stops being
    // acceptable.
    ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_DROP_TARGET, accepted);
    if (drag->acceptOut)
        *drag->acceptOut = accepted ? SKILL_SLOT_ACCEPT : 0;
}

void SlotDrop(const SlotRecord *slot, const FrameMsgDrag *drag) {
    if (!drag || drag->kind != MOUSE_OP_DRAG_SKILL || !drag->data)
        return;
    const GmSkillDrag op = *static_cast<const GmSkillDrag *>(drag->data);
    // The payload is range-checked here again, because the skill id and slot index go on to table
    // and client lookups.
    if (!slot->m_agentId || !op.skill || op.skill >= SKILLS || !op.agent || op.hotKey > GM_SKILL_DRAG_NOT_FROM_BAR) {
        LogMsgA(2, "Skill drop refused: skill %u agent %u slot %u onto agent %u", op.skill, op.agent, op.hotKey,
                slot->m_agentId);
    } else if (op.hotKey == GM_SKILL_DRAG_NOT_FROM_BAR) {
        GmSkillBarPlace(slot->m_agentId, slot->hotKey, op.skill);
    } else {
        uint32_t skill = 0, copy = 0;
        CharCliSkillbarGetSkill(slot->m_agentId, op.hotKey, &skill, &copy);
        // The bar may have changed while the mouse was held. The swap happens only if the source
        // slot still holds the dragged skill.
        if (skill == op.skill)
            CharCliSkillbarSwap(slot->m_agentId, op.hotKey, slot->hotKey);
    }
    // Refused and stale drops reach this line as well, so the highlight does not linger.
    ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_DROP_TARGET, 0);
}

void SlotDragEnd(SlotRecord *slot, const FrameMsgDrag *drag) {
    // The drop side asked for removal. This empties the slot's mirror and its image but sends the
    // client nothing from here.
    if (drag && drag->kind == MOUSE_OP_DRAG_SKILL && drag->accept == SKILL_SLOT_DROP_REMOVES) {
        slot->m_skillId = 0;
        slot->m_skillCopy = 0;
        Refresh(slot);
    }
    // Cursor and drag picture are cleared however the drag ended, even without a payload.
    FrameClearCursor(slot->frameId);
    FrameCloseDragFrame();
}

void SlotDragMove(const SlotRecord *slot, const FrameMsgDrag *drag) {
    char16_t path[3];
    if (drag && drag->accept) {
        FrameSetCursorArt(slot->frameId, UiArtPath(CURSOR_ACCEPT, path), {0, 0});
    } else {
        FrameSetCursorArt(slot->frameId, UiArtPath(CURSOR_REFUSE, path), {0, 0});
        FrameSetCursorTextureFile(slot->frameId, UiArtPath(CURSOR_REFUSE_TEXTURE, path));
    }
}

// The character client may change a bar in another order than its notices
// reach the slot: a slot out of step re-reads and redraws instead of
// applying a notice meant for another content. True when it did.
bool Resync(SlotRecord *slot) {
    uint32_t skill = 0, copy = 0;
    CharCliSkillbarGetSkill(slot->m_agentId, slot->hotKey, &skill, &copy);
    // The copy is compared as well, so a slot that kept its skill but now holds another copy
    // counts as out of step.
    if (skill == slot->m_skillId && copy == slot->m_skillCopy)
        return false;
    LogMsgA(2, "Skill bar slot %u of agent %u out of step: re-read", slot->hotKey, slot->m_agentId);
    ReadSlot(slot);
    Refresh(slot);
    return true;
}

// Handles first the notices that concern any slot, then those about one agent's bar, which are
// dropped unless they name this slot's agent.
void SlotNotice(SlotRecord *slot, uint32_t msgId, const void *msg) {
    // Five words is the longest payload read below, that of the recharge notice.
    uint32_t w[5] = {};
    switch (msgId) {
    case UI_MSG_PREF_FLAG:
        if (Words(msg, w, 1) && w[0] == SKILL_BAR_PREF_NO_TIP)
            SetTooltip(slot);
        return;
    case UI_MSG_DECK_BUILDER_AGENT:
        // A notice without a payload counts as no agent being edited and lifts the darkener.
        ApplyDarkener(slot, Words(msg, w, 1) ? w[0] : 0);
        return;
    case UI_MSG_SKILL_KEY_FLASH:
        // The code is the flash base plus the slot index, so one slot of the controlled
        // character's bar reacts.
        if (Words(msg, w, 1) && w[0] == slot->hotKey + SKILL_SLOT_FLASH_CODE_BASE && IsControlled(slot->m_agentId))
            ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_CAPTURE, 0);
        return;
    default:
        break;
    }
    // The rest are about one agent's bar.
    if (!Words(msg, w, 1) || !slot->m_agentId || w[0] != slot->m_agentId)
        return;
    // Word 0 is now known to be this slot's agent. The cases below copy again from the start with
    // the length their own message has.
    switch (msgId) {
    case UI_MSG_SKILL_ADRENALINE_GAIN: {
        Words(msg, w, 2);
        // After a resync the notice may describe other content, so the flash is skipped.
        if (Resync(slot))
            return;
        const float seconds = WordFloat(w[1]);
        ImageMsg(slot, GM_CTL_SKILL_IMAGE_MSG_ADRENALINE_FLASH, &seconds);
        return;
    }
    case UI_MSG_SKILL_ADRENALINE:
        // A resync has already sent the adrenaline as part of Refresh.
        if (!Resync(slot))
            SendAdrenaline(slot);
        return;
    case UI_MSG_SKILLBAR_DISABLED:
        Words(msg, w, 3);
        if (w[1] >= SKILL_BAR_SLOTS) {
            if (slot->hotKey == 0)  // one line per bar
                LogMsgA(2, "Skill bar notice for agent %u names slot %u", w[0], w[1]);
            return;
        }
        if (w[1] == slot->hotKey) {
            ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_DISABLED, w[2]);
            // The hero hint in the tooltip depends on the disabled state, so it is rebuilt with
            // it.
            SetTooltip(slot);
        }
        return;
    case UI_MSG_SKILL_PENDING:
    case UI_MSG_SKILLBAR_ACTIVE:
    case UI_MSG_SKILL_RECHARGE: {
        // The words are agent, skill, copy and then the value: one flag for pending and active,
        // two floats for recharge.
        Words(msg, w, msgId == UI_MSG_SKILL_RECHARGE ? 5 : 4);
        // Skill and copy must both match, so with two copies on the bar just the one meant reacts.
        if (Resync(slot) || !slot->m_skillId || w[1] != slot->m_skillId || w[2] != slot->m_skillCopy)
            return;
        if (msgId == UI_MSG_SKILL_RECHARGE) {
            const GmCtlSkillImageRecharge recharge{WordFloat(w[3]), WordFloat(w[4])};
            ImageMsg(slot, GM_CTL_SKILL_IMAGE_MSG_RECHARGE, &recharge);
        } else {
            ImageFlag(slot, msgId == UI_MSG_SKILL_PENDING ? GM_CTL_SKILL_IMAGE_MSG_PENDING : GM_CTL_SKILL_IMAGE_MSG_ACTIVE,
                      w[3]);
        }
        return;
    }
    case UI_MSG_SKILLBAR_CHANGED: {
        // Kept before ReadSlot overwrites it, to tell a new skill from a mere re-read.
        const uint32_t old = slot->m_skillId;
        ReadSlot(slot);
        // Going from empty or another skill to a new one triggers this on a game map. Emptying the
        // slot or keeping the same skill does not.
        if (slot->m_skillId && slot->m_skillId != old && IsGameMap())
            ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_CAPTURE, 0);
        Refresh(slot);
        return;
    }
    default:
        return;
    }
}

// Tells the player in chat that a restricted skill was taken off the bar; other removed skills go
// without a message.
void PostRemoved(uint32_t removed) {
    if (removed >= SKILLS) {
        LogMsgA(2, "Skill bar emptied a slot of unknown skill %u", removed);
        return;
    }
    const ConstSkill &record = ConstSkillGet(removed);
    if (!(record.flags & SKILLFLAG_RESTRICTED))
        return;
    CommPostCodedText(SKILL_BAR_NOTICE_CHANNEL,
                      TextEncode(SKILL_BAR_TEXT_RESTRICTED_REMOVED, TEXT_PARAM_NUM1, SKILL_BAR_RESTRICTED_LIMIT,
                                 TEXT_PARAM_CODED1, TextEncodeId(record.nameId), TEXT_PARAM_NONE));
}

// How many copies of the skill this agent may have on the bar, with 0 refusing the placement. The
// dragged record can differ from the skill id, which has links and aliases already resolved.
uint32_t CopiesAvailable(uint32_t agent, const ConstSkill &dragged, uint32_t skill) {
    if (IsControlled(agent)) {
        const uint32_t mission = MissionCliGetMissionId();
        if (ConstSealedDeckIsSealedMission(mission)) {
            const uint32_t seed = PrefGetValue(GMSK_PREF_SEALED_SEED);
            const bool elite = dragged.flags & SKILLFLAG_ELITE;
            // The deck is searched under the skill's own profession and then under profession 0. A
            // skill found in neither goes on to the ordinary copy count below.
            if (seed && (ConstSealedDeckContains(skill, seed, dragged.profession, elite) ||
                         ConstSealedDeckContains(skill, seed, 0, elite)))
                return 1;
        } else if (mission >= MISSION_ONE_COPY_FIRST && mission <= MISSION_ONE_COPY_LAST) {
            return 1;
        }
        return CharCliSkillGetCopies(skill);
    }
    if (IsHero(agent)) {
        // A hero gets a single copy, judged by the account's unlocks for the dragged id, so
        // placing the same skill twice moves it.
        if (AccountBitsTest(AccountCliSkillGetUnlockedBits(), dragged.id))
            return 1;
        LogMsgA(2, "Skill %u is not unlocked for hero agent %u", dragged.id, agent);
        return 0;
    }
    LogMsgA(2, "Skill placed on agent %u, neither the controlled character nor a hero", agent);
    return 0;
}

}  // namespace

// ------------------------------------------------------------------ helpers

SkillBarGrid GmSkillBarComputeGrid(FrameSize bar, bool oneRow) {
    // Avoids dividing by zero for a bar without height, as before its first layout.
    if (bar.h <= 0)
        return {SKILL_BAR_SLOTS, 1, 0};
    if (oneRow)
        return {SKILL_BAR_SLOTS, 1, std::fmin(bar.h, bar.w / float(SKILL_BAR_SLOTS))};
    const float aspect = bar.w / bar.h;
    static const uint32_t s_columns[] = {1, 2, 4, 8};
    uint32_t best = SKILL_BAR_SLOTS;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (uint32_t d : s_columns) {
        // Square slots in d columns fill a bar whose aspect is d * d / SKILL_BAR_SLOTS. With 8
        // slots those are 0.125, 0.5, 2 and 8. A 300 by 200 bar has aspect 1.5, nearest to 2, and
        // so gets 4 columns, 2 rows and slots of min(100, 75) = 75.
        const float distance = std::fabs(aspect - float(d * d) / float(SKILL_BAR_SLOTS));
        // A tie keeps the earlier entry, thus fewer columns: aspect 5 lies 3 from both 2 and 8 and
        // gets 4.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = d;
        }
    }
    const uint32_t rows = SKILL_BAR_SLOTS / best;
    // The smaller quotient keeps slots square and inside the bar; a negative width ends as size 0.
    return {best, rows, std::fmax(0.0f, std::fmin(bar.h / float(rows), bar.w / float(best)))};
}

// Slots fill rows from the top left while y grows upwards, so y is counted down from the height.
// With 4 columns, size 75 and height 200, slot 5 is column 1 of row 1 and lands at 75, 50.
FramePoint GmSkillBarSlotPos(const SkillBarGrid &grid, float h, uint32_t index) {
    // An empty grid would otherwise divide by zero below.
    const uint32_t columns = grid.columns ? grid.columns : SKILL_BAR_SLOTS;
    return {float(index % columns) * grid.size, h - grid.size - float(index / columns) * grid.size};
}

// A bar taller than wide goes to the left or right edge, any other, squares included, to the
// bottom or top. The bar's centre decides which, and a centre exactly in the middle goes left or
// bottom.
uint32_t GmSkillBarPickEdge(const FrameMsgMoved &moved) {
    const float cx = moved.x + moved.width / 2, cy = moved.y + moved.height / 2;
    if (moved.height > moved.width)
        return cx <= moved.parentWidth / 2 ? SKILL_BAR_EDGE_LEFT : SKILL_BAR_EDGE_RIGHT;
    return cy <= moved.parentHeight / 2 ? SKILL_BAR_EDGE_BOTTOM : SKILL_BAR_EDGE_TOP;
}

// Grows the frame by the mode's insets. For mirrored modes x0 exceeds x1 or y0 exceeds y1, so
// callers must not take a width from it unsigned. With left inset 7 and right inset 11, a frame
// from 100 to 500 becomes 93 to 511, and mirrored 511 to 93.
FrameRect GmSkillBarBackgroundRect(const FrameRect &frame, const SkillBarMode &mode) {
    ASSERTMSG(ModeIsSet(mode), "mode");
    const ModeRow &row = MODES[mode.m_modeType][mode.m_modeEdge];
    FrameRect r{frame.x0 - row.insets.left, frame.y0 - row.insets.bottom, frame.x1 + row.insets.right,
                frame.y1 + row.insets.top};
    if (row.mirrorX)
        std::swap(r.x0, r.x1);
    if (row.mirrorY)
        std::swap(r.y0, r.y1);
    return r;
}

uint32_t GmSkillBarBackgroundArt(const SkillBarMode &mode) {
    ASSERTMSG(ModeIsSet(mode), "mode");
    return MODES[mode.m_modeType][mode.m_modeEdge].art;
}

// Puts a skill from outside the bar into a slot. False means nothing was placed and no client
// command was sent; true means the commands went out, clearing first and setting last.
bool GmSkillBarPlace(uint32_t agent, uint32_t hotKey, uint32_t sourceSkillId) {
    if (!agent || hotKey >= SKILL_BAR_SLOTS || !sourceSkillId || sourceSkillId >= SKILLS) {
        LogMsgA(2, "Skill %u not placed in slot %u of agent %u", sourceSkillId, hotKey, agent);
        return false;
    }
    const ConstSkill &dragged = ConstSkillGet(sourceSkillId);
    uint32_t skill = sourceSkillId;
    // A variant is placed as the skill it links to. The link is range-checked before it is used as
    // an id.
    if (dragged.linkedSkill != NO_LINKED_SKILL && (dragged.flags & SKILLFLAG_VARIANT) && dragged.linkedSkill < SKILLS)
        skill = dragged.linkedSkill;
    // Tested after the link is followed, so a variant that links to the alias also ends at the
    // base skill.
    if (skill == SKILL_ALIAS)
        skill = SKILL_ALIAS_BASE;

    const uint32_t copies = CopiesAvailable(agent, dragged, skill);
    if (!copies)
        return false;

    // A snapshot of the bar before any change. The conflict search and the removal messages rely
    // on it after slots have been cleared.
    uint32_t held[SKILL_BAR_SLOTS] = {};
    uint32_t usedCopies = 0;
    // SKILL_BAR_SLOTS stands for "copy 0 not found".
    uint32_t hotKeyOfCopyZero = SKILL_BAR_SLOTS;
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i) {
        uint32_t s = 0, copy = 0;
        CharCliSkillbarGetSkill(agent, i, &s, &copy);
        held[i] = s < SKILLS ? s : 0;
        if (s != skill)
            continue;
        // Shifting a 32-bit value by 32 or more is undefined, so larger copy numbers are left out
        // of the mask.
        if (copy < 32)
            usedCopies |= 1u << copy;
        if (copy == 0)
            hotKeyOfCopyZero = i;
    }
    if (held[hotKey] == sourceSkillId) {
        LogMsgA(2, "Skill %u is already in slot %u of agent %u", sourceSkillId, hotKey, agent);
        return false;
    }
    // Finds the lowest unused copy number: with copies 0 and 2 on the bar the mask is 5 and the
    // result is 1.
    uint32_t next = 0;
    while (next < 32 && (usedCopies & (1u << next)))
        ++next;

    uint32_t copy = next;
    if (next >= copies) {
        // Every copy is on the bar: the skill moves.
        if (hotKeyOfCopyZero == SKILL_BAR_SLOTS) {
            LogMsgA(2, "Skill %u: all %u copies used but none is copy 0", skill, copies);
            return false;
        }
        // With one copy allowed and copy 0 on the bar, next is 1 and the skill moves: its old slot
        // is emptied and copy 0 is set in the new one.
        CharCliSkillbarSetSkill(agent, hotKeyOfCopyZero, 0, 0);
        copy = 0;
    } else {
        // One bit per slot that cannot stay beside the new skill. This is needed just when a copy
        // is added, since a move leaves the same skills competing.
        const uint32_t conflicts = ConstSkillGetBarConflicts(dragged.id, hotKey, held);
        for (uint32_t i = SKILL_BAR_SLOTS; i--;) {
            if (!(conflicts & (1u << i)))
                continue;
            CharCliSkillbarSetSkill(agent, i, 0, 0);
            // The client's slot is already empty here, so the removed id comes from the snapshot.
            PostRemoved(held[i]);
        }
    }
    // Set last, so that no clearing above can wipe the skill just placed.
    CharCliSkillbarSetSkill(agent, hotKey, skill, copy);
    return true;
}

// ------------------------------------------------------------- procedures

int32_t GmSkillBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        BarCreate(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        // The parameter is zeroed after the delete, so any later message finds no record instead
        // of a dangling one.
        if (BarRecord *bar = Bar(hdr)) {
            delete bar;
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_PAINT:
        if (const BarRecord *bar = Bar(hdr))
            BarPaint(bar, hdr->styles, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_MOVED:
        if (BarRecord *bar = Bar(hdr))
            BarMoved(bar, static_cast<const FrameMsgMoved *>(msg));
        break;
    case FRAME_MSG_SIZE:
        if (BarRecord *bar = Bar(hdr))
            BarSize(bar, hdr->styles, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE: {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        if (const BarRecord *bar = Bar(hdr); bar && measure && measure->size) {
            const FrameRect client = FrameGetClientRect(hdr->frameId);
            // Computed from the client area as it is now, not from the stored grid. A 300 by 200
            // area with 8 slots in 4 columns of 75 measures 300 by 150, without the unused strip.
            const SkillBarGrid grid = GmSkillBarComputeGrid({client.x1 - client.x0, client.y1 - client.y0},
                                                            hdr->styles & SKILL_BAR_STYLE_ONE_ROW);
            measure->size[0] = float(grid.columns) * grid.size;
            measure->size[1] = float(grid.rows) * grid.size;
            return 1;
        }
        break;
    }
    case SKILL_BAR_MSG_GET_SLOT_SIZE: {
        ASSERTMSG(out, "iconDims");
        // Slots share one size, so the first speaks for all; without it the answer is zero by
        // zero.
        const FrameId slot = FrameGetChild(hdr->frameId, 0);
        const FrameRect rect = slot ? FrameGetFrameRect(slot) : FrameRect{0, 0, 0, 0};
        *static_cast<FrameSize *>(out) = {rect.x1 - rect.x0, rect.y1 - rect.y0};
        return 0;
    }
    case SKILL_BAR_MSG_AGENT:
        if (BarRecord *bar = Bar(hdr))
            BarSetAgent(bar, uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    default:
        break;
    }
    // Messages that leave the switch by break also get the default handling; those that return
    // above do not.
    return FrameDefProc(hdr, msg, out);
}

int32_t GmSkillSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        SlotCreate(hdr, msg ? *static_cast<const uintptr_t *>(msg) : 0);
        return 0;
    }
    // Null until creation has stored the record, so earlier messages go to the default procedure
    // and the cases below can rely on the slot.
    SlotRecord *slot = Slot(hdr);
    if (!slot)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        delete slot;
        *hdr->param = 0;
        break;
    case SKILL_SLOT_MSG_AGENT:
        SlotSetAgent(slot, uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case SKILL_SLOT_MSG_MODE:
        SlotSetMode(slot, static_cast<const SkillBarMode *>(msg));
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
        SlotMouseDown(slot, static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_MOUSE_OVER:
        // Leaving clears the hover regardless of content, since the skill may have vanished under
        // the mouse. Entering lights filled slots that are not deck builder buttons.
        if (!FrameMsgValue(msg))
            ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_HOVER, 0);
        else if (!(slot->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) && slot->m_skillId)
            ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_HOVER, 1);
        break;
    case FRAME_MSG_DRAG_END:
        SlotDragEnd(slot, static_cast<const FrameMsgDrag *>(msg));
        break;
    case FRAME_MSG_DRAG_MOVE:
        SlotDragMove(slot, static_cast<const FrameMsgDrag *>(msg));
        break;
    case FRAME_MSG_DROP:
        SlotDrop(slot, static_cast<const FrameMsgDrag *>(msg));
        return 0;
    case FRAME_MSG_DROP_TARGET:
        // Covers the mouse leaving during a drag. Switching the highlight on is left to
        // SlotDragOver, which knows the payload.
        if (!FrameMsgValue(msg))
            ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_DROP_TARGET, 0);
        break;
    case FRAME_MSG_DRAG_OVER:
        SlotDragOver(slot, static_cast<const FrameMsgDrag *>(msg));
        return 0;
    case FRAME_MSG_KEY_REMAP:
        RefreshHotKey(slot);
        break;
    case FRAME_MSG_MOUSE_OVER_CHANGED:
        if (const auto *change = static_cast<const FrameMsgMouseOverChanged *>(msg)) {
            const FrameId parent = FrameGetParent(slot->frameId);
            // Tests against the bar, not the slot, so the deck builder buttons of one bar light up
            // and go dark together.
            ImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_HOVER, parent && FrameIsAncestor(parent, change->newId));
        }
        break;
    default:
        // The registered interface notices lie in this id range; lower ids are left to the default
        // procedure.
        if (hdr->msgId >= 0x10000000) {
            SlotNotice(slot, hdr->msgId, msg);
            return 0;
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
