// Makes units of every category the mixing core knows.
#include <mutex>
#include <new>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspresampler.h"
#include "Sono/src/dspsoundcard.h"

namespace {
template <class T>
DspUnit *Make() {
    // The object is built in place on zeroed memory from the Sono allocator, so it must go back to
    // that allocator and not through delete. A failed allocation gives null without running the
    // constructor.
    void *mem = SonoMemCalloc(sizeof(T), __FILE__, __LINE__, 0);
    return mem ? new (mem) T() : nullptr;
}
}  // namespace

SonoResult DspUnitCreate(DspGraph *graph, const DspDescription *description, DspUnit **out) {
    if (!out || !description)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = nullptr;
    if (!graph || !graph->initialised)
        return SONO_RESULT_NEEDS_SOFTWARE;
    DspUnit *unit = nullptr;
    switch (description->category) {
    case DSP_CATEGORY_EFFECT:
        unit = Make<DspUnit>();
        break;
    case DSP_CATEGORY_SOUNDCARD:
        unit = Make<SoundCardUnit>();
        break;
    case DSP_CATEGORY_CODEC:
    case DSP_CATEGORY_STREAM:
        unit = Make<DspResampler>();
        break;
    default:
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    }
    if (!unit)
        return SONO_RESULT_OUT_OF_MEMORY;
    // The graph is set before the description, so setDescription can already reach it.
    unit->graph = graph;
    SonoResult r = unit->setDescription(description);
    if (r != SONO_RESULT_OK) {
        unit->release(true);
        return r;
    }
    {
        // The lock covers only the list append and is dropped before the create callback runs.
        std::lock_guard<std::recursive_mutex> requests(graph->requestLock);
        DspListAddTail(&graph->units, &unit->systemNode);
    }
    if (unit->description.create) {
        // Callbacks find their unit through state.instance, as the delay effects do to reach the
        // graph's locks, so it must be set before create is called.
        unit->state.instance = unit;
        r = unit->description.create(&unit->state);
        if (r != SONO_RESULT_OK) {
            unit->release(true);
            return r;
        }
    }
    *out = unit;
    return SONO_RESULT_OK;
}

// The caller supplies the object, so there is no choice by category and no allocation. If create
// fails, release gets false where DspUnitCreate passes true, since this storage belongs to the
// caller.
SonoResult DspUnitCreateInPlace(DspGraph *graph, const DspDescription *description, DspUnit *unit) {
    if (!unit || !description)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!graph || !graph->initialised)
        return SONO_RESULT_NEEDS_SOFTWARE;
    unit->graph = graph;
    SonoResult r = unit->setDescription(description);
    if (r != SONO_RESULT_OK)
        return r;
    {
        std::lock_guard<std::recursive_mutex> requests(graph->requestLock);
        DspListAddTail(&graph->units, &unit->systemNode);
    }
    if (unit->description.create) {
        unit->state.instance = unit;
        r = unit->description.create(&unit->state);
        if (r != SONO_RESULT_OK)
            unit->release(false);
    }
    return r;
}
