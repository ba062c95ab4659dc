// A character standing on the pre-game stage or in character creation: a
// reference-counted owner of a player composite, the model it builds, an
// optional linked model and a small animation state (random idles, fades,
// animation phase kept across appearance changes).
#pragma once
#include <atomic>
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "composite/cpsapi.h"
#include "engine/model/mdlapi.h"
#include "ui/uicharmodel.h"

inline constexpr uint32_t CHAR_STAGE_SEQUENCE_LISTS = 7;
inline constexpr uint32_t CHAR_STAGE_SEQUENCE_DEFAULT_LIST = 1;
// Action point key where the selection marker and the card cameras aim.
inline constexpr uint32_t CHAR_STAGE_AIM_POINT_KEY = 39456;
// The model effect the stage never draws its characters with.
inline constexpr uint32_t CHAR_STAGE_HIGHLIGHT_EFFECT = 4;

inline constexpr uint32_t CHAR_STAGE_FLAG_RANDOM_TIME = 0x1;

class CharStageModel {
public:
    CharStageModel();
    virtual ~CharStageModel();
    CharStageModel(const CharStageModel &) = delete;
    CharStageModel &operator=(const CharStageModel &) = delete;

    void IncRef();
    // Deletes the object when the last reference goes.
    void DecRef();

    std::atomic<uint32_t> m_refCount{0};
    uint32_t m_appearance = 0;
    HCompositePlayer m_composite = nullptr;
    uint32_t m_flags = 0;
    float m_facing[3] = {0, 1, 0};
    TArray<HGrModel> m_renderList;
    uint32_t m_equip[UI_CHAR_EQUIP_SLOTS] = {};
    HModel m_linked = nullptr;
    uint32_t m_linkKey = 0;
    HModel m_model = nullptr;
    float m_targetOpacity = 1.0f;
    float m_opacity = 1.0f;
    float m_position[3] = {};
    TArray<uint32_t> m_sequence[CHAR_STAGE_SEQUENCE_LISTS];
    float m_sequenceTime = 0;
    float m_sequenceLength = 0;
    uint32_t m_sequenceIndex = 0;
};

CharStageModel *CharStageModelCreate();
// 0, or the composite's own result when it took the appearance in place.
uint32_t CharStageModelSetAppearance(CharStageModel *model, uint32_t appearance);
void CharStageModelUpdate(CharStageModel *model, float elapsedSeconds, TArray<HGrModel> *renderList);
void CharStageModelCollect(const CharStageModel *model, TArray<HGrModel> *renderList);
void CharStageModelSetItem(CharStageModel *model, uint32_t itemId, uint32_t dye1, uint32_t dye2);
void CharStageModelSetEquip(CharStageModel *model, uint32_t itemId, uint32_t equipSlot);
void CharStageModelClearItems(CharStageModel *model);
void CharStageModelSetStarterItems(CharStageModel *model, uint32_t campaign, uint32_t color);
void CharStageModelMakeControlled(CharStageModel *model);
void CharStageModelPlace(CharStageModel *model, const float position[3], const float facing[3]);
void CharStageModelSetSequences(CharStageModel *model, uint32_t list, uint32_t count, const uint32_t *ids);
void CharStageModelPlaySequence(CharStageModel *model, uint32_t list, uint32_t flags);
void CharStageModelRandomizeTime(CharStageModel *model);
void CharStageModelClearHighlight(CharStageModel *model);
void CharStageModelGetActionPoints(CharStageModel *model, uint32_t key, TArray<MathVec3> *positions,
                                   TArray<MathVec3> *directions);
float CharStageModelGetScale(const CharStageModel *model);
// heights: the character at the smallest and at the largest body size;
// height (may be null): as it stands now. All 0 before the first update.
void CharStageModelMeasure(CharStageModel *model, float heights[2], float *height);
void CharStageModelLinkFile(CharStageModel *model, uint32_t fileId);

// The starter dye colours (at most 8, a zero entry ends the table).
inline constexpr uint32_t CHAR_STAGE_STARTER_COLORS = 8;
const uint32_t *CharStageGetStarterColors();
// The colour kept when the table has it, else a random non-empty entry (the
// colour itself when the table is empty).
uint32_t CharStageChooseStarterColor(const uint32_t *table, uint32_t color);
