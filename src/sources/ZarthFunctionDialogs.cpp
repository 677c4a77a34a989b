/*
 * Asks for everything a preparation against a Lichess opponent needs, and explains a failed
 * download. Execute fills the setup dialog from gPreferences, runs it modally and writes the
 * answers back only after OK. The three chosen files live in members of the dialog while it is
 * open, because the labels show them split into name and folder. The buttons for files change
 * those members through replaceable picker functions, and OKButtonClick checks the members before
 * the dialog may close. The help dialog has a fixed text and a single button.
 */
#include "ZarthFunctionDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "DialogControls.h"
#include "Globals.h"
#include "LichessShared.h"
#include "ModalRunner.h"
#include "SourcesFilePicker.h"
#include "Utils.h"

using dialog_controls::Named;
using namespace lichess;

namespace {

constexpr const char* kEbookFilter = "Orvanta Ebooks|*.4MD";
constexpr const char* kPGNFilter = "PGN Game Files|*.PGN";

} // namespace

// Builds the controls, then arranges them, then connects them. The file panels must exist before
// the PGN button and its check box, which are placed inside the third panel.
TPreZarthFunctionLichessDialog::TPreZarthFunctionLichessDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PreZarthFunctionLichessDialog");
    setWindowTitle("Prepare against Lichess opponent");

    PlayingWhiteRadioButton = Named(new QRadioButton("Prepare for White", this), "PlayingWhiteRadioButton");
    PlayingBlackRadioButton = Named(new QRadioButton("Prepare for Black", this), "PlayingBlackRadioButton");
    // Ties the two colours together so that checking one clears the other. Execute therefore sets
    // only one button, and reads only the White one back.
    auto* colour = new QButtonGroup(this);
    colour->addButton(PlayingWhiteRadioButton);
    colour->addButton(PlayingBlackRadioButton);
    ZarthHandleEdit = Named(new QLineEdit(this), "ZarthHandleEdit");
    NumberOfGamesSpinBox = Named(new QSpinBox(this), "NumberOfGamesSpinBox");
    // The range also limits stored values: setValue in Execute turns a saved 0 into 1 and a saved
    // 5000 into 1000, and OK then stores the corrected number.
    NumberOfGamesSpinBox->setRange(1, 1000);
    NumberOfGamesSpinBox->setSingleStep(10);
    BulletGamesCheckBox = Named(new QCheckBox("Bullet", this), "BulletGamesCheckBox");
    BlitzGamesCheckBox = Named(new QCheckBox("Blitz", this), "BlitzGamesCheckBox");
    RapidGamesCheckBox = Named(new QCheckBox("Rapid", this), "RapidGamesCheckBox");
    ClassicalGamesCheckBox = Named(new QCheckBox("Classical", this), "ClassicalGamesCheckBox");
    CorrespondenceGamesCheckBox = Named(new QCheckBox("Correspondence", this), "CorrespondenceGamesCheckBox");
    AddNewMovesCheckBox = Named(new QCheckBox("Add new moves made by opponent", this), "AddNewMovesCheckBox");

    QGroupBox* white = FilePanel(this, "White Repertoire", WhiteFileNameLabel, "WhiteFileNameLabel", WhiteFolderLabel,
                                 "WhiteFolderLabel", EditWhiteGamesEbookSpeedButton, "EditWhiteGamesEbookSpeedButton");
    QGroupBox* black = FilePanel(this, "Black Repertoire", BlackFileNameLabel, "BlackFileNameLabel", BlackFolderLabel,
                                 "BlackFolderLabel", SpeedButton1, "SpeedButton1");
    QGroupBox* pgn = FilePanel(this, "PGN File for Games", PGNFileNameLabel, "PGNFileNameLabel", PGNFolderLabel,
                               "PGNFolderLabel", SpeedButton2, "SpeedButton2");
    Button1 = dialog_controls::NamedButton("Button1", "New PGN...", pgn);
    AddGameToPGNFileCheckBox = Named(new QCheckBox("Add Games to PGN File", pgn), "AddGameToPGNFileCheckBox");
    // The cast is unchecked and relies on FilePanel giving the panel a QGridLayout. A different
    // layout there would make the calls below undefined behaviour.
    auto* pgnGrid = static_cast<QGridLayout*>(pgn->layout());
    pgnGrid->addWidget(Button1, 0, 2);
    // Spans all three columns in the row below the file's labels and buttons.
    pgnGrid->addWidget(AddGameToPGNFileCheckBox, 2, 0, 1, 3);

    auto* layout = new QVBoxLayout(this);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(PlayingWhiteRadioButton);
    colourRow->addWidget(PlayingBlackRadioButton);
    colourRow->addStretch(1);
    layout->addLayout(colourRow);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("Against Opponent:", this), 0, 0);
    fields->addWidget(ZarthHandleEdit, 0, 1);
    fields->addWidget(new QLabel("Number of Games:", this), 1, 0);
    fields->addWidget(NumberOfGamesSpinBox, 1, 1, Qt::AlignLeft);
    layout->addLayout(fields);
    auto* kinds = new QHBoxLayout;
    for (QCheckBox* box : {BulletGamesCheckBox, BlitzGamesCheckBox, RapidGamesCheckBox, ClassicalGamesCheckBox,
                           CorrespondenceGamesCheckBox})
        kinds->addWidget(box);
    kinds->addStretch(1);
    layout->addLayout(kinds);
    layout->addWidget(AddNewMovesCheckBox);
    layout->addWidget(white);
    layout->addWidget(black);
    layout->addWidget(pgn);
    // Creates OKButton and CancelButton, so it has to come before the connect that uses OKButton.
    AddOKCancelRow(this, layout, OKButton, CancelButton);

    connect(OKButton, &QPushButton::clicked, this, &TPreZarthFunctionLichessDialog::OKButtonClick);
    connect(EditWhiteGamesEbookSpeedButton, &QPushButton::clicked, this,
            &TPreZarthFunctionLichessDialog::EditWhiteGamesEbookSpeedButtonClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TPreZarthFunctionLichessDialog::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TPreZarthFunctionLichessDialog::SpeedButton2Click);
    connect(Button1, &QPushButton::clicked, this, &TPreZarthFunctionLichessDialog::Button1Click);
    // The pickers are held as function objects, so a caller can replace them and drive the buttons
    // without a file window opening. They capture this and must not be used after the dialog is
    // gone.
    fPickFile = [this](const std::string& filter, const std::string& folder) { return QtPickFile(this, filter, folder); };
    fPickNewFile = [this](const std::string& extension, const std::string& folder) {
        return QtPickNewFile(this, extension, folder);
    };
}

// Returns true only when the user accepted, and the caller starts the download on that result.
// Cancelling leaves the stored answers as they were, but the game source set here and a PGN folder
// remembered by ChoosePGNFile remain changed.
bool TPreZarthFunctionLichessDialog::Execute()
{
    TProgramPreferencesRecord& p = gPreferences;
    // Set before the dialog opens because ZarthFunction picks the server by this value and the
    // dialog has no control for it.
    p.ZarthGameSource = kZarthGameSourceLichess;
    ZarthHandleEdit->setText(QString::fromStdString(p.ZarthHandle));
    (p.ZarthPlayingWhite ? PlayingWhiteRadioButton : PlayingBlackRadioButton)->setChecked(true);
    BulletGamesCheckBox->setChecked(p.ZarthIncludeBulletGames);
    BlitzGamesCheckBox->setChecked(p.ZarthIncludeBlitzGames);
    RapidGamesCheckBox->setChecked(p.ZarthIncludeRapidGames);
    ClassicalGamesCheckBox->setChecked(p.ZarthIncludeClassicalGames);
    CorrespondenceGamesCheckBox->setChecked(p.ZarthIncludeCorrespondenceGames);
    AddNewMovesCheckBox->setChecked(p.ZarthAddNewMovesToRepertoire);
    NumberOfGamesSpinBox->setValue(p.ZarthGameMaximum);
    ShowStoredFile(p.ZarthWhiteRepertoire, WhiteFileNameLabel, WhiteFolderLabel, false);
    ShowStoredFile(p.ZarthBlackRepertoire, BlackFileNameLabel, BlackFolderLabel, false);
    ShowStoredFile(p.ZarthPGNFile, PGNFileNameLabel, PGNFolderLabel, true);
    AddGameToPGNFileCheckBox->setChecked(p.ZarthAddGamesToPGNFile);
    // Fresh copies on each call drop the files picked in an earlier run that was cancelled. They
    // must be set along with the labels above, or the dialog would show one file and store
    // another.
    fWhiteRepertoire = p.ZarthWhiteRepertoire;
    fBlackRepertoire = p.ZarthBlackRepertoire;
    fPGNFileName = p.ZarthPGNFile;
    if (RunModalDialog(*this) != QDialog::Accepted)
        return false;
    // From here on the answers are stored. The handle is kept as typed;
    // ZarthFunctionLichessAddress escapes it when it builds the request.
    p.ZarthPlayingWhite = PlayingWhiteRadioButton->isChecked();
    p.ZarthHandle = ZarthHandleEdit->text().toStdString();
    p.ZarthIncludeBulletGames = BulletGamesCheckBox->isChecked();
    p.ZarthIncludeBlitzGames = BlitzGamesCheckBox->isChecked();
    p.ZarthIncludeRapidGames = RapidGamesCheckBox->isChecked();
    p.ZarthIncludeClassicalGames = ClassicalGamesCheckBox->isChecked();
    p.ZarthIncludeCorrespondenceGames = CorrespondenceGamesCheckBox->isChecked();
    p.ZarthAddNewMovesToRepertoire = AddNewMovesCheckBox->isChecked();
    p.ZarthWhiteRepertoire = fWhiteRepertoire;
    p.ZarthBlackRepertoire = fBlackRepertoire;
    p.ZarthOnlineOpponentRepertoire = FolderPart(fWhiteRepertoire) + "OnlineOpponent.4MD";
    p.ZarthGameMaximum = NumberOfGamesSpinBox->value();
    p.ZarthPGNFile = fPGNFileName;
    p.ZarthAddGamesToPGNFile = AddGameToPGNFileCheckBox->isChecked();
    return true;
}

// Accepts only when the fields are complete; otherwise the dialog stays open with its entries
// kept. The state of the check box is passed along with the PGN file name, so the check can tell
// whether that file is wanted at all.
void TPreZarthFunctionLichessDialog::OKButtonClick()
{
    // Both ebooks are required, whichever colour is prepared.
    if (SetupFieldsAreComplete(ZarthHandleEdit, "Your opponent's online nickname must be filled in.",
                               fWhiteRepertoire, fBlackRepertoire, AddGameToPGNFileCheckBox->isChecked(),
                               fPGNFileName))
        accept();
}

// Passes the label pair and the path member together, so that the shown name and the stored path
// change in one step. The black repertoire uses the same helper with its own three targets.
void TPreZarthFunctionLichessDialog::EditWhiteGamesEbookSpeedButtonClick()
{
    PickInto(fPickFile, kEbookFilter, gPreferences.BookFolder, WhiteFileNameLabel, WhiteFolderLabel, fWhiteRepertoire);
}

void TPreZarthFunctionLichessDialog::SpeedButton1Click()
{
    PickInto(fPickFile, kEbookFilter, gPreferences.BookFolder, BlackFileNameLabel, BlackFolderLabel, fBlackRepertoire);
}

// Chooses an existing PGN file, while Button1Click names a new one. Both hand the result to
// ChoosePGNFile, so the two ways follow the same rules.
void TPreZarthFunctionLichessDialog::SpeedButton2Click()
{
    ChoosePGNFile(fPickFile(kPGNFilter, gPreferences.PGNFolder));
}

void TPreZarthFunctionLichessDialog::Button1Click()
{
    ChoosePGNFile(fPickNewFile("PGN", gPreferences.PGNFolder));
}

// Takes a picked name through the line-break check first. When that gives an empty name, the
// function leaves the earlier file, the labels and the check box untouched.
void TPreZarthFunctionLichessDialog::ChoosePGNFile(const std::string& chosen)
{
    const std::string file = RefuseNameWithLineBreak(chosen);
    if (file.empty())
        return;
    // Remembered at once and not at OK, so the next picker opens in the same folder even if this
    // dialog is cancelled.
    gPreferences.PGNFolder = FolderPart(file);
    // Choosing a file implies that the games should go there; the user can still clear the box
    // afterwards and keep the file name.
    AddGameToPGNFileCheckBox->setChecked(true);
    ShowChosenFile(file, PGNFileNameLabel, PGNFolderLabel);
    fPGNFileName = file;
}

// Shown by the timer handler after a failed download, next to the loading window that carries the
// actual error. The text names the likely causes the user can correct: a mistyped name, or no
// games in the chosen time controls.
TZarthFunctionHelpWithErrorDialog::TZarthFunctionHelpWithErrorDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("ZarthFunctionHelpWithErrorDialog");
    setWindowTitle("Help with error");
    HelpText = Named(new QLabel("It looks like there was an error while getting games from the server. There might "
                                "not be any games for this player. Double check that the player name is typed "
                                "correctly and that this player has played games for at least one of your selected "
                                "time controls.",
                                this),
                     "HelpText");
    HelpText->setWordWrap(true);
    // A label that wraps has no natural width of its own, so without a minimum the text could end
    // up in a narrow, tall column.
    HelpText->setMinimumWidth(380);
    OKButton = Named(new QPushButton("OK", this), "OKButton");
    // Lets the Enter key close the dialog.
    OKButton->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HelpText);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    layout->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}
