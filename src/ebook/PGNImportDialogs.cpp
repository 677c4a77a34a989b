/*
 * Builds two dialogs in code, one asking for import options and one holding the figures of a
 * finished import, and formats a duration as text. The options dialog is a round trip through
 * gPreferences: Execute copies the stored values into the controls, runs the dialog modally and
 * copies the controls back only after OK. The summary dialog has no such step. Its labels start
 * empty and are public, so whoever shows it sets their texts first.
 */
#include "PGNImportDialogs.h"

#include "DialogControls.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Globals.h"
#include "ModalRunner.h"

using namespace dialog_controls;

// Creates the controls without loading any stored values, which is left to Execute so that one
// dialog can be run repeatedly. Each widget has the dialog or its group box as parent, so Qt
// deletes them together with the dialog.
TPrePGNImportDialog::TPrePGNImportDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PrePGNImportDialog");
    setWindowTitle("Import PGN");
    auto* layout = new QVBoxLayout(this);
    auto* from = new QHBoxLayout;
    from->addWidget(new QLabel("Importing From:", this));
    ImportingFromLabel = Named(new QLabel(this), "ImportingFromLabel");
    from->addWidget(ImportingFromLabel, 1);
    layout->addLayout(from);
    auto* plies = new QHBoxLayout;
    plies->addWidget(new QLabel("Number of Plies to Import", this));
    NumberOfPliesToImportSpinEdit = Named(new QSpinBox(this), "NumberOfPliesToImportSpinEdit");
    // The spin box clamps what it is given: a stored 0 shows as 1 and a stored 2000 as 999, and OK
    // then stores the clamped number.
    NumberOfPliesToImportSpinEdit->setRange(1, 999);
    plies->addWidget(NumberOfPliesToImportSpinEdit);
    layout->addLayout(plies);
    PutGameHeaderInLastCommentCheckBox = Named(
        new QCheckBox("Put the Game Header in the Last Position's Comment", this), "PutGameHeaderInLastCommentCheckBox");
    DoNotImportDuplicateCommmentLinesCheckBox = Named(new QCheckBox("Do not import duplicate comment lines", this),
                                                      "DoNotImportDuplicateCommmentLinesCheckBox");
    layout->addWidget(PutGameHeaderInLastCommentCheckBox);
    layout->addWidget(DoNotImportDuplicateCommmentLinesCheckBox);
    // These are check boxes, not radio buttons, so the three colours are independent: several may
    // be on at once, or none.
    auto* novelties = new QGroupBox("Highlight Novelties", this);
    auto* colours = new QHBoxLayout(novelties);
    GreenCheckBox = Named(new QCheckBox("Green", novelties), "GreenCheckBox");
    YellowCheckBox = Named(new QCheckBox("Yellow", novelties), "YellowCheckBox");
    RedCheckBox = Named(new QCheckBox("Red", novelties), "RedCheckBox");
    for (QCheckBox* box : {GreenCheckBox, YellowCheckBox, RedCheckBox})
        colours->addWidget(box);
    layout->addWidget(novelties);
    auto* buttons = new QHBoxLayout;
    OKButton = Named(new QPushButton("OK", this), "OKButton");
    CancelButton = Named(new QPushButton("Cancel", this), "CancelButton");
    OKButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(OKButton);
    layout->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The file name is only displayed here; the file is neither opened nor checked. Each run reloads
// every control, so edits left over from a cancelled run do not reappear.
bool TPrePGNImportDialog::Execute(const std::string& fileName)
{
    ImportingFromLabel->setText(QString::fromStdString(fileName));
    NumberOfPliesToImportSpinEdit->setValue(gPreferences.ImportNumberOfPlies);
    PutGameHeaderInLastCommentCheckBox->setChecked(gPreferences.ImportPutGameHeaderInLastPositionComment);
    DoNotImportDuplicateCommmentLinesCheckBox->setChecked(gPreferences.ImportSuppressDuplicateCommentLines);
    GreenCheckBox->setChecked(gPreferences.NoveltyHighlightColors.Green);
    YellowCheckBox->setChecked(gPreferences.NoveltyHighlightColors.Yellow);
    RedCheckBox->setChecked(gPreferences.NoveltyHighlightColors.Red);
    // Cancel, Escape and closing the window all end here, before the first write to gPreferences,
    // so the stored options change together or not at all.
    if (RunModalDialog(*this) != QDialog::Accepted)
        return false;
    gPreferences.ImportNumberOfPlies = NumberOfPliesToImportSpinEdit->value();
    gPreferences.ImportPutGameHeaderInLastPositionComment = PutGameHeaderInLastCommentCheckBox->isChecked();
    gPreferences.ImportSuppressDuplicateCommentLines = DoNotImportDuplicateCommmentLinesCheckBox->isChecked();
    gPreferences.NoveltyHighlightColors.Green = GreenCheckBox->isChecked();
    gPreferences.NoveltyHighlightColors.Yellow = YellowCheckBox->isChecked();
    gPreferences.NoveltyHighlightColors.Red = RedCheckBox->isChecked();
    return true;
}

TPGNImportSummaryDialog::TPGNImportSummaryDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PGNImportSummaryDialog");
    setWindowTitle("PGN Import Summary");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ImportingFromLabel = Named(new QLabel(this), "ImportingFromLabel");
    LinesReadLabel = Named(new QLabel(this), "LinesReadLabel");
    GamesImportedLabel = Named(new QLabel(this), "GamesImportedLabel");
    TimeElapsedLabel = Named(new QLabel(this), "TimeElapsedLabel");
    form->addRow("Importing From:", ImportingFromLabel);
    form->addRow("Lines Read:", LinesReadLabel);
    form->addRow("Games Imported:", GamesImportedLabel);
    form->addRow("Time Elapsed:", TimeElapsedLabel);
    layout->addLayout(form);
    MessageLabel = Named(new QLabel(this), "MessageLabel");
    layout->addWidget(MessageLabel);
    OKButton = Named(new QPushButton("OK", this), "OKButton");
    layout->addWidget(OKButton, 0, Qt::AlignRight);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// The minutes are the whole quotient and are not split into hours: 125 gives "2:05" and 3725 gives
// "62:05". The padding zero is added only to seconds below 10. Expects a count of zero or more.
std::string ElapsedTimeText(long long seconds)
{
    const long long s = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}
