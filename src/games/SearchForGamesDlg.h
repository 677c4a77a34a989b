#pragma once
// The game search's criteria dialog ("Search for Games"): player-name, opening-code and
// year ranges, results, move orders (through the move-order dialog) and where the games
// found go. One long-lived dialog; its values stay from one search to the next.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "GTypes.h"

class QCheckBox;
class QFileDialog;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TMoveOrderLineSource;

class TSearchForGamesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSearchForGamesDialog(QWidget* parent = nullptr);

    bool Execute(bool goDirectlyToMoveOrderDialog, const TMoveOrderLineSource* ebookWindow);

    const std::string& GetStartingWhitePlayerName() const { return fStartingWhitePlayerName; }
    const std::string& GetEndingWhitePlayerName() const { return fEndingWhitePlayerName; }
    const std::string& GetStartingBlackPlayerName() const { return fStartingBlackPlayerName; }
    const std::string& GetEndingBlackPlayerName() const { return fEndingBlackPlayerName; }
    const std::string& GetStartingECOCode() const { return fStartingECOCode; }
    const std::string& GetEndingECOCode() const { return fEndingECOCode; }
    const std::string& GetStartingDate() const { return fStartingDate; }
    const std::string& GetEndingDate() const { return fEndingDate; }
    int GetTotalMoveOrders() const;
    std::string GetStartingMoveOrder(int i) const;
    std::string GetEndingMoveOrder(int i) const;

    void FormCreate();
    void ResetButtonClick();
    void SetMoveOrderButtonClick();
    void ShowAllMoveOrdersButtonClick();
    // "OK": normalises and checks the criteria; true when the dialog may close.
    bool OkButtonClick();

    QLineEdit* StartingWhitePlayerEdit;
    QLineEdit* EndingWhitePlayerEdit;
    QLineEdit* StartingBlackPlayerEdit;
    QLineEdit* EndingBlackPlayerEdit;
    QLineEdit* StartingECOEdit;
    QLineEdit* EndingECOEdit;
    QLineEdit* StartingDateEdit;
    QLineEdit* EndingDateEdit;
    QCheckBox* WhiteWinsCheckBox;
    QCheckBox* BlackWinsCheckBox;
    QCheckBox* DrawCheckBox;
    QCheckBox* MoveOrderCheckBox;
    QPlainTextEdit* MoveOrderMemo;
    QRadioButton* ListRadioButton;
    QRadioButton* PGNFileRadioButton;
    QRadioButton* BothRadioButton;
    QPushButton* SetMoveOrderButton;
    QPushButton* ShowAllMoveOrdersButton;
    QPushButton* ResetButton;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    // Replaceable for tests: the save dialog of the PGN output (start folder in, chosen
    // name out, empty on Cancel).
    std::function<std::string(const std::string& startFolder)> fRunSaveDialog;

    std::string fStartingWhitePlayerName, fEndingWhitePlayerName, fStartingBlackPlayerName, fEndingBlackPlayerName;
    std::string fStartingECOCode, fEndingECOCode, fStartingDate, fEndingDate;
    TWhereToPutGames fWhereToPutGames = kPutGamesInList;
    std::string fPGNFileName;
    bool fGoDirectlyToMoveOrderDialog = false;
    const TMoveOrderLineSource* fEbookWindowForMoveOrder = nullptr;

private:
    void RunMoveOrderDialog(bool useEbookMoves, const TMoveOrderLineSource* window);
};

TSearchForGamesDialog& SearchForGamesDialog();
// The save dialog of the PGN output, in the start folder; it asks nothing about a file
// that exists, since the search appends to it.
std::unique_ptr<QFileDialog> NewSearchSaveDialog(const std::string& startFolder);
std::string RunQtSearchSaveDialog(const std::string& startFolder);
// A typed name as the search compares it: empty when only blanks, otherwise by the
// index's name rule (cut to 30 bytes, trailing blanks dropped, upper-cased).
std::string SearchPlayerName(const std::string& typed);
