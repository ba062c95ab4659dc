/*
 * Turns driver registrations into a linked list of entries that can be opened, and forwards host
 * calls to one current driver object. The list functions read registrations through the platform
 * table, while the host functions work on s_current, which is shared by all lists. A driver goes
 * from a created list through AsioDriverListLoad, which opens its object and makes it current, to
 * AsioHostInit and the other host calls. The entry owns the object it opened, so the list must
 * outlive the host's use of it.
 */
#include "Sono/win32/src/sono_asiolist.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "Sono/src/sono_memory.h"
#include "Sono/win32/src/sono_com.h"

namespace {

// Null: the platform's own table.
std::atomic<const AsioPlatform *> s_platform{nullptr};
// Borrowed: the reference belongs to the entry that opened the driver, so this is cleared before
// that object is released.
std::atomic<CAsioDriver *> s_current{nullptr};

const AsioPlatform &Platform() {
    return AsioCurrentPlatform();
}

// Copies at most capacity-1 characters and terminates.
void CopyBounded(char *dst, size_t capacity, const char *src) {
    const size_t n = strnlen(src, capacity - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

void Lower(char *text) {
    for (char *p = text; *p; ++p)
        *p = char(std::tolower(static_cast<unsigned char>(*p)));
}

// The library of a class identifier must be registered and on disk.
bool FindLibrary(const char *classIdText) {
    char wanted[256];
    CopyBounded(wanted, sizeof(wanted), classIdText);
    Lower(wanted);
    char key[512];
    for (int32_t i = 0; Platform().classKey(i, key, sizeof(key)); ++i) {
        // Both sides are lowered, so the case of the registered text doesn't matter; serverPath
        // below also gets the lowered key.
        Lower(key);
        if (std::strcmp(key, wanted) != 0)
            continue;
        char path[512];
        // The first matching key decides: when its path or file is missing, no later key is tried.
        return Platform().serverPath(key, path, sizeof(path)) && Platform().fileExists(path);
    }
    return false;
}

AsioDriverEntry *EntryAt(const AsioDriverList *list, int32_t index) {
    for (AsioDriverEntry *e = list->first; e; e = e->next)
        if (e->index == index)
            return e;
    return nullptr;
}

int Hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

void AsioSetPlatform(const AsioPlatform *platform) {
    // Only the pointer is kept, so the table must live for as long as it is in use.
    s_platform.store(platform);
}

const AsioPlatform &AsioCurrentPlatform() {
    const AsioPlatform *set = s_platform.load();
    return set ? *set : *AsioSystemPlatform();
}

bool AsioParseClassId(const char *text, uint8_t out[16]) {
    // Zeroed before the checks, so each failure return leaves zeros; the digits are gathered in a
    // local array for the same reason.
    std::memset(out, 0, 16);
    if (!text || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-')
        return false;
    // Byte positions of the hex pairs, in text order, and where each lands.
    static const int kTextAt[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
    // The first three parts are stored backwards: in "{11223344-...", the pair 11 goes to byte 3
    // and 44 to byte 0. The last eight bytes keep the text's order.
    static const int kByteAt[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        const int hi = Hex(text[kTextAt[i]]), lo = Hex(text[kTextAt[i] + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[kByteAt[i]] = uint8_t(hi * 16 + lo);
    }
    std::memcpy(out, bytes, 16);
    return true;
}

int32_t AsioDriverListCreate(AsioDriverList *list) {
    list->first = nullptr;
    list->count = 0;
    list->current = -1;
    // tail is the link to fill next, which keeps registry order and needs no special case for the
    // first entry.
    AsioDriverEntry **tail = &list->first;
    char key[128];
    for (int32_t i = 0; Platform().driverKey(i, key, sizeof(key)); ++i) {
        char classId[256];
        if (!Platform().driverValue(key, "clsid", classId, sizeof(classId)) || !FindLibrary(classId))
            continue;  // incomplete registrations take no index
        // driver and next are not set below, so this relies on the memory coming back zeroed.
        auto *entry = static_cast<AsioDriverEntry *>(SONO_CALLOC(sizeof(AsioDriverEntry)));
        if (!entry)
            return 42;
        // Counts accepted entries, not registry keys: if keys 1 and 2 are skipped, key 3 gets
        // index 1.
        entry->index = list->count;
        // Widened as the class parser takes it; zero when malformed.
        char16_t wide[100] = {};
        // Stops at 99 characters so that the last element stays zero and ends the string; the
        // unsigned cast keeps bytes above 127 from being sign-extended.
        for (size_t k = 0; k < 99 && classId[k]; ++k)
            wide[k] = char16_t(static_cast<unsigned char>(classId[k]));
        CLSIDFromString(wide, entry->classId);
        char description[256];
        if (Platform().driverValue(key, "description", description, sizeof(description)))
            CopyBounded(entry->name, sizeof(entry->name), description);
        else
            CopyBounded(entry->name, sizeof(entry->name), key);
        *tail = entry;
        tail = &entry->next;
        list->count++;
    }
    if (list->count != 0)
        CoInitialize(nullptr);
    return 0;
}

void AsioDriverListDestroy(AsioDriverList *list) {
    const bool hadEntries = list->first != nullptr;
    AsioDriverEntry *e = list->first;
    while (e) {
        AsioDriverEntry *next = e->next;
        if (e->driver) {
            // The host must lose the pointer before Release, which may destroy the object.
            if (s_current.load() == e->driver)
                s_current.store(nullptr);
            e->driver->Release();
        }
        SONO_FREE(e);
        e = next;
    }
    list->first = nullptr;
    list->count = 0;
    list->current = -1;
    if (hadEntries)
        CoUninitialize();
}

int32_t AsioDriverListCount(const AsioDriverList *list) {
    return list->count;
}

int32_t AsioDriverListName(const AsioDriverList *list, int32_t index, char *buffer, int32_t capacity) {
    if (!buffer || capacity <= 0)
        return ASIO_LIST_NULL_ARGUMENT;
    const AsioDriverEntry *e = EntryAt(list, index);
    if (!e)
        return ASIO_LIST_NO_SUCH_DRIVER;
    const size_t length = std::strlen(e->name);
    // Strictly less, as the closing zero needs room: with capacity 32, 31 characters fit whole and
    // 32 are cut to 28 plus the dots.
    if (length < size_t(capacity)) {
        std::memcpy(buffer, e->name, length + 1);
    } else if (capacity > 4) {
        std::memcpy(buffer, e->name, size_t(capacity) - 4);
        std::memcpy(buffer + capacity - 4, "...", 4);
    } else {
        buffer[0] = 0;  // no room for even the dots
    }
    return 0;
}

int32_t AsioDriverListOpen(AsioDriverList *list, int32_t index, CAsioDriver **out) {
    if (!out)
        return ASIO_LIST_NULL_ARGUMENT;
    *out = nullptr;
    AsioDriverEntry *e = EntryAt(list, index);
    if (!e)
        return ASIO_LIST_NO_SUCH_DRIVER;
    // An entry holds one object at a time; opening over it would lose the reference kept here.
    if (e->driver)
        return ASIO_LIST_ALREADY_LOADED;
    CAsioDriver *driver = nullptr;
    const int32_t r = AsioCreateDriver(e->classId, &driver);
    if (r != 0 || !driver)
        return r != 0 ? r : -1;
    // The entry keeps the reference and the caller only borrows it. Opening does not make the
    // driver current.
    e->driver = driver;
    *out = driver;
    return 0;
}

int32_t AsioDriverListCloseDriver(AsioDriverList *list, int32_t index) {
    AsioDriverEntry *e = EntryAt(list, index);
    if (!e)
        return ASIO_LIST_NO_SUCH_DRIVER;
    // Closing an entry that isn't open also succeeds. list->current is left to the caller;
    // AsioDriverListDrop resets it.
    if (e->driver) {
        if (s_current.load() == e->driver)
            s_current.store(nullptr);
        e->driver->Release();
        e->driver = nullptr;
    }
    return 0;
}

bool AsioDriverListCurrentName(const AsioDriverList *list, char name[32]) {
    name[0] = 0;
    if (list->current < 0)
        return false;
    // Names over 31 characters come out cut; AsioDriverListLoad accepts that form too.
    return AsioDriverListName(list, list->current, name, 32) == 0;
}

void AsioDriverListDrop(AsioDriverList *list) {
    if (list->current >= 0)
        AsioDriverListCloseDriver(list, list->current);
    list->current = -1;
}

bool AsioDriverListLoad(AsioDriverList *list, const char *name) {
    if (!name)
        return false;
    // The whole name first: the output asks by it, and names of 32 or more
    // characters cut to the driver-info record's size would never match.
    int32_t found = -1;
    for (AsioDriverEntry *e = list->first; e && found < 0; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            found = e->index;
    for (AsioDriverEntry *e = list->first; e && found < 0; e = e->next) {
        char cut[32];
        if (AsioDriverListName(list, e->index, cut, sizeof(cut)) == 0 && std::strcmp(cut, name) == 0)
            found = e->index;
    }
    // An unknown name returns before the drop, so the current driver stays loaded.
    if (found < 0)
        return false;
    const int32_t before = list->current;
    // The old driver goes first, so loading the current one again makes a new object instead of
    // failing as already loaded. The drop resets list->current, hence the copy above.
    AsioDriverListDrop(list);
    CAsioDriver *driver = nullptr;
    if (AsioDriverListOpen(list, found, &driver) == 0) {
        s_current.store(driver);
        list->current = found;
        return true;
    }
    s_current.store(nullptr);
    // Fall back to the driver we had, by its place: its name may be cut.
    if (before >= 0 && before != found && AsioDriverListOpen(list, before, &driver) == 0) {
        s_current.store(driver);
        list->current = before;
    }
    return false;
}

CAsioDriver *AsioHostCurrent() {
    return s_current.load();
}

int32_t AsioHostInit(AsioDriverInfo *info) {
    info->driverVersion = 0;
    std::snprintf(info->name, sizeof(info->name), "%s", "No ASIO Driver");
    CAsioDriver *d = s_current.load();
    if (!d)
        return ASIO_ERROR_NO_DRIVER;
    if (d->Init(info->systemReference)) {
        // Written on success too, so the return value, not this text, tells whether init worked.
        std::snprintf(info->errorMessage, sizeof(info->errorMessage), "%s", "No ASIO Driver Error");
        d->GetDriverName(info->name);
        info->name[sizeof(info->name) - 1] = 0;
        info->driverVersion = d->GetDriverVersion();
        return 0;
    }
    d->GetErrorMessage(info->errorMessage);
    info->errorMessage[sizeof(info->errorMessage) - 1] = 0;
    // Only the host forgets the driver; its entry holds the object until it is closed, dropped or
    // destroyed.
    s_current.store(nullptr);
    return ASIO_ERROR_NO_DRIVER;
}

int32_t AsioHostExit() {
    // Nothing is released: the entry stays open, and opening it again still gives
    // ASIO_LIST_ALREADY_LOADED.
    s_current.store(nullptr);
    return 0;
}

int32_t AsioHostStart() {
    CAsioDriver *d = s_current.load();
    return d ? d->Start() : ASIO_ERROR_NO_DRIVER;
}

int32_t AsioHostStop() {
    CAsioDriver *d = s_current.load();
    return d ? d->Stop() : ASIO_ERROR_NO_DRIVER;
}

int32_t AsioHostGetChannels(int32_t *inputs, int32_t *outputs) {
    CAsioDriver *d = s_current.load();
    if (!d) {
        *inputs = *outputs = 0;
        return ASIO_ERROR_NO_DRIVER;
    }
    return d->GetChannels(inputs, outputs);
}

int32_t AsioHostGetBufferSize(int32_t *minimum, int32_t *maximum, int32_t *preferred, int32_t *granularity) {
    CAsioDriver *d = s_current.load();
    if (!d) {
        *minimum = *maximum = *preferred = *granularity = 0;
        return ASIO_ERROR_NO_DRIVER;
    }
    return d->GetBufferSize(minimum, maximum, preferred, granularity);
}

int32_t AsioHostGetSampleRate(double *rate) {
    CAsioDriver *d = s_current.load();
    return d ? d->GetSampleRate(rate) : ASIO_ERROR_NO_DRIVER;
}

int32_t AsioHostGetSamplePosition(int64_t *samples, int64_t *timeStamp) {
    CAsioDriver *d = s_current.load();
    return d ? d->GetSamplePosition(samples, timeStamp) : ASIO_ERROR_NO_DRIVER;
}

int32_t AsioHostGetChannelInfo(AsioChannelInfo *info) {
    CAsioDriver *d = s_current.load();
    if (!d) {
        // The caller's channel number is overwritten, while isInput, isActive and type stay as
        // they were.
        info->channel = -1;
        info->group = 0;
        std::snprintf(info->name, sizeof(info->name), "%s", "None");
        return ASIO_ERROR_NO_DRIVER;
    }
    return d->GetChannelInfo(info);
}

int32_t AsioHostCreateBuffers(AsioBufferInfo *infos, int32_t count, int32_t size, const AsioCallbacks *callbacks) {
    CAsioDriver *d = s_current.load();
    if (!d) {
        // Clears both halves of each buffer pair, so no stale pointer is left for the caller to
        // use; infos may be null here.
        for (int32_t i = 0; infos && i < count; ++i)
            infos[i].buffers[0] = infos[i].buffers[1] = nullptr;
        return ASIO_ERROR_NO_DRIVER;
    }
    return d->CreateBuffers(infos, count, size, callbacks);
}

int32_t AsioHostDisposeBuffers() {
    CAsioDriver *d = s_current.load();
    return d ? d->DisposeBuffers() : ASIO_ERROR_NO_DRIVER;
}

int32_t AsioHostOutputReady() {
    CAsioDriver *d = s_current.load();
    return d ? d->OutputReady() : ASIO_ERROR_NO_DRIVER;
}
