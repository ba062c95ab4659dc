#include "base/rtl/exe/exearchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/exe/exelog.h"
#include "base/rtl/rtlcrc.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Get64(const uint8_t *p) {
    return Get32(p) | uint64_t(Get32(p + 4)) << 32;
}
void Put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A disk with a write cache: writes are visible at once but survive a crash
// only after a flush. Flushes and barriers complete when the test pumps them.
class Disk {
public:
    Bytes cache;
    Bytes durable;
    struct Write {
        uint64_t offset;
        Bytes data;
    };
    std::vector<Write> unflushed;
    struct Request {
        uint32_t code;
        size_t writesBefore;  // a flush covers the writes queued before it
    };
    std::deque<Request> queue;  // completions in order
    ExeArchive *archive = nullptr;
    bool failWrites = false;
    uint32_t failAfterWrites = 0xFFFFFFFF;
    uint32_t writes = 0;
    bool writeError = false;
    // A flush and a barrier queued together complete barrier first.
    bool barrierFirst = false;
    // Flush completions counted from 1; this one fails (0: none).
    uint32_t failFlush = 0;
    uint32_t flushes = 0;
    // Set when a header tail names a table whose bytes no flush has covered.
    bool headerBeforeTable = false;
    // Set when a table is written while a power loss could leave the header
    // without the modification bit.
    bool tableBeforeMark = false;

    ExeArchiveProcs Procs(bool writable = true) {
        ExeArchiveProcs p{};
        p.value = this;
        p.readNow = [](void *v, uint64_t off, void *buf, uint32_t n) {
            auto *d = static_cast<Disk *>(v);
            if (off > d->cache.size() || n > d->cache.size() - off)
                return false;
            memcpy(buf, d->cache.data() + off, n);
            return true;
        };
        p.readStream = [](void *v, uint64_t off, void *buf, uint32_t n) {
            auto *d = static_cast<Disk *>(v);
            memset(buf, 0, n);
            if (off <= d->cache.size())
                memcpy(buf, d->cache.data() + off, std::min<uint64_t>(n, d->cache.size() - off));
        };
        if (writable) {
            p.write = [](void *v, uint64_t off, const void *buf, uint32_t n) {
                static_cast<Disk *>(v)->DoWrite(off, buf, n);
            };
            p.writeNow = [](void *v, uint64_t off, const void *buf, uint32_t n) {
                static_cast<Disk *>(v)->DoWrite(off, buf, n);
                return true;
            };
            p.flush = [](void *v) {
                auto *d = static_cast<Disk *>(v);
                d->queue.push_back({ARCHIVE_NOTIFY_FLUSH, d->unflushed.size()});
            };
            p.barrier = [](void *v) {
                auto *d = static_cast<Disk *>(v);
                d->queue.push_back({ARCHIVE_NOTIFY_BARRIER, 0});
            };
        }
        return p;
    }

    void DoWrite(uint64_t off, const void *buf, uint32_t n) {
        if (failWrites || ++writes > failAfterWrites) {
            writeError = true;  // the bytes never reach the disk
            return;
        }
        if (off == 16 && n == 16) {
            // The table a header tail names must already be on disk.
            uint64_t mft = Get64(static_cast<const uint8_t *>(buf));
            for (const Write &w : unflushed)
                if (mft && w.offset == mft)
                    headerBeforeTable = true;
        }
        if (off >= 32 && n >= 96 && Get32(static_cast<const uint8_t *>(buf)) == ARCHIVE_MFT_SIGNATURE) {
            bool markSure = durable.size() >= 32 && (Get32(durable.data() + 28) & ARCHIVE_FLAG_MODIFYING);
            for (const Write &w : unflushed)
                if (w.offset == 16 && !(Get32(w.data.data() + 12) & ARCHIVE_FLAG_MODIFYING))
                    markSure = false;
            if (!markSure)
                tableBeforeMark = true;
        }
        if (cache.size() < off + n)
            cache.resize(off + n);
        memcpy(cache.data() + off, buf, n);
        unflushed.push_back({off, Bytes((const uint8_t *)buf, (const uint8_t *)buf + n)});
    }

    // Delivers one completion; false when none is queued.
    bool PumpOne() {
        if (queue.empty())
            return false;
        if (barrierFirst && queue.size() >= 2 && queue[0].code == ARCHIVE_NOTIFY_FLUSH &&
            queue[1].code == ARCHIVE_NOTIFY_BARRIER)
            std::swap(queue[0], queue[1]);
        Request req = queue.front();
        queue.pop_front();
        bool failed = writeError;
        if (req.code == ARCHIVE_NOTIFY_FLUSH) {
            failed = failed || ++flushes == failFlush;
            if (!failed) {
                size_t n = std::min(req.writesBefore, unflushed.size());
                for (size_t i = 0; i < n; ++i) {
                    const Write &w = unflushed[i];
                    if (durable.size() < w.offset + w.data.size())
                        durable.resize(w.offset + w.data.size());
                    memcpy(durable.data() + w.offset, w.data.data(), w.data.size());
                }
                unflushed.erase(unflushed.begin(), unflushed.begin() + long(n));
                for (Request &later : queue)
                    later.writesBefore -= std::min(later.writesBefore, n);
            }
        }
        // A failed write is reported by the next flush or barrier of the file.
        ExeArchiveNotify(archive, req.code, failed ? 5 : 0);
        return true;
    }
    void Pump() {
        while (PumpOne()) {
        }
    }

    // What a power loss leaves: the durable bytes plus a chosen part of the
    // writes that were not flushed.
    Bytes CrashImage(int variant) const {
        Bytes img = durable;
        for (size_t i = 0; i < unflushed.size(); ++i) {
            // Variant 4: every write but the header tails that set the
            // modification bit.
            const Write &u = unflushed[i];
            bool markWrite = u.offset == 16 && (Get32(u.data.data() + 12) & ARCHIVE_FLAG_MODIFYING);
            bool keep = variant == 1 || (variant == 2 && i % 2 == 0) || (variant == 3 && i % 2 == 1) ||
                        (variant == 4 && !markWrite);
            if (!keep)
                continue;
            const Write &w = unflushed[i];
            if (img.size() < w.offset + w.data.size())
                img.resize(w.offset + w.data.size());
            memcpy(img.data() + w.offset, w.data.data(), w.data.size());
        }
        return img;
    }
};

ExeArchive *Open(Disk *disk, bool create = true, bool writable = true) {
    disk->archive = nullptr;
    ExeArchive *a = ExeArchiveOpen(disk->cache.size(), create, disk->Procs(writable));
    disk->archive = a;
    disk->Pump();
    return a;
}

Bytes Read(Disk *disk, ExeArchive *a, uint32_t fileId, uint32_t stream = 0) {
    uint32_t size, extra;
    uint32_t index = ExeArchiveGetStream(a, fileId, stream, &size, &extra);
    if (!index)
        return Bytes{'-'};
    Bytes data(size);
    uint32_t crc = ExeArchiveRead(a, index, data.data());
    (void)disk;
    if (CrcCompute(0, data.data(), size) != crc)
        return Bytes{'!'};
    return data;
}

Bytes Content(uint32_t seed, size_t n) {
    Bytes b(n);
    uint32_t s = seed;
    for (auto &x : b) {
        s = s * 214013u + 2531011u;
        x = uint8_t(s >> 16);
    }
    return b;
}

void Write(ExeArchive *a, uint32_t fileId, const Bytes &data, uint32_t stream = 0) {
    ExeArchiveWrite(a, fileId, stream, data.data(), uint32_t(data.size()), 0);
}

using Snapshot = std::map<uint32_t, Bytes>;

Snapshot Take(Disk *disk, ExeArchive *a, const std::vector<uint32_t> &ids) {
    Snapshot s;
    for (uint32_t id : ids)
        s[id] = Read(disk, a, id);
    return s;
}

// Rewrites the MFT the header names after `edit` changed its entries (raw
// 24-byte records), recomputing the MFT CRC.
void EditMft(Bytes *img, const std::function<void(uint8_t *mft, uint32_t count)> &edit) {
    uint64_t off = Get64(img->data() + 16);
    uint32_t size = Get32(img->data() + 24);
    uint8_t *mft = img->data() + off;
    edit(mft, size / 24);
    uint32_t crc = CrcCompute(CrcCompute(0, mft, 72), mft + 96, size - 96);
    Put32(mft + 3 * 24 + 20, crc);
}

std::vector<std::string> s_log;
void Capture(int, const char *text) {
    s_log.push_back(text);
}

}  // namespace

TEST(Archive, NewArchiveLayout) {
    Disk disk;
    ExeArchive *a = ExeArchiveOpen(0, true, disk.Procs());
    ASSERT_NE(a, nullptr);
    disk.archive = a;
    // Header written with flag 1, first commit in flight.
    EXPECT_EQ(Get32(disk.cache.data() + 28), 1u);
    EXPECT_TRUE(ExeArchiveIsCommitting(a));
    disk.Pump();
    const uint8_t *h = disk.cache.data();
    EXPECT_EQ(memcmp(h, "3MV\x1a", 4), 0);
    EXPECT_EQ(Get32(h + 4), 32u);
    EXPECT_EQ(Get32(h + 8), 512u);
    EXPECT_EQ(Get32(h + 12), CrcCompute(0, h, 12));
    EXPECT_EQ(Get64(h + 16), 512u);
    EXPECT_EQ(Get32(h + 24), 384u);
    EXPECT_EQ(Get32(h + 28), 0u);
    const uint8_t *mft = h + 512;
    EXPECT_EQ(Get32(mft), ARCHIVE_MFT_SIGNATURE);
    EXPECT_EQ(Get32(mft + 4), 1u);    // write counter
    EXPECT_EQ(Get32(mft + 12), 16u);  // entries
    EXPECT_EQ(Get64(mft + 48), 0u);   // directory: offset 0, size 0
    EXPECT_EQ(Get32(mft + 56), 0u);
    // Header block, MFT block, and the block of the table's second copy.
    EXPECT_EQ(ExeArchiveClose(a), 1536u);

    // It reopens as it is.
    a = Open(&disk, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ExeArchiveGetWriteCounter(a), 1u);
    ExeArchiveClose(a);
}

TEST(Archive, StreamsLinksAndDeletes) {
    Disk disk;
    ExeArchive *a = Open(&disk);
    ASSERT_NE(a, nullptr);
    Write(a, 5, Content(1, 700), 3);
    Write(a, 5, Content(2, 10), 0);
    Write(a, 5, Content(3, 0), 7);  // size 0: offset 0
    disk.Pump();
    TArray<ExeArchiveFileRec> list;
    ExeArchiveListFiles(a, &list);
    ASSERT_EQ(list.Count(), 3u);
    // The first stream keeps its place; later streams go right after it.
    EXPECT_EQ(list[0].stream, 3);
    EXPECT_EQ(list[1].stream, 7);
    EXPECT_EQ(list[1].offset, 0u);
    EXPECT_EQ(list[1].size, 0u);
    EXPECT_EQ(list[2].stream, 0);

    EXPECT_TRUE(ExeArchiveLink(a, 9, 5));
    EXPECT_TRUE(ExeArchiveLink(a, 9, 9));
    EXPECT_FALSE(ExeArchiveLink(a, 10, 11));
    uint32_t lo, hi;
    ASSERT_TRUE(ExeArchiveGetLinkRange(a, 5, &lo, &hi));
    EXPECT_EQ(lo, 5u);
    EXPECT_EQ(hi, 9u);
    EXPECT_TRUE(ExeArchiveDelete(a, 5));
    EXPECT_EQ(Read(&disk, a, 9, 3), Content(1, 700));  // one of two linked ids: nothing freed
    EXPECT_TRUE(ExeArchiveDelete(a, 9));
    EXPECT_FALSE(ExeArchiveDelete(a, 9));
    EXPECT_EQ(ExeArchiveFind(a, 9, 3), 0u);
    disk.Pump();
    ExeArchiveClose(a);

    a = Open(&disk, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ExeArchiveFind(a, 9, 3), 0u);
    list.Clear();
    ExeArchiveListFiles(a, &list);
    EXPECT_EQ(list.Count(), 0u);
    ExeArchiveClose(a);
}

TEST(Archive, ReleasedSpaceIsReusedOnlyAfterTheNextCommit) {
    Disk disk;
    ExeArchive *a = Open(&disk);
    ExeArchiveSetAutoCommit(a, false);
    Write(a, 20, Content(1, 1000));
    ExeArchiveSetAutoCommit(a, true);
    disk.Pump();
    ExeArchiveSetAutoCommit(a, false);
    TArray<ExeArchiveFileRec> list;
    ExeArchiveListFiles(a, &list);
    const uint64_t first = list[0].offset;
    Write(a, 20, Content(2, 1000));  // the old extent is only pending
    Write(a, 21, Content(3, 1000));
    list.Clear();
    ExeArchiveListFiles(a, &list);
    for (uint32_t i = 0; i < list.Count(); ++i)
        EXPECT_NE(list[i].offset, first);
    ExeArchiveSetAutoCommit(a, true);  // commits
    disk.Pump();
    Write(a, 22, Content(4, 900));
    EXPECT_EQ(ExeArchiveGetStream(a, 22, 0, nullptr, nullptr) != 0, true);
    list.Clear();
    ExeArchiveListFiles(a, &list);
    bool reused = false;
    for (uint32_t i = 0; i < list.Count(); ++i)
        reused = reused || (list[i].highestFileId == 22 && list[i].offset < first + 1024 &&
                            list[i].offset + 1024 > first);
    EXPECT_TRUE(reused);
    disk.Pump();
    ExeArchiveClose(a);
}

TEST(Archive, CommitIsAtomicAcrossPowerLoss) {
    // Every completion step of a commit, and every choice of which unflushed
    // writes survive, reopens to all-old or all-new contents.
    for (int stopAt = 0; stopAt < 8; ++stopAt) {
        for (int variant = 0; variant < 4; ++variant) {
            Disk disk;
            ExeArchive *a = Open(&disk);
            Write(a, 100, Content(1, 3000));
            Write(a, 101, Content(2, 50));
            disk.Pump();
            Write(a, 102, Content(9, 5000));
            disk.Pump();
            std::vector<uint32_t> ids = {100, 101, 102, 103};
            Snapshot before = Take(&disk, a, ids);

            ExeArchiveSetAutoCommit(a, false);
            Write(a, 100, Content(3, 4000));
            ExeArchiveDelete(a, 101);
            Write(a, 103, Content(4, 700));
            Write(a, 102, Content(5, 600));
            Snapshot after = Take(&disk, a, ids);
            ExeArchiveSetAutoCommit(a, true);
            for (int s = 0; s < stopAt && disk.PumpOne(); ++s) {
            }
            Bytes img = disk.CrashImage(variant);
            disk.Pump();
            ExeArchiveClose(a);

            Disk after2;
            after2.cache = img;
            ExeArchive *b = Open(&after2, true);
            ASSERT_NE(b, nullptr);
            Snapshot got = Take(&after2, b, ids);
            EXPECT_TRUE(got == before || got == after) << "step " << stopAt << " variant " << variant;
            ExeArchiveClose(b);
        }
    }
}

TEST(Archive, FailedWritesAreNeverCommitted) {
    Disk disk;
    ExeArchive *a = Open(&disk);
    Write(a, 30, Content(1, 2000));
    disk.Pump();
    s_log.clear();
    ExeLogSetObserver(Capture);
    disk.failWrites = true;
    Write(a, 30, Content(2, 2000));
    disk.Pump();
    ExeLogSetObserver(nullptr);
    EXPECT_TRUE(ExeArchiveHasFailed(a));
    ASSERT_FALSE(s_log.empty());
    ExeArchiveClose(a);
    disk.failWrites = false;
    a = Open(&disk, true);
    EXPECT_EQ(Read(&disk, a, 30), Content(1, 2000));
    ExeArchiveClose(a);
}

TEST(Archive, RepairScanCases) {
    // Build an archive with a few files and two commits behind it.
    Disk disk;
    ExeArchive *a = Open(&disk);
    Write(a, 40, Content(1, 3000));
    Write(a, 41, Content(2, 100));
    Write(a, 42, Content(3, 5000));
    disk.Pump();
    ExeArchiveClose(a);
    const Bytes good = disk.cache;
    const std::vector<uint32_t> ids = {40, 41, 42};
    a = Open(&disk, false);
    const Snapshot all = Take(&disk, a, ids);
    ExeArchiveClose(a);
    disk.cache = good;

    struct Case {
        const char *name;
        std::function<void(Bytes *)> damage;
        std::function<void(const Snapshot &)> check;
    };
    const uint64_t mftOff = Get64(good.data() + 16);
    std::vector<Case> cases = {
        {"repair flag set, one stream corrupt",
         [](Bytes *img) {
             Put32(img->data() + 28, 2);
             // Corrupt a byte of file 41's data (the only 100-byte stream).
             uint64_t off = 0;
             EditMft(img, [&](uint8_t *mft, uint32_t count) {
                 for (uint32_t i = 16; i < count; ++i)
                     if (Get32(mft + 24 * i + 8) == 100)
                         off = Get64(mft + 24 * i);
             });
             (*img)[off + 10] ^= 0xFF;
         },
         [&](const Snapshot &s) {
             EXPECT_EQ(s.at(40), all.at(40));
             EXPECT_EQ(s.at(41), Bytes{'-'});
             EXPECT_EQ(s.at(42), all.at(42));
         }},
        {"MFT extent past the end of the file",
         [](Bytes *img) { Put32(img->data() + 24, uint32_t(img->size())); },
         [&](const Snapshot &s) { EXPECT_EQ(s, all); }},
        {"corrupt current MFT: its second copy is found",
         [&](Bytes *img) { (*img)[mftOff + 100] ^= 0x5A; },
         [&](const Snapshot &s) { EXPECT_EQ(s, all); }},
        {"corrupt current directory: the second copy of both is found",
         [&](Bytes *img) {
             uint64_t dirOff = Get64(img->data() + mftOff + 2 * 24);
             (*img)[dirOff + 3] ^= 0x11;
         },
         [&](const Snapshot &s) { EXPECT_EQ(s, all); }},
        {"header names an old table whose blocks were reused",
         [&](Bytes *img) {
             // Point the header at the first table (counter 1, at 512), then
             // spoil that block the way a later write would.
             uint8_t *h = img->data();
             h[16] = 0x00;
             h[17] = 0x02;
             for (int i = 18; i < 24; ++i)
                 h[i] = 0;
             Put32(h + 24, 384);
             (*img)[512 + 200] ^= 0x77;
         },
         [&](const Snapshot &s) { EXPECT_EQ(s, all); }},
        {"damaged header",
         [](Bytes *img) { (*img)[5] ^= 1; },
         [&](const Snapshot &s) { EXPECT_EQ(s, all); }},
        {"tail of the file cut off",
         [](Bytes *img) { img->resize(img->size() - 100); },
         [&](const Snapshot &s) { EXPECT_EQ(s, all); }},
        {"cut into the data of the last file",
         [&](Bytes *img) {
             // Move file 42's stream to the end of the file and cut it: only
             // that file is lost, the others stay.
             const uint8_t *mft = img->data() + Get64(img->data() + 16);
             uint32_t count = Get32(img->data() + 24) / 24, index = 0;
             for (uint32_t i = 16; i < count; ++i)
                 if (Get32(mft + 24 * i + 8) == 5000)
                     index = i;
             ASSERT_NE(index, 0u);
             uint64_t off = Get64(mft + 24 * index);
             uint64_t end = (img->size() + 511) / 512 * 512;
             Bytes data(img->begin() + off, img->begin() + off + 5000);
             img->resize(end + 5000);
             std::copy(data.begin(), data.end(), img->begin() + end);
             EditMft(img, [&](uint8_t *m, uint32_t) {
                 for (int k = 0; k < 8; ++k)
                     m[24 * index + k] = uint8_t(end >> (8 * k));
             });
             img->resize(end + 2500);
         },
         [&](const Snapshot &s) {
             EXPECT_EQ(s.at(40), all.at(40));
             EXPECT_EQ(s.at(41), all.at(41));
             EXPECT_EQ(s.at(42), Bytes{'-'});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Disk d;
        d.cache = good;
        c.damage(&d.cache);
        ExeArchive *r = Open(&d, true);
        ASSERT_NE(r, nullptr);
        c.check(Take(&d, r, ids));
        ExeArchiveClose(r);
        // The repair was committed: a second open needs none.
        s_log.clear();
        ExeLogSetObserver(Capture);
        r = Open(&d, false);
        ExeLogSetObserver(nullptr);
        ASSERT_NE(r, nullptr);
        for (auto &line : s_log)
            EXPECT_EQ(line.find("Repairing"), std::string::npos) << line;
        ExeArchiveClose(r);
    }
}

TEST(Archive, NewestCandidateWinsAcrossCounterWrap) {
    Disk disk;
    ExeArchive *a = Open(&disk);
    Write(a, 50, Content(1, 100));
    disk.Pump();
    uint64_t olderMft = Get64(disk.cache.data() + 16);
    ASSERT_EQ(Get32(disk.cache.data() + olderMft + 4), 2u);
    Write(a, 50, Content(2, 100));
    disk.Pump();
    ExeArchiveClose(a);
    // Give the newest table counter 0xFFFFFFFF: the older one's 2 counts as newer.
    Bytes img = disk.cache;
    auto setCounter = [&](uint64_t off, uint32_t counter) {
        uint8_t *mft = img.data() + off;
        Put32(mft + 4, counter);
        uint32_t size = Get32(mft + 12) * 24;
        Put32(mft + 3 * 24 + 20, CrcCompute(CrcCompute(0, mft, 72), mft + 96, size - 96));
    };
    // Both copies of the newest table.
    int patched = 0;
    for (uint64_t off = 512; off + 24 <= img.size(); off += 512) {
        if (Get32(img.data() + off) == ARCHIVE_MFT_SIGNATURE && Get32(img.data() + off + 4) == 3) {
            setCounter(off, 0xFFFFFFFF);
            ++patched;
        }
    }
    EXPECT_EQ(patched, 2);
    Put32(img.data() + 24, 0);  // no MFT named: full scan
    Disk d;
    d.cache = img;
    a = Open(&d, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ExeArchiveGetWriteCounter(a), 2u);
    EXPECT_EQ(Read(&d, a, 50), Content(1, 100));
    ExeArchiveClose(a);
}

TEST(Archive, DirectoryAndMftAreReconciled) {
    Disk disk;
    ExeArchive *a = Open(&disk);
    Write(a, 60, Content(1, 100));
    Write(a, 61, Content(2, 100));
    disk.Pump();
    ExeArchiveClose(a);
    // Drop file 61's first-stream flag: its id names no first stream, and
    // file 60's entry loses its id by pointing the slot elsewhere.
    Bytes img = disk.cache;
    EditMft(&img, [&](uint8_t *mft, uint32_t count) {
        uint8_t *dirEntry = mft + 2 * 24;
        uint8_t *dir = img.data() + Get64(dirEntry);
        uint32_t slots = Get32(dirEntry + 8) / 8;
        for (uint32_t s = 0; s < slots; ++s) {
            if (Get32(dir + 8 * s) == 60)
                Put32(dir + 8 * s + 4, count + 5);  // names no entry
        }
        Put32(dirEntry + 20, CrcCompute(0, dir, slots * 8));
    });
    s_log.clear();
    ExeLogSetObserver(Capture);
    Disk d;
    d.cache = img;
    a = Open(&d, false);
    ExeLogSetObserver(nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ExeArchiveFind(a, 60, 0), 0u);
    EXPECT_EQ(Read(&d, a, 61), Content(2, 100));
    bool dirMsg = false, mftMsg = false;
    for (auto &l : s_log) {
        dirMsg = dirMsg || l.find("exists in directory but not mft") != std::string::npos;
        mftMsg = mftMsg || l.find("exists in mft but not directory") != std::string::npos;
    }
    EXPECT_TRUE(dirMsg);
    EXPECT_TRUE(mftMsg);
    ExeArchiveClose(a);
}

TEST(Archive, RandomDamageNeverEndsTheProcess) {
    // A small archive with a few commits behind it, then random damage to
    // header, tables and data; every open either fails cleanly or gives an
    // archive whose streams read back with their CRCs.
    Disk disk;
    ExeArchive *a = Open(&disk);
    for (uint32_t id = 1; id <= 12; ++id) {
        Write(a, id, Content(id, 100 * id));
        if (id % 3 == 0)
            ExeArchiveLink(a, id + 1000, id);
        if (id % 4 == 0)
            disk.Pump();
    }
    ExeArchiveDelete(a, 5);
    disk.Pump();
    ExeArchiveClose(a);
    const Bytes good = disk.cache;
    uint32_t state = 99;
    auto rnd = [&] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    };
    ExeLogSetObserver([](int, const char *) {});
    for (int round = 0; round < 100; ++round) {
        Disk d;
        d.cache = good;
        int flips = 1 + int(rnd() % 6);
        for (int k = 0; k < flips; ++k) {
            // Mostly the header and the table blocks, sometimes anywhere.
            size_t at = rnd() % 4 ? (rnd() % 3 == 0 ? rnd() % 32 : Get64(good.data() + 16) + rnd() % 512)
                                  : (size_t(rnd()) * 7919) % good.size();
            if (at < d.cache.size())
                d.cache[at] ^= uint8_t(1 + rnd() % 255);
        }
        if (round % 7 == 0)
            d.cache.resize(d.cache.size() - rnd() % 2048);
        bool create = round % 2;
        ExeArchive *r = Open(&d, create, create);
        if (!r)
            continue;
        TArray<ExeArchiveFileRec> list;
        ExeArchiveListFiles(r, &list);
        for (uint32_t id = 1; id <= 12; ++id) {
            Bytes got = Read(&d, r, id);
            EXPECT_TRUE(got == Content(id, 100 * id) || got == Bytes{'-'} || got == Bytes{'!'});
        }
        ExeArchiveClose(r);
    }
    ExeLogSetObserver(nullptr);
}

TEST(Archive, UnusedEntryWithAMisalignedExtentIsIgnored) {
    // A checksummed table whose unused entry still carries an extent that is
    // not block aligned, lying in free space: the open repairs the entry.
    Disk disk;
    ExeArchive *a = Open(&disk);
    Write(a, 20, Content(1, 700));
    Write(a, 21, Content(2, 900));
    Write(a, 22, Content(3, 1100));
    disk.Pump();
    ExeArchiveDelete(a, 21);  // its entry becomes unused
    disk.Pump();
    ExeArchiveClose(a);
    Bytes img = disk.cache;
    img.resize(img.size() + 4096);
    const uint64_t end = img.size() - 4096;
    bool edited = false;
    EditMft(&img, [&](uint8_t *mft, uint32_t count) {
        for (uint32_t i = 16; i < count && !edited; ++i) {
            uint8_t *e = mft + 24 * i;
            if (e[14] & 1)
                continue;
            uint64_t off = (end + 511) / 512 * 512 + 100;
            for (int k = 0; k < 8; ++k)
                e[k] = uint8_t(off >> (8 * k));
            Put32(e + 8, 300);
            edited = true;
        }
    });
    ASSERT_TRUE(edited);
    for (bool writable : {false, true}) {
        Disk d;
        d.cache = img;
        ExeArchive *r = Open(&d, writable, writable);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Read(&d, r, 20), Content(1, 700));
        EXPECT_EQ(Read(&d, r, 21), Bytes{'-'});
        EXPECT_EQ(Read(&d, r, 22), Content(3, 1100));
        if (writable) {
            Write(r, 23, Content(4, 2000));
            d.Pump();
            EXPECT_EQ(Read(&d, r, 23), Content(4, 2000));
        }
        ExeArchiveClose(r);
    }
}

TEST(Archive, NothingIsReleasedAfterAFailedFlush) {
    // The flush after the header tail fails, and the barrier behind it is
    // reported first: the commit is not known to be on disk, so the extents
    // it replaced must not be reused.
    Disk disk;
    ExeArchive *a = Open(&disk);
    Write(a, 100, Content(1, 1000));
    disk.Pump();
    TArray<ExeArchiveFileRec> list;
    ExeArchiveListFiles(a, &list);
    ASSERT_EQ(list.Count(), 1u);
    const uint64_t old = list[0].offset;
    disk.barrierFirst = true;
    disk.failFlush = disk.flushes + 2;  // the second flush of the next commit
    Write(a, 100, Content(2, 1000));
    disk.Pump();
    EXPECT_TRUE(ExeArchiveHasFailed(a));
    Write(a, 101, Content(3, 1000));
    disk.Pump();
    list.Clear();
    ExeArchiveListFiles(a, &list);
    for (uint32_t i = 0; i < list.Count(); ++i)
        EXPECT_NE(list[i].offset, old) << list[i].highestFileId;
    ExeArchiveClose(a);
}

TEST(Archive, ChainedCommitWaitsForBothCompletionsOfTheLastOne) {
    // With the barrier reported before the flush, the next commit of a chain
    // must not take the late flush for its own: its header tail would name a
    // table no flush has covered yet.
    Disk disk;
    ExeArchive *a = Open(&disk);
    disk.barrierFirst = true;
    for (uint32_t i = 0; i < 6; ++i) {
        Write(a, 200 + i, Content(i, 800 + 100 * i));
        disk.PumpOne();
    }
    disk.Pump();
    EXPECT_FALSE(disk.headerBeforeTable);
    EXPECT_FALSE(ExeArchiveIsDirty(a));
    EXPECT_FALSE(ExeArchiveIsCommitting(a));
    ExeArchiveClose(a);
    Disk d;
    d.cache = disk.durable;
    a = Open(&d, false);
    ASSERT_NE(a, nullptr);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Read(&d, a, 200 + i), Content(i, 800 + 100 * i));
    ExeArchiveClose(a);
}

TEST(Archive, CountersStayUniqueAcrossOpenings) {
    // A commit stopped after writing its table (the header still names the
    // one before): the next opening must not give its own commit the same
    // counter, or a full scan could take the table that was never committed.
    Disk disk;
    ExeArchive *a = Open(&disk);
    Write(a, 1, Content(1, 3000));
    disk.Pump();
    const uint32_t committed = ExeArchiveGetWriteCounter(a);
    Write(a, 1, Content(2, 3000));
    disk.PumpOne();  // the modification bit is on disk: the table is written, its flush never completes
    const Bytes stopped = disk.cache;
    ExeArchiveClose(a);

    Disk next;
    next.cache = stopped;
    a = Open(&next);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Read(&next, a, 1), Content(1, 3000));
    EXPECT_EQ(ExeArchiveGetWriteCounter(a), committed + 1);  // the abandoned table's
    {
        // The abandoned table was erased: a full scan now finds the commit
        // the header named, not the one that never reached it.
        Disk scan;
        scan.cache = next.cache;
        scan.cache[12] ^= 0x5A;
        ExeArchive *s = Open(&scan, true);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Read(&scan, s, 1), Content(1, 3000));
        ExeArchiveClose(s);
    }
    Write(a, 2, Content(3, 500));
    next.Pump();
    EXPECT_EQ(ExeArchiveGetWriteCounter(a), committed + 2);
    ExeArchiveClose(a);

    // Every table in the file with its counter: only one per counter.
    std::map<uint32_t, std::vector<uint64_t>> tables;
    for (uint64_t off = 512; off + 24 <= next.cache.size(); off += 512) {
        const uint8_t *d = next.cache.data() + off;
        if (Get32(d) == ARCHIVE_MFT_SIGNATURE && Get64(d + 3 * 24) == off)
            tables[Get32(d + 4)].push_back(off);
    }
    EXPECT_EQ(tables.count(committed + 2), 1u);

    // A damaged header: the full scan finds what was committed last.
    Bytes img = next.cache;
    img[5] ^= 1;
    Disk scan;
    scan.cache = img;
    a = Open(&scan, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Read(&scan, a, 1), Content(1, 3000));
    EXPECT_EQ(Read(&scan, a, 2), Content(3, 500));
    ExeArchiveClose(a);
}

TEST(Archive, TablesFollowTheModificationBitOnDisk) {
    // A power loss may keep a commit's table yet lose the header write that
    // set the modification bit before it, unless a flush came between them;
    // the next opening would then keep the abandoned table, and a full scan
    // (after the header is damaged) could take it over later commits.
    for (int stopAt = 0; stopAt < 8; ++stopAt) {
        Disk disk;
        ExeArchive *a = Open(&disk);
        Write(a, 1, Content(1, 3000));
        disk.Pump();
        Write(a, 1, Content(2, 3000));
        for (int s = 0; s < stopAt && disk.PumpOne(); ++s) {
        }
        EXPECT_FALSE(disk.tableBeforeMark) << "step " << stopAt;
        Bytes img = disk.CrashImage(4);
        disk.Pump();
        ExeArchiveClose(a);

        Disk next;
        next.cache = img;
        a = Open(&next);
        ASSERT_NE(a, nullptr);
        const Bytes first = Read(&next, a, 1);
        EXPECT_TRUE(first == Content(1, 3000) || first == Content(2, 3000)) << "step " << stopAt;
        Write(a, 2, Content(3, 500));
        next.Pump();
        ExeArchiveClose(a);

        Disk scan;
        scan.cache = next.cache;
        scan.cache[12] ^= 0x5A;
        a = Open(&scan, true);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(Read(&scan, a, 1), first) << "step " << stopAt;
        EXPECT_EQ(Read(&scan, a, 2), Content(3, 500)) << "step " << stopAt;
        ExeArchiveClose(a);
    }
}
