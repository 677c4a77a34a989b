/*
 * Builds a modal dialog and passes two preferences through it. The constructor makes and connects
 * the widgets; Execute loads the stored values into them, runs the dialog and acts on its result.
 * The two values are saved by different routes: the radio buttons through their click handlers,
 * the seconds through Execute.
 */
#include "AnimateGameDialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Globals.h"
#include "ModalRunner.h"

TAnimateGameDialog::TAnimateGameDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("AnimateGameDialog");
    setWindowTitle("Animate Game");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* secondsRow = new QHBoxLayout;
    auto* label = new QLabel("Seconds between moves", this);
    label->setObjectName("SecondsLabel");
    SecondsSpinBox = new QSpinBox(this);
    SecondsSpinBox->setObjectName("SecondsSpinBox");
    // The spin box clamps what it is given: a stored 5000 shows as 3600, and OK then stores 3600.
    SecondsSpinBox->setRange(0, 3600);
    SecondsSpinBox->setSingleStep(1);
    secondsRow->addWidget(label);
    secondsRow->addWidget(SecondsSpinBox);
    layout->addLayout(secondsRow);

    auto* panel = new QGroupBox("After Animation", this);
    panel->setObjectName("AfterAnimationPanel");
    auto* panelLayout = new QVBoxLayout(panel);
    RadioButtonStop = new QRadioButton("Stop", panel);
    RadioButtonStop->setObjectName("RadioButtonStop");
    RadioButtonAnimateThisGameAgain = new QRadioButton("Animate this game again", panel);
    RadioButtonAnimateThisGameAgain->setObjectName("RadioButtonAnimateThisGameAgain");
    RadioButtonAnimateNextGame = new QRadioButton("Animate next game", panel);
    RadioButtonAnimateNextGame->setObjectName("RadioButtonAnimateNextGame");
    auto* group = new QButtonGroup(this);
    const std::pair<QRadioButton*, TAfterAnimatingGame> choices[] = {
        {RadioButtonStop, kAfterAnimatingGameStop},
        {RadioButtonAnimateThisGameAgain, kAfterAnimatingGameRestartGame},
        {RadioButtonAnimateNextGame, kAfterAnimatingGameNextGame},
    };
    for (const auto& [button, value] : choices) {
        group->addButton(button);
        panelLayout->addWidget(button);
        // The handler copies the value because the choices array ends with the constructor. It
        // listens to clicked, which setChecked does not emit, so loading the stored choice in
        // Execute writes nothing back.
        connect(button, &QRadioButton::clicked, this, [v = value] { gPreferences.AfterAnimatingGame = v; });
    }
    layout->addWidget(panel);

    auto* buttons = new QHBoxLayout;
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(OKButton);
    layout->addLayout(buttons);
    // accept and reject close the dialog with the result code that Execute compares.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool TAnimateGameDialog::Execute()
{
    // The widgets are filled on each call, so seconds typed before an earlier Cancel do not
    // reappear.
    SecondsSpinBox->setValue(gPreferences.NumberOfSecondsToAnimate);
    // A stored value outside the three choices reads as Stop.
    switch (gPreferences.AfterAnimatingGame) {
    case kAfterAnimatingGameRestartGame: RadioButtonAnimateThisGameAgain->setChecked(true); break;
    case kAfterAnimatingGameNextGame: RadioButtonAnimateNextGame->setChecked(true); break;
    default: RadioButtonStop->setChecked(true); break;
    }
    // Closing by any way other than OK leaves the stored seconds as they were.
    if (RunModalDialog(*this) != QDialog::Accepted)
        return false;
    gPreferences.NumberOfSecondsToAnimate = SecondsSpinBox->value();
    return true;
}
