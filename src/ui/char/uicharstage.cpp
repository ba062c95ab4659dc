/*
 * Builds and animates one character from an appearance value. Setting the appearance creates the
 * composite and its model, or changes the composite in place; placing, items, sequences and a
 * linked model then work on that pair. Each update moves the fade and the animation on and refills
 * the render list, which collecting and measuring read, so both find nothing before the first
 * update. The object owns its composite, models and render handles until its last reference goes.
 * One file-wide pointer remembers which stage model supplies the controlled player, so that
 * rebuilding or deleting it keeps the composite library in step.
 */
#include "ui/char/uicharstage.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlrand.h"
#include "char/chardata.h"
#include "const/constitem.h"
#include "engine/gr/grmodel.h"

namespace {

// Idle lists a new stage model plays from; list 1 is the default.
const uint32_t s_initialSequence[CHAR_STAGE_SEQUENCE_LISTS] = {0, 0x8985FC38, 0, 0x7F6FAA22, 0xC2420D5A, 0xD0EB63A4,
                                                               0x372E7A83};
// The stage dresses new characters in the first four starter item types.
constexpr uint32_t STARTER_ITEM_TYPES = std::min<uint32_t>(4, ITEM_STARTER_TYPES);
// The composite library's controlled player, when a stage model made it so.
CharStageModel *s_controlled;

// For lists that own their handles, as m_renderList does after an update. Lists that callers
// filled from it hold borrowed handles, which end here too.
void s_CloseRenderList(TArray<HGrModel> *list) {
    for (uint32_t i = 0; i < list->Count(); ++i)
        HandleCloseSafe(HandleToRec((*list)[i]));
    list->Clear();
}

// Picks a random id from the list. An empty list falls back to the first id of list 1: lists 0 and
// 2 start empty, so they play 0x8985FC38 until they are given ids.
uint32_t s_SequenceId(const CharStageModel *model, uint32_t list) {
    const TArray<uint32_t> &ids = model->m_sequence[list];
    if (ids.Count())
        return ids[RandomUnsigned() % ids.Count()];
    const TArray<uint32_t> &fallback = model->m_sequence[CHAR_STAGE_SEQUENCE_DEFAULT_LIST];
    ASSERTMSG(fallback.Count(), "m_sequence[1].Count()");
    return fallback.Count() ? fallback[0] : 0;
}

// Top to bottom extent of the graphics models along the stage's up axis (z).
float s_MeasureRenderList(const TArray<HGrModel> &list) {
    // The flag lets the first sphere set both ends, so the starting zeros never count: one sphere
    // at z 2.5 with radius 0.5 spans 2 to 3 and measures 1, not 3.
    float lo = 0, hi = 0;
    bool any = false;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        uint32_t count = 0;
        const float(*spheres)[4] = nullptr;
        GrModelGetBoundSpheres(list[i], &count, &spheres);
        for (uint32_t s = 0; s < count; ++s) {
            const float z0 = spheres[s][2] - spheres[s][3];
            const float z1 = spheres[s][2] + spheres[s][3];
            lo = any ? std::min(lo, z0) : z0;
            hi = any ? std::max(hi, z1) : z1;
            any = true;
        }
    }
    return any ? hi - lo : 0.0f;
}

// A model file's first sequence is its default one.
uint32_t s_DefaultSequence(HModel model) {
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    return ids.Count() ? ids[0] : 0;
}

// Until the constants carry the starter dye table the given colour stands.
const uint32_t s_starterColors[CHAR_STAGE_STARTER_COLORS] = {};

}  // namespace

// A zero in the table means the list starts empty, not that it holds sequence 0.
CharStageModel::CharStageModel() {
    for (uint32_t k = 0; k < CHAR_STAGE_SEQUENCE_LISTS; ++k)
        if (s_initialSequence[k])
            m_sequence[k].Add(s_initialSequence[k]);
}

// The library is told to forget the composite before its handle is closed, and the linked model is
// taken off the main one while both still exist.
CharStageModel::~CharStageModel() {
    if (s_controlled == this) {
        CompositeSetControlledPlayer(nullptr);
        s_controlled = nullptr;
    }
    s_CloseRenderList(&m_renderList);
    if (m_linked) {
        if (m_model)
            ModelUnlink(m_model, m_linkKey, m_linked);
        HandleClose(HandleToRec(m_linked));
        m_linked = nullptr;
    }
    HandleCloseSafe(HandleToRec(m_composite));
    HandleCloseSafe(HandleToRec(m_model));
    ASSERTMSG(m_refCount == 0, "!m_refCount");
}

void CharStageModel::IncRef() {
    ++m_refCount;
}

void CharStageModel::DecRef() {
    // fetch_sub returns the count from before the subtraction, so exactly one caller sees 1 and
    // deletes.
    const uint32_t prevCount = m_refCount.fetch_sub(1);
    ASSERTMSG(prevCount, "prevCount");
    if (prevCount == 1)
        delete this;
}

// The new object has no references yet; the caller must take one with IncRef before any DecRef.
CharStageModel *CharStageModelCreate() {
    return new CharStageModel;
}

// Returns 1 when the existing composite took the appearance in place. Otherwise a new composite
// and model are built and the result is 0, which a failed build returns as well. Equipment and
// items are not put onto a new composite here.
uint32_t CharStageModelSetAppearance(CharStageModel *model, uint32_t appearance) {
    model->m_appearance = appearance;
    if (model->m_composite && CompositeSetAppearance(model->m_composite, appearance, nullptr))
        return 1;
    HandleCloseSafe(HandleToRec(model->m_composite));
    HModel built = nullptr;
    model->m_composite = CompositeCreatePlayer(COMPOSITE_CREATE_ALT_SKELETON | COMPOSITE_CREATE_MODEL_FLAGS, 0,
                                               appearance, model->m_position, &built, nullptr);
    // The appearance comes from the login server's summary: one the
    // composite data cannot build leaves the character without a body
    // rather than ending the client.
    if (!model->m_composite || !built) {
        LogMsg(2, u"Stage model: appearance 0x%08X cannot be built", appearance);
        HandleCloseSafe(HandleToRec(built));
        HandleCloseSafe(HandleToRec(model->m_composite));
        model->m_composite = nullptr;
        // s_controlled itself stays set, so a later appearance that can be built makes this model
        // the controlled player again.
        if (s_controlled == model)
            CompositeSetControlledPlayer(nullptr);
        return 0;
    }
    if (s_controlled == model)
        CompositeSetControlledPlayer(model->m_composite);
    if (model->m_model) {
        // The linked model outlives the rebuild: it is detached from the old model before that
        // closes and attached to the new one under the same key.
        if (model->m_linked)
            ModelUnlink(model->m_model, model->m_linkKey, model->m_linked);
        HandleClose(HandleToRec(model->m_model));
        model->m_model = built;
        if (model->m_linked)
            ModelLink(model->m_model, model->m_linkKey, model->m_linked, 0);
        // Keep the animation where it was on the rebuilt model.
        const float time = model->m_sequenceTime;
        CharStageModelPlaySequence(model, CHAR_STAGE_SEQUENCE_DEFAULT_LIST, 2);
        // Starting the sequence reset the time to 0, so the saved value is put back and the new
        // model is advanced by the same amount.
        model->m_sequenceTime = time;
        ModelUpdate(model->m_model, time, nullptr, 0);
    } else {
        model->m_model = built;
        CharStageModelPlaySequence(model, CHAR_STAGE_SEQUENCE_DEFAULT_LIST, 0);
    }
    ModelSetPosition(model->m_model, model->m_position, model->m_facing);
    // These handles came from the model before the change; the list stays empty until the next
    // update.
    s_CloseRenderList(&model->m_renderList);
    return 0;
}

// The old render handles are closed first, so lists filled by an earlier call must not be used
// after this one. Without a model, or at opacity 0, nothing is added.
void CharStageModelUpdate(CharStageModel *model, float elapsedSeconds, TArray<HGrModel> *renderList) {
    s_CloseRenderList(&model->m_renderList);
    if (!model->m_model)
        return;
    if (model->m_opacity != model->m_targetOpacity) {
        // Opacity moves by 4 per second, a full fade in a quarter of a second. With 0.1 s updates
        // a fade in goes 0.4, 0.8, 1.0, stopping exactly at the target; 0.4 is handed to the model
        // as 102 of 255.
        const float step = 4.0f * elapsedSeconds;
        if (model->m_opacity < model->m_targetOpacity)
            model->m_opacity = std::min(model->m_targetOpacity, model->m_opacity + step);
        else
            model->m_opacity = std::max(model->m_targetOpacity, model->m_opacity - step);
        ModelSetOpacity(model->m_model, uint32_t(std::lround(std::clamp(model->m_opacity, 0.0f, 1.0f) * 255.0f)));
    }
    // Counted before the opacity check, so the time runs on while the character is invisible,
    // though the model itself is not advanced.
    model->m_sequenceTime += elapsedSeconds;
    if (model->m_opacity == 0.0f)
        return;
    float step = elapsedSeconds;
    if (model->m_flags & CHAR_STAGE_FLAG_RANDOM_TIME) {
        // Works once, at the first visible update. The start lies between 0 and 49 percent of the
        // sequence: a draw of 25 with a 4 second sequence starts at 1 second, and this replaces
        // the elapsed time as the step.
        model->m_flags &= ~CHAR_STAGE_FLAG_RANDOM_TIME;
        model->m_sequenceTime = float(RandomUnsigned() % 50) * 0.01f * model->m_sequenceLength;
        step = model->m_sequenceTime;
    }
    ModelUpdate(model->m_model, step, &model->m_renderList, 0);
    // The models lend their handles; the list keeps its own until the next
    // update, and the caller's list borrows those.
    for (uint32_t i = 0; i < model->m_renderList.Count(); ++i)
        model->m_renderList[i] = HandleFromRec<HGrModel>(HandleDuplicate(HandleToRec(model->m_renderList[i])));
    if (renderList)
        renderList->AddArray(model->m_renderList);
}

// Adds the handles of the last update without duplicating them; they last until the next update,
// appearance change or deletion.
void CharStageModelCollect(const CharStageModel *model, TArray<HGrModel> *renderList) {
    ASSERTMSG(renderList, "models");
    if (renderList)
        renderList->AddArray(model->m_renderList);
}

// Items from a summary may meet a model whose appearance could not be built.
void CharStageModelSetItem(CharStageModel *model, uint32_t itemId, uint32_t dye1, uint32_t dye2) {
    if (model->m_composite)
        CompositeSetItem(model->m_composite, itemId, dye1, dye2);
}

void CharStageModelSetEquip(CharStageModel *model, uint32_t itemId, uint32_t equipSlot) {
    ASSERTMSG(model->m_composite, "m_composite");
    ASSERTMSG(model->m_model, "m_model");
    ASSERTMSG(equipSlot < UI_CHAR_EQUIP_SLOTS, "equipSlot < UI_CHAR_EQUIP_SLOTS");
    if (!model->m_composite || !model->m_model || equipSlot >= UI_CHAR_EQUIP_SLOTS)
        return;
    // Stored before the call below, which is given the whole table and not just the changed item.
    model->m_equip[equipSlot] = itemId;
    UiCharModelSetEquipSlot(model->m_composite, model->m_model, model->m_equip, nullptr, equipSlot, 0);
}

void CharStageModelClearItems(CharStageModel *model) {
    if (model->m_composite)
        CompositeClearItemParts(model->m_composite);
}

const uint32_t *CharStageGetStarterColors() {
    return s_starterColors;
}

// With the table {5, 9, 0, 7}, the entries after the zero do not count: 9 is kept, while 7 gives 5
// or 9 at random.
uint32_t CharStageChooseStarterColor(const uint32_t *table, uint32_t color) {
    uint32_t count = 0;
    while (count < CHAR_STAGE_STARTER_COLORS && table[count])
        ++count;
    for (uint32_t i = 0; i < count; ++i)
        if (table[i] == color)
            return color;
    return count ? table[RandomUnsigned() % count] : color;
}

// The profession is read from the stored appearance, so that must be set first. The colour is
// chosen once, before the loop, so all pieces share it; types without an item are skipped.
void CharStageModelSetStarterItems(CharStageModel *model, uint32_t campaign, uint32_t color) {
    ASSERTMSG(model->m_composite, "m_composite");
    if (!model->m_composite)
        return;
    CompositeClearItemParts(model->m_composite);
    color = CharStageChooseStarterColor(CharStageGetStarterColors(), color);
    const uint32_t profession = CharDataAppearanceSlotDecode(CHAR_APPEARANCE_PROFESSION, model->m_appearance);
    for (uint32_t type = 0; type < STARTER_ITEM_TYPES; ++type) {
        uint32_t second = 0;
        const uint32_t item = ConstItemGetStarterItem(campaign, profession, type, &second);
        if (item)
            CompositeSetItem(model->m_composite, item, color, second);
    }
}

// Takes no reference; the destructor clears the pointer instead.
void CharStageModelMakeControlled(CharStageModel *model) {
    CompositeSetControlledPlayer(model->m_composite);
    s_controlled = model;
}

// The placement is stored even without a model, and setting the appearance applies it to the one
// it builds.
void CharStageModelPlace(CharStageModel *model, const float position[3], const float facing[3]) {
    std::copy(position, position + 3, model->m_position);
    std::copy(facing, facing + 3, model->m_facing);
    if (model->m_model)
        ModelSetPosition(model->m_model, model->m_position, model->m_facing);
}

// Replaces the list without touching what is playing. No ids leaves it empty, so playing it uses
// the default list.
void CharStageModelSetSequences(CharStageModel *model, uint32_t list, uint32_t count, const uint32_t *ids) {
    ASSERTMSG(list < CHAR_STAGE_SEQUENCE_LISTS, "sequence < arrsize(m_sequence)");
    if (list >= CHAR_STAGE_SEQUENCE_LISTS)
        return;
    model->m_sequence[list].Clear();
    if (count && ids)
        model->m_sequence[list].AddRange(ids, count);
}

// Several sequences can share an id, and one of them is drawn: first 5 and count 3 gives index 5,
// 6 or 7. An id the model lacks plays index 0, and a list out of range is taken as the default
// one.
void CharStageModelPlaySequence(CharStageModel *model, uint32_t list, uint32_t flags) {
    ASSERTMSG(model->m_model, "m_model");
    if (!model->m_model)
        return;
    const uint32_t id = s_SequenceId(model, list < CHAR_STAGE_SEQUENCE_LISTS ? list : CHAR_STAGE_SEQUENCE_DEFAULT_LIST);
    uint32_t count = 0, first = 0;
    ModelFindSequences(model->m_model, id, &count, &first);
    const uint32_t index = count ? first + RandomUnsigned() % count : 0;
    model->m_sequenceIndex = index;
    ModelSequenceInfo info{};
    ModelGetSequenceInfo(model->m_model, index, &info);
    model->m_sequenceLength = info.seconds;
    model->m_sequenceTime = 0;
    ModelSetSequenceByIndex(model->m_model, index, flags);
}

void CharStageModelRandomizeTime(CharStageModel *model) {
    model->m_flags |= CHAR_STAGE_FLAG_RANDOM_TIME;
}

void CharStageModelClearHighlight(CharStageModel *model) {
    if (model->m_model)
        ModelEffectRemove(model->m_model, CHAR_STAGE_HIGHLIGHT_EFFECT);
}

void CharStageModelGetActionPoints(CharStageModel *model, uint32_t key, TArray<MathVec3> *positions,
                                   TArray<MathVec3> *directions) {
    if (model->m_model && ModelHasGeometry(model->m_model))
        ModelGetActionPoints(model->m_model, key, positions, directions);
}

float CharStageModelGetScale(const CharStageModel *model) {
    return model->m_model ? ModelGetScale(model->m_model) : 1.0f;
}

// Tries the composite at both ends of the size range to learn their scales, then converts the
// measured height: at height 1.8 and scale 0.9, a smallest scale of 0.8 gives 1.6 and a largest of
// 1.1 gives 2.2.
void CharStageModelMeasure(CharStageModel *model, float heights[2], float *height) {
    heights[0] = heights[1] = 0;
    if (height)
        *height = 0;
    if (!model->m_composite || !model->m_model || !ModelHasGeometry(model->m_model) || !model->m_renderList.Count())
        return;
    // Encoding all ones yields the bits of the size field; clearing them lets either end, -8 or 7,
    // be put in.
    const uint32_t slotMask = CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SIZE, ~0u);
    const uint32_t base = model->m_appearance & ~slotMask;
    float smallest = 0, largest = 0;
    CompositeSetAppearance(model->m_composite, base | CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SIZE, uint32_t(-8)),
                           &smallest);
    CompositeSetAppearance(model->m_composite, base | CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SIZE, 7u),
                           &largest);
    // Puts the real appearance back after the two trials.
    CompositeSetAppearance(model->m_composite, model->m_appearance, nullptr);
    const float h = s_MeasureRenderList(model->m_renderList);
    if (height)
        *height = h;
    const float m = ModelGetScale(model->m_model);
    // Avoids dividing by zero; the current height is already delivered, while the two others stay
    // 0.
    if (m <= 0)
        return;
    heights[0] = smallest * h / m;
    heights[1] = largest * h / m;
}

// Takes one linked model per object, and needs the main model to exist already. A file without
// geometry is closed again and leaves the object unchanged.
void CharStageModelLinkFile(CharStageModel *model, uint32_t fileId) {
    ASSERTMSG(!model->m_linked, "!m_linked");
    if (model->m_linked || !model->m_model)
        return;
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    const float origin[3] = {};
    HModel linked = ModelCreateEx(path, origin, 0, nullptr);
    if (!linked)
        return;
    if (!ModelHasGeometry(linked)) {
        HandleClose(HandleToRec(linked));
        return;
    }
    model->m_linked = linked;
    // The key is kept because the later unlink and relink must name the same one.
    model->m_linkKey = s_DefaultSequence(linked);
    ModelLink(model->m_model, model->m_linkKey, linked, 0);
}
