/*
 * Holds the dialogs for choosing speed learning positions and the one that plays them. The player
 * is a small state machine driven by a repeating timer: nothing showing, diagram showing, arrow
 * showing, and back to nothing with the next position read from fBook. Each phase sets a deadline
 * in fTimeToShiftToNextPhase, and ticks before it do nothing. Execute loads the first position and
 * the preferences before starting the timer, and stores the settings again only if the dialog ends
 * as accepted.
 */
#include "SpeedLearningDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "2DPieceLibraryPNG.h"
#include "Book45.h"
#include "ChessSetupDiagram.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "SpeedLearningRules.h"
#include "Utils.h"

namespace {

// Qt makes radio buttons with the same parent exclusive, so the parent passed here decides which
// buttons form one choice. The two pairs in the selection dialog stay independent because each has
// its own group box.
QRadioButton* Radio(const char* name, const char* text, QWidget* parent, QVBoxLayout* layout)
{
    auto* button = new QRadioButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    layout->addWidget(button);
    return button;
}

// The range 0 to 14 is a step, not a time; SpeedLearningDelayMilliseconds turns the step into
// milliseconds when a phase begins.
QSlider* Slider(const char* name, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(0, 14);
    return slider;
}

// Keeps the leading zero that squares on the first rank need in a diagram command, whose squares
// have a fixed width: 4 gives "04" and 34 gives "34".
std::string TwoDigits(int square) { return (square < 10 ? "0" : "") + std::to_string(square); }

} // namespace

TPreBatchSelectPositionsDialog::TPreBatchSelectPositionsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PreBatchSelectPositionsDialog");
    setWindowTitle("Select Positions for Speed Training");
    auto* layout = new QVBoxLayout(this);
    auto* addOrErase = new QGroupBox("Add or Erase", this);
    auto* addLayout = new QVBoxLayout(addOrErase);
    AddPositionsRadioButton = Radio("AddPositionsRadioButton", "Add positions to speed learning", addOrErase, addLayout);
    ErasePositionsRadioButton = Radio("ErasePositionsRadioButton", "Erase all speed learning positions before adding",
                                      addOrErase, addLayout);
    layout->addWidget(addOrErase);
    auto* startFrom = new QGroupBox("Start selecting from", this);
    auto* startLayout = new QVBoxLayout(startFrom);
    StartingPositionRadioButton = Radio("StartingPositionRadioButton", "Starting position", startFrom, startLayout);
    CurrentPositionRadioButton = Radio("CurrentPositionRadioButton", "Current position", startFrom, startLayout);
    layout->addWidget(startFrom);
    SideToMoveComboBox = new QComboBox(this);
    SideToMoveComboBox->setObjectName("SideToMoveComboBox");
    // The order of these items must follow TSelectPositionsSideToMove, because Execute converts
    // between index and enum value by a plain cast.
    SideToMoveComboBox->addItems({"Select only White to move", "Select only Black to move",
                                  "Select both White and Black to move"});
    layout->addWidget(SideToMoveComboBox);
    IncludeNamedPositionsCheckBox = new QCheckBox("Include named positions", this);
    IncludeNamedPositionsCheckBox->setObjectName("IncludeNamedPositionsCheckBox");
    layout->addWidget(IncludeNamedPositionsCheckBox);
    IgnoreLeafNodesCheckBox = new QCheckBox("Ignore positions that have no candidate moves", this);
    IgnoreLeafNodesCheckBox->setObjectName("IgnoreLeafNodesCheckBox");
    layout->addWidget(IgnoreLeafNodesCheckBox);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Both move limits share the range 0 to 500, and a stored value outside it is clamped when
    // Execute loads it. The two boxes are not checked against each other.
    auto spin = [this](const char* name) {
        auto* box = new QSpinBox(this);
        box->setObjectName(name);
        box->setRange(0, 500);
        return box;
    };
    BeyondMoveSpinEdit = spin("BeyondMoveSpinEdit");
    UpToMoveSpinEdit = spin("UpToMoveSpinEdit");
    form->addRow("Select positions beyond move", BeyondMoveSpinEdit);
    form->addRow("Select positions up until move", UpToMoveSpinEdit);
    AddOkCancelButtons(layout, this);
}

// Loads the stored selection options, runs the dialog and writes them back after OK. It only
// gathers the options; no position is added or erased here.
bool TPreBatchSelectPositionsDialog::Execute()
{
    // Checking one button of a pair unchecks the other. Any stored value other than kErase shows
    // as adding, and any start other than the current position shows as the starting position.
    TProgramPreferencesRecord& p = gPreferences;
    (p.SelectPositionsAppendOrErase == kErase ? ErasePositionsRadioButton : AddPositionsRadioButton)->setChecked(true);
    (p.SelectPositionsStartFrom == kSelectPositionsFromCurrentPosition ? CurrentPositionRadioButton
                                                                        : StartingPositionRadioButton)
        ->setChecked(true);
    // A stored value beyond the last choice falls back to White only, so the box always has a
    // valid index to cast back after OK.
    SideToMoveComboBox->setCurrentIndex(p.SelectPositionsSideToMove <= kSelectBothWhiteAndBlackToMove
                                            ? p.SelectPositionsSideToMove
                                            : kSelectOnlyWhiteToMove);
    IncludeNamedPositionsCheckBox->setChecked(p.SelectPositionsSelectNamedPositions);
    IgnoreLeafNodesCheckBox->setChecked(p.SelectPositionsIgnoreLeafNodes);
    BeyondMoveSpinEdit->setValue(p.SelectPositionsBeyondMove);
    UpToMoveSpinEdit->setValue(p.SelectPositionsUpToMove);
    // Leaving by any way other than OK returns before the first write, so the stored options stay
    // as they were.
    if (RunModalDialog(*this) != QDialog::Accepted)
        return false;
    p.SelectPositionsAppendOrErase = ErasePositionsRadioButton->isChecked() ? kErase : kAppend;
    p.SelectPositionsStartFrom = CurrentPositionRadioButton->isChecked() ? kSelectPositionsFromCurrentPosition
                                                                         : kSelectPositionsFromStartingPosition;
    p.SelectPositionsSideToMove = static_cast<TSelectPositionsSideToMove>(SideToMoveComboBox->currentIndex());
    p.SelectPositionsSelectNamedPositions = IncludeNamedPositionsCheckBox->isChecked();
    p.SelectPositionsIgnoreLeafNodes = IgnoreLeafNodesCheckBox->isChecked();
    p.SelectPositionsBeyondMove = BeyondMoveSpinEdit->value();
    p.SelectPositionsUpToMove = UpToMoveSpinEdit->value();
    return true;
}

TSelectPositionsProgressDialog::TSelectPositionsProgressDialog(QWidget* parent)
    : TWalkProgressDialog("SelectPositionsProgressDialog", "Select Positions",
                          {{nullptr, "PhaseLabel"},
                           {nullptr, "NamedBoardLabel"},
                           {"Total Number:", "TotalNumberLabel"},
                           {"Number Processed:", "NumberProcessedLabel"},
                           {"Speed:", "SpeedLabel"},
                           {"Depth:", "DepthLabel"},
                           {"Time:", "TimeLabel"}},
                          parent)
{
    // TotalNumberLabel is the one label left out of the reset list below, so the names there must
    // be kept in step with the rows passed to the base class.
    DoneStopButton->setText("Stop");
    ResetOnActivate({"PhaseLabel", "NamedBoardLabel", "SpeedLabel", "DepthLabel", "NumberProcessedLabel", "TimeLabel"},
                    false);
}

TBatchSelectPositionsResultsDialog::TBatchSelectPositionsResultsDialog(QWidget* parent)
    : TWalkResultsDialog("BatchSelectPositionsResultsDialog", "Select Positions Results",
                         {{"Positions considered", "PositionsConsideredLabel"},
                          {"Positions added to Speed Learning", "PositionsAddedLabel"}},
                         nullptr, parent)
{
}

// Builds the player once, without a book or a position; Execute prepares each run. The diagram
// belongs to no layout because ShowPosition moves and sizes it for every position.
TSpeedLearningDialog::TSpeedLearningDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("SpeedLearningDialog");
    setWindowTitle("Speed Learning");
    resize(820, 640);
    // FormCreate
    fFirstTimeDiagramWasDrawn = true;
    fSetupDiagram = new TChessSetupDiagram(this);
    fSetupDiagram->setObjectName("SpeedLearningDiagram");
    fSetupDiagram->hide();

    ControlStrip = new QWidget(this);
    ControlStrip->setObjectName("ControlStrip");
    auto* strip = new QHBoxLayout(ControlStrip);
    auto* sliders = new QFormLayout;
    TimeBeforeArrowTrackBar = Slider("TimeBeforeArrowTrackBar", ControlStrip);
    TimeAfterArrowTrackBar = Slider("TimeAfterArrowTrackBar", ControlStrip);
    TimeBetweenDiagramsTrackBar = Slider("TimeBetweenDiagramsTrackBar", ControlStrip);
    sliders->addRow("Time before arrow", TimeBeforeArrowTrackBar);
    sliders->addRow("Time after arrow", TimeAfterArrowTrackBar);
    sliders->addRow("Time between diagrams", TimeBetweenDiagramsTrackBar);
    strip->addLayout(sliders);
    auto* middle = new QVBoxLayout;
    LoopCheckBox = new QCheckBox("Loop", ControlStrip);
    LoopCheckBox->setObjectName("LoopCheckBox");
    SideToMoveAtBottomCheckBox = new QCheckBox("Side to move at bottom", ControlStrip);
    SideToMoveAtBottomCheckBox->setObjectName("SideToMoveAtBottomCheckBox");
    ProgressGauge = new QProgressBar(ControlStrip);
    ProgressGauge->setObjectName("ProgressGauge");
    auto* total = new QHBoxLayout;
    total->addWidget(new QLabel("Total positions", ControlStrip));
    TotalPositionsLabel = new QLabel(ControlStrip);
    TotalPositionsLabel->setObjectName("TotalPositionsLabel");
    total->addWidget(TotalPositionsLabel);
    middle->addWidget(LoopCheckBox);
    middle->addWidget(SideToMoveAtBottomCheckBox);
    middle->addWidget(ProgressGauge);
    middle->addLayout(total);
    strip->addLayout(middle);
    auto* buttons = new QVBoxLayout;
    PausedLabel = new QLabel("Paused", ControlStrip);
    PausedLabel->setObjectName("PausedLabel");
    PausedLabel->hide();
    PauseButton = new QPushButton("Pause", ControlStrip);
    PauseButton->setObjectName("PauseButton");
    // Without this, QDialog could treat the button as its default and press it on Enter. The same
    // holds for Done, which would end the session.
    PauseButton->setAutoDefault(false);
    DoneButton = new QPushButton("Done", ControlStrip);
    DoneButton->setObjectName("DoneButton");
    DoneButton->setAutoDefault(false);
    buttons->addWidget(PausedLabel);
    buttons->addWidget(PauseButton);
    buttons->addWidget(DoneButton);
    strip->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    // The stretch pushes the control strip to the bottom edge and leaves the space above it free
    // for the diagram. ShowPosition relies on this when it takes the top of the strip as the lower
    // limit.
    layout->addStretch(1);
    layout->addWidget(ControlStrip);

    SpeedLearningTimer = new QTimer(this);
    SpeedLearningTimer->setObjectName("SpeedLearningTimer");
    // The interval sets only how often the deadline is checked, not how long a phase lasts. A
    // phase ends at the first tick on or after its deadline, so usually up to about 36 ms late.
    SpeedLearningTimer->setInterval(36);
    // A position that cannot be read pauses the playing: Resume tries it again.
    connect(SpeedLearningTimer, &QTimer::timeout, this,
            [this] { RunGuarded([this] { SpeedLearningTimerTimer(); }, [this] { SetPaused(true); }); });
    connect(PauseButton, &QPushButton::clicked, this, [this] { PauseButtonClick(); });
    // Done ends the dialog as accepted, so the slider and check box settings are kept. Escape or
    // closing the window rejects it, and the changes are not stored.
    connect(DoneButton, &QPushButton::clicked, this, [this] { Finish(QDialog::Accepted); });
}

TSpeedLearningDialog::~TSpeedLearningDialog() = default;

// Replaces the built-in clock used by Now. The source must count in milliseconds, since delays in
// milliseconds are added to its values, and it should not run backwards. An empty function brings
// the built-in clock back.
void TSpeedLearningDialog::SetTickSource(std::function<std::uint64_t()> source) { fTickSource = std::move(source); }

std::uint64_t TSpeedLearningDialog::Now() const
{
    if (fTickSource)
        return fTickSource();
    // The clock is shared by all instances and starts at the first call. Its zero point does not
    // matter, because only times taken from the same clock are compared.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return static_cast<std::uint64_t>(clock.elapsed());
}

// Stops the timer before closing, so that no further tick can change the position while the modal
// run is ending.
void TSpeedLearningDialog::Finish(int result)
{
    SpeedLearningTimer->stop();
    done(result);
}

// The dialog object outlives its runs, so a timer left running would go on turning positions over
// while nothing is visible.
void TSpeedLearningDialog::hideEvent(QHideEvent* event)
{
    SpeedLearningTimer->stop();
    QDialog::hideEvent(event);
}

void TSpeedLearningDialog::closeEvent(QCloseEvent* event)
{
    SpeedLearningTimer->stop();
    QDialog::closeEvent(event);
}

// Plays the positions until the user leaves or the list ends. Returns true when the dialog was
// accepted and the settings were stored, and false when it was rejected or there was nothing to
// play. fBook must be set beforehand.
bool TSpeedLearningDialog::Execute()
{
    // The dialog lives on; it draws with the piece library of the main window showing it now.
    fSetupDiagram->SetPieceLibrary(MainFormPieceLibrary());
    // State left from an earlier run is reset here, since a run may have ended while paused.
    fSpeedLearningTimerFired = false;
    fWantsToStop = false;
    fPaused = false;
    PausedLabel->hide();
    PauseButton->setText("Pause");
    if (!fBook)
        InternalCheckFailure("TSpeedLearningDialog.Execute() fBook is nil");
    const int count = fBook->NumberOfSpeedLearningBoards();
    if (count == 0) {
        ShowModalMessage("There are no speed learning positions. Select some first.");
        return false;
    }
    // Fills the two members that the first tick draws from. As the count is above zero at this
    // point, a failed read means that the count and the table disagree, not that the list is
    // empty.
    if (!fBook->GetFirstSpeedLearningBoard(fCurrentChessBoard, fCurrentChessMove))
        InternalCheckFailure("The first position could not be read from the speed learning table.");
    ProgressGauge->setRange(0, count);
    ProgressGauge->setValue(0);
    TProgramPreferencesRecord& p = gPreferences;
    TimeBeforeArrowTrackBar->setValue(p.SpeedLearningTimeBeforeArrow);
    TimeAfterArrowTrackBar->setValue(p.SpeedLearningTimeAfterArrow);
    TimeBetweenDiagramsTrackBar->setValue(p.SpeedLearningTimeBetweenDiagrams);
    LoopCheckBox->setChecked(p.SpeedLearningLoop);
    SideToMoveAtBottomCheckBox->setChecked(p.SpeedLearningSideToMoveAtBottom);
    fSpeedLearningPhase = kSpeedLearningPhaseNothingShowing;
    // The deadline is already due, so the first tick shows the first position without the delay
    // between diagrams.
    fTimeToShiftToNextPhase = Now();
    fSetupDiagram->hide();
    SpeedLearningTimer->start();
    const int result = RunModalDialog(*this);
    SpeedLearningTimer->stop();
    if (result != QDialog::Accepted)
        return false;
    p.SpeedLearningTimeBeforeArrow = TimeBeforeArrowTrackBar->value();
    p.SpeedLearningTimeAfterArrow = TimeAfterArrowTrackBar->value();
    p.SpeedLearningTimeBetweenDiagrams = TimeBetweenDiagramsTrackBar->value();
    p.SpeedLearningLoop = LoopCheckBox->isChecked();
    p.SpeedLearningSideToMoveAtBottom = SideToMoveAtBottomCheckBox->isChecked();
    return true;
}

void TSpeedLearningDialog::PauseButtonClick() { SetPaused(!fPaused); }

// The timer keeps running during a pause and its ticks return early, but the deadline is not
// moved. With a deadline at 5000, a pause at 4000 and Resume at 9000, the next tick changes the
// phase at once.
void TSpeedLearningDialog::SetPaused(bool paused)
{
    fPaused = paused;
    PauseButton->setText(fPaused ? "Resume" : "Pause");
    PausedLabel->setVisible(fPaused);
}

// Draws the current position at the next place in the window. The diagram is hidden while its
// board, orientation and size change, so that no half-updated state is seen.
void TSpeedLearningDialog::ShowPosition()
{
    fSetupDiagram->hide();
    fSetupDiagram->AddCommand("CC");
    // With the box off, White is always at the bottom. With it on, White is there only when White
    // is to move, so Black's positions are turned round.
    fSetupDiagram->SetWhiteIsAtBottom(!SideToMoveAtBottomCheckBox->isChecked() || fCurrentChessBoard.WhiteOnMove);
    fSetupDiagram->SetBoard(fCurrentChessBoard);
    fDiagramPosition = NextDiagramPlace(fDiagramPosition);
    const int margin = MainFormPieceLibrary() ? MainFormPieceLibrary()->GetSpaceAroundDiagram() : 0;
    // The window width and the top of the strip are read afresh each time, so a resized window
    // takes effect from the next position on.
    const TDiagramSquare square = SpeedLearningDiagramSquare(fDiagramPosition, width(), ControlStrip->y(), margin);
    fSetupDiagram->SetSize(square.Left, square.Top, square.Side, square.Side);
    fSetupDiagram->Draw();
    fSetupDiagram->show();
    fFirstTimeDiagramWasDrawn = false;
}

// Moves the player on by at most one phase per tick. Each case does its work, sets the next
// deadline and names the next phase.
void TSpeedLearningDialog::SpeedLearningTimerTimer()
{
    if (fPaused || fSpeedLearningTimerFired)
        return;
    // A tick that arrives while an earlier one is still being handled is dropped. Release clears
    // the flag on every way out, including an exception from a failed read; if it stayed set, all
    // later ticks would be ignored.
    fSpeedLearningTimerFired = true;
    struct Release {
        bool& fired;
        ~Release() { fired = false; }
    } release{fSpeedLearningTimerFired};
    // Read once, so the time spent drawing counts as part of the delay and does not lengthen it.
    const std::uint64_t now = Now();
    if (now < fTimeToShiftToNextPhase)
        return;
    switch (fSpeedLearningPhase) {
    case kSpeedLearningPhaseNothingShowing:
        // Counted when a position appears: the first of 20 sets the gauge to 1, and the last one
        // fills it.
        ProgressGauge->setValue(ProgressGauge->value() + 1);
        ShowPosition();
        // The slider is read as the phase begins, so moving it changes the next wait of its kind,
        // not the one already running.
        fTimeToShiftToNextPhase = now + SpeedLearningDelayMilliseconds(TimeBeforeArrowTrackBar->value());
        fSpeedLearningPhase = kSpeedLearningPhaseDiagramShowing;
        break;
    case kSpeedLearningPhaseDiagramShowing:
        // Equal squares mean that there is no move to show. The phase still runs its full time,
        // only without an arrow.
        if (fCurrentChessMove.FromSquare != fCurrentChessMove.ToSquare) {
            fSetupDiagram->AddCommand("DA" + TwoDigits(fCurrentChessMove.FromSquare) +
                                      TwoDigits(fCurrentChessMove.ToSquare));
            fSetupDiagram->Draw();
        }
        fTimeToShiftToNextPhase = now + SpeedLearningDelayMilliseconds(TimeAfterArrowTrackBar->value());
        fSpeedLearningPhase = kSpeedLearningPhaseArrowShowing;
        break;
    case kSpeedLearningPhaseArrowShowing: {
        fSetupDiagram->hide();
        // Read first: a read that fails leaves the phase as it was, to be tried again.
        bool more = fBook->GetSpeedLearningBoardAfter(fCurrentChessBoard, fCurrentChessMove);
        // At the end of the list Loop starts over from the first position. The gauge returns to 0
        // because showing that position will raise it to 1. If even the first read finds nothing,
        // more stays false and the dialog ends.
        if (!more && LoopCheckBox->isChecked()) {
            more = fBook->GetFirstSpeedLearningBoard(fCurrentChessBoard, fCurrentChessMove);
            ProgressGauge->setValue(0);
        }
        fTimeToShiftToNextPhase = now + SpeedLearningDelayMilliseconds(TimeBetweenDiagramsTrackBar->value());
        fSpeedLearningPhase = kSpeedLearningPhaseNothingShowing;
        // Reaching the end without Loop finishes as accepted, so the settings are stored just as
        // they are after Done.
        if (!more || fWantsToStop)
            Finish(QDialog::Accepted);
        break;
    }
    }
}
