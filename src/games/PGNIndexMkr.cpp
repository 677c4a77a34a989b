/*
 * Reads a PGN file from start to end and writes one database row per game, holding its byte
 * offset, players, date, result, ECO code and first moves. Convert checks the file, builds the
 * index under a temporary name, runs Scan and renames the index when the scan was complete. For
 * each game Scan calls ParseHeader, ParseMoves and EndOfGame, which share the tag fields,
 * GameMoves and the parser's board. The progress dialog is both display and stop switch: events
 * handled between games let its flag change.
 */
#include "PGNIndexMkr.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "ChessPosition.h"
#include "GameIndexValues.h"
#include "ModalRunner.h"
#include "MoveCode.h"
#include "PGNIndexMakerDialogs.h"
#include "Parser.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

// Window messages are processed at least this often while the file is read.
constexpr std::uint64_t kEventsEveryMs = 50;
// The counters on screen change at most this often.
constexpr std::uint64_t kCountersEveryMs = 100;

// Changes only a to z, so other bytes, including those of UTF-8 characters, stay as they are and
// the length is kept.
std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// The extension is compared without regard to case and cut off by its length: "games.pgn" loses 4
// characters and becomes "games.TK4". For an extension other than these two the result is empty,
// which callers must expect.
std::string IndexFileNameFor(const std::string& gameFileName)
{
    const fs::path path(gameFileName);
    const std::string extension = UpperAscii(path.extension().string());
    if (extension != ".PGN" && extension != ".TKM")
        return {};
    return gameFileName.substr(0, gameFileName.size() - extension.size()) + ".TK4";
}

bool HasPGNExtension(const std::string& fileName)
{
    return UpperAscii(fs::path(fileName).extension().string()) == ".PGN";
}

// Returned by reference so that a caller can change the pause for later runs; zero or less skips
// it.
int& TPGNIndexMaker::ClosingPauseMilliseconds()
{
    static int pause = 2000;
    return pause;
}

TPGNIndexMaker::TPGNIndexMaker()
    : fReader(TPGNReaderSettings{256 * 1024, kMaxTagLength}),
      fGameIndex(std::make_unique<TGameIndex01>()),
      fParser(std::make_unique<TChessParser>()),
      StartingBoard(TChessPosition::InitialBoard())
{
    ResetTags();
}

TPGNIndexMaker::~TPGNIndexMaker() = default;

// Runs before each header, so a game that lacks a tag gets these placeholders and not the previous
// game's values. An empty FEN is what tells Scan to play from the initial position.
void TPGNIndexMaker::ResetTags()
{
    fPGNWhitePlayerName = "?";
    fPGNBlackPlayerName = "?";
    fPGNDate = "????.??.??";
    fPGNResult = "*";
    fPGNECOCode = "???";
    fPGNFEN.clear();
}

// fDialog is set only while Convert is at work; without it nothing can ask for a stop.
bool TPGNIndexMaker::StopRequested() const { return fDialog && fDialog->fWantsToStop; }

// Called once per game, but hands over to Qt only when 50 ms have passed: after a call at tick
// 1000, tick 1030 returns at once and tick 1050 processes events. A click on Stop is delivered
// here and seen at the next StopRequested.
void TPGNIndexMaker::ProcessEventsWhenDue()
{
    const std::uint64_t now = TickCountMilliseconds();
    if (now - fLastEventsTick < kEventsEveryMs)
        return;
    fLastEventsTick = now;
    QCoreApplication::processEvents();
}

// Returns true only if the whole file was scanned and the index got its final name. The early
// returns, for a file that cannot be measured or opened or is empty, show a message and leave an
// existing index alone. Past them, the old index is removed before the scan, so a stop or failure
// then leaves no index, and the results dialog appears in either case.
bool TPGNIndexMaker::Convert(const std::string& pgnFileName)
{
    if (!HasPGNExtension(pgnFileName))
        InternalCheckFailure("TPGNIndexMaker.Convert() expected a .PGN file name.\r" + pgnFileName);
    fStopped = false;

    // Measuring and reading both open the file read-only: a collection the user may only
    // read can still be indexed.
    std::error_code ec;
    const auto size = fs::file_size(pgnFileName, ec);
    if (ec) {
        ShowModalErrorMessage("There was a problem opening the PGN file.\r" + ec.message());
        return false;
    }
    if (size == 0) {
        ShowModalErrorMessage("The PGN file " + pgnFileName + " was empty.");
        return false;
    }
    FileSizeInBytes = static_cast<std::int64_t>(size);
    if (!fReader.Open(pgnFileName)) {
        ShowModalErrorMessage(std::string("There was a problem opening the PGN file.\r") + std::strerror(errno));
        return false;
    }

    fTK4FileName = IndexFileNameFor(pgnFileName);
    // For "games.pgn" the work goes into "games.indexing.TK4" in the same folder, so an unfinished
    // index never carries the final name.
    const std::string partialName = fTK4FileName.substr(0, fTK4FileName.size() - 4) + ".indexing.TK4";
    bool written = false;
    TPGNIndexMakerProgressDialog& dialog = PGNIndexMakerProgressDialog();
    fDialog = &dialog;
    dialog.fWantsToStop = false;
    dialog.ImportingFromLabel->setText(Text(pgnFileName));
    try {
        // The old index goes first, as making an index always replaced it.
        if (fs::exists(fs::symlink_status(fTK4FileName, ec)) && !fs::remove(fTK4FileName, ec))
            throw EFileProblem("A database already exists that cannot be deleted. \r" + fTK4FileName);
        fGameIndex->CreateDatabase(partialName, FileSizeInBytes);
        // The cache size set below is negative, which SQLite reads as KiB: 4096 KiB, or 4 MiB.
        fGameIndex->OpenDatabase(partialName, false, false);
        // Rows arrive in file order; a bounded page cache keeps memory flat for any size.
        fGameIndex->Database().Exec("PRAGMA cache_size=-4096");
        dialog.show();
        dialog.SetBusy(true);
        // Must be set before the counters are updated, since they work out the elapsed time from
        // it.
        fStartingTickCount = TickCountMilliseconds();
        UpdateTheScreenCounters();
        QCoreApplication::processEvents();
        written = Scan();
        if (written) {
            // The information row names the file's index, not the temporary name.
            fGameIndex->Database()
                .Prepare("UPDATE tpgnfileinformation SET ffilename = :ffilename")
                .Bind(":ffilename", fTK4FileName)
                .Execute();
        }
        // The file is renamed next, so the database has to be closed first, whether or not the
        // scan was completed.
        fGameIndex->CloseDatabase();
        if (written) {
            fs::rename(partialName, fTK4FileName, ec);
            if (ec)
                throw EFileProblem("The PGN index could not be saved.\r" + fTK4FileName + "\r" + ec.message());
        }
    } catch (const std::exception& e) {
        // An exception can come from any step above, even the rename, so success is taken back
        // here and the cleanup below runs.
        written = false;
        fGameIndex->CloseDatabase();
        ShowModalErrorMessage(e.what());
    }
    if (!written) {
        // Covers both a stop and a failure. The second name is the rollback journal SQLite may
        // keep beside the database; a file that is not there is no error.
        fs::remove(partialName, ec);
        fs::remove(partialName + "-journal", ec);
    }
    fReader.Close();

    dialog.SetBusy(false);
    // Also sets fLastCountersTick, the end time used in the speed below. The + 1 there keeps the
    // divisor above zero: 30000 lines in 1499 ms give 30000 * 1000 / 1500 = 20000.
    UpdateTheScreenCounters();
    // The results give the speed of the whole scan: on a small file the counters end before
    // the 200 ms after which they measure it.
    fLastLinesPerSecond = static_cast<double>(fReader.CurrentTextFileLine) * 1000.0 /
                          static_cast<double>(fLastCountersTick - fStartingTickCount + 1);
    QCoreApplication::processEvents();
    if (const int pause = ClosingPauseMilliseconds(); pause > 0 && dialog.isVisible()) {
        // The dialog stays readable (and repaints) but takes no input during the pause.
        QEventLoop loop;
        QTimer::singleShot(pause, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    dialog.hide();
    // From here on StopRequested answers false and counter updates no longer touch the dialog.
    fDialog = nullptr;

    TPGNIndexMakerResultsDialog& results = PGNIndexMakerResultsDialog();
    // Shows the name of the index, not of the PGN file that was read.
    results.PGNFileNameLabel->setText(Text(fTK4FileName));
    results.GamesIndexedLabel->setText(QString::number(GamesImported));
    results.LinesPerSecondLabel->setText(
        Text(InsertThousandsSeparators(std::to_string(std::llround(fLastLinesPerSecond)))));
    const std::uint64_t elapsed = TickCountMilliseconds() - fStartingTickCount;
    // Whole seconds only: 2999 ms is shown as 2 seconds.
    results.TimeElapsedLabel->setText(QString::number(elapsed / 1000) + " seconds");
    RunModalDialog(results);
    return written;
}

// Games are added in batches, since a transaction for each row would be far slower in SQLite. The
// optional lets the loop end one transaction and start the next in place. A stop still commits the
// last batch, but the false result makes Convert delete the file.
bool TPGNIndexMaker::Scan()
{
    std::optional<TSqliteTransaction> batch(std::in_place, fGameIndex->Database());
    fRowsInTransaction = 0;
    fParser->SetBoard(StartingBoard);
    while (!fReader.AtEndOfFile() && !StopRequested()) {
        fReader.AdvanceToNextHeader();
        if (fReader.AtEndOfFile())
            break;
        // Taken before ParseHeader moves on, so the row points at the start of the game's header
        // and not at its moves.
        fGameStartsAtByte = fReader.Offset();
        ParseHeader();
        fMoveCodeFromStart = true;
        fParser->SetBoard(StartingBoard);
        if (!fPGNFEN.empty()) {
            // Move orders run from the initial position: a game set up elsewhere gets no
            // move code, and one whose FEN cannot be read is played from the start.
            ChessBoardType board{};
            TChessPosition position;
            if (position.MakeBoardFromEPD(board, fPGNFEN))
                fParser->SetBoard(board);
            fMoveCodeFromStart = false;
            if (BoardsAreEqual(board, StartingBoard))
                fMoveCodeFromStart = true;
        }
        // Until a move is made, the board before the last move is the starting one, so a variation
        // opened that early has a valid board to return to.
        fLastBoard = *fParser->GetBoard();
        if (!StopRequested())
            ParseMoves();
        if (!StopRequested())
            EndOfGame();
        if (fRowsInTransaction >= kGamesPerTransaction) {
            batch->Commit();
            batch.emplace(fGameIndex->Database());
            fRowsInTransaction = 0;
        }
        ProcessEventsWhenDue();
    }
    batch->Commit();
    fStopped = StopRequested();
    return !fStopped;
}

// Reads tag lines for as long as one follows directly, and leaves the reader at the first
// character that is not "[", where ParseMoves takes over.
void TPGNIndexMaker::ParseHeader()
{
    ResetTags();
    std::string line;
    while (fReader.Current() == '[') {
        fReader.ReadTagLine(line);
        // A line the file ends inside is no tag.
        if (!fReader.AtEndOfFile())
            ProcessAsHeaderText(line);
    }
    // The count is tested first, so the clock is read only when it is a multiple of ten. At 20
    // games with 60 ms since the last update, nothing is redrawn.
    if (GamesImported % 10 == 0 && TickCountMilliseconds() - fLastCountersTick >= kCountersEveryMs)
        UpdateTheScreenCounters();
}

// Each value is cut to kMaxTagLength, and if a tag occurs twice the later one wins.
void TPGNIndexMaker::ProcessAsHeaderText(const std::string& line)
{
    const TPGNTag tag = ClassifyTagLine(line);
    switch (tag) {
    case TPGNTag::kResult: fPGNResult = TagValue(line, kMaxTagLength); break;
    case TPGNTag::kDate: fPGNDate = TagValue(line, kMaxTagLength); break;
    case TPGNTag::kWhite: fPGNWhitePlayerName = TagValue(line, kMaxTagLength); break;
    case TPGNTag::kBlack: fPGNBlackPlayerName = TagValue(line, kMaxTagLength); break;
    case TPGNTag::kECO: fPGNECOCode = TagValue(line, kMaxTagLength); break;
    case TPGNTag::kFEN: fPGNFEN = TagValue(line, kMaxTagLength); break;
    default: break;   // Event, Site and Round are read but not indexed
    }
}

// Takes one token at a time until the next header, the end of the file or MaximumPlies. A token is
// handled before these tests, so the last one of a game is not lost. The ply limit is tested only
// at depth 0, so it does not break off inside a variation.
void TPGNIndexMaker::ParseMoves()
{
    fReader.ReachedNextHeader = false;
    VariationDepth = 0;
    PliesImported = 0;
    for (;;) {
        fReader.GetAMoveSnippet(MoveSnippet);
        switch (ClassifyMoveToken(MoveSnippet)) {
        case TMoveTokenKind::kStartVariation: StartVariation(); break;
        case TMoveTokenKind::kEndVariation: EndVariation(); break;
        case TMoveTokenKind::kBraceComment: fReader.ReadEmbeddedComment(nullptr); break;
        case TMoveTokenKind::kLineComment:
            // At any depth: a "{" or "[" later on the line is comment text.
            fReader.TreatRestOfLineAsComment();
            break;
        case TMoveTokenKind::kGlyph: HandleGlyph(); break;
        case TMoveTokenKind::kMove:
            // Moves nested deeper than the board stack are skipped, while their brackets are still
            // counted, so the depth is right again when they close.
            if (VariationDepth <= kMaxVariationDepth)
                ProcessAsMove();
            break;
        case TMoveTokenKind::kOther: break;
        }
        if (fReader.ReachedNextHeader || fReader.AtEndOfFile())
            break;
        if (VariationDepth == 0 && PliesImported >= MaximumPlies)
            break;
    }
}

// A token that cannot be cleaned or is not legal on the current board is dropped without ending
// the game. Main line moves are stored from index 1; past kMaxStoredPlies they are still counted
// and played. The board is copied before the move, because the next variation starts from it.
void TPGNIndexMaker::ProcessAsMove()
{
    Str255 cleaned;
    if (!CleanMoveToken(MoveSnippet, cleaned))
        return;
    fParser->SetNotation(cleaned.view());
    if (!fParser->NotationIsLegal())
        return;
    if (VariationDepth == 0) {
        ++PliesImported;
        if (PliesImported <= kMaxStoredPlies)
            GameMoves[static_cast<std::size_t>(PliesImported)] = fParser->GetChessMove();
    }
    const ChessBoardType before = *fParser->GetBoard();
    fParser->MakeMoveNotation();
    fLastBoard = before;
}

// A variation replaces the last move, so it starts from the board before that move. After 1.e4 e5,
// the text "(1...c5" returns to the board after 1.e4, where c5 is legal. Both boards are saved for
// EndVariation; below the deepest level only the depth changes.
void TPGNIndexMaker::StartVariation()
{
    ++VariationDepth;
    MoveSnippet.clear();
    if (VariationDepth >= 1 && VariationDepth <= kMaxVariationDepth) {
        BoardStack[static_cast<std::size_t>(VariationDepth)] = {*fParser->GetBoard(), fLastBoard};
        fParser->SetBoard(fLastBoard);
    }
}

// Restores the pair saved at this depth, so the main line goes on as if the variation had not been
// read. A closing bracket without an opening one leaves the depth at 0.
void TPGNIndexMaker::EndVariation()
{
    if (VariationDepth >= 1 && VariationDepth <= kMaxVariationDepth) {
        const BoardStackEntry& entry = BoardStack[static_cast<std::size_t>(VariationDepth)];
        fParser->SetBoard(entry.CurrentBoard);
        fLastBoard = entry.LastBoard;
    }
    if (VariationDepth > 0)
        --VariationDepth;
    MoveSnippet.clear();
}

// Turns the collected tags and moves into one row. With two characters a ply, 30 / 2 = 15 plies
// are enough: a game of 80 plies codes 15, one of 9 codes all 9. A game set up from another
// position keeps an empty code but is still added and counted.
void TPGNIndexMaker::EndOfGame()
{
    ++GamesImported;
    std::string code;
    if (fMoveCodeFromStart) {
        // Only the plies that reach into the 30 characters of the move order are coded.
        const std::int64_t plies = std::min<std::int64_t>(PliesImported, kGameIndexMoveOrderLength / 2);
        code = MoveCode(&GameMoves[1], static_cast<int>(plies));
    }
    TDatabaseGameInformation row;
    row.FilePosition = fGameStartsAtByte;
    row.WhitePlayerName = IndexPlayerName(fPGNWhitePlayerName);
    row.BlackPlayerName = IndexPlayerName(fPGNBlackPlayerName);
    row.ECOCode = IndexECOCode(fPGNECOCode);
    row.MoveOrder = IndexMoveOrder(code);
    row.Date = IndexDate(fPGNDate);
    row.Result = IndexResult(fPGNResult);
    fGameIndex->AddGame(row);
    ++fRowsInTransaction;
    fParser->SetBoard(StartingBoard);
    PliesImported = 0;
}

// The time is noted even without a dialog, as ParseHeader uses it to space out the updates.
void TPGNIndexMaker::UpdateTheScreenCounters()
{
    fLastCountersTick = TickCountMilliseconds();
    if (!fDialog)
        return;
    fDialog->LinesReadLabel->setText(QString::number(fReader.CurrentTextFileLine));
    fDialog->WhitePlayerLabel->setText(Text(fPGNWhitePlayerName));
    fDialog->BlackPlayerLabel->setText(Text(fPGNBlackPlayerName));
    // At the end of the file the full size is used, so the bar reaches 100. Before that the
    // percentage is cut down: 1500000 of 4000000 bytes gives 37.
    const std::int64_t consumed = fReader.AtEndOfFile() ? FileSizeInBytes : fReader.Offset();
    fDialog->ProgressBar->setValue(static_cast<int>(consumed * 100 / std::max<std::int64_t>(FileSizeInBytes, 1)));
    const std::uint64_t elapsed = fLastCountersTick - fStartingTickCount;
    // A speed taken over a very short time would jump about, so the first 200 ms leave the label
    // alone. After that, 50000 lines in 2500 ms give 20000.
    if (elapsed > 200) {
        fLastLinesPerSecond = static_cast<double>(fReader.CurrentTextFileLine) * 1000.0 / static_cast<double>(elapsed);
        fDialog->SpeedLabel->setText(Text(InsertThousandsSeparators(std::to_string(std::llround(fLastLinesPerSecond)))));
    }
}
