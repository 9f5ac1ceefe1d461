// A bounded cache of images (card faces with their previews, prepared
// icons), dropping the least recently used entry beyond its capacity. UI
// thread.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

// The images of one record: its card face and, once the preview column
// has needed it, the face scaled to a preview. The preview stays with its
// face so that it is scaled once for as long as the face is kept.
struct CardImages {
    QImage card;
    QImage preview;  // null until first needed
};

// Bytes of pixel data an entry holds.
inline size_t PixelBytes(const QImage& image) {
    return static_cast<size_t>(image.sizeInBytes());
}
inline size_t PixelBytes(const CardImages& images) {
    return PixelBytes(images.card) + PixelBytes(images.preview);
}

template <class Value>
class LruCache {
  public:
    explicit LruCache(size_t capacity) : m_capacity(capacity) {}

    // The value stored under `key`, marked as just used; nullptr if none.
    // It stays valid until the next Insert, SetCapacity or Clear.
    Value* Find(uint64_t key) {
        auto found = m_index.find(key);
        if (found == m_index.end()) {
            return nullptr;
        }
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return &found->second->value;
    }
    // The value stored under `key`, or nullptr; does not count as a use.
    const Value* Peek(uint64_t key) const {
        auto found = m_index.find(key);
        return found == m_index.end() ? nullptr : &found->second->value;
    }
    bool Contains(uint64_t key) const { return m_index.count(key) != 0; }

    // Stores `value` under `key` as the most recently used entry and drops
    // the least recently used entries beyond the capacity. The returned
    // reference stays valid until the next change.
    Value& Insert(uint64_t key, Value value) {
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            m_entries.erase(found->second);
            m_index.erase(found);
        }
        m_entries.push_front({key, std::move(value)});
        m_index[key] = m_entries.begin();
        Trim();
        return m_entries.front().value;
    }

    void SetCapacity(size_t capacity) {
        m_capacity = capacity;
        Trim();
    }
    void Clear() {
        m_entries.clear();
        m_index.clear();
    }

    size_t Capacity() const { return m_capacity; }
    size_t Size() const { return m_entries.size(); }
    // Bytes of pixel data held (entries can grow after insertion, so this
    // is summed on request).
    size_t Bytes() const {
        size_t bytes = 0;
        for (const Entry& entry : m_entries) {
            bytes += PixelBytes(entry.value);
        }
        return bytes;
    }

  private:
    struct Entry {
        uint64_t key;
        Value value;
    };
    void Trim() {
        // The newest entry always stays, even with a capacity of 0, so that
        // a reference returned by Insert is valid until the next change.
        while (m_entries.size() > m_capacity && m_entries.size() > 1) {
            m_index.erase(m_entries.back().key);
            m_entries.pop_back();
        }
    }

    size_t m_capacity;
    std::list<Entry> m_entries;  // most recently used first
    std::unordered_map<uint64_t, typename std::list<Entry>::iterator> m_index;
};

using CardCache = LruCache<CardImages>;
using IconCache = LruCache<QImage>;
