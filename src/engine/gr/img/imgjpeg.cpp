// JPEG writing of XRGB8888 screenshots at quality 95 through the imaging
// module, loaded on first use; without it (or without a JPEG encoder) every
// write fails.
#include <cstdlib>
#include <mutex>

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgjpegplat.h"

using namespace ImgJpegPlat;

namespace {

constexpr int32_t IMG_JPEG_QUALITY = 95;
// Size of the stack buffer for the encoder list; a longer list counts as having no JPEG encoder.
constexpr uint32_t IMG_JPEG_MAX_ENCODER_BYTES = 8192;

// Output stream over the caller's byte array: only Write does anything.
class ImgJpegStream final : public IStream {
public:
    explicit ImgJpegStream(ImgByteArray *out) : m_out(out) {}

    HRESULT QueryInterface(const GUID &, void **) override { return E_NOTIMPL; }
    // The stream lives on the stack of ImgJpegWrite, so references are not counted and Release
    // deletes nothing.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Read(void *, uint32_t, uint32_t *) override { return E_NOTIMPL; }
    // Appends straight to the caller's array, so bytes from an encode that fails later stay there.
    // The written pointer may be null.
    HRESULT Write(const void *buffer, uint32_t bytes, uint32_t *written) override {
        m_out->AddRange(static_cast<const uint8_t *>(buffer), bytes);
        if (written)
            *written = bytes;
        return S_OK;
    }
    HRESULT Seek(int64_t, uint32_t, uint64_t *) override { return E_NOTIMPL; }
    HRESULT SetSize(uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream *, uint64_t, uint64_t *, uint64_t *) override { return E_NOTIMPL; }
    HRESULT Commit(uint32_t) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(void *, uint32_t) override { return E_NOTIMPL; }
    HRESULT Clone(IStream **) override { return E_NOTIMPL; }

private:
    ImgByteArray *m_out;
};

// Process-wide state: module null when anything was missing.
struct ImgJpegLib {
    // Doubles as the ready flag: it is set last, after the other fields are filled in.
    HMODULE module = nullptr;
    ULONG_PTR token = 0;
    GUID encoder = {};
    GdiplusShutdownFn shutdown = nullptr;
    GdipCreateBitmapFromScan0Fn createBitmap = nullptr;
    GdipSaveImageToStreamFn saveImage = nullptr;
    GdipDisposeImageFn disposeImage = nullptr;
};

ImgJpegLib s_lib;
std::once_flag s_libOnce;

// Folds A to Z on both sides, so "image/JPEG" matches "image/jpeg". Both strings must end
// together; a mere prefix does not match.
bool AsciiEqualNoCase(const char16_t *a, const char *b) {
    for (; *a && *b; ++a, ++b) {
        char16_t x = *a >= u'A' && *a <= u'Z' ? char16_t(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? char(*b + 32) : *b;
        if (x != char16_t(y))
            return false;
    }
    return !*a && !*b;
}

bool ImgJpegFindEncoder(HMODULE module, GUID *clsid) {
    auto getImageEncodersSize =
        reinterpret_cast<GdipGetImageEncodersSizeFn>(GetProcAddress(module, "GdipGetImageEncodersSize"));
    auto getImageEncoders =
        reinterpret_cast<GdipGetImageEncodersFn>(GetProcAddress(module, "GdipGetImageEncoders"));
    ASSERT(getImageEncodersSize && getImageEncoders);
    uint32_t count = 0, bytes = 0;
    if (getImageEncodersSize(&count, &bytes) != Ok || !bytes || bytes > IMG_JPEG_MAX_ENCODER_BYTES)
        return false;
    // Aligned because the bytes are used as ImageCodecInfo entries, with their strings in the same
    // buffer. The class id is copied out, as the buffer ends with this function.
    alignas(ImageCodecInfo) uint8_t buffer[IMG_JPEG_MAX_ENCODER_BYTES];
    ImageCodecInfo *encoders = reinterpret_cast<ImageCodecInfo *>(buffer);
    // The product is taken in 64 bits so that a large count cannot wrap and pass the check.
    if (uint64_t(count) * sizeof(ImageCodecInfo) > bytes || getImageEncoders(count, bytes, encoders) != Ok)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (encoders[i].mimeType && AsciiEqualNoCase(encoders[i].mimeType, "image/jpeg")) {
            *clsid = encoders[i].clsid;
            return true;
        }
    return false;
}

void ImgJpegShutdown() {
    if (!s_lib.module)
        return;
    // Must run before FreeLibrary, since the shutdown function belongs to the module.
    s_lib.shutdown(s_lib.token);
    FreeLibrary(s_lib.module);
    s_lib.module = nullptr;
}

// Runs once per process. Each early return undoes what was started and leaves s_lib.module null,
// so later writes fail without another attempt to load.
void ImgJpegInit() {
    HMODULE module = LoadLibraryA("gdiplus.dll");
    if (!module)
        return;
    auto startup = reinterpret_cast<GdiplusStartupFn>(GetProcAddress(module, "GdiplusStartup"));
    auto shutdown = reinterpret_cast<GdiplusShutdownFn>(GetProcAddress(module, "GdiplusShutdown"));
    GdiplusStartupInput input = {1, nullptr, 0, 1};
    ULONG_PTR token = 0;
    if (!startup || !shutdown || startup(&token, &input, nullptr) != Ok) {
        FreeLibrary(module);
        return;
    }
    GUID encoder;
    if (!ImgJpegFindEncoder(module, &encoder)) {
        // The library was started by now, so it is shut down before its module is released.
        shutdown(token);
        FreeLibrary(module);
        return;
    }
    s_lib.createBitmap =
        reinterpret_cast<GdipCreateBitmapFromScan0Fn>(GetProcAddress(module, "GdipCreateBitmapFromScan0"));
    s_lib.saveImage = reinterpret_cast<GdipSaveImageToStreamFn>(GetProcAddress(module, "GdipSaveImageToStream"));
    s_lib.disposeImage = reinterpret_cast<GdipDisposeImageFn>(GetProcAddress(module, "GdipDisposeImage"));
    ASSERT(s_lib.createBitmap && s_lib.saveImage && s_lib.disposeImage);
    s_lib.token = token;
    s_lib.encoder = encoder;
    s_lib.shutdown = shutdown;
    s_lib.module = module;
    // Registered after full success, so the exit handler has a valid token and shutdown function.
    atexit(ImgJpegShutdown);
}

}  // namespace

bool ImgJpegWrite(const void *const *bits, const uint32_t *, GrFormat format, Coord2u dims, uint32_t levels,
                  ImgByteArray *out) {
    ASSERT(bits && out);
    // The width limit keeps the row size in a signed 32-bit integer: 0x1FFFFFFF * 4 is 0x7FFFFFFC,
    // while one pixel more gives 0x80000000.
    if (format != GR_FORMAT_XRGB8888 || levels != 1 || !dims.x || !dims.y || dims.x > 0x1FFFFFFF ||
        dims.y > 0x7FFFFFFF)
        return false;
    // Concurrent first calls wait here until one of them has finished loading.
    std::call_once(s_libOnce, ImgJpegInit);
    if (!s_lib.module)
        return false;
    // Cleared after the checks, so a refused call leaves the caller's array as it was. A failure
    // below leaves it empty or partly written.
    out->SetCount(0);

    GpBitmap *bitmap = nullptr;
    // The cast serves the non-const parameter. The bitmap keeps this pointer instead of copying
    // pixels, so the level must stay alive until disposal.
    uint8_t *scan0 = static_cast<uint8_t *>(const_cast<void *>(bits[0]));
    if (s_lib.createBitmap(int32_t(dims.x), int32_t(dims.y), int32_t(dims.x * 4), PixelFormat32bppRGB, scan0,
                           &bitmap) != Ok)
        return false;
    int32_t quality = IMG_JPEG_QUALITY;
    EncoderParameters params;
    params.count = 1;
    // The parameter holds the address of quality, not its value, so the variable must outlive the
    // save call.
    params.parameter[0] = {EncoderQuality, 1, EncoderParameterValueTypeLong, &quality};
    ImgJpegStream stream(out);
    GpStatus status = s_lib.saveImage(reinterpret_cast<GpImage *>(bitmap), &stream, &s_lib.encoder, &params);
    // Disposed of whether or not the save worked; the status was taken beforehand.
    s_lib.disposeImage(reinterpret_cast<GpImage *>(bitmap));
    return status == Ok;
}
