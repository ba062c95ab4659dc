/*
 * Starts, tunes and ends the client's graphics, sound and user interface. UiInitialize keeps a
 * copy of the options, gets a working display mode from UiCreateDevice, has the adapter checked,
 * and only then brings up frames, languages, sound, fonts, styles and forms on that device.
 * UiDestroy takes these down again, with the UI context going last. Settings come from three
 * places: command-line parameters, stored preferences and the options record. UiSetFrameRateLimit
 * can be called apart from this, since it copes with there being no device.
 */
#include "ui/uiapi.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avprefs.h"
#include "agentview/avshadow.h"
#include "alert/alertbox.h"
#include "base/os/oswindow.h"
#include "base/os/osshell.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "const/consttext.h"
#include "const/programmer/constkey.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrest.h"
#include "engine/map/mapapi.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/sndmain.h"
#include "main/maincli.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "engine/model/mdlapi.h"
#include "ui/game/gmapi.h"
#include "ui/game/view/gmworld.h"
#include "ui/uicontext.h"
#include "ui/uidefs.h"
#include "ui/uilanguage.h"

namespace {
// Preferences by number.
constexpr uint32_t FLAG_LANGUAGE_AUDIO_MATCH_TEXT = 19;
constexpr uint32_t FLAG_WINDOWED = 46;
constexpr uint32_t FLAG_VERTICAL_SYNC = 65;
constexpr uint32_t FLAG_WINDOWED_FULLSCREEN = 83;
constexpr uint32_t ENUM_MULTI_SAMPLE = 1;
constexpr uint32_t ENUM_SHADER_QUALITY = 3;
constexpr uint32_t ENUM_UI_SCALE = 6;
constexpr uint32_t ENUM_FPS_LIMIT = 7;
constexpr uint32_t VALUE_FULLSCREEN_GAMMA = 8;
constexpr uint32_t VALUE_LANGUAGE = 10;
constexpr uint32_t VALUE_LANGUAGE_AUDIO = 11;
constexpr uint32_t VALUE_LAST_DEVICE = 12;
constexpr uint32_t VALUE_REFRESH = 13;
constexpr uint32_t VALUE_SCREEN_SIZE_X = 14;
constexpr uint32_t VALUE_SCREEN_SIZE_Y = 15;
constexpr uint32_t VALUE_TEX_FILTER_MODE = 23;
constexpr uint32_t VALUE_WINDOW_POS_X = 30;
constexpr uint32_t VALUE_WINDOW_POS_Y = 31;
constexpr uint32_t VALUE_WINDOW_SIZE_X = 32;
constexpr uint32_t VALUE_WINDOW_SIZE_Y = 33;
constexpr uint32_t VALUE_CAMERA_FOV = 36;
constexpr uint32_t VALUE_CAMERA_ROTATION_SPEED = 37;
constexpr uint32_t VALUE_SCREEN_BORDERLESS = 38;

// FpsLimit choices.
constexpr int32_t FPS_LIMIT_30 = 1;
constexpr int32_t FPS_LIMIT_60 = 2;
constexpr int32_t FPS_LIMIT_DISPLAY = 3;
constexpr uint32_t FPS_MAX = 400;
constexpr uint32_t FPS_MIN = 15;
// Stands in when there is no device, or when the device reports a refresh rate of 0.
constexpr uint32_t DISPLAY_REFRESH_DEFAULT = 60;
// A screen whose renders keep their frame (nothing changed) ticks this
// often once that has held for a few renders: input and timers are still
// looked at every tick, and the first render that draws again brings the
// full rate back.
constexpr uint32_t FPS_RESTING = 30;
constexpr uint32_t RESTING_RENDERS = 3;

// Built-in texts and help pages.
constexpr uint32_t TEXTEMB_CONTINUE = 56;
constexpr uint32_t TEXTEMB_UNSUPPORTED_ADAPTER = 57;
constexpr uint32_t TEXTEMB_DRIVER_ERROR = 58;
constexpr uint32_t TEXTEMB_NO_3D = 59;
constexpr uint32_t URL_NO_3D = 1;
constexpr uint32_t URL_UNSUPPORTED_ADAPTER = 2;
constexpr uint32_t URL_DRIVER_ERROR = 6;

constexpr uint32_t CAPS_SHADERS = 0xC08000;
constexpr uint32_t KEY_BINDINGS = 117;
constexpr uint32_t EFFECT_FILE = 206255;
constexpr uint32_t MARKUP_ART_FILE = 192402;
constexpr uint32_t FORM_FILE = 96337;
constexpr uint32_t COLOR_BITS_DEFAULT = 24;

// Adapters: rows match a vendor and a device id in [first, last].
struct AdapterRow {
    uint32_t vendor, first, last;
};
// A match here warns at every start, whatever device the preferences remember.
constexpr AdapterRow s_alwaysWarn[] = {
    {0x10DE, 0x20, 0x20},     {0x10DE, 0x28, 0x2D},     {0x10DE, 0x2E, 0x2F},
    {0x10DE, 0xA0, 0xA0},     {0x5333, 0x8A26, 0x8A26}, {0x5333, 0x8D04, 0x8D04},
};
constexpr uint32_t s_knownVendors[] = {0x1002, 0x10DE, 0x8086};
// Looked at only for a known vendor whose device id differs from the remembered one.
constexpr AdapterRow s_warnOnce[] = {
    {0x1002, 0x4337, 0x4337}, {0x1002, 0x4C59, 0x4C5A}, {0x1002, 0x4C57, 0x4C57}, {0x1002, 0x5159, 0x515A},
    {0x1002, 0x5144, 0x5144}, {0x1002, 0x5157, 0x5157}, {0x8086, 0x7800, 0x7800}, {0x8086, 0x7120, 0x712A},
    {0x8086, 0x1132, 0x1132}, {0x8086, 0x2562, 0x2562}, {0x8086, 0x3582, 0x3582}, {0x8086, 0x2572, 0x2572},
    {0x10DE, 0x100, 0x10F},   {0x10DE, 0x110, 0x11F},   {0x10DE, 0x150, 0x15F},
};

struct StyleRow {
    uint32_t font, flags;
    uint8_t r, g, b;
    const char16_t *name;
};
// The position in the table is the style's number, so rows must not be reordered or dropped
// without changing the users of those numbers.
constexpr StyleRow s_styles[CONST_TEXT_STYLES] = {
    {0, 0x00, 240, 240, 240, u"Body"},      {1, 0x00, 255, 255, 255, u"Emphasis"},
    {0, 0x00, 180, 180, 180, u"Deemphasis"}, {0, 0x42, 255, 234, 184, u""},
    {0, 0x42, 160, 160, 160, u""},          {0, 0x42, 255, 245, 223, u""},
    {2, 0x40, 255, 241, 215, u""},          {3, 0x40, 255, 245, 223, u"Header1"},
    {4, 0x40, 255, 234, 184, u"Header2"},   {6, 0x10, 235, 215, 160, u"BannerSub"},
    {7, 0x10, 255, 235, 180, u""},          {5, 0x40, 240, 240, 240, u""},
    {0, 0x00, 15, 15, 15, u""},             {3, 0x00, 0, 10, 32, u""},
    {4, 0x00, 0, 21, 71, u""},
};

// Filled by UiInitialize; UiGetClientOptions hands out its address, so holders of that pointer see
// the copy and not the caller's record.
ClientOptions s_options;

bool Matches(const AdapterRow *rows, size_t count, uint32_t vendor, uint32_t device) {
    for (size_t i = 0; i < count; ++i)
        if (rows[i].vendor == vendor && device >= rows[i].first && device <= rows[i].last)
            return true;
    return false;
}

OsWindow *DeviceWindow(HGrDevice device) {
    return static_cast<OsWindow *>(GrDeviceGetWindow(device));
}

// The built-in texts are narrow (UTF-8); the alerts take 16-bit text.
std::u16string Builtin(uint32_t textEmb) {
    return OsShellFromUtf8(ConstTextEmbGet(textEmb));
}

// Takes a null device, as left by a failed creation. The exit is only posted, so the caller still
// has to return its own failure.
void Fail(HGrDevice device) {
    if (device)
        GrDeviceDestroy(device);
    EventPostExit();
}

// The adapter check: true when start-up may go on.
bool CheckAdapter(HGrDevice device) {
    const uint32_t vendor = GrDeviceGetMetric(device, GR_METRIC_VENDOR_ID);
    const uint32_t id = GrDeviceGetMetric(device, GR_METRIC_DEVICE_ID);
    bool warn = false;
    if (Matches(s_alwaysWarn, std::size(s_alwaysWarn), vendor, id)) {
        warn = true;
    } else if (id != PrefGetValue(VALUE_LAST_DEVICE)) {
        // Remembered before the player is asked, so the next check of the same device stays silent
        // unless it is in the table that always warns.
        PrefSetValue(VALUE_LAST_DEVICE, id);
        const bool known = std::find(std::begin(s_knownVendors), std::end(s_knownVendors), vendor) !=
                           std::end(s_knownVendors);
        // A vendor outside the known three always counts as a reason to warn. For a known one the
        // ranges decide: vendor 0x8086 with device 0x7123 lies within 0x7120 to 0x712A and warns.
        warn = known ? Matches(s_warnOnce, std::size(s_warnOnce), vendor, id) : true;
    }
    if (!warn)
        return true;
    LogMsgA(1, "Graphics: adapter vendor 0x%04x device 0x%04x is not supported", vendor, id);
    OsWindow *window = DeviceWindow(device);
    // The window is minimized while the question is open and comes back only if the player goes
    // on. A device without a window skips both steps.
    if (window)
        OsWindowSetMinimized(window, true);
    if (!AlertAsk(Builtin(TEXTEMB_UNSUPPORTED_ADAPTER).c_str(), Builtin(TEXTEMB_CONTINUE).c_str(),
                  URL_UNSUPPORTED_ADAPTER))
        return false;
    if (window)
        OsWindowSetMinimized(window, false);
    // The mode is validated once more after the window's return, and that result decides whether
    // start-up goes on.
    return GrDeviceValidate(device);
}

// Text from the Language preference, else the first of 0..10 accepted;
// audio likewise from its own start.
void ChooseLanguages() {
    if (!UiLanguageSet(PrefGetValue(VALUE_LANGUAGE), LANGUAGE_USE_TEXT, nullptr))
        for (uint32_t language = 0; language <= 10; ++language)
            if (UiLanguageSet(language, LANGUAGE_USE_TEXT, nullptr))
                break;
    // With the match flag set, audio follows the stored text language, not the one the loop above
    // may have fallen back to.
    const uint32_t audio = PrefGetFlag(FLAG_LANGUAGE_AUDIO_MATCH_TEXT) ? PrefGetValue(VALUE_LANGUAGE)
                                                                      : PrefGetValue(VALUE_LANGUAGE_AUDIO);
    if (!UiLanguageSet(audio, LANGUAGE_USE_AUDIO, nullptr))
        for (uint32_t language = 0; language <= 10; ++language)
            if (UiLanguageSet(language, LANGUAGE_USE_AUDIO, nullptr))
                break;
}

// Volumes are stored as percentages and passed as fractions, so 80 becomes 0.8. The first argument
// of SndSetTypeVolume is the sound type's number, which does not follow the order of the lines.
void ApplySound(const ClientOptions &o) {
    SndSetMasterVolume(float(o.volMaster) / 100);
    SndSetTypeVolume(3, float(o.volMusic) / 100);
    SndSetTypeVolume(0, float(o.volBackground) / 100);
    SndSetTypeVolume(1, float(o.volEffect) / 100);
    SndSetTypeVolume(4, float(o.volDialog) / 100);
    SndSetTypeVolume(2, float(o.volUi) / 100);
    SndSetQuality(int(o.soundQuality));
    SndSetForceStereo(o.optimizeStereo != 0);
    SndSetHardware3d(o.hardware3d != 0);
    SndSetEaxEnabled(o.soundEax != 0);
    SndSetGlobalFocus(o.soundGlobalFocus != 0);
}

void DefineFonts() {
    uint32_t rangeCount = 0;
    const ConstCharRange *ranges = ConstFontGetCharRanges(&rangeCount);
    FrameCharRange charRanges[CONST_CHAR_RANGES];
    for (uint32_t i = 0; i < CONST_CHAR_RANGES; ++i)
        charRanges[i] = {ranges[i].first, ranges[i].last};
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        const ConstFont &font = ConstFontGet(i);
        char16_t paths[CONST_CHAR_RANGES][3];
        // These entries point into paths, so both arrays must live until FrameDefineFont below has
        // returned. A range the font has no file for stays null, and its paths entry is never
        // filled.
        const char16_t *files[CONST_CHAR_RANGES];
        for (uint32_t r = 0; r < CONST_CHAR_RANGES; ++r) {
            files[r] = nullptr;
            if (font.files[r]) {
                BuildArchiveFilePath(font.files[r], paths[r]);
                files[r] = paths[r];
            }
        }
        FrameDefineFont(font.group, font.sizeSlot, font.font, font.flags, {font.extentX, font.extentY},
                        CONST_CHAR_RANGES, files, charRanges);
    }
}

void DefineTextStyles() {
    for (uint32_t i = 0; i < CONST_TEXT_STYLES; ++i) {
        const StyleRow &s = s_styles[i];
        // The table holds no alpha, so every style is made opaque here: 240, 240, 240 becomes
        // 0xFFF0F0F0.
        const uint32_t argb = 0xFF000000u | (uint32_t(s.r) << 16) | (uint32_t(s.g) << 8) | s.b;
        FrameDefineTextStyle(int32_t(i), s.font, s.flags, argb, s.name);
    }
}

// Validation applies to the mode just set, so the mode's metrics must be in place before this is
// called.
bool Validate(HGrDevice device, uint32_t mode) {
    GrDeviceSetMode(device, mode);
    return GrDeviceValidate(device);
}

// Full screen at a size and colour depth.
bool TryFullscreen(HGrDevice device, uint32_t width, uint32_t height, uint32_t bits) {
    // Only size and depth change here; the refresh rate and antialiasing keep what the caller last
    // set for full screen.
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, bits);
    return Validate(device, GR_MODE_FULLSCREEN);
}
}  // namespace

void UiApplyClientOptions(const ClientOptions &o) {
    // In playback the record comes from the file: a level no menu offers
    // keeps the current one rather than reaching the detail tables.
    auto level = [](const char *name, uint32_t value, uint32_t limit, uint32_t current) {
        // The limit itself is already out of range: with a limit of 4, levels 0 to 3 pass and 4
        // keeps the current one.
        if (value < limit)
            return value;
        LogMsgA(2, "Client options: %s %u is out of range (0-%u); %u kept", name, value, limit - 1, current);
        return current;
    };
    MapPrefSet(MAP_PREF_REFLECTIONS,
               level("reflections", o.reflections, MAP_PREF_REFLECTIONS_TERM, MapPrefGet(MAP_PREF_REFLECTIONS)));
    MapPrefSet(MAP_PREF_TEX_QUALITY, level("terrain quality", o.terrainQuality, MAP_PREF_TEX_QUALITY_TERM,
                                           MapPrefGet(MAP_PREF_TEX_QUALITY)));
    MapPrefSet(MAP_PREF_HIGH_DETAIL, o.noLod != 0);
    // Comes after the three map preferences above, so that the terrain is brought up to date with
    // all of them at once.
    MapApplyTerrainPrefs();
    // SHADOW_DETAIL_MAX is itself a valid level, hence the + 1 for a limit that is exclusive.
    AvPrefSet(AV_PREF_SHADOW_DETAIL, level("shadow quality", o.shadowQuality, SHADOW_DETAIL_MAX + 1,
                                           AvPrefGet(AV_PREF_SHADOW_DETAIL)));
    ApplySound(o);
}

const ClientOptions *UiGetClientOptions() {
    return &s_options;
}

// Tries display modes from the most wanted to the most modest and returns 1 at the first that
// validates. The device is handed out before any of them is tried, so on a return of 0 the caller
// may still own one and must destroy it. A non-zero safeDisplay ignores the stored screen size.
int32_t UiCreateDevice(HGrDevice *out, uint32_t safeDisplay) {
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_PROBE, 0, nullptr);
    *out = device;
    if (!device)
        return 0;

    // Refresh rates of each {width, height, colour bits} the display offers,
    // sorted and without repeats.
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::vector<uint32_t>> modes;
    uint32_t w, h, bits, rate;
    for (uint32_t i = 0; GrDeviceEnumMode(GR_INTERFACE_PROBE, 0, i, &w, &h, &bits, &rate); ++i) {
        // The rate goes in at its sorted place: with 60 and 144 held, 75 lands between them and a
        // second 60 is skipped. The binary search further down relies on this order.
        std::vector<uint32_t> &rates = modes[{w, h, bits}];
        auto at = std::lower_bound(rates.begin(), rates.end(), rate);
        if (at == rates.end() || *at != rate)
            rates.insert(at, rate);
    }
    // Kept when safe display is asked for or the stored size is not on offer. A refresh of 0 asks
    // for no particular rate.
    uint32_t width = 800, height = 600, refresh = 0;
    const uint32_t sizeX = PrefGetValue(VALUE_SCREEN_SIZE_X), sizeY = PrefGetValue(VALUE_SCREEN_SIZE_Y);
    // Only modes of 24 colour bits count here; a size the display lists solely at another depth is
    // treated as not offered.
    auto entry = modes.find({sizeX, sizeY, COLOR_BITS_DEFAULT});
    if (entry != modes.end() && !safeDisplay) {
        width = sizeX;
        height = sizeY;
        const uint32_t wanted = PrefGetValue(VALUE_REFRESH);
        // The stored rate is used only if the display lists it for this very size, so a rate kept
        // from another size or screen is dropped.
        if (std::binary_search(entry->second.begin(), entry->second.end(), wanted))
            refresh = wanted;
    }
    // This ends the life of entry as well, which must not be used below.
    modes.clear();

    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, PrefGetValue(VALUE_WINDOW_POS_X));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, PrefGetValue(VALUE_WINDOW_POS_Y));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, PrefGetValue(VALUE_WINDOW_SIZE_X));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, PrefGetValue(VALUE_WINDOW_SIZE_Y));
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, COLOR_BITS_DEFAULT);
    for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED}) {
        GrDeviceSetModeMetric(device, mode, GR_METRIC_GAMMA, PrefGetValue(VALUE_FULLSCREEN_GAMMA));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_VSYNC, PrefGetFlag(FLAG_VERTICAL_SYNC));
    }
    for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN}) {
        GrDeviceSetModeMetric(device, mode, GR_METRIC_ANTIALIAS, uint32_t(PrefGetEnum(ENUM_MULTI_SAMPLE)));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_SHADER_LEVEL, uint32_t(PrefGetEnum(ENUM_SHADER_QUALITY)));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_ANISOTROPIC, PrefGetValue(VALUE_TEX_FILTER_MODE));
    }
    GrDeviceSetTitle(device, u"Kestrune");

    // PARAM_MCE tries full screen even when a preference or parameter asks for a window. If full
    // screen does not validate, control falls through to the windowed attempt.
    if (ParamGetFlag(PARAM_MCE) || (!PrefGetFlag(FLAG_WINDOWED) && !ParamGetFlag(PARAM_WINDOWED))) {
        if (Validate(device, GR_MODE_FULLSCREEN))
            return 1;
    }
    // The old borderless-full-screen flag becomes the borderless setting once.
    if (PrefGetFlag(FLAG_WINDOWED_FULLSCREEN)) {
        // The value is written before the flag is cleared, and before the frameless metric below
        // reads it, so the carried-over choice already counts in this run.
        PrefSetValue(VALUE_SCREEN_BORDERLESS, 2);
        PrefSetFlag(FLAG_WINDOWED_FULLSCREEN, 0);
    }
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_FRAMELESS, PrefGetValue(VALUE_SCREEN_BORDERLESS));
    if (Validate(device, GR_MODE_WINDOWED))
        return 1;

    // Neither wanted mode worked. Antialiasing is dropped for both modes and stays off through the
    // attempts below, starting with full screen at the size chosen above and no set refresh rate.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS, 0);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, 0);
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0);
    if (GrDeviceValidate(device))
        return 1;
    struct Fallback {
        uint32_t width, height, bits;
    };
    // At 1024 x 768 and 800 x 600 the lower colour depth is tried before the size is reduced.
    constexpr Fallback s_fallbacks[] = {{1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16}};
    for (const Fallback &f : s_fallbacks)
        if (TryFullscreen(device, f.width, f.height, f.bits))
            return 1;
    return 0;
}

// Returns 1 once everything is up. On failure it returns 0 with the device destroyed and an exit
// posted, before the frame system has been started.
int32_t UiInitialize(void *, const ClientOptions *options) {
    UiContextCreate();
    // Copied first because the device set-up just below already reads a field of it.
    s_options = *options;

    HGrDevice device = nullptr;
    // Modifier keys held at start act as the request for a safe display, which gives 800 x 600
    // whatever size is stored.
    if (!UiCreateDevice(&device, s_options.modifierKeysHeld)) {
        LogMsgA(2, "Graphics: no display mode could be set up");
        AlertShow(Builtin(TEXTEMB_NO_3D).c_str(), URL_NO_3D);
        Fail(device);
        return 0;
    }
    if (!CheckAdapter(device)) {
        Fail(device);
        return 0;
    }

    // Registered only once the device has passed its checks; UiDestroy removes the same handler.
    EventRegister(EVENT_DEVICE_MSG_0, UiOnDeviceError, 0);
    // Must come before the local handle is given up below, since the texture reduction loop
    // further down passes a null device.
    GrDeviceSetDefault(device);
    if (ParamGetFlag(PARAM_NOSHADERS))
        GrDeviceDisableCaps(device, CAPS_SHADERS);
    FrameInitialize(device);
    ChooseLanguages();
    UiLanguageRegisterStringFiles();
    FrameSetUiScale(PrefGetEnum(ENUM_UI_SCALE));
    SndSetWindow(GrDeviceGetWindow(device));
    // The frame system and the event context hold the device from here.
    GrDeviceDestroy(device);
    // Hides the interface without leaving anything out: the rest of start-up still runs, so fonts,
    // styles and forms are defined as usual.
    if (ParamGetFlag(PARAM_NOUI)) {
        FrameShowUi(0);
        AvHideInterface();
    }
    FrameKeySetRemapTable(KEY_BINDINGS, ConstKeyGetDefaultBindings());
    if (s_options.postProcess)
        PostProcInit();
    UiApplyClientOptions(s_options);
    GmSetCameraFov(float(PrefGetValue(VALUE_CAMERA_FOV)));
    // The stored speed is a percentage, so 150 gives 1.5; the field of view above is passed as
    // stored.
    GmSetCameraRotateSpeed(float(PrefGetValue(VALUE_CAMERA_ROTATION_SPEED)) / 100);
    // Any reduction is taken: each texture skips at most its own levels.
    for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN})
        GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_TEXTURE_REDUCTION, s_options.textureLod);
    ImpostorsInitialize();
    ModelEffectsLoad(EFFECT_FILE, nullptr);
    DefineFonts();
    DefineTextStyles();
    // An archive file id is written as a short coded path, for which three 16-bit units are set
    // aside.
    char16_t art[3];
    BuildArchiveFilePath(MARKUP_ART_FILE, art);
    CtlTextMlSetArt(art, {16, 16}, {0, 0}, {16, 16}, {0, 3});
    // A missing form file is logged by the loader; the screens then lay out
    // from their built-in forms.
    char16_t form[3];
    BuildArchiveFilePath(FORM_FILE, form);
    FrameLoadFormFile(form);
    return 1;
}

// Largely undoes UiInitialize from the newest part back, so that whatever uses the frames is gone
// before FrameShutdown, and the UI context, made first, goes last.
void UiDestroy() {
    // A player who quits in the game leaves a world behind: its agent views
    // talk to the frames, so they stop before the frames go.
    if (GmWorldIsLoaded())
        GmWorldUnload();
    // Clears the art that UiInitialize gave the markup text while the frame system is still there.
    CtlTextMlSetArt(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    EventUnregister(EVENT_DEVICE_MSG_0, UiOnDeviceError);
    SndSetWindow(nullptr);
    // Post-processing is started only when the options ask for it, hence the test.
    if (PostProcIsInitialised())
        PostProcShutdown();
    ImpostorsRelease();
    FrameShutdown();
    UiContextDestroy();
}

void UiOnDeviceError(const EventInfo *, const void *) {
    // The alert comes before the exit is posted, so the player sees the reason before the client
    // begins to close.
    AlertShow(Builtin(TEXTEMB_DRIVER_ERROR).c_str(), URL_DRIVER_ERROR);
    LogMsgA(2, "Driver internal error encountered.");
    EventPostExit();
}

// Works in stages: the caller's wish, a cap from the command line or the preferences, the general
// bounds, the resting rate and last the hand-over to vertical sync. Later stages rely on the limit
// left by earlier ones, so their order matters.
void UiSetFrameRateLimit(uint32_t asked) {
    // An asked rate of 0 means no wish, and starts from the highest rate.
    uint32_t limit = asked ? asked : FPS_MAX;
    const bool device = GrDeviceExists();
    const uint32_t reported = device ? GrDeviceGetMetric(nullptr, GR_METRIC_DISPLAY_REFRESH) : 0;
    const uint32_t display = reported ? reported : DISPLAY_REFRESH_DEFAULT;
    bool clamp = true;
    // A rate given on the command line replaces the preference, but can only lower the limit:
    // asked 60 with 144 given stays 60. A given 5 is raised to 15 by the bounds below.
    if (const uint32_t fps = ParamGetValue(PARAM_FPS)) {
        limit = std::min(limit, fps);
    } else {
        switch (PrefGetEnum(ENUM_FPS_LIMIT)) {
        case FPS_LIMIT_30:
            // The preference lowers a faster limit and never raises a slower one: asked 200
            // becomes 30, while asked 20 stays 20 and still goes through the bounds.
            if (limit >= 30) {
                limit = 30;
                clamp = false;
            }
            break;
        case FPS_LIMIT_60:
            if (limit >= 60) {
                limit = 60;
                clamp = false;
            }
            break;
        case FPS_LIMIT_DISPLAY:
            // With no wish from the caller and a 144 Hz display, 400 comes down to 144.
            limit = std::min(limit, display);
            break;
        default:
            break;
        }
    }
    if (clamp) {
        if (limit == 0 || limit > FPS_MAX)
            limit = FPS_MAX;
        else if (limit < FPS_MIN)
            limit = FPS_MIN;
    }
    // Applied after the bounds and only downwards, so a limit of 20 stays 20 on a resting screen.
    if (FrameGetRestingRenders() >= RESTING_RENDERS)
        limit = std::min(limit, FPS_RESTING);
    // Vertical sync paces the frames itself.
    if (device && limit >= display && GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC))
        limit = 0;
    // With vertical sync on a 60 Hz display, a limit of 60 or more goes out as 0, while a resting
    // screen's 30 is below the display's rate and is passed on.
    EventSetTickRate(limit);
}
