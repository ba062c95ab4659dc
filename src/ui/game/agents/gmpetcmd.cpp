/*
 * Runs the pet commander panel and its row of AI mode buttons. The panel holds the pet's id, its
 * last usable mode and the target it is locked on; a button knows only its own mode and whether
 * the mouse is over it, and asks the panel for the rest through parent notifications. A press sets
 * the panel's lock and sends the target and mode to the character client. Notices about the pet
 * then update the panel, which repaints the buttons, and painting a button also renews its
 * tooltip.
 */
#include "ui/game/agents/gmpetcmd.h"

#include <algorithm>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "agentview/avview.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclihero.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/game/agents/gmagentdoll.h"
#include "ui/game/agents/gmcmdparts.h"
#include "ui/game/hud/gmeffects.h"
#include "ui/game/hud/gmstatus.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t LEFT_BUTTON = 0;
// Reaches the aggressive button in two ways: by broadcast, and sent directly by the panel at the
// end of its creation.
constexpr uint32_t MSG_SELECTION = 0x10000020;
constexpr uint32_t BUTTON_STYLE = 0x100;
constexpr uint32_t DOLL_STYLE = 0x2000;
constexpr uint32_t HEALTH_STYLE = 0xA0100;
constexpr float BUTTON_SIDE = 32;
constexpr float ICON_SIZE = 26;

// One image pair (plain, active) per mode.
constexpr uint32_t AI_MODE_ICONS = CHAR_AI_MODES;

// Shared by all mode buttons: opened when the button class starts and closed when it shuts down,
// not once per button.
GmCmdImageLists s_lists;

// ------------------------------------------------------------ panel

struct Panel {
    FrameId frame;
    // Agent id of the pet; 0 when the panel was created without a parameter.
    uint32_t pet;
    int32_t aiMode;  // -1: none the buttons can show
    // Agent id of the target the pet is locked on, 0 for none. While it is set, the aggressive
    // button is the one shown as active.
    uint32_t locked;
};

// For each of these the first word of the message is a pet id, which PanelNotice compares with the
// panel's own.
constexpr uint32_t PANEL_NOTICES[] = {UI_MSG_PET_NAME_CHANGED, UI_MSG_PET_REMOVED, UI_MSG_PET_MODE,
                                      UI_MSG_PET_TARGET, GM_PET_CMD_MSG_IS_OPEN};

// The buttons' child codes run on from the first in mode order, which the loops over them and the
// range check in PanelAnswer depend on.
void RepaintButtons(const Panel &panel) {
    for (int32_t code = GM_PET_CMD_CHILD_MODE_FIRST; code < GM_PET_CMD_CHILD_MODE_FIRST + int32_t(CHAR_AI_MODES);
         ++code)
        if (const FrameId button = FrameGetChild(panel.frame, code))
            FrameInvalidate(button);
}

void Retitle(const Panel &panel) {
    CharCliPet record{};
    // An empty name counts as unknown too, and the title then uses a stock text in place of the
    // name.
    const bool known = CharCliPetGet(panel.pet, &record) && record.name && record.name[0];
    // The number comes from whoever answers the broadcast; it stays 0 when nobody does.
    uint32_t number = 0;
    const uint32_t pet = panel.pet;
    FrameBroadcastMsg(GM_PET_CMD_MSG_ASK_NUMBER, &pet, &number);
    const char16_t *title =
        known ? TextEncode(GM_PET_CMD_TEXT_TITLE, TEXT_PARAM_NUM1, number, TEXT_PARAM_STR1, record.name,
                           TEXT_PARAM_NONE)
              : TextEncode(GM_PET_CMD_TEXT_TITLE, TEXT_PARAM_NUM1, number, TEXT_PARAM_ID1, GM_PET_CMD_TEXT_UNKNOWN,
                           TEXT_PARAM_NONE);
    FrameSetTitle(panel.frame, title);
}

// The mode the server reports, when the buttons can show it.
int32_t CheckedMode(uint32_t pet, uint32_t mode) {
    if (mode < CHAR_AI_MODES)
        return int32_t(mode);
    // Logged here once for both callers; the -1 tells them that there is no mode to show.
    LogMsgA(2, "Pet %u: AI mode %u out of range", pet, mode);
    return -1;
}

void PanelCreate(const FrameMsgHdr *hdr, const void *msg) {
    const FrameId id = hdr->frameId;
    const uint32_t pet = msg ? uint32_t(*static_cast<const uintptr_t *>(msg)) : 0;
    // The instance is made before the children, so a button that asks a question finds a panel
    // able to answer it.
    CtlInstanceCreate<Panel>(hdr, Panel{id, pet, -1, 0});
    Panel *panel = CtlInstanceFind<Panel>(hdr);
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        FrameCreate(id, BUTTON_STYLE, GM_PET_CMD_CHILD_MODE_FIRST + int32_t(mode), GmPetCommanderButtonProc, mode,
                    nullptr);
    const FrameId doll = GmCmdDollCreate(id, DOLL_STYLE, GM_PET_CMD_CHILD_DOLL);
    FrameCreate(id, GM_EFFECT_STYLE_PANEL_EFFECTS, GM_PET_CMD_CHILD_EFFECTS, GmEffectProc, 0, nullptr);
    FrameCreate(id, HEALTH_STYLE, GM_PET_CMD_CHILD_HEALTH, GmAgentStatusProc, 0, nullptr);
    FrameCreate(id, GM_EFFECT_STYLE_PANEL_UPKEEP, GM_PET_CMD_CHILD_UPKEEP, GmEffectProc, 0, nullptr);
    if (!panel)
        return;

    // The effects, health and upkeep children learn their pet through message 70; the doll gets
    // the same value through its own helper.
    const void *value = FrameMsgFromValue(int32_t(pet));
    for (int32_t code : {GM_PET_CMD_CHILD_EFFECTS, GM_PET_CMD_CHILD_HEALTH, GM_PET_CMD_CHILD_UPKEEP})
        FrameSendMsg(FrameGetChild(id, code), 70, value, nullptr);
    GmCmdDollShow(doll, value);
    Retitle(*panel);

    CharCliPet record{};
    // Without a record aiMode stays -1, and a button asking for the mode is told
    // GM_PET_CMD_NO_MODE.
    if (CharCliPetGet(pet, &record))
        panel->aiMode = CheckedMode(pet, record.aiMode);
    else
        LogMsgA(2, "Pet commander for agent %u without its pet record", pet);
    for (uint32_t notice : PANEL_NOTICES)
        FrameRegisterMsg(id, notice);
    // The lock starts as the selection allows.
    FrameSendMsg(FrameGetChild(id, GM_PET_CMD_CHILD_MODE_FIRST + int32_t(CHAR_AI_MODE_AGGRESSIVE)), MSG_SELECTION,
                 nullptr, nullptr);
    // Sent last, so a listener that turns to the panel finds its children, title and mode in
    // place.
    FrameBroadcastMsg(GM_PET_CMD_MSG_BUILT, &pet, nullptr);
}

// A button's question (notification 46 with an out pointer in param1).
void PanelAnswer(Panel *panel, const FrameMsgNotify &n) {
    // The doll, effects and health children notify this panel too; only codes in the mode button
    // range are taken as questions.
    if (n.childCode < GM_PET_CMD_CHILD_MODE_FIRST ||
        n.childCode >= GM_PET_CMD_CHILD_MODE_FIRST + int32_t(CHAR_AI_MODES))
        return;
    // The address of a local variable in Ask. It is valid only during the notification, so it must
    // be written now and not stored.
    auto *answer = reinterpret_cast<uint32_t *>(n.param1);
    switch (n.notifyCode) {
    case GM_PET_CMD_ASK_PET:
        if (answer)
            *answer = panel->pet;
        return;
    case GM_PET_CMD_ASK_MODE:
        // A nonzero param2 asks which button to show as active, and a lock then makes it the
        // aggressive one. With param2 at 0 the answer is the stored mode even under a lock, which
        // is what a press needs in order to return to it.
        if (answer)
            *answer = panel->locked && n.param2 ? CHAR_AI_MODE_AGGRESSIVE
                      : panel->aiMode < 0   ? GM_PET_CMD_NO_MODE
                                            : uint32_t(panel->aiMode);
        return;
    case GM_PET_CMD_ASK_TARGET:
        if (answer)
            *answer = panel->locked;
        return;
    case GM_PET_CMD_SET_TARGET:
        // Takes effect at once, ahead of any UI_MSG_PET_TARGET notice, which later overwrites it
        // with the reported target.
        panel->locked = uint32_t(n.param2);
        return;
    default:
        return;
    }
}

void PanelNotice(Panel *panel, uint32_t msgId, const void *msg, void *out) {
    if (!msg)
        return;
    const auto *words = static_cast<const uint32_t *>(msg);
    // Broadcasts reach every open pet panel, so notices about other pets are dropped here.
    if (words[0] != panel->pet)
        return;
    switch (msgId) {
    case UI_MSG_PET_NAME_CHANGED:
        Retitle(*panel);
        return;
    case UI_MSG_PET_REMOVED:
        // The panel's instance is released during this call, so nothing may touch it afterwards;
        // the caller returns at once.
        FrameDestroy(panel->frame);
        return;
    case UI_MSG_PET_MODE:
        // A mode reported during a lock is not stored, so aiMode keeps the one from before the
        // lock, to go back to when it is released. The buttons are repainted either way.
        if (!panel->locked) {
            const int32_t mode = CheckedMode(panel->pet, words[1]);
            // A report out of range leaves the last good mode standing.
            if (mode >= 0)
                panel->aiMode = mode;
        }
        RepaintButtons(*panel);
        return;
    case UI_MSG_PET_TARGET:
        panel->locked = words[1];
        RepaintButtons(*panel);
        return;
    case GM_PET_CMD_MSG_IS_OPEN:
        // Only a panel showing that pet writes the 1, so the asker should start its variable at 0.
        if (out)
            *static_cast<uint32_t *>(out) = 1;
        return;
    default:
        return;
    }
}

void PanelLayout(const Panel &panel, const FrameMsgSize *size) {
    const FrameId id = panel.frame;
    const float w = size->width, h = size->height;
    FrameRect m{0, 0, w, h};
    FrameMarginsShrink(3, P::LEFT, &m);
    // The doll is a square as high as the panel and uses up its width, so the buttons start to its
    // right.
    FrameMarginsPlaceSized(FrameGetChild(id, GM_PET_CMD_CHILD_DOLL), P::LEFT | P::TOP | P::CONSUME_H, &m, h, h);
    FrameMarginsShrink(2, P::BOTTOM, &m);
    FrameMarginsShrink(2, P::TOP, &m);
    // Copied after the doll and before the buttons, so the health bar starts at the same left edge
    // as the buttons and can use the width they take from m.
    FrameRect beforeButtons = m;
    float last = 0;
    for (int32_t code = GM_PET_CMD_CHILD_MODE_FIRST; code < GM_PET_CMD_CHILD_MODE_FIRST + int32_t(CHAR_AI_MODES);
         ++code) {
        // A panel 60 high leaves 56 after the two margins, giving buttons of 36 and room below for
        // the health bar. The floor of 0 keeps a very low panel from asking for a negative size.
        const float side = std::max(0.0f, m.y1 - m.y0 - 20);
        last = FrameMarginsPlaceSized(FrameGetChild(id, code), P::LEFT | P::TOP | P::CONSUME_H, &m, side, side);
    }
    FrameMarginsShrink(last + 2, P::TOP, &beforeButtons);
    FrameMarginsPlaceSized(FrameGetChild(id, GM_PET_CMD_CHILD_HEALTH), P::TOP | P::FILL_H, &beforeButtons);

    // The effect rows are placed against the full panel size, not the margins used up above.
    GmCmdPlaceEffects(id, {{GM_PET_CMD_CHILD_UPKEEP, ICON_SIZE}, {GM_PET_CMD_CHILD_EFFECTS, ICON_SIZE}}, w, h);
}

// ------------------------------------------------------------ button

struct Button {
    FrameId frame;
    // Fixed at creation; it picks the image pair, the tooltip and the mode sent on a press.
    uint32_t mode;
    bool over;
};

uint32_t Ask(const Button &b, int32_t question, intptr_t parameter = 0) {
    // Stays 0 when the panel gives no answer, which the callers read as no pet or no target.
    uint32_t answer = 0;
    FrameNotifyParent(b.frame, question, reinterpret_cast<intptr_t>(&answer), parameter);
    return answer;
}

uint32_t ButtonImage(const Button &b) {
    // The 1 asks for the mode to show, so the aggressive button lights up while a target is
    // locked.
    const uint32_t shown = Ask(b, GM_PET_CMD_ASK_MODE, 1);
    // Images come in pairs, plain then active: mode 1 uses image 2, or 3 when it is the one shown.
    return b.mode * 2 + (shown == b.mode ? 1 : 0);
}

void ButtonTip(const Button &b) {
    // The other modes have a fixed text; only the aggressive button's tip depends on the pet and
    // its target.
    if (b.mode != CHAR_AI_MODE_AGGRESSIVE) {
        GmCmdSetTip(b.frame, TextEncodeId(GM_PET_CMD_TEXT_MODE_FIRST + b.mode));
        return;
    }
    const uint32_t pet = Ask(b, GM_PET_CMD_ASK_PET);
    if (!pet) {
        FrameClearTooltip(b.frame);
        return;
    }
    CharCliPet record{};
    if (!CharCliPetGet(pet, &record))
        return;
    // Names are asked for only while the agent exists in the view; otherwise a null name goes to
    // the encoder.
    const char16_t *petName = AvAgentExists(pet) ? CharCliAgentGetName(pet) : nullptr;
    const uint32_t locked = Ask(b, GM_PET_CMD_ASK_TARGET);
    // A locked target takes precedence over the current selection, so the tip names the one the
    // pet is held to.
    const uint32_t target = locked ? locked : AvSelectGetTarget();
    const uint32_t text = locked              ? GM_PET_CMD_TEXT_LOCKED
                          : GmCmdLockable(target) ? GM_PET_CMD_TEXT_LOCK_TARGET
                                             : GM_PET_CMD_TEXT_NO_TARGET;
    const char16_t *targetName =
        text != GM_PET_CMD_TEXT_NO_TARGET && AvAgentExists(target) ? CharCliAgentGetName(target) : nullptr;
    GmCmdSetTip(b.frame, text == GM_PET_CMD_TEXT_NO_TARGET ? GmCmdEncodeName(text, petName)
                                                           : GmCmdEncodeNames(text, petName, targetName));
}

void ButtonPress(const Button &b) {
    const uint32_t pet = Ask(b, GM_PET_CMD_ASK_PET);
    if (!pet)
        return;
    // A target of 0 means no lock. The other mode buttons keep it at 0, so pressing one also
    // releases the lock; otherwise PanelNotice would go on ignoring mode reports.
    uint32_t mode = b.mode, target = 0;
    if (b.mode == CHAR_AI_MODE_AGGRESSIVE) {
        target = AvSelectGetTarget();
        // The aggressive button works as a switch. With agent 50 selected and no lock, the press
        // locks on 50; pressed again with 50 still selected, it clears the lock and returns to the
        // stored mode. Having nothing selected also clears it.
        if (!target || target == Ask(b, GM_PET_CMD_ASK_TARGET)) {
            target = 0;
            // The 0 asks for the stored mode; with 1 a lock would make the answer aggressive
            // again.
            mode = Ask(b, GM_PET_CMD_ASK_MODE, 0);
        }
    }
    // The panel's copy of the lock is set before the commands go out, so it already holds the new
    // target when their reports arrive.
    FrameNotifyParent(b.frame, GM_PET_CMD_SET_TARGET, 0, intptr_t(target));
    CharCliCommanderTarget(pet, target);
    // The stored mode may be none if no usable one was ever reported. The target is still sent
    // then, and only the mode is left alone.
    if (mode < CHAR_AI_MODES)
        CharCliAgentSetAiMode(pet, mode);
    else
        LogMsgA(2, "Pet %u has no AI mode to return to", pet);
}

void ButtonSelectionChanged(const Button &b) {
    const uint32_t pet = Ask(b, GM_PET_CMD_ASK_PET);
    CharCliPet record{};
    // A pet that already has a target keeps the button enabled whatever is selected, so that the
    // lock can be released.
    const bool enabled =
        pet && CharCliPetGet(pet, &record) && (record.commandTarget || GmCmdLockable(AvSelectGetTarget()));
    FrameEnable(b.frame, enabled ? 1 : 0);
    ButtonTip(b);
    FrameInvalidate(b.frame);
}

}  // namespace

int32_t GmPetCommanderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Handled ahead of the lookup: at creation there is no instance to find yet, and destruction
    // gives it up before the default handling.
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        PanelCreate(hdr, msg);
        return 0;
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<Panel>(hdr);
        break;
    default:
        break;
    }
    Panel *panel = CtlInstanceFind<Panel>(hdr);
    if (!panel)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_CLOSE: {
        const uint32_t pet = panel->pet;
        // Announces the closing and then leaves the decision to the default handler.
        FrameBroadcastMsg(GM_PET_CMD_MSG_CLOSED, &pet, nullptr);
        break;
    }
    case FRAME_MSG_SIZE:
        if (msg)
            PanelLayout(*panel, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (msg)
            PanelAnswer(panel, *static_cast<const FrameMsgNotify *>(msg));
        break;
    // Needs no pet id in the message, unlike the notices below, because it asks this one panel
    // which pet it shows.
    case GM_PET_CMD_MSG_GET_PET:
        if (out)
            *static_cast<uint32_t *>(out) = panel->pet;
        return 0;
    case UI_MSG_PET_NAME_CHANGED:
    case UI_MSG_PET_REMOVED:
    case UI_MSG_PET_MODE:
    case UI_MSG_PET_TARGET:
    case GM_PET_CMD_MSG_IS_OPEN:
        PanelNotice(panel, hdr->msgId, msg, out);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmPetCommanderButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // Twice as many images as modes, one plain and one active for each.
        GmCmdListsOpen(&s_lists, GM_PET_CMD_ART_MODES, {128, 64}, AI_MODE_ICONS * 2, GM_PET_CMD_ART_HIGHLIGHT);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        GmCmdListsClose(&s_lists);
        return 0;
    case FRAME_MSG_CREATE: {
        // A missing parameter becomes the first invalid mode, so it is logged like any bad one.
        // Such a button gets no instance, and the default handler takes its later messages.
        const uint32_t mode = msg ? uint32_t(*static_cast<const uintptr_t *>(msg)) : CHAR_AI_MODES;
        if (mode >= CHAR_AI_MODES) {
            LogMsgA(2, "Pet commander button: mode %u out of range", mode);
            return 0;
        }
        CtlInstanceCreate<Button>(hdr, Button{id, mode, false});
        // Only this button depends on the selection, both for its tip and for whether it is
        // enabled.
        if (mode == CHAR_AI_MODE_AGGRESSIVE)
            FrameRegisterMsg(id, MSG_SELECTION);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<Button>(hdr);
        break;
    default:
        break;
    }
    Button *b = CtlInstanceFind<Button>(hdr);
    if (!b)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        if (const auto *paint = static_cast<const FrameMsgPaint *>(msg)) {
            GmCmdPaintButton(id, s_lists, {0, 0, paint->width, paint->height}, ButtonImage(*b), b->over,
                             paint->layers);
            // Renewed on every paint, so the repaint after a mode or target notice also brings the
            // tip up to date.
            ButtonTip(*b);
        }
        break;
    case FRAME_MSG_MEASURE:
        if (const auto *measure = static_cast<const FrameMsgMeasure *>(msg); measure && measure->size) {
            measure->size[0] = BUTTON_SIDE;
            measure->size[1] = BUTTON_SIDE;
            return 1;
        }
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *press = static_cast<const FrameMsgMouse *>(msg);
        // The enabled check covers mouse presses only; GM_PET_CMD_BUTTON_MSG_PRESS below goes
        // straight to ButtonPress.
        if (press && press->button == LEFT_BUTTON && FrameIsEnabled(id))
            ButtonPress(*b);
        break;
    }
    case FRAME_MSG_MOUSE_OVER:
        // Kept for the paint step, which passes it on to the drawing helper, hence the repaint.
        b->over = FrameMsgValue(msg) != 0;
        FrameInvalidate(id);
        break;
    case GM_PET_CMD_BUTTON_MSG_PRESS:
        ButtonPress(*b);
        return 0;
    case GM_PET_CMD_BUTTON_MSG_GET_IMAGE:
        // Gives the same index the paint step uses, so the shown state can be read without
        // drawing.
        if (out)
            *static_cast<uint32_t *>(out) = ButtonImage(*b);
        return 0;
    case MSG_SELECTION:
        ButtonSelectionChanged(*b);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
