/*
 * Keeps the registry hives on disk: a key is a folder, and its values are lines of a "values" file
 * in it. A handle stores just a hive number and a folded relative path, so the calls build the
 * folder name afresh and touch the disk each time; nothing is cached but the root. Changing a
 * value reads the whole file, edits the list in memory and replaces the file, with s_lock held
 * throughout. Writes also ask HiveWritable again, so a hive turned read-only is noticed by handles
 * already open.
 */
#include "base/os/osreghive.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osreg.h"
#include "base/os/osshell.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

// A handle is a location, not an open file, so it can outlive the folder it names.
struct OsRegKey {
    int hive;          // 0 machine, 1 user
    std::string path;  // key folders below the hive, '/'-separated, folded
    // Taken from the state of the hive when the key was opened, not from the access asked for.
    bool writable;
    // Marks the two static keys below, which RegCloseKey must not delete.
    bool root;
};

// An empty path stands for the hive folder itself. The writable flag is set up front, because
// HiveWritable makes the real decision at each change.
static OsRegKey s_machine{0, "", true, true};
static OsRegKey s_user{1, "", true, true};
static std::mutex s_lock;  // one writer of a values file at a time
// Guards s_root and s_rootRead. It is separate from s_lock because KeyDir reaches RegRoot while
// s_lock is held, and locking one std::mutex twice on a thread is undefined.
static std::mutex s_rootLock;
static std::string s_root;
static bool s_rootRead;

HOsRegKey OsRegMachine() { return &s_machine; }
HOsRegKey OsRegUser() { return &s_user; }

void OsRegReset() {
    std::lock_guard<std::mutex> hold(s_rootLock);
    // Clearing the flag is enough: the next RegRoot reads the environment again, and open handles
    // follow the new root since they store no absolute path.
    s_rootRead = false;
}

static std::string RegRoot() {
    std::lock_guard<std::mutex> hold(s_rootLock);
    if (!s_rootRead) {
        const char *env = getenv("KS_REGISTRY_ROOT");
        // A variable that is set but empty counts as unset.
        s_root = (env && *env) ? env : OsShellXdgDir("XDG_CONFIG_HOME", ".config") + "/Kestrune";
        s_rootRead = true;
    }
    // Returns a copy, made while the lock is held, so a later reset cannot change the caller's
    // string.
    return s_root;
}

static std::string HiveDir(int hive) {
    return RegRoot() + (hive == 0 ? "/machine" : "/user");
}

// Hive 1 with path "software/k" gives <root>/user/software/k.
static std::string KeyDir(const OsRegKey *key) {
    std::string dir = HiveDir(key->hive);
    if (!key->path.empty())
        dir += "/" + key->path;
    return dir;
}

// Asking has a side effect: a hive folder that does not exist yet is created, and the answer is
// whether that worked. The marker is tested first because it overrides the folder's own
// permissions.
static bool HiveWritable(int hive) {
    std::string dir = HiveDir(hive);
    if (access((dir + "/ReadOnly").c_str(), F_OK) == 0)
        return false;
    if (access(dir.c_str(), F_OK) == 0)
        return access(dir.c_str(), W_OK) == 0;
    return OsShellMakeDirs(dir);
}

// Key names are case-insensitive: folders are named in lower case; both
// separators are accepted and empty parts dropped.
static bool JoinKeyPath(const std::string &base, const char16_t *name, std::string *out) {
    std::string utf = OsShellToUtf8(name);
    std::string path = base;
    std::string part;
    // Ends one part of the name. "." and ".." are refused, which keeps the joined path below the
    // hive folder.
    auto flush = [&]() -> bool {
        if (part.empty())
            return true;
        if (part == "." || part == "..")
            return false;
        if (!path.empty())
            path += '/';
        path += part;
        part.clear();
        return true;
    };
    for (char c : utf) {
        if (c == '\\' || c == '/') {
            if (!flush())
                return false;
        } else {
            // Folds ASCII letters only; the bytes of other UTF-8 characters pass unchanged. With
            // an empty base, "Software\\K" gives "software/k".
            part += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
    }
    // The last part has no separator after it, so it is flushed here. *out is written only once
    // the whole name is accepted.
    if (!flush())
        return false;
    *out = path;
    return true;
}

static bool IsDir(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- values file ----------------------------------------------------------------

namespace {
struct RegValue {
    uint32_t type;
    // Kept in the spelling it was first stored with; lookups go through NameEqual instead of
    // folding it.
    std::string name;
    std::string data;  // UTF-8 text, or the decimal DWORD
};
}  // namespace

// Tabs part the fields and newlines end the lines, so neither may appear raw in a name or text;
// the backslash is doubled to keep Unescape unambiguous.
static std::string Escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

static std::string Unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        // Any other escaped character stands for itself, which also covers the doubled backslash.
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Ignores case for ASCII letters alone, the same folding as for key names.
static bool NameEqual(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A damaged line is skipped: the file is ours, but a person may edit it.
static std::vector<RegValue> ReadValues(const OsRegKey *key) {
    std::vector<RegValue> values;
    FILE *f = fopen((KeyDir(key) + "/values").c_str(), "rb");
    // A key without a values file simply has no values, as when it was just created.
    if (!f)
        return values;
    std::string line;
    int c;
    // Splits one line as type, tab, name, tab, data. For "sz\tPath\t/opt" t1 is 2 and t2 is 7, so
    // the name is the four characters between them.
    auto take = [&]() {
        size_t t1 = line.find('\t');
        size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 != std::string::npos) {
            std::string type = line.substr(0, t1);
            RegValue v{0, Unescape(line.substr(t1 + 1, t2 - t1 - 1)), line.substr(t2 + 1)};
            if (type == "sz") {
                v.type = OS_REG_SZ;
                v.data = Unescape(v.data);
                values.push_back(v);
            } else if (type == "dword") {
                char *end = nullptr;
                unsigned long n = strtoul(v.data.c_str(), &end, 10);
                // The whole field must parse and fit 32 bits: 99999999999 is too large and "-1x"
                // leaves an "x" unread, so both lines are dropped.
                if (end && *end == 0 && !v.data.empty() && n <= 0xFFFFFFFFul) {
                    v.type = OS_REG_DWORD;
                    values.push_back(v);
                }
            }
        }
        line.clear();
    };
    while ((c = fgetc(f)) != EOF) {
        if (c == '\n')
            take();
        else
            line += char(c);
    }
    // Takes a last line that has no newline.
    if (!line.empty())
        take();
    fclose(f);
    return values;
}

// Writes a temporary file and renames it over "values", so a reader sees either the old list or
// the new one, and a failed write leaves the old file in place.
static bool WriteValues(const OsRegKey *key, const std::vector<RegValue> &values) {
    std::string dir = KeyDir(key);
    // A name of this process's own, so two processes never share a temporary.
    std::string tmp = dir + "/values.tmp." + std::to_string(getpid());
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    for (const RegValue &v : values) {
        std::string line = (v.type == OS_REG_SZ ? "sz\t" : "dword\t") + Escape(v.name) + "\t" +
                           (v.type == OS_REG_SZ ? Escape(v.data) : v.data) + "\n";
        ok = ok && fwrite(line.data(), 1, line.size(), f) == line.size();
    }
    // fclose comes first so the file is closed even after a failed write; it also flushes, so a
    // full disk may show up only here.
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(tmp.c_str(), (dir + "/values").c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

// The result points into values and is good only while that vector lives unchanged.
static const RegValue *FindValue(const std::vector<RegValue> &values, const std::string &name) {
    for (const RegValue &v : values)
        if (NameEqual(v.name, name))
            return &v;
    return nullptr;
}

static long ResultOf(bool ok, long failure) {
    return ok ? OS_REG_SUCCESS : failure;
}

long RegOpenKeyEx(HOsRegKey parent, const char16_t *subKey, uint32_t options, unsigned access,
                  HOsRegKey *result) {
    (void)options;
    *result = nullptr;
    if (!parent || !subKey)
        return OS_REG_ERROR_INVALID_PARAMETER;
    std::string path;
    if (!JoinKeyPath(parent->path, subKey, &path))
        return OS_REG_ERROR_FILE_NOT_FOUND;
    // Evaluated before the folder test, so opening a key can create the hive's top folder.
    bool writable = HiveWritable(parent->hive);
    OsRegKey probe{parent->hive, path, writable, false};
    if (!IsDir(KeyDir(&probe)))
        return OS_REG_ERROR_FILE_NOT_FOUND;
    // Any bit beyond OS_REG_READ needs a writable hive: OS_REG_ALL_ACCESS is 3, which leaves 2
    // after the mask.
    if ((access & ~OS_REG_READ) && !writable)
        return OS_REG_ERROR_ACCESS_DENIED;
    *result = new OsRegKey(probe);
    return OS_REG_SUCCESS;
}

long RegCreateKeyEx(HOsRegKey parent, const char16_t *subKey, uint32_t options, unsigned access,
                    HOsRegKey *result, uint32_t *disposition) {
    (void)options;
    (void)access;
    *result = nullptr;
    if (!parent || !subKey)
        return OS_REG_ERROR_INVALID_PARAMETER;
    std::string path;
    if (!JoinKeyPath(parent->path, subKey, &path))
        return OS_REG_ERROR_FILE_NOT_FOUND;
    if (!HiveWritable(parent->hive))
        return OS_REG_ERROR_ACCESS_DENIED;
    OsRegKey key{parent->hive, path, true, false};
    // Looked up before the folder is made; afterwards a new key could not be told from an old one.
    bool existed = IsDir(KeyDir(&key));
    if (!existed && !OsShellMakeDirs(KeyDir(&key)))
        return OS_REG_ERROR_ACCESS_DENIED;
    if (disposition)
        *disposition = existed ? OS_REG_OPENED_EXISTING_KEY : OS_REG_CREATED_NEW_KEY;
    *result = new OsRegKey(key);
    return OS_REG_SUCCESS;
}

long RegCloseKey(HOsRegKey key) {
    // The root keys are static objects, so they must not reach delete.
    if (key && !key->root)
        delete key;
    return OS_REG_SUCCESS;
}

long RegDeleteKey(HOsRegKey parent, const char16_t *subKey) {
    if (!parent || !subKey)
        return OS_REG_ERROR_INVALID_PARAMETER;
    if (!HiveWritable(parent->hive))
        return OS_REG_ERROR_ACCESS_DENIED;
    std::string path;
    // A name with no parts, such as "\\", would resolve to the parent itself or to the hive
    // folder, so it is refused.
    if (!JoinKeyPath(parent->path, subKey, &path) || path.empty() || path == parent->path)
        return OS_REG_ERROR_FILE_NOT_FOUND;
    OsRegKey key{parent->hive, path, true, false};
    std::string dir = KeyDir(&key);
    DIR *d = opendir(dir.c_str());
    if (!d)
        return OS_REG_ERROR_FILE_NOT_FOUND;
    bool hasSubKeys = false;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        // Each folder inside is a sub-key; plain files are not counted.
        if (n != "." && n != ".." && IsDir(dir + "/" + n))
            hasSubKeys = true;
    }
    closedir(d);
    if (hasSubKeys)
        return OS_REG_ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> hold(s_lock);
    unlink((dir + "/values").c_str());
    // A temporary left by this process would keep the folder from being empty, and rmdir removes
    // only empty folders.
    unlink((dir + "/values.tmp." + std::to_string(getpid())).c_str());
    return ResultOf(rmdir(dir.c_str()) == 0, OS_REG_ERROR_ACCESS_DENIED);
}

long RegDeleteValue(HOsRegKey key, const char16_t *valueName) {
    if (!key || !valueName)
        return OS_REG_ERROR_INVALID_PARAMETER;
    if (!key->writable || !HiveWritable(key->hive))
        return OS_REG_ERROR_ACCESS_DENIED;
    // Held from the read to the rename, or a change made by another thread in between would be
    // lost.
    std::lock_guard<std::mutex> hold(s_lock);
    std::vector<RegValue> values = ReadValues(key);
    std::string name = OsShellToUtf8(valueName);
    size_t before = values.size();
    // Removes every line of that name, since an edited file may hold duplicates; an unchanged size
    // then means the value was not there.
    std::erase_if(values, [&](const RegValue &v) { return NameEqual(v.name, name); });
    if (values.size() == before)
        return OS_REG_ERROR_FILE_NOT_FOUND;
    return ResultOf(WriteValues(key, values), OS_REG_ERROR_ACCESS_DENIED);
}

long RegQueryValueEx(HOsRegKey key, const char16_t *valueName, uint32_t *type, uint8_t *data,
                     uint32_t *bytes) {
    if (!key || !valueName || !bytes)
        return OS_REG_ERROR_INVALID_PARAMETER;
    std::vector<RegValue> values;
    {
        // Only the file read needs the lock; the rest works on this call's own copy.
        std::lock_guard<std::mutex> hold(s_lock);
        values = ReadValues(key);
    }
    const RegValue *v = FindValue(values, OsShellToUtf8(valueName));
    if (!v)
        return OS_REG_ERROR_FILE_NOT_FOUND;
    std::vector<uint8_t> raw;
    if (v->type == OS_REG_SZ) {
        std::u16string text = OsShellFromUtf8(v->data.c_str());
        // One step past the text adds the terminator, so the size is 2 * (length + 1): 6 for "ab".
        for (size_t i = 0; i <= text.size(); ++i) {
            char16_t c = i < text.size() ? text[i] : 0;
            raw.push_back(uint8_t(c));
            raw.push_back(uint8_t(c >> 8));
        }
    } else {
        // ReadValues has already checked the digits and the range, so no error test is needed.
        uint32_t n = uint32_t(strtoul(v->data.c_str(), nullptr, 10));
        for (int i = 0; i < 4; ++i)
            raw.push_back(uint8_t(n >> (8 * i)));
    }
    if (type)
        *type = v->type;
    // *bytes comes in as the room and goes out as the size needed, so the room is saved before it
    // is overwritten. The caller gets the needed size even when the data does not fit.
    uint32_t room = *bytes;
    *bytes = uint32_t(raw.size());
    if (!data)
        return OS_REG_SUCCESS;
    if (raw.size() > room)
        return OS_REG_ERROR_MORE_DATA;
    for (size_t i = 0; i < raw.size(); ++i)
        data[i] = raw[i];
    return OS_REG_SUCCESS;
}

long RegSetValueEx(HOsRegKey key, const char16_t *valueName, uint32_t type, const uint8_t *data,
                   uint32_t bytes) {
    // Null data is accepted only with a size of 0, which for a string stores an empty text.
    if (!key || !valueName || (!data && bytes))
        return OS_REG_ERROR_INVALID_PARAMETER;
    std::string stored;
    if (type == OS_REG_SZ) {
        std::u16string text;
        // Stops at a zero unit or at the end of the data, so the terminator is optional and
        // anything after it is ignored.
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            char16_t c = char16_t(data[i] | data[i + 1] << 8);
            if (!c)
                break;
            text += c;
        }
        stored = OsShellToUtf8(text.c_str());
    } else if (type == OS_REG_DWORD && bytes == 4) {
        // Stored as decimal text: bytes 07 00 00 00 become "7".
        stored = std::to_string(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                uint32_t(data[3]) << 24);
    } else {
        return OS_REG_ERROR_INVALID_PARAMETER;  // the hives keep strings and DWORDs only
    }
    if (!key->writable || !HiveWritable(key->hive))
        return OS_REG_ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> hold(s_lock);
    std::vector<RegValue> values = ReadValues(key);
    std::string name = OsShellToUtf8(valueName);
    bool found = false;
    // Runs on after a match, so duplicate lines all take the new value. A match keeps its stored
    // spelling while its type may change.
    for (RegValue &v : values) {
        if (NameEqual(v.name, name)) {
            v.type = type;
            v.data = stored;
            found = true;
        }
    }
    if (!found)
        values.push_back({type, name, stored});
    // The key may have been deleted while this handle was open; testing here reports it as not
    // found instead of as a denied write.
    if (!IsDir(KeyDir(key)))
        return OS_REG_ERROR_FILE_NOT_FOUND;
    return ResultOf(WriteValues(key, values), OS_REG_ERROR_ACCESS_DENIED);
}
