// The sex page of character creation (state 2): a two-card carousel whose
// cards show the character in each sex, rendered live into 256 x 512 halves
// of one texture in the starting outfit of the chosen campaign, lit by the
// shared character light. A choice sets the context's sex only: the sex reaches the
// server with the create request. Create parameter: the CrContext.
// Activating a card notifies the parent 6 (next state).
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "ui/controls/uictlinstance.h"

class CrContext;
class CharStageModel;

inline constexpr uint32_t CR_SEXES = 2;
inline constexpr uint32_t CR_SEX_TARGET_WIDTH = 256;
inline constexpr uint32_t CR_SEX_TARGET_HEIGHT = 512;
// Where the preview cameras aim: a point at the character's head.
inline constexpr uint32_t CR_SEX_HEAD_POINT_KEY = 36543;

struct CrSexCard {
    uint32_t fallbackFile;  // shown without render-to-texture
    uint32_t captionTextId;
};
extern const CrSexCard CR_SEX_CARDS[CR_SEXES];

class CCrSexPage : public CUiCtlInstance {
public:
    static int32_t Proc(const FrameMsgHdr *hdr, const void *msg, void *out);

    ~CCrSexPage();
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnShow(const void *msg) override;
    void OnRender(const FrameMsgRenderBegin *msg) override;

    void FillCards();
    void RefreshPreviews();
    void RenderPreviews(float seconds);
    // Forgets the halves of the shared target this page drew as final.
    void ForgetDrawn();

    // The picture of each sex as a quad filling its target behind the model.
    HGrModel m_quads[CR_SEXES] = {};
    HGrMaterial m_fallback[CR_SEXES] = {};
    // The pictures themselves: a preview of the picture alone is final once
    // its picture has arrived.
    HGrTexture m_pictures[CR_SEXES] = {};
    CharStageModel *m_models[CR_SEXES] = {};
    // Reused every frame for what a preview renders.
    TArray<HGrModel> m_list{64};
    CrContext *m_context = nullptr;
    bool m_renderToTexture = false;
    bool m_holdsTargets = false;
    TArray<MathVec3> m_points{4};
    TArray<MathVec3> m_directions{4};
};

// The previews' shared render target (null when there is none; both sexes
// share one texture, side by side) and its material; tests and the benchmark
// look at them.
HGrTexture CrSexGetTarget(uint32_t sex);
HGrMaterial CrSexGetTargetMaterial(uint32_t sex);
