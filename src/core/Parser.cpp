/*
 * Reads, writes, generates and plays chess moves on a board with a border of off-board cells. Text
 * goes through SetNotation and NotationIsLegal, or a move through NotationFor; either way an
 * accepted move is left in the fields that MakeMoveNotation then plays. Legality is decided by
 * making the move on a copy of the state and testing whether the mover's king is attacked. fState
 * is the working position, and fPosition, the public king locations and the cached check flag have
 * to follow it.
 */
#include "Parser.h"

#include <cstdlib>
#include <cstring>

#include "Utils.h"

namespace {

// Ten is one rank and one is one file: 21 is two ranks up and one file right, 8 is one rank up and
// two files left. The tables contain each step with its opposite, so they serve for searching
// backwards from a target as well. Their order also sets the order of generated moves.
constexpr int kKnightShifts[8] = {-21, 21, -12, 12, -19, 19, 8, -8};
constexpr int kBishopShifts[4] = {9, -9, 11, -11};
constexpr int kRookShifts[4] = {1, -1, 10, -10};
// Also the eight single steps of a king.
constexpr int kQueenShifts[8] = {1, -1, 10, -10, 11, -11, 9, -9};

// Shifts squares so that the farthest knight jumps stay inside the array: a1 (0) minus 21 gives
// index 0, and h8 (77) plus 21 gives 119. The two gap columns between ranks catch jumps over the
// side.
inline int Idx(int square) { return square + 21; }

// File and rank count from 1 here, so that 0 can mean "not a file" or "not a rank". Square numbers
// count from 0, hence the many subtractions of 1.
inline int FileOf(char c) { return (c >= 'a' && c <= 'h') ? c - 'a' + 1 : 0; }
inline int RankOf(char c) { return (c >= '1' && c <= '8') ? c - '1' + 1 : 0; }

// Empty and border cells are neither own nor enemy.
inline bool IsOwn(std::uint8_t p, bool white)
{
    return white ? (p >= 1 && p <= 6) : (p >= 7 && p <= 12);
}
inline bool IsEnemy(std::uint8_t p, bool white)
{
    return white ? (p >= 7 && p <= 12) : (p >= 1 && p <= 6);
}
// Piece kind 1..6 (pawn..king) of a code, 0 for empty or off-board.
inline int KindOf(std::uint8_t p) { return (p >= 1 && p <= 12) ? (p - 1) % 6 + 1 : 0; }

} // namespace

TChessParser::TChessParser()
{
    LoadState(*fPosition.GetBoard());
    WhiteKingLocation = fState.whiteKing;
    BlackKingLocation = fState.blackKing;
    FindKings();
}

// Fills the border first and then the 64 squares over it. A missing king leaves -1, which
// FindKings reports; this method itself does not throw.
void TChessParser::LoadState(const ChessBoardType& board)
{
    std::memset(fState.box, kOff, sizeof fState.box);
    fState.whiteKing = fState.blackKing = -1;
    // Word 2r holds files a-d of rank r, word 2r+1 files e-h, the first file in the top nibble.
    for (int r = 0; r < 8; ++r) {
        // In the usual starting position the first word is 0x4235: rook 4 on a1, knight 2 on b1,
        // bishop 3 on c1, queen 5 on d1. The shift goes 12, 8, 4, 0 to take them in that order.
        std::uint8_t* row = &fState.box[Idx(r * 10)];
        for (int half = 0; half < 2; ++half) {
            const std::uint16_t w = board.Squares[2 * r + half];
            for (int k = 0; k < 4; ++k) {
                std::uint8_t p = static_cast<std::uint8_t>((w >> (12 - 4 * k)) & 0xF);
                row[4 * half + k] = p > 12 ? std::uint8_t{kEmpty} : p;   // unused codes read as empty
            }
        }
    }
    // The white king is searched from a1 upwards, the black one from h8 downwards.
    for (int s = 0; s <= 77 && fState.whiteKing < 0; ++s)
        if (fState.box[Idx(s)] == kWhiteKing)
            fState.whiteKing = static_cast<std::int8_t>(s);
    for (int s = 77; s >= 0 && fState.blackKing < 0; --s)
        if (fState.box[Idx(s)] == kBlackKing)
            fState.blackKing = static_cast<std::int8_t>(s);
    fState.whiteOnMove = board.WhiteOnMove;
    fState.wk = board.WhiteCanCastleKingside;
    fState.wq = board.WhiteCanCastleQueenside;
    fState.bk = board.BlackCanCastleKingside;
    fState.bq = board.BlackCanCastleQueenside;
    fState.ep = board.EnPassantSquare;
    // Marks the answer of OwnKingInCheck as unknown, since it belonged to the previous position.
    fInCheck = -1;
}

void TChessParser::FindKings() const
{
    if (fState.whiteKing < 0)
        throw EDatabaseProblem("TChessParser.FindKings() has a position with no white king.");
    if (fState.blackKing < 0)
        throw EDatabaseProblem("TChessParser.FindKings() has a position with no black king.");
}

// The new board is already in place when FindKings throws, so after an exception the parser holds
// the position without a king. Accepted notation is dropped because it belonged to the old board.
void TChessParser::SetBoard(const ChessBoardType& board)
{
    fPosition.SetBoard(board);
    LoadState(board);
    itsNotationIsOK = false;
    WhiteKingLocation = fState.whiteKing;
    BlackKingLocation = fState.blackKing;
    FindKings();
}

PieceType TChessParser::PieceOnSquare(int square) const
{
    return SquareIsOffBoard(square) ? PieceType{kEmpty} : fState.box[Idx(square)];
}

// The same letters are used for reading and writing, so a change affects both directions,
// including promotion letters.
void TChessParser::SetPieceLetters(char king, char queen, char rook, char bishop, char knight)
{
    fKingLetter = king;
    fQueenLetter = queen;
    fRookLetter = rook;
    fBishopLetter = bishop;
    fKnightLetter = knight;
}

// Both colours share a letter. A pawn or an empty square gives 0, as neither has one.
char TChessParser::LetterOf(PieceType piece) const
{
    switch (KindOf(piece)) {
    case 2: return fKnightLetter;
    case 3: return fBishopLetter;
    case 4: return fRookLetter;
    case 5: return fQueenLetter;
    case 6: return fKingLetter;
    default: return 0;
    }
}

// Looks outward from q for a piece that could capture there, instead of going through all enemy
// pieces. What stands on q is ignored, so the test also works for the empty squares a king crosses
// when castling.
bool TChessParser::Attacked(const State& s, int q, bool byWhite) const
{
    const std::uint8_t* b = s.box;
    const std::uint8_t rook = byWhite ? kWhiteRook : kBlackRook;
    const std::uint8_t bishop = byWhite ? kWhiteBishop : kBlackBishop;
    const std::uint8_t queen = byWhite ? kWhiteQueen : kBlackQueen;
    for (int d : kRookShifts) {
        int t = q + d;
        // Needs no bounds test: the border cells are not empty, so the ray ends there at the
        // latest.
        while (b[Idx(t)] == kEmpty)
            t += d;
        std::uint8_t p = b[Idx(t)];
        if (p == rook || p == queen)
            return true;
    }
    for (int d : kBishopShifts) {
        int t = q + d;
        while (b[Idx(t)] == kEmpty)
            t += d;
        std::uint8_t p = b[Idx(t)];
        if (p == bishop || p == queen)
            return true;
    }
    const std::uint8_t knight = byWhite ? kWhiteKnight : kBlackKnight;
    for (int d : kKnightShifts)
        if (b[Idx(q + d)] == knight)
            return true;
    const std::uint8_t king = byWhite ? kWhiteKing : kBlackKing;
    for (int d : kQueenShifts)
        if (b[Idx(q + d)] == king)
            return true;
    // White pawns capture upwards, so an attacking one stands a rank below q. For q = e4 (34)
    // these are d3 (23) and f3 (25). For black pawns the signs are reversed.
    if (byWhite)
        return b[Idx(q - 11)] == kWhitePawn || b[Idx(q - 9)] == kWhitePawn;
    return b[Idx(q + 11)] == kBlackPawn || b[Idx(q + 9)] == kBlackPawn;
}

// Apply sets a king's location to -1 when that king is captured, so asking about that side
// afterwards throws instead of searching from square -1.
bool TChessParser::KingAttacked(const State& s, bool white) const
{
    int k = white ? s.whiteKing : s.blackKing;
    if (k < 0)
        throw EDatabaseProblem(white ? "TChessParser.FindKings() has a position with no white king."
                                     : "TChessParser.FindKings() has a position with no black king.");
    return Attacked(s, k, !white);
}

// The stored square is where the pawn that moved two squares stands, not the one it passed. After
// d7-d5 it is 43, and a white pawn on e5 captures onto 53 (d6), which is ep + 10. Zero can mean
// none, because no pawn arrives on a1 by a double step.
bool TChessParser::IsEnPassantTarget(const State& s, int to, bool white) const
{
    // Only a real en-passant square: set, with the opponent's pawn standing on it.
    if (s.ep == 0)
        return false;
    if (white)
        return to == s.ep + 10 && s.box[Idx(s.ep)] == kBlackPawn && s.box[Idx(to)] == kEmpty;
    return to == s.ep - 10 && s.box[Idx(s.ep)] == kWhitePawn && s.box[Idx(to)] == kEmpty;
}

// Changes the given state without testing legality, so it can run on fState or on a trial copy. r1
// and r2 receive the squares that change besides from and to: the two rook squares when castling,
// the captured pawn's square for en passant, otherwise -1.
void TChessParser::Apply(State& s, int from, int to, PieceType promo, MoveKind kind, SquareType* r1,
                         SquareType* r2) const
{
    std::uint8_t* b = s.box;
    if (r1) *r1 = -1;
    if (r2) *r2 = -1;
    if (kind == kCastleQueen || kind == kCastleKing) {
        // Castling squares come from the side to move, not from the from and to arguments, so
        // whiteOnMove may be flipped only at the end.
        const int base = s.whiteOnMove ? 0 : 70;
        const std::uint8_t king = s.whiteOnMove ? kWhiteKing : kBlackKing;
        const std::uint8_t rook = s.whiteOnMove ? kWhiteRook : kBlackRook;
        b[Idx(base + 4)] = kEmpty;
        if (kind == kCastleQueen) {
            b[Idx(base + 0)] = kEmpty;
            b[Idx(base + 2)] = king;
            b[Idx(base + 3)] = rook;
            if (r1) *r1 = static_cast<SquareType>(base + 0);
            if (r2) *r2 = static_cast<SquareType>(base + 3);
        } else {
            b[Idx(base + 7)] = kEmpty;
            b[Idx(base + 5)] = rook;
            b[Idx(base + 6)] = king;
            if (r1) *r1 = static_cast<SquareType>(base + 5);
            if (r2) *r2 = static_cast<SquareType>(base + 7);
        }
        if (s.whiteOnMove) {
            s.wk = s.wq = false;
            s.whiteKing = static_cast<std::int8_t>(base + (kind == kCastleQueen ? 2 : 6));
        } else {
            s.bk = s.bq = false;
            s.blackKing = static_cast<std::int8_t>(base + (kind == kCastleQueen ? 2 : 6));
        }
        s.whiteOnMove = !s.whiteOnMove;
        s.ep = 0;
        return;
    }

    // Rights go by square alone: whatever leaves a king or rook home square ends the right tied to
    // it.
    switch (from) {
    case kA1: s.wq = false; break;
    case kE1: s.wk = s.wq = false; break;
    case kH1: s.wk = false; break;
    case kA8: s.bq = false; break;
    case kE8: s.bk = s.bq = false; break;
    case kH8: s.bk = false; break;
    default: break;
    }
    // Capturing a rook on its home square ends the right too; otherwise another rook that came
    // there later could be used for castling.
    switch (to) {
    case kA1: s.wq = false; break;
    case kH1: s.wk = false; break;
    case kA8: s.bq = false; break;
    case kH8: s.bk = false; break;
    default: break;
    }

    std::uint8_t piece = b[Idx(from)];
    // The captured pawn is not on the target square, so it is removed here. This has to come
    // before ep is cleared, as ep is the one record of where it stands.
    if (kind == kEnPassant) {
        b[Idx(s.ep)] = kEmpty;
        if (r1) *r1 = s.ep;
    }
    s.ep = 0;
    if (piece == kWhitePawn && from / 10 == 1 && to / 10 == 3) {
        // Remembers the double step only when an enemy pawn stands beside the target, the one case
        // in which en passant could follow. On the a and h files one neighbour is a border cell
        // and matches no pawn.
        if (b[Idx(to - 1)] == kBlackPawn || b[Idx(to + 1)] == kBlackPawn)
            s.ep = static_cast<std::int8_t>(to);
    } else if (piece == kBlackPawn && from / 10 == 6 && to / 10 == 4) {
        if (b[Idx(to - 1)] == kWhitePawn || b[Idx(to + 1)] == kWhitePawn)
            s.ep = static_cast<std::int8_t>(to);
    }
    // promo is stored as it is, so the caller must pass a piece code that already has the mover's
    // colour.
    if ((piece == kWhitePawn && to / 10 == 7) || (piece == kBlackPawn && to / 10 == 0))
        piece = promo;
    // Read before the square is overwritten, so that the location of a captured king does not
    // remain.
    std::uint8_t captured = b[Idx(to)];
    if (captured == kWhiteKing && s.whiteKing == to)
        s.whiteKing = -1;
    else if (captured == kBlackKing && s.blackKing == to)
        s.blackKing = -1;
    b[Idx(to)] = piece;
    b[Idx(from)] = kEmpty;
    if (piece == kWhiteKing)
        s.whiteKing = static_cast<std::int8_t>(to);
    else if (piece == kBlackKing)
        s.blackKing = static_cast<std::int8_t>(to);
    s.whiteOnMove = !s.whiteOnMove;
}

// Cached because move checks ask this repeatedly for one position. The value holds for fState
// only; code that changes fState has to reset fInCheck to -1, as LoadState and SyncPosition do.
bool TChessParser::OwnKingInCheck() const
{
    if (fInCheck < 0)
        fInCheck = KingAttacked(fState, fState.whiteOnMove) ? 1 : 0;
    return fInCheck == 1;
}

// The answer covers only the safety of the mover's king; that the piece can make the move at all
// is up to the caller. On success checks, when given, tells whether the opponent is in check; on
// failure it is left as it was.
bool TChessParser::TrialIsLegal(int from, int to, PieceType promo, MoveKind kind, bool* checks) const
{
    const bool white = fState.whiteOnMove;
    // A piece off every line through its own king, moved while that king is not in check,
    // cannot expose it (en passant takes a second pawn, so it is always tried).
    const int king = white ? fState.whiteKing : fState.blackKing;
    bool safe = false;
    if (kind == kNormal && king >= 0 && from != king) {
        // With the king on e1 (4), a knight on f3 (25) gives dr 2 and df 1: no shared line, so no
        // trial is needed. A pawn on f2 (15) gives 1 and 1, a diagonal, and must be tried.
        const int dr = from / 10 - king / 10, df = from % 10 - king % 10;
        safe = dr != 0 && df != 0 && dr != df && dr != -df && !OwnKingInCheck();
    }
    if (safe && !checks)
        return true;
    State t = fState;
    // Runs on a copy, also for a move known to be safe, because the check on the opponent is
    // visible only after the move.
    Apply(t, from, to, promo, kind, nullptr, nullptr);
    if (!safe && KingAttacked(t, white))
        return false;
    if (checks)
        *checks = KingAttacked(t, !white);
    return true;
}

// --- Reading move text ---------------------------------------------------------------

void TChessParser::SetNotation(std::string_view text)
{
    std::size_t comma = text.find(',');
    if (comma != std::string_view::npos)
        text = text.substr(0, comma);
    itsNotation = text;
    CleanUpNotation(itsNotation, fKingLetter, fQueenLetter, fRookLetter, fBishopLetter, fKnightLetter);
    itsNotationIsOK = false;
}

// Clears the previous result, then picks a reader by the first character. The reader fills
// FromSquare, ToSquare and fAcceptedKind; the position does not change until MakeMoveNotation.
bool TChessParser::NotationIsLegal()
{
    itsNotationIsOK = false;
    itsMoveIsCapturing = false;
    itsMoveIsChecking = false;
    itsChessMove = ChessMoveType{0, 0, 0, 1};
    PromotionPiece = 0;
    std::string_view t = itsNotation.view();
    if (t.size() < 2)
        return false;
    FindKings();
    char c1 = t[0];
    bool ok = false;
    // Comes before the piece letters, so "b4" is read as a pawn move and not as a bishop move.
    if (FileOf(c1))
        ok = ReadPawnMove(t);
    else if (c1 == fKingLetter)
        ok = ReadPieceMove(t, 6);
    else if (c1 == fQueenLetter)
        ok = ReadPieceMove(t, 5);
    else if (c1 == fRookLetter)
        ok = ReadPieceMove(t, 4);
    else if (c1 == fBishopLetter)
        ok = ReadPieceMove(t, 3);
    else if (c1 == fKnightLetter)
        ok = ReadPieceMove(t, 2);
    else if (c1 == 'O' || c1 == '0' || c1 == 'o')
        ok = ReadCastling(t);
    // A reader may have set the capture flag before it failed, so the flags are cleared again.
    if (!ok) {
        itsMoveIsCapturing = false;
        itsMoveIsChecking = false;
        PromotionPiece = 0;
        return false;
    }
    itsChessMove = ChessMoveType{FromSquare, ToSquare, PromotionPiece, 1};
    itsNotationIsOK = true;
    return true;
}

// A second character that is a file means a capture, such as "ed5" or just "ed"; a rank means a
// push such as "e4". An "x" in that place is refused, so it has to be gone before this point.
bool TChessParser::ReadPawnMove(std::string_view t)
{
    const bool white = fState.whiteOnMove;
    const std::uint8_t pawn = white ? kWhitePawn : kBlackPawn;
    const std::uint8_t* b = fState.box;
    int from = -1;
    int to = -1;
    fAcceptedKind = kNormal;

    if (FileOf(t[1])) {
        itsMoveIsCapturing = true;
        FromFile = FileOf(t[0]);
        ToFile = FileOf(t[1]);
        ToRank = t.size() >= 3 ? RankOf(t[2]) : 0;
        // A pawn captures onto a neighbouring file only.
        if (std::abs(FromFile - ToFile) != 1)
            return false;
        // Without a rank, as in "ed", all eight ranks are tried from the first upwards and the
        // first fitting capture is taken.
        int firstRank = ToRank ? ToRank : 1;
        int lastRank = ToRank ? ToRank : 8;
        for (int r = firstRank; r <= lastRank; ++r) {
            int target = (r - 1) * 10 + (ToFile - 1);
            // r counts from 1 and originRank from 0. For White's "ed5", r is 5, the target is 43
            // (d5), originRank is 3 and the origin is 34 (e4). A black pawn comes from one rank
            // above the target.
            int originRank = white ? r - 2 : r;
            if (originRank < 0 || originRank > 7)
                continue;
            int origin = originRank * 10 + (FromFile - 1);
            if (b[Idx(origin)] != pawn)
                continue;
            if (IsEnemy(b[Idx(target)], white)) {
                from = origin;
                to = target;
                break;
            }
            if (IsEnPassantTarget(fState, target, white)) {
                from = origin;
                to = target;
                fAcceptedKind = kEnPassant;
                break;
            }
        }
        if (from < 0)
            return false;
    } else if (RankOf(t[1])) {
        int target = (RankOf(t[1]) - 1) * 10 + (FileOf(t[0]) - 1);
        if (b[Idx(target)] != kEmpty)
            return false;
        int rank = target / 10;
        if (white) {
            // Such a push would start on White's first rank or below it. LegalFromTo and Generate
            // apply the same limit, so reading, writing and listing agree.
            if (rank <= 1)
                return false;
            if (b[Idx(target - 10)] == pawn)
                from = target - 10;
            else if (rank == 3 && b[Idx(target - 10)] == kEmpty && b[Idx(target - 20)] == pawn)
                from = target - 20;
        } else {
            if (rank >= 6)
                return false;
            if (b[Idx(target + 10)] == pawn)
                from = target + 10;
            else if (rank == 4 && b[Idx(target + 10)] == kEmpty && b[Idx(target + 20)] == pawn)
                from = target + 20;
        }
        if (from < 0)
            return false;
        to = target;
        ToFile = target % 10 + 1;
        ToRank = target / 10 + 1;
    } else {
        return false;
    }

    PieceType promo = 0;
    if ((white && to / 10 == 7) || (!white && to / 10 == 0)) {
        // The piece is the letter after "=" (either case), else the last character.
        std::size_t eq = t.find('=');
        char letter = t.back();
        if (eq != std::string_view::npos) {
            letter = eq + 1 < t.size() ? t[eq + 1] : 0;
            if (letter >= 'a' && letter <= 'z')
                letter = static_cast<char>(letter - 'a' + 'A');
        }
        // Any other letter, or none, makes the text illegal: a promotion has to name its piece,
        // and "e8" alone ends in "8", which matches no piece letter.
        if (letter == fQueenLetter) promo = kWhiteQueen;
        else if (letter == fRookLetter) promo = kWhiteRook;
        else if (letter == fKnightLetter) promo = kWhiteKnight;
        else if (letter == fBishopLetter) promo = kWhiteBishop;
        else return false;
        // Black's codes are White's plus 6.
        if (!white)
            promo = static_cast<PieceType>(promo + 6);
    }

    bool checks = false;
    if (!TrialIsLegal(from, to, promo, fAcceptedKind, &checks))
        return false;
    FromSquare = static_cast<SquareType>(from);
    ToSquare = static_cast<SquareType>(to);
    PromotionPiece = promo;
    itsMoveIsChecking = checks;
    return true;
}

// Tests the longest form first: "Ng1f3", then "Nbd2" or "N1f3", then "Nf3". The rank digit at the
// expected place decides, so in "Qh4+" the "+" is no rank and the text falls through to the short
// form.
bool TChessParser::ReadPieceMove(std::string_view t, PieceType kind)
{
    const bool white = fState.whiteOnMove;
    const std::uint8_t piece = static_cast<std::uint8_t>(white ? kind : kind + 6);
    int targetFile, targetRank;
    ExplicitFile = ExplicitRank = 0;
    if (t.size() >= 5 && RankOf(t[4])) {
        targetFile = FileOf(t[3]);
        targetRank = RankOf(t[4]);
        ExplicitFile = FileOf(t[1]);
        ExplicitRank = RankOf(t[2]);
    } else if (t.size() >= 4 && RankOf(t[3])) {
        targetFile = FileOf(t[2]);
        targetRank = RankOf(t[3]);
        // One character can be a file or a rank, so one of the two stays 0 and does not limit the
        // search.
        ExplicitFile = FileOf(t[1]);
        ExplicitRank = RankOf(t[1]);
    } else if (t.size() >= 3) {
        targetFile = FileOf(t[1]);
        targetRank = RankOf(t[2]);
    } else {
        return false;
    }
    if (!targetFile || !targetRank)
        return false;
    ToFile = targetFile;
    ToRank = targetRank;
    const int to = (targetRank - 1) * 10 + (targetFile - 1);
    if (IsOwn(fState.box[Idx(to)], white))
        return false;
    int from = -1;
    int found = CountReaching(piece, to, ExplicitFile, ExplicitRank, &from);
    // Zero means that no piece can go there; more than one means that the text is ambiguous. Both
    // are refused.
    if (found != 1)
        return false;
    bool checks = false;
    // CountReaching has already tried this move, so the result is not needed; the call is made to
    // learn whether it gives check.
    TrialIsLegal(from, to, 0, kNormal, &checks);
    fAcceptedKind = kNormal;
    FromSquare = static_cast<SquareType>(from);
    ToSquare = static_cast<SquareType>(to);
    itsMoveIsCapturing = fState.box[Idx(to)] != kEmpty;
    itsMoveIsChecking = checks;
    return true;
}

// Legal moves of `piece` onto `to`, searched backwards from the target, optionally limited
// to a file and a rank (1..8, 0 for any). Returns how many, and the last origin found.
int TChessParser::CountReaching(PieceType piece, int to, int onlyFile, int onlyRank, int* from) const
{
    const std::uint8_t* b = fState.box;
    const int kind = KindOf(piece);
    const int* shifts;
    int n;
    bool slides;
    switch (kind) {
    case 2: shifts = kKnightShifts; n = 8; slides = false; break;
    case 3: shifts = kBishopShifts; n = 4; slides = true; break;
    case 4: shifts = kRookShifts; n = 4; slides = true; break;
    case 5: shifts = kQueenShifts; n = 8; slides = true; break;
    case 6: shifts = kQueenShifts; n = 8; slides = false; break;
    default: return 0;
    }
    int count = 0;
    for (int i = 0; i < n; ++i) {
        int d = shifts[i];
        int s = to + d;
        if (slides)
            while (b[Idx(s)] == kEmpty)
                s += d;
        if (b[Idx(s)] != piece)
            continue;
        if (onlyFile && s % 10 != onlyFile - 1)
            continue;
        if (onlyRank && s / 10 != onlyRank - 1)
            continue;
        // A pinned piece is not counted, so it makes no text ambiguous and NotationFor adds no
        // file or rank on its account.
        if (!TrialIsLegal(s, to, 0, kNormal, nullptr))
            continue;
        ++count;
        *from = s;
    }
    return count;
}

// The long form is tested first, because "O-O-O" also starts with "O-O". Characters after the
// matched part are ignored.
bool TChessParser::ReadCastling(std::string_view t)
{
    bool queenSide;
    if (t.starts_with("O-O-O"))
        queenSide = true;
    else if (t.starts_with("O-O"))
        queenSide = false;
    else
        return false;
    const bool white = fState.whiteOnMove;
    const int base = white ? 0 : 70;
    const std::uint8_t* b = fState.box;
    const int from = base + 4;
    const int to = base + (queenSide ? 2 : 6);
    bool right = white ? (queenSide ? fState.wq : fState.wk) : (queenSide ? fState.bq : fState.bk);
    if (!right)
        return false;
    // The king and its rook must stand at home, whatever the rights say.
    if (b[Idx(from)] != (white ? kWhiteKing : kBlackKing))
        return false;
    if (b[Idx(base + (queenSide ? 0 : 7))] != (white ? kWhiteRook : kBlackRook))
        return false;
    if (queenSide) {
        // On the queen's side b1 or b8 must be empty for the rook to pass, but it may be attacked,
        // as the king does not cross it.
        if (b[Idx(base + 1)] || b[Idx(base + 2)] || b[Idx(base + 3)])
            return false;
    } else if (b[Idx(base + 5)] || b[Idx(base + 6)]) {
        return false;
    }
    const int crossed = base + (queenSide ? 3 : 5);
    // The king may not castle out of check, through an attacked square or into one.
    if (Attacked(fState, from, !white) || Attacked(fState, crossed, !white) || Attacked(fState, to, !white))
        return false;
    MoveKind kind = queenSide ? kCastleQueen : kCastleKing;
    bool checks = false;
    if (!TrialIsLegal(from, to, 0, kind, &checks))
        return false;
    fAcceptedKind = kind;
    FromSquare = static_cast<SquareType>(from);
    ToSquare = static_cast<SquareType>(to);
    itsMoveIsChecking = checks;
    return true;
}

ChessMoveType TChessParser::GetChessMove() const
{
    if (!itsNotationIsOK || itsChessMove.FromSquare == itsChessMove.ToSquare)
        AssertionFailure("Parser");
    return itsChessMove;
}

// Needs a move accepted by NotationIsLegal or NotationFor on the current position. The acceptance
// is used up, so a second call without a new move fails the assertion.
void TChessParser::MakeMoveNotation()
{
    if (!itsNotationIsOK)
        AssertionFailure("Parser");
    Apply(fState, FromSquare, ToSquare, PromotionPiece, fAcceptedKind, &RefreshSquare1, &RefreshSquare2);
    SyncPosition();
    itsNotation.clear();
    itsNotationIsOK = false;
}

// Packs the working cells back into words, the reverse of LoadState, and hands them to fPosition.
// Has to follow each change made directly to fState; otherwise the public position and the check
// flag stay behind.
void TChessParser::SyncPosition()
{
    ChessBoardType board;
    for (int r = 0; r < 8; ++r) {
        const std::uint8_t* row = &fState.box[Idx(r * 10)];
        board.Squares[2 * r] = static_cast<std::uint16_t>(row[0] << 12 | row[1] << 8 | row[2] << 4 | row[3]);
        board.Squares[2 * r + 1] = static_cast<std::uint16_t>(row[4] << 12 | row[5] << 8 | row[6] << 4 | row[7]);
    }
    board.WhiteOnMove = fState.whiteOnMove;
    board.WhiteCanCastleKingside = fState.wk;
    board.WhiteCanCastleQueenside = fState.wq;
    board.BlackCanCastleKingside = fState.bk;
    board.BlackCanCastleQueenside = fState.bq;
    board.EnPassantSquare = fState.ep;
    fPosition.SetBoard(board);
    WhiteKingLocation = fState.whiteKing;
    BlackKingLocation = fState.blackKing;
    fInCheck = -1;
}

// --- Writing move text ---------------------------------------------------------------

// Whether the piece on `from` may legally go to `to` under the reader's rules.
bool TChessParser::LegalFromTo(int from, int to, PieceType promo, MoveKind* kind, bool* checks, bool* captures) const
{
    const State& s = fState;
    const bool white = s.whiteOnMove;
    const std::uint8_t* b = s.box;
    const std::uint8_t piece = b[Idx(from)];
    const std::uint8_t target = b[Idx(to)];
    *kind = kNormal;
    *captures = false;
    // Also rules out capturing an own piece on behalf of CountReaching, which does not test the
    // target.
    if (IsOwn(target, white))
        return false;
    switch (KindOf(piece)) {
    case 1: {
        const int up = white ? 10 : -10;
        const int rank = to / 10;
        if (to == from + up || to == from + 2 * up) {
            if (target != kEmpty)
                return false;
            if (white ? rank <= 1 : rank >= 6)
                return false;
            // The double step needs the right arrival rank and an empty square in between.
            if (to == from + 2 * up && (rank != (white ? 3 : 4) || b[Idx(from + up)] != kEmpty))
                return false;
        } else if ((to == from + up - 1 || to == from + up + 1) && std::abs(to % 10 - from % 10) == 1) {
            if (IsEnemy(target, white)) {
                *captures = true;
            } else if (IsEnPassantTarget(s, to, white)) {
                *captures = true;
                *kind = kEnPassant;
            } else {
                return false;
            }
        } else {
            return false;
        }
        break;
    }
    case 2: case 3: case 4: case 5: {
        int origin = -1;
        // The long form must be legal: the piece on `from` itself makes the move.
        if (CountReaching(piece, to, from % 10 + 1, from / 10 + 1, &origin) != 1)
            return false;
        *captures = target != kEmpty;
        break;
    }
    case 6: {
        int df = to - from;
        bool step = false;
        for (int d : kQueenShifts)
            step |= df == d;
        if (step) {
            *captures = target != kEmpty;
            break;
        }
        // Castling: only a king standing on e1/e8.
        const int home = white ? kE1 : kE8;
        if (from != home || (df != 2 && df != -2))
            return false;
        // Castling has its own rules, so the normal reader checks it. The notation text is
        // exchanged for the call and restored, but the other result fields keep what the reader
        // wrote; NotationFor sets them afterwards when it succeeds.
        TChessParser& self = const_cast<TChessParser&>(*this);
        Str255 saved = self.itsNotation;
        self.itsNotation = df == 2 ? "O-O" : "O-O-O";
        bool ok = self.NotationIsLegal();
        bool chk = self.itsMoveIsChecking;
        self.itsNotation = saved;
        if (!ok)
            return false;
        *kind = df == 2 ? kCastleKing : kCastleQueen;
        *checks = chk;
        return true;
    }
    default:
        return false;
    }
    return TrialIsLegal(from, to, promo, *kind, checks);
}

// Returns the shortest unambiguous text for a move, or an empty one when the move is illegal.
// Success also makes it the accepted move, ready for MakeMoveNotation, as PlayMove does. The
// position is not changed.
Str255 TChessParser::NotationFor(const ChessMoveType& move)
{
    const int f = move.FromSquare;
    const int t = move.ToSquare;
    if (f == t || SquareIsOffBoard(f) || SquareIsOffBoard(t))
        return Str255();
    const std::uint8_t piece = fState.box[Idx(f)];
    if (piece == kEmpty || !IsOwn(piece, fState.whiteOnMove))
        return Str255();
    FindKings();
    itsNotationIsOK = false;
    itsMoveIsCapturing = false;
    itsMoveIsChecking = false;

    const bool white = fState.whiteOnMove;
    const int kind = KindOf(piece);
    PieceType promo = 0;
    // The promotion piece may be given in either colour's code and is converted to the mover's. A
    // missing one makes the move illegal here, while on other moves the field is ignored.
    if (kind == 1 && ((white && t / 10 == 7) || (!white && t / 10 == 0))) {
        switch (move.PromotionPiece) {
        case 2: case 8: promo = kWhiteKnight; break;
        case 3: case 9: promo = kWhiteBishop; break;
        case 4: case 10: promo = kWhiteRook; break;
        case 5: case 11: promo = kWhiteQueen; break;
        default: return Str255();
        }
        if (!white)
            promo = static_cast<PieceType>(promo + 6);
    }

    MoveKind mk;
    bool checks = false, captures = false;
    if (!LegalFromTo(f, t, promo, &mk, &checks, &captures)) {
        itsChessMove = ChessMoveType{0, 0, 0, 1};
        return Str255();
    }

    Str255 text;
    const char toFile = static_cast<char>('a' + t % 10);
    const char toRank = static_cast<char>('1' + t / 10);
    if (mk == kCastleKing) {
        text = "O-O";
    } else if (mk == kCastleQueen) {
        text = "O-O-O";
    } else if (kind == 1) {
        if (f % 10 != t % 10)
            text.push_back(static_cast<char>('a' + f % 10));
        text.push_back(toFile);
        text.push_back(toRank);
        if (promo) {
            text.push_back('=');
            text.push_back(LetterOf(promo));
        }
    } else {
        text.push_back(LetterOf(piece));
        // There is one king per side, so a king move needs no origin.
        if (kind != 6) {
            int origin = -1;
            if (CountReaching(piece, t, 0, 0, &origin) != 1) {
                // Tries the file, then the rank, then both. Knights on b1 and f1 going to d2 give
                // "Nbd2"; knights on b1 and b3 share the file, so the rank decides and gives
                // "N1d2".
                if (CountReaching(piece, t, f % 10 + 1, 0, &origin) == 1) {
                    text.push_back(static_cast<char>('a' + f % 10));
                } else if (CountReaching(piece, t, 0, f / 10 + 1, &origin) == 1) {
                    text.push_back(static_cast<char>('1' + f / 10));
                } else {
                    text.push_back(static_cast<char>('a' + f % 10));
                    text.push_back(static_cast<char>('1' + f / 10));
                }
            }
        }
        text.push_back(toFile);
        text.push_back(toRank);
    }

    if (captures && fIndicateCaptures)
        text.insert(text.size() - (promo ? 4 : 2), 'x');
    if (checks && fIndicateChecks)
        text.push_back('+');

    itsNotation = text;
    itsNotationIsOK = true;
    itsMoveIsCapturing = captures;
    itsMoveIsChecking = checks;
    fAcceptedKind = mk;
    FromSquare = static_cast<SquareType>(f);
    ToSquare = static_cast<SquareType>(t);
    PromotionPiece = promo;
    ToFile = t % 10 + 1;
    ToRank = t / 10 + 1;
    itsChessMove = ChessMoveType{FromSquare, ToSquare, promo, 1};
    return text;
}

// Converts coordinate text such as "e2e4" or "e7e8q", with castling given as the king's move,
// "e1g1". Text shorter than four characters gives an empty result.
Str255 TChessParser::ShortAlgebraicNotationFor(std::string_view text)
{
    if (text.size() <= 3)
        return Str255();
    auto square = [](char file, char rank) {
        int f = FileOf(file), r = RankOf(rank);
        // 99 lies outside the board numbers and marks a bad file or rank for the test below.
        return (f && r) ? (r - 1) * 10 + (f - 1) : 99;
    };
    ChessMoveType move{static_cast<SquareType>(square(text[0], text[1])),
                       static_cast<SquareType>(square(text[2], text[3])), 0, 1};
    if (SquareIsOffBoard(move.FromSquare) || SquareIsOffBoard(move.ToSquare))
        return Str255();
    if (text.size() >= 5) {
        char c = text[4];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        // An unknown letter leaves 0, so NotationFor refuses the move if it is a promotion and
        // ignores the letter otherwise.
        PieceType p = 0;
        if (c == fQueenLetter) p = kWhiteQueen;
        else if (c == fRookLetter) p = kWhiteRook;
        else if (c == fBishopLetter) p = kWhiteBishop;
        else if (c == fKnightLetter) p = kWhiteKnight;
        if (p && !fState.whiteOnMove)
            p = static_cast<PieceType>(p + 6);
        move.PromotionPiece = p;
    }
    return NotationFor(move);
}

// --- Move lists ----------------------------------------------------------------------

template <bool ListOrder>
int TChessParser::Generate(const State& s, ChessMoveType* moves) const
{
    const bool white = s.whiteOnMove;
    const std::uint8_t* b = s.box;
    int n = 0;
    const int king = white ? s.whiteKing : s.blackKing;
    if (s.whiteKing < 0)
        throw EDatabaseProblem("TChessParser.FindKings() has a position with no white king.");
    if (s.blackKing < 0)
        throw EDatabaseProblem("TChessParser.FindKings() has a position with no black king.");
    const bool inCheck = Attacked(s, king, !white);

    // A move by a piece not on a line with its king, while not in check, cannot expose it.
    auto mayExpose = [&](int from) {
        int dr = from / 10 - king / 10, df = from % 10 - king % 10;
        return dr == 0 || df == 0 || dr == df || dr == -df;
    };
    auto legal = [&](int from, int to, PieceType promo, MoveKind kind) {
        if (!inCheck && kind == kNormal && from != king && !mayExpose(from))
            return true;
        State t = s;
        Apply(t, from, to, promo, kind, nullptr, nullptr);
        return !KingAttacked(t, white);
    };
    auto add = [&](int from, int to, PieceType promo, MoveKind kind) {
        if (legal(from, to, promo, kind))
            moves[n++] = ChessMoveType{static_cast<SquareType>(from), static_cast<SquareType>(to), promo, 1};
    };

    // Goes up the a-file first, then the b-file and so on, which gives the list its order.
    for (int file = 0; file < 8; ++file)
        for (int rank = 0; rank < 8; ++rank) {
            const int from = rank * 10 + file;
            const std::uint8_t p = b[Idx(from)];
            if (!IsOwn(p, white))
                continue;
            switch (KindOf(p)) {
            case 1: {
                const int up = white ? 10 : -10;
                const bool promoting = white ? rank == 6 : rank == 1;
                const bool normal = white ? rank < 6 : rank > 1;
                // A white pawn on the last rank or a black one on the first has nowhere to go.
                if (!promoting && !normal)
                    break;
                // The push stands between the two captures. A capture over the side lands on a
                // border cell and is skipped.
                const int targets[3] = {from + (white ? 9 : -9), from + up, from + (white ? 11 : -11)};
                for (int to : targets) {
                    const std::uint8_t q = b[Idx(to)];
                    if (q == kOff)
                        continue;
                    MoveKind kind = kNormal;
                    if (to == from + up) {
                        if (q != kEmpty || (white ? to / 10 <= 1 : to / 10 >= 6))
                            continue;
                    } else if (!IsEnemy(q, white)) {
                        if (!IsEnPassantTarget(s, to, white))
                            continue;
                        kind = kEnPassant;
                    }
                    if (promoting) {
                        const PieceType base = white ? 0 : 6;
                        add(from, to, static_cast<PieceType>(base + kWhiteQueen), kind);
                        add(from, to, static_cast<PieceType>(base + kWhiteRook), kind);
                        add(from, to, static_cast<PieceType>(base + kWhiteBishop), kind);
                        add(from, to, static_cast<PieceType>(base + kWhiteKnight), kind);
                    } else {
                        add(from, to, 0, kind);
                    }
                }
                // The double step is added after the other moves of the pawn and needs both
                // squares empty.
                if (normal) {
                    const int to = from + 2 * up;
                    if (rank == (white ? 1 : 6) && b[Idx(from + up)] == kEmpty && b[Idx(to)] == kEmpty)
                        add(from, to, 0, kNormal);
                }
                break;
            }
            case 2:
                for (int d : kKnightShifts) {
                    const std::uint8_t q = b[Idx(from + d)];
                    if (q != kOff && !IsOwn(q, white))
                        add(from, from + d, 0, kNormal);
                }
                break;
            case 3: case 4: case 5: {
                const int k = KindOf(p);
                const int* shifts = k == 3 ? kBishopShifts : k == 4 ? kRookShifts : kQueenShifts;
                const int nd = k == 5 ? 8 : 4;
                for (int i = 0; i < nd; ++i) {
                    const int d = shifts[i];
                    for (int to = from + d;; to += d) {
                        const std::uint8_t q = b[Idx(to)];
                        if (q == kOff || IsOwn(q, white))
                            break;
                        // A capture is added too, but then ends the line, as the piece cannot go
                        // past it.
                        add(from, to, 0, kNormal);
                        if (q != kEmpty)
                            break;
                    }
                }
                break;
            }
            case 6:
                for (int d : kQueenShifts) {
                    const std::uint8_t q = b[Idx(from + d)];
                    if (q != kOff && !IsOwn(q, white))
                        add(from, from + d, 0, kNormal);
                    // Castling is looked at together with the king's single step in the same
                    // direction, so it follows that step in the list. The conditions match those
                    // of ReadCastling and have to be changed together with them.
                    if ((d == 1 || d == -1) && !inCheck && from == (white ? kE1 : kE8)) {
                        const int base = white ? 0 : 70;
                        const bool queenSide = d == -1;
                        const bool right = white ? (queenSide ? s.wq : s.wk) : (queenSide ? s.bq : s.bk);
                        const std::uint8_t rook = white ? kWhiteRook : kBlackRook;
                        if (!right || b[Idx(base + (queenSide ? 0 : 7))] != rook)
                            continue;
                        if (queenSide ? (b[Idx(base + 1)] || b[Idx(base + 2)] || b[Idx(base + 3)])
                                      : (b[Idx(base + 5)] || b[Idx(base + 6)]))
                            continue;
                        const int crossed = base + (queenSide ? 3 : 5);
                        const int to = base + (queenSide ? 2 : 6);
                        if (Attacked(s, crossed, !white) || Attacked(s, to, !white))
                            continue;
                        add(from, to, 0, queenSide ? kCastleQueen : kCastleKing);
                    }
                }
                break;
            default:
                break;
            }
        }
    return n;
}

int TChessParser::GenerateLegalMoves(ChessMoveType* moves)
{
    FindKings();
    return Generate<true>(fState, moves);
}

// NotationFor checks the move and leaves it accepted, which MakeMoveNotation requires.
void TChessParser::PlayMove(const ChessMoveType& move)
{
    if (NotationFor(move).empty())
        InternalCheckFailure("MakeMove() Illegal move");
    MakeMoveNotation();
}

// Entries start at 1 and stop at 500; list[0] is not written. Each NotationFor call replaces the
// accepted move, so afterwards the last one written is still accepted.
void TChessParser::GetMoveList(int& count, TChessNotationArray& list)
{
    ChessMoveType moves[256];
    int n = GenerateLegalMoves(moves);
    count = 0;
    for (int i = 0; i < n && count < 500; ++i) {
        Str255 text = NotationFor(moves[i]);
        if (!text.empty())
            list[++count] = text;
    }
}

// No legal move while in check; IsStalemate is the same test without the check.
bool TChessParser::IsCheckmate()
{
    ChessMoveType moves[256];
    FindKings();
    if (Generate<true>(fState, moves) != 0)
        return false;
    return KingAttacked(fState, fState.whiteOnMove);
}

bool TChessParser::IsStalemate()
{
    ChessMoveType moves[256];
    FindKings();
    if (Generate<true>(fState, moves) != 0)
        return false;
    return !KingAttacked(fState, fState.whiteOnMove);
}

// Counts the move sequences of the given length, each on its own copy of the state, so nothing has
// to be undone.
std::uint64_t TChessParser::PerftState(const State& s, int depth) const
{
    ChessMoveType moves[256];
    const int n = Generate<false>(s, moves);
    // The last level needs only the number of moves, so they are not played.
    if (depth <= 1)
        return static_cast<std::uint64_t>(n);
    std::uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        State t = s;
        const ChessMoveType& m = moves[i];
        const std::uint8_t piece = t.box[Idx(m.FromSquare)];
        // A listed move does not carry its kind, but Apply needs it. A king going two squares is
        // castling, and a pawn changing file onto an empty square is en passant. This has to be
        // read from the board before the move is made.
        MoveKind kind = kNormal;
        if (KindOf(piece) == 6 && (m.ToSquare - m.FromSquare == 2 || m.ToSquare - m.FromSquare == -2))
            kind = m.ToSquare > m.FromSquare ? kCastleKing : kCastleQueen;
        else if (KindOf(piece) == 1 && m.FromSquare % 10 != m.ToSquare % 10 && t.box[Idx(m.ToSquare)] == kEmpty)
            kind = kEnPassant;
        Apply(t, m.FromSquare, m.ToSquare, m.PromotionPiece, kind, nullptr, nullptr);
        total += PerftState(t, depth - 1);
    }
    return total;
}

// From the usual starting position depth 1 gives 20 and depth 2 gives 400, which makes this a
// quick test after changes to Generate or Apply.
std::uint64_t TChessParser::Perft(int depth)
{
    if (depth <= 0)
        return 1;
    FindKings();
    return PerftState(fState, depth);
}
