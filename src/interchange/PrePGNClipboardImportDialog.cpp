/*
 * Asks for the PGN import options in a modal dialog and keeps the answers in gPreferences. The
 * constructor builds the controls once and ties the two buttons to accept and reject; it reads no
 * settings. Execute loads the controls from gPreferences each time it is called, so edits dropped
 * by an earlier Cancel do not show up again, and copies them back only after OK.
 */
#include "PrePGNClipboardImportDialog.h"

#include "DialogControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Globals.h"
#include "ModalRunner.h"

using namespace dialog_controls;

TPrePGNClipboardImportDialog::TPrePGNClipboardImportDialog(QWidget* parent) : QDialog(parent)
{
    // Qt parent links own the widgets: those made with this or panel1 as parent are deleted along
    // with the dialog, so the member pointers need no delete.
    setObjectName("PrePGNClipboardImportDialog");
    setWindowTitle("Paste PGN");
    NumberOfPliesToImportSpinEdit = Named(new QSpinBox(this), "NumberOfPliesToImportSpinEdit");
    // A game holds at most 500 plies; fewer than one would import nothing.
    NumberOfPliesToImportSpinEdit->setRange(1, 500);
    Label1 = Named(new QLabel("Number of plies to import", this), "Label1");
    PutGameHeaderInLastCommentCheckBox = Named(
        new QCheckBox("Put the game information in the last position's comment", this),
        "PutGameHeaderInLastCommentCheckBox");
    // The box is a local because Execute needs only the check boxes inside it; the three colours
    // can be ticked independently of one another.
    auto* panel1 = Named(new QGroupBox(this), "Panel1");
    Label2 = Named(new QLabel("Highlight Novelties", panel1), "Label2");
    GreenCheckBox = Named(new QCheckBox("Green", panel1), "GreenCheckBox");
    YellowCheckBox = Named(new QCheckBox("Yellow", panel1), "YellowCheckBox");
    RedCheckBox = Named(new QCheckBox("Red", panel1), "RedCheckBox");
    auto* p1 = new QHBoxLayout(panel1);
    p1->addWidget(Label2);
    p1->addWidget(GreenCheckBox);
    p1->addWidget(YellowCheckBox);
    p1->addWidget(RedCheckBox);
    DoNotImportDuplicateCommmentLinesCheckBox = Named(new QCheckBox("Do not import duplicate comment lines", this),
                                                      "DoNotImportDuplicateCommmentLinesCheckBox");
    Button1 = Named(new QPushButton("OK", this), "Button1");
    Button2 = Named(new QPushButton("Cancel", this), "Button2");
    Button1->setDefault(true);
    // These two results are what Execute tells apart: only accept yields QDialog::Accepted.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // The two row layouts start without a parent; addLayout below hands them to the dialog's main
    // layout, which then owns them.
    auto* plies = new QHBoxLayout;
    plies->addWidget(NumberOfPliesToImportSpinEdit);
    plies->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(plies);
    layout->addWidget(PutGameHeaderInLastCommentCheckBox);
    layout->addWidget(DoNotImportDuplicateCommmentLinesCheckBox);
    layout->addWidget(panel1);
    layout->addLayout(buttons);
}

bool TPrePGNClipboardImportDialog::Execute()
{
    // The spin box clamps to its range of 1 to 500, so a stored 0 is shown as 1, and OK then
    // stores that 1.
    NumberOfPliesToImportSpinEdit->setValue(gPreferences.ImportNumberOfPlies);
    PutGameHeaderInLastCommentCheckBox->setChecked(gPreferences.ImportPutGameHeaderInLastPositionComment);
    DoNotImportDuplicateCommmentLinesCheckBox->setChecked(gPreferences.ImportSuppressDuplicateCommentLines);
    GreenCheckBox->setChecked(gPreferences.NoveltyHighlightColors.Green);
    YellowCheckBox->setChecked(gPreferences.NoveltyHighlightColors.Yellow);
    RedCheckBox->setChecked(gPreferences.NoveltyHighlightColors.Red);
    // Closing with Escape counts as reject too, so it leaves gPreferences as it was, just like
    // Cancel.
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
