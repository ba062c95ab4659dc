// The compressed stream format and CRC-32 beside zlib on the same bytes, plus
// the archive's commit latency and repair scan on real files.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlcrc.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Steps the caller's state and returns its upper 16 bits, 0 to 65535. The low bits of such a
// generator repeat after short periods, so they are dropped.
uint32_t Next(uint32_t *s) {
    *s = *s * 214013u + 2531011u;
    return *s >> 16;
}

// Mixed data in 64 KiB stretches: text-like runs, fixed-size binary records
// and noise, in a fixed order so every run sees the same bytes.
Bytes MakeMixed(size_t n) {
    static const char *words[] = {"archive", "stream", "block", "file", "the", "of", "and", "delta",
                                  "window", "match", "symbol", "table", "= ", ";\n", ", ", "id"};
    Bytes b;
    b.reserve(n + 64);
    uint32_t s = 12345;
    size_t stretch = 0;
    while (b.size() < n) {
        // The end is counted from the present size, not from a multiple of 65536: a text stretch
        // can overshoot by part of a word, and the next stretch simply starts there.
        size_t end = b.size() + 65536;
        // Five stretches make a cycle: text, records, noise, text, records. That is two fifths
        // text, two fifths records and one fifth noise.
        switch (stretch++ % 5) {
        case 0:
        case 3:
            while (b.size() < end) {
                uint32_t r = Next(&s);
                for (const char *w = words[r % 16]; *w; ++w)
                    b.push_back(uint8_t(*w));
                if (r % 5 == 0)
                    for (char c : std::to_string(r % 1000))
                        b.push_back(uint8_t(c));
                b.push_back(' ');
            }
            break;
        case 1:
        case 4:
            // 32-byte records: id, counters, flags, a short name.
            for (uint32_t id = 0; b.size() < end; ++id) {
                // Each field goes out low byte first. Record 2 begins with 2, 106, a random byte
                // value and 0x10002, so its second field is the bytes 6A 00 00 00.
                uint32_t fields[4] = {id, id * 3 + 100, Next(&s) & 0xFF, 0x10000u + (id & 15)};
                for (uint32_t f : fields)
                    for (int k = 0; k < 4; ++k)
                        b.push_back(uint8_t(f >> (8 * k)));
                // Six letters and ten zero bytes fill the record up to 32. The letters move on
                // with the id and wrap after z: id 0 gives abcdef, id 25 gives zabcde.
                for (int k = 0; k < 16; ++k)
                    b.push_back(k < 6 ? uint8_t('a' + (id + k) % 26) : 0);
            }
            break;
        default:
            while (b.size() < end)
                b.push_back(uint8_t(Next(&s)));
            break;
        }
    }
    b.resize(n);
    return b;
}

// The next version of the data: scattered edits and a short insertion.
Bytes MakeEdited(const Bytes &old) {
    Bytes b = old;
    // The bound keeps a whole 200-byte edit inside the data. For 1 MiB the edits start at 1000,
    // 151000 and so on up to 901000, seven in all.
    for (size_t i = 1000; i + 200 < b.size(); i += 150000)
        for (size_t k = 0; k < 200; ++k)
            b[i + k] ^= 0x5A;
    // Everything behind the middle moves by 300 bytes, so a delta has to find those matches at
    // another offset than in the old version. It also makes the new data 300 bytes longer than the
    // old.
    b.insert(b.begin() + b.size() / 2, 300, uint8_t('x'));
    return b;
}

// One size's inputs and ready-made streams, shared by the benchmarks below. The streams are cut to
// their real length, so their size() is what the decoders are given and what the size counters
// report. Decoding delta needs the same old bytes that it was packed against.
struct Sample {
    Bytes old;     // previous version (the delta source)
    Bytes data;    // the bytes compressed
    Bytes ours;    // our stream of data (no delta)
    Bytes delta;   // our stream of data against old
    Bytes zlib;    // zlib level 6 of data
};

// Built on first use and kept for the whole run; an empty data marks a slot not yet filled. Slot 0
// is for 1 MiB and slot 1 for any other size, so only one other size can be in use, here 10.
// Benchmarks fetch the sample before their loop to keep this work out of the timing.
const Sample &GetSample(int mib) {
    static Sample samples[2];
    Sample &s = samples[mib == 1 ? 0 : 1];
    if (s.data.empty()) {
        s.old = MakeMixed(size_t(mib) << 20);
        s.data = MakeEdited(s.old);
        uint32_t size = 0;
        s.ours.resize(s.data.size());
        CmpCompress(s.ours.data(), &size, s.data.data(), uint32_t(s.data.size()), nullptr, 0, 0);
        s.ours.resize(size);
        s.delta.resize(s.data.size());
        CmpCompress(s.delta.data(), &size, s.data.data(), uint32_t(s.data.size()), s.old.data(),
                    uint32_t(s.old.size()), 0);
        s.delta.resize(size);
        // compressBound gives zlib's worst case, so the output has room for any input of this
        // length. zsize goes in as the capacity and comes back as the length written, to which the
        // buffer is then cut.
        uLongf zsize = compressBound(uLong(s.data.size()));
        s.zlib.resize(zsize);
        compress2(s.zlib.data(), &zsize, s.data.data(), uLong(s.data.size()), 6);
        s.zlib.resize(zsize);
    }
    return s;
}

// The rate counts uncompressed bytes for packing and unpacking alike, so all of them compare
// directly. A size_vs_zlib of 0.9 means a stream 10 % smaller than zlib's at level 6.
void SetSizes(benchmark::State &state, const Sample &s, size_t size) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.data.size()));
    state.counters["size"] = double(size);
    state.counters["size_vs_zlib"] = double(size) / double(s.zlib.size());
}

// Arguments: MiB of data, then 1 for a delta against the previous version.
void BM_CmpCompress(benchmark::State &state) {
    const Sample &s = GetSample(int(state.range(0)));
    const bool delta = state.range(1) != 0;
    Bytes out(s.data.size());
    uint32_t size = 0;
    for (auto _ : state) {
        // A null source with length 0 asks for a plain stream; otherwise the previous version is
        // the delta source.
        CmpCompress(out.data(), &size, s.data.data(), uint32_t(s.data.size()), delta ? s.old.data() : nullptr,
                    delta ? uint32_t(s.old.size()) : 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    SetSizes(state, s, size);
}
BENCHMARK(BM_CmpCompress)->Args({1, 0})->Args({1, 1})->Args({10, 0})->Args({10, 1})->Unit(benchmark::kMillisecond);

void BM_ZlibCompress(benchmark::State &state) {
    const Sample &s = GetSample(int(state.range(0)));
    Bytes out(compressBound(uLong(s.data.size())));
    uLongf size = 0;
    for (auto _ : state) {
        // compress2 overwrites size with the length it wrote, so the full capacity must be set
        // again in each pass. Otherwise the next pass would be offered only the previous output's
        // length.
        size = uLongf(out.size());
        compress2(out.data(), &size, s.data.data(), uLong(s.data.size()), 6);
        benchmark::DoNotOptimize(out.data());
    }
    SetSizes(state, s, size);
}
BENCHMARK(BM_ZlibCompress)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_CmpDecompress(benchmark::State &state) {
    const Sample &s = GetSample(int(state.range(0)));
    const bool delta = state.range(1) != 0;
    const Bytes &packed = delta ? s.delta : s.ours;
    Bytes out(s.data.size());
    for (auto _ : state) {
        int ok = CmpDecompress(out.data(), uint32_t(out.size()), packed.data(), uint32_t(packed.size()),
                               delta ? s.old.data() : nullptr, delta ? uint32_t(s.old.size()) : 0);
        if (!ok) {
            state.SkipWithError("stream did not decode");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Compared once after the loop, which keeps the check out of the timing; out holds what the
    // last pass decoded.
    if (out != s.data)
        state.SkipWithError("decoded bytes differ");
    SetSizes(state, s, packed.size());
}
BENCHMARK(BM_CmpDecompress)->Args({1, 0})->Args({1, 1})->Args({10, 0})->Args({10, 1})->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State &state) {
    const Sample &s = GetSample(int(state.range(0)));
    Bytes out(s.data.size());
    for (auto _ : state) {
        // uncompress also replaces size with the decoded length, hence a fresh capacity for each
        // pass.
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, s.zlib.data(), uLong(s.zlib.size())) != Z_OK) {
            state.SkipWithError("zlib stream did not decode");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetSizes(state, s, s.zlib.size());
}
BENCHMARK(BM_ZlibUncompress)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_CrcCompute(benchmark::State &state) {
    const Sample &s = GetSample(10);
    for (auto _ : state)
        benchmark::DoNotOptimize(CrcCompute(0, s.data.data(), s.data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.data.size()));
}
BENCHMARK(BM_CrcCompute);

void BM_ZlibCrc32(benchmark::State &state) {
    // The same 10 MiB sample as BM_CrcCompute, so the two rates differ only by the implementation.
    const Sample &s = GetSample(10);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, s.data.data(), uInt(s.data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.data.size()));
}
BENCHMARK(BM_ZlibCrc32);

// ---- archive on real files

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/kscmpbenchXXXXXX";
        // mkdtemp writes the unique name over the X characters, which is why the template is a
        // writable array and not a pointer to a literal.
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // Removes whatever the benchmarks left in the folder. A failure is only printed and does
        // not change the benchmark's result.
        if (system(("rm -rf " + path).c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    // The archive functions take UTF-16 paths while fopen and unlink take native ones. File and
    // Native name the same file in these two forms.
    std::u16string File(const char *name) const {
        char16_t buf[1024];
        OsPathFromNative(buf, (path + "/" + name).c_str(), 1024);
        return buf;
    }
    std::string Native(const char *name) const { return path + "/" + name; }
};

CExeArchiveObj *OpenArchive(const std::u16string &path) {
    uint32_t err = 0;
    // The error code is dropped, so callers learn of a failure only from the null result.
    return ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
}

// The commit is waited for before the archive is released, and the queued file tasks are drained
// last. The repair benchmark reads and overwrites the file directly afterwards, so nothing may
// still be writing to it.
void CloseArchive(CExeArchiveObj *a) {
    ExeFileWaitForCommit(a);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
}

void WriteFile(CExeArchiveObj *a, uint32_t fileId, const uint8_t *data, uint32_t bytes, uint32_t flags) {
    ExeFileRec *rec = nullptr;
    ExeFileWrite(a, fileId, 0, data, bytes, flags, &rec);
    ExeFileClose(&rec);
}

// A fresh archive in a temp folder gets a few files (compressed as the
// manager stores them); the time is from the commit's start to its end on disk.
void BM_ArchiveCommit(benchmark::State &state) {
    const Sample &s = GetSample(1);
    const int files = int(state.range(0));
    TempDir dir;
    int round = 0;
    for (auto _ : state) {
        // Each round uses a new name (c0.dat, c1.dat), so it starts with an archive that holds
        // nothing from the round before.
        char name[32];
        snprintf(name, sizeof(name), "c%d.dat", round++);
        CExeArchiveObj *a = OpenArchive(dir.File(name));
        if (!a) {
            state.SkipWithError("archive did not open");
            break;
        }
        // With automatic commits off, the writes below gather without starting a commit, which
        // would otherwise run before the clock starts.
        ExeFileSetAutoCommit(a, false);
        // Each file gets its own 16 KiB slice of the 1 MiB sample. Sixteen files use the first 256
        // KiB; more than 64 would read past the sample.
        for (int i = 0; i < files; ++i)
            WriteFile(a, 100 + uint32_t(i), s.data.data() + 16384 * i, 16384, 0);
        Clock::time_point start = Clock::now();
        // Switching automatic commits back on sets off the commit of the gathered files, and the
        // wait lasts until it is finished.
        ExeFileSetAutoCommit(a, true);
        ExeFileWaitForCommit(a);
        // Only this span is reported, because the benchmark is registered with UseManualTime.
        // Opening, writing, releasing and deleting stay out of the figure.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        ExeFileReleaseArchive(a);
        ExeFileTaskDrain();
        unlink(dir.Native(name).c_str());
    }
}
BENCHMARK(BM_ArchiveCommit)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);

Bytes ReadAll(const std::string &path) {
    Bytes b;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return b;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        b.insert(b.end(), buf, buf + n);
    fclose(f);
    return b;
}

bool WriteAll(const std::string &path, const Bytes &b) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, since buffered bytes may fail to reach the disk only then.
    return fclose(f) == 0 && ok;
}

// An archive of range(0) MiB of stored streams whose header has lost its
// table size: the open scans the whole file. Timed: the open itself; the
// image is restored between rounds.
void BM_ArchiveRepairScan(benchmark::State &state) {
    const int mib = int(state.range(0));
    TempDir dir;
    const std::string native = dir.Native("r.dat");
    const std::u16string path = dir.File("r.dat");
    Bytes noise(256 << 10);
    uint32_t seed = 99;
    for (auto &x : noise)
        x = uint8_t(Next(&seed));
    CExeArchiveObj *a = OpenArchive(path);
    if (!a) {
        state.SkipWithError("archive did not open");
        return;
    }
    for (int i = 0; i < mib * 4; ++i) {
        // The first byte makes each file's content different. Four 256 KiB files make a MiB, so 32
        // MiB means i runs to 127 and still fits in a byte.
        noise[0] = uint8_t(i);
        WriteFile(a, 200 + uint32_t(i), noise.data(), uint32_t(noise.size()), EXE_FILE_WRITE_UNCOMPRESSED);
    }
    CloseArchive(a);
    Bytes image = ReadAll(native);
    // Only the copy in memory is changed here; the file on disk gets the damage when the loop
    // writes the image out.
    for (int k = 24; k < 28; ++k)
        image[size_t(k)] = 0;
    for (auto _ : state) {
        // The open may write to the archive, so each round puts the damaged image back first,
        // before the clock starts.
        if (!WriteAll(native, image)) {
            state.SkipWithError("could not restore the image");
            break;
        }
        Clock::time_point start = Clock::now();
        a = OpenArchive(path);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!a) {
            state.SkipWithError("damaged archive did not open");
            break;
        }
        // The last file written has id 215 for 4 MiB and 327 for 32 MiB. Finding it shows that the
        // scan recovered entries up to the end of the written set; the check runs after the time
        // is taken.
        if (!ExeFileExists(a, 200 + uint32_t(mib * 4 - 1), 0)) {
            state.SkipWithError("the scan lost a file");
            CloseArchive(a);
            break;
        }
        CloseArchive(a);
    }
    state.counters["MiB"] = double(image.size()) / double(1 << 20);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_ArchiveRepairScan)->Arg(4)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
