// Everything a client sends is untrusted: a packet must announce a size
// from its header's 12 bytes up to 16384, and a client that sends anything
// else, or stops half way through a packet, is dropped.
#include "Sono/src/sono_profile.h"

#include <cstring>
#include <new>

#include "Sono/src/dspunit.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_os.h"
#include "Sono/src/sono_systemi.h"

namespace {

std::mutex s_lock;  // making and releasing the profiler and its modules
Profiler *s_profiler;
// One slot for each module kind, shared by the whole process. A slot can be filled before the
// profiler exists; SonoProfilerInit then links the module in.
ProfilerModule *s_cpu;
ProfilerModule *s_dsp;
uint16_t s_initPort;

uint32_t Now() {
    uint32_t ms = 0;
    SonoOsGetMilliseconds(&ms);
    return ms;
}

// Writes the lowest byte first whatever the machine's own byte order, and one byte at a time, so p
// needs no alignment. The DSP nodes depend on that, since their depth field starts at offset 41.
void Put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t Get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The header is size (which counts these 12 bytes), time stamp, type, subtype and two zero bytes.
// The stamp stays 0 until SonoProfilerSend fills it in.
void PutHeader(uint8_t *p, uint32_t size, uint8_t type, uint8_t subtype) {
    Put32(p, size);
    Put32(p + 4, 0);
    p[8] = type;
    p[9] = subtype;
    p[10] = p[11] = 0;
}

// Frees the link together with the client, so a caller walking the list must fetch the next link
// first.
void ReleaseClient(ProfilerClient *client) {
    SonoUnlink(&client->link);
    SonoNetClose(client->socket);
    SONO_FREE(client->buffer);
    SONO_FREE(client);
}

// Sends what lies between readPos and writePos in pieces of at most 16384 bytes. Both positions
// return to 0 only once everything is out; after a partial send the remaining bytes keep their
// place in the buffer.
SonoResult Flush(ProfilerClient *client) {
    while (client->readPos < client->writePos) {
        uint32_t piece = client->writePos - client->readPos;
        if (piece > SONO_PROFILER_PACKET_LIMIT)
            piece = SONO_PROFILER_PACKET_LIMIT;
        uint32_t sent = 0;
        const SonoResult r = SonoNetSendAll(client->socket, client->buffer + client->readPos, piece, &sent);
        // Counted before the result is looked at, because a send that would block may already have
        // taken part of the piece. Sending those bytes again would break the packet stream.
        client->readPos += sent;
        if (r == SONO_RESULT_NET_WOULD_BLOCK)
            return r;  // the rest stays queued
        if (r != SONO_RESULT_OK) {
            // Only marked here, since callers may be walking the client list; SonoProfilerUpdate
            // does the releasing.
            client->dead |= 0x1;
            return r;
        }
    }
    client->readPos = client->writePos = 0;
    return SONO_RESULT_OK;
}

// Finds the subscription for this pair if its interval has passed. The comparison is strict: with
// interval 1000 and a last packet at 2000, a stamp of 3000 is too early and 3050 is due. The
// unsigned difference stays right when the stamp wraps.
ProfilerSubscription *Wanting(ProfilerClient *client, uint8_t type, uint8_t subtype, uint32_t stamp) {
    if (client->dead)
        return nullptr;
    for (ProfilerSubscription &s : client->subscriptions)
        if (s.type == type && s.subtype == subtype)
            return s.interval < stamp - s.lastSent ? &s : nullptr;
    return nullptr;
}

// Copies the packet into the client's queue, so the caller keeps ownership of its own memory. The
// socket is touched only when the queue has no room left.
SonoResult Queue(ProfilerClient *client, ProfilerSubscription *entry, const uint8_t *packet, uint32_t size,
                 uint32_t stamp) {
    if (size > client->capacity) {
        // Rounds up to whole multiples of 16384: a packet of 20000 bytes gives (1 + 1) * 16384 =
        // 32768. Bytes already queued survive the reallocation.
        const uint32_t capacity = (size / SONO_PROFILER_PACKET_LIMIT + 1) * SONO_PROFILER_PACKET_LIMIT;
        auto *bigger = static_cast<uint8_t *>(SONO_REALLOC(client->buffer, capacity));
        if (!bigger)
            return SONO_RESULT_OUT_OF_MEMORY;
        client->buffer = bigger;
        client->capacity = capacity;
    }
    if (client->writePos + size > client->capacity) {
        const SonoResult r = Flush(client);
        if (r == SONO_RESULT_NET_WOULD_BLOCK)
            return r;  // dropped for this client
        if (r != SONO_RESULT_OK)
            return SONO_RESULT_OK;  // marked dead
        if (client->writePos + size > client->capacity)
            return SONO_RESULT_NET_WOULD_BLOCK;
    }
    // Set only once the packet has room, so a packet that was refused does not use up the client's
    // interval.
    entry->lastSent = stamp;
    std::memcpy(client->buffer + client->writePos, packet, size);
    client->writePos += size;
    return SONO_RESULT_OK;
}

// Adds, changes or ends one subscription. Changing the interval keeps lastSent, so the new
// interval counts from the last packet; interval 0 frees the entry.
void Subscribe(ProfilerClient *client, uint8_t type, uint8_t subtype, uint32_t interval) {
    ProfilerSubscription *free = nullptr;
    for (ProfilerSubscription &s : client->subscriptions) {
        if (s.type == type && s.subtype == subtype) {
            if (interval)
                s.interval = interval;
            else
                s.type = 255;
            return;
        }
        // The search goes on after a free entry turns up, because the same pair may still sit
        // further along and must not be entered twice.
        if (!free && s.type == 255)
            free = &s;
    }
    // With lastSent 0 the first wait counts from the profiler's start: for interval 1000, a
    // profiler 5000 ms old sends the next matching packet at once, one 200 ms old waits until its
    // stamp passes 1000.
    if (interval && free)  // a full table ignores new pairs
        *free = ProfilerSubscription{type, subtype, interval, 0};
}

// Reads whole packets while any wait; a bad or half packet drops the client.
void ReadRequests(ProfilerClient *client) {
    // As large as the biggest size accepted below, so a whole packet fits.
    uint8_t packet[SONO_PROFILER_PACKET_LIMIT];
    while (!client->dead) {
        uint32_t got = 0;
        // A single byte is tried first to tell an idle client from one that has begun a packet.
        // Past this byte, a stall counts as a broken packet.
        SonoResult r = SonoNetReceiveAll(client->socket, packet, 1, &got);
        if (r == SONO_RESULT_NET_WOULD_BLOCK && got == 0)
            return;  // nothing waiting
        if (r != SONO_RESULT_OK) {
            client->dead |= 0x1;
            return;
        }
        // The target is first the header and then the size it announces. A subscription of 18
        // bytes is read as 1, 11 and 6 bytes when nothing is delayed.
        uint32_t have = 1, need = SONO_PROFILER_HEADER_BYTES;
        while (have < need) {
            r = SonoNetReceiveAll(client->socket, packet + have, need - have, &got);
            have += got;
            // Waits up to the network timeout for the rest. The caller holds the profiler's lock,
            // so sends from other threads wait too.
            if (r == SONO_RESULT_NET_WOULD_BLOCK && SonoNetWaitReadable(client->socket, SonoNetGetTimeout()))
                continue;
            if (r != SONO_RESULT_OK) {
                client->dead |= 0x1;
                return;
            }
            if (need == SONO_PROFILER_HEADER_BYTES && have == need) {
                need = Get32(packet);
                if (need < SONO_PROFILER_HEADER_BYTES || need > SONO_PROFILER_PACKET_LIMIT) {
                    client->dead |= 0x1;  // a size no packet has
                    return;
                }
            }
        }
        // Packets of other kinds have been read in full by now and are ignored, which leaves the
        // stream at the start of the next packet.
        if (packet[8] == SONO_PROFILE_PACKET_REQUEST && packet[9] == 0) {
            // The body is type, subtype and a four-byte interval. Without this check a shorter
            // request would have bytes 12 to 17 read from whatever the buffer held before.
            if (need != SONO_PROFILER_HEADER_BYTES + 6) {
                client->dead |= 0x1;
                return;
            }
            Subscribe(client, packet[12], packet[13], Get32(packet + 14));
        }
    }
}

// Sends three of the four usage figures as the raw bits of 32-bit floats, 12 + 3 * 4 = 24 bytes;
// the total is fetched but not sent.
class CpuModule : public ProfilerModule {
public:
    SonoResult Update(SonoSystem *system, uint32_t) override {
        float dsp = 0, stream = 0, update = 0, total = 0;
        system->GetCpuUsage(&dsp, &stream, &update, &total);
        uint8_t packet[24];
        PutHeader(packet, sizeof(packet), SONO_PROFILE_PACKET_CPU, 0);
        const float figures[3] = {dsp, stream, update};
        for (int i = 0; i < 3; ++i) {
            uint32_t bits = 0;
            std::memcpy(&bits, &figures[i], 4);
            Put32(packet + 12 + 4 * i, bits);
        }
        return SonoProfilerSend(packet);
    }
};

// Builds a new snapshot of the graph for each update, whether or not a client subscribes to it. A
// system without a head unit counts as success with nothing to send.
class DspModule : public ProfilerModule {
public:
    SonoResult Update(SonoSystem *system, uint32_t) override {
        DspUnit *root = nullptr;
        if (system->GetDspHead(&root) != SONO_RESULT_OK || !root)
            return SONO_RESULT_OK;
        uint8_t *packet = nullptr;
        uint32_t size = 0;
        SonoResult r = SonoProfileDspBuildPacket(root, &packet, &size);
        if (r != SONO_RESULT_OK)
            return r;
        r = SonoProfilerSend(packet);
        // Can be freed straight away, as the clients' queues hold copies.
        SONO_FREE(packet);
        return r == SONO_RESULT_NET_WOULD_BLOCK ? SONO_RESULT_OK : r;
    }
};

// Makes the module of type T unless its slot is already filled, so a later system's call changes
// nothing. The slot is written only after Init succeeds; on failure the object is destroyed and
// its block freed.
template <class T>
SonoResult ModuleInit(ProfilerModule **slot) {
    std::lock_guard<std::mutex> guard(s_lock);
    if (*slot)
        return SONO_RESULT_OK;
    void *block = SONO_CALLOC(sizeof(T));
    if (!block)
        return SONO_RESULT_OUT_OF_MEMORY;
    T *module = new (block) T();
    SonoLinkInit(&module->link, module);
    const SonoResult r = module->Init();
    if (r != SONO_RESULT_OK) {
        module->~T();
        SONO_FREE(block);
        return r;
    }
    *slot = module;
    // Without a profiler the module just waits in its slot for SonoProfilerInit, so the two can be
    // made in either order.
    if (s_profiler)
        SonoLinkAddBefore(&s_profiler->modules, &module->link);
    return SONO_RESULT_OK;
}

SonoResult ModuleRelease(ProfilerModule **slot) {
    std::lock_guard<std::mutex> guard(s_lock);
    ProfilerModule *module = *slot;
    // While more than one system is initialised the module stays, since the others share it.
    if (!module || SonoGetGlobals()->initialisedSystems > 1)
        return SONO_RESULT_OK;
    SonoUnlink(&module->link);
    module->Release();
    // The block was filled by placement new, so the destructor is called by hand before the memory
    // goes back. It is virtual, so the derived class's part is destroyed too.
    module->~ProfilerModule();
    SONO_FREE(module);
    *slot = nullptr;
    return SONO_RESULT_OK;
}

}  // namespace

// Only remembers the port; a profiler that is already listening keeps its own.
void SonoProfilerSetInitPort(uint16_t port) {
    s_initPort = port;
}

uint16_t SonoProfilerGetInitPort() {
    return s_initPort;
}

SonoResult SonoProfilerInit(uint16_t port) {
    std::lock_guard<std::mutex> guard(s_lock);
    if (s_profiler)
        return SONO_RESULT_OK;
    void *block = SONO_CALLOC(sizeof(Profiler));
    if (!block)
        return SONO_RESULT_OUT_OF_MEMORY;
    auto *profiler = new (block) Profiler();
    SonoLinkInit(&profiler->clients);
    SonoLinkInit(&profiler->modules);
    SonoNetStartup();
    // The listening socket is the last thing that can fail. Modules are linked and s_profiler is
    // set only afterwards, so a failure leaves neither pointing at the freed block.
    const SonoResult r = SonoNetListen(port ? port : SONO_PROFILER_PORT, &profiler->listenSocket);
    if (r != SONO_RESULT_OK) {
        profiler->~Profiler();
        SONO_FREE(block);
        return r;
    }
    // Starts at a full step, so the first update does its work however little time has passed.
    profiler->accumulated = SONO_PROFILER_STEP_MS;
    profiler->startTime = Now();
    for (ProfilerModule *m : {s_cpu, s_dsp})
        if (m)
            SonoLinkAddBefore(&profiler->modules, &m->link);
    s_profiler = profiler;
    return SONO_RESULT_OK;
}

SonoResult SonoProfilerRelease() {
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_profiler || SonoGetGlobals()->initialisedSystems > 1)
        return SONO_RESULT_OK;
    Profiler *profiler = s_profiler;
    // Cleared before the teardown, so SonoProfilerGet and new sends find no profiler from here on.
    s_profiler = nullptr;
    SonoNetClose(profiler->listenSocket);
    while (!SonoLinkIsEmpty(&profiler->clients))
        ReleaseClient(static_cast<ProfilerClient *>(profiler->clients.next->owner));
    // The list head lies inside the profiler, so modules that outlive it must not stay linked to
    // it.
    while (!SonoLinkIsEmpty(&profiler->modules))
        SonoUnlink(profiler->modules.next);  // the modules are released by their own calls
    profiler->~Profiler();
    SONO_FREE(profiler);
    return SONO_RESULT_OK;
}

Profiler *SonoProfilerGet() {
    return s_profiler;
}

// The caller keeps ownership, as SonoProfilerRelease only unlinks modules. The link is initialised
// anew here, so a module must not be in a list already.
SonoResult SonoProfilerAddModule(ProfilerModule *module) {
    if (!s_profiler || !module)
        return SONO_RESULT_NOT_INITIALISED;
    SonoLinkInit(&module->link, module);
    SonoLinkAddBefore(&s_profiler->modules, &module->link);
    return SONO_RESULT_OK;
}

SonoResult SonoProfilerRemoveModule(ProfilerModule *module) {
    if (module)
        SonoUnlink(&module->link);
    return SONO_RESULT_OK;
}

// The packet needs a complete header: its size field decides how many bytes are copied, and its
// type and subtype choose the subscribers. The stamp is written into the caller's buffer, in
// milliseconds since the profiler started.
SonoResult SonoProfilerSend(uint8_t *packet) {
    Profiler *profiler = s_profiler;
    if (!profiler)
        return SONO_RESULT_NOT_INITIALISED;
    const uint32_t stamp = Now() - profiler->startTime;
    Put32(packet + 4, stamp);
    const uint32_t size = Get32(packet);
    std::lock_guard<std::recursive_mutex> guard(profiler->lock);
    for (SonoLink *l = profiler->clients.next; l != &profiler->clients; l = l->next) {
        auto *client = static_cast<ProfilerClient *>(l->owner);
        ProfilerSubscription *entry = Wanting(client, packet[8], packet[9], stamp);
        if (!entry)
            continue;
        const SonoResult r = Queue(client, entry, packet, size, stamp);
        if (r != SONO_RESULT_OK)
            return r;
    }
    return SONO_RESULT_OK;
}

SonoResult SonoProfilerUpdate(SonoSystem *system, uint32_t elapsedMs) {
    Profiler *profiler = s_profiler;
    if (!profiler)
        return SONO_RESULT_NOT_INITIALISED;
    profiler->accumulated += elapsedMs;
    // Calls that come sooner only add up time: updates of 20 ms do the work on every third call,
    // at 60 ms.
    if (profiler->accumulated < SONO_PROFILER_STEP_MS)
        return SONO_RESULT_OK;
    profiler->accumulated = 0;
    SonoSocket socket = SONO_SOCKET_NONE;
    // At most one new client is taken in each step; further ones wait for later steps.
    if (SonoNetAccept(profiler->listenSocket, &socket) == SONO_RESULT_OK) {
        auto *client = static_cast<ProfilerClient *>(SONO_CALLOC(sizeof(ProfilerClient)));
        uint8_t *buffer = static_cast<uint8_t *>(SONO_ALLOC(SONO_PROFILER_PACKET_LIMIT));
        if (!client || !buffer) {
            SONO_FREE(client);
            SONO_FREE(buffer);
            SonoNetClose(socket);
            return SONO_RESULT_OUT_OF_MEMORY;
        }
        SonoLinkInit(&client->link, client);
        client->socket = socket;
        client->buffer = buffer;
        client->capacity = SONO_PROFILER_PACKET_LIMIT;
        // The zeroed memory would otherwise read as 32 used entries for type 0, subtype 0, leaving
        // no room for subscriptions.
        for (ProfilerSubscription &s : client->subscriptions)
            s.type = 255;
        std::lock_guard<std::recursive_mutex> guard(profiler->lock);
        SonoLinkAddBefore(&profiler->clients, &client->link);
    }
    // Modules run before requests are read, so a subscription that arrives in this step gets its
    // first packet in the next one at the earliest. What they queue now is flushed further down in
    // the same step.
    for (SonoLink *l = profiler->modules.next; l != &profiler->modules; l = l->next) {
        auto *module = static_cast<ProfilerModule *>(l->owner);
        module->accumulated += elapsedMs;
        // An interval has to be exceeded, not just reached: 100 is not met at 100 ms but is at
        // 150.
        if (module->interval == 0 || module->interval < module->accumulated) {
            const SonoResult r = module->Update(system, module->accumulated);
            module->accumulated = 0;
            if (r != SONO_RESULT_OK && r != SONO_RESULT_NET_WOULD_BLOCK)
                return r;
        }
    }
    std::lock_guard<std::recursive_mutex> guard(profiler->lock);
    for (SonoLink *l = profiler->clients.next; l != &profiler->clients; l = l->next) {
        auto *client = static_cast<ProfilerClient *>(l->owner);
        ReadRequests(client);
        if (!client->dead)
            Flush(client);
    }
    for (SonoLink *l = profiler->clients.next; l != &profiler->clients;) {
        auto *client = static_cast<ProfilerClient *>(l->owner);
        // Moves on before the release, which frees the link being looked at.
        l = l->next;
        if (client->dead)
            ReleaseClient(client);
    }
    return SONO_RESULT_OK;
}

SonoResult SonoProfileCpuInit() {
    return ModuleInit<CpuModule>(&s_cpu);
}

SonoResult SonoProfileCpuRelease() {
    return ModuleRelease(&s_cpu);
}

SonoResult SonoProfileDspInit() {
    return ModuleInit<DspModule>(&s_dsp);
}

SonoResult SonoProfileDspRelease() {
    return ModuleRelease(&s_dsp);
}

// Walks the graph with its own stack and not by recursion, so depth costs heap memory only. On
// failure the outputs stay null and 0, and nothing is left for the caller to free.
SonoResult SonoProfileDspBuildPacket(DspUnit *root, uint8_t **outPacket, uint32_t *outSize) {
    *outPacket = nullptr;
    *outSize = 0;
    struct Item {
        DspUnit *unit;
        int32_t depth;
    };
    // Room for 300 nodes is 12 + 300 * 45 = 13512 bytes. Both arrays double when full, and a
    // packet above 16384 bytes, from 364 nodes on, makes Queue enlarge the client's buffer.
    uint32_t stackRoom = 32, nodeRoom = 300, stackCount = 0, nodeCount = 0;
    auto *stack = static_cast<Item *>(SONO_ALLOC(stackRoom * sizeof(Item)));
    auto *seen = static_cast<DspUnit **>(SONO_ALLOC(nodeRoom * sizeof(DspUnit *)));
    auto *packet = static_cast<uint8_t *>(SONO_ALLOC(SONO_PROFILER_HEADER_BYTES + nodeRoom * SONO_PROFILER_DSP_NODE_BYTES));
    SonoResult r = stack && seen && packet ? SONO_RESULT_OK : SONO_RESULT_OUT_OF_MEMORY;
    if (r == SONO_RESULT_OK && root)
        stack[stackCount++] = Item{root, 0};
    while (r == SONO_RESULT_OK && stackCount > 0) {
        const Item item = stack[--stackCount];
        if (nodeCount == nodeRoom) {
            nodeRoom *= 2;
            auto *moreSeen = static_cast<DspUnit **>(SONO_REALLOC(seen, nodeRoom * sizeof(DspUnit *)));
            // Each pointer is taken over as soon as its own reallocation succeeds, so if the other
            // one fails the cleanup below still frees the current blocks.
            if (moreSeen)
                seen = moreSeen;
            auto *morePacket = static_cast<uint8_t *>(
                SONO_REALLOC(packet, SONO_PROFILER_HEADER_BYTES + nodeRoom * SONO_PROFILER_DSP_NODE_BYTES));
            if (morePacket)
                packet = morePacket;
            if (!moreSeen || !morePacket) {
                r = SONO_RESULT_OUT_OF_MEMORY;
                break;
            }
        }
        // Looked up before the unit is recorded, so the first visit does not find itself. The
        // linear search makes the cost grow with the square of the node count.
        bool already = false;
        for (uint32_t i = 0; i < nodeCount && !already; ++i)
            already = seen[i] == item.unit;
        seen[nodeCount] = item.unit;
        uint8_t *node = packet + SONO_PROFILER_HEADER_BYTES + nodeCount * SONO_PROFILER_DSP_NODE_BYTES;
        // The identifier is the unit's address cut to 32 bits.
        Put32(node, uint32_t(reinterpret_cast<uintptr_t>(item.unit)));
        // A node is identifier (4), name (32), input count (4), a flag byte and depth (4), 45
        // bytes in all. At most 31 name bytes are copied over the zeros, so the name always ends
        // in a zero.
        std::memset(node + 4, 0, 32);
        const char *name = item.unit->description.name;
        std::memcpy(node + 4, name, strnlen(name, 31));
        Put32(node + 36, uint32_t(item.unit->numInputs));
        node[40] = (item.unit->flags & 0x2) ? 1 : 0;
        Put32(node + 41, uint32_t(item.depth));
        ++nodeCount;
        // A unit met again keeps its node but its inputs are not walked a second time, so the walk
        // also ends on a graph with a loop.
        if (already)
            continue;
        // Pushed from last to first, so input 0 is popped next and the nodes come out in input
        // order.
        for (int32_t i = item.unit->numInputs - 1; i >= 0; --i) {
            DspUnit *input = nullptr;
            // An input that cannot be fetched is left out, though the parent's node still reports
            // its full input count.
            if (DspUnitGetInput(item.unit, i, &input, nullptr, false) != SONO_RESULT_OK || !input)
                continue;
            if (stackCount == stackRoom) {
                stackRoom *= 2;
                auto *more = static_cast<Item *>(SONO_REALLOC(stack, stackRoom * sizeof(Item)));
                if (!more) {
                    r = SONO_RESULT_OUT_OF_MEMORY;
                    break;
                }
                stack = more;
            }
            stack[stackCount++] = Item{input, item.depth + 1};
        }
    }
    SONO_FREE(stack);
    SONO_FREE(seen);
    if (r != SONO_RESULT_OK) {
        SONO_FREE(packet);
        return r;
    }
    const uint32_t size = SONO_PROFILER_HEADER_BYTES + nodeCount * SONO_PROFILER_DSP_NODE_BYTES;
    PutHeader(packet, size, SONO_PROFILE_PACKET_DSP, 0);
    *outPacket = packet;
    *outSize = size;
    return SONO_RESULT_OK;
}
