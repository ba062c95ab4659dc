/*
 * Draws and runs the store's promotion page, a page laid out on a 1024 wide design and scaled to
 * its real width. Creation builds the picture, the bullets and the texts, whose ids are chosen by
 * the currency of the cart fetched from the surrounding frames. Painting fills the background from
 * three pieces of art, while two of the texts draw a mirrored strip behind themselves through a
 * class pushed onto them. Measuring and layout work from the children's preferred sizes. A press
 * inside the continue child is detected by the page itself and reported to its parent.
 */
#include "ui/store/storepromo.h"

#include <algorithm>
#include <iterator>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/text/textapi.h"
#include "ui/store/storeart.h"
#include "ui/store/storecart.h"
#include "ui/store/storectl.h"
#include "ui/store/storeitemlist.h"
#include "ui/store/storemsg.h"

namespace {

constexpr int LOG_WARNING = 2;
constexpr uint32_t ART_PICTURE = 327193;
constexpr uint32_t ART_BULLET = 327191;
constexpr uint32_t ART_BANNER = 341300;
constexpr uint32_t ART_BAND = 296979;
constexpr uint32_t ART_BODY = 327189;
constexpr uint32_t ART_UNDERLAY = 200548;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t TEXT_STYLE_BASE = 0x300;
constexpr uint32_t LAYER_BANNER = 5;
constexpr uint32_t LAYER_BACKGROUND = 1;
constexpr float DESIGN_WIDTH = 1024;
constexpr float UNBOUNDED = 100000.0f;

enum : int32_t { CHILD_PICTURE = 0, CHILD_BULLET_FIRST = 1, CHILD_TEXT_FIRST = 5, CHILD_HEADLINE = 6,
                 CHILD_PRICE = 7, CHILD_POINT_FIRST = 8, CHILD_INTRO = 12, CHILD_OFFER = 13, CHILD_OFFER_NOTE = 14,
                 CHILD_CLOSING = 15, CHILD_FOOTER = 16 };
constexpr int32_t BULLETS = 4;

// One row per text child, found by child number minus CHILD_TEXT_FIRST. TEXT_STYLE_BASE is added
// to frameStyle at creation, so the table holds just the extra bits.
struct StorePromoText {
    uint32_t frameStyle;
    int32_t textStyle;
    uint32_t textIds[NET_SHOP_CURS];
};

// Children 5-16; the column is the cart's currency, so prices read in it.
constexpr StorePromoText s_storePromoTexts[STORE_PROMO_TEXTS] = {
    {0x24000, 8, {63737, 63737, 63737, 63737}}, {0x4000, 9, {75236, 75236, 75236, 75236}},
    {0x4000, 7, {75240, 75240, 75241, 75242}},  {0, 0, {63494, 63494, 63494, 63494}},
    {0, 0, {63611, 63611, 63611, 63611}},       {0, 0, {63728, 63728, 63728, 63728}},
    {0, 0, {63729, 63729, 63729, 63729}},       {0, 7, {63438, 63438, 63438, 63438}},
    {0, 0, {63731, 63731, 63732, 63733}},       {0, 7, {63730, 63730, 63730, 63730}},
    {0, 0, {63736, 63736, 63736, 63736}},       {0, 7, {63735, 63735, 63735, 63735}},
};

// Holds no page state beyond the frame id; sizes and positions are worked out anew from the
// children for each message.
struct CStorePromoPage {
    FrameId frameId;
};

// The cart is borrowed from whichever frame answers the broadcast and must not be freed here. With
// no answer the result is null, so callers have to check it.
StoreShopCart *FetchCart() {
    StoreShopCart *cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, nullptr, &cart);
    return cart;
}

FrameId MakeImage(FrameId parent, int32_t code, uint32_t fileId, float side) {
    const FrameId image = FrameCreate(parent, 0, code, CtlImgProc, 0, nullptr);
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HGrMaterial material = StoreCreateArtMaterial(path);
    CtlImgSetImage(image, material, {side, side}, {1, 1}, {0, 0});
    // The handle opened above is closed here once the image has been set. A null material is still
    // passed to the image control, but there is nothing to close.
    if (material)
        GrMaterialClose(material);
    return image;
}

void CreatePage(const FrameMsgHdr *hdr) {
    const FrameId id = hdr->frameId;
    CtlInstanceCreate<CStorePromoPage>(hdr, id);
    MakeImage(id, CHILD_PICTURE, ART_PICTURE, 256);
    for (int32_t i = 0; i < BULLETS; ++i)
        MakeImage(id, CHILD_BULLET_FIRST + i, ART_BULLET, 32);
    // The currency is read once, at creation: the texts chosen here are not replaced when the
    // cart's currency changes later. Without a cart, column 0 is used.
    const StoreShopCart *cart = FetchCart();
    const uint32_t currency = cart ? cart->currency : 0;
    for (int32_t child = CHILD_TEXT_FIRST; child < CHILD_TEXT_FIRST + int32_t(STORE_PROMO_TEXTS); ++child) {
        const StorePromoText &row = s_storePromoTexts[child - CHILD_TEXT_FIRST];
        const FrameId text =
            FrameCreate(id, row.frameStyle | TEXT_STYLE_BASE, child, CtlTextProc,
                        reinterpret_cast<uintptr_t>(TextEncodeId(StorePromoTextId(child, currency))), nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &WHITE, nullptr);
        CtlSendMsg75Arg(text, 16);
        FrameSetTextStyle(text, row.textStyle);
    }
    // The classes are pushed after the loop because these children must exist first. Presses on
    // continue are handled by the page in StorePromoPageProc; what the child gets here is the
    // highlight class and the hover flag.
    const FrameId cont = FrameGetChild(id, STORE_PROMO_CHILD_CONTINUE);
    FramePushClass(cont, StoreHoverHighlightProc, 0);
    FrameSetMouseFlags(cont, FRAME_MOUSE_HOVER, ~FRAME_MOUSE_HOVER);
    FramePushClass(FrameGetChild(id, CHILD_FOOTER), StorePromoUnderlayProc, 0);
    FramePushClass(FrameGetChild(id, CHILD_OFFER_NOTE), StorePromoUnderlayProc, 0);
    FramePushClass(id, StorePanelFrameProc, 0);
}

// dims is the size of the whole picture and src the part used from its origin, so the band takes
// 24 of its 32 rows. The null at the end means no model handle is asked for.
void AddArt(FrameId id, const FrameRect &rect, uint32_t fileId, FramePixelSize dims, FramePixelSize src,
            uint32_t layer) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    FrameContentAddArt(id, &rect, path, dims, {0, 0}, src, 7, 18, layer, nullptr);
}

// Banner, band and body from the top of the content rectangle down.
void PaintBackground(FrameId id, const FrameMsgPaint *paint) {
    const FrameRect &c = paint->frame;
    // For a frame of 1029 by 778 the content runs from (5, 5) to (1029, 768). It is 1024 wide, so
    // the banner covers y 512 to 768, the band 488 to 512 and the body 5 to 488.
    const FrameRect r{c.x0 + 5, c.y0 + 5, c.x1, c.y1 - 10};
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return;
    const float w = r.x1 - r.x0;
    // Heights follow the width, so a wide but low page can run out of room; the clamps then shrink
    // the lower pieces to zero height instead of turning them upside down.
    const float bannerBottom = std::max(r.y0, r.y1 - w * 256 / DESIGN_WIDTH);
    const float bandBottom = std::max(r.y0, bannerBottom - w * 24 / DESIGN_WIDTH);
    // Paint messages carry a mask of layers, and a piece is added only when its own layer is asked
    // for.
    if (paint->layers & (1u << LAYER_BANNER))
        AddArt(id, {r.x0, bannerBottom, r.x1, r.y1}, ART_BANNER, {1024, 256}, {1024, 256}, LAYER_BANNER);
    if (paint->layers & (1u << LAYER_BACKGROUND)) {
        AddArt(id, {r.x0, bandBottom, r.x1, bannerBottom}, ART_BAND, {32, 32}, {32, 24}, LAYER_BACKGROUND);
        AddArt(id, {r.x0, r.y0, r.x1, bandBottom}, ART_BODY, {256, 256}, {256, 256}, LAYER_BACKGROUND);
    }
}

// A missing child measures as 0 by 0, so layout goes on without it. Callers subtract bullets and
// gaps from the width, which can go below 0 on a narrow page; that is clamped here.
FrameSize Preferred(FrameId id, int32_t child, float maxW, float maxH = UNBOUNDED) {
    const FrameId c = FrameGetChild(id, child);
    return c ? FrameGetPreferredSize(c, std::max(0.0f, maxW), maxH) : FrameSize{0, 0};
}

void SetRect(FrameId id, int32_t child, FramePoint at, FrameSize size) {
    if (const FrameId c = FrameGetChild(id, child))
        FrameSetRect(c, at, size);
}

void LayOut(FrameId id, const FrameMsgSize *size) {
    const float W = size->width, H = size->height;
    // Written as a negated test so that a NaN size is rejected along with zero and negative ones.
    if (!(W > 0 && H > 0))
        return;
    // Positions over the banner are design units times s, measured down from the top edge. At W
    // 512, s is 0.5: the headline wraps at 182 and its top lies 75 below the page's top. L, half a
    // font height, is the gap used between children and does not scale.
    const float s = W / DESIGN_WIDTH, L = FrameGetFontHeight(id) * 0.5f;
    const FrameSize headline = Preferred(id, CHILD_HEADLINE, 364 * s);
    SetRect(id, CHILD_HEADLINE, {28 * s, H - 150 * s - headline.h}, headline);
    const FrameSize price = Preferred(id, CHILD_PRICE, 319 * s);
    SetRect(id, CHILD_PRICE, {675 * s, H - 40 * s - price.h}, price);
    SetRect(id, STORE_PROMO_CHILD_CONTINUE, {720 * s, H - 179 * s - 34 * s}, {220 * s, 34 * s});

    // m is the space still free, and each child placed below cuts its share off, so the order
    // matters. With W 1024, H 768 and L 8 it starts as x 16 to 1016 and y 8 to 472. A 32 high
    // intro lowers the top to 432; a footer and a closing text of 16 each raise the bottom to 56.
    FrameRect m{0, 0, W, H};
    FrameMarginsShrink(W * 256 / DESIGN_WIDTH + W * 24 / DESIGN_WIDTH + 2 * L, FrameMarginsParams::TOP, &m);
    FrameMarginsShrink(L, FrameMarginsParams::BOTTOM | FrameMarginsParams::RIGHT, &m);
    FrameMarginsShrink(2 * L, FrameMarginsParams::LEFT, &m);
    const FrameSize intro = Preferred(id, CHILD_INTRO, m.x1 - m.x0);
    SetRect(id, CHILD_INTRO, {m.x0, m.y1 - intro.h}, intro);
    m.y1 = std::max(m.y0, m.y1 - intro.h - L);
    const FrameSize footer = Preferred(id, CHILD_FOOTER, m.x1 - m.x0);
    // The footer gets the full width rather than its preferred one, and so does the strip its
    // underlay class draws over that frame.
    SetRect(id, CHILD_FOOTER, {m.x0, m.y0}, {m.x1 - m.x0, footer.h});
    m.y0 = std::min(m.y1, m.y0 + footer.h + L);
    const FrameSize closing = Preferred(id, CHILD_CLOSING, m.x1 - m.x0);
    SetRect(id, CHILD_CLOSING, {m.x0, m.y0}, closing);
    m.y0 = std::min(m.y1, m.y0 + closing.h + L);
    // The picture is a square as tall as the space left, set against the right edge. In the
    // example above that is 376, from x 640, which leaves the bullets x 16 to 632.
    const float side = m.y1 - m.y0;
    SetRect(id, CHILD_PICTURE, {m.x1 - side, m.y0}, {side, side});
    m.x1 = std::max(m.x0, m.x1 - side - L);

    float top = m.y1;
    for (int32_t i = 0; i < BULLETS; ++i) {
        const FrameSize bullet = Preferred(id, CHILD_BULLET_FIRST + i, m.x1 - m.x0);
        const FrameSize text = Preferred(id, CHILD_POINT_FIRST + i, m.x1 - m.x0 - bullet.w - L);
        // A row is as tall as the taller of bullet and text, and the other is centred in it: a 32
        // high bullet beside a 48 high text sits 8 above the row's bottom.
        const float row = std::max(bullet.h, text.h);
        SetRect(id, CHILD_BULLET_FIRST + i, {m.x0, top - row + (row - bullet.h) / 2}, bullet);
        SetRect(id, CHILD_POINT_FIRST + i, {m.x0 + bullet.w + L, top - row + (row - text.h) / 2}, text);
        top -= row + L;
    }
    const FrameSize offer = Preferred(id, CHILD_OFFER, m.x1 - m.x0);
    const FrameSize note = Preferred(id, CHILD_OFFER_NOTE, m.x1 - m.x0);
    const float block = offer.h + L + note.h;
    // Centres the offer and its note in the height left under the bullets: with top 232, bottom 56
    // and a block of 76, the block starts 50 lower, at 182. If they do not fit, they start right
    // at top.
    const float blockTop = top - std::max(0.0f, (top - m.y0 - block) / 2);
    SetRect(id, CHILD_OFFER, {m.x0, blockTop - offer.h}, offer);
    SetRect(id, CHILD_OFFER_NOTE, {m.x0, blockTop - offer.h - L - note.h}, note);
}

void MeasurePage(FrameId id, const FrameMsgMeasure *m) {
    // The width comes from the root frame, not from the limits in the message: a root of 800 gives
    // 760, and one of 1920 is held at 1024.
    FrameSize root{};
    FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
    const float width = std::max(0.0f, std::min(root.w - 40, DESIGN_WIDTH));
    const float L = FrameGetFontHeight(id) * 0.5f;
    // Takes off the same side margins as LayOut, 2 L on the left and L on the right, so texts wrap
    // at the same width in both.
    const float full = width - 3 * L;
    // The picture counts at its own preferred size here, whereas LayOut later stretches it to the
    // height that is left.
    const FrameSize picture = Preferred(id, CHILD_PICTURE, full);
    const float beside = full - picture.w - L;
    float rows = 0;
    for (int32_t i = 0; i < BULLETS; ++i) {
        const FrameSize bullet = Preferred(id, CHILD_BULLET_FIRST + i, beside);
        const FrameSize text = Preferred(id, CHILD_POINT_FIRST + i, beside - bullet.w - L);
        rows += std::max(bullet.h, text.h) + L;
    }
    rows += L + Preferred(id, CHILD_OFFER_NOTE, beside).h + L + Preferred(id, CHILD_OFFER, beside).h;
    m->size[0] = width;
    // Bullets and picture stand side by side, so only the taller of the two columns adds to the
    // height.
    m->size[1] = width * 256 / DESIGN_WIDTH + width * 24 / DESIGN_WIDTH + L +
                 (Preferred(id, CHILD_INTRO, full).h + 2 * L) + (Preferred(id, CHILD_CLOSING, full).h + L) +
                 Preferred(id, CHILD_FOOTER, full).h + std::max(picture.h, rows) + L;
}

// Left and bottom edges inside, right and top outside.
bool InsideContinue(FrameId page, const FrameMsgMouse *mouse) {
    const FrameId cont = FrameGetChild(page, STORE_PROMO_CHILD_CONTINUE);
    if (!cont)
        return false;
    FramePoint at{};
    FrameSize size{};
    // The placement is compared directly with the mouse position, so both must be in the page's
    // coordinates.
    FrameGetPlacement(cont, &at, &size, nullptr, nullptr);
    return mouse->x >= at.x && mouse->y >= at.y && mouse->x < at.x + size.w && mouse->y < at.y + size.h;
}

void Mirror(HGrModel model) {
    // The x scale of -1 flips the texture left to right; with the shift by 1, coordinate 0.25
    // reads 0.75. The matrix must be handed to the model before the pop, and the push and pop keep
    // the flip from reaching other users of the stack.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const float at[3] = {1, 0, 0}, flip[3] = {-1, 1, 1};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, at);
    GrTransformScale(GR_TRANSFORM_TEXTURE, flip);
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

}  // namespace

uint32_t StorePromoTextId(int32_t child, uint32_t currency) {
    // A child outside the table gives 0. Inside it, child 7 with currency 2 gives 75241, while an
    // unknown currency such as 9 logs a warning and gives column 0, 75240.
    if (child < CHILD_TEXT_FIRST || child >= CHILD_TEXT_FIRST + int32_t(STORE_PROMO_TEXTS))
        return 0;
    if (currency >= NET_SHOP_CURS) {
        LogMsgA(LOG_WARNING, "Store: promotion page has no texts for currency %u", currency);
        currency = 0;
    }
    return s_storePromoTexts[child - CHILD_TEXT_FIRST].textIds[currency];
}

int32_t StorePromoPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        PaintBackground(id, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_CREATE:
        CreatePage(hdr);
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<CStorePromoPage>(hdr);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->button != 0)
            break;
        // The parent is notified only for a press inside continue, but the click sound plays for a
        // press of button 0 anywhere on the page.
        if (InsideContinue(id, mouse))
            FrameNotifyParent(id, 6, 0, 0);
        StorePlayClickSound();
        break;
    }
    case FRAME_MSG_SIZE:
        LayOut(id, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        MeasurePage(id, static_cast<const FrameMsgMeasure *>(msg));
        // Returns without FrameDefProc, so the size just written is the final answer.
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t StorePromoUnderlayProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << LAYER_BANNER)) {
            // The strip reaches a quarter of the font height above and below the text's frame, 4
            // units each way for a height of 16. It is added before FrameDefProc passes the paint
            // message on.
            const float q = FrameGetFontHeight(hdr->frameId) * 0.25f;
            const FrameRect r{paint->frame.x0, paint->frame.y0 - q, paint->frame.x1, paint->frame.y1 + q};
            char16_t path[3];
            BuildArchiveFilePath(ART_UNDERLAY, path);
            HGrModel model = nullptr;
            FrameContentAddArt(hdr->frameId, &r, path, {256, 64}, {0, 3}, {256, 58}, 7, 18, LAYER_BANNER, &model);
            // The model handle was asked for just to mirror the art, so it is closed again here.
            // When none comes back, both steps are skipped.
            if (model) {
                Mirror(model);
                HandleClose(HandleToRec(model));
            }
        }
    }
    return FrameDefProc(hdr, msg, out);
}
