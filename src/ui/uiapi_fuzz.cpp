// Fuzz target over the options record a playback file carries in its create
// event: the input is the record (of any length) as the file holds it. It is
// unpacked and its detail and sound settings applied as at start-up; the
// levels the interface ends with are ones its menus offer. Nothing may end
// the process.
#include <cstdlib>
#include <cstring>

#include "agentview/avprefs.h"
#include "agentview/avshadow.h"
#include "engine/map/mapapi.h"
#include "fuzz/fuzzseed.h"
#include "main/maincli.h"
#include "ui/uiapi.h"

namespace {

FuzzInput Packed(const ClientOptions &o) {
    FuzzInput in(CLIENT_OPTIONS_BYTES);
    ClientOptionsPack(o, in.data());
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    ClientOptions o{};
    std::char_traits<char16_t>::copy(o.email, u"ayla@example.com", 17);
    std::char_traits<char16_t>::copy(o.characterName, u"Ayla Stone", 11);
    o.reflections = 2;
    o.shadowQuality = 3;
    o.terrainQuality = 4;
    o.textureLod = 1;
    o.volMaster = 80;
    o.volMusic = 40;
    o.soundQuality = 2;
    o.postProcess = 1;
    seeds->push_back(Packed(o));
    // The highest levels every menu offers, then a record cut short.
    o.reflections = MAP_PREF_REFLECTIONS_TERM - 1;
    o.terrainQuality = MAP_PREF_TEX_QUALITY_TERM - 1;
    o.shadowQuality = SHADOW_DETAIL_MAX;
    o.noLod = 1;
    seeds->push_back(Packed(o));
    FuzzInput shortRecord = Packed(o);
    shortRecord.resize(CLIENT_OPTIONS_BYTES / 2);
    seeds->push_back(shortRecord);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ClientOptions o;
    if (!ClientOptionsUnpack(data, uint32_t(size < 0xFFFFFFFFu ? size : 0xFFFFFFFFu), &o))
        return 0;
    UiApplyClientOptions(o);
    if (MapPrefGet(MAP_PREF_REFLECTIONS) >= MAP_PREF_REFLECTIONS_TERM ||
        MapPrefGet(MAP_PREF_TEX_QUALITY) >= MAP_PREF_TEX_QUALITY_TERM ||
        AvPrefGet(AV_PREF_SHADOW_DETAIL) > SHADOW_DETAIL_MAX)
        abort();
    return 0;
}
