// Fuzz target over event log files: the input is a file's records (behind a
// good header) and is played back as the client replays a recorded run.
// Every handler reads all the bytes its record claims, so a size that lies
// shows up in the sanitizer; the playback always ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/event/evtapi.h"
#include "engine/event/evtint.h"
#include "engine/event/evtrec.h"
#include "engine/event/testsupport/evtfake.h"
#include "fuzz/fuzzseed.h"

namespace {

volatile uint32_t s_sum;

void Touch(const EventInfo *info, const void *data) {
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t sum = 0;
    for (uint32_t i = 0; p && i < info->bytes; ++i)
        sum += p[i];
    s_sum = s_sum + sum;
}

const uint32_t s_handled[] = {EVENT_APP_ACTIVATE, EVENT_TICK,       EVENT_RENDER,     EVENT_CHAR,
                              EVENT_RELATIVE_MOUSE, EVENT_EXIT,     EVENT_IME_COMPOSITION, EVENT_IME_CHAR,
                              EVENT_KEY_DOWN,   EVENT_KEY_UP,       EVENT_BUTTON_DOWN, EVENT_BUTTON_UP,
                              EVENT_MOUSE_MOVE, EVENT_WHEEL,        EVENT_MESSAGE,    EVENT_WINDOW_SIZE,
                              EVENT_MARKER};

void OnCreate(const EventInfo *info, const void *data) {
    Touch(info, data);
    for (uint32_t id : s_handled)
        EventRegister(id, Touch, 0);
}

std::string TempPath(const char *stem) {
    return (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm/") : std::string("/tmp/")) + stem + "_" +
           std::to_string(getpid()) + ".rtve";
}

std::u16string Wide(const std::string &s) {
    return std::u16string(s.begin(), s.end());
}

void Drain() {
    for (int guard = 0; g_evtFake.idle && guard < 2000; ++guard) {
        EvtFakeAdvanceMs(7);
        EvtFakeIdle();
    }
}

void Begin() {
    EvtFakeInstall();
    EventSchedulerReset();
    EvtOsReset();
}

void End() {
    EventQuit();
    Drain();
    EventSchedulerReset();
    EvtFakeRemove();
    EvtOsReset();
}

}  // namespace

// A short recorded run, as the client records one: create data, ticks,
// network messages, keys, a window size and the exit.
void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const std::string path = TempPath("evtrec_seed");
    Begin();
    const std::string options = "mail" + std::string(12, '\0') + "secret!!" + std::string(8, '\0');
    const EventRecordMask mask{16, 16};
    const std::u16string path16 = Wide(path);
    EventContext *context = EventContextCreate(OnCreate, uint32_t(options.size()), options.data(), path16.c_str(), &mask);
    if (!context)
        abort();
    EvtFakeIdle();
    for (uint32_t i = 0; i < 4; ++i) {
        EvtFakeAdvanceMs(10 + i);
        const std::string body = "net" + std::to_string(i);
        EventPost(context, 0, 20 + i, body.data(), uint32_t(body.size()));
        const uint32_t key[3] = {87 + i, i == 2 ? 0x4000u : 0u, 0};
        EvtQueuePost(&context->posted, i % 2 ? EVENT_KEY_UP : EVENT_KEY_DOWN, 12, key);
        const uint32_t size[2] = {640 + i, 480};
        EvtQueuePost(&context->posted, EVENT_WINDOW_SIZE, 8, size);
        EvtFakeIdle();
    }
    End();
    std::ifstream in(path, std::ios::binary);
    FuzzInput file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path.c_str());
    if (file.size() <= EVT_REC_HEADER_BYTES)
        abort();
    seeds->emplace_back(file.begin() + EVT_REC_HEADER_BYTES, file.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    // The record walk alone: every record lies inside the bytes.
    const uint8_t *cursor = data, *end = data + size;
    EvtRecRecord record;
    while (EvtRecParse(&cursor, end, &record) == EVT_REC_OK) {
        if (record.id >= EVT_REC_IDS || record.data < data || record.data + record.bytes > end)
            __builtin_trap();
    }
    static const std::string s_path = TempPath("evtrec_fuzz");
    {
        std::ofstream out(s_path, std::ios::binary | std::ios::trunc);
        const uint8_t head[EVT_REC_HEADER_BYTES] = {'r', 't', 'v', 'e', uint8_t(EVT_REC_BUILD), uint8_t(EVT_REC_BUILD >> 8),
                                                    0, 0};
        out.write(reinterpret_cast<const char *>(head), sizeof(head));
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    Begin();
    const std::u16string path16 = Wide(s_path);
    if (!EventContextCreatePlayback(OnCreate, path16.c_str()))
        __builtin_trap();
    Drain();
    End();
    return 0;
}
