/*
 * Exercises sound scripts at two levels. Some tests hand bytecode straight to a context, run it
 * and read back the returned wait, the operand stack and the counter. The others put script files
 * in the archive, call Start and play them through SndPlay, so that loading, the clock and child
 * sounds take part too. There Settle follows a play before its state is checked, and Frame or
 * Frames then moves the scripts on.
 */
#include "engine/sound/sndscript.h"

#include <algorithm>

#include "engine/sound/mp3/testsupport/mp3testframe.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndthread.h"
#include "engine/sound/testsupport/sndtestenv.h"

namespace {
class SndScript : public SndTest {
protected:
    // Builds the code straight from chunk-file bytes and opens a context on it.
    HSndScriptContext Open(const SndBytes &file, uint32_t flags = 0) {
        HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
        EXPECT_NE(riff, nullptr);
        HSndScriptCode code = SndScriptBuildCode(u"test", riff);
        // The built code keeps its own vectors, so the chunk file can go before the script runs.
        // The bytes in file only have to last for this call, which lets OpenCode pass a temporary.
        HandleClose(HandleToRec(riff));
        EXPECT_NE(code, nullptr);
        SndVec3 pos = {0, 0, 0};
        HSndScriptContext ctx = SndScriptCreate(code, &pos, 0, flags);
        // The context holds the code from here on; the tests run it after this handle is closed.
        SndScriptCodeClose(code);
        contexts.push_back(ctx);
        return ctx;
    }
    // Wraps bare bytecode with an empty string table, so no string index is valid in these
    // scripts.
    HSndScriptContext OpenCode(const SndBytes &code, uint32_t flags = 0) {
        return Open(SndFixtureScriptFile(code, {}), flags);
    }
    // Contexts close first, while the sound system they belong to is still up.
    void TearDown() override {
        for (HSndScriptContext c : contexts)
            SndScriptClose(c);
        SndTest::TearDown();
    }
    std::vector<HSndScriptContext> contexts;
};

TEST_F(SndScript, Arithmetic) {
    // Opcode 2 pushes the four-byte little-endian number behind it, 4 adds and 10 ends, so 5 and 7
    // leave 12. The stack stays readable after the end, when the counter is -1.
    HSndScriptContext ctx = OpenCode({2, 5, 0, 0, 0, 2, 7, 0, 0, 0, 4, 10});
    EXPECT_EQ(SndScriptRun(ctx), 0u);
    EXPECT_EQ(SndScriptGetStack(ctx), std::vector<int32_t>{12});
    EXPECT_EQ(SndScriptGetCounter(ctx), -1);
}

TEST_F(SndScript, WaitsAndStackFaults) {
    // The counter is where the next run resumes: a push takes five bytes and opcode 11 one, so the
    // first case stops at 6. Each fault sets it to -1, but a wait out of range still returns 1
    // where the other faults return 0. Opcode 48 is the first past the valid 0 to 47, and register
    // 40 lies beyond 0 to 31.
    struct Case {
        SndBytes code;
        uint32_t result;
        int32_t counter;
        const char16_t *log;
    } cases[] = {
        {CSndScriptAsm().Push(1000).Op(11).Op(10).Code(), 1000, 6, nullptr},
        {CSndScriptAsm().Push(0).Op(11).Code(), 1, -1, u"value out of range"},
        {CSndScriptAsm().Push(400000).Op(11).Code(), 1, -1, u"value out of range"},
        {CSndScriptAsm().Op(3).Code(), 0, -1, u"stack empty"},
        {CSndScriptAsm().Label(0).Jump(9, 0).Code(), 0, -1, u"too many instructions"},
        {CSndScriptAsm().Op(48).Code(), 0, -1, u"bad opcode"},
        {CSndScriptAsm().Raw({9, 0x40, 0}).Code(), 0, -1, u"jump outside the script"},
        {CSndScriptAsm().Raw({2, 1}).Code(), 0, -1, u"instruction past the end"},
        {CSndScriptAsm().Reg(0, 40).Code(), 0, -1, u"bad register"},
        {CSndScriptAsm().Push(5).Op(13).Code(), 0, -1, u"no such sound name"},
    };
    // Drains the log so that an earlier message cannot satisfy a case.
    Logged(u"");
    for (const Case &c : cases) {
        HSndScriptContext ctx = OpenCode(c.code);
        EXPECT_EQ(SndScriptRun(ctx), c.result);
        EXPECT_EQ(SndScriptGetCounter(ctx), c.counter);
        if (c.log) {
            EXPECT_TRUE(Logged(c.log)) << std::string(c.log, c.log + 5);
        }
    }
}

TEST_F(SndScript, RandomExceptNeverGivesTheExcludedValue) {
    SndScriptSeed(99);
    // The first operand, 2, is the excluded value; 3 and 1 bound the range, both included, which
    // leaves 1 or 3.
    SndBytes code = CSndScriptAsm().Push(2).Push(3).Push(1).Op(39).Op(10).Code();
    for (int i = 0; i < 200; ++i) {
        HSndScriptContext ctx = OpenCode(code);
        SndScriptRun(ctx);
        int32_t r = SndScriptGetStack(ctx).at(0);
        EXPECT_TRUE(r == 1 || r == 3) << r;
    }
}

TEST_F(SndScript, DamagedFilesDoNotLoad) {
    Start();
    SndBytes file = CSndScriptAsm().Push(1).Op(10).File();
    SndBytes truncated(file.begin(), file.end() - 4);
    std::u16string path = Put(5, truncated);
    HSound h = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    Settle();
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_TRUE(Logged(u"Sound script"));
    // A play that failed to load still leaves a handle to close.
    SndClose(h);
    // No code chunk at all.
    HRiff riff = RiffCreate(SND_SCRIPT_RIFF_TYPE);
    TArray<uint8_t> out;
    RiffSerialize(riff, &out);
    HandleClose(HandleToRec(riff));
    path = Put(6, SndBytes(out.Ptr(), out.Ptr() + out.Count()));
    h = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    Settle();
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_TRUE(Logged(u"has no code"));
    SndClose(h);
}

// A string table too short for one character reads as empty; the code runs.
TEST_F(SndScript, OneByteStringTableLoads) {
    HRiff riff = RiffCreate(SND_SCRIPT_RIFF_TYPE);
    RiffChunkBeginWrite(riff, SND_SCRIPT_CHUNK_STRINGS)->Add(0x41);
    RiffChunkEndWrite(riff, SND_SCRIPT_CHUNK_STRINGS);
    TArray<uint8_t> *chunk = RiffChunkBeginWrite(riff, SND_SCRIPT_CHUNK_CODE);
    for (uint8_t b : CSndScriptAsm().Push(3).Op(10).Code())
        chunk->Add(b);
    RiffChunkEndWrite(riff, SND_SCRIPT_CHUNK_CODE);
    TArray<uint8_t> out;
    RiffSerialize(riff, &out);
    HandleClose(HandleToRec(riff));
    HSndScriptContext ctx = Open(SndBytes(out.Ptr(), out.Ptr() + out.Count()));
    EXPECT_EQ(SndScriptRun(ctx), 0u);
    EXPECT_EQ(SndScriptGetStack(ctx), std::vector<int32_t>{3});
}

TEST_F(SndScript, ChildSoundsKeepTheScriptAlive) {
    std::u16string child = PutSound(20, 1, 300);
    Start();
    CSndScriptAsm a;
    int32_t s = a.String(child);
    a.Push(0).Op(19).Push(s).Op(13).Op(10);  // loop the child, end
    HSound h = SndPlay(Put(5, a.File()).c_str(), SND_TYPE_EFFECT);
    Settle();
    ASSERT_TRUE(SndIsPlaying(h));
    Frame();
    EXPECT_EQ(SndGetStat(2), 1u);
    EXPECT_EQ(dev.Count("Play"), 1u);
    Frames(10, 100);
    EXPECT_TRUE(SndIsPlaying(h));  // runs every 100 ms while the child loops
    SndStop(h, 0);
    // No frame runs after the stop, so a fade of 0 has to end the script and its looping child at
    // once.
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(SndGetStat(0), 0u);
    SndClose(h);
}

TEST_F(SndScript, OneShotChildEndsTheScriptWhenDone) {
    std::u16string child = PutSound(20, 1, 300);
    Start();
    CSndScriptAsm a;
    a.Push(a.String(child)).Op(13).Push(50).Op(11).Op(27).Op(10);
    std::u16string path = Put(5, a.File());
    HSound h1 = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    Settle();
    HSound h2 = SndPlay(path.c_str(), SND_TYPE_EFFECT);  // two contexts, one code
    Frame();
    EXPECT_EQ(SndGetStat(2), 2u);
    // One entry for the script and one for the child, although both plays use them.
    EXPECT_EQ(SndCacheEntryCount(), 2u);
    Frames(15, 100);
    EXPECT_FALSE(SndIsPlaying(h1));
    EXPECT_FALSE(SndIsPlaying(h2));
    SndClose(h1);
    SndClose(h2);
}

TEST_F(SndScript, VariablesAndMusicChildren) {
    std::u16string child = PutSound(20, 1, 300);
    SndBytes mp3;
    for (uint32_t i = 0; i < 4; ++i) {
        std::vector<uint8_t> f = Mp3TestWriteFrame(Mp3TestNoisyFrame(1, 0, 1, i + 1));
        mp3.insert(mp3.end(), f.begin(), f.end());
    }
    std::u16string music = Put(21, mp3);
    CSndScriptAsm a;
    int32_t s = a.String(music);
    // wait until local 7 is set, then copy it to global 9
    a.Label(0).Push(7).Op(45).Jump(8, 1).Push(20).Op(11).Jump(9, 0);
    a.Label(1).Push(7).Op(45).Push(9).Op(46);
    a.Push(SND_CATEGORY_MUSIC).Op(24).Push(s).Op(13).Op(30).Reg(1, 3).Op(10);
    LoadCategories({{u"music", {{u"SoundType", 3}}}});
    Start();
    SndDecodeThreadStop();  // the music stream's decode passes run here
    HSound h = SndPlay(Put(5, a.File()).c_str(), SND_TYPE_EFFECT);
    Settle();
    HSound plain = SndPlay(child.c_str(), SND_TYPE_EFFECT);
    Settle();
    SndSetScriptVariable(plain, 7, 1);  // not a script: nothing
    Frames(3, 20);
    // Still 0, because locals belong to one context and the value set on the other sound never
    // reaches this script.
    EXPECT_EQ(SndGetVariable(9), 0);
    SndSetScriptVariable(h, 7, 42);
    Frames(2, 20);
    EXPECT_EQ(SndGetVariable(9), 42);
    // The music child streams as music.
    EXPECT_TRUE(ExeTestWaitUntil([this] {
        SndDecodeRunPass();
        Frame();
        const CSndRecordDevice::Call *play = dev.Last("Play");
        return play && (play->flags & SND_FLAG_TYPE_MASK) == SND_TYPE_MUSIC && (play->flags & SND_FLAG_STREAMING);
    }));
    SndClose(h);
    SndClose(plain);
}

TEST_F(SndScript, CategoryPlacesOnlyTheFirstChild) {
    std::u16string child = PutSound(20, 1, 5000);
    LoadCategories({{u"default", {{u"3DMode", 1}, {u"MaxSounds", 8}}}});
    Start();
    CSndScriptAsm a;
    int32_t s = a.String(child);
    a.Push(s).Op(13).Push(s).Op(13).Op(10);
    SndVec3 pos = {5, 0, 0};
    HSound h = SndPlay3d(Put(5, a.File()).c_str(), SND_TYPE_EFFECT, &pos, 1.0f);
    Settle();
    Frame();
    ASSERT_EQ(dev.Count("Play"), 2u);
    std::vector<uint32_t> flags;
    // Bits 10 to 12 tell the plays apart: the placed child has 0x1400, the other none.
    for (const auto &c : dev.calls)
        if (c.op == "Play")
            flags.push_back(c.flags & 0x1C00);
    // The two plays load their own entries, in whichever order the files come.
    std::sort(flags.begin(), flags.end());
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, 0x1400}));
    SndClose(h);
}
}  // namespace
