/*
 * Walks the ebook's positions depth first from a start board and writes them as one PGN game with
 * nested variations. ExportToPGN opens the file, writes the tags and then calls DoANode, which
 * does one step at a time: it pushes a child position or drops back to the parent, until the start
 * position is left or the user stops. fDepth is the top of a stack kept in fNodeArray, fNodeTagged
 * and fNodeMoves. fPositionRecord and fParser are shared by all depths, so each step sets them to
 * its own board before relying on them. Text collects in fExportLineBuffer and goes out line by
 * line.
 */
#include "BookToPGNExporter.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Book45.h"
#include "BookToPGNProgressDialog.h"
#include "ChessPosition.h"
#include "Globals.h"
#include "Utils.h"

namespace {

constexpr std::size_t kLineLimit = 77;   // a line holds at most this plus one character
constexpr std::size_t kHeaderValueLength = 80;
constexpr std::uint64_t kDisplayIntervalMilliseconds = 100;

std::string WithoutBlanks(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

// A whole number as a Pascal-style reader takes it: leading blanks and a sign, then digits
// and nothing after them.
bool ReadWholeNumber(std::string_view text, long& value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // A sign or blanks without a digit is not a number.
    if (i == text.size())
        return false;
    long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

// PGN writes "?" for an unknown tag value, so an empty preference still gives a valid tag.
std::string HeaderValue(const std::string& text)
{
    std::string value = CutToCharacters(text, kHeaderValueLength);
    return value.empty() ? "?" : value;
}

std::string TagPair(const char* name, const std::string& value)
{
    return std::string("[") + name + " \"" + value + "\"]";
}

// The leading blank belongs to the result because the code is joined to the move's own token,
// which keeps the two on one line. RateNag has none, as its code goes out as a token of its own.
const char* DiacriticNag(DiacriticType diacritic)
{
    switch (diacritic) {
    case kDiacriticGood: return " $1";
    case kDiacriticInteresting: return " $5";
    case kDiacriticBrilliant: return " $3";
    case kDiacriticMistake: return " $2";
    case kDiacriticDubious: return " $6";
    case kDiacriticBlunder: return " $4";
    default: return "";
    }
}

// Null means the rate has no code and nothing is written for it.
const char* RateNag(InformantRateType rate)
{
    switch (rate) {
    case kWhiteWins: return "$18";
    case kWhiteBetter: return "$16";
    case kWhiteAd: return "$14";
    case kEqual: return "$11";
    case kUnclear: return "$13";
    case kWithCompensation: return "$44";
    case kBlackAd: return "$15";
    case kBlackBetter: return "$17";
    case kBlackWins: return "$19";
    default: return nullptr;
    }
}

} // namespace

const char* PGNResultToken(GameResultType result)
{
    switch (result) {
    case kWhiteWon: return "1-0";
    case kBlackWon: return "0-1";
    case kDraw: return "1/2-1/2";
    default: return "*";
    }
}

std::string PGNExportDate(std::string_view year, std::string_view month, std::string_view day)
{
    long value = 0;
    std::string date = ReadWholeNumber(year, value) && value >= 1400 ? std::string(year) : "????";
    const std::string m = WithoutBlanks(month);
    date += '.';
    date += ReadWholeNumber(m, value) && value >= 1 && value <= 12 ? m : "??";
    const std::string d = WithoutBlanks(day);
    date += '.';
    date += ReadWholeNumber(d, value) && value >= 1 && value <= 31 ? d : "??";
    return date;
}

TBookToPGNExporter::TBookToPGNExporter() : fParser(new TChessParser), fPositionRecord(new TPositionInformation)
{
    // PGN uses the English piece letters, so they are set here. The notation made for the export
    // is also fed back to the same parser in PlayAndPush.
    fParser->SetPieceLetters('K', 'Q', 'R', 'B', 'N');
    fParser->SetIndicateCaptures(true);
    fParser->SetIndicateChecks(true);
}

TBookToPGNExporter::~TBookToPGNExporter()
{
    delete fPositionRecord;
    delete fParser;
}

// True when the start position could be read, even if the user then stopped the walk. False when
// the file could not be opened or the start position could not be read. Other errors reach the
// caller after the closing steps.
bool TBookToPGNExporter::ExportToPGN(TBook45& book, const ChessBoardType& startBoard, const std::string& fileName)
{
    TBookToPGNProgressDialog& dialog = BookToPGNProgressDialog();
    dialog.CommentMemo->clear();
    fBook = &book;
    dialog.fWantsToStop = false;
    fBoardsProcessedSoFar = 0;
    fPositionReads = 0;
    fExportLineBuffer.clear();
    fComments.clear();
    fRecordHolds = false;
    fLastDisplayMilliseconds = 0;

    if (!fPGNExportFile.Open(fileName, gPreferences.PGNExportAppendOrErase)) {
        ShowModalErrorMessage("TBookToPGNExporter.ExportToPGN()\rThere was a problem opening the export file.");
        return false;
    }
    // Marks in memory leave the ebook file as it was. Marks in the file: the tags of an
    // earlier walk go only once the new export can be written.
    if (!fVisitedMarksInMemory)
        book.DeleteAllBoardTags();

    bool startRead = false;
    // Lives until the function returns, so the ebook's page cache setting is restored after the
    // closing steps, also when an exception passes through.
    TBookToPGNTagBatch batch(book, fVisitedMarksInMemory);
    fTagBatch = &batch;
    // The closing steps run however the walk ends; an error then goes on to the caller.
    auto closing = [&] {
        // The result token ends the game text, so it is added before the last line is flushed.
        AddToLine(PGNResultToken(gPreferences.PGNExportGameResult));
        FlushLine();
        batch.Commit();
        dialog.SetBusy(false);
        dialog.AniIndicator->setVisible(false);
        UpdateProgress(true);
        // The final count stays in view for a moment; the window keeps answering meanwhile.
        const std::uint64_t start = TickCountMilliseconds();
        while (TickCountMilliseconds() - start < fClosingPauseMilliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        dialog.hide();
        // Closed last; after a normal walk a failed close is thrown to the caller.
        fPGNExportFile.Close();
    };
    try {
        WriteHeader(startBoard);
        fBlackStarts = !startBoard.WhiteOnMove;
        const int positions = book.NumberOfPositions();
        dialog.ProgressBar1->setRange(0, positions);
        dialog.ProgressBar1->setValue(0);
        dialog.show();
        dialog.SetBusy(true);
        dialog.AniIndicator->setVisible(true);

        fDepth = 0;
        // The start node is pushed by hand. Its candidate count and rate are filled in once the
        // position has been read.
        fNodeArray[0] = PGNExportNodeRecord{startBoard, 0, 0, false, fTagBatch->Exists(startBoard), kNoRate};
        fNodeTagged[0] = false;
        try {
            ReadPosition(startBoard, true);
            fNodeArray[0].NumberOfCandidates = fPositionRecord->NumberOfCandidates;
            fNodeArray[0].Rate = fPositionRecord->StaticInformantRate;
            startRead = true;
        } catch (const EDatabaseProblem& problem) {
            // The walk is skipped, but the closing steps still run and the file ends as a game
            // without moves.
            ShowModalMessage(problem.what());
        }
        if (startRead) {
            // The walk's first step finds the start position in the record.
            for (;;) {
                const bool over = DoANode();
                // The count rises only when a position is tagged, so it can stand on a multiple of
                // 13 for several steps. UpdateProgress limits the redrawing itself, and it
                // processes the messages through which a click on the dialog arrives.
                if (fBoardsProcessedSoFar % 13 == 0)
                    UpdateProgress();
                if (over || dialog.fWantsToStop)
                    break;
            }
        }
    } catch (...) {
        fTagBatch = nullptr;
        // A second error from the closing steps is dropped here, so that the rethrow passes on the
        // one that ended the walk.
        try {
            closing();
        } catch (...) {
        }
        throw;
    }
    fTagBatch = nullptr;
    closing();
    return startRead;
}

void TBookToPGNExporter::WriteHeader(const ChessBoardType& startBoard)
{
    const TProgramPreferencesRecord& p = gPreferences;
    // In append mode this blank line separates the game from the one before it.
    fPGNExportFile.WriteLine("");
    fPGNExportFile.WriteLine(TagPair("Event", HeaderValue(p.PGNExportEvent)));
    fPGNExportFile.WriteLine(TagPair("Site", HeaderValue(p.PGNExportSite)));
    fPGNExportFile.WriteLine(
        TagPair("Date", PGNExportDate(p.PGNExportDateYear.view(), p.PGNExportDateMonth.view(), p.PGNExportDateDay.view())));
    const std::string round = WithoutBlanks(p.PGNExportRound.view());
    fPGNExportFile.WriteLine(TagPair("Round", round.empty() ? "?" : round));
    fPGNExportFile.WriteLine(TagPair("White", HeaderValue(p.PGNExportWhite)));
    fPGNExportFile.WriteLine(TagPair("Black", HeaderValue(p.PGNExportBlack)));
    fPGNExportFile.WriteLine(TagPair("Result", PGNResultToken(p.PGNExportGameResult)));
    if (!p.PGNExportECO.empty() && p.PGNExportECO != "?")
        fPGNExportFile.WriteLine(TagPair("ECO", CutToCharacters(p.PGNExportECO, kHeaderValueLength)));
    TChessPosition initial;
    // Readers assume the usual initial position, so the SetUp and FEN tags are needed only for a
    // different start board.
    if (!BoardsAreEqual(startBoard, *initial.GetBoard())) {
        TChessPosition start;
        start.SetBoard(startBoard);
        fPGNExportFile.WriteLine(TagPair("SetUp", "1"));
        // Half-move clock 0 and full-move number 1, in the order PGN readers expect.
        fPGNExportFile.WriteLine(TagPair("FEN", start.GetEPDString().str() + " 0 1"));
    }
    // PGN wants an empty line between the tags and the moves.
    fPGNExportFile.WriteLine("");
}

void TBookToPGNExporter::ReadPosition(const ChessBoardType& board, bool withComments)
{
    // The record still holds this position when nothing was read since (a child read when it
    // was pushed is read again, with its comments, at its first visit).
    if (fRecordHolds && BoardsAreEqual(fPositionRecord->Board, board) && (fRecordHasComments || !withComments))
        return;
    // Cleared before the read: if FillInEverything throws, the half-filled record is not taken for
    // this position later.
    fRecordHolds = false;
    fPositionRecord->Board = board;
    // A position missing from the ebook leaves the rate alone; it must not carry over.
    fPositionRecord->StaticInformantRate = kNoRate;
    fBook->FillInEverything(*fPositionRecord, withComments ? &fComments : nullptr);
    ++fPositionReads;
    fRecordHolds = true;
    fRecordHasComments = withComments;
}

// Marks the node on top of the stack as finished except for the move still to be followed. DoANode
// tags before it plays that last move, so when the walk comes back here it only has to drop the
// node.
void TBookToPGNExporter::Tag(const ChessBoardType& board)
{
    fNodeTagged[fDepth] = true;
    fTagBatch->Add(board, 1, fNodeArray[fDepth].Rate);
    ++fBoardsProcessedSoFar;
}

bool TBookToPGNExporter::Visited(const ChessBoardType& board, InformantRateType& rate)
{
    // Positions on the current path may not be marked yet, as a node with variations is tagged
    // only after them. Without this search a line that returns to an earlier position could go
    // round until the depth limit.
    for (int d = 0; d <= fDepth; ++d)
        if (BoardsAreEqual(fNodeArray[d].Board, board)) {
            rate = fNodeArray[d].Rate;
            return true;
        }
    std::optional<InformantRateType> marked;
    if (!fTagBatch->Exists(board, &marked))
        return false;
    // With marks in the file the rate is not kept: the position is read again for it.
    if (!marked) {
        ReadPosition(board, true);
        marked = fPositionRecord->StaticInformantRate;
    }
    rate = *marked;
    return true;
}

void TBookToPGNExporter::CheckInvariants() const
{
    if (fDepth < 0 || fDepth > kMaxPlies)
        InternalCheckFailure("TBookToPGNExporter.DoANode() has an invalid depth.");
    const PGNExportNodeRecord& n = fNodeArray[fDepth];
    if (n.NumberOfCandidatesResearched > n.NumberOfCandidates)
        InternalCheckFailure("TBookToPGNExporter.DoANode() has researched more candidates than there are.");
}

// Takes the board from the parser, so the move must have been made there already. DoANode does not
// play a move at kMaxPlies, which keeps fDepth within the limit.
void TBookToPGNExporter::Push(std::uint8_t numberOfCandidates, bool visited, InformantRateType rate)
{
    ++fDepth;
    fNodeArray[fDepth] = PGNExportNodeRecord{*fParser->GetBoard(), numberOfCandidates, 0, false, visited, rate};
    fNodeTagged[fDepth] = false;
}

// Expects the parser to hold the parent's board. On an illegal move nothing is pushed and fDepth
// still points at the parent, so callers must write the child's rate only after true.
bool TBookToPGNExporter::PlayAndPush(const Str255& moveText, int messageCase)
{
    fParser->SetNotation(moveText.view());
    if (!fParser->NotationIsLegal()) {
        ShowModalErrorMessage("TBookToPGNExporter.DoANode() " + std::to_string(messageCase) + "\rIllegal move found.");
        return false;
    }
    fParser->MakeMoveNotation();
    const ChessBoardType& child = *fParser->GetBoard();
    InformantRateType rate = kNoRate;
    if (Visited(child, rate)) {
        // A position met before goes in with no candidates and the visited flag set. The next step
        // drops it again, so a transposition shows only its move and rate, and its continuation is
        // not repeated.
        Push(0, true, rate);
        return true;
    }
    // With its comments: the child's first visit needs them next.
    ReadPosition(child, true);
    Push(fPositionRecord->NumberOfCandidates, false, fPositionRecord->StaticInformantRate);
    return true;
}

// NumberOfCandidatesResearched is the state of the node: 0 is a first visit, 2 or more is the
// candidate to write next as a variation, and 1 means only the first move is left to follow. With
// three candidates it goes 0, 3, 1: move 1 and "(move 2" are written, then "(move 3", and last the
// line goes on from move 1. That is PGN's order, with the alternatives right after the move they
// replace. Returns true once the start node has been dropped.
bool TBookToPGNExporter::DoANode()
{
    CheckInvariants();
    PGNExportNodeRecord& node = fNodeArray[fDepth];

    // Control is back at the node that opened the variation, so everything below it is written.
    // This also closes the bracket when the variation's move proved illegal.
    if (node.StartedVariation) {
        node.StartedVariation = false;
        AddToLine(")", true);
    }
    // Tagged means the last line below this node is done; visited means it was written elsewhere.
    // Either way nothing is left to do here.
    if (fNodeTagged[fDepth] || node.Visited) {
        --fDepth;
        return fDepth < 0;
    }
    if (node.NumberOfCandidatesResearched == 0) {
        // The record holds the position, read when it was pushed.
        ReadPosition(node.Board, true);
        AddCommentToLine();
    }
    // At kMaxPlies a node is treated as a leaf, even if the ebook has moves for it, since there is
    // no room for a child.
    if (node.NumberOfCandidates == 0 || fDepth == kMaxPlies) {
        Tag(node.Board);
        --fDepth;
        return fDepth < 0;
    }

    if (node.NumberOfCandidatesResearched == 0) {
        fParser->SetBoard(node.Board);
        // The candidates are numbered from 1. The record is copied because reading a child
        // overwrites the shared fPositionRecord.
        const TCandidateRecord first = fPositionRecord->CandidateArray[1];
        const Str255 firstText = fParser->NotationFor(first.Move);
        AddMoveToLine(firstText, first.Move.Diacritic, false);
        if (node.NumberOfCandidates == 1) {
            Tag(node.Board);
            // After a successful push fDepth names the child, so the rate written is that of the
            // position the move leads to.
            if (PlayAndPush(firstText, 1))
                AddRateToLine(fNodeArray[fDepth].Rate);
        } else {
            std::vector<ChessMoveType>& moves = fNodeMoves[fDepth];
            // The moves are saved per depth because the record will hold other positions by the
            // time the walk returns. Candidate i ends up at index i - 1.
            moves.clear();
            for (int i = 1; i <= node.NumberOfCandidates; ++i)
                moves.push_back(fPositionRecord->CandidateArray[i].Move);
            // Set before the move is played, so an illegal second move is not tried again.
            // Candidate 2 is written right here, so the next one is 3, or with only two candidates
            // the first move's own line.
            node.NumberOfCandidatesResearched = node.NumberOfCandidates == 2 ? 1 : 3;
            node.StartedVariation = true;
            const TCandidateRecord second = fPositionRecord->CandidateArray[2];
            const Str255 secondText = fParser->NotationFor(second.Move);
            AddMoveToLine(secondText, second.Move.Diacritic, true);
            if (PlayAndPush(secondText, 2))
                AddRateToLine(fNodeArray[fDepth].Rate);
        }
    } else if (node.NumberOfCandidatesResearched == 1) {
        Tag(node.Board);
        fParser->SetBoard(node.Board);
        // The first move's text went out ahead of the variations, so here it is only played.
        PlayAndPush(fParser->NotationFor(fNodeMoves[fDepth][0]), 3);
    } else {
        const int k = node.NumberOfCandidatesResearched;
        node.StartedVariation = true;
        // The variation before this one left the parser on another board, so it is set back before
        // the notation is made.
        fParser->SetBoard(node.Board);
        const ChessMoveType move = fNodeMoves[fDepth][k - 1];
        const Str255 text = fParser->NotationFor(move);
        AddMoveToLine(text, move.Diacritic, true);
        // After the last candidate the state returns to 1, which lets the first move's line
        // follow.
        node.NumberOfCandidatesResearched = static_cast<std::uint8_t>(k == node.NumberOfCandidates ? 1 : k + 1);
        if (PlayAndPush(text, 4))
            AddRateToLine(fNodeArray[fDepth].Rate);
    }
    return false;
}

void TBookToPGNExporter::FlushLine()
{
    if (!fExportLineBuffer.empty()) {
        fPGNExportFile.WriteLine(fExportLineBuffer);
        fExportLineBuffer.clear();
    }
}

void TBookToPGNExporter::AddToLine(const std::string& token, bool closesVariation)
{
    // The joining blank is not counted: 70 characters and a token of 7 pass the test and make a
    // line of 78. A token longer than the limit is not split and gets a line of its own.
    if (fExportLineBuffer.size() + token.size() > kLineLimit)
        FlushLine();
    if (!fExportLineBuffer.empty() && !closesVariation)
        fExportLineBuffer += ' ';
    fExportLineBuffer += token;
}

// Must be called before the move is played, as the parser's side to move decides the form. White's
// moves read "2. e4"; Black's get a number only where a variation opens, as in "(1...c5", or as
// the first move of a game that Black starts. Number and move form one token, so no line break
// falls between them.
void TBookToPGNExporter::AddMoveToLine(const Str255& moveText, DiacriticType diacritic, bool opensVariation)
{
    std::string token;
    if (opensVariation)
        token += '(';
    // Numbers count full moves from the start position, whichever side moves there.
    const int number = (fDepth + (fBlackStarts ? 1 : 0)) / 2 + 1;
    // With White starting, depth 2 gives 2 / 2 + 1 = 2. With Black starting, depth 0 gives 1 / 2 +
    // 1 = 1, and White's reply at depth 1 gives 2 / 2 + 1 = 2.
    if (fParser->WhiteOnMove()) {
        token += std::to_string(number);
        token += ". ";
    } else if (opensVariation || (fDepth == 0 && fBlackStarts)) {
        token += std::to_string(number);
        token += "...";
        if (!opensVariation)
            token += ' ';
    }
    token += moveText.view();
    token += DiacriticNag(diacritic);
    AddToLine(token);
}

void TBookToPGNExporter::AddRateToLine(InformantRateType rate)
{
    if (const char* nag = RateNag(rate))
        AddToLine(nag);
}

// Writes the comment as separate words so that it can wrap between lines. "good move" goes out as
// "{good" and "move}", with the braces attached to the first and last words.
void TBookToPGNExporter::AddCommentToLine()
{
    bool any = false;
    for (const std::string& line : fComments)
        if (!line.empty())
            any = true;
    if (!any)
        return;

    bool first = true;
    std::string last;        // the last word, held back for the closing brace
    bool haveLast = false;
    bool endsInBlank = false;
    for (std::string line : fComments) {
        if (line.find_first_of("()") != std::string::npos)
            line += ' ';
        // PGN comments in braces do not nest, and a '}' in the text would end the comment early,
        // so braces become square brackets.
        for (char& c : line) {
            if (c == '{')
                c = '[';
            else if (c == '}')
                c = ']';
        }
        std::size_t start = 0;
        for (;;) {
            // Two blanks in a row give an empty word between them. AddToLine still puts a blank
            // before it, so the spacing survives within a line.
            const std::size_t blank = line.find(' ', start);
            std::string word = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
            if (first) {
                word.insert(0, "{");
                first = false;
            }
            // Each word is written one round late, because only after the loop is it known which
            // one is last.
            if (haveLast)
                AddToLine(last);
            last = std::move(word);
            haveLast = true;
            if (blank == std::string::npos)
                break;
            start = blank + 1;
        }
        endsInBlank = !line.empty() && line.back() == ' ';
    }
    if (endsInBlank) {
        // The empty word after the final blank would only add a blank before the brace.
        if (!last.empty())
            AddToLine(last);
        // Here the brace stands alone: "good move " ends as "{good move }".
        AddToLine("}");
    } else {
        AddToLine(last + "}");
    }
}

void TBookToPGNExporter::UpdateProgress(bool final)
{
    // The controls are refreshed a few times a second (laying out the comment text for
    // every 13 positions would cost more than the export); messages are processed each time.
    const std::uint64_t now = TickCountMilliseconds();
    // The closing call passes final, so the last count is shown even if the display was refreshed
    // a moment ago.
    if (!final && now - fLastDisplayMilliseconds < kDisplayIntervalMilliseconds) {
        QCoreApplication::processEvents();
        return;
    }
    fLastDisplayMilliseconds = now;
    TBookToPGNProgressDialog& dialog = BookToPGNProgressDialog();
    // The count is held to the bar's maximum before it is narrowed to int.
    dialog.ProgressBar1->setValue(static_cast<int>(std::min<std::int64_t>(fBoardsProcessedSoFar, dialog.ProgressBar1->maximum())));
    dialog.PositionsProcessedLabel->setText(
        QString::fromStdString(InsertThousandsSeparators(std::to_string(fBoardsProcessedSoFar))));
    // The dialog can still be hidden here, for instance when writing the header failed before it
    // was shown.
    if (dialog.isVisible())
        dialog.CommentMemo->setPlainText(QString::fromStdString(JoinLines(fComments)));
    QCoreApplication::processEvents();
}
