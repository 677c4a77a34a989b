#include "ImportRowCache.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

enum : std::uint8_t {
    kExists = 1,          // the row exists (in the file or written here)
    kInFile = 2,          // the file holds a row under this key (or the writer was given it)
    kDirty = 4,           // changed since the last flush
    kCanonical = 8,       // as the store's conversion makes it (comments aside)
    kWriting = 16,        // the writer may be reading it: changed only in a copy
    kNewRowNumbers = 32,  // the numbers of a new row, left out of the payload
};

constexpr std::uint8_t kMostUses = 255;

// A new row's block has room for its first candidate and a second one, so its first writes
// need no other block (with the header, one 64-byte or 80-byte size class).
constexpr std::size_t kNewRowRoom = 26;

// What one step may add: a new row's block and its place in the lists of a flush.
constexpr std::size_t kOneRow = 128;

// The table is kept at most three quarters full; it takes a sixth of the cap, room for as
// many rows as fit beside it (a new row's block takes about 64 bytes).
constexpr std::size_t kCapBytesPerSlot = 48;
constexpr std::size_t kSlotLoadNumerator = 3;
constexpr std::size_t kSlotLoadDenominator = 4;

// The record of inserted keys may take at most this share of the cap; beyond it every row
// the cache does not hold is looked up in the file.
constexpr std::size_t kRecordShareNumerator = 1;
constexpr std::size_t kRecordShareDenominator = 2;

// Making room leaves the cache at three quarters of its cap.
constexpr std::size_t kRoomNumerator = 3;
constexpr std::size_t kRoomDenominator = 4;

// How many rows ahead of the one it writes the writer fetches their blocks.
constexpr std::size_t kWriterLookAhead = 8;

// What the C library adds to every block it hands out.
constexpr std::size_t kAllocationOverhead = 8;

// A slot of the table: the block's address with 16 bits of its key's hash above it, so a
// lookup passes other rows without reading their blocks; 0 is a free slot.
constexpr int kAddressBits = 48;
constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kAddressBits) - 1;

std::uint64_t HashTag(std::uint64_t hash) { return (hash >> 1) & 0xFFFF; }

std::size_t HomeSlot(std::uint64_t hash, std::size_t size)
{
    return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * size) >> 64);
}

std::uint64_t KeyHash(const std::uint8_t* packed, std::size_t size)
{
    return TInsertedKeyRecord::Hash(std::string_view(reinterpret_cast<const char*>(packed), size));
}

// Keys are 64 squares of 13 codes, four castling flags, an en-passant square and the side
// to move, each one character offset by 33. Packed: two squares to a byte, the castling
// flags in one byte, then the en-passant byte and the side, so packed keys compare as the
// keys do.
constexpr int kKeyOffset = 33;

void PackKey(std::string_view key, std::uint8_t* packed)
{
    for (int i = 0; i < 32; ++i)
        packed[i] = static_cast<std::uint8_t>(((key[2 * i] - kKeyOffset) << 4) | (key[2 * i + 1] - kKeyOffset));
    packed[32] = static_cast<std::uint8_t>((key[64] == 'y') << 3 | (key[65] == 'y') << 2 | (key[66] == 'y') << 1 |
                                           (key[67] == 'y'));
    packed[33] = static_cast<std::uint8_t>(key[68] - kKeyOffset);
    packed[34] = key[69] == 'y';
}

void UnpackKey(const std::uint8_t* packed, std::string& key)
{
    key.resize(70);
    for (int i = 0; i < 32; ++i) {
        key[2 * i] = static_cast<char>((packed[i] >> 4) + kKeyOffset);
        key[2 * i + 1] = static_cast<char>((packed[i] & 0xF) + kKeyOffset);
    }
    for (int i = 0; i < 4; ++i)
        key[64 + i] = (packed[32] >> (3 - i)) & 1 ? 'y' : 'n';
    key[68] = static_cast<char>(packed[33] + kKeyOffset);
    key[69] = packed[34] ? 'y' : 'n';
}

// The payload of a block: the five numbers (zigzag varints; left out when they are a new
// row's), then the opening code, the script commands, the moves leading in and the
// candidates (each a varint length and the text), then the comments, whose length the block
// holds, so lines are added at the end.
void PutVarint(std::string& out, std::uint64_t v)
{
    while (v >= 0x80) {
        out += static_cast<char>(v | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

std::uint64_t GetVarint(const char*& p)
{
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<std::uint8_t>(*p++);
        v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80)
            return v;
    }
}

std::uint64_t ZigZag(std::int64_t v)
{
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

std::int64_t UnZigZag(std::uint64_t v) { return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1); }

bool SameBesideComments(const TStoredPositionRow& a, const TStoredPositionRow& b)
{
    return a.StaticInformantRate == b.StaticInformantRate && a.BacksolvedInformantRate == b.BacksolvedInformantRate &&
           a.TotalVariationsInTree == b.TotalVariationsInTree && a.NumericAssessment == b.NumericAssessment &&
           a.Certainty == b.Certainty && a.OpeningCode == b.OpeningCode && a.ScriptCommands == b.ScriptCommands &&
           a.CandidateMoves == b.CandidateMoves && a.UnCandidateMoves == b.UnCandidateMoves;
}

std::uint64_t BigEndian64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

} // namespace

#pragma pack(push, 1)
struct TImportRowCache::TBlock {
    std::uint32_t Size;           // payload bytes
    std::uint32_t CommentBytes;   // the last bytes of the payload
    std::uint32_t Room;           // payload bytes the block has room for
    std::uint8_t Flags;
    std::uint8_t Uses;            // reads and writes since the cache last made room
    std::uint8_t Key[kPackedKey];
    char* Payload() { return reinterpret_cast<char*>(this + 1); }
    const char* Payload() const { return reinterpret_cast<const char*>(this + 1); }
    std::size_t Usable() const { return sizeof(TBlock) + Room; }
    std::size_t Bytes() const { return Usable() + (Usable() > TArena::kLargestSmall ? kAllocationOverhead : 0); }
};
#pragma pack(pop)

TImportRowCache::TBlock* TImportRowCache::BlockOf(std::uint64_t slot)
{
    return reinterpret_cast<TBlock*>(slot & kAddressMask);
}

std::uint64_t TImportRowCache::MakeSlot(const TBlock* block, std::uint64_t hash)
{
    return HashTag(hash) << kAddressBits | reinterpret_cast<std::uintptr_t>(block);
}

TImportRowCache::TImportRowCache(TBook45& book, std::size_t capBytes, std::size_t expectedKeys)
    : fBook(book),
      fDb(book.Connection()),
      fCapBytes(capBytes),
      // The record's first segment at most fills its share of the cap.
      fInserted(std::min(expectedKeys, capBytes / kRecordShareDenominator * kRecordShareNumerator /
                                           sizeof(std::uint64_t) / 4 * 3))
{
    // As many slots as rows fit in the cap, or as the import expects to make (with room for
    // those it reads from the file), whichever is fewer.
    fSlotCount = std::max<std::size_t>(1024, std::min(capBytes / kCapBytesPerSlot, expectedKeys / 3 * 5));
    fSlots = static_cast<std::uint64_t*>(MappedAllocate(fSlotCount * sizeof(std::uint64_t)));
    std::memset(fSlots, 0, fSlotCount * sizeof(std::uint64_t));
    TPositionInformation& info = fCheckRecord;
    info.Clear();
    info.Certainty = 0;
    ClearBeforeFillIn(info, nullptr, false);
    InformationToStoredRow(info, nullptr, false, TKeyOrientation{}, fRow);
    fNewRowNumbers = {fRow.StaticInformantRate, fRow.BacksolvedInformantRate, fRow.TotalVariationsInTree,
                      fRow.NumericAssessment, fRow.Certainty};
    PutRowBeforeComments(fNewRowPayload, fRow);
}

TImportRowCache::~TImportRowCache()
{
    StopWriter();
    if (fDb.IsOpen() && fDb.InTransaction()) {
        try {
            fDb.Exec("ROLLBACK");
        } catch (const std::exception&) {
        }
    }
    FreeRows();
    MappedFree(fSlots, fSlotCount * sizeof(std::uint64_t));
}

std::size_t TImportRowCache::Bytes() const
{
    // The next flush sorts its rows with the first bytes of their keys beside them, and
    // hands them on in a list that is kept for the flush after; the record of inserted keys
    // grows by the rows it inserts.
    const std::size_t listRows = std::max(fJob.capacity(), fDirtyRows);
    const std::size_t record = fTableWasEmpty ? fInserted.BytesWith(fDirtyNewRows) : fInserted.Bytes();
    return fBlockBytes + fSlotCount * sizeof(std::uint64_t) + record + listRows * sizeof(std::uintptr_t) +
           fDirtyRows * sizeof(TSortEntry);
}

// ---------------------------------------------------------------------------------------------
// Payloads

TImportRowCache::TPayload TImportRowCache::Parse(const TBlock* block) const
{
    TPayload out;
    const char* p = block->Payload();
    if (block->Flags & kNewRowNumbers) {
        out.Numbers = fNewRowNumbers;
    } else {
        for (std::int64_t& v : out.Numbers)
            v = UnZigZag(GetVarint(p));
    }
    for (std::string_view* text : {&out.OpeningCode, &out.ScriptCommands, &out.UnCandidateMoves}) {
        const std::size_t n = GetVarint(p);
        *text = std::string_view(p, n);
        p += n;
    }
    out.CandidatesAt = static_cast<std::size_t>(p - block->Payload());
    const std::size_t n = GetVarint(p);
    out.CandidateMoves = std::string_view(p, n);
    out.Comments = std::string_view(block->Payload() + block->Size - block->CommentBytes, block->CommentBytes);
    return out;
}

std::uint8_t TImportRowCache::PutRowBeforeComments(std::string& out, const TStoredPositionRow& row) const
{
    out.clear();
    const TNumbers numbers{row.StaticInformantRate, row.BacksolvedInformantRate, row.TotalVariationsInTree,
                           row.NumericAssessment, row.Certainty};
    const bool newRowNumbers = numbers == fNewRowNumbers;
    if (!newRowNumbers)
        for (std::int64_t v : numbers)
            PutVarint(out, ZigZag(v));
    for (const std::string* text : {&row.OpeningCode, &row.ScriptCommands, &row.UnCandidateMoves, &row.CandidateMoves}) {
        PutVarint(out, text->size());
        out += *text;
    }
    return newRowNumbers ? kNewRowNumbers : 0;
}

template <typename Row>
void TImportRowCache::PayloadInto(const TPayload& p, Row& row)
{
    row.StaticInformantRate = p.Numbers[0];
    row.BacksolvedInformantRate = p.Numbers[1];
    row.TotalVariationsInTree = p.Numbers[2];
    row.NumericAssessment = p.Numbers[3];
    row.Certainty = p.Numbers[4];
    row.OpeningCode = p.OpeningCode;
    row.ScriptCommands = p.ScriptCommands;
    row.UnCandidateMoves = p.UnCandidateMoves;
    row.CandidateMoves = p.CandidateMoves;
    row.Comments = p.Comments;
}

void TImportRowCache::ReadRow(const TBlock* block, TStoredPositionRow& row) const { PayloadInto(Parse(block), row); }

// ---------------------------------------------------------------------------------------------
// Batches and the writer

void TImportRowCache::Begin()
{
    // The write lock from the start: no other connection commits while a batch is open.
    fDb.Exec("BEGIN IMMEDIATE");
    fDataVersion = fDb.DataVersion();
    fTableWasEmpty = fBook.NumberOfPositions() == 0;
    fWriterThread = std::thread([this] { Writer(); });
}

void TImportRowCache::BeginBatch()
{
    fDb.Exec("BEGIN IMMEDIATE");
    if (fDb.DataVersion() != fDataVersion)
        fOtherConnectionCommitted = true;
}

void TImportRowCache::EndBatch() { Flush(true, true); }

void TImportRowCache::Finish()
{
    Flush(true, false);
    // The rows are let go while the writer commits the last of them.
    {
        std::unique_lock lock(fMutex);
        fChanged.wait(lock, [this] { return !fJobWaiting && (!fWriterBusy || fRowsWritten); });
    }
    FreeRows();
    WaitForWriter();
    StopWriter();
}

void TImportRowCache::FreeRows()
{
    for (TBlock* block : fReleased)
        if (block->Usable() > TArena::kLargestSmall)
            std::free(block);
    fReleased.clear();
    fJob.clear();
    for (std::size_t i = 0; i < fSlotCount; ++i)
        if (const TBlock* block = BlockOf(fSlots[i]); block && block->Usable() > TArena::kLargestSmall)
            std::free(BlockOf(fSlots[i]));
    fArena.Clear();
    std::memset(fSlots, 0, fSlotCount * sizeof(std::uint64_t));
    fUsedSlots = 0;
    fBlockBytes = 0;
    fDirtyBytes = 0;
}

void TImportRowCache::StopWriter()
{
    if (!fWriterThread.joinable())
        return;
    {
        std::lock_guard lock(fMutex);
        fStopWriter = true;
    }
    fChanged.notify_all();
    fWriterThread.join();
}

void TImportRowCache::Abandon() noexcept
{
    try {
        WaitForWriter();
    } catch (const std::exception&) {
    }
    // What was merged is kept, unless the writer failed part-way through a flush or another
    // connection changed the file: then the open batch is rolled back.
    if (!fWriterFailed && !fOtherConnectionCommitted && fWriterThread.joinable()) {
        try {
            Flush(true, false);
            WaitForWriter();
        } catch (const std::exception&) {
        }
    }
    StopWriter();
    if (fDb.IsOpen() && fDb.InTransaction()) {
        try {
            fDb.Exec("ROLLBACK");
        } catch (const std::exception&) {
        }
    }
}

TBook45& TImportRowCache::Book()
{
    WaitForWriter();
    return fBook;
}

void TImportRowCache::Writer()
{
    std::unique_lock lock(fMutex);
    for (;;) {
        fChanged.wait(lock, [this] { return fJobWaiting || fStopWriter; });
        if (!fJobWaiting)
            return;
        fJobWaiting = false;
        fWriterBusy = true;
        fRowsWritten = false;
        lock.unlock();
        try {
            TStoredRowWriter writer(fBook);
            TStoredPositionRowView row;
            const auto blockAt = [this](std::size_t i) {
                return reinterpret_cast<const TBlock*>(fJob[i] & ~std::uintptr_t{1});
            };
            for (std::size_t i = 0; i < fJob.size(); ++i) {
                const std::uintptr_t tagged = fJob[i];
                const TBlock* block = blockAt(i);
                // The rows lie all over memory in key order: the next ones are fetched while
                // SQLite writes this one.
                if (i + kWriterLookAhead < fJob.size()) {
                    const char* ahead = reinterpret_cast<const char*>(blockAt(i + kWriterLookAhead));
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 64);
                }
                UnpackKey(block->Key, fWriterKey);
                PayloadInto(Parse(block), row);
                writer.Write(fWriterKey, row, (tagged & 1) != 0);
            }
            {
                std::lock_guard rowsLock(fMutex);
                fRowsWritten = true;
            }
            fChanged.notify_all();
            if (fJobCommits) {
                fDb.Exec("COMMIT");
                if (fAfterCommit)
                    fAfterCommit();
            }
            if (fJobBeginsNext)
                BeginBatch();
        } catch (...) {
            fWriterFailure = std::current_exception();
        }
        lock.lock();
        fWriterBusy = false;
        fChanged.notify_all();
    }
}

void TImportRowCache::WaitForWriter()
{
    std::exception_ptr failure;
    {
        std::unique_lock lock(fMutex);
        if (fJobWaiting || fWriterBusy)
            ++fCounts.WaitsForWriter;
        fChanged.wait(lock, [this] { return !fJobWaiting && !fWriterBusy; });
        std::swap(failure, fWriterFailure);
    }
    // The writer is done with the last list: its blocks may change in place again.
    if (!fJob.empty()) {
        for (std::uintptr_t tagged : fJob)
            reinterpret_cast<TBlock*>(tagged & ~std::uintptr_t{1})->Flags &= ~kWriting;
        fJob.clear();
        for (TBlock* block : fReleased)
            FreeBlock(block);
        fReleased.clear();
    }
    if (failure) {
        fWriterFailed = true;
        std::rethrow_exception(failure);
    }
    if (fOtherConnectionCommitted)
        throw EDatabaseProblem("Another program changed the ebook while the games were imported; the import "
                               "stopped before it could overwrite those changes.");
}

void TImportRowCache::Flush(bool commit, bool beginNext)
{
    if (fTableWasEmpty && fDirtyNewRows > 0 &&
        fInserted.BytesWith(fDirtyNewRows) > fCapBytes / kRecordShareDenominator * kRecordShareNumerator) {
        fInserted.Clear();
        fTableWasEmpty = false;
        fCounts.RecordForgotten = true;
    }
    // The changed rows in key order; the keys' first bytes beside each, so the sort reads
    // contiguous memory.
    std::vector<TSortEntry, TMappedAllocator<TSortEntry>> sorted;
    sorted.reserve(fDirtyRows);
    for (std::size_t i = 0; i < fSlotCount; ++i) {
        TBlock* block = BlockOf(fSlots[i]);
        if (!block || !(block->Flags & kDirty))
            continue;
        if (fTableWasEmpty && !(block->Flags & kInFile))
            fInserted.Insert(KeyHash(block->Key, kPackedKey));
        sorted.push_back({BigEndian64(block->Key), BigEndian64(block->Key + 8), BigEndian64(block->Key + 16), block});
    }
    // The record holds the new keys now.
    fDirtyNewRows = 0;
    std::sort(sorted.begin(), sorted.end(), [](const TSortEntry& x, const TSortEntry& y) {
        if (x.A != y.A)
            return x.A < y.A;
        if (x.B != y.B)
            return x.B < y.B;
        if (x.C != y.C)
            return x.C < y.C;
        return std::memcmp(x.Block->Key + 24, y.Block->Key + 24, kPackedKey - 24) < 0;
    });
    // The list is made while the writer may still write the last one; the blocks change
    // hands once it is done.
    WaitForWriter();
    fJob.reserve(sorted.size());
    for (const TSortEntry& e : sorted) {
        TBlock* block = e.Block;
        fJob.push_back(reinterpret_cast<std::uintptr_t>(block) | ((block->Flags & kInFile) ? 1 : 0));
        block->Flags = static_cast<std::uint8_t>((block->Flags & ~kDirty) | kInFile | kWriting);
    }
    fCounts.MostBytes = std::max(fCounts.MostBytes, Bytes());
    fCounts.MostSlabBytes = std::max(fCounts.MostSlabBytes, fArena.SlabBytes());
    fDirtyBytes = 0;
    fDirtyRows = 0;
    ++fCounts.Flushes;
    fCounts.RowsWritten += static_cast<std::int64_t>(fJob.size());
    {
        std::lock_guard lock(fMutex);
        fJobCommits = commit;
        fJobBeginsNext = beginNext;
        fJobWaiting = true;
    }
    fChanged.notify_all();
}

// ---------------------------------------------------------------------------------------------
// The blocks' memory

void* TImportRowCache::TArena::Allocate(std::size_t bytes, std::size_t& usable)
{
    if (bytes > kLargestSmall) {
        void* block = std::malloc(bytes);
        if (!block)
            throw std::bad_alloc();
#if defined(__GLIBC__)
        usable = malloc_usable_size(block);
#else
        usable = bytes;
#endif
        // Above the small sizes, so it goes back to the heap.
        usable = std::max(usable, kLargestSmall + 1);
        return block;
    }
    const std::size_t sizeClass = (std::max<std::size_t>(bytes, 1) + kGranule - 1) / kGranule;
    usable = sizeClass * kGranule;
    if (void* block = fFree[sizeClass]) {
        std::memcpy(&fFree[sizeClass], block, sizeof(void*));
        return block;
    }
    if (fLeft < usable) {
        fCursor = static_cast<char*>(MappedAllocate(kSlabBytes));
        fSlabs.push_back(fCursor);
        fLeft = kSlabBytes;
    }
    void* block = fCursor;
    fCursor += usable;
    fLeft -= usable;
    return block;
}

void TImportRowCache::TArena::Free(void* block, std::size_t usable)
{
    if (usable > kLargestSmall) {
        std::free(block);
        return;
    }
    const std::size_t sizeClass = usable / kGranule;
    std::memcpy(block, &fFree[sizeClass], sizeof(void*));
    fFree[sizeClass] = block;
}

void TImportRowCache::TArena::Clear()
{
    for (void* slab : fSlabs)
        MappedFree(slab, kSlabBytes);
    fSlabs.clear();
    std::fill(std::begin(fFree), std::end(fFree), nullptr);
    fCursor = nullptr;
    fLeft = 0;
}

// ---------------------------------------------------------------------------------------------
// Blocks and their table

TImportRowCache::TBlock* TImportRowCache::NewBlock(const std::uint8_t* packed, std::string_view payload,
                                                   std::size_t commentBytes, std::uint8_t flags, std::size_t room)
{
    std::size_t usable = 0;
    auto* block =
        static_cast<TBlock*>(fArena.Allocate(sizeof(TBlock) + std::max(payload.size(), room), usable));
    block->Size = static_cast<std::uint32_t>(payload.size());
    block->CommentBytes = static_cast<std::uint32_t>(commentBytes);
    block->Room = static_cast<std::uint32_t>(usable - sizeof(TBlock));
    block->Flags = flags;
    block->Uses = 0;
    std::memcpy(block->Key, packed, kPackedKey);
    std::memcpy(block->Payload(), payload.data(), payload.size());
    fBlockBytes += block->Bytes();
    return block;
}

void TImportRowCache::FreeBlock(TBlock* block)
{
    fBlockBytes -= block->Bytes();
    fArena.Free(block, block->Usable());
}

TImportRowCache::TBlock* TImportRowCache::Writable(std::uint64_t& slot, std::size_t payloadBytes)
{
    TBlock* block = BlockOf(slot);
    if (!(block->Flags & kWriting) && block->Room >= payloadBytes)
        return block;
    // Room for what comes next when a row keeps growing (comments added game after game).
    const std::size_t room = block->Size > 256 ? payloadBytes + payloadBytes / 2 : payloadBytes;
    std::size_t usable = 0;
    auto* copy = static_cast<TBlock*>(fArena.Allocate(sizeof(TBlock) + room, usable));
    std::memcpy(copy, block, sizeof(TBlock) + std::min<std::size_t>(block->Size, room));
    copy->Room = static_cast<std::uint32_t>(usable - sizeof(TBlock));
    copy->Flags &= ~kWriting;
    fBlockBytes += copy->Bytes();
    if (block->Flags & kWriting)
        fReleased.push_back(block);
    else
        FreeBlock(block);
    slot = (slot & ~kAddressMask) | reinterpret_cast<std::uintptr_t>(copy);
    return copy;
}

bool TImportRowCache::HalfFull() const
{
    const std::size_t fixed = fSlotCount * sizeof(std::uint64_t) + fInserted.Bytes();
    return fCapBytes > fixed && fDirtyBytes >= (fCapBytes - fixed) / 2;
}

TImportRowCache::TBlock* TImportRowCache::Changing(std::uint64_t& slot, std::size_t payloadBytes)
{
    const TBlock* old = BlockOf(slot);
    const bool wasDirty = (old->Flags & kDirty) != 0;
    const bool inFile = (old->Flags & kInFile) != 0;
    const std::size_t before = wasDirty ? old->Bytes() : 0;
    TBlock* block = Writable(slot, payloadBytes);
    fDirtyBytes += block->Bytes() - before;
    if (!wasDirty) {
        ++fDirtyRows;
        fDirtyNewRows += inFile ? 0 : 1;
    }
    block->Flags |= kDirty;
    return block;
}

void TImportRowCache::Store(std::uint64_t& slot, std::string_view payload, std::size_t commentBytes,
                            std::uint8_t flags)
{
    TBlock* block = Changing(slot, payload.size());
    std::memcpy(block->Payload(), payload.data(), payload.size());
    block->Size = static_cast<std::uint32_t>(payload.size());
    block->CommentBytes = static_cast<std::uint32_t>(commentBytes);
    block->Flags = static_cast<std::uint8_t>((block->Flags & kInFile) | flags);
}

TImportRowCache::TFound TImportRowCache::Load(const ChessBoardType& board)
{
    TBoardKey key;
    key.Key = NormalizedBoardKey(fKeyPosition, board, key.Turn);
    return Load(key);
}

TImportRowCache::TFound TImportRowCache::Load(const TBoardKey& boardKey)
{
    TFound found;
    found.Turn = boardKey.Turn;
    const TChessBoardKeyString& key = boardKey.Key;
    std::uint8_t packed[kPackedKey];
    PackKey(key.view(), packed);
    const std::uint64_t hash = KeyHash(packed, kPackedKey);
    const std::uint64_t tag = HashTag(hash) << kAddressBits;
    std::size_t i = HomeSlot(hash, fSlotCount);
    for (; fSlots[i] != 0; i = i + 1 == fSlotCount ? 0 : i + 1)
        if ((fSlots[i] & ~kAddressMask) == tag && std::memcmp(BlockOf(fSlots[i])->Key, packed, kPackedKey) == 0)
            break;
    if (fSlots[i] == 0) {
        TBlock* block = nullptr;
        if (!fTableWasEmpty || fInserted.Contains(hash)) {
            WaitForWriter();
            if (!fBook.ReadStoredRow(key, fRow)) {
                ++fCounts.LookupsOfAbsentRows;
            } else {
                ++fCounts.RowsReadFromFile;
                // A row the store's conversion keeps as it is can take the direct steps.
                bool canonical = false;
                try {
                    TPositionInformation& info = fCheckRecord;
                    ClearBeforeFillIn(info, nullptr, false);
                    StoredRowToInformation(fRow, TKeyOrientation{}, info, nullptr, false);
                    InformationToStoredRow(info, nullptr, false, TKeyOrientation{}, fCheckRow);
                    canonical = SameBesideComments(fRow, fCheckRow);
                } catch (const std::exception&) {
                }
                const std::uint8_t numbers = PutRowBeforeComments(fPayload, fRow);
                fPayload += fRow.Comments;
                block = NewBlock(packed, fPayload, fRow.Comments.size(),
                                 kExists | kInFile | numbers | (canonical ? kCanonical : 0));
            }
        }
        // Room for what a new row holds after its first write (a candidate or two).
        if (!block)
            block = NewBlock(packed, std::string_view(fNewRowPayload.data(), 0), 0, 0, kNewRowRoom);
        fSlots[i] = MakeSlot(block, hash);
        ++fUsedSlots;
    }
    TBlock* block = BlockOf(fSlots[i]);
    if (block->Uses < kMostUses)
        ++block->Uses;
    found.Slot = &fSlots[i];
    return found;
}

void TImportRowCache::MakeRoomIfFull()
{
    const std::size_t slotLimit = fSlotCount / kSlotLoadDenominator * kSlotLoadNumerator;
    if (Bytes() + kOneRow <= fCapBytes && fUsedSlots < slotLimit)
        return;
    ++fCounts.RoomMade;
    fCounts.MostBytes = std::max(fCounts.MostBytes, Bytes());
    const std::size_t target = fCapBytes / kRoomDenominator * kRoomNumerator;
    const std::size_t slotTarget = slotLimit / kRoomDenominator * kRoomNumerator;
    // Rows the writer is not reading go at once; it is waited for only when they are not enough.
    Evict(target, slotTarget);
    if (Bytes() > target || fUsedSlots > slotTarget) {
        WaitForWriter();
        Evict(target, slotTarget);
    }
    if (Bytes() > target || fUsedSlots > slotTarget) {
        // Changed rows make room once they are written.
        Flush(false, false);
        WaitForWriter();
        Evict(target, slotTarget);
    }
    // A record of inserted keys that leaves no room for rows gives way to lookups.
    if (Bytes() > fCapBytes && fTableWasEmpty) {
        fInserted.Clear();
        fTableWasEmpty = false;
        fCounts.RecordForgotten = true;
    }
}

void TImportRowCache::Evict(std::size_t targetBytes, std::size_t targetSlots)
{
    const std::size_t bytes = Bytes();
    if (bytes <= targetBytes && fUsedSlots <= targetSlots)
        return;
    // Rows used least since room was last made go first, until enough is free.
    std::array<std::size_t, kMostUses + 1> bytesByUses{};
    std::array<std::size_t, kMostUses + 1> rowsByUses{};
    for (std::size_t i = 0; i < fSlotCount; ++i)
        if (const TBlock* block = BlockOf(fSlots[i]); block && !(block->Flags & (kDirty | kWriting))) {
            bytesByUses[block->Uses] += block->Bytes();
            ++rowsByUses[block->Uses];
        }
    const std::size_t bytesToFree = bytes > targetBytes ? bytes - targetBytes : 0;
    const std::size_t rowsToFree = fUsedSlots > targetSlots ? fUsedSlots - targetSlots : 0;
    int most = -1;
    for (std::size_t freedBytes = 0, freedRows = 0;
         most < kMostUses && (freedBytes < bytesToFree || freedRows < rowsToFree);) {
        ++most;
        freedBytes += bytesByUses[static_cast<std::size_t>(most)];
        freedRows += rowsByUses[static_cast<std::size_t>(most)];
    }
    for (std::size_t i = 0; i < fSlotCount;) {
        TBlock* block = BlockOf(fSlots[i]);
        if (block && !(block->Flags & (kDirty | kWriting)) && block->Uses <= most) {
            FreeBlock(block);
            RemoveFromTable(i);
            continue;   // another row may have moved into this slot
        }
        if (block)
            block->Uses = static_cast<std::uint8_t>(block->Uses / 2);
        ++i;
    }
}

void TImportRowCache::RemoveFromTable(std::size_t hole)
{
    // Linear probing: the rows after the hole that may live in it move back.
    for (std::size_t j = hole;;) {
        j = j + 1 == fSlotCount ? 0 : j + 1;
        if (fSlots[j] == 0)
            break;
        const std::size_t home = HomeSlot(KeyHash(BlockOf(fSlots[j])->Key, kPackedKey), fSlotCount);
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays)
            continue;
        fSlots[hole] = fSlots[j];
        hole = j;
    }
    fSlots[hole] = 0;
    --fUsedSlots;
}

// ---------------------------------------------------------------------------------------------
// Row operations

void TImportRowCache::FillIn(TPositionInformation& info, std::vector<std::string>* comments, bool intoRecord)
{
    MakeRoomIfFull();
    const TFound found = Load(info.Board);
    ClearBeforeFillIn(info, comments, intoRecord);
    const TBlock* block = BlockOf(*found.Slot);
    if (!(block->Flags & kExists))
        return;
    ReadRow(block, fRow);
    StoredRowToInformation(fRow, found.Turn, info, comments, intoRecord);
}

void TImportRowCache::Update(const TPositionInformation& info, bool fromRecord, bool keepComments)
{
    MakeRoomIfFull();
    CheckNotReadOnly(fBook.GetReadOnly(), "UpdateEverything");
    const TFound found = Load(info.Board);
    InformationToStoredRow(info, nullptr, fromRecord, found.Turn, fRow);
    const TBlock* block = BlockOf(*found.Slot);
    if (keepComments && (block->Flags & kExists))
        fRow.Comments.assign(block->Payload() + block->Size - block->CommentBytes, block->CommentBytes);
    const std::uint8_t numbers = PutRowBeforeComments(fPayload, fRow);
    fPayload += fRow.Comments;
    Store(*found.Slot, fPayload, fRow.Comments.size(), kExists | kDirty | kCanonical | numbers);
}

bool TImportRowCache::AppendCommentLines(const ChessBoardType& board, const std::vector<std::string>& lines)
{
    MakeRoomIfFull();
    CheckNotReadOnly(fBook.GetReadOnly(), "UpdateEverything");
    const TFound found = Load(board);
    if (!(BlockOf(*found.Slot)->Flags & kExists))
        return false;
    fText = JoinLines(lines);
    if (fText.empty())
        return true;
    const std::size_t size = BlockOf(*found.Slot)->Size;
    TBlock* block = Changing(*found.Slot, size + fText.size());
    std::memcpy(block->Payload() + size, fText.data(), fText.size());
    block->Size = static_cast<std::uint32_t>(size + fText.size());
    block->CommentBytes += static_cast<std::uint32_t>(fText.size());
    return true;
}

std::optional<bool> TImportRowCache::AddCandidateUnlessPresent(const TBoardKey& key, const ChessMoveType& move,
                                                              TNoveltyColorMarks marks)
{
    MakeRoomIfFull();
    const TFound found = Load(key);
    const TBlock* block = BlockOf(*found.Slot);
    const bool exists = (block->Flags & kExists) != 0;
    if (exists && !(block->Flags & kCanonical))
        return std::nullopt;
    ChessMoveType stored = NormalizeCandidateMove(move, found.Turn.Colours, found.Turn.LeftRight, found.Turn.TopBottom);
    stored.Diacritic = kDiacriticNone;
    TCandidateRecord candidate;
    candidate.GreenHighlight = marks.Green;
    candidate.YellowHighlight = marks.Yellow;
    candidate.RedHighlight = marks.Red;
    fText.clear();
    AppendCandidateEntry(fText, stored, candidate);
    const std::string_view squares = std::string_view(fText).substr(0, 3);

    // What stands before the candidates stays; then come the candidates and the comments.
    std::string_view before = std::string_view(fNewRowPayload).substr(0, fNewRowPayload.size() - 1);
    std::string_view candidates, comments;
    std::uint8_t numbers = kNewRowNumbers;
    if (exists) {
        const TPayload p = Parse(block);
        // A candidate is the same move when its squares and promotion are.
        int count = 0;
        for (std::string_view rest = p.CandidateMoves; !rest.empty(); ++count) {
            if (rest.substr(0, 3) == squares)
                return false;
            const std::size_t end = rest.find('~');
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        if (count >= kMaxCandidates)
            return true;
        before = std::string_view(block->Payload(), p.CandidatesAt);
        candidates = p.CandidateMoves;
        comments = p.Comments;
        numbers = block->Flags & kNewRowNumbers;
    }
    CheckNotReadOnly(fBook.GetReadOnly(), "UpdateEverything");
    fPayload.assign(before);
    PutVarint(fPayload, candidates.size() + (candidates.empty() ? 0 : 1) + fText.size());
    fPayload += candidates;
    if (!candidates.empty())
        fPayload += '~';
    fPayload += fText;
    fPayload += comments;
    Store(*found.Slot, fPayload, comments.size(), kExists | kDirty | kCanonical | numbers);
    return true;
}
