// A bounded cache of images (card faces, scaled previews, prepared icons),
// dropping the least recently used image beyond its capacity. UI thread.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

class CardCache {
  public:
    explicit CardCache(size_t capacity) : m_capacity(capacity) {}

    // The image stored under `key`, marked as just used; nullptr if none.
    const QImage* Find(uint64_t key);
    // Whether `key` is stored (does not count as a use).
    bool Contains(uint64_t key) const { return m_index.count(key) != 0; }
    // Stores `image` under `key` as the most recently used one and drops
    // the least recently used images beyond the capacity.
    const QImage& Insert(uint64_t key, QImage image);

    void SetCapacity(size_t capacity);
    void Clear();

    size_t Capacity() const { return m_capacity; }
    size_t Size() const { return m_entries.size(); }
    // Bytes of pixel data held.
    size_t Bytes() const { return m_bytes; }

  private:
    struct Entry {
        uint64_t key;
        QImage image;
    };
    void Trim();

    size_t m_capacity;
    size_t m_bytes = 0;
    std::list<Entry> m_entries;  // most recently used first
    std::unordered_map<uint64_t, std::list<Entry>::iterator> m_index;
};
