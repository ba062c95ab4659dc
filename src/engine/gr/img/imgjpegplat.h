// Small imaging layer of our own behind the JPEG writer: a module loaded by
// name whose entry points are looked up by name, an encoder list, bitmaps
// over caller pixels, and saving through a byte stream. The writer only sees
// these entry points; the encoding underneath is libjpeg-turbo.
#pragma once
#include <cstdint>

namespace ImgJpegPlat {

using HRESULT = int32_t;
using GpStatus = int32_t;
using ULONG_PTR = uintptr_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOTIMPL = int32_t(0x80004001u);

// Status codes of the imaging entry points.
inline constexpr GpStatus Ok = 0;
inline constexpr GpStatus GenericError = 1;
inline constexpr GpStatus InvalidParameter = 2;
inline constexpr GpStatus OutOfMemory = 3;
inline constexpr GpStatus Win32Error = 7;
inline constexpr GpStatus FileNotFound = 10;
inline constexpr GpStatus UnsupportedGdiplusVersion = 17;

inline constexpr int32_t PixelFormat32bppRGB = 0x22009;
inline constexpr uint32_t EncoderParameterValueTypeLong = 4;

struct GUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
bool GuidEqual(const GUID &a, const GUID &b);

// Quality parameter of the encoders: one long, 0..100.
inline constexpr GUID EncoderQuality = {
    0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

struct EncoderParameter {
    GUID guid;
    uint32_t numberOfValues;
    uint32_t type;
    void *value;
};
struct EncoderParameters {
    uint32_t count;
    EncoderParameter parameter[1];
};

// One entry of the encoder list; the strings live in the same buffer, after
// the entries.
struct ImageCodecInfo {
    GUID clsid;
    GUID formatId;
    const char16_t *codecName;
    const char16_t *formatDescription;
    const char16_t *filenameExtension;
    const char16_t *mimeType;
    uint32_t flags;
    uint32_t version;
};

struct GdiplusStartupInput {
    uint32_t gdiplusVersion;  // must be 1
    void *debugEventCallback;
    int32_t suppressBackgroundThread;
    int32_t suppressExternalCodecs;
};

// Byte stream the encoder writes to; the methods keep the order of the
// stream interface the callers implement.
class IStream {
public:
    virtual HRESULT QueryInterface(const GUID &iid, void **object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual HRESULT Read(void *buffer, uint32_t bytes, uint32_t *read) = 0;
    virtual HRESULT Write(const void *buffer, uint32_t bytes, uint32_t *written) = 0;
    virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t *position) = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT CopyTo(IStream *target, uint64_t bytes, uint64_t *read, uint64_t *written) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t bytes, uint32_t type) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t bytes, uint32_t type) = 0;
    virtual HRESULT Stat(void *stat, uint32_t flags) = 0;
    virtual HRESULT Clone(IStream **copy) = 0;

protected:
    ~IStream() = default;
};

struct GpImage;
struct GpBitmap;

// Entry point types, looked up by name with GetProcAddress.
using GdiplusStartupFn = GpStatus (*)(ULONG_PTR *token, const GdiplusStartupInput *input,
                                      void *output);
using GdiplusShutdownFn = void (*)(ULONG_PTR token);
using GdipGetImageEncodersSizeFn = GpStatus (*)(uint32_t *count, uint32_t *bytes);
using GdipGetImageEncodersFn = GpStatus (*)(uint32_t count, uint32_t bytes, ImageCodecInfo *encoders);
using GdipCreateBitmapFromScan0Fn = GpStatus (*)(int32_t width, int32_t height, int32_t stride,
                                                 int32_t format, uint8_t *scan0, GpBitmap **bitmap);
using GdipSaveImageToStreamFn = GpStatus (*)(GpImage *image, IStream *stream, const GUID *clsid,
                                             const EncoderParameters *params);
using GdipDisposeImageFn = GpStatus (*)(GpImage *image);

struct Module;
using HMODULE = Module *;
using FARPROC = void (*)();

// Only the imaging module is known; any other name gives null.
HMODULE LoadLibraryA(const char *name);
FARPROC GetProcAddress(HMODULE module, const char *name);
bool FreeLibrary(HMODULE module);

}  // namespace ImgJpegPlat
