#pragma once
// The game list window ("Game List"): the games a search found, one fixed-size record
// per game in the temporary file "$SEARCH$.$$$", read back for each cell the grid shows,
// so memory does not grow with the list. At most 5000 games.

#include <QAbstractTableModel>
#include <QWidget>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "GTypes.h"

class QLabel;
class QPushButton;
class QTableView;

inline constexpr std::int64_t kMaxGamesInList = 5000;
inline constexpr std::size_t kGameListRecordSize = 136;

struct TGameListRecord {
    std::int32_t GameFileNumber = 0;
    std::int64_t RecordNumber = 0;
    ShortString<30> Site;
    ShortString<30> WhitePlayerName;
    ShortString<30> BlackPlayerName;
    ShortString<10> Date;
    ShortString<7> Result;
    ShortString<3> ECOCode;
};

// The record's 136 bytes: integers little-endian, short strings as a length byte and the
// characters, unused bytes zero.
std::array<unsigned char, kGameListRecordSize> PackGameListRecord(const TGameListRecord& record);
TGameListRecord UnpackGameListRecord(const unsigned char* bytes);

class TGameListWindow;

class TGameListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TGameListModel(TGameListWindow* window) : QAbstractTableModel(nullptr), fWindow(window) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : fRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex& index, int role) const override;
    // The rows up to count are announced to the views (in one insertion).
    void Grow(int count)
    {
        if (count <= fRows)
            return;
        beginInsertRows({}, fRows, count - 1);
        fRows = count;
        endInsertRows();
    }
    void Reset(int count)
    {
        beginResetModel();
        fRows = count;
        endResetModel();
    }

private:
    TGameListWindow* fWindow;
    int fRows = 0;
};

class TGameListWindow : public QWidget {
    Q_OBJECT
public:
    explicit TGameListWindow(QWidget* parent = nullptr);
    ~TGameListWindow() override;

    std::int64_t GetTotalGames() const { return fNumberOfGamesInGrid; }
    bool CanTakeMoreGames() const { return fNumberOfGamesInGrid < kMaxGamesInList; }
    void AddThisGame(std::int64_t offset, int gameFileNumber, const TTKHeader& header);
    void ClearTheGrid();
    int GetSelectedFileNumber();
    std::int64_t GetSelectedGameRef();
    void ScrollDownOneGame();
    void ScrollUpOneGame();
    QString GameListGridGetValue(int column, int row);
    // The games of a removed game file leave the list; later file numbers move down.
    void GameFileRemoved(int gameFileNumber);
    void ButtonLoadGameClick();
    // While held (a search runs), added games reach the grid and the two labels only when
    // released, in one step, rather than one by one.
    void HoldNewGames(bool hold);

    QTableView* GameListGrid;
    QLabel* GamesInListLabel;
    QLabel* StatisticsLabel;
    QPushButton* ButtonLoadGame;
    QPushButton* MoreGamesButton;
    // Called by "Load Game" (the main window's LoadGame).
    std::function<void()> fLoadGame;

    std::int64_t fNumberOfWorkFileSeeks = 0;
    std::int32_t fStatisticsWhiteWins = 0, fStatisticsBlackWins = 0, fStatisticsDraws = 0, fStatisticsUnknowns = 0;
    std::string WorkFileName() const { return fWorkFileName; }

private:
    bool ReadRecord(std::int64_t row, TGameListRecord& record);
    void WriteRecord(std::int64_t row, const TGameListRecord& record);
    void Count(const std::string& result, int delta);
    void ShowCounts();
    int SelectedRow() const;

    std::FILE* fWorkFile = nullptr;
    std::string fWorkFileName;
    TGameListRecord fGameListRow;
    std::int64_t fNumberOfGamesInGrid = 0;
    bool fHoldNewGames = false;
    TGameListModel* fModel;
};

// The program's one game list window, made on first use; ExistingGameListWindow is null
// until then (and after it was deleted).
TGameListWindow& GameListWindow();
TGameListWindow* ExistingGameListWindow();
