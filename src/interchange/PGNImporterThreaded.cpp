#include "PGNImporterThreaded.h"

#include <algorithm>
#include <optional>

#include "ChessPosition.h"
#include "Globals.h"
#include "SqliteDb.h"
#include "Utils.h"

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

std::string UpperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string ZeroPadded(std::int32_t n)
{
    std::string digits = std::to_string(n);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

constexpr ChessMoveType kNoMove{0, 0, 0, kDiacriticNone};

// A larger page cache of the ebook's connection while an import runs (a fixed size, so
// memory does not grow with the file); the connection's own size comes back afterwards.
class ImportPageCache {
public:
    static constexpr int kKibibytes = static_cast<int>(TPGNImporterThreaded::kPageCacheMegabytes * 1024);
    explicit ImportPageCache(TSqliteDatabase& db) : fDb(db), fPrevious(db.QueryText("PRAGMA cache_size"))
    {
        fDb.Exec("PRAGMA cache_size=-" + std::to_string(kKibibytes));
    }
    ~ImportPageCache()
    {
        try {
            // A number read back from SQLite itself, so the text is safe to reuse.
            fDb.Exec("PRAGMA cache_size=" + std::to_string(std::stoll(fPrevious)));
        } catch (const std::exception&) {
        }
    }

private:
    TSqliteDatabase& fDb;
    std::string fPrevious;
};

}  // namespace

std::size_t TPGNImporterThreaded::ExpectedPositions(std::int64_t fileBytes)
{
    return fileBytes > 0 ? static_cast<std::size_t>(fileBytes) / kPGNBytesPerNewPosition : 0;
}

std::size_t TPGNImporterThreaded::RowCacheBytes(std::size_t capMegabytes)
{
    if (capMegabytes == 0)
        return 0;
    const std::size_t reserved = kPageCacheMegabytes + kOtherMemoryMegabytes;
    // A cap below what SQLite and the program need still gets a small cache.
    const std::size_t megabytes = capMegabytes > reserved + 16 ? capMegabytes - reserved : 16;
    return megabytes * 1024 * 1024;
}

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

TPositionInformation& TPGNImporterThreaded::ReadPosition(const ChessBoardType& board)
{
    // Back to what a new record holds in every field a missing row leaves alone, without
    // building the large candidate arrays again.
    TPositionInformation& info = fPositionRecord;
    info.Clear();
    info.Certainty = 0;
    info.Board = board;
    theBook->FillInAllButComments(info);
    return info;
}

void TPGNImporterThreaded::AddCommentLines(const ChessBoardType& board, const std::vector<std::string>& lines)
{
    const bool suppress = fSettings.ImportSuppressDuplicateCommentLines;
    fKeyPosition.SetBoard(board);
    auto [held, first] = fCommentLinesHeld.try_emplace(MakeStringFromChessBoard(*fKeyPosition.GetNormalizedBoard()).str());
    if (!first) {
        fFreshCommentLines.clear();
        for (const std::string& line : lines)
            if (!suppress || held->second.insert(line).second)
                fFreshCommentLines.push_back(line);
        if (theBook->AppendCommentLines(board, fFreshCommentLines))
            return;
    }
    TPositionInformation& info = fPositionRecord;
    info.Clear();
    info.Certainty = 0;
    info.Board = board;
    theBook->FillInEverything(info);
    if (first && suppress)
        held->second.insert(info.fComments.begin(), info.fComments.end());
    for (const std::string& line : first ? lines : fFreshCommentLines)
        if (!suppress || !first || held->second.insert(line).second)
            info.fComments.push_back(line);
    theBook->UpdateEverything(info);
}

void TPGNImporterThreaded::Execute()
{
    // Whatever happens, the job is told the import has ended, so its dialog never waits forever.
    try {
        Import();
    } catch (const std::exception& e) {
        fFailed = true;
        fErrorMessage = std::string("The PGN import stopped: ") + e.what();
        try {
            ShowErrorMessage();
        } catch (const std::exception&) {
        }
    }
    fHost->ImportingThreadFinished(fSettings);
}

void TPGNImporterThreaded::Import()
{
    fNumberOfGamesImported = 0;
    fNumberOfGamesCutOrSkipped = 0;
    fLineOfFirstGameCutOrSkipped = 0;
    fPliesImported = 0;
    fVariationDepth = 0;
    fNumberOfPliesPlayedToNovelty = 0;
    // Zero or negative preference values would read nothing sensible; 500 is the room of a game.
    MaximumPlies = std::clamp(fSettings.ImportNumberOfPlies, 1, kMaxPlies);
    fFoundNoveltyForThisGame = fFoundNoveltyInThisImport = false;
    fAskedForFENNamingInstructions = fAlreadyShowedExceptionErrorMessage = false;
    fFailed = false;
    MoveSnippet.clear();
    FinalInformantRate = kNoRate;
    ResetTags();
    fStartingBoard = TChessPosition::InitialBoard();
    fBookmarkBoard = fStartingBoard;
    fPGNHeader.clear();
    fEmbeddedComment.clear();
    fPGNComment.clear();
    fParser = std::make_unique<TChessParser>();

    bool opened = fReader.Open(fPGNFileName);
    if (!opened) {
        fFailed = true;
        fErrorMessage = "The PGN file could not be opened: " + fPGNFileName;
        ShowErrorMessage();
    } else if (fReader.FileSizeInBytes() > 0) {
        std::optional<ImportPageCache> cache;
        std::optional<TSqliteTransaction> batch;
        // The row cache's changes go into the open batch before each commit.
        auto commitBatch = [&] {
            fCommentLinesHeld.clear();
            theBook->FlushRowCache();
            batch->Commit();
        };
        try {
            cache.emplace(theBook->Connection());
            theBook->BeginRowCache(fRowCacheBytes ? *fRowCacheBytes : RowCacheBytes(fSettings.ImportMemoryCapMegabytes),
                                   ExpectedPositions(fReader.FileSizeInBytes()));
            batch.emplace(theBook->Connection());
            int gamesInBatch = 0;
            fParser->SetBoard(fStartingBoard);
            while (!fReader.AtEndOfFile() && !fUserAskedToStop.load()) {
                fReader.AdvanceToNextHeader();
                if (fReader.AtEndOfFile())
                    break;
                ResetTags();
                FinalInformantRate = kNoRate;
                fVariationDepth = 0;
                fPliesImported = 0;
                fFENTagLine = 0;
                fGameCut = false;
                fGameLine = fReader.CurrentTextFileLine;
                ParseHeader();
                // A header that the end of the file cuts off is no game: nothing is written.
                if (fReader.AtEndOfFile()) {
                    CountGameCutOrSkipped(fGameLine);
                    break;
                }
                if (!GameIsTaken())
                    continue;

                if (!fPGNFEN.empty()) {
                    TChessPosition position;
                    if (!position.MakeBoardFromEPD(fArbitraryStartingBoard, fPGNFEN.view())) {
                        fErrorMessage = "The [FEN] tag on line " + std::to_string(fFENTagLine) +
                                        " could not be read; that game was skipped.";
                        ShowErrorMessage();
                        CountGameCutOrSkipped(fFENTagLine);
                        continue;
                    }
                    fGameStartingBoard = fArbitraryStartingBoard;
                    if (!fAskedForFENNamingInstructions && !AskForFENNamingInstructions()) {
                        fUserAskedToStop.store(true);
                        continue;
                    }
                    NameStartingPosition(fGameStartingBoard);
                } else {
                    fGameStartingBoard = fStartingBoard;
                }
                // Nothing of an earlier game carries over into this one.
                fParser->SetBoard(fGameStartingBoard);
                fLastBoard = fGameStartingBoard;
                fLastMove = kNoMove;
                fHasLastMove = false;
                if (!fFoundNoveltyInThisImport)
                    fBookmarkBoard = fGameStartingBoard;

                if (!fUserAskedToStop.load()) {
                    ParseMoves();
                    if (!fUserAskedToStop.load())
                        EndOfGame();
                }
                if (++gamesInBatch >= kGamesPerTransaction) {
                    commitBatch();
                    batch.emplace(theBook->Connection());
                    gamesInBatch = 0;
                }
            }
            commitBatch();
            theBook->EndRowCache();
        } catch (const std::exception& e) {
            // Keep what was merged before the failure.
            if (batch) {
                try {
                    commitBatch();
                } catch (const std::exception&) {
                }
            }
            batch.reset();
            try {
                theBook->EndRowCache();
            } catch (const std::exception&) {
            }
            fFailed = true;
            fErrorMessage = std::string("The PGN import stopped on line ") +
                            std::to_string(fReader.CurrentTextFileLine) + ": " + e.what();
            ShowErrorMessage();
        }
    }
    fParser.reset();
    UpdateTheScreenCounters();
    fReader.Close();
    if (opened && fSaveNoveltyBookmark)
        SaveNoveltyBookmark();
}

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
        std::int64_t lineNumber = fReader.CurrentTextFileLine;
        fReader.ReadTagLine(line);
        if (ClassifyTagLine(line) == TPGNTag::kFEN)
            fFENTagLine = lineNumber;
        ProcessAsHeaderText(line);
    }
    UpdateTheScreenCounters();
}

void TPGNImporterThreaded::ProcessAsHeaderText(const std::string& line)
{
    const TPGNTag tag = ClassifyTagLine(line);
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
    fReader.ReachedNextHeader = false;
    fFoundNoveltyForThisGame = false;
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
                if (!fAlreadyShowedExceptionErrorMessage) {
                    fAlreadyShowedExceptionErrorMessage = true;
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
        if (fVariationDepth == 0 && fPliesImported >= MaximumPlies)
            break;
    }
}

bool TPGNImporterThreaded::MoveIsAlreadyACandidate(const ChessMoveType& move, int count,
                                                   const TCandidateArray& candidates)
{
    return CandidatesHoldMove(move, count, candidates);
}

void TPGNImporterThreaded::ProcessAsMove()
{
    if (fVariationDepth > kMaximumVariationDepth || MoveSnippet.empty())
        return;
    Str255 cleaned;
    if (!CleanMoveToken(MoveSnippet, cleaned))
        return;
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
    if (fVariationDepth == 0)
        ++fPliesImported;
    const ChessBoardType before = *fParser->GetBoard();
    TPositionInformation& info = ReadPosition(before);
    const ChessMoveType move = fParser->GetChessMove();
    bool novelty = false;
    if (!MoveIsAlreadyACandidate(move, info.NumberOfCandidates, info.CandidateArray)) {
        if (fVariationDepth == 0 && !fFoundNoveltyForThisGame) {
            fFoundNoveltyForThisGame = true;
            novelty = true;
        }
        if (info.NumberOfCandidates < kMaxCandidates) {
            TCandidateRecord& c = info.CandidateArray[info.NumberOfCandidates + 1];
            c = TCandidateRecord();
            c.Move = move;
            c.Move.Diacritic = kDiacriticNone;
            c.GreenHighlight = fNoveltyColorMarks.Green;
            c.YellowHighlight = fNoveltyColorMarks.Yellow;
            c.RedHighlight = fNoveltyColorMarks.Red;
            ++info.NumberOfCandidates;
            theBook->UpdateAllButComments(info);
        }
    }
    fParser->MakeMoveNotation();
    fLastBoard = before;
    fLastMove = move;
    fHasLastMove = true;
    if (fVariationDepth == 0) {
        fPastMoves[fPliesImported] = move;
        if (novelty) {
            fNumberOfPliesPlayedToNovelty = fPliesImported;
            for (int i = 1; i <= fPliesImported; ++i)
                fBookMarkMoves[i] = fPastMoves[i];
            // The moves belong to this game's start position.
            fBookmarkBoard = fGameStartingBoard;
            fFoundNoveltyInThisImport = true;
        }
    }
}

void TPGNImporterThreaded::StartVariation()
{
    ++fVariationDepth;
    MoveSnippet.clear();
    if (fVariationDepth <= kMaximumVariationDepth) {
        BoardStackType& level = BoardStack[static_cast<std::size_t>(fVariationDepth - 1)];
        level.CurrentBoard = *fParser->GetBoard();
        level.PreviousBoard = fLastBoard;
        level.PreviousMove = fLastMove;
        level.HadPreviousMove = fHasLastMove;
        fParser->SetBoard(fLastBoard);
    }
}

void TPGNImporterThreaded::EndVariation()
{
    TPositionInformation& info = ReadPosition(*fParser->GetBoard());
    theBook->UpdateAllButComments(info);
    if (fVariationDepth >= 1 && fVariationDepth <= kMaximumVariationDepth) {
        const BoardStackType& level = BoardStack[static_cast<std::size_t>(fVariationDepth - 1)];
        fParser->SetBoard(level.CurrentBoard);
        fLastBoard = level.PreviousBoard;
        fLastMove = level.PreviousMove;
        fHasLastMove = level.HadPreviousMove;
    }
    --fVariationDepth;
    if (fVariationDepth < 0) {
        fVariationDepth = 0;
        fErrorMessage = "Corrupt nested variation on line " + std::to_string(fReader.CurrentTextFileLine);
        ShowErrorMessage();
    }
    MoveSnippet.clear();
}

void TPGNImporterThreaded::ReadEmbeddedComment(bool store)
{
    fReader.ReadEmbeddedComment(&fEmbeddedComment);
    if (!store)
        return;
    fPGNComment = fEmbeddedComment;
    AddCommentLines(*fParser->GetBoard(), fPGNComment);
    fPGNComment.clear();
}

void TPGNImporterThreaded::HandleGlyph()
{
    int number = 0;
    const bool ok = ReadNAG(MoveSnippet, number);
    MoveSnippet.clear();
    if (!ok)
        return;
    if (number <= 9) {
        // Before the first move of a game there is no move to mark.
        if (!fHasLastMove)
            return;
        TPositionInformation& info = ReadPosition(fLastBoard);
        const DiacriticType glyph = NAGGlyph(number);
        for (int i = 1; i <= info.NumberOfCandidates; ++i) {
            ChessMoveType& c = info.CandidateArray[i].Move;
            if (c.FromSquare == fLastMove.FromSquare && c.ToSquare == fLastMove.ToSquare &&
                c.PromotionPiece == fLastMove.PromotionPiece)
                c.Diacritic = glyph;
        }
        theBook->UpdateAllButComments(info);
    } else {
        UpdatePosition(NAGAssessment(number));
    }
}

void TPGNImporterThreaded::UpdatePosition(InformantRateType rate)
{
    TPositionInformation& info = ReadPosition(*fParser->GetBoard());
    info.StaticInformantRate = rate;
    if (info.NumberOfCandidates == 0)
        info.BacksolvedInformantRate = rate;
    theBook->UpdateAllButComments(info);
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
        const std::string E = fPGNEvent == "?" ? "" : fPGNEvent.str() + " ";
        const std::string S = fPGNSite == "?" ? "" : fPGNSite.str() + " ";
        const std::string R = fPGNResult == "*" ? "" : fPGNResult.str() + " ";
        const std::string D = fPGNRound == "?" ? "" : "Round " + fPGNRound.str() + " ";
        // An unknown date reads as "????.??.??" without a tag and as empty text with one.
        const std::string T = (fPGNDate == "????.??.??" || fPGNDate.empty()) ? "" : fPGNDate.str() + " ";
        fPGNHeader.push_back(fPGNWhitePlayerName.str() + "-" + fPGNBlackPlayerName.str() + " " + E);
        fPGNHeader.push_back(R + S + D + T);
        AddCommentLines(*fParser->GetBoard(), fPGNHeader);
    }
    TPositionInformation& info = ReadPosition(*fParser->GetBoard());
    if (info.StaticInformantRate == kNoRate)
        info.StaticInformantRate = FinalInformantRate;
    theBook->UpdateAllButComments(info);
    fParser->SetBoard(fStartingBoard);
    fPGNHeader.clear();
    fPliesImported = 0;
}

void TPGNImporterThreaded::UpdateTheScreenCounters()
{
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
    fAskedForFENNamingInstructions = true;
    return fHost->AskForFENNamingInstructions(fPGNWhitePlayerName.str(), fPGNBlackPlayerName.str(), fPGNFEN.str(),
                                              fSettings);
}

void TPGNImporterThreaded::NameStartingPosition(const ChessBoardType& board)
{
    constexpr std::size_t kNameLength = BoardNameType::capacity();
    const int mode = fSettings.FENImportNamingInstruction;
    auto sequentialName = [&] {
        const std::string number = ZeroPadded(fSettings.FENImportStartingSequentialNumber);
        std::string stem = fSettings.FENImportStartingSequentialName;
        std::size_t room = kNameLength > number.size() + 1 ? kNameLength - (number.size() + 1) : 0;
        stem.resize(Utf8CutLength(stem, room));
        return stem + "-" + number;
    };
    std::string text;
    switch (mode) {
    case 2: text = sequentialName(); break;
    case 3: text = fPGNWhitePlayerName.str(); break;
    case 4: text = fPGNBlackPlayerName.str(); break;
    case 5: text = fPGNWhitePlayerName.str() + "-" + fPGNBlackPlayerName.str(); break;
    case 6: text = fPGNFEN.str(); break;
    default: return;
    }
    BoardNameType name(text);
    if (fSettings.FENImportDoNotOverwriteExistingNames && !name.empty()) {
        if (mode == 2) {
            while (theBook->BoardNameExists(name)) {
                ++fSettings.FENImportStartingSequentialNumber;
                name = sequentialName();
            }
        } else {
            for (int k = 2; theBook->BoardNameExists(name); ++k) {
                const std::string suffix = "(" + std::to_string(k) + ")";
                std::string stem = text;
                stem.resize(Utf8CutLength(stem, kNameLength - suffix.size()));
                name = stem + suffix;
            }
        }
    }
    if (!name.empty())
        theBook->UpdateBoardName(board, name);
}

void TPGNImporterThreaded::SaveNoveltyBookmark()
{
    try {
        theBook->DeleteBookmark();
    } catch (const std::exception&) {
        fHost->ShowMessage("There was a problem deleting the bookmark.");
    }
    for (int ply = 1; ply <= fNumberOfPliesPlayedToNovelty; ++ply) {
        try {
            theBook->AddBookmarkPastMove(ply, fBookMarkMoves[ply]);
        } catch (const std::exception&) {
            fHost->ShowMessage("TEbookWindow.UpdateBookMark() Error adding past move.");
            break;
        }
    }
    try {
        theBook->AddBookmarkPosition(fBookmarkBoard);
    } catch (const std::exception&) {
        fHost->ShowMessage("TEbookWindow.UpdateBookMark() Error adding position.");
    }
}

void TPGNImporterThreaded::ShowErrorMessage() { fHost->ShowMessage(fErrorMessage); }
