// The imaging module: JPEG encoding of 32-bit RGB bitmaps with libjpeg-turbo.
// Library errors come back through longjmp and end as a failed status, never
// as the library's default exit.
#include "engine/gr/img/imgjpegplat.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include <jpeglib.h>

namespace ImgJpegPlat {

// A module handle is the address of this struct; refs counts loads not yet matched by FreeLibrary.
struct Module {
    const char *name;
    std::atomic<uint32_t> refs;
};

struct GpImage {
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t format;
    // Borrowed from the caller and read during the save; disposing of the image does not free it.
    const uint8_t *scan0;
};
struct GpBitmap : GpImage {};

namespace {

constexpr GUID JPEG_CLSID = {0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr GUID JPEG_FORMAT = {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr int32_t DEFAULT_QUALITY = 75;
constexpr size_t CHUNK = 16384;

Module s_imaging = {"gdiplus.dll", {0}};
// Source of the startup tokens: the first caller gets 1, the next 2.
std::atomic<uint32_t> s_startups{0};

// Encoder list: one JPEG encoder, strings after the entry.
const char16_t CODEC_NAME[] = u"Built-in JPEG Codec";
const char16_t CODEC_DESCRIPTION[] = u"JPEG";
const char16_t CODEC_EXTENSION[] = u"*.JPG;*.JPEG;*.JPE;*.JFIF";
const char16_t CODEC_MIME[] = u"image/jpeg";
// Exact room for one entry and its four strings; sizeof counts their terminating zeros too.
constexpr uint32_t ENCODER_LIST_BYTES = sizeof(ImageCodecInfo) + sizeof(CODEC_NAME) +
                                        sizeof(CODEC_DESCRIPTION) + sizeof(CODEC_EXTENSION) +
                                        sizeof(CODEC_MIME);

GpStatus Startup(ULONG_PTR *token, const GdiplusStartupInput *input, void *) {
    if (!token || !input)
        return InvalidParameter;
    if (input->gdiplusVersion != 1)
        return UnsupportedGdiplusVersion;
    *token = ++s_startups;
    return Ok;
}

void Shutdown(ULONG_PTR) {}

GpStatus GetImageEncodersSize(uint32_t *count, uint32_t *bytes) {
    if (!count || !bytes)
        return InvalidParameter;
    *count = 1;
    *bytes = ENCODER_LIST_BYTES;
    return Ok;
}

// Copies the text to at and moves at past it, so successive calls pack strings back to back. The
// byte count includes the terminator and is even, which keeps the next string aligned.
const char16_t *PlaceString(uint8_t *&at, const char16_t *text, size_t bytes) {
    memcpy(at, text, bytes);
    const char16_t *placed = reinterpret_cast<const char16_t *>(at);
    at += bytes;
    return placed;
}

GpStatus GetImageEncoders(uint32_t count, uint32_t bytes, ImageCodecInfo *encoders) {
    if (!encoders || count != 1 || bytes < ENCODER_LIST_BYTES)
        return InvalidParameter;
    ImageCodecInfo &e = encoders[0];
    // Clears the fields that are not filled in below.
    e = ImageCodecInfo{};
    e.clsid = JPEG_CLSID;
    e.formatId = JPEG_FORMAT;
    e.flags = 1;  // encoder
    e.version = 1;
    // The strings go right behind the entry, in the caller's buffer, so the pointers stored in it
    // last as long as that buffer.
    uint8_t *at = reinterpret_cast<uint8_t *>(encoders + 1);
    e.codecName = PlaceString(at, CODEC_NAME, sizeof(CODEC_NAME));
    e.formatDescription = PlaceString(at, CODEC_DESCRIPTION, sizeof(CODEC_DESCRIPTION));
    e.filenameExtension = PlaceString(at, CODEC_EXTENSION, sizeof(CODEC_EXTENSION));
    e.mimeType = PlaceString(at, CODEC_MIME, sizeof(CODEC_MIME));
    return Ok;
}

GpStatus CreateBitmapFromScan0(int32_t width, int32_t height, int32_t stride, int32_t format,
                               uint8_t *scan0, GpBitmap **bitmap) {
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    // Sides beyond libjpeg's limit are refused here, before an encode begins. A negative stride
    // fails the comparison with the row size.
    if (width <= 0 || height <= 0 || format != PixelFormat32bppRGB || !scan0 ||
        stride < width * 4 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return InvalidParameter;
    GpBitmap *b = new (std::nothrow) GpBitmap();
    if (!b)
        return OutOfMemory;
    b->width = width, b->height = height, b->stride = stride, b->format = format, b->scan0 = scan0;
    *bitmap = b;
    return Ok;
}

GpStatus DisposeImage(GpImage *image) {
    if (!image)
        return InvalidParameter;
    // GpImage has no virtual destructor, so the pointer goes back to the type it was created with
    // before the delete.
    delete static_cast<GpBitmap *>(image);
    return Ok;
}

// State of one encode, kept on the heap: it holds a 16384-byte buffer, and writeFailed keeps its
// value across a longjmp, which a changed local variable might not.
struct JpegJob {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_destination_mgr dest;
    jmp_buf jump;
    IStream *stream;
    bool writeFailed;
    JOCTET chunk[CHUNK];
};

JpegJob *JobOf(j_compress_ptr cinfo) { return static_cast<JpegJob *>(cinfo->client_data); }

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp in Encode.
void OnError(j_common_ptr cinfo) { longjmp(static_cast<JpegJob *>(cinfo->client_data)->jump, 1); }
void OnMessage(j_common_ptr, int) {}

// A failed or short write is recorded rather than raised. Encoding runs on, and Encode reports the
// failure at the end.
void Flush(JpegJob *job, size_t bytes) {
    uint32_t written = 0;
    if (job->stream->Write(job->chunk, uint32_t(bytes), &written) != S_OK || written != bytes)
        job->writeFailed = true;
}

void DestInit(j_compress_ptr cinfo) {
    JpegJob *job = JobOf(cinfo);
    job->dest.next_output_byte = job->chunk;
    job->dest.free_in_buffer = CHUNK;
}

boolean DestEmpty(j_compress_ptr cinfo) {
    JpegJob *job = JobOf(cinfo);
    // libjpeg asks for the whole buffer to be written here, whatever free_in_buffer says.
    Flush(job, CHUNK);
    job->dest.next_output_byte = job->chunk;
    job->dest.free_in_buffer = CHUNK;
    return TRUE;
}

void DestTerm(j_compress_ptr cinfo) {
    JpegJob *job = JobOf(cinfo);
    // Writes the filled part of the last chunk: with 16000 bytes free, 16384 - 16000 = 384 go out.
    Flush(job, CHUNK - job->dest.free_in_buffer);
}

// Kept apart so that no object with a destructor lives in the frame that
// longjmp returns to.
bool Encode(JpegJob *job, const GpImage *image, int quality) {
    jpeg_compress_struct *c = &job->cinfo;
    // Set ahead of jpeg_create_compress, which keeps client_data and err, because creation itself
    // can fail and OnError needs the job.
    c->client_data = job;
    c->err = jpeg_std_error(&job->err);
    job->err.error_exit = OnError;
    job->err.emit_message = OnMessage;
    // Returns 0 when first called and 1 when OnError jumps back. The job starts out zeroed, so the
    // destroy call also works if creation failed early.
    if (setjmp(job->jump)) {
        jpeg_destroy_compress(c);
        return false;
    }
    jpeg_create_compress(c);
    job->dest.init_destination = DestInit;
    job->dest.empty_output_buffer = DestEmpty;
    job->dest.term_destination = DestTerm;
    c->dest = &job->dest;
    c->image_width = JDIMENSION(image->width);
    c->image_height = JDIMENSION(image->height);
    c->input_components = 4;
    c->in_color_space = JCS_EXT_BGRX;  // 32-bit RGB in memory: blue, green, red, unused
    // Chooses its defaults from in_color_space, so the input format has to be set first; the
    // quality comes afterwards or it would be overwritten.
    jpeg_set_defaults(c);
    jpeg_set_quality(c, quality, TRUE);
    jpeg_start_compress(c, TRUE);
    while (c->next_scanline < c->image_height) {
        // The size_t product avoids 32-bit overflow on large images. Using stride allows padded
        // rows.
        JSAMPROW row = const_cast<JSAMPROW>(image->scan0 + size_t(c->next_scanline) * image->stride);
        jpeg_write_scanlines(c, &row, 1);
    }
    // Calls DestTerm, so writeFailed is final once this returns.
    jpeg_finish_compress(c);
    jpeg_destroy_compress(c);
    return !job->writeFailed;
}

GpStatus SaveImageToStream(GpImage *image, IStream *stream, const GUID *clsid,
                           const EncoderParameters *params) {
    if (!image || !stream || !clsid)
        return InvalidParameter;
    if (!GuidEqual(*clsid, JPEG_CLSID))
        return FileNotFound;
    int quality = DEFAULT_QUALITY;
    // Parameters with another GUID are skipped. If quality occurs twice, the later value wins.
    for (uint32_t i = 0; params && i < params->count; ++i) {
        const EncoderParameter &p = params->parameter[i];
        if (!GuidEqual(p.guid, EncoderQuality))
            continue;
        if (p.numberOfValues != 1 || p.type != EncoderParameterValueTypeLong || !p.value)
            return InvalidParameter;
        int32_t q;
        // The value arrives as an untyped pointer; copying it makes no demand on its alignment.
        memcpy(&q, p.value, sizeof q);
        if (q < 0 || q > 100)
            return InvalidParameter;
        quality = q;
    }
    // The parentheses zero the job, so writeFailed starts as false.
    JpegJob *job = new (std::nothrow) JpegJob();
    if (!job)
        return OutOfMemory;
    job->stream = stream;
    bool ok = Encode(job, image, quality);
    bool writeFailed = job->writeFailed;
    delete job;
    // A write failure is reported as Win32Error even if libjpeg raised an error after it; other
    // encoding errors become GenericError.
    return ok ? Ok : writeFailed ? Win32Error : GenericError;
}

// F is named explicitly at each use, so the compiler checks the function against its declared
// pointer type before the cast erases it.
template <class F>
FARPROC Proc(F f) {
    return reinterpret_cast<FARPROC>(f);
}

struct Export {
    const char *name;
    FARPROC proc;
};

const Export s_exports[] = {
    {"GdiplusStartup", Proc<GdiplusStartupFn>(Startup)},
    {"GdiplusShutdown", Proc<GdiplusShutdownFn>(Shutdown)},
    {"GdipGetImageEncodersSize", Proc<GdipGetImageEncodersSizeFn>(GetImageEncodersSize)},
    {"GdipGetImageEncoders", Proc<GdipGetImageEncodersFn>(GetImageEncoders)},
    {"GdipCreateBitmapFromScan0", Proc<GdipCreateBitmapFromScan0Fn>(CreateBitmapFromScan0)},
    {"GdipSaveImageToStream", Proc<GdipSaveImageToStreamFn>(SaveImageToStream)},
    {"GdipDisposeImage", Proc<GdipDisposeImageFn>(DisposeImage)},
};

}  // namespace

bool GuidEqual(const GUID &a, const GUID &b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// The name is compared without regard to case. Repeated loads return the same handle and add a
// reference.
HMODULE LoadLibraryA(const char *name) {
    if (!name || strcasecmp(name, s_imaging.name) != 0)
        return nullptr;
    ++s_imaging.refs;
    return &s_imaging;
}

FARPROC GetProcAddress(HMODULE module, const char *name) {
    // A handle whose references have all been released finds nothing.
    if (module != &s_imaging || !name || !module->refs)
        return nullptr;
    for (const Export &e : s_exports)
        if (strcmp(e.name, name) == 0)
            return e.proc;
    return nullptr;
}

bool FreeLibrary(HMODULE module) {
    if (module != &s_imaging)
        return false;
    uint32_t refs = module->refs;
    // A failed exchange reloads refs and tries again; the loop stops at 0, so the counter cannot
    // wrap. Afterwards refs holds the count before the decrement: 1 means this call released the
    // last reference, 0 that there was none to release.
    while (refs && !module->refs.compare_exchange_weak(refs, refs - 1)) {
    }
    return refs != 0;
}

}  // namespace ImgJpegPlat
