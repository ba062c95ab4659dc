// Fuzz target over the cinematic script compiler and its playback. Input:
// the script bytes as the server sends them. A script must either be
// refused with a log line or compile, play its sections and end.
#include "cinematic/cli/cinecliscript.h"

#include "base/rtl/rtlprop.h"
#include "fuzz/fuzzseed.h"
#include "engine/map/testsupport/mapdefaulttest.h"

namespace {

void U8(FuzzInput *s, uint32_t v) {
    s->push_back(uint8_t(v));
}
void U16(FuzzInput *s, uint32_t v) {
    U8(s, v);
    U8(s, v >> 8);
}
void U32(FuzzInput *s, uint32_t v) {
    U16(s, v);
    U16(s, v >> 16);
}
void Timed(FuzzInput *s, uint32_t code, uint32_t group, uint32_t section, uint32_t ms) {
    U8(s, code);
    if ((*s)[0])
        U8(s, group);
    U8(s, section);
    U32(s, ms);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    for (uint32_t grouped : {0u, 1u}) {
        FuzzInput s = {uint8_t(grouped)};
        U8(&s, 8), U8(&s, 1), U32(&s, 10), U32(&s, 20), U32(&s, 30);
        Timed(&s, 23, 1, 1, 0), U16(&s, 300), U16(&s, 350), U8(&s, 20), U8(&s, 0);
        Timed(&s, 23, 1, 1, 500), U16(&s, 200), U16(&s, 10), U8(&s, 250), U8(&s, 0x0B);
        Timed(&s, 25, 1, 1, 0), U8(&s, 60), U8(&s, 0x09);
        Timed(&s, 30, 1, 1, 0), U8(&s, 1), U8(&s, 1);
        Timed(&s, 34, 1, 1, 100), U16(&s, 'H'), U16(&s, 'i'), U16(&s, 0), U8(&s, 2);
        Timed(&s, 12, 2, 1, 200), U16(&s, 300), U8(&s, 4);
        Timed(&s, 90, 2, 1, 200), U8(&s, 3);
        Timed(&s, 89, 2, 2, 0), U8(&s, 1);
        seeds->push_back(s);
    }
    // Two repeats in one group: each count doubles the events (refused).
    FuzzInput nested = {0};
    for (int i = 0; i < 2; ++i)
        Timed(&nested, 90, 0, 1, 0), U8(&nested, 255);
    Timed(&nested, 89, 0, 1, 0), U8(&nested, 1);
    seeds->push_back(nested);
}

namespace {

void Play(CineScript *script) {
    CineScriptBegin(script);
    for (uint32_t section = 0; section < script->sections.size() && section < 4; ++section)
        CineScriptStartSection(script, section);
    for (int i = 0; i < 8; ++i)
        CineScriptAdvance(script, 0.25f);
    CineScriptSkip(script);
    CineScriptAdvance(script, 0.25f);
    CineScriptEndSounds(script);
    CineScriptDestroy(script);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0x10000)
        return 0;
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    {
        MapTestDefaultScope map;  // scenes ask the ground and switch cut-scene mode
        CineScript *script = CineScriptCreate(data, uint32_t(size));
        if (script)
            Play(script);
    }
    PropContextSet(previous);
    PropContextDestroy(prop);
    return 0;
}
