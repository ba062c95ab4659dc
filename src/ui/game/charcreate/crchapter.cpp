/*
 * Shows the chapters as a carousel of picture cards and records the chosen one in the CrContext.
 * OnCreate takes the context and calls BuildCarousel, which fills the cards and sets a first
 * choice; after that OnNotify turns card indexes into chapter numbers. The card materials stay in
 * m_materials, so a rebuild uses them again, and the destructor closes them.
 */
#include "ui/game/charcreate/crchapter.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/uicardselect.h"

const CrChapterCard CR_CHAPTER_CARDS[CR_CHAPTERS] = {{164429}, {164431}, {205456}};

namespace {

constexpr CardSelectParams CARD_PARAMS = {0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5};
constexpr uint32_t STYLE_CAROUSEL = FRAME_STYLE_FILL_PARENT;  // 0x80
constexpr int32_t CAROUSEL_TEXT_STYLE = 9;
constexpr uint32_t PICTURE_TEXTURE_FLAGS = 64;
constexpr uint32_t PICTURE_MATERIAL_FLAGS = 256;
constexpr uint32_t PICTURE_OP = 0;
constexpr uint32_t PICTURE_ARGUMENT = 384;

}  // namespace

// The caller owns the returned material and must close it. The texture is needed only to build it,
// so this function's own reference is closed before returning.
HGrMaterial CrPageCardMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t materialFlags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, textureFlags);
    const uint32_t op = PICTURE_OP, argument = PICTURE_ARGUMENT;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &argument, nullptr, nullptr, materialFlags, 0);
    if (texture)
        GrTextureClose(texture);
    return material;
}

int32_t CCrChapterPage::Proc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CCrChapterPage>(hdr, msg, out);
}

CCrChapterPage::~CCrChapterPage() {
    for (HGrMaterial &material : m_materials) {
        if (material)
            GrMaterialClose(material);
        material = nullptr;
    }
}

void CCrChapterPage::OnCreate(const void *msg) {
    m_context = reinterpret_cast<CrContext *>(*static_cast<const uintptr_t *>(msg));
    // Checked before BuildCarousel, which writes the first chapter through the context.
    ASSERTMSG(m_context, "context");
    BuildCarousel();
}

void CCrChapterPage::BuildCarousel() {
    const FrameId id = ThisFrame();
    // A rebuild removes the old carousel first, so that the child code refers to a single frame.
    if (const FrameId old = FrameGetChild(id, CR_PAGE_CHILD_CAROUSEL))
        FrameDestroy(old);
    const FrameId cards = FrameCreate(id, STYLE_CAROUSEL, CR_PAGE_CHILD_CAROUSEL,
                                      UiCardSelectProc, reinterpret_cast<uintptr_t>(&CARD_PARAMS), nullptr);
    FrameSetTextStyle(cards, CAROUSEL_TEXT_STYLE);
    for (uint32_t i = 0; i < CR_CHAPTERS; ++i) {
        // Loaded on the first build only; the page keeps ownership after handing the material to a
        // card.
        if (!m_materials[i])
            m_materials[i] =
                CrPageCardMaterial(CR_CHAPTER_CARDS[i].pictureFile, PICTURE_TEXTURE_FLAGS, PICTURE_MATERIAL_FLAGS);
        const CardSelectAddMsg add{1, m_materials[i], {0, 0, 1, 1}};
        FrameSendMsg(cards, CARD_SELECT_MSG_ADD, &add, nullptr);
        // Cards count from 0 and chapters from 1, so card 0 carries the name of chapter 1.
        const CardSelectTextMsg text{i, 0, cards, TextEncodeId(ConstChapterGetNameId(i + 1))};
        FrameSendMsg(cards, CARD_SELECT_MSG_SET_TEXT, &text, nullptr);
    }
    // The newest chapter is offered first.
    FrameSendMsg(cards, CARD_SELECT_MSG_SET_SELECTED, FrameMsgFromValue(int32_t(CR_CHAPTERS - 1)), nullptr);
    // The chapter of the card just selected, at index CR_CHAPTERS - 1, stored directly so that the
    // context has a choice before the player touches a card.
    m_context->SetChapter(CR_CHAPTERS);
}

void CCrChapterPage::OnNotify(const FrameMsgNotify *msg) {
    const auto *n = static_cast<const FrameMsgNotify *>(msg);
    if (n->childCode != CR_PAGE_CHILD_CAROUSEL || n->notifyCode != CARD_SELECT_NOTIFY_SELECT)
        return;
    // The carousel reports indexes of its own cards only.
    if (n->param2 < 0 || n->param2 >= intptr_t(CR_CHAPTERS))
        return;
    // Stored before the parent is told to go on, so the next step finds the new chapter in the
    // context.
    m_context->SetChapter(uint32_t(n->param2) + 1);
    if (n->param1)
        FrameNotifyParent(ThisFrame(), CR_PAGE_NOTIFY_NEXT, 0, 0);
}

// Only showing restarts the cards' fade; hiding leaves them alone.
void CCrChapterPage::OnShow(const void *msg) {
    if (!FrameMsgValue(msg))
        return;
    if (const FrameId cards = FrameGetChild(ThisFrame(), CR_PAGE_CHILD_CAROUSEL))
        FrameSendMsg(cards, CARD_SELECT_MSG_RESTART_FADE, nullptr, nullptr);
}
