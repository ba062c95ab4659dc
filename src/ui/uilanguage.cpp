/*
 * Keeps a chosen language and an optional override for text and for audio, and passes changes on
 * to the preferences, the text and frame engines, URLs and the login and mission clients.
 * UiLanguageSet asks UiLanguageIsAllowed first, which weighs the UI state, game master status and
 * territory, and then UiLanguageApply stores and forwards the choice. Overrides sit beside the
 * chosen language and are not written to the preferences, so releasing one brings the choice back.
 */
#include "ui/uilanguage.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/install/ininstall.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/rtlfile.h"
#include "base/services/url.h"
#include "const/consttext.h"
#include "download/dlapi.h"
#include "engine/frame/frinit.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliman.h"
#include "net/cli/gcapi.h"
#include "pref/prapi.h"
#include "ui/uidefs.h"

namespace {
constexpr uint32_t VALUE_LANGUAGE = 10;
constexpr uint32_t VALUE_LANGUAGE_AUDIO = 11;
constexpr uint32_t LANGUAGE_SEVEN = 7;
// Marks an empty override slot; 0 cannot serve for this because it is a real language.
constexpr uint32_t LANGUAGE_NO_OVERRIDE = 0xFFFFFFFF;
// The languages the login and mission clients take.
constexpr uint32_t LANGUAGE_SERVER_LAST = 10;
constexpr uint32_t STRINGS_PER_FILE = 1024;
// Order in which the string files of the languages are registered.
constexpr uint32_t s_registerOrder[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};

// Zero at start-up, so both uses begin with language 0, as after UiLanguageReset.
uint32_t s_language[LANGUAGE_USES];
uint32_t s_override[LANGUAGE_USES] = {LANGUAGE_NO_OVERRIDE, LANGUAGE_NO_OVERRIDE};

bool ValidateLanguage(uint32_t language) {
    return language < LANGUAGES;
}

// Rules out 7 alone and tests no upper bound; the range is asserted in UiLanguageApply and
// UiLanguageSetTemporary.
bool IsTextLanguage(uint32_t language) {
    return language != LANGUAGE_SEVEN;
}

// Audio covers 0 to 5 and 7, so a text language such as 8 has no audio of its own.
bool IsAudioLanguage(uint32_t language) {
    return language <= 5 || language == LANGUAGE_SEVEN;
}

bool IsValidFor(uint32_t language, uint32_t use) {
    if (use == LANGUAGE_USE_TEXT)
        return IsTextLanguage(language);
    if (use == LANGUAGE_USE_AUDIO)
        return IsAudioLanguage(language);
    return false;
}

bool IsChineseTerritory(int64_t territory) {
    return territory == 5 || territory == 6;
}

// The locale's language, when it is one of ours.
uint32_t LocaleLanguage() {
    return LangGetUserDefault();
}

// Used for overrides: it changes what is displayed but writes no preference and tells no client.
void ShowText(uint32_t language, uint32_t frameFlags) {
    TextSetLanguage(language);
    FrameSetLanguage(int32_t(language), frameFlags);
}

// The login and mission clients are skipped for languages above 10, such as 17, while the
// preferences, text, URLs and frames receive every language.
void ApplyText(uint32_t language) {
    PrefSetValue(VALUE_LANGUAGE, language);
    TextSetLanguage(language);
    if (language <= LANGUAGE_SERVER_LAST)
        GcApiSetLanguage(language);
    UrlSetLanguage(int(language));
    if (language <= LANGUAGE_SERVER_LAST)
        MissionCliSetTextLanguage(language);
    FrameSetLanguage(int32_t(language), 0);
}

void ApplyAudio(uint32_t language) {
    if (language <= LANGUAGE_SERVER_LAST)
        MissionCliSetAudioLanguage(language);
    PrefSetValue(VALUE_LANGUAGE_AUDIO, language);
}

void FetchStringFile(uint32_t fileId) {
    DownloadRequestFiles(1, &fileId, 1);  // priority 1
}
}  // namespace

uint32_t UiLanguageGet(uint32_t use) {
    ASSERTMSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return s_language[use];
}

uint32_t UiLanguageGetEffective(uint32_t use) {
    ASSERTMSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return s_override[use] != LANGUAGE_NO_OVERRIDE ? s_override[use] : s_language[use];
}

// The first matching test decides. Before login the install territory counts; after it a game
// master passes at once, then the store's limits apply, then the account territory. For example,
// language 6 in the store is refused with UI_LANGUAGE_REFUSED_STORE whatever the account
// territory, unless the user is a game master.
int32_t UiLanguageIsAllowed(uint32_t language, uint32_t use, uint32_t *reason) {
    uint32_t why = UI_LANGUAGE_REFUSED_INSTALL_TERRITORY;
    bool allowed = false;
    if (!IsValidFor(language, use)) {
        why = UI_LANGUAGE_REFUSED_INVALID;
    } else {
        const uint32_t state = UiGetState();
        if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_NONE) {
            // A refusal in this branch keeps the initial value of why, the install territory.
            if (!IsChineseTerritory(InstallGetTerritory()))
                allowed = true;
            else
                allowed = language == LANGUAGE_SEVEN || (use == LANGUAGE_USE_AUDIO && language == 0);
        } else if (MissionCliIsGameMaster()) {
            allowed = true;
        } else if (state == UI_STATE_STORE && (language >= 11 || language == 6)) {
            why = UI_LANGUAGE_REFUSED_STORE;
        } else if (!IsChineseTerritory(GcApiGetAccountTerritory())) {
            allowed = language != LANGUAGE_SEVEN;
            why = UI_LANGUAGE_REFUSED_SEVEN_OUTSIDE;
        } else {
            allowed = language == LANGUAGE_SEVEN || (use == LANGUAGE_USE_AUDIO && language == 0);
            why = UI_LANGUAGE_REFUSED_ACCOUNT_TERRITORY;
        }
    }
    // The reason written on success is 0, which is also the install territory refusal, so it has a
    // meaning only when the function returns 0.
    if (reason)
        *reason = allowed ? 0 : why;
    return allowed ? 1 : 0;
}

int32_t UiLanguageSet(uint32_t language, uint32_t use, uint32_t *reason) {
    if (!UiLanguageIsAllowed(language, use, reason))
        return 0;
    UiLanguageApply(language, use);
    return 1;
}

// Checks ranges but not permission; that is up to the caller, as UiLanguageSet does.
void UiLanguageApply(uint32_t language, uint32_t use) {
    ASSERTMSG(ValidateLanguage(language), "ValidateLanguage(language)");
    ASSERTMSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    // Only a change of the stored language clears the override and notifies the other systems; the
    // same language again leaves a standing override in place.
    if (s_language[use] == language)
        return;
    s_language[use] = language;
    s_override[use] = LANGUAGE_NO_OVERRIDE;
    if (use == LANGUAGE_USE_TEXT)
        ApplyText(language);
    else
        ApplyAudio(language);
}

// Prefers the locale's language, then the lowest allowed number from 0 to 10. Higher languages can
// therefore be returned only through the locale.
uint32_t UiLanguageGetAlternate() {
    const uint32_t candidate = LocaleLanguage();
    if (IsTextLanguage(candidate) && UiLanguageIsAllowed(candidate, LANGUAGE_USE_TEXT, nullptr))
        return candidate;
    for (uint32_t language = 0; language <= LANGUAGE_SERVER_LAST; ++language)
        if (IsTextLanguage(language) && UiLanguageIsAllowed(language, LANGUAGE_USE_TEXT, nullptr))
            return language;
    // Reached when nothing from 0 to 10 is allowed, as can happen in territory 5 or 6, where text
    // is refused unless it is 7 and 7 is not a text language. The locale's language is then
    // returned although it was not allowed.
    return candidate;
}

void UiLanguageApplyAllowed() {
    const uint32_t alternate = UiLanguageGetAlternate();
    ASSERTMSG(ValidateLanguage(alternate), "ValidateLanguage(alternateLanguage)");
    if (alternate != s_language[LANGUAGE_USE_TEXT])
        UiLanguageApply(alternate, LANGUAGE_USE_TEXT);
    const uint32_t text = s_language[LANGUAGE_USE_TEXT];
    const uint32_t locale = LocaleLanguage();
    // Audio follows the text language where it can: text 8 with locale 3 gives audio 3, and text 8
    // with locale 8 gives 0.
    const uint32_t audio = IsAudioLanguage(text) ? text : IsAudioLanguage(locale) ? locale : 0;
    if (audio != s_language[LANGUAGE_USE_AUDIO]) {
        s_language[LANGUAGE_USE_AUDIO] = audio;
        s_override[LANGUAGE_USE_AUDIO] = LANGUAGE_NO_OVERRIDE;
        ApplyAudio(audio);
    }
}

// Works as a toggle on the language now showing: anything other than 0 switches to 0, and 0
// switches to the alternate. If the alternate is 0 as well, nothing changes.
void UiLanguageHoldAlternate() {
    uint32_t alternate = UiLanguageGetAlternate();
    ASSERTMSG(ValidateLanguage(alternate), "ValidateLanguage(alternateLanguage)");
    const uint32_t current = UiLanguageGetEffective(LANGUAGE_USE_TEXT);
    if (current != 0)
        alternate = 0;
    if (current == alternate || !IsTextLanguage(alternate) ||
        !UiLanguageIsAllowed(alternate, LANGUAGE_USE_TEXT, nullptr))
        return;
    s_override[LANGUAGE_USE_TEXT] = alternate;
    ShowText(alternate, alternate == 0 ? 3 : 2);
}

void UiLanguageReleaseAlternate() {
    const uint32_t text = s_language[LANGUAGE_USE_TEXT];
    // The override stays when the chosen language is no longer allowed, so the display does not
    // return to a refused language.
    if (s_override[LANGUAGE_USE_TEXT] != LANGUAGE_NO_OVERRIDE &&
        UiLanguageIsAllowed(text, LANGUAGE_USE_TEXT, nullptr)) {
        s_override[LANGUAGE_USE_TEXT] = LANGUAGE_NO_OVERRIDE;
        ShowText(text, 2);
    }
    const uint32_t audio = s_language[LANGUAGE_USE_AUDIO];
    // An audio override is only stored, never sent to a client, so clearing the slot is enough.
    if (s_override[LANGUAGE_USE_AUDIO] != LANGUAGE_NO_OVERRIDE &&
        UiLanguageIsAllowed(audio, LANGUAGE_USE_AUDIO, nullptr))
        s_override[LANGUAGE_USE_AUDIO] = LANGUAGE_NO_OVERRIDE;
}

// Switches to primary, or to alternate when primary is already in effect. With primary 3 and
// alternate 0, repeated calls go 3, 0, 3 as long as both are allowed.
void UiLanguageSetTemporary(uint32_t primary, uint32_t alternate, uint32_t use) {
    ASSERTMSG(ValidateLanguage(primary), "ValidateLanguage(primaryLanguage)");
    ASSERTMSG(ValidateLanguage(alternate), "ValidateLanguage(alternateLanguage)");
    ASSERTMSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    const uint32_t current = UiLanguageGetEffective(use);
    const uint32_t target = primary == current ? alternate : primary;
    if (target == current || !IsValidFor(target, use) || !UiLanguageIsAllowed(target, use, nullptr))
        return;
    s_override[use] = target;
    if (use == LANGUAGE_USE_TEXT)
        ShowText(target, target == 0 ? 3 : 2);
}

void UiLanguageShowAlternate(uint32_t alternate) {
    // Passing the same language twice makes the switch one-way: once it is showing, target equals
    // current and the call does nothing.
    UiLanguageSetTemporary(alternate, alternate, LANGUAGE_USE_TEXT);
}

int32_t UiLanguageIsSeven(uint32_t language) {
    return language == LANGUAGE_SEVEN ? 1 : 0;
}

void UiLanguageRegisterStringFiles() {
    TextSetDownloadFunc(FetchStringFile, STRINGS_PER_FILE);
    // These buffers are overwritten for each language, so a path holds good only until the next
    // pass of the outer loop.
    static char16_t s_paths[TEXT_FILES][3];
    const char16_t *paths[TEXT_FILES];
    for (uint32_t language : s_registerOrder) {
        const uint32_t *ids = ConstTextGetFileIds(language);
        for (uint32_t i = 0; i < TEXT_FILES; ++i) {
            BuildArchiveFilePath(ids[i], s_paths[i]);
            paths[i] = s_paths[i];
        }
        TextSetFileIds(language, TEXT_FILES, paths);
    }
}

// Resets the stored values alone, without touching preferences or clients. Applying language 0
// straight afterwards returns early, because 0 is already stored.
void UiLanguageReset() {
    s_language[LANGUAGE_USE_TEXT] = s_language[LANGUAGE_USE_AUDIO] = 0;
    s_override[LANGUAGE_USE_TEXT] = s_override[LANGUAGE_USE_AUDIO] = LANGUAGE_NO_OVERRIDE;
}
