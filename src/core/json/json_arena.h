// Bump allocator for the values of one JSON tree: values are carved out of a
// few large blocks and released together when the tree's root is destroyed.
// Destructors of the values placed here are never run, so only values that
// own nothing outside the arena may live in it.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class JSONArena {
  public:
    // `firstBlockSize`: bytes of the first block; later blocks double.
    explicit JSONArena(size_t firstBlockSize);
    JSONArena(const JSONArena&) = delete;
    JSONArena& operator=(const JSONArena&) = delete;

    // `bytes` of storage aligned to 8 bytes.
    void* Allocate(size_t bytes) {
        bytes = (bytes + 7) & ~size_t{7};
        if (static_cast<size_t>(m_limit - m_next) < bytes) {
            return AllocateBlock(bytes);
        }
        void* result = m_next;
        m_next += bytes;
        return result;
    }

  private:
    void* AllocateBlock(size_t bytes);

    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::byte* m_next = nullptr;
    std::byte* m_limit = nullptr;
    size_t m_nextBlockSize;
};
