#pragma once
// The visited marks of a whole-ebook walk: a set of boards as played (not normalised).
// Held in memory, they leave the ebook's tags table as it was: a board is named by the
// rowid of its position's row and the orientation that leads from the board to that row
// (a bit of one byte per row), and a board whose position has no row in the file yet by
// its key. The bytes count in the walk's memory. Without memory (the reference path), the
// marks are the ebook's position tags (tag number 1), as the walks kept them before.

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "DiagramTypes.h"
#include "WalkRowCache.h"

class TBook45;

class TWalkMarks {
public:
    // memory null: the marks are the ebook's position tags.
    TWalkMarks(TBook45& book, TWalkMemory* memory);
    ~TWalkMarks();
    TWalkMarks(const TWalkMarks&) = delete;
    TWalkMarks& operator=(const TWalkMarks&) = delete;

    bool InMemory() const { return fMemory != nullptr; }
    // Forgets every mark (the tags: all of them deleted).
    void Clear();
    bool Exists(const ChessBoardType& board);
    // Marks the board (the tags: tag 1, written inside the caller's transaction).
    void Add(const ChessBoardType& board);
    // The tag number a board carries: 1 when marked, else 0.
    std::int32_t Tag(const ChessBoardType& board);

private:
    struct TKeyHash {
        std::size_t operator()(const TWalkRowCache::TKey& key) const;
    };
    void Count(std::ptrdiff_t bytes);
    // The row and orientation of a board, the last one asked for kept: a walk tests, marks
    // and checks one board in a row.
    std::int64_t RowOf(const ChessBoardType& board, int& orientation);
    TBook45& fBook;
    bool fLastValid = false;
    ChessBoardType fLastBoard{};
    std::int64_t fLastRow = 0;
    int fLastOrientation = 0;
    TWalkMemory* fMemory;
    std::size_t fBytes = 0;
    std::vector<std::uint8_t> fByRow;
    std::unordered_set<TWalkRowCache::TKey, TKeyHash> fByKey;
};
