// The install's core that is the same on every platform: its strings and
// registry values, and the reversible action list's run and undo.
#include "base/os/install/ininstallcore.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/install/ininstall.h"
#include "base/os/osshell.h"
#include "base/rtl/rtllog.h"

#include <cstdio>
#include <cstring>

// ---- state -----------------------------------------------------------------------

static const char *s_installStrings[INSTALL_STRING_COUNT];
static char16_t s_gameName[260];
static uint8_t s_instanceGuid[16];
// Doubles as the initialized flag: InstallIsInitialized and the asserts test only whether its
// first character is set.
static char16_t s_registryFolder[260];
static bool s_relaunch;

static const char16_t kUninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
static const char16_t kProgramName[] = u"Kestrune";

// Only the string pointers are kept, so the caller's strings must outlive their use through
// InStrGet. The game name, string 0, and the 16 GUID bytes are copied.
void InstallInit(const char *const strings[INSTALL_STRING_COUNT], const uint8_t instanceGuid[16]) {
    // A second call needs InstallResetForTest first, which empties the folder again.
    ASSERT(!s_registryFolder[0]);
    for (unsigned i = 0; i < INSTALL_STRING_COUNT; ++i)
        s_installStrings[i] = strings[i];
    OsShellCopy16(s_gameName, 260, OsShellFromUtf8(strings[0]).c_str());
    memcpy(s_instanceGuid, instanceGuid, 16);
    OsShellCopy16(s_registryFolder, 260, (std::u16string(u"Software\\Morvayne\\") + kProgramName).c_str());
}

void InstallResetForTest() {
    s_registryFolder[0] = 0;
    s_gameName[0] = 0;
    s_relaunch = false;
}

const char16_t *IInStrGetLocalizedGameName() {
    return s_gameName;
}

// A null entry reads as an empty string, so callers can use the result without a null check. The
// index is guarded only by the assert.
const char *InStrGet(unsigned index) {
    ASSERTMSG(index < INSTALL_STRING_COUNT, "index < arrsize(s_installStrings)");
    return s_installStrings[index] ? s_installStrings[index] : "";
}

void InStrGetWide(unsigned index, unsigned chars, char16_t *buffer) {
    OsShellCopy16(buffer, chars, OsShellFromUtf8(InStrGet(index)).c_str());
}

const char16_t *InRegistryFolder() {
    return s_registryFolder;
}

const char16_t *InGameName() {
    return s_gameName;
}

const uint8_t *InInstanceGuid() {
    return s_instanceGuid;
}

std::u16string InUninstallKey() {
    return std::u16string(kUninstallKey) + kProgramName;
}

bool InRelaunchRequested() {
    return s_relaunch;
}

void InRequestRelaunch() {
    s_relaunch = true;
}

// ---- registry values ---------------------------------------------------------------

static HOsRegKey Hive(uint32_t flags) {
    // Bit 1 alone decides: flags 1 or 3 give the machine hive, flags 2 or 0 the user hive.
    return (flags & 1) ? OsRegMachine() : OsRegUser();
}

// The user hive is asked first and wins over the machine hive. A value that exists but is empty
// counts as missing, so the search goes on. The buffer needs room for at least one character,
// since it is emptied before any lookup.
int InstallGetValue(const char16_t *valueName, unsigned chars, char16_t *result) {
    ASSERT(s_registryFolder[0]);
    result[0] = 0;
    static const struct { int where; uint32_t hive; } kOrder[] = {
        {INSTALL_FOUND_USER, 2}, {INSTALL_FOUND_MACHINE, 1}};
    for (const auto &o : kOrder) {
        HOsRegKey key = OsRegOpenKey(Hive(o.hive), s_registryFolder, OS_REG_READ);
        if (!key)
            continue;
        OsRegGetString(key, valueName, chars, result);
        OsRegCloseKey(key);
        if (result[0])
            return o.where;
    }
    return INSTALL_FOUND_NONE;
}

int InGetInstallPath16(std::u16string *path) {
    std::vector<char16_t> buf(IN_PATH_CHARS);
    int where = InstallGetValue(u"Path", IN_PATH_CHARS, buf.data());
    *path = where ? InPathAbsolute16(buf.data()) : std::u16string();
    // A stored path that turns empty when made absolute is reported as not found, so a nonzero
    // result guarantees a nonempty path.
    return path->empty() ? INSTALL_FOUND_NONE : where;
}

bool InstallGetPath(unsigned chars, char16_t *path) {
    std::u16string p;
    if (!InGetInstallPath16(&p)) {
        path[0] = 0;
        return false;
    }
    OsShellCopy16(path, chars, p.c_str());
    return true;
}

void InstallGetCdPath(unsigned chars, char16_t *path) {
    InstallGetValue(u"CD", chars, path);
}

bool InstallIsInitialized() {
    return s_registryFolder[0] != 0;
}

// The user's value wins over the machine's. -1 means that neither key could be opened; a user key
// without the value, with no machine key, gives 0.
int32_t InstallGetTerritory() {
    ASSERT(s_registryFolder[0]);
    uint32_t value = 0;
    HOsRegKey key = OsRegOpenKey(OsRegUser(), s_registryFolder, OS_REG_READ);
    bool userOpened = key != nullptr;
    if (key) {
        bool found = OsRegGetDword(key, u"Territory", &value);
        OsRegCloseKey(key);
        if (found)
            return int32_t(value);
    }
    key = OsRegOpenKey(OsRegMachine(), s_registryFolder, OS_REG_READ);
    if (!key)
        return userOpened ? 0 : -1;
    OsRegGetDword(key, u"Territory", &value);
    OsRegCloseKey(key);
    return int32_t(value);
}

// Writes go to the hive in which "Path" was found, so settings land beside the install they belong
// to. Without a registered path this gives null and the setters do nothing. The caller closes the
// key.
static HOsRegKey OpenInstallKeyForWrite() {
    std::u16string path;
    int where = InGetInstallPath16(&path);
    if (!where)
        return nullptr;
    return OsRegOpenKey(where == INSTALL_FOUND_MACHINE ? OsRegMachine() : OsRegUser(),
                        s_registryFolder, OS_REG_ALL_ACCESS);
}

void InstallSetTerritory(uint32_t value) {
    if (HOsRegKey key = OpenInstallKeyForWrite()) {
        OsRegSetDword(key, u"Territory", value);
        OsRegCloseKey(key);
    }
}

void InstallSetChapter(unsigned chapter) {
    if (HOsRegKey key = OpenInstallKeyForWrite()) {
        char name[32];
        // Each chapter gets its own value: chapter 3 sets "Chapter 3" to "1" and leaves the other
        // chapters' values alone.
        snprintf(name, sizeof(name), "%s %d", "Chapter", int(chapter));
        OsRegSetString(key, OsShellFromUtf8(name).c_str(), u"1");
        OsRegCloseKey(key);
    }
}

// ---- actions ------------------------------------------------------------------------------

namespace {

// A key, and a value in it when named; Undo removes the value and the key
// (which goes only when nothing else is left in it).
class InstallRegValueAction : public InstallAction {
public:
    InstallRegValueAction(uint32_t flags, std::u16string key, std::u16string value)
        : InstallAction(flags), m_key(std::move(key)), m_value(std::move(value)) {}
    bool Do() override {
        HOsRegKey key = OsRegCreateKey(Hive(m_flags), m_key.c_str(), OS_REG_ALL_ACCESS);
        bool ok = key != nullptr;
        // With an empty value name, creating the key is the whole action and Write is not called.
        if (key && !m_value.empty())
            ok = Write(key);
        OsRegCloseKey(key);
        // An empty m_key marks the action as not done, which turns a later Undo into a no-op.
        // InstallFinish may reach failed actions, such as an optional one the run passed over.
        if (!ok)
            m_key.clear();
        return ok;
    }
    void Undo() override {
        if (m_key.empty())
            return;
        if (HOsRegKey key = OsRegOpenKey(Hive(m_flags), m_key.c_str(), OS_REG_ALL_ACCESS)) {
            // The value has to go before the key, because a key that still holds something is
            // kept.
            if (!m_value.empty())
                OsRegDeleteValue(key, m_value.c_str());
            OsRegCloseKey(key);
        }
        OsRegDeleteKey(Hive(m_flags), m_key.c_str());
    }
protected:
    virtual bool Write(HOsRegKey key) = 0;
    std::u16string m_key, m_value;
};

class InstallRegStringAction : public InstallRegValueAction {
public:
    InstallRegStringAction(uint32_t flags, std::u16string key, std::u16string value, std::u16string text)
        : InstallRegValueAction(flags, std::move(key), std::move(value)), m_text(std::move(text)) {}
private:
    bool Write(HOsRegKey key) override { return OsRegSetString(key, m_value.c_str(), m_text.c_str()); }
    std::u16string m_text;
};

class InstallRegDwordAction : public InstallRegValueAction {
public:
    InstallRegDwordAction(uint32_t flags, std::u16string key, std::u16string value, uint32_t data)
        : InstallRegValueAction(flags, std::move(key), std::move(value)), m_data(data) {}
private:
    bool Write(HOsRegKey key) override { return OsRegSetDword(key, m_value.c_str(), m_data); }
    uint32_t m_data;
};

}  // namespace

void InAddRegString(ActionList *list, uint32_t flags, const std::u16string &key, const std::u16string &value,
                    const std::u16string &text) {
    list->push_back(std::make_unique<InstallRegStringAction>(flags, key, value, text));
}

void InAddRegDword(ActionList *list, uint32_t flags, const std::u16string &key, const std::u16string &value,
                   uint32_t data) {
    list->push_back(std::make_unique<InstallRegDwordAction>(flags, key, value, data));
}

static bool Fits(uint32_t flags, uint32_t variant) {
    // Actions without a hive bit fit every variant, and variant 0 accepts every action.
    uint32_t v = flags & 3;
    return !v || !variant || (v & variant);
}

// The variant stays 0 until the first action with a hive bit settles it. Take flags 1, 2, 1, 2
// where the first action fails: the variant becomes 2, the second runs, the third is skipped, the
// fourth runs, and 2 is returned. The failed action is not retried, so the list must carry its
// counterpart for the other hive.
uint32_t InRunActions(ActionList *list, int *stoppedAt) {
    uint32_t variant = 0;
    *stoppedAt = -1;
    for (size_t i = 0; i < list->size(); ++i) {
        InstallAction *a = (*list)[i].get();
        uint32_t v = a->m_flags & 3;
        if (v && variant && !(v & variant))
            continue;
        if (a->Do()) {
            variant |= v;
            continue;
        }
        // Failure is final for an action without a hive bit, or once a variant is set; only here
        // does ACTION_OPTIONAL let the run go on. A first hive action that fails switches hives
        // even when it is optional.
        if (!v || variant) {
            if (a->m_flags & ACTION_OPTIONAL)
                continue;
            *stoppedAt = int(i);
            break;
        }
        variant = v == ACTION_ALL_USERS ? ACTION_CURRENT_USER : ACTION_ALL_USERS;
    }
    return variant;
}

// Undoing runs backwards, so later actions are reversed before the ones they may build on. With -1
// nothing is undone and the list is just emptied, which keeps the install. Otherwise `from` must
// be a valid index. Passing the same variant InRunActions returned leaves out the actions it
// skipped for the other hive.
void InstallFinish(ActionList *list, int from, uint32_t variant) {
    for (int i = from; i >= 0; --i)
        if (Fits((*list)[size_t(i)]->m_flags, variant))
            (*list)[size_t(i)]->Undo();
    list->clear();
}

// ---- the install's record -----------------------------------------------------------

// Beside "Path" in the chosen hive: "Folder" is the folder the program went
// into, "Made N" the folders the install created (deepest first). An
// uninstall trusts a program path only inside "Folder".
void InWriteRecord(uint32_t variant, const std::u16string &folder, const std::vector<std::u16string> &made) {
    // The key is opened, not created, so the actions that make it must have run before. Failure is
    // only logged; the caller gets no sign of it.
    HOsRegKey key = OsRegOpenKey((variant & ACTION_ALL_USERS) ? OsRegMachine() : OsRegUser(), s_registryFolder,
                                 OS_REG_ALL_ACCESS);
    if (!key) {
        LogMsgA(2, "Install: cannot record the install's folders");
        return;
    }
    OsRegSetString(key, u"Folder", folder.c_str());
    // Numbering starts at 0 without gaps, because InReadRecord stops at the first number it cannot
    // find.
    for (size_t i = 0; i < made.size(); ++i) {
        char name[32];
        snprintf(name, sizeof(name), "Made %u", unsigned(i));
        OsRegSetString(key, OsShellFromUtf8(name).c_str(), made[i].c_str());
    }
    OsRegCloseKey(key);
}

// Folders are appended to `made`, so pass an empty vector. True means only that the key opened;
// "Folder" itself may be empty.
bool InReadRecord(int where, std::u16string *folder, std::vector<std::u16string> *made) {
    HOsRegKey key = OsRegOpenKey(where == INSTALL_FOUND_MACHINE ? OsRegMachine() : OsRegUser(), s_registryFolder,
                                 OS_REG_READ);
    if (!key)
        return false;
    std::vector<char16_t> buf(IN_PATH_CHARS);
    OsRegGetString(key, u"Folder", IN_PATH_CHARS, buf.data());
    *folder = buf.data();
    for (unsigned i = 0;; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "Made %u", i);
        // Clears the previous folder, which could otherwise pass for the next entry and keep the
        // loop from ending.
        buf[0] = 0;
        OsRegGetString(key, OsShellFromUtf8(name).c_str(), IN_PATH_CHARS, buf.data());
        if (!buf[0])
            break;
        made->push_back(buf.data());
    }
    OsRegCloseKey(key);
    return true;
}
