/*
 * Writes the lines of an export to a buffered C stream and keeps the marks of positions already
 * visited. The marks live either in a hash map or in the ebook's own tag table, and the caller
 * uses Exists and Add the same way for both. The batch also enlarges the connection's page cache
 * while it lives and restores it in its destructor, so it must not outlive the book.
 */
#include "BookToPGNExportFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Book45.h"
#include "SqliteDb.h"

namespace {
constexpr int kStepsPerTransaction = 50000;
// SQLite reads a negative cache_size as KiB rather than pages, so this is 64 MiB.
constexpr int kExportCacheSize = -65536;   // KiB
}

TBookToPGNExportFile::~TBookToPGNExportFile()
{
    // Reached with an open file only when Close was not called; a failure here goes unreported.
    if (fFile)
        std::fclose(fFile);
}

bool TBookToPGNExportFile::Open(const std::string& fileName, TAppendOrErase mode)
{
    fFileName = fileName;
    if (mode == kErase) {
        fFile = std::fopen(fileName.c_str(), "wb");
    } else {
        fFile = std::fopen(fileName.c_str(), "ab");
        if (!fFile)
            fFile = std::fopen(fileName.c_str(), "wb");
    }
    // setvbuf has to come before the first read or write on the stream. The buffer holds 65536
    // bytes, so a write error may only show up in a later WriteLine or in Close.
    if (fFile)
        std::setvbuf(fFile, nullptr, _IOFBF, 1 << 16);
    return fFile != nullptr;
}

void TBookToPGNExportFile::WriteLine(std::string_view line)
{
    if (!fFile)
        throw EFileProblem("The export file is not open.");
    if ((!line.empty() && std::fwrite(line.data(), 1, line.size(), fFile) != line.size())
        || std::fputc('\n', fFile) == EOF)
        throw EFileProblem("Writing " + fFileName + " failed: " + std::strerror(errno));
}

void TBookToPGNExportFile::Close()
{
    if (!fFile)
        return;
    // The member is cleared first, so a throw below leaves the object closed and the destructor
    // does not close the stream again.
    std::FILE* file = fFile;
    fFile = nullptr;
    const bool flushed = std::fflush(file) == 0;
    // Saved because fclose may change errno; the message then reports the flush error if that was
    // the first to fail.
    const int error = errno;
    if (std::fclose(file) != 0 || !flushed)
        throw EFileProblem("Writing " + fFileName + " failed: " + std::strerror(flushed ? errno : error));
}

TBookToPGNTagBatch::TBookToPGNTagBatch(TBook45& book, bool marksInMemory)
    : fBook(book), fMarksInMemory(marksInMemory)
{
    // The walk reads the ebook in tree order, not key order; a larger page cache for the
    // length of the export saves most of the file reads.
    fCacheSize = fBook.GetPragma("cache_size");
    fBook.Connection().Exec("PRAGMA cache_size=" + std::to_string(kExportCacheSize));
    // One read transaction for the walk: SQLite then locks the file and checks its page
    // cache once, not at every read.
    if (fMarksInMemory)
        fTransaction = std::make_unique<TSqliteTransaction>(fBook.Connection());
}

TBookToPGNTagBatch::~TBookToPGNTagBatch()
{
    // With marks in the file, those written before a failure stay.
    try {
        // A destructor must not throw, so errors from both steps are swallowed.
        Commit();
        // The value is pasted into the SQL text, so only digits and a minus sign are let through.
        if (!fCacheSize.empty() && fCacheSize.find_first_not_of("-0123456789") == std::string::npos)
            fBook.Connection().Exec("PRAGMA cache_size=" + fCacheSize);
    } catch (...) {
    }
}

TBookToPGNTagBatch::TKey TBookToPGNTagBatch::Key(const ChessBoardType& board)
{
    const ShortString<70> key = MakeStringFromChessBoard(board);
    // Starts zero-filled: a board string shorter than 70 bytes then gives the same key each time.
    TKey k{};
    std::memcpy(k.data(), key.view().data(), std::min(k.size(), key.view().size()));
    return k;
}

bool TBookToPGNTagBatch::Exists(const ChessBoardType& board, std::optional<InformantRateType>* rate)
{
    if (!fMarksInMemory)
        return fBook.BoardTagExists(board);
    const auto mark = fMarked.find(Key(board));
    if (mark == fMarked.end())
        return false;
    if (rate)
        *rate = mark->second;
    return true;
}

void TBookToPGNTagBatch::Add(const ChessBoardType& board, std::int32_t tag, InformantRateType rate)
{
    if (!fMarksInMemory) {
        fBook.AddBoardTag(board, tag);
        Step();
        return;
    }
    // emplace leaves an existing entry alone, so a position keeps the rate it was first marked
    // with.
    fMarked.emplace(Key(board), rate);
}

void TBookToPGNTagBatch::Step()
{
    if (!fTransaction)
        fTransaction = std::make_unique<TSqliteTransaction>(fBook.Connection());
    if (++fSteps >= kStepsPerTransaction)
        Commit();
}

void TBookToPGNTagBatch::Commit()
{
    fSteps = 0;
    if (!fTransaction)
        return;
    // Moved out first, so fTransaction is empty even if the commit throws.
    std::unique_ptr<TSqliteTransaction> transaction = std::move(fTransaction);
    transaction->Commit();
}

std::string CutToCharacters(std::string_view text, std::size_t count)
{
    std::size_t i = 0;
    // Each round takes one lead byte and the continuation bytes (10xxxxxx) behind it. A two-byte
    // letter, C3 A9, counts once.
    for (std::size_t n = 0; i < text.size() && n < count; ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return std::string(text.substr(0, i));
}
