// The profession page of character creation (state 1): a carousel of the
// professions the chosen chapter offers, the chosen profession's name and
// description. A choice goes to the game server at once through the
// context's throttled request, so the creation character wears that
// profession's starting items. Create parameter: the CrContext. Activating
// a card notifies the parent 6 (next state).
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/gr/grmaterial.h"
#include "ui/controls/uictlinstance.h"
#include "ui/neighbours/uinbctl.h"

class CrContext;

inline constexpr int32_t CR_PROFESSION_CHILD_CAROUSEL = 0;
inline constexpr int32_t CR_PROFESSION_CHILD_DESCRIPTION = 1;
inline constexpr int32_t CR_PROFESSION_CHILD_NAME = 2;

inline constexpr uint32_t CR_PROFESSIONS = 10;
struct CrProfessionCard {
    uint32_t pictureFile;
    uint32_t descriptionTextId;
};
// Professions 1-10.
extern const CrProfessionCard CR_PROFESSION_CARDS[CR_PROFESSIONS];
// The part of a profession picture the card shows.
inline constexpr float CR_PROFESSION_PICTURE_UV[4] = {0, 0, 0.8984375f, 0.876953125f};
// Where the description's bottom sits above the page's bottom.
inline constexpr float CR_PROFESSION_DESCRIPTION_Y = 68;

class CCrProfessionPage : public CUiCtlInstance {
public:
    static int32_t Proc(const FrameMsgHdr *hdr, const void *msg, void *out);

    ~CCrProfessionPage();
    void OnCreate(const void *msg) override;
    void OnLanguageChange(const FrameMsgLanguage *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnShow(const void *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;

    void BuildCarousel();
    void UpdateTexts();
    void ShowSeparateName(uint32_t language);

    CrContext *m_context = nullptr;
    // The profession of each card, in card order.
    TArray<uint32_t> m_professions{CR_PROFESSIONS};
    // Pictures by profession - 1, made when first shown.
    HGrMaterial m_materials[CR_PROFESSIONS] = {};
};
