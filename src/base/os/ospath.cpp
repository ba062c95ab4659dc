/*
 * Joins, splits, resolves and compares paths held in fixed char16_t buffers, and creates, removes
 * and searches folders through the Os calls. Both slashes count as separators on input, while
 * PathMake writes backslashes. Code that needs a full path goes through PathFromString, which
 * leaves an empty string on failure. PathFindFileName returns a pointer into its argument, and
 * several functions write a 0 there to cut a path down to its folder.
 */
#include "base/os/ospath.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/exe/exelog.h"
#include "base/rtl/rtlstr.h"

namespace {

constexpr uint32_t NAME_CHARS = 255;

// The module whose path PathGetInstancePath gives; never set, so the program.
void *s_instance;

inline bool IsSlash(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Length of the UNC prefix (two separators, server, separator, share), 0 when none.
uint32_t UncPrefix(const char16_t *path) {
    // path[1] is read only when path[0] is a slash, so an empty string is never read past its end.
    if (!IsSlash(path[0]) || !IsSlash(path[1]))
        return 0;
    uint32_t i = 2;
    while (path[i] && !IsSlash(path[i]))
        ++i;
    // A server with no share counts as prefix to the end of the string.
    if (!path[i])
        return i;
    ++i;
    while (path[i] && !IsSlash(path[i]))
        ++i;
    // For "\\srv\share\x" this is 11, the index of the separator after the share, so what follows
    // still begins with a separator.
    return i;
}

// Copies the range and ends it with a 0, cutting it at maxChars, so dst needs room for maxChars +
// 1. A null dst means the caller does not want this part.
void CopyPart(char16_t *dst, const char16_t *begin, const char16_t *end, uint32_t maxChars) {
    if (!dst)
        return;
    uint32_t n = uint32_t(end - begin);
    if (n > maxChars)
        n = maxChars;
    memcpy(dst, begin, n * sizeof(char16_t));
    dst[n] = 0;
}

bool IsFolder(uint32_t attributes) {
    // The failure value is ruled out first because in Win32 it has every bit set, the folder bit
    // included.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Joins the parts that are given, adding a separator after dir and a dot before ext where they
// lack one: "a/b", "f" and "txt" give "a\b\f.txt". The result is always 0, even when the path was
// cut.
int PathMake(char16_t *path, uint32_t pathChars, const char16_t *drive, const char16_t *dir,
             const char16_t *fname, const char16_t *ext) {
    ASSERT(path);
    if (!pathChars)
        return 0;
    // The output is filled from its start while the parts are still being read, so it must not be
    // one of them.
    ASSERT(path != drive && path != dir && path != fname && path != ext);
    uint32_t n = 0;
    auto put = [&](char16_t c) {
        // One place is kept for the final 0; characters beyond that are dropped silently.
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
        // dir already ends in a separator by now, so leading ones in fname would double it.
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

// Cuts a path into parts that join up to the original again: "C:\a\b.tar.gz" gives "C:", "\a\",
// "b.tar" and ".gz". Outputs may be null; otherwise drive and dir need MAX_PATH characters, and
// fname and ext need NAME_CHARS + 1.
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
    // With no dot both ends are the same, so the extension comes out empty.
    CopyPart(ext, dot ? dot : end, end, NAME_CHARS);
}

// Points into path, just after the last separator or colon. It points at the final 0 when the path
// ends in a separator or is only a UNC prefix, so a share is never taken for a file name.
const char16_t *PathFindFileName(const char16_t *path) {
    ASSERT(path);
    const char16_t *start = path + UncPrefix(path);
    const char16_t *name = start;
    for (const char16_t *p = start; *p; ++p)
        if (IsSlash(*p) || *p == u':')
            name = p + 1;
    return name;
}

// Only the file name is searched, so a dot in a folder name does not count. The result includes
// the dot, and is the final 0 when there is none.
const char16_t *PathFindExtension(const char16_t *path) {
    const char16_t *name = PathFindFileName(path);
    const char16_t *dot = nullptr;
    const char16_t *p = name;
    for (; *p; ++p)
        if (*p == u'.')
            dot = p;
    return dot ? dot : p;
}

// An empty path counts as relative. "C:x" does not, although it names no root, so
// PathGetFullPathFrom will not put a base in front of it.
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
        OsSetLastError(ERROR_INVALID_NAME);
        dst[0] = 0;
        return false;
    }
    StrCopy(source, src, MAX_PATH + 1);  // dst may be src
    uint32_t n = OsGetFullPathName(source, dstChars, dst, nullptr);
    // A result of dstChars or more means the buffer was too small. No system error goes with that,
    // so one is set here, while 0 keeps the error already there.
    if (!n || n >= dstChars) {
        if (n)
            OsSetLastError(ERROR_INVALID_NAME);
        dst[0] = 0;
        return false;
    }
    return true;
}

bool PathGetFullPathFrom(char16_t *dst, const char16_t *path, uint32_t dstChars, const char16_t *baseDir) {
    ASSERT(dst);
    ASSERT(path);
    ASSERT(baseDir);
    ASSERT(dstChars);
    // Resolved by joining rather than by changing the process-wide current
    // directory, so other threads' relative paths are never redirected.
    char16_t base[MAX_PATH + 1];
    // The base must be an existing folder even when path turns out to be absolute and does not use
    // it.
    if (!PathFromString(base, baseDir, MAX_PATH + 1) || !IsFolder(OsGetFileAttributes(base))) {
        dst[0] = 0;
        return false;
    }
    if (!PathIsRelative(path))
        return PathFromString(dst, path, dstChars);
    // Room for a base and a path of MAX_PATH characters each, the slash and the final 0.
    char16_t joined[2 * MAX_PATH + 2];
    StrCopy(joined, base, MAX_PATH + 1);
    StrCat(joined, u"/", 2 * MAX_PATH + 2);
    StrCat(joined, path, 2 * MAX_PATH + 2);
    if (StrLen(joined) >= MAX_PATH) {
        dst[0] = 0;
        return false;
    }
    return PathFromString(dst, joined, dstChars);
}

void PathGetModulePath(void *module, char16_t *dst, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char16_t name[MAX_PATH];
    uint32_t n = OsGetModuleFileName(module, name, MAX_PATH);
    // A length that reaches the buffer size is treated as a cut name and refused.
    if (!n || n >= MAX_PATH) {
        ExeLogMsg(2, "GetModuleName() failed %#x", OsGetLastError());
        dst[0] = 0;
        return;
    }
    n = OsGetFullPathName(name, dstChars, dst, nullptr);
    if (!n || n >= dstChars) {
        ExeLogMsg(2, "GetFullPathName() failed %#x", n ? ERROR_INVALID_NAME : OsGetLastError());
        dst[0] = 0;
    }
}

void PathGetProgramPath(char16_t *dst, uint32_t dstChars) {
    PathGetModulePath(nullptr, dst, dstChars);
}

void PathGetInstancePath(char16_t *dst, uint32_t dstChars) {
    PathGetModulePath(s_instance, dst, dstChars);
}

uint32_t PathGetPersonalDir(char16_t *dst, uint32_t dstChars) {
    ASSERT(dst);
    // OsGetPersonalDir gets no buffer size, so the caller has to guarantee the room.
    ASSERTMSG(dstChars >= MAX_PATH, "chars>=MAX_PATH");
    if (!OsGetPersonalDir(dst) || !dst[0]) {
        ExeLogMsg(2, "GetPersonalDir() failed %#x", OsGetLastError());
        dst[0] = 0;
        return 0;
    }
    return StrLen(dst);
}

void PathGetTempDir(char16_t *dst, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    uint32_t n = OsGetTempPath(dstChars, dst);
    if (!n || n >= dstChars)
        StrCopy(dst, u"/tmp/", dstChars);
}

bool PathSetCurrentToProgramDir() {
    char16_t path[MAX_PATH + 1];
    PathGetProgramPath(path, MAX_PATH + 1);
    char16_t *name = const_cast<char16_t *>(PathFindFileName(path));
    // An empty path means the program path was not found, and a name at the very start means there
    // is no folder part to change to.
    if (!path[0] || name == path)
        return false;
    *name = 0;
    return OsSetCurrentDirectory(path);
}

// Returns 0 when the folder is there, 2 for access denied, 3 when something other than a folder
// has the name, 4 when it exists and that was to be an error, and 1 otherwise.
// PATH_CREATE_SYSTEM_ERRORS gives system error codes instead.
uint32_t PathCreateDirectory(const char16_t *path, uint32_t flags) {
    ASSERT(path);
    char16_t full[MAX_PATH + 1];
    if (!PathFromString(full, path, MAX_PATH + 1))
        return (flags & PATH_CREATE_SYSTEM_ERRORS) ? OsGetLastError() : 1;
    if (flags & PATH_NAMES_FILE)
        *const_cast<char16_t *>(PathFindFileName(full)) = 0;
    if (flags & PATH_CREATE_PARENTS) {
        // Past the root, then every prefix that ends at a separator.
        uint32_t i = 0;
        while (IsSlash(full[i]))
            ++i;
        while (full[i] && !IsSlash(full[i]))
            ++i;
        for (; full[i]; ++i) {
            if (!IsSlash(full[i]))
                continue;
            char16_t keep = full[i];
            full[i] = 0;
            // The result is ignored, as most parents usually exist already; the last create below
            // decides. For "/a/b/c" this step makes "/a", then "/a/b".
            OsCreateDirectory(full);
            full[i] = keep;
        }
    }
    if (OsCreateDirectory(full))
        return 0;
    // Read before the attributes are asked for, since that call may change the last error.
    uint32_t error = OsGetLastError();
    uint32_t attributes = OsGetFileAttributes(full);
    if (flags & PATH_CREATE_SYSTEM_ERRORS) {
        if (error == ERROR_ALREADY_EXISTS && IsFolder(attributes) && !(flags & PATH_CREATE_EXISTING_IS_ERROR))
            return 0;
        return error;
    }
    if (error == ERROR_ACCESS_DENIED)
        return 2;
    if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES)
        return 1;
    if (!IsFolder(attributes))
        return 3;
    return (flags & PATH_CREATE_EXISTING_IS_ERROR) ? 4 : 0;
}

// Removes the folder and, with PATH_CREATE_PARENTS, goes on upwards until a removal fails. Nothing
// is reported to the caller.
void PathRemoveDirectory(const char16_t *path, uint32_t flags) {
    ASSERT(path);
    char16_t full[MAX_PATH + 1];
    if (!PathFromString(full, path, MAX_PATH + 1))
        return;
    if (flags & PATH_NAMES_FILE)
        *const_cast<char16_t *>(PathFindFileName(full)) = 0;
    for (;;) {
        uint32_t attributes = OsGetFileAttributes(full);
        // A reparse point, such as a link to a folder, is left alone, and the walk upwards ends
        // there.
        if (!IsFolder(attributes) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return;
        if (!OsRemoveDirectory(full) || !(flags & PATH_CREATE_PARENTS))
            return;
        // Goes one level up: "/a/b/" loses its last slash, then "b", then the slash before it,
        // leaving "/a".
        uint32_t len = StrLen(full);
        while (len && IsSlash(full[len - 1]))
            --len;
        full[len] = 0;
        char16_t *name = const_cast<char16_t *>(PathFindFileName(full));
        while (name > full && IsSlash(name[-1]))
            --name;
        *name = 0;
        // Stops when nothing is left or the path got no shorter; without the length test the loop
        // might never end at a root.
        if (!full[0] || StrLen(full) >= len)
            return;
    }
}

bool PathDeleteFile(const char16_t *path) {
    ASSERT(path);
    return OsDeleteFile(path);
}

// Something that does not exist is neither a file nor a folder, so this is not the opposite of
// PathIsDirectory.
bool PathIsFile(const char16_t *path) {
    ASSERT(path);
    uint32_t attributes = OsGetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathIsDirectory(const char16_t *path) {
    ASSERT(path);
    return IsFolder(OsGetFileAttributes(path));
}

static bool IsDotName(const char16_t *name) {
    return name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2]));
}

static void FindIn(TArray<PathFindRecord> *array, const char16_t *folder, const char16_t *namePattern,
                   uint32_t flags, bool recurse) {
    char16_t pattern[MAX_PATH + 1];
    PathMake(pattern, MAX_PATH + 1, nullptr, folder, namePattern, nullptr);
    OsFindData data;
    HOsFind find = OsFindFirstFile(pattern, &data);
    if (!find) {
        uint32_t error = OsGetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            char text[MAX_PATH * 3 + 1];
            StrUnicodeToUtf8(text, pattern, sizeof(text));
            ExeLogMsg(2, "PathFindFiles(%s) failed %#x", text, error);
        }
        OsSetLastError(error);  // preserved for the caller
    } else {
        do {
            bool isDir = data.attributes & FILE_ATTRIBUTE_DIRECTORY;
            // Bit 0x2 asks for folders, 0x1 for files and 0x4 lets hidden entries in. "." and ".."
            // are never recorded.
            if (isDir ? !(flags & 0x2) || IsDotName(data.name) : !(flags & 0x1))
                continue;
            if ((data.attributes & FILE_ATTRIBUTE_HIDDEN) && !(flags & 0x4))
                continue;
            PathFindRecord *r = array->New();
            r->kind = (isDir ? PATH_FIND_KIND_FOLDER : PATH_FIND_KIND_FILE) |
                      ((data.attributes & FILE_ATTRIBUTE_HIDDEN) ? PATH_FIND_KIND_HIDDEN : 0);
            r->size = data.size;
            r->writeTime = data.writeTime;
            PathMake(r->path, MAX_PATH, nullptr, folder, data.name, nullptr);
        } while (OsFindNextFile(find, &data));
        OsFindClose(find);
    }
    if (!recurse)
        return;
    // Subfolders are listed with "*" in a second search, because their names need not match the
    // pattern: "*.txt" must still reach a folder named "docs".
    PathMake(pattern, MAX_PATH + 1, nullptr, folder, u"*", nullptr);
    find = OsFindFirstFile(pattern, &data);
    if (!find)
        return;
    TArray<char16_t> subdirs{256};
    do {
        if (!(data.attributes & FILE_ATTRIBUTE_DIRECTORY) || IsDotName(data.name))
            continue;
        if ((data.attributes & FILE_ATTRIBUTE_HIDDEN) && !(flags & 0x4))
            continue;
        char16_t sub[MAX_PATH + 1];
        PathMake(sub, MAX_PATH + 1, nullptr, folder, data.name, nullptr);
        // The names lie one after another, each with its final 0, which is how the loop below
        // steps from one to the next.
        subdirs.AddRange(sub, StrLen(sub) + 1);
    } while (OsFindNextFile(find, &data));
    // The search is closed before going deeper, so nested calls do not pile up open searches.
    OsFindClose(find);
    for (uint32_t i = 0; i < subdirs.Count(); i += StrLen(subdirs.Ptr() + i) + 1)
        FindIn(array, subdirs.Ptr() + i, namePattern, flags, true);
}

// Splits the pattern at the file name and appends the matches to array, which is not emptied
// first. Subfolders are searched with bit 0x10 or when "**" stands anywhere in the pattern.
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
        // StrLen(p) characters from p + 1 are the tail and its final 0, so "**.txt" becomes
        // "*.txt".
        if (p[0] == u'*' && p[1] == u'*')
            memmove(p, p + 1, StrLen(p) * sizeof(char16_t));
    }
    FindIn(array, folder, namePattern, flags, recurse);
}

// Writes the way from one path to another. From "C:\a\b\x.txt" to "C:\a\c\y.txt" the common part
// is "C:\a\", so n is 5; the folder "b" gives "..", and "\c\y.txt" is added. False means that not
// even the first component matches.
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
        // Ends at the end of from, or when the two components differ in length, so the loop below
        // never reads past either one.
        if (ea == a || ea - a != eb - b)
            break;
        bool same = true;
        for (uint32_t i = 0; i < ea - a && same; ++i) {
            char16_t x = from[a + i], y = to[b + i];
            if (IsSlash(x) && IsSlash(y))
                continue;
            // Letter case is ignored, and above either slash matches the other.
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
    // Unless bit 0x2 is set, from names a file, whose name must not count as a level to climb.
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
        // Each folder left in base beyond the common part adds one "..".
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
        // Steps back onto the separator that ends the common part, so that the rest of to is
        // joined to the dots by it.
        from_ = n - 1;
        ASSERT(IsSlash(to[from_]));
    }
    StrCat(dst, to + from_, dstChars);
    return true;
}
