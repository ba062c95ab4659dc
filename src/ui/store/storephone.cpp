/*
 * Handles paying for a buy-now product by phone, with two option tiles, one form per option and a
 * popup that explains the steps. Choosing a tile asks the server for a quote and disables the
 * page; a good reply docks the tiles at the left, raises the matching form and fills in the
 * provider's text. The number typed there is passed up to the page, which sends the purchase. Page
 * and forms both ask the page's parent for the shopping cart that names the product. Tile and form
 * positions glide a little on each render message instead of being set by a size message.
 */
#include "ui/store/storephone.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/cli/gctrans.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/store/storeart.h"
#include "ui/store/storecart.h"
#include "ui/store/storectl.h"
#include "ui/store/storegcapi.h"
#include "ui/store/storeitemlist.h"
#include "ui/store/storemsg.h"
#include "ui/store/storereq.h"
#include "ui/store/storeprice.h"
#include "ui/uidefs.h"

namespace {

constexpr int LOG_WARNING = 2;
constexpr float SLIDE_SECONDS = 0.25f;
constexpr float FADE_SECONDS = 0.25f;
constexpr uint32_t STYLE = 0x300;
constexpr uint32_t STYLE_POPUP = 0x30;
// Longest number that is read back. The form reads it into a buffer of 18 elements, which leaves
// room for the terminator, and gives the edit box the same 18 as its limit.
constexpr uint32_t NUMBER_CHARS = 17;
constexpr float FORM_W = 575, FORM_H = 406;
constexpr float FORM_MARGIN = 25;
constexpr float TILE_MARGIN = 20;
constexpr float TILE_PICTURE = 128;
constexpr int32_t TEXT_STYLE_FORM = 7;

constexpr uint32_t TEXT_WAIT = 41250;
constexpr uint32_t TEXT_SEND = 31;
constexpr uint32_t TEXT_CLOSE = 40;
constexpr uint32_t TEXT_PROVIDER_B = 63045;
constexpr uint32_t TEXT_PROVIDER_A = 77599;
constexpr uint32_t TEXT_HELP_FIRST = 63377;
// Indexed by the tile's option, 0 or 1, like the art table below.
constexpr uint32_t s_tileTexts[2] = {71949, 71950};
constexpr uint32_t s_tileArt[2] = {329731, 329733};
// Texts of the second to sixth help steps. The first step has its own text because the provider's
// text is put into it.
constexpr uint32_t s_helpTexts[5] = {63426, 63427, 63433, 63434, 63435};

constexpr uint32_t ART_DIVIDER = 200559;
constexpr uint32_t ART_PICTURE = 329739;
constexpr uint32_t ART_BADGE = 329737;
constexpr uint32_t ART_LOGO = 329735;
constexpr uint32_t ART_HELP = 327195;
// The six step pictures lie side by side in one texture of 512 by 64, so they use 6 * 83 = 498 of
// its width and 60 of its height.
constexpr uint32_t HELP_STEPS = 6;
constexpr float HELP_CELL_W = 83, HELP_CELL_H = 60, HELP_COLUMN = 150;

constexpr const char PROVIDER_HOST[] = "https://paywin.kestrune.example";
// Indexed directly by the StorePhoneLink value, so the order here has to match that enum.
constexpr const char *s_linkPaths[3] = {"/terms.aspx", "/privacy.aspx", "/support.aspx"};
// PaywinID of each entry; 0 = no page. Entries 16-23 add langID 2.
constexpr uint32_t s_paywinIds[24] = {922, 921, 0,    0,    0,    0,    0,    0,    912,  911,  2102, 2122,
                                      2124, 2126, 2128, 2130, 942, 941, 2105, 2123, 2125, 2127, 2129, 2131};

// The row of a buy-now store id, -1 when it has none.
int32_t ProviderRow(uint32_t storeId) {
    // Ids 37 to 42 share one row. The result is 0 to 7 and selects a column within each group of
    // eight in s_paywinIds.
    if (storeId >= 37 && storeId <= 42)
        return 0;
    switch (storeId) {
    case 19: return 1;
    case 55: return 2;
    case 49: return 3;
    case 50: return 4;
    case 51: return 5;
    case 52: return 6;
    case 53: return 7;
    default: return -1;
    }
}

// Asks the parent of the given frame for the cart. The result stays null when nothing answers, so
// callers have to test it. The page passes its own frame and a form passes its parent, the page,
// so both questions reach the same frame.
StoreShopCart *Cart(FrameId id) {
    StoreShopCart *cart = nullptr;
    FrameSendMsg(FrameGetParent(id), STORE_MSG_GET_CART, nullptr, &cart);
    return cart;
}

// Creates an image child showing part of an archive texture. The extent and origin are fractions
// of the texture, so {1, 1} from {0, 0} shows it whole.
FrameId MakeImage(FrameId parent, int32_t code, uint32_t fileId, FrameSize size, FrameTexPoint extent,
                  FrameTexPoint origin = {0, 0}) {
    const FrameId image = FrameCreate(parent, STYLE, code, CtlImgProc, 0, nullptr);
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HGrMaterial material = StoreCreateArtMaterial(path);
    CtlImgSetImage(image, material, size, extent, origin);
    // The handle made here is given back once the image control has been set up; a material that
    // could not be created is null and is not closed.
    if (material)
        GrMaterialClose(material);
    return image;
}

// A text id of 0 leaves the control empty, for texts that are only known later or need a
// parameter.
FrameId MakeMl(FrameId parent, int32_t code, uint32_t textId) {
    const FrameId text = FrameCreate(parent, STYLE, code, CtlTextMlProc, 0, nullptr);
    if (textId)
        CtlTextMlSetCodedText(text, TextEncodeId(textId));
    return text;
}

// A missing child measures as nothing, so the layouts can add up sizes without testing each child.
FrameSize Preferred(FrameId c, float w, float h) {
    return c ? FrameGetPreferredSize(c, w, h) : FrameSize{0, 0};
}

// Places a child from the top-left of a parent of height h.
void PutTop(FrameId parent, float h, int32_t code, float x, float top, FrameSize size) {
    // Frame rects count y upwards from the parent's bottom edge, while the layouts here count down
    // from the top. In a parent 406 high, a child 44 high at top 25 gets y = 406 - 25 - 44 = 337.
    if (const FrameId c = FrameGetChild(parent, code))
        FrameSetRect(c, {x, h - top - size.h}, size);
}

// ------------------------------------------------------------ help popup

class CStorePhoneHelp : public CUiCtlInstance {
public:
    // The creation parameter is a pointer to the form's provider text, and may be null. It is read
    // only here and not kept in a member, because the form rebuilds that text with each quote.
    // Children 0 to 5 are the pictures, 7 to 12 their texts and 14 the close button; Arrange
    // relies on picture i belonging to text 7 + i.
    void OnCreate(const void *msg) override {
        const auto *provider = reinterpret_cast<const char16_t *>(*static_cast<const uintptr_t *>(msg));
        // Each picture starts 83 texels after the one before, so step 2 is cut from 166 / 512
        // onwards.
        for (uint32_t i = 0; i < HELP_STEPS; ++i)
            MakeImage(m_frameId, int32_t(i), ART_HELP, {HELP_CELL_W, HELP_CELL_H},
                      {HELP_CELL_W / 512, HELP_CELL_H / 64}, {HELP_CELL_W * float(i) / 512, 0});
        const FrameId first = MakeMl(m_frameId, 7, 0);
        CtlTextMlSetCodedText(first, TextEncode(TEXT_HELP_FIRST, TEXT_PARAM_STR1, provider ? provider : u"", 0u));
        for (uint32_t i = 0; i < std::size(s_helpTexts); ++i)
            MakeMl(m_frameId, 8 + int32_t(i), s_helpTexts[i]);
        const FrameId close = FrameCreate(m_frameId, 0x26300, 14, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetCodedText(close, TextEncodeId(TEXT_CLOSE));
        FramePushClass(m_frameId, UiCtlDlgProc, 0);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == 14 && n->notifyCode == 6) {
            StorePlayClickSound();
            // The popup destroys itself when the fade ends. Until then the form still finds it as
            // a child and will not create a second one.
            FrameFade(m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
        }
    }
    // Three steps per row in two rows, the close button bottom right.
    float Arrange(float w, float h, bool place) {
        // Half the font height is the spacing used throughout, so the popup grows with the text
        // size.
        const float b = FrameGetFontHeight(m_frameId) * 0.5f;
        float top = b;
        for (uint32_t row = 0; row < 2; ++row) {
            // Both rows take the height of their tallest step, so a long text pushes down the next
            // row instead of running into it.
            float tallest = 0;
            for (uint32_t col = 0; col < 3; ++col) {
                const uint32_t i = row * 3 + col;
                const float x = b + float(col) * (HELP_COLUMN + b);
                const FrameSize text = Preferred(FrameGetChild(m_frameId, 7 + int32_t(i)), HELP_COLUMN, h);
                if (place) {
                    // The picture is centred over its text column, (150 - 83) / 2 = 33.5 in from
                    // the column's left edge.
                    PutTop(m_frameId, h, int32_t(i), x + (HELP_COLUMN - HELP_CELL_W) / 2, top,
                           {HELP_CELL_W, HELP_CELL_H});
                    PutTop(m_frameId, h, 7 + int32_t(i), x, top + HELP_CELL_H, {HELP_COLUMN, text.h});
                }
                tallest = std::max(tallest, HELP_CELL_H + text.h + b);
            }
            top += tallest;
        }
        const FrameSize close = Preferred(FrameGetChild(m_frameId, 14), w, h);
        if (place)
            FrameSetRect(FrameGetChild(m_frameId, 14), {w - b - close.w, b}, close);
        // The height is worked out in the same way whether or not anything is placed, which lets
        // OnMeasure share this code with OnLayout and keeps the two in agreement.
        return top + b + close.h + b;
    }
    void OnLayout(const FrameMsgSize *msg) override { Arrange(msg->width, msg->height, true); }
    void OnMeasure(const FrameMsgMeasure *msg) override {
        const float b = FrameGetFontHeight(m_frameId) * 0.5f;
        // Three columns of 150 with the spacing around them. With a font height of 16, b is 8 and
        // the width is 48 + 450 = 498.
        msg->size[0] = 6 * b + 3 * HELP_COLUMN;
        msg->size[1] = Arrange(msg->size[0], msg->maxHeight, false);
    }
};

// ------------------------------------------------------------ phone form

class CStorePhoneForm : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;
    void OnMeasure(const FrameMsgMeasure *msg) override {
        msg->size[0] = FORM_W;
        msg->size[1] = FORM_H;
    }
    void Reset();
    void TakeReply(const GcPhoneQuoteResult &reply);
    void TakePrice(const StorePriceRecord &price);

    // Selects the provider page together with the variant: 0 after a "GB" quote, 1 after "DE". It
    // starts at 0, so the links have an answer before the first quote.
    uint32_t countryIndex = 0;
    // Holds a terminated string from OnCreate on, since its pointer is handed to the help popup as
    // plain text.
    TArray<char16_t> providerText;
    // 0 or 1, fixed at creation. It decides which text field of the quote is shown and which group
    // of provider pages is used, and only variant 0 has the help link and the badge.
    uint32_t variant = 0;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    // Send can be pressed only while the number box holds some text; nothing here checks what the
    // text looks like.
    void UpdateSend() { FrameEnable(Child(STORE_PHONE_FORM_SEND), CtlEditGetTextLength(Child(STORE_PHONE_FORM_NUMBER)) ? 1 : 0); }
    void OpenLink(StorePhoneLink link);
    uint32_t BuyNowId() const;
    void ShowLinks();
};

void CStorePhoneForm::OnCreate(const void *msg) {
    // Anything but zero counts as variant 1, so the value can be used to choose between two cases
    // everywhere else.
    variant = uint32_t(*static_cast<const uintptr_t *>(msg)) ? 1 : 0;
    providerText.Add(u'\0');
    const FrameId id = m_frameId;
    const FrameId send = FrameCreate(id, 0x20300, STORE_PHONE_FORM_SEND, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(send, TextEncodeId(TEXT_SEND));
    MakeImage(id, STORE_PHONE_FORM_DIVIDER_BOTTOM, ART_DIVIDER, {16, 16}, {1, 1});
    MakeImage(id, STORE_PHONE_FORM_DIVIDER_TOP, ART_DIVIDER, {16, 16}, {1, 1});
    MakeImage(id, STORE_PHONE_FORM_PICTURE, ART_PICTURE, {128, 128}, {1, 1});
    // The badge and logo do not fill their textures, so only the used part is shown: 222 of 256
    // across and 27 of 32 down for the badge.
    MakeImage(id, STORE_PHONE_FORM_BADGE, ART_BADGE, {222, 27}, {222.0f / 256, 27.0f / 32});
    MakeImage(id, STORE_PHONE_FORM_LOGO, ART_LOGO, {128, 44}, {1, 44.0f / 64});
    const FrameId number = FrameCreate(id, 0x800300, STORE_PHONE_FORM_NUMBER, UiCtlEditProc, 0, nullptr);
    FramePushClass(number, StoreCharFilterProc, 0);
    FrameSendMsg(number, CTL_EDIT_MSG_SET_MAX_COUNT, reinterpret_cast<const void *>(uintptr_t(NUMBER_CHARS + 1)),
                 nullptr);
    const FrameId price = FrameCreate(id, STYLE, STORE_PHONE_FORM_PRICE, StorePriceLabelProc, 0, nullptr);
    FrameSetTextStyle(price, TEXT_STYLE_FORM);
    FrameSetTextStyle(MakeMl(id, STORE_PHONE_FORM_TITLE, 0), TEXT_STYLE_FORM);
    FrameSetTextStyle(MakeMl(id, STORE_PHONE_FORM_PROVIDER, 0), TEXT_STYLE_FORM);
    MakeMl(id, STORE_PHONE_FORM_HELP_LINK, 63256);
    MakeMl(id, STORE_PHONE_FORM_NOTE, 78153);
    MakeMl(id, STORE_PHONE_FORM_FOOT, 63046);
    MakeMl(id, STORE_PHONE_FORM_PRIVACY, 63437);
    MakeMl(id, STORE_PHONE_FORM_SUPPORT, 68152);
    MakeMl(id, STORE_PHONE_FORM_TERMS, 63436);
    // The badge stays hidden until a quote has told the country; the help link depends on the
    // variant alone.
    FrameShow(Child(STORE_PHONE_FORM_HELP_LINK), variant == 0);
    FrameShow(Child(STORE_PHONE_FORM_BADGE), 0);
    FramePushClass(id, StorePanelFrameProc, 0);
    // The end of a purchase is announced by broadcast, and the form has to register to hear it.
    // StorePhoneFormProc then calls Reset, which unlocks the number box that sending had locked.
    FrameRegisterMsg(id, STORE_MSG_PURCHASE_DONE);
    Reset();
    ShowLinks();
}

// Makes the form ready for a new number. The box is emptied before UpdateSend runs, so Send ends
// up disabled until something is typed.
void CStorePhoneForm::Reset() {
    FrameEnable(Child(STORE_PHONE_FORM_SEND), 0);
    const FrameId number = Child(STORE_PHONE_FORM_NUMBER);
    FrameEnable(number, 1);
    CtlEditSetText(number, u"");
    UpdateSend();
}

// Takes over the country and the provider's text from a quote. Only exactly "GB" or "DE" changes
// the country index; any other code keeps the one from before.
void CStorePhoneForm::TakeReply(const GcPhoneQuoteResult &reply) {
    if (reply.text4[0] == u'G' && reply.text4[1] == u'B' && !reply.text4[2])
        countryIndex = 0;
    else if (reply.text4[0] == u'D' && reply.text4[1] == u'E' && !reply.text4[2])
        countryIndex = 1;
    // The provider texts may fill their fields without a terminator.
    const char16_t *text = variant == 0 ? reply.text16 : reply.text20;
    // The bound is the size of the field that was chosen, as the two fields need not be equally
    // long.
    const uint32_t max = variant == 0 ? uint32_t(std::size(reply.text16)) : uint32_t(std::size(reply.text20));
    uint32_t n = 0;
    while (n < max && text[n])
        ++n;
    providerText.Clear();
    // Control characters would end the coded text they are put in.
    for (uint32_t i = 0; i < n; ++i)
        if (text[i] >= STRING_CHAR_FIRST)
            providerText.Add(text[i]);
    // The terminator is added after the filtering, so even a text with no usable characters leaves
    // a valid empty string.
    providerText.Add(u'\0');
    CtlTextMlSetCodedText(Child(STORE_PHONE_FORM_PROVIDER),
                          TextEncode(variant == 0 ? TEXT_PROVIDER_B : TEXT_PROVIDER_A, TEXT_PARAM_STR1,
                                     providerText.Ptr(), 0u));
    // These depend on the country just read. The badge needs variant 0 and country index 0, and a
    // change of country can also decide whether a provider page exists at all.
    FrameShow(Child(STORE_PHONE_FORM_HELP_LINK), variant == 0);
    FrameShow(Child(STORE_PHONE_FORM_BADGE), variant == 0 && countryIndex == 0);
    ShowLinks();
}

// Passes the price to its label and takes the title from the cart's product. An id outside the
// store table is never looked up, and the old title then stays.
void CStorePhoneForm::TakePrice(const StorePriceRecord &price) {
    FrameSendMsg(Child(STORE_PHONE_FORM_PRICE), STORE_PRICE_MSG_SET, &price, nullptr);
    if (StoreShopCart *cart = Cart(FrameGetParent(m_frameId))) {
        const uint32_t id = cart->GetBuyNow();
        if (id < STORE_IDS)
            CtlTextMlSetCodedText(Child(STORE_PHONE_FORM_TITLE), TextEncodeId(ConstStoreGet(id).nameId));
    }
    ShowLinks();
}

// Without a cart it returns STORE_IDS, the same bound that TakePrice uses to tell a product from
// none.
uint32_t CStorePhoneForm::BuyNowId() const {
    StoreShopCart *cart = Cart(FrameGetParent(m_frameId));
    return cart ? cart->GetBuyNow() : STORE_IDS;
}

// Products without a provider row, and the rows' empty entries, have no
// page: their links are hidden rather than opening an empty address.
void CStorePhoneForm::ShowLinks() {
    char address[128];
    // Asking for one link is enough to decide all three: they share the same PaywinID and differ
    // only in the path.
    const bool any = StorePhoneProviderAddress(STORE_PHONE_LINK_TERMS, BuyNowId(), variant, countryIndex, address,
                                               sizeof(address));
    for (int32_t code : {STORE_PHONE_FORM_PRIVACY, STORE_PHONE_FORM_SUPPORT, STORE_PHONE_FORM_TERMS})
        FrameShow(Child(code), any);
}

void CStorePhoneForm::OpenLink(StorePhoneLink link) {
    char address[128];
    // The address is built at the time of the click, so it follows the product and country of that
    // moment. The click sound plays even when there is no page to open.
    if (StorePhoneProviderAddress(link, BuyNowId(), variant, countryIndex, address, sizeof(address)))
        UrlOpenStringA(address);
    StorePlayClickSound();
}

void CStorePhoneForm::OnNotify(const FrameMsgNotify *n) {
    switch (n->childCode) {
    case STORE_PHONE_FORM_NUMBER:
        if (n->notifyCode == CTL_EDIT_NOTIFY_TEXT)
            UpdateSend();
        break;
    case STORE_PHONE_FORM_SEND: {
        if (n->notifyCode != 6)
            break;
        FrameBroadcastMsg(STORE_MSG_PHONE_SUBMIT, nullptr, nullptr);
        // Both controls are locked so that the same number cannot be sent twice. Reset opens the
        // number box again, either on the purchase-done message or when the page brings the form
        // up for a new quote.
        FrameEnable(Child(STORE_PHONE_FORM_SEND), 0);
        FrameEnable(Child(STORE_PHONE_FORM_NUMBER), 0);
        char16_t number[NUMBER_CHARS + 1];
        CtlEditGetText(Child(STORE_PHONE_FORM_NUMBER), number, NUMBER_CHARS + 1);
        // The number lives on this function's stack, so the parent has to finish with the pointer
        // before the notification returns. The page does so by passing it straight on to the
        // purchase call.
        FrameNotifyParent(m_frameId, 6, reinterpret_cast<intptr_t>(number), 0);
        StorePlayClickSound();
        break;
    }
    case STORE_PHONE_FORM_HELP_LINK:
        if (n->notifyCode != 7)
            break;
        // Only one popup at a time: while one exists, another click on the link just plays the
        // sound.
        if (!Child(STORE_PHONE_FORM_HELP)) {
            FrameCreate(m_frameId, STYLE_POPUP, STORE_PHONE_FORM_HELP, StorePhoneHelpProc,
                        reinterpret_cast<uintptr_t>(providerText.Ptr()), nullptr);
            FrameFade(m_frameId, 0, 1, FADE_SECONDS, 0);
        }
        StorePlayClickSound();
        break;
    case STORE_PHONE_FORM_PRIVACY:
        if (n->notifyCode == 7)
            OpenLink(STORE_PHONE_LINK_PRIVACY);
        break;
    case STORE_PHONE_FORM_SUPPORT:
        if (n->notifyCode == 7)
            OpenLink(STORE_PHONE_LINK_SUPPORT);
        break;
    case STORE_PHONE_FORM_TERMS:
        if (n->notifyCode == 7)
            OpenLink(STORE_PHONE_LINK_TERMS);
        break;
    default:
        break;
    }
}

// Works downwards from the top for the logo, title and provider part, using PutTop, and upwards
// from the bottom margin for the links, foot text, lower divider and badge. The two halves do not
// know of each other, so the fixed height from OnMeasure has to hold both.
void CStorePhoneForm::OnLayout(const FrameMsgSize *msg) {
    const float w = msg->width, h = msg->height;
    const float b = FrameGetFontHeight(m_frameId) * 0.5f;
    const float inner = std::max(0.0f, w - 2 * FORM_MARGIN);
    const FrameId id = m_frameId;
    float top = FORM_MARGIN;
    PutTop(id, h, STORE_PHONE_FORM_LOGO, FORM_MARGIN, top, {128, 44});
    top += 44;
    PutTop(id, h, STORE_PHONE_FORM_DIVIDER_TOP, FORM_MARGIN, top, {inner, 16});
    top += 16;
    const FrameSize price = Preferred(FrameGetChild(id, STORE_PHONE_FORM_PRICE), inner, h);
    // The title is measured in the width the price leaves over, but is then centred in the whole
    // form.
    const FrameSize title = Preferred(FrameGetChild(id, STORE_PHONE_FORM_TITLE), inner - price.w, h);
    PutTop(id, h, STORE_PHONE_FORM_PRICE, w - FORM_MARGIN - price.w, top, price);
    PutTop(id, h, STORE_PHONE_FORM_TITLE, (w - title.w) / 2, top, title);
    top += std::max(price.h, title.h) + b;
    // The picture in the left column, the provider's part to its right.
    PutTop(id, h, STORE_PHONE_FORM_PICTURE, FORM_MARGIN, top, {128, 128});
    // At the form's own width of 575, the right column starts at 25 + 128 + 25 = 178 and is 575 -
    // 25 - 178 = 372 wide.
    const float rx = FORM_MARGIN + 128 + FORM_MARGIN, rw = std::max(0.0f, w - FORM_MARGIN - rx);
    const FrameSize provider = Preferred(FrameGetChild(id, STORE_PHONE_FORM_PROVIDER), rw, h);
    PutTop(id, h, STORE_PHONE_FORM_PROVIDER, rx, top, {rw, provider.h});
    float rtop = top + provider.h + 5;
    const FrameSize send = Preferred(FrameGetChild(id, STORE_PHONE_FORM_SEND), rw, h);
    const FrameSize number = Preferred(FrameGetChild(id, STORE_PHONE_FORM_NUMBER), rw, h);
    // The button and the number box share one height so that they line up; the box takes the width
    // that the button and one spacing leave free.
    const float lineH = std::max(send.h, number.h);
    PutTop(id, h, STORE_PHONE_FORM_SEND, w - FORM_MARGIN - send.w, rtop, {send.w, lineH});
    PutTop(id, h, STORE_PHONE_FORM_NUMBER, rx, rtop, {std::max(0.0f, rw - send.w - b), lineH});
    rtop += lineH + 2 * b;
    const FrameSize help = Preferred(FrameGetChild(id, STORE_PHONE_FORM_HELP_LINK), rw, h);
    PutTop(id, h, STORE_PHONE_FORM_HELP_LINK, rx, rtop, {rw, help.h});
    rtop += help.h + 2 * b;
    const FrameSize note = Preferred(FrameGetChild(id, STORE_PHONE_FORM_NOTE), rw, h);
    PutTop(id, h, STORE_PHONE_FORM_NOTE, rx, rtop, {rw, note.h});
    // Along the bottom: support, privacy and terms, the foot text at the right.
    float x = FORM_MARGIN, footH = 0;
    // The foot text keeps the last quarter; the links share the rest.
    const float linkW = std::max(0.0f, (inner * 0.75f - 3 * b) / 3);
    for (int32_t code : {STORE_PHONE_FORM_SUPPORT, STORE_PHONE_FORM_PRIVACY, STORE_PHONE_FORM_TERMS}) {
        FrameSize s = Preferred(FrameGetChild(id, code), linkW, h);
        // The preferred width can exceed the width offered, so it is cut to the share. With an
        // inner width of 525 and b = 8, each link gets at most (393.75 - 24) / 3 = 123.25.
        s.w = std::min(s.w, linkW);
        FrameSetRect(FrameGetChild(id, code), {x, FORM_MARGIN}, s);
        x += s.w + b;
        footH = std::max(footH, s.h);
    }
    FrameSize foot = Preferred(FrameGetChild(id, STORE_PHONE_FORM_FOOT), inner / 4, h);
    foot.w = std::min(foot.w, inner / 4);
    FrameSetRect(FrameGetChild(id, STORE_PHONE_FORM_FOOT), {w - FORM_MARGIN - foot.w, FORM_MARGIN}, foot);
    footH = std::max(footH, foot.h);
    // The divider rests on the tallest of the links and the foot text, and the badge stands
    // directly above the divider's 16 units.
    FrameSetRect(FrameGetChild(id, STORE_PHONE_FORM_DIVIDER_BOTTOM), {FORM_MARGIN, FORM_MARGIN + footH}, {inner, 16});
    FrameSetRect(FrameGetChild(id, STORE_PHONE_FORM_BADGE), {w - FORM_MARGIN - 222, FORM_MARGIN + footH + 16},
                 {222, 27});
    if (const FrameId popup = FrameGetChild(id, STORE_PHONE_FORM_HELP)) {
        const FrameSize s = Preferred(popup, w, h);
        FrameSetRect(popup, {(w - s.w) / 2, (h - s.h) / 2}, s);
    }
}

// ------------------------------------------------------------ option tile

class CStorePhoneOption : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // Option 0 or 1, in step with the form of the same number. Child 0 is the picture, 1 the
        // caption and 2 the price label that StorePhoneOptionProc fills.
        option = uint32_t(*static_cast<const uintptr_t *>(msg)) ? 1 : 0;
        MakeImage(m_frameId, 0, s_tileArt[option], {TILE_PICTURE, TILE_PICTURE}, {1, 1});
        const FrameId text = FrameCreate(m_frameId, STYLE, 1, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(text, TextEncodeId(s_tileTexts[option]));
        FrameCreate(m_frameId, STYLE, 2, StorePriceLabelProc, 0, nullptr);
        FramePushClass(m_frameId, StorePanelFrameProc, 0);
        FramePushClass(m_frameId, StoreHoverHighlightProc, 0);
    }
    void OnMouseDown(const FrameMsgMouse *msg) override {
        if (msg->button != 0)
            return;
        // The page takes this as the choice of the tile. It is told before the redraw is
        // requested, so its option is already the new one by then.
        FrameNotifyParent(m_frameId, 7, 0, 0);
        FrameInvalidate(m_frameId);
        StorePlayClickSound();
    }
    // Stacks the price and then the caption upwards from the bottom edge, and hangs the picture
    // from the top. With place false it only returns the height, as in the help popup.
    float Arrange(float w, float h, bool place) {
        const float b = FrameGetFontHeight(m_frameId) * 0.5f;
        const float inner = std::max(0.0f, w - 2 * TILE_MARGIN);
        const FrameSize price = Preferred(FrameGetChild(m_frameId, 2), inner, h);
        const FrameSize text = Preferred(FrameGetChild(m_frameId, 1), inner, h);
        if (place) {
            PutTop(m_frameId, h, 0, TILE_MARGIN, TILE_MARGIN, {inner, TILE_PICTURE});
            FrameSetRect(FrameGetChild(m_frameId, 2), {(w - price.w) / 2, b}, price);
            FrameSetRect(FrameGetChild(m_frameId, 1), {(w - text.w) / 2, 2 * b + price.h}, text);
        }
        return TILE_PICTURE + 3 * b + price.h + text.h;
    }
    void OnLayout(const FrameMsgSize *msg) override { Arrange(msg->width, msg->height, true); }
    void OnMeasure(const FrameMsgMeasure *msg) override {
        msg->size[0] = TILE_PICTURE;
        msg->size[1] = Arrange(TILE_PICTURE, msg->maxHeight, false);
    }

    uint32_t option = 0;
};

// ------------------------------------------------------------ the page

class CStorePhonePage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnServerMsg(const FrameMsgClientMsg *msg) override;
    void OnRender(const FrameMsgRenderBegin *msg) override;
    void SetUpForItem(uint32_t id);

    // All four entries need a Jump before the first render message, since only Jump sets the
    // smoothing time.
    SmoothDamp2 slide[4] = {};  // tile 0, tile 1, form 0, form 1 (child codes)
    // NET_SHOP_ITEMS means no product; the purchase is refused while it stands.
    uint32_t m_currentItem = NET_SHOP_ITEMS;
    uint32_t option = STORE_PHONE_NO_OPTION;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameSize Root() const {
        const FrameRect r = FrameGetClientRect(FrameGetRoot());
        return {r.x1 - r.x0, r.y1 - r.y0};
    }
    FrameSize Size(int32_t code) const {
        const FrameSize root = Root();
        return Preferred(Child(code), root.w, root.h);
    }
    // Moves a child at once: current and target become equal and the speed is cleared, so nothing
    // of an earlier glide is left over.
    void Jump(int32_t code, float x, float y) {
        SmoothDamp2 &s = slide[code];
        s.smoothTime = SLIDE_SECONDS;
        s.current[0] = s.target[0] = x;
        s.current[1] = s.target[1] = y;
        s.velocity[0] = s.velocity[1] = 0;
    }
    // Changes only the goal. The child keeps its place and speed, and OnRender brings it there.
    void Target(int32_t code, float x, float y) {
        slide[code].target[0] = x;
        slide[code].target[1] = y;
    }
    void ParkAll();
    void CentreOptions();
    void DockOptions();
    void RaiseForm(int32_t code);
    void SelectOption(uint32_t o);
    void OnQuoteReply(const FrameMsgClientMsg *msg);
    void Fail(const void *record);
};

void CStorePhonePage::OnCreate(const void *) {
    const FrameId id = m_frameId;
    FrameSetMouseFlags(id, 0, ~0u);
    // The children have to exist before the steps below, which measure them and send them prices.
    FrameCreate(id, 0, STORE_PHONE_TILE_0, StorePhoneOptionProc, 0, nullptr);
    FrameCreate(id, 0, STORE_PHONE_TILE_1, StorePhoneOptionProc, 1, nullptr);
    FrameCreate(id, 0, STORE_PHONE_FORM_0, StorePhoneFormProc, 0, nullptr);
    FrameCreate(id, 0, STORE_PHONE_FORM_1, StorePhoneFormProc, 1, nullptr);
    FrameRegisterMsg(id, FRAME_MSG_RENDER_BEGIN);
    FrameRegisterMsg(id, FRAME_MSG_CLIENT_MSG);
    FrameRegisterMsg(id, STORE_MSG_BUY_NOW);
    ParkAll();
    CentreOptions();
    StoreShopCart *cart = Cart(id);
    if (!cart) {
        LogMsgA(LOG_WARNING, "Store: phone page without a cart");
        return;
    }
    m_currentItem = cart->GetBuyNowProductCode();
    SetUpForItem(cart->GetBuyNow());
}

// Puts the tiles and forms at their starting places without a glide. The forms wait above the
// root: with a root 768 high and a form 406 high, the bottom edge is at 1174.
void CStorePhonePage::ParkAll() {
    const FrameSize root = Root();
    Jump(STORE_PHONE_TILE_0, 0.33f * root.w, -100);
    Jump(STORE_PHONE_TILE_1, 0.66f * root.w, -100);
    for (int32_t form : {STORE_PHONE_FORM_0, STORE_PHONE_FORM_1}) {
        const FrameSize s = Size(form);
        Jump(form, (root.w - s.w) / 2, root.h + s.h);
    }
}

// Sends the tiles to the middle of the root, centred on 33% and 66% of its width. For a root 1024
// wide and tiles 128 wide, the left edges are at about 274 and 612.
void CStorePhonePage::CentreOptions() {
    const FrameSize root = Root();
    const FrameSize s0 = Size(STORE_PHONE_TILE_0), s1 = Size(STORE_PHONE_TILE_1);
    Target(STORE_PHONE_TILE_0, 0.33f * root.w - s0.w / 2, root.h / 2 - s0.h / 2);
    Target(STORE_PHONE_TILE_1, 0.66f * root.w - s1.w / 2, root.h / 2 - s1.h / 2);
}

// Sends the tiles to the left edge, one above the other, which frees the middle for a form. As y
// counts upwards, tile 1 is the upper one.
void CStorePhonePage::DockOptions() {
    const FrameSize root = Root();
    const FrameSize s0 = Size(STORE_PHONE_TILE_0), s1 = Size(STORE_PHONE_TILE_1);
    Target(STORE_PHONE_TILE_0, 10, 0.33f * root.h - s0.h / 2);
    Target(STORE_PHONE_TILE_1, 10, 0.66f * root.h - s1.h / 2);
}

void CStorePhonePage::RaiseForm(int32_t code) {
    const FrameSize root = Root(), s = Size(code);
    // The jump has to come first because it also overwrites the target. The form therefore always
    // rises from far below, even if it was parked above the root.
    Jump(code, (root.w - s.w) / 2, -1500);
    Target(code, (root.w - s.w) / 2, (root.h - s.h) / 2);
}

// Starts the page over for a product. When the cart does not offer the choice for this id, the
// tiles are hidden and option 1 is requested straight away.
void CStorePhonePage::SetUpForItem(uint32_t id) {
    StoreShopCart *cart = Cart(m_frameId);
    if (!cart)
        return;
    const bool offered = cart->IsOffered(id);
    // Cleared before SelectOption, which would otherwise ignore a request for the option that was
    // already chosen.
    option = STORE_PHONE_NO_OPTION;
    ParkAll();
    CentreOptions();
    if (!offered)
        SelectOption(1);
    FrameShow(Child(STORE_PHONE_TILE_0), offered);
    FrameShow(Child(STORE_PHONE_TILE_1), offered);
    m_currentItem = cart->GetBuyNowProductCode();
    if (cart->GetBuyNow() >= STORE_IDS) {
        LogMsgA(LOG_WARNING, "Store: phone page for buy-now id %u", cart->GetBuyNow());
        return;
    }
    // One record serves both options: the first set of prices goes to tile 0 and form 0, then the
    // second set overwrites it for tile 1 and form 1.
    StorePriceRecord price{};
    price.currency = cart->currency;
    cart->GetBuyNowAltPrices1(price.price);
    FrameSendMsg(Child(STORE_PHONE_TILE_0), STORE_PHONE_MSG_RESET, &price, nullptr);
    FrameSendMsg(Child(STORE_PHONE_FORM_0), STORE_PHONE_MSG_PRICE, &price, nullptr);
    cart->GetBuyNowAltPrices2(price.price);
    FrameSendMsg(Child(STORE_PHONE_TILE_1), STORE_PHONE_MSG_RESET, &price, nullptr);
    FrameSendMsg(Child(STORE_PHONE_FORM_1), STORE_PHONE_MSG_PRICE, &price, nullptr);
}

// Choosing the current option again does nothing, so repeated clicks send no further quote
// requests. STORE_PHONE_NO_OPTION brings back the two centred tiles without asking the server.
void CStorePhonePage::SelectOption(uint32_t o) {
    if (o == option)
        return;
    option = o;
    if (o == STORE_PHONE_NO_OPTION) {
        ParkAll();
        CentreOptions();
        return;
    }
    StoreShopCart *cart = Cart(m_frameId);
    // The flag sent is the reverse of the option: 1 for option 0 and 0 for option 1. The purchase
    // in OnNotify uses the same mapping, and the two have to stay in step.
    GcApiStorePhoneRequest(cart ? cart->GetBuyNowProductCode() : m_currentItem, o == 0 ? 1 : 0);
    // The page stays disabled, with the waiting text over it, until OnQuoteReply enables it again.
    FrameEnable(m_frameId, 0);
    if (!Child(STORE_PHONE_WAIT)) {
        const FrameId wait = FrameCreate(m_frameId, STYLE_POPUP, STORE_PHONE_WAIT, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(wait, TextEncodeId(TEXT_WAIT));
        FramePushClass(wait, UiCtlDlgProc, 0);
    }
}

// Hands an error record to the parent as a pointer. The callers keep the record on their stack, so
// the parent must not hold on to it.
void CStorePhonePage::Fail(const void *record) {
    FrameNotifyParent(m_frameId, 6, reinterpret_cast<intptr_t>(record), 0);
}

void CStorePhonePage::OnQuoteReply(const FrameMsgClientMsg *msg) {
    // Done before any of the checks, so that every way out of this function leaves the page usable
    // and the waiting text gone.
    FrameEnable(m_frameId, 1);
    if (const FrameId wait = Child(STORE_PHONE_WAIT))
        FrameDestroy(wait);
    if (!StorePhoneQuoteCheck(msg->bytes, msg->data)) {
        // A short reply or an unknown currency fails like an error reply.
        GcPhoneQuoteResult failed{};
        failed.error = STORE_ERROR_MALFORMED;
        // The first four bytes are taken as the error code if there are that many. A short reply
        // starting with 5 reports 5; a full reply with no error but an unknown currency gives 0
        // here and becomes STORE_ERROR_MALFORMED.
        if (msg->data && msg->bytes >= sizeof(uint32_t))
            memcpy(&failed.error, msg->data, sizeof(uint32_t));
        if (!failed.error)
            failed.error = STORE_ERROR_MALFORMED;
        Fail(&failed);
        return;
    }
    GcPhoneQuoteResult reply;
    memcpy(&reply, msg->data, sizeof(reply));
    if (reply.error) {
        Fail(&reply);
        return;
    }
    // The choice can be gone by now: a buy-now message during the wait runs SetUpForItem, which
    // clears the option.
    if (option > 1) {
        LogMsgA(LOG_WARNING, "Store: phone quote without a chosen option");
        return;
    }
    DockOptions();
    const FrameSize root = Root();
    const int32_t chosen = option == 0 ? STORE_PHONE_FORM_0 : STORE_PHONE_FORM_1;
    const int32_t other = option == 0 ? STORE_PHONE_FORM_1 : STORE_PHONE_FORM_0;
    const FrameSize s = Size(other);
    // The form that was not chosen leaves over the top while the chosen one comes up from below,
    // so switching options swaps them.
    Target(other, (root.w - s.w) / 2, root.h + s.h);
    RaiseForm(chosen);
    const FrameId form = Child(chosen);
    FrameShow(form, 1);
    // The reset clears the number typed for an earlier quote and unlocks the box; the reply then
    // fills in the provider's text and the links.
    FrameSendMsg(form, STORE_PHONE_MSG_RESET, nullptr, nullptr);
    FrameSendMsg(form, STORE_PHONE_MSG_REPLY, &reply, nullptr);
}

void CStorePhonePage::OnServerMsg(const FrameMsgClientMsg *msg) {
    if (msg->msgId == STORE_REPLY_PHONE_QUOTE)
        OnQuoteReply(msg);
}

void CStorePhonePage::OnRender(const FrameMsgRenderBegin *msg) {
    // Relies on the two tiles and two forms having consecutive child codes that are also the
    // indexes into slide.
    for (int32_t code = STORE_PHONE_TILE_0; code <= STORE_PHONE_FORM_1; ++code) {
        MathSmoothDamp2(&slide[code], msg->seconds);
        // The size is measured afresh each time, so a child whose text or price has changed gets
        // its new size without a separate layout step.
        if (const FrameId c = Child(code))
            FrameSetRect(c, {slide[code].current[0], slide[code].current[1]}, Size(code));
    }
}

void CStorePhonePage::OnNotify(const FrameMsgNotify *n) {
    switch (n->childCode) {
    case STORE_PHONE_TILE_0:
    case STORE_PHONE_TILE_1:
        if (n->notifyCode == 7)
            SelectOption(uint32_t(n->childCode));
        else if (n->notifyCode == 6 && n->param1)
            *reinterpret_cast<uint32_t *>(n->param1) = uint32_t(n->childCode) == option ? 1 : 0;
        break;
    case STORE_PHONE_FORM_0:
    case STORE_PHONE_FORM_1: {
        if (n->notifyCode != 6)
            break;
        // The product code indexes the shop's items, so the start value and anything else out of
        // range must not reach the server call.
        if (m_currentItem >= NET_SHOP_ITEMS) {
            LogMsgA(LOG_WARNING, "Store: phone payment for product %u refused", m_currentItem);
            break;
        }
        const auto *number = reinterpret_cast<const char16_t *>(n->param1);
        GcApiStorePhonePurchase(m_currentItem, n->childCode == STORE_PHONE_FORM_0 ? 1 : 0, 1, number ? number : u"");
        break;
    }
    default:
        break;
    }
}

}  // namespace

bool StorePhoneProviderAddress(StorePhoneLink link, uint32_t storeId, uint32_t variant, uint32_t countryIndex,
                               char *buffer, uint32_t chars) {
    // Any refusal below leaves an empty string in the buffer. With a size of 0 the buffer is not
    // touched at all.
    if (chars)
        buffer[0] = 0;
    const int32_t row = ProviderRow(storeId);
    if (row < 0 || link > STORE_PHONE_LINK_SUPPORT || !chars)
        return false;
    // The table holds eight entries each for variant 0, variant 1 and country 1, where the variant
    // no longer matters. Store id 50 is row 4: variant 1 gives entry 12 and PaywinID 2124, country
    // 1 gives entry 20 and 2125, and variant 0 gives entry 4, which is 0 and so has no page.
    const uint32_t entry = countryIndex == 1 ? uint32_t(row) + 16 : uint32_t(row) + (variant ? 8 : 0);
    const uint32_t paywin = s_paywinIds[entry];
    if (!paywin)
        return false;
    StrPrintfA(buffer, chars, entry >= 16 ? "%s%s?PaywinID=%u&langID=2" : "%s%s?PaywinID=%u", PROVIDER_HOST,
               s_linkPaths[link], paywin);
    return true;
}

bool StorePhoneQuoteCheck(uint32_t bytes, const void *data) {
    // A longer reply is accepted and the extra bytes are ignored; a shorter one must be refused,
    // because the whole record is copied below.
    if (!data || bytes < sizeof(GcPhoneQuoteResult)) {
        LogMsgA(LOG_WARNING, "Store: phone quote of %u bytes refused", bytes);
        return false;
    }
    GcPhoneQuoteResult reply;
    memcpy(&reply, data, sizeof(reply));
    // A reply that carries an error passes whatever its currency says, as the caller reports the
    // error and uses nothing else. Without an error the currency has to be below NET_SHOP_CURS.
    if (!reply.error && reply.value >= NET_SHOP_CURS) {
        LogMsgA(LOG_WARNING, "Store: phone quote in currency %u refused", reply.value);
        return false;
    }
    return true;
}

int32_t StorePhonePageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case STORE_MSG_BUY_NOW:
        // The message pointer is not an address here but the store id itself. The message is
        // dropped when the page object does not exist.
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CStorePhonePage>(hdr)->SetUpForItem(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case FRAME_MSG_SIZE:
    case FRAME_MSG_MEASURE:
        // The page keeps the size the window gives it; the children glide.
        return 0;
    default:
        return UiCtlInstanceProc<CStorePhonePage>(hdr, msg, out);
    }
}

int32_t StorePhoneOptionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The reset message means different things to tiles and forms: a tile gets a price record for
    // its label, while a form gets no data and clears its number.
    if (hdr->msgId == STORE_PHONE_MSG_RESET) {
        if (msg)
            FrameSendMsg(FrameGetChild(hdr->frameId, 2), STORE_PRICE_MSG_SET, msg, nullptr);
        return 0;
    }
    return UiCtlInstanceProc<CStorePhoneOption>(hdr, msg, out);
}

int32_t StorePhoneFormProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The form object can be missing when a message arrives outside its lifetime. The form's own
    // messages are then swallowed, and everything else goes on to UiCtlInstanceProc.
    auto *form = hdr->param && *hdr->param ? UiCtlInstancePtr<CStorePhoneForm>(hdr) : nullptr;
    switch (hdr->msgId) {
    case STORE_PHONE_MSG_RESET:
    case STORE_MSG_PURCHASE_DONE:
        if (form)
            form->Reset();
        return 0;
    case STORE_PHONE_MSG_REPLY:
        if (form && msg)
            form->TakeReply(*static_cast<const GcPhoneQuoteResult *>(msg));
        return 0;
    case STORE_PHONE_MSG_PRICE:
        if (form && msg)
            form->TakePrice(*static_cast<const StorePriceRecord *>(msg));
        return 0;
    default:
        break;
    }
    return UiCtlInstanceProc<CStorePhoneForm>(hdr, msg, out);
}

int32_t StorePhoneHelpProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CStorePhoneHelp>(hdr, msg, out);
}
