// JPEG writing of XRGB8888 screenshots at quality 95 through libjpeg-turbo.
// Library errors come back through longjmp and end as a false result, never
// as the library's default exit.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgcodec.h"

namespace {

constexpr int IMG_JPEG_QUALITY = 95;
constexpr size_t IMG_JPEG_CHUNK = 16384;

struct JpegJob {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_destination_mgr dest;
    jmp_buf jump;
    ImgByteArray *out;
    JOCTET chunk[IMG_JPEG_CHUNK];
};

JpegJob *JobOf(j_compress_ptr cinfo) { return static_cast<JpegJob *>(cinfo->client_data); }

void OnError(j_common_ptr cinfo) { longjmp(static_cast<JpegJob *>(cinfo->client_data)->jump, 1); }
void OnMessage(j_common_ptr, int) {}

void DestInit(j_compress_ptr cinfo) {
    JpegJob *job = JobOf(cinfo);
    job->dest.next_output_byte = job->chunk;
    job->dest.free_in_buffer = IMG_JPEG_CHUNK;
}

boolean DestEmpty(j_compress_ptr cinfo) {
    JpegJob *job = JobOf(cinfo);
    job->out->AddRange(job->chunk, IMG_JPEG_CHUNK);
    job->dest.next_output_byte = job->chunk;
    job->dest.free_in_buffer = IMG_JPEG_CHUNK;
    return TRUE;
}

void DestTerm(j_compress_ptr cinfo) {
    JpegJob *job = JobOf(cinfo);
    job->out->AddRange(job->chunk, uint32_t(IMG_JPEG_CHUNK - job->dest.free_in_buffer));
}

// Kept apart from ImgJpegWrite so that no object with a destructor lives in
// the frame that longjmp returns to.
bool Encode(JpegJob *job, const uint8_t *pixels, Coord2u dims) {
    jpeg_compress_struct *c = &job->cinfo;
    c->client_data = job;
    c->err = jpeg_std_error(&job->err);
    job->err.error_exit = OnError;
    job->err.emit_message = OnMessage;
    if (setjmp(job->jump)) {
        jpeg_destroy_compress(c);
        return false;
    }
    jpeg_create_compress(c);
    job->dest.init_destination = DestInit;
    job->dest.empty_output_buffer = DestEmpty;
    job->dest.term_destination = DestTerm;
    c->dest = &job->dest;
    c->image_width = dims.x;
    c->image_height = dims.y;
    c->input_components = 4;
    c->in_color_space = JCS_EXT_BGRX;  // XRGB8888 in memory: blue, green, red, unused
    jpeg_set_defaults(c);
    jpeg_set_quality(c, IMG_JPEG_QUALITY, TRUE);
    jpeg_start_compress(c, TRUE);
    while (c->next_scanline < c->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(c->next_scanline) * dims.x * 4);
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    jpeg_destroy_compress(c);
    return true;
}

}  // namespace

bool ImgJpegWrite(const void *const *bits, const uint32_t *, GrFormat format, Coord2u dims, uint32_t levels,
                  ImgByteArray *out) {
    ASSERT(bits && out);
    if (format != GR_FORMAT_XRGB8888 || levels != 1 || !dims.x || !dims.y || dims.x > JPEG_MAX_DIMENSION ||
        dims.y > JPEG_MAX_DIMENSION)
        return false;
    out->SetCount(0);
    JpegJob *job = new JpegJob();
    job->out = out;
    bool ok = Encode(job, static_cast<const uint8_t *>(bits[0]), dims);
    delete job;
    return ok;
}
