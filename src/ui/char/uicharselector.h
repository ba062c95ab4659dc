// The row of character cards at the bottom of the character-select page:
// one card per slot in the card carousel, each with a backdrop picked by
// where the character was last and, where the device can render into
// textures, a live portrait of the character's stage model.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "engine/frame/frmsg.h"
#include "engine/gr/grmodel.h"
#include "ui/char/uicharstage.h"
#include "ui/char/uicharselect.h"
#include "ui/controls/uictlinstance.h"
#include "ui/neighbours/uinbctl.h"

// Messages of the selector.
inline constexpr uint32_t CHAR_SELECTOR_MSG_ADD = 70;         // CharSelectSlotParam
inline constexpr uint32_t CHAR_SELECTOR_MSG_CLEAR = 71;
inline constexpr uint32_t CHAR_SELECTOR_MSG_SELECT = 72;      // name or null
inline constexpr uint32_t CHAR_SELECTOR_MSG_GET_SELECTED = 73;  // out int32
inline constexpr uint32_t CHAR_SELECTOR_MSG_REMOVE = 74;      // name
inline constexpr uint32_t CHAR_SELECTOR_MSG_RENAME = 75;      // CharSelectRename

inline constexpr int32_t CHAR_SELECTOR_CHILD_CAROUSEL = 0;
// Notification 7 to the page, param1 = CharSelectorChoice.
inline constexpr int32_t CHAR_SELECTOR_NOTIFY_SELECT = 7;

inline constexpr uint32_t CHAR_SELECTOR_PORTRAITS = 8;
inline constexpr uint32_t CHAR_SELECTOR_PORTRAIT_SIZE = 128;
inline constexpr uint32_t CHAR_SELECTOR_BACKDROP_ROWS = 22;
// Device capability: render-target textures (with pixel shaders 2.0).
inline constexpr uint32_t CHAR_SELECTOR_CAPS_RENDER_TO_TEXTURE = 0x80000;

// Art (archive file ids).
inline constexpr uint32_t CHAR_SELECTOR_ART = 164398;
inline constexpr uint32_t CHAR_SELECTOR_STRIP_ART = 200570;

struct CharSelectorChoice {
    const char16_t *name;  // null: an empty slot
    uint32_t activate;     // a double click
    int32_t index;
};

struct SelectorCard {
    HGrModel backdrop = nullptr;
    CharStageModel *stageModel = nullptr;
    CharacterInfo info = {};
    TArray<MathVec3> positions{21};
    TArray<MathVec3> directions{21};
};

class CUiCharSelector : public CUiCtlInstance {
public:
    ~CUiCharSelector();

    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnShow(const void *msg) override;
    void OnRender(const FrameMsgRenderBegin *msg) override;
    void OnRebuildContent(const FrameMsgPaint *msg) override;
    // The class's own messages (70 up); non-zero when answered.
    int32_t OnClassMsg(const FrameMsgHdr &hdr, const void *msg, void *out);

    void AddCard(const CharSelectSlotParam *slot);
    void RemoveAll();
    void SelectByName(const char16_t *name);
    void Remove(const char16_t *name);
    void Rename(const CharSelectRename &names);
    // Round robin over the portrait targets for the cards in view.
    void RenderPortraits();
    void RenderPortrait(SelectorCard *card, uint32_t target);
    int32_t IndexOf(const char16_t *name) const;
    FrameId Carousel() const;

    TArray<SelectorCard *> m_cards{64};
    HGrMaterial m_backdrop = nullptr;
    uint32_t m_lastTarget = CHAR_SELECTOR_PORTRAITS - 1;
    HGrMaterial m_portraitMaterials[CHAR_SELECTOR_PORTRAITS] = {};
    HGrTexture m_portraitTargets[CHAR_SELECTOR_PORTRAITS] = {};
    bool m_renderToTexture = false;
};

// Clears the selector, makes the portrait targets when the device can draw
// into textures and the backdrop material of the selector's art.
void CharSelectorInit(CUiCharSelector *selector);
// The backdrop row of a character by its stored summary (7 when the summary
// or its map cannot be read).
uint32_t CharSelectorBackdropRow(const CharacterInfo &info);
uint32_t CharSelectorBackdropArt(uint32_t row);
SelectorCard *CharSelectorCardCreate(const CharSelectEntry &entry, CharStageModel *model);
void CharSelectorCardDestroy(SelectorCard *card);

int32_t UiCharSelectorProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Test view of a selector: its card names in order ("" for an empty slot)
// joined by '|', and its selected index.
void UiCharSelectorTestDescribe(FrameId selector, char16_t *buffer, uint32_t chars, int32_t *selected);
