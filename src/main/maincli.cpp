/*
 * Carries the client from its command line to its end. ClientConnectExecutive ties the event
 * scheduler to the executive; ClientStartup then reads the options, checks the installation and
 * opens the archive. ClientStartMainContext packs the options into the data of a new event
 * context, whose create handler runs the update and starts login, interface, sound and map.
 * File-level flags record how far that got, so that OnExit and ClientExitSequence undo the steps
 * that ran.
 */
#include "main/maincli.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/os/exe/errdump/eddialog.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exefile.h"
#include "base/os/exe/exemain.h"
#include "base/os/install/ininstall.h"
#include "base/os/osdialog.h"
#include "base/os/exe/exethread.h"
#include "engine/agent/agapi.h"
#include "engine/model/mdlapi.h"
#include "engine/event/evtexe.h"
#include "engine/gr/grdev.h"
#include "engine/map/mapapi.h"
#include "base/os/osinput.h"
#include "base/os/ospatch.h"
#include "base/os/osshell.h"
#include "base/os/ostext.h"
#include "base/os/ospath.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/rtlfile.h"
#include "base/services/space.h"
#include "base/services/url.h"
#include "composite/cpsapi.h"
#include "lang/langapi.h"
#include "const/consttext.h"
#include "download/dlapi.h"
#include "download/dlchoose.h"
#include "download/dlstartup.h"
#include "download/dlwnd.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sonodev.h"
#include "engine/text/textapi.h"
#include "main/mainlog.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcconn.h"
#include "net/diaglib/diaglib.h"
#include "net/filecli/fcapi.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "ui/uiapi.h"
#include "ui/uidefs.h"

namespace {
// Options without a command-line name.
constexpr uint32_t PARAM_FLAG_16 = 16;
constexpr uint32_t PARAM_NO_DOWNLOAD = 17;
constexpr uint32_t PARAM_FLAG_24 = 24;
constexpr uint32_t PARAM_STRING_47 = 47;

// Preference rows the options record reads.
constexpr uint32_t FLAG_POST_PROCESS = 44;
constexpr uint32_t FLAG_SOUND_EAX = 54;
constexpr uint32_t FLAG_SOUND_GLOBAL_FOCUS = 55;
constexpr uint32_t FLAG_SOUND_HARDWARE_3D = 56;
constexpr uint32_t FLAG_SOUND_OPTIMIZE_STEREO = 78;
constexpr uint32_t FLAG_NO_LOD = 84;
constexpr uint32_t ENUM_REFLECTIONS = 2;
constexpr uint32_t ENUM_SHADOW_QUALITY = 4;
constexpr uint32_t ENUM_TERRAIN_QUALITY = 5;
constexpr uint32_t VALUE_SOUND_QUALITY = 19;
constexpr uint32_t VALUE_TERRITORY = 21;
constexpr uint32_t VALUE_TEXTURE_LOD = 22;
constexpr uint32_t VALUE_VOL_BACKGROUND = 24;
constexpr uint32_t VALUE_VOL_DIALOG = 25;
constexpr uint32_t VALUE_VOL_EFFECT = 26;
constexpr uint32_t VALUE_VOL_MUSIC = 27;
constexpr uint32_t VALUE_VOL_UI = 28;
constexpr uint32_t VALUE_VOL_MASTER = 39;
constexpr uint32_t STRING_EMAIL = 0;
constexpr uint32_t STRING_SECURITY_CHARACTER = 2;

constexpr uint32_t TICK_RATE = 60;
constexpr uint32_t INACTIVE_FRAME_RATE = 60;
constexpr uint32_t SOUND_CATEGORY_FILE = 175192;
constexpr uint32_t SOUND_ENVIRONMENT_FILE = 175191;
constexpr uint32_t PATH_CHARS = 260;
constexpr uint32_t INSTALL_TEXT_FIRST = 27;
// Names this copy of the game to the desktop's game list.
constexpr uint8_t INSTALL_INSTANCE_GUID[16] = {0x4b, 0x73, 0x52, 0x75, 0x6e, 0x65, 0x47, 0x61,
                                               0x6d, 0x65, 0x2d, 0x30, 0x30, 0x30, 0x30, 0x31};

// Created in ClientStartup, drained on ticks and destroyed in ClientExitSequence, where null means
// there is nothing to close.
HLogQueue s_logQueue;
// Set before DownloadStartup is called, so the shutdown also runs after a failed start.
bool s_downloadStarted;
// True when the running program is the installed one or has its own .dat file beside it;
// DownloadRun receives the inverse.
bool s_installedCopy;
uint32_t s_active;  // of the main context
// The login client is only stopped when it was started: a failed download
// start quits before it runs.
bool s_loginStarted;
bool s_uiStarted;  // UiInitialize was called: UiDestroy undoes what it did
bool s_rootCreated;
bool s_loginReported;
bool s_mapVisStarted;  // MapVisInit ran: its shutdown undoes it
EventHandler s_tickHook;

// A start-up that cannot go on says why, on stderr and in the log, and the
// process ends with a non-zero code.
void StartupFailed(const char *why) {
    // Said on standard error here; the log file keeps it as well (at a
    // severity the relay to standard error does not repeat).
    LogMsgA(1, "Start-up failed: %s", why);
    fprintf(stderr, "Kestrune: start-up failed: %s\n", why);
    // This sets the exit code and nothing more; ending the run is left to the caller, which posts
    // the quit or returns false.
    ExeSetExitCode(1);
}

// ------------------------------------------------------- handlers

void Activate() {
    // Focus and activation events can report the same change, so a repeated one is dropped here.
    if (s_active)
        return;
    s_active = 1;
    SndSetActive(true);
    UiSetFrameRateLimit(0);
}

void Deactivate() {
    if (!s_active)
        return;
    s_active = 0;
    SndSetActive(false);
    UiSetFrameRateLimit(INACTIVE_FRAME_RATE);
}

void OnFocusGained(const EventInfo *, const void *) {
    Activate();
}

void OnFocusLost(const EventInfo *, const void *) {
    Deactivate();
}

// Matters in full screen only; in a window the focus events alone decide. The flag is reduced to 0
// or 1 so that it can be compared with s_active.
void OnAppActivate(const EventInfo *info, const void *data) {
    // A shorter record cannot hold the four-byte flag read below.
    if (info->bytes < 4)
        return;
    uint32_t flag;
    memcpy(&flag, data, 4);
    flag = flag ? 1 : 0;
    if (GrDeviceGetMode(nullptr) != GR_MODE_FULLSCREEN || flag == s_active)
        return;
    if (flag)
        Activate();
    else
        Deactivate();
}

// Tells the player once when the login client has given up on reaching a
// login server (no address found, or none answered).
void ReportLoginState() {
    if (!s_rootCreated || s_loginReported)
        return;
    const int status = GcConnGetStatus();
    // Pending returns without setting s_loginReported, so the next tick asks again.
    if (status == GC_STATUS_PENDING)
        return;
    s_loginReported = true;
    char16_t server[128];
    GcConnDescribeServer(server, 128);
    char text[512];
    // Separates a server that answered and then dropped the connection from one that was not
    // reached, since the player can act on the second by naming another address.
    if (GcConnAuthWasReached())
        StrPrintfA(text, sizeof(text),
                   "the login server at %S was reached but its connection ended (error %d): the log names the "
                   "reason",
                   server, status);
    else
        StrPrintfA(text, sizeof(text),
                   "no login server could be reached at %S (error %d); name another with -authsrv host:port, or "
                   "map the name to an address with KS_HOSTS=name=address",
                   server, status);
    LogMsgA(1, "Login: %s", text);
    fprintf(stderr, "Login: %s; running until quit\n", text);
}

void OnTick(const EventInfo *info, const void *data) {
    // The limit is applied again on each tick. s_active starts at 0, so the client runs at the
    // inactive rate of 60 until an activation or focus event arrives.
    UiSetFrameRateLimit(s_active ? 0 : INACTIVE_FRAME_RATE);
    ReportLoginState();
    MainLogDrain(s_logQueue);
    // The hook runs last, after the log has been drained for this tick.
    if (s_tickHook)
        s_tickHook(info, data);
}

// A start-up step's line for the player: on standard error and in the log.
void SayStep(const char *line) {
    LogMsgA(1, "%s", line);
    fprintf(stderr, "%s\n", line);
}

// One line for the player: the display mode the interface opened in.
void ReportDisplay() {
    const char *kind = GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN ? "full screen " : "";
    char line[80];
    // The longest line fits: 20 characters of label and mode, two numbers of up to ten digits, the
    // x and the terminator make 42 bytes.
    snprintf(line, sizeof(line), "Window: %s%ux%u", kind, GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH),
             GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT));
    SayStep(line);
}

// Also runs after a start-up that stopped half way, because it is registered before anything can
// fail. The flagged steps are undone only if they were begun, and each flag is cleared before its
// shutdown call so that it cannot run twice.
void OnExit(const EventInfo *, const void *) {
    PrefFlushLocal();
    // Stops ReportLoginState from reporting a connection that ends because of the exit itself.
    s_rootCreated = false;
    if (s_uiStarted) {
        s_uiStarted = false;
        UiDestroy();
    }
    AgentUpdate(1);
    if (s_loginStarted) {
        s_loginStarted = false;
        GcApiShutdown();
    }
    // The map holds models and plays sounds: dropped before either stops.
    MapUnload();
    if (s_mapVisStarted) {
        s_mapVisStarted = false;
        MapVisShutdown();
    }
    // From here on no flag guards the calls: they are reached even when the update failed before
    // CompositeInit.
    CompositeShutdown();
    ModelShutdown();
    SndShutdown();
    // Detaches the map callbacks once the sound manager has stopped.
    SndEnvSetMapQuery(nullptr);
}

// One line for the player: what the sound manager plays through.
void ReportSound() {
    char line[160];
    // The null device is tested first, and the suffix tells a player's own -nosound from a device
    // that is off for another reason.
    if (SndIsNullDevice())
        snprintf(line, sizeof(line), "Sound: off%s", ParamGetFlag(PARAM_NOSOUND) ? " (-nosound)" : "");
    else if (SndGetDevice() == SndGetSonoDevice())
        snprintf(line, sizeof(line), "Sound: output %s, device %s", SonoDeviceGetOutputName(),
                 SndGetDevice()->GetDeviceName());
    else
        snprintf(line, sizeof(line), "Sound: output %s", SndGetDevice()->GetDeviceName());
    SayStep(line);
}

// Mixes both halves of the 64-bit file time into two seeds. The shifted term is the low word of
// the time divided by 1024: with hi = 1 and lo = 0x400 it is 0x400001. Hashing then spreads the
// differences between nearby start times.
void SeedRandom() {
    const uint64_t fileTime = TimeGetFileTime();
    const uint32_t hi = uint32_t(fileTime >> 32);
    const uint32_t lo = uint32_t(fileTime);
    const uint32_t x = ~hi ^ lo;
    const uint32_t y = ((hi << 22) | (lo >> 10)) ^ ~lo;
    RandomSeed(HashUnsigned(y), HashUnsigned(x));
}

// The options are tested in order and the first one set wins, so -nosound beats all the others.
// The fast buffer option sets a variable but leaves the device type as it was, and counts only
// when none of the earlier options is given.
void SelectSound() {
    // The game's sound device plays through the sound library.
    SndRegisterDevice(SND_DEVICE_LIBRARY, SndGetSonoDevice());
    if (ParamGetFlag(PARAM_NOSOUND)) {
        SndSetDeviceType(SND_DEVICE_NONE);
    } else if (ParamGetFlag(PARAM_MUTE)) {
        SndSetDeviceType(SND_DEVICE_MUTE);
    } else if (ParamGetFlag(PARAM_DSOUND)) {
        SndSetDeviceType(SND_DEVICE_DSOUND);
    } else if (ParamGetFlag(PARAM_SNDASIO)) {
        SndSetVariable(SND_VAR_ASIO, 1);
        SndSetDeviceType(SND_DEVICE_LIBRARY);
    } else if (ParamGetFlag(PARAM_SNDWINMM)) {
        SndSetVariable(SND_VAR_WINMM, 1);
        SndSetDeviceType(SND_DEVICE_LIBRARY);
    } else if (ParamGetFlag(PARAM_SNDFASTBUF)) {
        SndSetVariable(SND_VAR_FASTBUF, 1);
    }
    char16_t path[3];
    BuildArchiveFilePath(SOUND_CATEGORY_FILE, path);
    SndLoadCategories(path);
    BuildArchiveFilePath(SOUND_ENVIRONMENT_FILE, path);
    SndLoadEnvironments(path);
    // Categories and environments are loaded before the start, and the report comes after it, when
    // the device in use is known.
    SndInit(0);
    ReportSound();
}

// The sound manager's occlusion asks the current map whether a segment is
// blocked (sight data and the terrain).
bool SoundMapSegmentHit(const SndVec3 *from, const SndVec3 *to, uint32_t flags, float *fraction) {
    return MapSightTest(MathVec3{from->x, from->y, from->z}, MathVec3{to->x, to->y, to->z}, flags, fraction, 0.0f);
}

// Has static lifetime because the sound environment is handed its address and OnExit detaches it
// much later.
const SndMapQuery s_soundMapQuery = {MapIsLoaded, SoundMapSegmentHit};

// ------------------------------------------------------- options record

void PutLe32(uint8_t *p, uint32_t v) {
    // Writes the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t *p) {
    // Each byte is widened before its shift; a top byte of 0x80 or more would otherwise be shifted
    // into the sign bit of an int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Walks the record's fields in order; the same walk packs and unpacks.
template <class Word, class Text>
void WalkFields(Word word, Text text, ClientOptions *o) {
    // The order of these calls is the layout of the packed record. Moving a field moves the
    // password, and CLIENT_OPTIONS_PASSWORD_OFFSET must then follow it.
    word(&o->flags);
    word(&o->soundEax);
    word(&o->optimizeStereo);
    text(o->email, CLIENT_EMAIL_CHARS);
    word(&o->modifierKeysHeld);
    word(&o->postProcess);
    word(&o->soundGlobalFocus);
    word(&o->hardware3d);
    text(o->password, CLIENT_PASSWORD_CHARS);
    text(o->characterName, CLIENT_CHARACTER_CHARS);
    uint32_t *tail[] = {&o->reflections, &o->shadowQuality, &o->terrainQuality, &o->textureLod,
                        &o->noLod,       &o->volMaster,     &o->volMusic,       &o->volBackground,
                        &o->volDialog,   &o->volEffect,     &o->volUi,          &o->soundQuality};
    for (uint32_t *field : tail)
        word(field);
}
}  // namespace

void ClientOptionsFill(ClientOptions *o) {
    // Clears the space behind the short texts too, since packing writes every character of each
    // buffer.
    memset(o, 0, sizeof(*o));
    // Option 16 sets bit 0 and option 24 sets bit 1, so both together give 3.
    o->flags = (ParamGetFlag(PARAM_FLAG_16) ? 1u : 0u) | (ParamGetFlag(PARAM_FLAG_24) ? 2u : 0u);
    o->soundEax = PrefGetFlag(FLAG_SOUND_EAX);
    o->optimizeStereo = PrefGetFlag(FLAG_SOUND_OPTIMIZE_STEREO);
    const char16_t *email = ParamGetString(PARAM_EMAIL);
    ASSERTMSG(email, "email");
    // An address on the command line wins; an empty one falls back to the stored preference.
    StrCopy(o->email, email[0] ? email : PrefGetString(STRING_EMAIL), CLIENT_EMAIL_CHARS);
    // Sampled once at start-up, and true only while Alt, Ctrl and Shift are all down.
    o->modifierKeysHeld = OsInputIsKeyDownAsync(OS_KEY_ALT) && OsInputIsKeyDownAsync(OS_KEY_CTRL) &&
                          OsInputIsKeyDownAsync(OS_KEY_SHIFT);
    o->postProcess = PrefGetFlag(FLAG_POST_PROCESS);
    o->soundGlobalFocus = PrefGetFlag(FLAG_SOUND_GLOBAL_FOCUS);
    o->hardware3d = PrefGetFlag(FLAG_SOUND_HARDWARE_3D);
    const char16_t *password = ParamGetString(PARAM_PASSWORD);
    StrCopy(o->password, password ? password : u"", CLIENT_PASSWORD_CHARS);
    const char16_t *character = ParamGetString(PARAM_CHARACTER);
    const char16_t *securityCharacterName = PrefGetString(STRING_SECURITY_CHARACTER);
    ASSERTMSG(securityCharacterName, "securityCharacterName");
    // Same rule as for the email, except that the option may also be null here.
    StrCopy(o->characterName, character && character[0] ? character : securityCharacterName,
            CLIENT_CHARACTER_CHARS);
    o->reflections = uint32_t(PrefGetEnum(ENUM_REFLECTIONS));
    o->shadowQuality = uint32_t(PrefGetEnum(ENUM_SHADOW_QUALITY));
    o->terrainQuality = uint32_t(PrefGetEnum(ENUM_TERRAIN_QUALITY));
    o->textureLod = PrefGetValue(VALUE_TEXTURE_LOD);
    o->noLod = PrefGetFlag(FLAG_NO_LOD);
    o->volMaster = PrefGetValue(VALUE_VOL_MASTER);
    o->volMusic = PrefGetValue(VALUE_VOL_MUSIC);
    o->volBackground = PrefGetValue(VALUE_VOL_BACKGROUND);
    o->volDialog = PrefGetValue(VALUE_VOL_DIALOG);
    o->volEffect = PrefGetValue(VALUE_VOL_EFFECT);
    o->volUi = PrefGetValue(VALUE_VOL_UI);
    o->soundQuality = PrefGetValue(VALUE_SOUND_QUALITY);
}

void ClientOptionsPack(const ClientOptions &options, uint8_t out[CLIENT_OPTIONS_BYTES]) {
    // WalkFields takes a writable record because unpacking shares it, so the const input is
    // copied.
    ClientOptions copy = options;
    uint8_t *p = out;
    WalkFields(
        [&](uint32_t *v) {
            PutLe32(p, *v);
            p += 4;
        },
        [&](char16_t *text, uint32_t chars) {
            // Every character is written, including those after the terminator, which keeps the
            // record's size fixed. The letter A becomes 41 00.
            for (uint32_t i = 0; i < chars; ++i, p += 2) {
                p[0] = uint8_t(text[i]);
                p[1] = uint8_t(text[i] >> 8);
            }
        },
        &copy);
    // Fails when a field is added to the walk without adjusting CLIENT_OPTIONS_BYTES.
    ASSERT(p == out + CLIENT_OPTIONS_BYTES);
}

bool ClientOptionsUnpack(const void *data, uint32_t bytes, ClientOptions *options) {
    // A short record is refused before anything is written to options; bytes beyond the record are
    // ignored.
    if (bytes < CLIENT_OPTIONS_BYTES)
        return false;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    WalkFields(
        [&](uint32_t *v) {
            *v = GetLe32(p);
            p += 4;
        },
        [&](char16_t *text, uint32_t chars) {
            for (uint32_t i = 0; i < chars; ++i, p += 2)
                text[i] = char16_t(p[0] | (p[1] << 8));
            text[chars - 1] = 0;  // always terminated
        },
        options);
    return true;
}

void ClientInstallInit() {
    const char *texts[INSTALL_STRING_COUNT];
    for (uint32_t i = 0; i < INSTALL_STRING_COUNT; ++i)
        texts[i] = ConstTextEmbGet(INSTALL_TEXT_FIRST + i);
    InstallInit(texts, INSTALL_INSTANCE_GUID);
}

bool ClientIsInstalledCopy() {
    return s_installedCopy;
}

// The chooser takes no mode: the word only tells callers apart.
bool ClientInstallCheck([[maybe_unused]] uint32_t mode) {
    // True means the start-up goes on, false means the caller must quit. The chooser is reached
    // when an uninstall is asked for, or when this program is neither the installed one nor has an
    // archive of its own.
    char16_t installed[PATH_CHARS];
    InstallGetPath(PATH_CHARS, installed);
    // An empty path means that no installation is recorded, so there is nothing to choose.
    if (!installed[0])
        return true;
    const bool uninstall = ParamGetFlag(PARAM_UNINSTALL);
    char16_t program[PATH_CHARS];
    PathGetProgramPath(program, PATH_CHARS);
    const char16_t *ext = PathFindExtension(program);
    // The program file has no extension here; one with another extension is
    // not the game program (a test or tool host) and never asks.
    if (ext[0] && StrCmpI(ext, u".exe"))
        return true;
    if (!uninstall) {
        if (!StrCmp(program, installed)) {
            s_installedCopy = true;
            return true;
        }
        char16_t archive[PATH_CHARS];
        // Looks for an archive with the program's own name: Game.exe is paired with Game.dat in
        // the same directory.
        PathSetExt(archive, program, u".dat", PATH_CHARS);
        if (PathIsFile(archive)) {
            s_installedCopy = true;
            return true;
        }
    }
    // Checked ahead of the chooser, so no choice is offered that could not be carried out.
    if (!InstallCheckAdmin()) {
        StartupFailed(InStrGet(5));
        return false;
    }
    switch (DownloadChooseInstall(installed, uninstall)) {
    // This copy carries on only if the recorded program file no longer exists.
    case DOWNLOAD_CHOOSE_RUN:
        // Starting the installed program is left to the self-patch launcher.
        return !PathIsFile(installed);
    // Clearing the flag makes the create handler pass true as DownloadRun's first argument.
    case DOWNLOAD_CHOOSE_REINSTALL:
        s_installedCopy = false;
        return true;
    case DOWNLOAD_CHOOSE_UNINSTALL:
        InstallUninstall();
        return false;
    case DOWNLOAD_CHOOSE_CLOSED:
        return false;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'inst'");
        return false;
    }
}

// Runs inside the new context. A step that fails returns early; the exit handler registered at the
// top then undoes what was started.
void ClientCreateHandler(const EventInfo *info, const void *data) {
    // Comes first so that every early return below still gets its clean-up.
    EventRegister(EVENT_EXIT, OnExit, 0);
    EventRegister(EVENT_APP_ACTIVATE, OnAppActivate, 0);
    EventRegister(EVENT_FOCUS_GAINED, OnFocusGained, 0);
    EventRegister(EVENT_FOCUS_LOST, OnFocusLost, 0);
    EventRegister(EVENT_TICK, OnTick, 0);
    EventSetTickRate(TICK_RATE);
    SeedRandom();
    TextSetEncryptedIds(TEXT_STRINGS, ConstTextGetEncryptedIds());
    ModelSetKeepUnusedFiles(1);
    if (EventContextIsPlayback())
        ModelDisableImpostors(true);
    const int32_t territory = InstallGetTerritory();
    // A stored territory outside 0 to 6 is replaced by the preference.
    if (territory < 0 || territory > 6)
        InstallSetTerritory(PrefGetValue(VALUE_TERRITORY));

    ClientOptions options;
    // The options follow 16 bytes at the head of the event's data. The size test has to come
    // first, because the subtraction after it is unsigned and would wrap for a shorter event.
    constexpr uint32_t TIME_RECORD_BYTES = 16;
    const bool haveOptions =
        info->bytes >= TIME_RECORD_BYTES &&
        ClientOptionsUnpack(static_cast<const uint8_t *>(data) + TIME_RECORD_BYTES, info->bytes - TIME_RECORD_BYTES,
                            &options);
    // An event without a full record leaves the structure unset, so the interface gets zeros
    // instead.
    if (!haveOptions)
        memset(&options, 0, sizeof(options));

    const bool update = ParamGetFlag(PARAM_UPDATE) || ParamGetFlag(PARAM_REPAIR);
    if (!DownloadRun(!s_installedCopy, ParamGetFlag(PARAM_IMAGE), update, 0, ParamGetFlag(PARAM_FQDN))) {
        // Asked to quit during the update: an ordinary end, not a failure.
        if (!EventIsQuitting()) {
            char why[512];
            StrPrintfA(why, sizeof(why), "the update did not finish: %s", DownloadGetFailure());
            StartupFailed(why);
        }
        EventQuit();
        return;
    }
    CompositeInit();
    if (!GcApiStartup(FcSrvGetPort())) {
        StartupFailed("the login client did not start");
        EventQuit();
        return;
    }
    s_loginStarted = true;
    // Set before the call, unlike the login flag, so that OnExit also runs UiDestroy after an
    // interface start that failed part way.
    s_uiStarted = true;
    if (!UiInitialize(nullptr, &options)) {
        // The interface said why (an alert) and posted the exit.
        StartupFailed("the user interface did not start: no display mode could be set up, or the adapter "
                      "warning was declined");
        MainLogDrain(s_logQueue);
        return;
    }
    ReportDisplay();
    MainLogDrain(s_logQueue);
    // Reached only once the interface is up, so a failed interface start never opens a sound
    // device.
    SelectSound();
    SndEnvSetMapQuery(&s_soundMapQuery);
    MapVisInit();
    s_mapVisStarted = true;
    UiCreateRootFrame();
    // From now on ticks may report the login state, and clearing the latch below allows one
    // report.
    s_rootCreated = true;
    s_loginReported = false;
    if (ParamGetFlag(PARAM_LODFULL)) {
        ModelDisableLod(true);
        ModelDisableImpostors(true);
    }
    // The progress window stays until the root frame exists to take its place.
    DownloadCloseProgress();
}

// Takes one of three ways: replay a recorded file, quit for option 47, or start a normal context
// with the packed options.
void ClientStartMainContext() {
    const char16_t *playback = ParamGetString(PARAM_PLAYBACK_FILE);
    if (playback && playback[0]) {
        // The playback context ends itself at the end of its file, and the
        // last context's end shuts the executive down: asking for shutdown
        // here would end the client before the playback ran.
        EventContextCreatePlayback(ClientCreateHandler, playback);
        return;
    }
    const char16_t *string47 = ParamGetString(PARAM_STRING_47);
    if (string47 && string47[0]) {
        // Nothing is started for this option, so nothing would ever end the
        // executive's wait: quit rather than hang.
        LogMsgA(1, "Start-up: option 47 is set; nothing to run");
        EventQuit();
        return;
    }

    // Has to precede ClientOptionsFill, which reads most of its fields from the preferences.
    PrefInitialize();
    ClientOptions options;
    ClientOptionsFill(&options);
    uint8_t packed[CLIENT_OPTIONS_BYTES];
    ClientOptionsPack(options, packed);
    const char16_t *recordFile = ParamGetString(PARAM_RECORD_FILE);
    // Marks the password's place in the packed record by byte offset and length, two bytes for
    // each character.
    const EventRecordMask mask = {CLIENT_OPTIONS_PASSWORD_OFFSET, CLIENT_PASSWORD_CHARS * 2};
    EventContextCreate(ClientCreateHandler, CLIENT_OPTIONS_BYTES, packed,
                       recordFile && recordFile[0] ? recordFile : nullptr, &mask);
    // Both buffers hold the password, so they are wiped, but only after the context was created
    // from them.
    memset(packed, 0, sizeof(packed));
    memset(&options, 0, sizeof(options));
}

// Each way out before the last line posts a quit and returns, so the later steps may rely on the
// earlier ones.
void ClientStartup() {
    PathSetCurrentToProgramDir();
    UrlSetLanguage(int(LangGetUserDefault()));
    // The ten dialog texts are rows 42 to 51 of the embedded table.
    for (unsigned i = 0; i < 10; ++i)
        ErrSetDialogText(i, ConstTextEmbGet(42 + i));
    s_logQueue = LogQueueCreate(0);
    ExeWatchdogStart(1, 0);
    ParamParseCommandLine();

    // Comes after parsing, so the loopback address replaces servers named on the command line.
    if (ParamGetFlag(PARAM_LOCAL_SERVERS)) {
        ParamSetString(PARAM_AUTHSRV, u"127.0.0.1");
        ParamSetString(PARAM_PORTAL, u"127.0.0.1");
    }
    if (ParamGetFlag(PARAM_EXIT)) {
        EventQuit();
        return;
    }

    ClientInstallInit();
    char16_t userData[PATH_CHARS];
    if (InstallGetUserDataPath(userData, PATH_CHARS) && PathCreateDirectory(userData, PATH_CREATE_PARENTS) == 0)
        OsSetUserDataFolder(userData);
    // The diagnosis runs instead of the game: it needs the user data folder, but neither the
    // install check nor the archive.
    if (ParamGetFlag(PARAM_DIAG)) {
        char16_t logPath[PATH_CHARS];
        PathJoin(logPath, userData, u"NetworkDiag.log", PATH_CHARS);
        DiagRun(logPath);
        EventQuit();
        return;
    }
    if (!ClientInstallCheck(0)) {
        EventQuit();
        return;
    }

    const char16_t *authsrv = ParamGetString(PARAM_AUTHSRV);
    if (authsrv && authsrv[0]) {
        // An address that cannot be parsed is reported and the start goes on with the usual
        // lookup.
        if (GcApiSetServerAddress(authsrv))
            fprintf(stderr, "Login server: %s (-authsrv)\n", OsShellToUtf8(authsrv).c_str());
        else
            fprintf(stderr, "Login server: -authsrv %s is not an address (a.b.c.d[:port]); looking up the usual name\n",
                    OsShellToUtf8(authsrv).c_str());
    }
    s_downloadStarted = true;
    // The archive's file operations go through the executive's file slots.
    ExeIoFileRegister();
    // Option 17 has no command-line name: KS_NO_DOWNLOAD sets it, for running
    // without a file server (the update is skipped, nothing is downloaded).
    const char *noDownload = getenv("KS_NO_DOWNLOAD");
    // Unset, empty or exactly 0 leaves the option as it was; any other value, even 00, turns
    // downloads off.
    if (noDownload && noDownload[0] && strcmp(noDownload, "0") != 0)
        ParamSetFlag(PARAM_NO_DOWNLOAD, 1);
    DownloadSetEnabled(!ParamGetFlag(PARAM_NO_DOWNLOAD));
    if (!DownloadStartup()) {
        StartupFailed("the data archive Ks.dat could not be opened");
        EventQuit();
        return;
    }
    char16_t programDir[PATH_CHARS];
    PathGetProgramDir(programDir, PATH_CHARS);
    // UTF-8 needs at most three bytes for one UTF-16 unit, so 260 characters fit in 780 bytes.
    char shown[PATH_CHARS * 3];
    OsPathToNative(shown, programDir, sizeof(shown));
    fprintf(stderr, "Archive: Ks.dat in %s\n", shown);

    ClientStartMainContext();
}

// The download module goes first, while the log queue still exists. Clearing the flag and the
// queue handle lets a second call pass over both steps.
void ClientExitSequence() {
    if (s_downloadStarted) {
        s_downloadStarted = false;
        DownloadShutdown();
    }
    if (s_logQueue) {
        MainLogClose(s_logQueue);
        LogQueueDestroy(s_logQueue);
        s_logQueue = nullptr;
    }
    if (ParamGetFlag(PARAM_MCE))
        OsReturnToMediaCenter();
    // Every context has ended: the scratch blocks kept for reuse go.
    SpaceDestroy();
}

// ------------------------------------------------------- executive

void ClientSetTickHook(EventHandler hook) {
    // Holds a single hook: a new one replaces the old, and null turns it off.
    s_tickHook = hook;
}

void ClientConnectExecutive() {
    // The scheduler keeps its own clocks; its idle procedure, shutdown,
    // sleep and wake-ups go to the executive.
    static EventExecutive s_executive;
    // Resets the scheduler's table before copying it, so a repeated call does not start from the
    // table installed the last time. Entries not replaced below keep the copied values.
    EventSetExecutive(nullptr);
    s_executive = EventGetExecutive();
    s_executive.registerIdle = ExeRegisterIdleProc;
    s_executive.unregisterIdle = ExeUnregisterIdleProc;
    s_executive.requestShutdown = ExeRequestShutdown;
    s_executive.sleep = ExeSleep;
    s_executive.signalWorker = ExeSignalWorker;
    // The scheduler gets a pointer, which is why the table is static.
    EventSetExecutive(&s_executive);
    ExeInitialize();
}
