/*
 * Plays one game's text through a chess parser and stores each position and move it meets in the
 * ebook, while a small dialog shows progress. Import sets up the reader and boards, takes the tags
 * through ParseHeader, then lets ParseMoves send each token to a handler. The handlers work on one
 * row at a time: ReadPosition fetches it, the handler changes it, StorePosition writes it back.
 * They share the parser's board as the current position and fLastBoard, fLastMove and fHasLastMove
 * as the step before it, which variations save and restore through BoardStack.
 */
#include "PGNLoadSingleGame.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "Book45.h"
#include "ChessPosition.h"
#include "Globals.h"
#include "Utils.h"

namespace {
// The bar runs over a fixed range whatever the file's size: 25 MB read of 100 MB gives 2500.
constexpr int kProgressSteps = 10000;
constexpr ChessMoveType kNoMove{0, 0, 0, kDiacriticNone};

// The test keeps substr from throwing when first lies beyond the end, so a short text gives an
// empty part.
std::string Chars(const std::string& s, std::size_t first, std::size_t count)
{
    return first < s.size() ? s.substr(first, count) : std::string();
}
}  // namespace

TPGNLoadGameDialog::TPGNLoadGameDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PGNLoadGameDialog");
    setWindowTitle("Loading PGN Game");
    Label1 = new QLabel("Loading PGN Game...", this);
    Label1->setObjectName("Label1");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setOrientation(Qt::Horizontal);
    Button1 = new QPushButton("Stop", this);
    Button1->setObjectName("Button1");
    connect(Button1, &QPushButton::clicked, this, &TPGNLoadGameDialog::Button1Click);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
}

void TPGNLoadGameDialog::showEvent(QShowEvent* event)
{
    // Clears a stop left from an earlier load, since the one dialog is shown again for each.
    fWantsToStop = false;
    QDialog::showEvent(event);
}

TPGNLoadGameDialog& PGNLoadGameDialog()
{
    // Made with new and not deleted, so no widget destructor runs while the program's statics are
    // being destroyed.
    static TPGNLoadGameDialog* dialog = new TPGNLoadGameDialog;
    return *dialog;
}

TPGNSingleGameLoader::TPGNSingleGameLoader()
    : fReader([] {
          TPGNReaderSettings s;
          s.MaxTagValueLength = 255;
          return s;
      }()),
      BoardStack(kMaximumVariationDepth)
{
    // The "?" values stay in the header handed back wherever the game lacks the tag.
    StartingBoard = TChessPosition::InitialBoard();
    fPGNHeader.Event = fPGNHeader.Site = fPGNHeader.Round = "?";
    fPGNHeader.WhitePlayerName = fPGNHeader.BlackPlayerName = "?";
    fPGNHeader.DateYear = "????";
    fPGNHeader.DateMonth = fPGNHeader.DateDay = "??";
    fPGNHeader.Result = kGameResultUnknown;
}

TPGNSingleGameLoader::~TPGNSingleGameLoader() = default;

// Loads the board's row into info and, when there is an editor, shows its comments there.
// StorePosition relies on this: it takes the comments back from the editor.
void TPGNSingleGameLoader::ReadPosition(TPositionInformation& info, const ChessBoardType& board)
{
    info.Board = board;
    theBook->FillInEverything(info);
    if (theCommentEditor)
        theCommentEditor->setPlainText(QString::fromStdString(JoinLines(info.fComments)));
}

void TPGNSingleGameLoader::StorePosition(TPositionInformation& info)
{
    // With an editor, its text replaces info.fComments, so a change made only to info.fComments
    // would be lost.
    if (theCommentEditor)
        info.fComments = SplitLines(theCommentEditor->toPlainText().toStdString());
    theBook->UpdateEverything(info);
}

void TPGNSingleGameLoader::UpdateProgress()
{
    TPGNLoadGameDialog& dialog = PGNLoadGameDialog();
    // At least 1, so the division below cannot be by zero.
    const std::int64_t size = std::max<std::int64_t>(1, fReader.FileSizeInBytes());
    dialog.ProgressBar1->setValue(static_cast<int>(fReader.BytesReadSoFar() * kProgressSteps / size));
}

void TPGNSingleGameLoader::Import(TBook45* book, QPlainTextEdit* memo, const std::string& fileName,
                                  MoveArrayType& moves, std::int32_t& plies, TPGNHeader& header)
{
    theBook = book;
    theCommentEditor = memo;
    fSuppressDuplicateCommentLines = gPreferences.ImportSuppressDuplicateCommentLines;

    std::error_code ec;
    const auto size = std::filesystem::file_size(fileName, ec);
    // The error code form of file_size does not throw, so a missing file and one that cannot be
    // opened both end in the same EFileProblem.
    if (ec || !fReader.Open(fileName))
        throw EFileProblem("The PGN file could not be opened: " + fileName);
    if (size == 0) {
        // Closed by hand because the Finish guard below does not exist yet.
        fReader.Close();
        throw EFileProblem("The PGN file is empty: " + fileName);
    }
    TPGNLoadGameDialog& dialog = PGNLoadGameDialog();
    dialog.ProgressBar1->setRange(0, kProgressSteps);
    dialog.ProgressBar1->setValue(0);
    fReader.OnTokenLineFeed = [this] { UpdateProgress(); };

    dialog.show();
    QCoreApplication::processEvents();
    // Runs on each way out after this point, exceptions included. The progress is brought up to
    // date before Close, as it is computed from the reader, and the callback is cleared because it
    // holds this loader's pointer.
    struct Finish {
        TPGNSingleGameLoader* loader;
        ~Finish()
        {
            QCoreApplication::processEvents();
            loader->UpdateProgress();
            QCoreApplication::processEvents();
            PGNLoadGameDialog().hide();
            loader->fReader.OnTokenLineFeed = nullptr;
            loader->fReader.Close();
        }
    } finish{this};

    fParser.SetBoard(StartingBoard);
    // The step before the first move is the starting board itself, so a variation opened before
    // any move begins there, and a move glyph is ignored while fHasLastMove is false.
    fLastBoard = StartingBoard;
    fLastMove = kNoMove;
    fHasLastMove = false;
    fReader.AdvanceToNextHeader();
    if (!fReader.AtEndOfFile()) {
        ParseHeader();
        if (!fPGNHeader.FEN.empty()) {
            // A [FEN] tag replaces the usual starting board. It is read before ParseMoves, so a
            // bad one throws while the ebook is still untouched.
            TChessPosition position;
            if (!position.MakeBoardFromEPD(fArbitraryStartingBoard, fPGNHeader.FEN))
                throw EFileProblem("The [FEN] tag of the game could not be read: " + fPGNHeader.FEN);
            fParser.SetBoard(fArbitraryStartingBoard);
            fLastBoard = fArbitraryStartingBoard;
        }
        // A stop is honoured here and again before EndOfGame. What was stored by then stays in the
        // ebook, and the plies and header are still handed back.
        if (!dialog.fWantsToStop) {
            ParseMoves();
            if (!dialog.fWantsToStop)
                EndOfGame();
        }
    }
    plies = static_cast<std::int32_t>(fPliesImported);
    // Both arrays are used from index 1, so entry 1 is the first ply of the main line.
    for (int i = 1; i <= plies; ++i)
        moves[i] = GameMoves[i];
    header = fPGNHeader;
}

void TPGNSingleGameLoader::ParseHeader()
{
    std::string line;
    // The header ends at the first character that is not "[" where a tag line would start.
    while (fReader.Current() == '[') {
        fReader.ReadTagLine(line);
        ProcessAsHeaderText(line);
    }
    UpdateProgress();
}

void TPGNSingleGameLoader::ProcessAsHeaderText(const std::string& line)
{
    const TPGNTag tag = ClassifyTagLine(line);
    if (tag == TPGNTag::kOther)
        return;
    const std::string value = TagValue(line, fReader.Settings().MaxTagValueLength);
    switch (tag) {
    case TPGNTag::kEvent: fPGNHeader.Event = value; break;
    case TPGNTag::kSite: fPGNHeader.Site = value; break;
    case TPGNTag::kRound: fPGNHeader.Round = value; break;
    case TPGNTag::kWhite: fPGNHeader.WhitePlayerName = value; break;
    case TPGNTag::kBlack: fPGNHeader.BlackPlayerName = value; break;
    case TPGNTag::kFEN: fPGNHeader.FEN = value; break;
    case TPGNTag::kDate:
        // Taken by place from a value such as "1992.11.04": four characters from 0, two from 5,
        // two from 8. A bare "1992" leaves month and day empty.
        fPGNHeader.DateYear = Chars(value, 0, 4);
        fPGNHeader.DateMonth = Chars(value, 5, 2);
        fPGNHeader.DateDay = Chars(value, 8, 2);
        break;
    case TPGNTag::kResult:
        // Kept beyond the header: EndOfGame gives this rate to the last position. A rate other
        // than the three below counts as an unknown result.
        FinalInformantRate = ResultInformantRate(ExtractQuotedText(line).view());
        fPGNHeader.Result = FinalInformantRate == kWhiteWins   ? kWhiteWon
                            : FinalInformantRate == kBlackWins ? kBlackWon
                            : FinalInformantRate == kEqual     ? kDraw
                                                               : kGameResultUnknown;
        break;
    case TPGNTag::kECO:   // the opening code is the index maker's only
    case TPGNTag::kOther: break;
    }
}

void TPGNSingleGameLoader::ParseMoves()
{
    // The loop ends on this flag, so one left set would stop it after a single token.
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
            ReadEmbeddedComment(true);
            break;
        case TMoveTokenKind::kLineComment:
            // At any depth: a "{" or "[" later on the line is comment text.
            fReader.TreatRestOfLineAsComment();
            break;
        case TMoveTokenKind::kGlyph:
            HandleGlyph();
            break;
        case TMoveTokenKind::kMove:
            // Moves nested deeper than 12 levels are passed over, while their brackets are still
            // counted so that the outer levels match up.
            if (VariationDepth <= kMaximumVariationDepth)
                ProcessAsMove();
            break;
        case TMoveTokenKind::kOther:
            break;
        }
        // Tested after the token is handled, so the last token before the end still counts.
        if (fReader.ReachedNextHeader || fReader.AtEndOfFile())
            break;
        // The main line's ply 500 ends the reading at once; a comment, glyph or variation
        // following it is not read.
        if (VariationDepth == 0 && fPliesImported >= MaximumPlies)
            break;
    }
}

bool TPGNSingleGameLoader::MoveIsAlreadyACandidate(const ChessMoveType& move, int count,
                                                   const TCandidateArray& candidates)
{
    return CandidatesHoldMove(move, count, candidates);
}

// Adds the move to the candidates of the position it is played from, then plays it. A token that
// is no legal move returns early and leaves board, ply count and ebook unchanged.
void TPGNSingleGameLoader::ProcessAsMove()
{
    Str255 cleaned;
    if (!CleanMoveToken(MoveSnippet, cleaned))
        return;
    fParser.SetNotation(cleaned.view());
    if (!fParser.NotationIsLegal())
        return;
    if (VariationDepth == 0)
        ++fPliesImported;
    // A copy, because MakeMoveNotation changes the parser's board and the position before the move
    // is needed afterwards as fLastBoard.
    const ChessBoardType before = *fParser.GetBoard();
    TPositionInformation info;
    ReadPosition(info, before);
    const ChessMoveType move = fParser.GetChessMove();
    if (!MoveIsAlreadyACandidate(move, info.NumberOfCandidates, info.CandidateArray) &&
        info.NumberOfCandidates < kMaxCandidates) {
        // Candidates count from 1, so with three stored the new one goes into entry 4. When the
        // list is full the move is not stored but is still played below.
        TCandidateRecord& c = info.CandidateArray[info.NumberOfCandidates + 1];
        c = TCandidateRecord();
        c.Move = move;
        // Stored without a glyph; HandleGlyph adds one if it follows the move.
        c.Move.Diacritic = kDiacriticNone;
        ++info.NumberOfCandidates;
        StorePosition(info);
    }
    fParser.MakeMoveNotation();
    fLastBoard = before;
    fLastMove = move;
    fHasLastMove = true;
    // Variation moves go into the ebook only; the list handed back holds the main line.
    if (VariationDepth == 0)
        GameMoves[static_cast<int>(fPliesImported)] = move;
}

// A variation replaces the move just played, so the parser steps back to the board before it. In
// "1. e4 e5 (1... c5)" the position after e5 is saved and c5 is played from the position after e4.
// Level 1 uses index 0 and level 12 index 11; deeper levels are only counted.
void TPGNSingleGameLoader::StartVariation()
{
    ++VariationDepth;
    MoveSnippet.clear();
    if (VariationDepth <= kMaximumVariationDepth) {
        Level& level = BoardStack[static_cast<std::size_t>(VariationDepth - 1)];
        level.CurrentBoard = *fParser.GetBoard();
        level.PreviousBoard = fLastBoard;
        level.PreviousMove = fLastMove;
        level.HadPreviousMove = fHasLastMove;
        fParser.SetBoard(fLastBoard);
    }
}

// Writes the variation's last position back while the parser still stands on it, then returns to
// the saved one. Restoring the last board and move as well lets a second variation directly after
// this one replace the same move.
void TPGNSingleGameLoader::EndVariation()
{
    TPositionInformation info;
    ReadPosition(info, *fParser.GetBoard());
    StorePosition(info);
    if (VariationDepth >= 1 && VariationDepth <= kMaximumVariationDepth) {
        const Level& level = BoardStack[static_cast<std::size_t>(VariationDepth - 1)];
        fParser.SetBoard(level.CurrentBoard);
        fLastBoard = level.PreviousBoard;
        fLastMove = level.PreviousMove;
        fHasLastMove = level.HadPreviousMove;
    }
    --VariationDepth;
    // A ")" without its "(" is reported and the depth put back to 0, after which reading goes on.
    if (VariationDepth < 0) {
        VariationDepth = 0;
        ShowModalMessage("Corrupt nested variation on line " + std::to_string(fReader.CurrentTextFileLine));
    }
    MoveSnippet.clear();
}

void TPGNSingleGameLoader::ReadEmbeddedComment(bool store)
{
    // The comment is read even when it is not to be stored, so that its text is not taken for
    // moves.
    fReader.ReadEmbeddedComment(&fEmbeddedComment);
    if (!store)
        return;
    fPGNComment = fEmbeddedComment;
    TPositionInformation info;
    ReadPosition(info, *fParser.GetBoard());
    // The lines must be added to the editor's text when there is one, since StorePosition takes
    // the comments from there.
    if (theCommentEditor) {
        std::vector<std::string> lines = SplitLines(theCommentEditor->toPlainText().toStdString());
        AppendCommentLines(lines, fPGNComment, fSuppressDuplicateCommentLines);
        theCommentEditor->setPlainText(QString::fromStdString(JoinLines(lines)));
    } else {
        AppendCommentLines(info.fComments, fPGNComment, fSuppressDuplicateCommentLines);
    }
    StorePosition(info);
    fPGNComment.clear();
}

// Numbers up to 9 mark the last move, so they go to its candidate entry in the position before it;
// higher ones assess the position now on the board. "$2" therefore changes fLastBoard's row and
// "$14" the current one.
void TPGNSingleGameLoader::HandleGlyph()
{
    int number = 0;
    const bool ok = ReadNAG(MoveSnippet, number);
    MoveSnippet.clear();
    if (!ok)
        return;
    if (number <= 9) {
        if (!fHasLastMove)
            return;
        TPositionInformation info;
        ReadPosition(info, fLastBoard);
        const DiacriticType glyph = NAGGlyph(number);
        for (int i = 1; i <= info.NumberOfCandidates; ++i) {
            ChessMoveType& c = info.CandidateArray[i].Move;
            // Compared by squares and promotion piece only, so a glyph the stored move already has
            // does not prevent the match and is replaced.
            if (c.FromSquare == fLastMove.FromSquare && c.ToSquare == fLastMove.ToSquare &&
                c.PromotionPiece == fLastMove.PromotionPiece)
                c.Diacritic = glyph;
        }
        StorePosition(info);
    } else {
        UpdatePosition(NAGAssessment(number));
    }
}

void TPGNSingleGameLoader::UpdatePosition(InformantRateType rate)
{
    TPositionInformation info;
    ReadPosition(info, *fParser.GetBoard());
    info.StaticInformantRate = rate;
    StorePosition(info);
}

// Relies on the parser still standing where ParseMoves stopped. The result's rate replaces an
// assessment that a glyph gave this position, and is kNoRate when the game had no Result tag.
void TPGNSingleGameLoader::EndOfGame()
{
    TPositionInformation info;
    ReadPosition(info, *fParser.GetBoard());
    info.StaticInformantRate = FinalInformantRate;
    StorePosition(info);
}
