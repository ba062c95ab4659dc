#include "base/os/ime/imeinput.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osshell.h"
#include "base/os/osshellsdl.h"
#include "base/os/ossysinfo.h"

#include <cstring>
#include <string>

namespace {

ImeComposition *s_state;
bool s_enabled;
bool s_focusAway;          // text input handed back while the window is away
uint32_t s_windowId;       // the attached game window, 0 for any
bool s_detached;           // the game window went: no window's events are ours
bool s_fullScreen;
ImeLang s_lang = IME_LANG_NONE;

void SdlStart() {
    if (const OsSdlApi *sdl = OsSdlVideo())
        sdl->SDL_StartTextInput();
}
void SdlStop() {
    if (const OsSdlApi *sdl = OsSdlVideo())
        sdl->SDL_StopTextInput();
}
void SdlRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (const OsSdlApi *sdl = OsSdlVideo()) {
        SDL_Rect r{x, y, w, h};
        sdl->SDL_SetTextInputRect(&r);
    }
}
void SdlClear() {
    if (const OsSdlApi *sdl = OsSdlVideo())
        sdl->SDL_ClearComposition();
}

void SdlShowUi(bool show) {
    if (const OsSdlApi *sdl = OsSdlVideo())
        sdl->SDL_SetHint(SDL_HINT_IME_SHOW_UI, show ? "1" : "0");
}

const ImePlatform kSdlPlatform{SdlStart, SdlStop, SdlRect, SdlClear, SdlShowUi};
ImePlatform s_platform = kSdlPlatform;

// Byte offsets of SDL are in characters of the UTF-8 text; our positions are
// 16-bit units.
uint32_t UnitsOfChars(const std::u16string &text, int chars) {
    uint32_t units = 0;
    for (int c = 0; c < chars && units < text.size(); ++c)
        units += (text[units] >= 0xD800 && text[units] < 0xDC00 && units + 1 < text.size()) ? 2 : 1;
    return units;
}

unsigned ImeReadComposition(const char *utf8, int start, int length, OsInputEvent *out, unsigned max) {
    ImeComposition *s = s_state;
    std::u16string comp = OsShellFromUtf8(utf8);
    if (!s->composing) {
        // A new composition starts at the edit box's selection.
        s->compEnd = s->compEnd < s->compStart ? s->compStart : s->compEnd;
    }
    ImeReplaceComposition(s, comp);
    s->compEnd = s->compStart + uint32_t(comp.size());
    s->runCount = 0;
    if (comp.empty()) {
        // The input method dropped its composition.
        s->cursor = s->compStart;
        s->composing = 0;
        s->korean = 0;
    } else {
        uint32_t selFrom = UnitsOfChars(comp, start < 0 ? 0 : start);
        uint32_t selTo = UnitsOfChars(comp, (start < 0 ? 0 : start) + (length < 0 ? 0 : length));
        s->cursor = s->compStart + selFrom;
        s->composing = 1;
        s->korean = s_lang == IME_LANG_KOR;
        auto addRun = [&](uint32_t a, uint32_t b, uint32_t attr) {
            if (a < b && s->runCount < IME_MAX_RUNS)
                s->runs[s->runCount++] = {s->compStart + a, s->compStart + b, attr};
        };
        addRun(0, selFrom, IME_ATTR_INPUT);
        addRun(selFrom, selTo, IME_ATTR_TARGET_CONVERTED);
        addRun(selTo, uint32_t(comp.size()), IME_ATTR_INPUT);
    }
    if (!max)
        return 0;
    out[0] = ImeMakeCompositionEvent(*s);
    return 1;
}

// The input method committed text: the composition ends and leaves the edit
// box as it was; the committed characters reach the interface as ordinary
// characters from the keyboard layer, which the edit box inserts at the
// composition's place.
unsigned Commit(OsInputEvent *out, unsigned max) {
    ImeComposition *s = s_state;
    ImeReplaceComposition(s, std::u16string());
    s->compEnd = s->compStart;
    s->cursor = s->compStart;
    s->composing = 0;
    s->korean = 0;
    s->runCount = 0;
    if (!max)
        return 0;
    out[0] = ImeMakeCompositionEvent(*s);
    return 1;
}

int FilterHook(const SDL_Event &event) {
    return ImeFilterMessage(event) ? 1 : 0;
}

void FocusHook(bool gained) {
    if (gained)
        ImeFocusGained();
    else
        ImeFocusLost();
}

const OsInputImeHooks kHooks{FilterHook, FocusHook};

}  // namespace

void ImeSetPlatform(const ImePlatform *platform) {
    s_platform = platform ? *platform : kSdlPlatform;
}

// SDL does not say which input method is active; the user's language is the
// best guess at it.
static ImeLang LangOfUser() {
    switch (LangGetUserDefault()) {
    case 1: return IME_LANG_KOR;
    case 6: return IME_LANG_CHT;
    case 7: return IME_LANG_CHS;
    case 8: return IME_LANG_JPN;
    default: return IME_LANG_NONE;
    }
}

void ImeInit() {
    ASSERT(!s_state);
    s_state = new ImeComposition;
    s_enabled = false;
    s_lang = LangOfUser();
    OsInputSetImeHooks(&kHooks);
}

void ImeShutdown() {
    if (!s_state)
        return;
    OsInputSetImeHooks(nullptr);
    if (s_enabled && !s_focusAway)
        s_platform.stopTextInput();
    delete s_state;
    s_state = nullptr;
    s_enabled = false;
    s_focusAway = false;
    s_windowId = 0;
    s_detached = false;
}

static uint32_t WindowIdOf(SDL_Window *window) {
    const OsSdlApi *sdl = window ? OsSdlVideo() : nullptr;
    return sdl ? sdl->SDL_GetWindowID(window) : 0;
}

void ImeAttachWindow(SDL_Window *window) {
    s_windowId = WindowIdOf(window);
    s_detached = false;
}

void ImeDetachWindow(SDL_Window *window) {
    if (s_detached || WindowIdOf(window) != s_windowId)
        return;
    ImeDisable();
    s_windowId = 0;
    s_detached = true;
}

void ImeFocusLost() {
    if (!s_state || !s_enabled || s_focusAway)
        return;
    s_platform.stopTextInput();
    s_focusAway = true;
}

void ImeFocusGained() {
    if (!s_state || !s_focusAway)
        return;
    s_focusAway = false;
    if (s_enabled)
        s_platform.startTextInput();
}

bool ImeIsInitialized() {
    return s_state != nullptr;
}

// Enabled while an edit box has focus, so typing elsewhere never reaches an
// input method. The status event tells the interface whether it is on.
void ImeSetEnabled(bool enabled) {
    if (!s_state || enabled == s_enabled)
        return;
    s_enabled = enabled;
    if (enabled) {
        if (!s_focusAway)
            s_platform.startTextInput();
    } else {
        if (!s_focusAway)
            s_platform.stopTextInput();
        s_state->composing = 0;
        s_state->runCount = 0;
        s_state->compEnd = s_state->compStart;
    }
    OsInputEvent status{};
    status.type = OS_INPUT_IME_STATUS;
    status.value = enabled ? 1 : 0;
    status.flag = s_lang;
    OsInputPostRecord(status);
}

void ImeCommand(unsigned command) {
    switch (command) {
    case IME_CMD_ENABLE:
        ImeEnable();
        break;
    case IME_CMD_DISABLE:
        ImeDisable();
        break;
    case IME_CMD_CANCEL_COMPOSITION:
        ImeCancelComposition();
        break;
    case IME_CMD_COMPLETE_COMPOSITION:
        ImeCompleteComposition();
        break;
    default:
        break;  // no candidate lists to drive
    }
}

void ImeEnable() {
    ImeSetEnabled(true);
}

void ImeDisable() {
    ImeCancelComposition();
    ImeSetEnabled(false);
}

void ImeCloseCandidates(uint32_t) {}

void ImeSelectCandidate(uint32_t, uint32_t) {}

void ImeSelectCandidatePage(uint32_t, uint32_t) {}

// SDL can only tell the input method to drop its composition; the edit box
// learns of the end from the block posted here.
void ImeCancelComposition() {
    if (!s_state || !s_state->composing)
        return;
    s_platform.clearComposition();
    OsInputEvent block;
    if (Commit(&block, 1))
        OsInputPostRecord(block);
}

void ImeCompleteComposition() {
    if (!s_state || !s_state->composing)
        return;
    ImeComposition *s = s_state;
    const uint32_t size = uint32_t(s->text.size());
    const uint32_t from = s->compStart < size ? s->compStart : size;
    const uint32_t to = s->compEnd < from ? from : s->compEnd > size ? size : s->compEnd;
    const std::u16string typed = s->text.substr(from, to - from);
    s_platform.clearComposition();
    OsInputEvent block;
    if (Commit(&block, 1))
        OsInputPostRecord(block);
    for (char16_t unit : typed) {
        OsInputEvent c{};
        c.type = OS_INPUT_CHAR;
        c.value = unit;
        OsInputPostRecord(c);
    }
}

void ImeSetFullScreen(bool fullScreen) {
    s_fullScreen = fullScreen;
    if (s_platform.showSystemUi)
        s_platform.showSystemUi(!fullScreen);
}

bool ImeIsFullScreen() {
    return s_fullScreen;
}

void ImeSetText(const char16_t *text, unsigned count) {
    if (!s_state)
        return;
    s_state->text.assign(text ? text : u"", text ? count : 0);
    uint32_t size = uint32_t(s_state->text.size());
    if (s_state->compStart > size)
        s_state->compStart = size;
    if (s_state->compEnd > size)
        s_state->compEnd = size;
    if (s_state->cursor > size)
        s_state->cursor = size;
}

// Outside a composition the edit box's selection is where the next one goes.
void ImeSetSelection(unsigned cursor, unsigned start, unsigned end) {
    if (!s_state || s_state->composing)
        return;
    uint32_t size = uint32_t(s_state->text.size());
    uint32_t a = start < end ? start : end;
    uint32_t b = start < end ? end : start;
    s_state->compStart = a > size ? size : a;
    s_state->compEnd = b > size ? size : b;
    s_state->cursor = cursor > size ? size : cursor;
}

void ImeSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    s_platform.setTextRect(left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0);
}

// Editing events name their window; those of another window than the
// attached one are not ours.
static bool ForOtherWindow(const SDL_Event &event) {
    if (s_detached)
        return true;
    if (!s_windowId)
        return false;
    uint32_t id = event.type == SDL_TEXTEDITING      ? event.edit.windowID
                  : event.type == SDL_TEXTEDITING_EXT ? event.editExt.windowID
                  : event.type == SDL_TEXTINPUT       ? event.text.windowID
                                                      : s_windowId;
    return id != s_windowId;
}

unsigned ImeTranslate(const SDL_Event &event, OsInputEvent *out, unsigned max) {
    if (!s_state || ForOtherWindow(event))
        return 0;
    switch (event.type) {
    case SDL_TEXTEDITING: {
        char text[SDL_TEXTEDITINGEVENT_TEXT_SIZE + 1];
        memcpy(text, event.edit.text, SDL_TEXTEDITINGEVENT_TEXT_SIZE);
        text[SDL_TEXTEDITINGEVENT_TEXT_SIZE] = 0;
        return ImeReadComposition(text, event.edit.start, event.edit.length, out, max);
    }
    case SDL_TEXTEDITING_EXT:
        return ImeReadComposition(event.editExt.text ? event.editExt.text : "", event.editExt.start,
                       event.editExt.length, out, max);
    case SDL_TEXTINPUT:
        return s_state->composing ? Commit(out, max) : 0;
    default:
        return 0;
    }
}

bool ImeFilterMessage(const SDL_Event &event) {
    if (!s_state || ForOtherWindow(event))
        return false;
    bool ours = event.type == SDL_TEXTEDITING || event.type == SDL_TEXTEDITING_EXT;
    OsInputEvent records[1];
    unsigned n = ImeTranslate(event, records, 1);
    for (unsigned i = 0; i < n; ++i)
        OsInputPostRecord(records[i]);
    return ours;
}
