/*
 * Fills a panel of text labels from one entry of the login client's character list. Creation makes
 * the labels and then goes through the same routine as a later change of character: look the name
 * up, read its summary, set the texts, show or hide each label and ask for a new layout and size.
 * One stacking routine serves both layout and measuring, so the two agree on which labels count.
 * The values taken from the summary are kept in the panel and answered to other frames by message.
 */
#include "ui/char/uicharinfo.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/chardata.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "ui/char/charsummary.h"

namespace {

constexpr uint32_t STYLE_LABEL = 0x300;
constexpr int32_t TEXT_STYLE_NAME = 8;
constexpr float MARGIN_TOP = 15;
constexpr float MIN_WIDTH = 256;
constexpr float MIN_HEIGHT = 140;

constexpr uint32_t TEXT_NONE = 3;
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t TEXT_SUFFIX_FEMALE = 10;
constexpr uint32_t TEXT_SUFFIX_MALE = 11;
constexpr uint32_t TEXT_LOCATION = 455;
constexpr uint32_t TEXT_ROLEPLAY = 456;
constexpr uint32_t TEXT_PVP = 457;
constexpr uint32_t TEXT_LEVEL = 458;
constexpr uint32_t TEXT_INVALID = 460;
constexpr uint32_t TEXT_GUILD_HALL = 511;
constexpr uint32_t TEXT_TWO_PROFESSIONS = 767;
constexpr uint32_t APPEARANCE_SLOT_SEX = 6;

// Top to bottom order of the stack. Creation and the emptying of the panel walk this list too, so
// a label left out here would be neither created nor cleared.
constexpr int32_t s_order[] = {UI_CHAR_INFO_CHILD_NAME,     UI_CHAR_INFO_CHILD_PROFESSIONS, UI_CHAR_INFO_CHILD_KIND,
                               UI_CHAR_INFO_CHILD_CAMPAIGN, UI_CHAR_INFO_CHILD_LEVEL,       UI_CHAR_INFO_CHILD_LOCATION,
                               UI_CHAR_INFO_CHILD_INVALID};

// The summary-dependent labels, shown only for a valid summary.
constexpr int32_t s_summaryLabels[] = {UI_CHAR_INFO_CHILD_CAMPAIGN, UI_CHAR_INFO_CHILD_LEVEL,
                                       UI_CHAR_INFO_CHILD_LOCATION, UI_CHAR_INFO_CHILD_PROFESSIONS,
                                       UI_CHAR_INFO_CHILD_KIND};

FrameId Label(const CUiCharInfo *info, int32_t code) {
    return FrameGetChild(info->m_frameId, code);
}

// Appends the suffix id for the character's sex to the coded text. The name label does not go
// through here and carries no suffix.
void SetText(const CUiCharInfo *info, int32_t code, const char16_t *coded, uint32_t suffix) {
    CtlTextSetCodedText(Label(info, code), TextConcatId(coded, suffix));
}

// Hiding matters as much as emptying: the stack skips hidden labels, so a cleared one leaves no
// gap.
void Clear(const CUiCharInfo *info, int32_t code) {
    const FrameId label = Label(info, code);
    CtlTextSetText(label, u"");
    FrameShow(label, 0);
}

// These are the values that the queries answer while no valid summary is shown: chapter -1, both
// professions 11 and no flags.
void ResetState(CUiCharInfo *info) {
    info->chapter = -1;
    info->profPrimary = UI_CHAR_INFO_PROF_UNKNOWN;
    info->profSecondary = UI_CHAR_INFO_PROF_UNKNOWN;
    info->flags = 0;
}

// The place a valid summary remembers, coded; null when it remembers none.
const char16_t *PlaceName(const CharSummary &summary) {
    // A guild hall wins over the map: a summary with both a hall and map 28 gives the hall text.
    if (CharSummaryHasGuildHall(summary))
        return TextEncodeId(TEXT_GUILD_HALL);
    if (!summary.map)
        return nullptr;
    // The id comes from the stored summary and is about to select an entry of the mission data, so
    // it must be below the mission count.
    if (summary.map >= MISSIONS) {
        LogMsgA(2, "Character info: summary names map %u, which does not exist", summary.map);
        return nullptr;
    }
    return TextEncodeId(ConstMissionGetClientData(summary.map).nameId);
}

const char16_t *Professions(uint32_t primary, uint32_t secondary) {
    // Values from 11 up count as no profession, which also keeps them out of the name lookup. So 3
    // with 5 gives the text for two professions, 3 with 0 the single name, and 0 with 0 the text
    // for none.
    primary = primary >= UI_CHAR_INFO_PROF_UNKNOWN ? 0 : primary;
    secondary = secondary >= UI_CHAR_INFO_PROF_UNKNOWN ? 0 : secondary;
    if (secondary) {
        return TextEncode(TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED1, TextEncodeId(ConstCharGetProfessionNameId(primary)),
                          TEXT_PARAM_CODED1 + 1, TextEncodeId(ConstCharGetProfessionNameId(secondary)),
                          TEXT_PARAM_NONE);
    }
    if (primary)
        return TextEncodeId(ConstCharGetProfessionNameId(primary));
    return TextEncodeId(TEXT_NONE);
}

// Stacks the shown labels from the top; returns the width and height used.
FrameSize Stack(const CUiCharInfo *info, float width, bool place, float clientHeight) {
    // Labels are half a line of the panel's own font apart.
    const float gap = FrameGetFontHeight(info->m_frameId) / 2;
    float y = MARGIN_TOP, widest = 0;
    bool first = true;
    for (int32_t code : s_order) {
        const FrameId label = Label(info, code);
        // A hidden label takes neither height nor gap, so the ones below move up.
        if (!label || !FrameIsShown(label))
            continue;
        if (!first)
            y += gap;
        first = false;
        const FrameSize size = FrameGetPreferredSize(label, width, 0);
        // The vertical axis runs upward while y counts down from the top. In a panel 300 high, the
        // first label, 20 high, gets its lower edge at 300 - 15 - 20 = 265 and its upper edge at
        // 285.
        if (place)
            FrameSetRect(label, {0, clientHeight - y - size.h}, {width, size.h});
        y += size.h;
        widest = std::max(widest, size.w);
    }
    // The height includes the top margin, so it is 15 even when no label is shown.
    return {widest, y};
}

}  // namespace

bool CharInfoSetCharacter(CUiCharInfo *info, const char16_t *name) {
    StrCopy(info->m_characterName, name ? name : u"", GC_NAME_CHARS);
    // Starts zeroed, so a lookup that writes nothing leaves an empty name, which fails the
    // comparison below.
    GcCharacter character{};
    GcApiGetCharacterByName(info->m_characterName, &character);
    // The comparison needs a terminated string, whatever the record holds.
    character.name[GC_NAME_CHARS - 1] = 0;
    // A deleted character stays listed with its pending-delete word set.
    if (!info->m_characterName[0] || StrCmp(info->m_characterName, character.name) || character.state) {
        // The list changed under the caller (deleted or renamed meanwhile);
        // no name at all is simply no selection.
        if (info->m_characterName[0])
            LogMsgA(2, "Character info: the account no longer lists the character; nothing shown");
        info->m_characterName[0] = 0;
        ResetState(info);
        // Covers the name and the invalid note as well, so nothing of the previous character stays
        // visible.
        for (int32_t code : s_order)
            Clear(info, code);
        FrameInvalidateLayout(info->m_frameId);
        FrameInvalidateSize(info->m_frameId);
        return false;
    }

    CharSummary summary;
    uint32_t needsConversion = 0;
    // Caps the stored length at the summary maximum, so that the reader is not told of more bytes
    // than that.
    const uint32_t bytes = std::min(character.summaryBytes, GC_SUMMARY_MAX);
    // A summary that reads well but is of an older form counts as invalid too; it is not converted
    // here.
    const bool valid = CharSummaryRead(&summary, bytes, character.summary, &needsConversion) && !needsConversion;
    // Worked out before the branch on validity because the invalid note takes the suffix as well.
    // A summary awaiting conversion can still supply the sex.
    const uint32_t suffix =
        CharCliAppearanceSlotDecode(APPEARANCE_SLOT_SEX, summary.appearance) ? TEXT_SUFFIX_FEMALE : TEXT_SUFFIX_MALE;

    const FrameId nameLabel = Label(info, UI_CHAR_INFO_CHILD_NAME);
    // The cleaning changes its buffer, so it works on a copy; the stored name stays as it was
    // looked up.
    char16_t literal[GC_NAME_CHARS];
    StrCopy(literal, info->m_characterName, GC_NAME_CHARS);
    TextCleanLiteral(literal);  // server text
    CtlTextSetCodedText(nameLabel, TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, literal, TEXT_PARAM_NONE));
    FrameShow(nameLabel, 1);
    // Shows or hides the whole group first. The branches below then hide single labels again, so
    // this must come before them.
    for (int32_t code : s_summaryLabels)
        FrameShow(Label(info, code), valid);
    FrameShow(Label(info, UI_CHAR_INFO_CHILD_INVALID), !valid);

    if (!valid) {
        ResetState(info);
        SetText(info, UI_CHAR_INFO_CHILD_INVALID, TextEncodeId(TEXT_INVALID), suffix);
    } else {
        info->chapter = int32_t(summary.chapter);
        info->profPrimary = CharSummaryGetProfession(summary);
        info->profSecondary = summary.profSecondary;
        info->flags = UI_CHAR_INFO_FLAG_SUMMARY_VALID | (summary.isPvp ? UI_CHAR_INFO_FLAG_PVP : 0) |
                      (summary.showParts ? UI_CHAR_INFO_FLAG_SHOW_PARTS : 0);

        if (const char16_t *place = PlaceName(summary))
            SetText(info, UI_CHAR_INFO_CHILD_LOCATION, TextEncode(TEXT_LOCATION, TEXT_PARAM_CODED1, place, TEXT_PARAM_NONE),
                    suffix);
        else
            Clear(info, UI_CHAR_INFO_CHILD_LOCATION);  // never the previous character's place

        // The campaign label is just hidden here and may keep an old text; the roleplaying branch
        // sets or clears it before it counts again.
        if (summary.isPvp) {
            SetText(info, UI_CHAR_INFO_CHILD_KIND, TextEncodeId(TEXT_PVP), suffix);
            FrameShow(Label(info, UI_CHAR_INFO_CHILD_CAMPAIGN), 0);
        } else {
            SetText(info, UI_CHAR_INFO_CHILD_KIND, TextEncodeId(TEXT_ROLEPLAY), suffix);
            // Chapter 0 and numbers from the chapter count up have no campaign label, so they must
            // not reach the lookup.
            if (info->chapter > 0 && info->chapter < int32_t(CHAPTERS))
                SetText(info, UI_CHAR_INFO_CHILD_CAMPAIGN, TextEncodeId(ConstChapterGetLabelId(uint32_t(info->chapter))),
                        suffix);
            else
                Clear(info, UI_CHAR_INFO_CHILD_CAMPAIGN);  // never the previous character's campaign
        }
        SetText(info, UI_CHAR_INFO_CHILD_LEVEL, TextEncode(TEXT_LEVEL, TEXT_PARAM_NUM1, summary.level, TEXT_PARAM_NONE),
                suffix);
        SetText(info, UI_CHAR_INFO_CHILD_PROFESSIONS, Professions(info->profPrimary, info->profSecondary), suffix);
    }
    // Both are needed: a change in the shown labels moves the others and can alter the height the
    // panel asks for.
    FrameInvalidateLayout(info->m_frameId);
    FrameInvalidateSize(info->m_frameId);
    return true;
}

void CUiCharInfo::OnCreate(const void *msg) {
    // The labels must exist before the character is set at the end, since that looks them up by
    // child code.
    for (int32_t code : s_order) {
        const uint32_t style = code == UI_CHAR_INFO_CHILD_INVALID ? 0 : STYLE_LABEL;
        const FrameId label = FrameCreate(ThisFrame(), style, code, CtlTextProc, 0, nullptr);
        if (code == UI_CHAR_INFO_CHILD_NAME)
            FrameSetTextStyle(label, TEXT_STYLE_NAME);
    }
    FrameSetForm(ThisFrame(), u"UiCharInfo");
    // The message starts with the create parameter, which holds the name pointer as an integer.
    const auto *name = reinterpret_cast<const char16_t *>(*static_cast<const uintptr_t *>(msg));
    CharInfoSetCharacter(this, name);
}

void CUiCharInfo::OnLayout(const FrameMsgSize *msg) {
    const auto *size = static_cast<const FrameMsgSize *>(msg);
    // Without an area there is nothing to place.
    if (size->width <= 0 || size->height <= 0)
        return;
    Stack(this, size->width, true, size->height);
}

int32_t CUiCharInfo::OnClassMsg(const FrameMsgHdr &hdr, const void *msg, void *out) {
    // Writes the answer and returns 1, which tells the window procedure that the message is done.
    auto answer = [out](int32_t value) {
        ASSERTMSG(out, "out");
        *static_cast<int32_t *>(out) = value;
        return 1;
    };
    switch (hdr.msgId) {
    case UI_CHAR_INFO_MSG_GET_CHAPTER:
        ASSERTMSG(out, "chapter");
        return answer(chapter);
    case UI_CHAR_INFO_MSG_GET_PVP:
        // The flag is bit 0, so the masked value is already 0 or 1. The validity flag is 0x2 and
        // has to be turned into 1.
        return answer(int32_t(flags & UI_CHAR_INFO_FLAG_PVP));
    case UI_CHAR_INFO_MSG_GET_PROF_PRIMARY:
        return answer(int32_t(profPrimary));
    case UI_CHAR_INFO_MSG_GET_PROF_SECONDARY:
        return answer(int32_t(profSecondary));
    case UI_CHAR_INFO_MSG_GET_SUMMARY_VALID:
        return answer((flags & UI_CHAR_INFO_FLAG_SUMMARY_VALID) ? 1 : 0);
    case UI_CHAR_INFO_MSG_SET_CHARACTER: {
        const bool shown = CharInfoSetCharacter(this, static_cast<const char16_t *>(msg));
        // Unlike the queries, this message may come without an answer buffer.
        if (out)
            *static_cast<int32_t *>(out) = shown ? 1 : 0;
        return 1;
    }
    default:
        return 0;
    }
}

void CUiCharInfo::OnMeasure(const FrameMsgMeasure *m) {
    // Stacks without placing; a missing width limit is passed on as 0.
    const FrameSize used = Stack(this, m->maxWidth > 0 ? m->maxWidth : 0, false, 0);
    // A widest label of 300 asks for 315. The stacked height already has its margin, so it is only
    // raised to the minimum.
    m->size[0] = std::max(MIN_WIDTH, MARGIN_TOP + used.w);
    m->size[1] = std::max(MIN_HEIGHT, used.h);
}

int32_t UiCharInfoProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The panel's own messages need the instance, so they are tried only once one is attached. A
    // result of 0 lets the message go on to the general handling.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param)
        if (const int32_t result = UiCtlInstancePtr<CUiCharInfo>(hdr)->OnClassMsg(*hdr, msg, out))
            return result;
    return UiCtlInstanceProc<CUiCharInfo>(hdr, msg, out);
}
