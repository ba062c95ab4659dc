// Fuzz target over the file-server stream: packet framing and sequence,
// server information, file headers and data; each completed file is
// decompressed and checked against its CRC as the archive worker does, and
// read as a dependency table.
#include <cstring>

#include "base/compress/cmpapi.h"
#include "base/rtl/rtlcrc.h"
#include "base/os/osmem.h"
#include "fuzz/fuzzseed.h"
#include "net/filecli/fcint.h"
#include "net/filecli/testsupport/fctestserver.h"

namespace {

constexpr uint32_t FUZZ_MAX_OUTPUT = 1 << 18;

bool OnFile(uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t compressedBytes, uint8_t *data) {
    if (outputBytes <= FUZZ_MAX_OUTPUT) {
        std::vector<uint8_t> out(outputBytes);
        if (CmpDecompress(out.data(), outputBytes, data, compressedBytes, nullptr, 0)) {
            uint8_t id[4];
            FcPutU32(id, fileId);
            if (CrcCompute(CrcCompute(0, out.data(), outputBytes), id, 4) == crc) {
                FcDepFreeAll();
                FcDepParse(outputBytes, out.data());
                FcDepFreeAll();
            }
        }
    }
    MemFree(data);
    return true;
}

void Packet(FuzzInput *out, uint8_t seq, uint8_t type, const std::vector<uint8_t> &body) {
    size_t at = out->size();
    out->resize(at + 4);
    FcPacketHeader(out->data() + at, seq, type, uint16_t(4 + body.size()));
    out->insert(out->end(), body.begin(), body.end());
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out(4 * words.size());
    size_t i = 0;
    for (uint32_t w : words)
        FcPutU32(out.data() + 4 * i++, w);
    return out;
}

// A file as the server sends it: header, then data packets of `chunk` bytes.
void File(FuzzInput *out, uint8_t seq, uint32_t fileId, const std::vector<uint8_t> &content, uint32_t chunk) {
    std::vector<uint8_t> packed(content.size());
    uint32_t packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, content.data(), uint32_t(content.size()), nullptr, 0, 0);
    uint8_t id[4];
    FcPutU32(id, fileId);
    uint32_t crc = CrcCompute(CrcCompute(0, content.data(), content.size()), id, 4);
    Packet(out, seq, FILECLI_PKT_FILE_HEADER, Words({fileId, uint32_t(content.size()), packedBytes, crc}));
    for (uint32_t at = 0; at < packedBytes; at += chunk) {
        uint32_t n = packedBytes - at < chunk ? packedBytes - at : chunk;
        Packet(out, seq, FILECLI_PKT_FILE_DATA, std::vector<uint8_t>(packed.begin() + at, packed.begin() + at + n));
    }
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const uint8_t seq = FC_FIRST_SEQUENCE;
    FuzzInput session;
    Packet(&session, seq, FILECLI_PKT_SERVER_INFO, Words({0, 7, 0x1001, 0x1006, 0, 0, 0}));
    Packet(&session, seq, FILECLI_PKT_NOTE, Words({1}));
    File(&session, seq, 0x40001, FcTestBuildDepTable({{0x40002, 0x2001, {}}, {0x40003, 0x2002, {0x2001}}}), 64);
    Packet(&session, uint8_t(seq + 1), FILECLI_PKT_KEEPALIVE_REPLY, {});
    Packet(&session, uint8_t(seq + 1), FILECLI_PKT_CANCEL, Words({0x40009}));
    seeds->push_back(session);
    // A file in packets larger than one segment, arriving across reads.
    FuzzInput big;
    File(&big, seq, 0x40004, FcTestMakeContent(5, 9000), 4000);
    seeds->push_back(big);
    // The sequence number wraps from 0xFF to 0x00 mid-stream.
    FuzzInput wrap;
    uint8_t s = seq;
    while (s != 1)
        Packet(&wrap, ++s, FILECLI_PKT_KEEPALIVE_REPLY, {});
    File(&wrap, s, 0x40005, FcTestMakeContent(6, 300), 100);
    seeds->push_back(wrap);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 20)
        return 0;
    FcSrvParseForTest(data, uint32_t(size), OnFile);
    return 0;
}
