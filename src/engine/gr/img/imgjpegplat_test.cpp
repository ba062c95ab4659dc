/*
 * Drives the imaging layer as a client would: load the module by name, look up entry points, start
 * up, list the encoders, wrap caller pixels in a bitmap and save it to an in-memory stream. One
 * test covers the whole sequence because later calls use what earlier ones returned: the class id
 * comes from the encoder list and the image from the bitmap call. Refused inputs are checked
 * between the successful steps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gr/img/imgjpegplat.h"

using namespace ImgJpegPlat;

namespace {

// Memory sink for the encoder: Write appends to bytes, and the stream calls the test has no use
// for answer E_NOTIMPL. The reference count methods return a constant 1 and free nothing, since
// the streams live on the test's stack.
class VecStream final : public IStream {
public:
    std::vector<uint8_t> bytes;
    bool failWrites = false;

    HRESULT QueryInterface(const GUID &, void **) override { return E_NOTIMPL; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Read(void *, uint32_t, uint32_t *) override { return E_NOTIMPL; }
    HRESULT Write(const void *buffer, uint32_t n, uint32_t *written) override {
        if (failWrites)
            return E_NOTIMPL;
        bytes.insert(bytes.end(), (const uint8_t *)buffer, (const uint8_t *)buffer + n);
        *written = n;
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
};

template <class F>
F Entry(HMODULE m, const char *name) {
    // GetProcAddress returns a generic function pointer, so F must match the real signature of the
    // named entry point; the compiler cannot check that pairing.
    return reinterpret_cast<F>(GetProcAddress(m, name));
}

TEST(ImgJpegPlat, ModuleAndEntryPoints) {
    EXPECT_EQ(LoadLibraryA("other.dll"), nullptr);
    HMODULE m = LoadLibraryA("GdiPlus.dll");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetProcAddress(m, "GdipNoSuchCall"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "GdiplusStartup"), nullptr);

    GdiplusStartupInput bad = {2, nullptr, 0, 1}, good = {1, nullptr, 0, 1};
    ULONG_PTR token = 0;
    auto startup = Entry<GdiplusStartupFn>(m, "GdiplusStartup");
    ASSERT_NE(startup, nullptr);
    EXPECT_EQ(startup(&token, &bad, nullptr), UnsupportedGdiplusVersion);
    EXPECT_EQ(startup(&token, &good, nullptr), Ok);

    uint32_t count = 0, bytes = 0;
    ASSERT_EQ(Entry<GdipGetImageEncodersSizeFn>(m, "GdipGetImageEncodersSize")(&count, &bytes), Ok);
    ASSERT_EQ(count, 1u);
    // The strings sit behind the entries in this same buffer, so it is sized by bytes and not by
    // count. Words of 64 bits give the entries pointer alignment; 100 bytes would take 100 / 8 + 1
    // = 13 words.
    std::vector<uint64_t> buffer(bytes / 8 + 1);
    auto *list = reinterpret_cast<ImageCodecInfo *>(buffer.data());
    ASSERT_EQ(Entry<GdipGetImageEncodersFn>(m, "GdipGetImageEncoders")(count, bytes, list), Ok);
    EXPECT_EQ(std::u16string(list[0].mimeType), u"image/jpeg");

    // Save through a stream: quality is honoured, a foreign class id and a
    // failing stream are reported.
    std::vector<uint8_t> pixels(16 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37);
    GpBitmap *bitmap = nullptr;
    auto create = Entry<GdipCreateBitmapFromScan0Fn>(m, "GdipCreateBitmapFromScan0");
    EXPECT_EQ(create(16, 8, 64, 0x26200A, pixels.data(), &bitmap), InvalidParameter);
    ASSERT_EQ(create(16, 8, 64, PixelFormat32bppRGB, pixels.data(), &bitmap), Ok);
    auto *image = reinterpret_cast<GpImage *>(bitmap);
    auto save = Entry<GdipSaveImageToStreamFn>(m, "GdipSaveImageToStream");
    int32_t quality = 95;
    EncoderParameters params = {1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &quality}}};
    VecStream high, low, failing;
    ASSERT_EQ(save(image, &high, &list[0].clsid, &params), Ok);
    // params holds the address of quality, so changing the variable is enough for the next save to
    // use 10 instead of 95.
    quality = 10;
    ASSERT_EQ(save(image, &low, &list[0].clsid, &params), Ok);
    EXPECT_GT(high.bytes.size(), low.bytes.size());
    ASSERT_GE(high.bytes.size(), 4u);
    // A JPEG stream opens with the start-of-image marker FF D8.
    EXPECT_EQ(high.bytes[0], 0xFF);
    EXPECT_EQ(high.bytes[1], 0xD8);
    GUID other = list[0].clsid;
    other.data1 ^= 1;
    EXPECT_EQ(save(image, &low, &other, &params), FileNotFound);
    failing.failWrites = true;
    EXPECT_EQ(save(image, &failing, &list[0].clsid, &params), Win32Error);
    EXPECT_EQ(Entry<GdipDisposeImageFn>(m, "GdipDisposeImage")(image), Ok);

    Entry<GdiplusShutdownFn>(m, "GdiplusShutdown")(token);
    EXPECT_TRUE(FreeLibrary(m));
}

}  // namespace
