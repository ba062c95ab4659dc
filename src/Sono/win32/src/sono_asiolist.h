#pragma once
// ASIO drivers: the list of installed drivers (one entry per registered,
// usable driver), and the host that calls the one current driver object.
// The registry, the library file test and the object creation come through a
// table: the platform's own, or one that tests fill with drivers of their own.

#include <cstddef>
#include <cstdint>

inline constexpr int32_t ASIO_ERROR_NO_DRIVER = -1000;
inline constexpr int32_t ASIO_LIST_NULL_ARGUMENT = -5001;
inline constexpr int32_t ASIO_LIST_ALREADY_LOADED = -5002;
inline constexpr int32_t ASIO_LIST_NO_SUCH_DRIVER = -5003;

struct AsioChannelInfo {
    int32_t channel;
    int32_t isInput;
    int32_t isActive;
    int32_t group;
    int32_t type;
    char name[32];
};

struct AsioBufferInfo {
    int32_t isInput;
    int32_t channel;
    void *buffers[2];
};

struct AsioCallbacks {
    void (*bufferSwitch)(int32_t index, int32_t direct);
    void (*sampleRateChanged)(double rate);
    int32_t (*message)(int32_t selector, int32_t value, void *message, double *opt);
    void *(*bufferSwitchTimeInfo)(void *params, int32_t index, int32_t direct);
};

struct AsioDriverInfo {
    int32_t asioVersion;
    int32_t driverVersion;
    char name[32];
    char errorMessage[124];
    void *systemReference;
};

// The driver object, operations in the driver's order.
class CAsioDriver {
public:
    virtual ~CAsioDriver() = default;
    virtual bool Init(void *systemReference) = 0;
    virtual void GetDriverName(char name[32]) = 0;
    virtual int32_t GetDriverVersion() = 0;
    virtual void GetErrorMessage(char text[124]) = 0;
    virtual int32_t Start() = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t GetChannels(int32_t *inputs, int32_t *outputs) = 0;
    virtual int32_t GetBufferSize(int32_t *minimum, int32_t *maximum, int32_t *preferred, int32_t *granularity) = 0;
    virtual int32_t GetSampleRate(double *rate) = 0;
    virtual int32_t GetSamplePosition(int64_t *samples, int64_t *timeStamp) = 0;
    virtual int32_t GetChannelInfo(AsioChannelInfo *info) = 0;
    virtual int32_t CreateBuffers(AsioBufferInfo *infos, int32_t count, int32_t size,
                                  const AsioCallbacks *callbacks) = 0;
    virtual int32_t DisposeBuffers() = 0;
    virtual int32_t OutputReady() = 0;
    // The object's last reference is let go.
    virtual void Release() = 0;
};

// Where drivers are registered and how their objects are made.
struct AsioPlatform {
    // Subkeys of the drivers' key, by index; false past the last.
    bool (*driverKey)(int32_t index, char *name, size_t capacity);
    // A text value of a driver's subkey; false when missing.
    bool (*driverValue)(const char *key, const char *value, char *out, size_t capacity);
    // Subkeys of the class registry, by index; false past the last.
    bool (*classKey)(int32_t index, char *name, size_t capacity);
    // The in-process server path under a class subkey; false when missing.
    bool (*serverPath)(const char *classKey, char *path, size_t capacity);
    bool (*fileExists)(const char *path);
    // Makes the driver object of a class identifier; 0 or the platform's error.
    int32_t (*create)(const uint8_t classId[16], CAsioDriver **out);
};

// Null restores the platform's own table.
void AsioSetPlatform(const AsioPlatform *platform);
const AsioPlatform &AsioCurrentPlatform();

// Each platform's folder gives these two: its own table (the system's
// registry on Windows; nothing on Linux), and the object of a class made
// through the component-object calls from the table in use.
const AsioPlatform *AsioSystemPlatform();
int32_t AsioCreateDriver(const uint8_t classId[16], CAsioDriver **out);

// Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" into its 16 bytes (first
// three parts little-endian); false, leaving out zero, when malformed.
bool AsioParseClassId(const char *text, uint8_t out[16]);

struct AsioDriverEntry {
    int32_t index;
    uint8_t classId[16];
    char name[128];
    CAsioDriver *driver;
    AsioDriverEntry *next;
};

struct AsioDriverList {
    AsioDriverEntry *first;
    int32_t count;
    int32_t current;  // -1: none
};

// Reads the registered drivers. 42 when memory runs out.
int32_t AsioDriverListCreate(AsioDriverList *list);
void AsioDriverListDestroy(AsioDriverList *list);
int32_t AsioDriverListCount(const AsioDriverList *list);
// A name longer than the capacity is cut to capacity-4 characters and "...".
int32_t AsioDriverListName(const AsioDriverList *list, int32_t index, char *buffer, int32_t capacity);
int32_t AsioDriverListOpen(AsioDriverList *list, int32_t index, CAsioDriver **out);
int32_t AsioDriverListCloseDriver(AsioDriverList *list, int32_t index);
bool AsioDriverListCurrentName(const AsioDriverList *list, char name[32]);
// Makes the named driver current; when it fails, the one current before
// comes back.
bool AsioDriverListLoad(AsioDriverList *list, const char *name);
void AsioDriverListDrop(AsioDriverList *list);

// The host: every call goes to the current driver; -1000 without one.
CAsioDriver *AsioHostCurrent();
int32_t AsioHostInit(AsioDriverInfo *info);
int32_t AsioHostExit();
int32_t AsioHostStart();
int32_t AsioHostStop();
int32_t AsioHostGetChannels(int32_t *inputs, int32_t *outputs);
int32_t AsioHostGetBufferSize(int32_t *minimum, int32_t *maximum, int32_t *preferred, int32_t *granularity);
int32_t AsioHostGetSampleRate(double *rate);
int32_t AsioHostGetSamplePosition(int64_t *samples, int64_t *timeStamp);
int32_t AsioHostGetChannelInfo(AsioChannelInfo *info);
int32_t AsioHostCreateBuffers(AsioBufferInfo *infos, int32_t count, int32_t size, const AsioCallbacks *callbacks);
int32_t AsioHostDisposeBuffers();
int32_t AsioHostOutputReady();
