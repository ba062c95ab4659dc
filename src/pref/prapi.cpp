/*
 * Holds the user's preferences in static arrays, one per kind, and writes changes back after a
 * delay. Each preference belongs to a location: account and character ones go to the server, local
 * ones to a profile file in the archive. PrefInitialize fills in defaults and then reads the local
 * file; the server's blocks arrive through PrefLoadAccountData and PrefLoadCharacterData. The
 * public setters store a change and have PrefScheduleFlush arm the location's timer, while
 * defaults and the local load store without doing so. FlushTimerProc does the writing and tries
 * again when the server data can't be sent.
 */
#include "pref/prapi.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "base/services/profile.h"
#include "base/rtl/rtlfile.h"
#include "engine/event/evtapi.h"
#include "engine/gr/grdev.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "lang/langapi.h"
#include "pref/prmapping.h"
#include "chat/ctapi.h"
#include "const/programmer/constkey.h"
#include "net/cli/gcapi.h"
#include "param/param.h"
#include "pref/prconst.h"
#include "pref/print.h"

// SetServerDefaults hands the default bindings to PrefSetKeysInternal, which copies PREF_KEYS
// words without being told a count, so both tables must have the same size.
static_assert(PREF_KEYS == CONST_KEY_DEFAULT_BINDINGS);

namespace {
constexpr uint32_t FLUSH_NONE = 0xFFFFFFFF;
// Milliseconds, indexed by the volatility argument of PrefScheduleFlush: 0 for ordinary settings
// and keys, 1 for window records, which may thus change many times before one write.
constexpr uint32_t s_delay[2] = {3000, 30000};
constexpr uint32_t RETRY_DELAY_MS = 3000;
constexpr const char16_t *SECTION = u"Prefs";

// The store has no lock: its callers are the main context's handlers and
// the user interface that runs in it.
bool s_initialized;
uint32_t s_flags[PREF_FLAGS];
uint32_t s_enums[PREF_ENUMS];
uint32_t s_valuePrefs[PREF_VALUES];
// Holds, by info.id, the stored form of mapped values where it differs from the client value. A
// missing entry means the two are equal, and PrefGetStoredValue relies on that.
TSortedArray s_storedValues;
char16_t s_stringPrefs[PREF_STRINGS][PREF_STRING_CHARS];
uint32_t s_keys[PREF_KEYS];
PrefWindow s_windows[PREF_WINDOWS];
// One bit per location. PrefScheduleFlush sets the bit in both words and ClearLocation clears
// both. The dirty bit says there is something to write, the pending bit that s_firstChange holds
// the start of the current wait.
uint32_t s_dirtyFlags;
uint32_t s_pendingFlags;
uint32_t s_firstChange[PREF_LOCATION_COUNT];
uint32_t s_flushDelay[PREF_LOCATION_COUNT];

void CheckInit() {
    ASSERTMSG(s_initialized, "s_initialized");
}

void Notify(uint32_t msg, uint32_t pref, uint32_t value) {
    const uint32_t data[2] = {pref, value};
    FrameBroadcastMsg(msg, data, nullptr);
}

void NotifyWindow(uint32_t pref) {
    const PrefWindowNotify data{pref, &s_windows[pref]};
    FrameBroadcastMsg(UI_MSG_PREF_WINDOW, &data, nullptr);
}

// Forgets unwritten changes but leaves the timer alone, so a caller outside the timer procedure
// has to remove one that may still be armed.
void ClearLocation(uint32_t location, uint32_t now) {
    s_flushDelay[location] = FLUSH_NONE;
    s_firstChange[location] = now;
    s_dirtyFlags &= ~(1u << location);
    s_pendingFlags &= ~(1u << location);
}

void GetMapping(const PrefValueInfo &info, uint32_t pref, const PrefMappingPair **table, uint32_t *count) {
    ASSERTMSG(info.getMappingProc, "info.getMappingProc");
    info.getMappingProc(pref, table, count);
    ASSERTMSG(*table, "mappingPtr");
    ASSERTMSG(*count, "tableSize");
}

// Keeps the stored-form entry of a mapped value in step with its client value.
void UpdateStoredForm(uint32_t pref, uint32_t value) {
    const PrefValueInfo &info = PrefGetValueInfo(pref);
    if (!info.getMappingProc)
        return;
    const PrefMappingPair *table;
    uint32_t count;
    GetMapping(info, pref, &table, &count);
    const PrefMappingPair *pair = table;
    const PrefMappingPair *term = table + count;
    while (pair != term && pair->clientValue != value)
        ++pair;
    // The client value has to be in the table, so a mapped value must be clamped or converted to a
    // listed one before it gets here.
    ASSERTMSG(pair != term, "mappingPtr != mappingTerm");
    uint32_t index;
    SortedPair *entry = SortedArrayFind(&s_storedValues, info.id, &index);
    // Example: a pair with clientValue 2 and storedValue 7 gets an entry holding 7. When the value
    // then moves to a pair with 3 and 3, the entry is deleted.
    if (pair->storedValue != value) {
        if (!entry)
            entry = SortedArrayInsertAt(&s_storedValues, info.id, index);
        entry->value = pair->storedValue;
    } else if (entry) {
        s_storedValues.Delete(index);
    }
}

void FlushTimerProc(const EventInfo *, const EventTimerInfo *timer);

bool PrefSaveLocal();

// Writes a location now; false when its data could not be handed over.
bool WriteLocation(uint32_t location) {
    switch (location) {
    case PREF_LOCATION_ACCT:
    case PREF_LOCATION_CHAR:
        return PrefWriteServerLocation(location);
    case PREF_LOCATION_LOCAL:
        PrefSaveLocal();
        return true;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'location'");
        return false;
    }
}

void FlushTimerProc(const EventInfo *, const EventTimerInfo *timer) {
    ASSERTMSG(s_dirtyFlags != 0, "s_dirtyFlags != 0");
    const uint32_t location = timer->key;
    if (!(s_dirtyFlags & (1u << location)))
        return;
    if (!WriteLocation(location)) {
        // The login client could not take the data (no login yet, or a send
        // in progress): keep the change unwritten and try again later.
        LogMsgA(1, "Pref: location %u could not be sent; retrying", location);
        // The dirty and pending bits stay set and s_firstChange keeps its old time, so a further
        // change sees a long elapsed time and can bring the retry forward.
        s_flushDelay[location] = RETRY_DELAY_MS;
        EventTimerAdd(RETRY_DELAY_MS / 1000.0f, FlushTimerProc, location);
        return;
    }
    ClearLocation(location, TimeGetMs());
}

void SetWindowDefaults() {
    for (uint32_t w = 0; w < PREF_WINDOWS; ++w) {
        PrefWindow record;
        PrefGetWindowDefault(w, &record);
        PrefSetWindowInternal(w, record, false);
    }
}

void SetServerDefaults(uint32_t location, PrefDefault step) {
    for (uint32_t i = 0; i < PREF_FLAGS; ++i)
        if (PrefGetFlagInfo(i).defStep == step)
            PrefSetFlagInternal(i, PrefGetFlagInfo(i).defValue, false);
    for (uint32_t i = 0; i < PREF_VALUES; ++i) {
        const PrefValueInfo &info = PrefGetValueInfo(i);
        // Values marked PREF_DEF_FIRST_PAIR take the first client value of their mapping table in
        // place of defValue, and do so in the account round.
        if (info.defStep == step)
            PrefSetValueInternal(i, info.defValue, false);
        else if (step == PREF_DEF_ACCT && info.defStep == PREF_DEF_FIRST_PAIR)
            PrefSetValueToFirstMapping(i, false);
    }
    if (location == PREF_LOCATION_ACCT) {
        PrefSetStringInternal(1, u"", false);  // SlotOrder
        PrefSetKeysInternal(ConstKeyGetDefaultBindings());
    }
}

void SetLocalDefaults() {
    // Languages first, each through its clamp procedure.
    for (uint32_t i = 0; i < PREF_VALUES; ++i)
        if (PrefGetValueInfo(i).defStep == PREF_DEF_USER_LANG)
            PrefSetValueInternal(i, LangGetUserDefault(), false);
    // Then what the graphics adapter recommends.
    uint32_t device[6];
    // Argument 0 asks the adapter instead of a created device. For PREF_DEF_DEVICE, defValue is
    // not a value but an index into this array, so it must be 0 to 5.
    PrefGetDeviceDefaults(0, device);
    for (uint32_t i = 0; i < PREF_ENUMS; ++i)
        if (PrefGetEnumInfo(i).defStep == PREF_DEF_DEVICE)
            PrefSetEnumInternal(i, int32_t(device[PrefGetEnumInfo(i).defValue]), false);
    for (uint32_t i = 0; i < PREF_FLAGS; ++i)
        if (PrefGetFlagInfo(i).defStep == PREF_DEF_DEVICE)
            PrefSetFlagInternal(i, device[PrefGetFlagInfo(i).defValue], false);
    for (uint32_t i = 0; i < PREF_VALUES; ++i)
        if (PrefGetValueInfo(i).defStep == PREF_DEF_DEVICE)
            PrefSetValueInternal(i, device[PrefGetValueInfo(i).defValue], false);
    // Then the rest.
    for (uint32_t i = 0; i < PREF_FLAGS; ++i)
        if (PrefGetFlagInfo(i).defStep == PREF_DEF_LOCAL)
            PrefSetFlagInternal(i, PrefGetFlagInfo(i).defValue, false);
    for (uint32_t i = 0; i < PREF_ENUMS; ++i)
        if (PrefGetEnumInfo(i).defStep == PREF_DEF_LOCAL)
            PrefSetEnumInternal(i, PrefGetEnumInfo(i).defValue, false);
    for (uint32_t i = 0; i < PREF_VALUES; ++i)
        if (PrefGetValueInfo(i).defStep == PREF_DEF_LOCAL)
            PrefSetValueInternal(i, PrefGetValueInfo(i).defValue, false);
}

void LocalPath(char16_t path[3]) {
    BuildArchiveFilePath(PREF_LOCAL_FILE_ID, path);
}

// Has to run after the defaults: the value already held is passed as the fallback, so a name
// absent from the file keeps its default. If the file can't be added, nothing changes.
void PrefLoadLocal() {
    char16_t path[3];
    LocalPath(path);
    HProfile profile = ProfileCreate();
    if (ProfileAddFile(profile, path)) {
        uint32_t i = 0;
        for (i = 0; PrefNextFlag(PREF_LOCATION_LOCAL, &i); ++i) {
            const PrefFlagInfo &info = PrefGetFlagInfo(i);
            PrefSetFlagInternal(i, ProfileGetUnsigned(profile, SECTION, info.name, s_flags[i], 0), false);
        }
        for (i = 0; PrefNextEnum(PREF_LOCATION_LOCAL, &i); ++i) {
            const PrefEnumInfo &info = PrefGetEnumInfo(i);
            uint32_t index = ProfileGetUnsigned(profile, SECTION, info.name, s_enums[i], 0);
            // PrefSetEnumChoiceInternal asserts on an index beyond the choices, so a bad number in
            // the file is turned into choice 0 first.
            if (index >= info.count) {
                LogMsgA(2, "Pref: choice %u of '%S' is out of range", index, info.name);
                index = 0;
            }
            PrefSetEnumChoiceInternal(i, index, false);
        }
        for (i = 0; PrefNextValue(PREF_LOCATION_LOCAL, &i); ++i) {
            const PrefValueInfo &info = PrefGetValueInfo(i);
            uint32_t stored = ProfileGetUnsigned(profile, SECTION, info.name, PrefGetStoredValue(i), 0);
            PrefSetValueFromStored(i, stored, false);
        }
        for (i = 0; PrefNextString(PREF_LOCATION_LOCAL, &i); ++i) {
            const PrefStringInfo &info = PrefGetStringInfo(i);
            PrefSetStringInternal(i, ProfileGetString(profile, SECTION, info.name, s_stringPrefs[i], 0), false);
        }
    }
    ProfileClose(profile);
}

bool PrefSaveLocal() {
    HProfile profile = ProfileCreate();
    uint32_t i;
    for (i = 0; PrefNextFlag(PREF_LOCATION_LOCAL, &i); ++i)
        ProfileSetInt(profile, SECTION, PrefGetFlagInfo(i).name, s_flags[i] ? 1 : 0, 0);
    // An enum is saved as its choice index, not its value, so reordering info.values would change
    // the meaning of files already written.
    for (i = 0; PrefNextEnum(PREF_LOCATION_LOCAL, &i); ++i)
        ProfileSetInt(profile, SECTION, PrefGetEnumInfo(i).name, s_enums[i], 0);
    for (i = 0; PrefNextValue(PREF_LOCATION_LOCAL, &i); ++i)
        ProfileSetInt(profile, SECTION, PrefGetValueInfo(i).name, s_valuePrefs[i], 0);
    for (i = 0; PrefNextString(PREF_LOCATION_LOCAL, &i); ++i)
        ProfileSetString(profile, SECTION, PrefGetStringInfo(i).name, s_stringPrefs[i], 0);
    char16_t path[3];
    LocalPath(path);
    bool ok = ProfileSave(profile, path);
    if (!ok)
        LogMsgA(2, "Failed to write preferences file to archive.");
    ProfileClose(profile);
    return ok;
}
}  // namespace

// ---------------------------------------------------------------- internal

void PrefScheduleFlush(uint32_t location, uint32_t volatility) {
    ASSERTMSG(location < PREF_LOCATION_COUNT, "location < PREF_LOCATION_COUNT");
    ASSERTMSG(volatility < 2, "volatility < arrsize(s_delay)");
    // During playback the value in memory still changes, but nothing is marked dirty and no timer
    // is armed.
    if (EventContextIsPlayback())
        return;
    const uint32_t now = TimeGetMs();
    uint32_t elapsed = 0;
    // The wait counts from the first unwritten change, not the latest, so steady changes can't put
    // off the write for ever.
    if (!(s_pendingFlags & (1u << location))) {
        s_pendingFlags |= 1u << location;
        s_firstChange[location] = now;
    } else {
        elapsed = now - s_firstChange[location];
    }
    // Example: a window change arms 30000 ms. A flag change 1000 ms later leaves 3000 - 1000 =
    // 2000, so the timer is shortened to 2000. Had it come after 10000 ms, 3000 - 10000 would be
    // negative as int32_t and become 0, a write as soon as the timer runs.
    int32_t remaining = int32_t(s_delay[volatility] - elapsed);
    if (remaining < 0)
        remaining = 0;
    uint32_t delay = s_flushDelay[location] < uint32_t(remaining) ? s_flushDelay[location] : uint32_t(remaining);
    EventTimerRemove(FlushTimerProc, location);
    EventTimerAdd(float(delay / 1000.0), FlushTimerProc, location);
    s_dirtyFlags |= 1u << location;
    s_flushDelay[location] = delay;
}

void PrefSetFlagInternal(uint32_t pref, uint32_t value, bool write) {
    const PrefFlagInfo &info = PrefGetFlagInfo(pref);
    // Flags are compared as true or false: going from 1 to 2 is no change, and the stored number
    // stays 1.
    if (!s_flags[pref] == !value)
        return;
    s_flags[pref] = value;
    if (write)
        PrefScheduleFlush(info.location, 0);
    Notify(UI_MSG_PREF_FLAG, pref, value);
}

void PrefSetEnumChoiceInternal(uint32_t pref, uint32_t index, bool write) {
    const PrefEnumInfo &info = PrefGetEnumInfo(pref);
    ASSERTMSG(index < info.count, "index < info.count");
    if (s_enums[pref] == index)
        return;
    s_enums[pref] = index;
    if (write)
        PrefScheduleFlush(info.location, 0);
    Notify(UI_MSG_PREF_ENUM, pref, index);
}

// Takes the value itself, where PrefSetEnumChoiceInternal takes its index. A value not among
// info.values selects choice 0 without an error.
void PrefSetEnumInternal(uint32_t pref, int32_t value, bool write) {
    const PrefEnumInfo &info = PrefGetEnumInfo(pref);
    uint32_t index = 0;
    for (uint32_t i = 0; i < info.count; ++i) {
        if (info.values[i] == value) {
            index = i;
            break;
        }
    }
    PrefSetEnumChoiceInternal(pref, index, write);
}

uint32_t PrefGetEnumChoice(uint32_t pref) {
    PrefGetEnumInfo(pref);
    return s_enums[pref];
}

// Unlike the flag and enum setters it sends no notice; PrefSetValue does that, so defaults and the
// local load change values silently.
void PrefSetValueInternal(uint32_t pref, uint32_t value, bool write) {
    const PrefValueInfo &info = PrefGetValueInfo(pref);
    if (info.clampProc)
        value = info.clampProc(pref, value);
    if (value == s_valuePrefs[pref]) {
        // The held value may still lack its stored form (a mapped value whose
        // default equals the zeroed start value).
        UpdateStoredForm(pref, value);
        return;
    }
    s_valuePrefs[pref] = value;
    UpdateStoredForm(pref, value);
    if (write)
        PrefScheduleFlush(info.location, 0);
}

void PrefSetValueFromStored(uint32_t pref, uint32_t stored, bool write) {
    const PrefValueInfo &info = PrefGetValueInfo(pref);
    uint32_t value = stored;
    if (info.getMappingProc) {
        const PrefMappingPair *table;
        uint32_t count;
        GetMapping(info, pref, &table, &count);
        value = table[0].clientValue;
        for (uint32_t i = 0; i < count; ++i) {
            if (table[i].storedValue == stored) {
                value = table[i].clientValue;
                break;
            }
        }
    }
    PrefSetValueInternal(pref, value, write);
}

void PrefSetValueToFirstMapping(uint32_t pref, bool write) {
    const PrefValueInfo &info = PrefGetValueInfo(pref);
    const PrefMappingPair *table;
    uint32_t count;
    GetMapping(info, pref, &table, &count);
    PrefSetValueInternal(pref, table[0].clientValue, write);
}

uint32_t PrefGetStoredValue(uint32_t pref) {
    const PrefValueInfo &info = PrefGetValueInfo(pref);
    uint32_t index;
    if (SortedPair *entry = SortedArrayFind(&s_storedValues, info.id, &index))
        return entry->value;
    return s_valuePrefs[pref];
}

void PrefSetStringInternal(uint32_t pref, const char16_t *text, bool write) {
    const PrefStringInfo &info = PrefGetStringInfo(pref);
    ASSERTMSG(text, "text");
    char16_t scratch[PREF_STRING_CHARS];
    if (info.filter)
        text = info.filter(text, PREF_STRING_CHARS, scratch);
    // Without PREF_STRING_EXACT a change of letter case alone counts as equal: setting "abc" over
    // "ABC" keeps "ABC".
    int diff = (info.flags & PREF_STRING_EXACT) ? StrCmp(text, s_stringPrefs[pref])
                                                : StrCmpI(text, s_stringPrefs[pref]);
    if (!diff)
        return;
    StrCopy(s_stringPrefs[pref], text, PREF_STRING_CHARS);
    if (write)
        PrefScheduleFlush(info.location, 0);
}

void PrefGetWindowDefault(uint32_t pref, PrefWindow *out) {
    // Flag 0x2, set in both cases, is the one s_anchorMap ties to position flag 0x1, so a default
    // window has an anchor. Its coordinates are zero.
    const PrefWindowInfo &info = PrefGetWindowInfo(pref);
    *out = PrefWindow{(info.flags & PREF_WINDOW_DEFAULT_SHOWN) ? 0x3u : 0x2u, 0, 0, 0, 0};
}

void PrefSetWindowInternal(uint32_t pref, const PrefWindow &record, bool write) {
    const PrefWindowInfo &info = PrefGetWindowInfo(pref);
    if (PrefWindowEqual(record, s_windows[pref]))
        return;
    s_windows[pref] = record;
    if (write)
        PrefScheduleFlush(info.location, 1);
    NotifyWindow(pref);
}

// Replaces the table without a flush, a notice or a new remap table; PrefLoadAccountData passes
// s_keys on to the frame code itself. keys must hold PREF_KEYS words.
void PrefSetKeysInternal(const uint32_t *keys) {
    memcpy(s_keys, keys, sizeof(s_keys));
}

// Unwritten changes are dropped, so PrefFlushLocal has to run earlier if local ones are to be
// kept. s_flushDelay isn't reset here; PrefInitialize does that through ClearLocation.
void PrefDestroy() {
    if (s_initialized && EventContextGetActive())
        for (uint32_t location = 0; location < PREF_LOCATION_COUNT; ++location)
            EventTimerRemove(FlushTimerProc, location);
    s_initialized = false;
    memset(s_flags, 0, sizeof(s_flags));
    memset(s_enums, 0, sizeof(s_enums));
    memset(s_valuePrefs, 0, sizeof(s_valuePrefs));
    s_storedValues.Free();
    memset(s_stringPrefs, 0, sizeof(s_stringPrefs));
    memset(s_keys, 0, sizeof(s_keys));
    memset(s_windows, 0, sizeof(s_windows));
    s_dirtyFlags = 0;
    s_pendingFlags = 0;
}

bool PrefIsDirty(uint32_t location) {
    return (s_dirtyFlags >> location) & 1;
}

// ------------------------------------------------------------------ public

void PrefInitialize() {
    if (s_initialized)
        return;
    s_initialized = true;
    const uint32_t now = TimeGetMs();
    // Needed before a flush is scheduled: a zeroed s_flushDelay would win the comparison in
    // PrefScheduleFlush and cause a write at once, without the wait.
    for (uint32_t location = 0; location < PREF_LOCATION_COUNT; ++location)
        ClearLocation(location, now);
    SetWindowDefaults();
    SetServerDefaults(PREF_LOCATION_ACCT, PREF_DEF_ACCT);
    SetServerDefaults(PREF_LOCATION_CHAR, PREF_DEF_CHAR);
    SetLocalDefaults();
    // With the reset parameter the file is left unread, so the defaults stand. The file itself
    // stays as it is until the next local write.
    if (!ParamGetFlag(PARAM_PREFRESETLOCAL))
        PrefLoadLocal();
}

uint32_t PrefGetFlag(uint32_t pref) {
    CheckInit();
    PrefGetFlagInfo(pref);
    return s_flags[pref];
}

void PrefSetFlag(uint32_t pref, uint32_t value) {
    CheckInit();
    PrefSetFlagInternal(pref, value, true);
}

int32_t PrefGetEnum(uint32_t pref) {
    CheckInit();
    const PrefEnumInfo &info = PrefGetEnumInfo(pref);
    return info.values[s_enums[pref] < info.count ? s_enums[pref] : 0];
}

void PrefSetEnum(uint32_t pref, int32_t value) {
    CheckInit();
    PrefSetEnumInternal(pref, value, true);
}

uint32_t PrefGetValue(uint32_t pref) {
    CheckInit();
    PrefGetValueInfo(pref);
    return s_valuePrefs[pref];
}

void PrefSetValue(uint32_t pref, uint32_t value) {
    CheckInit();
    const PrefValueInfo &info = PrefGetValueInfo(pref);
    if ((info.flags & PREF_VALUE_CHECKED) && info.clampProc) {
        uint32_t clampedValue = info.clampProc(pref, value);
        if (clampedValue != value) {
            LogMsgA(2, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref, value,
                    clampedValue);
            ASSERTMSG(clampedValue == value, "clampedValue == clientValue");
        }
    }
    PrefSetValueInternal(pref, value, true);
    // Sent even when nothing changed, and with the value after clamping rather than the argument.
    Notify(UI_MSG_PREF_VALUE, pref, s_valuePrefs[pref]);
}

const char16_t *PrefGetString(uint32_t pref) {
    CheckInit();
    PrefGetStringInfo(pref);
    return s_stringPrefs[pref];
}

void PrefSetString(uint32_t pref, const char16_t *text) {
    CheckInit();
    PrefSetStringInternal(pref, text, true);
}

void PrefGetWindow(uint32_t pref, PrefWindow *out) {
    CheckInit();
    PrefGetWindowInfo(pref);
    *out = s_windows[pref];
}

bool PrefGetWindowShown(uint32_t pref) {
    CheckInit();
    PrefGetWindowInfo(pref);
    return s_windows[pref].flags & PREF_WINDOW_SHOWN;
}

void PrefSetWindow(uint32_t pref, const PrefWindow &record) {
    CheckInit();
    PrefSetWindowInternal(pref, record, true);
}

void PrefSetWindowShown(uint32_t pref, bool shown) {
    CheckInit();
    PrefWindow record = s_windows[pref];
    record.flags = shown ? (record.flags | PREF_WINDOW_SHOWN) : (record.flags & ~PREF_WINDOW_SHOWN);
    PrefSetWindowInternal(pref, record, true);
}

void PrefResetWindow(uint32_t pref) {
    CheckInit();
    PrefWindow record;
    PrefGetWindowDefault(pref, &record);
    PrefSetWindowInternal(pref, record, true);
}

bool PrefIsWindowDefault(uint32_t pref) {
    CheckInit();
    PrefWindow record;
    PrefGetWindowDefault(pref, &record);
    return PrefWindowEqual(record, s_windows[pref]);
}

// Coordinates count as equal when they round to the same number, such as 10.2 and 10.4, so tiny
// layout differences cause neither a write nor a notice, and PrefIsWindowDefault stays true.
bool PrefWindowEqual(const PrefWindow &a, const PrefWindow &b) {
    return a.flags == b.flags && MathRound(a.coord1) == MathRound(b.coord1) &&
           MathRound(a.coord2) == MathRound(b.coord2) && MathRound(a.coord3) == MathRound(b.coord3) &&
           MathRound(a.coord4) == MathRound(b.coord4);
}

namespace {
// Window flag <-> position anchor flag.
const uint32_t s_anchorMap[5][2] = {{0x2, 0x1}, {0x4, 0x2}, {0x8, 0x10}, {0x10, 0x8}, {0x20, 0x4}};
}  // namespace

void PrefWindowFromPlacement(uint32_t pref, const FramePosition &position, PrefWindow *out) {
    CheckInit();
    PrefGetWindowInfo(pref);
    *out = s_windows[pref];
    // Keeps the shown state and rebuilds the anchors: position flags 0x1 and 0x8 become window
    // flags 0x2 and 0x10, together 0x12. The store itself is unchanged until the caller passes the
    // record to PrefSetWindow.
    out->flags &= PREF_WINDOW_SHOWN;
    for (const auto &m : s_anchorMap)
        if (position.flags & m[1])
            out->flags |= m[0];
    out->coord1 = position.x0;
    // The vertical pair is crossed: y1 goes to coord2 and y0 to coord4. PrefWindowToPlacement has
    // to use the same order, or the two edges would swap on the way back.
    out->coord2 = position.y1;
    out->coord3 = position.x1;
    out->coord4 = position.y0;
}

void PrefWindowToPlacement(const PrefWindow &record, FramePosition *position) {
    *position = FramePosition{};
    for (const auto &m : s_anchorMap)
        if (record.flags & m[0])
            position->flags |= m[1];
    position->x0 = record.coord1;
    position->y1 = record.coord2;
    position->x1 = record.coord3;
    position->y0 = record.coord4;
}

const uint32_t *PrefGetKeys() {
    CheckInit();
    return s_keys;
}

void PrefSetKeys(uint32_t count, const uint32_t *keys) {
    CheckInit();
    ASSERTMSG(count == PREF_KEYS, "count == KEYS");
    if (!memcmp(s_keys, keys, sizeof(s_keys)))
        return;
    memcpy(s_keys, keys, sizeof(s_keys));
    PrefScheduleFlush(PREF_LOCATION_ACCT, 0);
    FrameKeySetRemapTable(PREF_KEYS, s_keys);
}

uint32_t PrefGetChatFilterLevel() {
    CheckInit();
    // Territories 5 and 6 get level 3 whatever the two flags say. Elsewhere flag 2 gives 2, flag 3
    // gives 0 and neither gives 1; flag 2 wins if both are set.
    uint32_t territory = GcApiGetAccountTerritory();
    if (territory == 5 || territory == 6)
        return 3;
    if (s_flags[2])
        return 2;
    if (s_flags[3])
        return 0;
    return 1;
}

// The level is kept as two flags. Level 2 sets flag 2 and level 0 sets flag 3; any other level
// clears both, so passing 3 reads back as 1 outside territories 5 and 6.
void PrefSetChatFilterLevel(uint32_t level) {
    CheckInit();
    PrefSetFlagInternal(2, level == 2, true);
    PrefSetFlagInternal(3, level == 0, true);
}

// Without a device both compatibility levels are taken as 1, so out[0], which needs 2, stays 0 and
// out[2] reaches 2 at most.
void PrefGetDeviceDefaults(uint32_t useDevice, uint32_t out[6]) {
    uint32_t caps;
    uint64_t memory;
    uint32_t c20 = 1;
    uint32_t c21 = 1;
    if (useDevice) {
        caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
        memory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
        c20 = GrDeviceGetMetric(nullptr, GR_METRIC_COMPAT_LEVEL_A);
        c21 = GrDeviceGetMetric(nullptr, GR_METRIC_COMPAT_LEVEL_B);
    } else {
        GrDeviceEnumAdapter(GR_INTERFACE_PROBE, 0, 0, nullptr, &caps, &memory);
    }
    // Half a MiB is added before the shift, so the size is rounded rather than cut: 63.75 MiB
    // gives 64 and passes the test for 64 below.
    const uint32_t mb = uint32_t((uint32_t(memory) + 0x80000u) >> 20);
    const bool bit8000 = caps & 0x8000;
    const bool bit800000 = caps & 0x800000;
    const bool bit100 = caps & 0x100;
    // Example with useDevice 0: 64 MiB and the three bits set give 0, 1, 2, 2, 3, 0; 16 MiB and
    // none of the bits give 0, 0, 0, 1, 1, 1.
    out[0] = bit8000 && bit800000 && c20 >= 2;
    out[1] = bit8000 && mb >= 64 && bit800000 && c20 >= 1;
    out[2] = !(bit100 && mb >= 32) ? 0 : c21 < 1 ? 1 : c21 == 1 ? 2 : 3;
    out[3] = (mb > 32 && c21 >= 1) ? 2 : 1;
    out[4] = !(mb >= 16 && bit100 && (c20 || c21)) ? 1 : (mb > 32 && bit8000) ? 3 : 2;
    out[5] = mb <= 8 ? 2 : mb <= 16 ? 1 : 0;
}

// The blocks come from the server: an empty one (a message's empty byte
// field still has an address) holds no preferences, and the defaults stay.
void PrefLoadAccountData(uint32_t bytes, const void *data) {
    CheckInit();
    PrefDataRead(PREF_LOCATION_ACCT, bytes, data);
    FrameKeySetRemapTable(PREF_KEYS, s_keys);
}

void PrefLoadCharacterData(uint32_t bytes, const void *data) {
    CheckInit();
    constexpr uint32_t CHAR_WINDOW = 93;
    // Window 93 is hidden before the block is read, so its earlier shown state doesn't carry over
    // into this load. The bit is changed directly, which sends the notice but schedules no write.
    if (s_windows[CHAR_WINDOW].flags & PREF_WINDOW_SHOWN) {
        s_windows[CHAR_WINDOW].flags &= ~PREF_WINDOW_SHOWN;
        NotifyWindow(CHAR_WINDOW);
    }
    PrefDataRead(PREF_LOCATION_CHAR, bytes, data);
}

void PrefResetServerLocations() {
    CheckInit();
    const uint32_t now = TimeGetMs();
    const bool haveContext = EventContextGetActive() != nullptr;
    // Changes not yet written are discarded first. The timers go too, because FlushTimerProc
    // asserts if it runs with no location dirty.
    for (uint32_t location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR}) {
        ClearLocation(location, now);
        if (haveContext)
            EventTimerRemove(FlushTimerProc, location);
    }
    // These store with write false, so the defaults aren't sent to the server in place of the data
    // saved there.
    SetWindowDefaults();
    SetServerDefaults(PREF_LOCATION_ACCT, PREF_DEF_ACCT);
    SetServerDefaults(PREF_LOCATION_CHAR, PREF_DEF_CHAR);
}

void PrefFlushLocal() {
    if (!s_initialized || !(s_dirtyFlags & (1u << PREF_LOCATION_LOCAL)) || EventContextIsPlayback())
        return;
    PrefSaveLocal();
    ClearLocation(PREF_LOCATION_LOCAL, TimeGetMs());
    if (EventContextGetActive())
        EventTimerRemove(FlushTimerProc, PREF_LOCATION_LOCAL);
}

// ------------------------------------------------------------------ clamps

uint32_t PrefClampValue(uint32_t pref, uint32_t value) {
    const PrefValueInfo &info = PrefGetValueInfo(pref);
    if (value < info.min)
        return info.min;
    if (value > info.max)
        return info.max;
    return value;
}

uint32_t PrefClampLanguage(uint32_t, uint32_t value) {
    // Numbers 0 to 10 and 17 pass; 12, for example, is replaced by the user's default language.
    // The second test applies to either, and a language not valid for text ends as 0.
    if (value != 17 && value > 10)
        value = LangGetUserDefault();
    return LangIsTextLanguageValid(value) ? value : 0;
}

uint32_t PrefClampLanguageAudio(uint32_t, uint32_t value) {
    // A language without audio isn't adjusted from its own number: the user's default language is
    // clamped to an audio one instead.
    return LangIsAudioLanguage(value) ? value : LangClampAudioLanguage(LangGetUserDefault());
}
