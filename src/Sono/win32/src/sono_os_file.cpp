// Disk files for the sound library's file objects: POSIX descriptors behind
// the library's file handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_os.h"

struct SonoOsFile {
    int fd;
};

// On success the caller owns the handle and must give it to SonoOsFileClose; each failure after
// the open closes the descriptor first.
SonoResult SonoOsFileOpen(const char *name, uint32_t *outSize, HSonoOsFile *outHandle) {
    if (!name || !outSize || !outHandle)
        return SONO_RESULT_BAD_ARGUMENT;
    *outHandle = nullptr;
    // Close-on-exec keeps the descriptor out of programs the process starts.
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    // A missing file, a path through something that is not a directory, and an overlong name all
    // count as not found; other errors, such as denied access, are bad data.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? SONO_RESULT_NOT_FOUND
                                                                           : SONO_RESULT_DATA_BAD;
    struct stat st {};
    // Opening a directory for reading succeeds on POSIX, so anything but a regular file is refused
    // here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return SONO_RESULT_DATA_BAD;
    }
    auto *file = static_cast<SonoOsFile *>(SONO_CALLOC(sizeof(SonoOsFile)));
    if (!file) {
        ::close(fd);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    file->fd = fd;
    *outSize = uint32_t(uint64_t(st.st_size));
    *outHandle = file;
    return SONO_RESULT_OK;
}

SonoResult SonoOsFileClose(HSonoOsFile handle) {
    if (!handle)
        return SONO_RESULT_DATA_BAD;
    ::close(handle->fd);
    SONO_FREE(handle);
    return SONO_RESULT_OK;
}

// Reads on until the request is filled, since read may return fewer bytes than asked. *outRead
// holds what arrived, even on an error or a short end.
SonoResult SonoOsFileRead(HSonoOsFile handle, void *buffer, uint32_t bytes, uint32_t *outRead) {
    if (!handle || !outRead)
        return SONO_RESULT_DATA_BAD;
    *outRead = 0;
    auto *at = static_cast<uint8_t *>(buffer);
    while (*outRead < bytes) {
        const ssize_t n = ::read(handle->fd, at + *outRead, bytes - *outRead);
        // A signal interrupted the call before any data came, so it is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SONO_RESULT_DATA_BAD;
        if (n == 0)
            break;
        *outRead += uint32_t(n);
    }
    // Asking for 100 bytes with 60 left gives END_OF_DATA and *outRead = 60.
    return *outRead < bytes ? SONO_RESULT_END_OF_DATA : SONO_RESULT_OK;
}

// Seeking past the end succeeds; the next read then finds no data.
SonoResult SonoOsFileSeek(HSonoOsFile handle, uint32_t position) {
    if (!handle || ::lseek(handle->fd, off_t(position), SEEK_SET) < 0)
        return SONO_RESULT_DATA_BAD;
    return SONO_RESULT_OK;
}

// Joins text only: links and ".." are left as they are, and the file need not exist.
SonoResult SonoOsFullPath(const char *name, char *out, int32_t size) {
    if (!name || !out || size <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    size_t need = std::strlen(name) + 1;
    if (name[0] == '/') {
        if (need > size_t(size))
            return SONO_RESULT_BAD_ARGUMENT;
        std::memcpy(out, name, need);
        return SONO_RESULT_OK;
    }
    if (!::getcwd(out, size_t(size)))
        return SONO_RESULT_BAD_ARGUMENT;
    const size_t cwd = std::strlen(out);
    // Needs room for the directory, a slash, and the name with its terminator: "/home" and "a.ogg"
    // take 5 + 1 + 6 = 12 bytes.
    if (cwd + 1 + need > size_t(size))
        return SONO_RESULT_BAD_ARGUMENT;
    out[cwd] = '/';
    std::memcpy(out + cwd + 1, name, need);
    return SONO_RESULT_OK;
}
