/*
 * Builds the account page: a name line, a text and a section whose list holds one statistic row.
 * Three frame procedures nest to do this, as the page creates the section and the section adds the
 * row to its frame list. The page follows the account name and the unlock messages, while the row
 * follows the record's values on its own; both also read the current record once when created. No
 * account data is kept in the objects, since each update writes straight into the child controls.
 */
#include <algorithm>
#include <cstdint>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlstat.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/gmcli.h"
#include "ui/uitip.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t TEXT_STYLES = 0x300;
constexpr uint32_t SECTION_STYLES = 0x300;
constexpr uint32_t SECTION_KIND = 1;
constexpr uint32_t HEADING_STYLES = 0x4300;
constexpr uint32_t LIST_STYLES = 0x4300;
constexpr int32_t HEADING_TEXT_STYLE = 8;
constexpr uint32_t TEXT_HEADING = 68600;
constexpr uint32_t TEXT_STAT_LABEL = 68598;
constexpr uint32_t TEXT_STAT_TIP = 68599;
constexpr uint32_t STAT_STYLES = 0x300;
constexpr uint32_t STAT_TIP_STYLES = 0x1000;
constexpr uint32_t STAT_VALUE = 5;  // the sixth value of the record
constexpr uint32_t ANCHOR_FRAME = 12;
constexpr uint32_t ANCHOR_TIP = 3;
constexpr float SECTION_WIDTH = 120;
constexpr uint32_t UI_MSG_HERO_ADDED = 0x10000039;
constexpr uint32_t UI_MSG_UNLOCK_BIT = 0x100000c0;
constexpr uint32_t UI_MSG_UNLOCKS_CHANGED = 0x100000c5;
constexpr uint32_t ROW_KIND_NONE = 6;

// Adds no state of its own; it is the type that UiCtlInstanceCreate and UiCtlInstanceDestroy work
// with for the page's frame.
class CAttribAccountPage : public CUiEngineCtl {
public:
    explicit CAttribAccountPage(FrameId frameId) : CUiEngineCtl(frameId) {}
};

class CAttribAccountSection : public CUiEngineCtl {
public:
    explicit CAttribAccountSection(FrameId frameId) : CUiEngineCtl(frameId) {}
};

class CAttribAccountStat : public CUiEngineCtl {
public:
    explicit CAttribAccountStat(FrameId frameId) : CUiEngineCtl(frameId) {}
    // Holds ROW_KIND_NONE until the create handler stores the value that the section passed to
    // CtlFrameListAddItem.
    uint32_t kind = ROW_KIND_NONE;
};

// Sets the text from the same fixed id on every call. Its height may differ afterwards, so the
// page's layout is invalidated as well.
void ShowText(FrameId page) {
    const FrameId text = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_TEXT);
    CtlTextMlSetCodedText(text, TextEncodeId(ATTRIB_TEXT_ACCOUNT));
    FrameShow(text, 1);
    FrameInvalidateLayout(page);
}

// Shows the name, or hides the line when the record is null or its name is null or empty. Arrange
// skips a hidden line, so neither the line nor the gap below it takes up room.
void AttribAccountPageSetName(FrameId page, const CharCliAccountNameData *record) {
    const FrameId line = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_NAME);
    const char16_t *name = record ? record->name : nullptr;
    if (!name || !*name) {
        FrameShow(line, 0);
    } else {
        CtlTextMlSetCodedText(line, TextEncode(ATTRIB_TEXT_ACCOUNT_NAME, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE));
        FrameShow(line, 1);
    }
    // Needed after both branches, as hiding the line moves the text and the section just as
    // showing it does.
    FrameInvalidateLayout(page);
}

// Places (or measures) the page's children from the top.
FrameSize Arrange(FrameId page, float w, float h, bool place) {
    // m is the room still free and is handed on from child to child, so the order of the calls is
    // the order from the top down.
    FrameRect m{0, 0, w, h};
    FrameSize used{0, 0};
    const float font = FrameGetFontHeight(page);
    for (const int32_t code : {ATTRIB_ACCOUNT_CHILD_NAME, ATTRIB_ACCOUNT_CHILD_TEXT}) {
        const FrameId child = FrameGetChild(page, code);
        if (!child || !FrameIsShown(child))
            continue;
        // Both branches have to keep the same flags and gaps, or the page would ask for a
        // different height than it fills.
        if (place) {
            FrameMarginsPlace(child, P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
            FrameMarginsShrink(font, P::TOP, &m);
        } else {
            FrameMarginsMeasure(child, P::TOP | P::FILL_H | P::CONSUME_V, &m, &used, nullptr);
            FrameMarginsReserve(font, P::TOP, &m, &used);
        }
    }
    if (const FrameId section = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_SECTION)) {
        // The same minimum width of 120 goes to the placing and to the measuring call, so both
        // work with the same section width.
        P params{};
        params.inputMask = P::INPUT_MIN_WIDTH;
        params.width = SECTION_WIDTH;
        if (place) {
            FrameMarginsPlace(section, P::TOP | P::LEFT | P::CONSUME_H, &m, &params);
            FrameMarginsShrink(std::max(font + params.h, 0.0f), P::TOP, &m);
        } else {
            // Measured into a size of its own, so that the width can be merged by maximum and the
            // height added along with one font height. With a font height of 12, 42 already used
            // and a section 40 high, the total is 42 + 52 = 94.
            FrameSize s{0, 0};
            FrameMarginsMeasure(section, P::TOP | P::LEFT | P::CONSUME_H, &m, &s, &params);
            used.w = std::max(used.w, s.w);
            used.h += std::max(font + s.h, 0.0f);
        }
    }
    return used;
}

// A missing record counts as 0, so the row can be filled before any account data has arrived.
void StatUpdate(FrameId row, const CharCliAccountNameData *record) {
    const uint32_t value = record ? record->values[STAT_VALUE] : 0;
    UiCtlStatSetValue(FrameGetChild(row, 0), int32_t(value));
}

}  // namespace

int32_t AttribAccountPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CAttribAccountPage *page = UiCtlInstanceCreate<CAttribAccountPage>(hdr);
        FrameCreate(id, TEXT_STYLES, ATTRIB_ACCOUNT_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        // Starts hidden, since there is no name to show until a record is read below or arrives
        // with a message.
        FrameCreate(id, TEXT_STYLES | FRAME_STYLE_HIDDEN, ATTRIB_ACCOUNT_CHILD_NAME, CtlTextMlProc, 0, nullptr);
        FrameCreate(id, SECTION_STYLES, ATTRIB_ACCOUNT_CHILD_SECTION, AttribAccountSectionProc, SECTION_KIND,
                    nullptr);
        ShowText(id);
        if (const CharCliAccountNameData *record = CharCliAccountNameDataGet())
            AttribAccountPageSetName(id, record);
        // Each UI_MSG case handled below has its id in this list, so a new case needs an entry
        // here too.
        for (const uint32_t msgId : {UI_MSG_ACCT_NAME_CREATED, UI_MSG_ACCT_NAME_CHANGED, UI_MSG_HERO_ADDED,
                                     UI_MSG_UNLOCK_BIT, UI_MSG_UNLOCKS_CHANGED})
            FrameRegisterMsg(id, msgId);
        UiCtlInstanceCreated(page);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CAttribAccountPage>(hdr, msg, out);
    case UI_MSG_ACCT_NAME_CREATED:
    case UI_MSG_ACCT_NAME_CHANGED:
        // The record comes with the message, so the line follows the payload instead of fetching
        // the account data again.
        AttribAccountPageSetName(id, static_cast<const CharCliAccountNameData *>(msg));
        return 0;
    case UI_MSG_UNLOCK_BIT: {
        // The first word is the index of the unlock. Index 549 renews the text; 548 or a null
        // payload changes nothing.
        const auto *words = static_cast<const uint32_t *>(msg);
        if (words && words[0] == ATTRIB_ACCOUNT_UNLOCK_INDEX)
            ShowText(id);
        return 0;
    }
    case UI_MSG_HERO_ADDED:
    case UI_MSG_UNLOCKS_CHANGED:
        ShowText(id);
        return 0;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        Arrange(id, size->width, size->height, true);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_MEASURE: {
        // The default handler runs first because the size it leaves is the lower bound below; the
        // page exceeds it only where Arrange needs more.
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // A height limit of 0 or less is replaced by 10000, so the children are measured with
        // ample room.
        const FrameSize used = Arrange(id, m->maxWidth, m->maxHeight > 0 ? m->maxHeight : 10000, false);
        m->size[0] = std::max(m->size[0], used.w);
        m->size[1] = std::max(m->size[1], used.h);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t AttribAccountSectionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CAttribAccountSection *section = UiCtlInstanceCreate<CAttribAccountSection>(hdr);
        const FrameId heading = FrameCreate(id, HEADING_STYLES, ATTRIB_SECTION_CHILD_HEADING, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(heading, TextEncodeId(TEXT_HEADING));
        FrameSetTextStyle(heading, HEADING_TEXT_STYLE);
        const FrameId list = FrameCreate(id, LIST_STYLES, ATTRIB_SECTION_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        // The same constant serves as the item's code in the list and as the value for its create
        // message, which the row stores as its kind.
        CtlFrameListAddItem(list, 0, ATTRIB_ACCOUNT_STAT_KIND, AttribAccountStatProc, ATTRIB_ACCOUNT_STAT_KIND);
        UiCtlInstanceCreated(section);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CAttribAccountSection>(hdr, msg, out);
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        FrameRect m{0, 0, size->width, size->height};
        // Heading before list: both are taken from the top of the same rectangle, so swapping the
        // codes would swap them on screen. The measure handler walks them in the same order.
        for (const int32_t code : {ATTRIB_SECTION_CHILD_HEADING, ATTRIB_SECTION_CHILD_LIST})
            FrameMarginsPlace(FrameGetChild(id, code), P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        FrameRect r{0, 0, m->maxWidth, m->maxHeight > 0 ? m->maxHeight : 10000};
        FrameSize used{0, 0};
        for (const int32_t code : {ATTRIB_SECTION_CHILD_HEADING, ATTRIB_SECTION_CHILD_LIST})
            FrameMarginsMeasure(FrameGetChild(id, code), P::TOP | P::CENTER | P::CONSUME_V, &r, &used, nullptr);
        // Unlike the page, the section replaces the default handler's size with what its children
        // used.
        m->size[0] = used.w;
        m->size[1] = used.h;
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t AttribAccountStatProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CAttribAccountStat *row = UiCtlInstanceCreate<CAttribAccountStat>(hdr);
        // The create message points at a word that holds the item's value, here 2.
        row->kind = uint32_t(*static_cast<const uintptr_t *>(msg));
        const FrameId stat = FrameCreate(id, STAT_STYLES, 0, UiCtlStatProc, 0, nullptr);
        FrameSendMsg(stat, UI_CTL_STAT_MSG_SET_NAME, TextEncodeId(TEXT_STAT_LABEL), nullptr);
        const char16_t *tip = TextEncodeId(TEXT_STAT_TIP);
        // The tip is handed over with its size in bytes, not in characters.
        FrameSetTooltip(id, STAT_TIP_STYLES, UiTipProc, tip, StrBytes(tip));
        FrameSetTooltipPlacement(id, ANCHOR_FRAME, ANCHOR_TIP, {0, 0});
        // Picks up a record that came before this row was created; later ones arrive through the
        // two messages registered next.
        StatUpdate(id, CharCliAccountNameDataGet());
        FrameRegisterMsg(id, UI_MSG_ACCT_NAME_CREATED);
        // The name-changed message is left out because the row shows only values[5]; the page
        // follows the name by itself.
        FrameRegisterMsg(id, UI_MSG_ACCT_NAME_VALUES);
        UiCtlInstanceCreated(row);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CAttribAccountStat>(hdr, msg, out);
    case UI_MSG_ACCT_NAME_CREATED:
    case UI_MSG_ACCT_NAME_VALUES:
        StatUpdate(id, static_cast<const CharCliAccountNameData *>(msg));
        return 0;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsPlace(FrameGetChild(id, 0), P::FILL_H | P::FILL_V, &m, nullptr);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        FrameRect r{0, 0, m->maxWidth, m->maxHeight > 0 ? m->maxHeight : 10000};
        FrameSize used{0, 0};
        FrameMarginsMeasure(FrameGetChild(id, 0), P::TOP | P::LEFT, &r, &used, nullptr);
        m->size[0] = used.w;
        m->size[1] = used.h;
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
