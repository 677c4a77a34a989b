#pragma once
// The game search run over the ticked game files: each file's index narrows the games by
// one key (paged, so every game of the range is examined), the header of each candidate
// is read from the game file and matched against all criteria, and the games that match
// go to the game list, to a PGN file or to both. With its modeless progress dialog
// ("Searching for Games") and its results dialog ("Search Results").

#include <QDialog>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "GTypes.h"
#include "GameIndex01.h"

class QLabel;
class QPushButton;
class TSearchForGamesDialog;

class TSearchProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSearchProgressDialog(QWidget* parent = nullptr);
    void FormCreate();
    void ButtonStopClick() { fDone = true; }
    void UpdateCounters();

    QLabel* GamesAddedToListLabel;
    QLabel* GamesAddedToPGNFileLabel;
    QLabel* PGNFileNameLabel;
    QPushButton* ButtonStop;
    bool fDone = false;
    std::int64_t fGamesAddedToList = 0;
    std::int64_t fGamesAddedToPGNFile = 0;
};

class TSearchForGamesResultsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSearchForGamesResultsDialog(QWidget* parent = nullptr);
    QLabel* GamesAddedLabel;
    QLabel* TotalGamesInListLabel;
    QLabel* SearchTimeLabel;
    QLabel* PGNFileNameLabel;
    QLabel* ResultsMessageLabel;
    QPushButton* OKButton;
};

TSearchProgressDialog& SearchProgressDialog();
TSearchForGamesResultsDialog& SearchForGamesResultsDialog();

class TGameSearch {
public:
    TGameSearch();
    ~TGameSearch();

    // The menu's and the game windows' entry.
    void AskToSearchForGames();
    // The ebook window's entry: the dialog opens straight into the move-order dialog.
    void AskToSearchForGamesWithMoveOrder(const class TMoveOrderLineSource* ebookWindow);
    void SearchForGames(bool continueSearch, bool showResults);
    // From the criteria dialog to the end of the results (an indexing the run starts
    // included): every entry above is refused meanwhile, and the game files window takes
    // no changes, so the file numbers of the games found stay right.
    bool Running() const { return fRunning; }
    void SearchOnePGNFile(int gameFileNumber, bool continueSearch);
    void SearchOneGameFile(int gameFileNumber, bool continueSearch);
    void ReadTKHeader(std::int64_t offset);
    void ReadPGNHeader(std::int64_t offset);
    void ParsePGNTagLine(std::string_view line);
    bool GameMatchesSearch(bool isTalliskGame);
    void CopyGameToPGNFile(std::int64_t offset);
    // A game file was removed from the list: its listed games go, later numbers move down.
    void GameFilesListChanged(int removedRow);

    // Shows the game files window (set by the shell; the "select them now" answer).
    std::function<void()> fShowGameFilesWindow;
    // Runs while the search runs (the main window's activity indicator).
    std::function<void(bool)> fSetBusy;

    TGameSearcheKeyNumber fGameSearchControlKey = kGameSearchByWhitePlayer;
    std::string fEndingMoveOrderThisPass;
    TTKHeader fTKHeader;
    std::int64_t fTKGameMovesStartAtByte = 0;
    std::int32_t fLastGameFileNumber = 0;
    std::int64_t fLastGameFilePosition = 0;
    std::string fLastGameSearchKeyStartingValue, fLastGameSearchKeyEndingValue;
    bool fShowedBadHeader = false;
    // Candidate games whose header was read in the last run (a diagnostic count).
    std::int64_t fGamesExamined = 0;

private:
    class TRunningMark;
    void AskToSearch(bool goDirectlyToMoveOrderDialog, const class TMoveOrderLineSource* ebookWindow);
    // While a search runs: its window comes to the front and the new start is refused.
    bool RefusedWhileRunning();
    void RunSearch(bool continueSearch, bool showResults);
    void ChooseKey();
    bool OutputIncludesList() const;
    bool OutputIncludesPGN() const;

    TSearchForGamesDialog& fDialog;
    TGameIndex01 fPGNFileGameIndex;
    std::FILE* fTKFile = nullptr;
    std::FILE* fPGNFile = nullptr;
    std::string fCurrentFileName;
    bool fOpenFailed = false;
    bool fRunning = false;
    std::uint64_t fCountersShownAt = 0;
};

// The program's one search run (its state lives for the whole run).
TGameSearch& GameSearch();
