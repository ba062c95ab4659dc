/*
 * Shows an agent's or party player's level, professions and name in two text children. Setting an
 * agent or player clears the label, stores the id and reads the texts from the client's state;
 * later broadcasts about the same agent read them again unless the label is frozen. Text for
 * either child goes through SetText, which rejects malformed coded text and asks for a new size
 * and layout. The profession text is built by two free functions that also work without a label.
 */
#include "ui/game/agents/gmagentname.h"

#include <algorithm>
#include <string>

#include "agentview/avapi.h"
#include "agentview/avitem.h"
#include "agentview/avview.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliplayer.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agctx.h"
#include "gadget/cli/gadcliapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itcliname.h"
#include "ui/controls/uictlinstance.h"

namespace {

using P = FrameMarginsParams;

// OnBroadcast reads the first u32 of these payloads as the agent id, so a message added here must
// begin with one.
constexpr uint32_t MSG_AGENT_CREATED = 0x10000007;
constexpr uint32_t MSG_PROFESSIONS = 0x10000014;     // {agent, ...}
constexpr uint32_t MSG_PROFESSIONS_SET = 0x1000001d; // {agent, primary, secondary}
constexpr uint32_t MSG_NAME = 0x1000001e;            // {agent, coded name}
constexpr uint32_t TEXT_STYLE = 0x2300;
constexpr uint32_t TEXT_FONT_FLAGS = 16;
constexpr uint32_t TEXT_LITERAL = 8;  // "%str1%"
constexpr uint32_t ITEM_NAME_FLAGS = 255;
constexpr uint32_t FLAG_FROZEN = 1;
constexpr float HALF_OPACITY = 0.5f;

// Professions come from the server: one out of range counts as none.
uint32_t Checked(uint32_t profession) {
    // The result is always 0 to 10 and can index GM_PROFESSION_ABBREV. For example, 10 passes,
    // while 11 is logged and becomes 0.
    if (profession < GM_PROFESSIONS)
        return profession;
    LogMsgA(2, "Agent name: profession %u out of range", profession);
    return 0;
}

// Holds either an agent set directly or a party player with the agent looked up from it. Either
// child may be missing, so the methods look it up by code each time and skip it when it is not
// there.
class GmAgentNameLabel : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        if (!FrameTestStyles(id, GM_AGENT_NAME_STYLE_NO_NAME))
            MakeText(GM_AGENT_NAME_CHILD_NAME);
        MakeText(GM_AGENT_NAME_CHILD_PROFESSION);
        if (FrameTestStyles(id, GM_AGENT_NAME_STYLE_HALF))
            FrameSetOpacity(id, HALF_OPACITY);
        FrameRegisterMsg(id, MSG_AGENT_CREATED);
        FrameRegisterMsg(id, MSG_PROFESSIONS);
        FrameRegisterMsg(id, MSG_PROFESSIONS_SET);
        // Without a name child there is nothing for this notice to update.
        if (!FrameTestStyles(id, GM_AGENT_NAME_STYLE_NO_NAME))
            FrameRegisterMsg(id, MSG_NAME);
    }

    // Places the professions at the left and lets them consume their width from the rectangle, so
    // the name gets what remains. The order of the two blocks therefore sets the order on screen.
    void OnLayout(const FrameMsgSize *size) override {
        // Written as a negated test so that a NaN size is turned away too.
        if (!(size->width > 0) || !(size->height > 0))
            return;
        // Full height, moved by -1: a height of 20 gives -1 to 19.
        FrameRect m{0, -1, size->width, size->height - 1};
        if (const FrameId prof = Shown(GM_AGENT_NAME_CHILD_PROFESSION)) {
            P p{};
            FrameMarginsPlace(prof, P::LEFT | P::CENTER | P::CONSUME_H, &m, &p);
            FrameMarginsShrink(GM_AGENT_NAME_GAP, P::LEFT, &m);
        }
        if (const FrameId name = Shown(GM_AGENT_NAME_CHILD_NAME)) {
            P p{};
            FrameMarginsPlace(name, P::LEFT | P::CENTER | P::CONSUME_H, &m, &p);
        }
    }

    // Must reserve the same gap as OnLayout, which takes it whenever the profession text is shown.
    // Professions 40 wide and a name 100 wide give 40 + 6 + 100 = 146; the height is that of the
    // taller text.
    void OnMeasure(const FrameMsgMeasure *m) override {
        float w = 0, h = 0;
        if (const FrameId prof = Shown(GM_AGENT_NAME_CHILD_PROFESSION)) {
            const FrameSize s = FrameGetPreferredSize(prof, m->maxWidth, m->maxHeight);
            w += s.w + GM_AGENT_NAME_GAP;
            h = std::max(h, s.h);
        }
        if (const FrameId name = Shown(GM_AGENT_NAME_CHILD_NAME)) {
            const FrameSize s = FrameGetPreferredSize(name, m->maxWidth, m->maxHeight);
            w += s.w;
            h = std::max(h, s.h);
        }
        m->size[0] = w;
        m->size[1] = h;
    }

    // Returns 1 for a message it handles. Ids and flags travel in the pointer itself, so null
    // there means 0 or off, while a null colour or professions pointer is ignored.
    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case GM_AGENT_NAME_MSG_SET_AGENT:
            // Reset also clears the frozen flag, so a label that was frozen shows its new agent at
            // once. Agent 0 leaves the label empty.
            Reset();
            m_agent = uint32_t(uintptr_t(msg));
            if (m_agent)
                Update();
            return 1;
        case GM_AGENT_NAME_MSG_SET_COLOR:
            if (msg)
                ForTexts([&](FrameId t) { FrameSendMsg(t, CTLTEXTML_MSG_SET_COLOR, msg, nullptr); });
            return 1;
        case GM_AGENT_NAME_MSG_ENABLE: {
            const bool enabled = msg != nullptr;
            const bool wasFrozen = m_flags & FLAG_FROZEN;
            m_flags = enabled ? m_flags & ~FLAG_FROZEN : m_flags | FLAG_FROZEN;
            // Broadcasts are dropped while frozen, so thawing reads everything again. Enabling a
            // label that was not frozen changes nothing.
            if (enabled && wasFrozen)
                Update();
            return 1;
        }
        case GM_AGENT_NAME_MSG_SET_LAYOUT:
            ForTexts([&](FrameId t) { FrameSendMsg(t, CTLTEXTML_MSG_SET_FONT_FLAGS, msg, nullptr); });
            return 1;
        case GM_AGENT_NAME_MSG_SET_PLAYER:
            Reset();
            m_player = uint32_t(uintptr_t(msg));
            if (m_player) {
                // The name is read through the player id; the agent is needed for the professions
                // and for matching broadcasts.
                m_agent = CharCliPlayerGetAgent(m_player);
                Update();
            }
            return 1;
        case GM_AGENT_NAME_MSG_SET_NAME:
            // Written even while frozen; null empties the text. A later name update for the agent
            // replaces it.
            SetText(GM_AGENT_NAME_CHILD_NAME, static_cast<const char16_t *>(msg));
            return 1;
        case GM_AGENT_NAME_MSG_SET_PROFESSIONS:
            if (const auto *p = static_cast<const GmAgentNameProfessions *>(msg))
                SetText(GM_AGENT_NAME_CHILD_PROFESSION, GmProfessionGetText(p->primary, p->secondary, p->level));
            return 1;
        default:
            return 0;
        }
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        // A notice for another agent, or one arriving while the label is empty or frozen, is
        // dropped here.
        if (!msg || !m_agent || *static_cast<const uint32_t *>(msg) != m_agent || (m_flags & FLAG_FROZEN))
            return;
        if (msgId == MSG_AGENT_CREATED)
            Update();
        else if (msgId == MSG_PROFESSIONS || msgId == MSG_PROFESSIONS_SET)
            UpdateProfession();
        else if (msgId == MSG_NAME)
            UpdateName();
    }

private:
    void MakeText(int32_t code) {
        const FrameId t = FrameCreate(ThisFrame(), TEXT_STYLE, code, CtlTextMlProc, 0, nullptr);
        if (!t)
            return;
        FrameSendMsg(t, CTLTEXTML_MSG_SET_FONT_FLAGS, reinterpret_cast<const void *>(uintptr_t(TEXT_FONT_FLAGS)),
                     nullptr);
        FrameSetMouseFlags(t, 0, ~0u);
    }

    // Gives 0 for a missing child and for a hidden one, so measuring and layout treat both as
    // absent.
    FrameId Shown(int32_t code) const {
        const FrameId c = FrameGetChild(ThisFrame(), code);
        return c && FrameIsShown(c) ? c : 0;
    }

    template <class F>
    void ForTexts(F fn) {
        for (int32_t code : {GM_AGENT_NAME_CHILD_NAME, GM_AGENT_NAME_CHILD_PROFESSION})
            if (const FrameId t = FrameGetChild(ThisFrame(), code))
                fn(t);
    }

    // Puts coded text into a child, with null meaning empty. The check comes before the child is
    // touched, so a rejected text also causes no new layout.
    void SetText(int32_t code, const char16_t *coded) {
        // Names come from the server: a malformed one leaves the text as it is.
        if (coded && !TextValidateCoded(coded)) {
            // Once an agent: the name is asked for again every frame.
            if (m_malformedAgent != m_agent)
                LogMsgA(2, "Agent name: agent %u has a malformed text", m_agent);
            m_malformedAgent = m_agent;
            return;
        }
        if (const FrameId t = FrameGetChild(ThisFrame(), code)) {
            CtlTextMlSetCodedText(t, coded ? coded : TextEncodeId(GM_PROFESSION_TEXT_EMPTY));
            // The name starts where the professions end, so a change in either text can alter the
            // label's size and move the name.
            FrameInvalidateSize(ThisFrame());
            FrameInvalidateLayout(ThisFrame());
        }
    }

    void Reset() {
        // m_malformedAgent is kept, so setting the same agent again does not log its bad name
        // again.
        m_agent = m_player = m_flags = 0;
        const char16_t *empty = TextEncodeId(GM_PROFESSION_TEXT_EMPTY);
        SetText(GM_AGENT_NAME_CHILD_NAME, empty);
        SetText(GM_AGENT_NAME_CHILD_PROFESSION, empty);
    }

    // A player or the style settles it without asking the agent view, so such a label counts as a
    // character's even when the view does not say so.
    bool IsCharacter() const {
        return m_player || FrameTestStyles(ThisFrame(), GM_AGENT_NAME_STYLE_CHARACTER) ||
               AvGetAgentDef(m_agent) == AV_VIEW_CHAR;
    }

    void Update() {
        if (m_flags & FLAG_FROZEN)
            return;
        UpdateName();
        UpdateProfession();
    }

    // Takes the name from the first source that fits: the player, the character, then a gadget or
    // an item by its view type.
    void UpdateName() {
        if (!FrameGetChild(ThisFrame(), GM_AGENT_NAME_CHILD_NAME))
            return;
        const char16_t *name = nullptr;
        std::u16string literal;
        if (m_player) {
            name = CharCliPlayerGetName(m_player);
        } else if (IsCharacter()) {
            name = CharCliAgentGetName(m_agent);
        } else {
            const uint32_t def = AvGetAgentDef(m_agent);
            uint32_t agentDef = 0;
            void *data = nullptr;
            if (def == AV_VIEW_GADGET) {
                // The view calls it a gadget, but the name is asked for only if the agent's own
                // client data agrees.
                if (AgentGetClientData(m_agent, &agentDef, &data) && agentDef == KS_AGENTDEF_GADGET)
                    name = GadgetCliGetName(m_agent);
            } else if (def == AV_VIEW_ITEM) {
                const uint32_t item = AvItemGetItemId(m_agent);
                // Until the item is known with its details, the literal stays empty and no name is
                // set.
                if (ItemCliValidate(item) && ItemCliItemIsDetailHigh(item))
                    literal = ItemCliItemGetName(item, ITEM_NAME_FLAGS, 0);
                // SetText takes coded text only, so the plain item name is wrapped as the
                // parameter of a coded string.
                if (!literal.empty())
                    name = TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, literal.c_str(), TEXT_PARAM_NONE);
            }
        }
        // A name that is not available yet leaves the present text alone, so a refresh never
        // blanks a name already shown.
        if (name && *name)
            SetText(GM_AGENT_NAME_CHILD_NAME, name);
    }

    void UpdateProfession() {
        if (!IsCharacter()) {
            // Gadgets and items have no professions, so the text is emptied rather than left over.
            SetText(GM_AGENT_NAME_CHILD_PROFESSION, TextEncodeId(GM_PROFESSION_TEXT_EMPTY));
            return;
        }
        const bool withLevel = !FrameTestStyles(ThisFrame(), GM_AGENT_NAME_STYLE_NO_LEVEL);
        SetText(GM_AGENT_NAME_CHILD_PROFESSION, GmAgentGetLevelProfessionText(m_agent, withLevel));
    }

    uint32_t m_agent = 0;
    uint32_t m_player = 0;
    uint32_t m_flags = 0;
    uint32_t m_malformedAgent = 0;  // the last agent whose malformed name was logged
};

}  // namespace

// Chooses the text by what is known: both professions, the primary alone, the level alone, or
// nothing. Primary 1, secondary 3 and level 20 give text 826 with abbreviations 2050 and 2052 and
// the number 20. A secondary without a primary still uses the text for two, with entry 0 first.
const CodedString *GmProfessionGetText(uint32_t primary, uint32_t secondary, int32_t level) {
    primary = Checked(primary);
    secondary = Checked(secondary);
    // Each abbreviation is encoded into its own array, so both exist at once as parameters of the
    // outer text.
    TArray<char16_t> first, second;
    if (secondary) {
        TextEncodeIdTo(&first, GM_PROFESSION_ABBREV[primary]);
        TextEncodeIdTo(&second, GM_PROFESSION_ABBREV[secondary]);
        // Any negative level means none. It must be caught before the cast below, which would turn
        // -1 into 4294967295.
        if (level < 0)
            return TextEncode(GM_PROFESSION_TEXT_TWO, TEXT_PARAM_CODED1, first.Ptr(), TEXT_PARAM_CODED1 + 1,
                              second.Ptr(), TEXT_PARAM_NONE);
        return TextEncode(GM_PROFESSION_TEXT_TWO, TEXT_PARAM_CODED1, first.Ptr(), TEXT_PARAM_CODED1 + 1,
                          second.Ptr(), TEXT_PARAM_NUM1, uint32_t(level), TEXT_PARAM_NONE);
    }
    if (primary) {
        TextEncodeIdTo(&first, GM_PROFESSION_ABBREV[primary]);
        if (level < 0)
            return TextEncode(GM_PROFESSION_TEXT_ONE, TEXT_PARAM_CODED1, first.Ptr(), TEXT_PARAM_NONE);
        return TextEncode(GM_PROFESSION_TEXT_ONE, TEXT_PARAM_CODED1, first.Ptr(), TEXT_PARAM_NUM1, uint32_t(level),
                          TEXT_PARAM_NONE);
    }
    if (level < 0)
        return TextEncodeId(GM_PROFESSION_TEXT_EMPTY);
    return TextEncode(GM_PROFESSION_TEXT_LEVEL, TEXT_PARAM_NUM1, uint32_t(level), TEXT_PARAM_NONE);
}

// Passes -1 when the level is not wanted, which makes GmProfessionGetText leave the number out.
const CodedString *GmAgentGetLevelProfessionText(uint32_t agentId, bool withLevel) {
    const int32_t level = withLevel ? int32_t(AvCharGetLevel(agentId)) : -1;
    uint32_t primary = 0, secondary = 0;
    AvCharGetProfessions(agentId, &primary, &secondary);
    return GmProfessionGetText(primary, secondary, level);
}

// Tries broadcasts first, then the label's own messages, and leaves the rest, such as creation and
// layout, to the shared instance procedure.
int32_t GmAgentNameLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (UiCtlInstanceTakeBroadcast<GmAgentNameLabel>(hdr, msg))
        return 1;
    // The range covers 70 to 76, so a message added beyond it needs a new bound. The param tests
    // keep Message from being called before an instance exists.
    if (hdr->msgId >= GM_AGENT_NAME_MSG_SET_AGENT && hdr->msgId <= GM_AGENT_NAME_MSG_SET_PROFESSIONS && hdr->param &&
        *hdr->param)
        return UiCtlInstancePtr<GmAgentNameLabel>(hdr)->Message(hdr->msgId, msg);
    return UiCtlInstanceProc<GmAgentNameLabel>(hdr, msg, out);
}
