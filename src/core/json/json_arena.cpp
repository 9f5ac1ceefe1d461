#include "core/json/json_arena.h"

#include <algorithm>

JSONArena::JSONArena(size_t firstBlockSize)
    : m_nextBlockSize(std::max<size_t>(firstBlockSize, 256)) {}

void* JSONArena::AllocateBlock(size_t bytes) {
    const size_t size = std::max(bytes, m_nextBlockSize);
    // Blocks are not zeroed: every value is constructed before it is read.
    m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    m_nextBlockSize = std::min<size_t>(m_nextBlockSize * 2, size_t{64} << 20);
    std::byte* block = m_blocks.back().get();
    m_next = block + bytes;
    m_limit = block + size;
    return block;
}
