/*
 * Builds the search criteria dialog and turns what the user entered into pairs of lower and upper
 * bounds that can be compared as strings. OK reads the edits into locals, completes missing ends,
 * checks the ranges, asks for a file name when one is needed, and only then fills the public
 * fields that the getters return. Move orders take another path: they stay in the shared
 * move-order dialog and are fetched from it on request, with MoveOrderCheckBox deciding whether
 * they count. The free functions at the end supply the default save dialog, which fRunSaveDialog
 * can replace.
 */
#include "SearchForGamesDlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

#include "DialogControls.h"
#include "GameIndexValues.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "MoveOrderDlg.h"
#include "MoveOrderForms.h"
#include "ShortString.h"
#include "Utils.h"

using namespace dialog_controls;
namespace fs = std::filesystem;

namespace {

// QLineEdit's maximum length counts UTF-16 units, while the limit here is in bytes. Thirty
// two-byte letters fit the edit but take 60 bytes in UTF-8, so the text has to be cut a second
// time.
std::string Cut(const QLineEdit* edit, std::size_t bytes)
{
    const std::string text = edit->text().toStdString();
    return text.substr(0, Utf8CutLength(text, bytes));
}

QLineEdit* Editor(const char* name, int maxLength, QWidget* parent)
{
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

std::string SearchPlayerName(const std::string& typed)
{
    // Text of blanks alone must come back empty, because OkButtonClick takes an empty name to mean
    // that this end of the range was left open.
    if (typed.find_first_not_of(' ') == std::string::npos)
        return {};
    return IndexPlayerName(typed);
}

// The widgets have the dialog or one of its group boxes as parent, so Qt deletes them with it.
// FormCreate comes last because it sets check boxes and radio buttons that must exist by then.
TSearchForGamesDialog::TSearchForGamesDialog(QWidget* parent) : QDialog(parent), fRunSaveDialog(RunQtSearchSaveDialog)
{
    setObjectName("SearchForGamesDialog");
    setWindowTitle("Search for Games");
    StartingWhitePlayerEdit = Editor("StartingWhitePlayerEdit", 30, this);
    EndingWhitePlayerEdit = Editor("EndingWhitePlayerEdit", 30, this);
    StartingBlackPlayerEdit = Editor("StartingBlackPlayerEdit", 30, this);
    EndingBlackPlayerEdit = Editor("EndingBlackPlayerEdit", 30, this);
    StartingECOEdit = Editor("StartingECOEdit", 3, this);
    EndingECOEdit = Editor("EndingECOEdit", 3, this);
    StartingDateEdit = Editor("StartingDateEdit", 4, this);
    EndingDateEdit = Editor("EndingDateEdit", 4, this);
    WhiteWinsCheckBox = Named(new QCheckBox("1-0", this), "WhiteWinsCheckBox");
    BlackWinsCheckBox = Named(new QCheckBox("0-1", this), "BlackWinsCheckBox");
    DrawCheckBox = Named(new QCheckBox("Draw", this), "DrawCheckBox");
    MoveOrderCheckBox = Named(new QCheckBox("Move Order Search", this), "MoveOrderCheckBox");
    MoveOrderMemo = Named(new QPlainTextEdit(this), "MoveOrderMemo");
    MoveOrderMemo->setReadOnly(true);
    MoveOrderMemo->setMaximumHeight(60);
    ListRadioButton = Named(new QRadioButton("List", this), "ListRadioButton");
    PGNFileRadioButton = Named(new QRadioButton("PGN File", this), "PGNFileRadioButton");
    BothRadioButton = Named(new QRadioButton("List and PGN File", this), "BothRadioButton");
    SetMoveOrderButton = NamedButton("SetMoveOrderButton", "Set Move Order...", this);
    ShowAllMoveOrdersButton = NamedButton("ShowAllMoveOrdersButton", "Show All Move Orders", this);
    ResetButton = NamedButton("ResetButton", "Reset", this);
    OkBtn = NamedButton("OkBtn", "OK", this);
    OkBtn->setDefault(true);
    CancelBtn = NamedButton("CancelBtn", "Cancel", this);

    auto* ranges = new QGridLayout;
    ranges->addWidget(new QLabel("From", this), 0, 1);
    ranges->addWidget(new QLabel("To", this), 0, 2);
    const std::pair<const char*, std::pair<QLineEdit*, QLineEdit*>> rows[] = {
        {"White:", {StartingWhitePlayerEdit, EndingWhitePlayerEdit}},
        {"Black:", {StartingBlackPlayerEdit, EndingBlackPlayerEdit}},
        {"ECO:", {StartingECOEdit, EndingECOEdit}},
        {"Year:", {StartingDateEdit, EndingDateEdit}},
    };
    // Grid row 0 holds the "From" and "To" captions, so the edits start at row 1.
    int r = 1;
    for (const auto& [caption, edits] : rows) {
        ranges->addWidget(new QLabel(caption, this), r, 0);
        ranges->addWidget(edits.first, r, 1);
        ranges->addWidget(edits.second, r, 2);
        ++r;
    }
    auto* results = new QGroupBox("Results", this);
    auto* resultsLayout = new QHBoxLayout(results);
    resultsLayout->addWidget(WhiteWinsCheckBox);
    resultsLayout->addWidget(BlackWinsCheckBox);
    resultsLayout->addWidget(DrawCheckBox);
    auto* output = new QGroupBox("Put Games In", this);
    // Adding the radio buttons to this layout makes the group box their parent. Qt keeps radio
    // buttons with the same parent exclusive, so exactly this set of three switches together.
    auto* outputLayout = new QHBoxLayout(output);
    outputLayout->addWidget(ListRadioButton);
    outputLayout->addWidget(PGNFileRadioButton);
    outputLayout->addWidget(BothRadioButton);
    auto* moveOrderButtons = new QHBoxLayout;
    moveOrderButtons->addWidget(MoveOrderCheckBox);
    moveOrderButtons->addStretch();
    moveOrderButtons->addWidget(SetMoveOrderButton);
    moveOrderButtons->addWidget(ShowAllMoveOrdersButton);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ResetButton);
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(ranges);
    layout->addWidget(results);
    layout->addLayout(moveOrderButtons);
    layout->addWidget(MoveOrderMemo);
    layout->addWidget(output);
    layout->addLayout(buttons);

    connect(ResetButton, &QPushButton::clicked, this, &TSearchForGamesDialog::ResetButtonClick);
    connect(SetMoveOrderButton, &QPushButton::clicked, this, &TSearchForGamesDialog::SetMoveOrderButtonClick);
    connect(ShowAllMoveOrdersButton, &QPushButton::clicked, this, &TSearchForGamesDialog::ShowAllMoveOrdersButtonClick);
    // The dialog closes only when OkButtonClick accepts the criteria. After a refusal it stays
    // open with the typed text intact.
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        if (OkButtonClick())
            accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

// Sets the defaults for both the constructor and Reset. It touches the controls and the PGN file
// name only; the names, codes and dates of the last accepted OK stay until the next one.
void TSearchForGamesDialog::FormCreate()
{
    ListRadioButton->setChecked(true);
    fPGNFileName.clear();
    WhiteWinsCheckBox->setChecked(true);
    BlackWinsCheckBox->setChecked(true);
    DrawCheckBox->setChecked(true);
}

void TSearchForGamesDialog::ResetButtonClick()
{
    FormCreate();
    for (QLineEdit* edit : {StartingWhitePlayerEdit, EndingWhitePlayerEdit, StartingBlackPlayerEdit, EndingBlackPlayerEdit,
                            StartingECOEdit, EndingECOEdit, StartingDateEdit, EndingDateEdit})
        edit->clear();
    // Clearing the check box is enough to drop the move orders from the search, since
    // GetTotalMoveOrders then returns 0. The orders themselves stay in the move-order dialog and
    // count again once the box is ticked.
    MoveOrderCheckBox->setChecked(false);
}

// Runs the shared move-order dialog, then sets the memo and the check box from the list it holds.
// What Execute returns is not looked at, and after an exception the controls are still brought
// into line with that list.
void TSearchForGamesDialog::RunMoveOrderDialog(bool useEbookMoves, const TMoveOrderLineSource* window)
{
    TMoveOrderDialog& dialog = MoveOrderDialog();
    try {
        dialog.Execute(useEbookMoves, window);
    } catch (const std::exception& e) {
        ShowModalMessage(e.what());
    }
    if (dialog.fLiteralMoveOrders.empty()) {
        MoveOrderMemo->setPlainText("(Any move order)");
        MoveOrderCheckBox->setChecked(false);
    } else {
        // Only the first order is shown here, however many there are; the list form behind
        // ShowAllMoveOrdersButton is separate.
        MoveOrderMemo->setPlainText(QString::fromStdString(dialog.fLiteralMoveOrders.front()));
        MoveOrderCheckBox->setChecked(true);
    }
}

void TSearchForGamesDialog::SetMoveOrderButtonClick() { RunMoveOrderDialog(false, nullptr); }

void TSearchForGamesDialog::ShowAllMoveOrdersButtonClick() { RunModalDialog(MoveOrderListForm()); }

// With goDirectlyToMoveOrderDialog the move-order dialog runs first, on the ebook window's moves,
// and the criteria dialog follows whatever came of it. True means the user left through an
// accepted OK.
bool TSearchForGamesDialog::Execute(bool goDirectlyToMoveOrderDialog, const TMoveOrderLineSource* ebookWindow)
{
    fGoDirectlyToMoveOrderDialog = goDirectlyToMoveOrderDialog;
    fEbookWindowForMoveOrder = ebookWindow;
    if (goDirectlyToMoveOrderDialog)
        RunMoveOrderDialog(true, ebookWindow);
    return RunModalDialog(*this) == QDialog::Accepted;
}

// The count is read afresh at each call, so it follows both the check box and later changes in the
// move-order dialog.
int TSearchForGamesDialog::GetTotalMoveOrders() const
{
    if (!MoveOrderCheckBox->isChecked())
        return 0;
    return static_cast<int>(MoveOrderDialog().fEncodedMoveOrders.size());
}

std::string TSearchForGamesDialog::GetStartingMoveOrder(int i) const
{
    // Valid numbers run from 0 to the total minus 1. With the check box clear the total is 0, so
    // every number is out of range.
    if (i < 0 || i >= GetTotalMoveOrders())
        InternalCheckFailure("GetStartingMoveOrder() - the move order number is out of range.");
    return MoveOrderDialog().fEncodedMoveOrders[static_cast<std::size_t>(i)];
}

std::string TSearchForGamesDialog::GetEndingMoveOrder(int i) const
{
    if (i < 0 || i >= GetTotalMoveOrders())
        InternalCheckFailure("GetEndingMoveOrder() - the move order number is out of range.");
    std::string order = MoveOrderDialog().fEncodedMoveOrders[static_cast<std::size_t>(i)].substr(0, 240);
    // Pads a short code into an upper bound. '}' sorts after the ASCII letters and digits, so
    // "abc" followed by 27 of them lies above longer codes that start with "abc" and go on with a
    // letter or digit. Codes of 30 to 240 bytes stay as they are.
    if (order.size() < 30)
        order.resize(30, '}');
    return order;
}

bool TSearchForGamesDialog::OkButtonClick()
{
    std::string whiteFrom = SearchPlayerName(Cut(StartingWhitePlayerEdit, 30));
    std::string whiteTo = SearchPlayerName(Cut(EndingWhitePlayerEdit, 30));
    std::string blackFrom = SearchPlayerName(Cut(StartingBlackPlayerEdit, 30));
    std::string blackTo = SearchPlayerName(Cut(EndingBlackPlayerEdit, 30));
    // Fills a name with 'Z' up to 30 bytes so that, as an upper bound, it takes in the names that
    // begin with it. "SMITH" becomes "SMITH" and 25 'Z's, and "SMITH, J" sorts below that.
    auto padded = [](std::string name) {
        if (name.size() < 30)
            name.resize(30, 'Z');
        return name;
    };
    // A starting name without an ending one searches for that beginning alone: the start serves as
    // the end too, padded.
    if (!whiteFrom.empty())
        whiteTo = padded(whiteTo.empty() ? whiteFrom : whiteTo);
    if (!blackFrom.empty())
        blackTo = padded(blackTo.empty() ? blackFrom : blackTo);
    std::string ecoFrom = Cut(StartingECOEdit, 3), ecoTo = Cut(EndingECOEdit, 3);
    // A partial code works as a prefix: "B2" with no end gives the range "B2" to "B2Z", which
    // holds B20 to B29. A full code such as "B20" has no room for padding and matches itself only.
    if (!ecoFrom.empty() && ecoTo.empty()) {
        ecoTo = ecoFrom;
        ecoTo.resize(3, 'Z');
    }
    std::string yearFrom = Cut(StartingDateEdit, 4), yearTo = Cut(EndingDateEdit, 4);
    const bool fourDigits = yearFrom.size() == 4 && yearFrom.find_first_not_of("0123456789") == std::string::npos;
    if (!yearFrom.empty() && !fourDigits) {
        ShowModalMessage("The starting year must be four digits.");
        return false;
    }
    // A starting year alone means just that year. This must come before the order check and before
    // month and day are appended.
    if (yearTo.empty())
        yearTo = yearFrom;
    // Years of four digits compare as strings just as they do as numbers.
    if (!yearFrom.empty() && !yearTo.empty() && yearFrom > yearTo) {
        ShowModalMessage("The starting year is greater than the ending year.");
        return false;
    }
    if (!yearFrom.empty())
        yearFrom += "0101";
    if (!yearTo.empty())
        yearTo += "????";
    // Compared after padding, so a short end is not refused wrongly: from "SMITH" to "S" passes,
    // because "S" has become "SZZZ..." by now.
    if (!whiteTo.empty() && whiteTo < whiteFrom) {
        ShowModalMessage("The starting white player name is greater than the ending name.");
        return false;
    }
    if (!blackTo.empty() && blackTo < blackFrom) {
        ShowModalMessage("The starting black player name is greater than the ending name.");
        return false;
    }
    TWhereToPutGames where = kPutGamesInList;
    if (PGNFileRadioButton->isChecked())
        where = kPutGamesInPGNFile;
    else if (BothRadioButton->isChecked())
        where = kPutGamesInBothListAndPGNFile;
    // The file name is asked for last, so nobody has to pick a file for criteria that are then
    // refused.
    if (where != kPutGamesInList) {
        const std::string folder = fs::path(gPreferences.PGNExportFileName).parent_path().string();
        // The preferences keep the name.
        bool refused = false;
        // With no function set the name is empty and is handled like Cancel.
        const std::string chosen =
            RefuseNameWithLineBreak(fRunSaveDialog ? fRunSaveDialog(folder) : std::string(), &refused);
        // A refused name leaves before the test for an empty one, so the message about choosing a
        // name does not appear for it.
        if (refused)
            return false;
        if (chosen.empty()) {
            ShowModalMessage("You must choose a name for the PGN file.");
            return false;
        }
        gPreferences.PGNExportFileName = chosen;
        fPGNFileName = chosen;
    }
    // Any return above leaves these fields as the last accepted OK set them.
    fStartingWhitePlayerName = whiteFrom;
    fEndingWhitePlayerName = whiteTo;
    fStartingBlackPlayerName = blackFrom;
    fEndingBlackPlayerName = blackTo;
    fStartingECOCode = ecoFrom;
    fEndingECOCode = ecoTo;
    fStartingDate = yearFrom;
    fEndingDate = yearTo;
    fWhereToPutGames = where;
    return true;
}

TSearchForGamesDialog& SearchForGamesDialog() { return Instance<TSearchForGamesDialog>(); }

std::unique_ptr<QFileDialog> NewSearchSaveDialog(const std::string& startFolder)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, "Save Games", QString::fromStdString(startFolder),
                                                "PGN Files (*.PGN *.pgn)");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile also admits a name that does not exist yet, which a first export needs.
    dialog->setFileMode(QFileDialog::AnyFile);
    // The search appends the games it finds to a file that exists: nothing is replaced.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

std::string RunQtSearchSaveDialog(const std::string& startFolder)
{
    const std::unique_ptr<QFileDialog> dialog = NewSearchSaveDialog(startFolder);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    QString name = dialog->selectedFiles().first();
    // The extension is added only where there is none: "games" becomes "games.PGN", while
    // "games.txt" keeps its own.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += ".PGN";
    return name.toStdString();
}
