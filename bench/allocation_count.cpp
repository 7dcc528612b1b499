// Heap allocation counting by interposition: this executable defines malloc, calloc and
// realloc, so every caller in the process, SDL and its libraries included, comes here first
// and is passed on to glibc's own allocator. Only the benchmark links this file.
#include "allocation_count.h"

#include <cstddef>

extern "C" {
// glibc's entry points behind the public names.
void* __libc_malloc(std::size_t size);                     // NOLINT(bugprone-reserved-identifier)
void* __libc_calloc(std::size_t count, std::size_t size);  // NOLINT(bugprone-reserved-identifier)
void* __libc_realloc(void* block, std::size_t size);       // NOLINT(bugprone-reserved-identifier)
}

namespace {

// Per thread, so the audio thread's work does not show up in the main thread's frames.
constinit thread_local std::uint64_t allocations = 0;

}  // namespace

std::uint64_t allocation_count() {
    return allocations;
}

extern "C" {

void* malloc(std::size_t size) {
    ++allocations;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    ++allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
    ++allocations;
    return __libc_realloc(block, size);
}

}  // extern "C"
