/*
 * Gives callers Windows-style file calls on top of POSIX. A path comes in as 16-bit text, NativeOf
 * turns it into bytes, the POSIX call runs, and a failure goes through OsErrorFromErrno into a
 * last error kept per thread. Text going back out passes through PutNative and PutResult, which
 * report its length or the size needed. The ANSI flag is shared by the whole process and affects
 * both directions, so switching it changes how the same name is seen. A search holds its open
 * directory from OsFindFirstFile until OsFindClose, and the caller owns it in between.
 */
#include "base/os/osfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <errno.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlstr.h"

namespace {

// 781 bytes: a UTF-16 unit needs at most three bytes in UTF-8 (a surrogate pair needs four for its
// two units), plus the terminator.
constexpr uint32_t NATIVE_BYTES = MAX_PATH * 3 + 1;
constexpr uint32_t NT_VERSION = 0x1DB10106u;  // 6.1, build 7601
// Bit 29 marks a raw errno, so it cannot be mistaken for one of the small Windows numbers.
constexpr uint32_t ERROR_NO_SYSTEM_CODE = 0x20000000u;

// One value per thread, so a failure in one thread does not overwrite the error another is about
// to read. Successful calls leave the old value in place.
thread_local uint32_t s_lastError;
bool s_ansi = (GetVersion() & 0x80000000u) != 0;

inline bool IsSlash(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Must run straight after the failed call, before anything else can change errno. The 0 it returns
// serves as false in the bool wrappers and as the failure length in those that return a size,
// hence the form "call == 0 || FailErrno()".
uint32_t FailErrno() {
    s_lastError = OsErrorFromErrno(errno);
    return 0;
}

// A path as the operating system takes it. In ANSI mode the text first goes
// through the code page into MAX_PATH bytes, as the narrow calls receive it.
bool ToNative(char *native, const char16_t *path) {
    if (!s_ansi)
        return OsPathToNative(native, path, NATIVE_BYTES);
    // The round trip through both buffers is what loses characters: one without a code-page form
    // comes back as its substitute, and that altered name is what reaches the disk.
    char ansi[MAX_PATH];
    char16_t wide[MAX_PATH];
    OsWideToAnsi(ansi, path, MAX_PATH);
    OsAnsiToWide(wide, ansi, MAX_PATH);
    return OsPathToNative(native, wide, NATIVE_BYTES);
}

// A name from the operating system; in ANSI mode it passes through the code page.
bool FromNative(char16_t *dst, const char *native, uint32_t chars) {
    if (!OsPathFromNative(dst, native, chars))
        return false;
    // The second conversion writes over dst, so callers see the name as a narrow call would have
    // returned it.
    if (s_ansi) {
        char ansi[MAX_PATH];
        OsWideToAnsi(ansi, dst, MAX_PATH);
        OsAnsiToWide(dst, ansi, chars);
    }
    return true;
}

// Sets the last error itself, so a caller that gets false returns at once without calling
// FailErrno, whose errno would be unrelated.
bool NativeOf(char *native, const char16_t *path) {
    if (ToNative(native, path))
        return true;
    s_lastError = ERROR_INVALID_NAME;
    return false;
}

// Windows result rule: length written, or the size needed with the terminator.
uint32_t PutResult(const char16_t *text, uint32_t chars, char16_t *dst) {
    uint32_t len = StrLen(text);
    // Five characters with chars 5 return 6 and leave dst untouched; with chars 6 they are copied
    // and 5 is returned. A result below chars therefore means dst was written.
    if (len + 1 > chars)
        return len + 1;
    StrCopy(dst, text, chars);
    return len;
}

uint32_t PutNative(const char *native, uint32_t chars, char16_t *dst) {
    // The whole text is converted here first, so the needed size can be reported even when dst is
    // far too small.
    char16_t wide[NATIVE_BYTES];
    if (!FromNative(wide, native, NATIVE_BYTES)) {
        s_lastError = ERROR_INVALID_NAME;
        return 0;
    }
    return PutResult(wide, chars, dst);
}

// Moves the Unix epoch back to 1601 and counts in 100 ns steps. A time of 0 s and 250 ns gives
// 116444736000000000 + 2; the remaining 50 ns are dropped.
uint64_t FileTimeFromStat(const struct stat &st) {
    return (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
}

// For a link, st describes the target while name is the link's own, so a link to a folder carries
// both the directory and the reparse bit. FILE_ATTRIBUTE_NORMAL is returned only when no other bit
// applies: a folder ".x" gives 0x12, a plain file 0x80.
uint32_t AttributesOf(const struct stat &st, const char *name, bool link) {
    uint32_t attr = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (name[0] == '.' && strcmp(name, ".") && strcmp(name, ".."))
        attr |= FILE_ATTRIBUTE_HIDDEN;
    if (link)
        attr |= FILE_ATTRIBUTE_REPARSE_POINT;
    return attr ? attr : FILE_ATTRIBUTE_NORMAL;
}

// Collapses separators, "." and ".." of the absolute path in buf (in place, '/').
void Normalize(char16_t *buf, uint32_t bufChars) {
    char16_t *out = static_cast<char16_t *>(MEMALLOC(size_t(bufChars) * sizeof(char16_t)));
    uint32_t o = 0;
    const char16_t *p = buf;
    bool trailing = false;
    while (*p) {
        // A run of separators counts as one. If the text ends after it, the path had a trailing
        // separator, which is put back at the end.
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
            // Drops the last part and then its slash: "/a/b" shrinks to "/a/" and then "/a". With
            // nothing left to drop, o stays 0, so ".." at the root stays at the root.
            while (o > 0 && out[o - 1] != u'/')
                --o;
            if (o > 0)
                --o;
            continue;
        }
        out[o++] = u'/';
        for (uint32_t i = 0; i < len && o + 2 < bufChars; ++i)
            out[o++] = start[i];
    }
    // An empty result becomes "/". With a trailing separator as well, as in "/a/../", still just
    // one slash is added.
    if (!o || trailing)
        out[o++] = u'/';
    if (o > 1 && out[o - 1] == u'/' && !trailing)
        --o;
    out[o] = 0;
    StrCopy(buf, out, bufChars);
    MemFree(out);
}

}  // namespace

// State of one search, in a single allocation. The folder is kept because readdir yields bare
// names, and examining an entry needs its path.
struct OsFind {
    DIR *dir;
    char folder[NATIVE_BYTES];
    char pattern[NATIVE_BYTES];
};

// Several errno values share one Windows number, so the mapping cannot be reversed. One without a
// partner keeps its value under bit 29: EIO, which is 5 on Linux, becomes 0x20000005, and
// OsFormatErrorMessage can still recover it.
uint32_t OsErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOTEMPTY:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
    case EINVAL:
        return ERROR_INVALID_NAME;
    default:
        return ERROR_NO_SYSTEM_CODE | uint32_t(err);
    }
}

uint32_t OsGetLastError() {
    return s_lastError;
}

void OsSetLastError(uint32_t error) {
    s_lastError = error;
}

uint32_t GetVersion() {
    return NT_VERSION;
}

bool OsIsAnsiMode() {
    return s_ansi;
}

void OsSetAnsiMode(bool ansi) {
    s_ansi = ansi;
}

bool OsCreateDirectory(const char16_t *path) {
    ASSERT(path);
    char native[NATIVE_BYTES];
    if (!NativeOf(native, path))
        return false;
    return mkdir(native, 0777) == 0 || FailErrno();
}

bool OsRemoveDirectory(const char16_t *path) {
    ASSERT(path);
    char native[NATIVE_BYTES];
    if (!NativeOf(native, path))
        return false;
    return rmdir(native) == 0 || FailErrno();
}

int OsCreateFile(const char16_t *path, uint32_t access, uint32_t share, uint32_t disposition) {
    ASSERT(path);
    // Indexed by disposition, so the order must follow CREATE_NEW = 1 to TRUNCATE_EXISTING = 5.
    // Entry 0 is a filler that the range check keeps from being used.
    static const int kDisposition[] = {0, O_CREAT | O_EXCL, O_CREAT | O_TRUNC, 0, O_CREAT, O_TRUNC};
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        s_lastError = ERROR_INVALID_PARAMETER;
        return OS_INVALID_FILE;
    }
    char native[NATIVE_BYTES];
    if (!NativeOf(native, path))
        return OS_INVALID_FILE;
    const bool write = access & GENERIC_WRITE;
    // Without GENERIC_WRITE the file is opened read-only, even if access names neither right.
    // O_CLOEXEC keeps the descriptor, and the lock tied to it, from passing to a program started
    // by exec.
    int flags = (write ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY) | O_CLOEXEC;
    flags |= kDisposition[disposition];
    // Truncating needs write access, as on the system whose calls these are.
    if ((flags & O_TRUNC) && !write) {
        s_lastError = ERROR_ACCESS_DENIED;
        return OS_INVALID_FILE;
    }
    const int fd = open(native, flags, 0666);
    if (fd < 0) {
        FailErrno();
        return OS_INVALID_FILE;
    }
    struct stat st;
    // A read-only open of a folder succeeds in POSIX, so folders have to be turned away here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        s_lastError = ERROR_ACCESS_DENIED;
        return OS_INVALID_FILE;
    }
    // Sharing by locks: readers that let others read share theirs.
    const bool shared = !write && (share & FILE_SHARE_READ);
    // LOCK_NB makes a conflict fail at once instead of waiting. The lock belongs to this open of
    // the file, so a second open conflicts even within the same process, and closing the
    // descriptor releases it. Being advisory, it binds only programs that also use flock.
    if (flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        close(fd);
        s_lastError = ERROR_SHARING_VIOLATION;
        return OS_INVALID_FILE;
    }
    return fd;
}

bool OsDeleteFile(const char16_t *path) {
    ASSERT(path);
    char native[NATIVE_BYTES];
    if (!NativeOf(native, path))
        return false;
    struct stat st;
    // lstat looks at the link itself, so a link to a folder can still be deleted. If lstat fails,
    // unlink runs anyway and supplies the error.
    if (lstat(native, &st) == 0 && S_ISDIR(st.st_mode)) {
        s_lastError = ERROR_ACCESS_DENIED;
        return false;
    }
    return unlink(native) == 0 || FailErrno();
}

// rename replaces an existing file at the target name. Between file systems it fails with EXDEV,
// which reaches the caller as an errno under bit 29.
bool OsMoveFile(const char16_t *from, const char16_t *to) {
    ASSERT(from);
    ASSERT(to);
    char a[NATIVE_BYTES], b[NATIVE_BYTES];
    if (!NativeOf(a, from) || !NativeOf(b, to))
        return false;
    return rename(a, b) == 0 || FailErrno();
}

uint32_t OsGetFileAttributes(const char16_t *path) {
    ASSERT(path);
    char native[NATIVE_BYTES];
    struct stat st;
    if (!NativeOf(native, path))
        return INVALID_FILE_ATTRIBUTES;
    if (lstat(native, &st) != 0) {
        FailErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    bool link = S_ISLNK(st.st_mode);
    // Replaces the link's own data in st with the target's; the link flag must be taken before
    // this.
    if (link && stat(native, &st) != 0)
        return FILE_ATTRIBUTE_REPARSE_POINT;  // a dangling link
    const char *slash = strrchr(native, '/');
    return AttributesOf(st, slash ? slash + 1 : native, link);
}

uint32_t OsGetCurrentDirectory(uint32_t chars, char16_t *dst) {
    char native[NATIVE_BYTES];
    if (!getcwd(native, sizeof(native)))
        return FailErrno();
    return PutNative(native, chars, dst);
}

bool OsSetCurrentDirectory(const char16_t *dir) {
    ASSERTMSG(dir, "dir");
    char native[NATIVE_BYTES];
    if (!NativeOf(native, dir))
        return false;
    return chdir(native) == 0 || FailErrno();
}

uint32_t OsGetFullPathName(const char16_t *path, uint32_t chars, char16_t *dst, char16_t **filePart) {
    ASSERT(path);
    constexpr uint32_t WORK = 2 * MAX_PATH + 2;
    char16_t work[WORK];
    if (!path[0] || StrLen(path) >= MAX_PATH) {
        s_lastError = ERROR_INVALID_NAME;
        return 0;
    }
    if (IsSlash(path[0])) {
        StrCopy(work, path, WORK);
    } else {
        uint32_t n = OsGetCurrentDirectory(MAX_PATH + 1, work);
        // A length of exactly MAX_PATH still fits. Folder 260, slash 1, path at most 259 and the
        // terminator make 521, within the 522 of work. A larger n is a needed size, not a length,
        // and nothing was copied.
        if (!n || n > MAX_PATH) {
            if (n)
                s_lastError = ERROR_INVALID_NAME;
            return 0;
        }
        StrCat(work, u"/", WORK);
        StrCat(work, path, WORK);
    }
    Normalize(work, WORK);
    uint32_t result = PutResult(work, chars, dst);
    // Skipped when dst was too small, since it then holds no result to point into. A path ending
    // in a separator has no name part and gives null.
    if (filePart && result < chars) {
        char16_t *name = dst;
        for (char16_t *p = dst; *p; ++p)
            if (IsSlash(*p))
                name = p + 1;
        *filePart = *name ? name : nullptr;
    }
    return result;
}

uint32_t OsGetModuleFileName(void *module, char16_t *dst, uint32_t chars) {
    ASSERT(dst);
    // Only the program itself is a module here.
    if (module) {
        s_lastError = ERROR_FILE_NOT_FOUND;
        return 0;
    }
    char native[NATIVE_BYTES];
    // readlink does not terminate its result, so one byte is held back for the zero written below.
    ssize_t n = readlink("/proc/self/exe", native, sizeof(native) - 1);
    if (n <= 0)
        return FailErrno();
    native[n] = 0;
    uint32_t len = PutNative(native, chars, dst);
    // Unlike the other size results, a short buffer gets the beginning of the path and the return
    // value is chars itself. For 20 characters and chars 10, PutNative reports 21 and 10 is
    // returned. With chars 0 the needed size is passed on.
    if (len >= chars && chars) {
        // Cut and terminated, as the system does for a short buffer.
        char16_t wide[NATIVE_BYTES];
        FromNative(wide, native, NATIVE_BYTES);
        StrCopy(dst, wide, chars);
        s_lastError = ERROR_INVALID_NAME;
        return chars;
    }
    return len;
}

uint32_t OsGetTempPath(uint32_t chars, char16_t *dst) {
    const char *tmp = getenv("TMPDIR");
    char native[NATIVE_BYTES];
    int n = snprintf(native, sizeof(native), "%s", tmp && tmp[0] ? tmp : "/tmp");
    // Leaves room for one more character: n is at most 779, so the added slash and terminator end
    // at index 780, the last one.
    if (n <= 0 || n + 1 >= int(sizeof(native))) {
        s_lastError = ERROR_INVALID_NAME;
        return 0;
    }
    if (native[n - 1] != '/') {
        native[n] = '/';
        native[n + 1] = 0;
    }
    return PutNative(native, chars, dst);
}

bool SHGetSpecialFolderPath(void *window, char16_t *dst, uint32_t folder, bool create) {
    (void)window;
    ASSERT(dst);
    if (folder != CSIDL_PERSONAL) {
        s_lastError = ERROR_FILE_NOT_FOUND;
        return false;
    }
    char native[NATIVE_BYTES];
    const char *xdg = getenv("XDG_DOCUMENTS_DIR");
    const char *home = getenv("HOME");
    int n = xdg && xdg[0] ? snprintf(native, sizeof(native), "%s", xdg)
                          : snprintf(native, sizeof(native), "%s/Documents", home ? home : "");
    // Relative folders are refused, because the result would depend on the current directory.
    if (n <= 0 || n >= int(sizeof(native)) || native[0] != '/') {
        s_lastError = ERROR_PATH_NOT_FOUND;
        return false;
    }
    if (create) {
        // Every missing parent as well, as the shell creates the whole path.
        for (char *p = native + 1; *p; ++p) {
            if (*p != '/')
                continue;
            *p = 0;
            // The result is ignored on purpose: parents usually exist already, and a real failure
            // shows up in the mkdir of the full path. For "/home/u/Documents" the loop tries
            // "/home" and "/home/u".
            mkdir(native, 0777);
            *p = '/';
        }
        if (mkdir(native, 0777) != 0 && errno != EEXIST)
            return FailErrno();
    }
    struct stat st;
    // The folder must exist even when create is false.
    if (stat(native, &st) != 0)
        return FailErrno();
    uint32_t len = PutNative(native, MAX_PATH, dst);
    // PutNative wrote nothing in this case, so dst is emptied rather than left with its old
    // content.
    if (!len || len >= MAX_PATH) {
        s_lastError = ERROR_INVALID_NAME;
        dst[0] = 0;
        return false;
    }
    return true;
}

bool OsGetPersonalDir(char16_t *dst) {
    return SHGetSpecialFolderPath(nullptr, dst, CSIDL_PERSONAL, true);
}

static bool FindFill(HOsFind find, OsFindData *data) {
    while (dirent *e = readdir(find->dir)) {
        // Without FNM_PERIOD a "*" also matches names that start with a dot. Matching is
        // case-sensitive.
        if (fnmatch(find->pattern, e->d_name, 0) != 0)
            continue;
        char full[2 * NATIVE_BYTES + 1];
        snprintf(full, sizeof(full), "%s/%s", find->folder, e->d_name);
        struct stat st;
        // An entry can vanish between readdir and this call; it is skipped and the search goes on.
        if (lstat(full, &st) != 0)
            continue;
        bool link = S_ISLNK(st.st_mode);
        if (link && stat(full, &st) != 0)
            continue;  // a dangling link names nothing
        if (!FromNative(data->name, e->d_name, MAX_PATH))
            continue;
        data->attributes = AttributesOf(st, e->d_name, link);
        data->size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
        data->writeTime = FileTimeFromStat(st);
        return true;
    }
    s_lastError = ERROR_FILE_NOT_FOUND;
    return false;
}

HOsFind OsFindFirstFile(const char16_t *pattern, OsFindData *data) {
    ASSERT(pattern);
    ASSERT(data);
    char native[NATIVE_BYTES];
    if (!NativeOf(native, pattern))
        return nullptr;
    auto *find = static_cast<HOsFind>(MEMALLOC(sizeof(OsFind)));
    char *slash = strrchr(native, '/');
    if (slash) {
        snprintf(find->pattern, sizeof(find->pattern), "%s", slash + 1);
        *slash = 0;
        snprintf(find->folder, sizeof(find->folder), "%s", slash == native ? "/" : native);
    } else {
        snprintf(find->pattern, sizeof(find->pattern), "%s", native);
        snprintf(find->folder, sizeof(find->folder), ".");
    }
    find->dir = opendir(find->folder);
    if (!find->dir) {
        // ENOENT here concerns the folder, so it is reported as a missing path; a missing file
        // means that nothing matched.
        s_lastError = errno == ENOENT ? ERROR_PATH_NOT_FOUND : OsErrorFromErrno(errno);
        MemFree(find);
        return nullptr;
    }
    if (!FindFill(find, data)) {
        OsFindClose(find);
        s_lastError = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    return find;
}

bool OsFindNextFile(HOsFind find, OsFindData *data) {
    ASSERT(find);
    ASSERT(data);
    return FindFill(find, data);
}

// Accepts null, so the result of a failed search may be passed in. The handle is invalid
// afterwards.
void OsFindClose(HOsFind find) {
    if (!find)
        return;
    closedir(find->dir);
    MemFree(find);
}

uint64_t OsGetDiskFreeBytes(const char16_t *path) {
    ASSERT(path);
    char native[NATIVE_BYTES];
    struct statvfs vfs;
    if (!NativeOf(native, path) || statvfs(native, &vfs) != 0)
        return 0;
    // f_bavail leaves out blocks reserved for privileged users, while f_bfree counts them. With
    // 1000 and 1200 blocks of 4096 bytes the result is 4096000. The casts keep the product in 64
    // bits.
    uint64_t toCaller = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    uint64_t total = uint64_t(vfs.f_bfree) * vfs.f_frsize;
    return toCaller < total ? toCaller : total;
}

void OsFormatErrorMessage(uint32_t code, uint32_t chars, char16_t *dst) {
    ASSERTMSG(chars, "chars");
    ASSERT(dst);
    static const struct {
        uint32_t code;
        const char *text;
    } s_texts[] = {
        {0, "The operation completed."},
        {ERROR_FILE_NOT_FOUND, "The file was not found."},
        {ERROR_PATH_NOT_FOUND, "The path was not found."},
        {ERROR_ACCESS_DENIED, "Access was denied."},
        {ERROR_SHARING_VIOLATION, "The file is in use by another program."},
        {ERROR_DISK_FULL, "The disk is full."},
        {ERROR_INVALID_NAME, "The name is not valid."},
        {ERROR_ALREADY_EXISTS, "The file already exists."},
    };
    char text[512];
    const char *found = nullptr;
    for (const auto &t : s_texts)
        if (t.code == code)
            found = t.text;
    // The table comes first, then the system's text for an errno under bit 29, then the bare
    // number: 87 has no entry and gives "Error 87."
    if (found)
        snprintf(text, sizeof(text), "%s", found);
    else if (code & ERROR_NO_SYSTEM_CODE)
        snprintf(text, sizeof(text), "%s", strerror(int(code & ~ERROR_NO_SYSTEM_CODE)));
    else
        snprintf(text, sizeof(text), "Error %u.", code);
    for (char *p = text; *p; ++p)
        if (*p == '\r' || *p == '\n')
            *p = ' ';
    OsAnsiToWide(dst, text, chars);
}
