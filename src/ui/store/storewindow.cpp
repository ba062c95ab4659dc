/*
 * Runs the store window: a frame whose child pages are chosen by a state machine, with a cart,
 * fading 3D backdrops and the exchange of requests and replies with the store server. StoreWndProc
 * routes frame messages to the CStoreWnd instance; creating it sends the open request, and the
 * open reply and then the catalogue reply bring up the first page. Child notifications reach
 * OnNotify, which moves the state, and ShowPages then brings the children, the theme and the
 * layout form in line with it. Purchase, account and login requests disable the window behind a
 * wait box; the reply handlers remove that box and either carry on or show an error box whose
 * buttons close, re-enable or retry.
 */
#include "ui/store/storewindow.h"

#include <cstring>
#include <new>

#include "base/os/osmem.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "lang/langapi.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlbtn.h"
#include "ui/store/storeart.h"
#include "ui/store/storebrowse.h"
#include "ui/store/storecart.h"
#include "ui/store/storecheckout.h"
#include "ui/store/storeconfirm.h"
#include "ui/store/storectl.h"
#include "ui/store/storepromo.h"
#include "ui/store/storestart.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/rtlarray.h"
#include "ui/store/storegcapi.h"
#include "ui/store/storelink.h"
#include "ui/store/storenav.h"
#include "ui/store/storenewacct.h"
#include "ui/store/storephone.h"
#include "ui/store/storereq.h"
#include "ui/store/storewizard.h"
#include "ui/uidefs.h"
#include "ui/uiinterfacestate.h"
#include "ui/uilanguage.h"
#include "ui/uiservices.h"

namespace {

constexpr int LOG_WARNING = 2;
constexpr float FADE_SECONDS = 0.25f;
constexpr uint32_t FADE_FLAG_START_AT_ONCE = 4;
// Goes with the window's own fade in Close(). The page fades in ShowPages leave it out, because a
// page that fades away is kept and shown again later.
constexpr uint32_t FADE_FLAG_CLOSE = 1;
constexpr uint32_t BACKDROPS = 5;
// Lies outside the id ranges in s_themes, so StoreThemeFind fails for it and ApplyTheme falls back
// to the look of the current state.
constexpr uint32_t STORE_ID_NONE = 100;
constexpr uint32_t STORE_WND_STYLE = 0x80;
constexpr float BACKDROP_FOV = 1.3089970f;  // 75 degrees
constexpr float BACKDROP_FAR = 1000;

constexpr uint32_t TEXT_LEAVE_QUESTION = 38537;
constexpr uint32_t TEXT_LEAVE_YES = 25;
constexpr uint32_t TEXT_LEAVE_NO = 26;
constexpr uint32_t TEXT_WAIT = 41250;
constexpr uint32_t TEXT_CHECKOUT_NOTICE = 41252;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t TEXT_LANGUAGE_REFUSED = 40930;
constexpr uint32_t TEXT_CHECKOUT_NEXT = 37736;
constexpr uint32_t TEXT_LOGO = 33141;
constexpr uint32_t TEXT_WARNING = 40542;

constexpr uint32_t ART_LOGO = 134737;
constexpr uint32_t ART_TOP_BAR = 200563;
constexpr uint32_t ART_UNDERLAY = 200556;

constexpr uint32_t STYLE_LEAVE_QUESTION = 0x254030;
constexpr uint32_t STYLE_WAIT = 0x30;
constexpr uint32_t STYLE_WAIT_CREATE = 0x8030;
constexpr uint32_t STYLE_CHECKOUT_NOTICE = 0x88030;

// The position in this list is the backdrop number that s_storeStateThemes and s_themes refer to,
// so reordering the files means renumbering both tables.
constexpr uint32_t s_backdropFiles[BACKDROPS] = {193159, 193156, 296983, 272066, 200569};

// One child page and the states it belongs to. The row's index in s_storePages is also its child
// code, so rows must stay in the order of the STORE_CHILD_ constants that SendPage, Child and
// OnNotify use.
struct StorePageInfo {
    const char16_t *name;
    FrameProc proc;
    // Bit n set means the page is shown in state n: 0x600 has bits 9 and 10 set, so such a row is
    // visible in states 9 and 10 and hidden in the rest.
    uint32_t stateMask;
    int32_t layer;
    uint32_t style;
    // Nonzero makes ShowPages move the focus to this page when it does not have it yet.
    uint32_t takeFocus;
    // Nonzero ties the page's enabled state to the next state: it is disabled while GetNextState()
    // is -1. Rows with 0 are enabled whenever they are shown.
    uint32_t enableByNext;
    // Nonzero pushes StorePanelFrameProc onto the frame. That happens once, when the page is
    // created, not each time it is shown again.
    uint32_t panelSkin;
};

// ShowPages walks this from top to bottom, so when two visible rows both take the focus the later
// one ends up with it. No two such rows share a state here, and a new row should keep to that.
constexpr StorePageInfo s_storePages[STORE_PAGE_ROWS] = {
    {u"BtnCancel", WizardBtnCancelProc, 0x30, 1, 0, 0, 0, 0},
    {u"BtnNext", WizardBtnNextProc, 0x18, 1, 0, 0, 1, 0},
    {u"BtnPrev", WizardBtnBackProc, 0x4d, 1, 0, 0, 0, 0},
    {u"BtnShopPrev", WizardBtnBackProc, 0x600, 1, 0, 0, 0, 0},
    {u"Categories", CStoreCategoryTabsProc, 0x680, 2, 0, 0, 0, 0},
    {u"Checkout", StoreCheckoutProc, 0x1, 0, 0, 1, 0, 1},
    {u"CheckoutNext", StoreBtnCheckoutNextProc, 0x1, 0, 0, 0, 1, 0},
    {u"Confirm", StoreConfirmProc, 0x2, 0, 0, 1, 0, 1},
    {u"CreateLogin", StoreNewLoginPageProc, 0x4, 0, 0, 1, 0, 1},
    {u"CreateNew", StoreNewAccountPageProc, 0x8, 0, 0, 1, 0, 1},
    {u"NewNext", WizardBtnNextProc, 0x4, 0, 0, 0, 1, 0},
    {u"LinkExisting", CStoreLinkPageProc, 0x30, -1, 0, 1, 0, 1},
    {u"LoginNext", WizardBtnNextProc, 0x20, 1, 0, 0, 1, 0},
    {u"Logo", StoreLogoProc, 0xfffffeff, 5, 0, 0, 0, 0},
    {u"PhonePayment", StorePhonePageProc, 0x40, 1, 0, 1, 0, 0},
    {u"Promo", StorePromoPageProc, 0x80, 2, 0, 1, 0, 0},
    {u"NavBar", CStoreNavBarProc, 0x780, 4, 0, 0, 0, 0},
    {u"StartPage", StoreStartProc, 0x100, 1, 0, 1, 0, 0},
    {u"Store", CStoreBrowsePageProc, 0x600, 0, 0, 0, 0, 0},
    {u"TopBar", StoreTopBarProc, 0x780, -1, 0, 0, 0, 0},
    {u"Warning", StoreWarningProc, 0x641, 0, 0, 0, 0, 0},
};

// Layout form applied on top of Store-Base for each state. Null means the base form is enough.
constexpr const char16_t *s_storeStateForms[STORE_STATES] = {
    u"Store-Checkout", nullptr, u"Store-CreateNew", u"Store-CreateNew", u"Store-Link", u"Store-Link",
    u"Store-PhonePay", nullptr, nullptr,          nullptr,          nullptr,
};

// Look of a state when no product theme applies: a backdrop index and a background colour on the 0
// to 255 scale.
struct StateTheme {
    uint32_t backdrop;
    float r, g, b;
};
constexpr StateTheme s_storeStateThemes[STORE_STATES] = {
    {0, 0, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {4, 0, 0, 0},
};

// Look and music for the store ids from first to last, both ends included. Several rows repeat one
// look because its ids are not contiguous.
struct ThemeRow {
    uint32_t first;
    uint32_t last;
    uint32_t backdrop;
    float r, g, b;
    uint32_t music;
};
// The ranges do not overlap, so row order does not affect the result. Ids in the gaps, such as 18
// to 26 or 30, have no theme of their own.
constexpr ThemeRow s_themes[] = {
    {0, 6, 0, 4, 16, 97, 0xA916DEDA},    {27, 27, 0, 4, 16, 97, 0xA916DEDA},
    {31, 36, 0, 4, 16, 97, 0xA916DEDA},  {43, 48, 0, 4, 16, 97, 0xA916DEDA},
    {7, 13, 1, 95, 66, 22, 0x41BDBC26},  {28, 28, 1, 95, 66, 22, 0x41BDBC26},
    {14, 15, 3, 113, 63, 106, 0x6838B489}, {29, 29, 3, 113, 63, 106, 0x6838B489},
    {16, 17, 2, 60, 25, 39, 0xF1145736},
};

void PlayClickSound() {
    StorePlayClickSound();
}

// Checkout needs lines, each with a quantity.
int32_t ClampByte(float v) {
    // Truncates rather than rounds, so 60.9 gives 60. Pinning both ends before the cast keeps an
    // out-of-range value from spilling into the neighbouring channel when OnCustomRender packs the
    // colour.
    return v <= 0 ? 0 : v >= 255 ? 255 : int32_t(v);
}

// One critically damped step of a single value over dt.
void SmoothStep(SmoothDamp *s, float dt) {
    MathSmoothDamp(s, dt);
}

// The window instance. The state object says which page is current and where Back and Next lead;
// the other fields record what must survive between a request and its reply. Code that changes the
// state directly has to call ShowPages afterwards, or the children keep showing the old page.
class CStoreWnd : public CUiCtlInstance {
public:
    void OnTick(const FrameMsgTick *msg) override;
    void OnRebuildContent(const FrameMsgPaint *msg) override;
    void OnCreate(const void *msg) override;
    void OnDestroy() override;
    void OnLanguageChange(const FrameMsgLanguage *msg) override;
    void OnServerMsg(const FrameMsgClientMsg *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnRender(const FrameMsgRenderBegin *msg) override;
    void OnCustomRender(const FrameMsgRender *msg) override;

    // Store messages the procedure hands on; false when not handled here.
    bool OnStoreMsg(uint32_t msgId, const void *msg, void *out);
    void Release();
    void Close();
    void View(StoreWndView *view) const;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void DestroyChild(int32_t code);
    // Does nothing when the page has not been created yet, and then leaves out untouched. Callers
    // that read out must therefore fill it with defaults first.
    void SendPage(int32_t code, uint32_t msgId, const void *msg = nullptr, void *out = nullptr);

    void ShowPages();
    void ReplacePage(uint32_t s);
    void SetNextIfChanged(int32_t s);
    void ClearNext();
    void GoBackPage();
    void GoNextPage();
    void UpdateCheckout();
    void ApplyTheme();
    void OnLogoClick();
    void SwitchCataloguePage(uint32_t index);
    void BuyNow();
    void ShowPromo();
    void CreateWait(int32_t code, uint32_t style);

    void ReopenStore();
    void Purchase();
    void CreateAccount();
    void PaymentLogin();
    void AskCatalogue();

    void OnOpenReply(const FrameMsgClientMsg *msg);
    void OnCatalogueReply(const FrameMsgClientMsg *msg);
    void OnPurchaseReply(const FrameMsgClientMsg *msg);

public:
    // Owned handles, opened in OnCreate and closed in Release. A slot may be null, and
    // OnCustomRender skips it then.
    HModel backdropModels[BACKDROPS] = {};
    // Channels run from 0 to 255, not 0 to 1, because OnCustomRender packs them as bytes. The
    // starting value of (1, 0, 0) is therefore almost black.
    SmoothDamp3 backColour{1.0f, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    // Owned here, but pages get its address through STORE_MSG_GET_CART. They must not use that
    // pointer once the window is gone.
    StoreShopCart cart;
    // Kept from the create record so that a retry from the error box can repeat the same open
    // request.
    uint32_t openArg = 0;
    // Blend weight of each backdrop. ApplyTheme sets the targets to 0 or 1 and OnTick eases
    // towards them, so during a change two backdrops are partly visible at once.
    SmoothDamp backdropFade[BACKDROPS] = {
        {FADE_SECONDS, 0, 0, 0}, {FADE_SECONDS, 0, 0, 0}, {FADE_SECONDS, 0, 0, 0},
        {FADE_SECONDS, 0, 0, 0}, {FADE_SECONDS, 0, 0, 0},
    };
    // Last product picked through STORE_MSG_SELECT_PRODUCT. It chooses the theme in states other
    // than the start page.
    uint32_t selectedStoreId = STORE_ID_NONE;
    // NONE until an open reply succeeds, which makes it LINKED. CreateAccount and PaymentLogin set
    // PENDING, and that value has to last through the open reply, because OnCatalogueReply uses it
    // to tell a finished login from a plain opening.
    uint32_t paymentState = STORE_PAYMENT_NONE;
    // Remembers the link page's last report that its login can be sent, so that switching back to
    // the login choice restores the Next button without a new report.
    uint32_t loginReady = 0;
    // Chooses where a login leads once it completes: 1 goes to phone payment, 0 to the checkout.
    // BuyNow sets it and the navigation bar's checkout request clears it.
    uint32_t buyNow = 0;
    // One-shot request from the create record, cleared by the first accepted catalogue so that a
    // later catalogue does not bring the promo page back.
    uint32_t openOnPromo = 0;
    UiInterfaceState state{STORE_STATES};
    uint32_t underlayInset = 0;  // top inset of the underlay, or none
    bool underlay = false;
    bool released = false;
};

void CStoreWnd::DestroyChild(int32_t code) {
    if (const FrameId child = Child(code))
        FrameDestroy(child);
}

void CStoreWnd::SendPage(int32_t code, uint32_t msgId, const void *msg, void *out) {
    if (const FrameId page = Child(code))
        FrameSendMsg(page, msgId, msg, out);
}

void CStoreWnd::OnCreate(const void *msg) {
    // The message holds the creation parameter, and that value is itself the address of the
    // record. It is zero when the opener passed no record, and the defaults then stay.
    const auto *create = reinterpret_cast<const StoreCreateRecord *>(*static_cast<const uintptr_t *>(msg));
    cart.Init();
    if (create) {
        openArg = create->openArg;
        openOnPromo = create->openOnPromo;
        cart.SetPromoFlags(create->promoFlags);
    }
    // Starts on the link state, but no page is built until a catalogue arrives. If the first open
    // request fails, the error box therefore finds this state, and its retry goes to ReopenStore.
    state.Init(STORE_STATES, STORE_STATE_LINK_NEW);
    const float origin[3] = {0, 0, 0};
    for (uint32_t i = 0; i < BACKDROPS; ++i) {
        char16_t path[3];
        backdropModels[i] = ModelCreateEx(UiArtPath(s_backdropFiles[i], path), origin, 130, nullptr);
    }
    // Together these lists name the messages the frame registers for. A new broadcast that
    // OnStoreMsg should handle needs an entry here as well as an id inside the range StoreWndProc
    // tests.
    for (uint32_t id : {uint32_t(FRAME_MSG_TICK), uint32_t(FRAME_MSG_LANGUAGE), uint32_t(FRAME_MSG_CLIENT_MSG),
                        uint32_t(FRAME_MSG_RENDER_BEGIN), UI_MSG_GAME_LEAVE})
        FrameRegisterMsg(m_frameId, id);
    for (uint32_t id : {STORE_MSG_ITEM_ADDED, STORE_MSG_SHOW_CATEGORY, STORE_MSG_GET_CART, STORE_MSG_GET_CATEGORY,
                        STORE_MSG_SELECT_PRODUCT, STORE_MSG_BUY_NOW, STORE_MSG_PHONE_SUBMIT, STORE_MSG_ITEM_REMOVED,
                        STORE_MSG_SHOW_PROMO, STORE_MSG_QUANTITY_CHANGED})
        FrameRegisterMsg(m_frameId, id);
    ReopenStore();
    uint32_t reason = 0;
    if (!UiLanguageIsAllowed(UiLanguageGet(LANGUAGE_USE_TEXT), LANGUAGE_USE_TEXT, &reason)) {
        // Read before the default is applied; afterwards it would name the new language, and the
        // message would report the wrong one as refused.
        const uint32_t language = UiLanguageGet(LANGUAGE_USE_TEXT);
        UiLanguageApplyDefault();
        if (reason == UI_LANGUAGE_REFUSED_STORE)
            UiMsgBoxCreate(0, 0, TextEncode(TEXT_LANGUAGE_REFUSED, 10, TextEncodeId(LangGetNameTextId(language)), 0),
                           0, 0);
    }
}

// Reached from the destroy message in StoreWndProc and also from OnDestroy, so the flag makes the
// second call harmless.
void CStoreWnd::Release() {
    // Runs once, when the frame is destroyed.
    if (released)
        return;
    released = true;
    for (HModel &m : backdropModels) {
        if (m)
            HandleClose(HandleToRec(m));
        m = {};
    }
    StoreFileFreeAll();
    GcApiStoreClose();
    SndSetMusicMode(STORE_MUSIC_MODE, int32_t(STORE_MUSIC_CLOSED));
    cart.items.Clear();  // frees the lines
}

void CStoreWnd::OnDestroy() {
    Release();
}

void CStoreWnd::OnLanguageChange(const FrameMsgLanguage *) {
    cart.RefreshRegion();
}

void CStoreWnd::OnTick(const FrameMsgTick *msg) {
    // Uses the smoothed tick time so that one long frame does not make the colour and the fades
    // jump.
    const float dt = msg->smoothed;
    MathSmoothDamp3(&backColour, dt);
    for (SmoothDamp &f : backdropFade)
        SmoothStep(&f, dt);
}

// Requests the art of the categories at hand as each render begins. The start page leads to both
// catalogue pages, so both are prefetched there; a catalogue page asks for its own.
void CStoreWnd::OnRender(const FrameMsgRenderBegin *) {
    const uint32_t s = state.GetState();
    if (s == STORE_STATE_START) {
        StoreFilePrefetch(ConstStoreGetCategory(0));
        StoreFilePrefetch(ConstStoreGetCategory(1));
    } else if (s >= STORE_STATE_STORE_START && s <= STORE_STATE_STORE_LAST) {
        StoreFilePrefetch(ConstStoreGetCategory(s - STORE_STATE_STORE_START));
    }
}

void CStoreWnd::OnRebuildContent(const FrameMsgPaint *msg) {
    // Content is rebuilt per layer, and the underlay belongs to the lowest one. Without this test
    // a rebuild of another layer would add the quad as well.
    if (!(msg->layers & 1))
        return;
    const uint32_t s = state.GetState();
    underlay = s != STORE_STATE_PROMO && s != STORE_STATE_START;
    // Leaves room for the top strip on the catalogue pages. In a window 600 high the underlay then
    // spans y 0 to 495; at 105 or less nothing remains, and the test on y1 skips the quad.
    underlayInset = (s >= STORE_STATE_STORE_START && s <= STORE_STATE_STORE_LAST) ? 105 : 0;
    // The underlay is a textured quad under the pages, drawn as the
    // window's own content (y up: the inset comes off the top).
    const FrameRect rect{0, 0, msg->width, msg->height - float(underlayInset)};
    if (underlay && rect.y1 > 0) {
        char16_t path[3];
        FrameContentAddArt(m_frameId, &rect, UiArtPath(ART_UNDERLAY, path), {4, 4}, {0, 0}, {4, 4}, 7, 0, 0,
                           nullptr);
    }
}

void CStoreWnd::OnCustomRender(const FrameMsgRender *msg) {
    // Has to come before the pushes below, since the matching pops stand at the end of the
    // function and an early return between them would leave the transform stacks unbalanced.
    if (!GrDeviceExists())
        return;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetProjection(m_frameId, BACKDROP_FOV, BACKDROP_FAR, 0);
    static constexpr float s_eye[3] = {-60, 0, 0}, s_at[3] = {0, 0, 0}, s_up[3] = {0, 0, -1};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, s_eye, s_at, s_up);
    GrDeviceSetViewport(nullptr, reinterpret_cast<const float *>(&msg->viewport));
    // Opaque ARGB from the damped colour. A settled (4, 16, 97) gives 0xFF041061.
    const uint32_t argb = 0xFF000000u | uint32_t(ClampByte(backColour.current[0])) << 16 |
                          uint32_t(ClampByte(backColour.current[1])) << 8 | uint32_t(ClampByte(backColour.current[2]));
    // Depth is cleared with the colour so that the backdrop models are tested against each other
    // and not against what was drawn before.
    GrDeviceClear(nullptr, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &argb);
    TArray<HGrModel> list;
    for (uint32_t i = 0; i < BACKDROPS; ++i) {
        if (!backdropModels[i])
            continue;
        // The list is reused, so it is emptied for each backdrop. Otherwise the alpha below would
        // also be written to the models of the backdrops before it.
        list.Clear();
        ModelUpdate(backdropModels[i], msg->elapsed, &list, 0);
        // A fully faded-in backdrop stops at 40 percent, so the background colour shows through:
        // weight 1 gives alpha 102, weight 0.5 gives 51.
        const auto alpha = uint8_t(ClampByte(backdropFade[i].current * 0.4f * 255.0f));
        for (uint32_t m = 0; m < list.Count(); ++m)
            GrModelSetAlpha(list[m], alpha);
        if (list.Count()) {
            GrModelArraySetFrustum(list.Count(), list.Ptr());
            GrDeviceRenderModels(nullptr, list.Count(), list.Ptr(), 0);
        }
    }
    GrDeviceFlush(nullptr);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// Makes the children match the state. Pages are created the first time their state comes up and
// afterwards faded and disabled instead of destroyed, so what the user typed or chose on them is
// still there on return.
void CStoreWnd::ShowPages() {
    const uint32_t s = state.GetState();
    if (!state.ValidateState(s)) {
        LogMsgA(LOG_WARNING, "Store: no state %u to show", s);
        return;
    }
    ApplyTheme();
    // Next may hold a value that is not a page, such as STORE_NEXT_REQUEST. Anything but -1
    // enables the buttons that depend on it.
    const bool nextSet = state.GetNextState() != -1;
    for (int32_t r = 0; r < STORE_PAGE_ROWS; ++r) {
        const StorePageInfo &row = s_storePages[r];
        FrameId c = Child(r);
        if (row.stateMask & (1u << s)) {
            if (c) {
                FrameShow(c, 1);
                // Starts from the present opacity, so a page called back in the middle of fading
                // out does not flicker to zero first.
                FrameFade(c, FrameGetOpacity(c), 1, FADE_SECONDS, 0);
            } else {
                // The row index doubles as the child code, which is how Child(r) finds the page
                // the next time and how OnNotify recognises its sender.
                c = FrameCreate(m_frameId, row.style, r, row.proc, 0, row.name);
                FrameSetLayer(c, row.layer);
                FrameFade(c, 0, 1, FADE_SECONDS, FADE_FLAG_START_AT_ONCE);
                if (row.panelSkin)
                    FramePushClass(c, StorePanelFrameProc, 0);
            }
            if (row.takeFocus && !FrameHasFocus(c))
                FrameSetFocus(c);
            FrameEnable(c, row.enableByNext ? (nextSet ? 1 : 0) : 1);
        } else if (c) {
            FrameFade(c, 1, 0, FADE_SECONDS, 0);
            // A page that is fading away still exists and could take clicks, so it is disabled at
            // once.
            FrameEnable(c, 0);
        }
    }
    // Sent after the loop so that a link page created by this very call receives it too.
    if (s == STORE_STATE_LINK_NEW || s == STORE_STATE_LINK_LOGIN)
        FrameBroadcastMsg(STORE_MSG_LINK_RESET, nullptr, nullptr);
    // The base form goes first and the state's own form second, so the second can override
    // positions set by the first.
    FrameSetForm(m_frameId, u"Store-Base");
    if (s_storeStateForms[s])
        FrameSetForm(m_frameId, s_storeStateForms[s]);
    // OnRebuildContent derives the underlay and its inset from the state, so the window's own
    // content has to be rebuilt after a change.
    FrameInvalidate(m_frameId);
}

void CStoreWnd::ReplacePage(uint32_t s) {
    if (state.Replace(s))
        ShowPages();
}

// Skips ShowPages when nothing changes, since each call restarts fades and may move the focus.
// Some callers pass STORE_NEXT_REQUEST to enable a button whose click sends a request instead of
// turning the page.
void CStoreWnd::SetNextIfChanged(int32_t s) {
    if (state.GetNextState() != s) {
        state.SetNext(uint32_t(s));
        ShowPages();
    }
}

// The value -1 stands for no next state, and ShowPages then disables the pages marked
// enableByNext.
void CStoreWnd::ClearNext() {
    if (state.GetNextState() != -1) {
        state.SetNext(uint32_t(-1));
        ShowPages();
    }
}

void CStoreWnd::GoBackPage() {
    if (!state.ValidateState(uint32_t(state.GetBack()))) {
        // A back link that is not a state (nothing to go back to).
        LogMsgA(LOG_WARNING, "Store: no way back from state %u", state.GetState());
        return;
    }
    state.GoBack();
    ShowPages();
    const uint32_t s = state.GetState();
    // Lines may have been changed on the page just left, so the catalogue pages get their
    // navigation bar and next state refreshed. UpdateCheckout calls back here in the checkout
    // state only, so the two do not recurse without end.
    if (s == STORE_STATE_STORE_START || s == STORE_STATE_STORE_LAST)
        UpdateCheckout();
}

void CStoreWnd::GoNextPage() {
    const int32_t next = state.GetNextState();
    if (next < 0 || !state.ValidateState(uint32_t(next))) {
        LogMsgA(LOG_WARNING, "Store: no next state from %u", state.GetState());
        return;
    }
    state.GoNext();
    ShowPages();
}

// Brings the checkout page, the navigation bar and the next state in line with the cart. It acts
// in the checkout, start and catalogue states and leaves the next state of the other pages alone,
// because there it depends on their own input.
void CStoreWnd::UpdateCheckout() {
    const uint32_t s = state.GetState();
    const bool catalogue = s >= STORE_STATE_START && s <= STORE_STATE_STORE_LAST;
    if (!cart.IsReady()) {
        if (s == STORE_STATE_CHECKOUT) {
            // A checkout without lines has nothing to show, so it goes back. If there is no valid
            // way back the state is still the checkout, and the code carries on to refresh that
            // page in place.
            if ((cart.items.Count() == 0)) {
                GoBackPage();
                // GoBackPage already refreshed a catalogue state.
                if (state.GetState() != STORE_STATE_CHECKOUT)
                    return;
            }
            SendPage(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_71);
        }
        if (s == STORE_STATE_CHECKOUT || catalogue) {
            ClearNext();
            // The flag travels in the pointer value itself: 0 here for a cart that is not ready, 1
            // below for one that is.
            SendPage(STORE_CHILD_NAV_BAR, STORE_PAGE_MSG_73, reinterpret_cast<const void *>(uintptr_t(0)));
        }
        return;
    }
    if (s == STORE_STATE_CHECKOUT) {
        SendPage(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_71);
    } else if (catalogue) {
        SendPage(STORE_CHILD_NAV_BAR, STORE_PAGE_MSG_73, reinterpret_cast<const void *>(uintptr_t(1)));
        // A linked account goes straight to the checkout. Otherwise the link page comes first,
        // with its earlier input reset so that an old readiness report cannot enable Next.
        if (paymentState == STORE_PAYMENT_LINKED) {
            SetNextIfChanged(STORE_STATE_CHECKOUT);
        } else {
            loginReady = 0;
            SendPage(STORE_CHILD_LINK_EXISTING, STORE_PAGE_MSG_70);
            SetNextIfChanged(STORE_STATE_LINK_NEW);
        }
    }
}

void CStoreWnd::ApplyTheme() {
    const uint32_t s = state.GetState();
    StoreTheme theme{};
    // The start page keeps its own look even with a product selected. Elsewhere the product's
    // theme wins if it has one: id 28 gives backdrop 1 on (95, 66, 22), while an id without a row
    // takes the state's entry.
    if (s == STORE_STATE_START || !StoreThemeFind(selectedStoreId, &theme)) {
        const StateTheme &row = s_storeStateThemes[s < STORE_STATES ? s : 0];
        theme = {row.backdrop, {row.r, row.g, row.b}, 0};
    } else {
        // Only a product theme carries music. Falling back to a state theme leaves the music that
        // is playing as it is.
        SndSetMusicMode(STORE_MUSIC_MODE, int32_t(theme.music));
    }
    for (uint32_t i = 0; i < 3; ++i)
        backColour.target[i] = theme.colour[i];
    // All targets drop to 0 before the chosen one is raised, so the old backdrop fades out while
    // the new one fades in. OnTick does the movement; nothing jumps here.
    for (SmoothDamp &f : backdropFade)
        f.target = 0;
    backdropFade[theme.backdrop].target = 1;
}

void CStoreWnd::Close() {
    // Disabled first, so that no click can start another action while the window fades out.
    FrameEnable(m_frameId, 0);
    FrameFade(m_frameId, 1, 0, FADE_SECONDS, FADE_FLAG_CLOSE);
    FrameNotifyParent(m_frameId, UI_NOTIFY_DONE, 0, 0);
}

// Also serves the promo page's notification. In states other than promo and the two catalogue
// pages a click changes nothing.
void CStoreWnd::OnLogoClick() {
    const uint32_t s = state.GetState();
    if (s == STORE_STATE_PROMO)
        GoBackPage();
    else if (s == STORE_STATE_STORE_START || s == STORE_STATE_STORE_LAST)
        ReplacePage(STORE_STATE_START);
}

void CStoreWnd::SwitchCataloguePage(uint32_t index) {
    if (index > 1) {
        LogMsgA(LOG_WARNING, "Store: no catalogue page %u", index);
        return;
    }
    // Steps the state object back without redrawing, because ReplacePage shows the result.
    // Replacing from the promo state directly would swap out the promo entry and leave the page
    // beneath it in the history.
    if (state.GetState() == STORE_STATE_PROMO)
        state.GoBack();
    ReplacePage(STORE_STATE_STORE_START + index);
    UpdateCheckout();
    // Comes last, so that a catalogue page created by ReplacePage above hears which category is
    // shown.
    FrameBroadcastMsg(STORE_MSG_CATEGORY_SHOWN, reinterpret_cast<const void *>(uintptr_t(index)), nullptr);
}

// Takes a linked account to phone payment at once. Otherwise it opens the link page, and the
// buyNow flag makes OnCatalogueReply continue to phone payment after the login.
void CStoreWnd::BuyNow() {
    buyNow = 1;
    int32_t target = STORE_STATE_PHONE_PAYMENT;
    if (paymentState != STORE_PAYMENT_LINKED) {
        loginReady = 0;
        SendPage(STORE_CHILD_LINK_EXISTING, STORE_PAGE_MSG_70);
        target = STORE_STATE_LINK_NEW;
    }
    SetNextIfChanged(target);
    GoNextPage();
}

void CStoreWnd::ShowPromo() {
    state.Set(STORE_STATE_PROMO);
    // Sets Back explicitly so that leaving the promo page leads to the start page, whatever state
    // the window was in before.
    state.SetBackOf(STORE_STATE_PROMO, STORE_STATE_START);
    ShowPages();
}

void CStoreWnd::CreateWait(int32_t code, uint32_t style) {
    // Child codes must be unique for Child() to find the right frame, so a wait box left from an
    // earlier request is removed before its code is used again.
    DestroyChild(code);
    const FrameId wait =
        FrameCreate(m_frameId, style, code, UiCtlTextProc, reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_WAIT)),
                    nullptr);
    FramePushClass(wait, UiCtlDlgProc, 0);
}

void CStoreWnd::ReopenStore() {
    DestroyChild(STORE_CHILD_NET_WAIT);
    // The dialog goes up before the request is sent, so OnOpenReply finds it to remove. Its cancel
    // notification closes the store.
    FrameCreate(m_frameId, 0, STORE_CHILD_NET_WAIT, DlgNetCancelProc, 0, nullptr);
    GcApiStoreOpen(openArg);
}

void CStoreWnd::Purchase() {
    // Stops a second order while this one is under way. OnPurchaseReply enables the window on
    // success; after a failure the error box does it or runs this method again.
    FrameEnable(m_frameId, 0);
    auto *order = static_cast<StoreOrderRecord *>(MEMALLOC(sizeof(StoreOrderRecord)));
    // The checkout page fills the record through the message below. Zeroing it first keeps stray
    // heap contents out of the request if a page leaves a field alone.
    memset(order, 0, sizeof(*order));
    SendPage(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_70, nullptr, order);
    CreateWait(STORE_CHILD_WAIT_PURCHASE, STYLE_WAIT);
    StoreRequestPurchase(*order);
    // The order is wiped before its memory is freed, so the buyer's entries do not linger on the
    // heap. It has to follow the request, which reads the record.
    StoreOrderWipe(order);
    MemFree(order);
}

void CStoreWnd::CreateAccount() {
    FrameEnable(m_frameId, 0);
    auto *record = static_cast<StoreNewAccountRecord *>(MEMALLOC(sizeof(StoreNewAccountRecord)));
    memset(record, 0, sizeof(*record));
    // Two pages fill one record, each its own part. Both still exist at this point because
    // ShowPages keeps pages it has hidden.
    SendPage(STORE_CHILD_CREATE_NEW, STORE_PAGE_MSG_70, nullptr, record);
    SendPage(STORE_CHILD_CREATE_LOGIN, STORE_PAGE_MSG_70, nullptr, record);
    CreateWait(STORE_CHILD_WAIT_ACCOUNT, STYLE_WAIT_CREATE);
    StoreRequestCreateAccount(*record);
    MemFree(record);
    paymentState = STORE_PAYMENT_PENDING;
}

void CStoreWnd::PaymentLogin() {
    FrameEnable(m_frameId, 0);
    StorePaymentLoginRecord record{};
    SendPage(STORE_CHILD_LINK_EXISTING, STORE_PAGE_MSG_71, nullptr, &record);
    CreateWait(STORE_CHILD_WAIT_ACCOUNT, STYLE_WAIT);
    // Forces an end on both strings whatever the page wrote, which leaves room for 35 characters
    // of name and 15 of password.
    record.name[35] = 0;
    record.password[15] = 0;
    StoreRequestPaymentLogin(record);
    // Makes OnCatalogueReply treat the coming catalogue as the end of a login and go on to the
    // payment page instead of the start page.
    paymentState = STORE_PAYMENT_PENDING;
}

void CStoreWnd::AskCatalogue() {
    if (paymentState == STORE_PAYMENT_LINKED)
        GcApiStoreGetCatalogue();
    else
        GcApiStoreGetCatalogueUnlinked();
}

void CStoreWnd::OnServerMsg(const FrameMsgClientMsg *msg) {
    switch (msg->msgId) {
    case STORE_REPLY_OPEN:
        OnOpenReply(msg);
        break;
    case STORE_REPLY_CATALOGUE:
        OnCatalogueReply(msg);
        break;
    case STORE_REPLY_PURCHASE:
    case STORE_REPLY_PHONE_ORDER:
        OnPurchaseReply(msg);
        break;
    default:
        break;
    }
}

// Answers the first opening as well as an account or login request, so it removes both kinds of
// wait box.
void CStoreWnd::OnOpenReply(const FrameMsgClientMsg *msg) {
    DestroyChild(STORE_CHILD_NET_WAIT);
    DestroyChild(STORE_CHILD_WAIT_ACCOUNT);
    // Preset to an error, so a reply that fails the check takes the same path as one the server
    // refused.
    StoreOpenReply reply{STORE_ERROR_MALFORMED, 0};
    if (StoreReplyCheckOpen(msg->bytes, msg->data))
        memcpy(&reply, msg->data, msg->bytes < sizeof(reply) ? msg->bytes : sizeof(reply));
    if (reply.error == 0) {
        GcApiStoreGetCatalogue();
        // PENDING is left standing because OnCatalogueReply still needs it; it becomes LINKED
        // there.
        if (paymentState != STORE_PAYMENT_PENDING)
            paymentState = STORE_PAYMENT_LINKED;
    } else if (reply.error == STORE_ERROR_NOT_LINKED) {
        // Not an error for the user: an account without a payment link can still browse, and is
        // sent to the link page when it wants to pay.
        GcApiStoreGetCatalogueUnlinked();
        paymentState = STORE_PAYMENT_NONE;
    } else {
        const int32_t box = reply.error == STORE_ERROR_11 ? STORE_CHILD_ERROR_11 : STORE_CHILD_ERROR_OPEN;
        // An earlier box with this code is removed first, so a failed retry does not stack a
        // second one on top of it.
        DestroyChild(box);
        UiMsgBoxCreateForError(m_frameId, box, STORE_REPLY_OPEN, &reply);
    }
}

void CStoreWnd::OnCatalogueReply(const FrameMsgClientMsg *msg) {
    if (!StoreReplyCheckCatalogue(msg->bytes, msg->data)) {
        // Out-of-range server data fails the reply; the tables stay as they are.
        const StoreOpenReply failed{STORE_ERROR_MALFORMED, 0};
        DestroyChild(STORE_CHILD_ERROR_CATALOGUE);
        UiMsgBoxCreateForError(m_frameId, STORE_CHILD_ERROR_CATALOGUE, STORE_REPLY_CATALOGUE, &failed);
        return;
    }
    auto *reply = static_cast<GcCatalogueResult *>(MEMALLOC(sizeof(GcCatalogueResult)));
    // Copies a full GcCatalogueResult from the message, which relies on the check above having
    // accepted its size.
    memcpy(reply, msg->data, sizeof(*reply));
    const bool taken = !reply->error && cart.ApplyCatalogue(*reply);
    if (!taken) {
        // Takes the server's code when there is one. If the server reported none but the cart
        // refused the tables, the reply counts as malformed. The code is copied out before the
        // record is freed.
        const StoreOpenReply failed{reply->error ? reply->error : STORE_ERROR_MALFORMED, 0};
        DestroyChild(STORE_CHILD_ERROR_CATALOGUE);
        UiMsgBoxCreateForError(m_frameId, STORE_CHILD_ERROR_CATALOGUE, STORE_REPLY_CATALOGUE, &failed);
        MemFree(reply);
        return;
    }
    MemFree(reply);
    if (paymentState == STORE_PAYMENT_PENDING) {
        const uint32_t target = buyNow ? STORE_STATE_PHONE_PAYMENT : STORE_STATE_CHECKOUT;
        const bool changed = state.Replace(target) != 0;
        // Back from the payment page leads to the start page, not to the login forms that have
        // just been completed. It is set before ShowPages so that the pages are shown with the
        // final links.
        state.SetBackOf(target, STORE_STATE_START);
        paymentState = STORE_PAYMENT_LINKED;
        if (changed)
            ShowPages();
    } else {
        ReplacePage(STORE_STATE_START);
    }
    // Runs after the state has been settled above, so the promo page opens over the start or
    // payment page rather than being replaced by it.
    if (openOnPromo == 1) {
        openOnPromo = 0;
        ShowPromo();
    }
    FrameEnable(m_frameId, 1);
    // The linked status and the cart's tables may both have changed, so the next state is worked
    // out afresh.
    UpdateCheckout();
}

// Serves the normal purchase and the phone order alike. On failure the state and the cart stay as
// they were, so the order can be sent again.
void CStoreWnd::OnPurchaseReply(const FrameMsgClientMsg *msg) {
    DestroyChild(STORE_CHILD_WAIT_PURCHASE);
    StoreOrderTotals totals{STORE_ERROR_MALFORMED, 0, 0, 0, {}};
    if (StoreReplyCheckTotals(msg->bytes, msg->data))
        memcpy(&totals, msg->data, sizeof(totals));
    uint32_t success = 0;
    if (totals.error) {
        DestroyChild(STORE_CHILD_ERROR_PURCHASE);
        UiMsgBoxCreateForError(m_frameId, STORE_CHILD_ERROR_PURCHASE, STORE_REPLY_PURCHASE, &totals);
    } else {
        // The confirm page may not exist before this call, and the totals sent to it two lines
        // further down would then be lost.
        ReplacePage(STORE_STATE_CONFIRM);
        SetNextIfChanged(STORE_NEXT_REQUEST);
        SendPage(STORE_CHILD_CONFIRM, STORE_PAGE_MSG_70, &totals);
        GcPurchaseResult result;
        // Takes the leading bytes of the totals as the cart's result record, so the two structures
        // must agree in layout from the start.
        memcpy(&result, &totals, sizeof(result));
        cart.OnPurchaseResult(result);
        FrameEnable(m_frameId, 1);
        success = 1;
    }
    // Sent for either outcome, with 1 for success and 0 for failure in the pointer value, so that
    // listeners can end their own waiting state.
    FrameBroadcastMsg(STORE_MSG_PURCHASE_DONE, reinterpret_cast<const void *>(uintptr_t(success)), nullptr);
}

// The meaning of a code depends on the child that sent it. For the buttons 6 is the click; in the
// error boxes 6 dismisses and 7 tries again; pages use 6 and 7 for their own reports. The state is
// read once at the top, so the tests below see it as it was before any handler changed it.
void CStoreWnd::OnNotify(const FrameMsgNotify *n) {
    const uint32_t s = state.GetState();
    const int32_t code = n->notifyCode;
    switch (n->childCode) {
    case STORE_CHILD_BTN_CANCEL:
    case STORE_CHILD_BTN_PREV:
        if (code == 6) {
            GoBackPage();
            PlayClickSound();
        }
        break;
    case STORE_CHILD_BTN_NEXT:
        if (code == 6) {
            GoNextPage();
            PlayClickSound();
        }
        break;
    case STORE_CHILD_BTN_SHOP_PREV:
        if (code == 6) {
            ReplacePage(STORE_STATE_START);
            PlayClickSound();
        }
        break;
    case STORE_CHILD_CHECKOUT:
        if (s != STORE_STATE_CHECKOUT)
            break;
        if (code == 7) {
            if (const FrameId page = Child(STORE_CHILD_CHECKOUT))
                FrameFade(page, 1, 0, FADE_SECONDS, 0);
            if (!Child(STORE_CHILD_CHECKOUT_NOTICE)) {
                // Created only when no notice is open, so a repeated notification does not add a
                // second box. Its one button closes the store.
                const FrameId box =
                    FrameCreate(m_frameId, STYLE_CHECKOUT_NOTICE, STORE_CHILD_CHECKOUT_NOTICE, UiCtlMsgDlgProc, 0,
                                nullptr);
                FramePushClass(box, UiCtlDlgProc, 0);
                FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncodeId(TEXT_CHECKOUT_NOTICE), nullptr);
                FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_5, TextEncodeId(TEXT_OK), nullptr);
            }
        } else if (code == 6) {
            // The page reports whether its form is complete. STORE_NEXT_REQUEST turns on the pay
            // button, whose click runs Purchase() rather than GoNextPage().
            n->param1 ? SetNextIfChanged(STORE_NEXT_REQUEST) : ClearNext();
        }
        break;
    case STORE_CHILD_CHECKOUT_NEXT:
        if (code == 6) {
            Purchase();
            PlayClickSound();
        }
        break;
    case STORE_CHILD_CONFIRM:
        if (code == 6) {
            Close();
        } else if (code == 7) {
            cart.Clear();
            // Set does not redraw, and ClearNext does so only if a next state was set, so
            // ShowPages is called explicitly to be sure the start page appears.
            state.Set(STORE_STATE_START);
            ClearNext();
            ShowPages();
            SendPage(STORE_CHILD_STORE, STORE_PAGE_MSG_70);
        }
        break;
    case STORE_CHILD_CREATE_LOGIN:
        if (s == STORE_STATE_CREATE_LOGIN && code == 6)
            n->param1 ? SetNextIfChanged(STORE_NEXT_REQUEST) : ClearNext();
        break;
    case STORE_CHILD_CREATE_NEW:
        if (s == STORE_STATE_CREATE_NEW && code == 6)
            n->param1 ? SetNextIfChanged(STORE_STATE_CREATE_LOGIN) : ClearNext();
        break;
    case STORE_CHILD_NEW_NEXT:
        if (code == 6) {
            CreateAccount();
            PlayClickSound();
        }
        break;
    case STORE_CHILD_LINK_EXISTING:
        if (code == 7) {
            // The parameter tells the two choices on the link page apart: zero is a new account,
            // with Next leading to the form for it, and nonzero is a login to an existing one.
            if (!n->param1) {
                ReplacePage(STORE_STATE_LINK_NEW);
                SetNextIfChanged(STORE_STATE_CREATE_NEW);
            } else {
                ReplacePage(STORE_STATE_LINK_LOGIN);
                loginReady ? SetNextIfChanged(STORE_NEXT_REQUEST) : ClearNext();
            }
        } else if (code == 6) {
            loginReady = n->param1 ? 1 : 0;
            ReplacePage(STORE_STATE_LINK_LOGIN);
            loginReady ? SetNextIfChanged(STORE_NEXT_REQUEST) : ClearNext();
        }
        break;
    case STORE_CHILD_LOGIN_NEXT:
        if (code == 6) {
            PaymentLogin();
            PlayClickSound();
        }
        break;
    case STORE_CHILD_LOGO:
    case STORE_CHILD_PROMO:
        if (code == 6)
            OnLogoClick();
        break;
    case STORE_CHILD_PHONE_PAYMENT:
        if (code == 6) {
            // Leaves the phone page before the box appears, so that dismissing the error puts the
            // user back where the payment began.
            GoBackPage();
            DestroyChild(STORE_CHILD_ERROR_PHONE);
            UiMsgBoxCreateForError(m_frameId, STORE_CHILD_ERROR_PHONE, STORE_REPLY_PHONE_QUOTE,
                                   reinterpret_cast<const void *>(n->param1));
        }
        break;
    case STORE_CHILD_NAV_BAR:
        if (code == 70) {
            // A checkout from the navigation bar is for the whole cart, so an earlier Buy Now must
            // not divert the login that may follow to phone payment.
            buyNow = 0;
            if (paymentState == STORE_PAYMENT_LINKED) {
                SetNextIfChanged(STORE_STATE_CHECKOUT);
                GoNextPage();
                SendPage(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_71);
            } else {
                loginReady = 0;
                SetNextIfChanged(STORE_STATE_LINK_NEW);
                GoNextPage();
            }
        } else if (code == 71) {
            // With an empty cart there is nothing to lose and the store closes at once. Otherwise
            // the question is asked, and the lines are dropped only on a yes.
            if ((cart.items.Count() == 0)) {
                Close();
            } else if (!Child(STORE_CHILD_LEAVE_QUESTION)) {
                const FrameId box = FrameCreate(m_frameId, STYLE_LEAVE_QUESTION, STORE_CHILD_LEAVE_QUESTION,
                                                UiCtlMsgDlgProc, 0, nullptr);
                FramePushClass(box, UiCtlDlgProc, 0);
                FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncodeId(TEXT_LEAVE_QUESTION), nullptr);
                FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(TEXT_LEAVE_YES), nullptr);
                FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(TEXT_LEAVE_NO), nullptr);
            }
        }
        break;
    case STORE_CHILD_STORE:
        // The store page asks where the navigation bar's area lies in its own coordinates; param2
        // is the address of four floats for the answer.
        if (code == 6 && n->param2) {
            float rect[4] = {};
            SendPage(STORE_CHILD_NAV_BAR, STORE_PAGE_MSG_71, nullptr, rect);
            const FrameId nav = Child(STORE_CHILD_NAV_BAR), page = Child(STORE_CHILD_STORE);
            if (nav && page) {
                const FramePoint at = FrameMapPoint(nav, FramePoint{rect[0], rect[1]}, page);
                auto *outRect = reinterpret_cast<float *>(n->param2);
                outRect[0] = at.x;
                outRect[1] = at.y;
                // The bar reports position and size, while the page wants two corners. If the
                // position maps to (110, 20) and the size is 30 by 40, the answer is 110, 20, 140,
                // 60.
                outRect[2] = at.x + rect[2];
                outRect[3] = at.y + rect[3];
            }
        }
        break;
    case STORE_CHILD_LEAVE_QUESTION:
        if (code == DLG_MSG_NOTIFY_BTN_6) {
            // The cart is emptied before the bar is told, so if the bar asks to leave again, the
            // request finds no lines and closes without a second question.
            cart.Clear();
            SendPage(STORE_CHILD_NAV_BAR, STORE_PAGE_MSG_72);
        }
        break;
    case STORE_CHILD_NET_WAIT:
        if (code == 7)
            Close();
        break;
    case STORE_CHILD_CHECKOUT_NOTICE:
        if (code == DLG_MSG_NOTIFY_BTN_5)
            Close();
        break;
    case STORE_CHILD_ERROR_OPEN:
        if (code == 6) {
            // Without a link there is no page to return to when opening fails, so dismissing the
            // box ends the visit. In the other states the window is enabled again for another
            // attempt.
            if (s == STORE_STATE_LINK_NEW || s == STORE_STATE_LINK_LOGIN)
                Close();
            else
                FrameEnable(m_frameId, 1);
        } else if (code == 7) {
            // An open reply can answer three different requests, and the state tells which one to
            // repeat: account creation, the first opening or a login.
            if (s == STORE_STATE_CREATE_LOGIN)
                CreateAccount();
            else if (s == STORE_STATE_LINK_NEW)
                ReopenStore();
            else if (s == STORE_STATE_LINK_LOGIN)
                PaymentLogin();
        }
        break;
    case STORE_CHILD_ERROR_CATALOGUE:
        if (code == 6)
            Close();
        else if (code == 7)
            AskCatalogue();
        break;
    case STORE_CHILD_ERROR_PURCHASE:
        if (code == 6)
            FrameEnable(m_frameId, 1);
        else if (code == 7)
            Purchase();
        break;
    case STORE_CHILD_ERROR_11:
        if (code == 6)
            FrameEnable(m_frameId, 1);
        break;
    default:
        break;
    }
}

bool CStoreWnd::OnStoreMsg(uint32_t msgId, const void *msg, void *out) {
    // Small values travel in the message pointer itself, so this is meaningful just for the
    // messages that send a number and must not be read for those that pass an address.
    const auto value = uint32_t(reinterpret_cast<uintptr_t>(msg));
    switch (msgId) {
    case STORE_MSG_ITEM_ADDED:
    case STORE_MSG_ITEM_REMOVED:
    case STORE_MSG_QUANTITY_CHANGED:
        UpdateCheckout();
        return true;
    case STORE_MSG_GET_CART:
        if (out)
            *static_cast<StoreShopCart **>(out) = &cart;
        return true;
    case STORE_MSG_GET_CATEGORY: {
        const uint32_t s = state.GetState();
        // Only the catalogue pages have a category. In another state the message still counts as
        // handled, but out keeps the caller's value.
        if (s < STORE_STATE_STORE_START || s > STORE_STATE_STORE_LAST) {
            LogMsgA(LOG_WARNING, "Store: catalogue page asked in state %u", s);
            return true;
        }
        if (out)
            *static_cast<uint32_t *>(out) = s - STORE_STATE_STORE_START;
        return true;
    }
    case STORE_MSG_SELECT_PRODUCT:
        selectedStoreId = value;
        // Starts the change of colour, backdrop and music only; the visible pages are not touched.
        ApplyTheme();
        return true;
    case STORE_MSG_BUY_NOW:
        BuyNow();
        return true;
    case STORE_MSG_PHONE_SUBMIT:
        FrameEnable(m_frameId, 0);
        // Uses the purchase wait code because OnPurchaseReply, which also receives the phone order
        // reply, removes the box under that code.
        CreateWait(STORE_CHILD_WAIT_PURCHASE, STYLE_WAIT);
        return true;
    case STORE_MSG_SHOW_CATEGORY:
        SwitchCataloguePage(value);
        return true;
    case STORE_MSG_SHOW_PROMO:
        ShowPromo();
        return true;
    default:
        return false;
    }
}

// Copies the window's state out for StoreWndGetView. The backdrop reported is the one being faded
// to, while backdropFade and colour show how far the change has come.
void CStoreWnd::View(StoreWndView *v) const {
    const uint32_t s = state.GetState();
    v->state = s;
    v->next = state.GetNextState();
    v->back = state.GetBack();
    v->paymentState = paymentState;
    v->selectedStoreId = selectedStoreId;
    v->buyNow = buyNow;
    v->loginReady = loginReady;
    v->backdrop = 0;
    for (uint32_t i = 0; i < BACKDROPS; ++i) {
        v->backdropFade[i] = backdropFade[i].current;
        if (backdropFade[i].target == 1)
            v->backdrop = i;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        v->colourTarget[i] = backColour.target[i];
        v->colour[i] = backColour.current[i];
    }
}

}  // namespace

// Returns false and leaves theme unwritten for an id that no row covers, so callers supply their
// own look.
bool StoreThemeFind(uint32_t storeId, StoreTheme *theme) {
    for (const ThemeRow &row : s_themes) {
        if (storeId >= row.first && storeId <= row.last) {
            *theme = {row.backdrop, {row.r, row.g, row.b}, row.music};
            return true;
        }
    }
    return false;
}

// Handles what needs the instance before or instead of the generic procedure and passes the rest
// to UiCtlInstanceProc. The repeated test of hdr->param covers messages that arrive while no
// instance is attached to the frame.
int32_t StoreWndProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= STORE_WND_STYLE;
        return 0;
    case FRAME_MSG_RENDER:
        if (auto *wnd = static_cast<CStoreWnd *>(hdr->param && *hdr->param ? UiCtlInstancePtr(hdr) : nullptr))
            wnd->OnCustomRender(static_cast<const FrameMsgRender *>(msg));
        return 0;
    case FRAME_MSG_RENDER_BEGIN:
        if (auto *wnd = static_cast<CStoreWnd *>(hdr->param && *hdr->param ? UiCtlInstancePtr(hdr) : nullptr))
            wnd->OnRender(static_cast<const FrameMsgRenderBegin *>(msg));
        return 0;
    case UI_MSG_GAME_LEAVE:
        if (hdr->param && *hdr->param)
            static_cast<CStoreWnd *>(UiCtlInstancePtr(hdr))->Close();
        return 0;
    case STORE_WND_MSG_GET_VIEW:
        if (!hdr->param || !*hdr->param || !out)
            return 0;
        static_cast<CStoreWnd *>(UiCtlInstancePtr(hdr))->View(static_cast<StoreWndView *>(out));
        return 1;
    case FRAME_MSG_DESTROY:
        // Releases the resources while the instance is still there, then goes on to the generic
        // procedure with the same message.
        if (hdr->param && *hdr->param)
            static_cast<CStoreWnd *>(UiCtlInstancePtr(hdr))->Release();
        break;
    default:
        // A range test, so the store message ids must stay contiguous between these two. A message
        // OnStoreMsg does not take falls through to the generic handling.
        if (hdr->msgId >= STORE_MSG_ITEM_ADDED && hdr->msgId <= STORE_MSG_LINK_RESET && hdr->param && *hdr->param) {
            if (static_cast<CStoreWnd *>(UiCtlInstancePtr(hdr))->OnStoreMsg(hdr->msgId, msg, out))
                return 0;
        }
        break;
    }
    return UiCtlInstanceProc<CStoreWnd>(hdr, msg, out);
}

// The class test comes before the message, since another kind of frame could give this id a
// different meaning. A result of 1 means the view was filled; a window without an instance answers
// 0.
bool StoreWndGetView(FrameId frame, StoreWndView *view) {
    if (!frame || !FrameIsValid(frame) || !FrameHasClass(frame, StoreWndProc))
        return false;
    return FrameSendMsg(frame, STORE_WND_MSG_GET_VIEW, nullptr, view) == 1;
}

int32_t StoreLogoProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const FrameId label = FrameCreate(hdr->frameId, 0x4300, 0, UiCtlTextProc,
                                          reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_LOGO)), nullptr);
        (void)label;
        break;
    }
    case FRAME_MSG_SIZE:
        if (const FrameId label = FrameGetChild(hdr->frameId, 0)) {
            // The label is placed anew on each size change, centred along the bottom edge of the
            // logo.
            const auto *size = static_cast<const FrameMsgSize *>(msg);
            FrameRect margins{0, 0, size->width, size->height};
            FrameMarginsPlace(label, FrameMarginsParams::BOTTOM | FrameMarginsParams::CENTER, &margins, nullptr);
        }
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        char16_t path[3];
        FrameContentAddArt(hdr->frameId, &paint->client, UiArtPath(ART_LOGO, path), {512, 128}, {0, 0}, {512, 128},
                           7, 0, 1, nullptr);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse *>(msg)->button == 0) {
            // Just reports the press. The window decides in OnLogoClick what it does, which
            // depends on the state.
            FrameNotifyParent(hdr->frameId, UI_NOTIFY_DONE, 0, 0);
            PlayClickSound();
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t StoreTopBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        char16_t path[3];
        FrameContentAddArt(hdr->frameId, &paint->client, UiArtPath(ART_TOP_BAR, path), {256, 8}, {0, 0}, {256, 8}, 7,
                           0, 0, nullptr);
    }
    return FrameDefProc(hdr, msg, out);
}

// Turns the frame into a text control by naming its base class and the encoded text as that
// class's parameter, so no child label is needed.
int32_t StoreWarningProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = UiCtlTextProc;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_WARNING));
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// Builds the pay button from the common button class in the same way. Whether it can be pressed is
// up to ShowPages, which enables it while a next state is set.
int32_t StoreBtnCheckoutNextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= CTLBTN_STYLE_DEFAULT | UI_CTL_BTN_STYLE_SKINNED;
        *base->baseProc = UiCtlBtnProc;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_CHECKOUT_NEXT));
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}
