/*
 * Shows a number of points in a one-label control, and separately builds a cost line of skill
 * points and gold. The control has two modes chosen by a frame style: it displays either the
 * player's own balance or a price set by messages. Amount, kind and stat changes all end in one
 * refresh that rewrites the text, the optional colour and the layout. The cost line is appended to
 * the caller's buffer, and its result tells whether the player can pay.
 */
#include "ui/game/vendors/vnreward.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charclistat.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "engine/text/textwriter.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t TEXT_STYLES = 0x380;

int32_t Points() { return CharCliStatGet(VN_REWARD_STAT_POINTS); }

class CVnRewardPoints : public CUiCtlInstance {
public:
    // The label must exist before the refresh, which does nothing without it.
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameCreate(id, TEXT_STYLES, VN_REWARD_POINTS_CHILD_TEXT, CtlTextProc, 0, u"TxtPoints");
        // Clamped before the cast, since -5 would otherwise become 4294967291.
        if (PointsAvail())
            m_amount = uint32_t(std::max(Points(), 0));
        Refresh();
        FrameRegisterMsg(id, UI_MSG_STAT_CHANGED);
    }

    void OnLayout(const FrameMsgSize *size) override {
        if (const FrameId text = FrameGetChild(ThisFrame(), VN_REWARD_POINTS_CHILD_TEXT))
            FrameSetRect(text, {0, 0}, {size->width, size->height});
    }

    // The control asks for exactly the label's preferred size; without a label, the output is left
    // untouched.
    void OnMeasure(const FrameMsgMeasure *m) override {
        if (const FrameId text = FrameGetChild(ThisFrame(), VN_REWARD_POINTS_CHILD_TEXT)) {
            const FrameSize s = FrameGetPreferredSize(text, m->maxWidth, m->maxHeight);
            m->size[0] = s.w;
            m->size[1] = s.h;
        }
    }

    bool PointsAvail() const { return FrameTestStyles(ThisFrame(), REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL) != 0; }

    bool Affordable() const { return VnRewardPointsAffordable(m_kind, m_amount, Points()); }

    void SetAmount(uint32_t amount) {
        if (amount == m_amount)
            return;
        m_amount = amount;
        Refresh();
    }
    void SetKind(uint32_t kind) {
        if (kind == m_kind)
            return;
        m_kind = kind;
        Refresh();
    }

    // A price keeps its amount here, but it is still refreshed because the new balance can change
    // its colour.
    void OnStat(uint32_t stat) {
        if (stat != VN_REWARD_STAT_POINTS)
            return;
        if (PointsAvail())
            m_amount = uint32_t(std::max(Points(), 0));
        Refresh();
    }

private:
    // The layout is invalidated at the end because the new text may need a different size.
    void Refresh() {
        const FrameId text = FrameGetChild(ThisFrame(), VN_REWARD_POINTS_CHILD_TEXT);
        if (!text)
            return;
        const bool avail = PointsAvail();
        const uint32_t id = VnRewardPointsTextId(avail, m_kind);
        // The text for no kind takes no number, so the amount is left out.
        CtlTextSetCodedText(text, id == VN_REWARD_TEXT_NONE
                                      ? TextEncodeId(id)
                                      : TextEncode(id, TEXT_PARAM_NUM1, m_amount, TEXT_PARAM_NONE));
        if (FrameTestStyles(ThisFrame(), REWARD_POINTS_STYLE_COLORED)) {
            // A balance is short only at 0. A price of 500 is short at 499 points, and also
            // whenever no kind is set.
            const bool ok = avail ? m_amount != 0 : Affordable();
            const uint32_t color = ok ? VN_REWARD_COLOR_OK : VN_REWARD_COLOR_SHORT;
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        }
        FrameInvalidateLayout(ThisFrame());
    }

    uint32_t m_amount = 0;
    uint32_t m_kind = VN_UNLOCK_KIND_NONE;
};

// Pages asking a points-available display for a price are in error; the
// display answers as if nothing could be bought.
bool RefuseInAvailStyle(const FrameMsgHdr *hdr) {
    // A true result tells the caller to drop the message.
    if (!FrameTestStyles(hdr->frameId, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL))
        return false;
    ASSERTMSG(false, "!FrameTestStyles(m_frameId, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)");
    return true;
}

}  // namespace

// A balance ignores the kind. Kinds 0 and 1 share one text, 2 and 3 another, and other values fall
// back to the text for none.
uint32_t VnRewardPointsTextId(bool pointsAvail, uint32_t kind) {
    if (pointsAvail)
        return VN_REWARD_TEXT_AVAILABLE;
    switch (kind) {
    case 0:
    case 1:
        return VN_REWARD_TEXT_ITEM;
    case 2:
    case 3:
        return VN_REWARD_TEXT_SKILL;
    default:
        return VN_REWARD_TEXT_NONE;
    }
}

// Negative points are rejected before the cast, since -1 would become 4294967295 and cover any
// amount. Points equal to the amount are enough.
bool VnRewardPointsAffordable(uint32_t kind, uint32_t amount, int32_t points) {
    return kind < VN_UNLOCK_KIND_NONE && points >= 0 && uint32_t(points) >= amount;
}

int32_t VnRewardPointsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId >= 0x10000000) {
        // Stat changes are passed on only when the header carries a non-null instance.
        if (hdr->msgId == UI_MSG_STAT_CHANGED && hdr->param && *hdr->param)
            UiCtlInstancePtr<CVnRewardPoints>(hdr)->OnStat(uint32_t(CtlMsgArg(msg)));
        return 1;
    }
    switch (hdr->msgId) {
    case VN_REWARD_POINTS_MSG_AFFORDABLE: {
        // In the balance style the refusal short-circuits, so the answer is 0 without asking the
        // instance.
        const bool can = !RefuseInAvailStyle(hdr) && UiCtlInstancePtr<CVnRewardPoints>(hdr)->Affordable();
        if (out)
            *static_cast<uint32_t *>(out) = can ? 1 : 0;
        return 0;
    }
    case VN_REWARD_POINTS_MSG_AMOUNT:
        if (!RefuseInAvailStyle(hdr))
            UiCtlInstancePtr<CVnRewardPoints>(hdr)->SetAmount(uint32_t(CtlMsgArg(msg)));
        return 0;
    case VN_REWARD_POINTS_MSG_KIND:
        if (!RefuseInAvailStyle(hdr))
            UiCtlInstancePtr<CVnRewardPoints>(hdr)->SetKind(uint32_t(CtlMsgArg(msg)));
        return 0;
    default:
        return UiCtlInstanceProc<CVnRewardPoints>(hdr, msg, out);
    }
}

namespace {
void AppendLiteral(TArray<char16_t> *buffer, const char16_t *literal) {
    TextAppendTo(buffer, TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, literal, TEXT_PARAM_NONE);
}
}  // namespace

// The text is appended whether or not the player can pay, and warn affects only the colour tags,
// never the result. With 3 skill points held, 5 asked and enough gold, only the skill part is
// tagged and the result is false. Zero skill points drop that part and its separator, while gold
// is written even when 0.
bool VnCostLine(TArray<char16_t> *buffer, uint32_t skillPoints, uint32_t gold, bool warn) {
    bool ok = true;
    if (skillPoints) {
        const int32_t have = CharCliStatGet(VN_REWARD_STAT_SKILL_POINTS);
        // Negative holdings count as short and must be caught before the unsigned comparison.
        const bool short_ = have < 0 || uint32_t(have) < skillPoints;
        ok = !short_;
        if (short_ && warn)
            AppendLiteral(buffer, u"<c=@Warning>");
        TextAppendTo(buffer, VN_REWARD_TEXT_SKILL_POINTS, TEXT_PARAM_NUM1, skillPoints, TEXT_PARAM_NONE);
        if (short_ && warn)
            AppendLiteral(buffer, u"</c>");
        TextAppendIdTo(buffer, VN_REWARD_TEXT_SEPARATOR);
    }
    const bool goldShort = ItemCliGetGold() < gold;
    // Keeps an earlier skill point shortage, so enough gold alone cannot turn the result true.
    ok = ok && !goldShort;
    if (goldShort && warn)
        AppendLiteral(buffer, u"<c=@Warning>");
    TextAppendCodedTo(buffer, ItemCliFormatGold(gold, true));
    if (goldShort && warn)
        AppendLiteral(buffer, u"</c>");
    return ok;
}
