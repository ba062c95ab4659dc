/*
 * Holds the art and the small controls shared by the books. BkArtLoad keeps one material per art
 * file for the current kind of book, and BkArtGetMaterial hands out duplicates that each caller
 * closes. Button and scroll bar images live in separate lists, counted by the frames that use them
 * and freed with the last one. The procedures derive from engine controls by answering the base
 * class message, then change only drawing, size or text style and leave the rest to FrameDefProc.
 */
#include "ui/game/book/bookart.h"

#include <cstring>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "composite/cpsapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"

namespace {

// The row number is the file number that callers pass in, so the order must not change. The third
// value is a bit mask of book kinds: 1u << 3 serves kind 3 alone, and 3u serves kinds 0 and 1.
constexpr BkArtFile s_artFiles[ART_FILES] = {
    {256, 512, 1u << 1, 332762}, {128, 512, 1u << 1, 329763}, {64, 64, 1u << 1, 335309},
    {256, 512, 1u << 0, 329742}, {256, 512, 1u << 0, 329744}, {128, 128, 1u << 0, 329765},
    {256, 512, 3u, 329746},      {512, 512, 1u << 3, 329768}, {128, 512, 1u << 0, 332766},
    {128, 512, 1u << 0, 332768}, {64, 64, 1u << 0, 332770},
};

constexpr uint32_t TEX_OP = 7;
constexpr uint32_t MATERIAL_ARG = 402;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t TEXTURE_FLAGS = 48;
constexpr uint32_t TEXTURE_FLAGS_GREY = 112;
constexpr uint32_t LIST_ARG = 18;
constexpr uint32_t CORNER_LAYER = 1;
constexpr float CORNER_SIZE = 64;
constexpr uint32_t ART_THUMB = 329771;
constexpr uint32_t ART_TRACK = 329772;
constexpr int32_t SCROLL_KIND_THUMB = 4;
constexpr int32_t SCROLL_KIND_TRACK = 3;
constexpr int32_t STYLE_LABEL = 13;
constexpr int32_t STYLE_CAPTION = 14;
constexpr int32_t STYLE_SMALL = 12;
constexpr FrameSize BIG_BUTTON_SIZE{64, 36};
constexpr FrameSize SMALL_BUTTON_SIZE{22, 22};
constexpr uint32_t SMALL_IMAGES = 15;
constexpr uint32_t PAGE_ART_CHILD_STYLE = 0x380;

// Owns its handles; an entry is null when the file does not belong to the loaded kind or its
// texture failed to load.
struct BkArtManager {
    HGrMaterial m_materials[ART_FILES];
};
// One set for the whole program, null when nothing is loaded. Loading for another kind replaces
// it.
BkArtManager *s_artManager;

// An image list shared by the frames of one class: made for the first and
// closed with the last.
struct SharedList {
    uint32_t artFile;
    Coord2u imgDims;
    Coord2u artDims;
    uint32_t count;
    HFrameImageList list;
    // Number of live frames using the list. It can be above zero while the list is null, if
    // creation failed, which is why painting tests the list itself.
    uint32_t users;
};
// Images are cut from the art in cells of the first size: three of 64 by 36 need 108 of the 128
// rows.
SharedList s_imgListClose{329767, {64, 36}, {64, 128}, 3, nullptr, 0};
SharedList s_imgListToc{332772, {64, 36}, {64, 128}, 3, nullptr, 0};
// Cells of 32 by 32 in 256 by 64 make two rows of eight, of which the first 15 are used.
SharedList s_imgList{329741, {32, 32}, {256, 64}, SMALL_IMAGES, nullptr, 0};
SharedList s_btnImage{329770, {16, 16}, {64, 16}, 4, nullptr, 0};

// Only the step from 0 to 1 user loads the images; later users just raise the count. Each call
// needs one matching Give.
void Take(SharedList *s) {
    if (s->users++)
        return;
    char16_t path[3];
    BuildArchiveFilePath(s->artFile, path);
    s->list = FrameImageListCreate(GR_FORMAT_ARGB8888, TEX_OP, LIST_ARG, s->imgDims, s->artDims, path, s->count);
}

void Give(SharedList *s) {
    // The first test stops an unmatched call from wrapping the unsigned count; the second keeps
    // the list while other frames still use it.
    if (!s->users || --s->users)
        return;
    if (s->list)
        FrameImageListClose(s->list);
    s->list = nullptr;
}

// Null in gives null out, so a failed load passes through as an empty picture. The caller keeps
// its texture handle and must close it afterwards.
HGrMaterial OneLayer(HGrTexture texture) {
    if (!texture)
        return nullptr;
    const uint32_t op = TEX_OP, arg = MATERIAL_ARG;
    return GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
}

// Names the engine control a procedure builds on. True means the message has been answered and the
// caller should return 0 at once.
bool AnswerBase(const FrameMsgHdr *hdr, const void *msg, FrameProc base) {
    if (hdr->msgId != FRAME_MSG_GET_BASE_CLASS)
        return false;
    *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = base;
    return true;
}

// The control is created by its base first, and only then given the text style, since there is
// nothing to style before that.
int32_t TextClass(const FrameMsgHdr *hdr, const void *msg, void *out, FrameProc base, int32_t style) {
    if (AnswerBase(hdr, msg, base))
        return 0;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const int32_t result = FrameDefProc(hdr, msg, out);
        FrameSetTextStyle(hdr->frameId, style);
        return result;
    }
    return FrameDefProc(hdr, msg, out);
}

// Stays 0 when the button does not answer.
uint32_t Pressed(FrameId id) {
    uint32_t value = 0;
    FrameSendMsg(id, CTLBTN_MSG_IS_PUSHED, nullptr, &value);
    return value;
}

// Sets a constant size without asking the base control, so a caption would not widen the button.
bool MeasureFixed(const void *msg, FrameSize size) {
    float *s = static_cast<const FrameMsgMeasure *>(msg)->size;
    s[0] = size.w;
    s[1] = size.h;
    return true;
}

// The state is either a fixed column or BK_SMALL_STATE_MOUSE, which derives the column from the
// mouse at each use. The row selects the symbol.
struct SmallButton {
    uint32_t state;
    uint32_t row;
};

// Null until the instance is made and again after it is destroyed, so each user must test it.
SmallButton *Small(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param ? reinterpret_cast<SmallButton *>(*hdr->param) : nullptr;
}

// Images come in rows of three: normal, mouse over, and pressed or disabled. Row 2 with the mouse
// over gives 1 + 3 * 2 = 7. With 15 images, rows 0 to 4 are valid for these columns; row 5 starts
// at 15 and gives -1, meaning no image.
int32_t SmallImage(FrameId id, const SmallButton &b) {
    uint32_t s = b.state;
    // Disabled and pressed win over mouse over, so a disabled button does not light up.
    if (s == BK_SMALL_STATE_MOUSE)
        s = !FrameIsEnabled(id) || Pressed(id) ? 2 : FrameIsMouseOver(id) ? 1 : 0;
    const uint32_t image = s + 3 * b.row;
    return image < SMALL_IMAGES ? int32_t(image) : -1;
}

}  // namespace

// A number past the table returns a record of zeros with static lifetime, so the reference is
// valid for each input.
const BkArtFile &BkArtGetFile(uint32_t file) {
    static const BkArtFile none{};
    return file < ART_FILES ? s_artFiles[file] : none;
}

// Releases the old set first, so only one kind is in memory at a time. Kind 1 loads rows 0, 1, 2
// and 6; a kind whose bit is in no row leaves an empty set.
void BkArtLoad(uint32_t bookKind) {
    BkArtFree();
    s_artManager = new BkArtManager{};
    for (uint32_t f = 0; f < ART_FILES; ++f) {
        // Shifting a 32-bit value by 32 or more is undefined in C++, so larger kinds are ruled out
        // before the shift.
        if (bookKind >= 32 || !(s_artFiles[f].kinds & (1u << bookKind)))
            continue;
        char16_t path[3];
        BuildArchiveFilePath(s_artFiles[f].fileId, path);
        const HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
        s_artManager->m_materials[f] = OneLayer(texture);
        if (texture)
            GrTextureClose(texture);
    }
}

// Clearing the pointer makes a second call harmless. Materials already handed out are duplicates
// with handles of their own.
void BkArtFree() {
    if (!s_artManager)
        return;
    for (HGrMaterial m : s_artManager->m_materials)
        if (m)
            GrMaterialClose(m);
    delete s_artManager;
    s_artManager = nullptr;
}

// Asking for a file outside the table, or one not loaded for this kind, is logged and gives null,
// so callers must test the result.
HGrMaterial BkArtGetMaterial(uint32_t file) {
    if (!s_artManager || file >= ART_FILES || !s_artManager->m_materials[file]) {
        LogMsg(2, u"Book: art file %u is not loaded", file);
        return nullptr;
    }
    // A duplicate lets the caller close its handle without touching the one kept here.
    return HandleFromRec<HGrMaterial>(HandleDuplicate(HandleToRec(s_artManager->m_materials[file])));
}

FrameSize BkArtGetDims(uint32_t file) {
    const BkArtFile &f = BkArtGetFile(file);
    return {float(f.width), float(f.height)};
}

// Draws the page corner 64 by 64 in the lower right of the rectangle, raised by 2, or in the lower
// left when mirrored.
void BkArtAddCorner(FrameId frame, bool mirrored, const FrameRect &rect) {
    const HGrMaterial material = BkArtGetMaterial(BK_ART_CORNER);
    if (!material)
        return;
    FrameRect r{rect.x1 - CORNER_SIZE, rect.y0 + 2, rect.x1, rect.y0 + 2 + CORNER_SIZE};
    // The left edge is given as larger than the right one, which flips the picture: with rect.x0
    // at 100 it runs from 160 back to 96, still 64 wide.
    if (mirrored)
        r = {rect.x0 + 60, r.y0, rect.x0 - 4, r.y1};
    FrameContentAddMaterial(frame, &r, material, {1, 1}, {0, 0}, CORNER_LAYER, nullptr);
    GrMaterialClose(material);
}

int32_t BkLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TextClass(hdr, msg, out, CtlTextProc, STYLE_LABEL);
}
int32_t BkCaptionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TextClass(hdr, msg, out, CtlTextProc, STYLE_CAPTION);
}
int32_t BkSmallLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TextClass(hdr, msg, out, CtlTextProc, STYLE_SMALL);
}
// Multi-line text in the small style. Its mouse flags are cleared after creation, so the text
// takes no mouse input itself.
int32_t BkBodyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const int32_t result = TextClass(hdr, msg, out, CtlTextMlProc, STYLE_SMALL);
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
    return result;
}

// A scrolling view that differs from its base in one point: asked for the scroll bar's procedure,
// it names the book's own.
int32_t BkViewProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlViewProc))
        return 0;
    if (hdr->msgId == CTL_VIEW_MSG_BAR_SKIN) {
        *static_cast<FrameProc *>(out) = BkScrollBarSkinProc;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// Takes the shared images on creation and gives them back on destruction, passing both messages on
// to the base as well.
int32_t BkScrollBarSkinProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlScrollProc))
        return 0;
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Take(&s_btnImage);
        break;
    case FRAME_MSG_DESTROY:
        Give(&s_btnImage);
        break;
    case CTL_SCROLL_MSG_METRICS:
        *static_cast<CtlScrollMetrics *>(out) = {16, 16};
        return 0;
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        const auto layer = uint32_t(req->layer);
        auto *model = reinterpret_cast<HGrModel *>(req->model);
        // Preset to none, so that without an answer both end buttons are drawn in their idle form.
        int32_t element = CTL_SCROLL_NONE;
        FrameSendMsg(id, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &element);
        char16_t path[3];
        switch (req->kind) {
        case 1:
        case 2:
            if (s_btnImage.list) {
                // Kind 1 uses image 1, or 3 while it is the active element; kind 2 uses image 0,
                // or 2 while active.
                const uint32_t image = req->kind == 1 ? (element == 1 ? 3 : 1) : (element == 2 ? 2 : 0);
                FrameContentAddImage(id, &req->rect, s_btnImage.list, image, layer, model);
            }
            return 0;
        case SCROLL_KIND_THUMB:
            BuildArchiveFilePath(ART_THUMB, path);
            FrameContentAddArt(id, &req->rect, path, {16, 16}, {0, 0}, {16, 16}, TEX_OP, 0, layer, model);
            return 0;
        case SCROLL_KIND_TRACK:
            BuildArchiveFilePath(ART_TRACK, path);
            FrameContentAddNineGridThirds(id, &req->rect, path, {16, 16}, TEX_OP, 0, layer, model);
            return 0;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t BkBigButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlBtnProc))
        return 0;
    const FrameId id = hdr->frameId;
    // The style bit picks the list on each message, so it must be the same at creation and
    // destruction, or one list's count would never return to zero.
    SharedList *list = (hdr->styles & BK_BIG_BUTTON_CLOSE) ? &s_imgListClose : &s_imgListToc;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Take(list);
        break;
    case FRAME_MSG_DESTROY:
        Give(list);
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {0, 0, 0, 0};
        return 0;
    case FRAME_MSG_MEASURE:
        MeasureFixed(msg, BIG_BUTTON_SIZE);
        return 0;
    case FRAME_MSG_DRAW_RECT:
        if (static_cast<const FrameMsgDrawRect *>(msg)->kind == 0)
            return 0;  // no background
        break;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_OVER:
        // The image depends on these states, so a repaint is requested before the base handles the
        // change.
        FrameInvalidate(id);
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if ((paint->layers & 1u) && list->list) {
            // Same order of precedence as in SmallImage: pressed or disabled, then mouse over,
            // then normal.
            const uint32_t image = !FrameIsEnabled(id) || Pressed(id) ? 2 : FrameIsMouseOver(id) ? 1 : 0;
            FrameContentAddImage(id, &paint->frame, list->list, image, 0, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t BkSmallButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlBtnProc))
        return 0;
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        Take(&s_imgList);
        // The button starts out following the mouse and without a symbol until it is sent a row.
        if (hdr->param && !*hdr->param)
            *hdr->param = reinterpret_cast<uintptr_t>(new SmallButton{BK_SMALL_STATE_MOUSE, BK_SMALL_ROW_NONE});
        return result;
    }
    case FRAME_MSG_DESTROY:
        // The instance slot is zeroed after the delete, so a message arriving during the base's
        // own destruction finds no state instead of a freed one.
        delete Small(hdr);
        if (hdr->param)
            *hdr->param = 0;
        Give(&s_imgList);
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {0, 0, 0, 0};
        return 0;
    case FRAME_MSG_MEASURE:
        MeasureFixed(msg, SMALL_BUTTON_SIZE);
        return 0;
    case FRAME_MSG_DRAW_RECT:
        if (static_cast<const FrameMsgDrawRect *>(msg)->kind == 0)
            return 0;
        break;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_OVER:
        FrameInvalidate(id);
        break;
    case BK_SMALL_BUTTON_MSG_STATE:
    case BK_SMALL_BUTTON_MSG_ROW:
        if (SmallButton *b = Small(hdr)) {
            // The payload is a pointer to the number; a null one sets 0.
            const uint32_t value = msg ? *static_cast<const uint32_t *>(msg) : 0;
            (hdr->msgId == BK_SMALL_BUTTON_MSG_STATE ? b->state : b->row) = value;
            FrameInvalidate(id);
        }
        return 0;
    case BK_SMALL_BUTTON_MSG_GET_IMAGE:
        // Without state the answer is left unwritten, so BkSmallButtonGetImage returns its preset
        // -1.
        if (const SmallButton *b = Small(hdr))
            *static_cast<int32_t *>(out) = SmallImage(id, *b);
        return 0;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const SmallButton *b = Small(hdr);
        if ((paint->layers & 1u) && b && s_imgList.list) {
            const int32_t image = SmallImage(id, *b);
            const FrameRect &f = paint->frame;
            // The image is drawn larger than the button: a frame of 22 by 22 gets a rectangle of
            // 22 + 5 + 6 = 33 each way.
            const FrameRect r{f.x0 - 5, f.y0 - 5, f.x1 + 6, f.y1 + 6};
            if (image >= 0)
                FrameContentAddImage(id, &r, s_imgList.list, uint32_t(image), 0, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t BkSmallButtonGetImage(FrameId button) {
    int32_t image = -1;
    if (button)
        FrameSendMsg(button, BK_SMALL_BUTTON_MSG_GET_IMAGE, nullptr, &image);
    return image;
}

// A picture frame with one image child of code 0, used for album slots and for the frame that
// follows a drag. BK_PAGE_ART_MSG_SET replaces the picture, and size and measure go through the
// child.
int32_t BkPageArtProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        FrameCreate(id, PAGE_ART_CHILD_STYLE, 0, CtlImgProc, 0, nullptr);
        // Leaves mouse input to the frame that holds the picture.
        FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
        return result;
    }
    case BK_PAGE_ART_MSG_SET: {
        const auto *m = static_cast<const BkPageArtMsg *>(msg);
        const FrameId image = FrameGetChild(id, 0);
        if (!m || !image)
            return 0;
        // Stays null for a page without art or a failed load; the material is then null too, and
        // the old picture is replaced by an empty one.
        HGrTexture texture = nullptr;
        if (!m->fileId) {
            // A page without art shows an empty picture.
        } else if (m->fromTexture) {
            char16_t path[3];
            BuildArchiveFilePath(m->fileId, path);
            texture = GrTextureCreateFromFile(path, m->grey ? TEXTURE_FLAGS_GREY : TEXTURE_FLAGS);
        } else {
            texture = LoadUiTexture(m->fileId, COMPOSITE_ICON_FLAG, 0, 0);
        }
        // Applied before the material is built, so the greyed texture is the one shown.
        if (texture && m->grey)
            GrTextureAdjust(texture, 0, 1, 0, 0.3f, 0.8f);
        const HGrMaterial material = OneLayer(texture);
        if (texture)
            GrTextureClose(texture);
        // The fractions choose the used part of the texture: 240 / 256 = 0.9375 and 330 / 512 =
        // 0.64453125. A layout that matches neither case gets zero size.
        if (m->layout == BK_PAGE_ART_LAYOUT_ICON)
            CtlImgSetImage(image, material, {64, 64}, {1, 1}, {0, 0});
        else if (m->layout == BK_PAGE_ART_LAYOUT_ILLUS)
            CtlImgSetImage(image, material, {240, 330}, {0.9375f, 0.64453125f}, {0, 0});
        else
            CtlImgSetImage(image, material, {0, 0}, {0, 0}, {0, 0});
        if (material)
            GrMaterialClose(material);
        // The new picture may have another size, so the parent has to measure again.
        FrameInvalidateLayout(id);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        FrameRect r{0, 0, size->width, size->height};
        FrameMarginsPlace(FrameGetChild(id, 0), FrameMarginsParams::FILL_H | FrameMarginsParams::FILL_V, &r,
                          nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // A height limit of zero or less is taken as no limit and replaced by 10000.
        FrameRect r{0, 0, m->maxWidth, m->maxHeight > 0 ? m->maxHeight : 10000};
        FrameSize used{0, 0};
        FrameMarginsMeasure(FrameGetChild(id, 0), FrameMarginsParams::LEFT | FrameMarginsParams::BOTTOM, &r, &used,
                            nullptr);
        m->size[0] = used.w;
        m->size[1] = used.h;
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
