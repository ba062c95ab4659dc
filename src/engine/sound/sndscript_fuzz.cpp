// Fuzz target over sound scripts: any bytes are read as a script's chunk
// file, as the loader reads one from the archive, and the code runs in a
// context of its own for a few steps of the fake clock while the sound
// manager plays what it starts (the seeds name a sound in the archive).
// A script ends in a log line or in time; it never ends the process.
#include <cstdlib>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "base/services/riff.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndthread.h"
#include "engine/sound/sndutility.h"
#include "engine/sound/testsupport/sndtestenv.h"
#include "fuzz/fuzzseed.h"

namespace {

class Fixture : public SndTest {
public:
    void Begin() {
        SetUp();
        m_child = PutSound(20, 1, 300);
        m_music = PutSound(21, 2, 200, 2000);
        LoadCategories({{u"music", {{u"SoundType", 3}}}, {u"default", {{u"3DMode", 1}, {u"MaxSounds", 8}}}});
        Start();
        // The recording devices are not for two threads: the decode passes
        // (fades, streams) run here.
        SndDecodeThreadStop();
    }
    void Step(uint32_t ms) {
        clock->Advance(ms);
        SndUpdate();
        SndDecodeRunPass();
        dev.calls.clear();
        dsound.calls.clear();
        Logged(u"");  // the log queue holds only what the last step wrote
    }
    // The manager's threads end before the program's statics go.
    static void End() { s_env->TearDown(); }
    void TestBody() override {}
    static Fixture *s_env;
    std::u16string m_child, m_music;
};

Fixture *Fixture::s_env = nullptr;

Fixture *Env() {
    if (!Fixture::s_env) {
        Fixture::s_env = new Fixture;  // kept for the whole run
        Fixture::s_env->Begin();
        atexit(Fixture::End);
    }
    return Fixture::s_env;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    Fixture *env = Env();
    std::vector<CSndScriptAsm> scripts(5);
    scripts[0].Push(2).Push(5).Op(4).Push(1000).Op(11).Op(10);
    {
        CSndScriptAsm &a = scripts[1];
        const int32_t s = a.String(env->m_child);
        a.Push(0).Op(19).Push(s).Op(13).Push(50).Op(11).Op(27).Op(10);
    }
    {
        CSndScriptAsm &a = scripts[2];
        const int32_t s = a.String(env->m_music);
        a.Label(0).Push(7).Op(45).Jump(8, 1).Push(20).Op(11).Jump(9, 0);
        a.Label(1).Push(7).Op(45).Push(9).Op(46);
        a.Push(SND_CATEGORY_MUSIC).Op(24).Push(s).Op(13).Op(30).Reg(1, 3).Op(10);
    }
    {
        CSndScriptAsm &a = scripts[3];
        const int32_t s = a.String(env->m_child);
        a.Push(2).Push(3).Push(1).Op(39).Reg(1, 4).Push(s).Op(13).Push(s).Op(13).Reg(0, 4).Op(10);
    }
    scripts[4].Label(0).Push(1).Op(3).Jump(9, 0);
    for (const CSndScriptAsm &a : scripts)
        seeds->push_back(a.File());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    Fixture *env = Env();
    // An exact-size copy: reads past the file show up in the sanitizer.
    std::vector<uint8_t> file(data, data + size);
    HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
    if (!riff)
        return 0;
    HSndScriptCode code = SndScriptBuildCode(u"fuzz", riff);
    HandleClose(HandleToRec(riff));
    if (!code)
        return 0;
    const SndVec3 pos = {1, 2, 0};
    HSndScriptContext context = SndScriptCreate(code, &pos, 1.0f, uint32_t(size & 1));
    SndScriptCodeClose(code);
    for (int step = 0; step < 12; ++step) {
        const uint32_t wait = SndScriptRun(context);
        if (!wait)
            break;
        if (step == 3)
            SndScriptSetLocal(context, 7, 42);
        env->Step(wait < 200 ? wait : 200);
    }
    SndScriptGetStack(context);
    SndScriptStop(context, size & 2 ? 0 : 100);
    SndScriptClose(context);
    env->Step(1);
    return 0;
}
