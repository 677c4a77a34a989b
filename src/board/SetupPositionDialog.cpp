/*
 * Runs the modal editing of a position and hands back the result. Execute loads the caller's board
 * into fChessPosition, the working position, and from there into the check boxes, the name and the
 * diagram. The Start, Current and Clear buttons change the working position and refresh the
 * controls from it. Clicks on squares change the diagram's own board, and Execute gathers diagram,
 * boxes and en-passant file back into fChessPosition once OK has been accepted.
 */
#include "SetupPositionDialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Book45.h"
#include "GTypes.h"
#include "ShortString.h"
#include "Utils.h"

namespace {

int CountPieces(const ChessBoardType& board, PieceType piece)
{
    int n = 0;
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f)
            n += TChessPosition::PieceAt(board, r * 10 + f) == piece;
    return n;
}

bool HasOneKingEach(const ChessBoardType& board)
{
    return CountPieces(board, kWhiteKing) == 1 && CountPieces(board, kBlackKing) == 1;
}

// The en-passant square stands only where the move could have been played and the pawn can
// be taken, as the parser records it; any other square would give the same position a
// second key.
bool EnPassantSquareFits(const ChessBoardType& board, int square)
{
    // The pawn that has just advanced two squares belongs to the side not on move. With White on
    // move and square 44, a black pawn must stand on 44 and a white one on 43 or 45.
    const PieceType mover = board.WhiteOnMove ? kBlackPawn : kWhitePawn;
    const PieceType taker = board.WhiteOnMove ? kWhitePawn : kBlackPawn;
    if (TChessPosition::PieceAt(board, square) != mover)
        return false;
    const int file = square % 10;
    // The file tests keep the neighbour on the same rank: from file 0, square - 1 would leave the
    // row.
    return (file > 0 && TChessPosition::PieceAt(board, square - 1) == taker) ||
           (file < 7 && TChessPosition::PieceAt(board, square + 1) == taker);
}

} // namespace

TSetupPositionDialog::TSetupPositionDialog(QWidget* owner, T2DPieceLibraryPNG* library)
    : QDialog(owner), fRunModal([](TSetupPositionDialog& d) { return d.exec(); }), fPieceLibrary(library)
{
    setObjectName(QStringLiteral("SetupPositionDialog"));
    setWindowTitle(QStringLiteral("Setup Position"));
    setFixedSize(728, 434);

    auto button = [this](const char* name, const char* text, QRect where) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(where);
        // Buttons in a QDialog are auto-default, so Enter would press whichever one has the focus.
        // With this off, Enter goes to OK, the default button.
        b->setAutoDefault(false);
        return b;
    };
    auto check = [this](const char* name, const char* text, int y) {
        auto* c = new QCheckBox(QString::fromLatin1(text), this);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(20, y, 300, 24);
        return c;
    };
    auto label = [this](const char* name, const char* text, QRect where) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(where);
        return l;
    };
    Label1 = label("Label1", "Position Name", QRect(20, 100, 120, 22));
    PositionNameEditor = new QLineEdit(this);
    PositionNameEditor->setObjectName(QStringLiteral("PositionNameEditor"));
    PositionNameEditor->setGeometry(20, 124, 340, 26);
    WhiteToMoveCheckBox = check("WhiteToMoveCheckBox", "White To Move", 164);
    WhiteCanCastleKingsideCheckBox = check("WhiteCanCastleKingsideCheckBox", "White can castle Kingside", 194);
    WhiteCanCastleQueensideCheckBox = check("WhiteCanCastleQueensideCheckBox", "White can castle Queenside", 220);
    BlackCanCastleKingsideCheckBox = check("BlackCanCastleKingsideCheckBox", "Black can castle Kingside", 246);
    BlackCanCastleQueensideCheckBox = check("BlackCanCastleQueensideCheckBox", "Black can castle Queenside", 272);
    Label2 = label("Label2", "En Passant", QRect(20, 310, 90, 24));
    EnPassantFileEditor = new QLineEdit(this);
    EnPassantFileEditor->setObjectName(QStringLiteral("EnPassantFileEditor"));
    EnPassantFileEditor->setGeometry(110, 310, 40, 26);
    EnPassantFileEditor->setMaxLength(1);
    StartButton = button("StartButton", "Start", QRect(20, 354, 100, 28));
    CurrentButton = button("CurrentButton", "Current", QRect(130, 354, 100, 28));
    ClearButton = button("ClearButton", "Clear", QRect(240, 354, 100, 28));
    CancelButton = button("CancelButton", "Cancel", QRect(520, 394, 96, 30));
    OKButton = button("OKButton", "OK", QRect(624, 394, 96, 30));
    OKButton->setDefault(true);
    DiagramPanel = new QFrame(this);
    DiagramPanel->setObjectName(QStringLiteral("DiagramPanel"));
    DiagramPanel->setGeometry(384, 8, 337, 337);

    // The name look-ups read the ebook.
    connect(OKButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { OKButtonClick(); }); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(StartButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { StartButtonClick(); }); });
    connect(CurrentButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { CurrentButtonClick(); }); });
    connect(ClearButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { ClearButtonClick(); }); });
    FormCreate();
}

// fSetupComplete tells Execute whether the boards exist. Calling this after they are built would
// make the next Execute build a second pair.
void TSetupPositionDialog::FormCreate()
{
    fSetupComplete = false;
    fChessPosition = TChessPosition();
}

// Waits until the first Execute, so SetPieceLibrary can still change the library before then; it
// must not be null by this point. Being made before the dialog is shown, the new children appear
// along with it.
void TSetupPositionDialog::BuildBoards()
{
    PieceSelector1 = new TPieceSelector(this);
    PieceSelector1->Setup(fPieceLibrary);
    PieceSelector1->move(20, 10);
    PieceSelector1->Draw();

    SetupDiagram = new TChessSetupDiagram(DiagramPanel, fPieceLibrary);
    SetupDiagram->setObjectName(QStringLiteral("SetupPositionDialog2DDiagram"));
    // The diagram calls this before it acts, so every click puts the piece selected now.
    connect(SetupDiagram, &TChessDiagram2D::MouseDownEvent, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, float, float) {
                SetupDiagram->SetSelectedPiece(PieceSelector1->fSelectedPiece);
            },
            Qt::DirectConnection);
    SetupDiagram->SetSize(0, 0, DiagramPanel->width(), DiagramPanel->height());
    SetupDiagram->Draw();
    fSetupComplete = true;
}

void TSetupPositionDialog::ShowPositionState()
{
    WhiteToMoveCheckBox->setChecked(fChessPosition.WhiteOnMove());
    WhiteCanCastleKingsideCheckBox->setChecked(fChessPosition.WhiteCanCastleKingside());
    WhiteCanCastleQueensideCheckBox->setChecked(fChessPosition.WhiteCanCastleQueenside());
    BlackCanCastleKingsideCheckBox->setChecked(fChessPosition.BlackCanCastleKingside());
    BlackCanCastleQueensideCheckBox->setChecked(fChessPosition.BlackCanCastleQueenside());
    const int ep = fChessPosition.EnPassantSquare();
    // The stored square is that of the pawn to be taken: 30 to 37 for a white pawn, 40 to 47 for a
    // black one. The file letter is enough to show, so 44 becomes "e"; the rank follows from the
    // side to move.
    if ((ep >= 30 && ep <= 37) || (ep >= 40 && ep <= 47))
        EnPassantFileEditor->setText(QString(QChar('a' + ep % 10)));
    else
        EnPassantFileEditor->clear();
}

// Reads the working position, not the squares clicked since. Without a book or a match it clears
// the field, so a name typed earlier is lost.
void TSetupPositionDialog::LookUpName()
{
    BoardNameType name;
    // The ebook keys positions by their kings, so a board without one king each has no name.
    if (fBook && HasOneKingEach(*fChessPosition.GetBoard()) && fBook->GetNameForThisBoard(*fChessPosition.GetBoard(), name))
        PositionNameEditor->setText(QString::fromStdString(name.str()));
    else
        PositionNameEditor->clear();
}

// Copies one way, from the working position to the diagram, and so discards any pieces placed by
// clicking.
void TSetupPositionDialog::ShowWorkingPosition()
{
    SetupDiagram->SetBoard(*fChessPosition.GetBoard());
    SetupDiagram->Draw();
}

bool TSetupPositionDialog::Execute(TBook45* book, const ChessBoardType& board)
{
    if (!fSetupComplete)
        BuildBoards();
    fBook = book;
    // Kept apart from the working position so that Current can return to it after Start or Clear.
    fCurrentChessBoard = board;
    fChessPosition.SetBoard(board);
    PieceSelector1->fSelectedPiece = kWhitePawn;
    PieceSelector1->Draw();
    ShowPositionState();
    LookUpName();
    ShowWorkingPosition();

    // On Cancel the working position keeps what the buttons did to it, so GetBoard holds the
    // user's answer only after a true result.
    if (fRunModal(*this) != QDialog::Accepted)
        return false;

    // The diagram's board brings its own side to move and rights, so it goes in before the check
    // boxes are applied. The side to move must in turn be set before the en-passant square is
    // worked out from it.
    fChessPosition.SetBoard(SetupDiagram->GetBoard());
    fChessPosition.SetWhiteOnMove(WhiteToMoveCheckBox->isChecked());
    fChessPosition.SetWhiteCanCastleKingside(WhiteCanCastleKingsideCheckBox->isChecked());
    fChessPosition.SetWhiteCanCastleQueenside(WhiteCanCastleQueensideCheckBox->isChecked());
    fChessPosition.SetBlackCanCastleKingside(BlackCanCastleKingsideCheckBox->isChecked());
    fChessPosition.SetBlackCanCastleQueenside(BlackCanCastleQueensideCheckBox->isChecked());
    const QString text = EnPassantFileEditor->text();
    // Characters beyond ASCII become "?", which like any other letter outside A to H means no en
    // passant.
    char c = text.isEmpty() ? ' ' : static_cast<char>(text.at(0).unicode() < 128 ? text.at(0).unicode() : '?');
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    int square = 0;
    // "e" with White on move gives 40 + 4 = 44, the black pawn's square; with Black on move it
    // gives 34.
    if (c >= 'A' && c <= 'H')
        square = (fChessPosition.WhiteOnMove() ? 40 : 30) + (c - 'A');
    if (square != 0 && !EnPassantSquareFits(*fChessPosition.GetBoard(), square))
        square = 0;
    // 0 stands for none. It is also the number of a1, where no pawn can have made a double step.
    fChessPosition.SetEnPassantSquareTo(static_cast<SquareType>(square));
    return true;
}

std::string TSetupPositionDialog::GetBoardName() const
{
    const std::string name = PositionNameEditor->text().toStdString();
    // The cut counts UTF-8 bytes of the converted text, at the length Utf8CutLength returns.
    return name.substr(0, Utf8CutLength(name, 40));
}

// Each refusal or "no" returns without accept(), leaving the dialog open with its contents for
// correction.
void TSetupPositionDialog::OKButtonClick()
{
    // A board the rest of the program cannot use is refused here.
    const ChessBoardType board = SetupDiagram ? SetupDiagram->GetBoard() : *fChessPosition.GetBoard();
    if (!HasOneKingEach(board)) {
        ShowModalMessage("The position needs exactly one white king and one black king.");
        return;
    }
    if (BoardProblem(board) == TBoardProblem::kSideNotToMoveInCheck) {
        ShowModalMessage("The side that is not to move is in check, so the position cannot arise.");
        return;
    }
    // The name is looked up as it will be stored.
    const std::string name = GetBoardName();
    if (name.empty() && AskYesNoResult("Are you sure you want to save this board without a name?") != TYesNoResult::kYes)
        return;
    ChessBoardType named{};
    // The overwrite question comes up only if the book already has a board of this name; an empty
    // name skips the look-up.
    if (fBook && !name.empty() && fBook->GetBoardForThisName(BoardNameType(name), named) &&
        AskYesNoResult("Do you want to overwrite the board with the same name?") != TYesNoResult::kYes)
        return;
    accept();
}

void TSetupPositionDialog::StartButtonClick()
{
    // Replaces the whole board, side to move and rights included, so all controls are refreshed.
    fChessPosition.SetBoard(TChessPosition::InitialBoard());
    ShowPositionState();
    LookUpName();
    ShowWorkingPosition();
}

void TSetupPositionDialog::CurrentButtonClick()
{
    fChessPosition.SetBoard(fCurrentChessBoard);
    ShowPositionState();
    LookUpName();
    ShowWorkingPosition();
}

// Empties the squares and drops the castling rights, while the working position keeps its side to
// move and en-passant square. A file letter left over from that is dropped in Execute when no
// pawns fit it. The name stays too, since no look-up is made.
void TSetupPositionDialog::ClearButtonClick()
{
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f)
            fChessPosition.PutPieceOnSquare(kEmpty, r * 10 + f);
    fChessPosition.SetWhiteCanCastleKingside(false);
    fChessPosition.SetWhiteCanCastleQueenside(false);
    fChessPosition.SetBlackCanCastleKingside(false);
    fChessPosition.SetBlackCanCastleQueenside(false);
    ShowWorkingPosition();
    ShowPositionState();
}
