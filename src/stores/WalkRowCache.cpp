/*
 * Keeps position rows in memory during a walk, so that lookups, changes and stepping in key order
 * need not go to the file. A packed key leads through a hash index to a numbered record, and the
 * record points to the row's values, encoded compactly in large chunks. Rows read in key order
 * between BeginRun and EndRun form a run with a known key range, inside which a key that is not
 * found is known to have no row. Store changes values in memory and lists the record as dirty;
 * DirtyInKeyOrder gives the list for writing and MarkWritten then empties it. Blocks, chunks, the
 * index and the id lists are counted in the walk's shared memory total, and Clear gives all of it
 * back.
 */
#include "WalkRowCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr int kCodeOffset = 33;   // a key's characters are codes + 33 (see Book45.cpp)
// Room left after a row read from the file, so new values a little longer (a variation
// count or an assessment set where there was none) are written in place.
constexpr std::uint32_t kSlack = 4;

// Seven bits to a byte, lowest first, with the high bit set while more follow: 300 becomes AC 02,
// and values below 128 take one byte.
inline void PutUnsigned(std::vector<std::uint8_t>& out, std::uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

inline void PutSigned(std::vector<std::uint8_t>& out, std::int64_t v)
{
    // Interleaves the signs so that small negative numbers stay short: 0, -1, 1, -2 become 0, 1,
    // 2, 3. Without it -1 would take ten bytes.
    PutUnsigned(out, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

// Leaves p on the byte after the number, so a row is read by calls in the order it was encoded. No
// length is passed: p must stand at the start of a number made by PutUnsigned.
inline std::uint64_t GetUnsigned(const std::uint8_t*& p)
{
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = *p++;
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (b < 0x80)
            return v;
    }
}

inline std::int64_t GetSigned(const std::uint8_t*& p)
{
    const std::uint64_t v = GetUnsigned(p);
    // The second operand is 0 for an even v and all ones for an odd one: 3 gives 1 with every bit
    // flipped, which is -2.
    return static_cast<std::int64_t>((v >> 1) ^ (~(v & 1) + 1));
}

std::uint64_t HashKey(const TWalkRowCache::TKey& key)
{
    // Mixes four words of eight bytes and then the last two bytes. The index uses the low bits of
    // the result, so the shifts fold the high bits down into them. The value depends on the
    // machine's byte order, which is harmless because it is used in memory only.
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < 32; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, key.data() + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    h = (h ^ (std::uint64_t{key[32]} << 8 | key[33])) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

// Packing keeps the order of the characters, and 'n' sorts before 'y' as 0 before 1, so this is
// also the byte order of the 70-character texts. Rows read sorted by that text therefore arrive in
// KeyLess order.
bool KeyLess(const TWalkRowCache::TKey& a, const TWalkRowCache::TKey& b)
{
    return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

// kExists: the record has values. kInFile: the row is in the file. kDirty: listed for writing.
// kPlain: the file holds the values in the declared storage classes, so storing equal values can
// be skipped.
enum : std::uint8_t { kExists = 1, kInFile = 2, kDirty = 4, kPlain = 8 };

std::uint64_t NewGeneration()
{
    // One counter for all caches of the process, starting at 1, so no two caches and no two
    // fillings of one cache share a number.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

// Packs 64 squares at four bits each, then four y/n flags, a six-bit square and a last y/n flag,
// into 34 bytes. Returns false for a text that does not fit this form; key may then be partly
// written.
bool TWalkRowCache::PackKey(std::string_view text, TKey& key)
{
    if (text.size() != 70)
        return false;
    auto nibble = [&](std::size_t i, int& n) {
        // Accepts the characters '!' (0) to '0' (15), the codes that fit in four bits.
        n = static_cast<unsigned char>(text[i]) - kCodeOffset;
        return n >= 0 && n <= 15;
    };
    for (std::size_t i = 0; i < 32; ++i) {
        int high, low;
        if (!nibble(2 * i, high) || !nibble(2 * i + 1, low))
            return false;
        key[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    unsigned bits = 0;
    for (std::size_t i = 64; i < 68; ++i) {
        if (text[i] != 'y' && text[i] != 'n')
            return false;
        bits = bits << 1 | (text[i] == 'y' ? 1u : 0u);
    }
    const int ep = static_cast<unsigned char>(text[68]) - kCodeOffset;
    if (ep < 0 || ep > 63 || (text[69] != 'y' && text[69] != 'n'))
        return false;
    bits = bits << 6 | static_cast<unsigned>(ep);
    bits = bits << 1 | (text[69] == 'y' ? 1u : 0u);
    // The 4 + 6 + 1 = 11 bits move to the top of 16, leaving five zero bits. Flags "ynnn", square
    // 30 and 'y' give 10000111101, stored as 87 A0.
    bits <<= 5;
    key[32] = static_cast<std::uint8_t>(bits >> 8);
    key[33] = static_cast<std::uint8_t>(bits & 0xFF);
    return true;
}

std::string TWalkRowCache::UnpackKey(const TKey& key)
{
    std::string text(70, ' ');
    for (std::size_t i = 0; i < 32; ++i) {
        text[2 * i] = static_cast<char>((key[i] >> 4) + kCodeOffset);
        text[2 * i + 1] = static_cast<char>((key[i] & 0xF) + kCodeOffset);
    }
    // Drops the five filler bits; the first flag is then bit 10, the square bits 6 to 1 and the
    // last flag bit 0.
    const unsigned bits = (unsigned{key[32]} << 8 | key[33]) >> 5;
    for (std::size_t i = 0; i < 4; ++i)
        text[64 + i] = (bits >> (10 - i)) & 1 ? 'y' : 'n';
    text[68] = static_cast<char>(((bits >> 1) & 0x3F) + kCodeOffset);
    text[69] = bits & 1 ? 'y' : 'n';
    return text;
}

TWalkRowCache::TWalkRowCache(TWalkMemory& memory) : fMemory(memory), fGeneration(NewGeneration())
{
    // A sixteenth of the memory at most for one block or chunk: 32768 records and 4 MB for
    // a walk of 256 MB.
    const std::size_t share = std::max<std::size_t>(memory.Cap / 16, 4096);
    // From 64 records the block doubles while the next size still fits the share, so a walk with
    // little memory does not spend it on one block.
    fBlockShift = 6;
    while (fBlockShift < 15 && (std::size_t{2} << fBlockShift) * sizeof(TRecord) <= share)
        ++fBlockShift;
    // With a power of two, an id splits into block number and slot by a shift and a mask.
    fBlockMask = (std::size_t{1} << fBlockShift) - 1;
    fChunkBytes = std::min(kLargestChunkBytes, share);
}

// Clear reports to fMemory, so the TWalkMemory must outlive the cache.
TWalkRowCache::~TWalkRowCache() { Clear(); }

void TWalkRowCache::Count(std::ptrdiff_t bytes)
{
    // The cache's own total and the shared one change together, so Clear can return exactly what
    // was added.
    fBytes = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(fBytes) + bytes);
    fMemory.Add(bytes);
}

// Gives the record's id, or kNone. Records made by AddAbsent are found too, so an id alone does
// not mean that a row exists; Exists tells.
TWalkRowCache::TId TWalkRowCache::Find(const TKey& key) const
{
    // Repeated questions about one key skip the hash. A miss is not remembered, because the key
    // may be added later.
    if (fLastId != kNone && fLastKey == key)
        return fLastId;
    if (fIndex.empty())
        return kNone;
    const std::size_t mask = fIndex.size() - 1;
    // Linear probing, wrapping at the end. It stops at an empty slot, and there is one because
    // NewRecord keeps the index at most half full.
    for (std::size_t i = HashKey(key) & mask;; i = (i + 1) & mask) {
        const TId id = fIndex[i];
        if (id == kNone)
            return kNone;
        if (Record(id).Key == key) {
            fLastKey = key;
            fLastId = id;
            return id;
        }
    }
}

void TWalkRowCache::Reserve(std::size_t count)
{
    // Growing once for the expected number of records saves rebuilding the index at each doubling
    // on the way.
    if (2 * count > fIndex.size())
        GrowIndex(count);
}

bool TWalkRowCache::InRange(const TKey& key) const
{
    if (!fRange.Valid)
        return false;
    // The range begins after fRange.After, so that key itself lies outside.
    if (!fRange.FromStart && !KeyLess(fRange.After, key))
        return false;
    if (fRange.ToEnd)
        return true;
    // Without ToEnd the range reaches up to the last key of the run, included; an empty run then
    // covers nothing.
    return fRange.RunEnd > fRange.RunBegin && !KeyLess(Record(fRange.RunEnd - 1).Key, key);
}

// True means the file need not be asked. False means either that a record was found or that the
// key lies outside the range.
bool TWalkRowCache::KnownAbsent(const TKey& key) const { return InRange(key) && Find(key) == kNone; }

void TWalkRowCache::GrowIndex(std::size_t count)
{
    // The size stays a power of two, as the probing mask needs: 600 records need 1200 slots and
    // get 2048.
    std::size_t size = std::max<std::size_t>(1024, fIndex.size());
    while (size < 2 * count)
        size *= 2;
    if (size == fIndex.size())
        return;
    // The new table is counted before the old one is given back, since both are held during the
    // swap.
    Count(static_cast<std::ptrdiff_t>(size * sizeof(TId)));
    std::vector<TId, TMappedAllocator<TId>> old(size, kNone);
    old.swap(fIndex);
    Count(-static_cast<std::ptrdiff_t>(old.size() * sizeof(TId)));
    // Slots depend on the table size, so each record is placed anew, including one that NewRecord
    // has just made.
    for (TId id = 0; id < fCount; ++id)
        Index(id);
}

// Does not look for an equal key: whoever adds a record must know that the key has none yet.
void TWalkRowCache::Index(TId id)
{
    const std::size_t mask = fIndex.size() - 1;
    std::size_t i = HashKey(Record(id).Key) & mask;
    while (fIndex[i] != kNone)
        i = (i + 1) & mask;
    fIndex[i] = id;
}

TWalkRowCache::TId TWalkRowCache::NewRecord(const TKey& key)
{
    const std::size_t perBlock = fBlockMask + 1;
    // A block is added when the id is the first of a block not yet allocated. Blocks do not move,
    // so a reference to a record stays valid while others are added.
    if ((fCount & fBlockMask) == 0 && (fCount >> fBlockShift) == fBlocks.size()) {
        fBlocks.push_back(static_cast<TRecord*>(MappedAllocate(perBlock * sizeof(TRecord))));
        Count(static_cast<std::ptrdiff_t>(perBlock * sizeof(TRecord)));
    }
    const TId id = static_cast<TId>(fCount++);
    TRecord& r = Record(id);
    r.Key = key;
    r.Flags = 0;
    r.Blob = kNoBlob;
    r.Capacity = 0;
    // Here the table is certain to grow, and the rebuild indexes the new record as well; calling
    // Index in addition would enter it twice.
    if (2 * fCount > fIndex.size())
        GrowIndex(fCount + 1);
    else
        Index(id);
    return id;
}

std::uint32_t TWalkRowCache::Place(std::size_t bytes, std::uint32_t& capacity)
{
    // A blob's place: the chunk number in the high 10 bits, its offset in the low 22. A blob
    // longer than a chunk has a chunk of its own, at offset 0.
    if (fChunks.empty() || fChunkUsed + bytes > fChunkSizes.back()) {
        const std::size_t size = std::max(fChunkBytes, bytes);
        fChunks.push_back(static_cast<std::uint8_t*>(MappedAllocate(size)));
        fChunkSizes.push_back(size);
        fChunkUsed = 0;
        Count(static_cast<std::ptrdiff_t>(size));
    }
    // Chunk 3 at offset 256 becomes 3 * 4194304 + 256 = 12583168. The 22 bits are why a shared
    // chunk may not exceed 4 MB.
    const std::uint32_t place = static_cast<std::uint32_t>((fChunks.size() - 1) << 22 | fChunkUsed);
    fChunkUsed += bytes;
    capacity = static_cast<std::uint32_t>(bytes);
    return place;
}

const std::uint8_t* TWalkRowCache::BlobAt(std::uint32_t blob) const { return fChunks[blob >> 22] + (blob & 0x3FFFFF); }

std::uint8_t* TWalkRowCache::BlobAt(std::uint32_t blob) { return fChunks[blob >> 22] + (blob & 0x3FFFFF); }

// The order here is the stored order, which Read must follow. The texts are views, so row must
// stay unchanged until Encode has copied them.
TWalkRowCache::TRowValues TWalkRowCache::ValuesOf(const TStoredPositionRow& row)
{
    return {{row.StaticInformantRate, row.BacksolvedInformantRate, row.TotalVariationsInTree, row.NumericAssessment,
             row.Certainty},
            {row.OpeningCode, row.Comments, row.ScriptCommands, row.CandidateMoves, row.UnCandidateMoves}};
}

void TWalkRowCache::Encode(std::int64_t rowId, const TRowValues& values)
{
    // One buffer serves all rows and keeps its capacity, so encoding seldom allocates. It holds
    // the last encoded row until the next call.
    std::vector<std::uint8_t>& out = fEncoded;
    out.clear();
    PutUnsigned(out, static_cast<std::uint64_t>(rowId));
    for (std::int64_t number : values.Numbers)
        PutSigned(out, number);
    // The lengths of all five texts come before the first text, so the bytes of the texts can
    // follow without separators and may hold any value.
    std::size_t length = 0;
    for (std::string_view text : values.Texts) {
        PutUnsigned(out, text.size());
        length += text.size();
    }
    std::size_t at = out.size();
    out.resize(at + length);
    for (std::string_view text : values.Texts) {
        std::memcpy(out.data() + at, text.data(), text.size());
        at += text.size();
    }
}

// Expects a key that has no record yet and, inside a run, rows in rising key order, which
// NextInRange's binary search needs. The row is not dirty, as it came from the file.
TWalkRowCache::TId TWalkRowCache::AddFileRow(const TKey& key, std::int64_t rowId, const TRowValues& values,
                                             bool plainTypes)
{
    const TId id = NewRecord(key);
    Encode(rowId, values);
    std::uint32_t capacity = 0;
    // The capacity includes the slack, so Store can later overwrite in place with up to four bytes
    // more.
    const std::uint32_t blob = Place(fEncoded.size() + kSlack, capacity);
    std::memcpy(BlobAt(blob), fEncoded.data(), fEncoded.size());
    TRecord& r = Record(id);
    r.Blob = blob;
    r.Capacity = capacity;
    r.Flags = kExists | kInFile | (plainTypes ? kPlain : 0);
    return id;
}

// Remembers that a key has no row; a later Store turns the record into a row. Not for use between
// BeginRun and EndRun, where each new id becomes part of the run.
TWalkRowCache::TId TWalkRowCache::AddAbsent(const TKey& key) { return NewRecord(key); }

bool TWalkRowCache::Exists(TId id) const { return Record(id).Flags & kExists; }

bool TWalkRowCache::InFile(TId id) const { return Record(id).Flags & kInFile; }

const TWalkRowCache::TKey& TWalkRowCache::Key(TId id) const { return Record(id).Key; }

// 0 for a record without values, and also for a row first made by Store, which has no rowid to
// carry over.
std::int64_t TWalkRowCache::RowId(TId id) const
{
    const TRecord& r = Record(id);
    if (r.Blob == kNoBlob)
        return 0;
    const std::uint8_t* p = BlobAt(r.Blob);
    return static_cast<std::int64_t>(GetUnsigned(p));
}

void TWalkRowCache::Read(TId id, TStoredPositionRow& row) const
{
    const TRecord& r = Record(id);
    // A record without a row reads as a default row, so callers need not test Exists first.
    if (r.Blob == kNoBlob) {
        row = TStoredPositionRow{};
        return;
    }
    const std::uint8_t* p = BlobAt(r.Blob);
    // Steps over the rowid, which comes first in the blob.
    GetUnsigned(p);
    row.StaticInformantRate = GetSigned(p);
    row.BacksolvedInformantRate = GetSigned(p);
    row.TotalVariationsInTree = GetSigned(p);
    row.NumericAssessment = GetSigned(p);
    row.Certainty = GetSigned(p);
    std::size_t lengths[5];
    for (std::size_t& n : lengths)
        n = static_cast<std::size_t>(GetUnsigned(p));
    std::size_t i = 0;
    // The same order as in ValuesOf; each text begins where the one before it ended.
    for (std::string* text :
         {&row.OpeningCode, &row.Comments, &row.ScriptCommands, &row.CandidateMoves, &row.UnCandidateMoves}) {
        text->assign(reinterpret_cast<const char*>(p), lengths[i]);
        p += lengths[i++];
    }
}

void TWalkRowCache::ReadNumbers(TId id, std::int64_t (&numbers)[5]) const
{
    const TRecord& r = Record(id);
    if (r.Blob == kNoBlob) {
        for (std::int64_t& n : numbers)
            n = 0;
        return;
    }
    // The numbers stand before the texts, so this reads a few bytes and copies no string.
    const std::uint8_t* p = BlobAt(r.Blob);
    GetUnsigned(p);
    for (std::int64_t& n : numbers)
        n = GetSigned(p);
}

void TWalkRowCache::Store(TId id, const TStoredPositionRow& row)
{
    TRecord& r = Record(id);
    // The rowid is taken from the old blob, so it survives the change.
    Encode(RowId(id), ValuesOf(row));
    // Comparing the encoded length is enough: the text lengths are part of the encoding, so equal
    // bytes mean equal rows and leftover slack does not matter. A row without kPlain is stored
    // even when equal, so that it gets written again.
    if (r.Blob != kNoBlob) {
        // The same values over a row of the declared storage classes change nothing in the file.
        if ((r.Flags & kPlain) && (r.Flags & kExists) && fEncoded.size() <= r.Capacity &&
            std::memcmp(BlobAt(r.Blob), fEncoded.data(), fEncoded.size()) == 0)
            return;
    }
    // A blob that has outgrown its place moves to a new one; the old bytes stay unused until
    // Clear.
    if (r.Blob == kNoBlob || fEncoded.size() > r.Capacity) {
        std::uint32_t capacity = 0;
        // A row stored once tends to be stored again with a few bytes more.
        const std::uint32_t blob = Place(fEncoded.size() + kSlack, capacity);
        Record(id).Blob = blob;
        Record(id).Capacity = capacity;
    }
    TRecord& stored = Record(id);
    std::memcpy(BlobAt(stored.Blob), fEncoded.data(), fEncoded.size());
    // A row new in the range is not in the run, so it goes to a second list for NextInRange.
    // kExists is still unset only at the first Store, which keeps the id from being listed twice.
    if (!(stored.Flags & kExists) && InRange(stored.Key) && !(id >= fRange.RunBegin && id < fRange.RunEnd)) {
        const std::size_t before = fLateInRange.capacity();
        fLateInRange.push_back(id);
        // Sorting waits until NextInRange needs it, so many new rows cost one sort.
        fLateSorted = false;
        Count(static_cast<std::ptrdiff_t>((fLateInRange.capacity() - before) * sizeof(TId)));
    }
    stored.Flags |= kExists;
    // The flag keeps an id from being listed twice, however often the row changes.
    if (!(stored.Flags & kDirty)) {
        stored.Flags |= kDirty;
        const std::size_t before = fDirty.capacity();
        fDirty.push_back(id);
        Count(static_cast<std::ptrdiff_t>((fDirty.capacity() - before) * sizeof(TId)));
    }
}

void TWalkRowCache::BeginRun(bool fromStart, const TKey* after)
{
    // The range is invalid from here until EndRun, so a half-read pass cannot make a key look
    // absent.
    fRange = TRange{};
    fRange.FromStart = fromStart;
    if (after)
        fRange.After = *after;
    fRange.RunBegin = fRange.RunEnd = static_cast<TId>(fCount);
}

// Pass toEnd when the pass met the end of the table: keys beyond the last row then count as known.
// Otherwise the range ends at that row.
void TWalkRowCache::EndRun(bool toEnd)
{
    fRange.RunEnd = static_cast<TId>(fCount);
    fRange.ToEnd = toEnd;
    fRange.Valid = true;
}

// Tells whether the range begins at or before the given key, so that no row after it is missed;
// null stands for the start of the table.
bool TWalkRowCache::RangeStartsBy(const TKey* after) const
{
    return fRange.Valid && (fRange.FromStart || (after && !KeyLess(*after, fRange.After)));
}

// Gives the key after which a further pass would continue; false when there is no range or the run
// is empty.
bool TWalkRowCache::RangeLastKey(TKey& key) const
{
    if (!fRange.Valid || fRange.RunEnd == fRange.RunBegin)
        return false;
    key = Record(fRange.RunEnd - 1).Key;
    return true;
}

// Gives the row with the smallest key after the given one, or the first row for null. When kNone
// comes with beyondRange true, the next row may still be in the file; with false there is none.
// RangeStartsBy should hold for the same key.
TWalkRowCache::TId TWalkRowCache::NextInRange(const TKey* after, bool& beyondRange) const
{
    beyondRange = false;
    TId found = kNone;
    const TRecord* first = nullptr;
    if (fRange.RunEnd > fRange.RunBegin) {
        // Binary search over the run, which holds the pass's rows in key order.
        TId lo = fRange.RunBegin, hi = fRange.RunEnd;
        // Finds the first key greater than after. With keys A, C, E and after C: lo 0, hi 3, mid 1
        // is not greater, so lo is 2; mid 2 is greater, so hi is 2, giving E.
        if (after)
            while (lo < hi) {
                const TId mid = lo + (hi - lo) / 2;
                if (KeyLess(*after, Record(mid).Key))
                    hi = mid;
                else
                    lo = mid + 1;
            }
        if (lo < fRange.RunEnd) {
            found = lo;
            first = &Record(lo);
        }
    }
    if (!fLateSorted) {
        std::sort(fLateInRange.begin(), fLateInRange.end(),
                  [this](TId a, TId b) { return KeyLess(Record(a).Key, Record(b).Key); });
        fLateSorted = true;
    }
    auto late = after ? std::upper_bound(fLateInRange.begin(), fLateInRange.end(), *after,
                                         [this](const TKey& key, TId id) { return KeyLess(key, Record(id).Key); })
                      : fLateInRange.begin();
    // The nearer of the two candidates wins, so rows added during the walk appear in their place
    // among those read from the file.
    if (late != fLateInRange.end() && (!first || KeyLess(Record(*late).Key, first->Key)))
        found = *late;
    if (found == kNone)
        beyondRange = !fRange.ToEnd;
    return found;
}

std::vector<TWalkRowCache::TId> TWalkRowCache::DirtyInKeyOrder() const
{
    // Rows of the run are in key order by number; the others are sorted by key and merged in.
    std::vector<TId> ordered, others;
    for (TId id : fDirty)
        (id >= fRange.RunBegin && id < fRange.RunEnd ? ordered : others).push_back(id);
    // Within the run, rising ids mean rising keys, so comparing numbers replaces comparing keys.
    std::sort(ordered.begin(), ordered.end());
    auto byKey = [this](TId a, TId b) { return KeyLess(Record(a).Key, Record(b).Key); };
    std::sort(others.begin(), others.end(), byKey);
    std::vector<TId> all;
    all.reserve(fDirty.size());
    // The dirty list itself is left as it was, so a failed write can be tried again; MarkWritten
    // empties it.
    std::merge(ordered.begin(), ordered.end(), others.begin(), others.end(), std::back_inserter(all), byKey);
    return all;
}

// Call it when the rows are in the file, with the whole list from DirtyInKeyOrder. The dirty list
// is emptied regardless: an id left out would keep kDirty, and Store would then never list it
// again.
void TWalkRowCache::MarkWritten(const std::vector<TId>& written)
{
    for (TId id : written) {
        TRecord& r = Record(id);
        r.Flags = static_cast<std::uint8_t>((r.Flags & ~kDirty) | kInFile | kPlain);
    }
    fDirty.clear();
}

void TWalkRowCache::Clear()
{
    for (TRecord* block : fBlocks)
        MappedFree(block, (fBlockMask + 1) * sizeof(TRecord));
    // Chunks differ in size when a long blob had one of its own, so each is freed with its
    // recorded size.
    for (std::size_t i = 0; i < fChunks.size(); ++i)
        MappedFree(fChunks[i], fChunkSizes[i]);
    fBlocks.clear();
    fChunks.clear();
    fChunkSizes.clear();
    fChunkUsed = 0;
    fIndex.clear();
    // clear() alone keeps the capacity, which would still be held after its bytes are taken off
    // the count.
    fIndex.shrink_to_fit();
    fDirty.clear();
    fDirty.shrink_to_fit();
    fLateInRange.clear();
    fLateInRange.shrink_to_fit();
    fLateSorted = true;
    // Otherwise Find would answer for the last key with an id whose record has been freed.
    fLastId = kNone;
    fGeneration = NewGeneration();
    fCount = 0;
    fRange = TRange{};
    // Last, when everything counted has been released; fBytes becomes 0 and the cache can be
    // filled again.
    Count(-static_cast<std::ptrdiff_t>(fBytes));
}
