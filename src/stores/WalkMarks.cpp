#include "WalkMarks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Book45.h"

namespace {

// Rowids up to this many are marked in the byte array; a file with larger ones keeps those
// boards by key, so a sparse table cannot make the array large.
constexpr std::int64_t kLargestArrayRowId = std::int64_t{1} << 26;
// What a board kept by key costs: the key, the set's node and its share of the buckets.
constexpr std::size_t kKeyEntryBytes = sizeof(TWalkRowCache::TKey) + 40;

TWalkRowCache::TKey BoardKey(const ChessBoardType& board)
{
    TWalkRowCache::TKey key{};
    TWalkRowCache::PackKey(MakeStringFromChessBoard(board).view(), key);
    return key;
}

} // namespace

std::size_t TWalkMarks::TKeyHash::operator()(const TWalkRowCache::TKey& key) const
{
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

TWalkMarks::TWalkMarks(TBook45& book, TWalkMemory* memory) : fBook(book), fMemory(memory) {}

TWalkMarks::~TWalkMarks() { Count(-static_cast<std::ptrdiff_t>(fBytes)); }

void TWalkMarks::Count(std::ptrdiff_t bytes)
{
    fBytes = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(fBytes) + bytes);
    if (fMemory)
        fMemory->Add(bytes);
}

void TWalkMarks::Clear()
{
    if (!fMemory) {
        fBook.DeleteAllBoardTags();
        return;
    }
    std::vector<std::uint8_t>().swap(fByRow);
    fByKey = {};
    Count(-static_cast<std::ptrdiff_t>(fBytes));
}

std::int64_t TWalkMarks::RowOf(const ChessBoardType& board, int& orientation)
{
    if (fLastValid && std::memcmp(&fLastBoard, &board, sizeof board) == 0) {
        orientation = fLastOrientation;
        return fLastRow;
    }
    const std::int64_t row = fBook.PositionRowId(board, orientation);
    // A board without a row in the file may get one later: only rows are kept.
    fLastValid = row > 0;
    fLastBoard = board;
    fLastRow = row;
    fLastOrientation = orientation;
    return row;
}

bool TWalkMarks::Exists(const ChessBoardType& board)
{
    if (!fMemory)
        return fBook.BoardTagExists(board);
    int orientation = 0;
    const std::int64_t row = RowOf(board, orientation);
    if (row > 0 && row < static_cast<std::int64_t>(fByRow.size()) && (fByRow[row] >> orientation & 1))
        return true;
    // A board marked before its row reached the file is kept by key.
    return !fByKey.empty() && fByKey.count(BoardKey(board)) > 0;
}

void TWalkMarks::Add(const ChessBoardType& board)
{
    if (!fMemory) {
        fBook.AddBoardTag(board, 1);
        return;
    }
    int orientation = 0;
    const std::int64_t row = RowOf(board, orientation);
    if (row > 0 && row < kLargestArrayRowId) {
        if (row >= static_cast<std::int64_t>(fByRow.size())) {
            const std::size_t before = fByRow.capacity();
            fByRow.resize(std::max<std::size_t>(static_cast<std::size_t>(row) + 1, fByRow.size() + fByRow.size() / 2));
            Count(static_cast<std::ptrdiff_t>(fByRow.capacity() - before));
        }
        fByRow[row] = static_cast<std::uint8_t>(fByRow[row] | 1u << orientation);
        return;
    }
    if (fByKey.insert(BoardKey(board)).second)
        Count(static_cast<std::ptrdiff_t>(kKeyEntryBytes));
}

std::int32_t TWalkMarks::Tag(const ChessBoardType& board)
{
    if (!fMemory)
        return fBook.GetTagForBoard(board);
    return Exists(board) ? 1 : 0;
}
