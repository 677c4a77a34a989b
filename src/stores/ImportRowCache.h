#pragma once
// The PGN import's write-back cache of position rows. Each row is kept as one small block
// (its key packed to half its length, then its numbers and texts), found through an
// open-addressing table of key hashes, read from SQLite at most once while it is cached and
// written once per flush, in key order. The flushes run on a writer thread of their own that
// has the ebook's connection to itself while it writes, so the import goes on applying games
// meanwhile; the import waits for it only when it needs the file itself (a row it wrote
// earlier and no longer holds, a position name) or when the cache must make room.
//
// Each batch is one transaction, begun with the file's write lock taken (BEGIN IMMEDIATE), so
// no other connection commits while it is open; another connection's commit between two
// batches (SQLite's data_version) ends the import before the cache's rows could overwrite it.
// A row the cache made, or read and wrote through the ebook's own conversion, stays as that
// conversion leaves it, and the common step (a move appended as a candidate) is then done on
// its stored text directly; a row read from the file that the conversion would store
// otherwise takes the conversion, as every write of the ebook store does.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Book45.h"
#include "PositionRowCache.h"

// The row reads and writes of a batch writer, by the ebook store itself or by a cache.
class TPositionRows {
public:
    virtual ~TPositionRows() = default;
    virtual void FillInAllButComments(TPositionInformation& info) = 0;
    virtual void FillInEverything(TPositionInformation& info) = 0;
    virtual void UpdateAllButComments(const TPositionInformation& info) = 0;
    virtual void UpdateEverything(const TPositionInformation& info) = 0;
    virtual bool AppendCommentLines(const ChessBoardType& board, const std::vector<std::string>& lines) = 0;
};

// Straight through the ebook store.
class TBookPositionRows : public TPositionRows {
public:
    explicit TBookPositionRows(TBook45& book) : fBook(book) {}
    void FillInAllButComments(TPositionInformation& info) override { fBook.FillInAllButComments(info); }
    void FillInEverything(TPositionInformation& info) override { fBook.FillInEverything(info); }
    void UpdateAllButComments(const TPositionInformation& info) override { fBook.UpdateAllButComments(info); }
    void UpdateEverything(const TPositionInformation& info) override { fBook.UpdateEverything(info); }
    bool AppendCommentLines(const ChessBoardType& board, const std::vector<std::string>& lines) override
    {
        return fBook.AppendCommentLines(board, lines);
    }

private:
    TBook45& fBook;
};

class TImportRowCache : public TPositionRows {
public:
    // capBytes: what the blocks, their table, the record of inserted keys and the list of a
    // flush may hold together. expectedKeys sizes the record when the table starts empty.
    TImportRowCache(TBook45& book, std::size_t capBytes, std::size_t expectedKeys);
    ~TImportRowCache() override;
    TImportRowCache(const TImportRowCache&) = delete;
    TImportRowCache& operator=(const TImportRowCache&) = delete;

    // Opens the first batch.
    void Begin();
    // The batch's rows go to the writer, which commits them and begins the next batch.
    void EndBatch();
    // The last batch written and committed; the writer has ended.
    void Finish();
    // After a failure: what was merged is committed when that can be done, else rolled back.
    void Abandon() noexcept;
    // The ebook for its other tables, once the writer has finished what it was given.
    TBook45& Book();

    // As the ebook store's operations of the same names.
    void FillInAllButComments(TPositionInformation& info) override { FillIn(info, nullptr, false); }
    void FillInEverything(TPositionInformation& info) override { FillIn(info, nullptr, true); }
    void UpdateAllButComments(const TPositionInformation& info) override { Update(info, false, true); }
    void UpdateEverything(const TPositionInformation& info) override { Update(info, true, false); }
    bool AppendCommentLines(const ChessBoardType& board, const std::vector<std::string>& lines) override;

    // The rows changed since the last flush take half the room the cache has for rows.
    bool HalfFull() const;

    // The import's step for a move read: move appended to the board's position as a candidate
    // (no glyph, the marks given) unless it is one there already or the position holds 30,
    // as a read, the append and UpdateAllButComments leave it. True when the move was not a
    // candidate before; nothing when the row must take that read and write instead.
    // key: the board's normalised key.
    std::optional<bool> AddCandidateUnlessPresent(const TBoardKey& key, const ChessMoveType& move,
                                                 TNoveltyColorMarks marks);

    // Runs on the writer right after each commit, before the next batch begins (where
    // another connection's commit could come).
    void SetAfterCommit(std::function<void()> afterCommit) { fAfterCommit = std::move(afterCommit); }

    // What the cache did, for the benchmarks.
    struct TCounts {
        std::int64_t RowsReadFromFile = 0;
        std::int64_t LookupsOfAbsentRows = 0;
        std::int64_t Flushes = 0;
        std::int64_t RowsWritten = 0;
        std::int64_t RoomMade = 0;
        std::int64_t WaitsForWriter = 0;
        bool RecordForgotten = false;
        std::size_t MostBytes = 0;
        std::size_t MostSlabBytes = 0;
    };
    const TCounts& Counts() const { return fCounts; }
    // What the cache holds, the lists of its next flush included.
    std::size_t Bytes() const;

private:
    struct TBlock;
    static constexpr std::size_t kPackedKey = 35;
    using TNumbers = std::array<std::int64_t, 5>;
    // A block's payload read in place.
    struct TPayload {
        TNumbers Numbers{};
        std::string_view OpeningCode, ScriptCommands, UnCandidateMoves, CandidateMoves, Comments;
        std::size_t CandidatesAt = 0;   // where the candidates' length begins
    };
    struct TFound {
        std::uint64_t* Slot;
        TKeyOrientation Turn;
    };
    struct TSortEntry {
        std::uint64_t A, B, C;   // the key's first bytes
        TBlock* Block;
    };

    static TBlock* BlockOf(std::uint64_t slot);
    static std::uint64_t MakeSlot(const TBlock* block, std::uint64_t hash);
    TPayload Parse(const TBlock* block) const;
    std::uint8_t PutRowBeforeComments(std::string& out, const TStoredPositionRow& row) const;
    void ReadRow(const TBlock* block, TStoredPositionRow& row) const;
    // The payload's numbers and texts into a row (its texts copied, or seen in place by a view).
    template <typename Row>
    static void PayloadInto(const TPayload& p, Row& row);
    TFound Load(const ChessBoardType& board);
    TFound Load(const TBoardKey& key);
    TBlock* NewBlock(const std::uint8_t* packed, std::string_view payload, std::size_t commentBytes,
                     std::uint8_t flags, std::size_t room = 0);
    void FreeBlock(TBlock* block);
    // The slot's block, ready to take payloadBytes (a copy when the writer may read it).
    TBlock* Writable(std::uint64_t& slot, std::size_t payloadBytes);
    // The slot's block holds payload (its last commentBytes the comments) with these flags.
    void Store(std::uint64_t& slot, std::string_view payload, std::size_t commentBytes, std::uint8_t flags);
    // Writable, counted among the rows changed since the last flush.
    TBlock* Changing(std::uint64_t& slot, std::size_t payloadBytes);
    void FillIn(TPositionInformation& info, std::vector<std::string>* comments, bool intoRecord);
    void Update(const TPositionInformation& info, bool fromRecord, bool keepComments);
    void MakeRoomIfFull();
    void Evict(std::size_t targetBytes, std::size_t targetSlots);
    void RemoveFromTable(std::size_t index);
    // Hands every changed row to the writer, once it finished what it was given before.
    void Flush(bool commit, bool beginNext);
    void WaitForWriter();
    void FreeRows();
    void StopWriter();
    void Writer();
    void BeginBatch();

    // Blocks of up to 1 KB come from slabs of the cache's own, by size class, and go back to
    // their class's free list; larger ones come from the heap. Letting go of every row is
    // then a few unmapped slabs, not a free for each.
    class TArena {
    public:
        static constexpr std::size_t kGranule = 16;
        static constexpr std::size_t kLargestSmall = 1024;
        TArena() = default;
        ~TArena() { Clear(); }
        TArena(const TArena&) = delete;
        TArena& operator=(const TArena&) = delete;
        // usable: the bytes the block has.
        void* Allocate(std::size_t bytes, std::size_t& usable);
        void Free(void* block, std::size_t usable);
        // Gives back every slab (blocks from the heap are freed by their owner).
        void Clear();
        std::size_t SlabBytes() const { return fSlabs.size() * kSlabBytes; }

    private:
        static constexpr std::size_t kSlabBytes = std::size_t{1} << 20;
        void* fFree[kLargestSmall / kGranule + 1] = {};
        std::vector<void*> fSlabs;
        char* fCursor = nullptr;
        std::size_t fLeft = 0;
    };

    TBook45& fBook;
    TSqliteDatabase& fDb;
    TArena fArena;
    std::size_t fCapBytes;
    bool fTableWasEmpty = false;
    TInsertedKeyRecord fInserted;
    std::uint64_t* fSlots = nullptr;
    std::size_t fSlotCount = 0;
    std::size_t fUsedSlots = 0;
    std::size_t fBlockBytes = 0;
    std::size_t fDirtyBytes = 0;
    std::size_t fDirtyRows = 0;
    std::size_t fDirtyNewRows = 0;
    TChessPosition fKeyPosition;
    TStoredPositionRow fRow;
    // A row read from the file made into a record and back, to see whether it stays as it is.
    TPositionInformation fCheckRecord;
    TStoredPositionRow fCheckRow;
    std::string fPayload;
    std::string fText;
    // A new row as a read of a missing position and its write leave it (the same whether its
    // colours are exchanged or not): its numbers, and its payload.
    TNumbers fNewRowNumbers{};
    std::string fNewRowPayload;
    TCounts fCounts;

    // The writer and what it was given: the rows of one flush in key order (a block's address
    // with its lowest bit set when the file held the row before), and the batch's end.
    std::thread fWriterThread;
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fStopWriter = false;
    bool fJobWaiting = false;
    bool fWriterBusy = false;
    bool fRowsWritten = false;   // the rows of the list are written (its commit may still run)
    std::vector<std::uintptr_t> fJob;
    bool fJobCommits = false;
    bool fJobBeginsNext = false;
    std::exception_ptr fWriterFailure;
    bool fWriterFailed = false;
    bool fOtherConnectionCommitted = false;
    std::int64_t fDataVersion = 0;
    // Blocks the writer was given that the cache let go of meanwhile: freed once it is done.
    std::vector<TBlock*> fReleased;
    std::string fWriterKey;
    std::function<void()> fAfterCommit;
};
