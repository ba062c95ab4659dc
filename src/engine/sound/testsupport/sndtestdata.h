// Fixture builders for the sound manager's tests: the category init file,
// an assembler for script code, test sample data with its decoder, and a
// device that records what it was told.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/sound/snddevice.h"

using SndBytes = std::vector<uint8_t>;

struct SndFixtureCategory {
    std::u16string name;
    std::vector<std::pair<std::u16string, int32_t>> keys;
};
// The category init file as UTF-16 INI text with a byte-order mark.
SndBytes SndFixtureCategoryFile(const std::vector<SndFixtureCategory> &categories);

// Test sample data: "TPCM", u16 channels, u32 rate, then 16-bit samples.
SndBytes SndFixtureSound(uint16_t channels, uint32_t rate, uint32_t frames, int16_t value = 1000);
// The same of the given interleaved samples.
SndBytes SndFixturePcm(uint16_t channels, uint32_t rate, const std::vector<int16_t> &samples);
bool SndFixtureDecode(const void *data, uint32_t bytes, SndWaveFormat *format, std::vector<uint8_t> *pcm);

// Script code, written instruction by instruction; labels resolve jumps.
class CSndScriptAsm {
public:
    CSndScriptAsm &Op(uint8_t op);
    CSndScriptAsm &Push(int32_t value);           // opcode 2
    CSndScriptAsm &Reg(uint8_t op, uint8_t reg);  // opcodes 0, 1
    CSndScriptAsm &Jump(uint8_t op, int label);   // opcodes 7, 8, 9
    CSndScriptAsm &Label(int label);
    CSndScriptAsm &Raw(std::initializer_list<uint8_t> bytes);
    // Adds a string to the table and returns its index.
    int32_t String(const std::u16string &text);
    SndBytes Code() const;
    // The chunk file: strings (chunk 1) and code (chunk 2).
    SndBytes File() const;

private:
    SndBytes m_code;
    std::vector<std::pair<size_t, int>> m_fixups;
    std::vector<std::pair<int, size_t>> m_labels;
    std::vector<std::u16string> m_strings;
};
SndBytes SndFixtureScriptFile(const SndBytes &code, const std::vector<std::u16string> &strings);

// A mute device that keeps a log of the calls that matter to the tests.
class CSndRecordDevice : public CMuteDevice {
public:
    struct Call {
        std::string op;
        void *buffer;
        int32_t value;
        float fvalue;
        uint32_t flags;
    };
    std::vector<Call> calls;
    int num2d = 0;
    int num3d = 0;
    bool failInit = false;
    std::atomic<bool> failed{false};  // read by the decode thread
    int inits = 0;
    mutable std::mutex lock;

    size_t Count(const std::string &op) const;
    const Call *Last(const std::string &op) const;
    // The decode thread reports volumes and releases while the game thread
    // plays: every call is recorded under the lock.
    void Record(Call call);

    void *CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes, const void *data) override;
    bool Init() override;
    void Shutdown() override;
    bool HasFailed() override { return failed; }
    void ClearFailed() override { failed = false; }
    int GetNum2dChannels() override { return num2d; }
    int GetNum3dChannels() override { return num3d; }
    void Play(const SndPlayInfo *info, const SndWaveFormat *format, void *buffer) override;
    void ReleaseSound(void *buffer) override;
    void SetVolume(void *buffer, int32_t attenuation) override;
    void SetPan(void *buffer, float pan) override;
    void SetFrequency(void *buffer, uint32_t hz) override;
    void SetPosition(void *buffer, const SndVec3 *position) override;
    void UpdateListener(const SndVec3 *position, const SndVec3 *forward) override;
    // Records the room effect as the value.
    void SetEnvironment(const SndEnvironment *env) override;
};
