/*
 * Runs a page with a card carousel, a profession name and a description, all fed from a shared
 * CrContext. Changes in the context arrive as messages in Proc, which rebuilds the cards,
 * refreshes the texts or does both. A card selection travels the other way, through OnNotify into
 * the context, and the texts wait until the context reports the new profession. BuildCarousel
 * records which profession each card stands for in m_professions, and OnNotify relies on that
 * record to translate a card index back.
 */
#include "ui/game/charcreate/crprofession.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/game/charcreate/crchapter.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/uicardselect.h"

// Row p - 1 belongs to profession p: profession 9 reads {205464, 31546}. Reordering the rows would
// pair professions with the wrong picture and description.
const CrProfessionCard CR_PROFESSION_CARDS[CR_PROFESSIONS] = {
    {164455, 425}, {164451, 428}, {164447, 429}, {164449, 430},   {164445, 431},
    {164443, 432}, {164441, 426}, {164453, 427}, {205464, 31546}, {205462, 31547},
};

namespace {

// The two sets differ only in the last value, the number of visible cards: 8 here, 10 in the wide
// set.
constexpr CardSelectParams CARD_PARAMS_CORE = {0.33296216f, 1.3f, 0.0f, 0.988989f, 1.0f, 8};
constexpr CardSelectParams CARD_PARAMS_WIDE = {0.33296216f, 1.3f, 0.0f, 0.988989f, 1.0f, 10};
constexpr uint32_t STYLE_CAROUSEL = FRAME_STYLE_FILL_PARENT;  // 0x80
constexpr uint32_t STYLE_DESCRIPTION = 0x24100;
constexpr uint32_t STYLE_NAME = 0x24000;
constexpr int32_t CAROUSEL_TEXT_STYLE = 9;
constexpr int32_t NAME_TEXT_STYLE = 8;
constexpr uint32_t PICTURE_TEXTURE_FLAGS = 32;
constexpr uint32_t PICTURE_MATERIAL_FLAGS = 384;
constexpr uint32_t CARD_TEXT_VERTICAL = 1;
constexpr uint32_t DEFAULT_PROFESSION = 1;

// Scripts whose profession names read better apart from the cards.
bool ShowsSeparateName(uint32_t language) {
    return language == 1 || language == 6 || language == 7 || language == 8;
}

}  // namespace

int32_t CCrProfessionPage::Proc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The context's changes are the page's own business before the handlers'.
    if (hdr->param && *hdr->param) {
        // The slot holds a CUiCtlInstance pointer, so the cast passes through that base before
        // going down to the page. While the slot is still null, messages fall through to
        // UiCtlInstanceProc.
        auto *page = static_cast<CCrProfessionPage *>(reinterpret_cast<CUiCtlInstance *>(*hdr->param));
        switch (hdr->msgId) {
        case CR_MSG_SEX_CHANGED:
            page->BuildCarousel();
            page->UpdateTexts();
            return 0;
        // The texts depend on the profession alone, so they are left for CR_MSG_PROFESSION_CHANGED
        // to refresh.
        case CR_MSG_CHAPTER_CHANGED:
            page->BuildCarousel();
            return 0;
        case CR_MSG_PROFESSION_CHANGED:
            page->UpdateTexts();
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstanceProc<CCrProfessionPage>(hdr, msg, out);
}

CCrProfessionPage::~CCrProfessionPage() {
    // The page owns these materials. Slots of professions that were never offered are still null
    // and are skipped.
    for (HGrMaterial &material : m_materials) {
        if (material)
            GrMaterialClose(material);
        material = nullptr;
    }
}

void CCrProfessionPage::OnCreate(const void *msg) {
    // The message points at a pointer-sized value, and that value is the context's address.
    m_context = reinterpret_cast<CrContext *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(m_context, "context");
    const FrameId id = ThisFrame();
    const FrameId description =
        FrameCreate(id, STYLE_DESCRIPTION, CR_PROFESSION_CHILD_DESCRIPTION, CtlTextProc, 0, u"Description");
    FramePushClass(description, UiCtlTipProc, 0);
    const FrameId name = FrameCreate(id, STYLE_NAME, CR_PROFESSION_CHILD_NAME, CtlTextProc, 0, u"Name");
    FramePushClass(name, UiCtlTipProc, 0);
    FrameSetTextStyle(name, NAME_TEXT_STYLE);
    // These are the three messages Proc handles itself.
    for (uint32_t msgId : {CR_MSG_SEX_CHANGED, CR_MSG_CHAPTER_CHANGED, CR_MSG_PROFESSION_CHANGED})
        FrameRegisterMsg(id, msgId);
    BuildCarousel();
    UpdateTexts();
    ShowSeparateName(TextGetLanguage());
}

// Replaces the whole carousel instead of editing it, so every rebuild also puts the selection back
// on the default profession's card, whatever was selected before.
void CCrProfessionPage::BuildCarousel() {
    const FrameId id = ThisFrame();
    if (const FrameId old = FrameGetChild(id, CR_PROFESSION_CHILD_CAROUSEL))
        FrameDestroy(old);
    const CardSelectParams *params = m_context->GetChapter() == 1 ? &CARD_PARAMS_CORE : &CARD_PARAMS_WIDE;
    const FrameId cards = FrameCreate(id, STYLE_CAROUSEL, CR_PROFESSION_CHILD_CAROUSEL, UiCardSelectProc,
                                      reinterpret_cast<uintptr_t>(params), nullptr);
    FrameSetTextStyle(cards, CAROUSEL_TEXT_STYLE);
    // Emptied together with the old cards, since its positions must match the new carousel's
    // indices.
    m_professions.Clear();
    for (uint32_t profession = 1; profession <= CR_PROFESSIONS; ++profession) {
        if (!m_context->IsProfessionAllowed(profession))
            continue;
        // Taken before the Add, so it is the new card's own position. In chapter 3 professions 7
        // and 8 are skipped, and profession 9 becomes card 6.
        const uint32_t index = m_professions.Count();
        m_professions.Add(profession);
        // Cached by profession and not by card index, so a picture survives rebuilds and is found
        // again when its card moves. Profession 9 uses slot 8 even as card 6.
        HGrMaterial &material = m_materials[profession - 1];
        if (!material)
            material = CrPageCardMaterial(CR_PROFESSION_CARDS[profession - 1].pictureFile, PICTURE_TEXTURE_FLAGS,
                                          PICTURE_MATERIAL_FLAGS);
        CardSelectAddMsg add{1, material, {}};
        std::copy(std::begin(CR_PROFESSION_PICTURE_UV), std::end(CR_PROFESSION_PICTURE_UV), add.uv);
        FrameSendMsg(cards, CARD_SELECT_MSG_ADD, &add, nullptr);
        const CardSelectTextMsg text{index, CARD_TEXT_VERTICAL, cards,
                                     TextEncodeId(ConstCharGetProfessionNameId(profession))};
        FrameSendMsg(cards, CARD_SELECT_MSG_SET_TEXT, &text, nullptr);
        if (profession == DEFAULT_PROFESSION)
            FrameSendMsg(cards, CARD_SELECT_MSG_SET_SELECTED, FrameMsgFromValue(int32_t(index)), nullptr);
    }
}

void CCrProfessionPage::UpdateTexts() {
    const FrameId id = ThisFrame();
    const uint32_t profession = m_context->GetProfession();
    // Keeps the table lookup below in range; with no valid profession the texts stay as they were.
    if (profession < 1 || profession > CR_PROFESSIONS)
        return;
    const uint32_t nameId = ConstCharGetProfessionNameId(profession);
    CtlTextSetCodedText(FrameGetChild(id, CR_PROFESSION_CHILD_NAME), TextEncodeId(nameId));
    // The name is nested coded text: it follows the language as the
    // description does.
    TArray<char16_t> name;
    // This buffer has to live until TextEncode has read the nested name from it.
    TextEncodeIdTo(&name, nameId);
    CtlTextSetCodedText(FrameGetChild(id, CR_PROFESSION_CHILD_DESCRIPTION),
                        TextEncode(CR_PROFESSION_CARDS[profession - 1].descriptionTextId, TEXT_PARAM_CODED1,
                                   name.Ptr(), TEXT_PARAM_NONE));
}

void CCrProfessionPage::ShowSeparateName(uint32_t language) {
    FrameShow(FrameGetChild(ThisFrame(), CR_PROFESSION_CHILD_NAME), ShowsSeparateName(language) ? 1 : 0);
}

void CCrProfessionPage::OnLanguageChange(const FrameMsgLanguage *msg) {
    ShowSeparateName(uint32_t(static_cast<const FrameMsgLanguage *>(msg)->language));
}

void CCrProfessionPage::OnNotify(const FrameMsgNotify *msg) {
    const auto *n = static_cast<const FrameMsgNotify *>(msg);
    // Only selections in the carousel matter here; notifications from other children or of other
    // kinds are dropped.
    if (n->childCode != CR_PROFESSION_CHILD_CAROUSEL || n->notifyCode != CARD_SELECT_NOTIFY_SELECT)
        return;
    // An index beyond the cards would choose a profession nobody offered.
    if (n->param2 < 0 || n->param2 >= intptr_t(m_professions.Count()))
        return;
    // The texts are not touched here: they change when CR_MSG_PROFESSION_CHANGED comes back from
    // the context.
    m_context->ScheduleProfession(m_professions[uint32_t(n->param2)]);
    // A non-zero param1 marks an activated card, not merely a selected one. The choice is handed
    // to the context before the parent is told to move on.
    if (n->param1)
        FrameNotifyParent(ThisFrame(), CR_PAGE_NOTIFY_NEXT, 0, 0);
}

void CCrProfessionPage::OnShow(const void *msg) {
    // A zero value means the page is being hidden, which needs no fade.
    if (!FrameMsgValue(msg))
        return;
    if (const FrameId cards = FrameGetChild(ThisFrame(), CR_PROFESSION_CHILD_CAROUSEL))
        FrameSendMsg(cards, CARD_SELECT_MSG_RESTART_FADE, nullptr, nullptr);
}

void CCrProfessionPage::OnLayout(const FrameMsgSize *msg) {
    const auto *size = static_cast<const FrameMsgSize *>(msg);
    const FrameId description = FrameGetChild(ThisFrame(), CR_PROFESSION_CHILD_DESCRIPTION);
    if (!description)
        return;
    // The text may take at most half the page's width. On a page 1000 wide, a text that prefers
    // 400 of the allowed 500 starts at (1000 - 400) * 0.5 = 300, which centres it.
    const FrameSize preferred = FrameGetPreferredSize(description, size->width * 0.5f, size->height);
    FrameSetRect(description, {(size->width - preferred.w) * 0.5f, CR_PROFESSION_DESCRIPTION_Y}, preferred);
}
