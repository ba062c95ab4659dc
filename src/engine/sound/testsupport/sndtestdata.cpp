/*
 * Builds the byte images that sound tests load and logs the calls a device receives. Multi-byte
 * values are split by hand, low byte first, so the bytes don't depend on the host. The assembler
 * gathers code, jump operands, label positions and strings as it is called; Code() joins jumps to
 * labels, and File() hands the result and the strings to SndFixtureScriptFile. The recording
 * device logs under a mutex and forwards some calls to CMuteDevice.
 */
#include "engine/sound/testsupport/sndtestdata.h"

#include <cstring>

#include "base/services/riff.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndscript.h"

SndBytes SndFixtureCategoryFile(const std::vector<SndFixtureCategory> &categories) {
    std::u16string text;
    for (const SndFixtureCategory &c : categories) {
        text += u"[" + c.name + u"]\r\n";
        for (const auto &[key, value] : c.keys) {
            std::string num = std::to_string(value);
            text += key + u"=" + std::u16string(num.begin(), num.end()) + u"\r\n";
        }
    }
    SndBytes out = {0xFF, 0xFE};
    for (char16_t ch : text) {
        out.push_back(uint8_t(ch));
        out.push_back(uint8_t(ch >> 8));
    }
    return out;
}

SndBytes SndFixtureSound(uint16_t channels, uint32_t rate, uint32_t frames, int16_t value) {
    return SndFixturePcm(channels, rate, std::vector<int16_t>(size_t(frames) * channels, value));
}

SndBytes SndFixturePcm(uint16_t channels, uint32_t rate, const std::vector<int16_t> &samples) {
    SndBytes out = {'T', 'P', 'C', 'M', uint8_t(channels), uint8_t(channels >> 8), uint8_t(rate),
                    uint8_t(rate >> 8), uint8_t(rate >> 16), uint8_t(rate >> 24)};
    for (int16_t v : samples) {
        out.push_back(uint8_t(v));
        // Going through uint16_t makes the shift work on the plain bit pattern: -2 is 0xFFFE and
        // is stored as FE FF.
        out.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return out;
}

bool SndFixtureDecode(const void *data, uint32_t bytes, SndWaveFormat *format, std::vector<uint8_t> *pcm) {
    auto *p = static_cast<const uint8_t *>(data);
    // The length test comes first so that the ten header bytes are there to read; a refusal leaves
    // both outputs untouched, and exactly ten bytes give empty samples.
    if (bytes < 10 || std::memcmp(p, "TPCM", 4) != 0)
        return false;
    uint16_t channels = uint16_t(p[4] | p[5] << 8);
    uint32_t rate = uint32_t(p[6] | p[7] << 8 | p[8] << 16 | uint32_t(p[9]) << 24);
    *format = SndWaveFormat{1, channels, rate, rate * channels * 2, uint16_t(channels * 2), 16, 0};
    pcm->assign(p + 10, p + bytes);
    return true;
}

CSndScriptAsm &CSndScriptAsm::Op(uint8_t op) {
    m_code.push_back(op);
    return *this;
}

CSndScriptAsm &CSndScriptAsm::Push(int32_t value) {
    uint32_t v = uint32_t(value);
    // Five bytes, the opcode and then the operand low byte first: Push(-2) emits 02 FE FF FF FF.
    m_code.insert(m_code.end(), {2, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    return *this;
}

CSndScriptAsm &CSndScriptAsm::Reg(uint8_t op, uint8_t reg) {
    m_code.insert(m_code.end(), {op, reg});
    return *this;
}

CSndScriptAsm &CSndScriptAsm::Jump(uint8_t op, int label) {
    m_code.push_back(op);
    // Taken after the opcode is pushed, so it is the offset of the two zero bytes that hold the
    // place of the target; a jump emitted at 0 records 1.
    m_fixups.emplace_back(m_code.size(), label);
    m_code.insert(m_code.end(), {0, 0});
    return *this;
}

CSndScriptAsm &CSndScriptAsm::Label(int label) {
    // Emits nothing: the position is that of the next byte added, and jumps may name the label
    // before or after this call.
    m_labels.emplace_back(label, m_code.size());
    return *this;
}

CSndScriptAsm &CSndScriptAsm::Raw(std::initializer_list<uint8_t> bytes) {
    m_code.insert(m_code.end(), bytes);
    return *this;
}

int32_t CSndScriptAsm::String(const std::u16string &text) {
    m_strings.push_back(text);
    return int32_t(m_strings.size() - 1);
}

// Patches a copy, so the stored code keeps its zero operands and can still grow. Targets count
// from the start of the code: 300 becomes 2C 01. If a label was placed twice, the later position
// wins.
SndBytes CSndScriptAsm::Code() const {
    SndBytes code = m_code;
    for (const auto &[at, label] : m_fixups) {
        for (const auto &[l, pos] : m_labels) {
            if (l == label) {
                code[at] = uint8_t(pos);
                code[at + 1] = uint8_t(pos >> 8);
            }
        }
    }
    return code;
}

SndBytes CSndScriptAsm::File() const {
    return SndFixtureScriptFile(Code(), m_strings);
}

SndBytes SndFixtureScriptFile(const SndBytes &code, const std::vector<std::u16string> &strings) {
    HRiff riff = RiffCreate(SND_SCRIPT_RIFF_TYPE);
    TArray<uint8_t> *chunk = RiffChunkBeginWrite(riff, SND_SCRIPT_CHUNK_STRINGS);
    for (const std::u16string &s : strings) {
        for (char16_t ch : s) {
            chunk->Add(uint8_t(ch));
            chunk->Add(uint8_t(ch >> 8));
        }
        // No count is stored, so this zero word is what separates the strings; an empty string is
        // the zero word alone.
        chunk->Add(0);
        chunk->Add(0);
    }
    RiffChunkEndWrite(riff, SND_SCRIPT_CHUNK_STRINGS);
    chunk = RiffChunkBeginWrite(riff, SND_SCRIPT_CHUNK_CODE);
    for (uint8_t b : code)
        chunk->Add(b);
    RiffChunkEndWrite(riff, SND_SCRIPT_CHUNK_CODE);
    TArray<uint8_t> out;
    RiffSerialize(riff, &out);
    HandleClose(HandleToRec(riff));
    return SndBytes(out.Ptr(), out.Ptr() + out.Count());
}

size_t CSndRecordDevice::Count(const std::string &op) const {
    std::lock_guard<std::mutex> guard(lock);
    size_t n = 0;
    for (const Call &c : calls)
        n += c.op == op;
    return n;
}

void CSndRecordDevice::Record(Call call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(std::move(call));
}

// Searches from the newest call. The result points into calls, so it holds only until a later
// Record makes the vector reallocate.
const CSndRecordDevice::Call *CSndRecordDevice::Last(const std::string &op) const {
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->op == op)
            return &*it;
    return nullptr;
}

void *CSndRecordDevice::CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes, const void *data) {
    // The base call comes first because the log entry needs the buffer it returns.
    void *b = CMuteDevice::CreateSound(flags, format, bytes, data);
    Record({"CreateSound", b, int32_t(bytes), 0, flags});
    return b;
}

bool CSndRecordDevice::Init() {
    // Counts failed attempts too; with failInit set the base Init is not reached.
    ++inits;
    Record({"Init", nullptr, 0, 0, 0});
    return !failInit && CMuteDevice::Init();
}

void CSndRecordDevice::Shutdown() {
    Record({"Shutdown", nullptr, 0, 0, 0});
    CMuteDevice::Shutdown();
}

void CSndRecordDevice::Play(const SndPlayInfo *info, const SndWaveFormat *format, void *buffer) {
    Record({"Play", buffer, info->attenuation, info->pan, info->flags});
    CMuteDevice::Play(info, format, buffer);
}

void CSndRecordDevice::ReleaseSound(void *buffer) {
    Record({"ReleaseSound", buffer, 0, 0, 0});
    CMuteDevice::ReleaseSound(buffer);
}

// Logged only: unlike Play or ReleaseSound, nothing is passed on to CMuteDevice, and the same goes
// for pan, frequency, position and environment.
void CSndRecordDevice::SetVolume(void *buffer, int32_t attenuation) {
    Record({"SetVolume", buffer, attenuation, 0, 0});
}

void CSndRecordDevice::SetPan(void *buffer, float pan) {
    Record({"SetPan", buffer, 0, pan, 0});
}

void CSndRecordDevice::SetFrequency(void *buffer, uint32_t hz) {
    Record({"SetFrequency", buffer, int32_t(hz), 0, 0});
}

void CSndRecordDevice::SetPosition(void *buffer, const SndVec3 *position) {
    // Only x is kept, in fvalue.
    Record({"SetPosition", buffer, 0, position->x, 0});
}

void CSndRecordDevice::SetEnvironment(const SndEnvironment *env) {
    Record({"SetEnvironment", nullptr, env->roomEffect, 0, 0});
}

void CSndRecordDevice::UpdateListener(const SndVec3 *position, const SndVec3 *forward) {
    Record({"UpdateListener", nullptr, 0, position->x, 0});
    CMuteDevice::UpdateListener(position, forward);
}
