/*
 * Tests the preference store from its constant tables up to its delayed writes. The table tests
 * call the lookups and clamps directly. The others use the Pref fixture, run store code through
 * InContext, and call PrefInitialize before they touch a preference. Results are observed from
 * outside the store: recorded calls such as FrameBroadcastMsg and GcApiSetAuthData, the dirty
 * state of a location, and the text of the local archive file. RunFor lets time pass between
 * InContext blocks, which is how the write delays are checked.
 */
#include "pref/prapi.h"

#include <cstring>
#include <set>

#include "base/os/ossysinfo.h"
#include "base/rtl/rtlstr.h"
#include "base/services/profile.h"
#include "base/rtl/rtlfile.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "main/testsupport/nbrecord.h"
#include "const/programmer/constkey.h"
#include "main/testsupport/nbrecord.h"
#include "net/cli/gcapi.h"
#include "lang/langapi.h"
#include "param/param.h"
#include "pref/prconst.h"
#include "pref/print.h"
#include "pref/testsupport/prfixture.h"

namespace {
// Value rows used below.
constexpr uint32_t V_FLOATER_SCALE = 7;
// Row numbers, not ids: Language is row 10 of the value table but carries id 0.
constexpr uint32_t V_LANGUAGE = 10;
constexpr uint32_t V_LANGUAGE_AUDIO = 11;
constexpr uint32_t V_SCREEN_SIZE_X = 14;
constexpr uint32_t V_SOUND_QUALITY = 19;
constexpr uint32_t V_TEXTURE_LOD = 22;
constexpr uint32_t V_VOL_MUSIC = 27;
constexpr uint32_t V_CAMERA_FOV = 36;
// Enumeration rows count from 0 again, so the same number names a different preference in each
// kind. E_REFLECTIONS and value row 2 have nothing in common.
constexpr uint32_t E_REFLECTIONS = 2;
constexpr uint32_t E_SHADOW = 4;
constexpr uint32_t E_TERRAIN = 5;
constexpr uint32_t E_UI_SCALE = 6;
constexpr uint32_t F_POST_PROCESS = 44;
constexpr uint32_t F_WINDOWED = 46;

class Pref : public PrefFixture {};

// A driver whose one adapter has the given caps and video memory.
uint32_t AdapterDriver(uint32_t, size_t, const void *buffer) {
    // The command arrives as raw bytes, so it is copied into a typed local. The results still
    // reach the caller, because they are written through the pointers inside the command.
    DdiCmdEnumAdapters cmd;
    std::memcpy(&cmd, buffer, sizeof(cmd));
    // Only adapter 0 is answered. The error for adapter 1 and above is what makes the driver
    // appear to have a single adapter.
    if (cmd.hdr.type != DDI_CMD_ENUM_ADAPTERS || cmd.adapter)
        return DDI_ERR_UNKNOWN;
    if (cmd.capsFlags)
        *cmd.capsFlags = 0x808100;
    // 128u << 20 is 134217728 bytes, that is 128 MiB.
    if (cmd.videoMemory)
        *cmd.videoMemory = 128u << 20;
    return DDI_OK;
}

// Rebuilds UTF-16 text from the stored bytes, low byte first. The two bytes ahead of the text are
// skipped, so offset 0 of the result is the section header. A missing pair at the end is dropped,
// and an empty file gives an empty string.
std::u16string LocalText() {
    std::u16string text;
    const std::vector<uint8_t> bytes = PrefFixture::ArchiveFile(PREF_LOCAL_FILE_ID);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
    return text;
}
}  // namespace

TEST(PrefTables, IdsLocationsAndLookups) {
    struct Kind {
        uint32_t count;
        uint32_t (*id)(uint32_t);
    };
    // Lambdas without captures convert to plain function pointers, which lets one loop check four
    // tables with different row types.
    const Kind kinds[] = {
        {PREF_ENUMS, [](uint32_t i) { return PrefGetEnumInfo(i).id; }},
        {PREF_FLAGS, [](uint32_t i) { return PrefGetFlagInfo(i).id; }},
        {PREF_STRINGS, [](uint32_t i) { return PrefGetStringInfo(i).id; }},
        {PREF_WINDOWS, [](uint32_t i) { return PrefGetWindowInfo(i).id; }},
    };
    for (const Kind &k : kinds) {
        std::set<uint32_t> ids;
        for (uint32_t i = 0; i < k.count; ++i)
            ids.insert(k.id(i));
        // A set drops duplicates, so it reaches the row count only if no two rows share an id. A
        // shared id would make the lookup by id return the lower row for both.
        EXPECT_EQ(ids.size(), k.count);
    }
    // Values 3/4 and 5/6 share names but not ids.
    std::set<uint32_t> valueIds;
    for (uint32_t i = 0; i < PREF_VALUES; ++i)
        valueIds.insert(PrefGetValueInfo(i).id);
    EXPECT_EQ(valueIds.size(), PREF_VALUES);

    // Only local flags have names, and every local flag has one.
    for (uint32_t i = 0; i < PREF_FLAGS; ++i) {
        // Comparing the two conditions for equality tests both directions at once: a local flag
        // without a name fails, and so does a server flag with one.
        const PrefFlagInfo &info = PrefGetFlagInfo(i);
        EXPECT_EQ(info.name != nullptr, info.location == PREF_LOCATION_LOCAL) << i;
    }

    uint32_t pref = 99;
    EXPECT_FALSE(PrefFindFlagById(0, &pref));
    // Row and id are different numbers: id 0 belongs to window row 7, while no flag has id 0. The
    // failed flag lookup also guards the table, since a row left out of the initializer would be
    // zero-filled and get id 0.
    ASSERT_TRUE(PrefFindWindowById(0, &pref));
    EXPECT_EQ(pref, 7u);
    ASSERT_TRUE(PrefFindValueById(36, &pref));
    EXPECT_EQ(pref, V_CAMERA_FOV);
    EXPECT_EQ(PrefGetWindowInfo(70).location, PREF_LOCATION_LOCAL);
    EXPECT_EQ(PrefGetWindowInfo(93).location, PREF_LOCATION_CHAR);

    uint32_t cursor = 0;
    std::vector<uint32_t> charFlags;
    // The lookup stops on the matching row and starts there again next time, so the loop must step
    // the cursor itself. Without ++cursor it would find row 11 forever.
    for (; PrefNextFlag(PREF_LOCATION_CHAR, &cursor); ++cursor)
        charFlags.push_back(cursor);
    EXPECT_EQ(charFlags, (std::vector<uint32_t>{11, 12, 13, 14, 15, 16, 48, 49}));
}

TEST(PrefTables, ClampKeepsValuesInRange) {
    struct Case {
        uint32_t pref, value, expected;
    };
    // The 0xFFFFFFFF case shows that the comparison is unsigned and that a maximum of 0xFFFFFFFF
    // sets no upper limit. As a signed number it would be -1 and fall below the minimum of 640.
    const Case cases[] = {
        {V_CAMERA_FOV, 120, 100},  // above the maximum becomes the maximum
        {V_CAMERA_FOV, 10, 50},
        {V_CAMERA_FOV, 75, 75},
        {V_SCREEN_SIZE_X, 600, 640},
        {V_SCREEN_SIZE_X, 0xFFFFFFFF, 0xFFFFFFFF},
        {V_TEXTURE_LOD, 3, 2},
        {V_FLOATER_SCALE, 101, 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrefClampValue(c.pref, c.value), c.expected) << c.pref << " " << c.value;

    // The fallback depends on the machine running the test, so the expectations are computed from
    // the user's language. Where that language is 7, which has no text, the result for 11 is 0
    // instead.
    const uint32_t user = LangGetUserDefault();
    EXPECT_EQ(PrefClampLanguage(V_LANGUAGE, 17), 17u);
    EXPECT_EQ(PrefClampLanguage(V_LANGUAGE, 3), 3u);
    EXPECT_EQ(PrefClampLanguage(V_LANGUAGE, 7), 0u);  // no text in language 7
    EXPECT_EQ(PrefClampLanguage(V_LANGUAGE, 11), user == 7 ? 0u : user);
    // Audio has its own set of languages: 7 is accepted here although the text clamp above turns
    // it into 0.
    EXPECT_EQ(PrefClampLanguageAudio(V_LANGUAGE_AUDIO, 7), 7u);
    EXPECT_EQ(PrefClampLanguageAudio(V_LANGUAGE_AUDIO, 6), LangClampAudioLanguage(user));
}

TEST_F(Pref, DefaultsAfterInitialize) {
    // Must be installed before PrefInitialize, because the device defaults are taken from the
    // adapter probe and would otherwise vary with the machine.
    GrDeviceSetDriverProc(AdapterDriver);
    InContext([] {
        PrefInitialize();
        PrefInitialize();  // a second call does nothing

        uint32_t device[6];
        PrefGetDeviceDefaults(0, device);
        // Rows with a device default hold an index into these six numbers. TerrainQuality has
        // index 4 and so starts at 3; TextureLod has index 5 and starts at 0.
        EXPECT_EQ(std::vector<uint32_t>(device, device + 6), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));

        EXPECT_EQ(PrefGetEnum(E_REFLECTIONS), 2);
        EXPECT_EQ(PrefGetEnum(E_SHADOW), 2);
        EXPECT_EQ(PrefGetEnum(E_TERRAIN), 3);
        EXPECT_EQ(PrefGetFlag(F_POST_PROCESS), 1u);
        EXPECT_EQ(PrefGetValue(V_TEXTURE_LOD), 0u);
        EXPECT_EQ(PrefGetEnum(E_UI_SCALE), 0);
        // The value and its choice index differ here: the choices are -1, 0, 1, 2, so the default
        // value 0 sits at index 1.
        EXPECT_EQ(PrefGetEnumChoice(E_UI_SCALE), 1u);
        EXPECT_EQ(PrefGetEnum(3), 3);  // ShaderQuality

        struct V {
            uint32_t pref, value;
        };
        // Rows 12 and 29 have no default step and read 0 in a fresh store.
        const V values[] = {{1, 0},   {3, 18},   {4, 7},    {5, 18},   {6, 7},   {7, 50},  {9, 1},
                            {14, 1024}, {15, 768}, {19, 2},  {24, 75},  {27, 75}, {32, 1024}, {33, 768},
                            {36, 75},  {37, 100}, {38, 2},   {39, 100}, {40, 0},  {12, 0},  {29, 0}};
        for (const V &v : values)
            EXPECT_EQ(PrefGetValue(v.pref), v.value) << v.pref;
        EXPECT_EQ(PrefGetValue(V_LANGUAGE), PrefClampLanguage(V_LANGUAGE, LangGetUserDefault()));

        const uint32_t onFlags[] = {11, 12, 18, 19, 21, 23, 24, 45, 46, 47, 48, 50, 57, 65, 67, 73, 79};
        for (uint32_t f : onFlags)
            EXPECT_NE(PrefGetFlag(f), 0u) << f;
        const uint32_t offFlags[] = {0, 2, 17, 20, 22, 25, 49, 54, 78, 80, 84, 92};
        for (uint32_t f : offFlags)
            EXPECT_EQ(PrefGetFlag(f), 0u) << f;

        // Bit 0x1 is PREF_WINDOW_SHOWN. Rows 0 to 50 start with it, so row 51 is the first without
        // it and keeps only 0x2.
        PrefWindow w;
        PrefGetWindow(0, &w);
        EXPECT_EQ(w.flags, 0x3u);
        PrefGetWindow(51, &w);
        EXPECT_EQ(w.flags, 0x2u);
        EXPECT_EQ(memcmp(PrefGetKeys(), ConstKeyGetDefaultBindings(), PREF_KEYS * 4), 0);
        EXPECT_EQ(PrefGetString(1)[0], 0);
        EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_LOCAL));  // defaults schedule no write
    });
    // The driver procedure outlives the fixture's store, so it is taken out again for the tests
    // that follow.
    GrDeviceSetDriverProc(nullptr);
}

TEST_F(Pref, ChangesNotifyAndMatchTheirRules) {
    InContext([this] {
        PrefInitialize();
        NbRecordsClear();

        // An unchanged value is announced but not written.
        PrefSetValue(V_VOL_MUSIC, 75);
        // The record reads as message UI_MSG_PREF_VALUE, preference 27, value 75.
        EXPECT_EQ(Records("FrameBroadcastMsg"), std::vector<std::string>{"FrameBroadcastMsg(0x10000140,27,75,0)"});
        EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_LOCAL));

        // Unchecked values are clamped silently.
        PrefSetValue(V_CAMERA_FOV, 120);
        EXPECT_EQ(PrefGetValue(V_CAMERA_FOV), 100u);
        PrefSetValue(V_SCREEN_SIZE_X, 600);
        EXPECT_EQ(PrefGetValue(V_SCREEN_SIZE_X), 640u);
        EXPECT_TRUE(PrefIsDirty(PREF_LOCATION_LOCAL));

        // An enumeration value not in the table selects choice 0.
        NbRecordsClear();
        // The notification carries the choice index, not the value: 5 is not among -1, 0, 1, 2, so
        // index 0 is announced while PrefGetEnum returns -1.
        PrefSetEnum(E_UI_SCALE, 5);
        EXPECT_EQ(PrefGetEnum(E_UI_SCALE), -1);
        EXPECT_EQ(Records("FrameBroadcastMsg"), std::vector<std::string>{"FrameBroadcastMsg(0x1000013e,6,0,0)"});

        // Flags compare by truth value and keep the word given.
        NbRecordsClear();
        // 5 and the stored 1 are both true, so nothing is stored or announced. The steps to 0 and
        // then to 7 each change the truth value, which gives the two broadcasts counted below.
        PrefSetFlag(F_WINDOWED, 5);
        EXPECT_EQ(PrefGetFlag(F_WINDOWED), 1u);
        PrefSetFlag(F_WINDOWED, 0);
        PrefSetFlag(F_WINDOWED, 7);
        EXPECT_EQ(PrefGetFlag(F_WINDOWED), 7u);
        EXPECT_EQ(Records("FrameBroadcastMsg").size(), 2u);

        // Email ignores letter case; SlotOrder does not.
        PrefSetString(0, u"Me@Example.com");
        PrefSetString(0, u"me@example.com");
        // The second spelling counts as equal, so the first one stays stored.
        EXPECT_EQ(std::u16string(PrefGetString(0)), u"Me@Example.com");
        PrefSetString(1, u"abc");
        PrefSetString(1, u"ABC");
        EXPECT_EQ(std::u16string(PrefGetString(1)), u"ABC");

        // Chat filter levels.
        PrefSetChatFilterLevel(2);
        EXPECT_EQ(PrefGetChatFilterLevel(), 2u);
        PrefSetChatFilterLevel(0);
        EXPECT_EQ(PrefGetChatFilterLevel(), 0u);
        PrefSetChatFilterLevel(1);
        EXPECT_EQ(PrefGetChatFilterLevel(), 1u);
        GcApiTestSetAccountTerritory(5);
        // Territory 5 overrides the stored level: 1 was set just before, yet 3 is returned.
        EXPECT_EQ(PrefGetChatFilterLevel(), 3u);

        // Windows: equality rounds coordinates; placement maps anchor flags.
        PrefWindow w{0x3, 10.2f, 0, 0, 0};
        PrefWindow same{0x3, 9.8f, 0, 0, 0};
        // 10.2 and 9.8 both round to 10, so the records count as equal.
        EXPECT_TRUE(PrefWindowEqual(w, same));
        FramePosition pos{};
        pos.flags = 0x2 | 0x10;  // left, top
        pos.x0 = 1;
        pos.y0 = 2;
        pos.x1 = 3;
        pos.y1 = 4;
        PrefWindow out;
        PrefWindowFromPlacement(0, pos, &out);
        // The left and top anchors become 0x4 and 0x8. The added 0x1 is the shown bit, which a
        // placement has no flag for, so the way back yields 0x2 | 0x10 = 0x12 without it.
        EXPECT_EQ(out.flags, 0x1u | 0x4u | 0x8u);
        EXPECT_EQ(out.coord1, 1.0f);
        // The record's order is x0, y1, x1, y0, so y1 = 4 lands in coord2 and y0 = 2 in coord4.
        EXPECT_EQ(out.coord2, 4.0f);
        EXPECT_EQ(out.coord3, 3.0f);
        EXPECT_EQ(out.coord4, 2.0f);
        FramePosition back;
        PrefWindowToPlacement(out, &back);
        EXPECT_EQ(back.flags, 0x12u);
        EXPECT_EQ(back.y1, 4.0f);
        // Still the default, because converting a placement only fills the caller's record and
        // stores nothing.
        EXPECT_TRUE(PrefIsWindowDefault(0));
        PrefSetWindowShown(0, false);
        EXPECT_FALSE(PrefGetWindowShown(0));
        EXPECT_FALSE(PrefIsWindowDefault(0));
        PrefResetWindow(0);
        EXPECT_TRUE(PrefIsWindowDefault(0));
    });
}

TEST_F(Pref, WritesAreDelayedFromTheFirstChange) {
    InContext([] { PrefInitialize(); });
    // Three flag changes 1 s apart: one write, 3 s after the first.
    InContext([] { PrefSetFlag(0, 1); });
    RunFor(1000);
    InContext([] { PrefSetFlag(1, 1); });
    RunFor(1000);
    InContext([] { PrefSetFlag(2, 1); });
    // 2.8 s after the first change nothing may be sent yet; 0.4 s later the write must have
    // happened. If later changes restarted the delay, it would come only at about 5 s.
    RunFor(800);
    EXPECT_TRUE(Records("GcApiSetAuthData").empty());
    RunFor(400);
    EXPECT_EQ(Records("GcApiSetAuthData").size(), 1u);
    RunFor(5000);
    EXPECT_EQ(Records("GcApiSetAuthData").size(), 1u);

    // A window change alone is written after 30 s.
    NbRecordsClear();
    // Row 60 is hidden by default, so showing it is a real change.
    InContext([] { PrefSetWindowShown(60, true); });
    RunFor(29000);
    EXPECT_TRUE(Records("GcApiSetAuthData").empty());
    RunFor(1200);
    EXPECT_EQ(Records("GcApiSetAuthData").size(), 1u);

    // A flag change 10 s after a window change is written at once.
    NbRecordsClear();
    InContext([] { PrefSetWindowShown(60, false); });
    RunFor(10000);
    // The delay of 3 s is measured from the oldest unsaved change. That one is already 10 s old,
    // so the write is due immediately instead of after the window's 30 s.
    InContext([] { PrefSetFlag(0, 0); });
    RunFor(100);
    EXPECT_EQ(Records("GcApiSetAuthData").size(), 1u);
}

TEST_F(Pref, UnsentAccountDataStaysDirtyAndIsRetried) {
    InContext([] { PrefInitialize(); });
    SetAuthDataAnswer(false);
    InContext([] { PrefSetFlag(0, 1); });
    RunFor(3500);
    // The attempt is recorded even though it was refused. The location has to stay dirty, or the
    // change would be lost.
    EXPECT_EQ(Records("GcApiSetAuthData").size(), 1u);
    InContext([] { EXPECT_TRUE(PrefIsDirty(PREF_LOCATION_ACCT)); });
    SetAuthDataAnswer(true);
    // No new preference change is made here, so the second call can only be the retry.
    RunFor(3500);
    EXPECT_EQ(Records("GcApiSetAuthData").size(), 2u);
    InContext([] { EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_ACCT)); });
}

TEST_F(Pref, LocalFileRoundTripAndChecks) {
    InContext([] {
        PrefInitialize();
        PrefSetValue(V_VOL_MUSIC, 40);
        PrefSetEnum(E_UI_SCALE, 2);
        PrefSetString(2, u"Hero Name");
        PrefSetFlag(F_WINDOWED, 0);
        PrefFlushLocal();
        EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_LOCAL));
    });
    std::u16string text = LocalText();
    EXPECT_EQ(text.rfind(u"[Prefs]\r\n", 0), 0u);
    EXPECT_NE(text.find(u"\r\nVolMusic=40\r\n"), std::u16string::npos);
    // Enumerations are saved as choice index: value 2 is the fourth choice of -1, 0, 1, 2, hence
    // 3.
    EXPECT_NE(text.find(u"\r\nUiScale=3\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\r\nWindowed=0\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\r\nSecurityCharacterName=Hero Name\r\n"), std::u16string::npos);
    EXPECT_EQ(text.find(u"SlotOrder"), std::u16string::npos);  // account strings stay off the file

    // Read back, with an out-of-range choice index that must not be used.
    InContext([] {
        // PrefInitialize does nothing on a live store, so the store is destroyed first to force a
        // fresh read of the file.
        PrefDestroy();
        HProfile p = ProfileCreate();
        char16_t path[3];
        BuildArchiveFilePath(PREF_LOCAL_FILE_ID, path);
        // Loading the existing file first keeps its other keys through the save; VolMusic and
        // UiScale are checked after it.
        ASSERT_TRUE(ProfileAddFile(p, path));
        // ShadowQuality has five choices, so 77 lies far outside the list; choice 0 is expected in
        // its place.
        ProfileSetInt(p, u"Prefs", u"ShadowQuality", 77, 0);
        ASSERT_TRUE(ProfileSave(p, path));
        ProfileClose(p);
        PrefInitialize();
        EXPECT_EQ(PrefGetValue(V_VOL_MUSIC), 40u);
        EXPECT_EQ(PrefGetEnum(E_UI_SCALE), 2);
        EXPECT_EQ(std::u16string(PrefGetString(2)), u"Hero Name");
        EXPECT_EQ(PrefGetFlag(F_WINDOWED), 0u);
        EXPECT_EQ(PrefGetEnumChoice(E_SHADOW), 0u);
        EXPECT_EQ(PrefGetEnum(E_SHADOW), 0);
    });

    // prefresetlocal ignores the file.
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
    // The file still holds VolMusic=40 and Windowed=0, so reading 75 and 1 shows that the table
    // defaults won.
    InContext([] {
        PrefDestroy();
        PrefInitialize();
        EXPECT_EQ(PrefGetValue(V_VOL_MUSIC), 75u);
        EXPECT_EQ(PrefGetFlag(F_WINDOWED), 1u);
    });
}

TEST_F(Pref, LocalWriteTimerAndFailure) {
    InContext([] {
        PrefInitialize();
        PrefSetValue(V_SOUND_QUALITY, 4);
    });
    // No flush is called, so only the delayed write can have put the line into the file.
    RunFor(3200);
    EXPECT_NE(LocalText().find(u"SoundQuality=4"), std::u16string::npos);

    // With the archive closed the flush cannot save, and the value in memory must survive that.
    CloseArchive();
    InContext([] {
        PrefSetValue(V_SOUND_QUALITY, 1);
        PrefFlushLocal();  // logged; the store keeps its value
        EXPECT_EQ(PrefGetValue(V_SOUND_QUALITY), 1u);
    });
}

// The reset goes by a row's default step, not by its location. Account rows whose step is neither
// the account's nor the character's therefore keep what was set.
TEST_F(Pref, ResetServerLocationsKeepsWhatNoStepSets) {
    InContext([] {
        PrefInitialize();
        // Value 3 is an account row with the local default step, and value 29 and flag 17 have no
        // step, so these three survive. Flags 0 and 11 return to their defaults 0 and 1.
        PrefSetValue(3, 5);
        PrefSetValue(29, 9);
        PrefSetFlag(17, 1);
        PrefSetFlag(0, 1);
        PrefSetFlag(11, 0);
        PrefSetValue(V_VOL_MUSIC, 10);
        PrefResetServerLocations();
        EXPECT_EQ(PrefGetValue(3), 5u);
        EXPECT_EQ(PrefGetValue(29), 9u);
        EXPECT_EQ(PrefGetFlag(17), 1u);
        EXPECT_EQ(PrefGetFlag(0), 0u);
        EXPECT_EQ(PrefGetFlag(11), 1u);
        EXPECT_EQ(PrefGetValue(V_VOL_MUSIC), 10u);
        EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_ACCT));
    });
    // The changes above had scheduled an account write. The reset drops it, so nothing is sent
    // even after the 3 s have passed.
    RunFor(4000);
    EXPECT_TRUE(Records("GcApiSetAuthData").empty());
}
