/*
 * Splits a path into drive, directory, name and extension, then has PathMake rebuild it with
 * pieces left out or replaced. Source paths are copied into local buffers first, so dst may be the
 * same buffer as src. An extension argument goes to PathMake uncopied and must not be dst.
 */
#include "base/rtl/rtlpath.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ospath.h"
#include "base/rtl/rtlstr.h"

namespace {

struct Parts {
    char16_t drive[MAX_PATH];
    char16_t dir[MAX_PATH];
    char16_t fname[MAX_PATH];
    char16_t ext[MAX_PATH];
    // After construction the pieces no longer depend on src, so the caller can overwrite it.
    explicit Parts(const char16_t *src) {
        char16_t copy[MAX_PATH];
        StrCopy(copy, src, MAX_PATH);
        PathSplit(copy, drive, dir, fname, ext);
    }
};

}  // namespace

void PathJoin(char16_t *dst, const char16_t *dir, const char16_t *name, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERT(dir);
    ASSERT(name);
    // Both inputs are copied before dst is written, because either may be dst itself. A drive in
    // dir simply stays part of its text.
    char16_t d[MAX_PATH], n[MAX_PATH];
    StrCopy(d, dir, MAX_PATH);
    StrCopy(n, name, MAX_PATH);
    PathMake(dst, dstChars, nullptr, d, n, nullptr);
}

void PathGetDir(char16_t *dst, const char16_t *src, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    Parts p(src);
    PathMake(dst, dstChars, p.drive, p.dir, nullptr, nullptr);
}

void PathGetFileName(char16_t *dst, const char16_t *src, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    Parts p(src);
    PathMake(dst, dstChars, nullptr, nullptr, p.fname, p.ext);
}

void PathRemoveExt(char16_t *dst, const char16_t *src, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    Parts p(src);
    PathMake(dst, dstChars, p.drive, p.dir, p.fname, nullptr);
}

void PathSetExt(char16_t *dst, const char16_t *src, const char16_t *ext, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    // PathMake reads ext while it writes dst, so the two must be different buffers.
    ASSERT(dst != ext);
    Parts p(src);
    PathMake(dst, dstChars, p.drive, p.dir, p.fname, ext);
}

void PathSetDefaultExt(char16_t *dst, const char16_t *src, const char16_t *ext, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    ASSERT(dst != ext);
    Parts p(src);
    // An extension already in src wins: with ext ".dat", "a\b.txt" stays as it is and "a\b"
    // becomes "a\b.dat".
    PathMake(dst, dstChars, p.drive, p.dir, p.fname, p.ext[0] ? p.ext : ext);
}

void PathGetProgramDir(char16_t *dst, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char16_t program[MAX_PATH];
    PathGetProgramPath(program, MAX_PATH);
    PathGetDir(dst, program, dstChars);
}
