/*
 * Builds and runs the modal dialogs of a training session, and finds the address of a help page.
 * The options dialog works directly on gPreferences: FieldsOf turns a mode into pointers to its
 * settings, ChangeControlsToMatchMode reads through them, and StoreControls writes through them
 * when Start is clicked. The smaller dialogs change no preferences; they report the user's answer
 * through Execute's result, DontShowAgain or GetChoice, and the caller acts on it. An answer is
 * read after Execute, because the next Execute resets the check box or the choice.
 */
#include "TrainingDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>

#include "DialogControls.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "TrainingRules.h"
#include "Utils.h"

using dialog_controls::Named;
using dialog_controls::NamedButton;
using dialog_controls::NamedLabel;

namespace {

QCheckBox* CheckBox(const char* name, const char* text, QWidget* parent)
{
    return Named(new QCheckBox(QString::fromUtf8(text), parent), name);
}

// The parent matters here: Qt makes radio buttons with the same parent exclusive, so each group of
// choices needs a parent widget of its own.
QRadioButton* Radio(const char* name, const char* text, QWidget* parent)
{
    return Named(new QRadioButton(text, parent), name);
}

QSpinBox* Spin(const char* name, int minimum, int maximum, QWidget* parent)
{
    auto* spin = Named(new QSpinBox(parent), name);
    spin->setRange(minimum, maximum);
    return spin;
}

// Fields of one mode's settings in the preferences.
struct TModeFields {
    // Holds the index of the checked button in playsButtons: 0 White, 1 Black, 2 Both Sides, 3 Do
    // Not Play.
    TTrainingComputerPlays* ComputerPlays;
    bool* ComputerMustPlayTop;
    bool* HumanMustPlayTop;
    bool* ShowNotInTheBook;
    bool* ShowNoMoreCandidates;
    bool* ShowTrainingComplete;   // null in kRandom
    bool* HideInformation;
    // Holds the index of the checked button in rewindButtons: 0 Starting Position, 1 Where
    // Training Began, 2 Last Branch.
    TTrainingRewindTo* RewindTo;
    std::int32_t* InARow;          // null in kRandom
    std::int32_t* FirstTimeCredit;   // null in kRandom
};

// Gives load and store one shared mapping from a mode to its settings, so the two can't drift
// apart. The pointers refer to the global preferences themselves, and a write through them takes
// effect at once. The initializers are positional: they must follow the member order of
// TModeFields, and since many members are bool pointers, the compiler would accept two of them
// swapped.
TModeFields FieldsOf(int mode)
{
    TProgramPreferencesRecord& p = gPreferences;
    switch (mode) {
    case kRandom:
        // Random keeps no completion message, streak target or first credit, hence the three null
        // pointers. Callers test TrainingModeIsCoverage before they follow them.
        return {&p.TrainingRandomComputerPlays, &p.TrainingRandomComputerMustPlayTopCandidate,
                &p.TrainingRandomHumanMustPlayTopCandidate, &p.TrainingRandomShowNotInTheBookMessage,
                &p.TrainingRandomShowNoMoreCandidatesMessage, nullptr, &p.TrainingRandomHideInformation,
                &p.TrainingRandomRewindTo, nullptr, nullptr};
    case kRandomCoverage:
        return {&p.TrainingRandomCoverageComputerPlays, &p.TrainingRandomCoverageComputerMustPlayTopCandidate,
                &p.TrainingRandomCoverageHumanMustPlayTopCandidate, &p.TrainingRandomCoverageShowNotInTheBookMessage,
                &p.TrainingRandomCoverageShowNoMoreCandidatesMessage,
                &p.TrainingRandomCoverageShowTrainingCompleteMessage, &p.TrainingRandomCoverageHideInformation,
                &p.TrainingRandomCoverageRewindTo, &p.TrainingRandomCoverageHowManyInARowToComplete,
                &p.TrainingRandomCoverageFirstTimeCredit};
    case kSequentialCoverage:
        return {&p.TrainingSequentialCoverageComputerPlays, &p.TrainingSequentialCoverageComputerMustPlayTopCandidate,
                &p.TrainingSequentialCoverageHumanMustPlayTopCandidate,
                &p.TrainingSequentialCoverageShowNotInTheBookMessage,
                &p.TrainingSequentialCoverageShowNoMoreCandidatesMessage,
                &p.TrainingSequentialCoverageShowTrainingCompleteMessage,
                &p.TrainingSequentialCoverageHideInformation, &p.TrainingSequentialCoverageRewindTo,
                &p.TrainingSequentialCoverageHowManyInARowToComplete, &p.TrainingSequentialCoverageFirstTimeCredit};
    }
    // Reached for a value that is none of the three modes, for example the index -1 of a combo box
    // without a selection.
    InternalCheckFailure("TPreTrainingDialog has a bad training mode.");
}

} // namespace

// Resolves the address on each call, so a change of the environment variable counts from the next
// click on the help button.
std::string TrainingHelpAddress(const std::string& helpName)
{
    // An empty variable counts as unset. Nothing is put between base and page name, so the base
    // must bring its own closing separator.
    if (const char* base = std::getenv("ORVANTA_HELP_ADDRESS"); base && *base)
        return std::string(base) + helpName + ".html";
    const QString page = QCoreApplication::applicationDirPath() + "/Resources/Help/" +
                         QString::fromStdString(helpName) + ".html";
    // Going through QUrl turns the path into a proper file address, whatever the platform's path
    // form.
    return QUrl::fromLocalFile(page).toString().toStdString();
}

// Creates the controls without loading any settings; Execute does that before each showing. Every
// widget has the dialog or one of its group boxes as parent, so Qt deletes them together with the
// dialog.
TPreTrainingDialog::TPreTrainingDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PreTrainingDialog");
    setWindowTitle("Training");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    TrainingModeComboBox = Named(new QComboBox(this), "TrainingModeComboBox");
    // The order is fixed: the index of an item is used as the TTrainingMode value, both when
    // loading and when storing. A new or moved item needs the same change in the enumeration.
    TrainingModeComboBox->addItems({"Random", "Random with Coverage", "Sequential with Coverage"});
    HelpSpeedButton = NamedButton("HelpSpeedButton", "?", this);
    top->addWidget(TrainingModeComboBox, 1);
    top->addWidget(HelpSpeedButton);
    layout->addLayout(top);

    auto* columns = new QHBoxLayout;
    // This box and the rewind box below are the parents of their radio buttons, which keeps the
    // two choices independent. With the dialog as common parent, checking a rewind target would
    // uncheck the computer's side.
    auto* plays = new QGroupBox("Computer Plays", this);
    auto* playsLayout = new QVBoxLayout(plays);
    ComputerPlaysWhiteRadioButton = Radio("ComputerPlaysWhiteRadioButton", "White", plays);
    ComputerPlaysBlackRadioButton = Radio("ComputerPlaysBlackRadioButton", "Black", plays);
    ComputerPlaysBothSidesRadioButton = Radio("ComputerPlaysBothSidesRadioButton", "Both Sides", plays);
    ComputerDoesNotPlayRadioButton = Radio("ComputerDoesNotPlayRadioButton", "Do Not Play", plays);
    for (QRadioButton* r : {ComputerPlaysWhiteRadioButton, ComputerPlaysBlackRadioButton,
                            ComputerPlaysBothSidesRadioButton, ComputerDoesNotPlayRadioButton})
        playsLayout->addWidget(r);
    auto* rewind = new QGroupBox("After Training Rewind To", this);
    auto* rewindLayout = new QVBoxLayout(rewind);
    RewindToStartingPositionRadioButton = Radio("RewindToStartingPositionRadioButton", "Starting Position", rewind);
    RewindToWhereTrainingBeganRadioButton =
        Radio("RewindToWhereTrainingBeganRadioButton", "Where Training Began", rewind);
    RewindToLastBranchRadioButton = Radio("RewindToLastBranchRadioButton", "Last Branch", rewind);
    for (QRadioButton* r :
         {RewindToStartingPositionRadioButton, RewindToWhereTrainingBeganRadioButton, RewindToLastBranchRadioButton})
        rewindLayout->addWidget(r);
    auto* groups = new QVBoxLayout;
    groups->addWidget(plays);
    groups->addWidget(rewind);
    columns->addLayout(groups);

    auto* options = new QVBoxLayout;
    ComputerMustPlayTopCandidateCheckBox =
        CheckBox("ComputerMustPlayTopCandidateCheckBox", "Computer Must Play Top Candidate", this);
    UserMustPlayTopCandidateCheckBox = CheckBox("UserMustPlayTopCandidateCheckBox", "User Must Play Top Candidate", this);
    ShowNotACandidateMessageCheckBox =
        CheckBox("ShowNotACandidateMessageCheckBox", "Show \"Not a Candidate\" Message", this);
    ShowNoMoreCandidatesMessageCheckBox =
        CheckBox("ShowNoMoreCandidatesMessageCheckBox", "Show \"No More Candidates\" Message", this);
    ShowTrainingCompleteMessageCheckBox =
        CheckBox("ShowTrainingCompleteMessageCheckBox", "Show \"Training Complete\" Message", this);
    HideInformationCheckBox = CheckBox("HideInformationCheckBox", "Hide Information", this);
    for (QCheckBox* c : {ComputerMustPlayTopCandidateCheckBox, UserMustPlayTopCandidateCheckBox,
                         ShowNotACandidateMessageCheckBox, ShowNoMoreCandidatesMessageCheckBox,
                         ShowTrainingCompleteMessageCheckBox, HideInformationCheckBox})
        options->addWidget(c);
    auto* numbers = new QGridLayout;
    InARowToCompleteLabel = new QLabel("In a row to complete", this);
    // The spin box limits what is shown as well as what is typed: a stored 0 appears as 1, and
    // Start then writes 1 back. The same holds for the ranges of the other two spin boxes.
    InARowToCompleteSpinEdit = Spin("InARowToCompleteSpinEdit", 1, 100, this);
    FirstTimeCreditLabel = new QLabel("First time credit", this);
    // Unlike the streak, the credit may be 0, so that a line played correctly for the first time
    // earns nothing yet.
    FirstTimeCreditSpinEdit = Spin("FirstTimeCreditSpinEdit", 0, 100, this);
    LimitTrainingToMoveNumberCheckBox =
        CheckBox("LimitTrainingToMoveNumberCheckBox", "Limit Training to Move Number", this);
    LimitTrainingToMoveNumberSpinEdit = Spin("LimitTrainingToMoveNumberSpinEdit", 3, 200, this);
    ShowReachedDepthLimitMessageCheckBox =
        CheckBox("ShowReachedDepthLimitMessageCheckBox", "Show \"Reached Depth Limit\" Message", this);
    numbers->addWidget(InARowToCompleteLabel, 0, 0);
    numbers->addWidget(InARowToCompleteSpinEdit, 0, 1);
    numbers->addWidget(FirstTimeCreditLabel, 1, 0);
    numbers->addWidget(FirstTimeCreditSpinEdit, 1, 1);
    numbers->addWidget(LimitTrainingToMoveNumberCheckBox, 2, 0);
    numbers->addWidget(LimitTrainingToMoveNumberSpinEdit, 2, 1);
    // Spans both columns, as this check box has no spin box beside it.
    numbers->addWidget(ShowReachedDepthLimitMessageCheckBox, 3, 0, 1, 2);
    options->addLayout(numbers);
    options->addStretch(1);
    columns->addLayout(options);
    layout->addLayout(columns);

    auto* buttons = new QHBoxLayout;
    StartButton = NamedButton("StartButton", "Start", this);
    // Makes the Enter key act as Start.
    StartButton->setDefault(true);
    CancelButton = NamedButton("CancelButton", "Cancel", this);
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(StartButton);
    layout->addLayout(buttons);
    // The controls are stored before accept ends the modal run, so the preferences are already up
    // to date when Execute returns True. Cancel goes straight to reject and leaves them untouched.
    connect(StartButton, &QPushButton::clicked, this, [this] {
        StoreControls();
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpSpeedButton, &QPushButton::clicked, this, [this] { HelpSpeedButtonClick(); });
    // Connected last on purpose: filling the combo box moves its index from -1 to 0, and a handler
    // connected by then would run ChangeControlsToMatchMode on controls that were still null.
    connect(TrainingModeComboBox, &QComboBox::currentIndexChanged, this, [this] { TrainingModeComboBoxChange(); });
}

// Can be called repeatedly on one dialog: the controls are loaded afresh from the preferences each
// time, so edits left behind by a cancelled run don't reappear.
bool TPreTrainingDialog::Execute(const std::string& helpName)
{
    // Only the page name is kept; HelpSpeedButtonClick makes the full address from it when needed.
    fHelpURL = helpName;
    {
        // Only this selection is quiet: a mode the user picks later loads its own settings.
        const QSignalBlocker quiet(TrainingModeComboBox);
        TrainingModeComboBox->setCurrentIndex(gPreferences.TrainingMode);
    }
    // Called directly because the blocked signal didn't do it, and because no signal would come
    // anyway if the index was already right.
    ChangeControlsToMatchMode();
    return RunModalDialog(*this) == QDialog::Accepted;
}

// Loads the controls from the preferences of the mode selected in the combo box, both on opening
// and on each change of mode. Nothing is stored first, so switching modes replaces edits that
// weren't confirmed with Start, including those to the move limit. Must not be called while the
// combo box has no selection, as FieldsOf then fails.
void TPreTrainingDialog::ChangeControlsToMatchMode()
{
    const int mode = TrainingModeComboBox->currentIndex();
    const TModeFields f = FieldsOf(mode);
    QRadioButton* const playsButtons[] = {ComputerPlaysWhiteRadioButton, ComputerPlaysBlackRadioButton,
                                          ComputerPlaysBothSidesRadioButton, ComputerDoesNotPlayRadioButton};
    // Exactly one button matches a value from 0 to 3. Qt ignores the unchecking of an exclusive
    // group's checked button, so the old choice goes only when the matching button is checked:
    // with White checked and 2 stored, White stays until i reaches 2.
    for (int i = 0; i < 4; ++i)
        playsButtons[i]->setChecked(*f.ComputerPlays == i);
    QRadioButton* const rewindButtons[] = {RewindToStartingPositionRadioButton, RewindToWhereTrainingBeganRadioButton,
                                           RewindToLastBranchRadioButton};
    for (int i = 0; i < 3; ++i)
        rewindButtons[i]->setChecked(*f.RewindTo == i);
    ComputerMustPlayTopCandidateCheckBox->setChecked(*f.ComputerMustPlayTop);
    UserMustPlayTopCandidateCheckBox->setChecked(*f.HumanMustPlayTop);
    ShowNotACandidateMessageCheckBox->setChecked(*f.ShowNotInTheBook);
    ShowNoMoreCandidatesMessageCheckBox->setChecked(*f.ShowNoMoreCandidates);
    HideInformationCheckBox->setChecked(*f.HideInformation);
    const bool coverage = TrainingModeIsCoverage(static_cast<TTrainingMode>(mode));
    // Plain Random has no streaks to complete, so these controls are greyed out instead of hidden
    // and the layout stays still.
    for (QWidget* w : std::initializer_list<QWidget*>{InARowToCompleteLabel, InARowToCompleteSpinEdit,
                                                      FirstTimeCreditLabel, FirstTimeCreditSpinEdit,
                                                      ShowTrainingCompleteMessageCheckBox})
        w->setEnabled(coverage);
    // The order of the operands matters: in Random the pointer is null, and coverage being false
    // keeps it from being followed. The disabled box then shows unchecked.
    ShowTrainingCompleteMessageCheckBox->setChecked(coverage && *f.ShowTrainingComplete);
    // InARow and FirstTimeCredit are null in Random too; the disabled spin boxes simply keep their
    // last numbers.
    if (coverage) {
        InARowToCompleteSpinEdit->setValue(*f.InARow);
        FirstTimeCreditSpinEdit->setValue(*f.FirstTimeCredit);
    }
    // The move limit and its message are single settings shared by all modes, which is why they
    // don't come from FieldsOf.
    LimitTrainingToMoveNumberCheckBox->setChecked(gPreferences.TrainingLimitedByMoves);
    LimitTrainingToMoveNumberSpinEdit->setValue(gPreferences.TrainingLimitedNumberOfMoves);
    ShowReachedDepthLimitMessageCheckBox->setChecked(gPreferences.TrainingShowLimitedReachedMessage);
}

// The reverse of ChangeControlsToMatchMode: writes the selected mode, the shared move limit and
// the settings of that one mode. The settings of the other two modes stay as they were. A setting
// added to one of these methods has to be added to the other.
void TPreTrainingDialog::StoreControls()
{
    const int mode = TrainingModeComboBox->currentIndex();
    gPreferences.TrainingMode = static_cast<TTrainingMode>(mode);
    gPreferences.TrainingLimitedByMoves = LimitTrainingToMoveNumberCheckBox->isChecked();
    gPreferences.TrainingLimitedNumberOfMoves = LimitTrainingToMoveNumberSpinEdit->value();
    gPreferences.TrainingShowLimitedReachedMessage = ShowReachedDepthLimitMessageCheckBox->isChecked();
    const TModeFields f = FieldsOf(mode);
    QRadioButton* const playsButtons[] = {ComputerPlaysWhiteRadioButton, ComputerPlaysBlackRadioButton,
                                          ComputerPlaysBothSidesRadioButton, ComputerDoesNotPlayRadioButton};
    // Exclusive buttons leave at most one checked. If none is, the stored value stays instead of
    // being overwritten with a default.
    for (int i = 0; i < 4; ++i)
        if (playsButtons[i]->isChecked())
            *f.ComputerPlays = static_cast<TTrainingComputerPlays>(i);
    QRadioButton* const rewindButtons[] = {RewindToStartingPositionRadioButton, RewindToWhereTrainingBeganRadioButton,
                                           RewindToLastBranchRadioButton};
    for (int i = 0; i < 3; ++i)
        if (rewindButtons[i]->isChecked())
            *f.RewindTo = static_cast<TTrainingRewindTo>(i);
    *f.ComputerMustPlayTop = ComputerMustPlayTopCandidateCheckBox->isChecked();
    *f.HumanMustPlayTop = UserMustPlayTopCandidateCheckBox->isChecked();
    *f.ShowNotInTheBook = ShowNotACandidateMessageCheckBox->isChecked();
    *f.ShowNoMoreCandidates = ShowNoMoreCandidatesMessageCheckBox->isChecked();
    *f.HideInformation = HideInformationCheckBox->isChecked();
    // Needed for more than tidiness: in Random the three pointers used here are null.
    if (TrainingModeIsCoverage(static_cast<TTrainingMode>(mode))) {
        *f.ShowTrainingComplete = ShowTrainingCompleteMessageCheckBox->isChecked();
        *f.InARow = InARowToCompleteSpinEdit->value();
        *f.FirstTimeCredit = FirstTimeCreditSpinEdit->value();
    }
}

// Opens the page without closing the dialog, so the edits made so far remain.
void TPreTrainingDialog::HelpSpeedButtonClick() { TURLOpener::Open(TrainingHelpAddress(fHelpURL)); }

namespace {

// Shared by the dialogs that can be silenced. The box only records the wish; turning the matching
// preference off is left to the caller.
QCheckBox* DontShowAgainBox(QDialog* dialog)
{
    return CheckBox("DontShowAgainCheckBox", "Don't show this message again", dialog);
}

// Relabels the standard buttons but keeps their roles, so "Continue Training" is still Ok and
// "Stop Here" still Cancel. Both must exist in the box, because button() returns null for one that
// doesn't.
QDialogButtonBox* Buttons(QDialog* dialog, const char* okText, const char* cancelText)
{
    QDialogButtonBox* buttons = dialog_controls::OkCancelButtons(dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(okText);
    buttons->button(QDialogButtonBox::Cancel)->setText(cancelText);
    return buttons;
}

} // namespace

TTrainingContinueDialog::TTrainingContinueDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("TrainingContinueDialog");
    setWindowTitle("Training");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("There are no more candidate moves in this line.", this));
    DontShowAgainCheckBox = DontShowAgainBox(this);
    layout->addWidget(DontShowAgainCheckBox);
    layout->addWidget(Buttons(this, "Continue Training", "Stop Here"));
}

// True means that training goes on. Closing the window or pressing Escape rejects the dialog and
// so counts as "Stop Here".
bool TTrainingContinueDialog::Execute()
{
    // Without this, a dialog shown a second time would still carry the tick from the first.
    DontShowAgainCheckBox->setChecked(false);
    return RunModalDialog(*this) == QDialog::Accepted;
}

// Valid after Execute whichever way the dialog was closed, since rejecting doesn't clear the tick.
bool TTrainingContinueDialog::DontShowAgain() const { return DontShowAgainCheckBox->isChecked(); }

TTrainingCompleteDialog::TTrainingCompleteDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("TrainingCompleteDialog");
    setWindowTitle("Training Complete");
    auto* layout = new QVBoxLayout(this);
    MessageLabel = NamedLabel("MessageLabel", this);
    layout->addWidget(MessageLabel);
    DontShowAgainCheckBox = DontShowAgainBox(this);
    layout->addWidget(DontShowAgainCheckBox);
    layout->addWidget(Buttons(this, "OK", "Cancel"));
}

// The text is set on each call, so one dialog can serve different messages.
bool TTrainingCompleteDialog::Execute(const std::string& text)
{
    MessageLabel->setText(QString::fromStdString(text));
    DontShowAgainCheckBox->setChecked(false);
    return RunModalDialog(*this) == QDialog::Accepted;
}

bool TTrainingCompleteDialog::DontShowAgain() const { return DontShowAgainCheckBox->isChecked(); }

// Lays out the figures but gives them no text. The caller fills the public labels before Execute,
// which merely shows them.
TTrainingResultsDialog::TTrainingResultsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("TrainingResultsDialog");
    setWindowTitle("Training Results");
    auto* layout = new QVBoxLayout(this);
    auto* figures = new QFormLayout;
    PlayedCorrectlyLabel = NamedLabel("PlayedCorrectlyLabel", this);
    ErrorsLabel = NamedLabel("ErrorsLabel", this);
    PercentageLabel = NamedLabel("PercentageLabel", this);
    MovesPerMinuteLabel = NamedLabel("MovesPerMinuteLabel", this);
    PeakSpeedLabel = NamedLabel("PeakSpeedLabel", this);
    ScoreLabel = NamedLabel("ScoreLabel", this);
    figures->addRow("Played Correctly:", PlayedCorrectlyLabel);
    figures->addRow("Errors:", ErrorsLabel);
    figures->addRow("Percentage:", PercentageLabel);
    figures->addRow("Moves per minute:", MovesPerMinuteLabel);
    figures->addRow("Peak Speed:", PeakSpeedLabel);
    figures->addRow("Score:", ScoreLabel);
    layout->addLayout(figures);
    auto* ok = NamedButton("OKButton", "OK", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

// The result is dropped, as the dialog has a single button and nothing to decide.
void TTrainingResultsDialog::Execute() { RunModalDialog(*this); }

TResetTrainingDialog::TResetTrainingDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("ResetTrainingDialog");
    setWindowTitle("Reset Training");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Every position of this ebook loses its training successes.\r"
                                 "This cannot be undone.",
                                 this));
    layout->addWidget(dialog_controls::OkCancelButtons(this));
}

// Only asks the question. Clearing the counters is up to the caller, and only when this returns
// True.
bool TResetTrainingDialog::Execute() { return RunModalDialog(*this) == QDialog::Accepted; }

// Offers three answers where a dialog result knows two, so each button notes its choice in fChoice
// and accepts.
TTrainingLoopDialog::TTrainingLoopDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("TrainingLoopDialog");
    setWindowTitle("Training Repetition");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("You are repeating this position.", this));
    auto* buttons = new QHBoxLayout;
    NextVariationButton = NamedButton("NextVariationButton", "Go To Next Variation", this);
    StopTrainingButton = NamedButton("StopTrainingButton", "Stop Training", this);
    ContinueTrainingButton = NamedButton("ContinueTrainingButton", "Continue Training", this);
    // Pairs each button with its answer, and also sets the order from left to right.
    const std::pair<QPushButton*, TTrainingLoopChoice> choices[] = {
        {NextVariationButton, kTrainingLoopChoiceNextVariation},
        {StopTrainingButton, kTrainingLoopChoiceStopTraining},
        {ContinueTrainingButton, kTrainingLoopChoiceContinueTraining}};
    for (const auto& [button, choice] : choices) {
        buttons->addWidget(button);
        // The choice is captured by value because the table is local to the constructor, while the
        // handler lives as long as the button.
        connect(button, &QPushButton::clicked, this, [this, choice = choice] {
            // Set before accept, so the choice is in place when Execute returns.
            fChoice = choice;
            accept();
        });
    }
    layout->addLayout(buttons);
}

void TTrainingLoopDialog::Execute()
{
    // Resets the answer of an earlier run. Closing the dialog without a button runs no handler,
    // and this value then stands.
    fChoice = kTrainingLoopChoiceContinueTraining;
    RunModalDialog(*this);
}
