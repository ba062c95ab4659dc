/*
 * Checks the sound options page against the three places its state lives: the sound manager, the
 * preferences and the output device. The first fixture registers one mute device under two device
 * types, so a test chooses what the output can do by setting its fields. Tests run in two
 * directions: they set the state and read the page's children, or move the children through the
 * base fixture's helpers and read the manager and the preferences. The second fixture puts a
 * registry value and a resolver of stub functions in place of a dynamic-music library and checks
 * the indicator that shows its state.
 */
#include "ui/dialog/dlgoptsound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/os/osreg.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/sound/dynmusic/dynmusic.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndmain.h"
#include "ui/dialog/testsupport/dlgpagetest.h"

namespace {

// The FLAG_ numbers go to PrefGetFlag and the VALUE_ numbers to PrefGetValue and PrefSetValue, so
// keep the two groups apart when adding one.
constexpr uint32_t FLAG_EAX = 54;
constexpr uint32_t FLAG_GLOBAL_FOCUS = 55;
constexpr uint32_t FLAG_HARDWARE_3D = 56;
constexpr uint32_t FLAG_OPTIMIZE_STEREO = 78;
constexpr uint32_t VALUE_SOUND_QUALITY = 19;
constexpr uint32_t VALUE_VOL_MASTER = 39;

// An output whose 3-D voices, environmental effects and speakers the test
// chooses.
class COutputDevice : public CMuteDevice {
public:
    int GetNum3dChannels() override { return num3d; }
    int GetEaxLevel() override { return eax; }
    int GetSpeakerMode() override { return speakers; }
    // The overrides return these at each call, so a test may change one while the page is open.
    int num3d = 0;
    int eax = 0;
    int speakers = 0;
};

// Slider, sound type and value preference of each type volume.
struct Volume {
    int32_t slider;
    uint32_t type;
    uint32_t pref;
};
// The opening test pairs its own array of volumes with these rows by index, so a row added here
// needs a volume added there.
constexpr Volume VOLUMES[] = {
    {DLG_OPT_SOUND_MUSIC, SND_TYPE_MUSIC, 27},   {DLG_OPT_SOUND_BACKGROUND, SND_TYPE_BACKGROUND, 24},
    {DLG_OPT_SOUND_EFFECT, SND_TYPE_EFFECT, 26}, {DLG_OPT_SOUND_DIALOG, SND_TYPE_DIALOG, 25},
    {DLG_OPT_SOUND_UI, SND_TYPE_UI, 28},
};

class DlgOptSoundTest : public DlgPageTest {
protected:
    void SetUp() override {
        DlgPageTest::SetUp();
        // Hardware 3-D re-opens the output as the other kind: the same one.
        SndRegisterDevice(SND_DEVICE_LIBRARY, &device);
        SndRegisterDevice(SND_DEVICE_DSOUND, &device);
        SndSetDeviceType(SND_DEVICE_LIBRARY);
    }
    void TearDown() override {
        // The base closes the page first, so no page is open when the manager is reset. The
        // registered pointer refers to a member of this fixture, which is still alive at this
        // point.
        DlgPageTest::TearDown();
        SndResetAll();
    }
    // Starts the sound manager on the test's output, then opens the page.
    void OpenPage() {
        // A test may open the page several times. Restarting the manager makes it meet the
        // device's present fields, while settings made before the call, such as quality or
        // hardware 3-D, are expected to outlast the restart.
        if (!SndIsNullDevice())
            SndShutdown();
        SndInit(1);
        // ASSERT_ macros return from the function they stand in, which is why this helper returns
        // void. A failure ends the helper, not the calling test.
        ASSERT_EQ(SndGetDevice(), &device);
        Open(DlgOptSoundProc);
        ASSERT_TRUE(page);
    }
    COutputDevice device;
};

TEST_F(DlgOptSoundTest, OpeningShowsTheManagersSettingsAndTheStoredMasterVolume) {
    // The volumes all differ, so a slider showing the wrong type's volume is caught. As
    // percentages they read 25, 50, 75, 10 and 100.
    const float volumes[] = {0.25f, 0.5f, 0.75f, 0.1f, 1.0f};
    for (uint32_t i = 0; i < std::size(VOLUMES); ++i)
        SndSetTypeVolume(VOLUMES[i].type, volumes[i]);
    SndSetQuality(3);
    SndSetGlobalFocus(true);
    SndSetForceStereo(true);
    // The master volume is given to the page through its preference alone, whereas the type
    // volumes above are set in the manager.
    PrefSetValue(VALUE_VOL_MASTER, 70);
    OpenPage();
    EXPECT_EQ(SliderValue(DLG_OPT_SOUND_MASTER), 70);
    for (uint32_t i = 0; i < std::size(VOLUMES); ++i)
        EXPECT_EQ(SliderValue(VOLUMES[i].slider), int32_t(volumes[i] * 100)) << VOLUMES[i].slider;
    EXPECT_EQ(SliderValue(DLG_OPT_SOUND_QUALITY), 3);
    EXPECT_FALSE(Checked(DLG_OPT_SOUND_FOCUS));  // sound plays in the background
    EXPECT_TRUE(Checked(DLG_OPT_SOUND_STEREO));
    EXPECT_TRUE(Enabled(DLG_OPT_SOUND_STEREO));
    EXPECT_EQ(Coded(DLG_OPT_SOUND_HEADER), Id(1410));
    Close();

    // A master volume stored past the slider's range shows as full.
    PrefSetValue(VALUE_VOL_MASTER, 250);
    OpenPage();
    EXPECT_EQ(SliderValue(DLG_OPT_SOUND_MASTER), 100);
}

TEST_F(DlgOptSoundTest, TheSpeakerLineNamesTheOutputsConfiguration) {
    // The known configurations follow 83471 + config, so 4 gives 83475. Values outside them, here
    // 5 and -1, fall back to the text of 0.
    const struct {
        int config;
        uint32_t text;
    } cases[] = {{0, 83471}, {1, 83472}, {2, 83473}, {4, 83475}, {5, 83471}, {-1, 83471}};
    for (const auto &c : cases) {
        device.speakers = c.config;
        OpenPage();
        // The comparison is between coded texts, with the configuration's name nested as the one
        // parameter, so the test does not depend on any translated wording.
        const std::u16string expected = TextEncode(DLG_OPT_SOUND_TEXT_SPEAKERS, TEXT_PARAM_CODED1,
                                                   TextEncodeId(c.text), TEXT_PARAM_NONE);
        EXPECT_EQ(Coded(DLG_OPT_SOUND_SPEAKERS), expected) << c.config;
        Close();
    }
}

TEST_F(DlgOptSoundTest, TheOutputBoxesFollowWhatTheOutputCanDo) {
    // The 3-D box is enabled from 16 voices and is checked only when it is enabled and the setting
    // is on. The effects box is enabled when the hardware setting is on and the level is not 0,
    // but its mark needs just the two settings: the third row, with level 0, is disabled yet
    // checked. The first row shows that the setting counts and not the 3-D box, since 15 voices
    // leave the effects box enabled.
    const struct {
        int num3d, eax;
        bool hardware3d, effects;
        bool box3dEnabled, box3dChecked, boxEaxEnabled, boxEaxChecked;
    } cases[] = {
        // Too few 3-D voices: disabled and clear whatever the setting.
        {15, 2, true, true, false, false, true, true},
        {15, 0, false, false, false, false, false, false},
        {16, 0, true, true, true, true, false, true},
        {16, 2, false, true, true, false, false, false},
        {16, 2, true, false, true, true, true, false},
        {32, 3, true, true, true, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.num3d << " " << c.eax << " " << c.hardware3d << " " << c.effects);
        device.num3d = c.num3d;
        device.eax = c.eax;
        SndSetHardware3d(c.hardware3d);
        SndSetEaxEnabled(c.effects);
        OpenPage();
        EXPECT_EQ(Enabled(DLG_OPT_SOUND_HARDWARE_3D), c.box3dEnabled);
        EXPECT_EQ(Checked(DLG_OPT_SOUND_HARDWARE_3D), c.box3dChecked);
        EXPECT_EQ(Enabled(DLG_OPT_SOUND_EAX), c.boxEaxEnabled);
        EXPECT_EQ(Checked(DLG_OPT_SOUND_EAX), c.boxEaxChecked);
        Close();
    }
}

TEST_F(DlgOptSoundTest, SlidersSetTheManagerAndStoreTheirValue) {
    OpenPage();
    // The sliders get 5, 22, 39, 56 and 73, all different, so a slider wired to another type's
    // volume or preference fails its own check.
    int32_t value = 5;
    for (const Volume &v : VOLUMES) {
        Slide(v.slider, value);
        // The cast truncates, so each value must survive the trip to a fraction and back: a volume
        // returning as 21.99 would read as 21.
        EXPECT_EQ(uint32_t(SndGetTypeVolume(v.type) * 100), uint32_t(value)) << v.slider;
        EXPECT_EQ(PrefGetValue(v.pref), uint32_t(value)) << v.slider;
        value += 17;
    }
    Slide(DLG_OPT_SOUND_MASTER, 42);
    EXPECT_EQ(PrefGetValue(VALUE_VOL_MASTER), 42u);
    // Quality is a whole step, kept as it is with no scaling by 100. Both ends of its range are
    // tried.
    Slide(DLG_OPT_SOUND_QUALITY, 0);
    EXPECT_EQ(SndGetQuality(), 0);
    EXPECT_EQ(PrefGetValue(VALUE_SOUND_QUALITY), 0u);
    Slide(DLG_OPT_SOUND_QUALITY, 4);
    EXPECT_EQ(SndGetQuality(), 4);
    EXPECT_EQ(PrefGetValue(VALUE_SOUND_QUALITY), 4u);
}

TEST_F(DlgOptSoundTest, BoxesSetTheManagerAndTheirFlags) {
    // Sixteen voices enable the hardware 3-D box. The effects level stays 0, so the effects box is
    // disabled, but Tick raises the notification itself and the page still handles it.
    device.num3d = 16;
    OpenPage();
    // The rows share one page and run in order, so hardware 3-D is already on when the effects
    // rows come. The focus box is the inverse of its flag: checked stores 0.
    const struct {
        int32_t box;
        bool checked;
        uint32_t flag, flagValue;
        bool (*setting)();
        bool settingValue;
    } cases[] = {
        // Checked: sound only while the window has the focus.
        {DLG_OPT_SOUND_FOCUS, true, FLAG_GLOBAL_FOCUS, 0, SndGetGlobalFocus, false},
        {DLG_OPT_SOUND_FOCUS, false, FLAG_GLOBAL_FOCUS, 1, SndGetGlobalFocus, true},
        {DLG_OPT_SOUND_STEREO, true, FLAG_OPTIMIZE_STEREO, 1, SndGetForceStereo, true},
        {DLG_OPT_SOUND_STEREO, false, FLAG_OPTIMIZE_STEREO, 0, SndGetForceStereo, false},
        {DLG_OPT_SOUND_HARDWARE_3D, true, FLAG_HARDWARE_3D, 1, SndGetHardware3d, true},
        {DLG_OPT_SOUND_EAX, true, FLAG_EAX, 1, SndGetEaxEnabled, true},
        {DLG_OPT_SOUND_EAX, false, FLAG_EAX, 0, SndGetEaxEnabled, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.box << " " << c.checked);
        Tick(c.box, c.checked);
        EXPECT_EQ(PrefGetFlag(c.flag), c.flagValue);
        EXPECT_EQ(c.setting(), c.settingValue);
    }
}

TEST_F(DlgOptSoundTest, ClearingHardware3dClearsAndDisablesTheEffectsButKeepsTheirPreference) {
    device.num3d = 16;
    device.eax = 2;
    OpenPage();
    // Hardware 3-D has to come first, because the effects box is disabled while it is off.
    Tick(DLG_OPT_SOUND_HARDWARE_3D, true);
    EXPECT_TRUE(Enabled(DLG_OPT_SOUND_EAX));
    Tick(DLG_OPT_SOUND_EAX, true);
    ASSERT_EQ(PrefGetFlag(FLAG_EAX), 1u);

    // Two boxes lose their marks here but a single preference changes: the effects flag stays 1,
    // so a clear effects box does not mean that the stored choice is off.
    Tick(DLG_OPT_SOUND_HARDWARE_3D, false);
    EXPECT_FALSE(Enabled(DLG_OPT_SOUND_EAX));
    EXPECT_FALSE(Checked(DLG_OPT_SOUND_EAX));
    EXPECT_FALSE(SndGetHardware3d());
    EXPECT_EQ(PrefGetFlag(FLAG_HARDWARE_3D), 0u);
    EXPECT_EQ(PrefGetFlag(FLAG_EAX), 1u);

    // Without effects on the output, hardware 3-D alone leaves them off.
    device.eax = 0;
    // The device's level changed after the page opened, so the page has to ask for it again on
    // this tick. A level of 2 remembered from the opening would enable the box.
    Tick(DLG_OPT_SOUND_HARDWARE_3D, true);
    EXPECT_FALSE(Enabled(DLG_OPT_SOUND_EAX));
}

TEST_F(DlgOptSoundTest, RestoreDefaultsPutsEverySliderAt80ButMasterAndQualityAndClearsTheBoxes) {
    device.num3d = 16;
    device.eax = 2;
    OpenPage();
    // Each control is first moved away from its default, or the restore would have nothing to
    // prove. That is why the focus box is cleared while the other three are ticked.
    for (const Volume &v : VOLUMES)
        Slide(v.slider, 13);
    Slide(DLG_OPT_SOUND_MASTER, 20);
    Slide(DLG_OPT_SOUND_QUALITY, 4);
    Tick(DLG_OPT_SOUND_FOCUS, false);
    Tick(DLG_OPT_SOUND_STEREO, true);
    Tick(DLG_OPT_SOUND_HARDWARE_3D, true);
    Tick(DLG_OPT_SOUND_EAX, true);

    Click(DLG_OPT_SOUND_DEFAULTS);
    // Both the slider and the preference are read, since a restore that moved the sliders without
    // storing would leave 13 in the preferences.
    for (const Volume &v : VOLUMES) {
        EXPECT_EQ(SliderValue(v.slider), 80) << v.slider;
        EXPECT_EQ(PrefGetValue(v.pref), 80u) << v.slider;
    }
    EXPECT_EQ(SliderValue(DLG_OPT_SOUND_MASTER), 100);
    EXPECT_EQ(PrefGetValue(VALUE_VOL_MASTER), 100u);
    EXPECT_EQ(SliderValue(DLG_OPT_SOUND_QUALITY), 2);
    EXPECT_EQ(PrefGetValue(VALUE_SOUND_QUALITY), 2u);
    EXPECT_TRUE(Checked(DLG_OPT_SOUND_FOCUS));
    for (int32_t box : {DLG_OPT_SOUND_STEREO, DLG_OPT_SOUND_HARDWARE_3D, DLG_OPT_SOUND_EAX})
        EXPECT_FALSE(Checked(box)) << box;
    // The output still has its 16 voices, so the 3-D box stays enabled. The effects box is
    // disabled by the cleared hardware setting, although the output's level is 2.
    EXPECT_TRUE(Enabled(DLG_OPT_SOUND_HARDWARE_3D));
    EXPECT_FALSE(Enabled(DLG_OPT_SOUND_EAX));
    // The focus flag is 0 although its box is checked, as the two are inverse. The effects flag is
    // cleared as well, unlike when the player clears hardware 3-D by hand.
    for (uint32_t flag : {FLAG_EAX, FLAG_GLOBAL_FOCUS, FLAG_HARDWARE_3D, FLAG_OPTIMIZE_STEREO})
        EXPECT_EQ(PrefGetFlag(flag), 0u) << flag;
    EXPECT_FALSE(SndGetHardware3d());
    EXPECT_FALSE(SndGetEaxEnabled());
}

// The dynamic-music library is found through the registry and loaded
// through a resolver of entry points.
class DlgDynMusicTest : public DlgPageTest {
protected:
    void SetUp() override {
        DlgPageTest::SetUp();
        // mkdtemp writes the directory's name over the X characters, so the template must be a
        // writable array.
        char tmpl[] = "/tmp/ksoptsndXXXXXX";
        m_root = mkdtemp(tmpl);
        setenv("KS_REGISTRY_ROOT", m_root.c_str(), 1);
        OsRegReset();
    }
    void TearDown() override {
        DlgPageTest::TearDown();
        // The library is unloaded while its resolver is still set, and the resolver is cleared
        // afterwards.
        SndDynMusicUnload();
        SndDynMusicSetResolver(nullptr);
        std::filesystem::remove_all(m_root);
        unsetenv("KS_REGISTRY_ROOT");
        OsRegReset();
    }
    // Writes the registry value that lets the library be found. Calling it again for a later case
    // stores the same value once more.
    static void SetPath() {
        HOsRegKey key = OsRegCreateKey(OsRegUser(), u"Software\\DynMusic", OS_REG_ALL_ACCESS);
        ASSERT_NE(key, nullptr);
        OsRegSetString(key, u"MusicPath", u"/opt/music");
        OsRegCloseKey(key);
    }
    static int Yes() { return 1; }
    static int Start(const SndMusicState *) { return 1; }
    static void Nothing() {}
    // Accepts any name and ignores its first argument, so no file is opened. Start and initialize
    // get stubs that return 1 for success; the remaining names share one that does nothing.
    static bool Resolve(const char *, const char *name, void **entry) {
        *entry = !strcmp(name, "DynMusicStart") ? reinterpret_cast<void *>(Start)
                 : !strcmp(name, "DynMusicInitialize") ? reinterpret_cast<void *>(Yes)
                                                       : reinterpret_cast<void *>(Nothing);
        return true;
    }
    std::string m_root;
};

TEST_F(DlgDynMusicTest, TheIndicatorShowsTheLibrarysStateOrNothing) {
    // The order matters: the registry path stays set until tear-down, so the absent case must run
    // before the others. The comparisons below also rely on the states' numbers rising from absent
    // to playing.
    const struct {
        int32_t state;
        int32_t image;  // -1: nothing shown
    } cases[] = {{SND_DYNMUSIC_ABSENT, -1}, {SND_DYNMUSIC_UNUSABLE, 1}, {SND_DYNMUSIC_READY, 3},
                 {SND_DYNMUSIC_PLAYING, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        if (c.state >= SND_DYNMUSIC_UNUSABLE)
            SetPath();
        // A path without a resolver makes the library unusable; with the stubs it loads and is
        // ready.
        SndDynMusicSetResolver(c.state >= SND_DYNMUSIC_READY ? Resolve : nullptr);
        SndDynMusicLoad();
        if (c.state == SND_DYNMUSIC_PLAYING) {
            const SndMusicState music{1, 1, 0, {0, 0, 0}};
            SndDynMusicStart(&music);
        }
        ASSERT_EQ(SndGetDynamicMusicState(), c.state);
        Open(DlgOptSoundProc);
        const FrameId indicator = Child(DLG_OPT_SOUND_DYN_MUSIC);
        ASSERT_TRUE(indicator);
        const FrameId image = FrameGetChild(indicator, 0);
        const FrameSize size = FrameGetPreferredSize(indicator, 0, 0);
        if (c.image < 0) {
            EXPECT_FALSE(image);
            EXPECT_FALSE(FrameHasTooltip(indicator));
            EXPECT_FLOAT_EQ(size.w, 0);
        } else {
            ASSERT_TRUE(image);
            // Begins at an index that no case expects, so a query that leaves it untouched cannot
            // pass.
            uint32_t index = 99;
            CtlImageListGetImage(image, nullptr, &index);
            EXPECT_EQ(index, uint32_t(c.image));
            EXPECT_TRUE(FrameHasTooltip(indicator));
            EXPECT_FLOAT_EQ(size.w, UI_DYN_MUSIC_IMAGE_SIZE);
            EXPECT_FLOAT_EQ(size.h, UI_DYN_MUSIC_IMAGE_SIZE);
            EXPECT_TRUE(FrameSetMouseFlags(indicator, 0, 0) & 16);
        }
        // The page and the library both go before the next case, which then loads and opens
        // afresh.
        Close();
        SndDynMusicUnload();
    }
}

}  // namespace
