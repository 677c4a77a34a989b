/*
 * Reads a PGN file game by game, plays its moves on the parser's board and turns them into a
 * stream of TImportOp steps that a TPGNImportApplier merges into the book. Steps gather in fChunk:
 * without a queue each is applied at once on the reading thread, with one whole chunks go to an
 * applying thread. Import sets up both sides, runs ReadGames, joins the applier and settles which
 * failure is told. The values, settings and host must be set before Execute, which reports the end
 * to the host even after a failure.
 */
#include "PGNImporterThreaded.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <optional>

#include "ChessPosition.h"
#include "Globals.h"
#include "SqliteDb.h"
#include "Utils.h"

// Takes a copy of the preferences, so that the import can read and change its settings without
// touching gPreferences.
TPGNImportSettings TPGNImportSettings::FromPreferences()
{
    TPGNImportSettings s;
    s.ImportNumberOfPlies = gPreferences.ImportNumberOfPlies;
    s.ImportPutGameHeaderInLastPositionComment = gPreferences.ImportPutGameHeaderInLastPositionComment;
    s.ImportSuppressDuplicateCommentLines = gPreferences.ImportSuppressDuplicateCommentLines;
    s.FENImportNamingInstruction = gPreferences.FENImportNamingInstruction;
    s.FENImportStartingSequentialName = gPreferences.FENImportStartingSequentialName;
    s.FENImportStartingSequentialNumber = gPreferences.FENImportStartingSequentialNumber;
    s.FENImportDoNotOverwriteExistingNames = gPreferences.FENImportDoNotOverwriteExistingNames;
    return s;
}

// Writes back the naming fields only; the number of plies and the two comment options are left as
// they are.
void TPGNImportSettings::NamingToPreferences() const
{
    gPreferences.FENImportNamingInstruction = FENImportNamingInstruction;
    gPreferences.FENImportStartingSequentialName = FENImportStartingSequentialName;
    gPreferences.FENImportStartingSequentialNumber = FENImportStartingSequentialNumber;
    gPreferences.FENImportDoNotOverwriteExistingNames = FENImportDoNotOverwriteExistingNames;
}

std::string GamesCutOrSkippedText(std::int64_t games, std::int64_t lineOfFirst)
{
    if (games <= 0)
        return "";
    const std::string count = InsertThousandsSeparators(std::to_string(games));
    return (games == 1 ? "1 game was" : count + " games were") +
           std::string(" cut at a move that could not be read, or skipped; the first on line ") +
           InsertThousandsSeparators(std::to_string(lineOfFirst)) + ".";
}

void TPGNImportHost::ShowMessage(const std::string& text) { gUserDialogs().ShowMessage(text); }

namespace {

// Changes the bytes a to z only, whatever the locale. Accented letters stay as they are, so names
// that differ in the case of such a letter do not match.
std::string UpperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Fills fLastMove at the start of a game; fHasLastMove, not this value, tells whether there is a
// move.
constexpr ChessMoveType kNoMove{0, 0, 0, kDiacriticNone};

// Each call of the host from either thread of the import, one at a time.
class TSerialHost : public TPGNImportHost {
public:
    // The lock is held until the wrapped host returns, so a question put by one thread also holds
    // up the other's calls. The dialog's host has room for one pending call and depends on this.
    // ImportingThreadFinished is not forwarded, because Execute calls it once the wrapper is gone.
    explicit TSerialHost(TPGNImportHost* host) : fHost(host) {}
    void UpdateFromImporterThread(const TPGNImportProgress& progress) override
    {
        std::lock_guard lock(fMutex);
        fHost->UpdateFromImporterThread(progress);
    }
    void ShowMessage(const std::string& text) override
    {
        std::lock_guard lock(fMutex);
        fHost->ShowMessage(text);
    }
    void ShowFailure(const std::string& cause, const std::string& message) override
    {
        std::lock_guard lock(fMutex);
        fHost->ShowFailure(cause, message);
    }
    bool AskForFENNamingInstructions(const std::string& white, const std::string& black, const std::string& fen,
                                     TPGNImportSettings& settings) override
    {
        std::lock_guard lock(fMutex);
        return fHost->AskForFENNamingInstructions(white, black, fen, settings);
    }

private:
    TPGNImportHost* fHost;
    std::mutex fMutex;
};

// Thrown on the reader's side when the applier failed and closed the queue.
struct TApplierStopped {};

}  // namespace

// The sign is tested before the cast, since a negative size would turn into a huge unsigned
// number.
std::size_t TPGNImporterThreaded::ExpectedPositions(std::int64_t fileBytes)
{
    return fileBytes > 0 ? static_cast<std::size_t>(fileBytes) / kPGNBytesPerNewPosition : 0;
}

// A cap of 0 means no row cache, and Import then applies the steps without a second thread.
std::size_t TPGNImporterThreaded::RowCacheBytes(std::size_t capMegabytes)
{
    if (capMegabytes == 0)
        return 0;
    // The cap is compared with the sum before anything is subtracted, because an unsigned
    // difference below zero would wrap round. If the reserve were 100, a cap of 300 would give 200
    // megabytes, and caps of 110 or 116 would both give 16.
    const std::size_t reserved = kPageCacheMegabytes + kOtherMemoryMegabytes;
    // A cap below what SQLite and the program need still gets a small cache.
    const std::size_t megabytes = capMegabytes > reserved + 16 ? capMegabytes - reserved : 16;
    return megabytes * 1024 * 1024;
}

// BoardStack gets all its levels here; StartVariation and EndVariation index it by depth minus one
// and do not resize it.
TPGNImporterThreaded::TPGNImporterThreaded()
    : BoardStack(kMaximumVariationDepth)
{
    fStartingBoard = TChessPosition::InitialBoard();
}

TPGNImporterThreaded::~TPGNImporterThreaded() = default;

void TPGNImporterThreaded::SetStartingValues(TBook45* book, const std::string& fileName, TNoveltyColorMarks marks,
                                             bool saveBookmark, TWatchPGNGamesToImport gamesToImport,
                                             const Str80& playerName)
{
    theBook = book;
    fPGNFileName = fileName;
    fNoveltyColorMarks = marks;
    fSaveNoveltyBookmark = saveBookmark;
    fGamesToImport = gamesToImport;
    fPlayerName = playerName;
    fNumberOfGamesImported = 0;
}

// These are the texts for a missing tag, and EndOfGame compares with them to leave unknown parts
// out of the header comment. An empty FEN means the usual starting position.
void TPGNImporterThreaded::ResetTags()
{
    fPGNEvent = "?";
    fPGNSite = "?";
    fPGNDate = "????.??.??";
    fPGNRound = "?";
    fPGNWhitePlayerName = "?";
    fPGNBlackPlayerName = "?";
    fPGNResult = "*";
    fPGNFEN.clear();
}

void TPGNImporterThreaded::Emit(TImportOp op, std::initializer_list<std::string_view> texts)
{
    // The line is recorded now, because the step may be applied much later, when the reader is
    // further on, and a failure has to name the line it came from. FirstText is an index into the
    // chunk's shared list: with 3 texts there already, two new ones give FirstText 3 and TextCount
    // 2.
    op.Line = fReader.CurrentTextFileLine;
    op.FirstText = static_cast<std::uint32_t>(fChunk.Texts.size());
    op.TextCount = static_cast<std::uint32_t>(texts.size());
    for (std::string_view t : texts)
        fChunk.Texts.emplace_back(t);
    EmitOp(op);
}

void TPGNImporterThreaded::EmitLines(TImportOp op, const std::vector<std::string>& lines)
{
    op.Line = fReader.CurrentTextFileLine;
    op.FirstText = static_cast<std::uint32_t>(fChunk.Texts.size());
    op.TextCount = static_cast<std::uint32_t>(lines.size());
    fChunk.Texts.insert(fChunk.Texts.end(), lines.begin(), lines.end());
    EmitOp(op);
}

void TPGNImporterThreaded::EmitOp(const TImportOp& op)
{
    // A step and its texts must stay in one chunk, since FirstText counts within it. That is why
    // Emit and EmitLines add the texts first and the chunk is passed on only after the step is in.
    fChunk.Ops.push_back(op);
    if (!fQueue) {
        // The plain path: applied at once, on this thread.
        fApplier->Apply(fChunk.Ops.back(), fChunk.Texts);
        fChunk.Clear();
    } else if (fChunk.Full()) {
        HandOverChunk();
    }
}

void TPGNImporterThreaded::HandOverChunk()
{
    // Does nothing without a queue or with an empty chunk. A refused Push means that the applier
    // has closed the queue, and the exception takes the reader out of whatever depth it is in.
    if (fQueue && !fChunk.Ops.empty() && !fQueue->Push(fChunk))
        throw TApplierStopped();
}

void TPGNImporterThreaded::Execute()
{
    // Whatever happens, the job is told the import has ended, so its dialog never waits forever.
    try {
        // Import settles failures of reading and applying itself; the handler below takes what
        // escapes it, for instance from the set-up. fErrorMessage is set before
        // ShowFailureMessage, which sends it.
        Import();
    } catch (const std::exception& e) {
        fFailed = true;
        fErrorMessage = std::string("The PGN import stopped: ") + e.what();
        try {
            ShowFailureMessage(e.what());
        } catch (const std::exception&) {
        }
    }
    // fHost is the caller's host again here, even after an exception. The settings carry back the
    // sequential number that the import has used up to now.
    fHost->ImportingThreadFinished(fSettings);
}

void TPGNImporterThreaded::Import()
{
    fNumberOfGamesImported = 0;
    fNumberOfGamesCutOrSkipped = 0;
    fLineOfFirstGameCutOrSkipped = 0;
    fPliesImported = 0;
    fVariationDepth = 0;
    // Zero or negative preference values would read nothing sensible; 500 is the room of a game.
    MaximumPlies = std::clamp(fSettings.ImportNumberOfPlies, 1, kMaxPlies);
    fAskedForFENNamingInstructions = false;
    fAlreadyShowedExceptionErrorMessage.store(false);
    fFailed = false;
    MoveSnippet.clear();
    FinalInformantRate = kNoRate;
    ResetTags();
    fStartingBoard = TChessPosition::InitialBoard();
    fPGNHeader.clear();
    fEmbeddedComment.clear();
    fPGNComment.clear();
    fParser = std::make_unique<TChessParser>();
    fChunk.Clear();

    // Both threads reach the host through one lock while the import runs.
    TSerialHost host(fHost);
    // The wrapper is a local of this method, so fHost must not point to it afterwards. The
    // destructor restores the pointer on each way out, and runs before the wrapper's own because
    // it is declared later.
    struct THostBack {
        TPGNImportHost*& host;
        TPGNImportHost* previous;
        ~THostBack() { host = previous; }
    } hostBack{fHost, fHost};
    fHost = &host;
    // A value set in fRowCacheBytes wins over the cap, even when that value is 0.
    const std::size_t rowCacheBytes =
        fRowCacheBytes ? *fRowCacheBytes : RowCacheBytes(fSettings.ImportMemoryCapMegabytes);
    // The file is opened before the applier is made, because the applier is given an estimate that
    // depends on the file's size. It also shares the flag that keeps a repeated error message to
    // one showing across both threads.
    bool opened = fReader.Open(fPGNFileName);
    fApplier = std::make_unique<TPGNImportApplier>(theBook, &host, fSettings, fNoveltyColorMarks, rowCacheBytes,
                                                   ExpectedPositions(fReader.FileSizeInBytes()),
                                                   &fAlreadyShowedExceptionErrorMessage);
    // A file that cannot be opened is a failure, while an empty one simply has no games. Both
    // still go through the closing steps at the end.
    if (!opened) {
        fFailed = true;
        fErrorMessage = "The PGN file could not be opened: " + fPGNFileName;
        ShowErrorMessage();
    } else if (fReader.FileSizeInBytes() > 0) {
        // With a row cache the games are applied to the ebook on a thread of their own while
        // this one reads and plays the next ones; without, each step is applied at once.
        std::optional<TImportOpQueue> queue;
        std::thread applying;
        std::atomic<bool> applierFailed{false};
        std::string applierFailure, applierCause;
        // Shared by both paths. The texts are written on the applying thread when there is one,
        // and the reader looks at them only after the join.
        auto fail = [&](const std::exception& e, std::int64_t line) {
            fApplier->Abandon();
            applierCause = e.what();
            applierFailure = std::string("The PGN import stopped on line ") + std::to_string(line) + ": " + e.what();
            applierFailed.store(true);
        };
        if (rowCacheBytes > 0) {
            // From here on a non-null fQueue is what selects the two-thread path in EmitOp,
            // ProcessAsMove and ReadGames, so it is set before the thread starts.
            queue.emplace();
            fQueue = &*queue;
            applying = std::thread([&] {
                TImportOpChunk chunk;
                // Lines count from 1: a failure before the first step is on the first line.
                std::int64_t line = 1;
                try {
                    // Begin, each Apply and Finish run on this one thread. Finish comes only after
                    // Pop has reported that nothing more is to come.
                    fApplier->Begin();
                    while (fQueue->Pop(chunk))
                        for (const TImportOp& op : chunk.Ops) {
                            line = op.Line;
                            fApplier->Apply(op, chunk.Texts);
                        }
                    fApplier->Finish();
                } catch (const std::exception& e) {
                    fail(e, line);
                    // Closing the queue is how the reader learns of the failure: its next Push is
                    // refused, or ReadGames sees Closed() before the next game.
                    fQueue->Close();
                }
            });
        }
        std::optional<std::string> readerFailure;
        std::string readerCause;
        try {
            if (!queue)
                fApplier->Begin();
            ReadGames();
            // The last chunk is usually not full, so EmitOp has not passed it on; without this
            // call the final steps would be lost.
            HandOverChunk();
        } catch (const TApplierStopped&) {
        } catch (const std::exception& e) {
            readerCause = e.what();
            readerFailure = std::string("The PGN import stopped on line ") +
                            std::to_string(fReader.CurrentTextFileLine) + ": " + e.what();
            // What was read before the failure is merged.
            try {
                // The second attempt can throw TApplierStopped, which is not a std::exception,
                // hence the catch of everything.
                HandOverChunk();
            } catch (...) {
            }
        }
        if (queue) {
            // Close tells the applier that no more chunks will come, and the join makes its
            // results readable here. fQueue is cleared last because the applying thread uses it to
            // the end.
            fQueue->Close();
            applying.join();
            fQueue = nullptr;
        } else if (!readerFailure) {
            try {
                fApplier->Finish();
            } catch (const std::exception& e) {
                fail(e, fReader.CurrentTextFileLine);
            }
        } else {
            // Without a queue the steps are applied inside ReadGames, so the exception may have
            // come from the applier itself. It is abandoned rather than finished.
            fApplier->Abandon();
        }
        // The games merged before the applier failed; the reader had gone further.
        if (applierFailed.load())
            fNumberOfGamesImported = fApplier->GamesEnded();
        if (applierFailed.load() || readerFailure) {
            fFailed = true;
            // When both sides failed, the applier's failure is the one told.
            fErrorMessage = applierFailed.load() ? applierFailure : *readerFailure;
            ShowFailureMessage(applierFailed.load() ? applierCause : readerCause);
        }
    }
    fParser.reset();
    // The last counters are taken before the reader is closed, after the game count has been
    // corrected for an applier failure.
    UpdateTheScreenCounters();
    fReader.Close();
    // Brings the applier's naming settings, with the sequential number it has reached, into the
    // settings that Execute hands to the host.
    fApplier->NamingSettingsInto(fSettings);
    fRowCacheCounts = fApplier->RowCacheCounts();
    // The bookmark is built from the applier's record of the novelty, so this has to come before
    // the applier is destroyed.
    if (opened && fSaveNoveltyBookmark)
        SaveNoveltyBookmark();
    fApplier.reset();
}

void TPGNImporterThreaded::ReadGames()
{
    fParser->SetBoard(fStartingBoard);
    while (!fReader.AtEndOfFile() && !fUserAskedToStop.load()) {
        // Nothing more is read once the applier has failed.
        if (fQueue && fQueue->Closed())
            throw TApplierStopped();
        fReader.AdvanceToNextHeader();
        if (fReader.AtEndOfFile())
            break;
        ResetTags();
        FinalInformantRate = kNoRate;
        fVariationDepth = 0;
        fPliesImported = 0;
        fFENTagLine = 0;
        fGameCut = false;
        // Taken before the tags are read, so a header cut off by the end of the file is reported
        // at its first line.
        fGameLine = fReader.CurrentTextFileLine;
        ParseHeader();
        // A header that the end of the file cuts off is no game: nothing is written.
        if (fReader.AtEndOfFile()) {
            CountGameCutOrSkipped(fGameLine);
            break;
        }
        // A game of another player leaves no step and is not counted as skipped. The next round's
        // AdvanceToNextHeader passes over its moves.
        if (!GameIsTaken())
            continue;

        if (!fPGNFEN.empty()) {
            TChessPosition position;
            if (!position.MakeBoardFromEPD(fArbitraryStartingBoard, fPGNFEN.view())) {
                fErrorMessage = "The [FEN] tag on line " + std::to_string(fFENTagLine) +
                                " could not be read; that game was skipped.";
                ShowErrorMessage();
                // The bad tag is found before any step for this game was emitted, so the book is
                // not touched by it.
                CountGameCutOrSkipped(fFENTagLine);
                continue;
            }
            fGameStartingBoard = fArbitraryStartingBoard;
            if (!fAskedForFENNamingInstructions && !AskForFENNamingInstructions()) {
                fUserAskedToStop.store(true);
                continue;
            }
            // The question is put once per import, at the first game with a readable FEN, and
            // Cancel ends the loop through the stop flag. The name step goes ahead of kGameStart.
            NameStartingPosition(fGameStartingBoard);
        } else {
            fGameStartingBoard = fStartingBoard;
        }
        // Nothing of an earlier game carries over into this one.
        fParser->SetBoard(fGameStartingBoard);
        // With no move played, the last board is the starting one, so a variation opened at once
        // begins there.
        fLastBoard = fGameStartingBoard;
        fLastMove = kNoMove;
        fHasLastMove = false;
        TImportOp start;
        start.Kind = TImportOpKind::kGameStart;
        start.Board = fGameStartingBoard;
        Emit(start);

        // ParseMoves does not look at the stop flag, so a game under way is read to its end. After
        // a stop EndOfGame is left out and the game is not counted, but kGameDone still follows
        // its kGameStart.
        if (!fUserAskedToStop.load()) {
            ParseMoves();
            if (!fUserAskedToStop.load())
                EndOfGame();
        }
        TImportOp done;
        done.Kind = TImportOpKind::kGameDone;
        Emit(done);
    }
}

// Compares whole names apart from ASCII case: "smith" matches "SMITH" but not "Smith, J". A game
// without the name tag has "?" here.
bool TPGNImporterThreaded::GameIsTaken() const
{
    switch (fGamesToImport) {
    case kImportWhiteGamesOnly:
        return UpperAscii(fPlayerName.view()) == UpperAscii(fPGNWhitePlayerName.view());
    case kImportBlackGamesOnly:
        return UpperAscii(fPlayerName.view()) == UpperAscii(fPGNBlackPlayerName.view());
    default:
        return true;
    }
}

void TPGNImporterThreaded::ParseHeader()
{
    std::string line;
    while (fReader.Current() == '[') {
        // The number is taken before the line is read. If a header has several FEN tags, the last
        // one gives both the line and the value.
        std::int64_t lineNumber = fReader.CurrentTextFileLine;
        fReader.ReadTagLine(line);
        if (ClassifyTagLine(line) == TPGNTag::kFEN)
            fFENTagLine = lineNumber;
        ProcessAsHeaderText(line);
    }
    // Progress is reported once per header, also for games that the player filter then leaves out.
    UpdateTheScreenCounters();
}

void TPGNImporterThreaded::ProcessAsHeaderText(const std::string& line)
{
    const TPGNTag tag = ClassifyTagLine(line);
    // Tags of no interest are dropped before the cost of extracting their value.
    if (tag == TPGNTag::kOther)
        return;
    const std::string value = TagValue(line, fReader.Settings().MaxTagValueLength);
    switch (tag) {
    case TPGNTag::kEvent: fPGNEvent = value; break;
    case TPGNTag::kSite: fPGNSite = value; break;
    case TPGNTag::kDate: fPGNDate = NormalizePGNDate(value); break;
    case TPGNTag::kRound: fPGNRound = value; break;
    case TPGNTag::kWhite: fPGNWhitePlayerName = value; break;
    case TPGNTag::kBlack: fPGNBlackPlayerName = value; break;
    case TPGNTag::kResult:
        // The result signs are compared as the file's bytes.
        FinalInformantRate = ResultInformantRate(ExtractQuotedText(line).view());
        fPGNResult = value;
        break;
    case TPGNTag::kFEN: fPGNFEN = value; break;
    case TPGNTag::kECO:   // the opening code is the index maker's only
    case TPGNTag::kOther: break;
    }
}

void TPGNImporterThreaded::ParseMoves()
{
    // Cleared so that the loop below ends on a header met among this game's moves, not on one
    // noted earlier.
    fReader.ReachedNextHeader = false;
    for (;;) {
        fReader.GetAMoveSnippet(MoveSnippet);
        switch (ClassifyMoveToken(MoveSnippet)) {
        case TMoveTokenKind::kStartVariation:
            StartVariation();
            break;
        case TMoveTokenKind::kEndVariation:
            EndVariation();
            break;
        case TMoveTokenKind::kBraceComment:
            try {
                ReadEmbeddedComment(true);
            } catch (const std::exception& e) {
                // exchange returns the old value, so only the first such error of either thread is
                // shown and the game goes on after it. TApplierStopped is not a std::exception, so
                // it passes this handler and still ends the reading.
                if (!fAlreadyShowedExceptionErrorMessage.exchange(true)) {
                    fHost->ShowMessage(e.what());
                    fHost->ShowMessage("There was a problem interpreting a comment in the PGN file.  Move this "
                                       "window and note the game information.");
                }
            }
            break;
        case TMoveTokenKind::kLineComment:
            // At any depth: a "{" or "[" later on the line is comment text.
            fReader.TreatRestOfLineAsComment();
            break;
        case TMoveTokenKind::kGlyph:
            HandleGlyph();
            break;
        case TMoveTokenKind::kMove:
            if (fVariationDepth <= kMaximumVariationDepth)
                ProcessAsMove();
            break;
        case TMoveTokenKind::kOther:
            break;
        }
        if (fReader.ReachedNextHeader || fReader.AtEndOfFile())
            break;
        // The limit is tested outside variations only, so an open one is read to its end. With a
        // limit of 20 the loop ends right after Black's tenth move.
        if (fVariationDepth == 0 && fPliesImported >= MaximumPlies)
            break;
    }
}

void TPGNImporterThreaded::ProcessAsMove()
{
    if (fVariationDepth > kMaximumVariationDepth || MoveSnippet.empty())
        return;
    Str255 cleaned;
    if (!CleanMoveToken(MoveSnippet, cleaned))
        return;
    // The parser judges the text against the board it holds, so that board must be the position
    // before the move.
    fParser->SetNotation(cleaned.view());
    if (!fParser->NotationIsLegal()) {
        // The rest of the main line cannot be followed: the game is cut here (a variation
        // that cannot be followed ends, and the game goes on). The result "0-1" reads like
        // castling written with zeros and is no move at all.
        if (fVariationDepth == 0 && !fGameCut && MoveSnippet != "0-1") {
            fGameCut = true;
            fGameCutLine = fReader.CurrentTextFileLine;
        }
        return;
    }
    // Only main line moves count. In a variation opened after the 12th ply, the moves carry Ply 12
    // and MainLine false.
    if (fVariationDepth == 0)
        ++fPliesImported;
    TImportOp op;
    op.Kind = TImportOpKind::kMove;
    // The step holds the position before the move together with the move, so it is filled and
    // emitted before MakeMoveNotation changes the board.
    op.Board = *fParser->GetBoard();
    op.Move = fParser->GetChessMove();
    op.MainLine = fVariationDepth == 0;
    op.Ply = fPliesImported;
    // The key is made here, beside the reading, rather than on the applier's thread.
    if (fQueue)
        op.Key.Key = NormalizedBoardKey(fKeyPosition, op.Board, op.Key.Turn);
    Emit(op);
    fParser->MakeMoveNotation();
    // This is the board before the move, which a following variation returns to and to which a
    // glyph for the move belongs.
    fLastBoard = op.Board;
    fLastMove = op.Move;
    fHasLastMove = true;
}

void TPGNImporterThreaded::StartVariation()
{
    // The depth is counted beyond the limit too, so that each closing bracket matches its own
    // opening one. Levels that deep save no board, and ParseMoves skips their moves.
    ++fVariationDepth;
    MoveSnippet.clear();
    if (fVariationDepth <= kMaximumVariationDepth) {
        BoardStackType& level = BoardStack[static_cast<std::size_t>(fVariationDepth - 1)];
        // A variation replaces the last move. After 1.e4 e5 the board with both moves is saved and
        // the parser goes back to the one after 1.e4, where Black's 1...c5 is legal.
        level.CurrentBoard = *fParser->GetBoard();
        level.PreviousBoard = fLastBoard;
        level.PreviousMove = fLastMove;
        level.HadPreviousMove = fHasLastMove;
        fParser->SetBoard(fLastBoard);
    }
}

void TPGNImporterThreaded::EndVariation()
{
    // The final position of the variation is emitted first, because the parser's board is about to
    // be replaced by the saved one.
    TImportOp op;
    op.Kind = TImportOpKind::kStorePosition;
    op.Board = *fParser->GetBoard();
    Emit(op);
    // Only levels that saved a board are restored; a stray closing bracket at depth 0 or a level
    // beyond the limit leaves the parser where it is.
    if (fVariationDepth >= 1 && fVariationDepth <= kMaximumVariationDepth) {
        const BoardStackType& level = BoardStack[static_cast<std::size_t>(fVariationDepth - 1)];
        fParser->SetBoard(level.CurrentBoard);
        fLastBoard = level.PreviousBoard;
        fLastMove = level.PreviousMove;
        fHasLastMove = level.HadPreviousMove;
    }
    --fVariationDepth;
    // A closing bracket without an opening one brings the depth to -1. It is set back to 0 and
    // reported, and reading goes on in the main line.
    if (fVariationDepth < 0) {
        fVariationDepth = 0;
        fErrorMessage = "Corrupt nested variation on line " + std::to_string(fReader.CurrentTextFileLine);
        ShowErrorMessage();
    }
    MoveSnippet.clear();
}

void TPGNImporterThreaded::ReadEmbeddedComment(bool store)
{
    // The comment is read from the file in either case, so that its text is not taken for moves;
    // store only decides whether it becomes a step. It belongs to the position after the last move
    // played.
    fReader.ReadEmbeddedComment(&fEmbeddedComment);
    if (!store)
        return;
    fPGNComment = fEmbeddedComment;
    TImportOp op;
    op.Kind = TImportOpKind::kComment;
    op.Board = *fParser->GetBoard();
    op.Guarded = true;
    EmitLines(op, fPGNComment);
    fPGNComment.clear();
}

void TPGNImporterThreaded::HandleGlyph()
{
    int number = 0;
    const bool ok = ReadNAG(MoveSnippet, number);
    MoveSnippet.clear();
    if (!ok)
        return;
    // Numbers up to 9 judge the last move, so the step carries that move and the board it was
    // played on: "$1" after 1.e4 goes with the starting board and e4. Higher numbers judge the
    // position now on the board.
    if (number <= 9) {
        // Before the first move of a game there is no move to mark.
        if (!fHasLastMove)
            return;
        TImportOp op;
        op.Kind = TImportOpKind::kGlyph;
        op.Board = fLastBoard;
        op.Move = fLastMove;
        op.Number = NAGGlyph(number);
        Emit(op);
    } else {
        UpdatePosition(NAGAssessment(number));
    }
}

void TPGNImporterThreaded::UpdatePosition(InformantRateType rate)
{
    TImportOp op;
    op.Kind = TImportOpKind::kAssessment;
    op.Board = *fParser->GetBoard();
    op.Number = rate;
    Emit(op);
}

void TPGNImporterThreaded::CountGameCutOrSkipped(std::int64_t line)
{
    if (fNumberOfGamesCutOrSkipped++ == 0)
        fLineOfFirstGameCutOrSkipped = line;
}

void TPGNImporterThreaded::EndOfGame()
{
    // What was read of a cut game is merged; it is counted apart from the whole games.
    if (fGameCut)
        CountGameCutOrSkipped(fGameCutLine);
    else
        ++fNumberOfGamesImported;
    if (fSettings.ImportPutGameHeaderInLastPositionComment) {
        fPGNHeader.clear();
        // Each known part brings its own trailing blank and an unknown one leaves nothing. White
        // "A", Black "B", event "Open", result "1-0" and round "3", without site and date, give
        // the lines "A-B Open " and "1-0 Round 3 ".
        const std::string E = fPGNEvent == "?" ? "" : fPGNEvent.str() + " ";
        const std::string S = fPGNSite == "?" ? "" : fPGNSite.str() + " ";
        const std::string R = fPGNResult == "*" ? "" : fPGNResult.str() + " ";
        const std::string D = fPGNRound == "?" ? "" : "Round " + fPGNRound.str() + " ";
        // An unknown date reads as "????.??.??" without a tag and as empty text with one.
        const std::string T = (fPGNDate == "????.??.??" || fPGNDate.empty()) ? "" : fPGNDate.str() + " ";
        fPGNHeader.push_back(fPGNWhitePlayerName.str() + "-" + fPGNBlackPlayerName.str() + " " + E);
        fPGNHeader.push_back(R + S + D + T);
        // The header becomes a comment on the game's last position, ahead of the kEndOfGame step
        // for that same board.
        TImportOp header;
        header.Kind = TImportOpKind::kComment;
        header.Board = *fParser->GetBoard();
        EmitLines(header, fPGNHeader);
    }
    TImportOp op;
    op.Kind = TImportOpKind::kEndOfGame;
    // The meaning of Guarded depends on the kind of step: here it marks a cut game, in
    // kNamingSettings it says that existing names are kept.
    op.Guarded = fGameCut;
    op.Board = *fParser->GetBoard();
    op.Number = FinalInformantRate;
    Emit(op);
    fParser->SetBoard(fStartingBoard);
    fPGNHeader.clear();
    fPliesImported = 0;
}

void TPGNImporterThreaded::UpdateTheScreenCounters()
{
    // These are the reader's counts. With an applying thread they can run ahead of what has been
    // merged.
    TPGNImportProgress p;
    p.GamesImported = fNumberOfGamesImported;
    p.GamesCutOrSkipped = fNumberOfGamesCutOrSkipped;
    p.LineOfFirstGameCutOrSkipped = fLineOfFirstGameCutOrSkipped;
    p.LinesRead = fReader.CurrentTextFileLine;
    p.WhitePlayer = fPGNWhitePlayerName.str();
    p.BlackPlayer = fPGNBlackPlayerName.str();
    p.Site = fPGNSite.str();
    p.BytesReadSoFar = fReader.BytesReadSoFar();
    p.FileSizeInBytes = std::max<std::int64_t>(1, fReader.FileSizeInBytes());
    fHost->UpdateFromImporterThread(p);
}

bool TPGNImporterThreaded::AskForFENNamingInstructions()
{
    // Set before the question, so that it is put at most once per import, whatever the answer.
    fAskedForFENNamingInstructions = true;
    if (!fHost->AskForFENNamingInstructions(fPGNWhitePlayerName.str(), fPGNBlackPlayerName.str(), fPGNFEN.str(),
                                            fSettings))
        return false;
    // The answers reach the names given from here on.
    TImportOp op;
    // The answers travel as a step because the applier may be on another thread. The order of the
    // stream puts them before the names they are for. Number holds the instruction, Ply the
    // starting number and the text the starting name.
    op.Kind = TImportOpKind::kNamingSettings;
    op.Number = fSettings.FENImportNamingInstruction;
    op.Ply = fSettings.FENImportStartingSequentialNumber;
    op.Guarded = fSettings.FENImportDoNotOverwriteExistingNames;
    Emit(op, {fSettings.FENImportStartingSequentialName});
    return true;
}

void TPGNImporterThreaded::NameStartingPosition(const ChessBoardType& board)
{
    TImportOp op;
    op.Kind = TImportOpKind::kNameStart;
    op.Board = board;
    // The applier gets the texts in this order: White, Black, FEN. Emit copies them, so the views
    // need to last only for the call.
    Emit(op, {fPGNWhitePlayerName.view(), fPGNBlackPlayerName.view(), fPGNFEN.view()});
}

void TPGNImporterThreaded::SaveNoveltyBookmark()
{
    // Runs after the applying thread has been joined, so nothing else of the import uses the book
    // now. Each part has its own handler: a failure is told but does not make the import count as
    // failed.
    try {
        theBook->DeleteBookmark();
    } catch (const std::exception&) {
        fHost->ShowMessage("There was a problem deleting the bookmark.");
    }
    // Plies and the entries of BookmarkMoves are both numbered from 1. The first failing move ends
    // the loop, since later ones would leave a gap in the line, but the position is still added
    // below.
    for (int ply = 1; ply <= fApplier->PliesPlayedToNovelty(); ++ply) {
        try {
            theBook->AddBookmarkPastMove(ply, fApplier->BookmarkMoves()[ply]);
        } catch (const std::exception&) {
            fHost->ShowMessage("TEbookWindow.UpdateBookMark() Error adding past move.");
            break;
        }
    }
    try {
        theBook->AddBookmarkPosition(fApplier->BookmarkBoard());
    } catch (const std::exception&) {
        fHost->ShowMessage("TEbookWindow.UpdateBookMark() Error adding position.");
    }
}

void TPGNImporterThreaded::ShowErrorMessage() { fHost->ShowMessage(fErrorMessage); }

// The bare cause goes along with the full message so that the host can tell whether that error has
// been shown already.
void TPGNImporterThreaded::ShowFailureMessage(const std::string& cause) { fHost->ShowFailure(cause, fErrorMessage); }
