// After a large block is freed, the next large ones are still mapped apart and
// go back to the system when freed, not kept in the heap.
#include <gtest/gtest.h>

#include <cstdlib>

#include "os/process/large_blocks.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DORVA_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DORVA_OWN_ALLOCATOR 1
#endif
#endif

namespace {

using dorva::os::process::kLargeBlockBytes;
using dorva::os::process::map_large_blocks_apart;

TEST(LargeBlocks, AreMappedApartEvenAfterALargerOneWasFreed) {
#if !defined(__GLIBC__) || defined(DORVA_OWN_ALLOCATOR)
    GTEST_SKIP() << "only glibc's own allocator maps blocks apart";
#else
    map_large_blocks_apart();
    // A recording of some 30 s, freed: left to itself glibc would now keep
    // every block under 4 MiB in its heaps.
    void* recording = std::malloc(std::size_t(4) << 20);
    ASSERT_NE(recording, nullptr);
    static_cast<volatile char*>(recording)[0] = 1;
    std::free(recording);

    for (std::size_t size : {kLargeBlockBytes, std::size_t(200) << 10, std::size_t(1) << 20}) {
        const std::size_t mapped_before = mallinfo2().hblkhd;
        void* block = std::malloc(size);
        ASSERT_NE(block, nullptr);
        static_cast<volatile char*>(block)[0] = 1;
        EXPECT_GE(mallinfo2().hblkhd, mapped_before + size) << size << " bytes came from the heap";
        std::free(block);
        EXPECT_EQ(mallinfo2().hblkhd, mapped_before) << size << " bytes were kept after the free";
    }

    // Smaller blocks stay in the heap, where they are cheap.
    const std::size_t mapped_before = mallinfo2().hblkhd;
    void* small = std::malloc(kLargeBlockBytes / 2);
    ASSERT_NE(small, nullptr);
    static_cast<volatile char*>(small)[0] = 1;
    EXPECT_EQ(mallinfo2().hblkhd, mapped_before);
    std::free(small);
#endif
}

}  // namespace
