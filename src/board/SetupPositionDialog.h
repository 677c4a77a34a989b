#pragma once
// The "Setup Position" dialog: a set-up board with its piece palette, the side to move, the
// castling rights, the en-passant file and an optional position name. One long-lived
// instance; the boards are made on the first Execute.

#include <QDialog>

#include <functional>
#include <string>

#include "ChessPosition.h"
#include "ChessSetupDiagram.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;
class TBook45;

class TSetupPositionDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSetupPositionDialog(QWidget* owner = nullptr, T2DPieceLibraryPNG* library = MainFormPieceLibrary());

    void FormCreate();
    // True when the user confirmed with OK; the board is then in GetBoard.
    bool Execute(TBook45* book, const ChessBoardType& board);
    ChessBoardType GetBoard() const { return *fChessPosition.GetBoard(); }
    // The name typed, cut to 40 characters.
    std::string GetBoardName() const;

    void OKButtonClick();
    void StartButtonClick();
    void CurrentButtonClick();
    void ClearButtonClick();

    // Shows the dialog and returns its result; exec() unless a test drives the dialog itself.
    std::function<int(TSetupPositionDialog&)> fRunModal;
    void SetPieceLibrary(T2DPieceLibraryPNG* library) { fPieceLibrary = library; }

    bool fSetupComplete = false;
    TBook45* fBook = nullptr;
    ChessBoardType fCurrentChessBoard{};
    TChessPosition fChessPosition;
    TPieceSelector* PieceSelector1 = nullptr;
    TChessSetupDiagram* SetupDiagram = nullptr;

    QPushButton* OKButton;
    QPushButton* CancelButton;
    QLabel* Label1;
    QLineEdit* PositionNameEditor;
    QCheckBox* WhiteToMoveCheckBox;
    QCheckBox* WhiteCanCastleKingsideCheckBox;
    QCheckBox* WhiteCanCastleQueensideCheckBox;
    QCheckBox* BlackCanCastleKingsideCheckBox;
    QCheckBox* BlackCanCastleQueensideCheckBox;
    QLabel* Label2;
    QLineEdit* EnPassantFileEditor;
    QFrame* DiagramPanel;
    QPushButton* StartButton;
    QPushButton* CurrentButton;
    QPushButton* ClearButton;

private:
    void BuildBoards();
    void ShowPositionState();
    void LookUpName();
    void ShowWorkingPosition();

    T2DPieceLibraryPNG* fPieceLibrary;
};
