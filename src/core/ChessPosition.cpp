/*
 * Stores a chess position packed at four bits per square, checks it, converts it to and from EPD
 * text and brings it to a normal form. Squares are numbered rank * 10 + file from 0, so e4 is 34,
 * and PieceAt and PutPieceAt alone turn such a number into a word and a shift; TransformBoard
 * unpacks whole words in the same order. Text is accepted only after BoardProblem has passed the
 * board. Normalization turns the board so that White is to move and, where the rules allow, its
 * king stands in one corner quarter, so that equivalent positions share one board.
 */
#include "ChessPosition.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "GTypes.h"

namespace {

// The order of the letters is that of the piece codes, 1 to 6 for White and 7 to 12 for Black, and
// must change with them.
constexpr char kWhiteLetters[] = "PNBRQK";
constexpr char kBlackLetters[] = "pnbrqk";

// Squares the numbering skips, such as 8 and 9, are squeezed out: 74 becomes 74 - 14 = 60, which
// is 7 * 8 + 4.
int BoardIndex(int square) { return square - 2 * (square / 10); }

// The kEmpty returned for an unknown letter is what MakeBoardFromEPD takes as an error.
PieceType PieceFromLetter(char c)
{
    for (int i = 0; i < 6; ++i) {
        if (c == kWhiteLetters[i])
            return static_cast<PieceType>(1 + i);
        if (c == kBlackLetters[i])
            return static_cast<PieceType>(7 + i);
    }
    return kEmpty;
}

// Takes codes 1 to 12 only; others would index outside the letters, so GetEPDString filters them
// out first.
char LetterOfPiece(PieceType p)
{
    return p <= 6 ? kWhiteLetters[p - 1] : kBlackLetters[p - 7];
}

} // namespace

PieceType TChessPosition::PieceAt(const ChessBoardType& board, int square)
{
    if (SquareIsOffBoard(square))
        return kEmpty;
    int i = BoardIndex(square);
    // The first square of each four sits in the highest bits. Square 12 has index 10, so it is in
    // word 2 at shift 12 - 4 * 2 = 4.
    int shift = 12 - 4 * (i % 4);
    return static_cast<PieceType>((board.Squares[i / 4] >> shift) & 0xF);
}

void TChessPosition::PutPieceAt(ChessBoardType& board, PieceType piece, int square)
{
    if (SquareIsOffBoard(square))
        return;
    int i = BoardIndex(square);
    int shift = 12 - 4 * (i % 4);
    std::uint16_t& w = board.Squares[i / 4];
    // Clears the square's four bits before setting them, leaving the other three squares of the
    // word alone.
    w = static_cast<std::uint16_t>((w & ~(0xF << shift)) | ((piece & 0xF) << shift));
}

ChessBoardType TChessPosition::InitialBoard()
{
    ChessBoardType b;
    // Zeroed squares are empty ones, so only the four outer ranks need filling.
    std::memset(&b, 0, sizeof b);
    const PieceType back[8] = {kWhiteRook, kWhiteKnight, kWhiteBishop, kWhiteQueen,
                               kWhiteKing, kWhiteBishop, kWhiteKnight, kWhiteRook};
    for (int f = 0; f < 8; ++f) {
        PutPieceAt(b, back[f], f);
        PutPieceAt(b, kWhitePawn, 10 + f);
        PutPieceAt(b, kBlackPawn, 60 + f);
        // A black piece's code is the white one's plus 6: the king goes from 6 to 12.
        PutPieceAt(b, static_cast<PieceType>(back[f] + 6), 70 + f);
    }
    b.WhiteOnMove = true;
    b.WhiteCanCastleKingside = b.WhiteCanCastleQueenside = true;
    b.BlackCanCastleKingside = b.BlackCanCastleQueenside = true;
    b.EnPassantSquare = 0;
    return b;
}

namespace {

bool IsPieceAt(const ChessBoardType& board, int rank, int file, PieceType piece)
{
    // Rank and file are tested separately because their sum can hide a step over the edge: rank 3,
    // file -1 would give 29.
    return rank >= 0 && rank < 8 && file >= 0 && file < 8 && TChessPosition::PieceAt(board, rank * 10 + file) == piece;
}

// True when a piece of the side byWhite attacks the square.
bool SquareAttacked(const ChessBoardType& board, int square, bool byWhite)
{
    // Works outward from the square, looking for an attacker at the far end of each kind of move.
    const int r = square / 10, f = square % 10;
    const int offset = byWhite ? 0 : 6;
    const PieceType pawn = static_cast<PieceType>(kWhitePawn + offset);
    const PieceType knight = static_cast<PieceType>(kWhiteKnight + offset);
    const PieceType bishop = static_cast<PieceType>(kWhiteBishop + offset);
    const PieceType rook = static_cast<PieceType>(kWhiteRook + offset);
    const PieceType queen = static_cast<PieceType>(kWhiteQueen + offset);
    const PieceType king = static_cast<PieceType>(kWhiteKing + offset);
    // Pawns capture forwards, so a white attacker stands one rank below the square: 44 is attacked
    // from 33 and 35.
    const int pawnRank = byWhite ? r - 1 : r + 1;
    if (IsPieceAt(board, pawnRank, f - 1, pawn) || IsPieceAt(board, pawnRank, f + 1, pawn))
        return true;
    static constexpr int kKnight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (const auto& d : kKnight)
        if (IsPieceAt(board, r + d[0], f + d[1], knight))
            return true;
    static constexpr int kLines[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int i = 0; i < 8; ++i) {
        // The first four directions are the rook's and the last four the bishop's; the queen and
        // the king's single step use all eight.
        const bool straight = i < 4;
        if (IsPieceAt(board, r + kLines[i][0], f + kLines[i][1], king))
            return true;
        for (int rr = r + kLines[i][0], ff = f + kLines[i][1]; rr >= 0 && rr < 8 && ff >= 0 && ff < 8;
             rr += kLines[i][0], ff += kLines[i][1]) {
            const PieceType p = TChessPosition::PieceAt(board, rr * 10 + ff);
            if (p == kEmpty)
                continue;
            if (p == queen || p == (straight ? rook : bishop))
                return true;
            // The first piece met blocks the line, whatever its colour, if it does not attack
            // along it.
            break;
        }
    }
    return false;
}

} // namespace

// Returns the first problem met, so a bad code or a misplaced pawn is reported before wrong kings,
// and check is tested last.
TBoardProblem BoardProblem(const ChessBoardType& board)
{
    int whiteKings = 0, blackKings = 0, whiteKing = -1, blackKing = -1;
    for (int r = 0; r < 8; ++r) {
        for (int f = 0; f < 8; ++f) {
            const PieceType p = TChessPosition::PieceAt(board, r * 10 + f);
            // Four bits can hold 13 to 15, which are no pieces.
            if (p > kBlackKing)
                return TBoardProblem::kBadPiece;
            if ((p == kWhitePawn || p == kBlackPawn) && (r == 0 || r == 7))
                return TBoardProblem::kPawnOnEdgeRank;
            if (p == kWhiteKing) {
                ++whiteKings;
                whiteKing = r * 10 + f;
            } else if (p == kBlackKing) {
                ++blackKings;
                blackKing = r * 10 + f;
            }
        }
    }
    // Has to come before the attack test, which needs exactly one square for each king; a missing
    // king would leave -1.
    if (whiteKings != 1 || blackKings != 1)
        return TBoardProblem::kKings;
    // If the side to move already attacks the other king, the last move left that king in check,
    // which the rules forbid.
    const int notToMove = board.WhiteOnMove ? blackKing : whiteKing;
    if (SquareAttacked(board, notToMove, board.WhiteOnMove))
        return TBoardProblem::kSideNotToMoveInCheck;
    return TBoardProblem::kNone;
}

TChessPosition::TChessPosition()
    : fBoard(InitialBoard())
{
    std::memset(&fNormalizedBoard, 0, sizeof fNormalizedBoard);
}

PieceType TChessPosition::PieceOnSquare(int square) const { return PieceAt(fBoard, square); }

void TChessPosition::PutPieceOnSquare(PieceType piece, int square) { PutPieceAt(fBoard, piece, square); }

// Looks for the white king whichever side is on move. GetNormalization turns the colours first, so
// there it is the mover's king.
SquareType TChessPosition::SquareOfKingOnMove() const
{
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f)
            if (PieceOnSquare(r * 10 + f) == kWhiteKing)
                return static_cast<SquareType>(r * 10 + f);
    throw std::runtime_error("TChessPosition.SquareOfKingOnMove() has a corrupt position.");
}

bool TChessPosition::NoPawns() const
{
    // Pawns cannot stand on the edge ranks, so 10 to 67 covers them; the off-board numbers between
    // ranks read as empty.
    for (int s = 10; s <= 67; ++s) {
        PieceType p = PieceOnSquare(s);
        if (p == kWhitePawn || p == kBlackPawn)
            return false;
    }
    return true;
}

Str255 TChessPosition::GetEPDString() const
{
    Str255 out;
    for (int r = 7; r >= 0; --r) {
        int run = 0;
        for (int f = 0; f < 8; ++f) {
            PieceType p = PieceOnSquare(r * 10 + f);
            // Codes above 12 have no letter and count as empty squares.
            if (p == kEmpty || p > 12) {
                ++run;
                continue;
            }
            if (run) {
                out.push_back(static_cast<char>('0' + run));
                run = 0;
            }
            out.push_back(LetterOfPiece(p));
        }
        if (run)
            out.push_back(static_cast<char>('0' + run));
        if (r)
            out.push_back('/');
    }
    out.append(fBoard.WhiteOnMove ? " w " : " b ");
    bool any = false;
    if (fBoard.WhiteCanCastleKingside) { out.push_back('K'); any = true; }
    if (fBoard.WhiteCanCastleQueenside) { out.push_back('Q'); any = true; }
    if (fBoard.BlackCanCastleKingside) { out.push_back('k'); any = true; }
    if (fBoard.BlackCanCastleQueenside) { out.push_back('q'); any = true; }
    if (!any)
        out.push_back('-');
    int ep = fBoard.EnPassantSquare;
    if (ep == 0) {
        out.append(" -");
    } else {
        // The board stores the pawn's square, while EPD names the square it passed over. With
        // White on move, 44 (e5) is written as "e6".
        int rank = ep / 10 + (fBoard.WhiteOnMove ? 1 : -1);
        out.push_back(' ');
        out.push_back(static_cast<char>('a' + ep % 10));
        out.push_back(static_cast<char>('1' + rank));
    }
    return out;
}

// All or nothing: fBoard and board are assigned together at the end, so a false result leaves both
// as they were.
bool TChessPosition::MakeBoardFromEPD(ChessBoardType& board, std::string_view text)
{
    // A text that ends in blanks reads as if they were not there.
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);

    std::size_t blank = text.find(' ');
    std::string_view placement = blank == std::string_view::npos ? std::string_view() : text.substr(0, blank);

    // Eight ranks from the eighth down, separated by "/", each of exactly eight squares.
    ChessBoardType read = fBoard;
    int rank = 7;
    int file = 0;
    for (char c : placement) {
        if (c == '/') {
            if (file != 8 || rank == 0)
                return false;
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            const int n = c - '0';
            if (file + n > 8)
                return false;
            for (int k = 0; k < n; ++k)
                PutPieceAt(read, kEmpty, rank * 10 + file++);
        } else {
            const PieceType p = PieceFromLetter(c);
            if (p == kEmpty || file >= 8)
                return false;
            PutPieceAt(read, p, rank * 10 + file++);
        }
    }
    if (rank != 0 || file != 8)
        return false;
    if (blank == std::string_view::npos)
        return false;
    std::string_view rest = text.substr(blank + 1);
    if (rest.empty())
        return false;
    if (rest[0] == 'w')
        read.WhiteOnMove = true;
    else if (rest[0] == 'b')
        read.WhiteOnMove = false;
    else
        return false;

    // Each later field starts after the next blank; with no blank left the rest stays as
    // it is, so "w" alone reads as castling "w" (no rights) and en passant "w" (none).
    auto nextField = [](std::string_view r) {
        std::size_t b = r.find(' ');
        return b == std::string_view::npos ? r : r.substr(b + 1);
    };
    auto firstWord = [](std::string_view r) {
        std::size_t b = r.find(' ');
        return b == std::string_view::npos ? r : r.substr(0, b);
    };

    rest = nextField(rest);
    std::string_view castling = firstWord(rest);
    // The letters may come in any order; a "-" contains none of them and so gives no rights.
    read.WhiteCanCastleKingside = castling.find('K') != std::string_view::npos;
    read.WhiteCanCastleQueenside = castling.find('Q') != std::string_view::npos;
    read.BlackCanCastleKingside = castling.find('k') != std::string_view::npos;
    read.BlackCanCastleQueenside = castling.find('q') != std::string_view::npos;

    rest = nextField(rest);
    std::string_view ep = firstWord(rest);
    read.EnPassantSquare = 0;
    if (ep.size() >= 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8') {
        // The reverse of GetEPDString: "e6" is 54, and with White on move the pawn is on 54 - 10 =
        // 44. A target that leads to neither middle rank is dropped without refusing the text.
        int target = (ep[1] - '1') * 10 + (ep[0] - 'a');
        int pawn = read.WhiteOnMove ? target - 10 : target + 10;
        if ((pawn >= 30 && pawn <= 37) || (pawn >= 40 && pawn <= 47))
            read.EnPassantSquare = static_cast<SquareType>(pawn);
    }
    // Waits until the side to move is known, because that decides which king may not be in check.
    if (BoardProblem(read) != TBoardProblem::kNone)
        return false;
    fBoard = read;
    board = read;
    return true;
}

int TChessPosition::TransformSquare(int square, bool colours, bool leftRight, bool topBottom)
{
    int r = square / 10;
    int f = square % 10;
    // Exchanging colours turns the ranks as well, so that pawns still advance the right way;
    // together with topBottom the two turns cancel. Colours alone takes 12 to 62, leftRight alone
    // takes it to 15.
    if (colours != topBottom)
        r = 7 - r;
    if (leftRight)
        f = 7 - f;
    return r * 10 + f;
}

ChessBoardType TChessPosition::TransformBoard(const ChessBoardType& board, bool colours, bool leftRight,
                                              bool topBottom)
{
    ChessBoardType out = board;
    // Rights pass to the other colour here but are not altered by the mirrors. GetNormalization
    // asks for a mirror only when the opponent has no castling rights.
    if (colours) {
        out.WhiteOnMove = !board.WhiteOnMove;
        out.WhiteCanCastleKingside = board.BlackCanCastleKingside;
        out.WhiteCanCastleQueenside = board.BlackCanCastleQueenside;
        out.BlackCanCastleKingside = board.WhiteCanCastleKingside;
        out.BlackCanCastleQueenside = board.WhiteCanCastleQueenside;
    }
    // 0 means none and must stay so: a rank turn would make it 70.
    if (board.EnPassantSquare != 0)
        out.EnPassantSquare = static_cast<SquareType>(TransformSquare(board.EnPassantSquare, colours, leftRight, topBottom));

    // Unpacked to one code per square, moved by the square map, packed again. Every nibble
    // value goes through the same colour change as a single square would.
    static constexpr auto kColourChanged = [] {
        std::array<PieceType, 16> t{};
        for (int p = 0; p < 16; ++p)
            t[static_cast<std::size_t>(p)] = OtherColourPiece(static_cast<PieceType>(p));
        return t;
    }();
    std::uint8_t from[64];
    for (int w = 0; w < 16; ++w) {
        const unsigned v = board.Squares[w];
        // Highest bits first, as in PieceAt, so the array index is rank * 8 + file.
        from[4 * w] = static_cast<std::uint8_t>(v >> 12);
        from[4 * w + 1] = static_cast<std::uint8_t>((v >> 8) & 0xF);
        from[4 * w + 2] = static_cast<std::uint8_t>((v >> 4) & 0xF);
        from[4 * w + 3] = static_cast<std::uint8_t>(v & 0xF);
    }
    std::uint8_t to[64];
    // For 0 to 7, x ^ 7 equals 7 - x, so this moves pieces exactly as TransformSquare moves the
    // en-passant square; the two must stay in step.
    const int rankTurn = colours != topBottom ? 7 : 0;
    const int fileTurn = leftRight ? 7 : 0;
    for (int r = 0; r < 8; ++r) {
        const std::uint8_t* src = from + 8 * r;
        std::uint8_t* dst = to + 8 * (r ^ rankTurn);
        for (int f = 0; f < 8; ++f) {
            const std::uint8_t p = src[f];
            dst[f ^ fileTurn] = colours ? kColourChanged[p] : p;
        }
    }
    for (int w = 0; w < 16; ++w)
        out.Squares[w] = static_cast<std::uint16_t>((to[4 * w] << 12) | (to[4 * w + 1] << 8) | (to[4 * w + 2] << 4) |
                                                    to[4 * w + 3]);
    return out;
}

// Works out which turns to make but leaves the position as it found it. GetNormalizedBoard applies
// them.
void TChessPosition::GetNormalization(bool& colours, bool& leftRight, bool& topBottom)
{
    colours = leftRight = topBottom = false;
    colours = !fBoard.WhiteOnMove;
    // SquareOfKingOnMove and NoPawns read fBoard, so the turned board is put there for a while and
    // the original restored on both ways out.
    const ChessBoardType saved = fBoard;
    if (colours) {
        // Seen with White to move: pieces and ranks exchanged, side to move untouched.
        ChessBoardType seen = TransformBoard(fBoard, true, false, false);
        seen.WhiteOnMove = fBoard.WhiteOnMove;
        fBoard = seen;
    }
    try {
        // A mirror would move a king or rook off the squares castling needs, so it waits until
        // Black, the opponent in this view, has no rights left. A white king still on e1 is
        // already in the wanted quarter and calls for none.
        if (!fBoard.BlackCanCastleKingside && !fBoard.BlackCanCastleQueenside) {
            // The wanted quarter is files e to h on ranks 1 to 4. A king on c6 is 52: leftRight
            // applies, and with no pawns topBottom too, which takes it to 25, f3.
            int k = SquareOfKingOnMove();
            bool kingside = k % 10 >= 4;
            bool lowHalf = k / 10 <= 3;
            if (kingside && !lowHalf) {
                // Pawns move in one direction, so turning the ranks without exchanging colours
                // gives an equivalent position only when there are none.
                topBottom = NoPawns();
            } else if (!kingside && lowHalf) {
                leftRight = true;
            } else if (!kingside && !lowHalf) {
                leftRight = true;
                topBottom = NoPawns();
            }
        }
    } catch (...) {
        fBoard = saved;
        throw;
    }
    fBoard = saved;
}

// The pointer is to a member: fBoard itself when no turn is needed, otherwise fNormalizedBoard,
// which the next call that needs a turn overwrites. Copy the board to keep it, and don't write
// through the pointer.
PChessBoardType TChessPosition::GetNormalizedBoard()
{
    bool colours, leftRight, topBottom;
    GetNormalization(colours, leftRight, topBottom);
    if (!colours && !leftRight && !topBottom)
        return &fBoard;
    fNormalizedBoard = TransformBoard(fBoard, colours, leftRight, topBottom);
    if (colours)
        fNormalizedBoard.WhiteOnMove = true;
    return &fNormalizedBoard;
}
