/*
 * Implements the units of a mixing graph: linking them, choosing the buffers they mix into, and
 * reaching their parameters, history and defaults. A connection sits in two lists at once, the
 * inputs of the unit that reads and the outputs of the unit that is read. Functions ending in
 * Queued only append a request to the graph's pending list, while the others that change links do
 * so at once, taking the request lock before the graph lock when asked to lock. Getters called
 * with lock flush pending requests first, so that they see queued edits. Most member functions
 * just forward to the free functions.
 */
#include "Sono/src/dspunit.h"

#include <cstring>
#include <mutex>

#include "Sono/src/dspgraph.h"

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

// Takes the request lock, then the graph lock, when asked.
struct GraphLocks {
    // Members are destroyed in reverse order, so the graph lock is let go before the request lock.
    Lock requests;
    Lock mix;
    GraphLocks(DspGraph *graph, bool lock) {
        // Without lock both members stay empty and nothing is held. The mutexes are recursive, so
        // a function that holds them can call another that locks again, as DspUnitRemove does.
        if (lock && graph) {
            requests = Lock(graph->requestLock);
            mix = Lock(graph->graphLock);
        }
    }
};

// Valid only for a node whose owner is set. List heads have a null owner, which is why the walks
// in this code test both for the head and for the owner.
DspConnection *InputAt(DspListNode *n) {
    return static_cast<DspConnection *>(n->owner);
}

// Rounds up to a multiple of 16: 0x1008 becomes 0x1010, while 0x1010 stays as it is.
float *AlignUp(void *p) {
    return reinterpret_cast<float *>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15));
}

// Sets a count of channels fit for the unit's mix buffers.
bool GivePrivateBuffer(DspUnit *unit) {
    // A unit read by more than one output has to keep its result, so it gets a buffer of its own
    // instead of the one shared by depth. Calling this again changes nothing.
    if (unit->privateBuffer)
        return true;
    // The 16 spare bytes cover the up to 15 that AlignUp may skip.
    size_t bytes = size_t(DspGraphBufferFloats(unit->graph)) * sizeof(float) + 16;
    unit->privateBuffer = SonoMemCalloc(bytes, __FILE__, __LINE__, 0);
    if (!unit->privateBuffer)
        return false;
    // mixBuffer is the aligned address inside the block. Only privateBuffer may be passed to
    // SonoMemFree.
    unit->mixBuffer = AlignUp(unit->privateBuffer);
    return true;
}

// Copies at most n - 1 characters and then terminates: with n = 4, "abcdef" becomes "abc". A null
// source gives an empty string.
void CopyText(char *dst, const char *src, size_t n) {
    if (!dst || n == 0)
        return;
    size_t i = 0;
    for (; src && i + 1 < n && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

}  // namespace

// A depth of -1 marks a unit that has no place in the graph yet. The list heads, finishedLatch and
// state.instance hold addresses in the unit itself, so its bytes must not be moved or copied
// elsewhere.
DspUnit::DspUnit()
    : systemNode{}, graph(nullptr), state{}, inputs{}, outputs{}, numInputs(0), numOutputs(0),
      privateBuffer(nullptr), userData(nullptr), depth(-1), lastOutChannels(0), description{},
      defaultVolume(1.0f), defaultFrequency(44100.0f), defaultPan(0.0f), defaultPriority(128), mixBuffer(nullptr),
      flags(0), finishedLatch(&latch), latch(0), historyBuffer(nullptr), historyPos(0), historyLength(0),
      cachedChannels(0) {
    DspListInit(&systemNode);
    systemNode.owner = this;
    DspListInit(&inputs);
    DspListInit(&outputs);
    // A null owner on the heads ends a list walk even if it lands on a head.
    inputs.owner = outputs.owner = nullptr;
    state.instance = this;
}

DspUnit::~DspUnit() = default;

SonoResult DspUnit::read(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                         int speakerMode) {
    return ReadInputs(in, out, length, channels, outChannels, speakerMode);
}

// Adds nothing of its own at this level: control goes on to read, and from there to ReadInputs,
// with the same arguments.
SonoResult DspUnit::execute(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                            int speakerMode) {
    return read(in, out, length, channels, outChannels, speakerMode);
}

// Checks everything before storing, so a refused description leaves the earlier one in force. What
// counts as a valid channel count depends on the category.
SonoResult DspUnit::setDescription(const DspDescription *d) {
    if (!d || d->channels < 0)
        return SONO_RESULT_BAD_ARGUMENT;
    const int outputChannels = graph ? graph->outputChannels : 0;
    switch (d->category) {
    case DSP_CATEGORY_EFFECT:
        // The limit applies only once the unit has a graph: with 2 output channels, an effect
        // asking for 6 is refused. Zero is accepted for an effect.
        if (graph && d->channels > outputChannels)
            return SONO_RESULT_TOO_MANY_CHANNELS;
        break;
    case 1:
    case 2:
    case 3:
    case DSP_CATEGORY_CODEC:
        // These categories must state a fixed channel count, whereas a stream below must leave it
        // at zero.
        if (d->channels == 0)
            return SONO_RESULT_BAD_ARGUMENT;
        break;
    case DSP_CATEGORY_SOUNDCARD:
    case DSP_CATEGORY_WAVETABLE:
        break;
    case DSP_CATEGORY_STREAM:
        if (d->channels != 0)
            return SONO_RESULT_BAD_ARGUMENT;
        break;
    default:
        return SONO_RESULT_BAD_ARGUMENT;
    }
    description = *d;
    // A unit with a fresh description starts out neither active nor inserted, so DspUnitInsert
    // will not treat it as already in a chain.
    flags &= ~(DSP_FLAG_ACTIVE | DSP_FLAG_INSERTED);
    state.speakerMask = 0xFFFF;
    return SONO_RESULT_OK;
}

// With recurse, the inputs are positioned before the unit itself and their results are ignored;
// the value returned is that of this unit's own callback. A unit without a callback reports
// success. An input reached along two paths is positioned twice.
SonoResult DspUnit::setPosition(uint32_t position, bool recurse) {
    if (recurse) {
        for (DspListNode *n = inputs.next; n != &inputs && n->owner; n = n->next)
            if (DspUnit *in = InputAt(n)->inputUnit)
                in->setPosition(position, true);
    }
    if (description.setPosition) {
        state.instance = this;
        return description.setPosition(&state, position);
    }
    return SONO_RESULT_OK;
}

// Deals with pending requests and links first, then frees the history and private buffer, leaves
// the system list and calls the release callback. An error while detaching returns before anything
// is freed.
SonoResult DspUnit::ReleaseBase() {
    if (graph) {
        // Channels playing the unit are stopped by the system's layer above.
        DspGraphFlushRequests(graph, true);
        SonoResult r = DspUnitRemove(this);
        if (r != SONO_RESULT_OK) {
            r = DspUnitDisconnectAllQueued(this, true, true);
            if (r != SONO_RESULT_OK)
                return r;
        }
    }
    DspUnitFreeHistory(this);
    SonoMemFree(privateBuffer, __FILE__, __LINE__, 0);
    privateBuffer = nullptr;
    mixBuffer = nullptr;
    if (graph) {
        // systemNode belongs to a list shared with other units, so it is taken out under the
        // request lock.
        std::lock_guard<std::recursive_mutex> g(graph->requestLock);
        DspListRemove(&systemNode);
    }
    // Runs last, so the callback must not expect the history or mix buffer to be there; the unit
    // object and its state still are.
    if (description.release) {
        state.instance = this;
        description.release(&state);
    }
    return SONO_RESULT_OK;
}

// With freeMemory the object no longer exists on return, so the caller must drop its pointer.
// Without it the unit is torn down but its memory stays with the caller. On an error the object is
// kept.
SonoResult DspUnit::release(bool freeMemory) {
    SonoResult r = ReleaseBase();
    if (r != SONO_RESULT_OK)
        return r;
    if (freeMemory)
        DspUnitDestroy(this);
    return SONO_RESULT_OK;
}

// The base unit takes no input this way; links are made with addInput.
SonoResult DspUnit::setInput(DspUnit *) {
    return SONO_RESULT_DSP_CONNECTION_REFUSED;
}

// The destructor is called by hand because the memory goes back through SonoMemFree, not delete.
// Null is ignored.
void DspUnitDestroy(DspUnit *unit) {
    if (!unit)
        return;
    unit->~DspUnit();
    SonoMemFree(unit, __FILE__, __LINE__, 0);
}

// A unit outside a graph gives a null result together with OK.
SonoResult DspUnitGetSystem(DspUnit *unit, DspGraph **out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = unit->graph;
    return SONO_RESULT_OK;
}

namespace {
// Tested both when a link is queued and when DspUnitConnect makes it, because output counts can
// change in between. A stream refuses an input that already feeds some unit, and a sound card unit
// can be nobody's input.
SonoResult RefusedByCategory(DspUnit *unit, DspUnit *input) {
    if (unit->description.category == DSP_CATEGORY_STREAM && input->numOutputs > 0)
        return SONO_RESULT_DSP_CONNECTION_REFUSED;
    if (input->description.category == DSP_CATEGORY_SOUNDCARD)
        return SONO_RESULT_DSP_CONNECTION_REFUSED;
    return SONO_RESULT_OK;
}
}  // namespace

// Makes input feed unit. The connection is entered in both lists, then depths and mix buffers are
// brought into line with the new link. A connection passed in keeps its settings; with null, one
// is taken from the pool and reset.
SonoResult DspUnitConnect(DspUnit *unit, DspUnit *input, bool checkCycles, DspConnection *connection,
                          DspConnection **out, bool lock) {
    if (!input || !unit->graph)
        return input ? SONO_RESULT_NOT_INITIALISED : SONO_RESULT_BAD_ARGUMENT;
    SonoResult r = RefusedByCategory(unit, input);
    if (r != SONO_RESULT_OK)
        return r;
    DspGraph *graph = unit->graph;
    // The new link makes unit depend on input, so it closes a loop if input already depends on
    // unit. Linking a unit to itself is caught too, since DspUnitDependsOn is true for equal
    // units. With checkCycles off, the caller must know that no loop can arise.
    if (checkCycles && DspUnitDependsOn(input, unit)) {
        if (graph->notify)
            graph->notify(graph->system, SONO_NOTIFY_DSP_CYCLE, unit, input);
        return SONO_RESULT_DSP_CONNECTION_REFUSED;
    }
    GraphLocks locks(graph, lock);
    if (!connection) {
        r = DspConnectionPoolAllocate(&graph->connectionPool, &connection, lock);
        if (r != SONO_RESULT_OK)
            return r;
        DspConnectionReset(connection);
    }
    // Unlink clears the node owners, and list walks stop at a null owner, so they must be set for
    // each new link.
    connection->inputNode.owner = connection;
    DspListAddTail(&unit->inputs, &connection->inputNode);
    ++unit->numInputs;
    connection->outputNode.owner = connection;
    DspListAddTail(&input->outputs, &connection->outputNode);
    ++input->numOutputs;
    connection->inputUnit = input;
    connection->outputUnit = unit;
    // Inputs sit one level deeper than their reader: under a unit at depth 0 the input gets 1 and
    // its own inputs get 2. A unit not yet placed passes nothing down.
    if (unit->depth >= 0)
        DspUnitSetDepth(input, unit->depth + 1);
    // A unit mixes into the shared buffer one past its own depth, so depth 0 uses buffer 1. The
    // same rule holds in Unlink and DspUnitSetDepth.
    if (!unit->privateBuffer)
        unit->mixBuffer = DspGraphDepthBuffer(graph, unit->depth + 1, unit->depth + 1 > 0);
    // The count already includes this link, so the second reader is what triggers the private
    // buffer.
    if (input->numOutputs > 1 && !GivePrivateBuffer(input))
        return SONO_RESULT_OUT_OF_MEMORY;
    if (out)
        *out = connection;
    return SONO_RESULT_OK;
}

// Prepares the connection now but leaves linking to the request. The caller can use the returned
// connection before it appears in either unit's list. Settings are copied from the template, so
// the template stays the caller's.
SonoResult DspUnitAddInputQueued(DspUnit *unit, DspUnit *input, bool checkCycles, const DspConnection *tmpl,
                                 DspConnection **out) {
    if (!input)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!unit->graph)
        return SONO_RESULT_NOT_INITIALISED;
    SonoResult r = RefusedByCategory(unit, input);
    if (r != SONO_RESULT_OK)
        return r;
    DspGraph *graph = unit->graph;
    // Held from the pool allocation to the append, so the request enters the list complete.
    std::lock_guard<std::recursive_mutex> requests(graph->requestLock);
    DspConnection *c = nullptr;
    r = DspConnectionPoolAllocate(&graph->connectionPool, &c, true);
    if (r != SONO_RESULT_OK)
        return r;
    if (tmpl)
        DspConnectionCopy(c, tmpl);
    else
        DspConnectionReset(c);
    DspRequest *q = DspGraphTakeRequest(graph);
    if (!q) {
        // No request will ever carry this connection, so it goes back to the pool here.
        DspConnectionPoolRelease(&graph->connectionPool, c, true);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    q->unit = unit;
    q->target = input;
    q->connection = c;
    q->op = checkCycles ? DSP_REQUEST_CONNECT_CHECKED : DSP_REQUEST_CONNECT;
    DspListAddTail(&graph->pendingRequests, &q->node);
    if (out)
        *out = c;
    return SONO_RESULT_OK;
}

// The link is not in place on return. DspUnitGetInput and the count functions show it once the
// queue is flushed, which they do themselves when called with lock.
SonoResult DspUnitAddInput(DspUnit *unit, DspUnit *input, DspConnection **out) {
    if (!unit->graph)
        return SONO_RESULT_NOT_INITIALISED;
    return DspUnitAddInputQueued(unit, input, true, nullptr, out);
}

namespace {
// Cuts one link, where c must be one of unit's inputs. The caller must hold whatever locks are
// needed, since the pool release at the end is told not to lock.
SonoResult Unlink(DspUnit *unit, DspConnection *c) {
    DspUnit *target = c->inputUnit;
    DspListRemove(&c->inputNode);
    c->inputNode.owner = nullptr;
    --unit->numInputs;
    if (unit->privateBuffer && unit->numOutputs <= 1) {
        SonoMemFree(unit->privateBuffer, __FILE__, __LINE__, 0);
        unit->privateBuffer = nullptr;
        // mixBuffer pointed into the block just freed, so it must go back to the shared buffer for
        // this depth.
        unit->mixBuffer = DspGraphDepthBuffer(unit->graph, unit->depth + 1, false);
    }
    DspListRemove(&c->outputNode);
    c->outputNode.owner = nullptr;
    if (target) {
        --target->numOutputs;
        // An input left with one output no longer needs to keep its result.
        if (target->privateBuffer && target->numOutputs <= 1) {
            SonoMemFree(target->privateBuffer, __FILE__, __LINE__, 0);
            target->privateBuffer = nullptr;
            target->mixBuffer = DspGraphDepthBuffer(target->graph, target->depth + 1, false);
        }
    }
    // Cached results are dropped along both sides. target needs its own call because it can no
    // longer be reached through unit's inputs.
    DspUnitClearExecuted(unit);
    if (target)
        DspUnitClearExecuted(target);
    // Once pooled again, c may be given to another link, so callers must not use it after this.
    return DspConnectionPoolRelease(&unit->graph->connectionPool, c, false);
}
}  // namespace

// With a target this cuts one link, either the given connection or the first one found. Without a
// target it cuts every input and output of the unit.
SonoResult DspUnitDisconnectFrom(DspUnit *unit, DspUnit *target, DspConnection *connection, bool lock) {
    if (!unit->graph)
        return SONO_RESULT_NOT_INITIALISED;
    if (target) {
        GraphLocks locks(unit->graph, lock);
        if (!connection) {
            // Only the first match is taken, so a unit linked twice to the same target needs two
            // calls.
            for (DspListNode *n = unit->inputs.next; n != &unit->inputs && n->owner; n = n->next) {
                if (InputAt(n)->inputUnit == target) {
                    connection = InputAt(n);
                    break;
                }
            }
            if (!connection)
                return SONO_RESULT_DSP_NOT_CONNECTED;
        }
        return Unlink(unit, connection);
    }
    // Each pass takes the first link afresh, because the disconnect removes that node from the
    // list.
    while (unit->numInputs > 0 && !DspListEmpty(&unit->inputs)) {
        DspConnection *c = InputAt(unit->inputs.next);
        SonoResult r = DspUnitDisconnectFrom(unit, c->inputUnit, c, lock);
        if (r != SONO_RESULT_OK)
            return r;
    }
    while (unit->numOutputs > 0 && !DspListEmpty(&unit->outputs)) {
        DspConnection *c = static_cast<DspConnection *>(unit->outputs.next->owner);
        // On the output side the roles swap: the reader owns the link in its inputs, so it is
        // passed as the unit and this one as the target.
        SonoResult r = DspUnitDisconnectFrom(c->outputUnit, unit, c, lock);
        if (r != SONO_RESULT_OK)
            return r;
    }
    return SONO_RESULT_OK;
}

namespace {
// Appends to the tail, so requests stay in the order they were made. A null target means that the
// operation concerns the unit as a whole.
SonoResult Queue(DspUnit *unit, DspUnit *target, uint32_t op) {
    DspGraph *graph = unit->graph;
    if (!graph)
        return SONO_RESULT_NOT_INITIALISED;
    std::lock_guard<std::recursive_mutex> requests(graph->requestLock);
    DspRequest *q = DspGraphTakeRequest(graph);
    if (!q)
        return SONO_RESULT_OUT_OF_MEMORY;
    q->unit = unit;
    q->target = target;
    q->op = op;
    DspListAddTail(&graph->pendingRequests, &q->node);
    return SONO_RESULT_OK;
}
}  // namespace

// The pending mark goes on the unit whose output is to be cut, which is target when there is one,
// and only after the request was queued.
SonoResult DspUnitDisconnectFromQueued(DspUnit *unit, DspUnit *target) {
    SonoResult r = Queue(unit, target, DSP_REQUEST_DISCONNECT);
    if (r == SONO_RESULT_OK)
        (target ? target : unit)->flags |= DSP_FLAG_DISCONNECT_PENDING;
    return r;
}

// Asking for neither side is a successful no-op. The pending mark is set only when outputs are to
// be cut; dropping inputs alone leaves the flag as it was.
SonoResult DspUnitDisconnectAllQueued(DspUnit *unit, bool inputs, bool outputs) {
    if (!inputs && !outputs)
        return SONO_RESULT_OK;
    uint32_t op = inputs && outputs ? DSP_REQUEST_DISCONNECT_ALL
                  : inputs          ? DSP_REQUEST_DISCONNECT_INPUTS
                                    : DSP_REQUEST_DISCONNECT_OUTPUTS;
    SonoResult r = Queue(unit, nullptr, op);
    if (r == SONO_RESULT_OK && outputs)
        unit->flags |= DSP_FLAG_DISCONNECT_PENDING;
    return r;
}

// Works at once, unlike the queued form. Each loop runs until its list is empty, and the first
// error ends the call with the remaining links still in place.
SonoResult DspUnitDisconnectAll(DspUnit *unit, bool inputs, bool outputs, bool lock) {
    if (!unit->graph)
        return SONO_RESULT_NOT_INITIALISED;
    while (inputs && !DspListEmpty(&unit->inputs)) {
        DspConnection *c = InputAt(unit->inputs.next);
        SonoResult r = DspUnitDisconnectFrom(unit, c->inputUnit, c, lock);
        if (r != SONO_RESULT_OK)
            return r;
    }
    while (outputs && !DspListEmpty(&unit->outputs)) {
        DspConnection *c = static_cast<DspConnection *>(unit->outputs.next->owner);
        SonoResult r = DspUnitDisconnectFrom(c->outputUnit, unit, c, lock);
        if (r != SONO_RESULT_OK)
            return r;
    }
    return SONO_RESULT_OK;
}

// Takes a unit out of the graph. With exactly one input and one output the gap is closed: A
// feeding unit feeding C becomes A feeding C. In other shapes the links are cut and the neighbours
// are not joined.
SonoResult DspUnitRemove(DspUnit *unit) {
    if (!unit->graph)
        return SONO_RESULT_NOT_INITIALISED;
    GraphLocks locks(unit->graph, true);
    if (unit->numInputs == 1 && unit->numOutputs == 1) {
        unit->flags &= ~DSP_FLAG_ACTIVE;
        // Both neighbours must be read before the disconnect, which returns the connections to the
        // pool.
        DspUnit *in = InputAt(unit->inputs.next)->inputUnit;
        DspUnit *out = static_cast<DspConnection *>(unit->outputs.next->owner)->outputUnit;
        SonoResult r = DspUnitDisconnectFrom(unit, nullptr, nullptr, true);
        if (r != SONO_RESULT_OK)
            return r;
        // No cycle check is needed, since in already fed out through this unit. The joining
        // connection is a freshly reset one, so settings of the two old links are not carried
        // over.
        r = DspUnitConnect(out, in, false, nullptr, nullptr, true);
        unit->flags &= ~DSP_FLAG_INSERTED;
        return r;
    }
    // An already detached unit counts as success.
    if (unit->numInputs == 0 && unit->numOutputs == 0)
        return SONO_RESULT_OK;
    unit->flags &= ~DSP_FLAG_INSERTED;
    return DspUnitDisconnectFrom(unit, nullptr, nullptr, true);
}

// Places newUnit between unit and its input at index, so old feeding unit becomes old feeding
// newUnit feeding unit.
SonoResult DspUnitInsert(DspUnit *unit, DspUnit *newUnit, int index, const DspConnection *tmpl, bool lock) {
    if (!newUnit || !unit->graph)
        return SONO_RESULT_BAD_ARGUMENT;
    // A unit that was inserted elsewhere leaves through DspUnitRemove, which can join its former
    // neighbours. Otherwise its links are simply cut.
    SonoResult r = (newUnit->flags & DSP_FLAG_INSERTED) ? DspUnitRemove(newUnit)
                                                         : DspUnitDisconnectFrom(newUnit, nullptr, nullptr, lock);
    if (r != SONO_RESULT_OK)
        return r;
    DspUnit *old = nullptr;
    DspConnection *oldConnection = nullptr;
    // Having no input at that index is not an error: newUnit is then just added as an input.
    // Locking is off here, so pending requests are not flushed in the middle of the edit.
    if (DspUnitGetInput(unit, index, &old, &oldConnection, false) == SONO_RESULT_OK) {
        r = DspUnitDisconnectFrom(unit, old, oldConnection, lock);
        if (r != SONO_RESULT_OK)
            return r;
    } else {
        old = nullptr;
    }
    DspConnection *c = nullptr;
    if (tmpl) {
        // The template is a pooled connection handed over by a queued insert.
        c = const_cast<DspConnection *>(tmpl);
    }
    // newUnit has no links left at this point, so skipping the cycle check is possible. The
    // template's settings go on this link, while the one from old to newUnit starts from reset
    // settings.
    r = DspUnitConnect(unit, newUnit, false, c, nullptr, lock);
    if (r != SONO_RESULT_OK)
        return r;
    if (old)
        r = DspUnitConnect(newUnit, old, false, nullptr, nullptr, lock);
    return r;
}

namespace {
// Serves both DspUnitGetInput and DspUnitGetOutput; outputSide decides which end of the connection
// is returned.
SonoResult ListAt(DspUnit *unit, DspListNode *head, int count, int index, bool outputSide, DspUnit **unitOut,
                  DspConnection **connection, bool lock) {
    DspGraph *graph = unit->graph;
    // Queued edits are flushed first, so the index refers to the links as the caller last asked
    // for them.
    if (lock && graph)
        DspGraphFlushRequests(graph, true);
    Lock requests;
    if (lock && graph)
        requests = Lock(graph->requestLock);
    // An empty list has its own error: index 0 with no links gives INTERNAL, while index 2 with
    // two links gives BAD_ARGUMENT.
    if (DspListEmpty(head))
        return SONO_RESULT_INTERNAL;
    if (index < 0 || index >= count)
        return SONO_RESULT_BAD_ARGUMENT;
    DspListNode *n = head->next;
    for (int i = 0; i < index && n != head; ++i)
        n = n->next;
    if (n == head || !n->owner)
        return SONO_RESULT_BAD_ARGUMENT;
    DspConnection *c = static_cast<DspConnection *>(n->owner);
    if (unitOut)
        *unitOut = outputSide ? c->outputUnit : c->inputUnit;
    if (connection)
        *connection = c;
    return SONO_RESULT_OK;
}
}  // namespace

SonoResult DspUnitGetInput(DspUnit *unit, int index, DspUnit **input, DspConnection **connection, bool lock) {
    return ListAt(unit, &unit->inputs, unit->numInputs, index, false, input, connection, lock);
}

SonoResult DspUnitGetOutput(DspUnit *unit, int index, DspUnit **output, DspConnection **connection, bool lock) {
    return ListAt(unit, &unit->outputs, unit->numOutputs, index, true, output, connection, lock);
}

// With lock, queued links are flushed and counted. Without it, the current number is returned as
// it stands and may miss pending edits.
SonoResult DspUnitGetNumInputs(DspUnit *unit, int *count, bool lock) {
    if (!count)
        return SONO_RESULT_BAD_ARGUMENT;
    if (lock && unit->graph) {
        DspGraphFlushRequests(unit->graph, true);
        std::lock_guard<std::recursive_mutex> requests(unit->graph->requestLock);
        *count = unit->numInputs;
        return SONO_RESULT_OK;
    }
    *count = unit->numInputs;
    return SONO_RESULT_OK;
}

SonoResult DspUnitGetNumOutputs(DspUnit *unit, int *count, bool lock) {
    if (!count)
        return SONO_RESULT_BAD_ARGUMENT;
    if (lock && unit->graph) {
        DspGraphFlushRequests(unit->graph, true);
        std::lock_guard<std::recursive_mutex> requests(unit->graph->requestLock);
        *count = unit->numOutputs;
        return SONO_RESULT_OK;
    }
    *count = unit->numOutputs;
    return SONO_RESULT_OK;
}

// Depth-first search through the inputs, where a unit counts as depending on itself. Nothing is
// marked as visited, so the search ends only because the graph has no loops, and shared inputs may
// be searched more than once.
bool DspUnitDependsOn(DspUnit *from, DspUnit *to) {
    if (from == to)
        return true;
    for (DspListNode *n = from->inputs.next; n != &from->inputs && n->owner; n = n->next) {
        DspUnit *in = InputAt(n)->inputUnit;
        if (in && DspUnitDependsOn(in, to))
            return true;
    }
    return false;
}

SonoResult DspUnitSetDepth(DspUnit *unit, int level) {
    // A unit with several readers keeps its deepest level: at depth 5, a call from a reader that
    // would give it 2 changes nothing, and its inputs are left alone too.
    if (unit->numOutputs > 1 && level < unit->depth)
        return SONO_RESULT_OK;
    unit->depth = level;
    DspGraph *graph = unit->graph;
    // Makes sure the shared buffer for this level exists. Units with a private buffer do not need
    // it.
    if (!unit->privateBuffer && level > 0 && graph && !DspGraphDepthBuffer(graph, level, true))
        return SONO_RESULT_OUT_OF_MEMORY;
    for (DspListNode *n = unit->inputs.next; n != &unit->inputs && n->owner; n = n->next)
        if (DspUnit *in = InputAt(n)->inputUnit)
            DspUnitSetDepth(in, level + 1);
    // Comes after the loop because inputs placed at level + 1 ask for that same buffer while being
    // visited.
    if (!unit->privateBuffer && graph)
        unit->mixBuffer = DspGraphDepthBuffer(graph, level + 1, false);
    return SONO_RESULT_OK;
}

// Clears the executed mark on the unit and on everything that feeds it, so none of them is taken
// as already run.
void DspUnitClearExecuted(DspUnit *unit) {
    for (DspListNode *n = unit->inputs.next; n != &unit->inputs && n->owner; n = n->next)
        if (DspUnit *in = InputAt(n)->inputUnit)
            DspUnitClearExecuted(in);
    unit->flags &= ~DSP_FLAG_EXECUTED;
    // A delayed finish from DspUnitSetFinished takes effect here: the latch turns into the flag
    // and is cleared, so it counts once.
    if (*unit->finishedLatch) {
        unit->flags |= DSP_FLAG_FINISHED;
        *unit->finishedLatch = 0;
    }
}

// Turning the state off clears both latch and flag, so a waiting finish is cancelled as well. A
// finish that is not immediate only sets the latch, which DspUnitClearExecuted later turns into
// the flag.
void DspUnitSetFinished(DspUnit *unit, bool finished, bool immediately) {
    if (!finished) {
        *unit->finishedLatch = 0;
        unit->flags &= ~DSP_FLAG_FINISHED;
        return;
    }
    if (immediately) {
        Lock mix;
        if (unit->graph)
            mix = Lock(unit->graph->graphLock);
        *unit->finishedLatch = 0;
        unit->flags |= DSP_FLAG_FINISHED;
        return;
    }
    *unit->finishedLatch = 1;
}

void DspUnitSetOwner(DspUnit *unit, void *owner) {
    unit->description.owner = owner;
}

namespace {
// Takes the larger of the graph's two channel counts, so 2 outputs and 16 inputs give 16. Without
// a graph it assumes 8.
uint32_t HistoryChannels(const DspUnit *unit) {
    if (!unit->graph)
        return 8;
    const DspGraph *g = unit->graph;
    return uint32_t(g->outputChannels > g->maxInputChannels ? g->outputChannels : g->maxInputChannels);
}
}  // namespace

SonoResult DspUnitSetHistory(DspUnit *unit, uint32_t length) {
    Lock mix;
    if (unit->graph)
        mix = Lock(unit->graph->graphLock);
    // Asking for the current length again keeps the samples and the position. Another length
    // discards them and starts at position 0.
    if (unit->historyBuffer && unit->historyLength == length)
        return SONO_RESULT_OK;
    SonoMemFree(unit->historyBuffer, __FILE__, __LINE__, 0);
    unit->historyBuffer = nullptr;
    unit->historyLength = length;
    unit->historyPos = 0;
    // length counts frames, each with one float per channel: 1024 frames of 8 channels take 32768
    // bytes.
    unit->historyBuffer = static_cast<float *>(
        SonoMemCalloc(size_t(length) * HistoryChannels(unit) * sizeof(float), __FILE__, __LINE__, 0));
    return unit->historyBuffer ? SONO_RESULT_OK : SONO_RESULT_OUT_OF_MEMORY;
}

// Hands out the unit's own buffer, not a copy. The pointer goes stale when the length is changed
// or the history is freed.
SonoResult DspUnitGetHistory(DspUnit *unit, float **buffer, uint32_t *position, uint32_t *length) {
    if (buffer)
        *buffer = unit->historyBuffer;
    if (position)
        *position = unit->historyPos;
    if (length)
        *length = unit->historyLength;
    return SONO_RESULT_OK;
}

// historyLength is left alone; the null buffer is what makes a later DspUnitSetHistory with the
// same length allocate again.
void DspUnitFreeHistory(DspUnit *unit) {
    Lock mix;
    if (unit->graph)
        mix = Lock(unit->graph->graphLock);
    SonoMemFree(unit->historyBuffer, __FILE__, __LINE__, 0);
    unit->historyBuffer = nullptr;
}

// Reports the operation as unsupported when the unit has no reset callback, where setPosition
// would report success.
SonoResult DspUnitReset(DspUnit *unit) {
    if (!unit->description.reset)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    unit->state.instance = unit;
    return unit->description.reset(&unit->state);
}

SonoResult DspUnitSetParameter(DspUnit *unit, int index, float value) {
    const DspDescription &d = unit->description;
    if (!d.setParameter)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    if (index < 0 || index >= d.numParameters || !d.paramDesc)
        return SONO_RESULT_BAD_ARGUMENT;
    const DspParameterDesc &p = d.paramDesc[index];
    // Values outside the range are clamped, not refused: with a range of 0 to 1, 1.5 reaches the
    // callback as 1.
    if (value < p.min)
        value = p.min;
    if (value > p.max)
        value = p.max;
    unit->state.instance = unit;
    return d.setParameter(&unit->state, index, value);
}

SonoResult DspUnitGetParameter(DspUnit *unit, int index, float *value, char *valueText, int textLength) {
    const DspDescription &d = unit->description;
    if (!d.getParameter)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    // Unlike setting, reading needs no parameter table, since no range is looked up.
    if (index < 0 || index >= d.numParameters)
        return SONO_RESULT_BAD_ARGUMENT;
    float v = 0.0f;
    // The callback writes its text into this scratch space and not into the caller's buffer, whose
    // size it is not told.
    char text[32] = {};
    unit->state.instance = unit;
    SonoResult r = d.getParameter(&unit->state, index, &v, text);
    text[31] = 0;
    if (value)
        *value = v;
    if (valueText && textLength > 0) {
        // The caller gets at most 16 characters: a textLength of 10 allows 10, one of 64 still
        // allows 16.
        size_t n = size_t(textLength < 16 ? textLength : 16);
        // At most n characters of the text; the terminator fits when shorter.
        size_t i = 0;
        for (; i < n && text[i]; ++i)
            valueText[i] = text[i];
        if (i < size_t(textLength))
            valueText[i] = 0;
    }
    return r;
}

SonoResult DspUnitGetNumParameters(DspUnit *unit, int *count) {
    if (!count)
        return SONO_RESULT_BAD_ARGUMENT;
    *count = unit->description.numParameters;
    return SONO_RESULT_OK;
}

// Each output is optional. name and label must be as large as the fixed arrays in
// DspParameterDesc, because these are copied whole, while description is cut to descriptionLength.
SonoResult DspUnitGetParameterInfo(DspUnit *unit, int index, char *name, char *label, char *description,
                                   int descriptionLength, float *min, float *max) {
    const DspDescription &d = unit->description;
    if (index < 0 || index >= d.numParameters || !d.paramDesc)
        return SONO_RESULT_BAD_ARGUMENT;
    const DspParameterDesc &p = d.paramDesc[index];
    if (name) {
        std::memcpy(name, p.name, sizeof(p.name));
        // Forces a terminator in case the stored name fills its array.
        name[sizeof(p.name) - 1] = 0;
    }
    if (label) {
        std::memcpy(label, p.label, sizeof(p.label));
        label[sizeof(p.label) - 1] = 0;
    }
    if (description && descriptionLength > 0)
        CopyText(description, p.description ? p.description : "", size_t(descriptionLength));
    if (min)
        *min = p.min;
    if (max)
        *max = p.max;
    return SONO_RESULT_OK;
}

SonoResult DspUnitShowConfigDialog(DspUnit *unit, void *window, bool show) {
    if (!unit->description.configDialog)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    unit->state.instance = unit;
    return unit->description.configDialog(&unit->state, window, show ? 1 : 0);
}

// Reads straight from the stored description, so channels is the declared count and can be zero.
// name needs room for the whole fixed array; null outputs are skipped.
SonoResult DspUnitGetInfo(DspUnit *unit, char *name, uint32_t *version, int *channels, int *dialogWidth,
                          int *dialogHeight) {
    const DspDescription &d = unit->description;
    if (name) {
        std::memcpy(name, d.name, sizeof(d.name));
        name[sizeof(d.name) - 1] = 0;
    }
    if (version)
        *version = d.version;
    if (channels)
        *channels = d.channels;
    if (dialogWidth)
        *dialogWidth = d.dialogWidth;
    if (dialogHeight)
        *dialogHeight = d.dialogHeight;
    return SONO_RESULT_OK;
}

SonoResult DspUnitGetType(DspUnit *unit, int *type) {
    if (!type)
        return SONO_RESULT_BAD_ARGUMENT;
    *type = unit->description.type;
    return SONO_RESULT_OK;
}

// Volume is clamped to 0 to 1, pan to -1 to 1 and priority to 0 to 256, so a priority of 300 is
// stored as 256. Frequency is kept as given.
SonoResult DspUnitSetDefaults(DspUnit *unit, float frequency, float volume, float pan, int priority) {
    unit->defaultFrequency = frequency;
    unit->defaultVolume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    unit->defaultPan = pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
    unit->defaultPriority = priority < 0 ? 0 : priority > 256 ? 256 : priority;
    return SONO_RESULT_OK;
}

SonoResult DspUnitGetDefaults(DspUnit *unit, float *frequency, float *volume, float *pan, int *priority) {
    if (frequency)
        *frequency = unit->defaultFrequency;
    if (volume)
        *volume = unit->defaultVolume;
    if (pan)
        *pan = unit->defaultPan;
    if (priority)
        *priority = unit->defaultPriority;
    return SONO_RESULT_OK;
}

// Only the pointer is kept. The unit does not free it, so the data must be looked after by the
// caller.
SonoResult DspUnitSetUserData(DspUnit *unit, void *data) {
    unit->userData = data;
    return SONO_RESULT_OK;
}

SonoResult DspUnitGetUserData(DspUnit *unit, void **data) {
    if (!data)
        return SONO_RESULT_BAD_ARGUMENT;
    *data = unit->userData;
    return SONO_RESULT_OK;
}

SonoResult DspUnit::getSystem(DspGraph **out) {
    return DspUnitGetSystem(this, out);
}
// Only queues the link, with a cycle check requested.
SonoResult DspUnit::addInput(DspUnit *input, DspConnection **out) {
    return DspUnitAddInput(this, input, out);
}
// Acts at once under both locks, unlike addInput.
SonoResult DspUnit::remove() {
    return DspUnitRemove(this);
}
SonoResult DspUnit::reset() {
    return DspUnitReset(this);
}
SonoResult DspUnit::setParameter(int index, float value) {
    return DspUnitSetParameter(this, index, value);
}
SonoResult DspUnit::getParameter(int index, float *value, char *valueText, int textLength) {
    return DspUnitGetParameter(this, index, value, valueText, textLength);
}
SonoResult DspUnit::getNumParameters(int *count) {
    return DspUnitGetNumParameters(this, count);
}
SonoResult DspUnit::getParameterInfo(int index, char *name, char *label, char *text, int textLength, float *min,
                                     float *max) {
    return DspUnitGetParameterInfo(this, index, name, label, text, textLength, min, max);
}
SonoResult DspUnit::showConfigDialog(void *window, bool show) {
    return DspUnitShowConfigDialog(this, window, show);
}
SonoResult DspUnit::getInfo(char *name, uint32_t *version, int *channels, int *dialogWidth, int *dialogHeight) {
    return DspUnitGetInfo(this, name, version, channels, dialogWidth, dialogHeight);
}
SonoResult DspUnit::getType(int *type) {
    return DspUnitGetType(this, type);
}
SonoResult DspUnit::setDefaults(float frequency, float volume, float pan, int priority) {
    return DspUnitSetDefaults(this, frequency, volume, pan, priority);
}
SonoResult DspUnit::getDefaults(float *frequency, float *volume, float *pan, int *priority) {
    return DspUnitGetDefaults(this, frequency, volume, pan, priority);
}
SonoResult DspUnit::setUserData(void *data) {
    return DspUnitSetUserData(this, data);
}
SonoResult DspUnit::getUserData(void **data) {
    return DspUnitGetUserData(this, data);
}
