#pragma once
// glibc maps a large block apart from its heaps, so that freeing it gives its
// pages back at once; but each such block freed raises the size from which it
// does so, up to 32 MiB. After one large recording or call the buffers of the
// next ones would come from heaps that never shrink, and the process would keep
// the high-water mark of every burst for good.

#include <cstddef>

namespace dorva::os::process {

// Blocks from this size on are always mapped apart.
inline constexpr std::size_t kLargeBlockBytes = std::size_t(64) << 10;

// Keeps the size fixed at kLargeBlockBytes. Called first thing in main, before
// any thread allocates.
void map_large_blocks_apart();

}  // namespace dorva::os::process
