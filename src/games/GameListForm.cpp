/*
 * Shows a list of games whose rows live in a temporary work file of fixed-size records, not in
 * memory. AddThisGame packs a header into the next record and counts its result; for each cell the
 * grid's model calls GameListGridGetValue, which reads and unpacks the record again. The file,
 * fNumberOfGamesInGrid, the four statistics and the model's row count describe the same list and
 * have to change together. HoldNewGames lets the display lag behind while games are being added. A
 * row number is also the record's position in the file, so the selection leads straight to its
 * record.
 */
#include "GameListForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cstring>

#include "DialogControls.h"
#include "Globals.h"
#include "Utils.h"

using namespace dialog_controls;

namespace {

// Writes a length byte and then the characters, so a field needs N + 1 bytes. The bytes after a
// shorter text are left as they were.
template <std::size_t N>
void PutShort(unsigned char* at, const ShortString<N>& s)
{
    const std::string_view v = s.view();
    at[0] = static_cast<unsigned char>(v.size());
    std::memcpy(at + 1, v.data(), v.size());
}

template <std::size_t N>
ShortString<N> GetShort(const unsigned char* at)
{
    // The length byte comes from a file, so it is limited to N; a larger value would read into the
    // next field.
    const std::size_t length = std::min<std::size_t>(at[0], N);
    return ShortString<N>(std::string_view(reinterpret_cast<const char*>(at + 1), length));
}

// Stores the lowest byte first whatever the machine's byte order: 0x0102 in four bytes becomes 02
// 01 00 00.
void PutInt(unsigned char* at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t GetInt(const unsigned char* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return value;
}

} // namespace

// The offsets follow from the field sizes: a 30-character text takes 31 bytes, so Site at 16 is
// followed by names at 47 and 78 and the date at 109. UnpackGameListRecord must use the same
// offsets and lengths.
std::array<unsigned char, kGameListRecordSize> PackGameListRecord(const TGameListRecord& r)
{
    // Zero-filled, so bytes 4 to 7 and the unused ends of the texts have a fixed value.
    std::array<unsigned char, kGameListRecordSize> b{};
    PutInt(&b[0], static_cast<std::uint32_t>(r.GameFileNumber), 4);
    PutInt(&b[8], static_cast<std::uint64_t>(r.RecordNumber), 8);
    PutShort(&b[16], r.Site);
    PutShort(&b[47], r.WhitePlayerName);
    PutShort(&b[78], r.BlackPlayerName);
    PutShort(&b[109], r.Date);
    PutShort(&b[120], r.Result);
    PutShort(&b[128], r.ECOCode);
    return b;
}

TGameListRecord UnpackGameListRecord(const unsigned char* b)
{
    TGameListRecord r;
    // The cast through 32 bits restores the sign, so a negative number survives packing and
    // unpacking.
    r.GameFileNumber = static_cast<std::int32_t>(GetInt(&b[0], 4));
    r.RecordNumber = static_cast<std::int64_t>(GetInt(&b[8], 8));
    r.Site = GetShort<30>(&b[16]);
    r.WhitePlayerName = GetShort<30>(&b[47]);
    r.BlackPlayerName = GetShort<30>(&b[78]);
    r.Date = GetShort<10>(&b[109]);
    r.Result = GetShort<7>(&b[120]);
    r.ECOCode = GetShort<3>(&b[128]);
    return r;
}

QVariant TGameListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    // The model holds no texts itself; the window reads them from the work file on demand.
    return fWindow->GameListGridGetValue(index.column(), index.row());
}

TGameListWindow::TGameListWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("GameListWindow");
    setWindowTitle("Game List");
    resize(760, 420);
    fModel = new TGameListModel(this);
    // Makes the window the Qt owner of the model, which is then deleted with it.
    fModel->setParent(this);
    GameListGrid = Named(new QTableView(this), "GameListGrid");
    GameListGrid->setModel(fModel);
    GameListGrid->setAlternatingRowColors(true);
    GameListGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    GameListGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    GameListGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GameListGrid->horizontalHeader()->hide();
    GameListGrid->verticalHeader()->hide();
    GameListGrid->setShowGrid(true);
    // In the column order of GameListGridGetValue: code 50, the two names 180 each, result 70,
    // date 60 and site 180.
    const int widths[] = {50, 180, 180, 70, 60, 180};
    for (int c = 0; c < 6; ++c)
        GameListGrid->setColumnWidth(c, widths[c]);
    GamesInListLabel = NamedLabel("GamesInListLabel", this);
    StatisticsLabel = NamedLabel("StatisticsLabel", this);
    ButtonLoadGame = NamedButton("ButtonLoadGame", "Load Game", this);
    MoreGamesButton = NamedButton("MoreGamesButton", "More Games...", this);
    MoreGamesButton->hide();   // no continuation of a search is built
    ButtonLoadGame->setEnabled(false);   // until the game window loads games

    auto* panel = new QHBoxLayout;
    panel->addWidget(new QLabel("Games", this));
    panel->addWidget(GamesInListLabel);
    panel->addSpacing(20);
    panel->addWidget(StatisticsLabel);
    panel->addStretch();
    panel->addWidget(MoreGamesButton);
    panel->addWidget(ButtonLoadGame);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panel);
    layout->addWidget(GameListGrid, 1);
    connect(ButtonLoadGame, &QPushButton::clicked, this, &TGameListWindow::ButtonLoadGameClick);

    GamesInListLabel->setText("0");
    fWorkFileName = gPreferences.TemporaryFolder;
    // The preference may be stored with or without its final slash; an empty folder adds none,
    // which leaves a name relative to the working directory.
    if (!fWorkFileName.empty() && fWorkFileName.back() != '/')
        fWorkFileName += '/';
    fWorkFileName += "$SEARCH$.$$$";
    // "w+b" creates or empties the file and lets one handle both read and write. If it fails, the
    // window still opens, but ReadRecord returns false and WriteRecord throws.
    fWorkFile = std::fopen(fWorkFileName.c_str(), "w+b");
    if (!fWorkFile)
        ShowModalErrorMessage("There was a problem creating the $SEARCH$.$$$ temporary file.");
}

TGameListWindow::~TGameListWindow()
{
    if (fWorkFile)
        std::fclose(fWorkFile);
}

bool TGameListWindow::ReadRecord(std::int64_t row, TGameListRecord& record)
{
    if (!fWorkFile || row < 0 || row >= fNumberOfGamesInGrid)
        return false;
    unsigned char bytes[kGameListRecordSize];
    ++fNumberOfWorkFileSeeks;
    // Each read and write seeks first. The list switches between the two on one stream, and C
    // requires a repositioning at such a switch.
    if (std::fseek(fWorkFile, static_cast<long>(row * static_cast<std::int64_t>(kGameListRecordSize)), SEEK_SET) != 0 ||
        std::fread(bytes, 1, sizeof bytes, fWorkFile) != sizeof bytes)
        return false;
    record = UnpackGameListRecord(bytes);
    return true;
}

void TGameListWindow::WriteRecord(std::int64_t row, const TGameListRecord& record)
{
    if (!fWorkFile)
        throw EFileProblem("There was a problem creating the $SEARCH$.$$$ temporary file.");
    const auto bytes = PackGameListRecord(record);
    if (std::fseek(fWorkFile, static_cast<long>(row * static_cast<std::int64_t>(kGameListRecordSize)), SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), fWorkFile) != bytes.size())
        throw EFileProblem("The game list could not be written: " + fWorkFileName);
    // Hands the record to the system at once, so it does not wait in the stream's buffer.
    std::fflush(fWorkFile);
}

// Anything other than the three exact results, including "*" and an empty text, counts as unknown.
void TGameListWindow::Count(const std::string& result, int delta)
{
    if (result == "1-0")
        fStatisticsWhiteWins += delta;
    else if (result == "0-1")
        fStatisticsBlackWins += delta;
    else if (result == "1/2-1/2")
        fStatisticsDraws += delta;
    else
        fStatisticsUnknowns += delta;
}

void TGameListWindow::ShowCounts()
{
    auto digits = [](std::int64_t v) { return InsertThousandsSeparators(std::to_string(v)); };
    // The order is White wins, draws, Black wins: 3, 2 and 1 give "3-2-1", and four unknown
    // results make it "3-2-1-4".
    std::string text = digits(fStatisticsWhiteWins) + "-" + digits(fStatisticsDraws) + "-" + digits(fStatisticsBlackWins);
    if (fStatisticsUnknowns > 0)
        text += "-" + digits(fStatisticsUnknowns);
    const bool none = fNumberOfGamesInGrid == 0 && fStatisticsWhiteWins + fStatisticsDraws + fStatisticsBlackWins == 0;
    // A new window keeps its statistics blank while there are no games; once the label has a text,
    // an empty list shows zeros.
    StatisticsLabel->setText(none && StatisticsLabel->text().isEmpty() ? QString() : QString::fromStdString(text));
    GamesInListLabel->setText(QString::fromStdString(digits(fNumberOfGamesInGrid)));
}

void TGameListWindow::AddThisGame(std::int64_t offset, int gameFileNumber, const TTKHeader& header)
{
    fGameListRow = {};
    fGameListRow.GameFileNumber = gameFileNumber;
    fGameListRow.RecordNumber = offset;
    fGameListRow.Site = header.Site.view();
    fGameListRow.WhitePlayerName = header.WhitePlayerName.view();
    fGameListRow.BlackPlayerName = header.BlackPlayerName.view();
    // Only the first four characters are kept, so "1990.01.15" is listed as "1990".
    fGameListRow.Date = header.Date.view().substr(0, 4);
    fGameListRow.Result = header.Result.view();
    fGameListRow.ECOCode = header.ECOCode.view();
    // The current count is the index of the next free record. Writing comes first, so if it
    // throws, neither the statistics nor the count includes the game.
    WriteRecord(fNumberOfGamesInGrid, fGameListRow);
    Count(fGameListRow.Result.str(), 1);
    ++fNumberOfGamesInGrid;
    // While held, the record and the counts are already up to date; only the model and the labels
    // wait.
    if (fHoldNewGames)
        return;
    fModel->Grow(static_cast<int>(fNumberOfGamesInGrid));
    ShowCounts();
}

void TGameListWindow::HoldNewGames(bool hold)
{
    fHoldNewGames = hold;
    if (!hold) {
        // One step brings in all the rows added during the hold, however many there are.
        fModel->Grow(static_cast<int>(fNumberOfGamesInGrid));
        ShowCounts();
    }
}

void TGameListWindow::ClearTheGrid()
{
    if (fWorkFile) {
        // Reopening with "w+b" is what empties the file. If that fails, the handle is null and
        // later reads return false.
        std::fclose(fWorkFile);
        fWorkFile = std::fopen(fWorkFileName.c_str(), "w+b");
    }
    fNumberOfGamesInGrid = 0;
    fStatisticsWhiteWins = fStatisticsBlackWins = fStatisticsDraws = fStatisticsUnknowns = 0;
    fModel->Reset(0);
    GamesInListLabel->setText("0");
    StatisticsLabel->setText("0-0-0");
}

void TGameListWindow::GameFileRemoved(int gameFileNumber)
{
    // Records are rewritten in place, the removed file's games dropped.
    std::int64_t kept = 0;
    // Counted again from zero, because the loop below adds the result of each record it keeps.
    fStatisticsWhiteWins = fStatisticsBlackWins = fStatisticsDraws = fStatisticsUnknowns = 0;
    TGameListRecord record;
    for (std::int64_t row = 0; row < fNumberOfGamesInGrid; ++row) {
        if (!ReadRecord(row, record) || record.GameFileNumber == gameFileNumber)
            continue;
        // Later files move down by one in the file list: after file 1 is removed, games of file 2
        // belong to file 1.
        if (record.GameFileNumber > gameFileNumber)
            --record.GameFileNumber;
        // kept never exceeds row, so a write lands only on a record that has already been read.
        WriteRecord(kept++, record);
        Count(record.Result.str(), 1);
    }
    // Set after the loop, because ReadRecord checks each row against the old count.
    fNumberOfGamesInGrid = kept;
    if (fWorkFile)
        std::fflush(fWorkFile);
    fModel->Reset(static_cast<int>(kept));
    ShowCounts();
}

QString TGameListWindow::GameListGridGetValue(int column, int row)
{
    TGameListRecord record;
    // Each call reads a whole record for one cell, so a row of six columns takes six reads.
    if (fNumberOfGamesInGrid == 0 || !ReadRecord(row, record))
        return {};
    switch (column) {
    case 0: return QString::fromStdString(record.ECOCode.str());
    case 1: return QString::fromStdString(record.WhitePlayerName.str());
    case 2: return QString::fromStdString(record.BlackPlayerName.str());
    case 3: return QString::fromStdString(record.Result.str());
    case 4: return QString::fromStdString(record.Date.str());
    case 5: return QString::fromStdString(record.Site.str());
    default: return {};
    }
}

int TGameListWindow::SelectedRow() const
{
    const QModelIndexList rows = GameListGrid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    const int row = rows.first().row();
    // A selected row beyond the current count is treated as no selection.
    return row >= 0 && row < fNumberOfGamesInGrid ? row : -1;
}

int TGameListWindow::GetSelectedFileNumber()
{
    TGameListRecord record;
    const int row = SelectedRow();
    // Here a missing selection is an ordinary case: the user gets a message and the caller gets
    // -1.
    if (row < 0 || !ReadRecord(row, record)) {
        ShowModalMessage("No game is selected.");
        return -1;
    }
    return record.GameFileNumber;
}

std::int64_t TGameListWindow::GetSelectedGameRef()
{
    TGameListRecord record;
    const int row = SelectedRow();
    // Here it is an internal error instead, so callers have to make sure beforehand that a game is
    // selected.
    if (row < 0 || !ReadRecord(row, record))
        InternalCheckFailure("TGameListWindow.GetSelectedGameRef() - no game is highlighted.");
    return record.RecordNumber;
}

void TGameListWindow::ScrollDownOneGame()
{
    const int row = SelectedRow();
    // Stops at the last game without wrapping round; with nothing selected it does nothing.
    if (row < 0 || row + 1 >= fNumberOfGamesInGrid)
        return;
    GameListGrid->selectRow(row + 1);
    GameListGrid->scrollTo(fModel->index(row + 1, 0));
}

void TGameListWindow::ScrollUpOneGame()
{
    const int row = SelectedRow();
    // Covers both no selection (-1) and the first row (0).
    if (row <= 0)
        return;
    GameListGrid->selectRow(row - 1);
    GameListGrid->scrollTo(fModel->index(row - 1, 0));
}

void TGameListWindow::ButtonLoadGameClick()
{
    if (SelectedRow() < 0) {
        ShowModalMessage("No game is highlighted.");
        return;
    }
    // The handler gets no arguments; it can ask the window for the selected file number and game
    // reference.
    if (fLoadGame)
        fLoadGame();
}

TGameListWindow& GameListWindow() { return Instance<TGameListWindow>(); }
TGameListWindow* ExistingGameListWindow() { return ExistingInstance<TGameListWindow>(); }
