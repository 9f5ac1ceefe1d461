/*
 * Images sit in a list, most recently used first, with a map from key to list node; inserting,
 * trimming and clearing keep both and the byte total in step.
 */
#include "stage/card_cache.h"

const QImage* CardCache::Find(uint64_t key) {
    auto found = m_index.find(key);
    if (found == m_index.end()) {
        return nullptr;
    }
    // Splicing relinks the node without moving the image, so the iterator in the map stays valid.
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    return &found->second->image;
}

const QImage& CardCache::Insert(uint64_t key, QImage image) {
    auto found = m_index.find(key);
    if (found != m_index.end()) {
        m_bytes -= static_cast<size_t>(found->second->image.sizeInBytes());
        m_entries.erase(found->second);
        m_index.erase(found);
    }
    // Counted before the move below empties the image.
    m_bytes += static_cast<size_t>(image.sizeInBytes());
    m_entries.push_front({key, std::move(image)});
    m_index[key] = m_entries.begin();
    Trim();
    return m_entries.front().image;
}

void CardCache::SetCapacity(size_t capacity) {
    m_capacity = capacity;
    Trim();
}

void CardCache::Clear() {
    m_entries.clear();
    m_index.clear();
    m_bytes = 0;
}

void CardCache::Trim() {
    // The newest entry always stays, even with a capacity of 0, so that a
    // reference returned by Insert is valid until the next change.
    while (m_entries.size() > m_capacity && m_entries.size() > 1) {
        // Refers into the node, so size and key are read before pop_back destroys it.
        Entry& last = m_entries.back();
        m_bytes -= static_cast<size_t>(last.image.sizeInBytes());
        m_index.erase(last.key);
        m_entries.pop_back();
    }
}
