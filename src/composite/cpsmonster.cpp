// Composites of non-player characters: one model file, optionally with one
// combined part or the character's own part list, and a per-class skin that
// may be hue shifted. The first character of a class decides the skin of
// every later one while the monster cache lives.
#include "composite/cpsbase.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "engine/gr/grtex2d.h"
#include "const/tool/constcomposite.h"
#include "mission/cli/mscliapi.h"


namespace {

constexpr uint32_t SKIN_TEXTURE_FLAGS = 64;
// The signed hue byte times this step is the hue angle handed to GrTextureAdjust: a byte of 0xF0
// is -16 and gives -16 * 0.0628 = -1.0048.
constexpr float HUE_STEP = 0.0628f;
constexpr float PERCENT = 0.01f;
constexpr uint32_t CLASS_WORD_MODEL = 0;
constexpr uint32_t CLASS_WORD_SKIN = 1;

// A skeleton-only model with the parts combined; null when the merge took
// nothing.
HModel CreateCombined(const char16_t *path, const float position[3], uint32_t flags, const HGrTexture *blits,
                      uint32_t count, const uint32_t *ids) {
    HModel model = ModelCreateFromSkeleton(path, position, flags, blits);
    ModelSetCompositePartIds(model, count, ids, nullptr);
    if (ModelHasGeometry(model))
        return model;
    // The caller gets null and no handle, so the model has to be closed here; both callers then
    // load the same path as an ordinary model.
    HandleClose(HandleToRec(model));
    return nullptr;
}

}  // namespace

uint32_t CompositeGetAgentPartIds(uint32_t agentId, uint32_t ids[COMPOSITE_AGENT_PARTS_MAX]) {
    uint32_t index = 0, id = 0, count = 0;
    while (CharCliAgentEnumComposite(agentId, &index, &id)) {
        // The test comes before the store, so a list of exactly COMPOSITE_AGENT_PARTS_MAX ids
        // passes without a message and the next id is the one that logs and ends the walk. The
        // array is never written past its end.
        if (count == COMPOSITE_AGENT_PARTS_MAX) {
            LogMsgA(1,
                    "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model geometry "
                    "was truncated.",
                    COMPOSITE_AGENT_PARTS_MAX);
            break;
        }
        ids[count++] = id;
    }
    return count;
}

// Puts the agent's part list into a model that already exists. Without the parts flag, or with an
// empty list, the model is left as it is.
void CompositeCombineAgentParts(HModel model, uint32_t agentId) {
    ASSERTMSG(agentId, "agentId");
    if (!(CharCliAgentGetData(agentId)[CHAR_DATA_FLAGS] & COMPOSITE_CHAR_FLAG_PARTS))
        return;
    uint32_t ids[COMPOSITE_AGENT_PARTS_MAX];
    if (const uint32_t count = CompositeGetAgentPartIds(agentId, ids))
        ModelSetCompositePartIds(model, count, ids, nullptr);
}

CCompositeMonster *CCompositeMonster::CreateFromFile(uint32_t modelFileId, uint32_t partFileId,
                                                     const float position[3]) {
    char16_t path[COMPOSITE_PATH_CHARS];
    CompositeBuildFilePath(modelFileId, path);  // an empty path gives the placeholder model
    // The single id is passed as an array of one. A part that does not combine gives null here,
    // and the plain load below takes over.
    HModel model = partFileId ? CreateCombined(path, position, 0, nullptr, 1, &partFileId) : nullptr;
    if (!model)
        model = ModelCreateEx(path, position, 0, nullptr);
    if (!model)
        return nullptr;
    ModelSetLayer(model, COMPOSITE_MODEL_LAYER);
    auto *composite = new CCompositeMonster;
    composite->m_model = model;
    return composite;
}

// The skin comes from the cache or the skin file and is given to the new model as blit texture 0.
// The hue shift is then painted into the model's own blit texture, which goes into the cache for
// the next character of the class.
CCompositeMonster *CCompositeMonster::CreateNpc(uint32_t agentId, uint32_t classIndex, const float position[3],
                                                float *scale) {
    ASSERTMSG(agentId, "agentId");
    // Hue, saturation and intensity shifts (signed bytes) and the scale percent.
    const uint32_t appearance = CharCliAgentGetModelWord(agentId);
    // For example 0x0A0000F0 is hue -16, no saturation or intensity shift and 10 percent;
    // 0x00050514 is hue 20, saturation 5, intensity 5 and percent 0.
    const auto hue = int8_t(appearance & 0xFF);
    const auto saturation = int8_t((appearance >> 8) & 0xFF);
    const auto intensity = int8_t((appearance >> 16) & 0xFF);
    const uint32_t percent = appearance >> 24;
    // Any of the three low bytes counts, so a word with a saturation byte alone also takes the
    // adjustment path.
    const bool hueShift = (appearance & 0xFFFFFF) != 0;

    // A bare monster index stands for its class word.
    const uint32_t classWord =
        (classIndex & CHAR_CLASS_BASE_MASK) ? classIndex : (CHAR_CLASS_MONSTER_BASE | classIndex);
    const uint32_t *record = CharCliClassGetData(classWord);
    const uint32_t modelFileId = record[CLASS_WORD_MODEL];
    const uint32_t skinFileId = record[CLASS_WORD_SKIN];

    // The key is classIndex as passed in, not the widened classWord, so the lookup and the later
    // add must use the same form.
    HGrTexture skin = CompositeMonsterCacheFind(classIndex);
    const bool cached = skin != nullptr;
    char16_t path[COMPOSITE_PATH_CHARS];
    if (!skin && skinFileId && CompositeBuildFilePath(skinFileId, path))
        skin = GrTextureCreateFromFile(path, SKIN_TEXTURE_FLAGS);
    const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {skin};

    const uint32_t charFlags = CharCliAgentGetData(agentId)[CHAR_DATA_FLAGS];
    uint32_t flags = 0;
    if ((charFlags & COMPOSITE_CHAR_FLAG_OUTPOST) && MissionCliGetMap() == MISSION_MAP_OUTPOST)
        flags = MODEL_CREATE_NO_SOUNDS;

    // The path buffer is used again here; the skin file has been opened by now.
    CompositeBuildFilePath(modelFileId, path);
    HModel model = nullptr;
    if (charFlags & COMPOSITE_CHAR_FLAG_PARTS) {
        uint32_t ids[COMPOSITE_AGENT_PARTS_MAX];
        if (const uint32_t count = CompositeGetAgentPartIds(agentId, ids))
            model = CreateCombined(path, position, flags, blits, count, ids);
    }
    if (!model)
        model = ModelCreateEx(path, position, flags, blits);
    ASSERTMSG(model, "model");
    if (charFlags & COMPOSITE_CHAR_FLAG_OUTPOST)
        ModelSetSoundVariable(model, COMPOSITE_NPC_SWITCH_KEY, 1);
    ModelSetLayer(model, COMPOSITE_MODEL_LAYER);
    // This handle is our own, from the cache or from the file, and is given back once the model
    // has been created with it.
    if (skin)
        GrTextureClose(skin);

    // A cached skin already carries the first character's shift, so adjusting it again would shift
    // it twice. An unshifted skin from a file still enters the cache.
    if (!cached && (hueShift || skinFileId)) {
        HGrTexture texture = nullptr;
        ModelGetBlitTexture(model, COMPOSITE_BLIT_SKIN, &texture, nullptr);
        if (hueShift) {
            // Brightness 0 and contrast 1 are fixed. Bytes of 20, 5 and 5 give a hue angle of
            // 1.256 and factors of 1.05 for saturation and intensity.
            if (texture)
                GrTextureAdjust(texture, 0.0f, 1.0f, hue * HUE_STEP, 1.0f + saturation * PERCENT,
                                1.0f + intensity * PERCENT);
            else
                LogMsgA(2,
                        "Monster class %u specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN.  "
                        "FileId=%x.",
                        classIndex, modelFileId);
        }
        if (texture) {
            CompositeMonsterCacheAdd(classIndex, texture);
            GrTextureClose(texture);
        }
    }

    // A percent of 0 is a word that sets no scale.
    float s = 1.0f;
    if (percent && percent != 100) {
        s = float(percent) * PERCENT;
        ModelSetScale(model, s);
    }
    // Written for the default of 1.0 too, so a caller that passes a pointer gets a value in every
    // case.
    if (scale)
        *scale = s;

    auto *composite = new CCompositeMonster;
    composite->m_model = model;
    return composite;
}
