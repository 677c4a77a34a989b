/*
 * Asks how the positions of an imported PGN file are to be named and shows a sample of the name. A
 * mode from 1 to 6 links each radio button to the number kept in the preferences, and
 * RadioButtonOf holds that link for the whole class. Setup supplies the players and FEN of a
 * sample game and must come before Execute, which loads the preferences into the controls,
 * refreshes the sample name and runs the dialog. The preferences are written back only after OK.
 */
#include "FENNamingInstructionsDialog.h"

#include "DialogControls.h"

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
#include <climits>

#include "Globals.h"
#include "ModalRunner.h"

using namespace dialog_controls;

namespace {
// Pads to at least four digits, so names with smaller numbers sort in number order: 42 has two
// digits, gets two zeros and becomes "0042". Longer numbers such as 12345 are left whole.
std::string ZeroPadded(int n)
{
    std::string digits = std::to_string(n);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return digits;
}
}  // namespace

TFENNamingInstructionsDialog::TFENNamingInstructionsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("FENNamingInstructionsDialog");
    setWindowTitle("Name Imported Positions");
    Text1 = Named(new QLabel("This PGN file contains endgame positions and/or tactics puzzles. The starting position "
                             "of each puzzle should be given a unique name.", this), "Text1");
    Text1->setWordWrap(true);
    auto* panel1 = Named(new QGroupBox(this), "Panel1");
    WhitePlayerLabel = Named(new QLabel(panel1), "WhitePlayerLabel");
    BlackPlayerLabel = Named(new QLabel(panel1), "BlackPlayerLabel");
    FenLabel = Named(new QLabel(panel1), "FenLabel");
    auto* p1 = new QVBoxLayout(panel1);
    p1->addWidget(WhitePlayerLabel);
    p1->addWidget(BlackPlayerLabel);
    p1->addWidget(FenLabel);

    auto* panel2 = Named(new QGroupBox(this), "Panel2");
    // The group is exclusive by default, so ticking one button unticks the others. It does not own
    // the buttons; they belong to panel2.
    auto* group = new QButtonGroup(this);
    // Makes one button, puts it in the group and connects its handler. The signal is clicked,
    // which Qt sends for a user's click but not for setChecked, so code that ticks a button must
    // refresh the preview itself.
    auto radio = [&](const char* name, const char* caption, void (TFENNamingInstructionsDialog::*handler)()) {
        auto* b = Named(new QRadioButton(caption, panel2), name);
        group->addButton(b);
        connect(b, &QRadioButton::clicked, this, handler);
        return b;
    };
    RadioButtonDoNotNameThem = radio("RadioButtonDoNotNameThem", "Do Not Name Them",
                                     &TFENNamingInstructionsDialog::RadioButtonDoNotNameThemClick);
    RadioButtonCreateSequentialNames = radio("RadioButtonCreateSequentialNames", "Create Sequential Names",
                                             &TFENNamingInstructionsDialog::RadioButtonCreateSequentialNamesClick);
    RadioButtonUseWhitePlayerNames = radio("RadioButtonUseWhitePlayerNames", "Use White Player Names",
                                           &TFENNamingInstructionsDialog::RadioButtonUseWhitePlayerNamesClick);
    RadioButtonUseBlackPlayerNames = radio("RadioButtonUseBlackPlayerNames", "Use Black Player Names",
                                           &TFENNamingInstructionsDialog::RadioButtonUseBlackPlayerNamesClick);
    RadioButtonUseWhiteAndBlackNames = radio("RadioButtonUseWhiteAndBlackNames", "Use White and Black Names",
                                             &TFENNamingInstructionsDialog::RadioButtonUseWhiteAndBlackNamesClick);
    RadioButtonUseFENNotation = radio("RadioButtonUseFENNotation", "Use FEN Notation",
                                      &TFENNamingInstructionsDialog::RadioButtonUseFENNotationClick);
    auto* p2 = new QVBoxLayout(panel2);
    // Runs after all six buttons are assigned, because RadioButtonOf returns the members as they
    // are at that moment. It also makes the order on screen follow the mode numbers.
    for (int mode = 1; mode <= 6; ++mode)
        p2->addWidget(RadioButtonOf(mode));

    Label1 = Named(new QLabel("Sequential Position Name", this), "Label1");
    Label2 = Named(new QLabel("Start With Number", this), "Label2");
    SequentialNameEditor = Named(new QLineEdit(this), "SequentialNameEditor");
    SequentialNumberSpinEdit = Named(new QSpinBox(this), "SequentialNumberSpinEdit");
    // A spin box starts with the range 0..99 and would clamp a stored 150 to 99; the full int
    // range takes the preference unchanged.
    SequentialNumberSpinEdit->setRange(INT_MIN, INT_MAX);
    DoNotOverwriteExistingNamesCheckBox =
        Named(new QCheckBox("Do Not Overwrite Existing Names", this), "DoNotOverwriteExistingNamesCheckBox");
    PositionNameLabel = Named(new QLabel(this), "PositionNameLabel");
    Button1 = Named(new QPushButton("OK", this), "Button1");
    CancelButton = Named(new QPushButton("Cancel", this), "CancelButton");
    // Lets Enter confirm the dialog, although Cancel stands first in the button row.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(SequentialNameEditor, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(SequentialNumberSpinEdit, 1, 1);
    // Spans both grid columns, as does the sample name below it, since neither has a caption of
    // its own.
    grid->addWidget(DoNotOverwriteExistingNamesCheckBox, 2, 0, 1, 2);
    grid->addWidget(PositionNameLabel, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelButton);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text1);
    layout->addWidget(panel1);
    layout->addWidget(panel2);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// These numbers are what the preferences store, so giving a button another number changes the
// meaning of settings already saved. Callers that pass a number from outside 1..6 must check for
// null.
QRadioButton* TFENNamingInstructionsDialog::RadioButtonOf(int mode) const
{
    switch (mode) {
    case 1: return RadioButtonDoNotNameThem;
    case 2: return RadioButtonCreateSequentialNames;
    case 3: return RadioButtonUseWhitePlayerNames;
    case 4: return RadioButtonUseBlackPlayerNames;
    case 5: return RadioButtonUseWhiteAndBlackNames;
    case 6: return RadioButtonUseFENNotation;
    default: return nullptr;
    }
}

// Fills the labels and keeps copies for PreviewName. The sample name is not refreshed here;
// Execute does that once the mode is known.
void TFENNamingInstructionsDialog::Setup(const std::string& white, const std::string& black, const std::string& fen)
{
    fWhite = white;
    fBlack = black;
    fFEN = fen;
    WhitePlayerLabel->setText(QString::fromStdString(white));
    BlackPlayerLabel->setText(QString::fromStdString(black));
    FenLabel->setText(QString::fromStdString(fen));
}

// Reads the choice from the buttons themselves, so there is no separate copy to keep in step. The
// result is 0 while no button is ticked.
int TFENNamingInstructionsDialog::SelectedMode() const
{
    for (int mode = 1; mode <= 6; ++mode)
        if (RadioButtonOf(mode)->isChecked())
            return mode;
    return 0;
}

// With "Puzzle" and 7 in the controls, mode 2 gives "Puzzle-0007"; mode 5 joins the two players
// with a hyphen. Mode 1 and no choice both give an empty name.
std::string TFENNamingInstructionsDialog::PreviewName() const
{
    switch (SelectedMode()) {
    case 2: return SequentialNameEditor->text().toStdString() + "-" + ZeroPadded(SequentialNumberSpinEdit->value());
    case 3: return fWhite;
    case 4: return fBlack;
    case 5: return fWhite + "-" + fBlack;
    case 6: return fFEN;
    default: return {};
    }
}

// The name and number can be edited only in mode 2, the one mode whose name uses them. Call it
// after any change of mode made in code.
void TFENNamingInstructionsDialog::RefreshPreview()
{
    const bool sequential = SelectedMode() == 2;
    SequentialNameEditor->setEnabled(sequential);
    SequentialNumberSpinEdit->setEnabled(sequential);
    PositionNameLabel->setText(QString::fromStdString(PreviewName()));
}

bool TFENNamingInstructionsDialog::Execute()
{
    // The stored number is not assumed to have a button, hence the null check on the next line.
    const int mode = gPreferences.FENImportNamingInstruction;
    if (QRadioButton* b = RadioButtonOf(mode)) {
        b->setChecked(true);
    } else {
        // No button for a mode outside 1..6: clear the exclusive group's choice.
        for (int m = 1; m <= 6; ++m) {
            RadioButtonOf(m)->setAutoExclusive(false);
            RadioButtonOf(m)->setChecked(false);
            RadioButtonOf(m)->setAutoExclusive(true);
        }
    }
    // The controls are loaded again at each run, so edits from a cancelled run do not come back.
    DoNotOverwriteExistingNamesCheckBox->setChecked(gPreferences.FENImportDoNotOverwriteExistingNames);
    SequentialNameEditor->setText(QString::fromStdString(gPreferences.FENImportStartingSequentialName));
    SequentialNumberSpinEdit->setValue(gPreferences.FENImportStartingSequentialNumber);
    // Must follow the loading above, because the sample name is built from the controls, and
    // setting them in code does not trigger the click handlers.
    RefreshPreview();
    if (RunModalDialog(*this) != QDialog::Accepted)
        return false;
    // With no button ticked the mode is 0, which is not stored; the preference keeps its old
    // number.
    if (int selected = SelectedMode())
        gPreferences.FENImportNamingInstruction = selected;
    // Name and number are stored in every mode, even when their fields are disabled, so they are
    // still there when sequential names are chosen later.
    gPreferences.FENImportStartingSequentialName = SequentialNameEditor->text().toStdString();
    gPreferences.FENImportStartingSequentialNumber = SequentialNumberSpinEdit->value();
    gPreferences.FENImportDoNotOverwriteExistingNames = DoNotOverwriteExistingNamesCheckBox->isChecked();
    return true;
}
