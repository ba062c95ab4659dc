/*
 * Drives the sound manager step by step in tests, on a clock that moves only when told. SetUp
 * registers both recording devices, Start picks one by its setting, and each Frame advances time
 * between two waits for loading, so that results don't hang on how fast files load.
 */
#include "engine/sound/testsupport/sndtestenv.h"

#include "engine/sound/sndint.h"

void SndTest::SetUp() {
    archive.Open("kssnd");
    clock = std::make_unique<CExeFakeClock>(0xFFFFF000u);
    SndResetAll();
    SndSetDecoder(SndFixtureDecode);
    SndRegisterDevice(SND_DEVICE_LIBRARY, &dev);
    SndRegisterDevice(SND_DEVICE_DSOUND, &dsound);
    log = LogQueueCreate(0);
}

void SndTest::TearDown() {
    SndResetAll();
    LogQueueDestroy(log);
    clock.reset();
    archive.Close();
}

std::u16string SndTest::Put(uint32_t id, const SndBytes &bytes) {
    HFile f = FileOpenById(id, FILE_OPEN_WRITE, nullptr);
    EXPECT_NE(f, nullptr);
    FileWrite(f, bytes.data(), uint32_t(bytes.size()));
    FileClose(f);
    char16_t path[3];
    BuildArchiveFilePath(id, path);
    return std::u16string(path);
}

std::u16string SndTest::PutSound(uint32_t id, uint16_t channels, uint32_t ms, uint32_t rate) {
    // 500 ms at 22050 Hz gives 11025 frames; multiplying first keeps the fraction until the
    // division.
    return Put(id, SndFixtureSound(channels, rate, ms * rate / 1000));
}

void SndTest::LoadCategories(const std::vector<SndFixtureCategory> &categories) {
    SndLoadCategories(Put(175192, SndFixtureCategoryFile(categories)).c_str());
}

void SndTest::Start(uint32_t setting) {
    SndSetDeviceType(setting);
    SndInit(1234);
    SndUpdate();
}

void SndTest::Settle() {
    // The polled condition itself runs SndCacheUpdate, so waiting is what moves loading forward.
    EXPECT_TRUE(ExeTestWaitUntil([] {
        SndCacheUpdate();
        return SndCachePendingCount() == 0;
    }));
}

void SndTest::Frame(uint32_t ms) {
    Settle();
    clock->Advance(ms);
    SndVec3 pos = SndGetListenerPosition(), fwd = {0, 1, 0};
    SndSetListener(&pos, &fwd);
    SndUpdate();
    Settle();
}

void SndTest::Frames(uint32_t count, uint32_t ms) {
    for (uint32_t i = 0; i < count; ++i)
        Frame(ms);
}

bool SndTest::Logged(const std::u16string &text) {
    bool found = false;
    int severity = 0;
    // Reads to the end even after a match, so one call uses up all queued lines.
    while (const char16_t *line = LogQueueRead(log, &severity))
        found |= std::u16string(line).find(text) != std::u16string::npos;
    return found;
}
