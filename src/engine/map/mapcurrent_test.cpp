/*
 * Drives the calls that make a map current through real archive streams and plain files, and
 * judges them by the current map, the stream contents and the log lines. A fixture catches log
 * output in a queue, keeps a temporary archive and, after each test, drops the map and checks that
 * no map object is still alive. Most tests write streams first, call MapLoad or MapBloatFile, then
 * read the queue, which empties it for the next step. Playback is simulated by an event context
 * placed in the property slot, and the callers' progress goes to one static vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/event/evtint.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/sound/soundapi.h"
#include "engine/map/terrain/testsupport/trntilewrite.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/zones/znint.h"
#include "engine/map/testsupport/mapcurtest.h"
#include "engine/model/testsupport/mdlarchivetest.h"

namespace {

// An id reaches log lines through "%#08x", where the width of eight includes the "0x": 0x12345
// prints as 0x012345, the text the tests below expect.
constexpr uint32_t FILE_ID = 0x12345;

// One captured log line; the severity is kept beside the text because playback silences lines of
// severity 2 and leaves those of severity 1.
struct Line {
    int severity;
    std::string text;
};

// Recognises the default map by its rectangle alone: 6144 units on each side, centred on the
// origin. A null map gives false, so a failed load shows up as a failed expectation and not as a
// crash.
bool IsDefaultMap(const CMapData *map) {
    return map && map->params.x0 == -3072.0f && map->params.y0 == -3072.0f && map->params.x1 == 3072.0f &&
           map->params.y1 == 3072.0f;
}

// The progress callback is a plain function with no object to write to, hence a static; SetUp
// clears it so that values of an earlier test do not count.
std::vector<float> s_progress;
// The tests that pass this callback also pass 77 as the user value, so the check proves that the
// caller's value comes through the tracker unchanged.
void OnProgress(uint32_t zero, uint32_t user, float progress) {
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(user, 77u);
    s_progress.push_back(progress);
}

// Shared set-up for the map tests: a log queue that lives as long as the test, an archive that a
// test opens only if it needs one, and an event context for playback.
class MapCurrentTest : public testing::Test {
protected:
    void SetUp() override {
            m_log = LogQueueCreate(0);
        s_progress.clear();
    }
    // The map goes first, while the archive is still open and the log queue still exists. The
    // live-object count is read after that, so anything above zero is an object that unloading
    // left behind.
    void TearDown() override {
        MapUnload();
        // The slot may point at m_context, which dies with the fixture; clearing it keeps the next
        // test from asking a dead object whether playback is on.
        PropSetValue(PROP_SLOT_EVENT, nullptr);
        EXPECT_EQ(MapCurTestLiveObjects(), 0u);
            LogQueueDestroy(m_log);
        m_archive.Close();
    }
    // Reads until the queue has nothing more, so a call returns just the lines written since the
    // previous call. Tests rely on this to look at one load at a time.
    std::vector<Line> Lines() {
        std::vector<Line> out;
        int severity = 0;
        // Each char16_t is narrowed to a char, which keeps the text intact only for ASCII; the
        // messages and paths compared here are of that kind.
        while (const char16_t *l = LogQueueRead(m_log, &severity))
            out.push_back({severity, std::string(l, l + std::char_traits<char16_t>::length(l))});
        return out;
    }
    // Flattens a line to severity, space, text, for example "2 Creating default map", so that
    // whole logs compare as string vectors and print readably when they differ.
    static std::vector<std::string> Texts(const std::vector<Line> &lines) {
        std::vector<std::string> out;
        for (const Line &l : lines)
            out.push_back(std::to_string(l.severity) + " " + l.text);
        return out;
    }
    // The current map's own lines, without the loader's chunk errors.
    static std::vector<std::string> Ours(const std::vector<std::string> &lines) {
        // Keeps lines by exact start, and for the "Map '" lines also by ending, since the chunk
        // loader may log texts of its own whose wording is no concern of these tests.
        std::vector<std::string> out;
        for (const std::string &l : lines) {
            const bool ours = l.rfind("1 Map file '", 0) == 0 || l == "2 Creating default map" ||
                              (l.rfind("2 Map '", 0) == 0 && (l.find("' failed to load") != std::string::npos ||
                                                             l.find("' could not be") != std::string::npos));
            if (ours)
                out.push_back(l);
        }
        return out;
    }
    // Playback of an event record: the context the map code asks.
    void BeginPlayback() {
        // The map code asks the event context in the property slot, not a parameter, so setting
        // the flag and the slot is enough. Nothing turns playback off again before TearDown; loops
        // that test both modes therefore run without playback first.
        m_context.flags = EVENT_CONTEXT_PLAYBACK;
        PropSetValue(PROP_SLOT_EVENT, &m_context);
    }

    // Closed by TearDown whether or not the test opened it.
    CRtlTestArchive m_archive;
    HLogQueue m_log = nullptr;
    EventContext m_context;
};

// The literal name "(null)" is caught by MapFileLoad before it looks for an archive id, so the
// default map here is a normal result: no failure line and no "Creating default map" line, which
// MapLoad writes only when the load returned null.
TEST_F(MapCurrentTest, NullNameGivesTheDefaultMapWithoutTheArchiveOrALine) {
    // No archive is open: the name never reaches it.
    EXPECT_EQ(MapGetCurrent(), nullptr);
    EXPECT_FALSE(MapIsLoaded());
    EXPECT_EQ(MapLoad(u"(null)", OnProgress, 77), 1u);
    const CMapData *map = MapGetCurrent();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(IsDefaultMap(map));
    EXPECT_EQ(map->type, uint32_t(MAP_TYPE_CLIENT));
    EXPECT_TRUE(MapIsLoaded());
    EXPECT_EQ(Texts(Lines()), std::vector<std::string>{});
}

// Only stream 1 is written. With no stream 0 a re-bloat could not succeed, so a map made from the
// file must have come from the bloated stream at the first attempt.
TEST_F(MapCurrentTest, ABloatedStreamLoadsAsItIs) {
    m_archive.Open("mapcur");
    MdlTestWriteStream(FILE_ID, 1, MapCurTestBloated(MdlTestArchivePath(FILE_ID).c_str()));
    EXPECT_EQ(MapLoad(MdlTestArchivePath(FILE_ID).c_str(), OnProgress, 77), 1u);
    EXPECT_TRUE(MapCurTestIsFileMap(MapGetCurrent()));
    EXPECT_EQ(Texts(Lines()), std::vector<std::string>{});
    EXPECT_FALSE(FileExists(nullptr, FILE_ID, 0));  // nothing was re-bloated
    // Progress reaches the caller, ending at the whole.
    ASSERT_FALSE(s_progress.empty());
    // The tracker must never run backwards on a successful load; equal neighbours are allowed by
    // is_sorted.
    EXPECT_TRUE(std::is_sorted(s_progress.begin(), s_progress.end()));
    EXPECT_FLOAT_EQ(s_progress.back(), 1.0f);
}

// Follows the retry in MapFileLoad: attempt 1 refuses the stale stream 1, stream 0 is bloated over
// it, and attempt 2 loads the result. The second half covers a file where neither stream can be
// used.
TEST_F(MapCurrentTest, AStaleBloatedStreamIsRebloatedOncePerLoad) {
    m_archive.Open("mapcur");
    // Kept for later: bloating these same bytes directly gives the contents that stream 1 must
    // have after the load.
    const std::vector<uint8_t> stripped = MapCurTestStripped(MdlTestArchivePath(FILE_ID).c_str());
    MdlTestWriteStream(FILE_ID, 0, stripped);
    MdlTestWriteStream(FILE_ID, 1, MapCurTestStale(MdlTestArchivePath(FILE_ID).c_str()));
    EXPECT_EQ(MapLoad(MdlTestArchivePath(FILE_ID).c_str(), OnProgress, 77), 1u);
    EXPECT_TRUE(MapCurTestIsFileMap(MapGetCurrent()));
    // One severity 1 notice and nothing of severity 2, because the load as a whole succeeded.
    EXPECT_EQ(Ours(Texts(Lines())),
              std::vector<std::string>{"1 Map file '0x012345' failed to load.  Attempting to re-bloat."});
    const std::vector<uint8_t> rewritten = MdlTestReadStream(FILE_ID, 1);
    // Comparing the whole stream shows that the re-bloat was written back to the archive, not
    // merely used for this one load.
    EXPECT_EQ(rewritten, MapCurTestBloatOf(FILE_ID, stripped));
    // The rewritten stream loads directly the next time.
    EXPECT_EQ(MapLoad(MdlTestArchivePath(FILE_ID).c_str(), nullptr, 0), 1u);
    EXPECT_TRUE(MapCurTestIsFileMap(MapGetCurrent()));
    EXPECT_EQ(Texts(Lines()), std::vector<std::string>{});

    // A stream that does not load and whose re-bloat fails too: one notice
    // per load, then the default map.
    MdlTestWriteStream(FILE_ID, 0, MapCurTestBroken(MdlTestArchivePath(FILE_ID).c_str(), MAP_STAGE_STRIP));
    // Both streams are now broken, so the re-bloat returns false and the loop ends without a
    // second attempt at stream 1.
    MdlTestWriteStream(FILE_ID, 1, MapCurTestBroken(MdlTestArchivePath(FILE_ID).c_str(), MAP_STAGE_BLOAT));
    // Two rounds, since no memory of the failure is kept: the second load tries the re-bloat again
    // and writes its own notice.
    for (int load = 0; load < 2; ++load) {
        EXPECT_EQ(MapLoad(MdlTestArchivePath(FILE_ID).c_str(), nullptr, 0), 1u);
        EXPECT_TRUE(IsDefaultMap(MapGetCurrent()));
        const std::vector<std::string> lines = Ours(Texts(Lines()));
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "1 Map file '0x012345' failed to load.  Attempting to re-bloat."),
                  1)
            << testing::PrintToString(lines);
        EXPECT_EQ(lines.back(), "2 Creating default map") << testing::PrintToString(lines);
        // The last two lines are checked by position because their order matters: MapFileLoad
        // reports the failure before MapLoad turns to the default map.
        EXPECT_EQ(lines[lines.size() - 2], "2 Map '0x012345' failed to load") << testing::PrintToString(lines);
    }
}

// Every failure ends in the default map; during playback the failure lines
// are not written and the outcome is the same.
TEST_F(MapCurrentTest, FailedLoadsFallBackToTheDefaultMap) {
    // The archive is needed for the cases named by id, and its directory also gives the plain
    // files a place to live.
    m_archive.Open("mapcur");
    const std::string missingPath = m_archive.Dir() + "/no such map";
    const std::u16string missing(missingPath.begin(), missingPath.end());
    const std::string garbagePath = m_archive.Dir() + "/garbage.map";
    if (FILE *f = fopen(garbagePath.c_str(), "wb")) {
        fputs("not a map at all", f);
        fclose(f);
    }
    const std::u16string garbage(garbagePath.begin(), garbagePath.end());
    MdlTestWriteStream(0x300, 0, {'j', 'u', 'n', 'k', '!'});  // stream 0 that does not bloat
    // A stale stream 1 without a stream 0 ends at the open in MapRebloatFromStripped, while 0x300
    // gets as far as the bloater and is refused there. Both give the same lines.
    MdlTestWriteStream(0x301, 1, MapCurTestStale(MdlTestArchivePath(0x301).c_str()));  // no stream 0 at all

    // Each case pairs a name with its log outside playback; the playback expectation is derived
    // from the same list, so the two cannot drift apart.
    const struct {
        std::u16string name;
        std::vector<std::string> lines;  // without playback
    } cases[] = {
        {missing, {"2 Map '" + missingPath + "' failed to load", "2 Creating default map"}},
        // An ordinary path is never re-bloated.
        {garbage, {"2 Map '" + garbagePath + "' failed to load", "2 Creating default map"}},
        {MdlTestArchivePath(0x300),
         {"1 Map file '0x000300' failed to load.  Attempting to re-bloat.", "2 Map '0x000300' failed to load",
          "2 Creating default map"}},
        {MdlTestArchivePath(0x301),
         {"1 Map file '0x000301' failed to load.  Attempting to re-bloat.", "2 Map '0x000301' failed to load",
          "2 Creating default map"}},
    };
    // The order is fixed: BeginPlayback has no counterpart, so the run without playback has to
    // come first.
    for (bool playback : {false, true}) {
        if (playback)
            BeginPlayback();
        for (const auto &c : cases) {
            // The first expected line holds the path or id, which tells in a failure message which
            // case and which mode broke.
            SCOPED_TRACE(testing::Message() << c.lines[0] << (playback ? " (playback)" : ""));
            EXPECT_EQ(MapLoad(c.name.c_str(), nullptr, 0), 1u);
            EXPECT_TRUE(IsDefaultMap(MapGetCurrent()));
            std::vector<std::string> want;
            // During playback only lines starting with '1' stay. For 0x300 the three lines shrink
            // to the re-bloat notice; for the missing file none remain.
            for (const std::string &l : c.lines)
                if (!playback || l[0] == '1')
                    want.push_back(l);
            const std::vector<std::string> all = Texts(Lines());
            EXPECT_EQ(Ours(all), want) << testing::PrintToString(all);
        }
    }
    // MapFileRebloat bloats into memory and opens stream 1 for writing only after that worked, so
    // a refused stream 0 must not leave an empty stream 1 behind.
    EXPECT_FALSE(FileExists(nullptr, 0x300, 1));
}

// A path that carries no archive id goes through FileOpen, and its bytes must already be bloated
// because no stream 0 exists to make them from.
TEST_F(MapCurrentTest, AnOrdinaryPathLoadsUnchanged) {
    m_archive.Open("mapcur");
    const std::string path = m_archive.Dir() + "/plain.map";
    const std::u16string name(path.begin(), path.end());
    // The test bytes are built for the same name that is loaded later, as the helper takes the
    // file name as input.
    const std::vector<uint8_t> bytes = MapCurTestBloated(name.c_str());
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    EXPECT_EQ(MapLoad(name.c_str(), OnProgress, 77), 1u);
    EXPECT_TRUE(MapCurTestIsFileMap(MapGetCurrent()));
    EXPECT_EQ(Texts(Lines()), std::vector<std::string>{});
}

// Covers the entry that bloats bytes handed in by a caller: the result must appear both in the
// caller's array and in stream 1.
TEST_F(MapCurrentTest, BloatFileWritesStreamOneAndHandsItBack) {
    m_archive.Open("mapcur");
    const std::vector<uint8_t> stripped = MapCurTestStripped(MdlTestArchivePath(FILE_ID).c_str());
    TArray<uint8_t> out;
    out.Add(9);  // emptied first
    EXPECT_EQ(MapBloatFile(FILE_ID, uint32_t(stripped.size()), stripped.data(), &out, OnProgress, 77), 1u);
    const std::vector<uint8_t> want = MapCurTestBloatOf(FILE_ID, stripped);
    // An exact match also proves that the 9 added above is gone, since MapFileRebloat clears the
    // array before bloating.
    EXPECT_EQ(std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()), want);
    EXPECT_EQ(MdlTestReadStream(FILE_ID, 1), want);
    EXPECT_EQ(MapGetCurrent(), nullptr);  // bloating makes no map current

    // Without an array of the caller's; a file that does not bloat fails
    // and leaves stream 1 alone.
    EXPECT_EQ(MapBloatFile(FILE_ID + 1, uint32_t(stripped.size()), stripped.data(), nullptr, nullptr, 0), 1u);
    // With a null array MapBloatFile uses a scratch array of its own, and the stream is written
    // all the same.
    EXPECT_EQ(MdlTestReadStream(FILE_ID + 1, 1), MapCurTestBloatOf(FILE_ID + 1, stripped));
    const uint8_t junk[] = {'j', 'u', 'n', 'k', '!'};
    // The junk is refused before stream 1 is opened for writing, which is why the good contents
    // from the first call survive.
    EXPECT_EQ(MapBloatFile(FILE_ID, sizeof(junk), junk, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(MdlTestReadStream(FILE_ID, 1), want);
    EXPECT_EQ(MapGetCurrent(), nullptr);
}

TEST_F(MapCurrentTest, AStreamThatCannotBeWrittenFailsTheBloat) {
    // No archive: stream 1 cannot be opened for writing.
    const std::vector<uint8_t> stripped = MapCurTestStripped(MdlTestArchivePath(FILE_ID).c_str());
    // The result must be 0 in both modes; only the log line depends on playback.
    for (bool playback : {false, true}) {
        if (playback)
            BeginPlayback();
        TArray<uint8_t> out;
        EXPECT_EQ(MapBloatFile(FILE_ID, uint32_t(stripped.size()), stripped.data(), &out, nullptr, 0), 0u);
        const std::vector<std::string> lines = Texts(Lines());
        if (playback) {
            EXPECT_EQ(lines, std::vector<std::string>{});
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{"2 Map '0x012345' could not be opened for writing"});
        }
    }
}

// The current map is held in a slot of the active property context, so switching the context
// switches the map. Live-object counts show that a load destroys the map it replaces and that
// unloading touches only its own context.
TEST_F(MapCurrentTest, EachContextHasItsOwnMapAndALoadReplacesTheOld) {
    m_archive.Open("mapcur");
    MdlTestWriteStream(FILE_ID, 1, MapCurTestBloated(MdlTestArchivePath(FILE_ID).c_str()));
    ASSERT_EQ(MapLoad(u"(null)", nullptr, 0), 1u);
    // Taken as the cost of one map. A default map and the file map are expected to hold the same
    // number of objects, so the count stays equal after the replacement and doubles with a second
    // context.
    const uint32_t oneMap = MapCurTestLiveObjects();
    ASSERT_GT(oneMap, 0u);
    ASSERT_EQ(MapLoad(MdlTestArchivePath(FILE_ID).c_str(), nullptr, 0), 1u);
    EXPECT_EQ(MapCurTestLiveObjects(), oneMap);  // the default map is gone
    CMapData *first = MapGetCurrent();

    PropContext *other = PropContextCreate(PROP_CONTEXT_INTERACTIVE);  // maps live where the world is drawn
    PropContext *previous = PropContextGet();
    // From here MapGetCurrent and MapLoad work on the new context, whose slot starts empty; the
    // first map stays alive behind the previous one.
    PropContextSet(other);
    EXPECT_EQ(MapGetCurrent(), nullptr);
    ASSERT_EQ(MapLoad(u"(null)", nullptr, 0), 1u);
    CMapData *second = MapGetCurrent();
    EXPECT_NE(second, first);
    EXPECT_TRUE(IsDefaultMap(second));
    EXPECT_EQ(MapCurTestLiveObjects(), 2 * oneMap);
    // The second map must be dropped while its context is active, because MapUnload finds the map
    // through that context.
    MapUnload();
    EXPECT_EQ(MapGetCurrent(), nullptr);
    PropContextSet(previous);
    PropContextDestroy(other);

    // The same pointer comes back, so neither the load nor the unload in the other context
    // disturbed this one.
    EXPECT_EQ(MapGetCurrent(), first);
    EXPECT_TRUE(MapCurTestIsFileMap(first));
    MapUnload();
    EXPECT_EQ(MapGetCurrent(), nullptr);
    EXPECT_EQ(MapCurTestLiveObjects(), 0u);
    MapUnload();  // nothing to drop
}

// Checks the switch through the state of the elements themselves, first without a map, then on,
// off, and on again before a new load.
TEST_F(MapCurrentTest, CutSceneModeSwitchesTheElements) {
    MapCinematicEnd();  // no map: nothing
    ASSERT_EQ(MapLoad(u"(null)", nullptr, 0), 1u);
    // The reference points into the current map's terrain, so it may be used only until that map
    // is replaced by the load at the end.
    const TrnUpdate &update = MapGetCurrent()->terrain->update;
    TerrainSetPaused(MapGetCurrent()->terrain, false);
    MapCinematicBegin();
    EXPECT_EQ(MapGetCurrent()->cinematic, 1u);
    EXPECT_EQ(update.budget, 5u);  // thousands of work units a pass
    EXPECT_EQ(MapGetCurrent()->props->fadingOff, 1u);
    EXPECT_EQ(MapGetCurrent()->zones->map.occlusionSuspended, 1u);
    EXPECT_EQ(MapGetCurrent()->sound->channelB.enabled, 0u);
    // Only channel B is switched by the cut scene; channel A has to stay on throughout.
    EXPECT_EQ(MapGetCurrent()->sound->channelA.enabled, 1u);
    MapCinematicEnd();
    EXPECT_EQ(MapGetCurrent()->cinematic, 0u);
    EXPECT_EQ(update.budget, 3u);
    EXPECT_EQ(update.flags & TRN_UPDATE_PAUSED, 0u);
    EXPECT_EQ(MapGetCurrent()->props->fadingOff, 0u);
    EXPECT_EQ(MapGetCurrent()->zones->map.occlusionSuspended, 0u);
    EXPECT_EQ(MapGetCurrent()->sound->channelB.enabled, 1u);
    // A new map starts outside cut-scene mode.
    MapCinematicBegin();
    ASSERT_EQ(MapLoad(u"(null)", nullptr, 0), 1u);
    // The flag lives in the map record, so the replacement starts at 0 although End was never
    // called for the old map.
    EXPECT_EQ(MapGetCurrent()->cinematic, 0u);
}

// MapBloatTerrainTexture only forwards, so the expected bytes come from calling the terrain's own
// function on the same tile.
TEST_F(MapCurrentTest, TerrainTexturesGoToTheTerrainsBloater) {
    const std::vector<uint8_t> plain = TrnTestTilePlain(TrnTestTileSolid(0xFF00FF00));
    TArray<uint8_t> out, expected;
    EXPECT_EQ(MapBloatTerrainTexture(uint32_t(plain.size()), plain.data(), &out), 1u);
    ASSERT_EQ(TrnTexBloatFile(uint32_t(plain.size()), plain.data(), &expected), 1u);
    ASSERT_EQ(out.Count(), expected.Count());
    EXPECT_EQ(memcmp(out.Ptr(), expected.Ptr(), out.Count()), 0);
    const std::string other = "ATEX texture bytes";
    // Emptied first, so that a count of 0 after the refused call means nothing was appended.
    out.SetCount(0);
    EXPECT_EQ(MapBloatTerrainTexture(uint32_t(other.size()), other.data(), &out), 0u);
    EXPECT_EQ(out.Count(), 0u);
}

using MapCurrentDeathTest = MapCurrentTest;
// The pattern is matched with regard to case: MapLoad asserts with "filename" and MapFileLoad with
// "fileName", so a match shows that the outer check stopped the call, before any map state was
// touched.
TEST_F(MapCurrentDeathTest, ANullNameIsABrokenContract) {
    EXPECT_DEATH(MapLoad(nullptr, nullptr, 0), "filename");
}

}  // namespace
