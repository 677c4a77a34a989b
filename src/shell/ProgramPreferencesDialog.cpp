/*
 * Edits gPreferences and the board look held by the shared piece library in one tabbed modal
 * dialog. The Diagram tab writes straight into fLibrary, so open boards show a change at once, and
 * Execute puts a snapshot back when the user cancels. The other controls are filled from
 * gPreferences and copied back by ApplyControls after OK. The two reference book pickers differ:
 * they store the chosen name and replace the open book on the spot. While code rather than the
 * user sets the controls, fFilling keeps the change handlers quiet.
 */
#include "ProgramPreferencesDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <filesystem>

#include "2DPieceLibraryPNG.h"
#include "BoardGlyphs.h"
#include "ChessDiagram2D.h"
#include "ColorPickerDialog.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "ReferenceBooks.h"
#include "UserDialogs.h"
#include "Utils.h"

namespace {

constexpr int kDialogWidth = 929;
constexpr int kDialogHeight = 482;
// The last slider position stands for speed 0. Positions 0 to 10 stand for 300 to 3300 in steps of
// 300.
constexpr int kSpeedTrackBarEnd = 11;

// The file name part and the folder part (ending with "/") of a path.
std::string FileNamePart(const std::string& path)
{
    // Cuts after the last slash: "/opt/eng/Rook.exe" gives "Rook.exe". A path without a slash is
    // all name, and one that ends with a slash gives an empty name.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path)
{
    // The slash stays with the folder, so folder plus name gives back the exact path.
    // ApplyControls joins the two parts that way, without adding a separator.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

QString Text(const std::string& text) { return QString::fromStdString(text); }
// A zero letter becomes an empty string rather than a string holding a null character, so its edit
// box shows blank.
QString Letter(char c) { return c ? QString(QChar::fromLatin1(c)) : QString(); }

// Returns the pointer with its own type, so a widget can be created, named and assigned to its
// field in one expression.
template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

QCheckBox* CheckBox(const char* name, const char* caption, QWidget* parent)
{
    return Named(new QCheckBox(caption, parent), name);
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent)
{
    auto* button = Named(new QPushButton(caption, parent), name);
    // In a QDialog a push button is an auto-default button unless told otherwise and would take
    // over the Enter key when focused. With this off, Enter stays with OK, the one button made the
    // default.
    button->setAutoDefault(false);
    return button;
}

QSpinBox* SpinBox(const char* name, int low, int high, QWidget* parent)
{
    auto* box = Named(new QSpinBox(parent), name);
    box->setRange(low, high);
    return box;
}

// One character of printable ASCII at most: a letter outside it cannot be stored in the
// preferences file, and a space would read back as an empty letter.
QLineEdit* LetterEdit(const char* name, QWidget* parent)
{
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setMaxLength(1);
    // The question mark admits an empty box, which the user needs while replacing a letter; the
    // checks for blanks come after OK. The range runs from code 33 to 126, which leaves out the
    // space. The validator is a child of the edit and is deleted with it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[!-~]?"), edit));
    edit->setFixedWidth(40);
    return edit;
}

// An assessment sign drawn beside a score box.
class TInformantSignLabel : public QWidget {
public:
    TInformantSignLabel(char letter, QWidget* parent) : QWidget(parent), fLetter(letter) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour comes from the palette, so the sign follows the desktop theme like the text
        // around it.
        DrawInformantSign(painter, QRectF(rect()), fLetter, palette().color(QPalette::WindowText));
    }

private:
    char fLetter;
};

// One score serves both sides, so White's and Black's sign stand before the same box. Adding the
// box to this layout makes the row its parent in place of the tab it was created with.
QWidget* ScoreRow(QSpinBox* box, InformantRateType white, InformantRateType black, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TInformantSignLabel(InformantRateLetter(white), row));
    layout->addWidget(new TInformantSignLabel(InformantRateLetter(black), row));
    layout->addWidget(box);
    layout->addStretch(1);
    return row;
}

} // namespace

// Finds the slider position for a stored speed, rounding down to a step of 300. Speed 900 is 3
// steps and gives position 2, which AnimationSpeedOfTrackBar turns back into 900; speed 1000 also
// gives 2. Below 300 the result is position 0, and from 3600 on it is the end position.
int SpeedTrackBarPosition(std::uint64_t speed)
{
    if (speed == 0)
        return kSpeedTrackBarEnd;
    const std::uint64_t steps = speed / 300;
    // Compared as 64-bit values before the cast, so a huge stored speed cannot wrap to a wrong
    // int.
    if (steps > static_cast<std::uint64_t>(kSpeedTrackBarEnd))
        return kSpeedTrackBarEnd;
    // With 11 steps, the largest count that gets here, the position is 10. The lower bound catches
    // 0 steps, which would give -1.
    return std::max(0, static_cast<int>(steps) - 1);
}

std::uint64_t AnimationSpeedOfTrackBar(int position)
{
    // The end position must give 0 and not 12 * 300 = 3600, so that it matches the zero case of
    // SpeedTrackBarPosition.
    if (position >= kSpeedTrackBarEnd)
        return 0;
    return static_cast<std::uint64_t>(std::lround((position + 1) * 300.0));
}

// The numbers are the item positions of PieceNameComboBox as filled in BuildDiagramTab. A new or
// moved item there needs the same change here and in PieceSetOfComboItem.
int PieceSetComboItem(T2DChessGraphicsKind kind)
{
    switch (kind) {
    case kChessGraphicsDornelBig: return 0;
    case kChessGraphicsMeridaBig: return 1;
    case kChessGraphicsHastingsBig: return 3;
    case kChessGraphicsZurichBig: return 4;
    default: return 2;   // both Linares sets
    }
}

// Reverse of PieceSetComboItem, except that item 2 stands for two sets there and always gives
// kChessGraphicsLinaresBig here. Showing the preferences does not swap the other Linares set,
// because the combo box handler does nothing while fFilling is set.
T2DChessGraphicsKind PieceSetOfComboItem(int item)
{
    static constexpr T2DChessGraphicsKind kinds[] = {kChessGraphicsDornelBig, kChessGraphicsMeridaBig,
                                                     kChessGraphicsLinaresBig, kChessGraphicsHastingsBig,
                                                     kChessGraphicsZurichBig};
    // A combo box without a selection reports -1, which the clamp turns into item 0.
    return kinds[std::clamp(item, 0, 4)];
}

// Cuts the name at the first ".exe" in whatever case: "Rook.Exe" gives "Rook", and "Rook.exe.old"
// gives "Rook" as well. A name that begins with ".exe" is returned whole, since the nickname would
// be empty.
std::string EngineNicknameOfFile(const std::string& fileName)
{
    std::string upper = fileName;
    // Only the copy is put in upper case, byte for byte, so the position found there is valid in
    // the original name. The unsigned parameter matters because toupper is undefined for negative
    // char values.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::size_t found = upper.find(".EXE");
    // Position 2 or later, counted from 1: at least one character before ".EXE".
    if (found != std::string::npos && found >= 1)
        return fileName.substr(0, found);
    return fileName;
}

// The library must not be null, as Execute uses it without a test. The colour picker may be null;
// PickSquareColor then does nothing. fRunFilePicker starts with the Qt picker and can be replaced
// by another function.
TProgramPreferencesDialog::TProgramPreferencesDialog(T2DPieceLibraryPNG* library, TColorPickerDialog* colorPicker,
                                                     QWidget* parent)
    : QDialog(parent), fRunFilePicker(RunQtEbookFilePicker), fLibrary(library), fColorPicker(colorPicker)
{
    BuildControls();
}

TProgramPreferencesDialog::~TProgramPreferencesDialog() = default;

void TProgramPreferencesDialog::BuildControls()
{
    setObjectName("ProgramPreferencesDialog");
    setWindowTitle("Preferences");
    // CustomizeWindowHint drops the default title bar buttons and leaves the title, so the dialog
    // is meant to be left by OK or Cancel.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(true);
    resize(kDialogWidth, kDialogHeight);
    // Without a primary screen the position is left to the window system. The available area
    // leaves out task bars and docks.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kDialogWidth / 2, kDialogHeight / 2));

    TabControl = Named(new QTabWidget(this), "TabControl");
    // The order of these calls fixes the tab indexes, and the setCurrentIndex call below counts on
    // Diagram being index 4.
    TabControl->addTab(BuildGeneralTab(), "General");
    TabControl->addTab(BuildScreenTab(), "Screen");
    TabControl->addTab(BuildTalliskTab(), "Tallisk");
    TabControl->addTab(BuildEnginesTab(), "Engines");
    TabControl->addTab(BuildDiagramTab(), "Diagram");
    TabControl->setCurrentIndex(4);   // the Diagram tab the first time; then the last one shown

    OKButton = Button("OKButton", "OK", this);
    OKButton->setDefault(true);
    CancelButton = Button("CancelButton", "Cancel", this);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(OKButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabControl, 1);
    layout->addLayout(buttons);

    // The preview board, made with the form and fitted to its panel.
    fChessDiagram = new TChessDiagram2D(LeftPanel, fLibrary);
    fChessDiagram->setObjectName("PreviewDiagram");
    // LeftPanel exists only after BuildDiagramTab, so the board has to be made after the tabs.
    // This size is provisional: RedrawBoards(true) fits the board to the panel when the dialog is
    // shown or resized.
    fChessDiagram->SetSize(0, 0, 320, 320);
}

QWidget* TProgramPreferencesDialog::BuildGeneralTab()
{
    // The page has no parent yet; addTab hands it to the tab widget, which then owns it. The other
    // Build...Tab methods work the same way.
    auto* tab = Named(new QWidget, "GeneralTab");
    auto* letters = new QFormLayout;
    KingLetterEditor = LetterEdit("KingLetterEditor", tab);
    QueenLetterEditor = LetterEdit("QueenLetterEditor", tab);
    RookLetterEditor = LetterEdit("RookLetterEditor", tab);
    BishopLetterEditor = LetterEdit("BishopLetterEditor", tab);
    KnightLetterEditor = LetterEdit("KnightLetterEditor", tab);
    WhiteLetterEditor = LetterEdit("WhiteLetterEditor", tab);
    BlackLetterEditor = LetterEdit("BlackLetterEditor", tab);
    // Takes any letter the other boxes take. Only ApplyControls compares it with the piece
    // letters.
    PromotionPieceEditor = LetterEdit("PromotionPieceEditor", tab);
    letters->addRow("King", KingLetterEditor);
    letters->addRow("Queen", QueenLetterEditor);
    letters->addRow("Rook", RookLetterEditor);
    letters->addRow("Bishop", BishopLetterEditor);
    letters->addRow("Knight", KnightLetterEditor);
    letters->addRow("White", WhiteLetterEditor);
    letters->addRow("Black", BlackLetterEditor);
    letters->addRow("Promotion", PromotionPieceEditor);

    auto* backsolving = Named(new QGroupBox("Backsolving", tab), "BacksolvingPanel");
    auto* solving = new QVBoxLayout(backsolving);
    BackSolveNumericAssessmentsCheckBox = CheckBox("BackSolveNumericAssessmentsCheckBox", "Numeric Assessments", tab);
    BackSolveInformantRatesCheckBox = CheckBox("BackSolveInformantRatesCheckBox", "Informant Rates", tab);
    BackSolveAccumulationsCheckBox =
        CheckBox("BackSolveAccumulationsCheckBox", "Accumulations (Total Variations)", tab);
    BackSolveFavorUnclearOverEqualityCheckBox =
        CheckBox("BackSolveFavorUnclearOverEqualityCheckBox", "Favor Unclear Over Equality", tab);
    BackSolveAlwaysSolveCheckBox = CheckBox("BackSolveAlwaysSolveCheckBox", "Always Solve", tab);
    BackSolveIgnoreBlankRatesCheckBox = CheckBox("BackSolveIgnoreBlankRatesCheckBox", "Ignore Blank Rates", tab);
    // The boxes were created as children of the tab; adding them to this layout moves them into
    // the group box.
    for (QCheckBox* box : {BackSolveNumericAssessmentsCheckBox, BackSolveInformantRatesCheckBox,
                           BackSolveAccumulationsCheckBox, BackSolveFavorUnclearOverEqualityCheckBox,
                           BackSolveAlwaysSolveCheckBox, BackSolveIgnoreBlankRatesCheckBox})
        solving->addWidget(box);

    // The item index is converted to and from TSortCandidatesBy by a plain cast, so the order of
    // the items has to follow the values of that type.
    SortCandidatesByComboBox = Named(new QComboBox(tab), "SortCandidatesByComboBox");
    SortCandidatesByComboBox->addItems(
        {"Do Not Sort Candidates", "Sort Candidates by Rate Symbol", "Sort Candidates by Numeric Assessment"});
    // The spin box pulls a stored value outside 1 to 500 to the nearest end, and OK then stores
    // that: a 0 is shown as 1 and saved as 1.
    VariationStartsMoveSpinEdit = SpinBox("VariationStartsMoveSpinEdit", 1, 500, tab);
    auto* other = new QFormLayout;
    other->addRow("Sort Candidates", SortCandidatesByComboBox);
    other->addRow("Variation Starts At Move Number", VariationStartsMoveSpinEdit);

    auto* right = new QVBoxLayout;
    right->addWidget(backsolving);
    right->addLayout(other);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(tab);
    layout->addLayout(letters);
    layout->addSpacing(40);
    layout->addLayout(right, 1);
    return tab;
}

QWidget* TProgramPreferencesDialog::BuildScreenTab()
{
    auto* tab = Named(new QWidget, "ScreenTab");
    IndicateCapturesCheckBox = CheckBox("IndicateCapturesCheckBox", "Indicate Captures", tab);
    IndicateChecksCheckBox = CheckBox("IndicateChecksCheckBox", "Indicate Checks", tab);
    // Sizes below 12 cannot be shown. A stored 10 appears as 12 and becomes 12 in the preferences
    // after OK; the same holds for the two boxes that follow.
    PastMovesFontSizeSpinBox = SpinBox("PastMovesFontSizeSpinBox", 12, 80, tab);
    CommentsFontSizeSpinBox = SpinBox("CommentsFontSizeSpinBox", 12, 80, tab);
    CandidatesFontSizeSpinBox = SpinBox("CandidatesFontSizeSpinBox", 12, 80, tab);
    UseCodexaDescriptionsCheckBox = CheckBox("UseCodexaDescriptionsCheckBox", "Show Codexa Descriptions", tab);
    ShowInterbookTranspositionsCheckBox =
        CheckBox("ShowInterbookTranspositionsCheckBox", "Show Interbook Transpositions", tab);
    // FillControls sets these boxes later and so fires the signals as well; the handlers ignore
    // that while fFilling is set.
    connect(CommentsFontSizeSpinBox, &QSpinBox::valueChanged, this, [this] { CommentsFontSizeSpinBoxChange(); });
    connect(CandidatesFontSizeSpinBox, &QSpinBox::valueChanged, this, [this] { CandidatesFontSizeSpinBoxChange(); });

    auto* sizes = new QFormLayout;
    sizes->addRow("Past Moves Font Size", PastMovesFontSizeSpinBox);
    sizes->addRow("Comment Font Size", CommentsFontSizeSpinBox);
    sizes->addRow("Candidate Moves Font Size", CandidatesFontSizeSpinBox);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(IndicateCapturesCheckBox);
    layout->addWidget(IndicateChecksCheckBox);
    layout->addLayout(sizes);
    layout->addWidget(UseCodexaDescriptionsCheckBox);
    layout->addWidget(ShowInterbookTranspositionsCheckBox);
    layout->addStretch(1);
    return tab;
}

QWidget* TProgramPreferencesDialog::BuildTalliskTab()
{
    auto* tab = Named(new QWidget, "TalliskTab");
    // Builds one group and hands the two labels and the button back through the reference
    // parameters into the dialog's fields. The two reference books thus share one layout.
    auto group = [tab](const char* title, QLabel*& file, const char* fileName, QLabel*& folder,
                       const char* folderName, QPushButton*& button, const char* buttonName,
                       const char* buttonCaption) {
        auto* box = new QGroupBox(title, tab);
        auto* form = new QFormLayout(box);
        file = Named(new QLabel(box), fileName);
        folder = Named(new QLabel(box), folderName);
        // Lets the user mark and copy the path, which a plain label does not allow.
        file->setTextInteractionFlags(Qt::TextSelectableByMouse);
        folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
        button = Button(buttonName, buttonCaption, box);
        form->addRow("File Name:", file);
        form->addRow("Folder:", folder);
        form->addRow(button);
        return box;
    };
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(group("Tallisk Tree for Ancestra Display", TalliskTreeFileLabel, "TalliskTreeFileLabel",
                            TalliskTreeFolderLabel, "TalliskTreeFolderLabel", ChooseTalliskFileButton,
                            "ChooseTalliskFileButton", "Choose Tallisk File..."));
    layout->addWidget(group("ECO Code and Opening Descriptions", CodexaFileLabel, "CodexaFileLabel",
                            CodexaFolderLabel, "CodexaFolderLabel", ChooseCodexaFileButton,
                            "ChooseCodexaFileButton", "Choose Codexa File..."));
    layout->addStretch(1);
    connect(ChooseTalliskFileButton, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ChooseTalliskFileButtonClick(); }); });
    connect(ChooseCodexaFileButton, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ChooseCodexaFileButtonClick(); }); });
    return tab;
}

QWidget* TProgramPreferencesDialog::BuildEnginesTab()
{
    auto* tab = Named(new QWidget, "EnginesTab");
    auto* type = Named(new QGroupBox("Engine Type", tab), "EngineTypePanel");
    EngineTypeWinboardRadioButton = Named(new QRadioButton("Winboard", type), "EngineTypeWinboardRadioButton");
    EngineTypeUCIRadioButton = Named(new QRadioButton("UCI", type), "EngineTypeUCIRadioButton");
    auto* typeLayout = new QHBoxLayout(type);
    typeLayout->addWidget(EngineTypeWinboardRadioButton);
    typeLayout->addWidget(EngineTypeUCIRadioButton);
    // The group is exclusive by default, so checking one button unchecks the other. ApplyControls
    // depends on exactly one being checked.
    auto* group = new QButtonGroup(type);
    group->addButton(EngineTypeWinboardRadioButton);
    group->addButton(EngineTypeUCIRadioButton);

    EngineFileNameLabel = Named(new QLabel(tab), "EngineFileNameLabel");
    EngineFilePathLabel = Named(new QLabel(tab), "EngineFilePathLabel");
    SelectEngineFileButton = Button("SelectEngineFileButton", "Select Engine File...", tab);
    connect(SelectEngineFileButton, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SelectEngineFileButtonClick(); }); });
    auto* file = new QFormLayout;
    file->addRow("File Name:", EngineFileNameLabel);
    file->addRow("Folder:", EngineFilePathLabel);
    file->addRow(SelectEngineFileButton);

    auto* nicknames = Named(new QGroupBox("Engine Nicknames", tab), "EngineNicknamesPanel");
    WinboardNicknameEdit = Named(new QLineEdit(nicknames), "WinboardNicknameEdit");
    UCINicknameEdit = Named(new QLineEdit(nicknames), "UCINicknameEdit");
    auto* names = new QFormLayout(nicknames);
    names->addRow("Winboard", WinboardNicknameEdit);
    names->addRow("UCI", UCINicknameEdit);

    SendStartupCommandsCheckBox = CheckBox("SendStartupCommandsCheckBox", "Send Startup Commands", tab);
    StartupCommandsMemo = Named(new QPlainTextEdit(tab), "StartupCommandsMemo");
    // Without wrapping, one line on the screen is one command, which is how
    // SaveEngineStartupCommandsToPreferences splits the text.
    StartupCommandsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);

    // The three scores are independent boxes; nothing here forces the winning score to be the
    // highest.
    WinsSpinBox = SpinBox("WinsSpinBox", 0, 9999, tab);
    ClearAdvantageSpinBox = SpinBox("ClearAdvantageSpinBox", 0, 9999, tab);
    SlightAdvantageSpinBox = SpinBox("SlightAdvantageSpinBox", 0, 9999, tab);
    AppendNodeCountCheckBox =
        CheckBox("AppendNodeCountCheckBox", "Append Node Count When Pasting Engine Analysis", tab);
    LogChessEngineActivityCheckBox = CheckBox("LogChessEngineActivityCheckBox", "Log Engine Activity", tab);

    auto* left = new QVBoxLayout;
    left->addWidget(type);
    left->addLayout(file);
    left->addWidget(nicknames);
    left->addStretch(1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(SendStartupCommandsCheckBox);
    middle->addWidget(new QLabel("Startup Commands", tab));
    middle->addWidget(StartupCommandsMemo, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(ScoreRow(WinsSpinBox, kWhiteWins, kBlackWins, tab));
    right->addWidget(ScoreRow(ClearAdvantageSpinBox, kWhiteBetter, kBlackBetter, tab));
    right->addWidget(ScoreRow(SlightAdvantageSpinBox, kWhiteAd, kBlackAd, tab));
    right->addWidget(AppendNodeCountCheckBox);
    right->addWidget(LogChessEngineActivityCheckBox);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(tab);
    layout->addLayout(left, 1);
    layout->addLayout(middle, 1);
    layout->addLayout(right);
    return tab;
}

QWidget* TProgramPreferencesDialog::BuildDiagramTab()
{
    auto* tab = Named(new QWidget, "DiagramTab");
    LeftPanel = Named(new QWidget(tab), "LeftPanel");
    // Leaves room for the 320 by 320 board that BuildControls puts here.
    LeftPanel->setMinimumSize(330, 330);

    PieceNameComboBox = Named(new QComboBox(tab), "PieceNameComboBox");
    // PieceSetComboItem and PieceSetOfComboItem rely on this order.
    PieceNameComboBox->addItems({"Dornel", "Merida", "Linares", "Hastings", "Zurich"});
    UseSquareTexturesCheckBox = CheckBox("UseSquareTexturesCheckBox", "Textures in Squares", tab);
    ShowFrameCheckbox = CheckBox("ShowFrameCheckbox", "Show Frame", tab);
    ShowArrowsAfterMovesCheckBox = CheckBox("ShowArrowsAfterMovesCheckBox", "Show Arrows After Moves", tab);
    ShowAlgebraicHintsCheckBox = CheckBox("ShowAlgebraicHintsCheckBox", "Show Algebraic Hints", tab);
    SlidingPieceSpeedTrackBar = Named(new QSlider(Qt::Horizontal, tab), "SlidingPieceSpeedTrackBar");
    SlidingPieceSpeedTrackBar->setRange(0, kSpeedTrackBarEnd);
    // The usual page step of a slider is 10, which would cross nearly the whole range of 0 to 11
    // in one click beside the handle.
    SlidingPieceSpeedTrackBar->setPageStep(1);
    SlidingPieceSpeedTrackBar->setTickPosition(QSlider::TicksBelow);
    LightSquareColorButton = Button("LightSquareColorButton", "Light Square", tab);
    DarkSquareColorButton = Button("DarkSquareColorButton", "Dark Square", tab);
    FactoryDefaultsButton = Button("FactoryDefaultsButton", "Factory Defaults", tab);
    BlueSchemeButton = Button("BlueSchemeButton", "Blue Genius", tab);
    BrownPersonalButton = Button("BrownPersonalButton", "Brown Personal", tab);

    // The handlers on this tab change the library at once. They are connected before the controls
    // get their first values, so each control that FillControls or ShowDiagramPreferences sets
    // must have a handler that respects fFilling.
    connect(PieceNameComboBox, &QComboBox::currentIndexChanged, this, [this] { PieceNameComboBoxChange(); });
    connect(SlidingPieceSpeedTrackBar, &QSlider::valueChanged, this, [this] { SlidingPieceSpeedTrackBarChange(); });
    connect(UseSquareTexturesCheckBox, &QCheckBox::toggled, this, [this] { UseSquareTexturesCheckBoxChange(); });
    connect(ShowFrameCheckbox, &QCheckBox::toggled, this, [this] { ShowFrameCheckboxChange(); });
    connect(ShowArrowsAfterMovesCheckBox, &QCheckBox::toggled, this, [this] { ShowArrowsAfterMovesCheckBoxChange(); });
    connect(ShowAlgebraicHintsCheckBox, &QCheckBox::toggled, this, [this] { ShowAlgebraicHintsCheckBoxChange(); });
    connect(LightSquareColorButton, &QPushButton::clicked, this, [this] { LightSquareColorButtonClick(); });
    connect(DarkSquareColorButton, &QPushButton::clicked, this, [this] { DarkSquareColorButtonClick(); });
    connect(FactoryDefaultsButton, &QPushButton::clicked, this, [this] { FactoryDefaultsButtonClick(); });
    connect(BlueSchemeButton, &QPushButton::clicked, this, [this] { BlueSchemeButtonClick(); });
    connect(BrownPersonalButton, &QPushButton::clicked, this, [this] { BrownPersonalButtonClick(); });

    auto* speed = new QHBoxLayout;
    speed->addWidget(new QLabel("Slow", tab));
    speed->addWidget(SlidingPieceSpeedTrackBar, 1);
    speed->addWidget(new QLabel("Fast", tab));
    auto* colours = new QHBoxLayout;
    colours->addWidget(LightSquareColorButton);
    colours->addWidget(DarkSquareColorButton);
    auto* schemes = new QHBoxLayout;
    schemes->addWidget(FactoryDefaultsButton);
    schemes->addWidget(BlueSchemeButton);
    schemes->addWidget(BrownPersonalButton);

    auto* right = new QVBoxLayout;
    auto* pieces = new QFormLayout;
    pieces->addRow("Pieces", PieceNameComboBox);
    right->addLayout(pieces);
    right->addWidget(UseSquareTexturesCheckBox);
    right->addWidget(ShowFrameCheckbox);
    right->addWidget(ShowArrowsAfterMovesCheckBox);
    right->addWidget(ShowAlgebraicHintsCheckBox);
    right->addWidget(new QLabel("Sliding Piece Speed", tab));
    right->addLayout(speed);
    right->addLayout(colours);
    right->addLayout(schemes);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(tab);
    layout->addWidget(LeftPanel, 1);
    layout->addLayout(right);
    return tab;
}

// Shows the dialog and returns true after OK, when gPreferences holds the new values; writing them
// to disk and passing them on is left to the caller. The same dialog object serves repeated calls,
// so everything is loaded afresh here.
bool TProgramPreferencesDialog::Execute()
{
    TProgramPreferencesRecord& p = gPreferences;
    fFilling = true;
    // The guard below clears the flag if filling ends in an exception. Otherwise the handlers
    // would stay silent for the rest of the run.
    struct TFillingGuard {
        bool& flag;
        ~TFillingGuard() { flag = false; }
    } filling{fFilling};

    // Both engines' paths are split before FillControls, which shows parts of them. The edits stay
    // in these temporary fields, so Cancel has nothing to undo for them.
    fTempChessEngineWinboardFileName = FileNamePart(p.ChessEngineWinboardFileName);
    fTempChessEngineWinboardFilePath = FolderPart(p.ChessEngineWinboardFileName);
    fTempChessEngineUCIFileName = FileNamePart(p.ChessEngineUCIFileName);
    fTempChessEngineUCIFilePath = FolderPart(p.ChessEngineUCIFileName);

    // Kind 2 is accepted by the preferences reader; it is shown (and stored on OK) as UCI
    // rather than locking the dialog with an internal check.
    if (p.ChessEngineKind != kChessEngineWinboard && p.ChessEngineKind != kChessEngineUCI
        && static_cast<int>(p.ChessEngineKind) != 2)
        InternalCheckFailure("Assertion failure");
    FillControls();
    (p.ChessEngineKind == kChessEngineWinboard ? EngineTypeWinboardRadioButton : EngineTypeUCIRadioButton)
        ->setChecked(true);

    // Taken before the user can touch anything, since each change on the Diagram tab goes directly
    // into the library.
    const TDiagram2DPreferences snapshot = fLibrary->GetPreferences();
    SlidingPieceSpeedTrackBar->setRange(0, kSpeedTrackBarEnd);
    ShowDiagramPreferences();
    // Cleared by hand before the dialog runs, because the guard itself lives until Execute returns
    // and the user's changes would be ignored until then.
    filling.flag = false;

    RedrawBoards(true);
    if (RunModalDialog(*this) != QDialog::Accepted) {
        // Other windows draw with the same library and may already show the rejected look, so
        // restoring the values is followed by a redraw of all its boards.
        fLibrary->SetPreferences(snapshot);
        RedrawBoards(true);
        return false;
    }
    ApplyControls();
    return true;
}

// Expects fFilling to be set and the temporary engine names to be split already, as Execute does.
void TProgramPreferencesDialog::FillControls()
{
    const TProgramPreferencesRecord& p = gPreferences;
    BackSolveNumericAssessmentsCheckBox->setChecked(p.WantsNumericAssessmentsBackSolved);
    BackSolveInformantRatesCheckBox->setChecked(p.WantsInformantRatesBackSolved);
    BackSolveAccumulationsCheckBox->setChecked(p.WantsAccumulationsBackSolved);
    BackSolveFavorUnclearOverEqualityCheckBox->setChecked(p.FavorUnclearOverEquality);
    BackSolveAlwaysSolveCheckBox->setChecked(p.WantsRealTimeBackSolving);
    BackSolveIgnoreBlankRatesCheckBox->setChecked(p.BacksolveIgnoreUnassessedLeafNodes);
    IndicateCapturesCheckBox->setChecked(p.IndicateCaptures);
    IndicateChecksCheckBox->setChecked(p.IndicateChecks);
    UseCodexaDescriptionsCheckBox->setChecked(p.UseCodexaDescriptions);
    ShowInterbookTranspositionsCheckBox->setChecked(p.ShowInterbookTranspositions);
    AppendNodeCountCheckBox->setChecked(p.ChessEngineAppendNodeCount);
    LogChessEngineActivityCheckBox->setChecked(p.LogChessEngine);
    PastMovesFontSizeSpinBox->setValue(p.PastMovesFontSize);
    CommentsFontSizeSpinBox->setValue(p.CommentFont.Size);
    CandidatesFontSizeSpinBox->setValue(p.CandidateFont.Size);
    EngineFileNameLabel->setText(Text(fTempChessEngineUCIFileName.str()));
    EngineFilePathLabel->setText(Text(fTempChessEngineUCIFilePath.str()));
    SendStartupCommandsCheckBox->setChecked(p.ChessEngineSendStartupCommands);
    LoadEngineStartupCommandsFromPreferences();
    WinsSpinBox->setValue(p.InformantRateScoreForWins);
    ClearAdvantageSpinBox->setValue(p.InformantRateScoreForClearAd);
    SlightAdvantageSpinBox->setValue(p.InformantRateScoreForSlightAd);
    WinboardNicknameEdit->setText(Text(p.ChessEngineNicknameWinboard));
    UCINicknameEdit->setText(Text(p.ChessEngineNicknameUCI));
    KingLetterEditor->setText(Letter(p.KingLetter));
    QueenLetterEditor->setText(Letter(p.QueenLetter));
    RookLetterEditor->setText(Letter(p.RookLetter));
    BishopLetterEditor->setText(Letter(p.BishopLetter));
    KnightLetterEditor->setText(Letter(p.KnightLetter));
    WhiteLetterEditor->setText(Letter(p.WhiteLetter));
    BlackLetterEditor->setText(Letter(p.BlackLetter));
    // A stored value outside 0 to 2 picks the nearest item; an index that does not exist would
    // leave the box without a selection.
    SortCandidatesByComboBox->setCurrentIndex(std::clamp(static_cast<int>(p.SortCandidatesBy), 0, 2));
    VariationStartsMoveSpinEdit->setValue(p.VariationBeginsWithMoveNumber);

    // The preference is a piece but the box shows a letter, so the piece is translated with the
    // user's own letters: with "S" for the knight, kWhiteKnight shows "S". A value other than
    // knight, bishop or rook shows the queen's letter.
    char promotion = p.QueenLetter;
    switch (p.PromotionPiece) {
    case kWhiteKnight: promotion = p.KnightLetter; break;
    case kWhiteBishop: promotion = p.BishopLetter; break;
    case kWhiteRook: promotion = p.RookLetter; break;
    default: break;
    }
    PromotionPieceEditor->setText(Letter(promotion));

    // The whole font records are copied, although this dialog changes only their sizes, so
    // ApplyControls can write them back without losing the other attributes.
    fTempCommentFont = p.CommentFont;
    fTempCandidateFont = p.CandidateFont;

    if (gTalliskTreeBook) {
        TalliskTreeFileLabel->setText(Text(FileNamePart(p.TalliskTreeFileName)));
        TalliskTreeFolderLabel->setText(Text(FolderPart(p.TalliskTreeFileName)));
    } else {
        TalliskTreeFileLabel->setText("<none selected>");
        TalliskTreeFolderLabel->clear();
    }
    if (gCodexaBook) {
        CodexaFileLabel->setText(Text(FileNamePart(p.CodexaFileName)));
        CodexaFolderLabel->setText(Text(FolderPart(p.CodexaFileName)));
    } else {
        CodexaFileLabel->setText("<none selected>");
        CodexaFolderLabel->clear();
    }
}

void TProgramPreferencesDialog::LoadEngineStartupCommandsFromPreferences()
{
    StartupCommandsMemo->clear();
    const TProgramPreferencesRecord& p = gPreferences;
    const TEngineStartupCommands& commands =
        p.ChessEngineKind == kChessEngineWinboard ? p.WinboardChessEngineStartupCommands : p.UCIChessEngineStartupCommands;
    QStringList lines;
    // The slots are numbered from 1. Empty ones are skipped, so commands in slots 1 and 3 appear
    // as two adjacent lines, and OK stores them in slots 1 and 2.
    for (int i = 1; i <= 20; ++i)
        if (!commands[i].empty())
            lines << Text(commands[i].str());
    StartupCommandsMemo->setPlainText(lines.join('\n'));
}

// Chooses the list by the engine kind in gPreferences, so ApplyControls has to store the kind
// before it calls this.
void TProgramPreferencesDialog::SaveEngineStartupCommandsToPreferences()
{
    TProgramPreferencesRecord& p = gPreferences;
    TEngineStartupCommands& commands =
        p.ChessEngineKind == kChessEngineWinboard ? p.WinboardChessEngineStartupCommands : p.UCIChessEngineStartupCommands;
    const QString text = StartupCommandsMemo->toPlainText();
    const QStringList lines = text.isEmpty() ? QStringList() : text.split('\n');
    // All 20 slots are written. Lines after the twentieth are dropped, each line is cut to 80
    // characters, and slots without a line are emptied so that no earlier command stays behind.
    for (int i = 1; i <= 20; ++i)
        commands[i] = i <= lines.size() ? lines[i - 1].left(80).toStdString() : std::string();
}

// True when the five piece letters are filled in and all different. It shows the message itself,
// and only the first problem found. The comparison is case-sensitive, so "B" and "b" count as two
// letters.
bool TProgramPreferencesDialog::PieceLettersAreValid()
{
    const QString letters[] = {KingLetterEditor->text(), QueenLetterEditor->text(), RookLetterEditor->text(),
                               BishopLetterEditor->text(), KnightLetterEditor->text()};
    if (std::any_of(std::begin(letters), std::end(letters), [](const QString& l) { return l.isEmpty(); })) {
        ShowModalMessage("The piece letters cannot be blank");
        return false;
    }
    // Starting j after i compares each pair once, 10 comparisons for the five letters, and never a
    // letter with itself.
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            if (letters[i] == letters[j]) {
                ShowModalMessage("Piece letters must be unique.");
                return false;
            }
    return true;
}

// Runs after the dialog has closed with OK. The order matters in two places: the engine kind is
// stored before the startup commands, and the piece letters before the promotion piece, which is
// looked up by them.
void TProgramPreferencesDialog::ApplyControls()
{
    TProgramPreferencesRecord& p = gPreferences;
    // The Diagram tab has already put its changes into the library, so the whole look is taken
    // from there and not from the controls.
    p.Diagram2DPreferences = fLibrary->GetPreferences();
    p.PastMovesFontSize = PastMovesFontSizeSpinBox->value();
    fTempCommentFont.Size = CommentsFontSizeSpinBox->value();
    fTempCandidateFont.Size = CandidatesFontSizeSpinBox->value();

    // Equal states mean that both or neither are checked, and then no engine kind can be derived.
    if (EngineTypeWinboardRadioButton->isChecked() == EngineTypeUCIRadioButton->isChecked())
        InternalCheckFailure("One Engine type radio button should be checked.");
    // Only the file name of the checked type is written; the other type keeps the name it had.
    if (EngineTypeWinboardRadioButton->isChecked()) {
        p.ChessEngineKind = kChessEngineWinboard;
        p.ChessEngineWinboardFileName = fTempChessEngineWinboardFilePath.str() + fTempChessEngineWinboardFileName.str();
    } else {
        p.ChessEngineKind = kChessEngineUCI;
        p.ChessEngineUCIFileName = fTempChessEngineUCIFilePath.str() + fTempChessEngineUCIFileName.str();
    }
    SaveEngineStartupCommandsToPreferences();

    p.ChessEngineAppendNodeCount = AppendNodeCountCheckBox->isChecked();
    p.LogChessEngine = LogChessEngineActivityCheckBox->isChecked();
    p.ChessEngineSendStartupCommands = SendStartupCommandsCheckBox->isChecked();
    p.InformantRateScoreForWins = WinsSpinBox->value();
    p.InformantRateScoreForClearAd = ClearAdvantageSpinBox->value();
    p.InformantRateScoreForSlightAd = SlightAdvantageSpinBox->value();
    p.ChessEngineNicknameWinboard = WinboardNicknameEdit->text().toStdString();
    p.ChessEngineNicknameUCI = UCINicknameEdit->text().toStdString();

    // Blank or repeated letters keep all five old ones, while the other settings are still
    // applied. After a successful check at(0) has a character to read, and the validator's range
    // converts to Latin-1 without loss.
    if (PieceLettersAreValid()) {
        p.KingLetter = KingLetterEditor->text().at(0).toLatin1();
        p.QueenLetter = QueenLetterEditor->text().at(0).toLatin1();
        p.RookLetter = RookLetterEditor->text().at(0).toLatin1();
        p.BishopLetter = BishopLetterEditor->text().at(0).toLatin1();
        p.KnightLetter = KnightLetterEditor->text().at(0).toLatin1();
    }
    // An emptied colour letter keeps its value: an empty letter could not be read back.
    if (!WhiteLetterEditor->text().isEmpty())
        p.WhiteLetter = WhiteLetterEditor->text().at(0).toLatin1();
    if (!BlackLetterEditor->text().isEmpty())
        p.BlackLetter = BlackLetterEditor->text().at(0).toLatin1();

    for (std::string* path : {&p.Analyst1Path, &p.Analyst2Path})
        if (!path->empty() && path->back() != '\\')
            *path += '\\';

    p.IndicateCaptures = IndicateCapturesCheckBox->isChecked();
    p.IndicateChecks = IndicateChecksCheckBox->isChecked();
    p.UseCodexaDescriptions = UseCodexaDescriptionsCheckBox->isChecked();
    p.ShowInterbookTranspositions = ShowInterbookTranspositionsCheckBox->isChecked();

    // Queen is the answer when the box is blank or holds a letter of no piece.
    p.PromotionPiece = kWhiteQueen;
    const QString promotion = PromotionPieceEditor->text();
    const std::pair<char, PieceType> pieces[] = {
        {p.QueenLetter, kWhiteQueen}, {p.RookLetter, kWhiteRook}, {p.BishopLetter, kWhiteBishop}, {p.KnightLetter, kWhiteKnight}};
    // Compares with the letters as they now stand in gPreferences. If the knight was just changed
    // from "N" to "S", the promotion box must say "S" to mean a knight. Since the letters are
    // unique, at most one entry matches and the loop needs no break.
    for (const auto& [letter, piece] : pieces)
        if (promotion == Letter(letter))
            p.PromotionPiece = piece;

    p.WantsNumericAssessmentsBackSolved = BackSolveNumericAssessmentsCheckBox->isChecked();
    p.WantsInformantRatesBackSolved = BackSolveInformantRatesCheckBox->isChecked();
    p.WantsAccumulationsBackSolved = BackSolveAccumulationsCheckBox->isChecked();
    p.FavorUnclearOverEquality = BackSolveFavorUnclearOverEqualityCheckBox->isChecked();
    p.WantsRealTimeBackSolving = BackSolveAlwaysSolveCheckBox->isChecked();
    p.BacksolveIgnoreUnassessedLeafNodes = BackSolveIgnoreBlankRatesCheckBox->isChecked();
    p.SortCandidatesBy = static_cast<TSortCandidatesBy>(SortCandidatesByComboBox->currentIndex());
    p.VariationBeginsWithMoveNumber = VariationStartsMoveSpinEdit->value();

    // The sizes were put into these copies at the top of the method.
    p.CommentFont = fTempCommentFont;
    p.CandidateFont = fTempCandidateFont;
}

void TProgramPreferencesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Refits the preview on each showing, since the size given in BuildControls is not that of the
    // panel.
    FormActivate();
}

void TProgramPreferencesDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // This can arrive while the controls are still being built, which is why RedrawBoards tests
    // its pointers before it refits the preview.
    RedrawBoards(true);
}

void TProgramPreferencesDialog::FormActivate() { RedrawBoards(true); }

// Brings the Diagram tab in line with the library without writing anything back. Used when the
// dialog opens and after a whole set of values was changed at once.
void TProgramPreferencesDialog::ShowDiagramPreferences()
{
    // The old state is kept because Execute calls this with the flag already set; clearing it at
    // the end would wake the handlers too early there.
    const bool filling = fFilling;
    fFilling = true;
    const TDiagram2DPreferences look = fLibrary->GetPreferences();
    PieceNameComboBox->setCurrentIndex(PieceSetComboItem(look.ChessPieceKind));
    UseSquareTexturesCheckBox->setChecked(look.UseSquareBitmaps);
    ShowArrowsAfterMovesCheckBox->setChecked(look.DrawLastMoveArrows);
    ShowFrameCheckbox->setChecked(look.ShowFrame);
    ShowAlgebraicHintsCheckBox->setChecked(look.ShowAlgebraicHints);
    SlidingPieceSpeedTrackBar->setValue(SpeedTrackBarPosition(look.AnimationSpeed));
    fFilling = filling;
}

// Redraws every board that uses this library, those in other windows included. With refit the
// preview is first sized to its panel; the other boards keep their size.
void TProgramPreferencesDialog::RedrawBoards(bool refit)
{
    if (refit && fChessDiagram && LeftPanel)
        fChessDiagram->SetSize(0, 0, static_cast<float>(LeftPanel->width()), static_cast<float>(LeftPanel->height()));
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* diagram = qobject_cast<TChessDiagram2D*>(widget);
        // Skips widgets that are not boards, boards drawn from another library, and boards that
        // have no width yet.
        if (!diagram || diagram->GetPieceLibrary() != fLibrary || diagram->width() <= 0)
            continue;
        if (diagram->width() == diagram->height())
            diagram->CalculateOffsetsAndSize();
        // Has to come before Draw, or the board would be painted once more with the images of the
        // former piece set.
        diagram->RefreshPieceImages();   // the piece set may have changed
        diagram->Draw();
    }
}

void TProgramPreferencesDialog::PieceNameComboBoxChange()
{
    if (fFilling)
        return;
    // The new set goes into the library first, because RedrawBoards makes the boards fetch their
    // images from it.
    fLibrary->SetPieceType(PieceSetOfComboItem(PieceNameComboBox->currentIndex()));
    RedrawBoards(false);
}

void TProgramPreferencesDialog::SlidingPieceSpeedTrackBarChange()
{
    if (fFilling)
        return;
    // No redraw: the speed does not alter a board at rest.
    fLibrary->SetAnimationSpeed(AnimationSpeedOfTrackBar(SlidingPieceSpeedTrackBar->value()));
}

void TProgramPreferencesDialog::UseSquareTexturesCheckBoxChange()
{
    if (fFilling)
        return;
    fLibrary->SetUseSquareBitmaps(UseSquareTexturesCheckBox->isChecked());
    RedrawBoards(false);
}

void TProgramPreferencesDialog::ShowFrameCheckboxChange()
{
    if (fFilling)
        return;
    fLibrary->SetShowFrame(ShowFrameCheckbox->isChecked());
    // Unlike the texture and hint switches, this one also refits the preview to its panel.
    RedrawBoards(true);
}

void TProgramPreferencesDialog::ShowArrowsAfterMovesCheckBoxChange()
{
    if (fFilling)
        return;
    fLibrary->SetArrowsAfterMove(ShowArrowsAfterMovesCheckBox->isChecked());
}

void TProgramPreferencesDialog::ShowAlgebraicHintsCheckBoxChange()
{
    if (fFilling)
        return;
    fLibrary->SetShowAlgebraicHints(ShowAlgebraicHintsCheckBox->isChecked());
    RedrawBoards(false);
}

void TProgramPreferencesDialog::CommentsFontSizeSpinBoxChange()
{
    // Keeps the temporary font in step with the box; gPreferences does not see the size until
    // ApplyControls.
    if (!fFilling)
        fTempCommentFont.Size = CommentsFontSizeSpinBox->value();
}

void TProgramPreferencesDialog::CandidatesFontSizeSpinBoxChange()
{
    if (!fFilling)
        fTempCandidateFont.Size = CandidatesFontSizeSpinBox->value();
}

// Lets the user pick the light or the dark square colour, starting from the current one. A missing
// or cancelled picker leaves the library as it is.
void TProgramPreferencesDialog::PickSquareColor(bool light)
{
    if (!fColorPicker)
        return;
    fColorPicker->SetColor(light ? fLibrary->GetLightSquareColor() : fLibrary->GetDarkSquareColor());
    if (!fColorPicker->Execute())
        return;
    // Choosing a plain colour switches the square textures off, for both square colours at once.
    fLibrary->SetUseSquareBitmaps(false);
    {
        const bool filling = fFilling;
        // Without the flag, unticking the box would run its handler and redraw all boards once
        // with the old colour before the new one is set.
        fFilling = true;
        UseSquareTexturesCheckBox->setChecked(false);
        fFilling = filling;
    }
    if (light)
        fLibrary->SetLightSquareColor(fColorPicker->GetColor());
    else
        fLibrary->SetDarkSquareColor(fColorPicker->GetColor());
    RedrawBoards(false);
}

void TProgramPreferencesDialog::FactoryDefaultsButtonClick()
{
    // Replaces the whole look in the library, so the controls are read back from it before the
    // redraw. Cancel still undoes this through the snapshot in Execute.
    fLibrary->SwitchPreferencesToDefaults();
    ShowDiagramPreferences();
    RedrawBoards(true);
}

// Sets the colours and the piece set together and redraws once at the end. Frame visibility,
// arrows, hints and sliding speed are not part of a scheme and stay as they are.
void TProgramPreferencesDialog::ApplyScheme(TAlphaColor light, TAlphaColor dark, TAlphaColor frame,
                                            T2DChessGraphicsKind pieces)
{
    fLibrary->SetLightSquareColor(light);
    fLibrary->SetDarkSquareColor(dark);
    fLibrary->SetFrameColor(frame);
    // Both kinds of bitmap are turned off so that squares and frame use the plain colours just
    // set.
    fLibrary->SetUseSquareBitmaps(false);
    fLibrary->SetUseFrameBitmaps(false);
    fLibrary->SetPieceType(pieces);
    ShowDiagramPreferences();
    RedrawBoards(true);
}

void TProgramPreferencesDialog::ApplyBlueScheme()
{
    ApplyScheme(0xFFBFFFFC, 0xFF2160C4, 0xFF18097E, kChessGraphicsZurichBig);
}

void TProgramPreferencesDialog::ApplyBrownScheme()
{
    ApplyScheme(0xFFE6CFA5, 0xFFA57D5A, 0xFF7D4100, kChessGraphicsMeridaBig);
}

QString TProgramPreferencesDialog::PickFile(const TEbookFilePickerRequest& request)
{
    // An unset picker function counts as a cancelled pick, and both give the caller an empty
    // string. Only the first chosen name is used, and it goes through RefuseNameWithLineBreak
    // before a caller can store it.
    const QStringList chosen = fRunFilePicker ? fRunFilePicker(request) : QStringList();
    // The preferences keep the name.
    return chosen.isEmpty() ? QString()
                            : QString::fromStdString(RefuseNameWithLineBreak(chosen.first().toStdString()));
}

void TProgramPreferencesDialog::ChooseEngineFile()
{
    TEbookFilePickerRequest request;
    request.Title = "OpenChessEngineFileDialog";
    request.InitialDir = fTempChessEngineUCIFilePath.str();
    request.FileName = fTempChessEngineUCIFilePath.str() + fTempChessEngineUCIFileName.str();
    const QString chosen = PickFile(request);
    if (chosen.isEmpty())
        return;
    const std::string path = chosen.toStdString();
    // For "/opt/eng/Rook.exe" the folder becomes "/opt/eng/" and the name "Rook.exe". Only the
    // temporary fields change, so Cancel drops the choice.
    fTempChessEngineUCIFilePath = FolderPart(path);
    fTempChessEngineUCIFileName = FileNamePart(path);
    EngineFileNameLabel->setText(Text(fTempChessEngineUCIFileName.str()));
    EngineFilePathLabel->setText(Text(fTempChessEngineUCIFilePath.str()));
    // Replaces whatever nickname stood in the box, one typed by hand included. The user can still
    // edit it before pressing OK.
    UCINicknameEdit->setText(Text(EngineNicknameOfFile(fTempChessEngineUCIFileName.str())));
}

void TProgramPreferencesDialog::ChooseTalliskTreeFile()
{
    if (AskYesNoResult("Would you like to open a Tallisk tree database for game statistics and move orders?")
        != TYesNoResult::kYes)
        return;
    TEbookFilePickerRequest request;
    request.Title = "OpenTalliskTreeDialog";
    request.InitialDir = gPreferences.TalliskTreeFolder;
    request.Filter = "Tallisk Files|*.TKT";
    const QString chosen = PickFile(request);
    if (chosen.isEmpty())
        return;
    const std::string path = chosen.toStdString();
    gPreferences.TalliskTreeFileName = path;
    std::error_code ec;
    // With the error code given, exists does not throw for a path it cannot examine but returns
    // false, so that case ends in the same check as a missing file.
    if (!std::filesystem::exists(path, ec))
        InternalCheckFailure("Assertion failure");
    // A failure to open is shown here and goes no further; the label and the callback below are
    // reached either way.
    try {
        ReplaceTalliskTreeBook(path);
    } catch (...) {
        ShowModalMessage("There was a problem opening the Tallisk tree file.\r" + path);
    }
    TalliskTreeFileLabel->setText(Text(path));
    // The callback is optional and tells its owner that a reference book was replaced while the
    // dialog is still open.
    if (fReferenceBooksChanged)
        fReferenceBooksChanged();
}

void TProgramPreferencesDialog::ChooseCodexaFile()
{
    if (AskYesNoResult("Would you like to open an Codexa database for opening codes, names and descriptions?")
        != TYesNoResult::kYes)
        return;
    TEbookFilePickerRequest request;
    request.Title = "OpenCodexaDialog";
    // Starts in the same folder as the Tallisk picker; the preferences used here have one folder
    // for both books.
    request.InitialDir = gPreferences.TalliskTreeFolder;
    // This is also the extension of the program's own ebooks, so the picker lists ordinary ebooks
    // in that folder as well.
    request.Filter = "Codexa Files|*.4MD";
    const QString chosen = PickFile(request);
    if (chosen.isEmpty())
        return;
    const std::string path = chosen.toStdString();
    gPreferences.CodexaFileName = path;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        InternalCheckFailure("Assertion failure");
    // Handled as for the Tallisk tree: the message names the file, and the method carries on with
    // the label and the callback.
    try {
        ReplaceCodexaBook(path);
    } catch (...) {
        ShowModalMessage("There was a problem opening the Codexa file.\r" + path);
    }
    CodexaFileLabel->setText(Text(path));
    if (fReferenceBooksChanged)
        fReferenceBooksChanged();
}
