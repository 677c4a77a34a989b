#pragma once
// What a PGN import does to the ebook, apart from reading the file: the reader (the import's
// worker) turns each game into a sequence of operations (a move read, a comment, a NAG, the
// game's end, a batch's end, ...), and the applier carries them out on the ebook in that
// order: it reads and writes the positions, finds each game's novelty, names FEN start
// positions and commits a transaction at the end of every batch of games. The import runs
// the applier on a thread of its own, fed through a bounded queue, or inline without a row
// cache (the plain path, kept as the reference).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Book45.h"
#include "GTypes.h"
#include "ImportRowCache.h"
#include "PositionInformation.h"
#include "SqliteDb.h"

class TPGNImportHost;
struct TPGNImportSettings;

enum class TImportOpKind : std::uint8_t {
    kGameStart,        // Board: the start position of a game whose moves are read next
    kMove,             // Board: the position before Move; MainLine with Ply in the main line
    kStorePosition,    // Board read and stored again (a variation's last position)
    kGlyph,            // Number: the glyph of Move, a candidate of Board
    kAssessment,       // Number: the assessment of Board
    kComment,          // the texts as comment lines of Board; Guarded: a comment in braces
    kEndOfGame,        // Number: the result's assessment of the game's last position, Board;
                       // Guarded: the game was cut at a move that could not be read
    kNameStart,        // Board: a FEN start position; texts White, Black and FEN
    kNamingSettings,   // the naming answers: Number the instruction, the text the sequential
                       // name, Ply its number, Guarded do not overwrite existing names
    kGameDone,         // a game taken from the file is over: its batch may commit here
};

struct TImportOp {
    TImportOpKind Kind = TImportOpKind::kGameStart;
    bool MainLine = false;
    bool Guarded = false;
    std::int32_t Number = 0;
    std::int32_t Ply = 0;
    std::int64_t Line = 0;   // the reader's line when it met what the operation does
    ChessMoveType Move{};
    ChessBoardType Board{};
    TBoardKey Key;   // kMove with a row cache: Board's normalised key
    std::uint32_t FirstText = 0;
    std::uint32_t TextCount = 0;
};

// A run of operations and the texts they refer to.
struct TImportOpChunk {
    static constexpr std::size_t kOperations = 4096;
    std::vector<TImportOp> Ops;
    std::vector<std::string> Texts;
    bool Full() const { return Ops.size() >= kOperations; }
    void Clear()
    {
        Ops.clear();
        Texts.clear();
    }
};

// Chunks from the reader to the applier; at most a few wait, so the reader runs ahead by a
// bounded amount of memory. Either side may close it: the reader when the file is read, the
// applier when it failed (the reader then stops).
class TImportOpQueue {
public:
    static constexpr std::size_t kWaitingChunks = 4;
    // False when the applier has closed the queue.
    bool Push(TImportOpChunk& chunk);
    // False when the reader has closed the queue and every chunk is taken.
    bool Pop(TImportOpChunk& chunk);
    void Close();
    bool Closed() const;

private:
    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    std::deque<TImportOpChunk> fWaiting;
    std::vector<TImportOpChunk> fSpare;
    bool fClosed = false;
};

class TPGNImportApplier {
public:
    // rowCacheBytes 0: every position read and written straight through SQLite; otherwise
    // through the import's row cache of that size, which writes on a thread of its own (the
    // reader then gives each move the normalised key of its position).
    TPGNImportApplier(TBook45* book, TPGNImportHost* host, const TPGNImportSettings& settings,
                      TNoveltyColorMarks marks, std::size_t rowCacheBytes, std::size_t expectedPositions,
                      std::atomic<bool>* commentFailureShown);
    ~TPGNImportApplier();

    // The import's page cache, row cache and first transaction; then the operations; then
    // the last commit. Abandon keeps what was merged before a failure.
    void Begin();
    void Apply(const TImportOp& op, const std::vector<std::string>& texts);
    void Finish();
    void Abandon() noexcept;

    // The bookmark the import leaves: the start position of the last game taken, or of the
    // last game with a novelty and its moves up to the novelty.
    const ChessBoardType& BookmarkBoard() const { return fBookmarkBoard; }
    std::int32_t PliesPlayedToNovelty() const { return fNumberOfPliesPlayedToNovelty; }
    const MoveArrayType& BookmarkMoves() const { return fBookMarkMoves; }
    // What the row cache did (all 0 without one).
    TImportRowCache::TCounts RowCacheCounts() const { return fCounts; }
    // Whole games whose end step has run.
    std::int64_t GamesEnded() const { return fGamesEnded; }
    // The naming preferences as the import leaves them.
    void NamingSettingsInto(TPGNImportSettings& settings) const;

private:
    TPositionInformation& ReadPosition(const ChessBoardType& board);
    void AddCommentLines(const ChessBoardType& board, const std::vector<std::string>& lines);
    // The move as a candidate of the board's position unless it is one or the position holds
    // 30; false when it was one already.
    bool AddCandidateUnlessPresent(const TImportOp& op);
    void StoreMove(const TImportOp& op);
    void SetGlyph(const TImportOp& op);
    void SetAssessment(const ChessBoardType& board, InformantRateType rate);
    void EndOfGame(const ChessBoardType& board, InformantRateType rate);
    void NameStartingPosition(const ChessBoardType& board, const std::string& white, const std::string& black,
                              const std::string& fen);
    void CommitBatch();
    // The ebook for everything but its positions.
    TBook45& Book();

    TBook45* theBook;
    TPGNImportHost* fHost;
    TNoveltyColorMarks fNoveltyColorMarks;
    std::size_t fRowCacheBytes;
    std::size_t fExpectedPositions;
    std::atomic<bool>* fCommentFailureShown;
    bool fSuppressDuplicateCommentLines;
    std::int32_t fNamingInstruction;
    std::string fSequentialName;
    std::int32_t fSequentialNumber;
    bool fDoNotOverwriteExistingNames;

    class TPageCache;
    std::unique_ptr<TPageCache> fPageCache;
    std::optional<TSqliteTransaction> fBatch;
    std::unique_ptr<TImportRowCache> fCache;
    TBookPositionRows fBookRows;
    TPositionRows* fRows;
    TImportRowCache::TCounts fCounts;
    TPositionInformation fPositionRecord;
    // Per position (normalised key) with comments added in this batch: the lines it holds.
    std::unordered_map<std::string, std::unordered_set<std::string>> fCommentLinesHeld;
    std::vector<std::string> fFreshCommentLines;
    std::vector<std::string> fLines;
    TChessPosition fKeyPosition;

    ChessBoardType fGameStartingBoard{};
    bool fFoundNoveltyForThisGame = false;
    bool fFoundNoveltyInThisImport = false;
    MoveArrayType fPastMoves;
    MoveArrayType fBookMarkMoves;
    ChessBoardType fBookmarkBoard{};
    std::int32_t fNumberOfPliesPlayedToNovelty = 0;
    std::int64_t fGamesEnded = 0;
    std::int64_t fGamesInBatch = 0;
    std::int64_t fGamesOfBatch;
};
