/*
 * Shows a skill or equipment template as a panel with caption, contents, error line and optional
 * code button, and wraps the same panel as a tooltip. CTemplatesSummary takes a stored template id
 * or ready data, reads and decodes in Refresh, and passes agent and data to one inner frame,
 * CTemplatesSkillSummary or CTemplatesEquipSummary, which SwitchType creates to match the type.
 * The inner frames check the data against the agent and mark professions that do not fit. Layout
 * runs from the top edge down, with y growing upward, and OnMeasure has to add up what OnLayout
 * places.
 */
#include "ui/game/templates/templatessummary.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "account/cli/acctclictx.h"
#include "account/cli/acctclitemplate.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charcliplayer.h"
#include "const/constattrib.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "const/programmer/constchar.h"
#include "const/programmer/constsealeddeck.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "engine/text/textwriter.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictltip.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/skills/gmdeck.h"
#include "ui/game/skills/gmtipskill.h"
#include "ui/game/templates/templatesapply.h"
#include "ui/game/templates/templateswindows.h"

namespace {

// INNER_COMPACT_STYLES is INNER_STYLES plus the INNER_COMPACT bit, 0x300 | 0x1000. The inner
// summaries test that bit when created, so the three values must change together.
constexpr uint32_t INNER_STYLES = 0x300, INNER_COMPACT_STYLES = 0x1300, INNER_COMPACT = 0x1000;
constexpr uint32_t CODE_BUTTON_STYLES = 0x20300;
constexpr uint32_t TIP_SUMMARY_STYLES = 0x2280;
constexpr int32_t CAPTION_TEXT_STYLE = 7;
constexpr float GAP = 2;
constexpr uint32_t SEALED_SKILL = 411, SEALED_SKILL_SHOWN = 3068;

// Wraps plain characters as a string parameter, because the buffer holds coded text and raw
// characters cannot be put straight into it.
void AppendLiteral(TArray<char16_t> *buffer, const char16_t *literal) {
    TextAppendTo(buffer, TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, literal, TEXT_PARAM_NONE);
}

// The coded text in the warning colour.
void Warning(const char16_t *coded, TArray<char16_t> *out) {
    out->Clear();
    AppendLiteral(out, u"<c=@Warning>");
    TextAppendCodedTo(out, coded);
    AppendLiteral(out, u"</c>");
}

// An out-of-range profession falls back to the name of profession 0, so the table lookup stays in
// bounds. Old contents of out are dropped on both branches.
void ProfessionName(uint32_t profession, bool warn, TArray<char16_t> *out) {
    const char16_t *name = TextEncodeId(ConstCharGetProfessionNameId(profession < CHAR_PROFESSIONS ? profession : 0));
    if (warn) {
        Warning(name, out);
    } else {
        out->Clear();
        TextAppendCodedTo(out, name);
    }
}

void SetMarkup(FrameId text, const char16_t *coded) {
    if (text)
        CtlTextMlSetCodedText(text, coded);
}

// A missing or hidden frame takes no height, which lets callers add up lines without testing them.
// The height limit is large enough that the width alone decides how text wraps.
float Preferred(FrameId frame, float width) {
    return frame && FrameIsShown(frame) ? FrameGetPreferredSize(frame, width, 100000.0f).h : 0;
}

// A PvP place shows the PvP version of a skill that has one; a sealed-deck
// mission shows the sealed form of skill 411.
uint32_t ShownSkill(uint32_t skill) {
    // Both an empty slot and a number past the skill table come out as 0, which callers treat as
    // no skill.
    if (!skill || skill >= SKILLS)
        return skill < SKILLS ? skill : 0;
    // The sealed form is chosen after the listing step, so the comparison is made with the skill
    // that would be shown. The mission id is range-checked before it reaches the sealed-deck
    // lookup.
    uint32_t shown = GmDeckListedSkill(skill);
    if (shown == SEALED_SKILL && MissionCliGetMissionId() < MISSIONS &&
        ConstSealedDeckIsSealedMission(MissionCliGetMissionId()))
        shown = SEALED_SKILL_SHOWN;
    return shown;
}

// ---------------------------------------------------------- skill summary

class CTemplatesSkillSummary : public CUiCtlInstance {
public:
    // Creates the children once; later messages only change their contents. A skill image's child
    // code is its slot number, which is how OnLayout and Skills find it again.
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // Read before the children are created, since it decides whether they keep their mouse
        // flags.
        m_compact = FrameTestStyles(id, INNER_COMPACT) != 0;
        for (uint32_t slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot) {
            const FrameId image = FrameCreate(id, 0, int32_t(slot), GmCtlSkillImageProc, 0, nullptr);
            if (m_compact)
                FrameSetMouseFlags(image, 0, ~0u);
        }
        for (const int32_t code : {TEMPLATES_SKILL_CHILD_ATTRIBS, TEMPLATES_SKILL_CHILD_PROFESSIONS}) {
            // The attribute line starts hidden and is shown by Attributes once there is text. The
            // profession line is visible from the start and gets its first text from Professions
            // below.
            const FrameId text = FrameCreate(id, code == TEMPLATES_SKILL_CHILD_ATTRIBS ? FRAME_STYLE_HIDDEN : 0, code,
                                             CtlTextMlProc, 0, nullptr);
            if (m_compact)
                FrameSetMouseFlags(text, 0, ~0u);
        }
        // Lets the warning colours follow a change of the character's professions while the
        // summary is on screen.
        FrameRegisterMsg(id, UI_MSG_PROFESSION_BITS);
        Professions();
    }

    // Stacks professions, attributes and the icon row downward from the top edge. With height 100,
    // a profession line of 16, a hidden attribute line and icons of 40, the icons get y = 100 - 16
    // - 40 = 44, and slot 3 gets x = 120.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        float top = size->height;
        for (const int32_t code : {TEMPLATES_SKILL_CHILD_PROFESSIONS, TEMPLATES_SKILL_CHILD_ATTRIBS}) {
            const FrameId text = FrameGetChild(id, code);
            const float h = Preferred(text, size->width);
            if (text)
                FrameSetRect(text, {0, top - h}, {size->width, h});
            top -= h;
        }
        const float icon = IconSize(size->width);
        for (uint32_t slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot)
            FrameSetRect(FrameGetChild(id, int32_t(slot)), {float(slot) * icon, top - icon}, {icon, icon});
    }

    // Compact mode uses fixed-size icons, so the width is capped at one full row of them;
    // otherwise the available width is taken and the icons scale to it. The height is the same sum
    // that OnLayout consumes, so a line added to one must be added to the other.
    void OnMeasure(const FrameMsgMeasure *measure) override {
        const float width = m_compact ? std::min(measure->maxWidth, ACCOUNT_TEMPLATE_SKILLS * TEMPLATES_TIP_SKILL_ICON)
                                      : measure->maxWidth;
        const FrameId id = ThisFrame();
        measure->size[0] = width;
        measure->size[1] = Preferred(FrameGetChild(id, TEMPLATES_SKILL_CHILD_PROFESSIONS), width) +
                           Preferred(FrameGetChild(id, TEMPLATES_SKILL_CHILD_ATTRIBS), width) + IconSize(width);
    }

    // Returns -1 for a message it does not handle; InnerProc then passes that message to the base
    // procedure.
    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case TEMPLATES_INNER_MSG_AGENT:
            m_agent = uint32_t(CtlMsgArg(msg));
            Professions();
            return 0;
        case TEMPLATES_INNER_MSG_DATA: {
            const auto *data = static_cast<const AccountTemplateDataSkill *>(msg);
            // The owner sends its data on each refresh, so equal bytes are dropped here to spare
            // the children a rebuild. The comparison covers the whole record, including array
            // entries beyond the counts.
            if (!data || std::memcmp(data, &m_data, sizeof(m_data)) == 0)
                return 0;
            m_data = *data;
            Professions();
            Skills();
            Attributes();
            // The lines may have appeared, vanished or wrapped differently, so the parent has to
            // measure this frame again.
            FrameInvalidateSize(ThisFrame());
            return 0;
        }
        case UI_MSG_PROFESSION_BITS:
            // The first word of the message is the agent whose professions changed; other
            // characters are ignored.
            if (msg && *static_cast<const uint32_t *>(msg) == m_agent)
                Professions();
            return 0;
        default:
            return -1;
        }
    }

private:
    // Shared by OnLayout and OnMeasure so both use the same edge length. Outside compact mode the
    // slots divide the width: 320 over eight slots would give 40.
    float IconSize(float width) const {
        return m_compact ? TEMPLATES_TIP_SKILL_ICON : width / float(ACCOUNT_TEMPLATE_SKILLS);
    }

    // Writes one of three lines: primary and secondary together, the primary alone, or the text
    // for no profession. Without an agent the flags stay 0, so no name is drawn as a warning.
    void Professions() {
        uint32_t flags = 0;
        if (m_agent)
            TemplatesSkillsCanApply(m_agent, m_data, &flags);
        TArray<char16_t> primary, line;
        if (m_data.profPrimary)
            ProfessionName(m_data.profPrimary, flags & TEMPLATE_APPLY_ERROR_PROFESSION, &primary);
        if (AccountTemplateSkillUsesSecondary(m_data)) {
            TArray<char16_t> secondary;
            ProfessionName(m_data.profSecondary, flags & TEMPLATE_APPLY_ERROR_SECONDARY, &secondary);
            // The pair text needs two names, so a template with a secondary but no primary gets
            // the name of profession 0 in the first place.
            if (!primary.Count())
                ProfessionName(0, false, &primary);
            TextEncodeTo(&line, TEMPLATES_TEXT_PROFESSIONS, TEXT_PARAM_CODED1, primary.Ptr(), TEXT_PARAM_CODED1 + 1,
                         secondary.Ptr(), TEXT_PARAM_NONE);
        } else if (primary.Count()) {
            TextAppendCodedTo(&line, primary.Ptr());
        } else {
            TextEncodeIdTo(&line, TEMPLATES_TEXT_NO_PROFESSION);
        }
        SetMarkup(FrameGetChild(ThisFrame(), TEMPLATES_SKILL_CHILD_PROFESSIONS), line.Ptr());
        FrameInvalidateSize(ThisFrame());
    }

    // Updates the icons and, outside compact mode, their tooltips. The template's attribute list
    // is first spread into a table indexed by attribute id, so a tooltip can show the skill at the
    // template's own points: attribute 5 with value 12 sets points[5] to 12, and a skill of
    // attribute 5 gets 12.
    void Skills() {
        const FrameId id = ThisFrame();
        uint32_t points[CHAR_ATTRIBS] = {};
        // The count comes from the template data and is capped so that it cannot run past the
        // arrays; ids outside the table are skipped for the same reason.
        for (uint32_t i = 0; i < std::min(m_data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS); ++i) {
            if (m_data.attrib[i] < CHAR_ATTRIBS)
                points[m_data.attrib[i]] = m_data.attribValue[i];
        }
        // Counts down with an unsigned index: the test happens before the decrement takes effect
        // in the body, so slot 0 is visited and the loop ends without using a wrapped value.
        for (uint32_t slot = ACCOUNT_TEMPLATE_SKILLS; slot-- > 0;) {
            const FrameId image = FrameGetChild(id, int32_t(slot));
            const uint32_t skill = ShownSkill(m_data.skill[slot]);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SKILL, FrameMsgFromValue(int32_t(skill)), nullptr);
            if (m_compact)
                continue;
            // Removes the tip left by an earlier template, which would otherwise still describe a
            // skill that is no longer in the slot.
            if (!skill) {
                FrameClearTooltip(image);
                continue;
            }
            // A skill without a regular attribute has an id outside the table and is shown with 0
            // points.
            const uint32_t attrib = ConstSkillGet(skill).attribute;
            const TipSkillMsgCreate tip{skill, 0, GM_TIP_SKILL_POWER_LEVEL, 0, attrib < CHAR_ATTRIBS ? points[attrib] : 0};
            FrameSetTooltip(image, 0, GmTipSkillProc, &tip, sizeof(tip));
        }
    }

    // An empty line is hidden rather than blanked, so Preferred counts no height for it.
    void Attributes() {
        const FrameId text = FrameGetChild(ThisFrame(), TEMPLATES_SKILL_CHILD_ATTRIBS);
        TArray<char16_t> line;
        TemplatesSkillAttribText(m_data, &line);
        if (line.Count())
            SetMarkup(text, line.Ptr());
        FrameShow(text, line.Count() ? 1 : 0);
    }

    AccountTemplateDataSkill m_data{};
    uint32_t m_agent = 0;
    bool m_compact = false;
};

// ---------------------------------------------------------- equipment summary

class CTemplatesEquipSummary : public CUiCtlInstance {
public:
    // Creates the profession line and the images of all rows up front, hidden. Pieces and
    // Profession later fill and show what the template has, so no frames are created or destroyed
    // when the data changes.
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        m_compact = FrameTestStyles(id, INNER_COMPACT) != 0;
        const FrameId line = FrameCreate(id, FRAME_STYLE_HIDDEN, TEMPLATES_EQUIP_CHILD_PROFESSION, CtlTextMlProc, 0,
                                         nullptr);
        if (m_compact)
            FrameSetMouseFlags(line, 0, ~0u);
        // One record serves all the images. The item type GM_CTL_ITEM_TYPES lies outside the real
        // types, so an image starts without an item until Pieces sends one.
        const GmCtlItemImageCreate create{m_compact ? GM_CTL_ITEM_STYLE_NO_TIP : 0, 0, 0, GM_CTL_ITEM_TYPES};
        for (uint32_t row = 0; row < ACCOUNT_TEMPLATE_PIECES; ++row) {
            for (const int32_t code : Row(row)) {
                const FrameId image = FrameCreate(id, FRAME_STYLE_HIDDEN, code, GmCtlItemImageProc,
                                                  reinterpret_cast<uintptr_t>(&create), nullptr);
                if (m_compact)
                    FrameSetMouseFlags(image, 0, ~0u);
            }
        }
    }

    // Hidden rows take no space: if rows 0 and 2 are shown, row 2 sits directly below row 0. The
    // piece image decides for its whole row, so an upgrade must not be shown while its piece is
    // hidden.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const FrameId line = FrameGetChild(id, TEMPLATES_EQUIP_CHILD_PROFESSION);
        const float h = Preferred(line, size->width);
        if (line)
            FrameSetRect(line, {0, size->height - h}, {size->width, h});
        float top = size->height - h;
        for (uint32_t row = 0; row < ACCOUNT_TEMPLATE_PIECES; ++row) {
            if (!FrameIsShown(FrameGetChild(id, TemplatesEquipChildPiece(row))))
                continue;
            float x = 0;
            for (const int32_t code : Row(row)) {
                // Upgrades are placed even when hidden, so showing one later needs no different
                // position for its neighbours.
                FrameSetRect(FrameGetChild(id, code), {x, top - TEMPLATES_EQUIP_ICON},
                             {TEMPLATES_EQUIP_ICON, TEMPLATES_EQUIP_ICON});
                x += TEMPLATES_EQUIP_ICON;
            }
            top -= TEMPLATES_EQUIP_ICON;
        }
    }

    // In compact mode the width is raised to at least TEMPLATES_TIP_EQUIP_MIN_WIDTH, even above
    // the offered maximum. The height counts one icon per visible row, matching the rows OnLayout
    // places.
    void OnMeasure(const FrameMsgMeasure *measure) override {
        const FrameId id = ThisFrame();
        const float width = m_compact ? std::max(measure->maxWidth, TEMPLATES_TIP_EQUIP_MIN_WIDTH) : measure->maxWidth;
        float h = Preferred(FrameGetChild(id, TEMPLATES_EQUIP_CHILD_PROFESSION), width);
        for (uint32_t row = 0; row < ACCOUNT_TEMPLATE_PIECES; ++row)
            h += FrameIsShown(FrameGetChild(id, TemplatesEquipChildPiece(row))) ? TEMPLATES_EQUIP_ICON : 0;
        measure->size[0] = width;
        measure->size[1] = h;
    }

    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case TEMPLATES_INNER_MSG_AGENT: {
            const auto agent = uint32_t(CtlMsgArg(msg));
            // A repeated agent is skipped, because Profession runs the whole apply check again.
            if (agent != m_agent) {
                m_agent = agent;
                Profession();
            }
            return 0;
        }
        case TEMPLATES_INNER_MSG_DATA: {
            const auto *data = static_cast<const AccountTemplateDataEquip *>(msg);
            if (!data || std::memcmp(data, &m_data, sizeof(m_data)) == 0)
                return 0;
            // Stored before the two updates, since both read m_data and take no arguments.
            m_data = *data;
            Profession();
            Pieces();
            FrameInvalidateSize(ThisFrame());
            return 0;
        }
        default:
            return -1;
        }
    }

private:
    // Child codes of one row from left to right: the piece, then its upgrades, so upgrade u is
    // element u + 1. Pieces indexes the result by ACCOUNT_TEMPLATE_UNLOCKS, so the array must have
    // room for that many upgrades plus the piece.
    static std::array<int32_t, 4> Row(uint32_t row) {
        return {TemplatesEquipChildPiece(row), TemplatesEquipChildUpgrade(row, 0), TemplatesEquipChildUpgrade(row, 1),
                TemplatesEquipChildUpgrade(row, 2)};
    }

    // Unlike a skill template, the equipment data is not asked for a profession field here;
    // TemplatesEquipmentCanApply reports it, along with the flags that colour the name.
    void Profession() {
        const FrameId line = FrameGetChild(ThisFrame(), TEMPLATES_EQUIP_CHILD_PROFESSION);
        // With no agent set the check runs against the character the player controls.
        const uint32_t agent = m_agent ? m_agent : CharCliAgentGetControlled();
        uint32_t flags = 0, profession = CHAR_PROFESSION_NONE;
        TemplatesEquipmentCanApply(agent, m_data, &flags, &profession);
        // Both 0 and values past the table mean that there is no profession to name, so the line
        // is hidden.
        if (profession >= CHAR_PROFESSIONS || profession == 0) {
            FrameShow(line, 0);
            return;
        }
        TArray<char16_t> name;
        ProfessionName(profession, flags & TEMPLATE_APPLY_ERROR_PROFESSION, &name);
        SetMarkup(line, name.Ptr());
        FrameShow(line, 1);
        FrameInvalidateSize(ThisFrame());
    }

    // Sends the items to the image frames and shows the ones in use. Rows at or beyond the piece
    // count are hidden along with their upgrades, so a shorter template leaves no rows of a longer
    // one behind.
    void Pieces() {
        const FrameId id = ThisFrame();
        const uint32_t count = std::min(m_data.count, ACCOUNT_TEMPLATE_PIECES);
        for (uint32_t row = 0; row < ACCOUNT_TEMPLATE_PIECES; ++row) {
            const AccountTemplatePiece &piece = m_data.piece[row];
            const auto images = Row(row);
            // Slots 7 and 8 are not shown as rows; a row with upgrades but no piece shows nothing.
            const bool shown = row < count && piece.slot != 7 && piece.slot != 8 && piece.pvpItemIndex;
            if (!shown) {
                if (row < count && (piece.slot == 7 || piece.slot == 8))
                    continue;
                for (const int32_t code : images)
                    FrameShow(FrameGetChild(id, code), 0);
                continue;
            }
            const GmCtlItemImageSet set{piece.color, piece.pvpItemIndex, GM_CTL_ITEM_TYPE_PVP};
            const FrameId image = FrameGetChild(id, images[0]);
            FrameSendMsg(image, GM_CTL_ITEM_MSG_SET, &set, nullptr);
            FrameShow(image, 1);
            for (uint32_t u = 0; u < ACCOUNT_TEMPLATE_UNLOCKS; ++u) {
                const FrameId upgrade = FrameGetChild(id, images[u + 1]);
                // With an unlockCount of 2, the first two upgrade images get an item and are
                // shown, and the third is hidden without a new item.
                if (u < piece.unlockCount) {
                    const GmCtlItemImageSet unlock{0, piece.unlock[u], GM_CTL_ITEM_TYPE_UNLOCK};
                    FrameSendMsg(upgrade, GM_CTL_ITEM_MSG_SET, &unlock, nullptr);
                }
                FrameShow(upgrade, u < piece.unlockCount ? 1 : 0);
            }
        }
    }

    AccountTemplateDataEquip m_data{};
    uint32_t m_agent = 0;
    bool m_compact = false;
};

// ---------------------------------------------------------- summary

// The code window's create record, as the code window reads it.
class CTemplatesSummary : public CUiCtlInstance {
public:
    // Reads the styles once and keeps them as flags; SwitchType and Refresh use the flags when
    // they create children later. No children exist yet, so a fresh summary is empty until a
    // message brings content.
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        m_codeButton = FrameTestStyles(id, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON) != 0;
        m_compact = FrameTestStyles(id, TEMPLATES_SUMMARY_STYLE_COMPACT) != 0;
        if (m_codeButton && m_compact) {
            LogMsgA(2, "Template summary: code button and compact style together; the code button is dropped");
            // Compact wins: with this flag off, SwitchType returns before it touches the button.
            m_codeButton = false;
        }
        if (m_compact)
            FrameSetMouseFlags(id, 0, ~0u);
        // The account's template store announces edits and removals with these, so a summary
        // showing a stored template can follow them.
        FrameRegisterMsg(id, UI_MSG_TEMPLATE_CHANGED);
        FrameRegisterMsg(id, UI_MSG_TEMPLATE_REMOVED);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == TEMPLATES_SUMMARY_CHILD_CODE && n->notifyCode == CTLBTN_NOTIFY_CLICK)
            CodeButton();
    }

    // Places the visible children from the top down; a gap is added before a child only if
    // something visible is above it. With height 200, a caption of 20, contents of 60, no error
    // line, a button of 24 and a half line of 8, the y values are 180, 180 - 2 - 60 = 118 and 118
    // - 8 - 24 = 86.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float halfLine = FrameGetFontHeight(id) / 2;
        float top = size->height;
        bool first = true;
        auto place = [&](FrameId child, float gap) {
            if (!child || !FrameIsShown(child))
                return;
            if (!first)
                top -= gap;
            // The remaining height may have dropped below zero when the frame is too short, so it
            // is clamped before being offered to the child.
            const FrameSize s = FrameGetPreferredSize(child, size->width, std::max(0.0f, top));
            const float w = std::min(s.w, size->width);
            FrameSetRect(child, {0, top - s.h}, {w, s.h});
            top -= s.h;
            first = false;
        };
        place(FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_CAPTION), 0);
        place(TypeChild(), GAP);
        place(FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_ERROR), halfLine);
        place(FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_CODE), halfLine);
    }

    // Uses the same children, order and gaps as OnLayout; the example there adds up to 20 + 62 +
    // 32 = 114. A difference between the two would leave children cut off or space unused.
    void OnMeasure(const FrameMsgMeasure *measure) override {
        const FrameId id = ThisFrame();
        const float halfLine = FrameGetFontHeight(id) / 2;
        float w = 0, h = 0;
        bool first = true;
        auto add = [&](FrameId child, float gap) {
            if (!child || !FrameIsShown(child))
                return;
            const FrameSize s = FrameGetPreferredSize(child, measure->maxWidth, measure->maxHeight);
            w = std::max(w, s.w);
            h += s.h + (first ? 0 : gap);
            first = false;
        };
        add(FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_CAPTION), 0);
        add(TypeChild(), GAP);
        add(FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_ERROR), halfLine);
        add(FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_CODE), halfLine);
        // A compact summary shrinks to its widest child, which lets a tooltip fit its contents; a
        // normal one fills the offered width.
        measure->size[0] = m_compact ? w : measure->maxWidth;
        measure->size[1] = h;
    }

    // Stores the new input and calls Refresh to bring the children in line with it. Returns -1 for
    // messages it does not know, which InnerProc hands to the base procedure.
    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case TEMPLATES_SUMMARY_MSG_CAPTION: {
            const auto *text = static_cast<const char16_t *>(msg);
            // A null text means no caption. The text is copied and compared by content, so sending
            // the same caption again costs no rebuild.
            const std::u16string caption = text ? text : u"";
            if (caption == m_captionText)
                return 0;
            m_captionText = caption;
            Refresh();
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_NAME: {
            const auto *text = static_cast<const char16_t *>(msg);
            // Stored without a refresh, so the name appears at the next one. Send it before the
            // message that changes the agent, the data or the template.
            m_name = text ? text : u"";
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_AGENT: {
            const auto agent = uint32_t(CtlMsgArg(msg));
            if (agent != m_agent) {
                m_agent = agent;
                Refresh();
            }
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_EQUIP:
        case TEMPLATES_SUMMARY_MSG_SKILL:
            if (!msg)
                return 0;
            // Data given directly replaces a stored template. With the id at 0, Refresh does not
            // read from the store and overwrite this data, and later change messages for the old
            // template are ignored.
            m_templateId = 0;
            if (msgId == TEMPLATES_SUMMARY_MSG_EQUIP)
                m_equip = *static_cast<const AccountTemplateDataEquip *>(msg);
            else
                m_skill = *static_cast<const AccountTemplateDataSkill *>(msg);
            // The inner frame must exist before Refresh, which sends the data to whichever child
            // matches m_type.
            SwitchType(msgId == TEMPLATES_SUMMARY_MSG_EQUIP ? ACCOUNT_TEMPLATE_TYPE_EQUIP : ACCOUNT_TEMPLATE_TYPE_SKILL);
            Refresh();
            return 0;
        case TEMPLATES_SUMMARY_MSG_TEMPLATE: {
            const auto templateId = uint32_t(CtlMsgArg(msg));
            if (templateId == m_templateId)
                return 0;
            m_templateId = templateId;
            // Only the zero id needs a switch here; for a real id Refresh looks up the type and
            // switches by itself.
            if (!templateId)
                SwitchType(TEMPLATES_SUMMARY_TYPE_NONE);
            Refresh();
            return 0;
        }
        case UI_MSG_TEMPLATE_CHANGED:
            // The template id is carried in the message pointer's value, not in memory it points
            // to, so it must not be dereferenced.
            if (m_templateId && uint32_t(reinterpret_cast<uintptr_t>(msg)) == m_templateId)
                Refresh();
            return 0;
        case UI_MSG_TEMPLATE_REMOVED:
            // A template that is gone cannot be read again: show nothing rather than a stale id.
            if (m_templateId && uint32_t(reinterpret_cast<uintptr_t>(msg)) == m_templateId) {
                m_templateId = 0;
                SwitchType(TEMPLATES_SUMMARY_TYPE_NONE);
                Refresh();
            }
            return 0;
        default:
            return -1;
        }
    }

private:
    // The child code of the inner frame is the type plus one, so type 0 is child 1. Returns 0 when
    // no type is set.
    FrameId TypeChild() const {
        return m_type < TEMPLATES_SUMMARY_TYPE_NONE ? FrameGetChild(ThisFrame(), int32_t(m_type + 1)) : 0;
    }

    // Replaces the inner frame when the type changes; the same type keeps the existing frame and
    // its state. A new inner frame starts without data, so the caller has to send it, which
    // Refresh does.
    void SwitchType(uint32_t type) {
        if (type == m_type)
            return;
        const FrameId id = ThisFrame();
        // Has to run before m_type changes, because TypeChild finds the old frame through it.
        if (const FrameId old = TypeChild())
            FrameDestroy(old);
        m_type = type;
        if (type < TEMPLATES_SUMMARY_TYPE_NONE) {
            const uint32_t styles = m_compact ? INNER_COMPACT_STYLES : INNER_STYLES;
            FrameCreate(id, styles, int32_t(type + 1),
                        type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TemplatesSkillSummaryProc : TemplatesEquipSummaryProc, 0,
                        nullptr);
        }
        if (!m_codeButton)
            return;
        // The code button exists while some type is shown. Switching between skills and equipment
        // keeps the same button; switching to none destroys it.
        FrameId button = FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_CODE);
        if (type < TEMPLATES_SUMMARY_TYPE_NONE && !button) {
            button = FrameCreate(id, CODE_BUTTON_STYLES, TEMPLATES_SUMMARY_CHILD_CODE, UiCtlBtnProc, 0, nullptr);
            CtlBtnSetText(button, TextEncodeId(TEMPLATES_TEXT_CODE_BUTTON));
        } else if (type == TEMPLATES_SUMMARY_TYPE_NONE && button) {
            FrameDestroy(button);
        }
    }

    // Brings the children in line with the stored state: reads the template if an id is set,
    // switches the inner frame, sends it agent and data, then creates, updates or destroys the
    // error and caption lines. It may run repeatedly, since existing children are reused.
    void Refresh() {
        const FrameId id = ThisFrame();
        TArray<char16_t> caption;
        uint32_t errorText = 0;
        if (m_templateId) {
            TextEncodeTo(&caption, TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, AccountCliTemplateGetName(m_templateId),
                         TEXT_PARAM_NONE);
            // The type picks the reader: skill data goes to m_skill, any other type is read as
            // equipment into m_equip.
            const uint32_t type = AccountCliTemplateGetType(m_templateId);
            uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
            const bool ok = type == ACCOUNT_TEMPLATE_TYPE_SKILL
                                ? AccountCliTemplateGetSkill(m_templateId, &m_skill, &error)
                                : AccountCliTemplateGetEquip(m_templateId, &m_equip, &error);
            if (!ok) {
                errorText = error == ACCOUNT_TEMPLATE_ERROR_INVALID ? TEMPLATES_TEXT_ERROR_BAD_CODE
                            : error == ACCOUNT_TEMPLATE_ERROR_FILE  ? TEMPLATES_TEXT_ERROR_FILE
                                                                    : TEMPLATES_TEXT_ERROR_OTHER;
                // A template that cannot be read loses its inner frame, so the error line stands
                // without outdated contents. The caption still shows the template's name.
                SwitchType(TEMPLATES_SUMMARY_TYPE_NONE);
            } else {
                SwitchType(type);
            }
        }
        if (!m_name.empty())
            TextEncodeTo(&caption, TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, m_name.c_str(), TEXT_PARAM_NONE);
        // The agent goes first, so that when the data arrives the inner frame checks it against
        // the right character at once.
        if (const FrameId child = TypeChild()) {
            FrameSendMsg(child, TEMPLATES_INNER_MSG_AGENT, FrameMsgFromValue(int32_t(m_agent)), nullptr);
            if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
                FrameSendMsg(child, TEMPLATES_INNER_MSG_DATA, &m_skill, nullptr);
            else
                FrameSendMsg(child, TEMPLATES_INNER_MSG_DATA, &m_equip, nullptr);
        }
        // An explicit caption replaces the template name or m_name. The buffer is cleared first
        // because the next call appends.
        if (!m_captionText.empty()) {
            caption.Clear();
            TextAppendCodedTo(&caption, m_captionText.c_str());
        }
        // The error line exists only while there is an error. Since layout skips a missing child,
        // destroying it also frees its space.
        FrameId error = FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_ERROR);
        if (errorText) {
            if (!error)
                error = FrameCreate(id, 0, TEMPLATES_SUMMARY_CHILD_ERROR, CtlTextMlProc, 0, nullptr);
            if (m_compact)
                FrameSetMouseFlags(error, 0, ~0u);
            CtlTextMlSetCodedText(error, TextEncodeId(errorText));
        } else if (error) {
            FrameDestroy(error);
        }
        FrameId label = FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_CAPTION);
        if (caption.Count()) {
            if (!label) {
                // Style and colour are set once at creation; later refreshes change the text
                // alone.
                label = FrameCreate(id, 0, TEMPLATES_SUMMARY_CHILD_CAPTION, CtlTextProc, 0, nullptr);
                FrameSetTextStyle(label, CAPTION_TEXT_STYLE);
                const uint32_t color = TEMPLATES_CAPTION_COLOR;
                FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
                if (m_compact)
                    FrameSetMouseFlags(label, 0, ~0u);
            }
            CtlTextSetCodedText(label, caption.Ptr());
        } else if (label) {
            FrameDestroy(label);
        }
        FrameInvalidateSize(id);
    }

    // Turns the template on display into a code and broadcasts it with the caption as its name. It
    // encodes the stored data rather than reading the template again, so it also works for data
    // that was given directly.
    void CodeButton() {
        if (m_type >= TEMPLATES_SUMMARY_TYPE_NONE)
            return;
        TArray<char16_t> shown;
        if (const FrameId label = FrameGetChild(ThisFrame(), TEMPLATES_SUMMARY_CHILD_CAPTION))
            CtlTextGetDecodedText(label, &shown);
        // The record points into the buffer of shown, which therefore has to live until the
        // broadcast has returned. The agent field is 0, as no character is involved.
        TemplatesCodeParam record{0, m_type, {}, shown.Count() ? shown.Ptr() : nullptr};
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            AccountTemplateSkillToCode(m_skill, &record.code);
        else
            AccountTemplateEquipToCode(m_equip, &record.code);
        FrameBroadcastMsg(TEMPLATES_SUMMARY_CODE_BROADCAST, &record, nullptr);
    }

    // Both records stay in the object, but the one matching m_type is the one on display; the
    // other may hold data from an earlier template.
    AccountTemplateDataEquip m_equip{};
    AccountTemplateDataSkill m_skill{};
    std::u16string m_name, m_captionText;
    uint32_t m_agent = 0;
    uint32_t m_type = TEMPLATES_SUMMARY_TYPE_NONE;
    // Zero while nothing is shown or while the data was given directly; otherwise Refresh reads
    // this template again each time.
    uint32_t m_templateId = 0;
    bool m_codeButton = false, m_compact = false;
};

// ---------------------------------------------------------- tooltip

class CTemplatesTip : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        // The create message holds a pointer-sized value that is the address of the parameter
        // record. If it is 0, the defaults stay: no agent and no template.
        TemplatesTipParam param{};
        if (const auto *p = reinterpret_cast<const TemplatesTipParam *>(*static_cast<const uintptr_t *>(msg)))
            param = *p;
        FramePushClass(id, UiCtlTipProc, 0);
        FrameSetMouseFlags(id, 0, ~0u);
        const FrameId summary = FrameCreate(id, TIP_SUMMARY_STYLES, 0, TemplatesSummaryProc, 0, nullptr);
        // Set before the template, so the first read of the template is already checked against
        // this character.
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, FrameMsgFromValue(int32_t(param.agent)), nullptr);
        if (param.templateId)
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, FrameMsgFromValue(int32_t(param.templateId)),
                         nullptr);
    }

    void OnLayout(const FrameMsgSize *size) override {
        if (const FrameId summary = FrameGetChild(ThisFrame(), 0))
            FrameSetRect(summary, {0, 0}, {size->width, size->height});
    }

    // The tooltip takes the size of its summary, which in turn is the single child laid over the
    // full area.
    void OnMeasure(const FrameMsgMeasure *measure) override {
        const FrameId summary = FrameGetChild(ThisFrame(), 0);
        const FrameSize s = summary ? FrameGetPreferredSize(summary, measure->maxWidth, measure->maxHeight)
                                    : FrameSize{0, 0};
        measure->size[0] = s.w;
        measure->size[1] = s.h;
    }
};

// Gives T::Message the first look at control messages 70 to 79 and at registered broadcasts from
// 0x10000000 up. A result below 0 means not handled, and the message continues to the standard
// instance procedure, which also covers creation, layout and measuring.
template <class T>
int32_t InnerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if ((hdr->msgId >= 70 && hdr->msgId <= 79) || hdr->msgId >= 0x10000000) {
        // A message can arrive when no instance is attached to the frame; Message would then be
        // called on a null object.
        if (hdr->param && *hdr->param) {
            const int32_t r = UiCtlInstancePtr<T>(hdr)->Message(hdr->msgId, msg);
            if (r >= 0)
                return r;
        }
    }
    return UiCtlInstanceProc<T>(hdr, msg, out);
}

}  // namespace

// Fills order with attribute indices from the lowest value to the highest and returns how many
// were written. The stable descending sort is read backwards, so equal values come out with the
// later index first: values 9, 12, 9 sort to 1, 0, 2 and give 2, 0, 1. Elements of order past the
// count are not set.
uint32_t TemplatesSkillAttribOrder(const AccountTemplateDataSkill &data, uint32_t order[ACCOUNT_TEMPLATE_ATTRIBS]) {
    const uint32_t count = std::min(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    uint32_t sorted[ACCOUNT_TEMPLATE_ATTRIBS];
    for (uint32_t i = 0; i < count; ++i)
        sorted[i] = i;
    std::stable_sort(sorted, sorted + count,
                     [&](uint32_t a, uint32_t b) { return data.attribValue[a] > data.attribValue[b]; });
    for (uint32_t i = 0; i < count; ++i)
        order[i] = sorted[count - 1 - i];
    return count;
}

// Joins one piece of text per attribute, in the order above, and leaves coded empty if the
// template has none, which the skill summary uses to hide its line.
void TemplatesSkillAttribText(const AccountTemplateDataSkill &data, TArray<char16_t> *coded) {
    coded->Clear();
    uint32_t order[ACCOUNT_TEMPLATE_ATTRIBS];
    const uint32_t count = TemplatesSkillAttribOrder(data, order);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t attrib = data.attrib[order[i]];
        // An id outside the attribute table gets a substitute text, so the name lookup is not
        // called with it.
        const uint32_t nameId = attrib < CHAR_ATTRIBS ? ConstAttribGetNameId(attrib) : TEMPLATES_TEXT_NO_PROFESSION;
        TArray<char16_t> name;
        TextEncodeIdTo(&name, nameId);
        // The separator goes before each entry except the first, so none is left at the end.
        if (i)
            TextAppendIdTo(coded, TEMPLATES_TEXT_JOIN);
        TextAppendTo(coded, TEMPLATES_TEXT_ATTRIB, TEXT_PARAM_NUM1, data.attribValue[order[i]], TEXT_PARAM_CODED1 + 1,
                     name.Ptr(), TEXT_PARAM_NONE);
    }
}

int32_t TemplatesSummaryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return InnerProc<CTemplatesSummary>(hdr, msg, out);
}

int32_t TemplatesSkillSummaryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return InnerProc<CTemplatesSkillSummary>(hdr, msg, out);
}

int32_t TemplatesEquipSummaryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return InnerProc<CTemplatesEquipSummary>(hdr, msg, out);
}

// Uses the standard instance procedure directly, since the tooltip class has no Message method and
// takes its input at creation.
int32_t TemplatesTipProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CTemplatesTip>(hdr, msg, out);
}
