/*
 * Shows the effects of one agent as sorted icons in a grid. The display frame is filled from the
 * character client's records when its agent is set, and later broadcasts add icons to it; it
 * creates, orders, places and destroys them. An icon follows the client's messages itself and
 * reports to the display as active, which may move it and fly it in, or as empty, which destroys
 * it. A child code built from the skill or buff id identifies an icon and prevents duplicates. The
 * functions at the end hold the arithmetic of sorting, measuring and placing.
 */
#include "ui/game/hud/gmeffects.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclibuff.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclimorale.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliprogress.h"
#include "char/cli/charclistat.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "const/constskill.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlprogress.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/hud/gmeffectfloater.h"
#include "ui/game/dialogs/gmhelp.h"
#include "ui/game/skills/gmtipskill.h"
#include "ui/game/hud/gmupkeepinfo.h"
#include "ui/game/view/gmviewselect.h"
#include "ui/uiicon.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

// ------------------------------------------------------------------ tables

constexpr uint32_t ICON_STYLE = FRAME_STYLE_SIZE_LAYS_OUT_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT;
constexpr uint32_t ICON_STYLE_SMALL = 0x1000;  // an icon of a compact display
constexpr uint32_t FLOATER_STYLE = GM_EFFECT_FLOATER_STYLE_NORMALIZED | FRAME_STYLE_FILL_PARENT;
constexpr uint32_t SKILL_IMAGE_STYLE = GM_CTL_SKILL_IMAGE_STYLE_TYPE_BORDER | FRAME_STYLE_FILL_PARENT;
constexpr uint32_t LIST_IMAGE_STYLE = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t MISSION_CHILD_STYLE = FRAME_STYLE_SIZE_LAYS_OUT_PARENT;
constexpr uint32_t LABEL_STYLE = 0x94080;  // single line, right, bottom, filling the icon
constexpr int32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t MISSION_LABEL_FONT_FLAGS = 8;

// The general option that turns the effect icons' tooltips off.
constexpr uint32_t PREF_EFFECT_TIP_OFF = 51;

constexpr uint32_t SKILL_TYPES = 30;
// Groups are compared as numbers: icons stand in ascending order of group, so the mission state
// comes first and GROUP_OTHER_TYPE comes last.
constexpr uint32_t GROUP_MISSION = 0, GROUP_MORALE = 1, GROUP_COUNTER = 2, GROUP_UPKEEP = 3;
constexpr uint32_t GROUP_OTHER_TYPE = 13;
struct TypeGroup {
    uint32_t type;
    uint32_t group;
};
// Skill types with a group of their own. A type from 1 to 29 that is missing here sorts into
// GROUP_OTHER_TYPE.
constexpr TypeGroup TYPE_GROUPS[] = {{8, 4},  {4, 5},   {22, 6},  {5, 7},  {10, 8},
                                     {3, 9},  {19, 10}, {12, 11}, {6, 12}};

// Levels above this carry 100 extra.
constexpr uint32_t LEVEL_BONUS_FLOOR = 99;
constexpr uint32_t LEVEL_BONUS = 100;
// Skills of this type get an icon but are not passed on to the help guide.
constexpr uint32_t SKILL_TYPE_NOT_NOTED = 8;

// The blinking starts a fifth of the countdown before its end, held between 2 and 4 seconds.
constexpr float BLINK_SHARE = 0.2f, BLINK_LEAD_MIN = 2, BLINK_LEAD_MAX = 4;
// Gaps between blinks are an eighth of the time left, within these limits, so the blinking
// quickens towards the end.
constexpr float BLINK_STEP_MIN = 0.0625f, BLINK_STEP_MAX = 0.333f, BLINK_STEPS = 8;
constexpr float DIMMED = 0.25f;

// Agent actions the report key sends.
constexpr uint32_t ACTION_MISSION = 4, ACTION_COUNTER = 6, ACTION_MORALE = 7, ACTION_SKILL = 8;

// The fly-in: fade in over 0.2 s while growing from a quarter to four
// times the size (1.6 in compact displays), then settle in 0.3 s.
constexpr GmEffectScalarKey ARRIVE_OPACITY[] = {{0, GM_EFFECT_KEY_HOLD, 0}, {0.2f, GM_EFFECT_KEY_FAST_START, 1}};
// A single key keeps the centre at the middle of the icon, because the floater style makes
// positions fractions of the frame.
constexpr GmEffectPointKey ARRIVE_POSITION[] = {{0, GM_EFFECT_KEY_HOLD, 0.5f, 0.5f}};
// At 0.35 s the settling is half over in time: 4 + (1 - 4) * 0.125 = 3.625, so the icon shrinks
// slowly at first and fast at the end.
constexpr GmEffectScalarKey ARRIVE_SCALE[] = {
    {0, GM_EFFECT_KEY_HOLD, 0.25f}, {0.2f, GM_EFFECT_KEY_FAST_START, 4}, {0.3f, GM_EFFECT_KEY_EASE_IN, 1}};
// Must have as many keys as ARRIVE_SCALE, whose size Arrive uses as the count for both tables.
constexpr GmEffectScalarKey ARRIVE_SCALE_SMALL[] = {
    {0, GM_EFFECT_KEY_HOLD, 0.25f}, {0.2f, GM_EFFECT_KEY_FAST_START, 1.6f}, {0.3f, GM_EFFECT_KEY_EASE_IN, 1}};
constexpr int32_t FLOATER_LAYER_SKILL = 1, FLOATER_LAYER_MISSION = 3, FLOATER_LAYER_OTHER = 2;

// Mission state.
constexpr uint32_t MISSION_TYPE_A = 5, MISSION_TYPE_B = 6;
constexpr uint32_t MISSION_FLAG_COUNTER = 0x10000000;
constexpr uint32_t MISSION_PROGRESS_DONE = 3;
constexpr uint32_t MISSION_IMAGE_OPEN = 0, MISSION_IMAGE_CLOSED = 1;
constexpr uint32_t MISSION_COLOR_CLOSED = 0xFFCCAA00, MISSION_COLOR_OPEN = 0xFFCC0000;
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t TEXT_MISSION_COUNT_LEFT = 64880, TEXT_MISSION_COUNT_DONE = 64879;
constexpr uint32_t TEXT_MISSION_CANNOT = 64878, TEXT_MISSION_COMPLETE = 64875;
constexpr uint32_t TEXT_MISSION_MEDALS = 64876, TEXT_MISSION_OPEN = 64877;
constexpr uint32_t TEXT_COUNTER_OWN = 50499, TEXT_COUNTER_OTHER = 50498;
constexpr uint32_t TEXT_MORALE_UP_OWN = 50501, TEXT_MORALE_DOWN_OWN = 50503;
constexpr uint32_t TEXT_MORALE_UP_OTHER = 50500, TEXT_MORALE_DOWN_OTHER = 50502;
// At this value the morale icon is absent; its text shows the difference from it.
constexpr int32_t MORALE_NEUTRAL = 100;

// Class art.
constexpr uint32_t ART_MISSION = 293028, ART_COUNTER = 193167;
constexpr uint32_t ART_MORALE_BOOST = 32745, ART_MORALE_PENALTY = 32746;
constexpr uint32_t ICON_LIST_FLAGS = 1;
constexpr uint32_t ART_TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL;

// Progress bar messages of the mission-state icon.
constexpr uint32_t PROGRESS_MSG_PULSE = UI_CTL_PROGRESS_RECT_MSG_FLASH;
constexpr uint32_t PROGRESS_MSG_COLOR = UI_CTL_PROGRESS_RECT_MSG_COLOR;

// Notification payloads of the character client.
struct TargetBuffNotice {
    // Has to stay the first member here and in SourceBuffNotice: the display reads the first word
    // of a payload as the agent before it looks at the message id.
    uint32_t agent;
    const CharCliBuffTarget *record;
};
struct SourceBuffNotice {
    uint32_t agent;
    const CharCliBuffSource *record;
};
// Names the buff but no agent, so a skill icon finds out whether it is concerned by searching its
// own entries.
struct ExtendNotice {
    uint32_t buffId;
    uint32_t level;
    float duration;
};

// Create records of the icons.
struct AgentCreate {
    uint32_t agent;
};
// Like the other create records, this one lives on the display's stack and is passed by address,
// so an icon copies what it needs during its create message.
struct SkillCreate {
    uint32_t agent;
    uint32_t skill;
};
struct UpkeepCreate {
    uint32_t sourceAgent;
    CharCliBuffSource buff;
};

// Packs a number into the message pointer itself; the receiver takes it back with FrameMsgValue
// and must not dereference it.
const void *Value(uint32_t v) {
    return reinterpret_cast<const void *>(uintptr_t(v));
}

// The create message points at a parameter that is itself the record's address, hence the two
// steps. A zero parameter comes out as null, which the callers test.
template <typename T>
const T *CreateRecord(const void *msg) {
    return msg ? reinterpret_cast<const T *>(*static_cast<const uintptr_t *>(msg)) : nullptr;
}

// Tells icons from other children of the display: icon codes start above 0 and end below
// GM_EFFECT_CODE_TERM.
bool IsIconCode(int32_t code) {
    return code > 0 && uint32_t(code) < GM_EFFECT_CODE_TERM;
}

// Side of the square cell. The icon size shrinks to the space, so 200 x 20 with size 32 gives 20,
// and the minimum of 1 keeps later divisions by the cell defined when there is no space.
float Cell(float w, float h, float iconSize) {
    return std::max(1.0f, std::min({w, h, iconSize}));
}

bool TipsOff() {
    return PrefGetFlag(PREF_EFFECT_TIP_OFF) != 0;
}

// Takes the extra off raised levels: 112 becomes 12, while 99 and below stay as they are.
uint32_t TipLevel(uint32_t level) {
    return level > LEVEL_BONUS_FLOOR ? level - LEVEL_BONUS : level;
}

// Tooltip anchors (on the icon, on the tip) for the display's placement.
void TipAnchors(uint32_t placement, uint32_t *frameAnchor, uint32_t *tipAnchor) {
    const bool right = placement & GM_EFFECT_PLACE_RIGHT, bottom = placement & GM_EFFECT_PLACE_BOTTOM;
    // In a tall display the tip stands beside the icon: on the right of the screen the tip's right
    // edge meets the icon's left edge. Otherwise the horizontal anchors agree and the vertical
    // ones are opposite, which puts the tip above or below the icon.
    if (placement & GM_EFFECT_PLACE_TALL) {
        *frameAnchor = (right ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT) | (bottom ? FRAME_TIP_TOP : FRAME_TIP_BOTTOM);
        *tipAnchor = (right ? FRAME_TIP_RIGHT : FRAME_TIP_LEFT) | (bottom ? FRAME_TIP_TOP : FRAME_TIP_BOTTOM);
    } else {
        *frameAnchor = (right ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT) | (bottom ? FRAME_TIP_TOP : FRAME_TIP_BOTTOM);
        *tipAnchor = (right ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT) | (bottom ? FRAME_TIP_BOTTOM : FRAME_TIP_TOP);
    }
}

// An agent without a morale record (0) counts as neutral.
int32_t MoraleOf(uint32_t agent) {
    const int32_t morale = CharCliMoraleGet(agent);
    return morale ? morale : MORALE_NEUTRAL;
}

// ------------------------------------------------------------ tooltips

enum TipKind : uint32_t { TIP_MISSION, TIP_COUNTER, TIP_MORALE };

// A snapshot of the mission's progress, taken anew for the icon and for its tooltip. The defaults
// describe a mission that cannot be completed, and an unknown mission keeps them.
struct MissionState {
    bool missionCanBeCompleted = false;
    bool missionUsesMedals = false;
    bool missionIsComplete = false;
    bool counterFlag = false;  // the mission counts something
    uint32_t done = 0;
    uint32_t remaining = 0;
    // The flag alone is not enough: once nothing remains, the mission is judged by its completion
    // again.
    bool CounterMode() const { return counterFlag && remaining; }
    // Decides the picture and the bar's colour. A running count keeps the state open even for a
    // mission that cannot be completed.
    bool Closed() const { return !CounterMode() && (!missionCanBeCompleted || missionIsComplete); }
};

MissionState MissionStateGet() {
    MissionState s;
    // The two counts do not depend on the mission id, so they are filled in before the early
    // returns.
    s.done = CharCliGetRankValue();
    s.remaining = CharCliGetRankValue2();
    const uint32_t mission = MissionCliGetMissionId();
    // An id past the table must not reach the lookup.
    if (mission >= MISSIONS)
        return s;
    const ConstMission &record = ConstMissionGetClientData(mission);
    // Read before the type test, so missions of other types can count as well.
    s.counterFlag = record.flags & MISSION_FLAG_COUNTER;
    if (record.type != MISSION_TYPE_A && record.type != MISSION_TYPE_B)
        return s;
    // World 0 asks CharCliMissionGetProgress; worlds 2, 4, 5 and 6 ask the alternative query and
    // use the medals text.
    switch (record.world) {
    case 0:
        s.missionCanBeCompleted = true;
        s.missionIsComplete = CharCliMissionGetProgress(mission) == MISSION_PROGRESS_DONE;
        break;
    case 2:
    case 4:
    case 5:
    case 6:
        s.missionCanBeCompleted = true;
        s.missionUsesMedals = true;
        s.missionIsComplete = CharCliMissionGetProgressAlt(mission) == MISSION_PROGRESS_DONE;
        break;
    default:  // no state is defined for missions of the other worlds
        break;
    }
    return s;
}

const CodedString *MissionTipText() {
    const MissionState s = MissionStateGet();
    // The counting texts take precedence over completion, and both carry the number done.
    if (s.counterFlag)
        return TextEncode(s.remaining ? TEXT_MISSION_COUNT_LEFT : TEXT_MISSION_COUNT_DONE, TEXT_PARAM_NUM1, s.done,
                          TEXT_PARAM_NONE);
    if (!s.missionCanBeCompleted)
        return TextEncodeId(TEXT_MISSION_CANNOT);
    if (s.missionIsComplete)
        return TextEncodeId(TEXT_MISSION_COMPLETE);
    return TextEncodeId(s.missionUsesMedals ? TEXT_MISSION_MEDALS : TEXT_MISSION_OPEN);
}

// Picks the text for the controlled agent or the one that names another agent. The other agent's
// text takes the name as an extra parameter, after the number when there is one.
const CodedString *AgentTipText(uint32_t own, uint32_t other, uint32_t agent, uint32_t number, bool withNumber) {
    const bool mine = agent == CharCliAgentGetControlled();
    const char16_t *name = CharCliAgentGetName(agent);
    // The text encoder gets a string pointer even for an agent without a name.
    if (!name)
        name = u"";
    if (withNumber)
        return mine ? TextEncode(own, TEXT_PARAM_NUM1, number, TEXT_PARAM_NONE)
                    : TextEncode(other, TEXT_PARAM_NUM1, number, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE);
    return mine ? TextEncodeId(own) : TextEncode(other, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE);
}

// Builds its text from the current values at each request instead of storing it, and answers
// nonzero in OnMessage for the messages that change that text.
class CGmEffectTip : public CUiTipContent {
public:
    CGmEffectTip(TipKind kind, uint32_t agent) : m_kind(kind), m_agent(agent) {}

    const CodedString *GetText() override {
        switch (m_kind) {
        case TIP_MISSION:
            return MissionTipText();
        case TIP_COUNTER:
            return AgentTipText(TEXT_COUNTER_OWN, TEXT_COUNTER_OTHER, m_agent, CharCliAgentGetNumber(m_agent), true);
        case TIP_MORALE: {
            // Neutral morale would take the down texts, but the icon reports itself empty at that
            // value.
            const bool up = MoraleOf(m_agent) > MORALE_NEUTRAL;
            return AgentTipText(up ? TEXT_MORALE_UP_OWN : TEXT_MORALE_DOWN_OWN,
                                up ? TEXT_MORALE_UP_OTHER : TEXT_MORALE_DOWN_OTHER, m_agent, 0, false);
        }
        }
        return nullptr;
    }

    // Counter and morale messages carry the agent in the first word, so changes of other agents do
    // not concern this tip. The mission messages are taken without a look at the payload.
    int32_t OnMessage(const FrameMsgHdr *hdr, const void *msg, void *) override {
        switch (hdr->msgId) {
        case UI_MSG_RANK_VALUES:
        case UI_MSG_REWARD_LIST_D:
            return m_kind == TIP_MISSION;
        case UI_MSG_AGENT_NUMBER:
            return m_kind == TIP_COUNTER && msg && *static_cast<const uint32_t *>(msg) == m_agent;
        case UI_MSG_MORALE:
            return m_kind == TIP_MORALE && msg && *static_cast<const uint32_t *>(msg) == m_agent;
        default:
            return 0;
        }
    }

    // Has to list the same ids that OnMessage answers for the kind, or the tip would not follow
    // its value.
    void GetMessages(TArray<uint32_t> *ids) override {
        switch (m_kind) {
        case TIP_MISSION:
            ids->Add(UI_MSG_RANK_VALUES);
            ids->Add(UI_MSG_REWARD_LIST_D);
            break;
        case TIP_COUNTER:
            ids->Add(UI_MSG_AGENT_NUMBER);
            break;
        case TIP_MORALE:
            ids->Add(UI_MSG_MORALE);
            break;
        }
    }

private:
    TipKind m_kind;
    uint32_t m_agent;
};

// Gives mission tips a type of their own; the behaviour comes from the kind alone.
class GmEffectMissionTip : public CGmEffectTip {
public:
    explicit GmEffectMissionTip(uint32_t agent) : CGmEffectTip(TIP_MISSION, agent) {}
};
class GmEffectCounterTip : public CGmEffectTip {
public:
    explicit GmEffectCounterTip(uint32_t agent) : CGmEffectTip(TIP_COUNTER, agent) {}
};
class GmEffectMoraleTip : public CGmEffectTip {
public:
    explicit GmEffectMoraleTip(uint32_t agent) : CGmEffectTip(TIP_MORALE, agent) {}
};

// The base must stay the first member, because MakeEffectTip gets a pointer to it and casts that
// back to the whole record.
struct EffectTipFactory {
    UiTipFactory base;
    TipKind kind;
    uint32_t agent;
};

CUiTipContent *MakeEffectTip(const UiTipFactory *record) {
    const auto *f = reinterpret_cast<const EffectTipFactory *>(record);
    switch (f->kind) {
    case TIP_MISSION:
        return new GmEffectMissionTip(f->agent);
    case TIP_COUNTER:
        return new GmEffectCounterTip(f->agent);
    // Leaves the switch so that the function has a return on each path.
    case TIP_MORALE:
        break;
    }
    return new GmEffectMoraleTip(f->agent);
}

// Called at creation and again when the option changes, so it must handle both directions: clear
// the tip or set it anew.
void SetEffectTip(FrameId frame, TipKind kind, uint32_t agent) {
    if (TipsOff()) {
        FrameClearTooltip(frame);
        return;
    }
    const EffectTipFactory tip{{MakeEffectTip}, kind, agent};
    FrameSetTooltip(frame, kind == TIP_MISSION ? UI_TIP_STYLE_NARROW : 0, UiTipFactoryProc, &tip, sizeof(tip));
}

// The preference message covers other flags as well; its first word tells which one changed.
bool IsTipPref(const void *msg) {
    return msg && *static_cast<const uint32_t *>(msg) == PREF_EFFECT_TIP_OFF;
}

// ------------------------------------------------------------ icon base

class CGmEffectIcon : public CUiCtlInstance {
public:
    // Messages every icon takes; true when handled.
    bool OnIconMsg(uint32_t msgId, const void *msg) {
        // The display sends this after sorting an icon, and the mission icon passes it to itself
        // directly.
        if (msgId == GM_EFFECT_ICON_MSG_ARRIVE) {
            Arrive();
            return true;
        }
        // Comes packed in the pointer as GM_EFFECT_PLACE flags. The tooltip's anchors depend on
        // them, so the display repeats the message when they change.
        if (msgId == GM_EFFECT_ICON_MSG_PLACEMENT) {
            uint32_t frameAnchor = 0, tipAnchor = 0;
            TipAnchors(uint32_t(FrameMsgValue(msg)), &frameAnchor, &tipAnchor);
            FrameSetTooltipPlacement(ThisFrame(), frameAnchor, tipAnchor, {0, 0});
            return true;
        }
        return false;
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != FloaterChild() || n->notifyCode != GM_EFFECT_FLOATER_NOTIFY_FINISHED)
            return;
        // The image comes back before the floater goes, so that the icon is not blank in between.
        if (const FrameId image = FrameGetChild(ThisFrame(), ImageChild()))
            FrameShow(image, 1);
        FrameDestroy(n->childId);
    }

protected:
    // Icons that use other child codes or another layer override these, and OnNotify and Arrive
    // work unchanged.
    virtual int32_t ImageChild() const { return GM_EFFECT_ICON_CHILD_IMAGE; }
    virtual int32_t FloaterChild() const { return GM_EFFECT_ICON_CHILD_FLOATER; }
    virtual int32_t FloaterLayer() const { return FLOATER_LAYER_OTHER; }
    // A unit quad of the image; the caller closes it.
    virtual HGrModel ImageModel(FrameId image) const {
        HFrameImageList list = nullptr;
        uint32_t index = CTLIMAGELIST_NONE;
        // The list handle received here is closed below whether or not it held an image.
        CtlImageListGetImage(image, &list, &index);
        HGrModel model = nullptr;
        if (list && index != CTLIMAGELIST_NONE) {
            FrameTexPoint dims{}, pos{};
            if (HGrMaterial material = FrameImageListGetMaterial(list, index, &dims, &pos)) {
                // The v edges are swapped: the quad's edge at y 0 takes the picture's far edge,
                // pos.v + dims.v. In plain order the picture would be flipped vertically.
                const FrameRect tex{pos.u, pos.v + dims.v, pos.u + dims.u, pos.v};
                model = GmCtlSkillImageCreateModel(tex, material, {0, 0}, {1, 1});
                // The material reference from the list is released once the quad has been asked
                // for, even if that failed.
                GrMaterialClose(material);
            }
        }
        if (list)
            FrameImageListClose(list);
        return model;
    }

    void Notify(int32_t code) { FrameNotifyParent(ThisFrame(), code, 0, 0); }

    // Button 0 alone counts, and only while the pointer is over the icon.
    bool ClickedLeft(const FrameMsgMouse *mouse) const { return mouse->button == 0 && mouse->over; }

private:
    // Swaps the image for a floater during the fly-in. If a step fails, the image is left as it
    // was; otherwise OnNotify ends the swap when the floater has finished.
    void Arrive() {
        const FrameId id = ThisFrame();
        // A fly-in already running goes on; a second one would need the same child code.
        if (FrameGetChild(id, FloaterChild()))
            return;
        const FrameId image = FrameGetChild(id, ImageChild());
        if (!image)
            return;
        HGrModel model = ImageModel(image);
        if (!model)
            return;  // nothing to fly in (no art): the image shows at once
        const bool small = FrameTestStyles(id, ICON_STYLE_SMALL);
        const GmEffectScalarKey *scale = small ? ARRIVE_SCALE_SMALL : ARRIVE_SCALE;
        // The floater copies the keys and duplicates the model while it is created, so this record
        // may live on the stack.
        const GmEffectFloaterCreate create{.model = model,
                                           .left = 0,
                                           .top = 0,
                                           .right = 1,
                                           .bottom = 1,
                                           .baseWidth = 1,
                                           .baseHeight = 1,
                                           .opacityKeys = ARRIVE_OPACITY,
                                           .opacityCount = uint32_t(std::size(ARRIVE_OPACITY)),
                                           .positionKeys = ARRIVE_POSITION,
                                           .positionCount = uint32_t(std::size(ARRIVE_POSITION)),
                                           .scaleKeys = scale,
                                           .scaleCount = uint32_t(std::size(ARRIVE_SCALE))};
        const FrameId floater = FrameCreate(id, FLOATER_STYLE, FloaterChild(), GmEffectFloaterProc,
                                            reinterpret_cast<uintptr_t>(&create), nullptr);
        // Releases this function's handle whether or not the floater was created.
        HandleClose(HandleToRec(model));
        if (!floater)
            return;
        // Hidden only now that the floater exists, because its finished notification is what shows
        // the image again.
        FrameShow(image, 0);
        FrameSetMouseFlags(floater, 0, ~0u);
        FrameSetLayer(floater, FloaterLayer());
    }
};

// Common procedure of the icon classes, tried in order: subscribed broadcasts, then extended
// messages for the icon, then the instance base. The first that handles the message ends the
// search.
template <class T>
int32_t IconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (UiCtlInstanceTakeBroadcast<T>(hdr, msg))
        return 1;
    // While the param is empty there is no icon instance to ask, so the message goes straight to
    // the base.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        T *icon = UiCtlInstancePtr<T>(hdr);
        if (icon->OnIconMsg(hdr->msgId, msg) || icon->OnOwnMsg(hdr->msgId, msg))
            return 1;
    }
    return UiCtlInstanceProc<T>(hdr, msg, out);
}

// ------------------------------------------------------------ skill icon

class GmEffectSkill : public CGmEffectIcon {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        // An absent record leaves both ids at 0, which the test below refuses.
        if (const SkillCreate *create = CreateRecord<SkillCreate>(msg)) {
            m_agentId = create->agent;
            m_skillId = create->skill;
        }
        // A refused icon gets no image, no tip and no message registration.
        if (!m_agentId || !m_skillId || m_skillId >= SKILLS) {
            LogMsgA(2, "Effect icon: agent %u, skill %u refused", m_agentId, m_skillId);
            return;
        }
        const FrameId image = FrameCreate(id, SKILL_IMAGE_STYLE, GM_EFFECT_SKILL_CHILD_IMAGE, GmCtlSkillImageProc, 0,
                                          nullptr);
        if (image) {
            // Takes the mouse flags off the image so that the icon around it gets the presses.
            FrameSetMouseFlags(image, 0, ~0u);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SKILL, Value(m_skillId), nullptr);
        }
        SetTip();
        for (uint32_t m : {UI_MSG_EFFECT_ADDED, UI_MSG_EFFECT_EXTENDED, UI_MSG_EFFECT_REMOVED, UI_MSG_PREF_FLAG})
            FrameRegisterMsg(id, m);
    }

    // Takes the record that caused the icon's creation; later ones of the skill come by broadcast.
    // A record of another skill is logged, yet counts as handled.
    bool OnOwnMsg(uint32_t msgId, const void *msg) {
        if (msgId != GM_EFFECT_ICON_MSG_ADD_BUFF)
            return false;
        const auto *record = static_cast<const CharCliBuffTarget *>(msg);
        if (!record || record->skill != m_skillId) {
            LogMsgA(2, "Effect icon of skill %u: record of skill %u refused", m_skillId, record ? record->skill : 0);
            return true;
        }
        Add(*record);
        return true;
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        // The cases below read the payload, and an icon without a skill has no entries to update.
        if (!msg || !m_skillId)
            return;
        switch (msgId) {
        case UI_MSG_EFFECT_ADDED: {
            const auto *n = static_cast<const TargetBuffNotice *>(msg);
            // The broadcast goes out for other agents and skills too, and this icon takes just its
            // own pair.
            if (n->agent == m_agentId && n->record && n->record->skill == m_skillId)
                Add(*n->record);
            return;
        }
        case UI_MSG_EFFECT_EXTENDED: {
            const auto *n = static_cast<const ExtendNotice *>(msg);
            Entry *entry = Find(n->buffId);
            if (!entry)
                return;
            entry->level = n->level;
            // A duration shorter than the time still showing is ignored by StartCountdown.
            StartCountdown(n->duration);
            UpdateTipLevel();
            Notify(GM_EFFECT_ICON_NOTIFY_ACTIVE);
            return;
        }
        case UI_MSG_EFFECT_REMOVED: {
            const uint32_t buffId = *static_cast<const uint32_t *>(msg);
            // Counts down from the end with an unsigned index. The loop ends after the first
            // match, since erasing shifts the entries.
            for (size_t i = m_entries.size(); i-- > 0;) {
                if (m_entries[i].buffId != buffId)
                    continue;
                m_entries.erase(m_entries.begin() + ptrdiff_t(i));
                UpdateTipLevel();
                // Comes last, because the display destroys this icon on the notification.
                if (m_entries.empty())
                    Notify(GM_EFFECT_ICON_NOTIFY_EMPTY);
                return;
            }
            return;
        }
        case UI_MSG_PREF_FLAG:
            if (IsTipPref(msg))
                SetTip();
            return;
        default:
            return;
        }
    }

    void OnTick(const FrameMsgTick *tick) override {
        m_elapsed += tick->smoothed;
        const FrameId image = FrameGetChild(ThisFrame(), GM_EFFECT_SKILL_CHILD_IMAGE);
        // The countdown has run out but the effect may still be listed, so the icon stays dimmed
        // until its removal arrives or a new countdown starts.
        if (m_elapsed > m_end) {
            if (image)
                FrameSetOpacity(image, DIMMED);
            FrameUnregisterMsg(ThisFrame(), FRAME_MSG_TICK);
        } else if (m_elapsed > m_nextBlink) {
            // Toggles by reading the image's own opacity, so no separate blink state is kept.
            if (image)
                FrameSetOpacity(image, FrameGetOpacity(image) <= DIMMED ? 1.0f : DIMMED);
            // With 3 s left the step is 3 / 8 = 0.375, cut to 0.333; with 1 s it is 0.125; with
            // 0.4 s it is raised from 0.05 to 0.0625.
            m_nextBlink += std::clamp((m_end - m_nextBlink) / BLINK_STEPS, BLINK_STEP_MIN, BLINK_STEP_MAX);
        }
    }

    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (!ClickedLeft(mouse))
            return;
        // Tries the entries from the highest level down and selects the first caster that still
        // exists.
        for (size_t i = m_entries.size(); i-- > 0;) {
            const uint32_t caster = m_entries[i].caster;
            if (caster && AvAgentExists(caster)) {
                // Bit 0 of the mouse flag adds the double-click mark to the selection; the upkeep
                // icon reads the same bit as a request of its own.
                const UiMsgGameSelect select{
                    GM_SELECT_DUE_TO_CLICK | GM_SELECT_NO_INTERACT | ((mouse->flag & 1) ? GM_SELECT_DBL_CLICK : 0),
                    caster};
                FrameBroadcastMsg(GM_UI_MSG_SELECT_AGENT, &select, nullptr);
                break;
            }
        }
        // Selecting happens on a plain click; the sends below need the key as well.
        if (!GmIsKey148Down())
            return;
        // This one skill goes out as an agent action without its id, whereas the others name the
        // skill.
        if (m_skillId == GM_EFFECT_SKILL_ACTION_8)
            CharCliAgentSendAction(ACTION_SKILL, m_agentId);
        else
            CharCliEffectSend37(m_agentId, m_skillId);
    }

protected:
    int32_t ImageChild() const override { return GM_EFFECT_SKILL_CHILD_IMAGE; }
    int32_t FloaterChild() const override { return GM_EFFECT_SKILL_CHILD_FLOATER; }
    int32_t FloaterLayer() const override { return FLOATER_LAYER_SKILL; }
    // The skill image control supplies the model here instead of an image list. The record starts
    // zeroed, so an unanswered message gives null and Arrive leaves the image alone.
    HGrModel ImageModel(FrameId image) const override {
        GmCtlSkillImageModel model{};
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_GET_MODEL, nullptr, &model);
        return model.model;
    }

private:
    // One buff of this skill on the agent. Several can be active at once, from different casters
    // or at different levels.
    struct Entry {
        uint32_t buffId;
        uint32_t caster;
        uint32_t level;
    };

    // The pointer lasts until the entries next change.
    Entry *Find(uint32_t buffId) {
        for (Entry &e : m_entries)
            if (e.buffId == buffId)
                return &e;
        return nullptr;
    }

    // Both ways in, the display's message and the broadcast, end here. The new entry goes in by
    // level, because the tip takes its level from the last one.
    void Add(const CharCliBuffTarget &r) {
        // After the entries of equal level, so the newest of a level counts.
        auto at = std::upper_bound(m_entries.begin(), m_entries.end(), r.value,
                                   [](uint32_t level, const Entry &e) { return level < e.level; });
        // With levels 8 and 12 present, another 8 goes between them.
        m_entries.insert(at, {r.buffId, r.sourceAgent, r.value});
        // An effect without a duration starts no countdown but is listed all the same.
        if (r.duration > 0) {
            // The age comes off first: 10 s started 4000 ms ago leave 6. Subtracting before the
            // cast to signed keeps the age right when the millisecond counter wraps, and a start
            // slightly ahead counts as a negative age.
            const float remaining = r.duration - float(int32_t(TimeGetMs() - r.startTime)) / 1000.0f;
            if (remaining > 0)
                StartCountdown(remaining);
        }
        UpdateTipLevel();
        Notify(GM_EFFECT_ICON_NOTIFY_ACTIVE);
    }

    // A shorter effect never shortens the countdown shown.
    void StartCountdown(float seconds) {
        // Compares with the time left, not with the total: when 6 s are left, a new 5 s changes
        // nothing. The negation also refuses NaN.
        if (!(seconds > m_end - m_elapsed))
            return;
        // The longest length seen serves as the full scale, so after a countdown of 20 s a later
        // one of 10 s is sent as 10 out of 20.
        m_total = std::max(m_total, seconds);
        m_elapsed = 0;
        m_end = seconds;
        // A countdown of 15 s starts to blink after 12. Below 2 s the lead exceeds the length, and
        // the lower bound of 0 makes the blinking start at once.
        m_nextBlink = std::max(0.0f, seconds - GmEffectBlinkLead(seconds));
        if (const FrameId image = FrameGetChild(ThisFrame(), GM_EFFECT_SKILL_CHILD_IMAGE)) {
            // An earlier countdown may have left the image dimmed.
            FrameSetOpacity(image, 1);
            const GmCtlSkillImageCountdown countdown{m_end - m_elapsed, m_total};
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_COUNTDOWN, &countdown, nullptr);
        }
        // OnTick drops this registration at the end of a countdown, so a new one has to bring it
        // back.
        FrameRegisterMsg(ThisFrame(), FRAME_MSG_TICK);
    }

    void UpdateTipLevel() {
        const uint32_t level = m_entries.empty() ? 0 : TipLevel(m_entries.back().level);
        // While the level shown stays the same, the tooltip already set is left in place.
        if (level == m_tipLevel)
            return;
        m_tipLevel = level;
        SetTip();
    }

    void SetTip() {
        if (TipsOff()) {
            FrameClearTooltip(ThisFrame());
            return;
        }
        const TipSkillMsgCreate tip{m_skillId, 0, GM_TIP_SKILL_POWER_LEVEL, 0, m_tipLevel};
        FrameSetTooltip(ThisFrame(), 0, GmTipSkillProc, &tip, sizeof(tip));
    }

    std::vector<Entry> m_entries;  // by level, ascending
    uint32_t m_agentId = 0;
    uint32_t m_skillId = 0;
    uint32_t m_tipLevel = 0;
    // In seconds. Elapsed, end and next blink count from the latest StartCountdown; the total is
    // kept across them.
    float m_total = 0, m_elapsed = 0, m_end = 0, m_nextBlink = 0;
};

// ------------------------------------------------------------ upkeep icon

constexpr int32_t UPKEEP_CHILD_IMAGE = 1;

// An icon for a buff that the agent keeps up on a target. It belongs to one buff id, so the
// removal of that buff empties the icon at once, with no list of entries and no countdown.
class GmEffectUpkeep : public CGmEffectIcon {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        if (const UpkeepCreate *create = CreateRecord<UpkeepCreate>(msg)) {
            m_sourceAgentId = create->sourceAgent;
            // Copied by value, since the record is gone after creation.
            m_sourceBuff = create->buff;
        }
        // Buff id 0 means that no usable record was given, and the handlers below test for it.
        if (!m_sourceAgentId || !m_sourceBuff.buffId || m_sourceBuff.skill >= SKILLS) {
            LogMsgA(2, "Upkeep icon: agent %u, buff %u refused", m_sourceAgentId, m_sourceBuff.buffId);
            return;
        }
        const FrameId image = FrameCreate(id, FRAME_STYLE_FILL_PARENT, UPKEEP_CHILD_IMAGE, GmCtlSkillImageProc, 0,
                                          nullptr);
        if (image) {
            FrameSetLayer(image, 0);
            FrameSetMouseFlags(image, 0, ~0u);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SKILL, Value(m_sourceBuff.skill), nullptr);
        }
        const GmUpkeepInfoCreate tip{m_sourceBuff.buffId, m_sourceBuff.skill, m_sourceBuff.targetAgent};
        FrameSetTooltip(id, 0, GmUpkeepInfoProc, &tip, sizeof(tip));
        FrameRegisterMsg(id, UI_MSG_UPKEEP_REMOVED);
    }

    bool OnOwnMsg(uint32_t, const void *) { return false; }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (msgId != UI_MSG_UPKEEP_REMOVED || !msg || !m_sourceBuff.buffId)
            return;
        const auto *words = static_cast<const uint32_t *>(msg);
        // The second word is the buff id; the first is not compared, so the id decides alone.
        if (words[1] == m_sourceBuff.buffId)
            Notify(GM_EFFECT_ICON_NOTIFY_EMPTY);
    }

    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (!ClickedLeft(mouse) || !m_sourceBuff.buffId)
            return;
        // A double click ends here, so it neither sets the target nor sends the message that goes
        // with the key.
        if (mouse->flag & 1) {
            if (CharCliAgentGetControlled())
                CharCliEffectSend48(m_sourceBuff.buffId);
            return;
        }
        // The target may no longer exist while the buff is still listed.
        if (m_sourceBuff.targetAgent && AvAgentExists(m_sourceBuff.targetAgent))
            AvSelectSetManualTarget(m_sourceBuff.targetAgent);
        if (GmIsKey148Down())
            CharCliEffectSend36(m_sourceAgentId, m_sourceBuff.buffId);
    }

protected:
    int32_t ImageChild() const override { return UPKEEP_CHILD_IMAGE; }
    int32_t FloaterChild() const override { return 0; }
    int32_t FloaterLayer() const override { return FLOATER_LAYER_SKILL; }
    HGrModel ImageModel(FrameId image) const override {
        GmCtlSkillImageModel model{};
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_GET_MODEL, nullptr, &model);
        return model.model;
    }

private:
    uint32_t m_sourceAgentId = 0;
    CharCliBuffSource m_sourceBuff{};
};

// ------------------------------------------------------------ mission-state icon

HFrameImageList s_missionList = nullptr;
// The three lists are shared by the icons of their class and null until its class-init message.
// Icons use the handles without taking a reference, so they must not close them.
HFrameImageList s_counterList = nullptr;
HFrameImageList s_moraleList = nullptr;

// Shows the mission's progress with a picture, a count and a bar. The values shown come from the
// mission and the rank counts, not from the agent, whose id serves the tip and the action sent on
// a click.
class GmEffectMission : public CGmEffectIcon {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        if (const AgentCreate *create = CreateRecord<AgentCreate>(msg))
            m_agentId = create->agent;
        // Each child is optional: if one cannot be created, Refresh and OnLayout find no such
        // child and skip it.
        if (const FrameId image =
                FrameCreate(id, MISSION_CHILD_STYLE, GM_EFFECT_ICON_CHILD_IMAGE, CtlImageListProc, 0, nullptr))
            FrameSetLayer(image, 0);
        if (const FrameId bar =
                FrameCreate(id, MISSION_CHILD_STYLE, GM_EFFECT_ICON_CHILD_PROGRESS, UiCtlProgressRectProc, 0, nullptr))
            FrameSetLayer(bar, 2);
        if (const FrameId label =
                FrameCreate(id, MISSION_CHILD_STYLE, GM_EFFECT_MISSION_CHILD_LABEL, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(label, 0);
            const uint32_t white = 0xFFFFFFFF;
            FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &white, nullptr);
            FrameSendMsg(label, CTLTEXT_MSG_SET_FONT_FLAGS, Value(MISSION_LABEL_FONT_FLAGS), nullptr);
            FrameSetLayer(label, 1);
        }
        // Has to come after the children, which it fills.
        Refresh();
        SetEffectTip(id, TIP_MISSION, m_agentId);
        for (uint32_t m : {UI_MSG_RANK_VALUES, UI_MSG_PREF_FLAG, UI_MSG_REWARD_LIST_D})
            FrameRegisterMsg(id, m);
    }

    bool OnOwnMsg(uint32_t, const void *) { return false; }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case UI_MSG_RANK_VALUES: {
            Refresh();
            const auto *words = static_cast<const uint32_t *>(msg);
            // The icon is refreshed even without a payload, but the fly-in needs a nonzero first
            // word and a zero second one.
            if (words && words[0] && !words[1])
                OnIconMsg(GM_EFFECT_ICON_MSG_ARRIVE, nullptr);
            return;
        }
        case UI_MSG_REWARD_LIST_D:
            Refresh();
            return;
        case UI_MSG_PREF_FLAG:
            if (IsTipPref(msg))
                SetEffectTip(ThisFrame(), TIP_MISSION, m_agentId);
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float w = size->width, h = size->height;
        if (const FrameId image = FrameGetChild(id, GM_EFFECT_ICON_CHILD_IMAGE))
            FrameSetRect(image, {0, 0}, {w, h});
        if (const FrameId bar = FrameGetChild(id, GM_EFFECT_ICON_CHILD_PROGRESS)) {
            // Centred: 0.85 of the width leaves 0.075 on both sides.
            const float barW = 0.85f * w;
            const FrameSize preferred = FrameGetPreferredSize(bar, barW, h);
            const float pixel = FrameGetPixelSize();
            // Rounded down to a whole pixel, so 0.04 * 56 = 2.24 becomes 2 with a pixel size of 1.
            // A pixel size of 0 would divide by zero, so it skips the rounding.
            const float y = pixel > 0 ? std::floor(0.04f * h / pixel) * pixel : 0.04f * h;
            FrameSetRect(bar, {0.075f * w, y}, {barW, preferred.h});
        }
        if (const FrameId label = FrameGetChild(id, GM_EFFECT_MISSION_CHILD_LABEL)) {
            const FrameSize preferred = FrameGetPreferredSize(label, w, h);
            // The right edge stays at 0.89 of the width, and longer numbers grow to the left.
            FrameSetRect(label, {0.89f * w - preferred.w, 0.125f * h}, preferred);
        }
    }

    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (ClickedLeft(mouse) && GmIsKey148Down())
            CharCliAgentSendAction(ACTION_MISSION, m_agentId);
    }

    // Static and given the frame id, so it works on the children alone and needs no instance.
    static void Refresh(FrameId id) {
        const MissionState s = MissionStateGet();
        if (const FrameId image = FrameGetChild(id, GM_EFFECT_ICON_CHILD_IMAGE))
            CtlImageListSetImage(image, s_missionList, s.Closed() ? MISSION_IMAGE_CLOSED : MISSION_IMAGE_OPEN);
        if (const FrameId label = FrameGetChild(id, GM_EFFECT_MISSION_CHILD_LABEL)) {
            // The label shows the number done, but just while something remains.
            FrameShow(label, s.remaining ? 1 : 0);
            if (s.remaining)
                CtlTextSetCodedText(label, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, s.done, TEXT_PARAM_NONE));
        }
        if (const FrameId bar = FrameGetChild(id, GM_EFFECT_ICON_CHILD_PROGRESS)) {
            const uint32_t total = s.done + s.remaining;
            // With both counts at 0 the bar is hidden and left alone, so it is not given a maximum
            // of 0.
            FrameShow(bar, total ? 1 : 0);
            if (total) {
                uint32_t previous = 0;
                // Read before the new value goes in, because the pulse marks a rise: 3 to 5
                // pulses, 5 to 5 does not.
                FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &previous);
                FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, Value(total), nullptr);
                FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, Value(s.done), nullptr);
                if (s.done > previous)
                    FrameSendMsg(bar, PROGRESS_MSG_PULSE, nullptr, nullptr);
                FrameSendMsg(bar, PROGRESS_MSG_COLOR, Value(s.Closed() ? MISSION_COLOR_CLOSED : MISSION_COLOR_OPEN),
                             nullptr);
            }
        }
    }

protected:
    int32_t FloaterLayer() const override { return FLOATER_LAYER_MISSION; }

private:
    void Refresh() { Refresh(ThisFrame()); }

    uint32_t m_agentId = 0;
};

// ------------------------------------------------------------ counter and morale icons

template <TipKind KIND>
class CGmEffectAgentValue : public CGmEffectIcon {
public:
    // KIND selects the list, the message, the value and the action here and below; the rest is
    // common to counter and morale icons.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        if (const AgentCreate *create = CreateRecord<AgentCreate>(msg))
            m_agentId = create->agent;
        if (const FrameId image =
                FrameCreate(id, LIST_IMAGE_STYLE, GM_EFFECT_ICON_CHILD_IMAGE, CtlImageListProc, 0, nullptr)) {
            FrameSetLayer(image, 0);
            // Image 0 is a starting value; for morale, Update replaces it with the boost or the
            // penalty picture.
            CtlImageListSetImage(image, List(), 0);
        }
        if (const FrameId label = FrameCreate(id, LABEL_STYLE, GM_EFFECT_ICON_CHILD_LABEL, CtlTextProc, 0, nullptr)) {
            FrameSetLayer(label, 1);
            FrameSetTextStyle(label, FrameTestStyles(id, ICON_STYLE_SMALL) ? 0 : LABEL_TEXT_STYLE);
        }
        // Only shows the value here: the display sorts the new icon itself.
        Update(false);
        SetEffectTip(id, KIND, m_agentId);
        FrameRegisterMsg(id, KIND == TIP_COUNTER ? UI_MSG_AGENT_NUMBER : UI_MSG_MORALE);
        FrameRegisterMsg(id, UI_MSG_PREF_FLAG);
    }

    bool OnOwnMsg(uint32_t, const void *) { return false; }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        // Both kinds of payload start with a word that is read below, the preference or the agent.
        if (!msg)
            return;
        if (msgId == UI_MSG_PREF_FLAG) {
            if (IsTipPref(msg))
                SetEffectTip(ThisFrame(), KIND, m_agentId);
            return;
        }
        if (msgId == (KIND == TIP_COUNTER ? UI_MSG_AGENT_NUMBER : UI_MSG_MORALE) &&
            *static_cast<const uint32_t *>(msg) == m_agentId)
            Update(true);
    }

    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (ClickedLeft(mouse) && GmIsKey148Down())
            CharCliAgentSendAction(KIND == TIP_COUNTER ? ACTION_COUNTER : ACTION_MORALE, m_agentId);
    }

private:
    static HFrameImageList List() { return KIND == TIP_COUNTER ? s_counterList : s_moraleList; }

    // Shows the current value, or reports the icon as empty if there is nothing left to show.
    // Reports go out only when notify is set, which OnCreate avoids.
    void Update(bool notify) {
        const FrameId id = ThisFrame();
        const FrameId label = FrameGetChild(id, GM_EFFECT_ICON_CHILD_LABEL);
        if (KIND == TIP_COUNTER) {
            const uint32_t value = CharCliAgentGetNumber(m_agentId);
            // Returns with the old label in place, since the display destroys the icon on this
            // report.
            if (!value) {
                if (notify)
                    Notify(GM_EFFECT_ICON_NOTIFY_EMPTY);
                return;
            }
            if (label)
                CtlTextSetCodedText(label, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, value, TEXT_PARAM_NONE));
        } else {
            const int32_t morale = MoraleOf(m_agentId);
            if (morale == MORALE_NEUTRAL) {
                if (notify)
                    Notify(GM_EFFECT_ICON_NOTIFY_EMPTY);
                return;
            }
            if (const FrameId image = FrameGetChild(id, GM_EFFECT_ICON_CHILD_IMAGE))
                CtlImageListSetImage(image, s_moraleList,
                                     morale > MORALE_NEUTRAL ? GM_EFFECT_MORALE_IMAGE_BOOST
                                                             : GM_EFFECT_MORALE_IMAGE_PENALTY);
            // Room for a sign, three digits, the percent and the terminator, with two to spare.
            char16_t text[8];
            GmEffectMoraleText(morale, text);
            if (label)
                CtlTextSetText(label, text);
        }
        // On this report the display moves an icon that is not last in its group and flies it in
        // again; one already in place stays still.
        if (notify)
            Notify(GM_EFFECT_ICON_NOTIFY_ACTIVE);
    }

    uint32_t m_agentId = 0;
};

using GmEffectCounter = CGmEffectAgentValue<TIP_COUNTER>;
using GmEffectMorale = CGmEffectAgentValue<TIP_MORALE>;

// The class art, made with the first icon of a class and closed with its
// last. The pictures go in as they are (no skill frame), so the icons need
// nothing of the skill icons' overlays.
HFrameImageList ArtList(uint32_t count, const uint32_t *fileIds) {
    HFrameImageList list = UiIconCreateImageList(count, ICON_LIST_FLAGS);
    // Without a list the loop does not run and null is returned.
    for (uint32_t i = 0; list && i < count; ++i) {
        // The index is taken before the picture is loaded, so a missing picture does not shift the
        // ones after it, and the order of fileIds decides which index a picture has.
        const uint32_t index = FrameImageListAllocIndex(list);
        char16_t path[3];
        BuildArchiveFilePath(fileIds[i], path);
        if (HGrTexture texture = GrTextureCreateFromFile(path, ART_TEXTURE_FLAGS)) {
            FrameImageListSetImage(list, index, texture, {0, 0}, 0, 0);
            // The local reference is closed once the list has been given the texture.
            GrTextureClose(texture);
        }
    }
    return list;
}

// The class messages concern the class and not one icon, so they are answered before IconProc
// looks for an instance.
int32_t MissionIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        char16_t art[3];
        BuildArchiveFilePath(ART_MISSION, art);
        s_missionList = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 26, {56, 56}, {128, 64}, art, 2);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
        UiImageListClose(&s_missionList);
        return 0;
    }
    return IconProc<GmEffectMission>(hdr, msg, out);
}

int32_t CounterIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        const uint32_t art[] = {ART_COUNTER};
        s_counterList = ArtList(1, art);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
        UiImageListClose(&s_counterList);
        return 0;
    }
    return IconProc<GmEffectCounter>(hdr, msg, out);
}

int32_t MoraleIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        // The order decides the indexes under which the morale icon asks for boost and penalty.
        const uint32_t art[] = {ART_MORALE_BOOST, ART_MORALE_PENALTY};
        s_moraleList = ArtList(2, art);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
        UiImageListClose(&s_moraleList);
        return 0;
    }
    return IconProc<GmEffectMorale>(hdr, msg, out);
}

// Has no class messages to answer, as the pictures come from the skill image control.
int32_t SkillIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return IconProc<GmEffectSkill>(hdr, msg, out);
}

int32_t UpkeepIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return IconProc<GmEffectUpkeep>(hdr, msg, out);
}

// ------------------------------------------------------------ display

class CGmEffect : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // The display takes no mouse input itself; presses belong to its icons.
        FrameSetMouseFlags(id, 0, ~0u);
        // These four can bring a new icon; extensions and removals are heard by the icons
        // themselves.
        for (uint32_t m : {UI_MSG_AGENT_NUMBER, UI_MSG_MORALE, UI_MSG_EFFECT_ADDED, UI_MSG_UPKEEP_ADDED})
            FrameRegisterMsg(id, m);
    }

    void SetAgent(uint32_t agent) {
        // Setting the same agent again keeps the icons and their running countdowns.
        if (agent == m_agentId)
            return;
        // Stored before the icons are made, because their create records take it from here.
        m_agentId = agent;
        const FrameId id = ThisFrame();
        // The old agent's icons go before the new ones come, as their codes could be equal and
        // CreateIcon would refuse them.
        FrameDestroyChildren(id);
        if (!agent)
            return;
        // An upkeep display lists the buffs of which the agent is the source; the usual one lists
        // the counter, the morale and the buffs on the agent.
        if (Upkeep()) {
            uint32_t cursor = 0;
            while (const CharCliBuffSource *buff = CharCliBuffEnumSource(agent, &cursor))
                AddUpkeep(*buff);
            return;
        }
        EnsureCounter();
        EnsureMorale();
        uint32_t cursor = 0;
        while (const CharCliBuffTarget *buff = CharCliBuffEnumTarget(agent, &cursor))
            AddSkillEffect(*buff);
    }

    void SetIconSize(float size) {
        // The first test refuses zero, negative and NaN sizes; the second saves a needless layout.
        if (!(size > 0) || size == m_iconSize)
            return;
        m_iconSize = size;
        // Both are needed: the cells move inside the display, and its measured size changes too.
        FrameInvalidateLayout(ThisFrame());
        FrameInvalidateSize(ThisFrame());
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        // The four payloads start with the agent id, so the first word can be tested before the
        // message is told apart.
        if (!msg || !m_agentId || *static_cast<const uint32_t *>(msg) != m_agentId)
            return;
        switch (msgId) {
        case UI_MSG_AGENT_NUMBER:
            if (!Upkeep())
                EnsureCounter();
            return;
        case UI_MSG_MORALE:
            if (!Upkeep())
                EnsureMorale();
            return;
        case UI_MSG_EFFECT_ADDED:
            // The notice may come without a record, and an upkeep display ignores effects on the
            // agent.
            if (const CharCliBuffTarget *r = static_cast<const TargetBuffNotice *>(msg)->record; r && !Upkeep())
                AddSkillEffect(*r);
            return;
        case UI_MSG_UPKEEP_ADDED:
            if (const CharCliBuffSource *r = static_cast<const SourceBuffNotice *>(msg)->record; r && Upkeep())
                AddUpkeep(*r);
            return;
        default:
            return;
        }
    }

    void OnNotify(const FrameMsgNotify *n) override {
        // Notifications from children with other codes, or from frames deeper down, are ignored.
        if (!IsIconCode(n->childCode) || FrameGetParent(n->childId) != ThisFrame())
            return;
        if (n->notifyCode == GM_EFFECT_ICON_NOTIFY_ACTIVE)
            ActivateEffect(n->childId, uint32_t(n->childCode));
        else if (n->notifyCode == GM_EFFECT_ICON_NOTIFY_EMPTY)
            FrameDestroy(n->childId);
    }

    void OnPlacementChange(const FrameMsgMoved *moved) override {
        const FrameId id = ThisFrame();
        // Mapped to root coordinates, so that the comparison is with the whole screen and not with
        // the parent.
        const FramePoint centre = FrameMapPoint(id, {moved->width / 2, moved->height / 2}, 0);
        const FrameSize root = FrameGetRootSize();
        uint32_t flags = 0;
        if (centre.x >= root.w / 2)
            flags |= GM_EFFECT_PLACE_RIGHT;
        // The y axis grows upwards, so a small y is the lower half.
        if (centre.y < root.h / 2)
            flags |= GM_EFFECT_PLACE_BOTTOM;
        if (moved->width < moved->height)
            flags |= GM_EFFECT_PLACE_TALL;
        // Moves within the same quarter of the screen and with the same shape end here, without a
        // new layout.
        if (flags == m_placement)
            return;
        m_placement = flags;
        for (FrameId c = FirstIcon(); c; c = NextIcon(c))
            FrameSendMsg(c, GM_EFFECT_ICON_MSG_PLACEMENT, Value(flags), nullptr);
        FrameInvalidateLayout(id);
    }

    void OnLayout(const FrameMsgSize *size) override {
        // The same cell that GmEffectLayoutPos computes, so icon sizes and steps agree.
        const float c = Cell(size->width, size->height, m_iconSize);
        uint32_t index = 0;
        // The index follows the child order, which ActivateEffect keeps sorted.
        for (FrameId icon = FirstIcon(); icon; icon = NextIcon(icon))
            FrameSetRect(icon, GmEffectLayoutPos(index++, m_iconSize, size->width, size->height, m_placement), {c, c});
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        uint32_t icons = 0;
        for (FrameId icon = FirstIcon(); icon; icon = NextIcon(icon))
            ++icons;
        // Testing against all bits yields the whole style word for the measuring function.
        const FrameSize size = GmEffectMeasure(FrameTestStyles(ThisFrame(), ~0u), icons, m_iconSize, m->maxWidth,
                                               m->maxHeight);
        m->size[0] = size.w;
        m->size[1] = size.h;
    }

private:
    bool Upkeep() const { return FrameTestStyles(ThisFrame(), GM_EFFECT_STYLE_UPKEEP); }

    // Begins with c itself and skips children whose codes are not icon codes; 0 marks the end.
    FrameId NextIconFrom(FrameId c) const {
        for (; c; c = FrameGetRelation(ThisFrame(), FRAME_RELATION_NEXT_CHILD, c))
            if (IsIconCode(FrameGetChildCode(c)))
                return c;
        return 0;
    }
    FrameId FirstIcon() const { return NextIconFrom(FrameGetRelation(ThisFrame(), FRAME_RELATION_FIRST_CHILD, 0)); }
    FrameId NextIcon(FrameId c) const {
        return NextIconFrom(FrameGetRelation(ThisFrame(), FRAME_RELATION_NEXT_CHILD, c));
    }

    // Creates the icon when there is a value and no icon yet. Removal is left to the icon, which
    // reports itself empty; EnsureMorale works the same way.
    void EnsureCounter() {
        if (CharCliAgentGetNumber(m_agentId) && !FrameGetChild(ThisFrame(), GM_EFFECT_CODE_COUNTER)) {
            const AgentCreate create{m_agentId};
            CreateIcon(GM_EFFECT_CODE_COUNTER, CounterIconProc, &create);
        }
    }

    void EnsureMorale() {
        if (MoraleOf(m_agentId) != MORALE_NEUTRAL && !FrameGetChild(ThisFrame(), GM_EFFECT_CODE_MORALE)) {
            const AgentCreate create{m_agentId};
            CreateIcon(GM_EFFECT_CODE_MORALE, MoraleIconProc, &create);
        }
    }

    // The mission skill gets the mission icon; other skills have one icon per skill, however many
    // buffs of it there are.
    void AddSkillEffect(const CharCliBuffTarget &r) {
        if (r.skill == GM_EFFECT_SKILL_MISSION) {
            if (!FrameGetChild(ThisFrame(), GM_EFFECT_CODE_MISSION)) {
                const AgentCreate create{m_agentId};
                CreateIcon(GM_EFFECT_CODE_MISSION, MissionIconProc, &create);
            }
        } else {
            // The skill is added to a base code and later used as an index into the skill table,
            // so both limits apply.
            if (r.skill >= GM_EFFECT_ID_TERM || r.skill >= SKILLS) {
                LogMsgA(2, "Effects display: skill %u of buff %u out of range", r.skill, r.buffId);
                return;
            }
            const uint32_t code = CTL_EFFECT_SKILL_FIRST + r.skill;
            // An icon that exists hears the added broadcast itself, so just a new one is sent the
            // record.
            if (!FrameGetChild(ThisFrame(), int32_t(code))) {
                const SkillCreate create{m_agentId, r.skill};
                if (const FrameId icon = CreateIcon(code, SkillIconProc, &create))
                    FrameSendMsg(icon, GM_EFFECT_ICON_MSG_ADD_BUFF, &r, nullptr);
            }
        }
        // The mission branch skipped the range test, so it is repeated before the table lookup.
        if (r.skill < SKILLS && ConstSkillGet(r.skill).type != SKILL_TYPE_NOT_NOTED)
            GmHelpGuideNoteSkill(r.skill);
    }

    // Here the buff id, not the skill, makes the code, so two upkept buffs of one skill get two
    // icons.
    void AddUpkeep(const CharCliBuffSource &buff) {
        if (buff.buffId >= GM_EFFECT_ID_TERM || !buff.buffId) {
            LogMsgA(2, "Effects display: upkept buff %u out of range", buff.buffId);
            return;
        }
        const UpkeepCreate create{m_agentId, buff};
        CreateIcon(CTL_EFFECT_UPKEEP_FIRST + buff.buffId, UpkeepIconProc, &create);
    }

    // Creates, marks and sorts an icon, and returns 0 if the code is taken or the frame cannot be
    // created. The record has to live until the call ends.
    template <typename T>
    FrameId CreateIcon(uint32_t code, FrameProc proc, const T *create) {
        const FrameId id = ThisFrame();
        if (FrameGetChild(id, int32_t(code))) {
            LogMsgA(2, "Effects display: a second icon %u refused", code);
            return 0;
        }
        const uint32_t style =
            FrameTestStyles(id, GM_EFFECT_STYLE_COMPACT) ? ICON_STYLE | ICON_STYLE_SMALL : ICON_STYLE;
        const FrameId icon = FrameCreate(id, style, int32_t(code), proc, reinterpret_cast<uintptr_t>(create), nullptr);
        if (!icon)
            return 0;
        FrameSetLayer(icon, int32_t(m_layer++));
        // The display sends placements just when they change, so a new icon has to be told the
        // current one.
        FrameSendMsg(icon, GM_EFFECT_ICON_MSG_PLACEMENT, Value(m_placement), nullptr);
        // Marks the icon as new: ActivateEffect then assigns its group and flies it in even if it
        // already stands in the right place.
        FrameSetUserData(icon, int32_t(GM_EFFECT_GROUP_UNSORTED));
        // Put at the end first; sorting moves it forward if a later group is present.
        FrameSetChildOrder(icon, FRAME_ORDER_BEFORE, 0);
        ActivateEffect(icon, code);
        return icon;
    }

    // Sorts the icon into its group (last of its group) and flies it in.
    void ActivateEffect(FrameId icon, uint32_t code) {
        const FrameId id = ThisFrame();
        // After the first activation the group is kept in the icon's user data.
        uint32_t group = uint32_t(FrameGetUserData(icon));
        const bool sorted = group != GM_EFFECT_GROUP_UNSORTED;
        if (!sorted) {
            group = GmEffectSortGroup(code);
            FrameSetUserData(icon, int32_t(group));
        }
        // Stays 0 if no later group exists, which places the icon at the end.
        FrameId before = 0;
        // With groups 0, 4, 4 and 13, an icon of group 4 goes before the 13 and so after its
        // equals.
        for (FrameId c = FirstIcon(); c; c = NextIcon(c)) {
            if (c != icon && uint32_t(FrameGetUserData(c)) > group) {
                before = c;
                break;
            }
        }
        // If the next sibling is the wanted one, the icon already stands right. An icon sorted
        // before then returns without a fly-in, so a repeated effect does not animate it again.
        if (FrameGetRelation(id, FRAME_RELATION_NEXT_CHILD, icon) != before) {
            FrameSetChildOrder(icon, FRAME_ORDER_BEFORE, before);
            FrameInvalidateLayout(id);
        } else if (sorted) {
            return;
        }
        FrameSendMsg(icon, GM_EFFECT_ICON_MSG_ARRIVE, nullptr, nullptr);
        // Gives the icon activated last the highest layer, since the fly-in grows beyond the
        // icon's own cell.
        FrameSetLayer(icon, int32_t(m_layer++));
    }

    uint32_t m_agentId = 0;
    float m_iconSize = GM_EFFECT_ICON_SIZE_DEFAULT;
    // Counts up with each creation and activation and is not reset when the agent changes.
    uint32_t m_layer = 0;
    // Zero means left, top and not tall, the state before the first placement message.
    uint32_t m_placement = 0;
};

}  // namespace

int32_t GmEffectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (UiCtlInstanceTakeBroadcast<CGmEffect>(hdr, msg))
        return 1;
    // The display's own messages need an instance; without one they fall through to the base.
    if (hdr->param && *hdr->param) {
        if (hdr->msgId == GM_EFFECT_MSG_SET_AGENT) {
            UiCtlInstancePtr<CGmEffect>(hdr)->SetAgent(uint32_t(FrameMsgValue(msg)));
            return 1;
        }
        if (hdr->msgId == GM_EFFECT_MSG_SET_ICON_SIZE) {
            // The size is a float passed by address, unlike the agent, which is packed into the
            // pointer.
            if (msg)
                UiCtlInstancePtr<CGmEffect>(hdr)->SetIconSize(*static_cast<const float *>(msg));
            return 1;
        }
    }
    return UiCtlInstanceProc<CGmEffect>(hdr, msg, out);
}

// Maps an icon code back to its kind: fixed codes first, then the upkeep range, then the skill
// range, where the skill's type decides. Codes that fit none are logged and stay unsorted.
uint32_t GmEffectSortGroup(uint32_t code) {
    switch (code) {
    case GM_EFFECT_CODE_MISSION:
        return GROUP_MISSION;
    case GM_EFFECT_CODE_COUNTER:
        return GROUP_COUNTER;
    case GM_EFFECT_CODE_MORALE:
        return GROUP_MORALE;
    default:
        break;
    }
    if (code >= CTL_EFFECT_UPKEEP_FIRST && code < CTL_EFFECT_UPKEEP_TERM)
        return GROUP_UPKEEP;
    if (code < CTL_EFFECT_SKILL_FIRST || code >= CTL_EFFECT_SKILL_TERM) {
        LogMsgA(2, "Effects display: icon code %u cannot be sorted", code);
        return GM_EFFECT_GROUP_UNSORTED;
    }
    const uint32_t skill = code - CTL_EFFECT_SKILL_FIRST;
    // An id past the skill table gets type 0, which no group accepts, so it ends in the error
    // below.
    const uint32_t type = skill < SKILLS ? ConstSkillGet(skill).type : 0;
    for (const TypeGroup &t : TYPE_GROUPS)
        if (t.type == type)
            return t.group;
    if (type >= 1 && type < SKILL_TYPES)
        return GROUP_OTHER_TYPE;
    LogMsgA(2,
            "GmEffect::ActivateEffect() ERROR: Skill type %u could not be assigned to a sort group. (Skill: %u) \n "
            "PLEASE REPORT THIS ERROR IN THE FORUMS!",
            type, skill);
    return GM_EFFECT_GROUP_UNSORTED;
}

// Icons fill the short side first and then extend along the long side. For 8 icons of 32 in 200 x
// 70 there are 2 across and (8 + 1) / 2 = 4 along, so the size is 128 x 64.
FrameSize GmEffectMeasure(uint32_t style, uint32_t icons, float iconSize, float maxWidth, float maxHeight) {
    if (style & GM_EFFECT_STYLE_FILL)
        return {maxWidth, maxHeight};
    const float c = Cell(maxWidth, maxHeight, iconSize);
    // A square counts as wide, as it does in GmEffectLayoutPos.
    const bool wide = maxWidth >= maxHeight;
    const float shortSide = wide ? maxHeight : maxWidth, longSide = wide ? maxWidth : maxHeight;
    const uint32_t s = uint32_t(std::floor(shortSide / c)), l = uint32_t(std::floor(longSide / c));
    uint32_t across = std::min(icons, s), along;
    // The cell does not exceed a short side of 1 or more, so this case needs a short side below 1.
    if (s == 0) {
        // Not one cell fits across: all icons in a single line along the
        // long side, as the layout places them.
        across = std::min(icons, 1u);
        along = icons;
    } else {
        // Rounded up, so a started line counts in full. With room for fewer than two cells along
        // the long side the length stays at one cell.
        along = l < 2 ? 1 : (icons + s - 1) / s;
    }
    const float shortSize = float(across) * c, longSize = float(along) * c;
    return wide ? FrameSize{longSize, shortSize} : FrameSize{shortSize, longSize};
}

FramePoint GmEffectLayoutPos(uint32_t index, float iconSize, float width, float height, uint32_t placement) {
    const float c = Cell(width, height, iconSize);
    const bool right = placement & GM_EFFECT_PLACE_RIGHT, bottom = placement & GM_EFFECT_PLACE_BOTTOM;
    // From the far edge the start lies one cell inside and the step is negative, so the icons run
    // inwards: 200 wide with a cell of 32 starts at 168.
    const float x0 = right ? width - c : 0, dx = right ? -c : c;
    const float y0 = bottom ? 0 : height - c, dy = bottom ? c : -c;
    const bool wide = width >= height;
    const uint32_t perLine = uint32_t(std::floor((wide ? width : height) / c));
    const uint32_t lines = uint32_t(std::floor((wide ? height : width) / c));
    uint32_t line = 0, at = index;
    // With fewer than two lines there is no wrapping: the icons run on past the end of the line
    // instead of covering each other.
    if (lines >= 2 && perLine >= 1) {
        line = index / perLine;
        at = index % perLine;
    }
    // The tall case is the same with the axes exchanged.
    if (wide)
        return {x0 + float(at) * dx, y0 + float(line) * dy};
    return {x0 + float(line) * dx, y0 + float(at) * dy};
}

// For 5 s a fifth is 1, raised to 2; 15 s give 3; 60 s give 12, cut to 4.
float GmEffectBlinkLead(float seconds) {
    return std::clamp(BLINK_SHARE * seconds, BLINK_LEAD_MIN, BLINK_LEAD_MAX);
}

// Writes the difference from neutral: 85 gives -15% and 110 gives +10%. Neutral gives a text of
// length 0, as the terminator is written in either case.
void GmEffectMoraleText(int32_t morale, char16_t out[8]) {
    uint32_t n = 0;
    if (morale != MORALE_NEUTRAL) {
        const int32_t delta = morale - MORALE_NEUTRAL;
        out[n++] = delta < 0 ? u'-' : u'+';
        // At most five characters: a sign, three digits and the percent.
        const uint32_t magnitude = std::min<uint32_t>(delta < 0 ? uint32_t(-int64_t(delta)) : uint32_t(delta), 999);
        // The cap of 999 above means that at most three places are used.
        char16_t digits[4];
        uint32_t d = 0;
        uint32_t v = magnitude;
        // Yields the digits from the last to the first, so 15 is stored as 5 and 1 and copied out
        // in reverse below. Testing after the step writes at least one digit.
        do {
            digits[d++] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v);
        while (d)
            out[n++] = digits[--d];
        out[n++] = u'%';
    }
    out[n] = 0;
}
