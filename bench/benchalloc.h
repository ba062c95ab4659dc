// Counts the heap calls of the benchmark's own thread while `t_counting` is
// set, for the "no allocation once grown" goals. Include it in one file of a
// benchmark program only: it replaces malloc, realloc and calloc. Under
// AddressSanitizer the allocator is the sanitizer's, so nothing is counted.
#pragma once
#include <cstddef>
#include <cstdint>

#if !defined(__SANITIZE_ADDRESS__)
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_calloc(size_t, size_t);
namespace {
thread_local bool t_counting;
thread_local uint64_t t_allocs;
}  // namespace
extern "C" void *malloc(size_t n) {
    t_allocs += t_counting;
    return __libc_malloc(n);
}
extern "C" void *realloc(void *p, size_t n) {
    t_allocs += t_counting;
    return __libc_realloc(p, n);
}
extern "C" void *calloc(size_t n, size_t size) {
    t_allocs += t_counting;
    return __libc_calloc(n, size);
}
#else
namespace {
thread_local bool t_counting;
thread_local uint64_t t_allocs;
}  // namespace
#endif
