#include "base/os/ospatch.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exereplace.h"
#include "base/os/osdialog.h"
#include "base/os/osshell.h"
#include "base/rtl/rtllog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

static int s_lockFd = -1;
static OsPatchSpawnProc s_spawnProc;
static std::u16string s_programPath;

void OsPatchSetSpawnProc(OsPatchSpawnProc proc) { s_spawnProc = proc; }
void OsPatchSetProgramPath(const char16_t *path) { s_programPath = path ? path : u""; }

static std::string OwnPath() {
    return s_programPath.empty() ? OsShellProgramPath() : OsShellToUtf8(s_programPath.c_str());
}

static std::string SetExtension(const std::string &path, const char *ext) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + ext;
    return path + ext;
}

static std::string Extension(const std::string &path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(dot);
    return {};
}

static bool Exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The lock file lives in a folder of the user's own: the run-time folder, or
// the user data folder when there is none (never a folder others can write,
// where anyone could plant the name first). The kernel releases the lock when
// its holder dies, so an abandoned lock needs no care. It is not inherited by
// the programs we start, which take it themselves. The wait is bounded: a
// lock held for ever means a failed patch step, not a hung client.
static unsigned s_lockWaitMs = 10000;

void OsPatchSetLockWait(unsigned ms) { s_lockWaitMs = ms; }

static bool OwnFolder(const std::string &dir) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        if (!OsShellMakeDirs(dir) || lstat(dir.c_str(), &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

std::string OsPatchLockPath() {
    const char *run = getenv("XDG_RUNTIME_DIR");
    if (run && *run == '/')
        return std::string(run) + "/MV-Mutex-OsPatch";
    std::string data = OsShellXdgDir("XDG_DATA_HOME", ".local/share");
    if (data.empty())
        return {};
    return data + "/Kestrune/MV-Mutex-OsPatch";
}

static bool PatchLock() {
    if (s_lockFd >= 0)
        return true;
    std::string path = OsPatchLockPath();
    size_t slash = path.rfind('/');
    if (path.empty() || !OwnFolder(path.substr(0, slash))) {
        LogMsgA(2, "OsPatch: no private folder for the lock '%s'", path.c_str());
        return false;
    }
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        LogMsgA(2, "OsPatch: cannot open the lock '%s' [%u]", path.c_str(), unsigned(errno));
        if (fd >= 0)
            close(fd);
        return false;
    }
    auto start = std::chrono::steady_clock::now();
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start).count();
        if ((errno != EWOULDBLOCK && errno != EINTR) || spent >= s_lockWaitMs) {
            LogMsgA(2, "OsPatch: the lock '%s' is held by another process", path.c_str());
            close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(50, s_lockWaitMs - spent)));
    }
    s_lockFd = fd;
    return true;
}

void OsPatchReleaseLock() {
    if (s_lockFd < 0)
        return;
    int result = flock(s_lockFd, LOCK_UN) == 0;
    ASSERT(result);
    close(s_lockFd);
    s_lockFd = -1;
}

static int TryOpen(const std::string &path, bool forWriting, int *err) {
    // Never through a link: a patch file planted as a link to another file
    // must not be read as the program or written through.
    int fd = forWriting ? open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0755)
                        : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    if (flock(fd, (forWriting ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        *err = EWOULDBLOCK;
        close(fd);
        return -1;
    }
    return fd;
}

int OsPatchOpen(const char16_t *path16, bool forWriting, unsigned waitMs) {
    std::string path = OsShellToUtf8(path16);
    int err = 0;
    int fd = TryOpen(path, forWriting, &err);
    if (fd >= 0)
        return fd;
    // A file in use (a running program, a locked file) is moved aside so a new
    // one can be written in its place. A file being read is never moved.
    if (forWriting) {
        for (unsigned i = 0; i < 100; ++i) {
            char ext[8];
            snprintf(ext, sizeof(ext), ".%03u", i);
            std::string aside = SetExtension(path, ext);
            unlink(aside.c_str());
            if (rename(path.c_str(), aside.c_str()) == 0)
                break;
        }
    }
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        fd = TryOpen(path, forWriting, &err);
        if (fd >= 0 || err != EWOULDBLOCK)
            return fd;
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start).count();
        if (spent >= waitMs)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(50, waitMs - spent)));
    }
}

// The new contents are written beside the file and renamed over it (see
// ExeFileReplace), so on any failure the old file, often the program itself,
// stays whole. A file another process holds locked is waited for, then moved
// aside under a numbered name as before.
bool OsPatchWriteFile(const char16_t *path16, const void *bytes, unsigned count, unsigned waitMs) {
    std::string path = OsShellToUtf8(path16);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) {
        auto start = std::chrono::steady_clock::now();
        bool locked;
        while ((locked = flock(fd, LOCK_EX | LOCK_NB) != 0)) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start).count();
            if (spent >= waitMs)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(50, waitMs - spent)));
        }
        close(fd);
        if (locked) {
            for (unsigned i = 0; i < 100; ++i) {
                char ext[8];
                snprintf(ext, sizeof(ext), ".%03u", i);
                std::string aside = SetExtension(path, ext);
                unlink(aside.c_str());
                if (rename(path.c_str(), aside.c_str()) == 0)
                    break;
            }
        }
    }
    if (!ExeFileReplace(path.c_str(), bytes, count, 0755)) {
        LogMsgA(2, "OsPatch: write failed [%u]", unsigned(errno));
        return false;
    }
    return true;
}

// Arguments of the running program after its name.
static std::vector<std::string> OwnArguments() {
    std::vector<std::string> args;
    FILE *f = fopen("/proc/self/cmdline", "rb");
    if (!f)
        return args;
    std::string cur;
    int c;
    while ((c = fgetc(f)) != EOF) {
        if (c == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += char(c);
        }
    }
    fclose(f);
    if (!args.empty())
        args.erase(args.begin());
    return args;
}

static bool Spawn(const char *path, const char *const *argv) {
    if (s_spawnProc)
        return s_spawnProc(path, argv);
    pid_t pid;
    int err = posix_spawn(&pid, path, nullptr, nullptr, const_cast<char *const *>(argv), environ);
    if (err) {
        errno = err;
        return false;
    }
    return true;
}

bool OsPatchLaunch(const char16_t *programPath, bool imageFlag) {
    std::string path = OsShellToUtf8(programPath);
    std::vector<std::string> args = OwnArguments();
    if (imageFlag)
        args.push_back("-image");
    std::vector<const char *> argv{path.c_str()};
    std::string line = "\"" + path + "\"";
    for (const std::string &a : args) {
        argv.push_back(a.c_str());
        line += " " + a;
    }
    argv.push_back(nullptr);
    if (Spawn(path.c_str(), argv.data()))
        return true;
    LogMsgA(2, "CreateProcess(%s) failed [%u]", line.c_str(), unsigned(errno));
    return false;
}

static bool Fail(const char *format, const std::string &name) {
    char text[1024];
    snprintf(text, sizeof(text), format, name.c_str());
    LogMsgA(3, "%s", text);
    OsShellMessageBox(OsShellToUtf8(OsGetAppTitle()).c_str(), text, OS_MB_ICONERROR);
    return false;
}

bool OsPatchRun(const void *image, unsigned size, const char16_t *path16, bool imageFlag) {
    if (!PatchLock())
        return Fail("Unable to lock patch file '%s'", OsPatchLockPath());
    std::string target;
    if (path16 && path16[0]) {
        std::string p = OsShellToUtf8(path16);
        struct stat st {};
        if (stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            target = p;
    }
    if (target.empty())
        target = OwnPath();
    std::string launch = target;
    if (size) {
        bool written = false;
        for (int n = -1; n < 1000 && !written; ++n) {
            char ext[8];
            if (n < 0)
                snprintf(ext, sizeof(ext), ".tmp");
            else
                snprintf(ext, sizeof(ext), ".%03d", n);
            std::string name = SetExtension(target, ext);
            written = OsPatchWriteFile(OsShellFromUtf8(name.c_str()).c_str(), image, size, 0);
            if (written)
                launch = name;
            else if (!Exists(name) || n == 999)
                return Fail("Unable to write patch file '%s'", name);
        }
    }
    if (!OsPatchLaunch(OsShellFromUtf8(launch.c_str()).c_str(), imageFlag))
        return Fail("Unable to execute patch file '%s'", launch);
    return true;
}

static bool IsPatchExtension(const std::string &ext) {
    if (ext == ".tmp")
        return true;
    return ext.size() == 4 && ext[0] == '.' && isdigit((unsigned char)ext[1]) &&
           isdigit((unsigned char)ext[2]) && isdigit((unsigned char)ext[3]);
}

// The program itself has no extension; its patch copies are named with
// ".tmp" or a three-digit number.
int OsPatchFinish() {
    // Without the lock another process is patching: leave its files alone.
    if (!PatchLock())
        return 1;
    std::string own = OwnPath();
    bool cleanUp = true;
    if (IsPatchExtension(Extension(own))) {
        std::string real = SetExtension(own, "");
        std::vector<uint8_t> bytes;
        bool readAll = false;
        int fd = OsPatchOpen(OsShellFromUtf8(own.c_str()).c_str(), false, 0);
        if (fd >= 0) {
            struct stat st {};
            if (fstat(fd, &st) == 0) {
                bytes.resize(size_t(st.st_size));
                size_t got = 0;
                while (got < bytes.size()) {
                    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                    got += size_t(n);
                }
                readAll = got == bytes.size();
            }
            close(fd);
        }
        std::u16string real16 = OsShellFromUtf8(real.c_str());
        if (readAll && OsPatchWriteFile(real16.c_str(), bytes.data(), unsigned(bytes.size()), 2000) &&
            OsPatchLaunch(real16.c_str(), false))
            return 0;
        LogMsgA(2, "OsPatch: '%s' was not replaced; running as the patch copy", real.c_str());
        cleanUp = false;
    }
    if (cleanUp) {
        // Nothing runs from the patch copy any more (the lock is ours), so
        // it goes rather than staying behind as an empty file.
        std::string tmp = SetExtension(own, ".tmp");
        if (unlink(tmp.c_str()) != 0 && errno != ENOENT)
            LogMsgA(1, "OsPatch: '%s' could not be removed [%u]", tmp.c_str(), unsigned(errno));
        for (unsigned n = 0; n < 100; ++n) {
            char ext[8];
            snprintf(ext, sizeof(ext), ".%03u", n);
            if (unlink(SetExtension(own, ext).c_str()) != 0)
                break;
        }
    }
    OsPatchReleaseLock();
    return 1;
}

// There is no media-centre shell to return to.
void OsReturnToMediaCenter() {}
