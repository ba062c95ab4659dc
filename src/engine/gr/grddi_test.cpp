/*
 * Checks the request stream format by building buffers of records and running them through the
 * recording driver. StreamBuilder lays records end to end, each test fills in their fields, and
 * DdiRecProc walks the result. The tests then compare the returned code with the recorder's log
 * and its count of malformed streams. Faults set on the recorder make well-formed records fail,
 * which separates driver errors from format errors.
 */
#include "engine/gr/grddi.h"

#include "engine/gr/grddirec.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Writes records into an 8-byte aligned buffer as the device queues do.
class StreamBuilder {
public:
    // Appends a zeroed record with its header filled in, so a test sets just the fields it cares
    // about. The size is rounded up to 8, for example 12 to 16. The returned pointer holds until
    // the next Add, because the resize may move the storage.
    template <class T>
    T *Add(uint32_t type, size_t bytes = sizeof(T)) {
        size_t size = DdiAlign(bytes);
        size_t at = m_bytes;
        m_bytes += size;
        m_words.resize(m_bytes / 8);
        auto *rec = reinterpret_cast<uint8_t *>(m_words.data()) + at;
        std::memset(rec, 0, size);
        auto *hdr = reinterpret_cast<DdiCommand *>(rec);
        hdr->size = uint32_t(size);
        hdr->type = type;
        return reinterpret_cast<T *>(rec);
    }
    const void *Data() const { return m_words.data(); }
    size_t Bytes() const { return m_bytes; }
    uint8_t *At(size_t offset) { return reinterpret_cast<uint8_t *>(m_words.data()) + offset; }

private:
    // Elements of uint64_t give the storage the 8-byte alignment that pointer fields in the
    // records need.
    std::vector<uint64_t> m_words;
    size_t m_bytes = 0;
};

using GrDdiTest = GrDeviceTest;

TEST_F(GrDdiTest, PointerRecordsCountTheirRealSize) {
    // Records with pointers keep every pointer whole.
    EXPECT_EQ(DdiCmdSize(DDI_CMD_CREATE_DEVICE), 24u);  // u32 adapter, padding, 64-bit pointer
    // Header, callback, three words, 4 bytes of padding before the pointer, then the pointer: 40
    // bytes.
    EXPECT_EQ(DdiCmdSize(DDI_CMD_READ_BACK), 8u + 8 + 4 * 3 + 4 + 8);
    EXPECT_EQ(DdiCmdSize(DDI_CMD_ENUM_ADAPTERS), 8u + 8 + 8 * 3);
    // The header and eight words reach 40, the constants pointer 48 and the count 52, which rounds
    // up to 56.
    EXPECT_EQ(DdiCmdSize(DDI_CMD_DRAW_GEOSET), 56u);
    EXPECT_EQ(DdiCmdSize(DDI_CMD_CLEAR), 16u);
    EXPECT_EQ(DdiCmdSize(DDI_CMD_END_FRAME), 16u);  // 12 bytes padded to the record alignment
    EXPECT_EQ(DdiCmdSize(19), 0u);
    EXPECT_EQ(DdiCmdSize(31), 0u);
}

TEST_F(GrDdiTest, BufferAnswersTheResultOfItsLastRecord) {
    uint32_t dev = GrDeviceGetId(m_device);
    {
        StreamBuilder s;
        s.Add<DdiCmdClear>(DDI_CMD_CLEAR);
        s.Add<DdiCmdCopyTarget>(DDI_CMD_COPY_TARGET);
        s.Add<DdiCmdClear>(DDI_CMD_CLEAR);
        // Set once here; the next block relies on the fault still being active for its own copy.
        DdiRecSetFaults(DDI_REC_FAULT_REFUSE_FORMAT);  // the copy answers 7
        EXPECT_EQ(DdiRecProc(dev, s.Bytes(), s.Data()), DDI_OK);
        EXPECT_EQ(DdiRecGetLog()[1].result, DDI_ERR_NOT_SUPPORTED);
    }
    {
        StreamBuilder s;
        s.Add<DdiCmdClear>(DDI_CMD_CLEAR);
        s.Add<DdiCmdCopyTarget>(DDI_CMD_COPY_TARGET);
        EXPECT_EQ(DdiRecProc(dev, s.Bytes(), s.Data()), DDI_ERR_NOT_SUPPORTED);
    }
    {
        StreamBuilder s;
        s.Add<DdiCommand>(19);
        EXPECT_EQ(DdiRecProc(dev, s.Bytes(), s.Data()), DDI_ERR_UNKNOWN);
    }
    // Type 19 is unassigned but its record is well formed, so it answers DDI_ERR_UNKNOWN without
    // counting as malformed.
    EXPECT_EQ(DdiRecGetMalformedCount(), 0u);
    // Lost: requests answer 2, which the walker turns into success.
    DdiRecSetFaults(DDI_REC_FAULT_DEVICE_LOST);
    StreamBuilder s;
    s.Add<DdiCmdClear>(DDI_CMD_CLEAR);
    EXPECT_EQ(DdiRecProc(dev, s.Bytes(), s.Data()), DDI_OK);
    EXPECT_EQ(DdiRecGetLog().back().result, DDI_ERR_DEVICE_LOST);
    EXPECT_EQ(DdiNullProc(dev, s.Bytes(), s.Data()), DDI_ERR_NOT_SUPPORTED);
}

TEST_F(GrDdiTest, DrawBatchCoversItsSubRequests) {
    uint32_t dev = GrDeviceGetId(m_device);
    StreamBuilder s;
    s.Add<DdiCmdDrawBatch>(DDI_CMD_DRAW_BATCH)->ambient = 0xFF202020;
    s.Add<DdiCmdSetShader>(DDI_CMD_SET_SHADER)->shaderId = 3;
    s.Add<DdiCmdSetTextureSet>(DDI_CMD_SET_TEXTURE_SET)->textureSetId = 4;
    auto *draw = s.Add<DdiCmdDraw>(DDI_CMD_DRAW_GEOSET);
    draw->modelId = 5;
    draw->sequence = 1;
    // The batch record is looked up again because the later Adds may have moved it. Its byte count
    // includes its own header record, and it is taken before the end-frame record is added, which
    // leaves that one outside the batch.
    reinterpret_cast<DdiCmdDrawBatch *>(s.At(0))->batchBytes = uint32_t(s.Bytes());
    s.Add<DdiCmdEndFrame>(DDI_CMD_END_FRAME);
    EXPECT_EQ(s.Bytes() - 16, 16u + 16 + 16 + 56);
    EXPECT_EQ(DdiRecProc(dev, s.Bytes(), s.Data()), DDI_OK);
    EXPECT_EQ(LoggedTypes(), (std::vector<uint32_t>{DDI_CMD_DRAW_BATCH, DDI_CMD_SET_SHADER, DDI_CMD_SET_TEXTURE_SET,
                                                   DDI_CMD_DRAW_GEOSET, DDI_CMD_END_FRAME}));
    // The argument is a byte offset: modelId directly follows the 8-byte header.
    EXPECT_EQ(DdiRecGetLog()[3].Word(8), 5u);
    EXPECT_EQ(DdiRecGetLog()[3].batch, 1u);
    EXPECT_EQ(DdiRecGetMalformedCount(), 0u);
}

TEST_F(GrDdiTest, MalformedStreamsAreRefusedWithoutReadingPastTheBuffer) {
    uint32_t dev = GrDeviceGetId(m_device);
    struct Case {
        const char *name;
        void (*build)(StreamBuilder &);
    };
    // Each case breaks one rule. The foreign clear lies inside its batch because 32 covers both
    // 16-byte records. The clip plane count is chosen so that 0x40000000 planes of 16 bytes wrap
    // to 0 in 32 bits, where a narrow product would match the bare record. The texture mask keeps
    // the zero count left by Add.
    const Case cases[] = {
        {"draw outside a batch", [](StreamBuilder &s) { s.Add<DdiCmdDraw>(DDI_CMD_DRAW_GEOSET); }},
        {"size past the end", [](StreamBuilder &s) { s.Add<DdiCmdClear>(DDI_CMD_CLEAR)->hdr.size = 64; }},
        {"size below a header", [](StreamBuilder &s) { s.Add<DdiCmdClear>(DDI_CMD_CLEAR)->hdr.size = 4; }},
        {"wrong fixed size", [](StreamBuilder &s) { s.Add<DdiCmdClear>(DDI_CMD_CLEAR, 24)->hdr.size = 24; }},
        {"batch past the end",
         [](StreamBuilder &s) { s.Add<DdiCmdDrawBatch>(DDI_CMD_DRAW_BATCH)->batchBytes = 1000; }},
        {"foreign record in a batch",
         [](StreamBuilder &s) {
             s.Add<DdiCmdDrawBatch>(DDI_CMD_DRAW_BATCH)->batchBytes = 32;
             s.Add<DdiCmdClear>(DDI_CMD_CLEAR);
         }},
        {"clip planes count too big",
         [](StreamBuilder &s) { s.Add<DdiCmdClipPlanes>(DDI_CMD_SET_CLIP_PLANES)->count = 0x40000000; }},
        {"empty texture mask", [](StreamBuilder &s) { s.Add<DdiCmdTextureCreate>(DDI_CMD_TEXTURE_CREATE, 16); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StreamBuilder s;
        c.build(s);
        uint32_t before = DdiRecGetMalformedCount();
        EXPECT_EQ(DdiRecProc(dev, s.Bytes(), s.Data()), DDI_ERR_UNKNOWN);
        // Counted as a difference, since the recorder's total carries over from one case to the
        // next.
        EXPECT_EQ(DdiRecGetMalformedCount(), before + 1);
    }
    // A partial header at the end.
    StreamBuilder s;
    s.Add<DdiCmdClear>(DDI_CMD_CLEAR);
    // The clear takes 16 of the 20 claimed bytes, and the 4 left over are too few for a header.
    // The vector ends at 16, so they must not be read.
    EXPECT_EQ(DdiRecProc(dev, 20, s.Data()), DDI_ERR_UNKNOWN);
}

TEST_F(GrDdiTest, VariableRecordsAreChecked) {
    uint32_t dev = GrDeviceGetId(m_device);
    StreamBuilder s;
    // Two planes of four floats add 32 bytes to the 16-byte fixed part, giving the 48 checked
    // below.
    auto *planes = s.Add<DdiCmdClipPlanes>(DDI_CMD_SET_CLIP_PLANES, sizeof(DdiCmdClipPlanes) + 32);
    planes->count = 2;
    auto *mask = s.Add<DdiCmdTextureCreate>(DDI_CMD_TEXTURE_CREATE, sizeof(DdiCmdTextureCreate) + 4);
    // One mask word brings the 12-byte fixed part to exactly 16, so no padding is added.
    mask->count = 1;
    EXPECT_EQ(DdiRecProc(dev, s.Bytes(), s.Data()), DDI_OK);
    EXPECT_EQ(DdiRecGetMalformedCount(), 0u);
    EXPECT_EQ(DdiRecGetLog()[0].size, 48u);
    EXPECT_EQ(DdiRecGetLog()[1].size, 16u);
}

TEST_F(GrDdiTest, LightRecordsOutsideTheSlotsOrTypesAreRefused) {
    struct Case {
        uint32_t slot;
        uint32_t type;
        uint32_t want;
    };
    // Slot 31 is the last one accepted. Each refused case has one bad field, slot 32 or type 2, so
    // the other field cannot be the cause.
    const Case cases[] = {{31, GR_LIGHT_OMNI, DDI_OK}, {32, GR_LIGHT_DIRECTIONAL, DDI_ERR_UNKNOWN}, {0, 2, DDI_ERR_UNKNOWN}};
    for (const Case &c : cases) {
        StreamBuilder s;
        auto *light = s.Add<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
        light->slot = c.slot;
        light->words[0] = c.type;
        EXPECT_EQ(DdiRecProc(GrDeviceGetId(m_device), s.Bytes(), s.Data()), c.want) << c.slot << " " << c.type;
    }
}

}  // namespace
