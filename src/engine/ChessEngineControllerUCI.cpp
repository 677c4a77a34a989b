/*
 * Holds a text conversation with one UCI engine and turns its answers into a score, counters and a
 * numbered variation in short algebraic notation. Received bytes gather in EngineOutputBuffer;
 * ProcessCommands cuts them into lines, ProcessEngineLine sorts them, and ParsePrincipleVariation
 * converts the moves of analysis lines. Connect has to run first, and its waits rely on another
 * thread reading output and setting the handshake flags under fMutex. A position change or a stop
 * marks the old search as stopped before the engine is told, so that late lines are not credited
 * to the new position.
 */
#include "ChessEngineControllerUCI.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "ChessPosition.h"
#include "EnginePreferences.h"
#include "Utils.h"

namespace {

// Connect spends this budget twice, once on the first output and once on the whole handshake, so
// it can block its caller for about eight seconds.
constexpr std::uint64_t kStartupWaitMilliseconds = 4000;
constexpr auto kStartupWaitStep = std::chrono::milliseconds(100);

// Whether line begins with prefix (given in capitals), compared without regard to case.
bool BeginsWith(std::string_view line, std::string_view prefix)
{
    if (line.size() < prefix.size())
        return false;
    // The cast matters because toupper is undefined for a negative char, which a byte above 127
    // may be.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != static_cast<unsigned char>(prefix[i]))
            return false;
    return true;
}

// The signed decimal after key: leading blanks dropped, cut before the next blank.
bool ReadValueAfter(std::string_view line, std::string_view key, std::int64_t& value)
{
    // Callers pass keys with a blank on both sides, so " cp " cannot match inside a longer word.
    // In "score cp -35 nodes 900" the text after the key is cut to "-35", which gives magnitude 35
    // and value -35.
    std::size_t at = line.find(key);
    if (at == std::string_view::npos)
        return false;
    std::string_view text = line.substr(at + key.size(), 999);
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    text = text.substr(first);
    text = text.substr(0, text.find(' '));
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    std::int64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The whole token must be a number that fits: "12x" or an overflowing value fails, and value
    // is then left untouched.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

// A token that looks like the start of a move in coordinates: a piece or file letter,
// then a rank digit or a file letter.
bool HasMoveShape(const std::string& token)
{
    if (token.size() < 2)
        return false;
    // Only the first two characters count, so "e2e4" and "Nf3" pass, while "12." and "O-O" do not.
    char a = token[0], b = token[1];
    bool firstOk = a == 'B' || a == 'K' || a == 'N' || a == 'Q' || a == 'R' || (a >= 'a' && a <= 'h');
    bool secondOk = (b >= '1' && b <= '8') || (b >= 'a' && b <= 'h');
    return firstOk && secondOk;
}

std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t blank = text.find(' ', i);
        if (blank == std::string_view::npos)
            blank = text.size();
        // Runs of blanks give no empty words, so callers may read the first character of each
        // word.
        if (blank > i)
            words.emplace_back(text.substr(i, blank - i));
        i = blank + 1;
    }
    return words;
}

// The text up to and including the first "." (at most 5 characters); empty without one.
std::string MoveNumberPrefix(const std::string& line)
{
    // "12.Nf3" and "12...Nf6" both give "12.", so the side to move has to be compared separately.
    std::size_t dot = line.find('.');
    if (dot == std::string::npos)
        return {};
    return line.substr(0, std::min<std::size_t>(dot + 1, 5));
}

} // namespace

TChessEngineControllerUCI::TChessEngineControllerUCI()
{
    ResetEngineValuesLocked();
}

// Only logs the command; a derived class calls this and then does the writing. Call it without
// fMutex, which the pipe version locks for itself.
void TChessEngineControllerUCI::SendCommand(const std::string& theCommandString)
{
    WriteToLog(true, theCommandString);
}

bool TChessEngineControllerUCI::UCIReady() const
{
    std::lock_guard lock(fMutex);
    return fUCIReady;
}

// Polls flag under fMutex and releases the lock before sleeping, so the polling thread can set it.
// Success and timeout return alike; a caller that needs to know must read the flag again.
template <class Flag>
void TChessEngineControllerUCI::WaitForEngine(std::uint64_t startTick, Flag flag)
{
    for (;;) {
        {
            std::lock_guard lock(fMutex);
            if (flag())
                return;
        }
        std::uint64_t now = TickCountMilliseconds();
        // Subtracting the smaller tick from the larger keeps the unsigned result from wrapping to
        // a huge number, which would end the wait at once.
        std::uint64_t elapsed = now >= startTick ? now - startTick : startTick - now;
        if (elapsed > kStartupWaitMilliseconds)
            return;
        std::this_thread::sleep_for(kStartupWaitStep);
    }
}

void TChessEngineControllerUCI::Connect(const std::string& theEngineFileName)
{
    {
        // Stored before the engine is started, because the start reads the path back through
        // GetEngineFileName.
        std::lock_guard lock(fMutex);
        fEngineFileName = theEngineFileName;
    }
    if (!ConnectViaPipes()) {
        ShowModalMessage("Problem with ConnectViaPipes()");
        return;
    }
    {
        std::lock_guard lock(fMutex);
        EngineOutputBuffer.clear();
    }
    ProcessCommands();

    // fEngineSentSomething was cleared when the engine was started, so a greeting the
    // polling thread has already read counts.
    WaitForEngine(TickCountMilliseconds(), [this] { return fEngineSentSomething; });

    // These go out even if the engine stayed silent for the whole first wait.
    for (const std::string& command : UCIStartupCommandsToSend())
        SendCommand(command);

    // Both waits count from this tick: if "uciok" takes three seconds, about one is left for
    // "readyok".
    std::uint64_t handshakeStart = TickCountMilliseconds();
    WaitForEngine(handshakeStart, [this] { return fUCIInitialized; });
    SendCommand("isready");
    WaitForEngine(handshakeStart, [this] { return fUCIReady; });

    // A timeout only brings a message. The connection stays up, and a "readyok" that comes later
    // still sets fUCIReady.
    if (!UCIReady())
        ShowModalMessage("The UCI engine is not ready.");
}

bool TChessEngineControllerUCI::ConnectViaPipes()
{
    {
        std::lock_guard lock(fMutex);
        if (fConnected)
            AssertionFailure("ChessEngineControllerUCI");
        ResetEngineValuesLocked();
        fEngineSentSomething = false;
        fSearchRunning = false;
        fStoppedSearchesAwaitingBestMove = 0;
    }
    // Called without fMutex because starting the engine locks it. fConnected is set only
    // afterwards, since CheckPipes takes it as leave to read the output pipe.
    if (!StartEngineViaPipes())
        return false;
    std::lock_guard lock(fMutex);
    fConnected = true;
    return true;
}

void TChessEngineControllerUCI::Disconnect(bool AbortConnection)
{
    if (!Connected())
        InternalCheckFailure("ChessEngineController.Disconnect() called when already disconnected.");
    // "quit" has to go out while the input pipe is still open.
    if (!AbortConnection)
        SendCommand("quit");
    {
        std::lock_guard lock(fMutex);
        fUCIInitialized = false;
        fUCIReady = false;
    }
    DisconnectViaPipes();
    // Reset after the pipes are closed. Should the polling thread still be parsing its last read,
    // it finds fEngineIsAnalyzing false and ignores analysis lines.
    std::lock_guard lock(fMutex);
    fEPDPosition.clear();
    // Nothing is analysing once the engine is gone.
    fEngineIsAnalyzing = false;
    fSearchRunning = false;
    fStoppedSearchesAwaitingBestMove = 0;
    ResetEngineValuesLocked();
}

void TChessEngineControllerUCI::SendEPDPositionToEngine(const std::string& theEPDString,
                                                        std::int32_t theNumberOfPliesPlayed, bool theWhiteOnMove,
                                                        bool IgnoreIfAlreadyAnalyzingThisPosition)
{
    {
        std::lock_guard lock(fMutex);
        if (!fConnected)
            return;
        if (IgnoreIfAlreadyAnalyzingThisPosition && theEPDString == fEPDPosition)
            return;
        fBestLine.clear();
        fHintMove.clear();
        fEnginePrincipleVariation.clear();
        fEngineSecondaryVariation.clear();
        fEngineNodeCount = 0;
        fEngineDepth = 0;
        fNumberOfPliesPlayed = theNumberOfPliesPlayed;
        fEPDPosition = theEPDString;
        fAnalysedEPDPosition = theEPDString;
        TChessPosition position;
        position.MakeBoardFromEPD(fBoard, std::string_view(theEPDString).substr(0, 255));
        fParser.SetBoard(fBoard);
        fWhiteOnMove = fBoard.WhiteOnMove;
        // Marked with the board's change, so that no line of the old search read from
        // here on is taken for the new position.
        StopRunningSearchLocked();
    }
    SendCommand("stop");
    // Half-move clock 0 and full-move number 1 make the four EPD fields a valid FEN.
    SendCommand("position fen " + theEPDString + " 0 1");
    {
        // Set before "go infinite" is sent: the engine may answer at once, and analysis lines
        // parsed while fEngineIsAnalyzing is false are dropped.
        std::lock_guard lock(fMutex);
        fEngineIsAnalyzing = true;
        fSearchRunning = true;
    }
    SendCommand("go infinite");
}

void TChessEngineControllerUCI::StopAnalyzing()
{
    {
        // The flags change before "stop" is sent, so lines still on their way are ignored. The
        // values already gathered stay readable.
        std::lock_guard lock(fMutex);
        fEngineIsAnalyzing = false;
        StopRunningSearchLocked();
    }
    SendCommand("stop");
    std::lock_guard lock(fMutex);
    fEPDPosition.clear();
}

void TChessEngineControllerUCI::StopRunningSearchLocked()
{
    if (!fSearchRunning)
        return;
    // A count is needed because stops can pile up: sending positions A, B and C in quick
    // succession leaves two "bestmove" lines due, for A and B, while C is running.
    fSearchRunning = false;
    ++fStoppedSearchesAwaitingBestMove;
    fLastSearchStopTick = TickCountMilliseconds();
}

bool TChessEngineControllerUCI::LineIsOfStoppedSearchLocked() const
{
    if (fStoppedSearchesAwaitingBestMove == 0)
        return false;
    const std::uint64_t now = TickCountMilliseconds();
    // Each new stop restarts this period. With the default of 2000, a stop at tick 10000 drops
    // lines up to tick 11999. The count is not lowered when the time runs out, so a late
    // "bestmove" is still charged to the stopped search.
    return now < fLastSearchStopTick + fStoppedSearchWaitMilliseconds;
}

void TChessEngineControllerUCI::ResetEngineValues()
{
    std::lock_guard lock(fMutex);
    ResetEngineValuesLocked();
}

void TChessEngineControllerUCI::ResetEngineValuesLocked()
{
    // This value means that no score is known; ProcessEngineLine also sets it when a score cannot
    // be read.
    fEngineScore = -32768;
    fEnginePrincipleVariation.clear();
    fEngineSecondaryVariation.clear();
    fEngineNodeCount = 0;
    fEngineDepth = 0;
    fAnalysedEPDPosition.clear();
}

void TChessEngineControllerUCI::TranslatePieceLetters(std::string& text) const
{
    // Each character is replaced at most once: with R for the king and T for the rook, "Kd1"
    // becomes "Rd1" and not "Td1". Lower-case file letters are left alone.
    for (char& c : text) {
        switch (c) {
        case 'K': c = fKingLetter; break;
        case 'Q': c = fQueenLetter; break;
        case 'R': c = fRookLetter; break;
        case 'B': c = fBishopLetter; break;
        case 'N': c = fKnightLetter; break;
        default: break;
        }
    }
}

void TChessEngineControllerUCI::ProcessCommands()
{
    std::lock_guard lock(fMutex);
    if (fProcessingCommands) {
        ++fNumberOfOverdrives;
        return;
    }
    fProcessingCommands = true;
    // Lines are taken off the buffer one by one, so a line whose parsing fails is not
    // parsed again and the flag is always cleared.
    struct Done {
        // Declared after the lock, so it is destroyed first and clears the flag while fMutex is
        // still held.
        bool& flag;
        ~Done() { flag = false; }
    } done{fProcessingCommands};

    std::size_t lineFeed;
    // An unfinished last line stays in the buffer for the next call: "uciok\r\nread" yields
    // "uciok" and leaves "read".
    while ((lineFeed = EngineOutputBuffer.find('\n')) != std::string::npos) {
        std::string line = EngineOutputBuffer.substr(0, lineFeed);
        EngineOutputBuffer.erase(0, lineFeed + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Info lines without a variation are neither logged nor parsed, so their node counts and
        // scores are not used.
        if (!BeginsWith(line, "INFO ") || line.find(" pv ") != std::string::npos) {
            WriteToLogLocked(false, line);
            ProcessEngineLine(line);
        }
    }
}

void TChessEngineControllerUCI::ProcessEngineLine(const std::string& line)
{
    if (line.empty())
        return;
    if (BeginsWith(line, "ID NAME") || BeginsWith(line, "OPTION"))
        return;
    if (BeginsWith(line, "ID AUTHOR")) {
        // "id author " is ten characters long, so the name begins at index 10.
        std::string author = line.size() > 10 ? line.substr(10) : std::string();
        author.resize(Utf8CutLength(author, 255));
        fCopyrightInformation = author;
        return;
    }
    if (BeginsWith(line, "UCIOK")) {
        fUCIInitialized = true;
        return;
    }
    if (BeginsWith(line, "READYOK")) {
        fUCIReady = true;
        return;
    }
    if (BeginsWith(line, "BESTMOVE") && (line.size() == 8 || line[8] == ' ')) {
        // The engine answers each search once, in order: a stopped one's first.
        if (fStoppedSearchesAwaitingBestMove > 0)
            --fStoppedSearchesAwaitingBestMove;
        else
            fSearchRunning = false;
        return;
    }
    if (!BeginsWith(line, "INFO ") || !fEngineIsAnalyzing || line.find(" pv ") == std::string::npos)
        return;
    if (LineIsOfStoppedSearchLocked())
        return;

    // Has to run before the score and node count are updated, because it files the previous
    // variation together with their old values.
    ParsePrincipleVariation(line);
    std::int64_t value = 0;
    // A missing key keeps the old count, while an unreadable number sets it to 0. Depth works the
    // same way.
    if (line.find(" nodes ") != std::string::npos)
        fEngineNodeCount = ReadValueAfter(line, " nodes ", value) ? value : 0;
    if (line.find(" depth ") != std::string::npos)
        fEngineDepth = ReadValueAfter(line, " depth ", value) ? value : 0;
    // UCI gives scores from the side to move; they are stored from White's side. With Black to
    // move, "cp 40" becomes -40 and "mate 3" becomes -9999. "mate 0" means the side to move is
    // mated, so with White to move it also gives -9999.
    const bool whiteToMove = fBoard.WhiteOnMove;
    if (line.find(" mate ") != std::string::npos) {
        if (ReadValueAfter(line, " mate ", value))
            fEngineScore = (whiteToMove && value > 0) || (!whiteToMove && value <= 0) ? 9999 : -9999;
        else
            fEngineScore = -32768;
    }
    if (line.find(" cp ") != std::string::npos) {
        fEngineScore = -32768;
        if (ReadValueAfter(line, " cp ", value))
            fEngineScore = whiteToMove ? value : -value;
    }
}

void TChessEngineControllerUCI::ParsePrincipleVariation(const std::string& line)
{
    std::size_t pvAt = line.find(" pv ");
    if (pvAt == std::string::npos)
        AssertionFailure("ChessEngineControllerUCI");

    const std::int64_t previousNodes = fEngineNodeCount;
    const std::int64_t previousScore = fEngineScore;
    const bool whiteOnMove = fWhiteOnMove;
    std::int32_t ply = fNumberOfPliesPlayed;
    // An even ply means White is to move. If the count disagrees with the board it is raised by
    // one: ply 23 with White to move becomes 24, which is move 24 / 2 + 1 = 13.
    if ((ply % 2 != 0) == whiteOnMove)
        ++ply;

    std::string text = line.substr(pvAt + 4, 999);
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));

    // Split into coordinate moves; a blank ends a token only when the token looks like a move.
    const std::string oldVariation = fEnginePrincipleVariation;
    std::string moves;
    std::string token;
    auto append = [&moves](const std::string& t) {
        if (!moves.empty())
            moves += ' ';
        moves += t;
    };
    // A token without a move's shape keeps its blank and goes on growing: "e2e4 1. e7e5" gives
    // "e2e4" and "1. e7e5". Nothing is lost, because Words later splits at every blank.
    for (char c : text) {
        if (c == ' ' && HasMoveShape(token)) {
            append(token);
            token.clear();
        } else {
            token += c;
        }
    }
    // A single leftover character, such as the stub of a cut line, is dropped.
    if (token.size() >= 2)
        append(token);
    moves.erase(0, std::min(moves.find_first_not_of(' '), moves.size()));
    // Holds raw coordinate moves for now; below it is either cleared or replaced by the numbered
    // line.
    fEnginePrincipleVariation = moves;
    if (moves.empty())
        return;

    const std::vector<std::string> coordinateMoves = Words(moves);
    // The previous call played its moves on the parser's board, so each line has to start again
    // from the analysed position.
    fParser.SetBoard(fBoard);
    if (coordinateMoves.empty() || fParser.ShortAlgebraicNotationFor(coordinateMoves.front()).empty()) {
        // A line the engine wrote for the position before the last one.
        fEnginePrincipleVariation.clear();
        fEngineSecondaryVariation.clear();
        return;
    }

    // Convert on the parser's board, playing each move; the line ends at the first move
    // that does not convert, since the moves after it would be read on a wrong board.
    std::vector<std::string> sanMoves;
    for (const std::string& move : coordinateMoves) {
        // Skips move numbers such as "12." standing among the moves.
        if (move.find('.') != std::string::npos || (move[0] >= '1' && move[0] <= '9'))
            continue;
        std::string converted = fParser.ShortAlgebraicNotationFor(move).str();
        fParser.SetNotation(converted);
        if (converted.empty() || !fParser.NotationIsLegal()) {
            WriteToLogLocked(true, "ParsePrincipleVariation() Notation is illegal. >" + converted + "<");
            break;
        }
        fParser.MakeMoveNotation();
        // Translated only after the move is played, since the parser is given the untranslated
        // piece letters.
        TranslatePieceLetters(converted);
        sanMoves.push_back(converted);
    }
    if (sanMoves.empty()) {
        fEnginePrincipleVariation.clear();
        fEngineSecondaryVariation.clear();
        return;
    }

    std::string bestLine;
    for (const std::string& move : sanMoves) {
        if (!bestLine.empty())
            bestLine += ' ';
        bestLine += move;
    }
    // Set only once a move has converted, so an unusable line leaves the previous best line and
    // hint in place.
    fBestLine = bestLine;
    fHintMove = sanMoves.front();

    // From ply 22 with White to move this builds "12.Nf3 d5 13.c4"; from ply 23 with Black to
    // move, "12...d5 13.c4".
    std::string numbered = std::to_string(ply / 2 + 1) + (whiteOnMove ? "." : "...") + sanMoves.front();
    bool white = whiteOnMove;
    for (std::size_t i = 1; i < sanMoves.size(); ++i) {
        ++ply;
        white = !white;
        numbered += ' ';
        if (white)
            numbered += std::to_string(ply / 2 + 1) + ".";
        numbered += sanMoves[i];
    }

    const bool newBlack = numbered.find("...") != std::string::npos;
    const bool oldBlack = oldVariation.find("...") != std::string::npos;
    // Another move number or side means another position, so the old alternative is dropped.
    // Otherwise a different beginning, "12.Nf3" after "12.Nd2", moves the old line to the
    // secondary variation with its score and nodes, as in "12.Nd2 d5 [35/90000]". With the same
    // beginning the alternative stays.
    if (MoveNumberPrefix(numbered) != MoveNumberPrefix(oldVariation) || newBlack != oldBlack)
        fEngineSecondaryVariation.clear();
    else if (numbered.substr(0, 6) != oldVariation.substr(0, 6))
        fEngineSecondaryVariation = oldVariation + " [" + std::to_string(previousScore) + "/"
                                    + std::to_string(previousNodes) + "]";

    if (numbered.empty())
        InternalCheckFailure(
            "fEnginePrincipleVariation was blank at the end of \nTChessEngineControllerUCI.ParsePrincipleVariation()");
    fEnginePrincipleVariation = numbered;
}
