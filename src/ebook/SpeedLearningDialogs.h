#pragma once
// The dialogs of speed learning: the selection's criteria, progress and results, and the
// playback dialog that shows the selected positions one after another on a timer.

#include <QDialog>

#include <cstdint>
#include <functional>

#include "GTypes.h"
#include "WalkProgressDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTimer;
class QWidget;
class TBook45;
class TChessSetupDiagram;

class TPreBatchSelectPositionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreBatchSelectPositionsDialog(QWidget* parent = nullptr);
    // The settings into the controls, shown modally; on OK back into the settings, True.
    bool Execute();

    QRadioButton* AddPositionsRadioButton = nullptr;
    QRadioButton* ErasePositionsRadioButton = nullptr;
    QRadioButton* StartingPositionRadioButton = nullptr;
    QRadioButton* CurrentPositionRadioButton = nullptr;
    QComboBox* SideToMoveComboBox = nullptr;
    QCheckBox* IncludeNamedPositionsCheckBox = nullptr;
    QCheckBox* IgnoreLeafNodesCheckBox = nullptr;
    QSpinBox* BeyondMoveSpinEdit = nullptr;
    QSpinBox* UpToMoveSpinEdit = nullptr;
};

class TSelectPositionsProgressDialog : public TWalkProgressDialog {
    Q_OBJECT
public:
    explicit TSelectPositionsProgressDialog(QWidget* parent = nullptr);
};

class TBatchSelectPositionsResultsDialog : public TWalkResultsDialog {
    Q_OBJECT
public:
    explicit TBatchSelectPositionsResultsDialog(QWidget* parent = nullptr);
};

enum TSpeedLearningPhase : std::uint8_t {
    kSpeedLearningPhaseNothingShowing,
    kSpeedLearningPhaseDiagramShowing,
    kSpeedLearningPhaseArrowShowing,
};

class TSpeedLearningDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSpeedLearningDialog(QWidget* parent = nullptr);
    ~TSpeedLearningDialog() override;

    void SetBook(TBook45* book) { fBook = book; }
    // Plays the ebook's speed-learning positions; True when closed by "Done" or by the end
    // of the positions (the sliders and check boxes are then stored in the settings).
    bool Execute();
    void PauseButtonClick();
    void SetPaused(bool paused);
    void SpeedLearningTimerTimer();
    // The clock of the phases, in milliseconds (a monotonic clock unless set; tests step it).
    void SetTickSource(std::function<std::uint64_t()> source);

    TBook45* fBook = nullptr;
    TChessSetupDiagram* fSetupDiagram = nullptr;
    ChessBoardType fCurrentChessBoard{};
    ChessMoveType fCurrentChessMove{};
    TSpeedLearningPhase fSpeedLearningPhase = kSpeedLearningPhaseNothingShowing;
    std::uint64_t fTimeToShiftToNextPhase = 0;
    int fDiagramPosition = 0;
    bool fFirstTimeDiagramWasDrawn = true;
    bool fPaused = false;
    bool fWantsToStop = false;
    bool fSpeedLearningTimerFired = false;

    QWidget* ControlStrip = nullptr;
    QPushButton* DoneButton = nullptr;
    QPushButton* PauseButton = nullptr;
    QLabel* PausedLabel = nullptr;
    QSlider* TimeBeforeArrowTrackBar = nullptr;
    QSlider* TimeAfterArrowTrackBar = nullptr;
    QSlider* TimeBetweenDiagramsTrackBar = nullptr;
    QCheckBox* LoopCheckBox = nullptr;
    QCheckBox* SideToMoveAtBottomCheckBox = nullptr;
    QProgressBar* ProgressGauge = nullptr;
    QLabel* TotalPositionsLabel = nullptr;
    QTimer* SpeedLearningTimer = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::uint64_t Now() const;
    void ShowPosition();
    void Finish(int result);

    std::function<std::uint64_t()> fTickSource;
};
