#pragma once
// An ASIO driver as the system's component-object calls hand it out: the
// three base slots, then the driver's operations in slot order. Only the
// slots the host calls are typed; the others are kept for their place.

#include <windows.h>

#include <cstdint>

#include "Sono/win32/src/sono_asiolist.h"

struct AsioComObject;

struct AsioComSlots {
    void *queryInterface;
    void *addRef;
    ULONG(STDMETHODCALLTYPE *release)(AsioComObject *self);
    int32_t(STDMETHODCALLTYPE *init)(AsioComObject *self, void *systemReference);  // 3: non-zero when ready
    void(STDMETHODCALLTYPE *driverName)(AsioComObject *self, char name[32]);
    int32_t(STDMETHODCALLTYPE *driverVersion)(AsioComObject *self);
    void(STDMETHODCALLTYPE *errorMessage)(AsioComObject *self, char text[124]);
    int32_t(STDMETHODCALLTYPE *start)(AsioComObject *self);
    int32_t(STDMETHODCALLTYPE *stop)(AsioComObject *self);
    int32_t(STDMETHODCALLTYPE *channels)(AsioComObject *self, int32_t *inputs, int32_t *outputs);  // 9
    void *slot10;
    int32_t(STDMETHODCALLTYPE *bufferSize)(AsioComObject *self, int32_t *minimum, int32_t *maximum,
                                           int32_t *preferred, int32_t *granularity);  // 11
    void *slot12;
    int32_t(STDMETHODCALLTYPE *sampleRate)(AsioComObject *self, double *rate);  // 13
    void *slot14;
    void *slot15;
    void *slot16;
    int32_t(STDMETHODCALLTYPE *samplePosition)(AsioComObject *self, int64_t *samples, int64_t *timeStamp);  // 17
    int32_t(STDMETHODCALLTYPE *channelInfo)(AsioComObject *self, AsioChannelInfo *info);
    int32_t(STDMETHODCALLTYPE *createBuffers)(AsioComObject *self, AsioBufferInfo *infos, int32_t count,
                                              int32_t size, const AsioCallbacks *callbacks);
    int32_t(STDMETHODCALLTYPE *disposeBuffers)(AsioComObject *self);  // 20
    void *slot21;
    void *slot22;
    int32_t(STDMETHODCALLTYPE *outputReady)(AsioComObject *self);  // 23
};

struct AsioComObject {
    const AsioComSlots *slots;
};

// The host's driver object over a system object; takes over its reference.
// Null when memory runs out (the reference is then let go).
CAsioDriver *AsioComWrap(AsioComObject *object);
