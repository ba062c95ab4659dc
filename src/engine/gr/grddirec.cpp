/*
 * Answers graphics requests in memory, without hardware. DdiRecProc walks a buffer of records,
 * checks their layout, lets Execute answer them and has Log keep a copy; the records inside a draw
 * batch go through WalkBatch, which checks and logs them but does not execute them. The state is
 * shared by all devices, and a device is known from its create request until its destroy request
 * or DdiRecReset. The fault mask and the refused size steer the answers, so they have to be set
 * before the buffer is sent.
 */
#include "engine/gr/grddirec.h"

#include "engine/gr/grdev.h"

#include <cstring>
#include <iterator>
#include <map>

namespace {

struct RecDevice {
    DdiCallbackTable callbacks;
    uint32_t frames = 0;
};

std::vector<DdiRecRequest> s_log;
std::map<uint32_t, RecDevice> s_devices;
uint32_t s_faults;
uint32_t s_malformed;
uint32_t s_requests;
bool s_logging = true;
void *s_window = &s_window;  // the one window handle the driver hands out

const DdiRecMode s_defaultModes[] = {
    {640, 480, 16, 60}, {800, 600, 24, 60}, {1024, 768, 24, 60}, {1920, 1080, 24, 60},
};
std::vector<DdiRecMode> s_modes(std::begin(s_defaultModes), std::end(s_defaultModes));
// A full-screen size whose state updates are refused (0 x 0: none).
uint32_t s_refusedSize[2];
const char16_t s_adapterName[] = u"Recording adapter";
// More than 32 bits can count, so a truncated size shows.
constexpr uint64_t REC_VIDEO_MEMORY = 6ull << 30;

// Copies the bytes out instead of casting the pointer, so a record may lie at any address in the
// buffer.
template <class T>
T Read(const uint8_t *p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Counts the request even when logging is off. The record is copied whole, because the sender
// reuses its buffer; the caller must have checked that size bytes are there.
void Log(uint32_t device, const uint8_t *rec, uint32_t size, uint32_t result, uint32_t batch) {
    ++s_requests;
    if (!s_logging)
        return;
    DdiRecRequest &req = s_log.emplace_back();
    req.device = device;
    req.type = Read<uint32_t>(rec + 4);
    req.size = size;
    req.result = result;
    req.batch = batch;
    req.bytes.assign(rec, rec + size);
}

bool Lost() {
    return s_faults & DDI_REC_FAULT_DEVICE_LOST;
}

// Asks the engine through the callbacks for its mode and size. With 1920 x 1080 refused, a
// full-screen device of that size fails, while one in another mode passes.
bool RefusesState(uint32_t device, const RecDevice &dev) {
    if (!s_refusedSize[0] || !dev.callbacks.queryMode || !dev.callbacks.queryMetric)
        return false;
    uint32_t mode = 0, width = 0, height = 0;
    return dev.callbacks.queryMode(device, &mode) && mode == GR_MODE_FULLSCREEN &&
           dev.callbacks.queryMetric(device, GR_METRIC_WIDTH, &width) &&
           dev.callbacks.queryMetric(device, GR_METRIC_HEIGHT, &height) && width == s_refusedSize[0] &&
           height == s_refusedSize[1];
}

uint32_t ReadBack(const DdiCmdReadBack &cmd) {
    uint32_t size[2] = {cmd.width, cmd.height};
    // A pitch of 0 with null bits tells the callback that there are no pixels;
    // GrDeviceReadBackCallback then zeroes the destination. The request itself still succeeds.
    if (s_faults & DDI_REC_FAULT_REFUSE_FORMAT) {
        cmd.callback(cmd.bits, cmd.format, size, 0, 0, size, nullptr);
        return DDI_OK;
    }
    // A back buffer of opaque grey in 32-bit ARGB.
    std::vector<uint32_t> source(size_t(cmd.width) * cmd.height, 0xFF808080u);
    cmd.callback(cmd.bits, cmd.format, size, cmd.width * 4, 0, size, source.data());
    return DDI_OK;
}

// Answers in three stages. Creation and enumeration need no known device; the next group needs one
// but is handled ahead of the general lost check; what is left fails with DDI_ERR_DEVICE_LOST
// while that fault is set. Moving a case between stages changes its answer for an unknown or lost
// device.
uint32_t Execute(uint32_t device, const uint8_t *rec, uint32_t type) {
    auto found = s_devices.find(device);
    RecDevice *dev = found == s_devices.end() ? nullptr : &found->second;
    switch (type) {
    case DDI_CMD_CREATE_DEVICE: {
        auto cmd = Read<DdiCmdCreateDevice>(rec);
        if ((s_faults & DDI_REC_FAULT_REFUSE_CREATE) || !cmd.callbacks)
            return DDI_ERR_NOT_SUPPORTED;
        s_devices[device].callbacks = *cmd.callbacks;
        return DDI_OK;
    }
    case DDI_CMD_ENUM_ADAPTERS: {
        auto cmd = Read<DdiCmdEnumAdapters>(rec);
        if (cmd.adapter != 0)
            return DDI_ERR_NO_DEVICE;
        if (cmd.name && cmd.nameChars) {
            // Leaves room for the terminator: the name has 17 characters, so a buffer of 10 gets
            // the first 9 and a zero.
            size_t n = std::min<size_t>(cmd.nameChars - 1, sizeof(s_adapterName) / 2 - 1);
            std::memcpy(cmd.name, s_adapterName, n * 2);
            cmd.name[n] = 0;
        }
        if (cmd.capsFlags)
            *cmd.capsFlags = 0;
        if (cmd.videoMemory)
            *cmd.videoMemory = REC_VIDEO_MEMORY;
        return DDI_OK;
    }
    case DDI_CMD_ENUM_MODES: {
        auto cmd = Read<DdiCmdEnumModes>(rec);
        if (cmd.adapter != 0)
            return DDI_ERR_NO_DEVICE;
        if (cmd.mode >= s_modes.size())
            return DDI_ERR_MODE_INDEX;
        *cmd.width = s_modes[cmd.mode].width;
        *cmd.height = s_modes[cmd.mode].height;
        *cmd.colorBits = s_modes[cmd.mode].colorBits;
        *cmd.refreshRate = s_modes[cmd.mode].refresh;
        return DDI_OK;
    }
    default:
        break;
    }
    if (!dev)
        return DDI_ERR_NO_DEVICE;
    switch (type) {
    case DDI_CMD_DESTROY_DEVICE:
        s_devices.erase(found);
        return DDI_OK;
    case DDI_CMD_FREE:
        return DDI_OK;
    case DDI_CMD_UPDATE_STATE:
        // A lost device gives this code here and not DDI_ERR_DEVICE_LOST, so DdiRecProc passes the
        // failure on instead of turning it into DDI_OK.
        return Lost() || RefusesState(device, *dev) ? DDI_ERR_STATE_NOT_APPLIED : DDI_OK;
    case DDI_CMD_RESET:
        if (Lost())
            return DDI_ERR_DEVICE_LOST;
        dev->callbacks.reportReset(device);
        return DDI_OK;
    case DDI_CMD_GET_WINDOW:
        *Read<DdiCmdGetWindow>(rec).window = s_window;
        return DDI_OK;
    case DDI_CMD_SET_LIGHT: {
        auto cmd = Read<DdiCmdSetLight>(rec);
        // Comes before the lost check below, so a bad slot or light counts as malformed even on a
        // lost device.
        if (cmd.slot >= 32 || cmd.words[0] > GR_LIGHT_OMNI)
            return ++s_malformed, DDI_ERR_UNKNOWN;
        break;
    }
    default:
        break;
    }
    if (Lost())
        return DDI_ERR_DEVICE_LOST;
    switch (type) {
    case DDI_CMD_END_FRAME:
        ++dev->frames;
        return DDI_OK;
    case DDI_CMD_SET_RENDER_TARGET:
        if (Read<DdiCmdSetRenderTarget>(rec).useDepth && (s_faults & DDI_REC_FAULT_OUT_OF_VIDEO_MEMORY))
            return DDI_ERR_OUT_OF_VIDEO_MEMORY;
        return DDI_OK;
    case DDI_CMD_COPY_TARGET:
    case DDI_CMD_VALIDATE_MATERIAL:
        return (s_faults & DDI_REC_FAULT_REFUSE_FORMAT) ? DDI_ERR_NOT_SUPPORTED : DDI_OK;
    case DDI_CMD_READ_BACK:
        return ReadBack(Read<DdiCmdReadBack>(rec));
    default:
        return DDI_OK;
    }
}

// Checks a record's size against its type; 0 when it does not fit.
bool SizeFits(const uint8_t *rec, uint32_t type, uint32_t size) {
    switch (type) {
    case DDI_CMD_SET_CLIP_PLANES:
        // The plane count is the word at byte 12, and a plane takes 16 bytes. The product is taken
        // in 64 bits: a count of 0x10000000 would wrap to 0 in 32 bits and let a record without
        // planes pass.
        return size >= sizeof(DdiCmdClipPlanes) &&
               size == DdiAlign(sizeof(DdiCmdClipPlanes) + 16ull * Read<uint32_t>(rec + 12));
    case DDI_CMD_TEXTURE_CREATE: {
        if (size < sizeof(DdiCmdTextureCreate))
            return false;
        uint32_t n = Read<uint32_t>(rec + 8);
        return n && size == DdiAlign(sizeof(DdiCmdTextureCreate) + 4ull * n);
    }
    default: {
        size_t expected = DdiCmdSize(type);
        return expected && size == expected;
    }
    }
}

uint32_t WalkBatch(uint32_t device, const uint8_t *p, uint32_t bytes) {
    for (uint32_t at = sizeof(DdiCmdDrawBatch); at < bytes;) {
        if (bytes - at < sizeof(DdiCommand))
            return ++s_malformed, DDI_ERR_UNKNOWN;
        uint32_t size = Read<uint32_t>(p + at);
        uint32_t type = Read<uint32_t>(p + at + 4);
        bool sub = type >= DDI_CMD_SET_TEXTURE_SET && type <= DDI_CMD_SET_SHADER;
        // SizeFits also rejects a size of 0, so the walk moves forward with each record and must
        // end.
        if (!sub || size > bytes - at || size % 4 || !SizeFits(p + at, type, size))
            return ++s_malformed, DDI_ERR_UNKNOWN;
        Log(device, p + at, size, DDI_OK, 1);
        at += size;
    }
    return DDI_OK;
}

}  // namespace

uint32_t DdiRecProc(uint32_t device, size_t bytes, const void *buffer) {
    const auto *p = static_cast<const uint8_t *>(buffer);
    uint32_t result = DDI_OK;
    size_t at = 0;
    while (at < bytes) {
        if (bytes - at < sizeof(DdiCommand))
            return ++s_malformed, DDI_ERR_UNKNOWN;
        const uint8_t *rec = p + at;
        uint32_t size = Read<uint32_t>(rec);
        uint32_t type = Read<uint32_t>(rec + 4);
        if (size < sizeof(DdiCommand) || size % 4 || size > bytes - at)
            return ++s_malformed, DDI_ERR_UNKNOWN;
        if (type == DDI_CMD_DRAW_BATCH) {
            // A batch has two lengths: the header's size covers the batch header alone, the word
            // at byte 12 covers header and inner records. A wrong header size becomes 0 here,
            // which the next check rejects.
            uint32_t batchBytes = size == sizeof(DdiCmdDrawBatch) ? Read<uint32_t>(rec + 12) : 0;
            if (batchBytes < sizeof(DdiCmdDrawBatch) || batchBytes > bytes - at)
                return ++s_malformed, DDI_ERR_UNKNOWN;
            Log(device, rec, size, DDI_OK, 0);
            // For an unknown device the inner records are skipped, neither checked nor logged.
            result = s_devices.count(device) ? WalkBatch(device, rec, batchBytes) : DDI_ERR_NO_DEVICE;
            at += batchBytes;
            continue;
        }
        if (type >= DDI_CMD_SET_TEXTURE_SET && type <= DDI_CMD_DRAW_GEOSET) {
            // Draws belong inside a batch.
            ++s_malformed;
            Log(device, rec, size, DDI_ERR_UNKNOWN, 0);
            return DDI_ERR_UNKNOWN;
        }
        if (!SizeFits(rec, type, size)) {
            // A known type with a wrong size counts as malformed; an unknown type is refused
            // without being counted.
            if (DdiCmdSize(type) || type == DDI_CMD_SET_CLIP_PLANES || type == DDI_CMD_TEXTURE_CREATE)
                ++s_malformed;
            result = DDI_ERR_UNKNOWN;
        } else {
            result = Execute(device, rec, type);
        }
        // Logged before the mapping below, so the log keeps the real result where the caller sees
        // DDI_OK.
        Log(device, rec, size, result, 0);
        if (result == DDI_ERR_DEVICE_LOST || result == DDI_ERR_TARGET)
            result = DDI_OK;
        at += size;
    }
    return result;
}

// The offset counts from the start of the record: size is at 0, type at 4, and the data begins at
// 8. Past the end a filler value comes back.
uint32_t DdiRecRequest::Word(size_t offset) const {
    return offset + 4 <= bytes.size() ? Read<uint32_t>(bytes.data() + offset) : 0xDEADBEEF;
}

float DdiRecRequest::Float(size_t offset) const {
    return offset + 4 <= bytes.size() ? Read<float>(bytes.data() + offset) : -1.0f;
}

void DdiRecReset() {
    s_log.clear();
    s_devices.clear();
    s_faults = 0;
    s_modes.assign(std::begin(s_defaultModes), std::end(s_defaultModes));
    s_refusedSize[0] = s_refusedSize[1] = 0;
    s_malformed = 0;
    s_requests = 0;
    s_logging = true;
}

void DdiRecSetLogging(bool on) {
    s_logging = on;
}

void DdiRecSetModes(const DdiRecMode *modes, uint32_t count) {
    s_modes.assign(modes, modes + count);
}

void DdiRecRefuseFullscreenSize(uint32_t width, uint32_t height) {
    s_refusedSize[0] = width;
    s_refusedSize[1] = height;
}

void DdiRecSetFaults(uint32_t faults) {
    s_faults = faults;
}

uint32_t DdiRecGetFaults() {
    return s_faults;
}

// The reference follows later requests. A new entry may move the vector's storage, so keep no
// pointer to an entry across a send.
const std::vector<DdiRecRequest> &DdiRecGetLog() {
    return s_log;
}

void DdiRecClearLog() {
    s_log.clear();
}

uint32_t DdiRecGetMalformedCount() {
    return s_malformed;
}

uint32_t DdiRecGetRequestCount() {
    return s_requests;
}

bool DdiRecHasDevice(uint32_t device) {
    return s_devices.count(device) != 0;
}

// Points into the driver's own record, which ends with the device or with DdiRecReset.
const DdiCallbackTable *DdiRecGetCallbacks(uint32_t device) {
    auto found = s_devices.find(device);
    return found == s_devices.end() ? nullptr : &found->second.callbacks;
}

// The device must be known: at() throws std::out_of_range otherwise.
void DdiRecCreateObject(uint32_t device, uint32_t type, uint32_t id) {
    s_devices.at(device).callbacks.markCreated(device, type, id);
}

void DdiRecReportReset(uint32_t device) {
    s_devices.at(device).callbacks.reportReset(device);
}
