/*
 * Builds the page's labels, edits and marks from one table and judges the four fields again
 * whenever one of them changes. The fields themselves are the only state: each rule reads its text
 * from the edits, so no earlier verdict can go stale. OnNotify runs all four rules, sets the mark
 * beside each rule text and sends the parent one verdict for the whole page. The marks draw from a
 * single image list, made when the class is initialised and closed when it shuts down, so it has
 * to exist before any page creates its marks.
 */
#include "ui/account/actemailpw.h"

#include <iterator>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/text/textapi.h"
#include "net/gamelib/gmrules.h"
#include "ui/account/actband.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t STYLE_RULE_TEXT = 0x2000;
constexpr uint32_t STYLE_MARK = 0x300;
constexpr int32_t TEXT_STYLE_POLICY = 8;
constexpr uint32_t PANEL_CLASS_FLAGS = 16;
// Only fills the number into the rule text. GmPasswordIsValid decides what passes, so changing
// this alone alters what the user reads and not what is accepted.
constexpr uint32_t PASSWORD_MIN_CHARS = 7;
constexpr uint32_t TEXT_PASSWORD_RULE = 297;
constexpr Coord2u IMAGE_DIMS{32, 32};
constexpr Coord2u ART_DIMS{64, 64};
constexpr uint32_t IMAGE_COUNT = 4;

// Belongs to the class and not to a page: ActCrEmailProc creates and closes it, and the pages only
// borrow it.
HFrameImageList sm_imageList;

enum class Kind : uint8_t { LABEL, EDIT, PANEL, MARK };

struct ChildRow {
    int32_t code;
    const char16_t *name;
    Kind kind;
    uint32_t styles;
    uint32_t textId;  // labels; edits: the size with the terminator, 0 for none
};

// In the order of creation, which is the Tab order.
constexpr ChildRow s_children[] = {
    {ACT_CR_EMAIL_POLICY, u"EmailPolicyText", Kind::LABEL, 0, 54},
    {ACT_CR_EMAIL_EXPLAIN, u"EmailExplain", Kind::LABEL, 0, 31429},
    {ACT_CR_EMAIL_TEXT, u"EmailText", Kind::LABEL, 0, 55},
    {ACT_CR_EMAIL_BORDER, u"Border", Kind::PANEL, 0, 0},
    {ACT_CR_EMAIL_EDIT, u"EmailEdit", Kind::EDIT, 0, ACT_CR_EMAIL_CHARS},
    {ACT_CR_EMAIL_VERIFY_TEXT, u"EmailVerifyText", Kind::LABEL, 0, 56},
    {ACT_CR_EMAIL_VERIFY_EDIT, u"EmailVerifyEdit", Kind::EDIT, 0, ACT_CR_EMAIL_CHARS},
    {ACT_CR_PASSWORD_TEXT, u"PasswordText", Kind::LABEL, 0, 172},
    {ACT_CR_PASSWORD_EDIT, u"PasswordEdit", Kind::EDIT, CTL_EDIT_STYLE_PASSWORD, 0},
    {ACT_CR_PASSWORD_VERIFY_TEXT, u"PasswordVerifyText", Kind::LABEL, 0, 57},
    {ACT_CR_PASSWORD_VERIFY_EDIT, u"PasswordVerifyEdit", Kind::EDIT, CTL_EDIT_STYLE_PASSWORD, 0},
    {16, u"ErrorEmail", Kind::LABEL, STYLE_RULE_TEXT, 52},
    {11, u"ErrorEmailImg", Kind::MARK, STYLE_MARK, 0},
    {17, u"ErrorEmailVerify", Kind::LABEL, STYLE_RULE_TEXT, 129},
    {12, u"ErrorEmailVerifyImg", Kind::MARK, STYLE_MARK, 0},
    {18, u"ErrorPassword", Kind::LABEL, STYLE_RULE_TEXT, TEXT_PASSWORD_RULE},
    {13, u"ErrorPasswordImg", Kind::MARK, STYLE_MARK, 0},
    {19, u"ErrorPasswordVerify", Kind::LABEL, STYLE_RULE_TEXT, 53},
    {14, u"ErrorPasswordVerifyImg", Kind::MARK, STYLE_MARK, 0},
};

using RuleFn = bool (*)(FrameId page);

// By rule text 16-19: the rule, the edit it belongs to, its mark.
struct Rule {
    RuleFn check;
    int32_t edit;
    int32_t mark;
};
// The position is the rule text's code less 16, and OnNotify indexes by it, so the rows must keep
// the order of texts 16-19. Text 18 gives index 2: the password edit and mark 13.
constexpr Rule s_rules[ACT_CR_EMAIL_RULES] = {
    {ActCrEmailCheckEmail, ACT_CR_EMAIL_EDIT, 11},
    {ActCrEmailCheckEmailVerify, ACT_CR_EMAIL_VERIFY_EDIT, 12},
    {ActCrEmailCheckPassword, ACT_CR_PASSWORD_EDIT, 13},
    {ActCrEmailCheckPasswordVerify, ACT_CR_PASSWORD_VERIFY_EDIT, 14},
};

// Taking the array by reference makes the compiler reject a buffer whose size differs from the
// count passed to the edit.
void ReadEmail(FrameId page, int32_t code, char16_t (&text)[ACT_CR_EMAIL_CHARS]) {
    CtlEditGetText(FrameGetChild(page, code), text, ACT_CR_EMAIL_CHARS);
}

void ReadPassword(FrameId page, int32_t code, char16_t (&text)[ACT_CR_PASSWORD_CHARS]) {
    CtlEditGetText(FrameGetChild(page, code), text, ACT_CR_PASSWORD_CHARS);
}

class CActCrEmail : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
};

// Creates the children in table order and applies the form once they exist. The codes do not
// follow that order: the policy text has code 1 but comes first.
void CActCrEmail::OnCreate(const void *) {
    const FrameId id = ThisFrame();
    for (const ChildRow &row : s_children) {
        switch (row.kind) {
        case Kind::LABEL: {
            const FrameId label = FrameCreate(id, row.styles, row.code, CtlTextProc, 0, row.name);
            // The password rule is the one text with a number in it, so it is encoded with a
            // parameter; the others need only their id.
            CtlTextSetCodedText(label, row.textId == TEXT_PASSWORD_RULE
                                           ? TextEncode(row.textId, TEXT_PARAM_NUM1, PASSWORD_MIN_CHARS, 0u)
                                           : TextEncodeId(row.textId));
            if (row.code == ACT_CR_EMAIL_POLICY)
                FrameSetTextStyle(label, TEXT_STYLE_POLICY);
            break;
        }
        case Kind::EDIT: {
            const FrameId edit = FrameCreate(id, row.styles, row.code, UiCtlEditProc, 0, row.name);
            // The e-mail rows carry 64, which leaves 63 characters beside the terminator. The
            // password rows carry 0 and get no limit here, so such an edit can hold more than the
            // 100 characters the readers take from it.
            if (row.textId)
                FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_COUNT, reinterpret_cast<const void *>(uintptr_t(row.textId)),
                             nullptr);
            break;
        }
        case Kind::PANEL: {
            const FrameId panel = FrameCreate(id, row.styles, row.code, UiCtlPanelProc, 0, row.name);
            // The border shares its area with the fields, so it gives up the mouse and leaves
            // clicks to them.
            FrameSetMouseFlags(panel, 0, ~0u);
            FrameSetLayer(panel, -1);
            FrameSetClassFlags(panel, UiCtlPanelProc, PANEL_CLASS_FLAGS, 0);
            break;
        }
        case Kind::MARK: {
            // No rule has run yet, so every mark starts as failed.
            const CtlImageListImage image{sm_imageList, ACT_CR_EMAIL_IMAGE_FAIL};
            FrameCreate(id, row.styles, row.code, CtlImageListProc, reinterpret_cast<uintptr_t>(&image), row.name);
            break;
        }
        }
    }
    FrameSetForm(id, u"ActCrEmail");
    FramePushClass(id, CtlDefDlgProc, 0);
    FramePushClass(id, AcctPanelBackgroundProc, ACT_CR_EMAIL_BAND_STYLE);
}

void CActCrEmail::OnNotify(const FrameMsgNotify *n) {
    const FrameId id = ThisFrame();
    // Any child code below 16 turns negative here and fails the range test, so one subtraction
    // both finds the rule and filters the other children.
    const int32_t rule = n->childCode - ACT_CR_EMAIL_FIRST_RULE;
    if (rule >= 0 && rule < int32_t(ACT_CR_EMAIL_RULES) && n->notifyCode == 5) {
        FrameSetFocus(FrameGetChild(id, s_rules[rule].edit));
        return;
    }
    // Everything but a text change in an edit is dropped, so other notifications cause no verdict.
    if (n->notifyCode != CTL_EDIT_NOTIFY_TEXT || !FrameHasClass(n->childId, CtlEditProc))
        return;
    bool all = true;
    for (const Rule &r : s_rules) {
        // The rule runs before it is combined with the others. Calling it behind the && would stop
        // at the first failure and leave the later marks showing an old result.
        const bool passed = r.check(id);
        all = all && passed;
        CtlImageListSetImage(FrameGetChild(id, r.mark), sm_imageList,
                             passed ? ACT_CR_EMAIL_IMAGE_PASS : ACT_CR_EMAIL_IMAGE_FAIL);
    }
    // Sent after every text change, even when the verdict is the same as before.
    FrameNotifyParent(id, all ? 6 : 7, 0, 0);
}

}  // namespace

bool ActCrEmailCheckEmail(FrameId page) {
    char16_t email[ACT_CR_EMAIL_CHARS];
    ReadEmail(page, ACT_CR_EMAIL_EDIT, email);
    char16_t checked[ACT_CR_EMAIL_CHARS];
    // The copy the validator writes is dropped and only its result counts; the field and the
    // record keep the address as typed.
    return GmEmailValidate(checked, email, ACT_CR_EMAIL_CHARS, 0) == GM_RESULT_OK;
}

bool ActCrEmailCheckEmailVerify(FrameId page) {
    // Two equal but invalid addresses must not pass, so the first field has to be valid before the
    // two are compared.
    if (!ActCrEmailCheckEmail(page))
        return false;
    char16_t email[ACT_CR_EMAIL_CHARS], again[ACT_CR_EMAIL_CHARS];
    ReadEmail(page, ACT_CR_EMAIL_EDIT, email);
    ReadEmail(page, ACT_CR_EMAIL_VERIFY_EDIT, again);
    return StrCmp(email, again) == 0;
}

bool ActCrEmailCheckPassword(FrameId page) {
    char16_t password[ACT_CR_PASSWORD_CHARS];
    ReadPassword(page, ACT_CR_PASSWORD_EDIT, password);
    return GmPasswordIsValid(password);
}

bool ActCrEmailCheckPasswordVerify(FrameId page) {
    // As with the address, a repeated password counts only when the password itself is valid; a
    // six-character one typed twice fails both rules.
    if (!ActCrEmailCheckPassword(page))
        return false;
    char16_t password[ACT_CR_PASSWORD_CHARS], again[ACT_CR_PASSWORD_CHARS];
    ReadPassword(page, ACT_CR_PASSWORD_EDIT, password);
    ReadPassword(page, ACT_CR_PASSWORD_VERIFY_EDIT, again);
    return StrCmp(password, again) == 0;
}

HFrameImageList ActCrEmailImageList() {
    return sm_imageList;
}

int32_t ActCrEmailProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        // The list is made once for the class. A second initialisation without a shutdown between
        // would lose the first handle, hence the assertion.
        ASSERTMSG(!sm_imageList, "!sm_imageList");
        char16_t art[3];
        sm_imageList = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 26, IMAGE_DIMS, ART_DIMS,
                                            UiArtPath(ACT_CR_EMAIL_ART, art), IMAGE_COUNT);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        ASSERTMSG(sm_imageList, "sm_imageList");
        FrameImageListClose(sm_imageList);
        sm_imageList = nullptr;
        return 0;
    case ACT_CR_EMAIL_MSG_GET:
        // Fills the record with whatever the fields hold, valid or not, so the caller should have
        // heard 6 before using it. A null record is ignored.
        if (auto *record = static_cast<ActCrEmailRecord *>(out)) {
            CtlEditGetText(FrameGetChild(hdr->frameId, ACT_CR_EMAIL_EDIT), record->email, ACT_CR_EMAIL_CHARS);
            CtlEditGetText(FrameGetChild(hdr->frameId, ACT_CR_PASSWORD_EDIT), record->password,
                           ACT_CR_PASSWORD_CHARS);
        }
        return 0;
    default:
        return UiCtlInstanceProc<CActCrEmail>(hdr, msg, out);
    }
}
