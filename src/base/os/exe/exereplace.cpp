#include "base/os/exe/exereplace.h"

#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

static ExeFileWriteProc s_writeProc;

void ExeFileSetWriteProc(ExeFileWriteProc proc) { s_writeProc = proc; }

// A short write is legal (a signal, a pipe-sized chunk): go on from where it
// stopped. Only an error or no progress at all is a failure.
static bool WriteAll(int fd, const uint8_t *p, size_t left) {
    while (left) {
        ssize_t n = s_writeProc ? s_writeProc(fd, p, left) : write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            LogMsgA(2, "File: write failed [%u]", unsigned(n < 0 ? errno : ENOSPC));
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// What reached the disk, read back: its size and CRC must be the image's.
static bool Matches(int fd, const void *bytes, size_t count) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || uint64_t(st.st_size) != count) {
        LogMsgA(2, "File: size after write is wrong");
        return false;
    }
    uint32_t crc = 0;
    uint8_t buf[65536];
    off_t at = 0;
    while (uint64_t(at) < count) {
        ssize_t n = pread(fd, buf, sizeof(buf), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        crc = CrcCompute(crc, buf, size_t(n));
        at += n;
    }
    if (crc != CrcCompute(0, bytes, count)) {
        LogMsgA(2, "File: contents after write differ");
        return false;
    }
    return true;
}

static void SyncFolder(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

bool ExeFileReplace(const char *path, const void *bytes, size_t count, unsigned mode) {
    std::string temp = std::string(path) + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);  // a new file: never a link
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, mode_t(mode)) == 0 && WriteAll(fd, static_cast<const uint8_t *>(bytes), count) &&
              fsync(fd) == 0 && Matches(fd, bytes, count);
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path) != 0)
        ok = false;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    SyncFolder(path);
    return true;
}
