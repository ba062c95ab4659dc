// Fuzz target over the archive container on disk: the input's first byte
// chooses how the archive is opened (bit 0: may be created and written), the
// rest is the file. Loading, repairing and the reconciliation of directory
// and tables must either refuse the file or give an archive whose streams
// read back with their checksums or fail them; a written archive then takes
// a new stream, a delete and a commit.
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/exelog.h"
#include "base/rtl/rtlcrc.h"
#include "fuzz/fuzzseed.h"

namespace {

// A disk whose flushes and barriers complete when pumped, in order.
struct Disk {
    std::vector<uint8_t> bytes;
    std::deque<uint32_t> queue;
    ExeArchive *archive = nullptr;

    ExeArchiveProcs Procs(bool writable) {
        ExeArchiveProcs p{};
        p.value = this;
        p.readNow = [](void *v, uint64_t off, void *buf, uint32_t n) {
            const auto *d = static_cast<Disk *>(v);
            if (off > d->bytes.size() || n > d->bytes.size() - off)
                return false;
            memcpy(buf, d->bytes.data() + off, n);
            return true;
        };
        p.readStream = [](void *v, uint64_t off, void *buf, uint32_t n) {
            const auto *d = static_cast<Disk *>(v);
            memset(buf, 0, n);
            if (off < d->bytes.size())
                memcpy(buf, d->bytes.data() + off, size_t(std::min<uint64_t>(n, d->bytes.size() - off)));
        };
        if (!writable)
            return p;
        p.write = [](void *v, uint64_t off, const void *buf, uint32_t n) { static_cast<Disk *>(v)->Write(off, buf, n); };
        p.writeNow = [](void *v, uint64_t off, const void *buf, uint32_t n) {
            return static_cast<Disk *>(v)->Write(off, buf, n);
        };
        p.flush = [](void *v) { static_cast<Disk *>(v)->queue.push_back(ARCHIVE_NOTIFY_FLUSH); };
        p.barrier = [](void *v) { static_cast<Disk *>(v)->queue.push_back(ARCHIVE_NOTIFY_BARRIER); };
        return p;
    }
    bool Write(uint64_t off, const void *buf, uint32_t n) {
        // A damaged table may place data anywhere: a disk of a few megabytes
        // refuses writes beyond it, as a full disk would.
        if (off > (8u << 20) || n > (8u << 20) - off)
            return false;
        if (bytes.size() < off + n)
            bytes.resize(size_t(off + n));
        memcpy(bytes.data() + off, buf, n);
        return true;
    }
    void Pump() {
        while (!queue.empty() && archive) {
            const uint32_t code = queue.front();
            queue.pop_front();
            ExeArchiveNotify(archive, code, 0);
        }
        queue.clear();
    }
};

ExeArchive *Open(Disk *disk, bool writable) {
    disk->archive = ExeArchiveOpen(disk->bytes.size(), writable, disk->Procs(writable));
    disk->Pump();
    return disk->archive;
}

std::vector<uint8_t> Content(uint32_t seed, size_t n) {
    std::vector<uint8_t> b(n);
    for (auto &x : b) {
        seed = seed * 214013u + 2531011u;
        x = uint8_t(seed >> 16);
    }
    return b;
}

FuzzInput Seed(uint8_t mode, uint32_t files, bool deletes) {
    Disk disk;
    ExeArchive *a = Open(&disk, true);
    for (uint32_t id = 1; id <= files; ++id) {
        const std::vector<uint8_t> data = Content(id, 40 * id);
        ExeArchiveWrite(a, id, id % 2, data.data(), uint32_t(data.size()), id % 3);
        if (id % 3 == 0)
            ExeArchiveLink(a, id + 100, id);
        if (id % 2 == 0)
            disk.Pump();
    }
    if (deletes)
        ExeArchiveDelete(a, 2);
    disk.Pump();
    ExeArchiveClose(a);
    FuzzInput in{mode};
    in.insert(in.end(), disk.bytes.begin(), disk.bytes.end());
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Seed(0, 3, false));
    seeds->push_back(Seed(1, 6, true));
    seeds->push_back(Seed(1, 0, false));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 18))
        return 0;
    static const bool s_quiet = [] {
        ExeLogSetObserver([](int, const char *) {});
        return true;
    }();
    (void)s_quiet;
    const bool writable = data[0] & 1;
    Disk disk;
    disk.bytes.assign(data + 1, data + size);
    ExeArchive *a = Open(&disk, writable);
    if (!a)
        return 0;
    TArray<ExeArchiveFileRec> files;
    ExeArchiveListFiles(a, &files);
    for (uint32_t i = 0; i < files.Count() && i < 64; ++i) {
        const ExeArchiveFileRec &f = files[i];
        uint32_t bytes = 0, extra = 0;
        const uint32_t index = ExeArchiveGetStream(a, f.lowestFileId, f.stream, &bytes, &extra);
        if (!index)
            continue;
        if (bytes > (1u << 20))
            continue;  // read from beyond the file: zeros failing their checksum
        std::vector<uint8_t> buffer(bytes);
        const uint32_t crc = ExeArchiveRead(a, index, buffer.data());
        volatile bool same = CrcCompute(0, buffer.data(), bytes) == crc;
        (void)same;
        uint32_t lowest = 0, highest = 0;
        ExeArchiveGetLinkRange(a, f.lowestFileId, &lowest, &highest);
    }
    if (writable && !ExeArchiveHasFailed(a)) {
        const std::vector<uint8_t> more = Content(size, 300);
        ExeArchiveWrite(a, 0x7777, 0, more.data(), uint32_t(more.size()), 0);
        if (files.Count())
            ExeArchiveDelete(a, files[0].lowestFileId);
        disk.Pump();
    }
    ExeArchiveClose(a);
    return 0;
}
