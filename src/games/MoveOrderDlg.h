#pragma once
// The move-order explorer ("Select Move Order"): the user plays a line from the initial
// position while the reference game tree's moves and results for each position are
// shown; OK gives the line itself, or every move order by which the tree's games reach
// the position, as two parallel lists (encoded for the game search, and as move text).
// One long-lived dialog; it keeps its line between uses.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "GTypes.h"
#include "Parser.h"
#include "TreeBook01.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class TChessDiagram2D;

// What the dialog needs of an ebook window: its line (count 0 when the line does not
// start at the ebook's starting position).
class TMoveOrderLineSource {
public:
    virtual ~TMoveOrderLineSource() = default;
    virtual void GetMoves(MoveArrayType& moves, int& count) const = 0;
};

class TMoveOrderDialog : public QDialog {
    Q_OBJECT
public:
    explicit TMoveOrderDialog(QWidget* parent = nullptr);
    ~TMoveOrderDialog() override;

    // True when closed with OK; the two lists then hold the result.
    bool Execute(bool useEbookMoves, const TMoveOrderLineSource* ebookWindow);

    void MakeMove(const std::string& notation, const ChessMoveType& move, bool animate);
    void PlaySelectedCandidate();
    void HandleDraggedMove();
    void BackOnePly();
    void ResetClick();
    void SortByComboBoxChange();
    void TalliskTreeButtonClick();
    void Button2Click();   // "UnMoves..."
    void GetPositionInformation();
    void ShowResults();
    void RebuildMoveGrid();
    void UseTheLineAsTheMoveOrder();
    void FindAllMoveOrders();
    // The sort key of candidate i (Part's table); public for the tests' table.
    double CandidateKey(int i) const;

    TChessDiagram2D* fChessDiagram;
    QWidget* DiagramPanel;   // the board's area; the board is fitted into it, square
    QTableWidget* PastMovesGrid;
    QListWidget* CandidatePane;
    QPushButton* ButtonBack;
    QPushButton* Reset;
    QLabel* WhiteWinsLabel;
    QLabel* BlackWinsLabel;
    QLabel* DrawsLabel;
    QCheckBox* AllPossibleMoveOrdersCheckBox;
    QComboBox* SortByComboBox;
    QPushButton* TalliskTreeButton;
    QPushButton* Button2;
    QPushButton* OkBtn;
    QPushButton* Button1;

    // Replaceable for tests: the tree file picker (chosen name, empty on Cancel).
    std::function<std::string()> fRunTreeFilePicker;
    // Replaceable for the benchmark and tests: how the walk processes events.
    std::function<void()> fProcessEvents;

    TChessParser fParser;
    ChessBoardType fStartingChessBoard;
    int fNumberOfPliesPlayed = 0;
    MoveArrayType fPastMoves;
    UnMoveArrayType fPastUnMoves;
    NotationArrayType fPastNotations;
    PastBoardsType fPastBoards;
    std::vector<std::pair<SquareType, SquareType>> fPastRefreshSquares;   // index = ply

    TTalliskTreeCandidateArray fCandidateArray;
    int fNumberOfCandidates = 0;
    TTalliskTreeUnCandidateArray fUnCandidateArray;
    int fNumberOfUnCandidates = 0;
    std::int64_t fWhiteWins = 0, fBlackWins = 0, fDraws = 0;
    std::uint16_t fLatestYear = 0;

    std::vector<std::string> fEncodedMoveOrders;
    std::vector<std::string> fLiteralMoveOrders;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldLine {
        int NumberOfPliesPlayed = 0;
        MoveArrayType PastMoves;
        UnMoveArrayType PastUnMoves;
        NotationArrayType PastNotations;
        PastBoardsType PastBoards;
        std::vector<std::pair<SquareType, SquareType>> PastRefreshSquares;
    };
    HeldLine fHOLD;
    void EnableTreeControls();
    void RecordPly(const ChessMoveType& move, const std::string& notation, const ChessBoardType& before,
                   SquareType square1, SquareType square2);
    void SortCandidates();
    // False when the candidate's move cannot be played in the position.
    bool GetInformationForCandidate(int i);
    void Refresh();
    void ShowTheLine();
    void FitBoardToPanel();
    void Guarded(const std::function<void()>& action);
};

TMoveOrderDialog& MoveOrderDialog();
// The running program's tree picker: "Tallisk Trees (*.TKT *.tkt)".
std::string RunQtTreeFilePicker();
