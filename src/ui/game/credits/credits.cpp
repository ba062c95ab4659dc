/*
 * Runs a window that either rolls a list upward by the clock or shows it in a view under a chapter
 * drop list. CreditsShowChapter fills the list with one category frame per entry. A category has
 * its name texts decoded; when one arrives, CreditsCategorySetNames turns it into label children,
 * and the invalidated size and layout bring Place back to measure and position them. Names sit at
 * child codes without gaps, so the loops that walk them stop at the first missing one.
 */
#include "ui/game/credits/credits.h"

#include <algorithm>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "const/constcredits.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t LABEL_ONE_LINE = 0x80000;  // an empty label keeps one line's height
constexpr uint32_t LABEL_FONT_FLAGS = 64;
constexpr uint32_t TITLE_STYLES = 0x300;
constexpr uint32_t LIST_STYLES = 0x100;
constexpr uint32_t VIEW_STYLES = 0x20000;
constexpr uint32_t CHAPTERS_STYLES = 0x100;
constexpr uint32_t FIRST_CHAPTER = 1, LAST_CHAPTER = 5;
constexpr uint32_t MOUSE_ALL = 0xffffffff;

struct Label {
    int32_t textStyle;
    FrameRect insets;  // left, bottom, right, top
};
constexpr Label HEADING{9, {0, 16, 0, 64}};
constexpr Label SUBHEADING{8, {0, 8, 0, 32}};
constexpr Label NAME{0, {4, 4, 4, 4}};

// Answers the text control's class query and the insets by itself. Creation breaks instead of
// returning, so the default procedure still sees it, as it does the other messages.
int32_t LabelProc(const Label &label, const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *get = static_cast<const FrameMsgGetBaseClass *>(msg);
        *get->styles |= LABEL_ONE_LINE;
        *get->baseProc = CtlTextProc;
        return 0;
    }
    case FRAME_MSG_CREATE:
        FrameSetTextStyle(hdr->frameId, label.textStyle);
        FrameSendMsg(hdr->frameId, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(LABEL_FONT_FLAGS), nullptr);
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = label.insets;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ---- window

class CCredits : public CUiCtlInstance {
public:
    // The browse branch returns before the clock is read and ticks are registered, so a browsable
    // window does not roll or remove itself.
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        if (FrameTestStyles(id, CREDITS_STYLE_BROWSE)) {
            const CtlViewChild page{0, CtlFrameListProc, 0};
            FrameCreate(id, VIEW_STYLES, CREDITS_CHILD_LIST, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
            const FrameId chapters = FrameCreate(id, CHAPTERS_STYLES, CREDITS_CHILD_CHAPTERS, UiCtlDropListProc, 0, nullptr);
            // Added in order from chapter 1, which puts chapter c at index c - 1;
            // CreditsShowChapter selects by that.
            for (uint32_t c = FIRST_CHAPTER; c <= LAST_CHAPTER; ++c)
                CtlDropListAddItem(chapters, TextEncodeId(ConstChapterGetNameId(c)), c);
            return;
        }
        const FrameId list = FrameCreate(id, LIST_STYLES, CREDITS_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        FrameSetMouseFlags(list, 0, MOUSE_ALL);
        FrameSetMouseFlags(id, 0, MOUSE_ALL);
        m_lastMs = TimeGetMs();
        FrameRegisterMsg(id, FRAME_MSG_TICK);
    }
    // param1 is the chosen index; negatives are refused before the cast to unsigned would turn
    // them into large numbers.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != CREDITS_CHILD_CHAPTERS || n->notifyCode != CTL_DROPLIST_NOTIFY_SELECTED)
            return;
        const FrameId chapters = FrameGetChild(ThisFrame(), CREDITS_CHILD_CHAPTERS);
        if (n->param1 >= 0 && uint32_t(n->param1) < CtlDropListGetCount(chapters))
            CreditsShowChapter(ThisFrame(), CtlDropListGetItemData(chapters, uint32_t(n->param1)));
    }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const FrameId list = FrameGetChild(id, CREDITS_CHILD_LIST);
        if (FrameTestStyles(id, CREDITS_STYLE_BROWSE)) {
            // Placing the drop list cuts a strip off the margins, so it goes first and the view
            // takes what remains.
            FrameRect margins{0, 0, size->width, size->height};
            FrameMarginsPlaceSized(FrameGetChild(id, CREDITS_CHILD_CHAPTERS), 0x130, &margins);
            FrameMarginsPlaceSized(list, 0x60, &margins, margins.x1 - margins.x0, margins.y1 - margins.y0);
            return;
        }
        // Starts just below the bottom edge; the offset lifts it through.
        const FrameSize pref = FrameGetPreferredSize(list, size->width, 0);
        FrameSetRect(list, {0, -pref.h}, {pref.w, pref.h});
        // The way until the list's bottom edge reaches the window's top: 300 + 800 = 1100 units
        // for a window 300 tall and a list of 800.
        m_limit = size->height + pref.h;
    }
    // Moves by the clock, not by the tick's own figures, so uneven ticks keep the speed: 250 ms
    // add 250 * 16 / 1000 = 4 units.
    void OnTick(const FrameMsgTick *) override {
        const uint32_t now = TimeGetMs();
        // Unsigned subtraction still gives the right gap when the millisecond count wraps past 32
        // bits.
        const uint32_t elapsed = now - m_lastMs;
        m_lastMs = now;
        m_offset += float(elapsed) * CREDITS_UNITS_PER_SECOND / 1000;
        // At exactly the limit the window stands; the next movement ends it. The return keeps the
        // offset from being set on a frame just destroyed.
        if (m_offset > m_limit) {
            FrameDestroy(ThisFrame());
            return;
        }
        FrameSetChildOffset(ThisFrame(), {0, m_offset});
    }

    uint32_t m_lastMs = 0;
    float m_offset = 0;
    float m_limit = 0;
};

// ---- category

class CCreditsCategory : public CUiCtlInstance {
public:
    // The create message points at the parameter word, which holds the entry's address. The text
    // ids are copied out, so the entry is not needed after creation.
    void OnCreate(const void *msg) override {
        const auto *entry = reinterpret_cast<const CreditsEntry *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, MOUSE_ALL);
        // Leaves an empty frame: both ids stay CREDITS_TEXT_NONE, and no decoding or language
        // change is asked for.
        if (!entry) {
            LogMsgA(2, "Credits: a category without its entry");
            return;
        }
        m_names = entry->names;
        m_pairs = entry->pairedNames;
        if (entry->heading != CREDITS_TEXT_NONE)
            CtlTextSetCodedText(FrameCreate(id, TITLE_STYLES, CREDITS_CHILD_HEADING, CreditsHeadingProc, 0, nullptr),
                                TextEncodeId(entry->heading));
        if (entry->subheading != CREDITS_TEXT_NONE)
            CtlTextSetCodedText(
                FrameCreate(id, TITLE_STYLES, CREDITS_CHILD_SUBHEADING, CreditsSubheadingProc, 0, nullptr),
                TextEncodeId(entry->subheading));
        Decode();
        FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
    }
    void OnLanguageChange(const FrameMsgLanguage *) override { Decode(); }
    // The param is the code given to FrameDecodeText, which tells the two texts apart.
    void OnTextDecoded(const FrameMsgText *t) override {
        const bool hasNames = m_names != CREDITS_TEXT_NONE;
        if (t->param == CREDITS_CODE_NAMES)
            CreditsCategorySetNames(ThisFrame(), hasNames, t->text, CREDITS_CODE_NAMES, CREDITS_CODE_NAMES_TERM);
        else if (t->param == CREDITS_CODE_PAIRS)
            CreditsCategorySetNames(ThisFrame(), hasNames, t->text, CREDITS_CODE_PAIRS, CREDITS_CODE_PAIRS_TERM);
        else
            LogMsgA(2, "Credits: a decoded text for %d, which no category asks for", t->param);
        // New lines can change the height as well as the positions, so measuring has to be redone
        // too.
        FrameInvalidateSize(ThisFrame());
        FrameInvalidateLayout(ThisFrame());
    }
    void OnLayout(const FrameMsgSize *size) override { CreditsCategoryLayout(size->width, size->height); }
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameSize s = CreditsCategoryMeasure(m->maxWidth);
        m->size[0] = s.w;
        m->size[1] = s.h;
    }

    uint32_t m_names = CREDITS_TEXT_NONE;
    uint32_t m_pairs = CREDITS_TEXT_NONE;

private:
    void CreditsCategoryLayout(float w, float h) { Place(w, h, true); }
    FrameSize CreditsCategoryMeasure(float w) { return Place(w, 0, false); }
    void Decode() {
        if (m_names != CREDITS_TEXT_NONE)
            FrameDecodeText(ThisFrame(), TextEncodeId(m_names), CREDITS_CODE_NAMES);
        if (m_pairs != CREDITS_TEXT_NONE)
            FrameDecodeText(ThisFrame(), TextEncodeId(m_pairs), CREDITS_CODE_PAIRS);
    }
    // Centred lines down from the top, then the pairs in two columns split
    // at the middle; places them when asked, and answers the size taken.
    FrameSize Place(float w, float h, bool place) {
        const FrameId id = ThisFrame();
        const float kMax = 100000;
        float top = 0, widest = 0;
        auto centred = [&](FrameId child) {
            if (!child)
                return;
            const FrameSize p = FrameGetPreferredSize(child, w, kMax);
            widest = std::max(widest, p.w);
            top += p.h;
            if (place)
                FrameSetRect(child, {(w - p.w) / 2, h - top}, p);
        };
        centred(FrameGetChild(id, CREDITS_CHILD_HEADING));
        centred(FrameGetChild(id, CREDITS_CHILD_SUBHEADING));
        for (int32_t code = CREDITS_CODE_NAMES; code < CREDITS_CODE_NAMES_TERM; ++code) {
            const FrameId line = FrameGetChild(id, code);
            if (!line)
                break;
            centred(line);
        }
        float column[2] = {0, 0}, columnWidth[2] = {0, 0};
        // Even offsets from CREDITS_CODE_PAIRS form the left column and odd ones the right:
        // 0x1000003 and 0x1000005 left, 0x1000004 and 0x1000006 right.
        for (int side = 0; side < 2; ++side) {
            for (int32_t code = CREDITS_CODE_PAIRS + side; code < CREDITS_CODE_PAIRS_TERM; code += 2) {
                const FrameId name = FrameGetChild(id, code);
                if (!name)
                    break;
                const FrameSize p = FrameGetPreferredSize(name, w / 2, kMax);
                columnWidth[side] = std::max(columnWidth[side], p.w);
                column[side] += p.h;
                // Left names end at the middle and right names start there: with w 300, a left
                // name 60 wide spans 90 to 150. The columns stack independently of each other.
                if (place)
                    FrameSetRect(name, {side == 0 ? w / 2 - p.w : w / 2, h - top - column[side]}, p);
            }
        }
        return {std::max(widest, columnWidth[0] + columnWidth[1]), top + std::max(column[0], column[1])};
    }
};

}  // namespace

void CreditsShowChapter(FrameId window, uint32_t chapter) {
    if (const FrameId chapters = FrameGetChild(window, CREDITS_CHILD_CHAPTERS))
        FrameSendMsg(chapters, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(int32_t(chapter) - 1), nullptr);
    const FrameId list = FrameGetChild(window, CREDITS_CHILD_LIST);
    if (!list)
        return;
    FrameSendMsg(list, 70, nullptr, nullptr);  // empties the list (the view passes it on)
    // CreditsGetNext advances the index past the entry it returns, and that advanced value becomes
    // the item's child code, so codes differ between items.
    uint32_t index = 0;
    while (const CreditsEntry *entry = CreditsGetNext(chapter, &index))
        CtlFrameListAddItem(list, 0, int32_t(index), CreditsCategoryProc, reinterpret_cast<uintptr_t>(entry));
}

// Lines already present are reused and get the new text; missing ones are created. A null text or
// an empty range returns early and leaves the existing lines alone.
void CreditsCategorySetNames(FrameId category, bool hasNames, const char16_t *text, int32_t first, int32_t term) {
    if (first >= term || !text)
        return;
    int32_t code = first;
    const char16_t *cursor = text;
    TArray<char16_t> token;
    while (StrTokenToArray(&cursor, &token, u";")) {
        int32_t at = code, end = term;
        // A lone paired name (no names text) is shown centred like a names line.
        const char16_t *rest = cursor;
        // Skips separators left at the end, so "Solo;" still counts as a lone name.
        while (*rest == u';')
            ++rest;
        // Without a names text, "Solo" goes to code 2, while "Solo;Duo" goes to the pair codes
        // 0x1000003 and 0x1000004.
        if (!hasNames && code == first && !*rest) {
            at = CREDITS_CODE_NAMES;
            end = CREDITS_CODE_NAMES_TERM;
        }
        if (at >= end) {
            LogMsgA(2, "Credits: more names than a category holds");
            break;
        }
        FrameId line = FrameGetChild(category, at);
        if (!line)
            line = FrameCreate(category, 0, at, CreditsNameProc, 0, nullptr);
        CtlTextSetText(line, token.Ptr());
        token.Clear();
        // A name moved to the centred lines does not use up a code, so code stays at first and the
        // loop below clears the pairs of an earlier text.
        if (at == code)
            ++code;
    }
    // After "Ann;Bo;Cy" at 2 to 4, the text "Ann" leaves code at 3: 3 and 4 are destroyed and the
    // missing 5 ends the loop.
    for (; code < term; ++code) {
        const FrameId stale = FrameGetChild(category, code);
        if (!stale)
            break;
        FrameDestroy(stale);
    }
}

int32_t CreditsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == CREDITS_MSG_SHOW_CHAPTER) {
        CreditsShowChapter(hdr->frameId, uint32_t(CtlMsgArg(msg)));
        return 0;
    }
    return UiCtlInstanceProc<CCredits>(hdr, msg, out);
}

int32_t CreditsCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CCreditsCategory>(hdr, msg, out);
}

int32_t CreditsHeadingProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return LabelProc(HEADING, hdr, msg, out);
}
int32_t CreditsSubheadingProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return LabelProc(SUBHEADING, hdr, msg, out);
}
int32_t CreditsNameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return LabelProc(NAME, hdr, msg, out);
}
