// The map sound element chunk, read with the Stripped framing whatever the
// loader's stage (the element has no bloat step): magic, version, tag 0 with
// the two default sound indexes, tag 1 with the source records, tag 255.
// Indexes select the chunk's dependency names; 0xFFFF is no sound.
#include "engine/map/sound/soundapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"

#include <cstddef>
#include <string>
#include <vector>

namespace {

struct MapSoundImportContext {
    MapImportContext base;
    CMapSound *sound;
    std::vector<const char16_t *> names;
};

using MapSoundImportStep = bool (*)(MapSoundImportContext *context, const uint8_t **cursor, const uint8_t *end);

// A name index of the chunk: none, or one of the dependency names.
bool s_Resolve(const MapSoundImportContext *context, uint16_t index, const char16_t **name) {
    if (index == MAP_SOUND_NO_NAME) {
        *name = nullptr;
        return true;
    }
    if (index >= context->names.size())
        return false;
    *name = context->names[index];
    return true;
}

bool s_Header(MapSoundImportContext *, const uint8_t **cursor, const uint8_t *end) {
    return MsReadHeader(cursor, end, MAP_SOUND_MAGIC, MAP_SOUND_VERSION);
}

bool s_Defaults(MapSoundImportContext *context, const uint8_t **cursor, const uint8_t *end) {
    if (!MsChunkRead(context->base.stage, cursor, end, MAP_SOUND_TAG_DEFAULTS, nullptr) || end - *cursor < 4)
        return false;
    const char16_t *a = nullptr, *b = nullptr;
    const bool ok = s_Resolve(context, MsLoad<uint16_t>(*cursor), &a) && s_Resolve(context, MsLoad<uint16_t>(*cursor + 2), &b);
    *cursor += 4;
    if (!ok)
        return false;
    context->sound->defaults.nameA = MapSoundNameAcquire(a);
    context->sound->defaults.nameB = MapSoundNameAcquire(b);
    return true;
}

bool s_Sources(MapSoundImportContext *context, const uint8_t **cursor, const uint8_t *end) {
    if (!MsChunkRead(context->base.stage, cursor, end, MAP_SOUND_TAG_SOURCES, nullptr) || end - *cursor < 2)
        return false;
    const uint32_t count = MsLoad<uint16_t>(*cursor);
    *cursor += 2;
    for (uint32_t i = 0; i < count; ++i) {
        if (end - *cursor < std::ptrdiff_t(MAP_SOUND_RECORD_BYTES))
            return false;
        const uint8_t *r = *cursor;
        *cursor += MAP_SOUND_RECORD_BYTES;
        const uint32_t inner = MsLoad<uint32_t>(r + 12), outer = MsLoad<uint32_t>(r + 16), middle = MsLoad<uint32_t>(r + 20);
        // Records without an inner radius or with the radii out of order are
        // left out before their indexes are looked at.
        if (!inner || inner > middle || middle > outer)
            continue;
        const char16_t *a = nullptr, *b = nullptr;
        if (!s_Resolve(context, MsLoad<uint16_t>(r), &a) || !s_Resolve(context, MsLoad<uint16_t>(r + 2), &b))
            return false;
        const float fi = float(inner), fm = float(middle), fo = float(outer);
        context->sound->sources.Add(MapSoundSource{MapSoundNameAcquire(a), MapSoundNameAcquire(b),
                                                   float(int32_t(MsLoad<uint32_t>(r + 4))), float(int32_t(MsLoad<uint32_t>(r + 8))),
                                                   fi * fi, fm * fm, fo * fo});
    }
    return true;
}

bool s_End(MapSoundImportContext *context, const uint8_t **cursor, const uint8_t *end) {
    return MapImportEnd(&context->base, cursor, end);
}

constexpr MapSoundImportStep MAP_SOUND_IMPORT_STEPS[] = {s_Header, s_Defaults, s_Sources, s_End};

}  // namespace

CMapSound *MapSoundCreate(const MapRect &mapRect, uint32_t bytes, const void *data, const char16_t *deps) {
    ASSERTMSG(!bytes || data, "!dataLength || data");
    CMapSound *sound = MapSoundCreateDefault(mapRect, nullptr);
    MapSoundImportContext context{{MAP_STAGE_STRIP}, sound, {}};
    MsSplitNames(deps, &context.names);
    const uint8_t *cursor = static_cast<const uint8_t *>(data);
    const uint8_t *end = cursor ? cursor + bytes : cursor;
    for (MapSoundImportStep step : MAP_SOUND_IMPORT_STEPS) {
        if (!step(&context, &cursor, end)) {
            MapSoundDestroy(sound);
            return nullptr;
        }
    }
    return sound;
}
