#pragma once
// The PGN import: reads one PGN file and merges every game into an ebook. Execute is the
// body of the import's worker thread (the job's dialog owns the thread); everything the
// import shows or asks goes through its TPGNImportHost, which the dialog runs on the GUI
// thread. Writes are grouped in transactions of a batch of games.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Book45.h"
#include "GTypes.h"
#include "PGNImportApplier.h"
#include "PGNReader.h"
#include "Parser.h"
#include "PositionInformation.h"

// The preference fields an import reads. The worker works on its own copy; the GUI thread
// takes the copy from gPreferences before the start and writes the changes back.
struct TPGNImportSettings {
    std::int32_t ImportNumberOfPlies = 500;
    bool ImportPutGameHeaderInLastPositionComment = true;
    bool ImportSuppressDuplicateCommentLines = true;
    std::int32_t FENImportNamingInstruction = 2;
    std::string FENImportStartingSequentialName = "Puzzle";
    std::int32_t FENImportStartingSequentialNumber = 1;
    bool FENImportDoNotOverwriteExistingNames = true;
    // Memory cap of the import: SQLite's page cache, the import's write-back row cache and a
    // margin for everything else. 0 turns the row cache off, so every position is read and
    // written straight through SQLite, on one thread. 1024 MB holds, beside the page cache,
    // the record of every key of an import of some nine million new positions and batches of
    // two million rows, one being written while the next is applied: an import of 7.8 million
    // positions then writes its rows in four flushes, where 512 MB takes seven and twice the
    // time (each flush journals and rewrites nearly every page written before it). The memory
    // is taken only while an import runs and given back when it ends.
    std::size_t ImportMemoryCapMegabytes = 1024;

    static TPGNImportSettings FromPreferences();
    // The four naming fields back into gPreferences (GUI thread).
    void NamingToPreferences() const;
};

struct TPGNImportProgress {
    std::int64_t GamesImported = 0;
    // Games cut at a move that could not be read, and games skipped (an unreadable [FEN]
    // tag, a header cut off by the end of the file); the line where the first was found.
    std::int64_t GamesCutOrSkipped = 0;
    std::int64_t LineOfFirstGameCutOrSkipped = 0;
    std::int64_t LinesRead = 0;
    std::string WhitePlayer;
    std::string BlackPlayer;
    std::string Site;
    std::int64_t BytesReadSoFar = 0;
    std::int64_t FileSizeInBytes = 1;
};

// The import summary's line on games cut at a move that could not be read or skipped;
// empty when there were none.
std::string GamesCutOrSkippedText(std::int64_t games, std::int64_t lineOfFirst);

// What the worker asks of the GUI thread; each call returns when the GUI thread has run it.
// The plain host runs everything at once on the calling thread (batch use, benchmarks).
class TPGNImportHost {
public:
    virtual ~TPGNImportHost() = default;
    virtual void UpdateFromImporterThread(const TPGNImportProgress& progress) {}
    virtual void ShowMessage(const std::string& text);
    // The message of a failure that ended the import; cause is the failure's own text, which
    // the store may have shown already.
    virtual void ShowFailure(const std::string& cause, const std::string& message) { ShowMessage(message); }
    // The naming question with the first [FEN] game's values; on OK the answers go into
    // settings and true comes back.
    virtual bool AskForFENNamingInstructions(const std::string& white, const std::string& black,
                                             const std::string& fen, TPGNImportSettings& settings)
    {
        return true;
    }
    // The last call of the worker's body; settings as the import leaves them.
    virtual void ImportingThreadFinished(const TPGNImportSettings& settings) {}
};

// One saved variation level.
struct BoardStackType {
    ChessBoardType CurrentBoard;
    ChessBoardType PreviousBoard;
    ChessMoveType PreviousMove;
    bool HadPreviousMove;
};

class TPGNImporterThreaded {
public:
    static constexpr int kMaximumVariationDepth = 120;
    // Games of the first transaction, and the fewest of every later one. Every commit makes
    // the pages written so far old ones, which the next transaction journals again before
    // changing them, and its rows reach nearly every page of the key index: large batches
    // write far less. Each later batch may have twice the games of the one before, and with
    // a row cache ends sooner when its rows fill half the cache (the other half then takes
    // the next batch while the writer writes this one).
    static constexpr int kGamesPerTransaction = 10000;
    // Of the memory cap: SQLite's page cache and what the rest of the program needs (its
    // libraries, the reader's queue, SQLite beside its pages: about 70 MB measured), with
    // room for the row cache's freed blocks of one size that a row of another cannot take.
    static constexpr std::size_t kPageCacheMegabytes = 64;
    static constexpr std::size_t kOtherMemoryMegabytes = 128;
    // The row cache's share of a memory cap (0 for a cap of 0).
    static std::size_t RowCacheBytes(std::size_t capMegabytes);
    // Game files of bare move text hold about one new position per ten bytes (9.5 and 10.9
    // in the two large real sets); comments and repeated openings make fewer.
    static constexpr std::size_t kPGNBytesPerNewPosition = 10;
    static std::size_t ExpectedPositions(std::int64_t fileBytes);

    TPGNImporterThreaded();
    virtual ~TPGNImporterThreaded();

    void SetStartingValues(TBook45* book, const std::string& fileName, TNoveltyColorMarks marks,
                           bool saveBookmark, TWatchPGNGamesToImport gamesToImport, const Str80& playerName);
    void SetSettings(const TPGNImportSettings& settings) { fSettings = settings; }
    void SetHost(TPGNImportHost* host) { fHost = host; }
    // The row cache's size in bytes in place of its share of the memory cap (0: no cache).
    void SetRowCacheBytes(std::size_t bytes) { fRowCacheBytes = bytes; }

    // The whole import; returns when it has ended (the host has been told).
    void Execute();
    // From the GUI thread while the worker runs.
    void AskToStop() { fUserAskedToStop.store(true); }

    bool UserAskedToStop() const { return fUserAskedToStop.load(); }
    // A failure ended the import (shown once through the host).
    bool Failed() const { return fFailed; }
    std::int64_t GetNumberOfGamesImported() const { return fNumberOfGamesImported; }
    std::int64_t GetNumberOfGamesCutOrSkipped() const { return fNumberOfGamesCutOrSkipped; }
    std::int64_t GetLineOfFirstGameCutOrSkipped() const { return fLineOfFirstGameCutOrSkipped; }
    std::int64_t GetNumberOfLinesRead() const { return fReader.CurrentTextFileLine; }
    const TPGNImportSettings& Settings() const { return fSettings; }
    // What the import's row cache did (for the benchmarks).
    const TImportRowCache::TCounts& RowCacheCounts() const { return fRowCacheCounts; }

protected:
    virtual void ProcessAsHeaderText(const std::string& line);
    virtual void ProcessAsMove();
    virtual void EndOfGame();
    virtual void StartVariation();
    virtual void EndVariation();
    virtual void ReadEmbeddedComment(bool store);
    virtual void ParseHeader();
    virtual void ParseMoves();

    void HandleGlyph();
    void UpdatePosition(InformantRateType rate);
    void UpdateTheScreenCounters();
    bool AskForFENNamingInstructions();
    void NameStartingPosition(const ChessBoardType& board);
    void SaveNoveltyBookmark();
    void ShowErrorMessage();
    // fErrorMessage, the message of the failure whose own text is cause.
    void ShowFailureMessage(const std::string& cause);
    void CountGameCutOrSkipped(std::int64_t line);

private:
    void Import();
    void ReadGames();
    void ResetTags();
    bool GameIsTaken() const;
    // What a step does to the ebook goes to the applier: with the texts it refers to, at the
    // reader's current line.
    void Emit(TImportOp op, std::initializer_list<std::string_view> texts = {});
    void EmitLines(TImportOp op, const std::vector<std::string>& lines);
    void EmitOp(const TImportOp& op);
    void HandOverChunk();

    TPGNReader fReader;
    TBook45* theBook = nullptr;
    std::unique_ptr<TPGNImportApplier> fApplier;
    TImportOpQueue* fQueue = nullptr;
    TImportOpChunk fChunk;
    TChessPosition fKeyPosition;
    std::unique_ptr<TChessParser> fParser;
    TPGNImportHost fPlainHost;
    TPGNImportHost* fHost = &fPlainHost;
    TPGNImportSettings fSettings;

    std::int64_t fNumberOfGamesImported = 0;
    std::int64_t fNumberOfGamesCutOrSkipped = 0;
    std::int64_t fLineOfFirstGameCutOrSkipped = 0;
    bool fGameCut = false;
    std::int64_t fGameCutLine = 0;
    std::int64_t fGameLine = 0;
    std::int32_t fPliesImported = 0;
    std::int32_t MaximumPlies = 500;
    std::string MoveSnippet;
    ChessBoardType fStartingBoard{};
    ChessBoardType fArbitraryStartingBoard{};
    ChessBoardType fGameStartingBoard{};
    InformantRateType FinalInformantRate = kNoRate;
    TNoveltyColorMarks fNoveltyColorMarks;
    std::int32_t fVariationDepth = 0;
    Str80 fPGNEvent, fPGNSite, fPGNDate, fPGNRound, fPGNWhitePlayerName, fPGNBlackPlayerName, fPGNResult, fPGNFEN;
    std::int64_t fFENTagLine = 0;
    std::vector<BoardStackType> BoardStack;   // levels 1..120 at index 0..119
    ChessBoardType fLastBoard{};
    ChessMoveType fLastMove{};
    bool fHasLastMove = false;
    std::vector<std::string> fPGNHeader;
    std::vector<std::string> fEmbeddedComment;
    std::vector<std::string> fPGNComment;
    std::string fErrorMessage;
    std::atomic<bool> fUserAskedToStop{false};
    std::string fPGNFileName;
    bool fAskedForFENNamingInstructions = false;
    // Shared with the applier, which stores the comments.
    std::atomic<bool> fAlreadyShowedExceptionErrorMessage{false};
    TWatchPGNGamesToImport fGamesToImport = kImportWhiteAndBlackGames;
    bool fSaveNoveltyBookmark = false;
    Str80 fPlayerName;
    bool fFailed = false;
    std::optional<std::size_t> fRowCacheBytes;
    TImportRowCache::TCounts fRowCacheCounts;
};
