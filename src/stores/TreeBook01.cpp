/*
 * Looks up one chess position in a SQLite game tree and turns its row into results, a year and two
 * arrays of moves. OpenDatabase must come first; each lookup then makes the board's key, binds it
 * to a kept statement and resets that statement once the values are copied out. FillInEverything
 * also decodes two packed texts, in which a character is a square or piece code plus 33 and "~"
 * stands between entries. Decoding runs after the query is finished and stops with an exception at
 * the first bad character or length.
 */
#include "TreeBook01.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "Book45.h"
#include "ChessPosition.h"

namespace {

// GetTalliskResults and FillInEverything prepare this same text, so they share one kept statement;
// columns are read by name, so their order in the table does not matter.
constexpr const char* kSelectRow = "SELECT * FROM tMainPosition WHERE fboard = :fboard";
// Two squares, two optional squares, four pieces, the en-passant square and five y/n flags: 2 + 2
// + 4 + 1 + 5 = 14.
constexpr std::size_t kUnCandidateEntryLength = 14;

[[noreturn]] void Damaged(const char* what)
{
    throw EDatabaseProblem(std::string("TTreeBook01.FillInEverything() found a bad ") + what
                           + ". The database is damaged.");
}

constexpr const char* kCandidate = "candidate move";
constexpr const char* kMoveLeadingIn = "move leading in";

// '!' (33) gives 0 and a blank gives -1. Through unsigned char, bytes above 127 give large
// positive values, which the range tests of the callers can judge.
int Decoded(char c) { return static_cast<unsigned char>(c) - 33; }

SquareType BoardSquare(char c, const char* what)
{
    // The code is tested as an int, before it is narrowed to a square.
    int s = Decoded(c);
    if (SquareIsOffBoard(s))
        Damaged(what);
    return static_cast<SquareType>(s);
}

// A square of a castling rook or a captured en-passant pawn: on the board, or -1 (the blank).
SquareType OptionalSquare(char c)
{
    return Decoded(c) == -1 ? SquareType(-1) : BoardSquare(c, kMoveLeadingIn);
}

PieceType AnyPiece(char c)
{
    int p = Decoded(c);
    // Relies on the piece codes running without a gap from kEmpty to kBlackKing.
    if (p < kEmpty || p > kBlackKing)
        Damaged(kMoveLeadingIn);
    return static_cast<PieceType>(p);
}

PieceType PromotionPiece(char c)
{
    int p = Decoded(c);
    bool white = p >= kWhiteKnight && p <= kWhiteQueen;
    bool black = p >= kBlackKnight && p <= kBlackQueen;
    // kEmpty means the move does not promote; pawn and king codes fall outside both ranges and are
    // refused.
    if (p != kEmpty && !white && !black)
        Damaged(kCandidate);
    return static_cast<PieceType>(p);
}

// The square of a pawn that has just stepped two: rank 4 for White, rank 5 for Black; 0 none.
SquareType EnPassantSquare(char c)
{
    int s = Decoded(c);
    // The tens digit is the rank less one and the units digit the file: '?' (63) decodes to 30, a
    // square on rank 4.
    if (s != 0 && !(s >= 30 && s <= 37) && !(s >= 40 && s <= 47))
        Damaged(kMoveLeadingIn);
    return static_cast<SquareType>(s);
}

// Cuts the first "~"-separated entry off text.
std::string_view NextEntry(std::string_view& text)
{
    // The last entry has no "~" after it. Taking it leaves text empty, which is what ends the
    // callers' loops.
    std::size_t tilde = text.find('~');
    if (tilde == std::string_view::npos) {
        std::string_view entry = text;
        text = {};
        return entry;
    }
    std::string_view entry = text.substr(0, tilde);
    text.remove_prefix(tilde + 1);
    return entry;
}

// Entries of three characters with a separator between them take 4n - 1 characters: 3, 7, 11. A
// text of 6 fails, as 7 is not a multiple of 4.
bool WellFormedCandidateLength(std::size_t length) { return (length + 1) % 4 == 0; }

void DecodeCandidates(std::string_view text, TTalliskTreeCandidateArray& candidates, int& count)
{
    count = 0;
    if (!text.empty() && !WellFormedCandidateLength(text.size()))
        InternalCheckFailure("TTreeBook01.FillInEverything() theCandidateMovesString is malformed.");
    // Reading stops at the array's 150 entries; further ones are dropped without an error.
    while (!text.empty() && count < kMaxTalliskTreeCandidates) {
        std::string_view entry = NextEntry(text);
        // The rest is tested again after each cut, so a "~" in the wrong place is noticed even
        // when the whole text has a fitting length.
        if (!text.empty() && !WellFormedCandidateLength(text.size()))
            InternalCheckFailure("TTreeBook01.FillInEverything() theCandidateMovesString length is wrong.");
        // The length tests keep every entry at three characters or more; checked again so a
        // change there can never read past an entry.
        if (entry.size() < 3)
            InternalCheckFailure("TTreeBook01.FillInEverything() theCandidateMovesString is malformed.");
        // The arrays start at 1, so count is raised first and is also the index of the last entry
        // filled.
        TTalliskTreeCandidate& c = candidates[++count];
        c.Move.FromSquare = BoardSquare(entry[0], kCandidate);
        c.Move.ToSquare = BoardSquare(entry[1], kCandidate);
        c.Move.PromotionPiece = PromotionPiece(entry[2]);
        // The row has no glyph or notation for a move, so both get fixed values. The result counts
        // and the year of the entry keep what the caller's array held.
        c.Move.Diacritic = kDiacriticBlunder;
        c.Notation.clear();
        if (entry.size() > 3 && entry[3] != '}')
            InternalCheckFailure("TTreebook01.FillInEverything() is missing a delimiter in the candidate field.");
    }
}

void DecodeUnCandidates(std::string_view text, TTalliskTreeUnCandidateArray& unCandidates, int& count)
{
    count = 0;
    while (!text.empty() && count < kMaxTalliskTreeCandidates) {
        std::string_view e = NextEntry(text);
        // The exact length makes the fixed indexes 0 to 13 below valid. An empty entry between two
        // separators fails here too.
        if (e.size() != kUnCandidateEntryLength)
            InternalCheckFailure("TTreeBook01.FillInEverything() - theUnCandidateSnippet is the wrong length.");
        TUnMove& u = unCandidates[++count];
        u.FromSquare = BoardSquare(e[0], kMoveLeadingIn);
        u.ToSquare = BoardSquare(e[1], kMoveLeadingIn);
        u.OtherSquare1 = OptionalSquare(e[2]);
        u.OtherSquare2 = OptionalSquare(e[3]);
        u.FromSquarePiece = AnyPiece(e[4]);
        u.ToSquarePiece = AnyPiece(e[5]);
        u.OtherSquare1Piece = AnyPiece(e[6]);
        u.OtherSquare2Piece = AnyPiece(e[7]);
        u.EnPassantSquare = EnPassantSquare(e[8]);
        // The writers' order, not the order of the record's fields.
        u.WhiteCanCastleKingside = e[9] == 'y';
        // Any character other than 'y' reads as false; the flags are not checked for 'n'.
        u.BlackCanCastleKingside = e[10] == 'y';
        u.WhiteCanCastleQueenside = e[11] == 'y';
        u.BlackCanCastleQueenside = e[12] == 'y';
        u.WhiteOnMove = e[13] == 'y';
    }
}

std::uint16_t Year(std::int64_t stored)
{
    // Clamped before narrowing: 70000 becomes 65535, where a bare cast would wrap it to 4464.
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(stored, 0, 0xFFFF));
}

} // namespace

// The reverse of Decoded: squares 12 and 32 with piece code 0 append "-A!". The caller puts the
// "~" between entries.
void AppendTalliskTreeCandidateEntry(std::string& text, const ChessMoveType& move)
{
    for (int value : {int(move.FromSquare), int(move.ToSquare), int(move.PromotionPiece)})
        text += static_cast<char>(value + 33);
}

TTreeBook01::~TTreeBook01() { CloseDatabase(); }

void TTreeBook01::OpenDatabase(const std::string& fileName)
{
    // With an error code exists() does not throw; a path that cannot be examined counts as
    // missing, before any member has changed.
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec))
        InternalCheckFailure(
            "OpenDatabase() - Database file does not exist.  Folder or file name may have illegal characters.");
    fFileName = fileName;
    fExpandedFileName = std::filesystem::absolute(fileName, ec).string();
    // An earlier tree is closed only after the new file was found. The names are already replaced,
    // and stay so if the file is refused below.
    CloseDatabase();
    fSQLite3Connection.Open(fileName, false, true);
    // SQLite opens any file lazily: a file that is not a tree is refused here, not at its
    // first read.
    bool isTree = false;
    // An error here leaves isTree false, so a file SQLite cannot read and a database without the
    // table end in the same message.
    try {
        fSQLite3Connection.Exec("PRAGMA synchronous=OFF");
        isTree = fSQLite3Connection.TableExists("tMainPosition");
    } catch (...) {
    }
    if (!isTree) {
        // Closed before the throw, so IsOpen is false after a refusal.
        CloseDatabase();
        throw EDatabaseProblem(fileName + "\rThis file is not a game tree.");
    }
}

void TTreeBook01::CloseDatabase()
{
    if (fSQLite3Connection.IsOpen())
        fSQLite3Connection.Close();
}

bool TTreeBook01::BoardExists(const ChessBoardType& board)
{
    TChessBoardKeyString key = MakeStringFromChessBoard(board);
    return WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT rowid FROM tMainPosition WHERE fboard = :fboard");
        q.Bind(":fboard", key.view());
        bool found = q.Step();
        // A SELECT left on its row would keep SQLite's read transaction open.
        q.Reset();
        return found;
    });
}

void TTreeBook01::GetTalliskResults(const ChessBoardType& board, std::int64_t& whiteWins, std::int64_t& blackWins,
                                    std::int64_t& draws, std::uint16_t& latestYear)
{
    // Set before the query, so a position without a row, or a failing query, leaves zeros.
    whiteWins = blackWins = draws = 0;
    latestYear = 0;
    TChessBoardKeyString key = MakeStringFromChessBoard(board);
    WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare(kSelectRow);
        q.Bind(":fboard", key.view());
        // fboard is the primary key in the layout of kTalliskTreeCreateStatement, so one step is
        // enough.
        if (q.Step()) {
            whiteWins = q.Int("fwhite_wins");
            blackWins = q.Int("fblack_wins");
            draws = q.Int("fdraws");
            latestYear = Year(q.Int("flatest_year"));
        }
        q.Reset();
    });
}

void TTreeBook01::FillInEverything(const ChessBoardType& board, TTalliskTreeCandidateArray& candidates,
                                   std::int32_t& candidateCount, TTalliskTreeUnCandidateArray& unCandidates,
                                   std::int32_t& unCandidateCount, std::int64_t& whiteWins, std::int64_t& blackWins,
                                   std::int64_t& draws, std::uint16_t& latestYear)
{
    candidateCount = unCandidateCount = 0;
    whiteWins = blackWins = draws = 0;
    latestYear = 0;
    TChessBoardKeyString key = MakeStringFromChessBoard(board);
    std::string candidateText;
    std::string unCandidateText;
    bool found = WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare(kSelectRow);
        q.Bind(":fboard", key.view());
        bool row = q.Step();
        if (row) {
            whiteWins = q.Int("fwhite_wins");
            blackWins = q.Int("fblack_wins");
            draws = q.Int("fdraws");
            latestYear = Year(q.Int("flatest_year"));
            // Copied as strings, since a view of the column would end with the Reset below, before
            // decoding.
            candidateText = q.Text("fcandidate_moves");
            unCandidateText = q.Text("funcandidate_moves");
        }
        q.Reset();
        return row;
    });
    if (!found)
        return;
    // Counts are set only once both texts have been read whole.
    int candidatesRead = 0;
    int unCandidatesRead = 0;
    // A decoding error leaves the results and year set and some array entries overwritten; the
    // counts of 0 tell the caller to ignore the arrays.
    DecodeCandidates(candidateText, candidates, candidatesRead);
    DecodeUnCandidates(unCandidateText, unCandidates, unCandidatesRead);
    candidateCount = candidatesRead;
    unCandidateCount = unCandidatesRead;
}
