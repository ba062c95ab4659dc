/*
 * Runs two vendor pages, one that registers a guild and one that edits and buys its tabard, plus
 * the name-and-tag form inside the first. Each page picks a face from the player's guild state
 * when created, and rebuilds its children when a broadcast says that state changed. Child
 * notifications update the page's data, after which one method recomputes whether the buy button
 * is enabled. A click sends the request and marks it issued, and the answer comes back as a
 * broadcast that closes the page or shows an error box. Two maps from frame to page object let the
 * free query functions at the end find a live page.
 */
#include "ui/game/vendors/vnguildreg.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "item/cli/itclibag.h"
#include "composite/cpsapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/agents/gmagentdoll.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/vendors/vntabard.h"
#include "ui/game/vendors/vnwindow.h"
#include "ui/uidefs.h"
#include "ui/uinamecreator.h"

namespace {

constexpr uint32_t STYLE_TEXT = 0x100;
constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_FORM = 0x20100;
constexpr uint32_t STYLE_GOLD = 0x20100;
constexpr uint32_t STYLE_FORM_LABEL = 0x300, STYLE_FORM_ENTRY = 0x300;
constexpr uint32_t FORM_LABEL_COLOR = 0xFFFFEAB8;
constexpr int32_t FORM_LABEL_TEXT_STYLE = 7;
// Bit in a page's m_flags that is set while a request awaits its answer. Both pages refuse a
// second request while it is set.
constexpr uint32_t FLAG_ISSUED = 0x1;
constexpr float BUTTON_MIN_W = 100, GAP = 4;
constexpr uint32_t STYLE_TABARD_HELP = 0x40000, STYLE_TABARD_BUTTON = 0x220000, STYLE_TABARD_ZOOM = 0x20000;
constexpr uint32_t STYLE_TABARD_GOLD = 0x20000;
constexpr int32_t TEXT_STYLE_TABARD_HELP = 8;
constexpr uint32_t TEXT_TABARD_EMPTY = 1037, TEXT_TABARD_HELP = 1027, TEXT_ACCEPT = 35, TEXT_RANDOM = 34;

// ------------------------------------------------------------ name and tag
class CVnGuildNameTag : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        for (const auto &[code, text] : {std::pair{VN_GUILD_FORM_CHILD_NAME_LABEL, VN_GUILD_REG_TEXT_NAME},
                                         std::pair{VN_GUILD_FORM_CHILD_TAG_LABEL, VN_GUILD_REG_TEXT_TAG}}) {
            const FrameId label = FrameCreate(id, STYLE_FORM_LABEL, code, CtlTextProc, 0, nullptr);
            CtlTextSetCodedText(label, TextEncodeId(text));
            FrameSetTextStyle(label, FORM_LABEL_TEXT_STYLE);
            const uint32_t color = FORM_LABEL_COLOR;
            FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        }
        FrameCreate(id, STYLE_FORM_ENTRY, VN_GUILD_FORM_CHILD_NAME, UiNameCreatorProc, NAME_CREATOR_GUILD, u"Name");
        FrameCreate(id, STYLE_FORM_ENTRY, VN_GUILD_FORM_CHILD_TAG, UiNameCreatorProc, NAME_CREATOR_GUILD_TAG, u"Tag");
    }
    // Passes an edit in either entry on to the parent under the same notify code. The registration
    // page then sees it as coming from its form child and rechecks its button. Without this relay
    // the button would not follow the typing.
    void OnNotify(const FrameMsgNotify *n) override {
        if ((n->childCode == VN_GUILD_FORM_CHILD_NAME || n->childCode == VN_GUILD_FORM_CHILD_TAG) &&
            n->notifyCode == UI_NAME_CREATOR_NOTIFY)
            FrameNotifyParent(ThisFrame(), UI_NAME_CREATOR_NOTIFY, 0, 0);
    }
    // Stacks label, entry, label, entry from the top down, each at full width and its own
    // preferred height.
    void OnLayout(const FrameMsgSize *size) override {
        const float w = size->width, h = size->height;
        float top = 0;
        for (const int32_t code : {VN_GUILD_FORM_CHILD_NAME_LABEL, VN_GUILD_FORM_CHILD_NAME,
                                   VN_GUILD_FORM_CHILD_TAG_LABEL, VN_GUILD_FORM_CHILD_TAG}) {
            const FrameId c = FrameGetChild(ThisFrame(), code);
            const float ch = c ? FrameGetPreferredSize(c, w, 0).h : 0;
            // The running offset counts from the top but the rectangle's y counts from the bottom,
            // hence the subtraction. With h 200 and rows 20 high, the first lands at y 180 and the
            // second, after the gap of 4, at y 156.
            if (c)
                FrameSetRect(c, {0, h - top - ch}, {w, ch});
            top += ch + GAP;
        }
    }
    // Copies one entry's text into out, where room is the buffer size in characters. A null buffer
    // or zero room leaves out untouched.
    void Text(int32_t code, uint32_t room, char16_t *out) const {
        if (!out || !room)
            return;
        // Terminates the buffer before asking, so a form without that child yields an empty string
        // and not stale characters.
        out[0] = 0;
        if (const FrameId c = FrameGetChild(ThisFrame(), code)) {
            const UiNameCreatorText text{room, out};
            FrameSendMsg(c, UI_NAME_CREATOR_MSG_GET_TEXT, &text, nullptr);
        }
    }
    // True only if both entries report valid text. ok is reset to 0 for each entry, so a missing
    // child counts as invalid.
    bool Valid() const {
        for (const int32_t code : {VN_GUILD_FORM_CHILD_NAME, VN_GUILD_FORM_CHILD_TAG}) {
            uint32_t ok = 0;
            if (const FrameId c = FrameGetChild(ThisFrame(), code))
                FrameSendMsg(c, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &ok);
            if (!ok)
                return false;
        }
        return true;
    }
};

// ------------------------------------------------------------ registration
class CVnGuildRegister;
// Live registration pages by frame, for VnGuildRegisterGetMode. The pointers are not owned:
// OnCreate adds the entry and OnDestroy removes it, which keeps the map from pointing at a dead
// page.
std::map<FrameId, CVnGuildRegister *> s_registers;

class CVnGuildRegister : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const VnTabDesc &desc = VnTabDescFromCreate(msg, CHAR_TRANSACTION_GUILD_REGISTER);
        s_registers[ThisFrame()] = this;
        // The cost has to be stored before a face is built, because RegisterFace both displays it
        // and compares the player's gold with it.
        m_cost = uint32_t(desc.value);
        if (GuildCliGetPlayerGuildId())
            InGuildFace();
        else
            RegisterFace();
    }
    void OnDestroy() override { s_registers.erase(ThisFrame()); }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_GUILD_REG_CHILD_REGISTER:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Register();
            return;
        case VN_GUILD_REG_CHILD_EXIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        case VN_GUILD_REG_CHILD_FORM:
            if (n->notifyCode == UI_NAME_CREATOR_NOTIFY)
                UpdateButton();
            return;
        default:
            return;
        }
    }

    // Serves both faces with one layout. The guild label and the form share the origin, which
    // works because they belong to different faces and are never children at the same time.
    void OnLayout(const FrameMsgSize *size) override {
        const float width = size->width, height = size->height;
        const VnPagePlacer place{height};
        const FrameId reg = Child(VN_GUILD_REG_CHILD_REGISTER), exit = Child(VN_GUILD_REG_CHILD_EXIT);
        const FrameSize r = reg ? FrameGetPreferredSize(reg, 0, 0) : FrameSize{0, 0};
        const FrameSize e = exit ? FrameGetPreferredSize(exit, 0, 0) : FrameSize{0, 0};
        // Both buttons get the larger of their preferred sizes, with a floor of 100 by 24.
        // Preferred sizes of 80 by 20 and 130 by 28 give two buttons of 130 by 28.
        const float bw = std::max({r.w, e.w, BUTTON_MIN_W}), bh = std::max({r.h, e.h, 24.0f});
        place(reg, 0, height - bh, bw, bh);
        place(exit, width - bw, height - bh, bw, bh);
        place(Child(VN_GUILD_REG_CHILD_GOLD), 0, height - 2 * bh - GAP, width, bh);
        place(Child(VN_GUILD_REG_CHILD_GUILD), 0, 0, width, 40);
        // The form takes what the two lower rows and their gaps leave. With height 300 and bh 24
        // it is 244 high, the gold row starts at 248 and the buttons at 276. The max keeps the
        // height from going negative on a very short page.
        place(Child(VN_GUILD_REG_CHILD_FORM), 0, 0, width, std::max(height - 2 * bh - 2 * GAP, 0.0f));
    }

    // Handles guild and gold changes first and treats whatever is left as a possible answer to the
    // page's own registration.
    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (msgId == UI_MSG_GUILD_JOINED) {
            // Joining any guild while the form is shown leaves nothing to register, so the page
            // closes without waiting for an answer.
            if (m_mode == MODE_REGISTER)
                VnPageClose(ThisFrame());
            return;
        }
        if (msgId == UI_MSG_GUILD_LEFT) {
            if (m_mode == MODE_IN_GUILD) {
                // The old children must go before the new face is built, since both faces create
                // an exit button under the same child code. The message is unregistered here
                // because RegisterFace registers it again.
                FrameDestroyChildren(ThisFrame());
                FrameUnregisterMsg(ThisFrame(), UI_MSG_GUILD_LEFT);
                m_mode = MODE_UNINITIALIZED;
                RegisterFace();
            }
            return;
        }
        if (msgId == UI_MSG_ITEM_GOLD) {
            UpdateButton();
            return;
        }
        uint32_t error = 0;
        switch (VnTransactionTakeAnswer(msgId, msg, CHAR_TRANSACTION_GUILD_REGISTER, &m_flags, FLAG_ISSUED, &error)) {
        case VN_ANSWER_FAILED: {
            UpdateButton();
            const uint32_t textId = VnTransactionErrorTextId(error, CHAR_TRANSACTION_GUILD_REGISTER);
            // Only the name-taken error has a text with a slot for the name, so the name last sent
            // is filled in. Other errors, or an empty stored name, use the plain text.
            const char16_t *text = error == VN_GUILD_REG_ERROR_NAME_TAKEN && !m_name.empty()
                                       ? TextEncode(textId, TEXT_PARAM_STR1, m_name.c_str(), TEXT_PARAM_NONE)
                                       : TextEncodeId(textId);
            // The error box has one fixed child code on this page, so an earlier box is destroyed
            // before the next one takes its place.
            if (const FrameId old = Child(VN_GUILD_REG_CHILD_ERROR))
                FrameDestroy(old);
            UiMsgBoxCreate(ThisFrame(), VN_GUILD_REG_CHILD_ERROR, text, 0, 0);
            return;
        }
        case VN_ANSWER_DONE:
            VnPageClose(ThisFrame());
            return;
        default:
            return;
        }
    }

    uint32_t Mode() const { return m_mode; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // Shows the guild's name and an exit button. It listens only for the player leaving, the one
    // event that changes this face.
    void InGuildFace() {
        const FrameId id = ThisFrame();
        m_mode = MODE_IN_GUILD;
        FrameRegisterMsg(id, UI_MSG_GUILD_LEFT);
        const char16_t *name = GuildCliGuildGetName(GuildCliGetPlayerGuildId());
        if (const FrameId label = FrameCreate(id, STYLE_TEXT, VN_GUILD_REG_CHILD_GUILD, CtlTextProc, 0, u"TxtGuild"))
            CtlTextSetCodedText(label, name && *name ? TextEncode(VN_GUILD_REG_TEXT_IN_GUILD, TEXT_PARAM_STR1, name,
                                                                  TEXT_PARAM_NONE)
                                                     : TextEncodeId(VN_GUILD_REG_TEXT_IN_GUILD));
        FrameCreate(id, STYLE_BUTTON, VN_GUILD_REG_CHILD_EXIT, UiCtlBtnProc, TextEncodeIdParam(VN_TEXT_EXIT),
                    u"BtnExit");
        FrameInvalidateLayout(id);
    }

    // Builds the form, the cost display and the buttons. The register button starts disabled, and
    // UpdateButton runs last because it needs both the button and the form to exist.
    void RegisterFace() {
        const FrameId id = ThisFrame();
        m_mode = MODE_REGISTER;
        for (const uint32_t m : {UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT, UI_MSG_ITEM_GOLD})
            FrameRegisterMsg(id, m);
        VnTransactionRegister(id);
        FrameCreate(id, STYLE_FORM, VN_GUILD_REG_CHILD_FORM, VnGuildNameTagProc, 0, u"NameAndTag");
        if (const FrameId gold = FrameCreate(id, STYLE_GOLD, VN_GUILD_REG_CHILD_GOLD, GmGoldProc, 0, u"Gold"))
            FrameSendMsg(gold, GM_GOLD_MSG_AMOUNT, FrameMsgFromValue(m_cost), nullptr);
        FrameCreate(id, STYLE_BUTTON | FRAME_STYLE_DISABLED, VN_GUILD_REG_CHILD_REGISTER, UiCtlBtnProc,
                    TextEncodeIdParam(VN_GUILD_REG_TEXT_REGISTER), u"BtnRegister");
        FrameCreate(id, STYLE_BUTTON, VN_GUILD_REG_CHILD_EXIT, UiCtlBtnProc, TextEncodeIdParam(VN_TEXT_EXIT),
                    u"BtnExit");
        FrameInvalidateLayout(id);
        UpdateButton();
    }

    // Recomputes the register button from scratch, so it can be called after any event. It does
    // nothing on the in-guild face, which has no such button.
    void UpdateButton() {
        const FrameId button = Child(VN_GUILD_REG_CHILD_REGISTER);
        if (!button)
            return;
        // Stays 0 if there is no form to ask, which keeps the button disabled.
        uint32_t valid = 0;
        if (const FrameId form = Child(VN_GUILD_REG_CHILD_FORM))
            FrameSendMsg(form, VN_GUILD_FORM_MSG_VALID, nullptr, &valid);
        // Gold equal to the cost is enough: with a cost of 100000, having 100000 enables the
        // button and 99999 does not. The issued bit keeps it disabled while an answer is
        // outstanding, even if gold or text changes meanwhile.
        const bool can = !(m_flags & FLAG_ISSUED) && !GuildCliGetPlayerGuildId() && ItemCliGetGold() >= m_cost && valid;
        FrameEnable(button, can ? 1 : 0);
    }

    void Register() {
        const FrameId button = Child(VN_GUILD_REG_CHILD_REGISTER), form = Child(VN_GUILD_REG_CHILD_FORM);
        // Checks the state again at the click, so a notification from a disabled button or during
        // a pending request sends nothing.
        if (!button || !form || !FrameIsEnabled(button) || (m_flags & FLAG_ISSUED))
            return;
        // Room for 32 and 5 characters plus the terminator. The sizes passed to the form include
        // that extra element.
        char16_t name[VN_GUILD_REG_NAME_CHARS + 1] = {}, tag[VN_GUILD_REG_TAG_CHARS + 1] = {};
        FrameSendMsg(form, VN_GUILD_FORM_MSG_NAME, FrameMsgFromValue(VN_GUILD_REG_NAME_CHARS + 1), name);
        FrameSendMsg(form, VN_GUILD_FORM_MSG_TAG, FrameMsgFromValue(VN_GUILD_REG_TAG_CHARS + 1), tag);
        if (const CharCmdResult r = CharCliGuildRegister(m_cost, name, tag); r != CHAR_CMD_SENT) {
            LogMsgA(2, "Guild registration page: registration not sent (%u)", uint32_t(r));
            // Returning before the issued bit is set leaves the button usable, so the player can
            // press it again.
            return;
        }
        // Kept from the moment of sending, so a name-taken error quotes the name that was refused
        // even if the entry has been edited since.
        m_name = name;
        VnTransactionIssue(&m_flags, FLAG_ISSUED, button);
    }

    uint32_t m_cost = 0;
    uint32_t m_flags = 0;
    uint32_t m_mode = MODE_UNINITIALIZED;
    std::u16string m_name;
};

// ------------------------------------------------------------------ tabard
class CVnGuildTabard;
// Live tabard pages by frame, under the same rule as s_registers: not owned, added in OnCreate and
// removed in OnDestroy.
std::map<FrameId, CVnGuildTabard *> s_tabards;

class CVnGuildTabard : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const VnTabDesc &desc = VnTabDescFromCreate(msg, CHAR_TRANSACTION_GUILD_TABARD);
        s_tabards[ThisFrame()] = this;
        m_cost = uint32_t(desc.value);
        if (GuildCliGetPlayerGuildId())
            FullFace();
        else
            EmptyFace();
    }
    void OnDestroy() override { s_tabards.erase(ThisFrame()); }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_GUILD_TABARD_CHILD_COLOR:
        case VN_GUILD_TABARD_CHILD_EMBLEM:
        case VN_GUILD_TABARD_CHILD_PATTERN:
            if (n->notifyCode == VN_TABARD_NOTIFY_CHANGED) {
                // The picker writes its part of the design into m_edited, which all three pickers
                // share. The doll and the accept button read m_edited, so this has to come before
                // the two calls below.
                FrameSendMsg(n->childId, VN_TABARD_MSG_WRITE, nullptr, &m_edited);
                ShowOnDoll();
                UpdateAccept();
            }
            return;
        case VN_GUILD_TABARD_CHILD_RANDOM:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Randomize();
            return;
        case VN_GUILD_TABARD_CHILD_ZOOM:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK) {
                // The camera is chosen from the flag before it flips. The flag starts true, so the
                // first click sends the zoomed camera, the second the full one, and so on.
                const GmDollCamera camera{m_zoomed ? VN_GUILD_TABARD_CAMERA_ZOOMED : VN_GUILD_TABARD_CAMERA_FULL, 0};
                if (const FrameId doll = Child(VN_GUILD_TABARD_CHILD_DOLL))
                    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_CAMERA, &camera, nullptr);
                m_zoomed = !m_zoomed;
            }
            return;
        case VN_GUILD_TABARD_CHILD_ACCEPT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Accept();
            return;
        case VN_GUILD_TABARD_CHILD_CANCEL:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        default:
            return;
        }
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        // In mode 1, the face for a player without a guild, only joining a guild matters. The page
        // then swaps its children for the full face.
        if (m_mode == 1) {
            if (msgId == UI_MSG_GUILD_JOINED) {
                FrameDestroyChildren(ThisFrame());
                FrameUnregisterMsg(ThisFrame(), UI_MSG_GUILD_JOINED);
                m_mode = 0;
                FullFace();
            }
            return;
        }
        if (m_mode != 2)
            return;
        if (msgId == UI_MSG_GUILD_LEFT) {
            FrameDestroyChildren(ThisFrame());
            // Undoes the registrations of the full face: the two transaction messages and the
            // three that FullFace registers itself. A message added there needs an entry here too.
            for (const uint32_t m : {VN_MSG_TRANSACTION_FAILED, VN_MSG_TRANSACTION_DONE, UI_MSG_ITEM_GOLD,
                                     UI_MSG_GUILD_RANK, UI_MSG_GUILD_LEFT})
                FrameUnregisterMsg(ThisFrame(), m);
            m_mode = 0;
            EmptyFace();
            return;
        }
        // Gold and rank both feed the accept condition, so a change in either rechecks the button
        // at once.
        if (msgId == UI_MSG_ITEM_GOLD || msgId == UI_MSG_GUILD_RANK) {
            UpdateAccept();
            return;
        }
        uint32_t error = 0;
        switch (VnTransactionTakeAnswer(msgId, msg, CHAR_TRANSACTION_GUILD_TABARD, &m_flags, FLAG_ISSUED, &error)) {
        case VN_ANSWER_FAILED:
            UpdateAccept();
            // An earlier box on this page stays; the new one comes on top.
            UiMsgBoxCreate(ThisFrame(), VN_GUILD_TABARD_CHILD_ERROR + int32_t(++m_boxes),
                           TextEncodeId(VnTransactionErrorTextId(error, CHAR_TRANSACTION_GUILD_TABARD)), 0, 0);
            return;
        case VN_ANSWER_DONE:
            VnPageClose(ThisFrame());
            return;
        default:
            return;
        }
    }

    uint32_t Mode() const { return m_mode; }
    const VnTabard &Edited() const { return m_edited; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // The guild's current tabard, viewed through the guild client's own storage, or null outside a
    // guild. It is looked up on each use and not cached, so a comparison sees the current value.
    static const VnTabard *Cape() {
        const uint32_t guild = GuildCliGetPlayerGuildId();
        return guild ? reinterpret_cast<const VnTabard *>(GuildCliGuildGetCape(guild)) : nullptr;
    }

    void EmptyFace() {
        const FrameId id = ThisFrame();
        m_mode = 1;
        FrameRegisterMsg(id, UI_MSG_GUILD_JOINED);
        if (const FrameId help = FrameCreate(id, STYLE_TABARD_HELP, VN_GUILD_TABARD_CHILD_HELP, CtlTextProc, 0,
                                             u"TxtHelp"))
            CtlTextSetCodedText(help, TextEncodeId(TEXT_TABARD_EMPTY));
        FrameCreate(id, STYLE_TABARD_BUTTON, VN_GUILD_TABARD_CHILD_CANCEL, UiCtlBtnProc,
                    TextEncodeIdParam(VN_TEXT_EXIT), u"BtnCancel");
        FrameSetForm(id, u"VnGuildTabard-Empty");
    }

    // Builds the designer and then sets its starting point. The children must exist before the
    // last step, which reads from the pickers or updates the doll and the accept button.
    void FullFace() {
        const FrameId id = ThisFrame();
        m_mode = 2;
        VnTransactionRegister(id);
        for (const uint32_t m : {UI_MSG_ITEM_GOLD, UI_MSG_GUILD_RANK, UI_MSG_GUILD_LEFT})
            FrameRegisterMsg(id, m);
        if (const FrameId help = FrameCreate(id, STYLE_TABARD_HELP, VN_GUILD_TABARD_CHILD_HELP, CtlTextProc, 0,
                                             u"TxtHelp")) {
            CtlTextSetCodedText(help, TextEncodeId(TEXT_TABARD_HELP));
            FrameSetTextStyle(help, TEXT_STYLE_TABARD_HELP);
        }
        if (const FrameId doll = FrameCreate(id, 0, VN_GUILD_TABARD_CHILD_DOLL, GmAgentDollProc, 0, u"Doll")) {
            FrameSetLayer(doll, -1);
            FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_AGENT, FrameMsgFromValue(CharCliAgentGetControlled()), nullptr);
            const GmDollCamera camera{VN_GUILD_TABARD_CAMERA_FULL, 0};
            FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_CAMERA, &camera, nullptr);
        }
        FrameCreate(id, STYLE_TABARD_ZOOM, VN_GUILD_TABARD_CHILD_ZOOM, UiCtlBtnProc, 0, u"BtnZoom");
        const VnTabard *cape = Cape();
        // The pickers receive the current cape as their creation parameter, so they start from the
        // same design as m_edited. The parameter is 0 when the guild has no cape.
        const auto param = reinterpret_cast<uintptr_t>(cape);
        FrameCreate(id, 0, VN_GUILD_TABARD_CHILD_COLOR, VnGuildTabardColorProc, param, u"ColorPicker");
        FrameCreate(id, 0, VN_GUILD_TABARD_CHILD_PATTERN, VnGuldTabardPatternProc, param, u"PatternPicker");
        FrameCreate(id, 0, VN_GUILD_TABARD_CHILD_EMBLEM, VnGuildTabardEmblemProc, param, u"EmblemPicker");
        if (const FrameId gold = FrameCreate(id, STYLE_TABARD_GOLD, VN_GUILD_TABARD_CHILD_GOLD, GmGoldProc, 0, u"Gold"))
            FrameSendMsg(gold, GM_GOLD_MSG_AMOUNT, FrameMsgFromValue(m_cost), nullptr);
        FrameCreate(id, STYLE_TABARD_BUTTON | FRAME_STYLE_DISABLED, VN_GUILD_TABARD_CHILD_ACCEPT, UiCtlBtnProc,
                    TextEncodeIdParam(TEXT_ACCEPT), u"BtnAccept");
        FrameCreate(id, STYLE_TABARD_BUTTON, VN_GUILD_TABARD_CHILD_RANDOM, UiCtlBtnProc, TextEncodeIdParam(TEXT_RANDOM),
                    u"BtnRandom");
        FrameCreate(id, STYLE_TABARD_BUTTON, VN_GUILD_TABARD_CHILD_CANCEL, UiCtlBtnProc,
                    TextEncodeIdParam(VN_TEXT_EXIT), u"BtnCancel");
        FrameSetForm(id, u"VnGuildTabard-Full");
        // With a cape the design starts as an exact copy, so accept stays disabled until something
        // changes. Without one, a random design gives the player something to start from.
        if (cape) {
            m_edited = *cape;
            ShowOnDoll();
            UpdateAccept();
        } else {
            Randomize();
        }
    }

    // Randomizes all pickers first and collects their results afterwards, so the doll and the
    // accept button are updated once for the whole design.
    void Randomize() {
        for (const int32_t code : {VN_GUILD_TABARD_CHILD_COLOR, VN_GUILD_TABARD_CHILD_PATTERN,
                                   VN_GUILD_TABARD_CHILD_EMBLEM})
            if (const FrameId c = Child(code))
                FrameSendMsg(c, VN_TABARD_MSG_RANDOMIZE, nullptr, nullptr);
        for (const int32_t code : {VN_GUILD_TABARD_CHILD_COLOR, VN_GUILD_TABARD_CHILD_PATTERN,
                                   VN_GUILD_TABARD_CHILD_EMBLEM})
            if (const FrameId c = Child(code))
                FrameSendMsg(c, VN_TABARD_MSG_WRITE, nullptr, &m_edited);
        ShowOnDoll();
        UpdateAccept();
    }

    // Repacks the edited words into the order CompositeTabard expects. The indices are named, so
    // the two layouts need not match.
    void ShowOnDoll() {
        const FrameId doll = Child(VN_GUILD_TABARD_CHILD_DOLL);
        if (!doll)
            return;
        const VnTabard &t = m_edited;
        const CompositeTabard cape{t.word[VN_TABARD_BACKGROUND], t.word[VN_TABARD_PATTERN_COLOR],
                                   t.word[VN_TABARD_EMBLEM_COLOR], t.word[VN_TABARD_SHAPE],
                                   t.word[VN_TABARD_VARIANT], t.word[VN_TABARD_EMBLEM], t.word[VN_TABARD_FLAGS]};
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_CAPE, &cape, nullptr);
    }

    // Buying needs no pending request, a guild, enough gold and a rank of at least 5. The design
    // must also differ from the current cape, so an unchanged tabard cannot be paid for again. A
    // guild without a cape can buy any design.
    void UpdateAccept() {
        const FrameId accept = Child(VN_GUILD_TABARD_CHILD_ACCEPT);
        if (!accept)
            return;
        const VnTabard *cape = Cape();
        const bool can = !(m_flags & FLAG_ISSUED) && GuildCliGetPlayerGuildId() && ItemCliGetGold() >= m_cost &&
                         GuildCliGetPlayerRank() >= VN_GUILD_TABARD_RANK_BUY && (!cape || !(*cape == m_edited));
        FrameEnable(accept, can ? 1 : 0);
    }

    // Sends the design as it stands in m_edited, after the same recheck at the click as the
    // registration page. If sending fails, the issued bit stays clear and the button stays
    // enabled.
    void Accept() {
        const FrameId accept = Child(VN_GUILD_TABARD_CHILD_ACCEPT);
        if (!accept || !FrameIsEnabled(accept) || (m_flags & FLAG_ISSUED))
            return;
        if (const CharCmdResult r = CharCliGuildTabard(m_cost, m_edited.word); r != CHAR_CMD_SENT) {
            LogMsgA(2, "Guild tabard page: purchase not sent (%u)", uint32_t(r));
            return;
        }
        VnTransactionIssue(&m_flags, FLAG_ISSUED, accept);
    }

    uint32_t m_cost = 0;
    uint32_t m_flags = 0;
    uint32_t m_mode = 0;
    // Counts the error boxes opened on this page. It is raised before use, so the boxes get child
    // codes 11, 12 and so on, distinct from each other and from the fixed children.
    uint32_t m_boxes = 0;
    // True when the next click on the zoom button will send the zoomed camera, not when the view
    // is already zoomed.
    bool m_zoomed = true;
    VnTabard m_edited{};
};

}  // namespace

// Answers the form's three own messages and leaves the rest to the instance handler. For name and
// tag the message value is the room in characters and out is the text buffer.
int32_t VnGuildNameTagProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case VN_GUILD_FORM_MSG_NAME:
        UiCtlInstancePtr<CVnGuildNameTag>(hdr)->Text(VN_GUILD_FORM_CHILD_NAME, uint32_t(CtlMsgArg(msg)),
                                                     static_cast<char16_t *>(out));
        return 0;
    case VN_GUILD_FORM_MSG_TAG:
        UiCtlInstancePtr<CVnGuildNameTag>(hdr)->Text(VN_GUILD_FORM_CHILD_TAG, uint32_t(CtlMsgArg(msg)),
                                                     static_cast<char16_t *>(out));
        return 0;
    case VN_GUILD_FORM_MSG_VALID:
        if (out)
            *static_cast<uint32_t *>(out) = UiCtlInstancePtr<CVnGuildNameTag>(hdr)->Valid() ? 1 : 0;
        return 0;
    default:
        return UiCtlInstanceProc<CVnGuildNameTag>(hdr, msg, out);
    }
}

int32_t VnGuildRegisterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnPageProc<CVnGuildRegister>(hdr, msg, out);
}

// Goes through the map and not through the frame, so a frame that is no registration page, or one
// already destroyed, gives MODE_UNINITIALIZED.
uint32_t VnGuildRegisterGetMode(FrameId page) {
    const auto found = s_registers.find(page);
    return found == s_registers.end() ? MODE_UNINITIALIZED : found->second->Mode();
}

int32_t VnGuildTabardProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnPageProc<CVnGuildTabard>(hdr, msg, out);
}

uint32_t VnGuildTabardGetMode(FrameId page) {
    const auto found = s_tabards.find(page);
    return found == s_tabards.end() ? 0 : found->second->Mode();
}

// Copies the seven design words, 28 bytes, and returns true. For a frame that is no live tabard
// page it returns false and leaves out unwritten.
bool VnGuildTabardGetEdited(FrameId page, uint32_t out[7]) {
    const auto found = s_tabards.find(page);
    if (found == s_tabards.end())
        return false;
    std::memcpy(out, found->second->Edited().word, sizeof(uint32_t) * 7);
    return true;
}
