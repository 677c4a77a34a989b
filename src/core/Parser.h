#pragma once
// The move engine over one position: reads and writes short algebraic notation, judges
// legality, plays moves, lists legal moves, tells mate and stalemate.
// Internally the board is a 120-entry mailbox (square + 21), so the generator, the
// legality test and the SAN writer allocate nothing per move.

#include <cstdint>
#include <string>
#include <string_view>

#include "ChessPosition.h"
#include "GTypes.h"

using TChessNotationArray = TIndexedArray<Str255, 1, 500>;

class TChessParser {
public:
    TChessParser();
    virtual ~TChessParser() = default;
    TChessParser(const TChessParser&) = default;
    TChessParser& operator=(const TChessParser&) = default;

    void SetBoard(const ChessBoardType& board);
    const ChessBoardType* GetBoard() const { return fPosition.GetBoard(); }
    std::string GetEPDString() const { return fPosition.GetEPDString().str(); }
    bool WhiteOnMove() const { return fState.whiteOnMove; }
    PieceType PieceOnSquare(int square) const;

    void SetPieceLetters(char king, char queen, char rook, char bishop, char knight);
    void SetIndicateChecks(bool on) { fIndicateChecks = on; }
    void SetIndicateCaptures(bool on) { fIndicateCaptures = on; }

    void SetNotation(std::string_view text);
    bool NotationIsLegal();
    ChessMoveType GetChessMove() const;
    void MakeMoveNotation();
    Str255 NotationFor(const ChessMoveType& move);
    Str255 ShortAlgebraicNotationFor(std::string_view coordinateText);
    void GetMoveList(int& count, TChessNotationArray& list);
    bool IsCheckmate();
    bool IsStalemate();

    // Fast paths over the same rules, used by perft, the tests and the batch jobs.
    // Legal moves in the order GetMoveList lists them; returns the count (room for 256).
    int GenerateLegalMoves(ChessMoveType* moves);
    // Plays a legal move given by its squares (as MakeMoveNotation would after NotationFor).
    void PlayMove(const ChessMoveType& move);
    std::uint64_t Perft(int depth);

    ChessMoveType itsChessMove{0, 0, 0, 1};
    Str255 itsNotation{"Error"};
    bool itsNotationIsOK = false;
    bool itsMoveIsCapturing = false;
    bool itsMoveIsChecking = false;
    SquareType RefreshSquare1 = -1;
    SquareType RefreshSquare2 = -1;
    int ToRank = -1;
    int ToFile = -1;
    int FromRank = -1;
    int FromFile = -1;
    int ExplicitRank = -1;
    int ExplicitFile = -1;
    SquareType ToSquare = -1;
    SquareType FromSquare = -1;
    PieceType PromotionPiece = 0;
    SquareType WhiteKingLocation = 0;
    SquareType BlackKingLocation = 0;

    // Mailbox state: index = square + 21; off-board entries hold kOff.
    static constexpr std::uint8_t kOff = 0xFF;
    struct State {
        std::uint8_t box[120];
        bool whiteOnMove;
        bool wk, wq, bk, bq;        // castling rights
        std::int8_t ep;             // en-passant pawn square, 0 none
        std::int8_t whiteKing, blackKing;   // -1 when missing
    };

private:
    enum MoveKind : std::uint8_t { kNormal, kCastleKing, kCastleQueen, kEnPassant };

    void LoadState(const ChessBoardType& board);
    void FindKings() const;
    bool Attacked(const State& s, int square, bool byWhite) const;
    bool KingAttacked(const State& s, bool white) const;
    void Apply(State& s, int from, int to, PieceType promo, MoveKind kind, SquareType* r1, SquareType* r2) const;
    bool OwnKingInCheck() const;
    bool TrialIsLegal(int from, int to, PieceType promo, MoveKind kind, bool* checks) const;
    bool ReadPawnMove(std::string_view t);
    bool ReadPieceMove(std::string_view t, PieceType piece);
    bool ReadCastling(std::string_view t);
    bool IsEnPassantTarget(const State& s, int to, bool white) const;
    int CountReaching(PieceType piece, int to, int onlyFile, int onlyRank, int* from) const;
    bool LegalFromTo(int from, int to, PieceType promo, MoveKind* kind, bool* checks, bool* captures) const;
    template <bool ListOrder>
    int Generate(const State& s, ChessMoveType* moves) const;
    std::uint64_t PerftState(const State& s, int depth) const;
    void SyncPosition();
    char LetterOf(PieceType piece) const;

    State fState;
    MoveKind fAcceptedKind = kNormal;
    mutable std::int8_t fInCheck = -1;   // side to move in check: -1 not yet known
    char fKingLetter = 'K', fQueenLetter = 'Q', fRookLetter = 'R', fBishopLetter = 'B', fKnightLetter = 'N';
    bool fIndicateCaptures = true;
    bool fIndicateChecks = true;
    TChessPosition fPosition;
};
