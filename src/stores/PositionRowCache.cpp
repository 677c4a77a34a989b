#include "PositionRowCache.h"

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// What one entry costs besides its texts' heap blocks: the hash node (key, record, link,
// hash, allocator header), its share of the bucket array, and its place in the sorted list
// a flush makes.
constexpr std::size_t kEntryOverhead = sizeof(TPositionRowCache::TKey) + sizeof(TPositionRowCache::TEntry) + 48 +
                                       sizeof(TPositionRowCache::TDirtyList::value_type);

std::size_t HeapBytes(const std::string& s)
{
    // Short texts live inside the string object itself; a heap block has a header and is
    // rounded up to 16 bytes.
    return s.capacity() > 15 ? ((s.capacity() + 1 + 8 + 15) & ~std::size_t{15}) : 0;
}

// Smaller blocks come from the heap as usual.
constexpr std::size_t kMappedFromBytes = 256 * 1024;

} // namespace

void* MappedAllocate(std::size_t bytes)
{
    if (bytes < kMappedFromBytes)
        return ::operator new(bytes);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}

void MappedFree(void* p, std::size_t bytes) noexcept
{
    if (bytes < kMappedFromBytes)
        ::operator delete(p);
    else
        munmap(p, bytes);
}

TPositionRowCache::TPositionRowCache(std::size_t capBytes, bool tableWasEmpty)
    : fCapBytes(capBytes), fTableWasEmpty(tableWasEmpty)
{
    ReserveBuckets();
}

void TPositionRowCache::ReserveBuckets()
{
    // Buckets for as many entries as the cap can hold, so the table never rehashes while it
    // fills (a rehash walks every entry, scattered over the whole cache).
    fEntries.reserve(fCapBytes / kEntryOverhead);
}

TPositionRowCache::TKey TPositionRowCache::MakeKey(std::string_view key)
{
    TKey k{};
    std::memcpy(k.data(), key.data(), std::min(key.size(), k.size()));
    return k;
}

std::uint64_t TPositionRowCache::Hash(const TKey& key)
{
    return std::hash<std::string_view>{}(std::string_view(key.data(), key.size()));
}

std::size_t TPositionRowCache::TKeyHash::operator()(const TKey& key) const
{
    return static_cast<std::size_t>(Hash(key));
}

TPositionRowCache::TEntry* TPositionRowCache::Find(const TKey& key)
{
    if (fLastEntry && fLastKey == key)
        return fLastEntry;
    auto it = fEntries.find(key);
    if (it == fEntries.end())
        return nullptr;
    fLastKey = key;
    fLastEntry = &it->second;
    return fLastEntry;
}

TPositionRowCache::TEntry& TPositionRowCache::Add(const TKey& key)
{
    TEntry& entry = fEntries[key];
    entry.Bytes = kEntryOverhead;
    fBytes += entry.Bytes;
    fLastKey = key;
    fLastEntry = &entry;
    return entry;
}

void TPositionRowCache::Resize(TEntry& entry)
{
    const TStoredPositionRow& r = entry.Row;
    const std::size_t bytes = kEntryOverhead + HeapBytes(r.OpeningCode) + HeapBytes(r.Comments) +
                              HeapBytes(r.ScriptCommands) + HeapBytes(r.CandidateMoves) +
                              HeapBytes(r.UnCandidateMoves);
    fBytes = fBytes - entry.Bytes + bytes;
    entry.Bytes = bytes;
}

bool TPositionRowCache::MayBeInFile(const TKey& key) const
{
    if (!fTableWasEmpty)
        return true;
    if (fInsertedCount == 0)
        return false;
    const std::uint64_t hash = Hash(key) | 1;
    const std::size_t mask = fInsertedHashes.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (fInsertedHashes[i] == hash)
            return true;
        if (fInsertedHashes[i] == 0)
            return false;
    }
}

bool TPositionRowCache::ReserveInsertedHashes(std::size_t count)
{
    std::size_t size = std::max<std::size_t>(1024, fInsertedHashes.size());
    while (count * 2 > size)
        size *= 2;
    if (size == fInsertedHashes.size())
        return true;
    // The record of inserted keys may take at most half the cap, its move included; beyond
    // that misses go to the file again.
    if ((fInsertedHashes.size() + size) * sizeof(std::uint64_t) > fCapBytes / 2) {
        ForgetInsertedKeys();
        return false;
    }
    // While it moves, the old record and the new one are both held: when that passes the
    // cap, the entries (all written by now) make room first.
    if (fBytes + size * sizeof(std::uint64_t) > fCapBytes)
        DropEntries();
    std::vector<std::uint64_t, TMappedAllocator<std::uint64_t>> old(size, 0);
    old.swap(fInsertedHashes);
    fBytes -= old.size() * sizeof(std::uint64_t);
    fBytes += fInsertedHashes.size() * sizeof(std::uint64_t);
    fInsertedCount = 0;
    for (std::uint64_t h : old)
        if (h != 0)
            InsertHash(h);
    return true;
}

void TPositionRowCache::InsertHash(std::uint64_t hash)
{
    const std::size_t mask = fInsertedHashes.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (fInsertedHashes[i] == hash)
            return;
        if (fInsertedHashes[i] == 0) {
            fInsertedHashes[i] = hash;
            ++fInsertedCount;
            return;
        }
    }
}

TPositionRowCache::TDirtyList TPositionRowCache::DirtyInKeyOrder()
{
    TDirtyList dirty;
    // Every entry's share of the list is counted, so the list is made at that size once: a
    // list grown by doubling would hold up to three times as much while it moves.
    dirty.reserve(fEntries.size());
    for (auto& [key, entry] : fEntries)
        if (entry.Dirty)
            dirty.emplace_back(key, &entry);
    std::sort(dirty.begin(), dirty.end(), [](const auto& a, const auto& b) {
        return std::memcmp(a.first.data(), b.first.data(), a.first.size()) < 0;
    });
    return dirty;
}

void TPositionRowCache::MarkWritten(TDirtyList& written)
{
    // First every entry is marked; the list then keeps only the keys the flush inserted
    // (the entry pointer of the others cleared), since making room may drop the entries.
    std::size_t inserted = 0;
    for (auto& [key, entry] : written) {
        const bool isNew = fTableWasEmpty && !entry->InFile;
        entry->InFile = true;
        entry->Dirty = false;
        if (isNew)
            ++inserted;
        else
            entry = nullptr;
    }
    if (inserted == 0 || !ReserveInsertedHashes(fInsertedCount + inserted))
        return;
    for (const auto& [key, entry] : written)
        if (entry)
            InsertHash(Hash(key) | 1);
}

void TPositionRowCache::DropEntries()
{
    fEntries.clear();
    fEntries.rehash(0);
    ReserveBuckets();
    fLastEntry = nullptr;
    fBytes = fInsertedHashes.size() * sizeof(std::uint64_t);
#if defined(__GLIBC__)
    // The C library keeps freed heap pages; given back here, the memory the cache held
    // before does not stay on top of what it holds next (its record of inserted keys may
    // have grown meanwhile).
    malloc_trim(0);
#endif
}

void TPositionRowCache::ForgetInsertedKeys()
{
    fTableWasEmpty = false;
    fBytes -= fInsertedHashes.size() * sizeof(std::uint64_t);
    fInsertedHashes.clear();
    fInsertedHashes.shrink_to_fit();
    fInsertedCount = 0;
}

void TPositionRowCache::Forget()
{
    ForgetInsertedKeys();
    DropEntries();
}
