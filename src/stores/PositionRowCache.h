#pragma once
// Write-back cache of the ebook's position rows for batch writers (the PGN import): each
// row is read from SQLite at most once while it is cached, kept as stored (normalised
// values and texts), and every changed row is written once, in key order, when the cache
// is flushed. Memory is capped; the owner flushes and empties the cache when it is full.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One row of tMainPosition as stored, without its key.
struct TStoredPositionRow {
    std::int64_t StaticInformantRate = 0;
    std::int64_t BacksolvedInformantRate = 0;
    std::int64_t TotalVariationsInTree = 0;
    std::int64_t NumericAssessment = 0;
    std::int64_t Certainty = 0;
    std::string OpeningCode;
    std::string Comments;
    std::string ScriptCommands;
    std::string CandidateMoves;
    std::string UnCandidateMoves;
};

// A stored row's numbers and texts, the texts held elsewhere.
struct TStoredPositionRowView {
    TStoredPositionRowView() = default;
    explicit TStoredPositionRowView(const TStoredPositionRow& row)
        : StaticInformantRate(row.StaticInformantRate),
          BacksolvedInformantRate(row.BacksolvedInformantRate),
          TotalVariationsInTree(row.TotalVariationsInTree),
          NumericAssessment(row.NumericAssessment),
          Certainty(row.Certainty),
          OpeningCode(row.OpeningCode),
          Comments(row.Comments),
          ScriptCommands(row.ScriptCommands),
          CandidateMoves(row.CandidateMoves),
          UnCandidateMoves(row.UnCandidateMoves)
    {
    }
    std::int64_t StaticInformantRate = 0;
    std::int64_t BacksolvedInformantRate = 0;
    std::int64_t TotalVariationsInTree = 0;
    std::int64_t NumericAssessment = 0;
    std::int64_t Certainty = 0;
    std::string_view OpeningCode;
    std::string_view Comments;
    std::string_view ScriptCommands;
    std::string_view CandidateMoves;
    std::string_view UnCandidateMoves;
};

// Allocator of the cache's large arrays (the sorted list of a flush, the record of inserted
// keys): large blocks are mapped from the system and given back whole when freed, so they
// never leave holes in the heap that the cache's entries cannot fill. (The C library would
// place a block it once mapped and freed inside its heap from then on, and keep the space.)
void* MappedAllocate(std::size_t bytes);
void MappedFree(void* p, std::size_t bytes) noexcept;
template <class T>
struct TMappedAllocator {
    using value_type = T;
    TMappedAllocator() = default;
    template <class U>
    TMappedAllocator(const TMappedAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(MappedAllocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { MappedFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const TMappedAllocator<U>&) const noexcept
    {
        return true;
    }
};

// Hashes of the keys a batch writer inserted into a table that was empty when it began, so a
// key not recorded is certainly absent from the file. Open addressing in segments: the first
// is sized for the keys expected, and each further one is added beside the others when the
// last is full, so the record never moves (and never holds two copies of itself). A lookup
// visits every segment; two keys with one 64-bit hash make a lookup that finds nothing.
class TInsertedKeyRecord {
public:
    explicit TInsertedKeyRecord(std::size_t expectedKeys = 0) : fExpectedKeys(expectedKeys) {}
    ~TInsertedKeyRecord() { Clear(); }
    TInsertedKeyRecord(const TInsertedKeyRecord&) = delete;
    TInsertedKeyRecord& operator=(const TInsertedKeyRecord&) = delete;

    static std::uint64_t Hash(std::string_view key);
    bool Contains(std::uint64_t hash) const;
    void Insert(std::uint64_t hash);
    std::size_t Count() const { return fCount; }
    // Memory the record holds, and what it would hold with more keys recorded.
    std::size_t Bytes() const { return fBytes; }
    std::size_t BytesWith(std::size_t moreKeys) const;
    void Clear();

private:
    struct TSegment {
        std::uint64_t* Slots = nullptr;
        std::size_t Size = 0;
        std::size_t Count = 0;
    };
    static std::size_t SegmentSize(std::size_t keys);
    std::size_t NextSegmentKeys() const;
    std::size_t fExpectedKeys;
    std::vector<TSegment> fSegments;
    std::size_t fCount = 0;
    std::size_t fBytes = 0;
};

class TPositionRowCache {
public:
    using TKey = std::array<char, 70>;
    struct TEntry {
        TStoredPositionRow Row;
        bool Exists = false;   // the row exists (in the file or written here)
        bool InFile = false;   // the file holds a row under this key
        bool Dirty = false;    // written here since the last flush
        std::size_t Bytes = 0;
    };

    // tableWasEmpty: the position table had no rows when the cache began, so a key counts
    // as absent from the file unless a flush inserted it. expectedKeys sizes the record of
    // inserted keys at the start (it grows beside itself when more come).
    TPositionRowCache(std::size_t capBytes, bool tableWasEmpty, std::size_t expectedKeys = 0);

    static TKey MakeKey(std::string_view key);
    TEntry* Find(const TKey& key);
    // A new entry for a key that is not cached yet.
    TEntry& Add(const TKey& key);
    // Counts the entry's texts again after they changed.
    void Resize(TEntry& entry);
    // False only when the file certainly holds no row under this key.
    bool MayBeInFile(const TKey& key) const;
    bool Full() const { return fBytes > fCapBytes; }
    std::size_t Bytes() const { return fBytes; }

    // The changed entries in key order (keys copied, so the sort reads contiguous memory).
    using TDirtyList = std::vector<std::pair<TKey, TEntry*>, TMappedAllocator<std::pair<TKey, TEntry*>>>;
    TDirtyList DirtyInKeyOrder();
    // After the rows of DirtyInKeyOrder were written: they are clean and in the file. The
    // entries may be dropped to make room for the record of inserted keys; the list's entry
    // pointers are not to be used afterwards.
    void MarkWritten(TDirtyList& written);
    // Forgets every entry; what is known about keys flushed earlier stays.
    void DropEntries();
    // Forgets everything, including which keys are known to be absent.
    void Forget();
    // Forgets only which keys are known to be absent (every miss then asks the file); the
    // entries stay.
    void ForgetInsertedKeys();

    // The transaction and the file state the entries were last checked against.
    std::uint64_t CheckedTransaction = 0;
    std::uint64_t CheckedRollbacks = 0;
    std::int64_t CheckedDataVersion = 0;

private:
    struct TKeyHash {
        std::size_t operator()(const TKey& key) const;
    };
    void ReserveBuckets();
    std::size_t fCapBytes;
    bool fTableWasEmpty;
    std::size_t fBytes = 0;
    std::unordered_map<TKey, TEntry, TKeyHash> fEntries;
    // The keys flushes inserted; kept while fTableWasEmpty holds.
    TInsertedKeyRecord fInserted;
    // The entry found or added last: a write follows the read of the same key.
    TKey fLastKey{};
    TEntry* fLastEntry = nullptr;
};
