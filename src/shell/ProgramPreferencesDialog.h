#pragma once
// The preferences dialog: five tabs over the program-wide preferences. Execute fills the
// controls from gPreferences and writes them back on OK. The Diagram tab works at once on
// the main window's piece-set library, so every board follows it while the dialog is open;
// Cancel gives the library its look from before. The two reference files take effect the
// moment they are chosen and stay chosen on Cancel. Made once and reused.

#include <QDialog>
#include <QStringList>

#include <functional>
#include <string>

#include "Diagram2DPreferences.h"
#include "EbookWindowRegistry.h"
#include "GTypes.h"
#include "ShortString.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;
class T2DPieceLibraryPNG;
class TChessDiagram2D;
class TColorPickerDialog;

// Animation speed and the track bar position that shows it (0 .. 11, 11 = not animated).
int SpeedTrackBarPosition(std::uint64_t speed);
std::uint64_t AnimationSpeedOfTrackBar(int position);
// Piece set and its combo item (0 .. 4).
int PieceSetComboItem(T2DChessGraphicsKind kind);
T2DChessGraphicsKind PieceSetOfComboItem(int item);
// The nickname of an engine file: the name before the first ".EXE" (any case) when that
// lies at position 2 or later, else the whole name.
std::string EngineNicknameOfFile(const std::string& fileName);

class TProgramPreferencesDialog : public QDialog {
    Q_OBJECT
public:
    TProgramPreferencesDialog(T2DPieceLibraryPNG* library, TColorPickerDialog* colorPicker,
                              QWidget* parent = nullptr);
    ~TProgramPreferencesDialog() override;

    // True when the dialog closed with OK and gPreferences holds its values.
    bool Execute();

    QTabWidget* TabControl = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // "General"
    QLineEdit* KingLetterEditor = nullptr;
    QLineEdit* QueenLetterEditor = nullptr;
    QLineEdit* RookLetterEditor = nullptr;
    QLineEdit* BishopLetterEditor = nullptr;
    QLineEdit* KnightLetterEditor = nullptr;
    QLineEdit* WhiteLetterEditor = nullptr;
    QLineEdit* BlackLetterEditor = nullptr;
    QLineEdit* PromotionPieceEditor = nullptr;
    QCheckBox* BackSolveNumericAssessmentsCheckBox = nullptr;
    QCheckBox* BackSolveInformantRatesCheckBox = nullptr;
    QCheckBox* BackSolveAccumulationsCheckBox = nullptr;
    QCheckBox* BackSolveFavorUnclearOverEqualityCheckBox = nullptr;
    QCheckBox* BackSolveAlwaysSolveCheckBox = nullptr;
    QCheckBox* BackSolveIgnoreBlankRatesCheckBox = nullptr;
    QComboBox* SortCandidatesByComboBox = nullptr;
    QSpinBox* VariationStartsMoveSpinEdit = nullptr;
    // "Screen"
    QCheckBox* IndicateCapturesCheckBox = nullptr;
    QCheckBox* IndicateChecksCheckBox = nullptr;
    QSpinBox* PastMovesFontSizeSpinBox = nullptr;
    QSpinBox* CommentsFontSizeSpinBox = nullptr;
    QSpinBox* CandidatesFontSizeSpinBox = nullptr;
    QCheckBox* UseCodexaDescriptionsCheckBox = nullptr;
    QCheckBox* ShowInterbookTranspositionsCheckBox = nullptr;
    // "Tallisk"
    QLabel* TalliskTreeFileLabel = nullptr;
    QLabel* TalliskTreeFolderLabel = nullptr;
    QPushButton* ChooseTalliskFileButton = nullptr;
    QLabel* CodexaFileLabel = nullptr;
    QLabel* CodexaFolderLabel = nullptr;
    QPushButton* ChooseCodexaFileButton = nullptr;
    // "Engines"
    QRadioButton* EngineTypeWinboardRadioButton = nullptr;
    QRadioButton* EngineTypeUCIRadioButton = nullptr;
    QLabel* EngineFileNameLabel = nullptr;
    QLabel* EngineFilePathLabel = nullptr;
    QPushButton* SelectEngineFileButton = nullptr;
    QLineEdit* WinboardNicknameEdit = nullptr;
    QLineEdit* UCINicknameEdit = nullptr;
    QCheckBox* SendStartupCommandsCheckBox = nullptr;
    QPlainTextEdit* StartupCommandsMemo = nullptr;
    QSpinBox* WinsSpinBox = nullptr;
    QSpinBox* ClearAdvantageSpinBox = nullptr;
    QSpinBox* SlightAdvantageSpinBox = nullptr;
    QCheckBox* AppendNodeCountCheckBox = nullptr;
    QCheckBox* LogChessEngineActivityCheckBox = nullptr;
    // "Diagram"
    QComboBox* PieceNameComboBox = nullptr;
    QCheckBox* UseSquareTexturesCheckBox = nullptr;
    QCheckBox* ShowFrameCheckbox = nullptr;
    QCheckBox* ShowArrowsAfterMovesCheckBox = nullptr;
    QCheckBox* ShowAlgebraicHintsCheckBox = nullptr;
    QSlider* SlidingPieceSpeedTrackBar = nullptr;
    QPushButton* LightSquareColorButton = nullptr;
    QPushButton* DarkSquareColorButton = nullptr;
    QPushButton* FactoryDefaultsButton = nullptr;
    QPushButton* BlueSchemeButton = nullptr;
    QPushButton* BrownPersonalButton = nullptr;
    QWidget* LeftPanel = nullptr;

    TChessDiagram2D* PreviewDiagram() const { return fChessDiagram; }

    // Replaceable for tests: the three file pickers (the chosen file; empty on Cancel).
    std::function<QStringList(const TEbookFilePickerRequest&)> fRunFilePicker;
    // Called after a reference file was chosen (opened or not), so the windows show it.
    std::function<void()> fReferenceBooksChanged;

    void SelectEngineFileButtonClick() { ChooseEngineFile(); }
    void ChooseTalliskFileButtonClick() { ChooseTalliskTreeFile(); }
    void ChooseCodexaFileButtonClick() { ChooseCodexaFile(); }
    void PieceNameComboBoxChange();
    void SlidingPieceSpeedTrackBarChange();
    void FactoryDefaultsButtonClick();
    void BlueSchemeButtonClick() { ApplyBlueScheme(); }
    void BrownPersonalButtonClick() { ApplyBrownScheme(); }
    void LightSquareColorButtonClick() { PickSquareColor(true); }
    void DarkSquareColorButtonClick() { PickSquareColor(false); }
    void UseSquareTexturesCheckBoxChange();
    void ShowFrameCheckboxChange();
    void ShowArrowsAfterMovesCheckBoxChange();
    void ShowAlgebraicHintsCheckBoxChange();
    void CommentsFontSizeSpinBoxChange();
    void CandidatesFontSizeSpinBoxChange();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildGeneralTab();
    QWidget* BuildScreenTab();
    QWidget* BuildTalliskTab();
    QWidget* BuildEnginesTab();
    QWidget* BuildDiagramTab();
    void FormActivate();
    void FillControls();
    void ApplyControls();
    void LoadEngineStartupCommandsFromPreferences();
    void SaveEngineStartupCommandsToPreferences();
    bool PieceLettersAreValid();
    void ShowDiagramPreferences();
    void ChooseEngineFile();
    void ChooseTalliskTreeFile();
    void ChooseCodexaFile();
    void ApplyBlueScheme();
    void ApplyBrownScheme();
    void ApplyScheme(TAlphaColor light, TAlphaColor dark, TAlphaColor frame, T2DChessGraphicsKind pieces);
    void PickSquareColor(bool light);
    // The preview fitted to LeftPanel and drawn, and every other board of the program
    // redrawn with the library's new look.
    void RedrawBoards(bool refit);
    QString PickFile(const TEbookFilePickerRequest& request);

    T2DPieceLibraryPNG* fLibrary;
    TColorPickerDialog* fColorPicker;
    TChessDiagram2D* fChessDiagram = nullptr;
    ShortString<200> fTempChessEngineWinboardFileName;
    ShortString<200> fTempChessEngineWinboardFilePath;
    ShortString<200> fTempChessEngineUCIFileName;
    ShortString<200> fTempChessEngineUCIFilePath;
    TPreferencesFontRecord fTempCommentFont;
    TPreferencesFontRecord fTempCandidateFont;
    // Filling the controls never writes back to the library.
    bool fFilling = false;
};
