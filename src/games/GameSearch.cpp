#include "GameSearch.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <type_traits>

#include <cerrno>
#include <unistd.h>

#include "DialogControls.h"
#include "GameFilesForm.h"
#include "GameIndexValues.h"
#include "GameListForm.h"
#include "ModalRunner.h"
#include "MoveOrderDlg.h"
#include "PGNIndexMkr.h"
#include "PGNReader.h"
#include "SearchForGamesDlg.h"
#include "UserDialogs.h"
#include "Utils.h"

using namespace dialog_controls;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlockSize = 2048;
// No White bound at all: the range has no upper end (0xFF never begins a UTF-8 character).
const std::string kAboveEveryName = "\xFF";

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// For its lifetime every message, question and modal dialog (the index maker's results)
// goes through it to what showed them before, and the time they take (the user reading or
// answering) is added up.
class TTimeWaitingForTheUser : public UserDialogs {
public:
    TTimeWaitingForTheUser() : fPrevious(SetUserDialogs(this))
    {
        fPreviousRunner = SetModalRunner([this](QDialog& dialog) {
            return Timed([&] { return fPreviousRunner ? fPreviousRunner(dialog) : dialog.exec(); });
        });
    }
    ~TTimeWaitingForTheUser() override
    {
        SetModalRunner(fPreviousRunner);
        SetUserDialogs(fPrevious);
    }
    TTimeWaitingForTheUser(const TTimeWaitingForTheUser&) = delete;
    TTimeWaitingForTheUser& operator=(const TTimeWaitingForTheUser&) = delete;

    std::uint64_t Milliseconds() const { return fMilliseconds; }
    void ShowError(const std::string& text) override { Timed([&] { fPrevious->ShowError(text); }); }
    void ShowMessage(const std::string& text) override { Timed([&] { fPrevious->ShowMessage(text); }); }
    bool AskYesNo(const std::string& text) override { return Timed([&] { return fPrevious->AskYesNo(text); }); }
    TYesNoResult AskYesNoResult(const std::string& text) override
    {
        return Timed([&] { return fPrevious->AskYesNoResult(text); });
    }
    bool AskOkAbort(const std::string& text) override { return Timed([&] { return fPrevious->AskOkAbort(text); }); }

private:
    template <typename Fn>
    std::invoke_result_t<Fn> Timed(Fn&& fn)
    {
        const std::uint64_t start = TickCountMilliseconds();
        struct Add {
            std::uint64_t& total;
            std::uint64_t start;
            ~Add() { total += TickCountMilliseconds() - start; }
        } add{fMilliseconds, start};
        return fn();
    }

    UserDialogs* fPrevious;
    TModalRunner fPreviousRunner;
    std::uint64_t fMilliseconds = 0;
};

// Where the line that goes on at from ends: its first carriage return or line feed, npos
// when the text ends first. (One scan of the bytes; find_first_of looks each byte up in
// the set of two.)
std::size_t LineEnd(std::string_view bytes, std::size_t from)
{
    const auto end = std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
                                  bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
    return end == bytes.end() ? std::string_view::npos : static_cast<std::size_t>(end - bytes.begin());
}

// Up to count bytes of the file from offset (fewer at its end). One positioned read of the
// file itself: the games are read in the index's order, all over the file, so a stream's
// seek and buffer refill would only add a system call and a copy.
std::string ReadAt(std::FILE* file, std::int64_t offset, std::size_t count)
{
    std::string bytes(count, '\0');
    if (!file || offset < 0)
        return {};
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fileno(file), bytes.data() + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

} // namespace

TSearchProgressDialog::TSearchProgressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("SearchProgressDialog");
    setWindowTitle("Searching for Games");
    setModal(false);
    GamesAddedToListLabel = NamedLabel("GamesAddedToListLabel", this);
    GamesAddedToPGNFileLabel = NamedLabel("GamesAddedToPGNFileLabel", this);
    PGNFileNameLabel = NamedLabel("PGNFileNameLabel", this);
    ButtonStop = NamedButton("ButtonStop", "Stop", this);
    auto* counts = new QFormLayout;
    counts->addRow("Games Added To List:", GamesAddedToListLabel);
    counts->addRow("Games Added To PGN:", GamesAddedToPGNFileLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonStop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PGNFileNameLabel);
    layout->addLayout(counts);
    layout->addLayout(buttons);
    connect(ButtonStop, &QPushButton::clicked, this, &TSearchProgressDialog::ButtonStopClick);
    FormCreate();
}

void TSearchProgressDialog::FormCreate()
{
    fDone = false;
    fGamesAddedToList = fGamesAddedToPGNFile = 0;
    GamesAddedToListLabel->clear();
    GamesAddedToPGNFileLabel->clear();
    PGNFileNameLabel->clear();
}

void TSearchProgressDialog::UpdateCounters()
{
    GamesAddedToListLabel->setText(WithSeparators(fGamesAddedToList));
    GamesAddedToPGNFileLabel->setText(WithSeparators(fGamesAddedToPGNFile));
}

TSearchForGamesResultsDialog::TSearchForGamesResultsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("SearchForGamesResultsDialog");
    setWindowTitle("Search Results");
    GamesAddedLabel = NamedLabel("GamesAddedLabel", this);
    TotalGamesInListLabel = NamedLabel("TotalGamesInListLabel", this);
    SearchTimeLabel = NamedLabel("SearchTimeLabel", this);
    PGNFileNameLabel = NamedLabel("PGNFileNameLabel", this);
    ResultsMessageLabel = NamedLabel("ResultsMessageLabel", this);
    OKButton = ResultsLayout(this, PGNFileNameLabel,
                             {{"Games Added:", GamesAddedLabel},
                              {"Games in the List:", TotalGamesInListLabel},
                              {"Time:", SearchTimeLabel}},
                             ResultsMessageLabel);
}

TSearchProgressDialog& SearchProgressDialog() { return Instance<TSearchProgressDialog>(); }
TSearchForGamesResultsDialog& SearchForGamesResultsDialog() { return Instance<TSearchForGamesResultsDialog>(); }

TGameSearch::TGameSearch() : fDialog(SearchForGamesDialog()) {}

TGameSearch::~TGameSearch()
{
    if (fTKFile)
        std::fclose(fTKFile);
    if (fPGNFile)
        std::fclose(fPGNFile);
}

bool TGameSearch::OutputIncludesList() const { return fDialog.fWhereToPutGames != kPutGamesInPGNFile; }
bool TGameSearch::OutputIncludesPGN() const { return fDialog.fWhereToPutGames != kPutGamesInList; }

// Marks the search as running for its scope, the game files window's changes held.
class TGameSearch::TRunningMark {
public:
    explicit TRunningMark(TGameSearch& search) : fSearch(search)
    {
        fSearch.fRunning = true;
        GameFilesWindow().SetSearchRunning(true);
    }
    ~TRunningMark()
    {
        fSearch.fRunning = false;
        GameFilesWindow().SetSearchRunning(false);
    }
    TRunningMark(const TRunningMark&) = delete;
    TRunningMark& operator=(const TRunningMark&) = delete;

private:
    TGameSearch& fSearch;
};

bool TGameSearch::RefusedWhileRunning()
{
    if (!fRunning)
        return false;
    QDialog* shown = SearchProgressDialog().isVisible() ? static_cast<QDialog*>(&SearchProgressDialog())
                                                        : static_cast<QDialog*>(&fDialog);
    if (shown->isVisible()) {
        shown->raise();
        shown->activateWindow();
    }
    SoundBeep();
    return true;
}

void TGameSearch::AskToSearchForGames() { AskToSearch(false, nullptr); }

void TGameSearch::AskToSearchForGamesWithMoveOrder(const TMoveOrderLineSource* ebookWindow)
{
    AskToSearch(true, ebookWindow);
}

void TGameSearch::AskToSearch(bool goDirectlyToMoveOrderDialog, const TMoveOrderLineSource* ebookWindow)
{
    if (RefusedWhileRunning())
        return;
    if (GameFilesWindow().GetNumberOfFiles() == 0) {
        if (AskYesNoResult("No game files are selected.  Select them now?") == TYesNoResult::kYes &&
            fShowGameFilesWindow)
            fShowGameFilesWindow();
        return;
    }
    const TRunningMark running(*this);
    if (fDialog.Execute(goDirectlyToMoveOrderDialog, ebookWindow))
        RunSearch(false, true);
}

void TGameSearch::ChooseKey()
{
    const TSearchForGamesDialog& d = fDialog;
    fGameSearchControlKey = kGameSearchByWhitePlayer;
    if (d.GetStartingWhitePlayerName().empty() && d.GetEndingWhitePlayerName().empty()) {
        fGameSearchControlKey = kGameSearchByBlackPlayer;
        if (d.GetStartingBlackPlayerName().empty() && d.GetEndingBlackPlayerName().empty()) {
            fGameSearchControlKey = kGameSearchByECOCode;
            if (d.GetStartingECOCode().empty() && d.GetEndingECOCode().empty()) {
                fGameSearchControlKey = kGameSearchByDate;
                if (d.GetStartingDate().empty() && d.GetEndingDate().empty())
                    fGameSearchControlKey = kGameSearchByWhitePlayer;
            }
        }
    }
    if (d.MoveOrderCheckBox->isChecked() && d.GetTotalMoveOrders() >= 1 && !d.GetStartingMoveOrder(0).empty())
        fGameSearchControlKey = kGameSearchByMoveOrder;
}

void TGameSearch::SearchForGames(bool continueSearch, bool showResults)
{
    if (RefusedWhileRunning())
        return;
    const TRunningMark running(*this);
    RunSearch(continueSearch, showResults);
}

void TGameSearch::RunSearch(bool continueSearch, bool showResults)
{
    TGameListWindow& list = GameListWindow();
    TSearchProgressDialog& progress = SearchProgressDialog();
    progress.FormCreate();
    if (OutputIncludesList() && !continueSearch && list.GetTotalGames() > 0 &&
        AskYesNoResult("Clear the list first?") == TYesNoResult::kYes) {
        progress.setWindowTitle("Clearing the List...");
        list.ClearTheGrid();
        // Laid out and drawn empty now: the list's updates are held below until the run ends.
        list.GameListGrid->doItemsLayout();
        list.repaint();
    }
    bool failed = false;
    std::string failure;
    if (OutputIncludesPGN()) {
        progress.PGNFileNameLabel->setText(QString::fromStdString(fDialog.fPGNFileName));
        fPGNFile = std::fopen(fDialog.fPGNFileName.c_str(), "ab");
        if (!fPGNFile) {
            failed = true;
            failure = "The PGN file could not be opened: " + fDialog.fPGNFileName;
        }
    }
    const std::uint64_t start = TickCountMilliseconds();
    // The time of the run leaves out the messages, questions and dialogs shown during it.
    std::optional<TTimeWaitingForTheUser> waiting(std::in_place);
    list.MoreGamesButton->hide();
    // A list left open from an earlier search would redraw its visible cells (one read of
    // the work file each) at every event processing, that is before each candidate game:
    // it is drawn again once the run ends.
    list.setUpdatesEnabled(false);
    list.HoldNewGames(true);
    if (fSetBusy)
        fSetBusy(true);
    progress.UpdateCounters();
    progress.show();
    progress.setWindowTitle("Searching...");
    ChooseKey();
    fEndingMoveOrderThisPass.clear();
    fOpenFailed = false;
    fGamesExamined = 0;
    try {
        const TGameFilesWindow& files = GameFilesWindow();
        for (int row = continueSearch ? fLastGameFileNumber : 0;
             !failed && row < files.GetNumberOfFiles() && !progress.fDone; ++row) {
            fLastGameFileNumber = row;
            if (!files.GetChecked(row))
                continue;
            const std::string name = files.GetGameFileNameFromItem(row);
            const std::string extension = UpperAscii(fs::path(name).extension().string());
            if (extension == ".TKM")
                SearchOneGameFile(row, continueSearch);
            else if (extension == ".PGN")
                SearchOnePGNFile(row, continueSearch);
            if (fOpenFailed)
                break;
        }
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    }

    progress.UpdateCounters();
    QCoreApplication::processEvents();
    if (fSetBusy)
        fSetBusy(false);
    progress.hide();
    list.HoldNewGames(false);
    list.setUpdatesEnabled(true);
    if (fPGNFile) {
        std::fclose(fPGNFile);
        fPGNFile = nullptr;
    }
    TSearchForGamesResultsDialog& results = SearchForGamesResultsDialog();
    results.GamesAddedLabel->setText(QString::number(progress.fGamesAddedToPGNFile));
    results.TotalGamesInListLabel->setText(QString::number(progress.fGamesAddedToList));
    const std::uint64_t searching = TickCountMilliseconds() - start - waiting->Milliseconds();
    waiting.reset();
    results.SearchTimeLabel->setText(QString::number(searching / 1000) + " seconds");
    results.PGNFileNameLabel->setText(OutputIncludesPGN() ? QString::fromStdString(fDialog.fPGNFileName) : QString());
    results.ResultsMessageLabel->clear();
    if (!list.CanTakeMoreGames())
        results.ResultsMessageLabel->setText("The List Is Full.");
    if (progress.fDone)
        results.ResultsMessageLabel->setText("The search was interrupted.");
    if (showResults)
        RunModalDialog(results);
    if (fOpenFailed) {
        ShowModalErrorMessage("There Was A Problem Opening The Tallisk/PGN File.");
        return;
    }
    if (failed) {
        ShowModalErrorMessage(failure);
        return;
    }
    // Every run that did not fail shows the list, a stopped one and one into a PGN file too.
    list.show();
    list.raise();
}

void TGameSearch::SearchOnePGNFile(int gameFileNumber, bool continueSearch)
{
    TSearchProgressDialog& progress = SearchProgressDialog();
    const std::string name = GameFilesWindow().GetGameFileNameFromItem(gameFileNumber);
    std::error_code ec;
    if (!fs::exists(name, ec)) {
        ShowModalMessage("This PGN file does not exist.\r" + name);
        return;
    }
    for (;;) {
        if (progress.fDone)
            return;
        if (PGNIndexFileIsOkay(name)) {
            SearchOneGameFile(gameFileNumber, continueSearch);
            return;
        }
        switch (AskYesNoResult(name + " is not indexed. Create indexes now?")) {
        case TYesNoResult::kYes:
            MakePGNIndex(name);
            if (!fs::exists(IndexFileNameFor(name), ec))
                return;   // the maker was stopped or failed and said so
            break;
        case TYesNoResult::kNo: ShowModalMessage("This file was skipped: \r" + name); return;
        case TYesNoResult::kCancel: progress.fDone = true; return;
        }
    }
}

void TGameSearch::SearchOneGameFile(int gameFileNumber, bool continueSearch)
{
    TSearchProgressDialog& progress = SearchProgressDialog();
    TGameListWindow& list = GameListWindow();
    fCurrentFileName = GameFilesWindow().GetGameFileNameFromItem(gameFileNumber);
    const bool tallisk = UpperAscii(fs::path(fCurrentFileName).extension().string()) == ".TKM";
    const int passes = std::max(1, fDialog.GetTotalMoveOrders());
    const std::string indexName = IndexFileNameFor(fCurrentFileName);
    std::error_code ec;
    if (indexName.empty() || !fs::exists(indexName, ec)) {
        ShowModalMessage("The index file does not exist.\r" + indexName);
        return;
    }
    // The index and the game file are closed however the file's search ends.
    struct TCloseAtEnd {
        TGameSearch& search;
        ~TCloseAtEnd()
        {
            if (search.fTKFile)
                std::fclose(search.fTKFile);
            search.fTKFile = nullptr;
            search.fPGNFileGameIndex.CloseDatabase();
        }
    } closeAtEnd{*this};
    fPGNFileGameIndex.OpenDatabase(indexName, true, false);
    fTKFile = std::fopen(fCurrentFileName.c_str(), "rb");
    if (!fTKFile) {
        fOpenFailed = true;
        return;
    }
    fShowedBadHeader = false;
    std::vector<std::int64_t> page;
    for (int pass = 1; pass <= passes && !progress.fDone; ++pass) {
        std::string low, high;
        switch (fGameSearchControlKey) {
        case kGameSearchByWhitePlayer:
            low = fDialog.GetStartingWhitePlayerName();
            high = fDialog.GetEndingWhitePlayerName().empty() ? kAboveEveryName : fDialog.GetEndingWhitePlayerName();
            break;
        case kGameSearchByBlackPlayer:
            low = fDialog.GetStartingBlackPlayerName();
            high = fDialog.GetEndingBlackPlayerName().empty() ? kAboveEveryName : fDialog.GetEndingBlackPlayerName();
            break;
        case kGameSearchByECOCode:
            low = fDialog.GetStartingECOCode();
            high = fDialog.GetEndingECOCode().empty() ? kAboveEveryName : fDialog.GetEndingECOCode();
            break;
        case kGameSearchByDate:
            low = fDialog.GetStartingDate();
            high = fDialog.GetEndingDate().empty() ? kAboveEveryName : fDialog.GetEndingDate();
            break;
        case kGameSearchByMoveOrder:
            low = fDialog.GetStartingMoveOrder(pass - 1).substr(0, 30);
            high = fDialog.GetEndingMoveOrder(pass - 1).substr(0, 30);
            break;
        }
        fEndingMoveOrderThisPass = fDialog.GetTotalMoveOrders() > 0 ? fDialog.GetEndingMoveOrder(pass - 1) : std::string();
        TGameIndex01::TPageCursor cursor;
        bool more = true;
        while (more && !progress.fDone && (!OutputIncludesList() || list.CanTakeMoreGames())) {
            fPGNFileGameIndex.GetGamesByKeyPage(fGameSearchControlKey, low, high, cursor, page);
            more = !page.empty();
            for (const std::int64_t offset : page) {
                if (progress.fDone || (OutputIncludesList() && !list.CanTakeMoreGames()))
                    break;
                QCoreApplication::processEvents();
                ++fGamesExamined;
                if (tallisk)
                    ReadTKHeader(offset);
                else
                    ReadPGNHeader(offset);
                const std::string result = fTKHeader.Result.str();
                if (result != "1-0" && result != "0-1" && result != "1/2-1/2")
                    fTKHeader.Result = "*";
                if (!GameMatchesSearch(tallisk))
                    continue;
                if (OutputIncludesList() && list.CanTakeMoreGames()) {
                    list.AddThisGame(offset, gameFileNumber, fTKHeader);
                    ++progress.fGamesAddedToList;
                    fLastGameFilePosition = offset;
                    fLastGameSearchKeyStartingValue = low;
                    fLastGameSearchKeyEndingValue = high;
                }
                if (OutputIncludesPGN() && !tallisk) {
                    CopyGameToPGNFile(offset);
                    ++progress.fGamesAddedToPGNFile;
                }
                // The labels follow the counters every ~50 ms: redrawing them for every
                // game would cost more than finding it.
                if (TickCountMilliseconds() - fCountersShownAt >= 50) {
                    progress.UpdateCounters();
                    fCountersShownAt = TickCountMilliseconds();
                }
            }
        }
    }
}

void TGameSearch::ReadTKHeader(std::int64_t offset)
{
    fTKHeader = TTKHeader();
    const std::string bytes = ReadAt(fTKFile, offset, kBlockSize);
    std::size_t at = 0;
    std::string fields[7];
    for (std::string& field : fields) {
        const std::size_t end = LineEnd(bytes, at);
        if (end == std::string::npos) {
            field = bytes.substr(at);
            at = bytes.size();
            break;
        }
        field = bytes.substr(at, end - at);
        at = bytes.find_first_not_of("\r\n", end);
        if (at == std::string::npos)
            at = bytes.size();
    }
    std::string date = fields[1];
    date.erase(std::remove(date.begin(), date.end(), '.'), date.end());
    fTKHeader.Site = fields[0];
    fTKHeader.Date = date;
    fTKHeader.Round = fields[2];
    fTKHeader.WhitePlayerName = fields[3];
    fTKHeader.BlackPlayerName = fields[4];
    fTKHeader.Result = fields[5];
    fTKHeader.ECOCode = fields[6];
    fTKGameMovesStartAtByte = offset + static_cast<std::int64_t>(at);
}

void TGameSearch::ReadPGNHeader(std::int64_t offset)
{
    fTKHeader = TTKHeader();
    const std::string bytes = ReadAt(fTKFile, offset, kBlockSize);
    std::size_t at = 0;
    // The tag lines up to the first line that is none: an empty line ends the header as it
    // ends the tag section for the index maker (a game of tags only, then the next game).
    while (at < bytes.size() && bytes[at] == '[') {
        const std::size_t end = LineEnd(bytes, at);
        if (end == std::string::npos) {
            // The tag lines run past what was read: keep what was read, say so once per file.
            if (!fShowedBadHeader) {
                fShowedBadHeader = true;
                ShowModalMessage("Bad PGN Header\r" + fCurrentFileName);
            }
            return;
        }
        ParsePGNTagLine(std::string_view(bytes).substr(at, end - at));
        // One line end: a carriage return and a line feed, a line feed, or a carriage return alone.
        at = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (at >= bytes.size()) {
            if (bytes.size() == kBlockSize && !fShowedBadHeader) {
                fShowedBadHeader = true;
                ShowModalMessage("Bad PGN Header\r" + fCurrentFileName);
            }
            return;
        }
    }
}

void TGameSearch::ParsePGNTagLine(std::string_view line)
{
    // Decoded as the index maker decodes the whole value, then cut to the field on a
    // character boundary: the list shows, and the search compares, the index's text. The
    // other tags of a header are passed over undecoded.
    auto value = [&] { return TagValue(line, 255); };
    if (line.starts_with("[Event "))
        fTKHeader.Event = value();
    else if (line.starts_with("[Site "))
        fTKHeader.Site = value();
    else if (line.starts_with("[Date ")) {
        std::string date = value();
        date.erase(std::remove(date.begin(), date.end(), '.'), date.end());
        fTKHeader.Date = date;
    } else if (line.starts_with("[Round "))
        fTKHeader.Round = value();
    else if (line.starts_with("[White "))
        fTKHeader.WhitePlayerName = value();
    else if (line.starts_with("[Black "))
        fTKHeader.BlackPlayerName = value();
    else if (line.starts_with("[Result "))
        fTKHeader.Result = value();
    else if (line.starts_with("[ECO "))
        fTKHeader.ECOCode = value();
}

bool TGameSearch::GameMatchesSearch(bool isTalliskGame)
{
    const TSearchForGamesDialog& d = fDialog;
    // Names compare by the index's rule, so that the header and the index agree; a name is
    // brought to that form only when a bound asks for it.
    auto outsideNames = [](const ShortString<30>& name, const std::string& from, const std::string& to) {
        if (from.empty() && to.empty())
            return false;
        const std::string indexed = IndexPlayerName(PGNTextToUTF8(name.view()));
        return (!from.empty() && indexed < from) || (!to.empty() && indexed > to);
    };
    if (outsideNames(fTKHeader.WhitePlayerName, d.GetStartingWhitePlayerName(), d.GetEndingWhitePlayerName()) ||
        outsideNames(fTKHeader.BlackPlayerName, d.GetStartingBlackPlayerName(), d.GetEndingBlackPlayerName()))
        return false;
    const std::string eco = fTKHeader.ECOCode.str();
    if (!d.GetStartingECOCode().empty() && eco < d.GetStartingECOCode())
        return false;
    if (!d.GetEndingECOCode().empty() && eco > d.GetEndingECOCode())
        return false;
    const std::string date = fTKHeader.Date.str();
    if (!d.GetStartingDate().empty() && date < d.GetStartingDate())
        return false;
    if (!d.GetEndingDate().empty() && date > d.GetEndingDate())
        return false;
    const std::string result = fTKHeader.Result.str();
    if ((result == "1-0" && !d.WhiteWinsCheckBox->isChecked()) || (result == "0-1" && !d.BlackWinsCheckBox->isChecked()) ||
        (result == "1/2-1/2" && !d.DrawCheckBox->isChecked()))
        return false;
    if (fEndingMoveOrderThisPass.size() <= 30 || !isTalliskGame)
        return true;
    const std::string moves = ReadAt(fTKFile, fTKGameMovesStartAtByte, kBlockSize);
    for (std::size_t i = 30; i < fEndingMoveOrderThisPass.size(); ++i)
        if (i >= moves.size() || moves[i] != fEndingMoveOrderThisPass[i])
            return false;
    return true;
}

void TGameSearch::CopyGameToPGNFile(std::int64_t offset)
{
    // The game's bytes as they stand, from its first tag line up to where the index's next
    // game begins (the index maker's own rule; a game need not begin with an Event tag),
    // or to the end of the file.
    if (!fPGNFile)
        return;
    const std::int64_t next = fPGNFileGameIndex.NextFilePosition(offset);
    std::int64_t at = offset;
    char last = '\n';
    while (next < 0 || at < next) {
        const std::size_t want =
            next < 0 ? kBlockSize : static_cast<std::size_t>(std::min<std::int64_t>(kBlockSize, next - at));
        const std::string block = ReadAt(fTKFile, at, want);
        if (block.empty())
            break;
        std::fwrite(block.data(), 1, block.size(), fPGNFile);
        last = block.back();
        at += static_cast<std::int64_t>(block.size());
    }
    // A file's last game may end without a line end; the next game written must not
    // continue its last line.
    if (last != '\n' && last != '\r')
        std::fputc('\n', fPGNFile);
}

void TGameSearch::GameFilesListChanged(int removedRow)
{
    fLastGameFileNumber = 0;
    fLastGameFilePosition = 0;
    fLastGameSearchKeyStartingValue.clear();
    fLastGameSearchKeyEndingValue.clear();
    fGameSearchControlKey = kGameSearchByBlackPlayer;   // key number 1
    GameListWindow().GameFileRemoved(removedRow);
}

TGameSearch& GameSearch()
{
    static TGameSearch search;
    return search;
}
