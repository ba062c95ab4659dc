/*
 * Turns notices of lost health into a column of rows, one per skill, that count repeated hits, age
 * with rendering and fade out. MonitorHit looks for a row in a fixed order: one already showing
 * the skill, then a free one, then a new one if the column has room, then the oldest. It reads and
 * changes existing rows through row messages. A row whose skill is 0 is free: it stays in the
 * list, faded out, until a later hit takes it over.
 */
#include "ui/game/hud/gmdmgmonitor.h"

#include <iterator>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avchardata.h"
#include "agentview/avchareffect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliplayer.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/hud/gmeffectfloater.h"
#include "ui/game/dialogs/gmhelp.h"
#include "ui/game/skills/gmtipskill.h"
#include "ui/uiicon.h"

namespace {

using P = FrameMarginsParams;

// The counter starts hidden because a new row stands for a single hit; the add-count message shows
// it.
constexpr uint32_t COUNT_STYLES = CTLTEXT_STYLE_RIGHT | FRAME_STYLE_SIZE_LAYS_OUT_PARENT | FRAME_STYLE_HIDDEN;
constexpr uint32_t NAME_STYLES = FRAME_STYLE_SIZE_LAYS_OUT_PARENT;
constexpr uint32_t ICON_STYLES = FRAME_STYLE_SIZE_LAYS_OUT_PARENT;
constexpr uint32_t TEXT_FONT_FLAGS = 16;
constexpr uint32_t DEAD = 0x10;
constexpr uint32_t ICON_MOUSE_FLAGS = 0x10;  // hover only
// Past this share of the screen's width a row lays itself out mirrored.
constexpr float MIRROR_SHARE = 0.75f;
constexpr uint32_t TIP_TOP_LEFT = FRAME_TIP_TOP | FRAME_TIP_LEFT;
constexpr uint32_t TIP_TOP_RIGHT = FRAME_TIP_TOP | FRAME_TIP_RIGHT;

// The icon's pop: it grows from 8 to 48 units in 0.05 s and settles at 32
// by 0.15 s; the position track only keeps the floater alive (2.25 s).
constexpr GmEffectScalarKey ICON_OPACITY[] = {{0, GM_EFFECT_KEY_HOLD, 1}};
// The times are durations of the single keys, not times from the start: 0 + 0.05 + ... + 0.45 =
// 2.25 s. Every key names (16, 16), the middle of the 32-unit icon, so the quad grows and shrinks
// about that centre.
constexpr GmEffectPointKey ICON_POSITION[] = {
    {0, GM_EFFECT_KEY_EASE_IN, 16, 16},    {0.05f, GM_EFFECT_KEY_EASE_IN, 16, 16},
    {0.10f, GM_EFFECT_KEY_EASE_IN, 16, 16}, {0.15f, GM_EFFECT_KEY_EASE_IN, 16, 16},
    {0.20f, GM_EFFECT_KEY_EASE_IN, 16, 16}, {0.25f, GM_EFFECT_KEY_EASE_IN, 16, 16},
    {0.30f, GM_EFFECT_KEY_EASE_IN, 16, 16}, {0.35f, GM_EFFECT_KEY_EASE_IN, 16, 16},
    {0.40f, GM_EFFECT_KEY_EASE_IN, 16, 16}, {0.45f, GM_EFFECT_KEY_EASE_IN, 16, 16},
};
// The model is a unit quad, so a scale value is directly the side length in units. The times add
// up as above: 48 is reached at 0.05 s and 32 at 0.05 + 0.10 = 0.15 s.
constexpr GmEffectScalarKey ICON_SCALE[] = {
    {0, GM_EFFECT_KEY_HOLD, 8}, {0.05f, GM_EFFECT_KEY_EASE_IN, 48}, {0.10f, GM_EFFECT_KEY_EASE_IN, 32}};

class CDmgMonitor : public CUiEngineCtl {
public:
    explicit CDmgMonitor(FrameId frameId) : CUiEngineCtl(frameId) {}

    float m_width = 0;
    // Stays 0 until a positive size arrives, which makes the room test in MonitorHit fail, so no
    // row is created before layout.
    float m_height = 0;
    // Counts up with each added row and is not set back when rows go, so a new row does not take
    // the code of one still listed.
    uint32_t m_nextCode = 0;
};

class CDmgRow : public CUiEngineCtl {
public:
    explicit CDmgRow(FrameId frameId) : CUiEngineCtl(frameId) {}
    // The row owns its image list, which serves every icon it shows during its life, and closes it
    // only here.
    ~CDmgRow() override {
        if (m_iconList)
            FrameImageListClose(m_iconList);
    }

    // Seconds of rendering since the last hit; RowSet starts it over.
    float m_age = 0;
    uint32_t m_count = 1;
    // The single slot allocated in the list; each new skill's picture overwrites the one before.
    uint32_t m_iconIndex = 0;
    HFrameImageList m_iconList = nullptr;
    // Total over all hits counted in this row, since MonitorHit sends sums rather than increments.
    uint32_t m_damage = 0;
    // 0 marks the row as free for another skill.
    uint32_t m_skill = 0;
};

// The create message's payload holds one pointer-sized value, which for a row is the address of a
// GmDmgHit.
uintptr_t CreateParam(const void *msg) {
    return *static_cast<const uintptr_t *>(msg);
}

// ------------------------------------------------------------------ row

bool Mirrored(FrameId row, float width) {
    // The right edge is worked out from the parent's left edge and the width passed in. On a
    // screen 1000 wide the limit is 750, so a row starting at 700 and 100 wide is mirrored, while
    // one ending exactly at 750 is not.
    const FrameRect parent = FrameGetClientRect(FrameGetParent(row));
    return parent.x0 + width > MIRROR_SHARE * FrameGetRootSize().w;
}

void SetCountText(const CDmgRow *row) {
    CtlTextSetCodedText(FrameGetChild(row->m_frameId, GM_DMG_ROW_CHILD_COUNT),
                        TextEncode(GM_DMG_TEXT_COUNT, 1u, row->m_count, 0));
}

// The skill's icon as a unit quad, upright in the frame's y-up space.
HGrModel IconModel(const CDmgRow *row) {
    UiIconSetSkillImage(row->m_iconList, row->m_iconIndex, row->m_skill, 0);
    FrameTexPoint dims{}, pos{};
    HGrMaterial material = FrameImageListGetMaterial(row->m_iconList, row->m_iconIndex, &dims, &pos);
    if (!material)
        return nullptr;
    // The v values are swapped: the lower edge gets pos.v + dims.v and the upper edge pos.v. With
    // pos.v 0 and dims.v 0.5 the bottom takes 0.5 and the top 0, which puts the picture's top row
    // at the top.
    const FrameRect tex{pos.u, pos.v + dims.v, pos.u + dims.u, pos.v};
    HGrModel model = GmCtlSkillImageCreateModel(tex, material, {0, 0}, {1, 1});
    GrMaterialClose(material);
    return model;
}

// Shared by creation and the set message. It replaces damage and skill and starts the age over but
// leaves m_count alone, so callers reset or raise the count with a message of its own.
void RowSet(CDmgRow *row, const GmDmgHit &hit) {
    const FrameId id = row->m_frameId;
    // At once, replacing a fade still under way.
    FrameFade(id, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
    row->m_age = 0;
    row->m_damage = hit.damage;
    row->m_skill = hit.skill;
    // MonitorHit filters such ids already, but this test also covers the create parameter and the
    // set message, and it guards the ConstSkillGet lookup below.
    const bool known = hit.skill < SKILLS;
    if (!known)
        LogMsgA(2, "Damage monitor: skill %u has no record", hit.skill);
    // The new icon uses the same child code, so the old one goes first. Building a fresh floater
    // also makes the icon pop again on every hit.
    if (const FrameId old = FrameGetChild(id, GM_DMG_ROW_CHILD_ICON))
        FrameDestroy(old);
    if (HGrModel model = known ? IconModel(row) : nullptr) {
        const GmEffectFloaterCreate pop{.model = model,
                                        .left = 0,
                                        .top = 0,
                                        .right = 1,
                                        .bottom = 1,
                                        .baseWidth = 1,
                                        .baseHeight = 1,
                                        .opacityKeys = ICON_OPACITY,
                                        .opacityCount = uint32_t(std::size(ICON_OPACITY)),
                                        .positionKeys = ICON_POSITION,
                                        .positionCount = uint32_t(std::size(ICON_POSITION)),
                                        .scaleKeys = ICON_SCALE,
                                        .scaleCount = uint32_t(std::size(ICON_SCALE))};
        const FrameId icon = FrameCreate(id, ICON_STYLES, GM_DMG_ROW_CHILD_ICON, GmEffectFloaterProc,
                                         reinterpret_cast<uintptr_t>(&pop), nullptr);
        // Releases this function's hold on the model, whether or not the floater was created.
        HandleClose(HandleToRec(model));
        if (icon) {
            const TipSkillMsgCreate tip{hit.skill, 0, GM_TIP_SKILL_POWER_GENERAL, 0, 0};
            FrameSetTooltip(icon, 0, GmTipSkillProc, &tip, sizeof(tip));
            const bool mirrored = Mirrored(id, FrameGetFrameRect(id).x1 - FrameGetFrameRect(id).x0);
            FrameSetTooltipPlacement(icon, mirrored ? TIP_TOP_LEFT : TIP_TOP_RIGHT,
                                     mirrored ? TIP_TOP_RIGHT : TIP_TOP_LEFT, {0, 0});
            // The icon alone keeps the hover bit, while the row and its texts have all mouse bits
            // cleared. RowAge depends on it to hold a row while the icon is hovered.
            FrameSetMouseFlags(icon, ICON_MOUSE_FLAGS, ~ICON_MOUSE_FLAGS);
        }
    }
    CtlTextSetCodedText(FrameGetChild(id, GM_DMG_ROW_CHILD_NAME),
                        known ? TextEncodeId(ConstSkillGet(hit.skill).nameId) : nullptr);
    SetCountText(row);
}

FrameId RowText(FrameId row, int32_t code, uint32_t styles) {
    const FrameId text = FrameCreate(row, styles, code, CtlTextProc, 0, nullptr);
    const uint32_t argb = GM_DMG_TEXT_COLOR;
    FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
    FrameSetTextStyle(text, GM_DMG_TEXT_STYLE);
    FrameSendMsg(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(int32_t(TEXT_FONT_FLAGS)), nullptr);
    FrameSetMouseFlags(text, 0, ~0u);
    return text;
}

void RowCreate(const FrameMsgHdr *hdr, const void *msg) {
    const auto *hit = reinterpret_cast<const GmDmgHit *>(CreateParam(msg));
    ASSERTMSG(hit, "msg.createParam");
    CDmgRow *row = UiCtlInstanceCreate<CDmgRow>(hdr);
    // The image list and both texts have to exist before RowSet, which draws the icon into the
    // list's slot and fills the texts.
    row->m_iconList = UiIconCreateImageList(1, UI_ICON_LIST_SKILLS);
    row->m_iconIndex = FrameImageListAllocIndex(row->m_iconList);
    RowText(hdr->frameId, GM_DMG_ROW_CHILD_COUNT, COUNT_STYLES);
    RowText(hdr->frameId, GM_DMG_ROW_CHILD_NAME, NAME_STYLES);
    RowSet(row, *hit);
    // This message is the row's clock: RowAge runs on each one.
    FrameRegisterMsg(hdr->frameId, FRAME_MSG_RENDER_BEGIN);
    FrameSetMouseFlags(hdr->frameId, 0, ~0u);
    UiCtlInstanceCreated(row);
}

bool PlayerIsDead() {
    if (MissionCliIsObserver())
        return false;
    // Zeroed first, so the player counts as alive unless the call sets the dead bit.
    AvCharStat health{};
    AvCharGetHealth(CharCliAgentGetControlled(), &health);
    return (health.status & DEAD) != 0;
}

void RowAge(CDmgRow *row, float seconds) {
    const FrameId id = row->m_frameId;
    // The age grows even while the row is held. A row held past 4.75 s therefore begins to fade at
    // the first render after it is let go, with no new waiting time.
    row->m_age += seconds;
    const FrameId icon = FrameGetChild(id, GM_DMG_ROW_CHILD_ICON);
    if (PlayerIsDead() || (icon && FrameIsMouseOver(icon)))
        return;
    if (row->m_age > GM_DMG_FADE_AFTER) {
        FrameFade(id, 1, 0, GM_DMG_FADE_SECONDS, 0);
        // Below 0.05 the row counts as gone and is marked free. The frame stays in the list, and
        // damage and texts keep their old values until the row is used again.
        if (FrameGetOpacity(id) < GM_DMG_FREE_OPACITY)
            row->m_skill = 0;
    }
    FrameInvalidate(id);
}

void RowLayout(const CDmgRow *row, const FrameMsgSize *size) {
    const FrameId id = row->m_frameId;
    // Written as negated comparisons so that NaN is refused as well as negative sizes. A zero side
    // is accepted here, unlike in MonitorLayout.
    if (!(size->width >= 0) || !(size->height >= 0))
        return;
    const bool mirrored = Mirrored(id, size->width);
    if (mirrored)
        FrameSetTooltipPlacement(id, TIP_TOP_RIGHT, TIP_TOP_RIGHT, {-GM_DMG_ICON_SIDE, 0});
    else
        FrameSetTooltipPlacement(id, TIP_TOP_LEFT, TIP_TOP_LEFT, {GM_DMG_ICON_SIDE, 0});
    const uint32_t side = mirrored ? P::RIGHT : P::LEFT;
    const float x = FrameGetFontHeight(id) / 2;
    FrameRect m{0, 0, size->width, size->height};
    // Half a font height comes off the bottom. A row of the height GmDmgRowHeight gives is left
    // with exactly the icon's 32 units.
    FrameMarginsShrink(x, P::BOTTOM, &m);
    if (const FrameId icon = FrameGetChild(id, GM_DMG_ROW_CHILD_ICON)) {
        P place{P::INPUT_WIDTH | P::INPUT_HEIGHT, GM_DMG_ICON_SIDE, GM_DMG_ICON_SIDE, 0, 0, 0, 0};
        // The icon is placed in a copy, so m stays whole for the margins taken next.
        FrameRect corner = m;
        FrameMarginsPlace(icon, P::TOP | side, &corner, &place);
    }
    // The icon's room is taken even when there is no icon, so counters and names line up across
    // rows. With a font height of 16, a row 300 wide has 300 - 40 = 260 left here, 235 after the
    // counter and 219 after the next gap.
    FrameMarginsShrink(GM_DMG_ICON_SIDE + x, side, &m);
    P count{P::INPUT_WIDTH, GM_DMG_COUNT_WIDTH, 0, 0, 0, 0, 0};
    FrameMarginsPlace(FrameGetChild(id, GM_DMG_ROW_CHILD_COUNT), side | P::CENTER | P::CONSUME_H, &m, &count);
    FrameMarginsShrink(2 * x, side, &m);
    const FrameId name = FrameGetChild(id, GM_DMG_ROW_CHILD_NAME);
    // Exactly 100 units are enough. With a font height of 16 the parts before the name use 40 + 25
    // + 16 = 81, so the name appears from a row width of 181.
    if (m.x1 - m.x0 < GM_DMG_NAME_MIN_WIDTH) {
        FrameShow(name, 0);
        return;
    }
    FrameShow(name, 1);
    P place{P::INPUT_MAX_WIDTH, m.x1 - m.x0, 0, 0, 0, 0, 0};
    FrameMarginsPlace(name, side | P::CENTER, &m, &place);
}

// ------------------------------------------------------------------ monitor

FrameId List(const CDmgMonitor *monitor) {
    return FrameGetChild(monitor->m_frameId, GM_DMG_MONITOR_CHILD_LIST);
}

// Collects the rows in list order into a snapshot, so callers can destroy or add rows while
// walking it. Rows already being destroyed are left out and count neither as reusable nor as
// taking room.
std::vector<FrameId> Rows(const CDmgMonitor *monitor) {
    std::vector<FrameId> rows;
    const FrameId list = List(monitor);
    for (FrameId at = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); at;
         at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at))
        if (!FrameIsDestroying(at))
            rows.push_back(at);
    return rows;
}

GmDmgHit RowHit(FrameId row) {
    GmDmgHit hit{};
    FrameSendMsg(row, GM_DMG_ROW_MSG_GET_HIT, nullptr, &hit);
    return hit;
}

// The reset has to come first: RowSet writes the counter's text from m_count, so the other order
// would leave the previous skill's number in it.
void Reuse(FrameId row, const GmDmgHit &hit) {
    FrameSendMsg(row, GM_DMG_ROW_MSG_RESET_COUNT, nullptr, nullptr);
    FrameSendMsg(row, GM_DMG_ROW_MSG_SET, &hit, nullptr);
}

void MonitorCreate(const FrameMsgHdr *hdr) {
    CDmgMonitor *monitor = UiCtlInstanceCreate<CDmgMonitor>(hdr);
    FrameRegisterMsg(hdr->frameId, AV_MSG_CHAR_POINTS);
    const FrameId list = FrameCreate(hdr->frameId, 0, GM_DMG_MONITOR_CHILD_LIST, CtlFrameListProc, 0, nullptr);
    FrameSetMouseFlags(hdr->frameId, 0, ~0u);
    FrameSetMouseFlags(list, 0, ~0u);
    UiCtlInstanceCreated(monitor);
}

void MonitorHit(CDmgMonitor *monitor, const GmDmgHit &hit) {
    // 0 is also the mark of a free row, so letting it through would match one of those as if it
    // were a skill.
    if (!hit.skill)
        return;
    if (hit.skill >= SKILLS) {
        LogMsgA(2, "Damage monitor: skill %u has no record", hit.skill);
        return;
    }
    GmHelpGuideNoteSkill(hit.skill);
    const std::vector<FrameId> rows = Rows(monitor);
    // The whole list is searched for the skill before a free row is considered; otherwise a free
    // row ahead of the match would give one skill two rows. A row that is still fading matches too
    // and is brought back to full opacity.
    for (FrameId row : rows) {
        const GmDmgHit shown = RowHit(row);
        if (shown.skill == hit.skill) {
            // The set message replaces the damage, so it carries the new total: 10 shown and 15
            // more gives 25. The count is raised afterwards, and that also rewrites the counter
            // and shows it.
            const GmDmgHit sum{shown.damage + hit.damage, hit.skill};
            FrameSendMsg(row, GM_DMG_ROW_MSG_SET, &sum, nullptr);
            FrameSendMsg(row, GM_DMG_ROW_MSG_ADD_COUNT, nullptr, nullptr);
            return;
        }
    }
    for (FrameId row : rows) {
        if (!RowHit(row).skill) {
            Reuse(row, hit);
            return;
        }
    }
    // Asks whether one more whole row fits. With rows 40 high and a column of 121, a third row
    // needs 120 and is added, while a fourth would need 160 and is not.
    if (monitor->m_height >= GmDmgRowHeight(monitor->m_frameId) * float(rows.size() + 1)) {
        // Only the address of the hit is passed on; RowCreate reads it during creation and RowSet
        // stores the values.
        CtlFrameListAddItem(List(monitor), 0, int32_t(monitor->m_nextCode++), GmDmgRowProc,
                            reinterpret_cast<uintptr_t>(&hit));
        return;
    }
    FrameId oldest = 0;
    float oldestAge = 0;
    for (FrameId row : rows) {
        float age = 0;
        FrameSendMsg(row, GM_DMG_ROW_MSG_GET_AGE, nullptr, &age);
        // The first row is taken whatever its age, even 0, and the strict comparison keeps the
        // earlier of two equally old rows.
        if (!oldest || age > oldestAge)
            oldest = row, oldestAge = age;
    }
    // A column too short for one row (or not laid out yet) shows nothing.
    if (oldest)
        Reuse(oldest, hit);
}

void MonitorLayout(CDmgMonitor *monitor, const FrameMsgSize *size) {
    // A zero side means not laid out yet; nothing but a positive size is kept.
    if (!(size->width > 0) || !(size->height > 0))
        return;
    monitor->m_width = size->width;
    monitor->m_height = size->height;
    FrameRect m{0, 0, size->width, size->height};
    FrameMarginsPlace(List(monitor), P::FILL_H | P::FILL_V, &m, nullptr);
    const float rowHeight = GmDmgRowHeight(monitor->m_frameId);
    // Keeps one row more than fit whole: a column of 41 with rows of 40 gives 1 + 1 = 2. Rows are
    // cut from the end of the list, whatever their age.
    const auto fit = size_t(size->height / rowHeight) + 1;
    std::vector<FrameId> rows = Rows(monitor);
    while (rows.size() > fit) {
        FrameDestroy(rows.back());
        rows.pop_back();
    }
}

}  // namespace

// The room test, the trimming and a row's own measuring all use this. The monitor and its rows
// pass different frames, so the results agree only while both have the same font height. A font
// height of 16 gives 8 + 32 = 40.
float GmDmgRowHeight(FrameId measuring) {
    return FrameGetFontHeight(measuring) / 2 + GM_DMG_ICON_SIDE;
}

int32_t GmDmgMonitorProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        MonitorCreate(hdr);
        break;
    case FRAME_MSG_DESTROY:
        // Returns at once, because the instance must not be used after this call.
        return UiCtlInstanceDestroy<CDmgMonitor>(hdr, msg, out);
    case FRAME_MSG_SIZE:
        MonitorLayout(Ptr<CDmgMonitor>(hdr), static_cast<const FrameMsgSize *>(msg));
        break;
    case AV_MSG_CHAR_POINTS:
        if (msg)
            MonitorHit(Ptr<CDmgMonitor>(hdr), *static_cast<const GmDmgHit *>(msg));
        break;
    default:
        break;
    }
    return UiCtlInstanceDefProc(hdr, msg, out);
}

int32_t GmDmgRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        RowCreate(hdr, msg);
        break;
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CDmgRow>(hdr, msg, out);
    case FRAME_MSG_SIZE:
        RowLayout(Ptr<CDmgRow>(hdr), static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE: {
        // The default handler runs first so that the size written below is the one that stands.
        const int32_t result = UiCtlInstanceDefProc(hdr, msg, out);
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        measure->size[0] = -1;
        measure->size[1] = GmDmgRowHeight(hdr->frameId);
        return result;
    }
    case FRAME_MSG_RENDER_BEGIN:
        RowAge(Ptr<CDmgRow>(hdr), static_cast<const FrameMsgRenderBegin *>(msg)->seconds);
        break;
    case GM_DMG_ROW_MSG_RESET_COUNT: {
        CDmgRow *row = Ptr<CDmgRow>(hdr);
        // Only the number changes and the counter is hidden; its text still shows the old count
        // until the next set message.
        row->m_count = 1;
        FrameShow(FrameGetChild(hdr->frameId, GM_DMG_ROW_CHILD_COUNT), 0);
        break;
    }
    case GM_DMG_ROW_MSG_GET_AGE:
        *static_cast<float *>(out) = Ptr<CDmgRow>(hdr)->m_age;
        break;
    case GM_DMG_ROW_MSG_GET_HIT: {
        const CDmgRow *row = Ptr<CDmgRow>(hdr);
        *static_cast<GmDmgHit *>(out) = {row->m_damage, row->m_skill};
        break;
    }
    case GM_DMG_ROW_MSG_ADD_COUNT: {
        CDmgRow *row = Ptr<CDmgRow>(hdr);
        ++row->m_count;
        // The text is written before the counter is shown, so it does not appear with the previous
        // number.
        SetCountText(row);
        FrameShow(FrameGetChild(hdr->frameId, GM_DMG_ROW_CHILD_COUNT), 1);
        break;
    }
    case GM_DMG_ROW_MSG_SET:
        RowSet(Ptr<CDmgRow>(hdr), *static_cast<const GmDmgHit *>(msg));
        break;
    default:
        break;
    }
    return UiCtlInstanceDefProc(hdr, msg, out);
}
