// Platform-specific switches of the core, kept in one place.
#pragma once

// Row loops that the compiler vectorises: on x86-64 with GCC or Clang, also
// compiled for AVX2 and chosen at run time, since a portable build may only
// assume SSE2. Elsewhere, and under the sanitizers (ThreadSanitizer would be
// called by the run-time choice before it is set up), the portable code alone.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__)) &&                \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(VELDO_NO_CLONES)
#define VELDO_VECTOR_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define VELDO_VECTOR_LOOP
#endif
