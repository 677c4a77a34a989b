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

// Of every four slots of a segment of the record of inserted keys at most three are used, so
// a lookup that finds nothing passes few used slots.
constexpr std::size_t kLoadNumerator = 3;
constexpr std::size_t kLoadDenominator = 4;
constexpr std::size_t kSmallestSegment = 1024;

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

namespace {

std::size_t SegmentLimit(std::size_t size) { return size / kLoadDenominator * kLoadNumerator; }

// The slot a hash starts from in a segment of size slots (any size, no power of two needed).
std::size_t HomeSlot(std::uint64_t hash, std::size_t size)
{
    return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * size) >> 64);
}

} // namespace

std::uint64_t TInsertedKeyRecord::Hash(std::string_view key) { return std::hash<std::string_view>{}(key) | 1; }

std::size_t TInsertedKeyRecord::SegmentSize(std::size_t keys)
{
    return std::max(kSmallestSegment, (keys + kLoadNumerator - 1) / kLoadNumerator * kLoadDenominator);
}

std::size_t TInsertedKeyRecord::NextSegmentKeys() const
{
    // The first segment holds the keys expected; each later one as many as all before it.
    if (fSegments.empty())
        return fExpectedKeys;
    std::size_t held = 0;
    for (const TSegment& segment : fSegments)
        held += SegmentLimit(segment.Size);
    return held;
}

std::size_t TInsertedKeyRecord::BytesWith(std::size_t moreKeys) const
{
    std::size_t bytes = fBytes;
    std::size_t room = fSegments.empty() ? 0 : SegmentLimit(fSegments.back().Size) - fSegments.back().Count;
    std::size_t held = 0;
    for (const TSegment& segment : fSegments)
        held += SegmentLimit(segment.Size);
    bool first = fSegments.empty();
    while (moreKeys > room) {
        moreKeys -= room;
        const std::size_t size = SegmentSize(first ? fExpectedKeys : held);
        first = false;
        bytes += size * sizeof(std::uint64_t);
        room = SegmentLimit(size);
        held += room;
    }
    return bytes;
}

bool TInsertedKeyRecord::Contains(std::uint64_t hash) const
{
    hash |= 1;
    for (const TSegment& segment : fSegments) {
        for (std::size_t i = HomeSlot(hash, segment.Size);; i = i + 1 == segment.Size ? 0 : i + 1) {
            if (segment.Slots[i] == hash)
                return true;
            if (segment.Slots[i] == 0)
                break;
        }
    }
    return false;
}

void TInsertedKeyRecord::Insert(std::uint64_t hash)
{
    hash |= 1;
    if (Contains(hash))
        return;
    if (fSegments.empty() || fSegments.back().Count >= SegmentLimit(fSegments.back().Size)) {
        TSegment segment;
        segment.Size = SegmentSize(NextSegmentKeys());
        const std::size_t bytes = segment.Size * sizeof(std::uint64_t);
        segment.Slots = static_cast<std::uint64_t*>(MappedAllocate(bytes));
        // Pages mapped from the system come zeroed; a heap block does not.
        if (bytes < kMappedFromBytes)
            std::memset(segment.Slots, 0, bytes);
        fSegments.push_back(segment);
        fBytes += bytes;
    }
    TSegment& segment = fSegments.back();
    std::size_t i = HomeSlot(hash, segment.Size);
    while (segment.Slots[i] != 0)
        i = i + 1 == segment.Size ? 0 : i + 1;
    segment.Slots[i] = hash;
    ++segment.Count;
    ++fCount;
}

void TInsertedKeyRecord::Clear()
{
    for (const TSegment& segment : fSegments)
        MappedFree(segment.Slots, segment.Size * sizeof(std::uint64_t));
    fSegments.clear();
    fSegments.shrink_to_fit();
    fCount = 0;
    fBytes = 0;
}

TPositionRowCache::TPositionRowCache(std::size_t capBytes, bool tableWasEmpty, std::size_t expectedKeys)
    : fCapBytes(capBytes), fTableWasEmpty(tableWasEmpty),
      // The record's first segment at most fills its half of the cap.
      fInserted(tableWasEmpty ? std::min(expectedKeys, capBytes / 2 / sizeof(std::uint64_t) / kLoadDenominator *
                                                           kLoadNumerator)
                              : 0)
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

std::size_t TPositionRowCache::TKeyHash::operator()(const TKey& key) const
{
    return static_cast<std::size_t>(TInsertedKeyRecord::Hash(std::string_view(key.data(), key.size())));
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
    return fInserted.Contains(TInsertedKeyRecord::Hash(std::string_view(key.data(), key.size())));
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
    if (inserted == 0)
        return;
    // The record of inserted keys may take at most half the cap; beyond that misses go to
    // the file again.
    const std::size_t recordBytes = fInserted.BytesWith(inserted);
    if (recordBytes > fCapBytes / 2) {
        ForgetInsertedKeys();
        return;
    }
    // When the record's growth passes the cap, the entries (all written by now) make room.
    if (fBytes - fInserted.Bytes() + recordBytes > fCapBytes)
        DropEntries();
    fBytes -= fInserted.Bytes();
    for (const auto& [key, entry] : written)
        if (entry)
            fInserted.Insert(TInsertedKeyRecord::Hash(std::string_view(key.data(), key.size())));
    fBytes += fInserted.Bytes();
}

void TPositionRowCache::DropEntries()
{
    fEntries.clear();
    fEntries.rehash(0);
    ReserveBuckets();
    fLastEntry = nullptr;
    fBytes = fInserted.Bytes();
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
    fBytes -= fInserted.Bytes();
    fInserted.Clear();
}

void TPositionRowCache::Forget()
{
    ForgetInsertedKeys();
    DropEntries();
}
