#include "base/os/ospath.h"

#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ostext.h"
#include "base/rtl/exe/exelog.h"
#include "base/rtl/rtlstr.h"

namespace {

constexpr uint32_t NATIVE_BYTES = MAX_PATH * 3 + 1;
constexpr uint32_t NAME_CHARS = 255;

inline bool IsSlash(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Length of the UNC prefix (two separators, server, separator, share), 0 when none.
uint32_t UncPrefix(const char16_t *path) {
    if (!IsSlash(path[0]) || !IsSlash(path[1]))
        return 0;
    uint32_t i = 2;
    while (path[i] && !IsSlash(path[i]))
        ++i;
    if (!path[i])
        return i;
    ++i;
    while (path[i] && !IsSlash(path[i]))
        ++i;
    return i;
}

void CopyPart(char16_t *dst, const char16_t *begin, const char16_t *end, uint32_t maxChars) {
    if (!dst)
        return;
    uint32_t n = uint32_t(end - begin);
    if (n > maxChars)
        n = maxChars;
    memcpy(dst, begin, n * sizeof(char16_t));
    dst[n] = 0;
}

bool ToNative(char *dst, const char16_t *path) {
    return OsPathToNative(dst, path, NATIVE_BYTES);
}

bool StatPath(const char16_t *path, struct stat *st) {
    char native[NATIVE_BYTES];
    return ToNative(native, path) && stat(native, st) == 0;
}

// Collapses separators, "." and ".." of an absolute path held in buf (in place, '/').
void Normalize(char16_t *buf) {
    char16_t out[2 * MAX_PATH + 2];
    uint32_t o = 0;
    const char16_t *p = buf;
    bool trailing = false;
    while (*p) {
        while (IsSlash(*p))
            ++p;
        if (!*p) {
            trailing = true;
            break;
        }
        const char16_t *start = p;
        while (*p && !IsSlash(*p))
            ++p;
        uint32_t len = uint32_t(p - start);
        trailing = false;
        if (len == 1 && start[0] == u'.')
            continue;
        if (len == 2 && start[0] == u'.' && start[1] == u'.') {
            while (o > 0 && out[o - 1] != u'/')
                --o;
            if (o > 0)
                --o;
            continue;
        }
        out[o++] = u'/';
        for (uint32_t i = 0; i < len && o < 2 * MAX_PATH; ++i)
            out[o++] = start[i];
    }
    if (!o || trailing)
        out[o++] = u'/';
    if (o > 1 && out[o - 1] == u'/' && !trailing)
        --o;
    out[o] = 0;
    StrCopy(buf, out, 2 * MAX_PATH + 2);
}

bool MakeAbsolute(char16_t *dst, const char16_t *src, uint32_t dstChars, const char16_t *base) {
    char16_t work[2 * MAX_PATH + 2];
    if (!src[0] || StrLen(src) >= MAX_PATH) {
        dst[0] = 0;
        return false;
    }
    if (IsSlash(src[0])) {
        StrCopy(work, src, MAX_PATH);
    } else {
        StrCopy(work, base, MAX_PATH + 1);
        StrCat(work, u"/", 2 * MAX_PATH + 2);
        StrCat(work, src, 2 * MAX_PATH + 2);
    }
    for (char16_t *c = work; *c; ++c)
        if (*c == u'\\')
            *c = u'/';
    Normalize(work);
    if (!work[0] || StrLen(work) + 1 > dstChars) {
        dst[0] = 0;
        return false;
    }
    StrCopy(dst, work, dstChars);
    return true;
}

bool CurrentDir(char16_t *dst) {
    char native[NATIVE_BYTES];
    if (!getcwd(native, sizeof(native))) {
        ExeLogMsg(2, "GetDir() failed %#x", OsErrorFromErrno(errno));
        dst[0] = 0;
        return false;
    }
    return OsPathFromNative(dst, native, MAX_PATH + 1);
}

uint64_t FileTimeFromStat(const struct stat &st) {
    // 100 ns units since 1601-01-01 UTC.
    return (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
}

}  // namespace

uint32_t OsErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
        return OS_ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return OS_ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return OS_ERROR_ACCESS_DENIED;
    case EEXIST:
        return OS_ERROR_ALREADY_EXISTS;
    case EWOULDBLOCK:
        return OS_ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
        return OS_ERROR_DISK_FULL;
    case ENAMETOOLONG:
    case EINVAL:
        return OS_ERROR_INVALID_NAME;
    default:
        return 0x20000000u | uint32_t(err);  // outside the Windows range
    }
}

int PathMake(char16_t *path, uint32_t pathChars, const char16_t *drive, const char16_t *dir,
             const char16_t *fname, const char16_t *ext) {
    ASSERT(path);
    if (!pathChars)
        return 0;
    ASSERT(path != drive && path != dir && path != fname && path != ext);
    uint32_t n = 0;
    auto put = [&](char16_t c) {
        if (n + 1 < pathChars)
            path[n++] = c == u'/' ? u'\\' : c;
    };
    if (drive && drive[0]) {
        ASSERT(!IsSlash(drive[StrLen(drive) - 1]));
        for (const char16_t *p = drive; *p; ++p)
            put(*p);
    }
    if (dir && dir[0]) {
        for (const char16_t *p = dir; *p; ++p)
            put(*p);
        if (!IsSlash(dir[StrLen(dir) - 1]))
            put(u'\\');
    }
    if (fname) {
        const char16_t *p = fname;
        while (IsSlash(*p))
            ++p;
        for (; *p; ++p)
            put(*p);
    }
    if (ext && ext[0]) {
        if (ext[0] != u'.')
            put(u'.');
        for (const char16_t *p = ext; *p; ++p)
            put(*p);
    }
    path[n] = 0;
    return 0;
}

void PathSplit(const char16_t *path, char16_t *drive, char16_t *dir, char16_t *fname, char16_t *ext) {
    ASSERT(path);
    ASSERT(path != drive && path != dir && path != fname && path != ext);
    uint32_t d = UncPrefix(path);
    if (!d && path[0] && path[1] == u':')
        d = 2;
    CopyPart(drive, path, path + d, MAX_PATH - 1);
    const char16_t *rest = path + d;
    const char16_t *lastSep = nullptr;
    for (const char16_t *p = rest; *p; ++p)
        if (IsSlash(*p))
            lastSep = p;
    const char16_t *name = lastSep ? lastSep + 1 : rest;
    CopyPart(dir, rest, name, MAX_PATH - 1);
    const char16_t *dot = nullptr;
    const char16_t *end = name;
    for (; *end; ++end)
        if (*end == u'.')
            dot = end;
    CopyPart(fname, name, dot ? dot : end, NAME_CHARS);
    CopyPart(ext, dot ? dot : end, end, NAME_CHARS);
}

const char16_t *PathFindFileName(const char16_t *path) {
    ASSERT(path);
    const char16_t *start = path + UncPrefix(path);
    const char16_t *name = start;
    for (const char16_t *p = start; *p; ++p)
        if (IsSlash(*p) || *p == u':')
            name = p + 1;
    return name;
}

const char16_t *PathFindExtension(const char16_t *path) {
    const char16_t *name = PathFindFileName(path);
    const char16_t *dot = nullptr;
    const char16_t *p = name;
    for (; *p; ++p)
        if (*p == u'.')
            dot = p;
    return dot ? dot : p;
}

bool PathIsRelative(const char16_t *src) {
    ASSERT(src);
    if (!src[0])
        return true;
    if (IsSlash(src[0]))
        return false;
    if (src[1] == u':')
        return false;
    return true;
}

bool PathFromString(char16_t *dst, const char16_t *src, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    char16_t source[MAX_PATH + 1];
    if (StrLen(src) > MAX_PATH) {
        dst[0] = 0;
        return false;
    }
    StrCopy(source, src, MAX_PATH + 1);
    char16_t cwd[MAX_PATH + 1] = u"";
    if (!IsSlash(source[0]) && !CurrentDir(cwd)) {
        dst[0] = 0;
        return false;
    }
    return MakeAbsolute(dst, source, dstChars, cwd);
}

bool PathGetFullPathFrom(char16_t *dst, const char16_t *path, uint32_t dstChars, const char16_t *baseDir) {
    ASSERT(dst);
    ASSERT(path);
    ASSERT(baseDir);
    // Resolved without touching the process-wide current directory.
    char16_t base[MAX_PATH + 1];
    if (!PathFromString(base, baseDir, MAX_PATH + 1) || !PathIsDirectory(base)) {
        dst[0] = 0;
        return false;
    }
    char16_t source[MAX_PATH + 1];
    StrCopy(source, path, MAX_PATH + 1);
    return MakeAbsolute(dst, source, dstChars, base);
}

void PathGetProgramPath(char16_t *dst, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char native[NATIVE_BYTES];
    ssize_t n = readlink("/proc/self/exe", native, sizeof(native) - 1);
    if (n <= 0) {
        ExeLogMsg(2, "GetModuleName() failed %#x", OsErrorFromErrno(errno));
        dst[0] = 0;
        return;
    }
    native[n] = 0;
    if (!OsPathFromNative(dst, native, dstChars)) {
        ExeLogMsg(2, "GetFullPathName() failed %#x", OS_ERROR_INVALID_NAME);
        dst[0] = 0;
    }
}

uint32_t PathGetPersonalDir(char16_t *dst, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars >= MAX_PATH);
    char native[NATIVE_BYTES];
    const char *xdg = getenv("XDG_DOCUMENTS_DIR");
    const char *home = getenv("HOME");
    int n = xdg && xdg[0] ? snprintf(native, sizeof(native), "%s", xdg)
                          : snprintf(native, sizeof(native), "%s/Documents", home ? home : "");
    if (n <= 0 || n >= int(sizeof(native)) || !OsPathFromNative(dst, native, dstChars) ||
        PathCreateDirectory(dst, PATH_CREATE_PARENTS) != 0) {
        ExeLogMsg(2, "GetPersonalDir() failed %#x", OsErrorFromErrno(errno));
        dst[0] = 0;
        return 0;
    }
    return StrLen(dst);
}

void PathGetTempDir(char16_t *dst, uint32_t dstChars) {
    ASSERT(dst);
    const char *tmp = getenv("TMPDIR");
    char native[NATIVE_BYTES];
    snprintf(native, sizeof(native), "%s/", tmp && tmp[0] ? tmp : "/tmp");
    if (!OsPathFromNative(dst, native, dstChars))
        StrCopy(dst, u"/tmp/", dstChars);
}

bool PathSetCurrentToProgramDir() {
    char16_t path[MAX_PATH + 1];
    PathGetProgramPath(path, MAX_PATH + 1);
    char16_t *name = const_cast<char16_t *>(PathFindFileName(path));
    if (!path[0] || name == path)
        return false;
    *name = 0;
    char native[NATIVE_BYTES];
    return ToNative(native, path) && chdir(native) == 0;
}

uint32_t PathCreateDirectory(const char16_t *path, uint32_t flags) {
    ASSERT(path);
    char16_t full[MAX_PATH + 1];
    if (!PathFromString(full, path, MAX_PATH + 1))
        return (flags & PATH_CREATE_SYSTEM_ERRORS) ? OS_ERROR_INVALID_NAME : 1;
    if (flags & PATH_NAMES_FILE) {
        char16_t *name = const_cast<char16_t *>(PathFindFileName(full));
        *name = 0;
    }
    char native[NATIVE_BYTES];
    if (!ToNative(native, full))
        return (flags & PATH_CREATE_SYSTEM_ERRORS) ? OS_ERROR_INVALID_NAME : 1;
    size_t len = strlen(native);
    while (len > 1 && native[len - 1] == '/')
        native[--len] = 0;
    int err = 0;
    if (flags & PATH_CREATE_PARENTS) {
        size_t i = 0;
        while (native[i] == '/')
            ++i;
        while (native[i] && native[i] != '/')
            ++i;
        for (; native[i]; ++i) {
            if (native[i] != '/')
                continue;
            native[i] = 0;
            mkdir(native, 0777);
            native[i] = '/';
        }
    }
    if (mkdir(native, 0777) == 0)
        return 0;
    err = errno;
    struct stat st;
    bool examined = stat(native, &st) == 0;
    if (flags & PATH_CREATE_SYSTEM_ERRORS) {
        if (err == EEXIST && examined && S_ISDIR(st.st_mode) && !(flags & PATH_CREATE_EXISTING_IS_ERROR))
            return 0;
        return OsErrorFromErrno(err);
    }
    if (err == EACCES || err == EPERM || err == EROFS)
        return 2;
    if (err != EEXIST || !examined)
        return 1;
    if (!S_ISDIR(st.st_mode))
        return 3;
    return (flags & PATH_CREATE_EXISTING_IS_ERROR) ? 4 : 0;
}

void PathRemoveDirectory(const char16_t *path, uint32_t flags) {
    ASSERT(path);
    char16_t full[MAX_PATH + 1];
    if (!PathFromString(full, path, MAX_PATH + 1))
        return;
    if (flags & PATH_NAMES_FILE)
        *const_cast<char16_t *>(PathFindFileName(full)) = 0;
    for (;;) {
        char native[NATIVE_BYTES];
        struct stat st;
        if (!ToNative(native, full) || lstat(native, &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        if (rmdir(native) != 0 || !(flags & PATH_CREATE_PARENTS))
            return;
        uint32_t len = StrLen(full);
        while (len && IsSlash(full[len - 1]))
            --len;
        full[len] = 0;
        char16_t *name = const_cast<char16_t *>(PathFindFileName(full));
        while (name > full && IsSlash(name[-1]))
            --name;
        *name = 0;
        if (!full[0] || StrLen(full) >= len)
            return;
    }
}

bool PathDeleteFile(const char16_t *path) {
    ASSERT(path);
    char native[NATIVE_BYTES];
    return ToNative(native, path) && unlink(native) == 0;
}

bool PathIsFile(const char16_t *path) {
    struct stat st;
    return StatPath(path, &st) && !S_ISDIR(st.st_mode);
}

bool PathIsDirectory(const char16_t *path) {
    struct stat st;
    return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

static void FindIn(TArray<PathFindRecord> *array, const char16_t *folder, const char16_t *pattern, uint32_t flags,
                   bool recurse) {
    char nativeDir[NATIVE_BYTES];
    char nativePattern[NATIVE_BYTES];
    if (!ToNative(nativeDir, folder[0] ? folder : u".") || !ToNative(nativePattern, pattern))
        return;
    DIR *d = opendir(nativeDir);
    if (!d) {
        if (errno != ENOENT && errno != ENOTDIR)
            ExeLogMsg(2, "PathFindFiles(%s) failed %#x", nativePattern, OsErrorFromErrno(errno));
        return;
    }
    TArray<char16_t> subdirs{256};
    while (dirent *e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        char16_t name[MAX_PATH + 1];
        char16_t full[MAX_PATH + 1];
        if (!OsPathFromNative(name, e->d_name, MAX_PATH + 1))
            continue;
        PathMake(full, MAX_PATH, nullptr, folder, name, nullptr);
        struct stat st;
        if (!StatPath(full, &st))
            continue;
        bool isDir = S_ISDIR(st.st_mode);
        bool hidden = e->d_name[0] == '.';
        if (hidden && !(flags & 0x4))
            continue;
        if (isDir && recurse)
            subdirs.AddRange(full, StrLen(full) + 1);
        if (fnmatch(nativePattern, e->d_name, 0) != 0)
            continue;
        if (isDir ? !(flags & 0x2) : !(flags & 0x1))
            continue;
        PathFindRecord *r = array->New();
        r->kind = (isDir ? PATH_FIND_KIND_FOLDER : PATH_FIND_KIND_FILE) | (hidden ? PATH_FIND_KIND_HIDDEN : 0);
        r->size = isDir ? 0 : uint64_t(st.st_size);
        r->writeTime = FileTimeFromStat(st);
        StrCopy(r->path, full, MAX_PATH);
    }
    closedir(d);
    for (uint32_t i = 0; i < subdirs.Count(); i += StrLen(subdirs.Ptr() + i) + 1)
        FindIn(array, subdirs.Ptr() + i, pattern, flags, true);
}

void PathFindFiles(TArray<PathFindRecord> *array, const char16_t *pattern, uint32_t flags) {
    ASSERT(array);
    ASSERT(pattern);
    if (array->Chunk() < 64)
        array->SetChunk(64);
    char16_t folder[MAX_PATH + 1];
    char16_t namePattern[MAX_PATH + 1];
    const char16_t *name = PathFindFileName(pattern);
    CopyPart(folder, pattern, name, MAX_PATH);
    StrCopy(namePattern, name, MAX_PATH + 1);
    bool recurse = (flags & 0x10) || StrStr(pattern, u"**");
    // "**" matches like "*" within one folder.
    for (char16_t *p = namePattern; *p; ++p) {
        if (p[0] == u'*' && p[1] == u'*')
            memmove(p, p + 1, StrLen(p) * sizeof(char16_t));
    }
    FindIn(array, folder, namePattern, flags, recurse);
}

bool PathMakeRelative(char16_t *dst, uint32_t fromFlags, const char16_t *from, uint32_t toFlags,
                      const char16_t *to, uint32_t dstChars) {
    (void)toFlags;
    ASSERT(dst);
    ASSERT(from);
    ASSERT(to);
    ASSERT(dstChars);
    dst[0] = 0;
    // Common prefix, component by component (components include their separator).
    uint32_t n = 0, a = 0, b = 0;
    for (;;) {
        uint32_t ea = a, eb = b;
        while (from[ea] && !IsSlash(from[ea]))
            ++ea;
        if (from[ea])
            ++ea;
        while (to[eb] && !IsSlash(to[eb]))
            ++eb;
        if (to[eb])
            ++eb;
        if (ea == a || ea - a != eb - b)
            break;
        bool same = true;
        for (uint32_t i = 0; i < ea - a && same; ++i) {
            char16_t x = from[a + i], y = to[b + i];
            if (IsSlash(x) && IsSlash(y))
                continue;
            same = CharToLower(x) == CharToLower(y);
        }
        if (!same)
            break;
        a = ea;
        b = eb;
        n = ea;
    }
    if (n == 2 && from[1] == u':')
        n = 3;
    if (!n)
        return false;
    char16_t base[MAX_PATH + 1];
    StrCopy(base, from, MAX_PATH + 1);
    if (!(fromFlags & 0x2))
        *const_cast<char16_t *>(PathFindFileName(base)) = 0;
    uint32_t baseLen = StrLen(base);
    if (baseLen <= n) {
        StrCopy(dst, u".", dstChars);
    } else {
        uint32_t i = n;
        if (IsSlash(base[i]))
            ++i;
        bool first = true;
        while (base[i]) {
            while (base[i] && !IsSlash(base[i]))
                ++i;
            if (!first)
                StrCat(dst, u"\\", dstChars);
            StrCat(dst, u"..", dstChars);
            first = false;
            if (base[i])
                ++i;
        }
        if (first)
            StrCopy(dst, u".", dstChars);
    }
    uint32_t toLen = StrLen(to);
    if (toLen <= n)
        return true;
    uint32_t from_ = n;
    if (!IsSlash(to[n])) {
        from_ = n - 1;
        ASSERT(IsSlash(to[from_]));
    }
    StrCat(dst, to + from_, dstChars);
    return true;
}

uint64_t OsGetDiskFreeBytes(const char16_t *path) {
    ASSERT(path);
    char native[NATIVE_BYTES];
    struct statvfs vfs;
    if (!ToNative(native, path) || statvfs(native, &vfs) != 0)
        return 0;
    uint64_t toCaller = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    uint64_t total = uint64_t(vfs.f_bfree) * vfs.f_frsize;
    return toCaller < total ? toCaller : total;
}

bool OsMoveFile(const char16_t *from, const char16_t *to) {
    char a[NATIVE_BYTES], b[NATIVE_BYTES];
    return ToNative(a, from) && ToNative(b, to) && rename(a, b) == 0;
}

void OsFormatErrorMessage(uint32_t code, uint32_t chars, char16_t *dst) {
    ASSERT(chars);
    ASSERT(dst);
    static const struct {
        uint32_t code;
        const char *text;
    } s_texts[] = {
        {0, "The operation completed."},
        {OS_ERROR_FILE_NOT_FOUND, "The file was not found."},
        {OS_ERROR_PATH_NOT_FOUND, "The path was not found."},
        {OS_ERROR_ACCESS_DENIED, "Access was denied."},
        {OS_ERROR_SHARING_VIOLATION, "The file is in use by another program."},
        {OS_ERROR_DISK_FULL, "The disk is full."},
        {OS_ERROR_INVALID_NAME, "The name is not valid."},
        {OS_ERROR_ALREADY_EXISTS, "The file already exists."},
    };
    char text[512];
    const char *found = nullptr;
    for (const auto &t : s_texts)
        if (t.code == code)
            found = t.text;
    if (found)
        snprintf(text, sizeof(text), "%s", found);
    else if (code & 0x20000000u)
        snprintf(text, sizeof(text), "%s", strerror(int(code & ~0x20000000u)));
    else
        snprintf(text, sizeof(text), "Error %u.", code);
    for (char *p = text; *p; ++p)
        if (*p == '\r' || *p == '\n')
            *p = ' ';
    OsAnsiToWide(dst, text, chars);
}
