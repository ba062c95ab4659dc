/*
 * Takes a screenshot in two steps. UiScreenshotBegin saves the current detail settings, raises
 * them, hides the cursor and optionally the interface, and asks for a render; once that frame is
 * drawn, UiScreenshotTake reads it back, writes it under a free number, reports it in chat and
 * restores everything. The saved settings live in file-level variables between the two calls, and
 * s_waitComplete marks that interval, so each shot that begins needs one take.
 */
#include "ui/uiscreenshot.h"

#include <algorithm>
#include <bitset>

#include "agentview/avapi.h"
#include "agentview/avprefs.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/install/ininstall.h"
#include "base/os/ospath.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "comm/commcli.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frrest.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"
#include "param/param.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t SHOT_NUMBERS = 1000;  // 001..999
constexpr uint32_t SHOT_DETAIL = 3;

bool s_waitComplete;
// Remembers that this shot hid the interface, so the take does not show one it never hid.
bool s_hideUi;
uint32_t s_savedReflections;
uint32_t s_savedTerrain;
uint32_t s_savedShadows;
uint32_t s_savedTextureLod;

// Both modes are written, so the value holds whether the device runs full-screen or windowed.
void SetTextureLod(uint32_t value) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_REDUCTION, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_REDUCTION, value);
}

// The number in the three characters before the extension; 0 when they are
// not all digits.
uint32_t ReadNumber(const char16_t *fileName) {
    const char16_t *ext = PathFindExtension(fileName);
    // With fewer than three characters before the extension, ext - 3 would point in front of the
    // string.
    if (ext - fileName <= 2)
        return 0;
    uint32_t n = 0;
    // For "ks012.jpg" the extension starts at offset 5, and the digits 0, 1, 2 build up 0, 1, 12.
    for (const char16_t *c = ext - 3; c < ext; ++c) {
        if (*c < u'0' || *c > u'9')
            return 0;
        n = n * 10 + uint32_t(*c - u'0');
    }
    return n;
}

}  // namespace

void UiScreenshotBegin(int32_t keepUi) {
    // A second request must not get further: it would save the raised settings over the player's
    // own, and the take would then restore the wrong ones.
    if (s_waitComplete)
        return;
    if (!keepUi) {
        s_hideUi = true;
        FrameShowUi(0);
        AvHideInterface();
    }
    FrameShowCursor(0);
    ModelDisableImpostors(true);
    s_savedReflections = MapPrefGet(MAP_PREF_REFLECTIONS);
    s_savedShadows = AvPrefGet(AV_PREF_SHADOW_DETAIL);
    s_savedTextureLod = GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_REDUCTION);
    s_savedTerrain = MapPrefGet(MAP_PREF_TEX_QUALITY);
    MapPrefSet(MAP_PREF_TEX_QUALITY, SHOT_DETAIL);
    MapPrefSet(MAP_PREF_REFLECTIONS, SHOT_DETAIL);
    // Shadows already above the shot's level keep their value; the two map settings are simply set
    // to it.
    AvPrefSet(AV_PREF_SHADOW_DETAIL, std::max(s_savedShadows, SHOT_DETAIL));
    SetTextureLod(0);
    MapApplyTerrainPrefs();
    s_waitComplete = true;
    FrameRequestRender();  // a still screen draws once more to be read
}

void UiScreenshotTake() {
    // Without a begin, the saved values would be zero or left from an earlier shot, and would be
    // written into the player's settings below.
    ASSERTMSG(s_waitComplete, "s_waitComplete");
    char16_t path[UI_SCREENSHOT_PATH_CHARS];
    if (!UiScreenshotMakeName(UI_SCREENSHOT_PATH_CHARS, path)) {
        CommPostCodedText(UI_SCREENSHOT_CHAT_CHANNEL, TextEncodeId(UI_SCREENSHOT_TEXT_NO_NAME));
    } else if (UiScreenshotSave(UI_SCREENSHOT_PATH_CHARS, path)) {
        // Cleaned only after saving, so the file keeps its exact name. By now the path may end in
        // .bmp, as UiScreenshotSave changes it in place.
        TextCleanLiteral(path);
        CommPostCodedText(UI_SCREENSHOT_CHAT_CHANNEL,
                          TextEncode(UI_SCREENSHOT_TEXT_SAVED, TEXT_PARAM_STR1, path, TEXT_PARAM_NONE));
    }
    if (s_hideUi) {
        FrameShowUi(1);
        AvShowInterface();
        s_hideUi = false;
    }
    FrameShowCursor(1);
    ModelDisableImpostors(false);
    MapPrefSet(MAP_PREF_TEX_QUALITY, s_savedTerrain);
    MapPrefSet(MAP_PREF_REFLECTIONS, s_savedReflections);
    AvPrefSet(AV_PREF_SHADOW_DETAIL, s_savedShadows);
    SetTextureLod(s_savedTextureLod);
    MapApplyTerrainPrefs();
    // Cleared last, once the settings are back, so the next begin saves the player's own values.
    s_waitComplete = false;
}

bool UiScreenshotIsPending() {
    return s_waitComplete;
}

int32_t UiScreenshotMakeName(uint32_t chars, char16_t *path) {
    char16_t userData[UI_SCREENSHOT_PATH_CHARS];
    if (!InstallGetUserDataPath(userData, UI_SCREENSHOT_PATH_CHARS))
        return 0;
    char16_t folder[UI_SCREENSHOT_PATH_CHARS];
    PathMake(folder, UI_SCREENSHOT_PATH_CHARS, nullptr, userData, u"Screens", nullptr);
    // A non-zero result means failure.
    if (PathCreateDirectory(folder, PATH_CREATE_PARENTS)) {
        LogMsgA(2, "Screenshot: cannot make the folder %S", folder);
        return 0;
    }
    char16_t pattern[UI_SCREENSHOT_PATH_CHARS];
    // Any extension counts, so ks005.bmp occupies number 5 as surely as ks005.jpg does.
    PathMake(pattern, UI_SCREENSHOT_PATH_CHARS, nullptr, folder, u"ks???.???", nullptr);
    TArray<PathFindRecord> found;
    PathFindFiles(&found, pattern, 0x1);
    std::bitset<SHOT_NUMBERS> used;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < found.Count(); ++i) {
        const uint32_t n = ReadNumber(PathFindFileName(found[i].path));
        highest = std::max(highest, n);
        if (n < SHOT_NUMBERS)
            used.set(n);
    }
    // Numbering goes on from the highest: 001, 002 and 007 give 8, leaving the gap alone. Once 999
    // exists the sum is 1000, and the lowest gap, here 3, is used instead.
    uint32_t next = highest + 1;
    if (next >= SHOT_NUMBERS) {
        next = 0;
        for (uint32_t n = 1; n < SHOT_NUMBERS; ++n) {
            if (!used.test(n)) {
                next = n;
                break;
            }
        }
        // Zero is never a valid number, so here it means that all of 1 to 999 are taken.
        if (!next)
            return 0;
    }
    char16_t name[16];
    // Padding to three digits is what lets ReadNumber find the number again: 7 becomes ks007.jpg.
    StrPrintf(name, 16, u"ks%03u.jpg", next);
    PathMake(path, chars, nullptr, folder, name, nullptr);
    return 1;
}

int32_t UiScreenshotSave(uint32_t chars, char16_t *path) {
    const Coord2u dims{GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH), GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT)};
    if (!dims.x || !dims.y)
        return 0;
    ImgBits srcBits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    ASSERTMSG(srcBits, "srcBits");
    ASSERTMSG(srcBits[0], "srcBits[0]");
    const uint32_t size[2] = {dims.x, dims.y};
    GrDeviceReadBack(nullptr, GR_FORMAT_ARGB8888, size, srcBits[0]);
    // The flag is tested first, so asking for bitmaps skips the JPEG attempt altogether.
    if (!ParamGetFlag(PARAM_BMP) && GrImageWriteFile(path, srcBits, nullptr, GR_FORMAT_XRGB8888, dims, 1)) {
        GrImageFree(srcBits);
        return 1;
    }
    // As a bitmap: asked for, or the JPEG could not be written.
    char16_t *ext = const_cast<char16_t *>(PathFindExtension(path));
    // What is left of the buffer from the dot onward: 100 characters with the dot at offset 60
    // leave 40.
    const uint32_t room = chars - uint32_t(ext - path);
    StrCopy(ext, u".bmp", room);
    ImgBits dstBits = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
    ASSERTMSG(dstBits, "dstBits");
    ASSERTMSG(dstBits[0], "dstBits[0]");
    // The bitmap is written from a 24-bit copy, so the alpha channel of the read-back is dropped.
    GrImageBlt(dstBits, nullptr, GR_FORMAT_RGB888, srcBits, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    const bool written = GrImageWriteFile(path, dstBits, nullptr, GR_FORMAT_RGB888, dims, 1);
    GrImageFree(srcBits);
    GrImageFree(dstBits);
    return written ? 1 : 0;
}
