// Fuzz target over the file client's archive worker: an older version of a
// file, a saved partial download (stream 255) and received data, all from
// the input, go through the worker as a download does: the check that
// queues the file and offers the older version, the store of received data,
// decompression against the older version, the CRC check, storing under the
// file and base ids and, for dependency tables, the drop of files the new
// table no longer names. The worker runs on its timer thread; the input ends
// once it has stored or refused the file.
//
// Input: byte 0 flags (bit 0 a dependency table, bit 1 an older version,
// bit 2 a saved partial download), then a 16-bit length and the older
// version, a 16-bit length and the saved stream, then the received data's
// CRC and output size (32 bits each) and its compressed bytes.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/osmem.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtlfile.h"
#include "fuzz/fuzzfile.h"
#include "fuzz/fuzzseed.h"
#include "net/filecli/fcint.h"
#include "net/filecli/testsupport/fctestserver.h"

namespace {

constexpr uint32_t OLD_BIT = 0x80000000u;
constexpr uint32_t FILE_ID = 0x40005;
constexpr uint32_t OLD_FILE_ID = 0x40003;
constexpr uint32_t BASE_ID = 0x2001;
// The file server refuses larger files; the fuzzer keeps them smaller still.
constexpr uint32_t MAX_OUTPUT = 1u << 20;

enum : uint8_t { FLAG_TABLE = 1, FLAG_OLD = 2, FLAG_SAVED = 4 };

HArchive Archive() {
    static HArchive s_archive = [] {
        const std::string &native = FuzzScratchFile("ksfcarchive_fuzz", "Ks.dat");
        const std::u16string path(native.begin(), native.end());
        uint32_t error = 0;
        HArchive a = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr, nullptr);
        if (!a)
            std::abort();
        return a;
    }();
    return s_archive;
}

uint32_t Crc(uint32_t fileId, const std::vector<uint8_t> &data) {
    uint8_t id[4];
    FcPutU32(id, fileId);
    return CrcCompute(CrcCompute(0, data.data(), data.size()), id, 4);
}

std::vector<uint8_t> Pack(const std::vector<uint8_t> &data, const std::vector<uint8_t> *old) {
    std::vector<uint8_t> packed(data.size() + 64);
    uint32_t bytes = 0;
    CmpCompress(packed.data(), &bytes, data.data(), uint32_t(data.size()), old ? old->data() : nullptr,
                old ? uint32_t(old->size()) : 0, 0);
    packed.resize(bytes);
    return packed;
}

void PutWord(std::vector<uint8_t> *out, uint32_t v) {
    uint8_t b[4];
    FcPutU32(b, v);
    out->insert(out->end(), b, b + 4);
}

void PutBlock(FuzzInput *in, const std::vector<uint8_t> &block) {
    in->push_back(uint8_t(block.size()));
    in->push_back(uint8_t(block.size() >> 8));
    in->insert(in->end(), block.begin(), block.end());
}

// A stream 255 as the worker saves it: the data padded to words, then the
// CRC, output size and compressed size (0: saved after decompression).
std::vector<uint8_t> Saved(const std::vector<uint8_t> &data, uint32_t crc, uint32_t output, uint32_t compressed) {
    std::vector<uint8_t> out = data;
    out.resize((out.size() + 3) & ~size_t(3));
    PutWord(&out, crc);
    PutWord(&out, output);
    PutWord(&out, compressed);
    return out;
}

FuzzInput Input(uint8_t flags, const std::vector<uint8_t> &old, const std::vector<uint8_t> &saved,
                const std::vector<uint8_t> &content, const std::vector<uint8_t> &packed) {
    FuzzInput in{flags};
    PutBlock(&in, old);
    PutBlock(&in, saved);
    if (!content.empty()) {
        PutWord(&in, Crc(FILE_ID, content));
        PutWord(&in, uint32_t(content.size()));
        in.insert(in.end(), packed.begin(), packed.end());
    }
    return in;
}

uint16_t Half(const uint8_t *p) {
    return uint16_t(p[0] | p[1] << 8);
}

void Write(CExeArchiveObj *obj, uint32_t fileId, uint32_t stream, const uint8_t *data, size_t bytes) {
    ExeFileRec *opened = nullptr;
    ExeFileWrite(obj, fileId, stream, data, uint32_t(bytes), 0, &opened);
    ExeFileClose(&opened);
}

void Clear(CExeArchiveObj *obj, uint32_t baseId) {
    for (uint32_t id : {FILE_ID, OLD_FILE_ID, baseId})
        for (uint32_t bit : {0u, OLD_BIT})
            ExeFileDelete(obj, id | bit);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const std::vector<uint8_t> content = FcTestMakeContent(5, 3000), older = FcTestMakeContent(5, 2800);
    seeds->push_back(Input(0, {}, {}, content, Pack(content, nullptr)));
    seeds->push_back(Input(FLAG_OLD, older, {}, content, Pack(content, &older)));
    // A partial download saved before decompression, and one saved after.
    const std::vector<uint8_t> packed = Pack(content, nullptr);
    seeds->push_back(Input(FLAG_SAVED, {}, Saved(packed, Crc(FILE_ID, content), uint32_t(content.size()),
                                                 uint32_t(packed.size())), {}, {}));
    seeds->push_back(Input(FLAG_SAVED, {}, Saved(content, Crc(FILE_ID, content), uint32_t(content.size()), 0), {}, {}));
    // A damaged trailer claiming more output than any file may have.
    seeds->push_back(Input(FLAG_SAVED, {}, Saved(packed, Crc(FILE_ID, content), 0xFFFFFFFFu, uint32_t(packed.size())),
                           {}, {}));
    // A new dependency table against an older one naming a file it drops.
    const std::vector<uint8_t> oldTable =
        FcTestBuildDepTable({{0x40002, 0x2001, {}}, {0x40003, 0x2002, {0x2001}}, {0x40004, 0x2003, {}}});
    const std::vector<uint8_t> newTable = FcTestBuildDepTable({{0x40002, 0x2001, {}}, {0x40006, 0x2002, {}}});
    seeds->push_back(Input(FLAG_TABLE | FLAG_OLD, oldTable, {}, newTable, Pack(newTable, &oldTable)));
    seeds->push_back(Input(FLAG_TABLE, {}, {}, newTable, Pack(newTable, nullptr)));
}

// Every input starts and stops the worker and writes to the archive on disk:
// the test run tries fewer mutations, campaigns explore.
unsigned long FuzzSmokeRuns() {
    return 300;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5 || size > (1u << 16))
        return 0;
    const uint8_t flags = data[0];
    size_t at = 1;
    const size_t oldBytes = Half(data + at);
    at += 2;
    if (oldBytes > size - at)
        return 0;
    const uint8_t *old = data + at;
    at += oldBytes;
    if (size - at < 2)
        return 0;
    const size_t savedBytes = Half(data + at);
    at += 2;
    if (savedBytes > size - at)
        return 0;
    const uint8_t *saved = data + at;
    at += savedBytes;

    HArchive archive = Archive();
    CExeArchiveObj *obj = FileGetArchiveObject(archive);
    const uint32_t baseId = (flags & FLAG_TABLE) ? FC_BASE_ID_DEP_TABLE : BASE_ID;
    Clear(obj, baseId);
    // The older version stored as the download left it: under its id,
    // linked to the base id.
    if ((flags & FLAG_OLD) && oldBytes) {
        Write(obj, OLD_FILE_ID, 0, old, oldBytes);
        ExeFileLink(obj, baseId, OLD_FILE_ID);
    }
    if (flags & FLAG_SAVED)
        Write(obj, FILE_ID, 255, saved, savedBytes);

    FcArchiveStart(archive);
    uint32_t oldFileId = 0;
    bool waiting = false;
    bool stored = FcArchiveCheck(nullptr, 2, FILE_ID, baseId, &oldFileId, &waiting);
    // Received data as the file server hands it over: sizes it accepts.
    if (!stored && !waiting && size - at >= 9) {
        const uint32_t crc = FcGetU32(data + at);
        const uint32_t output = FcGetU32(data + at + 4);
        const uint32_t compressed = uint32_t(size - at - 8);
        if (output && output <= MAX_OUTPUT && compressed <= output) {
            auto *copy = static_cast<uint8_t *>(MEMALLOC(compressed));
            std::memcpy(copy, data + at + 8, compressed);
            FcArchiveStore(FILE_ID, oldFileId, crc, output, compressed, copy);
            waiting = true;
        }
    }
    // The worker stores the file or refuses it; a minute bounds a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stored && waiting && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
        stored = FcArchiveCheck(nullptr, 2, FILE_ID, baseId, &oldFileId, &waiting);
    }
    FcArchiveStop();
    FcDepFreeAll();
    Clear(obj, baseId);
    return 0;
}
