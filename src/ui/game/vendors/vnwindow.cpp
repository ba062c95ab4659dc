/*
 * Runs the tabbed window of NPC services and holds the helpers its pages share. A VN_MSG_ADD_PAGE
 * message leads to AddPage, which looks up the service in s_services and adds a tab whose page
 * receives the address of its description; the page reads it back with VnTabDescFromCreate. For a
 * purchase, a page registers for answers, marks the request as issued once it is sent, and takes
 * the answer, which clears the mark. That mark lives in the page's own flags, so the helpers keep
 * no state between calls.
 */
#include "ui/game/vendors/vnwindow.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclidialog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/vendors/vnacctname.h"
#include "ui/game/vendors/vnguild.h"
#include "ui/game/vendors/vnguildreg.h"
#include "ui/game/vendors/vnlearn.h"
#include "ui/game/vendors/vnunlock.h"
#include "ui/uidefs.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t PAGES_STYLES = 0x2280;
constexpr int32_t PAGES_NOTIFY_SELECTED = CTL_PAGE_NOTIFY_SELECTED;
constexpr int32_t PAGES_NOTIFY_PAGE = CTL_PAGE_NOTIFY_PAGE_NOTIFY;

// Indexed by transaction type, so the rows must stay in the order of those constants. The number
// is the text id of the tab.
const VnServiceRow s_services[CHAR_TRANSACTION_TYPES] = {
    {VnAcctNameSetProc, 58765},          // account name
    {VnBuyProc, 964},                    // buy
    {VnCollectProc, 968},                // collect
    {VnCraftProc, 972},                  // craft
    {VnCustomizeProc, 977},              // customize
    {VnGuildAddServiceProc, 980},        // guild add service
    {VnGuildAdjustFactionProc, 1008},     // guild adjust faction
    {nullptr, 100298},                   // no page
    {VnGuildRegisterProc, 1023},         // guild register
    {VnGuildTabardProc, 1036},           // guild tabard
    {VnLearnSkillProc, 1038},            // learn skill
    {VnSellProc, 1045},                  // sell
    {VnTradeBuyProc, 1049},              // trader buy
    {VnTradeSellProc, 1056},             // trader sell
    {VnUnlockHeroProc, 36206},           // unlock hero
    {VnUnlockItemProc, 1071},            // unlock item
    {VnUnlockSkillProc, 1077},           // unlock skill
};

// Coded archive references of the success sounds.
const char16_t SOUNDS[4][3] = {
    {0x3876, 0x0102, 0},
    {0x3877, 0x0102, 0},
    {0x3878, 0x0102, 0},
    {0x3879, 0x0102, 0},
};

uint32_t Word32(uintptr_t word) {
    return uint32_t(word);
}

class CVnWindow : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        FrameCreate(ThisFrame(), PAGES_STYLES, VN_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
    }

    // The window is as large as its pages want within the same bounds.
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId pages = FrameGetChild(ThisFrame(), VN_CHILD_PAGES);
        if (!pages)
            return;
        const FrameSize size = FrameGetPreferredSize(pages, m->maxWidth, m->maxHeight);
        m->size[0] = size.w;
        m->size[1] = size.h;
    }

    void OnNotify(const FrameMsgNotify *n) override {
        // The dialog's skin has children of its own; their creation and
        // destruction notices pass. Anything else from them is a fault.
        if (n->childCode != VN_CHILD_PAGES) {
            if (n->notifyCode >= FRAME_NOTIFY_EX)
                LogMsgA(2, "Service window: notification %d from child %d ignored", n->notifyCode, n->childCode);
            return;
        }
        if (n->notifyCode == PAGES_NOTIFY_SELECTED) {
            // Pages holding a quote drop it when another tab comes up.
            for (uint32_t code = 0; code < m_pageCount; ++code) {
                // AddPage hands out the codes from 0 upwards, so this reaches each added page that
                // still has a frame, the newly selected one included.
                if (const FrameId page = CtlPageGetPageFrame(n->childId, int32_t(code)))
                    FrameSendMsg(page, VN_MSG_PAGE_SWITCHED, nullptr, nullptr);
            }
        } else if (n->notifyCode == PAGES_NOTIFY_PAGE && n->param1) {
            const auto *page = reinterpret_cast<const CtlPageNotify *>(n->param1);
            // VnPageClose notifies the page control, which passes the notice on wrapped, so the
            // page's own code is in the inner record. Destroying the window must stay the last
            // step, as the object may not be used afterwards.
            if (page->notifyCode == VN_NOTIFY_CLOSE)
                FrameDestroy(ThisFrame());
        }
    }

    // Every refusal returns before m_pageCount is raised, so page codes have no gaps and the loop
    // in OnNotify can count through them.
    void AddPage(const VnTabDesc *desc) {
        if (!desc) {
            LogMsgA(2, "Service window: page without a description");
            return;
        }
        const VnServiceRow *row = VnServiceGetRow(Word32(desc->service));
        if (!row || !row->proc) {
            LogMsgA(2, "Service window: no page for service type %u", Word32(desc->service));
            return;
        }
        // The faction word comes from the server; a page for another faction
        // than the two would have nothing to show.
        if (Word32(desc->service) == CHAR_TRANSACTION_GUILD_ADJUST_FACTION && !VnGuildFactionTable(Word32(desc->word[0]))) {
            LogMsgA(2, "Service window: faction page for faction %u not added", Word32(desc->word[0]));
            return;
        }
        // The faction word comes from the server; a page for another faction
        // than the two would have nothing to show.
        if (Word32(desc->service) == CHAR_TRANSACTION_GUILD_ADJUST_FACTION &&
            !VnGuildFactionTable(Word32(desc->word[0]))) {
            LogMsgA(2, "Service window: faction page for faction %u not added", Word32(desc->word[0]));
            return;
        }
        const FrameId pages = FrameGetChild(ThisFrame(), VN_CHILD_PAGES);
        if (!pages)
            return;
        // The page gets the address of the description and not a copy, so the description must
        // stay valid until the page has read it, and longer if the page keeps the reference. The
        // current count becomes the page's code.
        const CtlPageItem item{TextEncodeId(row->tabText), 0, int32_t(m_pageCount), row->proc,
                               reinterpret_cast<uintptr_t>(desc)};
        CtlPageAddPage(pages, item);
        ++m_pageCount;
        // The window takes its size from its pages, so it has to be measured again after one is
        // added.
        FrameInvalidateSize(ThisFrame());
    }

    uint32_t m_pageCount = 0;
};

}  // namespace

VnTabDesc VnTabDescFromDialog(const UiDialogRecord &record) {
    // The fields are copied one by one; the size checks stop the build when one of the two
    // structures grows and the other does not.
    static_assert(sizeof(VnTabDesc) == sizeof(UiDialogRecord));
    VnTabDesc desc;
    desc.service = record.kind;
    desc.agent = record.agent;
    desc.value = record.value;
    desc.firstOfNpc = record.flag;
    static_assert(sizeof(desc.word) == sizeof(record.word));
    std::memcpy(desc.word, record.word, sizeof(desc.word));
    return desc;
}

float VnTabDescPriceFactor(const VnTabDesc &desc) {
    // Word 0 holds the bit pattern of a float, not a number to convert: 0x3f800000 gives 1.0.
    // Copying the bytes avoids reading an integer through a float pointer.
    const uint32_t bits = Word32(desc.word[0]);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
uint32_t VnTabDescItemCount(const VnTabDesc &desc) {
    return Word32(desc.word[1]);
}
const uint32_t *VnTabDescItems(const VnTabDesc &desc) {
    // This word is an address and must not pass through Word32, which would cut a 64-bit pointer
    // to its low half.
    return reinterpret_cast<const uint32_t *>(desc.word[2]);
}
const char16_t *VnTabDescCollectText(const VnTabDesc &desc) {
    return reinterpret_cast<const char16_t *>(desc.word[3]);
}
uint32_t VnTabDescTrophy(const VnTabDesc &desc) {
    return Word32(desc.word[4]);
}
uint32_t VnTabDescTraderKind(const VnTabDesc &desc) {
    // What a word means depends on the service: word 0 is the trader kind here, but a price factor
    // or a faction elsewhere, and word 1 is an item count or a batch. Callers must know
    // desc.service before they pick an accessor.
    return Word32(desc.word[0]);
}
uint32_t VnTabDescBatch(const VnTabDesc &desc) {
    return Word32(desc.word[1]);
}

const VnTabDesc &VnTabDescFromCreate(const void *createMsg, uint32_t service) {
    ASSERTMSG(createMsg, "msg");
    // The creation message begins with the creation parameter, which is the address AddPage put
    // into the page item. The returned reference points to that same description.
    const uintptr_t param = *static_cast<const uintptr_t *>(createMsg);
    ASSERTMSG(param, "msg.createParam");
    const auto *desc = reinterpret_cast<const VnTabDesc *>(param);
    ASSERTMSG(desc->service == service, "service.service == CHAR_TRANSACTION_*");
    return *desc;
}

// A type beyond the table gives null, while a type without a page gives a row whose proc is null,
// so callers have to test both.
const VnServiceRow *VnServiceGetRow(uint32_t service) {
    return service < CHAR_TRANSACTION_TYPES ? &s_services[service] : nullptr;
}

int32_t VnFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Handled ahead of the general dispatch because the message needs AddPage. While hdr->param
    // leads to no window object yet, the message is dropped.
    if (hdr->msgId == VN_MSG_ADD_PAGE) {
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CVnWindow>(hdr)->AddPage(static_cast<const VnTabDesc *>(msg));
        return 0;
    }
    return UiCtlInstanceProc<CVnWindow>(hdr, msg, out);
}

const char16_t *VnSoundFile(VnSound sound) {
    // SOUNDS is indexed directly, so its rows must follow the order of VnSound and this bound must
    // match its last row.
    ASSERTMSG(sound <= VN_SOUND_CUSTOMIZE, "sound");
    return SOUNDS[sound];
}

uint32_t VnSoundFileId(VnSound sound) {
    return ExtractArchiveFileId(VnSoundFile(sound), nullptr);
}

void VnPlaySound(VnSound sound) {
    UiPlaySound(VnSoundFile(sound), 0);
}

uint32_t VnTransactionErrorTextId(uint32_t error, uint32_t service) {
    switch (error) {
    case 1: return 58771;
    // Error 2 is the one code whose text depends on the service: account naming and guild
    // registration have their own, the others share 1084.
    case 2:
        if (service == CHAR_TRANSACTION_ACCOUNT_NAME)
            return 58770;
        return service == CHAR_TRANSACTION_GUILD_REGISTER ? 1033 : 1084;
    case 3: return 1083;
    case 5: return 1085;
    case 6: return 1086;
    case 7: return 1088;
    case 8: return 1089;
    case 9: return 1087;
    case 10: return 1055;
    case 11: return 1064;
    case 12: return 1035;
    case 14: return 1034;
    case 15: return 1091;
    case 17: return 1090;
    case 18: return 1092;
    case 19: return 1093;
    // Codes without a case, such as 4, 13 or 16, get the same general text as error 2.
    default: return 1084;
    }
}

// Without this call a page gets neither of the two answers, and its issued bit would stay set.
void VnTransactionRegister(FrameId page) {
    FrameRegisterMsg(page, VN_MSG_TRANSACTION_FAILED);
    FrameRegisterMsg(page, VN_MSG_TRANSACTION_DONE);
}

// To be called once the request has been sent. The bit must be clear beforehand, since one bit can
// follow only one pending request; the button is optional and is disabled against a second click.
void VnTransactionIssue(uint32_t *flags, uint32_t issuedBit, FrameId actionButton) {
    ASSERTMSG(!(*flags & issuedBit), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
    *flags |= issuedBit;
    if (actionButton)
        FrameEnable(actionButton, 0);
}

VnAnswer VnTransactionTakeAnswer(uint32_t msgId, const void *msg, uint32_t service, uint32_t *flags,
                                 uint32_t issuedBit, uint32_t *error) {
    if ((msgId != VN_MSG_TRANSACTION_FAILED && msgId != VN_MSG_TRANSACTION_DONE) || !msg)
        return VN_ANSWER_NONE;
    const auto *words = static_cast<const uint32_t *>(msg);
    // Answers go out to all registered pages, so one for another service, or one that comes while
    // nothing is pending here, is left alone and changes no flag.
    if (words[0] != service || !(*flags & issuedBit))
        return VN_ANSWER_NONE;
    *flags &= ~issuedBit;
    // The pending bit is already cleared by now, for success and failure alike, so the page can
    // issue again. The second word is read only for a failure, and a caller that doesn't need it
    // may pass null.
    if (msgId == VN_MSG_TRANSACTION_DONE)
        return VN_ANSWER_DONE;
    if (error)
        *error = words[1];
    return VN_ANSWER_FAILED;
}

FrameId VnTransactionShowError(FrameId page, int32_t childCode, uint32_t service, uint32_t error) {
    // An earlier message box under the same code is removed first, so errors in a row replace each
    // other instead of piling up.
    if (const FrameId old = FrameGetChild(page, childCode))
        FrameDestroy(old);
    return UiMsgBoxCreate(page, childCode, TextEncodeId(VnTransactionErrorTextId(error, service)), 0, 0);
}

void VnPagePlacer::operator()(FrameId child, float x, float top, float w, float h) const {
    // Callers give the distance from the top, while frames are placed by their lower edge counted
    // from the bottom. On a page 400 high, top 50 and height 100 give y = 250. A missing child is
    // skipped, and negative sizes become 0.
    if (child)
        FrameSetRect(child, {x, pageHeight - top - h}, {std::max(w, 0.0f), std::max(h, 0.0f)});
}

FrameSize VnPagePlaceButtons(const VnPagePlacer &place, FrameId action, FrameId exit, float width, float minWidth) {
    const FrameSize a = action ? FrameGetPreferredSize(action, 0, 0) : FrameSize{0, 0};
    const FrameSize e = exit ? FrameGetPreferredSize(exit, 0, 0) : FrameSize{0, 0};
    // Both buttons get the larger width and height. With widths 60 and 80, a minimum of 70 and a
    // page 300 wide, each is 80 wide and the exit button starts at x = 220. A missing button
    // counts as size 0.
    const float bw = std::max({a.w, e.w, minWidth}), bh = std::max(a.h, e.h);
    place(action, 0, place.pageHeight - bh, bw, bh);
    place(exit, width - bw, place.pageHeight - bh, bw, bh);
    return {bw, bh};
}

float VnPagePlaceAbove(const VnPagePlacer &place, FrameId child, float width, float bottom, float gap) {
    // A missing or hidden child takes no room, not even the gap, so the next one moves down into
    // its place.
    if (!child || !FrameIsShown(child))
        return bottom;
    const float h = FrameGetPreferredSize(child, width, 0).h;
    place(child, 0, place.pageHeight - bottom - h, width, h);
    // The result is the bottom for the next child, so calls stack upwards: bottom 30, height 20
    // and gap 5 return 55.
    return bottom + h + gap;
}

bool VnRowAsksAction(const FrameMsgNotify *n) {
    // The row's own notification is nested in that of the frame list, so the outer code is checked
    // before param1 is read as a second record.
    if (n->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !n->param1)
        return false;
    return reinterpret_cast<const FrameMsgNotify *>(n->param1)->notifyCode == VN_ROW_NOTIFY_DOUBLE_CLICK;
}

void VnPageClose(FrameId page) {
    // Only asks for closing; the window destroys itself when the notice reaches its OnNotify.
    FrameNotifyParent(page, VN_NOTIFY_CLOSE, 0, 0);
}

bool VnNameMatches(const char16_t *typed, const char16_t *name) {
    // Case counts, and both texts must end at the same place: "Ann" against "Anna" fails at index
    // 3. At most VN_NAME_CHARS characters are compared, so a name that fills the whole length
    // needs no terminator.
    for (uint32_t i = 0; i < VN_NAME_CHARS; ++i) {
        if (typed[i] != name[i])
            return false;
        if (!name[i])
            return true;
    }
    return true;
}
