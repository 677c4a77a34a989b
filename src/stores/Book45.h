#pragma once
// One open ebook: an SQLite file (".4MD") holding the positions of a repertoire, keyed by
// the 70-character text of their normalised board, and the small tables beside them
// (names, tags, training counters, speed-learning moves, the bookmark, the window's
// preferences). Used by one thread at a time, from the GUI or from an import worker;
// it never touches a widget, messages go through the message boxes of Utils.
//
// Batch writers group many calls in one transaction:
//     TSqliteTransaction batch(book.Connection());  ...  batch.Commit();

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ChessPosition.h"
#include "EbookPreferences.h"
#include "GTypes.h"
#include "PositionInformation.h"
#include "PositionRowCache.h"
#include "ShortString.h"
#include "SqliteDb.h"
#include "WalkRowCache.h"

using TChessBoardKeyString = ShortString<70>;

inline constexpr int kCurrentEbookDataVersion = 106;

// The key of the board exactly as passed; always 70 characters.
TChessBoardKeyString MakeStringFromChessBoard(const ChessBoardType& board);
// The board of a key. A key that is not 70 characters long is an internal-check failure;
// a bad piece or en-passant byte raises EDatabaseProblem (the database is damaged).
ChessBoardType MakeChessBoardFromString(std::string_view key);

// The orientation changes between a caller's board and its normalised row; each is its
// own inverse.
ChessMoveType NormalizeCandidateMove(const ChessMoveType& move, bool colours, bool leftRight, bool topBottom);
TUnMove NormalizeUnCandidateMove(const TUnMove& move, bool colours, bool leftRight, bool topBottom);

// The stored texts of candidates ("~"-joined entries of 5 to 8 characters) and of moves
// leading in ("~"-joined entries of 14 characters), entries as given (no orientation).
std::string MakeCandidateMovesString(const TCandidateArray& candidates, int count);
std::string MakeUnCandidateMovesString(const TUnCandidateArray& moves, int count);
// Appends one candidate entry (its move as given, the candidate's colour marks; no separator).
void AppendCandidateEntry(std::string& text, const ChessMoveType& move, const TCandidateRecord& candidate);
// Appends one 14-character entry of moves leading in (no separator).
void AppendUnCandidateEntry(std::string& text, const TUnMove& move);
// Decoders: return the number of entries read (never more than 30); damaged text raises
// the internal-check failures of the format or EDatabaseProblem.
int ReadCandidateMovesString(std::string_view text, TCandidateArray& candidates);
int ReadUnCandidateMovesString(std::string_view text, TUnCandidateArray& moves);

// Text of a string list as stored (each line ended by a line feed) and back (CR, LF and
// CR LF all end a line).
std::string JoinLines(const std::vector<std::string>& lines);
std::vector<std::string> SplitLines(std::string_view text);

// How a board is turned to the orientation its row is stored in.
struct TKeyOrientation {
    bool Colours = false;
    bool LeftRight = false;
    bool TopBottom = false;
};
// The key of a board's normalised position, and how the board is turned to it (position is
// a scratch object the call may change).
TChessBoardKeyString NormalizedBoardKey(TChessPosition& position, const ChessBoardType& board, TKeyOrientation& turn);
// A board's normalised key with its orientation, made ahead of the row's use.
struct TBoardKey {
    TChessBoardKeyString Key;
    TKeyOrientation Turn;
};

// A stored row and the record it reads into, as the ebook's own reads and writes make them
// (batch writers that keep rows of their own use them too). ClearBeforeFillIn is what a read
// leaves in the record when the position has no row; StoredRowToInformation fills it from a
// row, turned back to the caller's board; InformationToStoredRow makes the row a write
// stores (its comments from the record's list when fromRecord, else from comments).
void ClearBeforeFillIn(TPositionInformation& info, std::vector<std::string>* comments, bool intoRecord);
void StoredRowToInformation(const TStoredPositionRow& row, const TKeyOrientation& turn, TPositionInformation& info,
                            std::vector<std::string>* comments, bool intoRecord);
void InformationToStoredRow(const TPositionInformation& info, const std::vector<std::string>* comments, bool fromRecord,
                            const TKeyOrientation& turn, TStoredPositionRow& row);

class TBook45;

// Writes position rows one after another, as TBook45::WriteStoredRow does, with the
// statements looked up once (a batch writer's flush).
class TStoredRowWriter {
public:
    explicit TStoredRowWriter(TBook45& book);
    void Write(std::string_view key, const TStoredPositionRowView& row, bool exists);

private:
    // A statement with the numbers of its parameters, in the order of the row's columns.
    struct TBound {
        explicit TBound(TSqliteStatement& statement);
        TSqliteStatement& Statement;
        int Numbers[11];
    };
    TBound fInsert;
    TBound fUpdate;
};

class TBook45 {
public:
    TBook45();
    virtual ~TBook45();
    TBook45(const TBook45&) = delete;
    TBook45& operator=(const TBook45&) = delete;

    // Schema, opening and upgrade.
    bool CreateDatabase(const std::string& fileName);
    void OpenDatabase(const std::string& fileName);
    void CloseDatabase();
    void UpdateDatabase();
    bool TableExists(const std::string& tableName);
    int GetDataVersion();
    void SetDataVersion();
    std::string GetPragma(const std::string& pragmaName);
    std::string GetDriverName();
    bool GetAllowUpdates() const { return fAllowUpdates; }
    void SetAllowUpdates(bool value) { fAllowUpdates = value; }
    bool GetUpdateSilently() const { return fUpdateSilently; }
    void SetUpdateSilently(bool value) { fUpdateSilently = value; }
    // An ebook opened only for reference (the Codexa descriptions, a comparison ebook, a
    // merge source) is freed without saving its preferences: the file stays as it was.
    bool GetOnlyForReference() const { return fOnlyForReference; }
    void SetOnlyForReference(bool value) { fOnlyForReference = value; }
    bool IsOpen() const { return fSQLite3Connection.IsOpen(); }
    // The connection, for batch transactions (see the head of this file).
    TSqliteDatabase& Connection() { return fSQLite3Connection; }

    // Ebook preferences and file operations.
    void SetEbookPreferencesToDefaultSettings();
    void SaveEbookPreferences();
    TEbookPreferencesRecord GetEbookPreferences();
    bool GetReadOnly() const { return fEbookPreferences.ReadOnly; }
    void SetReadOnly(bool value);
    void SetWhiteAtBottom(bool value) { fEbookPreferences.WhiteAtBottom = value; }
    void SetWindowState(TWindowState value) { fEbookPreferences.WindowState = value; }
    void SetNormalWindowSizePreferences(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                                        float leftPanelWidth, float bottomPanelHeight, float pastMovesPanelHeight,
                                        float commentPanelHeight, float engineRightPanelWidth,
                                        float enginePanelHeight);
    void SetMaximizedWindowSizePreferences(float leftPanelWidth, float bottomPanelHeight, float pastMovesPanelHeight,
                                           float commentPanelHeight, float engineRightPanelWidth,
                                           float enginePanelHeight);
    const std::string& GetFileName() const { return fFileName; }
    void RenameDatabase(const std::string& newName);
    bool CopyDatabaseTo(const std::string& targetFileName);

    // Position records. The comment-list overloads take the place of a comment control:
    // nullptr means no control (comments not read; written as empty).
    bool BoardExists(const ChessBoardType& board);
    void FillInEverything(TPositionInformation& info, std::vector<std::string>* comments);
    void FillInEverything(TPositionInformation& info);
    void UpdateEverything(const TPositionInformation& info, const std::vector<std::string>* comments);
    void UpdateEverything(const TPositionInformation& info);
    // For batch writers that add comment lines on their own: the position read and written
    // without its comments (the record's list is left alone; the stored comments stay), and
    // lines added at the end of the stored comments. A long comment list is then not read
    // and written again for every move through its position. AppendCommentLines writes
    // nothing and gives false when the position has no row.
    void FillInAllButComments(TPositionInformation& info) { FillIn(info, nullptr, false); }
    void UpdateAllButComments(const TPositionInformation& info);
    bool AppendCommentLines(const ChessBoardType& board, const std::vector<std::string>& lines);
    bool GetBacksolveInformationForThisBoard(const ChessBoardType& board, InformantRateType& rate,
                                             std::uint16_t& totalVariations, std::int16_t& numericAssessment);

    // Write-back cache of position rows for batch writers (a cap of 0 turns it off). While
    // it is on, FillInEverything and UpdateEverything inside a transaction work on cached
    // rows; FlushRowCache writes the changed ones in key order and must run before the
    // batch commits. Every other reader of positions flushes first. expectedKeys: how many
    // positions the batch writer expects to insert (sizes its record of inserted keys).
    void BeginRowCache(std::size_t capBytes, std::size_t expectedKeys = 0);
    void FlushRowCache();
    void EndRowCache();
    bool RowCacheIsOn() const { return fRowCache != nullptr; }

    // Cache of position rows for a whole-ebook walk, within the walk's memory. While it is
    // on, the position reads (FillInEverything, BoardExists, GetBacksolveInformationForThisBoard,
    // GetFirstBoard, GetBoardAfter, NumberOfPositions) and writes inside a transaction work on
    // held rows: each row read from the file at most once while held, the changed ones
    // written in key order by FlushRowCache (which must run before the walk's transaction
    // commits), or when the memory is full (then the rows held are given up). Outside a
    // transaction, or after another connection's commit, every call goes to the file again.
    void BeginWalkCache(TWalkMemory& memory);
    void EndWalkCache();
    bool WalkCacheIsOn() const { return fWalkCache != nullptr; }
    // The walk will visit most of the ebook: its next read takes the whole position table
    // (as much of it as the memory holds) in one pass in key order.
    void ReadWholeTableForWalk() { fWalkWholeTableWanted = true; }
    // The file's rowid of the board's position (0 when the file has no row for it) and the
    // orientation 0..7 that leads from the board to the stored row: the pair names the board
    // as played exactly, for visited marks held in memory.
    std::int64_t PositionRowId(const ChessBoardType& board, int& orientation);

    // The stored row of a key, read into row (false when there is none), and a row written
    // under its key (an update when the row exists), for batch writers with rows of their own.
    // rowId: the file's rowid of an existing row, found by it instead of by its key; 0 when unknown.
    bool ReadStoredRow(const TChessBoardKeyString& key, TStoredPositionRow& row);
    void WriteStoredRow(std::string_view key, const TStoredPositionRow& row, bool exists, bool keepComments = false,
                        std::int64_t rowId = 0);

    // Position names.
    void UpdateBoardName(const ChessBoardType& board, const BoardNameType& name);
    bool DeleteBoardName(const BoardNameType& name);
    bool DeleteBoardNameByBoard(const ChessBoardType& board);
    void DeleteAllBoardNames();
    bool GetNameForThisBoard(const ChessBoardType& board, BoardNameType& name);
    bool GetBoardForThisName(const BoardNameType& name, ChessBoardType& board);
    bool BoardNameExists(const BoardNameType& name);
    bool BoardHasAName(const ChessBoardType& board);
    int NumberOfBoardNames();
    bool GetBoardNameAfter(BoardNameType& name);
    bool GetBoardNameBefore(BoardNameType& name);

    // Position tags.
    virtual void AddBoardTag(const ChessBoardType& board, std::int32_t tag);
    // Tags many boards, each as AddBoardTag would, written in key order with one
    // statement inside one transaction (the batch export's marks).
    void AddBoardTags(const std::vector<ChessBoardType>& boards, std::int32_t tag);
    bool DeleteBoardTag(const ChessBoardType& board);
    std::int32_t GetTagForBoard(const ChessBoardType& board);
    bool BoardTagExists(const ChessBoardType& board);
    void DeleteAllBoardTags();

    // Training successes.
    void ResetTraining();
    std::int32_t GetNumberOfTrainingSuccessesForBoard(const ChessBoardType& board);
    void SetThisBoardsTrainingSuccessTo(const ChessBoardType& board, std::int32_t count);
    void AddOneTrainingSuccessToBoard(const ChessBoardType& board);
    void RemoveAllTrainingSuccessFromBoard(const ChessBoardType& board);
    bool TrainingDeleteBoard(const ChessBoardType& board);
    bool TrainingBoardExists(const ChessBoardType& board);
    int NumberOfTrainingPositions();

    // Speed learning.
    void AddSpeedLearningBoard(const ChessBoardType& board, const ChessMoveType& move);
    bool SpeedLearningBoardExists(const ChessBoardType& board);
    bool GetFirstSpeedLearningBoard(ChessBoardType& board, ChessMoveType& move);
    bool GetSpeedLearningBoardAfter(ChessBoardType& board, ChessMoveType& move);
    int NumberOfSpeedLearningBoards();
    void DeleteAllSpeedLearningBoards();

    // Walk over the positions in key order.
    bool GetFirstBoard(ChessBoardType& board);
    bool GetBoardAfter(ChessBoardType& board);
    int NumberOfPositions();

    // Bookmark.
    void DeleteBookmark();
    void AddBookmarkPastMove(std::int32_t ply, const ChessMoveType& move);
    void AddBookmarkPosition(const ChessBoardType& board);
    // The whole bookmark (delete, the moves as plies 1..count, the board) in one transaction.
    void WriteBookmark(const ChessBoardType& board, const ChessMoveType* moves, int count);
    bool ReadBookmarkPosition(ChessBoardType& board);
    bool ReadBookmarkPastMove(std::int32_t ply, ChessMoveType& move);

    // Opening code and name from the first comment line of the Codexa ebook's position.
    void GetCodexaInformation(const ChessBoardType& board, std::string& code, std::string& description);

private:
    // Opens the file again after a copy or a rename; a failure is shown by `report`. When
    // another program holds the file locked for now, the connection stays (the ebook was
    // read before), so the ebook is read again once that program lets go.
    void OpenAgain(const std::string& fileName, const std::function<void(const std::exception&)>& report);
    // The last OpenDatabase met the file locked by another connection.
    bool fLockedAtLastOpen = false;
    void ReadEbookPreferences();
    void CreateEbookPreferencesTable();
    int CountRows(TSqliteStatement& statement, const char* routine);
    // Key of the normalised board and the three flags that lead to it.
    TChessBoardKeyString NormalizedKey(const ChessBoardType& board, bool& colours, bool& leftRight,
                                       bool& topBottom);
    TChessBoardKeyString NormalizedKey(const ChessBoardType& board);
    bool BoardExistsByKey(const TChessBoardKeyString& key);
    // The row cache when it can serve this call (on, inside a transaction, checked against
    // other connections), otherwise nullptr after writing out what it held.
    TPositionRowCache* UsableRowCache();
    // Flushes, and when the cache grew past its cap, empties it.
    void FlushRowCache(bool dropWhenFull);
    // The walk cache when it can serve this call (on, inside a transaction, checked against
    // other connections), otherwise nullptr after writing out what it held.
    TWalkRowCache* UsableWalkCache();
    // The held row of a key, read from the file when it is not held; kNone when the cache
    // cannot hold it (a key that is not a plain key, a key the file holds twice).
    TWalkRowCache::TId WalkRow(TWalkRowCache& cache, const TChessBoardKeyString& key);
    // The same for the key of board, which NormalizedKey gave last: the row found is kept with
    // the keyed board, so the walk's next lookups of that board skip packing and finding.
    TWalkRowCache::TId WalkRow(TWalkRowCache& cache, const ChessBoardType& board, const TChessBoardKeyString& key);
    // Reads the rows after `after` (or from the first) in key order into the emptied cache,
    // as many as the memory holds.
    void LoadWalkRun(TWalkRowCache& cache, const TWalkRowCache::TKey* after);
    void FlushWalkCache(bool empty);
    // The next stored key after `after` (the first key when null) for a key-order walk, from
    // the held rows, reading the next batch when the range read whole ends first; served is
    // false when the cache cannot answer (the caller asks the file).
    TWalkRowCache::TId NextWalkRow(TWalkRowCache& cache, const std::string* after, bool& served);
    // Hands the row's board out to a key-order walk (see TWalkCursor).
    void HandOutWalkRow(TWalkRowCache& cache, TWalkRowCache::TId id, ChessBoardType& board);
    void FillIn(TPositionInformation& info, std::vector<std::string>* comments, bool intoRecord);
    void Update(const TPositionInformation& info, const std::vector<std::string>* comments, bool fromRecord,
                bool keepComments = false);
    void InsertBoardName(const ChessBoardType& board, const BoardNameType& name);
    bool BoardNameWalk(BoardNameType& name, bool after);
    bool ReadSpeedLearningRow(TSqliteStatement& statement, ChessBoardType& board, ChessMoveType& move);

    // Where a walk over stored keys stands: the key last read and the board handed out for
    // it. A step from that board goes on from the stored key, never from a key made again.
    struct TWalkCursor {
        bool valid = false;
        std::string storedKey;
        ChessBoardType handedOut{};
        const std::string& From(const ChessBoardType& board);
        void Reached(const std::string& key, const ChessBoardType& board);
    };
    TWalkCursor fPositionWalk;
    TWalkCursor fSpeedLearningWalk;
    bool fNameWalkValid = false;
    std::string fNameWalkStored;
    BoardNameType fNameWalkHandedOut;

    bool fAllowUpdates = true;
    bool fUpdateSilently = false;
    bool fOnlyForReference = false;
    std::vector<std::string> fCodexaMemo;
    std::string fFileName;
    std::string fExpandedFileName;
    TEbookPreferencesRecord fEbookPreferences;
    TChessPosition fNormalizedPosition;
    TSqliteDatabase fSQLite3Connection;
    // What the last read or write of a position row inside a transaction learnt about that
    // row's existence, valid while the connection's change stamp stays the same: saves a
    // read-then-write its second lookup.
    void RememberRow(const TChessBoardKeyString& key, bool exists);
    // Boards keyed lately, their orientation and their key, by a hash of the board: a walk
    // keys a position again when it reads it after its children, and its children when it
    // solves it. With the walk cache on, each also keeps its held row while the cache holds
    // the same rows (walkGeneration).
    struct TKeyedBoard {
        bool valid = false;
        ChessBoardType board{};
        bool colours = false, leftRight = false, topBottom = false;
        TChessBoardKeyString key;
        std::uint64_t walkGeneration = 0;
        TWalkRowCache::TId walkId = TWalkRowCache::kNone;
    };
    static constexpr std::size_t kKeyedBoards = 256;
    std::unique_ptr<TKeyedBoard[]> fKeyedBoards = std::make_unique<TKeyedBoard[]>(kKeyedBoards);
    TKeyedBoard* fLastKeyed = nullptr;
    bool fKnownValid = false;
    TChessBoardKeyString fKnownKey;
    bool fKnownExists = false;
    TSqliteDatabase::TChangeStamp fKnownStamp;
    // The last row read without the cache, kept so its buffers are reused.
    TStoredPositionRow fRowBuffer;
    // The row the last write built, kept so its buffers are reused.
    TStoredPositionRow fWriteRow;
    std::string fAppendText;
    std::unique_ptr<TPositionRowCache> fRowCache;
    std::unique_ptr<TWalkRowCache> fWalkCache;
    TWalkMemory* fWalkMemory = nullptr;
    // Speed-learning pairs a walk added, written in key order with the held rows.
    struct TPendingSpeedLearning {
        TWalkRowCache::TKey Board;
        std::array<char, 4> Move;
    };
    std::vector<TPendingSpeedLearning> fPendingSpeedLearning;
    void WritePendingSpeedLearning();
    void ReleasePendingSpeedLearning();
    bool fWalkWholeTableWanted = false;
    bool fWalkWholeTableRead = false;
    // A pass met a key it cannot hold (damaged, twice in the file): no more passes.
    bool fWalkPassesRefused = false;
    std::int64_t fWalkMisses = 0;
    std::int64_t fWalkRowCount = -1;   // positions, file and held together; -1 unknown
    std::uint64_t fWalkCheckedTransaction = 0;
    std::uint64_t fWalkCheckedRollbacks = 0;
    std::int64_t fWalkCheckedDataVersion = 0;
};
