/*
 * Stores a chess ebook in an SQLite file: positions with their moves and comments, names, tags,
 * training results, speed-learning moves, a bookmark and window preferences. A board becomes a
 * 70-character text key; positions and training use the key of the board turned to its normal
 * orientation, while names, tags, speed learning and the bookmark use the board as passed. Reading
 * goes from key to stored row to TPositionInformation, turned back to the caller's orientation,
 * and writing takes the reverse path. One of two write-back caches may stand in between, a row
 * cache for batch writers or a walk cache for long passes. Both serve only inside a transaction,
 * so code that queries the position table directly flushes them first. OpenDatabase checks and
 * upgrades the file, and CloseDatabase writes held rows back.
 */
#include "Book45.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fcntl.h>

#include "Utils.h"

namespace fs = std::filesystem;

namespace {

// The key is a text primary key, so SQLite keeps a separate rowid for the table. The walk cache
// relies on that rowid to update a row without searching the key's index again.
constexpr const char* kCreateMainPosition =
    "CREATE TABLE tMainPosition (fboard CHAR(70)   PRIMARY KEY,fstatic_informant_rate INT, "
    "fbacksolved_informant_rate INT, ftotal_variations_in_tree INT, fnumeric_assessment INT, fcertainty INT, "
    "fopening_code CHAR(9), fcomments TEXT, fscript_commands TEXT, fcandidate_moves TEXT, funcandidate_moves TEXT)";
constexpr const char* kCreateBoardName =
    "CREATE TABLE tBoardName (fboard CHAR(70)   PRIMARY KEY, fboard_name VARCHAR(41))";
// This index is not unique. That a name belongs to one board is kept by UpdateBoardName, which
// deletes the old holder of the name before it inserts.
constexpr const char* kCreateBoardNameIndex = "CREATE INDEX iboardnamesbyboardname ON tBoardName (fboard_name)";
constexpr const char* kCreateTraining = "CREATE TABLE tTraining (fboard CHAR(70)   PRIMARY KEY,ftraining_successes INT)";
constexpr const char* kCreateSpeedLearning = "CREATE TABLE tSpeedLearning (fboard CHAR(70)   PRIMARY KEY,fmove CHAR(4))";
constexpr const char* kCreateBoardTag = "CREATE TABLE tBoardTag (fboard CHAR(70)   PRIMARY KEY,ftag_number INT)";
// ReadEbookPreferences and UpdateDatabase look for the table under exactly this name, number
// included. A changed column set has to be carried through kInsertPreferences,
// SaveEbookPreferences and ReadEbookPreferences together.
constexpr const char* kCreateEbookPreferences =
    "CREATE TABLE tEbookPreferences106 (fread_only INT,fuse_safety_mode INT,fplay_multimedia_automatically INT,"
    "fwhite_at_bottom INT,fwindow_state INT,fwindow_left INT,fwindow_top INT,fwindow_width INT,fwindow_height INT,"
    "fnormal_left_panel_width INT,fnormal_bottom_panel_height INT,fnormal_comment_panel_height INT,"
    "fnormal_engine_right_panel_width INT,fnormal_engine_panel_height INT,fnormal_past_moves_panel_height INT,"
    "ffullscreen_left_panel_width INT,ffullscreen_bottom_panel_height INT,ffullscreen_comment_panel_height INT,"
    "ffullscreen_past_moves_panel_height INT,ffullscreen_engine_right_panel_width INT,"
    "ffullscreen_engine_panel_height INT,flast_platform_to_open_this_database INT)";
constexpr const char* kCreateBookmarkPosition = "CREATE TABLE tBookmarkPosition (fboard CHAR(70)   PRIMARY KEY)";
constexpr const char* kCreateBookmarkPastMoves =
    "CREATE TABLE tBookmarkPastMoves (fPly INT   PRIMARY KEY,fFromSquare INT,fToSquare INT,fPromotionPiece INT,"
    "fDiacritic INT)";

constexpr const char* kSelectPosition = "SELECT * FROM tMainPosition WHERE fboard = :fboard";
// Asks for the rowid alone, so an existence check does not have to fetch the long comment and move
// texts.
constexpr const char* kSelectPositionRowId = "SELECT rowid FROM tMainPosition WHERE fboard = :fboard";
constexpr const char* kUpdatePosition =
    "UPDATE tMainPosition SET fstatic_informant_rate = :fstatic_informant_rate, fbacksolved_informant_rate = "
    ":fbacksolved_informant_rate, ftotal_variations_in_tree = :ftotal_variations_in_tree, fnumeric_assessment = "
    ":fnumeric_assessment, fcertainty = :fcertainty, fopening_code = :fopening_code, fcomments = :fcomments, "
    "fscript_commands = :fscript_commands, fcandidate_moves = :fcandidate_moves, funcandidate_moves = "
    ":funcandidate_moves WHERE fboard = :fboard";
// Sets the same columns as kUpdatePosition but finds the row by rowid; WriteStoredRow chooses it
// when a cached row still knows where it lies in the file.
constexpr const char* kUpdatePositionByRowId =
    "UPDATE tMainPosition SET fstatic_informant_rate = :fstatic_informant_rate, fbacksolved_informant_rate = "
    ":fbacksolved_informant_rate, ftotal_variations_in_tree = :ftotal_variations_in_tree, fnumeric_assessment = "
    ":fnumeric_assessment, fcertainty = :fcertainty, fopening_code = :fopening_code, fcomments = :fcomments, "
    "fscript_commands = :fscript_commands, fcandidate_moves = :fcandidate_moves, funcandidate_moves = "
    ":funcandidate_moves WHERE rowid = :frowid";
// Leaves fcomments out, so the stored comments survive. The statement has no :fcomments parameter,
// which is why BindStoredRowColumns takes a flag for it.
constexpr const char* kUpdatePositionKeepingComments =
    "UPDATE tMainPosition SET fstatic_informant_rate = :fstatic_informant_rate, fbacksolved_informant_rate = "
    ":fbacksolved_informant_rate, ftotal_variations_in_tree = :ftotal_variations_in_tree, fnumeric_assessment = "
    ":fnumeric_assessment, fcertainty = :fcertainty, fopening_code = :fopening_code, "
    "fscript_commands = :fscript_commands, fcandidate_moves = :fcandidate_moves, funcandidate_moves = "
    ":funcandidate_moves WHERE fboard = :fboard";
// In SQL, NULL joined to a text is NULL, so without coalesce a row whose comments are NULL would
// swallow the appended lines.
constexpr const char* kAppendComments =
    "UPDATE tMainPosition SET fcomments = coalesce(fcomments, '') || :fcomments WHERE fboard = :fboard";
// Fails on a key that is already stored, because fboard is the primary key; the caller must know
// first whether the row exists.
constexpr const char* kInsertPosition =
    "INSERT INTO tMainPosition (fboard, fstatic_informant_rate, fbacksolved_informant_rate, "
    "ftotal_variations_in_tree, fnumeric_assessment, fcertainty, fopening_code, fcomments, fscript_commands, "
    "fcandidate_moves, funcandidate_moves) VALUES (:fboard, :fstatic_informant_rate, :fbacksolved_informant_rate, "
    ":ftotal_variations_in_tree, :fnumeric_assessment, :fcertainty, :fopening_code, :fcomments, :fscript_commands, "
    ":fcandidate_moves, :funcandidate_moves)";
constexpr const char* kInsertPreferences =
    "INSERT INTO tEbookPreferences106 (fread_only, fuse_safety_mode, fplay_multimedia_automatically, "
    "fwhite_at_bottom, fwindow_state, fwindow_left, fwindow_top, fwindow_width, fwindow_height, "
    "fnormal_left_panel_width, fnormal_bottom_panel_height, fnormal_comment_panel_height, "
    "fnormal_engine_right_panel_width, fnormal_engine_panel_height, fnormal_past_moves_panel_height, "
    "ffullscreen_left_panel_width, ffullscreen_bottom_panel_height, ffullscreen_comment_panel_height, "
    "ffullscreen_past_moves_panel_height, ffullscreen_engine_right_panel_width, ffullscreen_engine_panel_height, "
    "flast_platform_to_open_this_database) VALUES (:fread_only, :fuse_safety_mode, "
    ":fplay_multimedia_automatically, :fwhite_at_bottom, :fwindow_state, :fwindow_left, :fwindow_top, "
    ":fwindow_width, :fwindow_height, :fnormal_left_panel_width, :fnormal_bottom_panel_height, "
    ":fnormal_comment_panel_height, :fnormal_engine_right_panel_width, :fnormal_engine_panel_height, "
    ":fnormal_past_moves_panel_height, :ffullscreen_left_panel_width, :ffullscreen_bottom_panel_height, "
    ":ffullscreen_comment_panel_height, :ffullscreen_past_moves_panel_height, "
    ":ffullscreen_engine_right_panel_width, :ffullscreen_engine_panel_height, "
    ":flast_platform_to_open_this_database)";

// Shifts small numbers into printable characters: 0 is written as '!', 12 as '-' and square 77 as
// 'n'. The value -1, used for an absent square, becomes a space. The separators '}' and '~' would
// need the values 92 and 93, which no square, piece or diacritic reaches, so they cannot be
// mistaken for data.
constexpr int kCodeOffset = 33;

// Reports bad stored data as an EDatabaseProblem. Being noreturn, it lets the decoders use a value
// right after the check without another branch.
[[noreturn]] void Damaged(const std::string& what)
{
    throw EDatabaseProblem(what + " The database is damaged.");
}

inline char Code(int value) { return static_cast<char>(value + kCodeOffset); }
// The step through unsigned char keeps bytes above 127 positive, so byte 200 decodes to 167 and is
// turned away by the range checks whatever the sign of char.
inline int Decode(char c) { return static_cast<int>(static_cast<unsigned char>(c)) - kCodeOffset; }

// Squares are numbered by tens for the rank and units for the file, so 30 to 37 are a4 to h4 and
// 40 to 47 are a5 to h5. 0 stands for no en-passant square; it is also a1, which can never be one.
inline bool ValidEnPassantSquare(int s) { return s == 0 || (s >= 30 && s <= 37) || (s >= 40 && s <= 47); }
// Accepts 0 for no promotion, and the codes between pawn and king of both colours. Pawns (1 and 7)
// and kings (6 and 12) are refused.
inline bool ValidPromotion(int p) { return p == 0 || (p >= 2 && p <= 5) || (p >= 8 && p <= 11); }
inline bool ValidDiacritic(int d) { return d >= 0 && d <= 7; }
// Checks the ranges of the four numbers, not whether the move is legal on some board. It has to
// run before the casts to the narrower move types.
inline bool ValidMove(int from, int to, int promotion, int diacritic)
{
    return !SquareIsOffBoard(from) && !SquareIsOffBoard(to) && ValidPromotion(promotion) && ValidDiacritic(diacritic);
}

inline SquareType Turn(int square, bool colours, bool leftRight, bool topBottom)
{
    return static_cast<SquareType>(TChessPosition::TransformSquare(square, colours, leftRight, topBottom));
}

// Pawn to queen change colour; empty squares and both kings keep their codes.
inline PieceType ExchangeColourKeepingKings(PieceType p)
{
    // The two colours lie six codes apart, so 1 becomes 7 and 5 becomes 11; the next branch undoes
    // exactly this. Applying the function twice therefore gives the piece back, which reading and
    // writing both depend on.
    if (p >= 1 && p <= 5)
        return static_cast<PieceType>(p + 6);
    if (p >= 7 && p <= 11)
        return static_cast<PieceType>(p - 6);
    // Reached for 0, 6 and 12, and for codes outside the piece range, which pass through
    // unchanged.
    return p;
}

// Keeps the low 16 bits and reads them as a signed number: 65535 becomes -1 and 70000 becomes
// 4464. Larger stored values are wrapped, not refused.
inline std::int16_t Low16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

// Checks the range before the cast, because the mirroring and display of a rate expect one of the
// enum's values. The column name goes into the message so that the damaged field can be found.
InformantRateType StoredRate(std::int64_t v, const char* column)
{
    if (v < 0 || v > kLoop)
        Damaged(std::string("TBook45.FillInEverything() found a bad value in ") + column + ".");
    return static_cast<InformantRateType>(v);
}

// A float written as its integer part; values beyond the integer range are clamped.
std::int64_t TruncatedPanelSize(float value)
{
    // NaN and the infinities have no integer part, and converting them would be undefined
    // behaviour, so they are stored as 0.
    if (!std::isfinite(value))
        return 0;
    // Cuts towards zero: 250.9 is stored as 250 and -0.5 as 0.
    double t = std::trunc(static_cast<double>(value));
    // The limits are held as double because a double represents both ends of the 32-bit range
    // exactly; a float would round 2147483647 up to 2147483648 and let an overflowing value pass.
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(t < lo ? lo : (t > hi ? hi : t));
}

// Used for the messages, which name the ebook without its folder.
std::string WithoutFolder(const std::string& name) { return fs::path(name).filename().string(); }

// Gives an absolute path with "." and ".." resolved in the text alone, so it works for a file that
// does not exist yet. When the absolute path cannot be found, the name as given is normalised
// instead. The result stays right when the working directory changes later.
std::string ExpandFileName(const std::string& name)
{
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    return (ec ? fs::path(name) : p).lexically_normal().string();
}

bool PragmaNameIsPlain(const std::string& name)
{
    if (name.empty())
        return false;
    // The cast to unsigned char is needed because isalnum is undefined for negative values, which
    // a signed char gives for bytes above 127.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// Renames without replacing an existing target; errno is set on failure.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    // With this flag the kernel checks for the target and renames in one step, so a file that
    // appears at the last moment is not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean that the file system or the kernel does not know the flag, and the
    // plain way below is tried. Other errors, EEXIST among them, are final and stay in errno for
    // the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    std::error_code ec;
    // std::rename replaces an existing file on POSIX systems, so the target is looked for first.
    // EEXIST is set by hand so that RenameDatabase sees the same error as from renameat2.
    if (fs::exists(to, ec)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Keys and stored texts

TChessBoardKeyString MakeStringFromChessBoard(const ChessBoardType& board)
{
    // The 64 squares in board order a1..h1, a2..h8, four to a packed word.
    char text[70];
    // The count reaches 70 exactly: 64 squares, four castling letters, the en-passant square and
    // the side to move. MakeChessBoardFromString reads the same positions, so the order cannot
    // change without making stored keys unreadable.
    int n = 0;
    for (int w = 0; w < 16; ++w) {
        // The highest four bits hold the first square of the word. A word 0x4231 gives the pieces
        // 4, 2, 3, 1, written as the characters with codes 37, 35, 36 and 34.
        const unsigned v = board.Squares[w];
        text[n++] = Code(static_cast<int>(v >> 12));
        text[n++] = Code(static_cast<int>((v >> 8) & 0xF));
        text[n++] = Code(static_cast<int>((v >> 4) & 0xF));
        text[n++] = Code(static_cast<int>(v & 0xF));
    }
    text[n++] = board.WhiteCanCastleKingside ? 'y' : 'n';
    text[n++] = board.WhiteCanCastleQueenside ? 'y' : 'n';
    text[n++] = board.BlackCanCastleKingside ? 'y' : 'n';
    text[n++] = board.BlackCanCastleQueenside ? 'y' : 'n';
    // The shift by 33 fits both ranges: no square gives '!', and 47 (h5) gives 'P'.
    text[n++] = Code(board.EnPassantSquare);
    text[n++] = board.WhiteOnMove ? 'y' : 'n';
    return TChessBoardKeyString(std::string_view(text, 70));
}

// The inverse of MakeStringFromChessBoard. A wrong length is treated as an internal failure, while
// a bad character within the right length is reported as a damaged database. The board is returned
// only after the whole key has passed.
ChessBoardType MakeChessBoardFromString(std::string_view key)
{
    if (key.size() != 70)
        InternalCheckFailure("MakeChessBoardFromString() has a malformed key string.");
    // Starts from zeros. Boards are compared byte by byte with memcmp in this code, so a field
    // left with a chance value would make equal boards differ.
    ChessBoardType board{};
    for (int i = 0; i < 64; ++i) {
        int code = Decode(key[static_cast<std::size_t>(i)]);
        // Four bits can hold values up to 15, but 12 is the highest piece code, so a key written
        // from a broken board is caught here.
        if (code < 0 || code > 12)
            throw EDatabaseProblem("MakeChessBoardFromString() found a bad piece value. The database is damaged.");
        // Turns the running index into the tens-and-units square number: index 10 gives 12, which
        // is c2, and index 63 gives 77, which is h8.
        TChessPosition::PutPieceAt(board, static_cast<PieceType>(code), (i / 8) * 10 + i % 8);
    }
    // Every byte has one meaning, so a key that decodes is exactly the key of its board.
    auto yesNo = [&](std::size_t i, const char* what) {
        if (key[i] != 'y' && key[i] != 'n')
            Damaged(std::string("MakeChessBoardFromString() found a bad ") + what + " value.");
        return key[i] == 'y';
    };
    // The letters stand in the order White kingside, White queenside, Black kingside, Black
    // queenside. The moves leading in use another order, so the two must not share a reader.
    board.WhiteCanCastleKingside = yesNo(64, "castling");
    board.WhiteCanCastleQueenside = yesNo(65, "castling");
    board.BlackCanCastleKingside = yesNo(66, "castling");
    board.BlackCanCastleQueenside = yesNo(67, "castling");
    int ep = Decode(key[68]);
    if (!ValidEnPassantSquare(ep))
        Damaged("MakeChessBoardFromString() found a bad en-passant square.");
    board.EnPassantSquare = static_cast<SquareType>(ep);
    board.WhiteOnMove = yesNo(69, "side-to-move");
    return board;
}

// Turns a move between the caller's orientation and that of the stored row. Writing and reading
// use the same flags, so the turn must be its own inverse: applied twice it has to give the first
// move again.
ChessMoveType NormalizeCandidateMove(const ChessMoveType& move, bool colours, bool leftRight, bool topBottom)
{
    ChessMoveType out = move;
    out.FromSquare = Turn(move.FromSquare, colours, leftRight, topBottom);
    out.ToSquare = Turn(move.ToSquare, colours, leftRight, topBottom);
    if (colours) {
        PieceType p = move.PromotionPiece;
        // A promotion piece changes colour with the board. 0, for no promotion, must be left out,
        // since there is no piece to exchange.
        if ((p >= 2 && p <= 5) || (p >= 8 && p <= 11))
            out.PromotionPiece = OtherColourPiece(p);
    }
    return out;
}

// Does for a move leading in what NormalizeCandidateMove does for a candidate, but also turns the
// pieces, castling rights, en-passant square and side to move that the record keeps for taking the
// move back.
TUnMove NormalizeUnCandidateMove(const TUnMove& move, bool colours, bool leftRight, bool topBottom)
{
    TUnMove out = move;
    out.FromSquare = Turn(move.FromSquare, colours, leftRight, topBottom);
    out.ToSquare = Turn(move.ToSquare, colours, leftRight, topBottom);
    // -1 says that no further square is involved. It is not a square, so it has to bypass the turn
    // and stay -1.
    if (move.OtherSquare1 != -1)
        out.OtherSquare1 = Turn(move.OtherSquare1, colours, leftRight, topBottom);
    if (move.OtherSquare2 != -1)
        out.OtherSquare2 = Turn(move.OtherSquare2, colours, leftRight, topBottom);
    if (colours) {
        // The piece codes are taken from the unchanged input, and both kings keep their codes, so
        // the stored form of a king does not depend on the colour exchange.
        out.FromSquarePiece = ExchangeColourKeepingKings(move.FromSquarePiece);
        out.ToSquarePiece = ExchangeColourKeepingKings(move.ToSquarePiece);
        out.OtherSquare1Piece = ExchangeColourKeepingKings(move.OtherSquare1Piece);
        out.OtherSquare2Piece = ExchangeColourKeepingKings(move.OtherSquare2Piece);
        // Each side receives the other's castling right. The values are read from move and written
        // to out, so an assignment cannot overwrite a value that a later one still needs.
        out.WhiteCanCastleKingside = move.BlackCanCastleKingside;
        out.BlackCanCastleKingside = move.WhiteCanCastleKingside;
        out.WhiteCanCastleQueenside = move.BlackCanCastleQueenside;
        out.BlackCanCastleQueenside = move.WhiteCanCastleQueenside;
        out.WhiteOnMove = !move.WhiteOnMove;
    }
    // 0 means no en-passant square. Turned as if it were a1 it could become another corner, which
    // ValidEnPassantSquare refuses on reading.
    if (move.EnPassantSquare != 0)
        out.EnPassantSquare = Turn(move.EnPassantSquare, colours, leftRight, topBottom);
    return out;
}

// Writes four coded characters, a '}' and one digit for each highlight. The move e2 to e4 (14 to
// 34) without promotion or diacritic, highlighted green, becomes "/C!!}1". The move is passed
// separately from the record so that a turned move can be written without copying the record.
void AppendCandidateEntry(std::string& text, const ChessMoveType& m, const TCandidateRecord& c)
{
    text += Code(m.FromSquare);
    text += Code(m.ToSquare);
    text += Code(m.PromotionPiece);
    text += Code(m.Diacritic);
    text += '}';
    if (c.GreenHighlight)
        text += '1';
    if (c.YellowHighlight)
        text += '2';
    if (c.RedHighlight)
        text += '3';
}

namespace {

// The next "~"-separated entry of text; text becomes what follows the "~".
std::string_view NextEntry(std::string_view& text)
{
    // Without a "~" the whole text is the entry, because substr accepts npos as a length. A "~" at
    // the very end leaves an empty rest, and the callers stop there instead of reading an empty
    // last entry.
    std::size_t p = text.find('~');
    std::string_view entry = text.substr(0, p);
    text = p == std::string_view::npos ? std::string_view() : text.substr(p + 1);
    return entry;
}

// Reads one entry into a record that may still hold values from an earlier position, so the fields
// that are not part of the text are set back first. Notation, rate, totals and assessment are
// therefore blank after a read and have to be worked out elsewhere.
void DecodeCandidateEntry(std::string_view entry, TCandidateRecord& c)
{
    c.Notation.clear();
    c.Rate = kNoRate;
    c.TotalPositions = 0;
    c.NumericAssessment = kNoNumericAssessment;
    c.TrainingHowManyInARowCorrect = 0;
    c.GreenHighlight = c.YellowHighlight = c.RedHighlight = false;
    // The length is tested first, so entry[4] is not read from a shorter text. The '}' has a fixed
    // place after the four move characters.
    if (entry.size() < 5 || entry[4] != '}')
        InternalCheckFailure("TBook45.FillInEverything() is missing a delimiter in the candidate field.");
    int from = Decode(entry[0]), to = Decode(entry[1]), promotion = Decode(entry[2]), diacritic = Decode(entry[3]);
    if (!ValidMove(from, to, promotion, diacritic))
        Damaged("TBook45.FillInEverything() found a bad candidate move.");
    c.Move = ChessMoveType{static_cast<SquareType>(from), static_cast<SquareType>(to),
                           static_cast<PieceType>(promotion), static_cast<DiacriticType>(diacritic)};
    // The digits may come in another order or be repeated, as they just set flags; a character
    // other than 1, 2 or 3 is refused.
    for (std::size_t i = 5; i < entry.size(); ++i) {
        switch (entry[i]) {
        case '1': c.GreenHighlight = true; break;
        case '2': c.YellowHighlight = true; break;
        case '3': c.RedHighlight = true; break;
        default: InternalCheckFailure("TBook45.FillInEverything() has an invalid color code.");
        }
    }
}

// Reads the fixed form of 14 characters: nine coded numbers, then five letters. The numbers are
// checked together before the first field is written, so a bad entry leaves the record untouched.
void DecodeUnCandidateEntry(std::string_view e, TUnMove& u)
{
    if (e.size() != 14)
        InternalCheckFailure("FillInEverything() - theCandidateSnippet is the wrong length.");
    int v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = Decode(e[static_cast<std::size_t>(i)]);
    // The two further squares may be -1, which is stored as a space; the from and to squares may
    // not.
    auto squareOrNone = [](int s) { return s == -1 || !SquareIsOffBoard(s); };
    auto piece = [](int p) { return p >= 0 && p <= 12; };
    if (SquareIsOffBoard(v[0]) || SquareIsOffBoard(v[1]) || !squareOrNone(v[2]) || !squareOrNone(v[3])
        || !piece(v[4]) || !piece(v[5]) || !piece(v[6]) || !piece(v[7]) || !ValidEnPassantSquare(v[8]))
        Damaged("TBook45.FillInEverything() found a bad move leading in.");
    u.FromSquare = static_cast<SquareType>(v[0]);
    u.ToSquare = static_cast<SquareType>(v[1]);
    u.OtherSquare1 = static_cast<SquareType>(v[2]);
    u.OtherSquare2 = static_cast<SquareType>(v[3]);
    u.FromSquarePiece = static_cast<PieceType>(v[4]);
    u.ToSquarePiece = static_cast<PieceType>(v[5]);
    u.OtherSquare1Piece = static_cast<PieceType>(v[6]);
    u.OtherSquare2Piece = static_cast<PieceType>(v[7]);
    u.EnPassantSquare = static_cast<SquareType>(v[8]);
    // The letters alternate between White and Black: both kingside rights come first, then both
    // queenside rights. AppendUnCandidateEntry writes them in this order.
    u.WhiteCanCastleKingside = e[9] == 'y';
    u.BlackCanCastleKingside = e[10] == 'y';
    u.WhiteCanCastleQueenside = e[11] == 'y';
    u.BlackCanCastleQueenside = e[12] == 'y';
    u.WhiteOnMove = e[13] == 'y';
}

} // namespace

// The arrays are used from index 1, so entry 1 is the first and index 0 is left out.
// ReadCandidateMovesString is the inverse.
std::string MakeCandidateMovesString(const TCandidateArray& candidates, int count)
{
    std::string text;
    // An entry takes at most eight characters, four for the move, the '}' and three highlights,
    // and the separator makes nine, so the text does not have to grow in the loop.
    text.reserve(static_cast<std::size_t>(count) * 9);
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            text += '~';
        AppendCandidateEntry(text, candidates[i].Move, candidates[i]);
    }
    return text;
}

// Adds exactly 14 characters without a separator. The length checks in ReadUnCandidateMovesString
// and InformationToStoredRow are built on that number.
void AppendUnCandidateEntry(std::string& text, const TUnMove& u)
{
    text += Code(u.FromSquare);
    text += Code(u.ToSquare);
    // An absent square, -1, is written as a space, code 32.
    text += Code(u.OtherSquare1);
    text += Code(u.OtherSquare2);
    text += Code(u.FromSquarePiece);
    text += Code(u.ToSquarePiece);
    text += Code(u.OtherSquare1Piece);
    text += Code(u.OtherSquare2Piece);
    text += Code(u.EnPassantSquare);
    text += u.WhiteCanCastleKingside ? 'y' : 'n';
    text += u.BlackCanCastleKingside ? 'y' : 'n';
    text += u.WhiteCanCastleQueenside ? 'y' : 'n';
    text += u.BlackCanCastleQueenside ? 'y' : 'n';
    text += u.WhiteOnMove ? 'y' : 'n';
}

// The text has 15 characters for each move less the last separator: one move gives 14 characters
// and three give 44. No moves give an empty text.
std::string MakeUnCandidateMovesString(const TUnCandidateArray& moves, int count)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * 15);
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            text += '~';
        AppendUnCandidateEntry(text, moves[i]);
    }
    return text;
}

// Fills the array from index 1 and returns the number of entries; an empty text gives 0. Entries
// past the returned number keep their old contents.
int ReadCandidateMovesString(std::string_view text, TCandidateArray& candidates)
{
    int count = 0;
    while (!text.empty()) {
        std::string_view entry = NextEntry(text);
        // Tested before the count is raised, so a text with too many entries fails before the
        // decoder writes past the last slot.
        if (count == kMaxCandidates)
            Damaged("TBook45.FillInEverything() found more than 30 candidates.");
        ++count;
        DecodeCandidateEntry(entry, candidates[count]);
    }
    return count;
}

int ReadUnCandidateMovesString(std::string_view text, TUnCandidateArray& moves)
{
    // Valid lengths are 14, 29, 44 and so on, so the length plus one is a multiple of 15. The test
    // finds a cut-off text before any entry is decoded.
    if (!text.empty() && (text.size() + 1) % 15 != 0)
        InternalCheckFailure("FillInEverything() theUnCandidateMovesString length is wrong.");
    int count = 0;
    while (!text.empty()) {
        std::string_view entry = NextEntry(text);
        if (count == kMaxCandidates)
            Damaged("TBook45.FillInEverything() found more than 30 moves leading in.");
        ++count;
        DecodeUnCandidateEntry(entry, moves[count]);
    }
    return count;
}

namespace {

// Ends every line with a line feed, the last one too. Stored comments can therefore be lengthened
// by joining more text to the end, which AppendCommentLines does.
void AppendLines(std::string& text, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
}

} // namespace

// An empty list gives an empty text and a list with one empty line gives a single line feed, so
// SplitLines can tell the two apart.
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    AppendLines(text, lines);
    return text;
}

// Accepts a carriage return, a line feed or the pair as one line end, so texts written with other
// line ends read the same. A line end at the close of the text does not add an empty line, which
// makes this the inverse of JoinLines.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // Skips the second half of a pair; otherwise "a\r\nb" would give an empty line between
            // a and b.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // The last line may lack its line end and is still kept.
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Life cycle, schema, opening and upgrade

TBook45::TBook45() { SetEbookPreferencesToDefaultSettings(); }

// Nothing may leave a destructor as an exception, so both steps swallow theirs. They are guarded
// separately so that the file is still closed after the preferences could not be saved.
TBook45::~TBook45()
{
    if (!IsOpen())
        return;
    try {
        // An ebook opened for reference alone is not written to on closing.
        if (!fOnlyForReference)
            SaveEbookPreferences();
    } catch (...) {
    }
    try {
        CloseDatabase();
    } catch (...) {
    }
}

// Deletes an existing file of that name, builds the tables, writes the version and the default
// preferences, and closes the file again. The caller has to call OpenDatabase to use the new
// ebook.
bool TBook45::CreateDatabase(const std::string& fileName)
{
    fFileName = fileName;
    std::error_code ec;
    const std::string problem = "A database already exists that cannot be deleted. \r" + fileName;
    if (fs::exists(fileName, ec)) {
        try {
            // This form of remove throws when the system refuses, for example for lack of rights.
            // The user is told which file it was, and the caller still gets the exception.
            fs::remove(fileName);
        } catch (const std::exception&) {
            ShowModalErrorMessage(problem);
            throw;
        }
        // A second look, in case the removal reported no error and the file is nevertheless there.
        // Creating the tables in an old file would fail or mix two ebooks.
        if (fs::exists(fileName, ec))
            InternalCheckFailure(problem);
    }
    fSQLite3Connection.Open(fileName, true);
    {
        // A failure part-way leaves no half-built schema.
        TSqliteTransaction transaction(fSQLite3Connection);
        for (const char* sql : {kCreateMainPosition, kCreateBoardName, kCreateBoardNameIndex, kCreateTraining,
                                kCreateSpeedLearning, kCreateBoardTag, kCreateEbookPreferences,
                                kCreateBookmarkPosition, kCreateBookmarkPastMoves})
            fSQLite3Connection.Exec(sql);
        // The version is part of the file that SQLite protects by the transaction, so the stamp
        // and the tables appear together or not at all. SaveEbookPreferences opens its own
        // transaction inside this one.
        SetDataVersion();
        SetEbookPreferencesToDefaultSettings();
        SaveEbookPreferences();
        transaction.Commit();
    }
    fSQLite3Connection.Close();
    return true;
}

// Checks that the file is an ebook, brings it up to date and loads its preferences, in that order.
// On a file that cannot be used it closes the connection and throws. Problems with the preferences
// alone are shown, and the ebook stays open.
void TBook45::OpenDatabase(const std::string& fileName)
{
    std::error_code ec;
    if (!fs::exists(fileName, ec))
        InternalCheckFailure("OpenDatabase() - Database file does not exist.  Folder or file name may have illegal "
                             "characters.");
    fFileName = fileName;
    // Kept beside the name as given, because RenameDatabase and CopyDatabaseTo must find the file
    // after the working directory has changed.
    fExpandedFileName = ExpandFileName(fileName);
    fSQLite3Connection.Close();
    fSQLite3Connection.Open(fileName, false);
    // A file without the position table is not an ebook: refuse it before anything writes.
    // What SQLite cannot read at all is said in the user's words, once, by the caller that
    // shows the exception; the SQL behind it means nothing to the user.
    const std::string name = WithoutFolder(fileName);
    bool isEbook = false;
    fLockedAtLastOpen = false;
    // SQLite does not read a file when it opens it, so a damaged, foreign or locked file shows
    // itself first at this query.
    try {
        isEbook = fSQLite3Connection.TableExists("tMainPosition");
    } catch (const EDatabaseProblem&) {
        // The error code belongs to the connection and must be fetched before Close. The low byte
        // of an extended code is its primary code: 261, a special form of busy, gives 5, which is
        // SQLITE_BUSY.
        const int code = sqlite3_extended_errcode(fSQLite3Connection.Handle()) & 0xFF;
        fSQLite3Connection.Close();
        if (code == SQLITE_CORRUPT)
            throw EDatabaseProblem(name + "\rThis ebook is damaged and cannot be read.");
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            // OpenAgain asks for this flag: a lock passes, while a damaged or foreign file stays
            // what it is.
            fLockedAtLastOpen = true;
            throw EDatabaseProblem(name + "\rThis ebook is in use by another program.");
        }
        throw EDatabaseProblem(name + "\rThis file is not an ebook.");
    }
    if (!isEbook) {
        fSQLite3Connection.Close();
        throw EDatabaseProblem(name + "\rThis file is not an ebook.");
    }
    // The upgrade must come before the preferences are read, because for an old file it creates
    // the table that they are read from.
    UpdateDatabase();
    try {
        ReadEbookPreferences();
    } catch (const std::exception& e) {
        ShowModalErrorMessage(e.what());
    }
}

// Both caches write their held rows back here, so this is the last place where such a write can
// still fail. The error then goes to the caller, but the caches are dropped and the file is closed
// first.
void TBook45::CloseDatabase()
{
    try {
        if (fSQLite3Connection.IsOpen()) {
            EndRowCache();
            EndWalkCache();
        }
    } catch (...) {
        // The caches refer to the connection and must not outlive it, even when the rows they hold
        // could not be written.
        fRowCache.reset();
        fWalkCache.reset();
        fSQLite3Connection.Close();
        throw;
    }
    // Covers the case of a connection that was not open: the caches cannot be written then and are
    // just dropped.
    fRowCache.reset();
    fWalkCache.reset();
    fSQLite3Connection.Close();
}

// Compares the file's version with the current one and upgrades known older forms. Nothing is done
// when updates are not allowed, and a file from a newer version is opened as it is after a
// message.
void TBook45::UpdateDatabase()
{
    if (!fAllowUpdates)
        return;
    int v = GetDataVersion();
    if (v == kCurrentEbookDataVersion)
        return;
    const std::string name = WithoutFolder(fFileName);
    if (v >= 107) {
        ShowModalMessage(name + "\rThis database is in a format made by a newer version of the program.  Using the "
                                "newer program is recommended.");
        return;
    }
    // Each upgrade is one transaction with its version stamp: a failure leaves the file as it was.
    WithErrorGuard([&] {
        TSqliteTransaction transaction(fSQLite3Connection);
        // For version 103 the preference table is built anew with default values, and the
        // speed-learning table is added where it is missing; one that is there keeps its rows.
        if (v == 103) {
            if (!fUpdateSilently)
                ShowModalMessage(name + "\rThis database is in an older format. (data version 103) It will be "
                                        "updated automatically.");
            if (TableExists("tEbookPreferences106"))
                fSQLite3Connection.Exec("DROP TABLE tEbookPreferences106");
            fSQLite3Connection.Exec(kCreateEbookPreferences);
            SetEbookPreferencesToDefaultSettings();
            SaveEbookPreferences();
            if (!TableExists("tSpeedLearning"))
                fSQLite3Connection.Exec(kCreateSpeedLearning);
        } else if (v == 104 || v == 105) {
            if (!fUpdateSilently)
                ShowModalMessage(name + "\rThis database is in an older format. (data version 104/105) It will be "
                                        "updated automatically.");
            // For versions 104 and 105 the speed-learning table is dropped and created empty, so
            // its rows do not survive the upgrade.
            if (TableExists("tSpeedLearning"))
                fSQLite3Connection.Exec("DROP TABLE tSpeedLearning");
            fSQLite3Connection.Exec(kCreateSpeedLearning);
        }
        // Versions without a branch above, such as 0 from a file that was never stamped, receive
        // just the stamp.
        SetDataVersion();
        transaction.Commit();
    });
}

bool TBook45::TableExists(const std::string& tableName) { return fSQLite3Connection.TableExists(tableName); }

// SQLite gives 0 for a file whose version was never set. A text that is not a number is read as 0
// too, so the caller treats both alike.
int TBook45::GetDataVersion()
{
    const std::string text = GetPragma("user_version");
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return 0;
    }
}

void TBook45::SetDataVersion()
{
    fSQLite3Connection.Exec("PRAGMA user_version=" + std::to_string(kCurrentEbookDataVersion) + ";");
}

std::string TBook45::GetPragma(const std::string& pragmaName)
{
    // Pragma names cannot be bound as parameters; only plain names reach the SQL text.
    if (!PragmaNameIsPlain(pragmaName))
        InternalCheckFailure("GetPragma() was passed an invalid pragma name.");
    return fSQLite3Connection.QueryText("PRAGMA " + pragmaName);
}

std::string TBook45::GetDriverName() { return SqliteLibraryName(); }

// For look-ups whose key should match one row at most: the count goes through the check with the
// routine's name before it is returned, so a duplicate is reported by the method that met it.
int TBook45::CountRows(TSqliteStatement& statement, const char* routine)
{
    int rows = statement.CountRows();
    CheckZeroOrOneRow(rows, routine);
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Ebook preferences and file operations

void TBook45::SetEbookPreferencesToDefaultSettings() { fEbookPreferences = TEbookPreferencesRecord{}; }

// Fails when the table is there already; callers test with TableExists first or drop the old
// table.
void TBook45::CreateEbookPreferencesTable() { fSQLite3Connection.Exec(kCreateEbookPreferences); }

// Replaces the table's contents with one row made from fEbookPreferences. It does not look at the
// ReadOnly preference, since that preference itself has to be saved through here.
void TBook45::SaveEbookPreferences()
{
    TEbookPreferencesRecord& p = fEbookPreferences;
    // Marks the row as written here. ReadEbookPreferences corrects the window height of a row
    // marked 2, so the mark must be changed together with the stored sizes.
    p.LastPlatformToOpenThisDatabase = 1;
    // Delete and insert together, so the table never stays without its row.
    TSqliteTransaction transaction(fSQLite3Connection);
    WithErrorGuard([&] { fSQLite3Connection.Prepare("DELETE FROM tEbookPreferences106").Execute(); });
    // The panel sizes are floats in memory but whole numbers in the file, so a size of 250.9 comes
    // back as 250 after the next read.
    WithErrorGuard([&] {
        fSQLite3Connection.Prepare(kInsertPreferences)
            .Bind(":fread_only", p.ReadOnly ? 1 : 0)
            .Bind(":fuse_safety_mode", p.UsingSafetyMode ? 1 : 0)
            .Bind(":fplay_multimedia_automatically", p.PlayMultimediaAutomatically ? 1 : 0)
            .Bind(":fwhite_at_bottom", p.WhiteAtBottom ? 1 : 0)
            .Bind(":fwindow_state", static_cast<int>(p.WindowState))
            .Bind(":fwindow_left", p.NormalWindowLeft)
            .Bind(":fwindow_top", p.NormalWindowTop)
            .Bind(":fwindow_width", p.NormalWindowWidth)
            .Bind(":fwindow_height", p.NormalWindowHeight)
            .Bind(":fnormal_left_panel_width", TruncatedPanelSize(p.NormalLeftPanelWidth))
            .Bind(":fnormal_bottom_panel_height", TruncatedPanelSize(p.NormalBottomPanelHeight))
            .Bind(":fnormal_comment_panel_height", TruncatedPanelSize(p.NormalCommentPanelHeight))
            .Bind(":fnormal_engine_right_panel_width", TruncatedPanelSize(p.NormalEngineRightPanelWidth))
            .Bind(":fnormal_engine_panel_height", TruncatedPanelSize(p.NormalEnginePanelHeight))
            .Bind(":fnormal_past_moves_panel_height", TruncatedPanelSize(p.NormalPastMovesPanelHeight))
            .Bind(":ffullscreen_left_panel_width", TruncatedPanelSize(p.FullScreenLeftPanelWidth))
            .Bind(":ffullscreen_bottom_panel_height", TruncatedPanelSize(p.FullScreenBottomPanelHeight))
            .Bind(":ffullscreen_comment_panel_height", TruncatedPanelSize(p.FullScreenCommentPanelHeight))
            .Bind(":ffullscreen_past_moves_panel_height", TruncatedPanelSize(p.FullScreenPastMovesPanelHeight))
            .Bind(":ffullscreen_engine_right_panel_width", TruncatedPanelSize(p.FullScreenEngineRightPanelWidth))
            .Bind(":ffullscreen_engine_panel_height", TruncatedPanelSize(p.FullScreenEnginePanelHeight))
            .Bind(":flast_platform_to_open_this_database", p.LastPlatformToOpenThisDatabase)
            .Execute();
    });
    transaction.Commit();
}

// Loads the single preference row into fEbookPreferences. A missing table is created with
// defaults, so this read may write to the file.
void TBook45::ReadEbookPreferences()
{
    if (!TableExists("tEbookPreferences106")) {
        TSqliteTransaction transaction(fSQLite3Connection);
        CreateEbookPreferencesTable();
        SetEbookPreferencesToDefaultSettings();
        SaveEbookPreferences();
        transaction.Commit();
    }
    // Carries the statement out of the try block. The handler below thus covers the query alone,
    // and an error while the columns are converted goes to the caller.
    TSqliteStatement* row = nullptr;
    try {
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT * FROM tEbookPreferences106");
        int rows = q.CountRows();
        if (rows > 1)
            InternalCheckFailure("GetEbookPreferences() has an invalid RecordCount of " + std::to_string(rows));
        // With an empty table the preferences already in memory stay as they are, after a message.
        if (rows == 0) {
            ShowModalMessage("Ebook Preferences were not found.");
            return;
        }
        if (!q.Step())
            return;
        row = &q;
    } catch (const std::exception& e) {
        ShowModalErrorMessage(e.what());
        SetEbookPreferencesToDefaultSettings();
        return;
    }
    TSqliteStatement& q = *row;
    // Filled separately and copied at the end, so an error part-way does not leave a mixture of
    // old and new values in fEbookPreferences.
    TEbookPreferencesRecord p;
    auto i32 = [&](const char* column) { return static_cast<std::int32_t>(q.Int(column)); };
    auto flt = [&](const char* column) { return static_cast<float>(static_cast<std::int32_t>(q.Int(column))); };
    p.ReadOnly = q.Int("fread_only") != 0;
    p.UsingSafetyMode = q.Int("fuse_safety_mode") != 0;
    p.PlayMultimediaAutomatically = q.Int("fplay_multimedia_automatically") != 0;
    p.WhiteAtBottom = q.Int("fwhite_at_bottom") != 0;
    std::int64_t state = q.Int("fwindow_state");
    // A state outside 0 to 2 would not be a value of the enum; the window then opens in its normal
    // state.
    p.WindowState = state >= 0 && state <= 2 ? static_cast<TWindowState>(state) : kWindowStateNormal;
    p.NormalWindowLeft = i32("fwindow_left");
    p.NormalWindowTop = i32("fwindow_top");
    p.NormalWindowWidth = i32("fwindow_width");
    p.NormalWindowHeight = i32("fwindow_height");
    p.NormalLeftPanelWidth = flt("fnormal_left_panel_width");
    p.NormalBottomPanelHeight = flt("fnormal_bottom_panel_height");
    p.NormalCommentPanelHeight = flt("fnormal_comment_panel_height");
    p.NormalEngineRightPanelWidth = flt("fnormal_engine_right_panel_width");
    p.NormalEnginePanelHeight = flt("fnormal_engine_panel_height");
    p.NormalPastMovesPanelHeight = flt("fnormal_past_moves_panel_height");
    p.FullScreenLeftPanelWidth = flt("ffullscreen_left_panel_width");
    p.FullScreenBottomPanelHeight = flt("ffullscreen_bottom_panel_height");
    p.FullScreenCommentPanelHeight = flt("ffullscreen_comment_panel_height");
    p.FullScreenPastMovesPanelHeight = flt("ffullscreen_past_moves_panel_height");
    p.FullScreenEngineRightPanelWidth = flt("ffullscreen_engine_right_panel_width");
    p.FullScreenEnginePanelHeight = flt("ffullscreen_engine_panel_height");
    p.LastPlatformToOpenThisDatabase = i32("flast_platform_to_open_this_database");
    // Frees the statement when its last column has been read, so that it does not hold a read lock
    // on the file.
    q.Reset();
    // A row marked 2 has its window height reduced by 38, so 800 is used as 762. The mark becomes
    // 1 right afterwards; otherwise a save and another read would take 38 off again.
    if (p.LastPlatformToOpenThisDatabase == 2)
        p.NormalWindowHeight -= 38;
    p.LastPlatformToOpenThisDatabase = 1;
    fEbookPreferences = p;
}

// Reads the file again on every call, so changes made in memory without a save are replaced by the
// stored values.
TEbookPreferencesRecord TBook45::GetEbookPreferences()
{
    ReadEbookPreferences();
    return fEbookPreferences;
}

// Writes the preferences at once, so that the setting holds for the next opening too. An unchanged
// value causes no write.
void TBook45::SetReadOnly(bool value)
{
    if (value == fEbookPreferences.ReadOnly)
        return;
    fEbookPreferences.ReadOnly = value;
    SaveEbookPreferences();
}

// Changes the values for the normal window in memory and saves the whole record; the full-screen
// values are written back as they were. The order of the panel parameters differs from that of the
// columns, so calls have to follow this signature.
void TBook45::SetNormalWindowSizePreferences(std::int32_t left, std::int32_t top, std::int32_t width,
                                             std::int32_t height, float leftPanelWidth, float bottomPanelHeight,
                                             float pastMovesPanelHeight, float commentPanelHeight,
                                             float engineRightPanelWidth, float enginePanelHeight)
{
    TEbookPreferencesRecord& p = fEbookPreferences;
    p.NormalWindowLeft = left;
    p.NormalWindowTop = top;
    p.NormalWindowWidth = width;
    p.NormalWindowHeight = height;
    p.NormalLeftPanelWidth = leftPanelWidth;
    p.NormalBottomPanelHeight = bottomPanelHeight;
    p.NormalPastMovesPanelHeight = pastMovesPanelHeight;
    p.NormalCommentPanelHeight = commentPanelHeight;
    p.NormalEngineRightPanelWidth = engineRightPanelWidth;
    p.NormalEnginePanelHeight = enginePanelHeight;
    SaveEbookPreferences();
}

// The counterpart for the maximised window. It takes no position or size, since those belong to
// the normal window and must survive for when it is restored.
void TBook45::SetMaximizedWindowSizePreferences(float leftPanelWidth, float bottomPanelHeight,
                                                float pastMovesPanelHeight, float commentPanelHeight,
                                                float engineRightPanelWidth, float enginePanelHeight)
{
    TEbookPreferencesRecord& p = fEbookPreferences;
    p.FullScreenLeftPanelWidth = leftPanelWidth;
    p.FullScreenBottomPanelHeight = bottomPanelHeight;
    p.FullScreenPastMovesPanelHeight = pastMovesPanelHeight;
    p.FullScreenCommentPanelHeight = commentPanelHeight;
    p.FullScreenEngineRightPanelWidth = engineRightPanelWidth;
    p.FullScreenEnginePanelHeight = enginePanelHeight;
    SaveEbookPreferences();
}

// Closes the ebook, renames its file within the same folder and opens it again. The new name is
// given without folder and extension. On a refusal the ebook is opened under its old name before
// the error is thrown.
void TBook45::RenameDatabase(const std::string& newName)
{
    if (fExpandedFileName.empty())
        InternalCheckFailure("TBook45.RenameDatabase() fExpandedFileName is blank.");
    // Must come before the rename, so that the held rows are written and SQLite lets go of the
    // file under its old name.
    CloseDatabase();
    // A copy, because OpenDatabase assigns fExpandedFileName anew while the old name is still
    // needed.
    const std::string oldFile = fExpandedFileName;
    // After a refused or failed rename the ebook stays usable under its old name.
    auto reportReopen = [](const std::exception&) {
        ShowModalErrorMessage("TBook45.RenameDatabase() OpenDatabase() failed.");
    };
    auto reopenAndFail = [&](const std::string& message) {
        OpenAgain(oldFile, reportReopen);
        InternalCheckFailure(message);
    };
    std::string folder = fs::path(oldFile).parent_path().string();
    // A path directly in the root already ends in '/', and a bare name has no folder; in both
    // cases no slash may be added.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string name;
    // Removes separators and wildcards, so "a/b?" becomes "ab" and the name cannot point to
    // another folder. A name made of these characters alone ends up blank and is refused below.
    for (char c : newName)
        if (c != '/' && c != '\\' && c != '?' && c != '*')
            name += c;
    if (name.empty())
        reopenAndFail("TBook45.RenameDatabase() The new file name is blank.");
    // The extension is added in any case: "Openings" becomes "Openings.4MD", and a name typed with
    // its extension gets it twice.
    const std::string target = folder + name + "." + "4MD";
    // errno is evaluated for the message before reopenAndFail runs; opening the file again could
    // overwrite it.
    if (!RenameNoReplace(oldFile, target))
        reopenAndFail(errno == EEXIST ? "RenameFile() failed. The target file already exists."
                                      : "RenameFile() failed.");
    OpenAgain(target, reportReopen);
}

// Opens the ebook after a rename or copy and hands a failure to report instead of throwing, since
// the file operation itself is already decided by then.
void TBook45::OpenAgain(const std::string& fileName, const std::function<void(const std::exception&)>& report)
{
    try {
        OpenDatabase(fileName);
        return;
    } catch (const std::exception& e) {
        report(e);
    }
    // For a file that is locked for the moment, the connection is opened again without the checks,
    // the upgrade and the preferences. Opening does not read the file, so the book is bound to it
    // and can work once the lock is gone.
    if (!fLockedAtLastOpen)
        return;
    try {
        fSQLite3Connection.Open(fileName, false);
    } catch (...) {
    }
}

// Closes the ebook, copies its file and opens it again in every case. The result tells whether the
// copy was made, whatever became of the reopening.
bool TBook45::CopyDatabaseTo(const std::string& targetFileName)
{
    if (fExpandedFileName.empty())
        InternalCheckFailure("TBook45.CopyDatabaseTo() fExpandedFileName is blank.");
    fs::path target(targetFileName);
    // A target without a folder would land in the working directory, so it is refused while the
    // ebook is still open.
    if (target.parent_path().empty())
        InternalCheckFailure("TBook45.CopyDatabaseTo() aTargetFileName is missing a path.");
    if (target.filename().empty())
        InternalCheckFailure("TBook45.CopyDatabaseTo() aTargetFileName is blank.");
    // Writes the held rows first, so that the copy contains them.
    CloseDatabase();
    bool copied = false;
    // The same file by its canonical path; names that differ in letter case are other files here.
    std::error_code sameEc;
    // weakly_canonical follows links and accepts a target that does not exist yet, so two
    // different names for one file are recognised as the same.
    if (fs::weakly_canonical(fExpandedFileName, sameEc) == fs::weakly_canonical(ExpandFileName(targetFileName), sameEc)) {
        ShowModalErrorMessage("Cannot copy a file to itself.");
    } else {
        std::error_code ec;
        // With this option an existing target is an error and is not overwritten; it arrives in ec
        // without an exception.
        copied = fs::copy_file(fExpandedFileName, target, fs::copy_options::none, ec) && !ec;
        if (!copied)
            ShowModalErrorMessage("Copy failed.");
    }
    OpenAgain(fExpandedFileName, [](const std::exception& e) {
        ShowModalErrorMessage("The ebook could not be opened again after the copy.\r" + std::string(e.what()));
    });
    return copied;
}

// ---------------------------------------------------------------------------------------------
// Position records

TChessBoardKeyString NormalizedBoardKey(TChessPosition& position, const ChessBoardType& board, TKeyOrientation& turn)
{
    // GetNormalization works on a set position and tells which turns lead to the normal form. The
    // flags go back to the caller, who needs them to turn moves and rates along with the board.
    position.SetBoard(board);
    position.GetNormalization(turn.Colours, turn.LeftRight, turn.TopBottom);
    if (!turn.Colours && !turn.LeftRight && !turn.TopBottom)
        return MakeStringFromChessBoard(board);
    ChessBoardType normalized = TChessPosition::TransformBoard(board, turn.Colours, turn.LeftRight, turn.TopBottom);
    // After an exchange of colours the stored board has White to move, so a position and its
    // colour-reversed twin share one key.
    if (turn.Colours)
        normalized.WhiteOnMove = true;
    return MakeStringFromChessBoard(normalized);
}

TChessBoardKeyString TBook45::NormalizedKey(const ChessBoardType& board, bool& colours, bool& leftRight,
                                            bool& topBottom)
{
    // A write usually keys the board its read has just keyed: the key depends on the board alone.
    TKeyedBoard& keyed = fKeyedBoards[BoardHash(board) & (kKeyedBoards - 1)];
    // Remembers the slot, so that WalkRow can find and keep the cached row's number next to the
    // key.
    fLastKeyed = &keyed;
    // Different boards may fall into the same slot, so the whole board is compared and not just
    // its hash. The slot is taken by masking the hash, which needs kKeyedBoards to be a power of
    // two.
    if (keyed.valid && std::memcmp(&keyed.board, &board, sizeof board) == 0) {
        colours = keyed.colours;
        leftRight = keyed.leftRight;
        topBottom = keyed.topBottom;
        return keyed.key;
    }
    TKeyOrientation turn;
    const TChessBoardKeyString key = NormalizedBoardKey(fNormalizedPosition, board, turn);
    colours = turn.Colours;
    leftRight = turn.LeftRight;
    topBottom = turn.TopBottom;
    // Replaces whatever board had the slot. The row number starts as none, since this board has
    // not been looked up in the walk cache yet.
    keyed = TKeyedBoard{true, board, colours, leftRight, topBottom, key, 0, TWalkRowCache::kNone};
    return key;
}

TChessBoardKeyString TBook45::NormalizedKey(const ChessBoardType& board)
{
    bool colours, leftRight, topBottom;
    return NormalizedKey(board, colours, leftRight, topBottom);
}

// Looks in the file alone. Callers have to ask the caches or write them back first, or a row that
// is still held would be reported as missing.
bool TBook45::BoardExistsByKey(const TChessBoardKeyString& key)
{
    return WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare(kSelectPositionRowId);
        q.BindKept(":fboard", key.view());
        return CountRows(q, "BoardExists()") > 0;
    });
}

// A walk cache that can hold the key answers directly. Otherwise held rows are written first, so
// that the query sees them.
bool TBook45::BoardExists(const ChessBoardType& board)
{
    if (TWalkRowCache* walk = UsableWalkCache()) {
        const TWalkRowCache::TId id = WalkRow(*walk, board, NormalizedKey(board));
        if (id != TWalkRowCache::kNone)
            return walk->Exists(id);
    }
    FlushRowCache();
    return BoardExistsByKey(NormalizedKey(board));
}

// This form hands the comments to the caller's list, or leaves them out when the pointer is null;
// info.fComments is not touched.
void TBook45::FillInEverything(TPositionInformation& info, std::vector<std::string>* comments)
{
    FillIn(info, comments, false);
}

// This form puts the comments into info.fComments.
void TBook45::FillInEverything(TPositionInformation& info) { FillIn(info, nullptr, true); }

namespace {

// Where a statement over the position table has its columns, looked up once for many rows.
struct TRowColumns {
    // The positions in both arrays follow TRowValues: number 1 is the backsolved rate, 2 the total
    // and 3 the assessment. GetBacksolveInformationForThisBoard uses these indexes directly, so
    // the order of the name lists must stay.
    int Numbers[5];
    int Texts[5];
    explicit TRowColumns(const TSqliteStatement& q)
    {
        const char* numbers[] = {"fstatic_informant_rate", "fbacksolved_informant_rate", "ftotal_variations_in_tree",
                                 "fnumeric_assessment", "fcertainty"};
        const char* texts[] = {"fopening_code", "fcomments", "fscript_commands", "fcandidate_moves",
                               "funcandidate_moves"};
        for (int i = 0; i < 5; ++i) {
            Numbers[i] = q.ColumnIndex(numbers[i]);
            Texts[i] = q.ColumnIndex(texts[i]);
        }
    }
};

// The values of the position row the statement stands on, valid until it steps; true when
// each column holds its declared storage class (integers, and texts), so writing the same
// values back changes nothing in the file.
bool ReadRowValues(const TSqliteStatement& q, const TRowColumns& columns, TWalkRowCache::TRowValues& values)
{
    sqlite3_stmt* st = q.Handle();
    bool plain = true;
    for (int i = 0; i < 5; ++i) {
        values.Numbers[i] = sqlite3_column_int64(st, columns.Numbers[i]);
        const unsigned char* text = sqlite3_column_text(st, columns.Texts[i]);
        // The length is asked after the text, so that it is the length of the text form, and it
        // keeps characters after an embedded zero. A NULL column gives an empty text and makes the
        // row not plain.
        values.Texts[i] = text ? std::string_view(reinterpret_cast<const char*>(text),
                                                  static_cast<std::size_t>(sqlite3_column_bytes(st, columns.Texts[i])))
                               : std::string_view();
        plain = plain && sqlite3_column_type(st, columns.Numbers[i]) == SQLITE_INTEGER &&
                sqlite3_column_type(st, columns.Texts[i]) == SQLITE_TEXT;
    }
    return plain;
}

// The same values kept in row.
void ReadRowColumns(const TSqliteStatement& q, const TRowColumns& columns, TStoredPositionRow& row, bool* plain)
{
    // The views end with the next step of the statement, so the texts are copied. assign reuses
    // the storage that row already has, which counts when many rows pass through one buffer.
    TWalkRowCache::TRowValues values;
    const bool plainTypes = ReadRowValues(q, columns, values);
    std::int64_t* numbers[] = {&row.StaticInformantRate, &row.BacksolvedInformantRate, &row.TotalVariationsInTree,
                               &row.NumericAssessment, &row.Certainty};
    std::string* texts[] = {&row.OpeningCode, &row.Comments, &row.ScriptCommands, &row.CandidateMoves,
                            &row.UnCandidateMoves};
    for (int i = 0; i < 5; ++i) {
        *numbers[i] = values.Numbers[i];
        texts[i]->assign(values.Texts[i]);
    }
    if (plain)
        *plain = plainTypes;
}

} // namespace

// Reads the row of a key from the file into row and returns false when there is none, leaving row
// as it was. It does not look into the caches.
bool TBook45::ReadStoredRow(const TChessBoardKeyString& key, TStoredPositionRow& row)
{
    TSqliteStatement& q = fSQLite3Connection.Prepare(kSelectPosition);
    bool found = WithErrorGuard([&] {
        q.BindKept(":fboard", key.view());
        return q.Step();
    });
    if (!found) {
        q.Reset();
        return false;
    }
    // Resets the statement on every way out, exceptions included. A statement left standing on a
    // row would keep its read lock and hinder later writes.
    struct ResetOnExit {
        TSqliteStatement& q;
        ~ResetOnExit() { q.Reset(); }
    } resetOnExit{q};

    std::string_view stored = q.TextView("fboard");
    // Compares the text found with the one asked for, so that a row returned through a damaged
    // index is not taken for this position.
    if (stored.substr(0, 70) != key.view()) {
        ShowModalErrorMessage("Database corruption");
        InternalCheckFailure("FillInEverything() Board strings do not match.");
    }
    // Has to come before the next step, which ends the life of the column texts.
    ReadRowColumns(q, TRowColumns(q), row, nullptr);
    // The key is the primary key; a second row means a damaged index.
    WithErrorGuard([&] {
        if (q.Step())
            InternalCheckFailure("FillInEverything() has an invalid RecordCount of 2");
    });
    return true;
}

// Prepares a record for a board that may not be stored: the counts, the total, the assessment and
// the lists become empty. The rates, the certainty and the opening code are not reset, so they
// keep the caller's values when no row is found.
void ClearBeforeFillIn(TPositionInformation& info, std::vector<std::string>* comments, bool intoRecord)
{
    info.NumberOfCandidates = 0;
    info.NumberOfUnCandidates = 0;
    info.TotalVariationsInTree = 0;
    info.NumericAssessment = kNoNumericAssessment;
    info.fScriptCommands.clear();
    if (comments)
        comments->clear();
    if (intoRecord)
        info.fComments.clear();
}

// Turns a stored row into the caller's record, undoing what InformationToStoredRow did. The row is
// in the normal orientation, and turn tells how the caller's board was brought there.
void StoredRowToInformation(const TStoredPositionRow& stored, const TKeyOrientation& turn, TPositionInformation& info,
                            std::vector<std::string>* comments, bool intoRecord)
{
    const TStoredPositionRow* row = &stored;
    const bool colours = turn.Colours, leftRight = turn.LeftRight, topBottom = turn.TopBottom;
    const bool turned = colours || leftRight || topBottom;
    if (comments)
        *comments = SplitLines(row->Comments);
    info.StaticInformantRate = StoredRate(row->StaticInformantRate, "fstatic_informant_rate");
    info.BacksolvedInformantRate = StoredRate(row->BacksolvedInformantRate, "fbacksolved_informant_rate");
    // Keeps the low 16 bits of the stored number, the size of the field in the record.
    info.TotalVariationsInTree = static_cast<std::uint16_t>(row->TotalVariationsInTree);
    info.NumericAssessment = Low16(row->NumericAssessment);
    info.Certainty = static_cast<std::int32_t>(row->Certainty);
    info.OpeningCode = row->OpeningCode;
    info.fScriptCommands = SplitLines(row->ScriptCommands);
    if (intoRecord)
        info.fComments = SplitLines(row->Comments);
    // With colours exchanged, an advantage belongs to the other side: rates are mirrored and a
    // stored 35 is given out as -35. The mark for no assessment is not a value and must not change
    // its sign.
    if (colours) {
        info.StaticInformantRate = MirrorInformantRate(info.StaticInformantRate);
        info.BacksolvedInformantRate = MirrorInformantRate(info.BacksolvedInformantRate);
        if (info.NumericAssessment != kNoNumericAssessment)
            info.NumericAssessment = -info.NumericAssessment;
    }

    int candidates = ReadCandidateMovesString(row->CandidateMoves, info.CandidateArray);
    if (turned)
        for (int i = 1; i <= candidates; ++i)
            info.CandidateArray[i].Move =
                NormalizeCandidateMove(info.CandidateArray[i].Move, colours, leftRight, topBottom);
    // Set after the entries have been decoded, so a damaged text leaves the count at the 0 from
    // ClearBeforeFillIn and half-read candidates are not used.
    info.NumberOfCandidates = static_cast<std::uint8_t>(candidates);

    int uncandidates = ReadUnCandidateMovesString(row->UnCandidateMoves, info.UnCandidateArray);
    for (int i = 1; i <= uncandidates; ++i)
        info.UnCandidateArray[i] = NormalizeUnCandidateMove(info.UnCandidateArray[i], colours, leftRight, topBottom);
    info.NumberOfUnCandidates = static_cast<std::uint8_t>(uncandidates);
}

// Looks for the row in the row cache, then in the walk cache, then in the file, and converts it
// when found. For a board that is not stored, the record stays as ClearBeforeFillIn left it.
void TBook45::FillIn(TPositionInformation& info, std::vector<std::string>* comments, bool intoRecord)
{
    ClearBeforeFillIn(info, comments, intoRecord);
    TKeyOrientation turn;
    const TChessBoardKeyString key = NormalizedKey(info.Board, turn.Colours, turn.LeftRight, turn.TopBottom);

    const TStoredPositionRow* row = &fRowBuffer;
    bool found = false;
    TWalkRowCache::TId walkRow = TWalkRowCache::kNone;
    if (TPositionRowCache* cache = UsableRowCache()) {
        const TPositionRowCache::TKey cacheKey = TPositionRowCache::MakeKey(key.view());
        TPositionRowCache::TEntry* entry = cache->Find(cacheKey);
        if (!entry) {
            // MayBeInFile can rule a key out without a query, which spares the look-up for new
            // positions in a batch.
            const bool inFile = cache->MayBeInFile(cacheKey) && ReadStoredRow(key, fRowBuffer);
            entry = &cache->Add(cacheKey);
            // A missing row is entered too, so the next question about this key does not go to the
            // file again.
            entry->Exists = entry->InFile = inFile;
            if (inFile) {
                // Swapping moves the texts into the entry without copying them and leaves the
                // entry's old storage in the buffer for the next read. Resize must follow, so that
                // the cache counts the new texts against its limit.
                std::swap(entry->Row, fRowBuffer);
                cache->Resize(*entry);
            }
        }
        found = entry->Exists;
        row = &entry->Row;
    } else if (TWalkRowCache* walk = UsableWalkCache();
               walk && (walkRow = WalkRow(*walk, info.Board, key)) != TWalkRowCache::kNone) {
        found = walk->Exists(walkRow);
        if (found)
            walk->Read(walkRow, fRowBuffer);
    } else {
        // The plain way also notes whether the row exists, so that an Update of the same board in
        // this transaction can do without a look-up.
        found = ReadStoredRow(key, fRowBuffer);
        RememberRow(key, found);
    }
    if (found)
        StoredRowToInformation(*row, turn, info, comments, intoRecord);
}

void TBook45::RememberRow(const TChessBoardKeyString& key, bool exists)
{
    // Only inside a transaction: the file's lock keeps other connections from committing
    // between this connection's read and its write.
    fKnownValid = fSQLite3Connection.InTransaction();
    // The stamp records the state of the connection's changes at this moment. Update trusts the
    // note only while the stamp is the same, so a later change by another statement makes it void.
    fKnownKey = key;
    fKnownExists = exists;
    fKnownStamp = fSQLite3Connection.ChangeStamp();
}

// Stores the given list as the comments. A null pointer stores empty comments, so whoever wants to
// keep them must call UpdateAllButComments.
void TBook45::UpdateEverything(const TPositionInformation& info, const std::vector<std::string>* comments)
{
    Update(info, comments, false);
}

void TBook45::UpdateEverything(const TPositionInformation& info) { Update(info, nullptr, true); }

// Writes everything else and leaves stored comments alone; a board that is not stored yet is added
// with empty comments.
void TBook45::UpdateAllButComments(const TPositionInformation& info) { Update(info, nullptr, false, true); }

// Adds lines to the end of a stored position's comments and leaves its other columns unchanged.
// Returns false without creating a row when the board is not stored. An empty list writes nothing
// but still tells whether the board exists.
bool TBook45::AppendCommentLines(const ChessBoardType& board, const std::vector<std::string>& lines)
{
    CheckNotReadOnly(fEbookPreferences.ReadOnly, "UpdateEverything");
    const TChessBoardKeyString key = NormalizedKey(board);
    std::string& text = fAppendText;
    text.clear();
    AppendLines(text, lines);
    if (TPositionRowCache* cache = UsableRowCache()) {
        const TPositionRowCache::TKey cacheKey = TPositionRowCache::MakeKey(key.view());
        TPositionRowCache::TEntry* entry = cache->Find(cacheKey);
        if (!entry) {
            // The full row is read, not just its existence, because the cached entry will later be
            // written as a whole and must hold the old comments and moves too.
            const bool inFile = cache->MayBeInFile(cacheKey) && ReadStoredRow(key, fRowBuffer);
            entry = &cache->Add(cacheKey);
            entry->Exists = entry->InFile = inFile;
            if (inFile)
                std::swap(entry->Row, fRowBuffer);
        }
        if (!entry->Exists)
            return false;
        if (text.empty())
            return true;
        entry->Row.Comments += text;
        entry->Dirty = true;
        cache->Resize(*entry);
        // Flushing may drop the entries, so entry must not be used after this call.
        if (cache->Full())
            FlushRowCache(true);
        return true;
    }
    if (TWalkRowCache* walk = UsableWalkCache()) {
        const TWalkRowCache::TId id = WalkRow(*walk, board, key);
        if (id != TWalkRowCache::kNone) {
            if (!walk->Exists(id))
                return false;
            if (!text.empty()) {
                // The walk cache stores whole rows, so the row is read out, lengthened and put
                // back.
                walk->Read(id, fRowBuffer);
                fRowBuffer.Comments += text;
                walk->Store(id, fRowBuffer);
            }
            return true;
        }
    }
    // Without a cache SQLite joins the new text to the old one itself, and the comments need not
    // be read.
    if (!BoardExistsByKey(key))
        return false;
    if (!text.empty())
        WithErrorGuard([&] {
            fSQLite3Connection.Prepare(kAppendComments).BindKept(":fboard", key.view()).BindKept(":fcomments", text).Execute();
        });
    RememberRow(key, true);
    return true;
}

// Builds the stored form of a record in row, turned to the normal orientation, and checks the move
// texts before anything is written. It reuses the storage of row, so that repeated writes do not
// allocate anew.
void InformationToStoredRow(const TPositionInformation& info, const std::vector<std::string>* comments, bool fromRecord,
                            const TKeyOrientation& turn, TStoredPositionRow& row)
{
    // Guards the loops below, which index both arrays by these counts.
    if (info.NumberOfCandidates > kMaxCandidates || info.NumberOfUnCandidates > kMaxCandidates)
        InternalCheckFailure("UpdateEverything() has more than 30 entries.");
    const bool colours = turn.Colours, leftRight = turn.LeftRight, topBottom = turn.TopBottom;
    const bool turned = colours || leftRight || topBottom;

    InformantRateType staticRate = info.StaticInformantRate;
    InformantRateType backsolvedRate = info.BacksolvedInformantRate;
    std::int16_t numeric = Low16(info.NumericAssessment);
    if (colours) {
        staticRate = MirrorInformantRate(staticRate);
        backsolvedRate = MirrorInformantRate(backsolvedRate);
        // Reverses the sign along with the colours, as StoredRowToInformation does on the way
        // back. The mark for no assessment stays as it is.
        if (numeric != kNoNumericAssessment)
            numeric = static_cast<std::int16_t>(-numeric);
    }

    row.StaticInformantRate = static_cast<int>(staticRate);
    row.BacksolvedInformantRate = static_cast<int>(backsolvedRate);
    row.TotalVariationsInTree = static_cast<int>(info.TotalVariationsInTree);
    row.NumericAssessment = static_cast<int>(numeric);
    row.Certainty = info.Certainty;
    row.OpeningCode = info.OpeningCode.view();

    std::string& candidateText = row.CandidateMoves;
    candidateText.clear();
    for (int i = 1; i <= info.NumberOfCandidates; ++i) {
        if (i > 1)
            candidateText += '~';
        const TCandidateRecord& c = info.CandidateArray[i];
        AppendCandidateEntry(candidateText, turned ? NormalizeCandidateMove(c.Move, colours, leftRight, topBottom)
                                                   : c.Move,
                             c);
    }
    std::string& unCandidateText = row.UnCandidateMoves;
    unCandidateText.clear();
    for (int i = 1; i <= info.NumberOfUnCandidates; ++i) {
        if (i > 1)
            unCandidateText += '~';
        const TUnMove& u = info.UnCandidateArray[i];
        AppendUnCandidateEntry(unCandidateText, turned ? NormalizeUnCandidateMove(u, colours, leftRight, topBottom) : u);
    }

    const int n = info.NumberOfCandidates;
    const int nu = info.NumberOfUnCandidates;
    if (nu == 0 && !unCandidateText.empty())
        InternalCheckFailure("UpdateEverything() theUnCandidateMovesString should be blank.");
    // Each move has 14 characters and there is one separator fewer than moves, so three moves must
    // give 44 characters. A text of another length could not be read again.
    if (!unCandidateText.empty() && static_cast<int>(unCandidateText.size()) != 15 * nu - 1)
        InternalCheckFailure("UpdateEverything() theUnCandidateMovesString length is wrong.");
    // Counting works because the coded characters cannot be '}' or '~'. Two candidates must show
    // two '}' and one '~'.
    long parts = 0, delimiters = 0;
    for (char c : candidateText) {
        parts += c == '}';
        delimiters += c == '~';
    }
    if (parts != n)
        InternalCheckFailure("TBook45.UpdateEverything() incorrect number of part delimiters");
    if (n > 0 && delimiters != n - 1)
        InternalCheckFailure("TBook45.UpdateEverything() incorrect number of delimiters");
    if (n == 0 && delimiters != 0)
        InternalCheckFailure("TBook45.UpdateEverything() incorrect number of delimiters for zero candidates");

    std::string& commentText = row.Comments;
    commentText.clear();
    // The record's own comments are used first, then the caller's list. With neither, the text
    // stays empty, and Update puts the stored comments in its place when they are to be kept.
    if (fromRecord)
        AppendLines(commentText, info.fComments);
    else if (comments)
        AppendLines(commentText, *comments);
    std::string& scriptText = row.ScriptCommands;
    scriptText.clear();
    AppendLines(scriptText, info.fScriptCommands);
}

// Stores a record through the row cache, the walk cache or straight into the file, whichever is in
// use. Under a cache the file changes later, when the cache is flushed.
void TBook45::Update(const TPositionInformation& info, const std::vector<std::string>* comments, bool fromRecord,
                     bool keepComments)
{
    CheckNotReadOnly(fEbookPreferences.ReadOnly, "UpdateEverything");
    TKeyOrientation turn;
    const TChessBoardKeyString key = NormalizedKey(info.Board, turn.Colours, turn.LeftRight, turn.TopBottom);
    TStoredPositionRow& row = fWriteRow;
    // Done before the caches are touched, so a record that fails the checks leaves no half-made
    // entry behind.
    InformationToStoredRow(info, comments, fromRecord, turn, row);

    if (TPositionRowCache* cache = UsableRowCache()) {
        const TPositionRowCache::TKey cacheKey = TPositionRowCache::MakeKey(key.view());
        TPositionRowCache::TEntry* entry = cache->Find(cacheKey);
        if (!entry) {
            // Kept comments come from the stored row, read once into the cache.
            const bool inFile = cache->MayBeInFile(cacheKey) &&
                                (keepComments ? ReadStoredRow(key, fRowBuffer) : BoardExistsByKey(key));
            entry = &cache->Add(cacheKey);
            entry->InFile = inFile;
            // Exchanges the empty comments of the new row for the stored ones; the swap avoids
            // copying a long text.
            if (keepComments && inFile)
                row.Comments.swap(fRowBuffer.Comments);
        } else if (keepComments && entry->Exists) {
            row.Comments.swap(entry->Row.Comments);
        }
        entry->Exists = true;
        entry->Dirty = true;
        // The entry takes the new row, and fWriteRow receives the old one, whose storage serves
        // the next update. Kept comments must therefore have been moved into row before this line.
        std::swap(entry->Row, row);
        cache->Resize(*entry);
        // Checked last, because the flush may drop the entry that was just changed.
        if (cache->Full())
            FlushRowCache(true);
        return;
    }
    if (TWalkRowCache* walk = UsableWalkCache()) {
        const TWalkRowCache::TId id = WalkRow(*walk, info.Board, key);
        if (id != TWalkRowCache::kNone) {
            const bool existed = walk->Exists(id);
            if (keepComments && existed) {
                walk->Read(id, fRowBuffer);
                row.Comments.swap(fRowBuffer.Comments);
            }
            walk->Store(id, row);
            // Keeps the count for NumberOfPositions right although the new row is not in the file
            // yet. A negative count means unknown and must not be raised.
            if (!existed && fWalkRowCount >= 0)
                ++fWalkRowCount;
            return;
        }
    }

    // The row's existence is known without a lookup when nothing has changed since this
    // key was last read or written.
    const bool known = fKnownValid && fKnownKey == key && fSQLite3Connection.InTransaction() &&
                       fKnownStamp == fSQLite3Connection.ChangeStamp();
    // A wrong answer would choose the wrong statement: an insert fails on a stored key, and an
    // update of a missing one changes nothing.
    const bool exists = known ? fKnownExists : BoardExistsByKey(key);
    WriteStoredRow(key.view(), row, exists, keepComments);
    RememberRow(key, true);
}

namespace {

// Binds every column of a position row but its key (the caller finds the row by key or rowid).
void BindStoredRowColumns(TSqliteStatement& st, const TStoredPositionRowView& row, bool withComments)
{
    // The texts are bound with BindKept, so the row must stay unchanged until the statement has
    // run.
    st.Bind(":fstatic_informant_rate", row.StaticInformantRate)
        .Bind(":fbacksolved_informant_rate", row.BacksolvedInformantRate)
        .Bind(":ftotal_variations_in_tree", row.TotalVariationsInTree)
        .Bind(":fnumeric_assessment", row.NumericAssessment)
        .Bind(":fcertainty", row.Certainty)
        .BindKept(":fopening_code", row.OpeningCode)
        .BindKept(":fscript_commands", row.ScriptCommands)
        .BindKept(":fcandidate_moves", row.CandidateMoves)
        .BindKept(":funcandidate_moves", row.UnCandidateMoves);
    if (withComments)
        st.BindKept(":fcomments", row.Comments);
}

} // namespace

// Writes one row with the statement that fits: keep the comments, find by rowid, find by key, or
// insert. A rowId of 0 means that the place is not known. The caller vouches for exists.
void TBook45::WriteStoredRow(std::string_view key, const TStoredPositionRow& row, bool exists, bool keepComments,
                             std::int64_t rowId)
{
    WithErrorGuard([&] {
        // This way goes by key and does not use a rowId. The comments in row are not written.
        if (exists && keepComments) {
            TSqliteStatement& st = fSQLite3Connection.Prepare(kUpdatePositionKeepingComments);
            st.BindKept(":fboard", key);
            BindStoredRowColumns(st, TStoredPositionRowView(row), false);
            st.Execute();
            return;
        }
        const bool byRowId = exists && rowId > 0;
        TSqliteStatement& st =
            fSQLite3Connection.Prepare(byRowId ? kUpdatePositionByRowId : exists ? kUpdatePosition : kInsertPosition);
        if (byRowId)
            st.Bind(":frowid", rowId);
        else
            st.BindKept(":fboard", key);
        BindStoredRowColumns(st, TStoredPositionRowView(row), true);
        WithErrorGuard([&] { st.Execute(); });
    });
}

namespace {

// The order is that of the bindings in TStoredRowWriter::Write, where n[0] is the key and n[7] the
// comments. Both must be changed together.
constexpr const char* kRowParameters[11] = {":fboard",
                                            ":fstatic_informant_rate",
                                            ":fbacksolved_informant_rate",
                                            ":ftotal_variations_in_tree",
                                            ":fnumeric_assessment",
                                            ":fcertainty",
                                            ":fopening_code",
                                            ":fcomments",
                                            ":fscript_commands",
                                            ":fcandidate_moves",
                                            ":funcandidate_moves"};

} // namespace

// Looks the parameter numbers up once by name, so that each later row is bound by number.
TStoredRowWriter::TBound::TBound(TSqliteStatement& statement) : Statement(statement)
{
    for (int i = 0; i < 11; ++i)
        Numbers[i] = statement.ParameterNumber(kRowParameters[i]);
}

// Prepares both statements once for writing many rows. Rows go straight to the file past the
// book's caches, so the caches should hold nothing for these keys, and the book's connection must
// stay open while the writer is used.
TStoredRowWriter::TStoredRowWriter(TBook45& book)
    : fInsert(book.Connection().Prepare(kInsertPosition)), fUpdate(book.Connection().Prepare(kUpdatePosition))
{
}

// exists chooses between update and insert and must be right for the key: an insert of a stored
// key breaks the primary key, and an update of a missing one changes no row. Both statements have
// the same eleven parameters, so one chain of bindings serves them.
void TStoredRowWriter::Write(std::string_view key, const TStoredPositionRowView& row, bool exists)
{
    TBound& bound = exists ? fUpdate : fInsert;
    TSqliteStatement& st = bound.Statement;
    const int* n = bound.Numbers;
    WithErrorGuard([&] {
        st.BindKeptAt(n[0], key)
            .BindAt(n[1], row.StaticInformantRate)
            .BindAt(n[2], row.BacksolvedInformantRate)
            .BindAt(n[3], row.TotalVariationsInTree)
            .BindAt(n[4], row.NumericAssessment)
            .BindAt(n[5], row.Certainty)
            .BindKeptAt(n[6], row.OpeningCode)
            .BindKeptAt(n[7], row.Comments)
            .BindKeptAt(n[8], row.ScriptCommands)
            .BindKeptAt(n[9], row.CandidateMoves)
            .BindKeptAt(n[10], row.UnCandidateMoves);
        WithErrorGuard([&] { st.Execute(); });
    });
}

// ---------------------------------------------------------------------------------------------
// Row cache of batch writers

void TBook45::BeginRowCache(std::size_t capBytes, std::size_t expectedKeys)
{
    // One cache at a time may hold rows, or two of them could keep different versions of the same
    // position. Both are written back and dropped before a new one begins.
    EndWalkCache();
    EndRowCache();
    // A limit of 0 means working without a cache.
    if (capBytes == 0 || !IsOpen())
        return;
    // For an empty ebook the cache is told so, which can save it from asking the file about new
    // keys.
    const bool empty = NumberOfPositions() == 0;
    auto cache = std::make_unique<TPositionRowCache>(capBytes, empty, expectedKeys);
    // Checked against the file again on its first use inside a transaction.
    cache->CheckedTransaction = 0;
    cache->CheckedRollbacks = fSQLite3Connection.RollbackNumber();
    cache->CheckedDataVersion = fSQLite3Connection.DataVersion();
    fRowCache = std::move(cache);
}

namespace {

// Inside a transaction: false when rows cached in earlier ones no longer hold (another
// connection's commit or a rollback since the last check, the file's data version read
// once per transaction); the check's marks are brought up to date.
bool CachedRowsStillHold(TSqliteDatabase& db, std::uint64_t& transaction, std::uint64_t& rollbacks,
                         std::int64_t& dataVersion)
{
    // The quick way for most calls: within one transaction without a rollback the rows cannot have
    // become stale through other connections.
    if (transaction == db.TransactionNumber() && rollbacks == db.RollbackNumber())
        return true;
    const std::int64_t version = db.DataVersion();
    const bool hold = rollbacks == db.RollbackNumber() && version == dataVersion;
    // The marks move on even when the answer is false, so the caller has to drop its rows at once;
    // the next call would say that they hold.
    transaction = db.TransactionNumber();
    rollbacks = db.RollbackNumber();
    dataVersion = version;
    return hold;
}

} // namespace

// Gives the cache when rows may be served from it, or null when the file has to be asked. Calling
// it may write rows or drop them, so entries from an earlier call must not be kept.
TPositionRowCache* TBook45::UsableRowCache()
{
    if (!fRowCache)
        return nullptr;
    TSqliteDatabase& db = fSQLite3Connection;
    if (!db.InTransaction()) {
        // Outside a batch every call goes to the file, as without the cache.
        FlushRowCache(false);
        // Between transactions another connection may change the file, so rows are not carried
        // over.
        fRowCache->DropEntries();
        fRowCache->CheckedTransaction = 0;
        return nullptr;
    }
    TPositionRowCache& cache = *fRowCache;
    if (!CachedRowsStillHold(db, cache.CheckedTransaction, cache.CheckedRollbacks, cache.CheckedDataVersion))
        cache.Forget();
    return &cache;
}

// Writes both caches to the file and lets their rows stay held. Called before a statement that
// reads the position table directly.
void TBook45::FlushRowCache()
{
    FlushRowCache(false);
    FlushWalkCache(false);
}

// Writes the changed rows and, when asked, empties a cache that is over its limit. Batch writers
// call it with true after adding to the cache.
void TBook45::FlushRowCache(bool dropWhenFull)
{
    if (!fRowCache)
        return;
    TPositionRowCache& cache = *fRowCache;
    // Rows changed in a transaction that was rolled back are not written afterwards.
    if (cache.CheckedRollbacks != fSQLite3Connection.RollbackNumber()) {
        cache.Forget();
        cache.CheckedRollbacks = fSQLite3Connection.RollbackNumber();
        cache.CheckedTransaction = 0;
        return;
    }
    // Writing in key order lets SQLite go through the key's index from one end to the other
    // instead of jumping between its pages.
    auto dirty = cache.DirtyInKeyOrder();
    if (!dirty.empty()) {
        TSqliteTransaction writes(fSQLite3Connection);
        // InFile, not Exists, decides between update and insert: a row made since the last flush
        // exists in the cache but has to be inserted.
        for (const auto& [key, entry] : dirty)
            WriteStoredRow(std::string_view(key.data(), key.size()), entry->Row, entry->InFile);
        writes.Commit();
        // Comes after the commit, so that rows stay marked as changed when writing them fails.
        cache.MarkWritten(dirty);
    }
    if (dropWhenFull && cache.Full()) {
        cache.DropEntries();
        // The record of flushed keys alone may outgrow the cap on a very large import.
        if (cache.Full())
            cache.Forget();
    }
}

// Writes the rows and drops the cache. The guard drops it even when the writing throws, and the
// error goes on to the caller.
void TBook45::EndRowCache()
{
    if (!fRowCache)
        return;
    struct ResetOnExit {
        std::unique_ptr<TPositionRowCache>& cache;
        ~ResetOnExit() { cache.reset(); }
    } resetOnExit{fRowCache};
    FlushRowCache(false);
}

// ---------------------------------------------------------------------------------------------
// Walk cache of the whole-ebook walks

namespace {

// For statements that give one number under the name fcount_result. The result is cut to int, the
// type that the counting methods return.
int CountResult(TSqliteDatabase& db, const char* sql)
{
    return WithErrorGuard([&] { return static_cast<int>(SingleCountResult(db.Prepare(sql), "A count")); });
}

// An asterisk does not include the rowid, so it is asked for separately and given a name by which
// its column can be found.
constexpr const char* kSelectPositionWithRowId =
    "SELECT rowid AS frowid, * FROM tMainPosition WHERE fboard = :fboard";
// Key order is what makes a pass useful: the rows form one unbroken range, so a key inside it that
// was not seen is known to be absent.
constexpr const char* kSelectAllPositions = "SELECT rowid AS frowid, * FROM tMainPosition ORDER BY fboard";
constexpr const char* kSelectPositionsAfter =
    "SELECT rowid AS frowid, * FROM tMainPosition WHERE fboard > :fboard ORDER BY fboard";

} // namespace

// Starts the cache for a walk over the whole ebook. The memory account belongs to the caller and
// is used until EndWalkCache, so it must live that long.
void TBook45::BeginWalkCache(TWalkMemory& memory)
{
    EndRowCache();
    EndWalkCache();
    if (!IsOpen())
        return;
    // Read first: on a locked file it fails, and then no cache is left bound to the memory.
    const std::int64_t dataVersion = fSQLite3Connection.DataVersion();
    fWalkCache = std::make_unique<TWalkRowCache>(memory);
    fWalkMemory = &memory;
    fWalkWholeTableWanted = false;
    fWalkWholeTableRead = false;
    // Set when a pass meets a key the cache cannot hold; from then on rows are read singly until
    // the next BeginWalkCache.
    fWalkPassesRefused = false;
    fWalkMisses = 0;
    // A negative number means that the rows have not been counted yet.
    fWalkRowCount = -1;
    // Checked against the file again on its first use inside a transaction.
    fWalkCheckedTransaction = 0;
    fWalkCheckedRollbacks = fSQLite3Connection.RollbackNumber();
    fWalkCheckedDataVersion = dataVersion;
}

void TBook45::EndWalkCache()
{
    if (!fWalkCache)
        return;
    // The pending pairs are released while fWalkMemory is still set, because their size has to be
    // taken off its account. The guard also runs when the flush throws, and nothing stays bound to
    // the caller's memory.
    struct ResetOnExit {
        TBook45& book;
        ~ResetOnExit()
        {
            book.fWalkCache.reset();
            book.fPendingSpeedLearning.clear();
            book.ReleasePendingSpeedLearning();
            book.fWalkMemory = nullptr;
        }
    } resetOnExit{*this};
    FlushWalkCache(true);
}

// The walk's counterpart of UsableRowCache: outside a transaction it writes and empties the cache
// and gives null. Row numbers taken before the call may be void afterwards.
TWalkRowCache* TBook45::UsableWalkCache()
{
    if (!fWalkCache)
        return nullptr;
    TSqliteDatabase& db = fSQLite3Connection;
    if (!db.InTransaction()) {
        // Outside the walk's transaction every call goes to the file, as without the cache.
        FlushWalkCache(true);
        fWalkRowCount = -1;
        fWalkCheckedTransaction = 0;
        return nullptr;
    }
    if (!CachedRowsStillHold(db, fWalkCheckedTransaction, fWalkCheckedRollbacks, fWalkCheckedDataVersion)) {
        fWalkCache->Clear();
        // The other connection or the rollback may have changed the number of rows too, so it must
        // be counted again.
        fWalkRowCount = -1;
    }
    return fWalkCache.get();
}

// Finds the number under which the cache holds a key, reading the row from the file when needed.
// An absent row gets a number too; kNone means that the cache cannot serve this key and the plain
// way must.
TWalkRowCache::TId TBook45::WalkRow(TWalkRowCache& cache, const TChessBoardKeyString& text)
{
    TWalkRowCache::TKey key;
    if (!TWalkRowCache::PackKey(text.view(), key))
        return TWalkRowCache::kNone;
    TWalkRowCache::TId id = cache.Find(key);
    if (id != TWalkRowCache::kNone)
        return id;
    // Room is made before a row is added. The flush empties the cache, so numbers given out
    // earlier no longer hold.
    if (cache.Full()) {
        ++fWalkMemory->TimesFull;
        FlushWalkCache(true);
    }
    // True for a key inside a range that was read completely without meeting it, so the file need
    // not be asked.
    if (cache.KnownAbsent(key))
        return cache.AddAbsent(key);
    if (!fWalkWholeTableRead && !fWalkPassesRefused) {
        // A walk that reads many rows one by one reads the rest in one pass: a row of a
        // sequential pass costs a small part of a random read.
        bool whole = fWalkWholeTableWanted;
        // The first 255 misses are read one by one. From the 256th on, the ebook is read whole
        // once the misses times 32 reach its row count: 256 misses are enough for 8192 rows, while
        // 100000 rows need 3125.
        if (!whole && ++fWalkMisses >= 256)
            whole = fWalkMisses * 32 >=
                    CountResult(fSQLite3Connection, "SELECT COUNT(*) AS fcount_result FROM tMainPosition");
        if (whole) {
            // Set before the pass, so that it is tried once in a walk even if it ends early.
            fWalkWholeTableRead = true;
            LoadWalkRun(cache, nullptr);
            id = cache.Find(key);
            if (id != TWalkRowCache::kNone)
                return id;
            // A pass cut short by full memory knows nothing about the keys behind its end; those
            // go on to the single read below.
            if (cache.KnownAbsent(key))
                return cache.AddAbsent(key);
        }
    }
    // One row read through: a key the file holds twice is left to the plain path, which
    // reports it.
    TSqliteStatement& q = fSQLite3Connection.Prepare(kSelectPositionWithRowId);
    struct ResetOnExit {
        TSqliteStatement& q;
        ~ResetOnExit() { q.Reset(); }
    } resetOnExit{q};
    const bool found = WithErrorGuard([&] {
        q.BindKept(":fboard", text.view());
        return q.Step();
    });
    if (!found)
        return cache.AddAbsent(key);
    // The comparison in SQL found the row, but its text is not the same as the key. The plain way
    // reads and judges such a row.
    if (q.TextView("fboard") != text.view())
        return TWalkRowCache::kNone;
    bool plain = false;
    ReadRowColumns(q, TRowColumns(q), fRowBuffer, &plain);
    // Read before the second step, which leaves the row.
    const std::int64_t rowId = q.Int("frowid");
    if (WithErrorGuard([&] { return q.Step(); }))
        return TWalkRowCache::kNone;
    return cache.AddFileRow(key, rowId, TWalkRowCache::ValuesOf(fRowBuffer), plain);
}

// Adds a shortcut: the slot of the board keyed last also remembers its row number, so a read and a
// following write of one board search the cache once.
TWalkRowCache::TId TBook45::WalkRow(TWalkRowCache& cache, const ChessBoardType& board,
                                    const TChessBoardKeyString& key)
{
    // The slot may have been filled for another board since, so the board is compared before the
    // number is trusted.
    TKeyedBoard* keyed = fLastKeyed;
    if (!keyed || !keyed->valid || std::memcmp(&keyed->board, &board, sizeof board) != 0)
        return WalkRow(cache, key);
    // A number holds within one generation of the cache; emptying starts a new one, and the same
    // number could then mean another row.
    if (keyed->walkId != TWalkRowCache::kNone && keyed->walkGeneration == cache.Generation())
        return keyed->walkId;
    const TWalkRowCache::TId id = WalkRow(cache, key);
    // Reading may have written and emptied the cache: the row is kept under its generation now.
    keyed->walkGeneration = cache.Generation();
    keyed->walkId = id;
    return id;
}

// Reads rows in key order into the emptied cache, from the start or after a given key, until the
// table ends or the memory is nearly full. Afterwards the cache knows the range as complete.
void TBook45::LoadWalkRun(TWalkRowCache& cache, const TWalkRowCache::TKey* after)
{
    // Changed rows must reach the file first, since the pass takes its rows from there and would
    // otherwise bring back old versions.
    FlushWalkCache(true);
    if (!after) {
        // Room in the index for every row at once, so it never grows while the pass fills it.
        if (fWalkRowCount < 0)
            fWalkRowCount = CountResult(fSQLite3Connection, "SELECT COUNT(*) AS fcount_result FROM tMainPosition");
        // Room is reserved just when it takes less than a quarter of the memory limit: for 1000
        // rows, the space of 2000 row numbers is compared. For a larger ebook the index grows as
        // it fills.
        if (static_cast<std::size_t>(fWalkRowCount) * 2 * sizeof(TWalkRowCache::TId) < fWalkMemory->Cap / 4)
            cache.Reserve(static_cast<std::size_t>(fWalkRowCount));
    }
    cache.BeginRun(after == nullptr, after);
    TSqliteStatement& q = fSQLite3Connection.Prepare(after ? kSelectPositionsAfter : kSelectAllPositions);
    struct ResetOnExit {
        TSqliteStatement& q;
        ~ResetOnExit() { q.Reset(); }
    } resetOnExit{q};
    std::string afterText;
    if (after) {
        // The text must live until the statement has finished, so it is declared outside this
        // block.
        afterText = TWalkRowCache::UnpackKey(*after);
        q.BindKept(":fboard", afterText);
    }
    // A key the cache cannot hold (not a plain key, or the same key twice, which the plain
    // path reports where a walk meets it) ends the passes: rows are then read one by one.
    bool toEnd = true;
    bool refused = false;
    try {
        // The rows come in key order, so two rows with the same key are neighbours, and comparing
        // with the previous key finds them.
        TWalkRowCache::TKey key{}, previous{};
        bool first = true;
        const TRowColumns columns(q);
        const int board = q.ColumnIndex("fboard");
        const int rowId = q.ColumnIndex("frowid");
        sqlite3_stmt* st = q.Handle();
        while (q.Step()) {
            const unsigned char* text = sqlite3_column_text(st, board);
            if (sqlite3_column_type(st, board) != SQLITE_TEXT || !text ||
                !TWalkRowCache::PackKey(std::string_view(reinterpret_cast<const char*>(text),
                                                         static_cast<std::size_t>(sqlite3_column_bytes(st, board))),
                                        key) ||
                (!first && key == previous)) {
                refused = true;
                break;
            }
            TWalkRowCache::TRowValues values;
            const bool plain = ReadRowValues(q, columns, values);
            cache.AddFileRow(key, sqlite3_column_int64(st, rowId), values, plain);
            previous = key;
            first = false;
            // Stopping is not an error: the rows so far form a complete range, and NextWalkRow
            // loads the next one after its last key.
            if (cache.NearlyFull()) {
                ++fWalkMemory->TimesFull;
                toEnd = false;
                break;
            }
        }
    } catch (const std::exception&) {
        // Left to the plain path, which reports it where the walk meets it.
        refused = true;
    }
    // A range with a gap would declare a stored key absent, so the rows read so far are thrown
    // away.
    if (refused) {
        cache.Clear();
        fWalkPassesRefused = true;
        return;
    }
    // Tells the cache whether the range reaches the end of the table or just its last key;
    // NextInRange needs this to tell the end of the walk from the end of the batch.
    cache.EndRun(toEnd);
}

// Writes the pending speed-learning pairs and the changed rows, and empties the cache when asked.
// It uses fRowBuffer, so a caller must not keep a row there across the call.
void TBook45::FlushWalkCache(bool empty)
{
    if (!fWalkCache)
        return;
    TWalkRowCache& cache = *fWalkCache;
    // Rows changed in a transaction that was rolled back are not written afterwards.
    if ((cache.HasDirty() || !fPendingSpeedLearning.empty()) &&
        fWalkCheckedRollbacks != fSQLite3Connection.RollbackNumber()) {
        cache.Clear();
        fPendingSpeedLearning.clear();
        ReleasePendingSpeedLearning();
        return;
    }
    // Has its own transaction and checks by itself whether there is something to write.
    WritePendingSpeedLearning();
    if (cache.HasDirty()) {
        const std::vector<TWalkRowCache::TId> dirty = cache.DirtyInKeyOrder();
        TSqliteTransaction writes(fSQLite3Connection);
        std::string key;
        try {
            for (TWalkRowCache::TId id : dirty) {
                key = TWalkRowCache::UnpackKey(cache.Key(id));
                cache.Read(id, fRowBuffer);
                // A row read from the file is found again by its rowid, without the key's index.
                WriteStoredRow(key, fRowBuffer, cache.InFile(id), false, cache.InFile(id) ? cache.RowId(id) : 0);
            }
        } catch (...) {
            // What the file holds now is not known row by row: nothing held is trusted, and the
            // rows not written are given up with the walk the error ends.
            cache.Clear();
            fWalkRowCount = -1;
            throw;
        }
        writes.Commit();
        // The rows are in the file now and can be held as unchanged; rows that were new count as
        // stored from here on.
        cache.MarkWritten(dirty);
    }
    if (empty)
        cache.Clear();
}

// Finds the row after a key, or the first row for a null pointer. served tells the two meanings of
// kNone apart: with true the table has ended, with false the cache cannot answer and the file must
// be asked.
TWalkRowCache::TId TBook45::NextWalkRow(TWalkRowCache& cache, const std::string* afterText, bool& served)
{
    served = false;
    TWalkRowCache::TKey after{};
    const TWalkRowCache::TKey* from = nullptr;
    if (afterText) {
        if (!TWalkRowCache::PackKey(*afterText, after))
            return TWalkRowCache::kNone;
        from = &after;
    }
    if (fWalkPassesRefused)
        return TWalkRowCache::kNone;
    // The range held must begin at or before the wanted place; otherwise rows between the two
    // would be skipped.
    if (!cache.RangeStartsBy(from)) {
        LoadWalkRun(cache, from);
        if (fWalkPassesRefused)
            return TWalkRowCache::kNone;
    }
    // Becomes true when the range ends before the table does, so that the next row has to be
    // loaded.
    bool beyond = false;
    TWalkRowCache::TId id = cache.NextInRange(from, beyond);
    if (id == TWalkRowCache::kNone && beyond) {
        // The next batch: the keys after the range's last one (or after `from`, beyond it).
        TWalkRowCache::TKey last{};
        if (!cache.RangeLastKey(last))
            return TWalkRowCache::kNone;   // memory too small for one row: the file answers
        // Packed keys compare byte by byte in the order of their texts. The later of the two
        // places is taken, so that the new batch does not begin with rows the caller has passed.
        if (from && std::memcmp(from->data(), last.data(), last.size()) > 0)
            last = after;
        LoadWalkRun(cache, &last);
        if (fWalkPassesRefused)
            return TWalkRowCache::kNone;
        id = cache.NextInRange(from, beyond);
        // Memory too small for one row: the file answers.
        if (id == TWalkRowCache::kNone && beyond)
            return TWalkRowCache::kNone;
    }
    served = true;
    return id;
}

// Moves the cursor to the row before its key is decoded, then notes the decoded board as the one
// handed out. The next GetBoardAfter with this board goes on from the stored key.
void TBook45::HandOutWalkRow(TWalkRowCache& cache, TWalkRowCache::TId id, ChessBoardType& board)
{
    const std::string key = TWalkRowCache::UnpackKey(cache.Key(id));
    fPositionWalk.Reached(key, board);
    board = MakeChessBoardFromString(key);
    fPositionWalk.handedOut = board;
}

// Gives the rowid of the position's row, or 0 when there is none or the row is held but not yet in
// the file. Turned boards share a row, so orientation tells which turn belongs to this board.
std::int64_t TBook45::PositionRowId(const ChessBoardType& board, int& orientation)
{
    bool colours, leftRight, topBottom;
    const TChessBoardKeyString key = NormalizedKey(board, colours, leftRight, topBottom);
    // Each turn has its own bit: colours 1, left and right 2, top and bottom 4. Colours together
    // with top and bottom give 5.
    orientation = (colours ? 1 : 0) | (leftRight ? 2 : 0) | (topBottom ? 4 : 0);
    if (TWalkRowCache* walk = UsableWalkCache()) {
        const TWalkRowCache::TId id = WalkRow(*walk, board, key);
        if (id != TWalkRowCache::kNone)
            return walk->InFile(id) ? walk->RowId(id) : 0;
    }
    FlushRowCache();
    return WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare(kSelectPositionRowId);
        q.BindKept(":fboard", key.view());
        // The query gives the rowid as its single column, hence index 0.
        const std::int64_t rowId = q.Step() ? q.IntAt(0) : 0;
        q.Reset();
        return rowId;
    });
}

// Reads the three values needed for backsolving without decoding moves or comments. For a board
// that is not stored it returns false with no rate and a total of 0; numericAssessment is then
// left as it was.
bool TBook45::GetBacksolveInformationForThisBoard(const ChessBoardType& board, InformantRateType& rate,
                                                  std::uint16_t& totalVariations, std::int16_t& numericAssessment)
{
    bool colours, leftRight, topBottom;
    const TChessBoardKeyString key = NormalizedKey(board, colours, leftRight, topBottom);
    // Used by both ways below, so cached and stored rows are turned to the caller's colours by the
    // same rule.
    auto give = [&](InformantRateType r, std::uint16_t total, std::int16_t numeric) {
        if (colours) {
            r = MirrorInformantRate(r);
            if (numeric != kNoNumericAssessment)
                numeric = static_cast<std::int16_t>(-numeric);
        }
        rate = r;
        totalVariations = total;
        numericAssessment = numeric;
    };
    if (TWalkRowCache* walk = UsableWalkCache()) {
        const TWalkRowCache::TId id = WalkRow(*walk, board, key);
        if (id != TWalkRowCache::kNone) {
            if (!walk->Exists(id)) {
                rate = kNoRate;
                totalVariations = 0;
                return false;
            }
            std::int64_t numbers[5];
            // Fetches the numbers without the texts; 1, 2 and 3 are the places set by TRowColumns.
            walk->ReadNumbers(id, numbers);
            give(StoredRate(numbers[1], "fbacksolved_informant_rate"), static_cast<std::uint16_t>(numbers[2]),
                 Low16(numbers[3]));
            return true;
        }
    }
    FlushRowCache();
    TSqliteStatement& q = fSQLite3Connection.Prepare(
        "SELECT fbacksolved_informant_rate, ftotal_variations_in_tree, fnumeric_assessment FROM tMainPosition WHERE "
        "fboard = :fboard");
    bool found = WithErrorGuard([&] {
        q.Bind(":fboard", key.view());
        return q.Step();
    });
    if (!found) {
        q.Reset();
        rate = kNoRate;
        totalVariations = 0;
        return false;
    }
    struct ResetOnExit {
        TSqliteStatement& q;
        ~ResetOnExit() { q.Reset(); }
    } resetOnExit{q};
    // The values are taken before the check for a second row, because that step leaves the first.
    InformantRateType r = StoredRate(q.Int("fbacksolved_informant_rate"), "fbacksolved_informant_rate");
    std::uint16_t total = static_cast<std::uint16_t>(q.Int("ftotal_variations_in_tree"));
    std::int16_t numeric = Low16(q.Int("fnumeric_assessment"));
    // The key is the primary key; a second row means a damaged index.
    WithErrorGuard([&] {
        if (q.Step())
            InternalCheckFailure("TBook45.GetBacksolveInformationForThisBoard() has an invalid RecordCount of 2");
    });
    give(r, total, numeric);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Position names

void TBook45::UpdateBoardName(const ChessBoardType& board, const BoardNameType& name)
{
    // Checked first, so a read-only ebook is refused before something is deleted. The name belongs
    // to the board as passed; a turned board can have a name of its own.
    CheckNotReadOnly(fEbookPreferences.ReadOnly, "UpdateBoardName");
    if (name.empty())
        InternalCheckFailure("UpdateBoardName() was passed a blank board name.");
    TSqliteTransaction transaction(fSQLite3Connection);
    // Both old links are removed, the board's former name and the name's former board, so that
    // names and boards stay paired one to one. Within one transaction neither is lost when the
    // insert fails.
    if (BoardHasAName(board))
        DeleteBoardNameByBoard(board);
    if (BoardNameExists(name))
        DeleteBoardName(name);
    InsertBoardName(board, name);
    transaction.Commit();
}

// Expects that neither the board nor the name is in use; a second row for a board breaks the
// primary key. UpdateBoardName clears both beforehand.
void TBook45::InsertBoardName(const ChessBoardType& board, const BoardNameType& name)
{
    WithErrorGuard([&] {
        fSQLite3Connection.Prepare("INSERT INTO tBoardName (fboard, fboard_name) VALUES (:fboard, :fboard_name)")
            .Bind(":fboard", MakeStringFromChessBoard(board).view())
            .Bind(":fboard_name", name.view())
            .Execute();
    });
}

// Returns false when there was nothing to delete, which is not an error.
bool TBook45::DeleteBoardName(const BoardNameType& name)
{
    if (!BoardNameExists(name))
        return false;
    WithErrorGuard([&] {
        fSQLite3Connection.Prepare("DELETE FROM tBoardName WHERE fboard_name = :fboard_name")
            .Bind(":fboard_name", name.view())
            .Execute();
    });
    return true;
}

bool TBook45::DeleteBoardNameByBoard(const ChessBoardType& board)
{
    if (!BoardHasAName(board))
        return false;
    WithErrorGuard([&] {
        fSQLite3Connection.Prepare("DELETE FROM tBoardName WHERE fboard = :fboard")
            .Bind(":fboard", MakeStringFromChessBoard(board).view())
            .Execute();
    });
    return true;
}

void TBook45::DeleteAllBoardNames() { fSQLite3Connection.Prepare("DELETE FROM tBoardName").Execute(); }

// The result tells whether the position is stored, not whether it has a name: a stored position
// without one returns true and an empty name. The position is looked up by its normalised key, the
// name by the board as passed.
bool TBook45::GetNameForThisBoard(const ChessBoardType& board, BoardNameType& name)
{
    if (!BoardExists(board))
        return false;
    name = WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT fboard_name FROM tBoardName WHERE fboard = :fboard");
        q.Bind(":fboard", MakeStringFromChessBoard(board).view());
        BoardNameType found;
        if (q.Step())
            found = q.TextView("fboard_name");
        q.Reset();
        return found;
    });
    return true;
}

// Leaves board unchanged when the name is unknown. The key is decoded after the statement has been
// reset, since a damaged key throws.
bool TBook45::GetBoardForThisName(const BoardNameType& name, ChessBoardType& board)
{
    if (!BoardNameExists(name))
        return false;
    std::string key = WithErrorGuard([&] {
        TSqliteStatement& q =
            fSQLite3Connection.Prepare("SELECT fboard FROM tBoardName WHERE fboard_name = :fboard_name");
        q.Bind(":fboard_name", name.view());
        std::string text;
        if (q.Step())
            text = q.Text("fboard");
        q.Reset();
        return text;
    });
    board = MakeChessBoardFromString(key);
    return true;
}

// Goes through CountRows with its check, because the name column has no uniqueness of its own in
// the schema.
bool TBook45::BoardNameExists(const BoardNameType& name)
{
    return WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT * FROM tBoardName WHERE fboard_name = :fboard_name");
        q.Bind(":fboard_name", name.view());
        return CountRows(q, "BoardNameExists()") > 0;
    });
}

bool TBook45::BoardHasAName(const ChessBoardType& board)
{
    return WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT * FROM tBoardName WHERE fboard = :fboard");
        q.Bind(":fboard", MakeStringFromChessBoard(board).view());
        return q.CountRows() > 0;
    });
}

int TBook45::NumberOfBoardNames()
{
    return CountResult(fSQLite3Connection, "SELECT COUNT(*) AS fcount_result FROM tBoardName");
}

// Steps to the next or previous name in the order of the stored texts, one query for each step. At
// the end it returns false and leaves name as it was. The given name need not be stored; the walk
// goes on from where it would stand.
bool TBook45::BoardNameWalk(BoardNameType& name, bool after)
{
    const char* sql =
        after ? "SELECT fboard_name FROM tBoardName WHERE fboard_name > :fboard_name ORDER BY fboard_name LIMIT 1"
              : "SELECT fboard_name FROM tBoardName WHERE fboard_name < :fboard_name ORDER BY fboard_name DESC LIMIT 1";
    // A stored name longer than a name can be is handed out cut; the walk goes on from the
    // stored text, so it never returns to the same row.
    const std::string from = fNameWalkValid && name == fNameWalkHandedOut ? fNameWalkStored : name.str();
    // Bound from the copy in from, so fNameWalkStored can be overwritten with the name found.
    return WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare(sql);
        q.Bind(":fboard_name", from);
        if (!q.Step()) {
            q.Reset();
            return false;
        }
        fNameWalkStored = q.Text("fboard_name");
        q.Reset();
        fNameWalkHandedOut = BoardNameType(fNameWalkStored);
        fNameWalkValid = true;
        name = fNameWalkHandedOut;
        return true;
    });
}

bool TBook45::GetBoardNameAfter(BoardNameType& name) { return BoardNameWalk(name, true); }

bool TBook45::GetBoardNameBefore(BoardNameType& name) { return BoardNameWalk(name, false); }

// ---------------------------------------------------------------------------------------------
// Position tags: scratch marks of the walks, written into read-only ebooks too

void TBook45::AddBoardTag(const ChessBoardType& board, std::int32_t tag)
{
    // Delete and insert form one unit, so a failed insert does not cost the board its old tag.
    TSqliteTransaction transaction(fSQLite3Connection);
    DeleteBoardTag(board);
    WithErrorGuard([&] {
        fSQLite3Connection.Prepare("INSERT INTO tBoardTag (fboard, ftag_number) VALUES (:fboard, :ftag_number)")
            .Bind(":fboard", MakeStringFromChessBoard(board).view())
            .Bind(":ftag_number", tag)
            .Execute();
    });
    transaction.Commit();
}

// Gives many boards the same tag with one prepared statement and one transaction. A board that
// appears twice ends with one row.
void TBook45::AddBoardTags(const std::vector<ChessBoardType>& boards, std::int32_t tag)
{
    std::vector<TChessBoardKeyString> keys;
    keys.reserve(boards.size());
    for (const ChessBoardType& board : boards)
        keys.push_back(MakeStringFromChessBoard(board));
    // The sorted order lets the inserts go through the key's index from front to back, which
    // matters for long lists.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.view() < b.view(); });
    TSqliteTransaction transaction(fSQLite3Connection);
    WithErrorGuard([&] {
        // The row of a key is replaced, as AddBoardTag's delete and insert leave it.
        TSqliteStatement& st =
            fSQLite3Connection.Prepare("INSERT OR REPLACE INTO tBoardTag (fboard, ftag_number) VALUES (:fboard, :ftag_number)");
        for (const TChessBoardKeyString& key : keys)
            st.BindKept(":fboard", key.view()).Bind(":ftag_number", tag).Execute();
    });
    transaction.Commit();
}

bool TBook45::DeleteBoardTag(const ChessBoardType& board)
{
    if (!BoardTagExists(board))
        return false;
    WithErrorGuard([&] {
        fSQLite3Connection.Prepare("DELETE FROM tBoardTag WHERE fboard = :fboard")
            .Bind(":fboard", MakeStringFromChessBoard(board).view())
            .Execute();
    });
    return true;
}

// Gives 0 for a board without a tag, the same as for a stored tag of 0; BoardTagExists tells them
// apart.
std::int32_t TBook45::GetTagForBoard(const ChessBoardType& board)
{
    return WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT ftag_number FROM tBoardTag WHERE fboard = :fboard");
        q.Bind(":fboard", MakeStringFromChessBoard(board).view());
        std::int32_t tag = q.Step() ? static_cast<std::int32_t>(q.Int("ftag_number")) : 0;
        q.Reset();
        return tag;
    });
}

bool TBook45::BoardTagExists(const ChessBoardType& board)
{
    return WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT * FROM tBoardTag WHERE fboard = :fboard");
        q.Bind(":fboard", MakeStringFromChessBoard(board).view());
        return q.CountRows() > 0;
    });
}

void TBook45::DeleteAllBoardTags() { fSQLite3Connection.Prepare("DELETE FROM tBoardTag").Execute(); }

// ---------------------------------------------------------------------------------------------
// Training successes, keyed by the normalised board

void TBook45::ResetTraining() { fSQLite3Connection.Prepare("DELETE FROM tTraining").Execute(); }

// A board that was not trained counts as 0 successes, so callers need no separate test for
// existence.
std::int32_t TBook45::GetNumberOfTrainingSuccessesForBoard(const ChessBoardType& board)
{
    const TChessBoardKeyString key = NormalizedKey(board);
    return WithErrorGuard([&] {
        TSqliteStatement& q =
            fSQLite3Connection.Prepare("SELECT ftraining_successes FROM tTraining WHERE fboard = :fboard");
        q.Bind(":fboard", key.view());
        std::int32_t count = q.Step() ? static_cast<std::int32_t>(q.Int("ftraining_successes")) : 0;
        q.Reset();
        return count;
    });
}

// Replaces the count by deleting the old row and inserting a new one in one transaction. The
// number is stored as passed, without a check of its range.
void TBook45::SetThisBoardsTrainingSuccessTo(const ChessBoardType& board, std::int32_t count)
{
    CheckNotReadOnly(fEbookPreferences.ReadOnly, "SetThisBoardsTrainingSuccessTo");
    const TChessBoardKeyString key = NormalizedKey(board);
    TSqliteTransaction transaction(fSQLite3Connection);
    if (TrainingBoardExists(board))
        TrainingDeleteBoard(board);
    WithErrorGuard([&] {
        fSQLite3Connection
            .Prepare("INSERT INTO tTraining (fboard, ftraining_successes) VALUES (:fboard, :ftraining_successes)")
            .Bind(":fboard", key.view())
            .Bind(":ftraining_successes", count)
            .Execute();
    });
    transaction.Commit();
}

// The outer transaction joins the read to the write, so that another connection cannot change the
// count in between. The test for a read-only ebook lies in SetThisBoardsTrainingSuccessTo.
void TBook45::AddOneTrainingSuccessToBoard(const ChessBoardType& board)
{
    TSqliteTransaction transaction(fSQLite3Connection);
    SetThisBoardsTrainingSuccessTo(board, GetNumberOfTrainingSuccessesForBoard(board) + 1);
    transaction.Commit();
}

void TBook45::RemoveAllTrainingSuccessFromBoard(const ChessBoardType& board) { TrainingDeleteBoard(board); }

// Returns true whether or not a row was there; deleting a missing row is not an error.
bool TBook45::TrainingDeleteBoard(const ChessBoardType& board)
{
    const TChessBoardKeyString key = NormalizedKey(board);
    WithErrorGuard([&] {
        fSQLite3Connection.Prepare("DELETE FROM tTraining WHERE fboard = :fboard").Bind(":fboard", key.view()).Execute();
    });
    return true;
}

bool TBook45::TrainingBoardExists(const ChessBoardType& board)
{
    const TChessBoardKeyString key = NormalizedKey(board);
    return WithErrorGuard([&] {
        TSqliteStatement& q =
            fSQLite3Connection.Prepare("SELECT ftraining_successes FROM tTraining WHERE fboard = :fboard");
        q.Bind(":fboard", key.view());
        return q.CountRows() > 0;
    });
}

int TBook45::NumberOfTrainingPositions()
{
    return CountResult(fSQLite3Connection, "SELECT COUNT(*) AS fcount_result FROM tTraining");
}

// ---------------------------------------------------------------------------------------------
// Speed learning, keyed by the board as passed

namespace {

// The same four characters with which a candidate entry begins: e2 to e4 without promotion or
// diacritic gives "/C!!".
std::string MoveText(const ChessMoveType& m)
{
    return {Code(m.FromSquare), Code(m.ToSquare), Code(m.PromotionPiece), Code(m.Diacritic)};
}

// The inverse of MoveText. The length is tested before the characters are read, and the routine's
// name goes into the message because callers pass their own.
ChessMoveType MoveFromText(std::string_view text, const char* routine)
{
    if (text.size() != 4)
        Damaged(std::string(routine) + " found a bad move.");
    int from = Decode(text[0]), to = Decode(text[1]), promotion = Decode(text[2]), diacritic = Decode(text[3]);
    if (!ValidMove(from, to, promotion, diacritic))
        Damaged(std::string(routine) + " found a bad move.");
    return ChessMoveType{static_cast<SquareType>(from), static_cast<SquareType>(to),
                         static_cast<PieceType>(promotion), static_cast<DiacriticType>(diacritic)};
}

} // namespace

// Writes the held pairs in key order and empties the list. The list is cleared after the commit,
// so a failed write leaves the pairs in place.
void TBook45::WritePendingSpeedLearning()
{
    if (fPendingSpeedLearning.empty())
        return;
    std::vector<TPendingSpeedLearning>& pending = fPendingSpeedLearning;
    // Of two pairs of one board the earlier stays first, and is the one kept.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const TPendingSpeedLearning& a, const TPendingSpeedLearning& b) {
                         return std::memcmp(a.Board.data(), b.Board.data(), a.Board.size()) < 0;
                     });
    TSqliteTransaction writes(fSQLite3Connection);
    WithErrorGuard([&] {
        // A board already there keeps its move, as AddSpeedLearningBoard leaves it.
        TSqliteStatement& st =
            fSQLite3Connection.Prepare("INSERT OR IGNORE INTO tSpeedLearning (fboard, fmove) VALUES (:fboard, :fmove)");
        for (const TPendingSpeedLearning& pair : pending) {
            // The text is kept in a variable because it is bound without a copy and must last
            // until Execute has run.
            const std::string key = TWalkRowCache::UnpackKey(pair.Board);
            st.BindKept(":fboard", key).BindKept(":fmove", std::string_view(pair.Move.data(), 4)).Execute();
        }
    });
    writes.Commit();
    pending.clear();
    ReleasePendingSpeedLearning();
}

// Takes the list's storage off the memory account and gives it back. The account counts the
// capacity, not the pairs, so this works after clear too.
void TBook45::ReleasePendingSpeedLearning()
{
    if (fWalkMemory)
        fWalkMemory->Add(-static_cast<std::ptrdiff_t>(fPendingSpeedLearning.capacity() * sizeof(TPendingSpeedLearning)));
    // clear would keep the storage; swapping with an empty vector frees it, which matches the
    // account above.
    std::vector<TPendingSpeedLearning>().swap(fPendingSpeedLearning);
}

// Stores a move for a board unless the board already has one; the earlier move stays. Inside a
// walk the pair is held and written later, otherwise it goes into the file at once.
void TBook45::AddSpeedLearningBoard(const ChessBoardType& board, const ChessMoveType& move)
{
    CheckNotReadOnly(fEbookPreferences.ReadOnly, "AddSpeedLearningBoard");
    TPendingSpeedLearning pair{};
    if (UsableWalkCache() && TWalkRowCache::PackKey(MakeStringFromChessBoard(board).view(), pair.Board)) {
        // Held with the walk's rows and written in key order when they are.
        const std::string text = MoveText(move);
        std::memcpy(pair.Move.data(), text.data(), 4);
        // The account is raised by the growth of the storage alone: when a push makes the capacity
        // go from 4 to 8, four more pairs are added, and a push into free room adds nothing.
        const std::size_t before = fPendingSpeedLearning.capacity();
        fPendingSpeedLearning.push_back(pair);
        fWalkMemory->Add(static_cast<std::ptrdiff_t>((fPendingSpeedLearning.capacity() - before) * sizeof(TPendingSpeedLearning)));
        // Written in batches when the walk's memory is full; the held rows stay.
        if (fWalkMemory->Over()) {
            ++fWalkMemory->TimesFull;
            WritePendingSpeedLearning();
        }
        return;
    }
    if (SpeedLearningBoardExists(board))
        return;
    WithErrorGuard([&] {
        fSQLite3Connection.Prepare("INSERT INTO tSpeedLearning (fboard, fmove) VALUES (:fboard, :fmove)")
            .Bind(":fboard", MakeStringFromChessBoard(board).view())
            .Bind(":fmove", MoveText(move))
            .Execute();
    });
}

bool TBook45::SpeedLearningBoardExists(const ChessBoardType& board)
{
    // Held pairs are not in the table yet, so they have to be written before the query; the walk's
    // rows stay held.
    FlushWalkCache(false);
    return WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT * FROM tSpeedLearning WHERE fboard = :fboard");
        q.Bind(":fboard", MakeStringFromChessBoard(board).view());
        return q.CountRows() > 0;
    });
}

// Takes the row found by a prepared query, moves the cursor to it and gives out board and move.
// Returns false without touching either when there is no row.
bool TBook45::ReadSpeedLearningRow(TSqliteStatement& q, ChessBoardType& board, ChessMoveType& move)
{
    bool found = WithErrorGuard([&] { return q.Step(); });
    if (!found) {
        q.Reset();
        return false;
    }
    std::string key = q.Text("fboard");
    std::string text = q.Text("fmove");
    // The texts are copied above and the statement is reset before decoding, which may throw and
    // would leave it standing on the row.
    q.Reset();
    fSpeedLearningWalk.Reached(key, board);
    ChessBoardType b = MakeChessBoardFromString(key);
    fSpeedLearningWalk.handedOut = b;
    move = MoveFromText(text, "TBook45.GetSpeedLearningBoard()");
    board = b;
    return true;
}

bool TBook45::GetFirstSpeedLearningBoard(ChessBoardType& board, ChessMoveType& move)
{
    FlushWalkCache(false);
    // Forgets the last place, so that a walk begun anew does not go on from an earlier one.
    fSpeedLearningWalk.valid = false;
    TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT fboard, fmove FROM tSpeedLearning ORDER BY fboard LIMIT 1");
    return ReadSpeedLearningRow(q, board, move);
}

// Goes on from the board that the last call handed out. The bound text is a copy, because
// ReadSpeedLearningRow changes the cursor's own key.
bool TBook45::GetSpeedLearningBoardAfter(ChessBoardType& board, ChessMoveType& move)
{
    FlushWalkCache(false);
    const std::string from = fSpeedLearningWalk.From(board);
    TSqliteStatement& q = fSQLite3Connection.Prepare(
        "SELECT fboard, fmove FROM tSpeedLearning WHERE fboard > :fboard ORDER BY fboard LIMIT 1");
    q.Bind(":fboard", from);
    return ReadSpeedLearningRow(q, board, move);
}

int TBook45::NumberOfSpeedLearningBoards()
{
    // Held pairs must be in the table to be counted, and so that pairs for a board already there
    // are not counted twice.
    FlushWalkCache(false);
    return CountResult(fSQLite3Connection, "SELECT COUNT(*) AS fcount_result FROM tSpeedLearning");
}

void TBook45::DeleteAllSpeedLearningBoards()
{
    // Writes the pending pairs first, so that they are deleted with the others and do not reappear
    // at a later flush.
    FlushWalkCache(false);
    fSQLite3Connection.Prepare("DELETE FROM tSpeedLearning").Execute();
}

// ---------------------------------------------------------------------------------------------
// Walk over the positions

const std::string& TBook45::TWalkCursor::From(const ChessBoardType& board)
{
    // Another board than the one last handed out starts afresh from its own key.
    if (!valid || std::memcmp(&board, &handedOut, sizeof board) != 0)
        storedKey = MakeStringFromChessBoard(board).str();
    // Returns a reference to the cursor's key, which Reached overwrites; callers therefore take a
    // copy.
    return storedKey;
}

void TBook45::TWalkCursor::Reached(const std::string& key, const ChessBoardType& board)
{
    // Set before the key is decoded: when the key is damaged the caller still holds the
    // board it passed, and the next step goes on past the damaged row.
    valid = true;
    storedKey = key;
    handedOut = board;
}

// Starts the walk over the positions in key order. The boards come in their normal orientation, as
// the keys hold them, and board is left unchanged when the ebook is empty.
bool TBook45::GetFirstBoard(ChessBoardType& board)
{
    fPositionWalk.valid = false;
    if (TWalkRowCache* walk = UsableWalkCache()) {
        bool served = false;
        const TWalkRowCache::TId id = NextWalkRow(*walk, nullptr, served);
        // An answer from the cache may also be that there is no row. Without an answer the query
        // below is used.
        if (served) {
            if (id == TWalkRowCache::kNone)
                return false;
            HandOutWalkRow(*walk, id, board);
            return true;
        }
    }
    // Rows still held would otherwise be missing from the order in which the query finds them.
    FlushRowCache();
    std::string key;
    bool found = WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT fboard FROM tMainPosition ORDER BY fboard LIMIT 1");
        bool any = q.Step();
        if (any)
            key = q.Text("fboard");
        q.Reset();
        return any;
    });
    if (!found)
        return false;
    fPositionWalk.Reached(key, board);
    // Decoding may throw on a damaged key. The cursor already stands on that row, so a caller that
    // catches the error can go on to the next one.
    board = MakeChessBoardFromString(key);
    fPositionWalk.handedOut = board;
    return true;
}

// Gives the position after board in key order. The board need not be stored: the search is for the
// next greater key, so a row deleted during a walk does not stop it.
bool TBook45::GetBoardAfter(ChessBoardType& board)
{
    // Taken once and used by both ways below, so they start from the same place when the cache
    // cannot answer.
    const std::string from = fPositionWalk.From(board);
    if (TWalkRowCache* walk = UsableWalkCache()) {
        bool served = false;
        const TWalkRowCache::TId id = NextWalkRow(*walk, &from, served);
        if (served) {
            if (id == TWalkRowCache::kNone)
                return false;
            HandOutWalkRow(*walk, id, board);
            return true;
        }
    }
    FlushRowCache();
    std::string key;
    bool found = WithErrorGuard([&] {
        TSqliteStatement& q =
            fSQLite3Connection.Prepare("SELECT fboard FROM tMainPosition WHERE fboard > :fboard ORDER BY fboard LIMIT 1");
        q.Bind(":fboard", from);
        bool any = q.Step();
        if (any)
            key = q.Text("fboard");
        q.Reset();
        return any;
    });
    if (!found)
        return false;
    fPositionWalk.Reached(key, board);
    board = MakeChessBoardFromString(key);
    fPositionWalk.handedOut = board;
    return true;
}

int TBook45::NumberOfPositions()
{
    // A walk asks at every start; held rows new to the file are counted as they come.
    if (UsableWalkCache() && fWalkRowCount >= 0)
        return static_cast<int>(fWalkRowCount);
    // Also writes changed rows of a walk, so that the count from the file includes them. The
    // number is then remembered while the walk cache is in use, and Update raises it for new rows.
    FlushRowCache();
    const int count = CountResult(fSQLite3Connection, "SELECT COUNT(*) AS fcount_result FROM tMainPosition");
    if (UsableWalkCache())
        fWalkRowCount = count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Bookmark

void TBook45::DeleteBookmark()
{
    // Position and moves belong together, so both tables are emptied in one transaction.
    TSqliteTransaction transaction(fSQLite3Connection);
    fSQLite3Connection.Prepare("DELETE FROM tBookmarkPosition").Execute();
    fSQLite3Connection.Prepare("DELETE FROM tBookmarkPastMoves").Execute();
    transaction.Commit();
}

// ply is the primary key, so the old moves have to be deleted before the same plies are written
// again; WriteBookmark does so.
void TBook45::AddBookmarkPastMove(std::int32_t ply, const ChessMoveType& move)
{
    fSQLite3Connection
        .Prepare("INSERT INTO tBookmarkPastMoves (fPly, fFromSquare, fToSquare, fPromotionPiece, fDiacritic) VALUES "
                 "(:fPly, :fFromSquare, :fToSquare, :fPromotionPiece, :fDiacritic)")
        .Bind(":fPly", ply)
        .Bind(":fFromSquare", static_cast<int>(move.FromSquare))
        .Bind(":fToSquare", static_cast<int>(move.ToSquare))
        .Bind(":fPromotionPiece", static_cast<int>(move.PromotionPiece))
        .Bind(":fDiacritic", static_cast<int>(move.Diacritic))
        .Execute();
}

void TBook45::AddBookmarkPosition(const ChessBoardType& board)
{
    fSQLite3Connection.Prepare("INSERT INTO tBookmarkPosition (fboard) VALUES (:fboard)")
        .Bind(":fboard", MakeStringFromChessBoard(board).view())
        .Execute();
}

// Replaces the bookmark as a whole: a failure at any point brings the old one back. The array is
// counted from 0 and the plies from 1, so moves[0] is stored as ply 1. With a count of 0 the
// position is stored alone.
void TBook45::WriteBookmark(const ChessBoardType& board, const ChessMoveType* moves, int count)
{
    TSqliteTransaction transaction(fSQLite3Connection);
    DeleteBookmark();
    for (int i = 0; i < count; ++i)
        AddBookmarkPastMove(i + 1, moves[i]);
    AddBookmarkPosition(board);
    transaction.Commit();
}

// The table should hold one row or none. board is left as it was when there is no bookmark.
bool TBook45::ReadBookmarkPosition(ChessBoardType& board)
{
    std::string key;
    bool found = WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT * FROM tBookmarkPosition");
        // The rows are counted in the same pass that takes the first key. The check follows the
        // reset, so that an error does not leave the statement standing.
        int rows = 0;
        while (q.Step()) {
            if (++rows == 1)
                key = q.Text("fboard");
        }
        q.Reset();
        CheckZeroOrOneRow(rows, "ReadBookmarkPosition()");
        return rows == 1;
    });
    if (found)
        board = MakeChessBoardFromString(key);
    return found;
}

// Returns false when the ply is not stored, which is how a reader going up from ply 1 finds the
// end of the moves.
bool TBook45::ReadBookmarkPastMove(std::int32_t ply, ChessMoveType& move)
{
    return WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT * FROM tBookmarkPastMoves WHERE fPly = :fPly");
        q.Bind(":fPly", ply);
        if (!q.Step()) {
            q.Reset();
            return false;
        }
        // Takes the low byte of a column, so a stored 270 is read as 14. The range check below
        // then judges the result before it is cast into a move.
        auto low = [&](const char* column) { return static_cast<int>(q.Int(column) & 0xFF); };
        int from = static_cast<SquareType>(low("fFromSquare"));
        int to = static_cast<SquareType>(low("fToSquare"));
        int promotion = low("fPromotionPiece");
        int diacritic = low("fDiacritic");
        q.Reset();
        if (!ValidMove(from, to, promotion, diacritic))
            Damaged("ReadBookmarkPastMove() found a bad move.");
        move = ChessMoveType{static_cast<SquareType>(from), static_cast<SquareType>(to),
                             static_cast<PieceType>(promotion), static_cast<DiacriticType>(diacritic)};
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Opening information of the Codexa ebook

void TBook45::GetCodexaInformation(const ChessBoardType& board, std::string& code, std::string& description)
{
    // Both results are emptied first, so the early returns below mean that nothing is known about
    // the board.
    code.clear();
    description.clear();
    if (!IsOpen())
        return;
    FlushRowCache();
    const TChessBoardKeyString key = NormalizedKey(board);
    bool found = WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare(kSelectPosition);
        q.Bind(":fboard", key.view());
        bool any = q.Step();
        // The comments are copied into lines before the reset, which ends the life of the text
        // view.
        if (any)
            fCodexaMemo = SplitLines(q.TextView("fcomments"));
        q.Reset();
        return any;
    });
    if (!found || fCodexaMemo.empty())
        return;
    const std::string& line = fCodexaMemo.front();
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Expects the line to begin with an ECO opening code, a letter from A to E and two digits.
    // "B90 Najdorf" gives the code B90 and the description Najdorf; a line that begins otherwise
    // gives nothing.
    if (line.size() < 3 || line[0] < 'A' || line[0] > 'E' || !digit(line[1]) || !digit(line[2]))
        return;
    code = line.substr(0, 3);
    std::string_view rest = std::string_view(line).substr(3);
    // The cut comes before the leading spaces are removed, so they count towards the 255 bytes.
    rest = rest.substr(0, Utf8CutLength(rest, 255));
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    description = std::string(rest);
}
