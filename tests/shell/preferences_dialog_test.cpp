// The preferences dialog and the colour picker, driven through their controls while the
// modal runner stands in for the user, on a real main window with its piece library.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>

#include "2DPieceLibraryPNG.h"
#include "ChessDiagram2D.h"
#include "ColorPickerDialog.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "PreferencesFile.h"
#include "ProgramPreferencesDialog.h"
#include "ShellTestSupport.h"
#include "UserFolders.h"
#include "Utils.h"

using namespace shelltest;

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The colour of the middle of a square as the diagram last drew it.
QRgb SquareColour(const TChessDiagram2D& diagram, SquareType square)
{
    const QPoint a = diagram.SquareTopLeft(square), b = diagram.SquareTopLeft(static_cast<SquareType>(square + 1));
    const int side = std::abs(b.x() - a.x());
    return diagram.BoardBitmap().pixel(a + QPoint(side / 2, side / 2));
}

constexpr SquareType kD5 = 43;   // a light square, empty at the start

class PreferencesDialog : public FreshAccount {
protected:
    void SetUp() override
    {
        FreshAccount::SetUp();
        fPrevious = SetModalRunner([this](QDialog& dialog) -> int {
            if (auto* preferences = qobject_cast<TProgramPreferencesDialog*>(&dialog))
                return fOnPreferences ? fOnPreferences(*preferences) : int(QDialog::Accepted);
            if (auto* picker = qobject_cast<TColorPickerDialog*>(&dialog))
                return fOnPicker ? fOnPicker(*picker) : int(QDialog::Rejected);
            ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
            return QDialog::Rejected;
        });
    }
    void TearDown() override
    {
        if (fForm) {
            fForm->close();
            fForm.reset();
        }
        SetModalRunner(fPrevious);
        FreshAccount::TearDown();
    }

    std::string FactoryText() const
    {
        const std::string golden = ReadText(fs::path(ORVANTA_FIXTURES_DIR) / "prefs" / "OrvantaPrefs136-factory.INI");
        return ReplaceAll(ReplaceAll(golden, "@DOCUMENTS@", (fHome / "Documents").string()), "@PROGRAM@",
                          GetProgramFolder());
    }
    fs::path PreferencesFile() const { return SettingsFolder() / "OrvantaPrefs136.INI"; }

    // The main window over the given preferences file (none: the factory defaults).
    void MakeForm(const std::string& preferences = {})
    {
        if (!preferences.empty())
            WriteText(PreferencesFile(), preferences);
        fForm = std::make_unique<TORVMainForm>();
        fDialogs->TakeShown();
    }
    T2DPieceLibraryPNG& Library() const { return *fForm->PieceLibrary(); }
    TEbookWindow* OpenEbook(const std::string& name)
    {
        return fForm->EbookWindowRegistry()->OpenEbookWindow((DataFolder() / "Ebooks" / name).string(), true);
    }

    ScopedScriptedDialogs fDialogs;
    std::unique_ptr<TORVMainForm> fForm;
    std::function<int(TProgramPreferencesDialog&)> fOnPreferences;
    std::function<int(TColorPickerDialog&)> fOnPicker;
    TModalRunner fPrevious;
};

// OK on an untouched dialog writes the file it read, byte for byte; a stored engine kind 2
// is shown as UCI and stored as 1.
TEST_F(PreferencesDialog, OKOnAnUntouchedDialogWritesTheSameFile)
{
    struct TCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits;
        std::string expectedKind;
    };
    const std::vector<TCase> cases = {
        {"factory", {}, "ChessEngineKind=1"},
        {"speed 4000, scores 0 and 9999",
         {{"AnimationSpeed=3000", "AnimationSpeed=4000"},
          {"InformantRateScoreForWins=133", "InformantRateScoreForWins=0"},
          {"InformantRateScoreForClearAd=67", "InformantRateScoreForClearAd=9999"}},
         "ChessEngineKind=1"},
        {"engine kind 2", {{"ChessEngineKind=1", "ChessEngineKind=2"}}, "ChessEngineKind=1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = FactoryText();
        for (const auto& [from, to] : c.edits) {
            ASSERT_NE(text.find(from), std::string::npos) << from;
            text = ReplaceAll(text, from, to);
        }
        MakeForm(text);
        bool showedUCI = false;
        fOnPreferences = [&](TProgramPreferencesDialog& d) {
            showedUCI = d.EngineTypeUCIRadioButton->isChecked();
            return int(QDialog::Accepted);
        };
        fForm->EditPreferences();
        EXPECT_TRUE(showedUCI);
        EXPECT_EQ(ReadText(PreferencesFile()), ReplaceAll(text, "ChessEngineKind=2", c.expectedKind));
        EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
        fForm->close();
        fForm.reset();
        ResetGlobals();
    }
}

TEST_F(PreferencesDialog, WhatOKStores)
{
    using TEdit = std::function<void(TProgramPreferencesDialog&)>;
    using TCheck = std::function<void(const TProgramPreferencesRecord&)>;
    struct TCase {
        const char* name;
        TEdit edit;
        std::vector<std::string> messages;
        TCheck check;
    };
    const std::string longLine(100, 'x');
    const std::vector<TCase> cases = {
        {"king and queen both K",
         [](auto& d) {
             d.QueenLetterEditor->setText("K");
             d.IndicateCapturesCheckBox->setChecked(true);
         },
         {"Piece letters must be unique."},
         [](auto& p) {
             EXPECT_EQ(p.KingLetter, 'K');
             EXPECT_EQ(p.QueenLetter, 'Q');
             EXPECT_TRUE(p.IndicateCaptures);
         }},
        {"a blank letter", [](auto& d) { d.RookLetterEditor->clear(); }, {"The piece letters cannot be blank"},
         [](auto& p) { EXPECT_EQ(p.RookLetter, 'R'); }},
        {"promotion N", [](auto& d) { d.PromotionPieceEditor->setText("N"); }, {},
         [](auto& p) { EXPECT_EQ(p.PromotionPiece, kWhiteKnight); }},
        {"promotion n", [](auto& d) { d.PromotionPieceEditor->setText("n"); }, {},
         [](auto& p) { EXPECT_EQ(p.PromotionPiece, kWhiteQueen); }},
        {"promotion empty", [](auto& d) { d.PromotionPieceEditor->clear(); }, {},
         [](auto& p) { EXPECT_EQ(p.PromotionPiece, kWhiteQueen); }},
        {"promotion D with the queen letter D",
         [](auto& d) {
             d.QueenLetterEditor->setText("D");
             d.PromotionPieceEditor->setText("D");
         },
         {},
         [](auto& p) {
             EXPECT_EQ(p.QueenLetter, 'D');
             EXPECT_EQ(p.PromotionPiece, kWhiteQueen);
         }},
        {"rook letter T and promotion T",
         [](auto& d) {
             d.RookLetterEditor->setText("T");
             d.PromotionPieceEditor->setText("T");
         },
         {},
         [](auto& p) { EXPECT_EQ(p.PromotionPiece, kWhiteRook); }},
        {"25 memo lines, one of 100 characters",
         [&](auto& d) {
             QStringList lines;
             for (int i = 1; i <= 25; ++i)
                 lines << (i == 3 ? QString::fromStdString(longLine) : QString("command %1").arg(i));
             lines[4] = "";
             d.StartupCommandsMemo->setPlainText(lines.join('\n'));
         },
         {},
         [&](auto& p) {
             EXPECT_EQ(p.UCIChessEngineStartupCommands[1].str(), "command 1");
             EXPECT_EQ(p.UCIChessEngineStartupCommands[3].str(), longLine.substr(0, 80));
             EXPECT_EQ(p.UCIChessEngineStartupCommands[5].str(), "");
             EXPECT_EQ(p.UCIChessEngineStartupCommands[20].str(), "command 20");
         }},
        {"an emptied white letter", [](auto& d) { d.WhiteLetterEditor->clear(); }, {},
         [](auto& p) { EXPECT_EQ(p.WhiteLetter, 'W'); }},
        {"a non-ASCII letter typed",
         [](auto& d) {
             d.KingLetterEditor->setFocus();
             d.KingLetterEditor->selectAll();
             QTest::keyClicks(d.KingLetterEditor, QString::fromUtf8("Ä"));
             EXPECT_EQ(d.KingLetterEditor->text(), "K");
             d.BlackLetterEditor->clear();
             QTest::keyClicks(d.BlackLetterEditor, QString::fromUtf8("ÄZY"));
             EXPECT_EQ(d.BlackLetterEditor->text(), "Z");
         },
         {},
         [](auto& p) {
             EXPECT_EQ(p.KingLetter, 'K');
             EXPECT_EQ(p.BlackLetter, 'Z');
         }},
        {"scores above 100",
         [](auto& d) { d.WinsSpinBox->setValue(500); }, {},
         [](auto& p) { EXPECT_EQ(p.InformantRateScoreForWins, 500); }},
    };
    MakeForm(FactoryText());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        fOnPreferences = [&](TProgramPreferencesDialog& d) {
            c.edit(d);
            return int(QDialog::Accepted);
        };
        fForm->EditPreferences();
        EXPECT_EQ(Texts(fDialogs->TakeShown()), c.messages);
        c.check(gPreferences);
        // Everything applied was written.
        TProgramPreferencesRecord applied = gPreferences;
        GetPreferencesFromINIFile(PreferencesFile().string());
        c.check(gPreferences);
        gPreferences = applied;
        // The next case starts from the factory values again.
        SetFactoryDefaultPreferences();
    }
}

// The memo holds the commands of the kind the dialog opened with; switched to UCI, OK
// stores its lines as the UCI commands and leaves the Winboard ones.
TEST_F(PreferencesDialog, SwitchingWinboardToUCIStoresTheMemoAsUCICommands)
{
    MakeForm(ReplaceAll(FactoryText(), "ChessEngineKind=1", "ChessEngineKind=0"));
    QString shown;
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        EXPECT_TRUE(d.EngineTypeWinboardRadioButton->isChecked());
        shown = d.StartupCommandsMemo->toPlainText();
        d.EngineTypeUCIRadioButton->setChecked(true);
        return int(QDialog::Accepted);
    };
    fForm->EditPreferences();
    EXPECT_EQ(shown, "xboard\nnew\nnoise 25000\nlog off");
    EXPECT_EQ(gPreferences.ChessEngineKind, kChessEngineUCI);
    EXPECT_EQ(gPreferences.UCIChessEngineStartupCommands[3].str(), "noise 25000");
    EXPECT_EQ(gPreferences.UCIChessEngineStartupCommands[5].str(), "");
    EXPECT_EQ(gPreferences.WinboardChessEngineStartupCommands[1].str(), "xboard");
}

// The light-square colour shows at once in the preview and on an open ebook's board;
// Cancel puts the look back everywhere; OK keeps it and writes it.
TEST_F(PreferencesDialog, SquareColourFollowsThePickerAndCancelRestoresIt)
{
    MakeForm(FactoryText());
    TEbookWindow* window = OpenEbook("Colours.4MD");
    ASSERT_NE(window, nullptr);
    TChessDiagram2D* board = window->fChessDiagram;
    const QRgb before = SquareColour(*board, kD5);
    const TDiagram2DPreferences snapshot = Library().GetPreferences();
    const TAlphaColor picked = 0xFF123456;

    fOnPicker = [&](TColorPickerDialog& picker) {
        EXPECT_EQ(picker.GetColor(), snapshot.LightSquareColor);
        picker.ColorPanel->setCurrentColor(QColor::fromRgba(picked));
        return int(QDialog::Accepted);
    };
    bool pickedShown = false;
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        EXPECT_EQ(d.TabControl->currentIndex(), 4);
        d.LightSquareColorButton->click();
        EXPECT_FALSE(d.UseSquareTexturesCheckBox->isChecked());
        pickedShown = SquareColour(*d.PreviewDiagram(), kD5) == picked && SquareColour(*board, kD5) == picked;
        return int(QDialog::Rejected);
    };
    fForm->EditPreferences();
    EXPECT_TRUE(pickedShown);
    EXPECT_EQ(Library().GetPreferences(), snapshot);
    EXPECT_EQ(SquareColour(*board, kD5), before);
    EXPECT_FALSE(fs::exists(PreferencesFile()) && ReadText(PreferencesFile()) != FactoryText());

    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        d.LightSquareColorButton->click();
        return int(QDialog::Accepted);
    };
    fForm->EditPreferences();
    EXPECT_EQ(SquareColour(*board, kD5), picked);
    const std::string written = ReadText(PreferencesFile());
    EXPECT_NE(written.find("LightSquareColor=" + std::to_string(static_cast<std::int32_t>(picked)) + "\n"),
              std::string::npos);
    EXPECT_NE(written.find("UseSquareBitmaps=0\n"), std::string::npos);
}

TEST_F(PreferencesDialog, PresetsSetTheWholeLook)
{
    struct TCase {
        const char* button;
        TAlphaColor light, dark, frame;
        T2DChessGraphicsKind pieces;
        int item;
    };
    const TCase cases[] = {
        {"BlueSchemeButton", 0xFFBFFFFC, 0xFF2160C4, 0xFF18097E, kChessGraphicsZurichBig, 4},
        {"BrownPersonalButton", 0xFFE6CFA5, 0xFFA57D5A, 0xFF7D4100, kChessGraphicsMeridaBig, 1},
    };
    MakeForm();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.button);
        fOnPreferences = [&](TProgramPreferencesDialog& d) {
            d.findChild<QPushButton*>(c.button)->click();
            EXPECT_EQ(d.PieceNameComboBox->currentIndex(), c.item);
            EXPECT_FALSE(d.UseSquareTexturesCheckBox->isChecked());
            return int(QDialog::Accepted);
        };
        fForm->EditPreferences();
        const TDiagram2DPreferences& look = gPreferences.Diagram2DPreferences;
        EXPECT_EQ(look.LightSquareColor, c.light);
        EXPECT_EQ(look.DarkSquareColor, c.dark);
        EXPECT_EQ(look.FrameColor, c.frame);
        EXPECT_EQ(look.ChessPieceKind, c.pieces);
        EXPECT_FALSE(look.UseSquareBitmaps);
        EXPECT_FALSE(look.UseFrameBitmaps);
    }
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        d.FactoryDefaultsButton->click();
        EXPECT_EQ(d.PieceNameComboBox->currentIndex(), 2);
        EXPECT_EQ(d.SlidingPieceSpeedTrackBar->value(), 9);
        return int(QDialog::Accepted);
    };
    fForm->EditPreferences();
    EXPECT_EQ(gPreferences.Diagram2DPreferences, TDiagram2DPreferences{});
}

TEST(PreferencesDialogMappings, SpeedAndPieceSetBothWays)
{
    const std::pair<std::uint64_t, int> shown[] = {{0, 11}, {100, 0}, {300, 0}, {600, 1}, {3000, 9},
                                                   {3300, 10}, {3600, 11}, {4000, 11}};
    for (const auto& [speed, position] : shown)
        EXPECT_EQ(SpeedTrackBarPosition(speed), position) << speed;
    const std::pair<int, std::uint64_t> set[] = {{0, 300}, {9, 3000}, {10, 3300}, {11, 0}};
    for (const auto& [position, speed] : set)
        EXPECT_EQ(AnimationSpeedOfTrackBar(position), speed) << position;

    const std::pair<T2DChessGraphicsKind, int> items[] = {
        {kChessGraphicsDornelBig, 0}, {kChessGraphicsMeridaBig, 1}, {kChessGraphicsLinaresSmall, 2},
        {kChessGraphicsLinaresBig, 2}, {kChessGraphicsHastingsBig, 3}, {kChessGraphicsZurichBig, 4}};
    for (const auto& [kind, item] : items)
        EXPECT_EQ(PieceSetComboItem(kind), item) << int(kind);
    for (int item = 0; item < 5; ++item)
        EXPECT_EQ(PieceSetComboItem(PieceSetOfComboItem(item)), item);
    EXPECT_EQ(PieceSetOfComboItem(2), kChessGraphicsLinaresBig);

    for (const auto& [file, nickname] : std::vector<std::pair<std::string, std::string>>{
             {"Engine.exe", "Engine"}, {"engine", "engine"}, {".EXE", ".EXE"}, {"a.exe.exe", "a"}})
        EXPECT_EQ(EngineNicknameOfFile(file), nickname) << file;
}

// The slider and the piece-set box act on the library at once; filling them does not.
TEST_F(PreferencesDialog, SliderAndPieceSetActAtOnce)
{
    MakeForm();
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        d.SlidingPieceSpeedTrackBar->setValue(11);
        EXPECT_EQ(Library().GetAnimationSpeed(), 0u);
        d.SlidingPieceSpeedTrackBar->setValue(9);
        EXPECT_EQ(Library().GetAnimationSpeed(), 3000u);
        d.PieceNameComboBox->setCurrentIndex(3);
        EXPECT_EQ(Library().GetPreferences().ChessPieceKind, kChessGraphicsHastingsBig);
        d.ShowFrameCheckbox->setChecked(false);
        EXPECT_FALSE(Library().GetShowFrame());
        return int(QDialog::Rejected);
    };
    fForm->EditPreferences();
    EXPECT_EQ(Library().GetPreferences(), TDiagram2DPreferences{});
    EXPECT_EQ(gPreferences.Diagram2DPreferences, TDiagram2DPreferences{});
}

// A failed write is named; the file there stays and the values stay applied. (Tests run
// as root, so a folder's mode does not stop a write: the settings folder is made a path
// through a plain file instead.)
TEST_F(PreferencesDialog, AFailedWriteIsNamedAndTheOldFileStays)
{
    MakeForm(FactoryText());
    const std::string before = ReadText(PreferencesFile());
    const std::string settings = gProgramSettingsFolder;
    WriteText(fRoot / "not-a-folder", "a file");
    gProgramSettingsFolder = (fRoot / "not-a-folder").string() + "/";
    const bool checks = gPreferences.IndicateChecks;
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        d.IndicateChecksCheckBox->setChecked(!checks);
        return int(QDialog::Accepted);
    };
    fForm->EditPreferences();
    EXPECT_EQ(Texts(fDialogs->TakeShown()),
              std::vector<std::string>{"There was a problem writing this file: " + gProgramSettingsFolder
                                       + "OrvantaPrefs136.INI"});
    EXPECT_EQ(gPreferences.IndicateChecks, !checks);
    EXPECT_EQ(ReadText(fRoot / "not-a-folder"), "a file");
    EXPECT_EQ(ReadText(PreferencesFile()), before);
    gProgramSettingsFolder = settings;
}

} // namespace
