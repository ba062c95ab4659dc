#include "base/os/osreg.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osshell.h"
#include "base/os/osshellsdl.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

struct OsRegKey {
    int hive;          // 0 machine, 1 user
    std::string path;  // key folders below the hive, '/'-separated, folded
    bool writable;
    bool root;
};

static OsRegKey s_machine{0, "", true, true};
static OsRegKey s_user{1, "", true, true};
static std::mutex s_lock;  // one writer of a values file at a time
static std::mutex s_rootLock;
static std::string s_root;
static bool s_rootRead;

HOsRegKey OsRegMachine() { return &s_machine; }
HOsRegKey OsRegUser() { return &s_user; }

void OsRegReset() {
    std::lock_guard<std::mutex> hold(s_rootLock);
    s_rootRead = false;
}

static std::string RegRoot() {
    std::lock_guard<std::mutex> hold(s_rootLock);
    if (!s_rootRead) {
        const char *env = getenv("KS_REGISTRY_ROOT");
        s_root = (env && *env) ? env : OsShellXdgDir("XDG_CONFIG_HOME", ".config") + "/Kestrune";
        s_rootRead = true;
    }
    return s_root;
}

static std::string HiveDir(int hive) {
    return RegRoot() + (hive == 0 ? "/machine" : "/user");
}

static std::string KeyDir(const OsRegKey *key) {
    std::string dir = HiveDir(key->hive);
    if (!key->path.empty())
        dir += "/" + key->path;
    return dir;
}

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
            part += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
    }
    if (!flush())
        return false;
    *out = path;
    return true;
}

static bool IsDir(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

HOsRegKey OsRegOpenKey(HOsRegKey parent, const char16_t *keyName, unsigned access) {
    ASSERTMSG(keyName, "keyName");
    if (!parent)
        return nullptr;
    std::string path;
    if (!JoinKeyPath(parent->path, keyName, &path))
        return nullptr;
    bool writable = HiveWritable(parent->hive);
    if ((access & ~OS_REG_READ) && !writable)
        return nullptr;
    OsRegKey probe{parent->hive, path, writable, false};
    if (!IsDir(KeyDir(&probe)))
        return nullptr;
    return new OsRegKey(probe);
}

HOsRegKey OsRegCreateKey(HOsRegKey parent, const char16_t *keyName, unsigned access) {
    ASSERTMSG(keyName, "keyName");
    (void)access;
    if (!parent)
        return nullptr;
    std::string path;
    if (!JoinKeyPath(parent->path, keyName, &path))
        return nullptr;
    if (!HiveWritable(parent->hive))
        return nullptr;
    OsRegKey key{parent->hive, path, true, false};
    if (!OsShellMakeDirs(KeyDir(&key)))
        return nullptr;
    return new OsRegKey(key);
}

void OsRegCloseKey(HOsRegKey key) {
    if (key && !key->root)
        delete key;
}

// ---- values file ----------------------------------------------------------------

namespace {
struct RegValue {
    uint32_t type;
    std::string name;
    std::string data;  // UTF-8 text, or the decimal DWORD
};
}  // namespace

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
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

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
    if (!f)
        return values;
    std::string line;
    int c;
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
    if (!line.empty())
        take();
    fclose(f);
    return values;
}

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
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(tmp.c_str(), (dir + "/values").c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

static const RegValue *FindValue(const std::vector<RegValue> &values, const std::string &name) {
    for (const RegValue &v : values)
        if (NameEqual(v.name, name))
            return &v;
    return nullptr;
}

static bool SetValue(HOsRegKey key, const char16_t *valueName, uint32_t type, const std::string &data) {
    if (!key || !key->writable || !HiveWritable(key->hive))
        return false;
    std::lock_guard<std::mutex> hold(s_lock);
    std::vector<RegValue> values = ReadValues(key);
    std::string name = OsShellToUtf8(valueName);
    bool found = false;
    for (RegValue &v : values) {
        if (NameEqual(v.name, name)) {
            v.type = type;
            v.data = data;
            found = true;
        }
    }
    if (!found)
        values.push_back({type, name, data});
    return IsDir(KeyDir(key)) && WriteValues(key, values);
}

bool OsRegDeleteKey(HOsRegKey parent, const char16_t *keyName) {
    ASSERTMSG(keyName, "keyName");
    if (!parent || !HiveWritable(parent->hive))
        return false;
    std::string path;
    if (!JoinKeyPath(parent->path, keyName, &path) || path.empty() || path == parent->path)
        return false;
    OsRegKey key{parent->hive, path, true, false};
    std::string dir = KeyDir(&key);
    DIR *d = opendir(dir.c_str());
    if (!d)
        return false;
    bool hasSubKeys = false;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != ".." && IsDir(dir + "/" + n))
            hasSubKeys = true;
    }
    closedir(d);
    if (hasSubKeys)
        return false;
    std::lock_guard<std::mutex> hold(s_lock);
    unlink((dir + "/values").c_str());
    unlink((dir + "/values.tmp." + std::to_string(getpid())).c_str());
    return rmdir(dir.c_str()) == 0;
}

bool OsRegDeleteValue(HOsRegKey key, const char16_t *valueName) {
    ASSERTMSG(valueName, "value");
    if (!key || !key->writable || !HiveWritable(key->hive))
        return false;
    std::lock_guard<std::mutex> hold(s_lock);
    std::vector<RegValue> values = ReadValues(key);
    std::string name = OsShellToUtf8(valueName);
    size_t before = values.size();
    std::erase_if(values, [&](const RegValue &v) { return NameEqual(v.name, name); });
    return values.size() != before && WriteValues(key, values);
}

void OsRegGetString(HOsRegKey key, const char16_t *valueName, unsigned chars, char16_t *result) {
    ASSERTMSG(valueName, "value");
    ASSERTMSG(chars, "chars");
    ASSERTMSG(result, "result");
    result[0] = 0;
    if (!key)
        return;
    std::lock_guard<std::mutex> hold(s_lock);
    std::vector<RegValue> values = ReadValues(key);
    const RegValue *v = FindValue(values, OsShellToUtf8(valueName));
    if (v && v->type == OS_REG_SZ)
        OsShellCopy16(result, chars, OsShellFromUtf8(v->data.c_str()).c_str());
}

bool OsRegGetDword(HOsRegKey key, const char16_t *valueName, uint32_t *result) {
    ASSERTMSG(valueName, "value");
    ASSERTMSG(result, "result");
    if (!key)
        return false;
    std::lock_guard<std::mutex> hold(s_lock);
    std::vector<RegValue> values = ReadValues(key);
    const RegValue *v = FindValue(values, OsShellToUtf8(valueName));
    if (v && v->type == OS_REG_DWORD) {
        *result = uint32_t(strtoul(v->data.c_str(), nullptr, 10));
        return true;
    }
    *result = 0;
    return false;
}

bool OsRegSetString(HOsRegKey key, const char16_t *valueName, const char16_t *string) {
    ASSERTMSG(valueName, "value");
    ASSERTMSG(string, "string");
    return SetValue(key, valueName, OS_REG_SZ, OsShellToUtf8(string));
}

bool OsRegSetDword(HOsRegKey key, const char16_t *valueName, uint32_t value) {
    ASSERTMSG(valueName, "value");
    return SetValue(key, valueName, OS_REG_DWORD, std::to_string(value));
}

void OsRegGetProgramString(const char16_t *programName, const char16_t *valueName,
                           char16_t *dest, unsigned maxChars) {
    ASSERTMSG(programName, "programName");
    ASSERTMSG(valueName, "valueName");
    ASSERTMSG(dest, "dest");
    ASSERTMSG(maxChars, "maxChars");
    std::u16string sub = u"Software\\" + std::u16string(programName);
    HOsRegKey key = OsRegOpenKey(OsRegMachine(), sub.c_str(), OS_REG_READ);
    if (!key)
        key = OsRegOpenKey(OsRegUser(), sub.c_str(), OS_REG_READ);
    dest[0] = 0;
    if (!key)
        return;
    OsRegGetString(key, valueName, maxChars, dest);
    OsRegCloseKey(key);
}

// ---- clipboard ---------------------------------------------------------------------

unsigned OsClipboardGetText(unsigned maxChars, char16_t *dest) {
    ASSERTMSG(maxChars, "maxChars");
    ASSERTMSG(dest, "text");
    dest[0] = 0;
    const OsSdlApi *sdl = OsSdlVideo();
    if (!sdl || !sdl->SDL_HasClipboardText())
        return 0;
    char *utf = sdl->SDL_GetClipboardText();
    if (!utf)
        return 0;
    std::u16string text = OsShellFromUtf8(utf);
    sdl->SDL_free(utf);
    OsShellCopy16(dest, maxChars, text.c_str());
    return unsigned(OsShellLen16(dest));
}

void OsClipboardSetText(const char16_t *text) {
    ASSERTMSG(text, "text");
    if (const OsSdlApi *sdl = OsSdlVideo())
        sdl->SDL_SetClipboardText(OsShellToUtf8(text).c_str());
}

// The kernel keeps a guard gap below every thread stack and never consumes it,
// so after a stack overflow there is nothing to re-arm.
int OsResetStackGuard(uint32_t code) {
    return code == 0xC00000FDu ? 1 : 0;
}
