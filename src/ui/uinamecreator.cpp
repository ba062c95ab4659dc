/*
 * Runs two cooperating frame classes through their message procedures: a name entry control and
 * the rule rows it creates as children. The control's record keeps the creator type and the last
 * verdict, while the text and the chosen mode stay in the child controls and are read from there
 * each time. Choosing a mode rebuilds the rows and the help line, then validates; a text change
 * goes straight to validation. Validation hands the text to the name library and spreads the
 * result over the edit marks, the summary and the rows, after which the parent is notified. Rows
 * and the list selection must be in place before validation, since it reads the mode and sends
 * each row its result.
 */
#include "ui/uinamecreator.h"

#include <algorithm>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "ui/controls/uictlbtn.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t STYLE_CHILD = 0x300;
constexpr uint32_t STYLE_EDIT = 0x92E300;
constexpr uint32_t STYLE_EDIT_TAG = 0x922300;
constexpr uint32_t STYLE_ROW_TEXT = 0x20300;

constexpr uint32_t TEXT_MODE_LABEL = 1165;
// The entry for a mode is this id plus the mode, so mode 2 is listed with 1168.
constexpr uint32_t TEXT_MODE_FIRST = 1166;
constexpr uint32_t TEXT_VACANT = 1171;
constexpr uint32_t TEXT_VALID = 1172;
constexpr uint32_t TEXT_TOO_LONG = 1173;
constexpr uint32_t TEXT_HELP_BASE = 1174;  // + mode, modes 1-4
constexpr uint32_t TEXT_NO_MODE = 3;

// Units read from the edit box, terminator included.
constexpr uint32_t NAME_UNITS = 33;
// Acts as the least width the creator asks for; wider rows or a wider mode line raise it, and the
// caller's maximum can cut it back.
constexpr float EDIT_PREFERRED_WIDTH = 250;
constexpr float ROW_ICON_SIDE = 20;
// Territories past the table count as territory 0.
constexpr uint32_t TERRITORIES = 7;
// The rule row's mode before the creator sends one.
constexpr uint32_t MODE_NONE = NAME_MODES;

// Ties library rule flags to the row that reports them. The same bits are used twice: against a
// mode's rule flags to decide whether the row is shown, and against the failure bits to decide
// whether it passed. A group with two flags shows its row if either is set and fails it if either
// failed.
struct RuleGroup {
    uint32_t flags;
    uint32_t rulesCheck;
};
// Walked in this order: the rows appear in it. One row covers 0x10 and 0x20.
constexpr RuleGroup s_nameRuleChecks[] = {
    {NAME_RULE_FLAG_MAXIMUM_CHARS, 0},   {NAME_RULE_FLAG_MINIMUM_CHARS, 1},
    {NAME_RULE_FLAG_NATIVE_REQUIRED, 3}, {NAME_RULE_FLAG_ENGLISH, 4},
    {NAME_RULE_FLAG_NO_SPACES, 5},       {NAME_RULE_FLAG_NO_FOREIGN_CHARS | NAME_RULE_FLAG_NO_DIGITS, 2},
};

// Failing text id of check 2 by mode (passing = the next id); guild tags
// have their own.
constexpr uint32_t s_charsetText[NAME_MODES] = {1193, 1195, 1197, 1199, 1201};
constexpr uint32_t TEXT_CHARSET_TAG = 1203;
// Check 3 by mode; mode 2 never shows it.
constexpr uint32_t s_nativeText[NAME_MODES] = {18430, 1185, 0, 1187, 1189};
constexpr uint32_t TEXT_MAX_CHARS = 1179;
constexpr uint32_t TEXT_MIN_CHARS = 1181;
constexpr uint32_t TEXT_ENGLISH = 1191;
constexpr uint32_t TEXT_NO_SPACES = 1205;

// Per-frame record of the creator, allocated on create and freed on destroy. nameIsValid is the
// verdict of the last validation, so it is current only as long as every change of text or mode is
// followed by Validate.
struct NameCreator {
    FrameId frameId;
    uint32_t m_creatorType;
    uint32_t nameIsValid;
};

// Per-frame record of one rule row. Type and check are fixed at creation; passed (kept as exactly
// 0 or 1) and the mode change by message, and each change redraws the row through RuleUpdate.
struct NameRule {
    FrameId frameId;
    uint32_t creatorType;
    uint32_t m_rulesCheck;
    uint32_t passed;
    uint32_t m_nameMode;
};

// Shared by every rule row, from the class's first use to its shutdown.
HFrameImageList s_ruleIcons;

// The create message starts with the parameter word. The creator takes that word as the type
// itself, a rule row as a pointer to its UiNameRuleCreate.
uintptr_t CreateParam(const void *msg) {
    return *static_cast<const uintptr_t *>(msg);
}

FrameId Child(FrameId parent, int32_t code) {
    return FrameGetChild(parent, code);
}

// Length limits depend on the creator type as well as the mode: in mode 2 a character name may
// have 19 units and a guild name 31.
void GetLimits(uint32_t creatorType, uint32_t mode, uint32_t *cchMin, uint32_t *cchMax) {
    switch (creatorType) {
    case NAME_CREATOR_GUILD: GmNameGetGuildLengthLimits(mode, cchMin, cchMax); break;
    case NAME_CREATOR_GUILD_TAG: GmNameGetTagLengthLimits(mode, cchMin, cchMax); break;
    default: GmNameGetLengthLimits(mode, cchMin, cchMax); break;
    }
}

// ------------------------------------------------------------ rule row

void RuleUpdate(const NameRule *rule) {
    const FrameId id = rule->frameId;
    CtlImageListSetImage(Child(id, UI_NAME_RULE_CHILD_ICON), s_ruleIcons,
                         rule->passed ? UI_NAME_RULE_IMAGE_PASSED : UI_NAME_RULE_IMAGE_FAILED);
    const uint32_t textId = UiNameRuleGetTextId(rule->creatorType, rule->m_rulesCheck, rule->m_nameMode, rule->passed);
    const FrameId text = Child(id, UI_NAME_RULE_CHILD_TEXT);
    // Checks 0 and 1 are the length rules, whose texts carry a number. The mode test keeps
    // MODE_NONE away from the limit lookup; such a row gets the plain placeholder text instead.
    if (rule->m_nameMode < NAME_MODES && rule->m_rulesCheck <= 1) {
        uint32_t cchMin = 0, cchMax = 0;
        GetLimits(rule->creatorType, rule->m_nameMode, &cchMin, &cchMax);
        // Check 0 shows the maximum and check 1 the minimum. An empty character name in mode 2
        // gives text 1180 with 19 for check 0 and text 1181 with 3 for check 1.
        CtlTextSetCodedText(text, TextEncode(textId, TEXT_PARAM_NUM1, rule->m_rulesCheck ? cchMin : cchMax,
                                             TEXT_PARAM_NONE));
    } else {
        CtlTextSetCodedText(text, TextEncodeId(textId));
    }
}

void RuleCreate(const FrameMsgHdr *hdr, const UiNameRuleCreate *param) {
    ASSERTMSG(param, "msg.createParam");
    ASSERTMSG(param->rulesCheck < RULE_CHECKS, "rulesCheck < RULE_CHECKS");
    ASSERTMSG(param->creatorType < NAME_CREATOR_TYPES, "creatorType < NAME_CREATOR_TYPES");
    // The row starts as failed and without a mode. As a real mode never equals MODE_NONE, the
    // first one sent always counts as a change and fills in the proper text.
    NameRule *rule =
        CtlInstanceCreate<NameRule>(hdr, hdr->frameId, param->creatorType, param->rulesCheck, 0u, MODE_NONE);
    FrameCreate(hdr->frameId, STYLE_CHILD, UI_NAME_RULE_CHILD_ICON, CtlImageListProc, 0, u"Icon");
    FrameCreate(hdr->frameId, STYLE_ROW_TEXT, UI_NAME_RULE_CHILD_TEXT, CtlTextProc, 0, u"Text");
    RuleUpdate(rule);
}

void RuleSize(FrameId id, const FrameMsgSize *size) {
    FrameRect m{0, 0, size->width, size->height};
    P icon{P::INPUT_WIDTH | P::INPUT_HEIGHT, ROW_ICON_SIDE, ROW_ICON_SIDE, 0, 0, 0, 0};
    // The icon takes its width out of the rectangle first, so the text fills only what is left to
    // its right. Swapping the two calls would let the text claim the whole row.
    FrameMarginsPlace(Child(id, UI_NAME_RULE_CHILD_ICON), P::LEFT | P::CENTER | P::CONSUME_H, &m, &icon);
    FrameMarginsPlace(Child(id, UI_NAME_RULE_CHILD_TEXT), P::LEFT | P::FILL_H | P::FILL_V, &m, nullptr);
}

void RuleMeasure(FrameId id, const FrameMsgMeasure *m) {
    // The text is measured in the width left beside the icon, so that wrapping matches RuleSize: a
    // row 250 wide measures its text at 230. The clamp stops a maximum below the icon's width from
    // going negative.
    const FrameSize text =
        FrameGetPreferredSize(Child(id, UI_NAME_RULE_CHILD_TEXT), std::max(m->maxWidth - ROW_ICON_SIDE, 0.0f),
                              m->maxHeight);
    m->size[0] = ROW_ICON_SIDE + text.w;
    // A one-line text may be lower than the icon, so the row never gets lower than the icon's 20.
    m->size[1] = std::max(ROW_ICON_SIDE, text.h);
}

// ------------------------------------------------------------ creator

// Answers with the creator's record, which lives in its own class slot.
constexpr uint32_t MSG_GET_RECORD = 0x1000 + UI_NAME_CREATOR_MSG_IS_VALID;

// Returns the mode stored with the selected item, not its index: where a territory offers modes 0
// and 2, index 1 yields mode 2. Without a selection it falls back to the English mode.
uint32_t CurrentMode(const NameCreator *creator) {
    const FrameId list = Child(creator->frameId, CHILD_MODE_LIST);
    const int32_t selection = CtlDropListGetSelection(list);
    if (selection < 0)
        return NAME_MODE_ENGLISH;
    const uint32_t mode = CtlDropListGetItemData(list, uint32_t(selection));
    ASSERTMSG(mode < NAME_MODES, "nameMode < NAME_MODES");
    return mode;
}

// Makes the shown rows match the chosen mode. All rows are hidden first, then the ones the mode
// needs are shown again or created on first need. Their results are not touched here, so Validate
// has to follow.
void BuildRuleRows(const NameCreator *creator) {
    const FrameId id = creator->frameId;
    for (int32_t code = CHILD_RULES_CHECK_FIRST; code < CHILD_RULES_CHECK_TERM; ++code)
        if (const FrameId row = Child(id, code))
            FrameShow(row, 0);
    const uint32_t mode = CurrentMode(creator);
    uint32_t flags = UiNameCreatorGetRuleFlags(creator->m_creatorType, mode);
    for (const RuleGroup &group : s_nameRuleChecks) {
        if (!(flags & group.flags))
            continue;
        const int32_t code = int32_t(group.rulesCheck) + CHILD_RULES_CHECK_FIRST;
        FrameId row = Child(id, code);
        if (row) {
            FrameShow(row, 1);
            // Moves each reused row behind the others in turn, so the child order ends up as the
            // table order. Without it a row created for a later mode would stay behind older ones:
            // going from mode 0 to mode 2 creates row 4, which must still come before row 2.
            FrameSetChildOrder(row, FRAME_ORDER_BEFORE, 0);
        } else {
            // RuleCreate copies both fields into its own record, so the parameter may live on the
            // stack.
            const UiNameRuleCreate param{group.rulesCheck, creator->m_creatorType};
            row = FrameCreate(id, STYLE_CHILD, code, UiNameRuleProc, reinterpret_cast<uintptr_t>(&param), u"Rule");
        }
        // The mode travels by value in the message pointer. Reused rows need it too, because their
        // texts and limits still belong to the mode they were last shown in.
        FrameSendMsg(row, UI_NAME_RULE_MSG_SET_MODE, reinterpret_cast<const void *>(uintptr_t(mode)), nullptr);
        flags &= ~group.flags;
    }
    // The number of rows may have changed, which affects both the placement of the children and
    // the size the creator asks of its parent.
    FrameInvalidateLayout(id);
    FrameInvalidateSize(id);
}

// Help exists for modes 1 to 4 of character and guild names; mode 0 and guild tags hide the line.
// Mode 2 shows text 1176. Layout is invalidated here only when the line appears or disappears; a
// mere change of text relies on BuildRuleRows, which runs just before and invalidates anyway.
void UpdateModeHelp(const NameCreator *creator) {
    const FrameId help = Child(creator->frameId, CHILD_MODE_HELP);
    const uint32_t mode = CurrentMode(creator);
    const bool show = creator->m_creatorType != NAME_CREATOR_GUILD_TAG && mode != 0;
    if (show)
        CtlTextSetCodedText(help, TextEncodeId(TEXT_HELP_BASE + mode));
    if (bool(FrameIsShown(help)) != show) {
        FrameShow(help, show);
        FrameInvalidateLayout(creator->frameId);
        FrameInvalidateSize(creator->frameId);
    }
}

// Checks the current text in the current mode and refreshes marks, summary, rows and the stored
// verdict. It does not tell the parent; CreatorNotify does that for changes the player made.
uint32_t Validate(NameCreator *creator) {
    const FrameId id = creator->frameId;
    const FrameId edit = Child(id, CHILD_EDIT);
    char16_t text[NAME_UNITS] = {};
    CtlEditGetText(edit, text, NAME_UNITS);
    const uint32_t mode = CurrentMode(creator);
    char16_t marked[NAME_UNITS] = {};
    uint32_t failed = 0, vacant = 0;
    switch (creator->m_creatorType) {
    case NAME_CREATOR_GUILD: GmNameValidateGuild(marked, text, NAME_UNITS, mode, &failed, &vacant); break;
    case NAME_CREATOR_GUILD_TAG: GmNameValidateTag(marked, text, NAME_UNITS, mode, &failed, &vacant); break;
    default: GmNameValidate(marked, text, NAME_UNITS, mode, &failed, &vacant); break;
    }

    // Every unit of the edit box, also those past what was read, is marked
    // when the marked copy refuses it or has ended before it.
    uint32_t markedUnits = 0;
    // The marked copy ends at its terminator, which gives the number of units the library actually
    // covered.
    while (markedUnits < NAME_UNITS && marked[markedUnits])
        ++markedUnits;
    const uint32_t units = CtlEditGetTextLength(edit);
    std::vector<uint32_t> marks(units);
    // A '#' in the marked copy stands for a refused unit. With 40 units typed and 32 covered,
    // units 32 to 39 are marked without reading past the copy.
    for (uint32_t i = 0; i < units; ++i)
        marks[i] = i >= markedUnits || marked[i] == u'#';
    CtlEditSetMarks(edit, units, marks.data());

    const FrameId summary = Child(id, CHILD_SUMMARY);
    // The summary looks at length alone, and too long wins. Otherwise it gives the units still
    // free: "John" in a mode of 19 shows 15 even though the name is refused, and the reason
    // appears in the rows.
    if (failed & NAME_FAIL_TOO_LONG)
        CtlTextMlSetCodedText(summary, TextEncodeId(TEXT_TOO_LONG));
    else if (vacant)
        CtlTextMlSetCodedText(summary, TextEncode(TEXT_VACANT, TEXT_PARAM_NUM1, vacant, TEXT_PARAM_NONE));
    else
        CtlTextMlSetCodedText(summary, TextEncodeId(TEXT_VALID));

    const uint32_t flags = UiNameCreatorGetRuleFlags(creator->m_creatorType, mode);
    for (const RuleGroup &group : s_nameRuleChecks) {
        if (!(flags & group.flags))
            continue;
        if (const FrameId row = Child(id, int32_t(group.rulesCheck) + CHILD_RULES_CHECK_FIRST))
            FrameSendMsg(row, UI_NAME_RULE_MSG_SET_PASSED,
                         reinterpret_cast<const void *>(uintptr_t(!(failed & group.flags))), nullptr);
    }
    // Any failure bit refuses the name, whether or not a row reports it.
    creator->nameIsValid = failed == 0;
    return creator->nameIsValid;
}

void CreatorCreate(const FrameMsgHdr *hdr, uintptr_t param) {
    ASSERTMSG(param < NAME_CREATOR_TYPES, "creatorType < NAME_CREATOR_TYPES");
    const FrameId id = hdr->frameId;
    const auto type = uint32_t(param);
    NameCreator *creator = CtlInstanceCreate<NameCreator>(hdr, id, type, 0u);

    // All fixed children are created before the rows, because the calls at the end of this
    // function look them up by child code.
    const FrameId list = FrameCreate(id, STYLE_CHILD, CHILD_MODE_LIST, UiCtlDropListProc, 0, u"ModeList");
    FrameCreate(id, type == NAME_CREATOR_GUILD_TAG ? STYLE_EDIT_TAG : STYLE_EDIT, CHILD_EDIT, UiCtlEditProc, 0,
                u"Name");
    FrameCreate(id, STYLE_CHILD, CHILD_MODE_HELP, CtlTextProc, 0, u"ModeHelp");
    const FrameId label = FrameCreate(id, STYLE_CHILD, CHILD_MODE_LABEL, CtlTextProc,
                                      reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_MODE_LABEL)), u"ModeLabel");
    FrameCreate(id, STYLE_CHILD, CHILD_SUMMARY, CtlTextMlProc, 0, u"Summary");

    uint32_t territory = GcApiGetAccountTerritory();
    // Keeps the index inside the mode tables: territory 9 gets the modes of territory 0.
    if (territory >= TERRITORIES)
        territory = 0;
    uint32_t count = 0;
    const uint32_t *modes = type == NAME_CREATOR_GUILD_TAG ? GmNameGetTagModes(territory, &count)
                                                           : GmNameGetModes(territory, &count);
    // The mode is stored as item data, since the list position differs from the mode wherever a
    // territory skips some.
    for (uint32_t i = 0; i < count; ++i)
        CtlDropListAddItem(list, TextEncodeId(TEXT_MODE_FIRST + modes[i]), modes[i]);
    // The null argument is item index 0. The selection has to be made before the rows are built,
    // because CurrentMode reads it.
    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, nullptr, nullptr);
    // A single mode leaves nothing to choose. List and label are hidden together, which lets the
    // layout code test the label for both; the hidden list still supplies the mode.
    if (count == 1) {
        FrameShow(list, 0);
        FrameShow(label, 0);
    }

    // Rows first, validation last: the rows must exist to receive their results. This first
    // validation does not notify the parent.
    BuildRuleRows(creator);
    UpdateModeHelp(creator);
    Validate(creator);
}

// Reacts to a chosen mode or changed text and ignores other notifications. A new mode rebuilds the
// rows before validating, so that the results reach the rows of that mode.
void CreatorNotify(NameCreator *creator, const FrameMsgNotify *n) {
    if (n->childCode == CHILD_MODE_LIST && n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED) {
        BuildRuleRows(creator);
        UpdateModeHelp(creator);
    } else if (!(n->childCode == CHILD_EDIT && n->notifyCode == CTL_EDIT_NOTIFY_TEXT)) {
        return;
    }
    // The id is copied out of the record because the record is freed with the frame; after
    // Validate the frame is checked by this copy before the parent is told.
    const FrameId id = creator->frameId;
    Validate(creator);
    if (FrameIsValid(id))
        FrameNotifyParent(id, UI_NAME_CREATOR_NOTIFY, 0, 0);
}

// Shown rule rows in child order.
std::vector<FrameId> ShownRows(FrameId id) {
    std::vector<FrameId> rows;
    for (FrameId c = FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = CtlGetSibling(c, FRAME_RELATION_NEXT_CHILD)) {
        const int32_t code = FrameGetChildCode(c);
        if (code >= CHILD_RULES_CHECK_FIRST && code < CHILD_RULES_CHECK_TERM && FrameIsShown(c))
            rows.push_back(c);
    }
    return rows;
}

// Stacks the shown children from the top, each taking its height off the remaining rectangle. The
// gaps (a quarter line after the list, half after the edit box, a full line before the help, half
// before each row) must stay equal to those in CreatorMeasure, or the asked height will not fit
// the content.
void CreatorSize(FrameId id, const FrameMsgSize *size) {
    const float f = FrameGetFontHeight(id);
    FrameRect m{0, 0, size->width, size->height};
    constexpr uint32_t TOP = P::TOP | P::FILL_H | P::CONSUME_V;
    const FrameId label = Child(id, CHILD_MODE_LABEL);
    if (FrameIsShown(label)) {
        FrameMarginsPlace(label, TOP, &m, nullptr);
        FrameMarginsPlace(Child(id, CHILD_MODE_LIST), TOP, &m, nullptr);
        FrameMarginsShrink(f / 4, P::TOP, &m);
    }
    FrameMarginsPlace(Child(id, CHILD_EDIT), TOP, &m, nullptr);
    FrameMarginsShrink(f / 2, P::TOP, &m);
    FrameMarginsPlace(Child(id, CHILD_SUMMARY), TOP, &m, nullptr);
    const FrameId help = Child(id, CHILD_MODE_HELP);
    if (FrameIsShown(help)) {
        FrameMarginsShrink(f, P::TOP, &m);
        FrameMarginsPlace(help, TOP, &m, nullptr);
    }
    for (const FrameId row : ShownRows(id)) {
        FrameMarginsShrink(f / 2, P::TOP, &m);
        FrameMarginsPlace(row, TOP, &m, nullptr);
    }
}

// Settles the width first and then adds up heights at that width, because wrapped text grows
// taller as it gets narrower. Edit box, summary and help do not widen the control.
void CreatorMeasure(FrameId id, const FrameMsgMeasure *m) {
    const float f = FrameGetFontHeight(id);
    const FrameId label = Child(id, CHILD_MODE_LABEL);
    const FrameId help = Child(id, CHILD_MODE_HELP);
    const std::vector<FrameId> rows = ShownRows(id);
    const bool withLabel = FrameIsShown(label);
    // As wide as the edit box wants, or the widest row or mode line.
    float width = EDIT_PREFERRED_WIDTH;
    std::vector<FrameId> sized = rows;
    if (withLabel) {
        sized.push_back(label);
        sized.push_back(Child(id, CHILD_MODE_LIST));
    }
    for (const FrameId c : sized)
        width = std::max(width, FrameGetPreferredSize(c, m->maxWidth, m->maxHeight).w);
    // A maximum of 0 sets no limit. A maximum of 200 cuts the preferred 250 down to 200.
    if (m->maxWidth > 0)
        width = std::min(width, m->maxWidth);
    auto height = [&](FrameId c) { return FrameGetPreferredSize(c, width, m->maxHeight).h; };
    float h = 0;
    if (withLabel)
        h += height(label) + height(Child(id, CHILD_MODE_LIST)) + f / 4;
    h += height(Child(id, CHILD_EDIT)) + f / 2 + height(Child(id, CHILD_SUMMARY));
    if (FrameIsShown(help))
        h += f + height(help);
    for (const FrameId row : rows)
        h += f / 2 + height(row);
    m->size[0] = width;
    m->size[1] = h;
}

}  // namespace

// Guild names follow the same rule flags as character names and differ in their length limits;
// tags have flags of their own.
uint32_t UiNameCreatorGetRuleFlags(uint32_t creatorType, uint32_t mode) {
    ASSERTMSG(creatorType < NAME_CREATOR_TYPES, "creatorType < NAME_CREATOR_TYPES");
    return creatorType == NAME_CREATOR_GUILD_TAG ? GmNameGetTagRuleFlags(mode) : GmNameGetRuleFlags(mode);
}

// The texts come in pairs, the failing id followed by the passing one. Check 2 in mode 2 gives
// 1197 or 1198 for a character name, and 1203 or 1204 for a guild tag in any mode.
uint32_t UiNameRuleGetTextId(uint32_t creatorType, uint32_t rulesCheck, uint32_t mode, uint32_t passed) {
    ASSERTMSG(rulesCheck < RULE_CHECKS, "rulesCheck < RULE_CHECKS");
    ASSERTMSG(mode <= NAME_MODES, "nameMode <= NAME_MODES");
    if (mode >= NAME_MODES)
        return TEXT_NO_MODE;
    uint32_t failing = 0;
    switch (rulesCheck) {
    case 0: failing = TEXT_MAX_CHARS; break;
    case 1: failing = TEXT_MIN_CHARS; break;
    case 2: failing = creatorType == NAME_CREATOR_GUILD_TAG ? TEXT_CHARSET_TAG : s_charsetText[mode]; break;
    case 3: failing = s_nativeText[mode]; break;
    case 4: failing = TEXT_ENGLISH; break;
    default: failing = TEXT_NO_SPACES; break;
    }
    // A zero in the table means that the mode has no text for this check, so the placeholder is
    // used rather than an id built from zero.
    if (!failing)
        return TEXT_NO_MODE;
    return failing + (passed ? 1 : 0);
}

// Fetches the record by message, since it belongs to the creator's class slot and this function is
// called from outside the procedure. The frame must be a name creator: the assertion stops if
// nothing filled in the record.
uint32_t UiNameCreatorValidate(FrameId frameId) {
    NameCreator *creator = nullptr;
    FrameSendMsg(frameId, MSG_GET_RECORD, nullptr, &creator);
    ASSERTMSG(creator, "creator");
    return Validate(creator);
}

int32_t UiNameRuleProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        // The list is loaded once for the class. Shutdown resets the handle, so a later class init
        // passes this assertion again.
        ASSERTMSG(!s_ruleIcons, "!s_imageList");
        char16_t art[3];
        BuildArchiveFilePath(UI_NAME_RULE_ART_FILE, art);
        s_ruleIcons = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, {32, 32}, {64, 64}, art, 4);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_ruleIcons)
            FrameImageListClose(s_ruleIcons);
        s_ruleIcons = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        RuleCreate(hdr, reinterpret_cast<const UiNameRuleCreate *>(CreateParam(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        // The slot may hold no record, so it is tested before freeing. The message then goes on to
        // the default procedure.
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<NameRule>(hdr));
        break;
    case UI_NAME_RULE_MSG_SET_MODE: {
        NameRule *rule = CtlInstanceGet<NameRule>(hdr);
        const auto mode = uint32_t(CtlMsgArg(msg));
        ASSERTMSG(mode <= NAME_MODES, "nameMode <= NAME_MODES");
        if (mode != rule->m_nameMode) {
            rule->m_nameMode = mode;
            RuleUpdate(rule);
        }
        return 0;
    }
    case UI_NAME_RULE_MSG_SET_PASSED: {
        NameRule *rule = CtlInstanceGet<NameRule>(hdr);
        // Reduced to 0 or 1, so that any non-zero argument compares equal to a stored 1 and causes
        // no needless update.
        const uint32_t passed = CtlMsgArg(msg) != 0;
        if (passed != rule->passed) {
            rule->passed = passed;
            RuleUpdate(rule);
        }
        return 0;
    }
    case FRAME_MSG_SIZE:
        RuleSize(id, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_MEASURE: {
        // The default procedure runs first, so that the row's own size is written last and stands.
        // UiNameCreatorProc does the same.
        const int32_t result = FrameDefProc(hdr, msg, out);
        RuleMeasure(id, static_cast<const FrameMsgMeasure *>(msg));
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiNameCreatorProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        CreatorCreate(hdr, CreateParam(msg));
        return 0;
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<NameCreator>(hdr));
        break;
    case FRAME_MSG_ENABLE: {
        const int32_t enable = FrameMsgValue(msg);
        // Passes the state on to every child, hidden ones included, so that a row or list shown
        // later has the right state. The next sibling is read before the call, which keeps the
        // walk independent of what enabling does to the current child.
        for (FrameId c = FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0); c;) {
            const FrameId next = CtlGetSibling(c, FRAME_RELATION_NEXT_CHILD);
            FrameEnable(c, enable);
            c = next;
        }
        return 0;
    }
    case FRAME_MSG_FOCUS:
        // Focus given to the creator is handed to the edit box, so a parent can focus the control
        // as a whole. Other values take the default path.
        if (FrameMsgValue(msg) == 1) {
            FrameSetFocus(Child(id, CHILD_EDIT));
            return 0;
        }
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        CreatorNotify(CtlInstanceGet<NameCreator>(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        CreatorSize(id, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        CreatorMeasure(id, static_cast<const FrameMsgMeasure *>(msg));
        return result;
    }
    case UI_NAME_CREATOR_MSG_GET_TEXT: {
        const auto *get = static_cast<const UiNameCreatorText *>(msg);
        // maxUnits counts the terminator, so it must be at least 1; a buffer of 6 receives five
        // characters of the name.
        ASSERTMSG(get && get->buffer && get->maxUnits, "msg.buffer");
        CtlEditGetText(Child(id, CHILD_EDIT), get->buffer, get->maxUnits);
        return 0;
    }
    case UI_NAME_CREATOR_MSG_GET_TEXT_LENGTH:
        *static_cast<uint32_t *>(out) = CtlEditGetTextLength(Child(id, CHILD_EDIT));
        return 0;
    // Reports the stored verdict without validating again; UiNameCreatorValidate is the call that
    // checks afresh.
    case UI_NAME_CREATOR_MSG_IS_VALID:
        *static_cast<uint32_t *>(out) = CtlInstanceGet<NameCreator>(hdr)->nameIsValid;
        return 0;
    case MSG_GET_RECORD:
        *static_cast<NameCreator **>(out) = CtlInstanceGet<NameCreator>(hdr);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
