/*
 * Runs the page on which a player types login name, password and security name, together with the
 * name edit that shows a territory suffix behind the typed text. ActCtlLoginProc builds the
 * children on creation and answers the page messages; the children's notifications return through
 * OnNotify, which reports to the page's parent whether the entry is complete. The name edit works
 * out its suffix again when text, language or territory changes. Its suffix label doubles as
 * state, since the full name is the typed text plus what that label shows, and both the
 * completeness check and the collected credentials ask the edit for that name.
 */
#include "ui/account/actlogincreds.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/gamelib/gmrules.h"
#include "pref/prapi.h"
#include "ui/account/actdefs.h"
#include "ui/account/actgcapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlbtn.h"
#include "ui/uidefs.h"

namespace {

// The codes are given at creation and used again by Child, NextField and OnNotify, so they must
// stay distinct within the page.
enum : int32_t {
    CHILD_TXT_ACCOUNT = 0,
    CHILD_EDIT_ACCOUNT = 1,
    CHILD_BTN_REMEMBER = 2,
    CHILD_TXT_PASSWORD = 3,
    CHILD_EDIT_PASSWORD = 4,
    CHILD_TXT_SECURITY_TITLE = 5,
    CHILD_TXT_SECURITY_DESC = 6,
    CHILD_EDIT_SECURITY = 7,
};
constexpr int32_t SUFFIX_LABEL = 0;
// Lies outside the numbers that have a suffix (1 and 3 to 6) and means that no label is shown.
constexpr uint32_t SUFFIX_NONE = 7;
// Any index other than 1 and 2 leaves the choice of suffix to language and server; this is the one
// the edit starts with.
constexpr uint32_t TERRITORY_NONE = 3;

// Style bits of the page itself. The two FIXED bits are read at creation and again on enabling, so
// a fixed field does not become editable when the page is switched back on.
constexpr uint32_t PAGE_STYLE_NAME_FIXED = 0x1000;
constexpr uint32_t PAGE_STYLE_SECURITY_FIXED = 0x2000;
constexpr uint32_t PAGE_STYLE_NO_REMEMBER = 0x4000;
constexpr uint32_t PASSWORD_EDIT_CHARS = 404;

constexpr uint32_t PREF_FLAG_REMEMBER_EMAIL = 45;
constexpr uint32_t URL_SECURITY_NAME_HELP = 15;
constexpr uint32_t TEXT_SUFFIX = 8;

// Whether a character may be part of a login name (flags as GmEmailValidate's).
bool ValidateEmailChar(char16_t c, uint32_t flags) {
    return GmEmailCharIsValid(c, flags);
}

// ---- Login-name edit ----

class CLoginNameEdit : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        m_territory = TERRITORY_NONE;
        // OnNotifySelf sizes its marks array by the same constant, so the two have to change
        // together.
        CtlEditSetMaxCount(m_frameId, LOGIN_NAME_CHARS);
        UpdateSuffix(false);
        // Without this registration OnLanguageChange would not be told of a switch, and the suffix
        // can depend on the language.
        FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
    }
    void OnLanguageChange(const FrameMsgLanguage *) override { UpdateSuffix(false); }
    void OnLayout(const FrameMsgSize *) override {
        const FrameId label = FrameGetChild(m_frameId, SUFFIX_LABEL);
        if (!label)
            return;
        char16_t typed[LOGIN_NAME_CHARS + 1];
        CtlEditGetText(m_frameId, typed, LOGIN_NAME_CHARS + 1);
        FramePoint pos;
        FrameSize size, parent;
        uint32_t flags;
        FrameGetPlacement(m_frameId, &pos, &size, &parent, &flags);
        // The suffix follows the typed text (an even-width estimate of it).
        const float width = 0.5f * FrameGetFontHeight(m_frameId) * float(StrLen(typed));
        // With a font height of 20 and 10 typed characters the estimate is 100, so the label
        // starts at 104 and gets 196 of a 300 wide edit. Once the text fills the edit, the label's
        // width stops at 0 instead of turning negative.
        FrameSetRect(label, {width + 4, 0}, {size.w > width + 4 ? size.w - width - 4 : 0, size.h});
    }
    // The edit's own messages; non-zero when answered.
    int32_t OnClassMsg(const FrameMsgHdr &hdr, const void *msg, void *out) {
        switch (hdr.msgId) {
        case CTL_EDIT_MSG_SET_TEXT:
            // The edit sets the text first; the suffix and layout follow.
            FrameDefProc(&hdr, msg, out);
            UpdateSuffix(false);
            FrameInvalidateLayout(m_frameId);
            // Non-zero keeps LoginNameEditProc from passing the message on, which would set the
            // text a second time.
            return 1;
        case LOGIN_NAME_MSG_GET_NAME:
            // The message pointer carries the buffer size as a number, and the buffer itself comes
            // in out.
            GetName(uint32_t(reinterpret_cast<uintptr_t>(msg)), static_cast<char16_t *>(out));
            return 1;
        case LOGIN_NAME_MSG_SET_TERRITORY: {
            const uint32_t territory = uint32_t(reinterpret_cast<uintptr_t>(msg));
            ASSERTMSG(territory < LOGIN_TERRITORIES, "territory < LOGIN_TERRITORIES");
            m_territory = territory;
            // Forced, so the label's text is encoded again even if the new index leads to the same
            // suffix number.
            UpdateSuffix(true);
            return 1;
        }
        default:
            return 0;
        }
    }

    // The edit's own notifications: a text change marks the characters a
    // login name cannot hold.
    void OnNotifySelf(const FrameMsgNotify *n, int32_t *) override {
        if (n->notifyCode != CTL_EDIT_NOTIFY_TEXT)
            return;
        char16_t typed[LOGIN_NAME_CHARS + 1];
        CtlEditGetText(m_frameId, typed, LOGIN_NAME_CHARS + 1);
        // The text buffer above holds LOGIN_NAME_CHARS characters and a terminator, so count
        // cannot exceed this array.
        uint32_t marks[LOGIN_NAME_CHARS];
        const uint32_t count = StrLen(typed);
        for (uint32_t i = 0; i < count; ++i) {
            char16_t c = typed[i];
            // Capitals are folded for the check only, 'Q' (81) being tested as 'q' (113); the text
            // in the edit keeps its case.
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
            marks[i] = ValidateEmailChar(c, GM_EMAIL_FLAG_BACKSLASH_AT) ? 0 : 1;
        }
        CtlEditSetMarks(m_frameId, count, marks);
        // A typed @ removes the suffix and deleting it brings the suffix back; the label must then
        // be placed anew because the text's width has changed.
        UpdateSuffix(false);
        FrameInvalidateLayout(m_frameId);
    }

private:
    void GetName(uint32_t maxChars, char16_t *out) {
        if (!maxChars)
            return;
        CtlEditGetText(m_frameId, out, maxChars);
        const FrameId label = FrameGetChild(m_frameId, SUFFIX_LABEL);
        if (!label)
            return;
        // The suffix is read back from the label, so the name handed out matches the one on
        // screen. The loop stops at the array's end or at a terminator, whichever comes first.
        TArray<char16_t> suffix;
        CtlTextGetDecodedText(label, &suffix);
        const uint32_t used = StrLen(out);
        for (uint32_t i = 0; i < suffix.Count() && suffix[i] && used + i + 1 < maxChars; ++i) {
            out[used + i] = suffix[i];
            out[used + i + 1] = 0;
        }
    }
    // Brings the label in line with the current text, territory, language and server: it is
    // created, re-encoded or destroyed as needed. The label's user data remembers which suffix
    // number it shows.
    void UpdateSuffix(bool force) {
        char16_t typed[LOGIN_NAME_CHARS + 1];
        CtlEditGetText(m_frameId, typed, LOGIN_NAME_CHARS + 1);
        FrameId label = FrameGetChild(m_frameId, SUFFIX_LABEL);
        // If the server's territory is not known, -1 selects no suffix, so the call's result need
        // not be looked at.
        int32_t server = -1;
        GcApiGetServerTerritory(&server);
        const uint32_t s =
            StrChr(typed, u'@', STR_ALL) ? SUFFIX_NONE : ActLoginSuffixTerritory(m_territory, UiLanguageGet(0), server);
        if (s == SUFFIX_NONE) {
            // A missing label is how GetName and OnLayout recognise that there is no suffix.
            if (label)
                FrameDestroy(label);
            return;
        }
        if (!label) {
            label = FrameCreate(m_frameId, 0x20100, SUFFIX_LABEL, CtlTextProc, 0, nullptr);
            const uint32_t colour = 0x60FFFFFF;
            FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
            // A new label is tagged with a number that s cannot have at this point, so the
            // comparison below differs and the text is set for the first time.
            FrameSetUserData(label, int32_t(SUFFIX_NONE));
        }
        if (FrameGetUserData(label) != int32_t(s) || force) {
            CtlTextSetCodedText(label, TextEncode(TEXT_SUFFIX, TEXT_PARAM_STR1, ActLoginSuffixText(s), TEXT_PARAM_NONE));
            FrameSetUserData(label, int32_t(s));
        }
    }

    // Index set through LOGIN_NAME_MSG_SET_TERRITORY, which asserts that it is below
    // LOGIN_TERRITORIES; 1 and 2 force a suffix.
    uint32_t m_territory = TERRITORY_NONE;
};

// ---- Credentials page ----

FrameId Child(FrameId page, int32_t code) {
    return FrameGetChild(page, code);
}

bool EditHasText(FrameId edit) {
    return edit && CtlEditGetTextLength(edit) != 0;
}

// A name is required, and a password too unless the name contains a backslash: "a\b" alone gives
// 1, "a" alone gives 0.
int32_t ActCtlLoginIsComplete(FrameId page) {
    char16_t name[LOGIN_NAME_CHARS] = {};
    FrameSendMsg(Child(page, CHILD_EDIT_ACCOUNT), LOGIN_NAME_MSG_GET_NAME,
                 reinterpret_cast<const void *>(uintptr_t(LOGIN_NAME_CHARS)), name);
    // Asks for the typed length because the name fetched above may consist of nothing but the
    // suffix.
    if (!EditHasText(Child(page, CHILD_EDIT_ACCOUNT)))
        return 0;
    return EditHasText(Child(page, CHILD_EDIT_PASSWORD)) || StrChr(name, u'\\', STR_ALL) ? 1 : 0;
}

void NotifyComplete(FrameId page) {
    // Notification 6 carries the completeness, 1 or 0, as its first parameter.
    FrameNotifyParent(page, 6, ActCtlLoginIsComplete(page), 0);
}

void ActCtlLoginClearPassword(FrameId page) {
    CtlEditSetText(Child(page, CHILD_EDIT_PASSWORD), u"");
    NotifyComplete(page);
}

// Prefers the first field still to be filled in: a name that is present or cannot be edited sends
// the focus to the password.
void FocusFields(FrameId page) {
    const FrameId name = Child(page, CHILD_EDIT_ACCOUNT);
    if (EditHasText(name) || !FrameIsEnabled(name))
        FrameSetFocus(Child(page, CHILD_EDIT_PASSWORD));
    else
        FrameSetFocus(name);
}

// Collects the three fields into the caller's structure, which is zeroed first so that no earlier
// content remains. The login name includes the suffix.
void FillCredentials(FrameId page, LoginCredentials *c) {
    memset(c, 0, sizeof(*c));
    FrameSendMsg(Child(page, CHILD_EDIT_ACCOUNT), LOGIN_NAME_MSG_GET_NAME,
                 reinterpret_cast<const void *>(uintptr_t(LOGIN_NAME_CHARS)), c->loginName);
    char16_t password[PASSWORD_EDIT_CHARS + 1] = {};
    CtlEditGetText(Child(page, CHILD_EDIT_PASSWORD), password, PASSWORD_EDIT_CHARS + 1);
    // The length reported is that of the whole typed password, taken before the copy below limits
    // it to LOGIN_PASSWORD_USED characters.
    GcApiSetPasswordLength(StrLen(password));
    StrCopy(c->password, password, LOGIN_PASSWORD_USED + 1);
    memset(password, 0, sizeof(password));
    CtlEditGetText(Child(page, CHILD_EDIT_SECURITY), c->securityName, LOGIN_SECURITY_CHARS);
}

// The name is the form control that places the edit.
FrameId CreateEdit(FrameId page, uint32_t styles, int32_t code, FrameProc proc, uint32_t maxChars,
                   const char16_t *name) {
    const FrameId edit = FrameCreate(page, styles, code, proc, 0, name);
    CtlEditSetMaxCount(edit, maxChars);
    return edit;
}

FrameId CreateLabel(FrameId page, int32_t code, uint32_t textId, const char16_t *name) {
    const FrameId label = FrameCreate(page, 0x20000, code, CtlTextProc, TextEncodeIdParam(textId), name);
    FrameSetTextStyle(label, 8);
    return label;
}

// The structure saved must exist, which ActCtlLoginProc asserts, but its strings may be null or
// empty; such a field is left blank.
void ActCtlLoginCreate(FrameId page, uint32_t styles, const LoginSavedCredentials *saved) {
    FrameSetMouseFlags(page, 0, 0xFFFFFFFF);
    CreateLabel(page, CHILD_TXT_ACCOUNT, 171, u"TxtAccount");
    // Created directly and not through CreateEdit, because this control sets its own character
    // limit in OnCreate.
    const FrameId name = FrameCreate(page, 0, CHILD_EDIT_ACCOUNT, LoginNameEditProc, 0, u"EditAccount");
    if (styles & PAGE_STYLE_NAME_FIXED)
        FrameEnable(name, 0);
    if (saved->loginName && saved->loginName[0])
        CtlEditSetText(name, saved->loginName);
    if (!(styles & PAGE_STYLE_NO_REMEMBER)) {
        const FrameId remember = FrameCreate(page, CTLBTN_STYLE_CHECKBOX, CHILD_BTN_REMEMBER, UiCtlBtnProc,
                                             TextEncodeIdParam(89051), u"BtnRemember");
        // The box starts from the stored preference; later clicks are written straight back by
        // OnNotify.
        FrameSendMsg(remember, CTLBTN_MSG_SET_CHECKED,
                     reinterpret_cast<const void *>(uintptr_t(PrefGetFlag(PREF_FLAG_REMEMBER_EMAIL) ? 1 : 0)), nullptr);
    }
    CreateLabel(page, CHILD_TXT_PASSWORD, 172, u"TxtPassword");
    CreateEdit(page, CTL_EDIT_STYLE_PASSWORD, CHILD_EDIT_PASSWORD, UiCtlEditProc, PASSWORD_EDIT_CHARS + 1,
               u"EditPassword");
    CreateLabel(page, CHILD_TXT_SECURITY_TITLE, 89049, u"TxtSecurityTitle");
    const FrameId desc = FrameCreate(page, 0x20000, CHILD_TXT_SECURITY_DESC, CtlTextMlProc, TextEncodeIdParam(89050),
                                     u"TxtSecurityDesc");
    FrameSetTextStyle(desc, 0);
    const FrameId security =
        CreateEdit(page, 0x92E000, CHILD_EDIT_SECURITY, UiCtlEditProc, LOGIN_SECURITY_CHARS, u"EditSecurity");
    if (styles & PAGE_STYLE_SECURITY_FIXED)
        FrameEnable(security, 0);
    if (saved->securityName && saved->securityName[0])
        CtlEditSetText(security, saved->securityName);
    // With a saved name just the password is left to type, so the focus starts there.
    FrameSetFocus(saved->loginName && saved->loginName[0] ? Child(page, CHILD_EDIT_PASSWORD) : name);
    // The form places the children by the names given above, so it is set once they all exist.
    FrameSetForm(page, u"ActCtlLogin");
}

// Disabling also takes the focus away if it is inside the page, while a focus elsewhere is left
// alone. Enabling puts it on the password if there is a name, otherwise on the name.
void OnEnable(FrameId page, uint32_t styles, bool enabled) {
    FrameEnable(Child(page, CHILD_EDIT_ACCOUNT), enabled && !(styles & PAGE_STYLE_NAME_FIXED));
    FrameEnable(Child(page, CHILD_EDIT_PASSWORD), enabled);
    FrameEnable(Child(page, CHILD_EDIT_SECURITY), enabled && !(styles & PAGE_STYLE_SECURITY_FIXED));
    if (enabled) {
        const FrameId name = Child(page, CHILD_EDIT_ACCOUNT);
        FrameSetFocus(EditHasText(name) ? Child(page, CHILD_EDIT_PASSWORD) : name);
    } else if (FrameGetFocus() && FrameIsAncestor(page, FrameGetFocus())) {
        FrameSetFocus(0);
    }
}

// Tab order: name -> password -> security name (when it can be edited).
void NextField(FrameId page, int32_t from) {
    const FrameId name = Child(page, CHILD_EDIT_ACCOUNT);
    const FrameId password = Child(page, CHILD_EDIT_PASSWORD);
    const FrameId security = Child(page, CHILD_EDIT_SECURITY);
    switch (from) {
    case CHILD_EDIT_ACCOUNT:
        FrameSetFocus(password);
        break;
    case CHILD_EDIT_PASSWORD:
        // Fields that cannot be edited are skipped; if neither of the other two can be, the focus
        // stays on the password.
        if (FrameIsEnabled(security))
            FrameSetFocus(security);
        else if (FrameIsEnabled(name))
            FrameSetFocus(name);
        break;
    case CHILD_EDIT_SECURITY:
        // Closes the circle, with the password as the fallback for a fixed name.
        FrameSetFocus(FrameIsEnabled(name) ? name : password);
        break;
    default:
        break;
    }
}

void OnNotify(FrameId page, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case CHILD_EDIT_ACCOUNT:
    case CHILD_EDIT_PASSWORD:
    case CHILD_EDIT_SECURITY:
        // Any text change is reported to the parent afresh, and a tab moves on only while the
        // notifying edit really holds the focus.
        if (n->notifyCode == CTL_EDIT_NOTIFY_TEXT)
            NotifyComplete(page);
        else if (n->notifyCode == CTL_EDIT_NOTIFY_TAB && FrameHasFocus(n->childId))
            NextField(page, n->childCode);
        break;
    case CHILD_BTN_REMEMBER:
        if (n->notifyCode == CTLBTN_NOTIFY_CHECKED || n->notifyCode == CTLBTN_NOTIFY_UNCHECKED)
            PrefSetFlag(PREF_FLAG_REMEMBER_EMAIL, n->notifyCode == CTLBTN_NOTIFY_CHECKED ? 1 : 0);
        break;
    case CHILD_TXT_SECURITY_DESC:
        // Anchor 1 in the description text opens the help page on security names; other anchors do
        // nothing.
        if (n->notifyCode == CTLTEXTML_NOTIFY_ANCHOR_CLICK && n->param1 == 1)
            UiLaunchUrlId(URL_SECURITY_NAME_HELP);
        break;
    default:
        break;
    }
}

}  // namespace

// Null for numbers without a suffix. UpdateSuffix does not run into that, since
// ActLoginSuffixTerritory returns 1, 3, 4, 5, 6 or SUFFIX_NONE and the last is handled before this
// call.
const char16_t *ActLoginSuffixText(uint32_t s) {
    switch (s) {
    case 1: return u"@kr.kestrune.example";
    case 3: return u"@tw.kestrune.example";
    case 4: return u"@jp.kestrune.example";
    case 5: return u"@cn.kestrune.example";
    case 6: return u"@cn2.kestrune.example";
    default: return nullptr;
    }
}

// The index decides first, then the language, then the server. Index 2 gives 6 whatever the rest;
// index 3 with language 6 and server 1 gives 3; index 3 with language 0 and server 4 gives 4.
uint32_t ActLoginSuffixTerritory(uint32_t index, uint32_t language, int32_t server) {
    if (index == 2)
        return 6;
    if (index == 1)
        return 5;
    switch (language) {
    case 1: return 1;
    case 6: return 3;
    case 8: return 4;
    default: break;
    }
    // Suffixes 5 and 6 can be reached through the index alone: a server value of 5, like -1, ends
    // in SUFFIX_NONE.
    if (server == 1 || server == 3 || server == 4)
        return uint32_t(server);
    return SUFFIX_NONE;
}

int32_t LoginNameEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= CTL_EDIT_STYLE_NO_WHITESPACE;
        *base->baseProc = UiCtlEditProc;
        return 0;
    }
    // Class messages go to the instance only once the frame's parameter slot is filled. A zero
    // result means the message was not answered, and it continues on the ordinary path below.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param)
        if (const int32_t result = UiCtlInstancePtr<CLoginNameEdit>(hdr)->OnClassMsg(*hdr, msg, out))
            return result;
    return UiCtlInstanceProc<CLoginNameEdit>(hdr, msg, out);
}

int32_t ActCtlLoginProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId page = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The message holds the address of the creation parameter, which is itself the pointer to
        // the saved credentials.
        const auto *saved = reinterpret_cast<const LoginSavedCredentials *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(saved, "msg.createParam");
        ActCtlLoginCreate(page, hdr->styles, saved);
        break;
    }
    case FRAME_MSG_ENABLE:
        OnEnable(page, hdr->styles, FrameMsgValue(msg) != 0);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnNotify(page, static_cast<const FrameMsgNotify *>(msg));
        break;
    case LOGINPAGE_MSG_GET_CREDENTIALS:
        // The message pointer is the caller's structure to fill, hence the cast that removes
        // const.
        FillCredentials(page, static_cast<LoginCredentials *>(const_cast<void *>(msg)));
        return 1;
    case LOGINPAGE_MSG_CLEAR:
        ActCtlLoginClearPassword(page);
        CtlEditSetText(Child(page, CHILD_EDIT_ACCOUNT), u"");
        FrameSetFocus(Child(page, CHILD_EDIT_ACCOUNT));
        // The name was still present when ActCtlLoginClearPassword notified the parent. For a name
        // such as "a\b" that report said complete, so the final state has to be sent again.
        NotifyComplete(page);
        return 1;
    case LOGINPAGE_MSG_CLEAR_PASSWORD:
        ActCtlLoginClearPassword(page);
        return 1;
    case LOGINPAGE_MSG_IS_COMPLETE:
        if (out)
            *static_cast<int32_t *>(out) = ActCtlLoginIsComplete(page);
        return 1;
    case LOGINPAGE_MSG_FOCUS_NAME:
        FrameSetFocus(Child(page, CHILD_EDIT_ACCOUNT));
        return 1;
    case LOGINPAGE_MSG_FOCUS:
        FocusFields(page);
        return 1;
    case LOGINPAGE_MSG_SET_TERRITORY:
        // The index travels as the pointer's value, so the message is forwarded unchanged.
        FrameSendMsg(Child(page, CHILD_EDIT_ACCOUNT), LOGIN_NAME_MSG_SET_TERRITORY, msg, nullptr);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
