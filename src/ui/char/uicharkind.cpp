/*
 * Runs the page on which the player picks the kind of a new character from two picture cards. The
 * class methods hand over to free functions that create the children, react to their notifications
 * and draw the bottom bar. The card selector holds the current choice; the page asks for it on
 * confirming and passes it to its parent, which decides what follows. The page keeps the picture
 * materials and closes them when it is destroyed.
 */
#include "ui/char/uicharkind.h"

#include "base/rtl/rtlfile.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "ui/uicardselect.h"
#include "ui/uiservices.h"

// The row number is the kind, and cards are added in this order, so it is also the card index the
// parent receives. Reordering the rows changes what a choice means.
const CharKindCard CHAR_KIND_CARDS[CHAR_KIND_COUNT] = {
    {164471, 380},  // roleplaying character
    {164473, 382},  // PvP character
};

namespace {

constexpr uint32_t STYLE_TITLE = 0x24000;
constexpr uint32_t STYLE_BACK = 0x22000;
constexpr uint32_t STYLE_NEXT = 0x24000;
constexpr uint32_t STYLE_CARDS = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t TEXT_TITLE = 379;
constexpr uint32_t TEXT_BACK = 27;
constexpr uint32_t TEXT_NEXT = 28;
constexpr int32_t CARDS_TEXT_STYLE = 9;
constexpr uint32_t PICTURE_TEXTURE_FLAGS = 64;
constexpr uint32_t PICTURE_OP = 0;
constexpr uint32_t PICTURE_ARGUMENT = 384;
constexpr uint32_t PICTURE_FLAGS = 256;
constexpr uint32_t ART_LAYER = 0;

// Handed to the card selector by address, so it is kept at file scope and not on the stack.
constexpr CardSelectParams CARD_PARAMS = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};

HGrMaterial PictureMaterial(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, PICTURE_TEXTURE_FLAGS);
    const uint32_t op = PICTURE_OP, layerFlags = PICTURE_ARGUMENT;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, PICTURE_FLAGS, 0);
    // The texture may be null if the file gave none. The handle is closed after the material has
    // been built from it, and the page keeps just the material.
    if (texture)
        GrTextureClose(texture);
    return material;
}

void PlayButtonSound() {
    char16_t path[3];
    UiPlaySound(UiArtPath(CHAR_KIND_SOUND_BUTTON, path), 0);
}

}  // namespace

CCharCreatePvpPvm::~CCharCreatePvpPvm() {
    // Entries are null for cards that got no material, and each is nulled after closing so that no
    // stale handle stays behind.
    for (HGrMaterial &material : m_materials) {
        if (material)
            GrMaterialClose(material);
        material = nullptr;
    }
}

void CCharCreatePvpPvm::OnCreate(const void *) {
    CharKindPageCreate(this);
}

void CCharCreatePvpPvm::OnNotify(const FrameMsgNotify *msg) {
    CharKindPageNotify(this, *static_cast<const FrameMsgNotify *>(msg));
}

void CCharCreatePvpPvm::OnShow(const void *msg) {
    CharKindPageOnShow(this, FrameMsgValue(msg));
}

void CCharCreatePvpPvm::OnRebuildContent(const FrameMsgPaint *msg) {
    CharKindPageDrawArt(this, *msg);
}

void CharKindPageCreate(CCharCreatePvpPvm *page) {
    const FrameId id = page->ThisFrame();
    const FrameId back = FrameCreate(id, STYLE_BACK, CHAR_KIND_CHILD_BACK, UiCtlBtnProc, 0, u"Back");
    CtlBtnSetCodedText(back, TextEncodeId(TEXT_BACK));
    const FrameId next = FrameCreate(id, STYLE_NEXT, CHAR_KIND_CHILD_NEXT, UiCtlBtnProc, 0, u"Next");
    CtlBtnSetCodedText(next, TextEncodeId(TEXT_NEXT));
    const FrameId title = FrameCreate(id, STYLE_TITLE, CHAR_KIND_CHILD_TITLE, UiCtlHeaderTextProc, 0, u"Title");
    CtlTextSetCodedText(title, TextEncodeId(TEXT_TITLE));
    // The title goes a layer up and the cards one down: the cards fill the whole page and would
    // otherwise share a layer with the buttons.
    FrameSetLayer(title, 1);

    const FrameId cards = FrameCreate(id, STYLE_CARDS, CHAR_KIND_CHILD_CARDS, UiCardSelectProc,
                                      reinterpret_cast<uintptr_t>(&CARD_PARAMS), nullptr);
    FrameSetLayer(cards, -1);
    FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
    for (uint32_t kind = 0; kind < CHAR_KIND_COUNT; ++kind) {
        page->m_materials[kind] = PictureMaterial(CHAR_KIND_CARDS[kind].pictureFile);
        // The material is stored in the page first, as the message just lends the handle and the
        // destructor closes it.
        const CardSelectAddMsg add{1, page->m_materials[kind], {0, 0, 1, 1}};
        FrameSendMsg(cards, CARD_SELECT_MSG_ADD, &add, nullptr);
        // The caption names its card by index, so the card must have been added before. The first
        // pass fills card 0, the second card 1.
        const CardSelectTextMsg text{kind, 0, cards, TextEncodeId(CHAR_KIND_CARDS[kind].captionTextId)};
        FrameSendMsg(cards, CARD_SELECT_MSG_SET_TEXT, &text, nullptr);
    }
    // Sent after the cards exist. It gives the page a choice from the start, so Next has something
    // to confirm without a click on a card.
    FrameSendMsg(cards, CARD_SELECT_MSG_SET_SELECTED, FrameMsgFromValue(CHAR_KIND_PVM), nullptr);
    FrameSetForm(id, u"CharCreate-PvpPvm");
}

void CharKindPageConfirm(CCharCreatePvpPvm *page) {
    const FrameId id = page->ThisFrame();
    // Remains -1 when the selector is missing or gives no answer, and the parent is then notified
    // with -1.
    int32_t selected = -1;
    if (const FrameId cards = FrameGetChild(id, CHAR_KIND_CHILD_CARDS))
        FrameSendMsg(cards, CARD_SELECT_MSG_GET_SELECTED, nullptr, &selected);
    FrameNotifyParent(id, CHAR_KIND_NOTIFY_CHOSEN, selected, 0);
}

void CharKindPageNotify(CCharCreatePvpPvm *page, const FrameMsgNotify &notify) {
    switch (notify.childCode) {
    case CHAR_KIND_CHILD_CARDS:
        // A double click chooses at once; a single click only selects.
        if (notify.notifyCode == CARD_SELECT_NOTIFY_SELECT && notify.param1)
            CharKindPageConfirm(page);
        break;
    case CHAR_KIND_CHILD_BACK:
        if (notify.notifyCode == CTLBTN_NOTIFY_CLICK) {
            // Disabled before the parent is told, so the page takes no second click while it is
            // being left.
            FrameEnable(page->ThisFrame(), 0);
            FrameNotifyParent(page->ThisFrame(), CHAR_KIND_NOTIFY_BACK, 0, 0);
            // Comes after the notification and touches nothing of the page, so it does not matter
            // what the parent has done with it by then.
            PlayButtonSound();
        }
        break;
    case CHAR_KIND_CHILD_NEXT:
        if (notify.notifyCode == CTLBTN_NOTIFY_CLICK) {
            // The same path as a double click on a card, but with the button sound. The page is
            // not disabled here, unlike on Back.
            CharKindPageConfirm(page);
            PlayButtonSound();
        }
        break;
    default:
        break;
    }
}

void CharKindPageOnShow(CCharCreatePvpPvm *page, int32_t shown) {
    // Hiding needs no work; the fade starts over each time the page is shown.
    if (!shown)
        return;
    if (const FrameId cards = FrameGetChild(page->ThisFrame(), CHAR_KIND_CHILD_CARDS))
        FrameSendMsg(cards, CARD_SELECT_MSG_RESTART_FADE, nullptr, nullptr);
}

void CharKindPageDrawArt(CUiCtlInstance *page, const FrameMsgPaint &paint) {
    // Just the frame id and the painted width are needed, which is why the base class is enough as
    // the parameter.
    UiArtAddBottomBar(page->ThisFrame(), paint.width, ART_LAYER);
}
