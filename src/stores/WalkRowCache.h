#pragma once
// Rows of the position table held in memory for a whole-ebook walk (backsolve, the clears,
// the merges, the speed-learning selection, the EPD export). A walk reads the table whole
// in one pass in key order when it fits its memory, or in key-order batches, or row by row
// as it goes; each row is read from SQLite at most once while it is held, and each row the
// walk changes is written once, in key order, when the cache is flushed. Rows are kept in
// a compact form (keys packed to 34 bytes, numbers and text lengths as varints), so an
// ebook of 1.3 million positions takes about 100 MB. The cache never touches SQLite itself:
// the ebook store reads and writes the file and asks the cache.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "PositionRowCache.h"

// The memory one walk may take, shared by the caches of the ebooks it reads and by its
// visited marks. Each user adds what it holds and takes it off when it gives it back.
struct TWalkMemory {
    std::size_t Cap = 0;
    std::size_t Used = 0;
    // What the walk met: the most held at once, and the times a cache was full (its rows
    // written and given up, or a sequential pass stopped before the table's end).
    std::size_t Peak = 0;
    std::uint64_t TimesFull = 0;
    bool Over() const { return Used > Cap; }
    void Add(std::ptrdiff_t bytes)
    {
        Used = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(Used) + bytes);
        Peak = Used > Peak ? Used : Peak;
    }
};

class TWalkRowCache {
public:
    // A stored key in 34 bytes: the 64 square codes as nibbles, then castling, en-passant
    // square and side to move in 16 bits. Packed keys sort as their texts do.
    using TKey = std::array<std::uint8_t, 34>;
    // False for a text that is not such a key (its length, a character out of range): the
    // cache never holds that row.
    static bool PackKey(std::string_view text, TKey& key);
    static std::string UnpackKey(const TKey& key);

    using TId = std::uint32_t;
    static constexpr TId kNone = 0xFFFFFFFFu;

    explicit TWalkRowCache(TWalkMemory& memory);
    ~TWalkRowCache();
    TWalkRowCache(const TWalkRowCache&) = delete;
    TWalkRowCache& operator=(const TWalkRowCache&) = delete;

    TId Find(const TKey& key) const;
    // Changes whenever the rows held are forgotten, and differs between caches: a row number
    // kept with its generation names the same row while the generation is the same.
    std::uint64_t Generation() const { return fGeneration; }
    // Room in the index for count rows.
    void Reserve(std::size_t count);
    // True when the file certainly holds no row under this key: the key lies in the range
    // that the last sequential pass read whole, and no row of it is held.
    bool KnownAbsent(const TKey& key) const;

    // A row's values as the file hands them out: the five numbers (static and backsolved
    // rates, variations, numeric assessment, certainty) and the five texts (opening code,
    // comments, script commands, candidates, moves leading in).
    struct TRowValues {
        std::int64_t Numbers[5];
        std::string_view Texts[5];
    };
    static TRowValues ValuesOf(const TStoredPositionRow& row);
    // A row read from the file (plainTypes: every column had its declared storage class, so
    // a row written back with the same values leaves the file as it was).
    TId AddFileRow(const TKey& key, std::int64_t rowId, const TRowValues& values, bool plainTypes);
    // A key the file has no row for.
    TId AddAbsent(const TKey& key);

    bool Exists(TId id) const;
    bool InFile(TId id) const;
    // The file's rowid of the row (0 when the row was not read from the file).
    std::int64_t RowId(TId id) const;
    const TKey& Key(TId id) const;
    void Read(TId id, TStoredPositionRow& row) const;
    // The five numbers of the row alone (static and backsolved rates, variations, numeric
    // assessment, certainty).
    void ReadNumbers(TId id, std::int64_t (&numbers)[5]) const;
    // Holds row as the position's new content. It is written at the next flush only when it
    // differs from what is held (a row of other storage classes is always written).
    void Store(TId id, const TStoredPositionRow& row);

    // A sequential pass: rows added between BeginRun and EndRun come in key order; when the
    // pass began at the table's first row (fromStart) and either reached its end (toEnd) or
    // stopped after the last row added, every key up to that row is known.
    void BeginRun(bool fromStart, const TKey* after);
    void EndRun(bool toEnd);
    // The next held row after key in key order within the range read whole (rows added
    // since count too); kNone when there is none there. Sets beyondRange when the range
    // ends before the table does, so the file may hold later rows.
    TId NextInRange(const TKey* after, bool& beyondRange) const;
    // The range read whole begins at or before the key after `after` (the first key when
    // after is null).
    bool RangeStartsBy(const TKey* after) const;
    // The last key of the range read whole; false when it holds no row.
    bool RangeLastKey(TKey& key) const;

    // Full: the owner writes the changed rows and empties the cache. A sequential pass
    // stops when the cache is nearly full, so a walk has room for what it adds.
    bool Full() const { return fMemory.Over() || fChunks.size() >= kMaxChunks; }
    bool NearlyFull() const { return fMemory.Used > fMemory.Cap - fMemory.Cap / 8 || fChunks.size() >= kMaxChunks; }
    bool HasDirty() const { return !fDirty.empty(); }

    // The changed rows in key order.
    std::vector<TId> DirtyInKeyOrder() const;
    // After the rows of DirtyInKeyOrder were written: clean, and in the file.
    void MarkWritten(const std::vector<TId>& written);
    // Forgets every row, written or not.
    void Clear();

private:
    struct TRecord {
        TKey Key;
        std::uint8_t Flags;
        std::uint32_t Blob;       // where its values start, kNoBlob for an absent row
        std::uint32_t Capacity;   // bytes the values may take there
    };
    static constexpr std::uint32_t kNoBlob = 0xFFFFFFFFu;
    static constexpr std::size_t kLargestChunkBytes = std::size_t{1} << 22;   // offsets of 22 bits
    static constexpr std::size_t kMaxChunks = 1000;   // a blob's place holds a chunk number of 10 bits

    TRecord& Record(TId id) { return fBlocks[id >> fBlockShift][id & fBlockMask]; }
    const TRecord& Record(TId id) const { return fBlocks[id >> fBlockShift][id & fBlockMask]; }
    TId NewRecord(const TKey& key);
    void Encode(std::int64_t rowId, const TRowValues& values);
    std::uint32_t Place(std::size_t bytes, std::uint32_t& capacity);
    const std::uint8_t* BlobAt(std::uint32_t blob) const;
    std::uint8_t* BlobAt(std::uint32_t blob);
    void Index(TId id);
    void GrowIndex(std::size_t count);
    void Count(std::ptrdiff_t bytes);
    bool InRange(const TKey& key) const;

    TWalkMemory& fMemory;
    std::uint64_t fGeneration;
    // Blocks of records and chunks of values are sized from the memory, so a small one is
    // not taken whole by the first block.
    unsigned fBlockShift = 15;
    std::size_t fBlockMask = 0;
    std::size_t fChunkBytes = kLargestChunkBytes;
    std::size_t fBytes = 0;
    std::size_t fCount = 0;
    std::vector<TRecord*> fBlocks;
    std::vector<std::uint8_t*> fChunks;
    std::vector<std::size_t> fChunkSizes;
    std::size_t fChunkUsed = 0;   // bytes used in the last chunk
    std::vector<TId, TMappedAllocator<TId>> fIndex;
    // The key found last: a walk looks a position up several times in a row.
    mutable TKey fLastKey{};
    mutable TId fLastId = kNone;
    std::vector<TId> fDirty;
    std::vector<std::uint8_t> fEncoded;   // the values being stored

    // The range the last sequential pass read whole: rows fRunBegin..fRunEnd-1 in key order.
    struct TRange {
        bool Valid = false;
        bool FromStart = false;
        bool ToEnd = false;
        TKey After{};   // the pass read the keys after this one (when not FromStart)
        TId RunBegin = 0, RunEnd = 0;
    };
    TRange fRange;
    // Rows that came to exist inside the range after its pass (new positions stored),
    // sorted by key when a key-order walk asks.
    mutable std::vector<TId> fLateInRange;
    mutable bool fLateSorted = true;
};
