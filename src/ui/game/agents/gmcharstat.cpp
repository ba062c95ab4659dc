/*
 * Shows one character statistic as a row with a name, a value and a tooltip. The create param is
 * the statistic's number; a change message carrying that number makes the row read its value
 * again. The tooltip listens for itself, because its text can depend on a second statistic.
 * Neither part stores values: both ask the client when they need them.
 */
#include "ui/game/agents/gmcharstat.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclistat.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlstat.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t ROW_STYLES = 0x280;

// Tooltip content for one statistic. It answers 1 only to changes that affect its text, which is
// encoded anew on each GetText call.
class CGmCharStatTip : public CUiTipContent {
public:
    explicit CGmCharStatTip(uint32_t stat) : m_stat(stat) {}
    const CodedString *GetText() override { return GmCharStatTipText(m_stat); }
    // Only the row of statistic 13 names 14 as well.
    int32_t OnMessage(const FrameMsgHdr *hdr, const void *msg, void *) override {
        if (hdr->msgId != UI_MSG_STAT_CHANGED || m_stat != 13)
            return 0;
        const auto changed = uint32_t(reinterpret_cast<uintptr_t>(msg));
        return changed == 13 || changed == 14 ? 1 : 0;
    }
    void GetMessages(TArray<uint32_t> *msgIds) override { msgIds->Add(UI_MSG_STAT_CHANGED); }

private:
    uint32_t m_stat;
};

// The factory has to stay the first member: TipMake receives a pointer to it and casts that back
// to the whole struct to reach the statistic.
struct TipCreate {
    UiTipFactory factory;
    uint32_t stat;
};

CUiTipContent *TipMake(const UiTipFactory *record) {
    return new CGmCharStatTip(reinterpret_cast<const TipCreate *>(record)->stat);
}

class CGmCharStat : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The word behind msg is the statistic's number itself, not a pointer to a struct.
        m_charStat = uint32_t(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(m_charStat < CHAR_STATS, "m_charStat < CHAR_STATS");
        const FrameId row = FrameCreate(ThisFrame(), ROW_STYLES, GM_CHAR_STAT_CHILD_ROW, UiCtlStatProc, 0, nullptr);
        // Other statistics still get a working row, with the placeholder name and a log line.
        uint32_t name = GM_CHAR_STAT_TEXT_NONE;
        if (m_charStat == 9)
            name = GM_CHAR_STAT_TEXT_NAME9;
        else if (m_charStat == 13)
            name = GM_CHAR_STAT_TEXT_NAME13;
        else
            LogMsgA(2, "GmCharStat has no name for stat %u.", m_charStat);
        FrameSendMsg(row, UI_CTL_STAT_MSG_SET_NAME, TextEncodeId(name), nullptr);
        const TipCreate tip{{TipMake}, m_charStat};
        // The size of the whole struct is passed, not just the factory's, so that the statistic
        // travels with it.
        FrameSetTooltip(ThisFrame(), 0, UiTipFactoryProc, &tip, sizeof tip);
        // Fills in the first value; later ones come through the message registered next.
        Update();
        FrameRegisterMsg(ThisFrame(), UI_MSG_STAT_CHANGED);
    }
    void OnLayout(const FrameMsgSize *size) override {
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsPlace(FrameGetChild(ThisFrame(), GM_CHAR_STAT_CHILD_ROW), 0x20 | 0x40, &m, nullptr);
    }
    // The control asks for exactly its row's size and adds nothing of its own.
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameSize s = FrameGetPreferredSize(FrameGetChild(ThisFrame(), GM_CHAR_STAT_CHILD_ROW), m->maxWidth,
                                                  m->maxHeight);
        m->size[0] = s.w;
        m->size[1] = s.h;
    }
    void Update() {
        UiCtlStatSetValue(FrameGetChild(ThisFrame(), GM_CHAR_STAT_CHILD_ROW), CharCliStatGet(m_charStat));
    }

    // Out of range until OnCreate, so it equals no valid statistic.
    uint32_t m_charStat = CHAR_STATS;
};

}  // namespace

const char16_t *GmCharStatTipText(uint32_t stat) {
    if (stat == 9)
        return TextEncodeId(GM_CHAR_STAT_TEXT_TIP9);
    if (stat == 13) {
        // The first number is the difference: with 300 in statistic 13 and 1000 in 14, the text
        // gets 700 and 1000.
        const auto s13 = uint32_t(CharCliStatGet(13)), s14 = uint32_t(CharCliStatGet(14));
        return TextEncode(GM_CHAR_STAT_TEXT_TIP13, TEXT_PARAM_NUM1, s14 - s13, TEXT_PARAM_NUM1 + 1, s14,
                          TEXT_PARAM_NONE);
    }
    return TextEncodeId(GM_CHAR_STAT_TEXT_NONE);
}

int32_t GmCharStatProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_STAT_CHANGED) {
        // The change message is handled here, ahead of the instance dispatcher, so the slot must
        // be checked for an instance first.
        if (hdr->param && *hdr->param) {
            auto *self = UiCtlInstancePtr<CGmCharStat>(hdr);
            // The number is carried in the pointer value itself. The row follows its own statistic
            // only, unlike the tooltip of 13, which also follows 14.
            if (uint32_t(reinterpret_cast<uintptr_t>(msg)) == self->m_charStat)
                self->Update();
        }
        return 0;
    }
    return UiCtlInstanceProc<CGmCharStat>(hdr, msg, out);
}
