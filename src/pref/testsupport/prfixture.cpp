#include "pref/testsupport/prfixture.h"

#include "base/os/osmem.h"
#include "base/services/profileio.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "main/neighbours/nbrecord.h"
#include "param/param.h"
#include "pref/print.h"

std::map<uint32_t, std::vector<uint8_t>> PrefFixture::s_files;

namespace {
std::function<void()> s_action;

const ProfIoArchiveStore s_store = {
    [](uint32_t id, TArray<uint8_t> *out) {
        auto it = PrefFixture_Files().find(id);
        if (it == PrefFixture_Files().end())
            return false;
        out->AddRange(it->second.data(), uint32_t(it->second.size()));
        return true;
    },
    [](uint32_t id, const void *data, uint32_t bytes) {
        auto *p = static_cast<const uint8_t *>(data);
        PrefFixture_Files()[id] = std::vector<uint8_t>(p, p + bytes);
        return true;
    },
};

void OnTick(const EventInfo *, const void *) {
    if (s_action) {
        std::function<void()> action = std::move(s_action);
        s_action = nullptr;
        action();
    }
}

void OnCreate(const EventInfo *, const void *) {
    EventRegister(EVENT_TICK, OnTick, 0);
}
}  // namespace

std::map<uint32_t, std::vector<uint8_t>> &PrefFixture_Files() {
    return PrefFixture::s_files;
}

void PrefFixture::SetUp() {
    s_files.clear();
    NbReset();
    ParamReset();
    ProfIoSetArchiveStore(&s_store);
    EvtFakeInstall();
    EventSchedulerReset();
    EventContextCreate(OnCreate, 0, nullptr, nullptr);
    RunFor(40);
}

void PrefFixture::TearDown() {
    InContext([] { PrefDestroy(); });
    EventQuit();
    for (int i = 0; i < 10 && g_evtFake.idle; ++i) {
        EvtFakeAdvanceMs(20);
        EvtFakeIdle();
    }
    PropContextSet(nullptr);
    EventSchedulerReset();
    EvtFakeRemove();
    ProfIoSetArchiveStore(nullptr);
}

void PrefFixture::InContext(const std::function<void()> &fn) {
    s_action = fn;
    for (int guard = 0; s_action && guard < 1000; ++guard) {
        EvtFakeAdvanceMs(20);
        EvtFakeIdle();
    }
    ASSERT_FALSE(s_action) << "the context did not run";
}

void PrefFixture::RunFor(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 20) {
        EvtFakeAdvanceMs(20);
        EvtFakeIdle();
    }
}

std::vector<std::string> PrefFixture::Records(const std::string &prefix) {
    std::vector<std::string> out;
    for (std::string line : NbRecords()) {
        // Runs of one line come as "line xN": give them back one by one.
        size_t count = 1;
        size_t mark = line.rfind(" x");
        if (mark != std::string::npos && mark + 2 < line.size() &&
            line.find_first_not_of("0123456789", mark + 2) == std::string::npos) {
            count = std::stoul(line.substr(mark + 2));
            line.resize(mark);
        }
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.insert(out.end(), count, line);
    }
    return out;
}
