// The preferences dialog and the colour picker, driven through their controls while the
// modal runner stands in for the user, on a real main window with its piece library.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <tuple>

#include "2DPieceLibraryPNG.h"
#include "ApplicationMenu.h"
#include "ChessDiagram2D.h"
#include "ChessEngineController.h"
#include "ColorPickerDialog.h"
#include "GameTreeFile.h"
#include "TreeBook01.h"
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

// The search resumes behind the inserted text, so a replacement that contains the searched string
// is not replaced again and the loop ends. The searched string must not be empty, since an empty
// one is found at each position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The colour of the middle of a square as the diagram last drew it.
QRgb SquareColour(const TChessDiagram2D& diagram, SquareType square)
{
    // The side length is the horizontal distance to the next square number, so that square must
    // lie in the same row; the absolute value makes this work for either direction of the board.
    // The pixel is the plain square colour just for an empty square, because a piece would be
    // drawn over the middle.
    const QPoint a = diagram.SquareTopLeft(square), b = diagram.SquareTopLeft(static_cast<SquareType>(square + 1));
    const int side = std::abs(b.x() - a.x());
    return diagram.BoardBitmap().pixel(a + QPoint(side / 2, side / 2));
}

constexpr SquareType kD5 = 43;   // a light square, empty at the start

// The tests share one pattern: MakeForm builds the window, the test puts its script into
// fOnPreferences, and EditPreferences runs that script in place of the user. The script works the
// dialog's controls and returns the result code, so Accepted stands for OK and Rejected for
// Cancel. Everything happens before EditPreferences returns, which is why the checks can follow it
// directly.
class PreferencesDialog : public FreshAccount {
protected:
    void SetUp() override
    {
        FreshAccount::SetUp();
        // The runner that was installed before is kept, because this lambda captures the fixture
        // and must be replaced before the fixture is destroyed.
        fPrevious = SetModalRunner([this](QDialog& dialog) -> int {
            if (auto* preferences = qobject_cast<TProgramPreferencesDialog*>(&dialog))
                return fOnPreferences ? fOnPreferences(*preferences) : int(QDialog::Accepted);
            if (auto* picker = qobject_cast<TColorPickerDialog*>(&dialog))
                return fOnPicker ? fOnPicker(*picker) : int(QDialog::Rejected);
            if (dialog.objectName() == "WelcomeDialog" || dialog.objectName() == "InstallSampleEbooksDialog")
                return int(QDialog::Rejected);   // the start-up's own dialogs
            // A non-fatal failure is recorded and the dialog is still answered, so a surprise
            // dialog fails the test instead of leaving it waiting for input.
            ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
            return QDialog::Rejected;
        });
    }
    void TearDown() override
    {
        // The form is closed while the fixture's runner is still installed, so a dialog raised on
        // the way out is answered by the script and not by the previous runner. The test for null
        // covers tests that have already closed the form themselves.
        if (fForm) {
            fForm->close();
            fForm.reset();
        }
        SetModalRunner(fPrevious);
        FreshAccount::TearDown();
    }

    std::string FactoryText() const
    {
        // The stored file has placeholders for the two folders that differ from run to run.
        // Filling them in gives text that can be compared byte for byte with what the program
        // writes.
        const std::string golden = ReadText(fs::path(ORVANTA_FIXTURES_DIR) / "prefs" / "OrvantaPrefs136-factory.INI");
        return ReplaceAll(ReplaceAll(golden, "@DOCUMENTS@", (fHome / "Documents").string()), "@PROGRAM@",
                          GetProgramFolder());
    }
    fs::path PreferencesFile() const { return SettingsFolder() / "OrvantaPrefs136.INI"; }

    // The main window over the given preferences file (none: the factory defaults).
    void MakeForm(const std::string& preferences = {})
    {
        // The file has to be in place before the window is constructed, because the start-up reads
        // it. An empty argument writes nothing, so a file left by an earlier window of the same
        // test is read again.
        if (!preferences.empty())
            WriteText(PreferencesFile(), preferences);
        fForm = std::make_unique<TORVMainForm>();
        // Messages raised during construction are thrown away, so the next TakeShown returns just
        // what the test itself caused.
        fDialogs->TakeShown();
    }
    // This and OpenEbook go through fForm, so MakeForm must have run first.
    T2DPieceLibraryPNG& Library() const { return *fForm->PieceLibrary(); }
    TEbookWindow* OpenEbook(const std::string& name)
    {
        return fForm->EbookWindowRegistry()->OpenEbookWindow((DataFolder() / "Ebooks" / name).string(), true);
    }

    // Declared ahead of fForm, so it is destroyed after the form and can still take a message from
    // it.
    ScopedScriptedDialogs fDialogs;
    std::unique_ptr<TORVMainForm> fForm;
    // The scripts stored here and in fOnPicker mostly capture locals of the test by reference, so
    // they must not run after the test body has returned.
    std::function<int(TProgramPreferencesDialog&)> fOnPreferences;
    std::function<int(TColorPickerDialog&)> fOnPicker;
    TModalRunner fPrevious;
};

// OK on an untouched dialog writes the file it read, byte for byte; a stored engine kind 2
// is shown as UCI and stored as 1.
TEST_F(PreferencesDialog, OKOnAnUntouchedDialogWritesTheSameFile)
{
    // The edits are applied to the factory text before the start. The expected kind replaces a
    // stored kind 2 in the comparison; where the text has no kind 2 that replacement changes
    // nothing.
    struct TCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits;
        std::string expectedKind;
    };
    // These values do not survive a trip through a careless dialog. A speed of 4000 shows as
    // slider position 11, and position 11 means speed 0, so writing the untouched slider back
    // would turn 4000 into 0. The scores 0 and 9999 would reveal a spin box with too narrow a
    // range.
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
            // An edit that finds nothing would leave the factory text and the case would pass
            // without testing its values, so its presence is asserted first.
            ASSERT_NE(text.find(from), std::string::npos) << from;
            text = ReplaceAll(text, from, to);
        }
        MakeForm(text);
        // Starting from false makes the test fail as well if the dialog is not opened at all.
        bool showedUCI = false;
        fOnPreferences = [&](TProgramPreferencesDialog& d) {
            showedUCI = d.EngineTypeUCIRadioButton->isChecked();
            return int(QDialog::Accepted);
        };
        fForm->EditPreferences();
        EXPECT_TRUE(showedUCI);
        // The file is compared before the form is closed, because shut-down writes the preferences
        // too and could hide what OK wrote. In the last case the text read held ChessEngineKind=2
        // and the text written must hold ChessEngineKind=1, with each other byte the same.
        EXPECT_EQ(ReadText(PreferencesFile()), ReplaceAll(text, "ChessEngineKind=2", c.expectedKind));
        EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
        fForm->close();
        fForm.reset();
        // The globals outlive the form, so they are reset once it is gone and the next case starts
        // from its own file.
        ResetGlobals();
    }
}

// All cases run on one main window. Each edits the open dialog, presses OK, and is then judged by
// the messages shown and by the values stored, first in memory and then as read back from the
// file.
TEST_F(PreferencesDialog, WhatOKStores)
{
    using TEdit = std::function<void(TProgramPreferencesDialog&)>;
    using TCheck = std::function<void(const TProgramPreferencesRecord&)>;
    // The messages must match in number and order, so an empty list means that OK stays silent.
    // The check runs twice, on the applied record and on the one read from disk, and so may look
    // just at values that the file keeps.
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
             // A refused set of letters leaves both old letters in place, yet OK still stores the
             // rest of the dialog: the ticked box arrives although the letters do not.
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
             // The promotion letter is looked up among the letters typed in the same dialog, so D
             // is the queen here. As the cases above show, an unmatched or empty letter also gives
             // the queen, so this case alone does not prove the lookup.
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
             // Here the lookup can be told from the fallback: T has to match the new rook letter,
             // or the result would be the queen.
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
             // The letters are typed as key events because setText bypasses the validation that
             // applies to a user's typing. With the old letter selected, an accepted key would
             // replace it; the K that remains shows that the key was refused.
             d.KingLetterEditor->setFocus();
             d.KingLetterEditor->selectAll();
             QTest::keyClicks(d.KingLetterEditor, QString::fromUtf8("Ä"));
             EXPECT_EQ(d.KingLetterEditor->text(), "K");
             d.BlackLetterEditor->clear();
             // Of the three keys, the first is refused, Z is taken, and Y finds the one-letter
             // field already full.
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
        // Loading overwrites gPreferences, so the applied record is copied first and put back
        // after the second check. A value that was applied but not written, or written in a form
        // that reads back differently, fails here.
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
    // The program starts with kind 0, so the dialog opens on Winboard and the memo is filled with
    // the Winboard commands.
    MakeForm(ReplaceAll(FactoryText(), "ChessEngineKind=1", "ChessEngineKind=0"));
    QString shown;
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        EXPECT_TRUE(d.EngineTypeWinboardRadioButton->isChecked());
        shown = d.StartupCommandsMemo->toPlainText();
        // The memo's text is left alone by the switch. The kind selected when OK is pressed
        // decides which of the two command lists receives it.
        d.EngineTypeUCIRadioButton->setChecked(true);
        return int(QDialog::Accepted);
    };
    fForm->EditPreferences();
    EXPECT_EQ(shown, "xboard\nnew\nnoise 25000\nlog off");
    EXPECT_EQ(gPreferences.ChessEngineKind, kChessEngineUCI);
    EXPECT_EQ(gPreferences.UCIChessEngineStartupCommands[3].str(), "noise 25000");
    // The memo's four lines fill commands 1 to 4, so the fifth must be empty and not keep an older
    // UCI command.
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
    // The colour is fully opaque, so it can be compared directly with a pixel of the drawn board.
    const TAlphaColor picked = 0xFF123456;

    fOnPicker = [&](TColorPickerDialog& picker) {
        // The picker must open on the current light colour. The same script serves the second
        // round too, where this check also shows that Cancel really put the old colour back.
        EXPECT_EQ(picker.GetColor(), snapshot.LightSquareColor);
        picker.ColorPanel->setCurrentColor(QColor::fromRgba(picked));
        return int(QDialog::Accepted);
    };
    bool pickedShown = false;
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        EXPECT_EQ(d.TabControl->currentIndex(), 4);
        // The click runs the picker script inside the preferences script, so the picked colour is
        // already applied when the click returns.
        d.LightSquareColorButton->click();
        // A picked colour switches the textures off, since a textured square would not show it.
        EXPECT_FALSE(d.UseSquareTexturesCheckBox->isChecked());
        // Both boards are sampled while the dialog is still open, because Cancel restores the old
        // look before EditPreferences returns.
        pickedShown = SquareColour(*d.PreviewDiagram(), kD5) == picked && SquareColour(*board, kD5) == picked;
        return int(QDialog::Rejected);
    };
    fForm->EditPreferences();
    EXPECT_TRUE(pickedShown);
    EXPECT_EQ(Library().GetPreferences(), snapshot);
    EXPECT_EQ(SquareColour(*board, kD5), before);
    // Cancel must not save: if the file exists, it still has to hold the factory text.
    EXPECT_FALSE(fs::exists(PreferencesFile()) && ReadText(PreferencesFile()) != FactoryText());

    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        d.LightSquareColorButton->click();
        return int(QDialog::Accepted);
    };
    fForm->EditPreferences();
    EXPECT_EQ(SquareColour(*board, kD5), picked);
    const std::string written = ReadText(PreferencesFile());
    // The file holds the colour as a signed 32-bit number. With the opaque alpha byte the top bit
    // is set, so 0xFF123456 is expected as -15584170.
    EXPECT_NE(written.find("LightSquareColor=" + std::to_string(static_cast<std::int32_t>(picked)) + "\n"),
              std::string::npos);
    EXPECT_NE(written.find("UseSquareBitmaps=0\n"), std::string::npos);
}

// The presets are applied one after the other on the same window, so the second must overwrite
// each value that the first one set. The factory button comes last and must undo both.
TEST_F(PreferencesDialog, PresetsSetTheWholeLook)
{
    struct TCase {
        const char* button;
        TAlphaColor light, dark, frame;
        T2DChessGraphicsKind pieces;
        // The row that the piece-set box has to show, which must agree with the piece set named
        // beside it.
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
            // The button is found by its object name, so the names in the table must match those
            // given in the dialog; a wrong one yields a null pointer.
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
    // The factory look has piece set 2 and slider position 9, which is a speed of 3000. Comparing
    // the whole record with a default-constructed one also covers the fields that the preset
    // checks leave out.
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
    // One slider step is 300. A speed of 3000 gives 3000 / 300 - 1 = 9, speeds up to 300 stop at
    // position 0, and those above 3600 stop at position 11. Speed 0 is the exception: it sits at
    // the far end, position 11, and not at 0.
    const std::pair<std::uint64_t, int> shown[] = {{0, 11}, {100, 0}, {300, 0}, {600, 1}, {3000, 9},
                                                   {3300, 10}, {3600, 11}, {4000, 11}};
    for (const auto& [speed, position] : shown)
        EXPECT_EQ(SpeedTrackBarPosition(speed), position) << speed;
    // The way back is (position + 1) * 300, so 9 gives 3000, but position 11 means 0 and not 3600.
    // The two mappings are therefore not exact inverses: 3600 and 4000 both come back as 0.
    const std::pair<int, std::uint64_t> set[] = {{0, 300}, {9, 3000}, {10, 3300}, {11, 0}};
    for (const auto& [position, speed] : set)
        EXPECT_EQ(AnimationSpeedOfTrackBar(position), speed) << position;

    // The small and the big Linares set share item 2, so six kinds map onto five items. That is
    // why the round trip below starts from the item and not from the kind, and why item 2 has to
    // settle on one of them, the big set.
    const std::pair<T2DChessGraphicsKind, int> items[] = {
        {kChessGraphicsDornelBig, 0}, {kChessGraphicsMeridaBig, 1}, {kChessGraphicsLinaresSmall, 2},
        {kChessGraphicsLinaresBig, 2}, {kChessGraphicsHastingsBig, 3}, {kChessGraphicsZurichBig, 4}};
    for (const auto& [kind, item] : items)
        EXPECT_EQ(PieceSetComboItem(kind), item) << int(kind);
    for (int item = 0; item < 5; ++item)
        EXPECT_EQ(PieceSetComboItem(PieceSetOfComboItem(item)), item);
    EXPECT_EQ(PieceSetOfComboItem(2), kChessGraphicsLinaresBig);

    // The suffix is removed repeatedly, so a.exe.exe becomes a, but not when nothing would be
    // left: .EXE stays as it is. A name without the suffix is unchanged.
    for (const auto& [file, nickname] : std::vector<std::pair<std::string, std::string>>{
             {"Engine.exe", "Engine"}, {"engine", "engine"}, {".EXE", ".EXE"}, {"a.exe.exe", "a"}})
        EXPECT_EQ(EngineNicknameOfFile(file), nickname) << file;
}

// The slider and the piece-set box act on the library at once; filling them does not.
TEST_F(PreferencesDialog, SliderAndPieceSetActAtOnce)
{
    MakeForm();
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        // The slider goes to 11 first because it already stands at 9 in the factory look, and a
        // slider set to the value it has sends no change signal. Position 11 stands for speed 0.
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
    // The script changed speed, piece set and frame in the library, so this equality shows that
    // Cancel undid all three. The stored preferences must not have changed either.
    EXPECT_EQ(Library().GetPreferences(), TDiagram2DPreferences{});
    EXPECT_EQ(gPreferences.Diagram2DPreferences, TDiagram2DPreferences{});
}

// The piece set chosen in the Diagram tab shows on the preview at once and on every other
// board at its next redraw, which keeps its arrows; Cancel brings the old set back.
TEST_F(PreferencesDialog, APieceSetReachesThePreviewAndTheOtherBoardsAtOnce)
{
    MakeForm();
    TEbookWindow* window = OpenEbook("Pieces.4MD");
    ASSERT_NE(window, nullptr);
    // The arrow is added before the piece set changes, so the last check can tell whether the
    // redraws lost it.
    window->fChessDiagram->AddCommand("DA1232");
    constexpr int kKingOnE1 = 4;
    // This is a value of its own: QImage shares its pixels until one side changes, so the copy
    // keeps the old picture when the sprite gets a new one.
    const QImage before = window->fChessDiagram->PieceSprite(kKingOnE1)->fImage;
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        d.PieceNameComboBox->setCurrentIndex(3);
        const QImage hastings = Library().fChessPieceBitmaps[kWhiteKing];
        // This guards the comparisons below. If the new set had the same picture as the old one,
        // they would pass without anything having been redrawn.
        EXPECT_FALSE(hastings == before);
        auto* preview = d.findChild<TChessDiagram2D*>("PreviewDiagram");
        EXPECT_TRUE(preview && preview->PieceSprite(kKingOnE1)->fImage == hastings);
        // The other board takes up the new set when it draws, so the test asks for a redraw here.
        // The preview above had to change without one.
        window->fChessDiagram->Draw();
        EXPECT_TRUE(window->fChessDiagram->PieceSprite(kKingOnE1)->fImage == hastings);
        return int(QDialog::Rejected);
    };
    fForm->EditPreferences();
    // The test does not redraw the board after Cancel, so the old picture can be back just because
    // cancelling redraws the open windows.
    EXPECT_TRUE(window->fChessDiagram->PieceSprite(kKingOnE1)->fImage == before);
    EXPECT_FALSE(window->fChessDiagram->GetCommands().empty());
}

// New piece letters reach every open window at once: the candidate list and the move grid.
TEST_F(PreferencesDialog, NewPieceLettersReachTheMoveGridAtOnce)
{
    MakeForm();
    TEbookWindow* window = OpenEbook("Letters.4MD");
    ASSERT_NE(window, nullptr);
    for (const char* move : {"Nf3", "Nf6", "Nc3"}) {
        window->MoveEntryPane->setText(move);
        window->PlayTypedMove();
    }
    // Stepping back makes Nc3 a candidate of the current position instead of a played move, so one
    // position covers both displays: two moves in the grid and one in the candidate list.
    window->BackOnePly();
    // The refresh is called directly instead of waiting for its timer, so the grid is filled
    // before the check on the old letters.
    window->DelayedRefresh();
    ASSERT_EQ(window->PastMovesGrid->item(0, 0)->text().toStdString(), "1.Nf3");
    fOnPreferences = [](TProgramPreferencesDialog& d) {
        d.KnightLetterEditor->setText("S");
        return int(QDialog::Accepted);
    };
    fForm->EditPreferences();
    // No refresh is requested after OK, so the new letter must have been brought to the window by
    // the dialog itself. Row 0 holds White's move in column 0 and Black's in column 1.
    EXPECT_EQ(window->PastMovesGrid->item(0, 0)->text().toStdString(), "1.Sf3");
    EXPECT_EQ(window->PastMovesGrid->item(0, 1)->text().toStdString(), "Sf6");
    EXPECT_EQ(window->fPositionInformation->CandidateArray[1].Notation.str(), "Sc3");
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
    // The setting is joined directly with the file name, so it needs the closing slash. A path
    // that leads through a plain file cannot be opened by any user.
    gProgramSettingsFolder = (fRoot / "not-a-folder").string() + "/";
    const bool checks = gPreferences.IndicateChecks;
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        // The box is set to the opposite of the current value, so the check after the failed write
        // can tell an applied value from an untouched one.
        d.IndicateChecksCheckBox->setChecked(!checks);
        return int(QDialog::Accepted);
    };
    fForm->EditPreferences();
    EXPECT_EQ(Texts(fDialogs->TakeShown()),
              std::vector<std::string>{"There was a problem writing this file: " + gProgramSettingsFolder
                                       + "OrvantaPrefs136.INI"});
    EXPECT_EQ(gPreferences.IndicateChecks, !checks);
    EXPECT_EQ(ReadText(fRoot / "not-a-folder"), "a file");
    // This looks at the original settings folder, although the global setting still points at the
    // broken one.
    EXPECT_EQ(ReadText(PreferencesFile()), before);
    // The real folder is put back before TearDown closes the form, because closing writes the
    // preferences again. The checks above are all non-fatal, so this line is reached even when one
    // of them fails.
    gProgramSettingsFolder = settings;
}

// The reference files: chosen in the Tallisk tab they replace the globals at once, the
// open windows read the new tree, a file that is not a tree leaves none and the windows
// go on working, and Cancel keeps the chosen paths, which shut-down writes.
TEST_F(PreferencesDialog, ReferenceFilesAreReplacedAtOnceAndKeptOnCancel)
{
    MakeForm(FactoryText());
    const fs::path tree = fRoot / "fischer.TKT";
    // The helper builds the tree file and also returns what the tree should hold for each
    // position, keyed by the board written as a string. The loop further down uses this as its
    // reference.
    const auto treePositions = MakeTreeOfGames(ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn", tree);
    const fs::path codexa = fRoot / "MyCodexa.4MD", notATree = fRoot / "x.TKT";
    {
        // The inner block destroys the book object before the dialog opens the same file.
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(codexa.string()));
    }
    WriteText(notATree, "a text file, not a tree\n");

    std::vector<TEbookWindow*> windows = {OpenEbook("One.4MD"), OpenEbook("Two.4MD")};
    for (TEbookWindow* window : windows) {
        ASSERT_NE(window, nullptr);
        // A delayed refresh is left pending in both windows on purpose, so the tree is replaced
        // while they still have work waiting.
        window->RefreshDisplays();
        EXPECT_TRUE(window->DelayedRefreshTimer->isActive());
    }
    std::vector<TEbookFilePickerRequest> requests;
    // The answer lives outside the helper below because the picker function stored in the dialog
    // refers to it after the helper has returned.
    QStringList answer;
    // The order matters: the click first asks a yes-or-no question and then runs the picker, so
    // both the queued Yes and the picker's answer must be ready before it.
    auto choose = [&](TProgramPreferencesDialog& d, QPushButton* button, const fs::path& file) {
        d.fRunFilePicker = [&](const TEbookFilePickerRequest& request) {
            requests.push_back(request);
            return answer;
        };
        answer = QStringList{QString::fromStdString(file.string())};
        fDialogs->QueueAnswer(TYesNoResult::kYes);
        button->click();
    };

    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        choose(d, d.ChooseTalliskFileButton, tree);
        EXPECT_EQ(d.TalliskTreeFileLabel->text().toStdString(), tree.string());
        choose(d, d.ChooseCodexaFileButton, codexa);
        EXPECT_EQ(d.CodexaFileLabel->text().toStdString(), codexa.string());
        // The dialog is cancelled, yet the checks below expect both books to be open and both
        // paths stored. Cancel restores the look but not the reference files.
        return int(QDialog::Rejected);
    };
    fForm->EditPreferences();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Filter, "Tallisk Files|*.TKT");
    EXPECT_EQ(requests[1].Filter, "Codexa Files|*.4MD");
    EXPECT_EQ(requests[0].InitialDir, gPreferences.TalliskTreeFolder);
    EXPECT_EQ(Texts(fDialogs->TakeShown()),
              (std::vector<std::string>{
                  "Would you like to open a Tallisk tree database for game statistics and move orders?",
                  "Would you like to open an Codexa database for opening codes, names and descriptions?"}));
    ASSERT_NE(gTalliskTreeBook, nullptr);
    EXPECT_EQ(gTalliskTreeBook->FileName(), tree.string());
    ASSERT_NE(gCodexaBook, nullptr);
    EXPECT_TRUE(gCodexaBook->IsOpen());
    EXPECT_EQ(gPreferences.TalliskTreeFileName, tree.string());
    EXPECT_EQ(gPreferences.CodexaFileName, codexa.string());

    // Every move that the tree holds becomes a candidate, with the tree's counts, along the
    // line of first candidates (the games all open 1.e4).
    for (TEbookWindow* window : windows) {
        // Each round asks the window to add the tree's moves, compares the resulting candidates
        // with the reference, and then plays the first one to reach the next position. Six plies
        // are followed this way in each window.
        for (int ply = 0; ply < 6; ++ply) {
            SCOPED_TRACE(ply);
            window->AddMovesThatReachAncestraPositions();
            const TPositionInformation& info = *window->fPositionInformation;
            const auto here = treePositions.find(MakeStringFromChessBoard(info.Board).str());
            ASSERT_NE(here, treePositions.end());
            ASSERT_EQ(info.NumberOfCandidates, static_cast<int>(here->second.candidates.size()));
            // Candidates count from 1. Each is played on a fresh parser set to the current board,
            // because the win and draw counts belong to the position reached and not to the one
            // the move starts from.
            for (int k = 1; k <= info.NumberOfCandidates; ++k) {
                TChessParser parser;
                parser.SetBoard(info.Board);
                parser.PlayMove(info.CandidateArray[k].Move);
                const auto found = treePositions.find(MakeStringFromChessBoard(*parser.GetBoard()).str());
                ASSERT_NE(found, treePositions.end());
                EXPECT_EQ(info.CandidateArray[k].TalliskWhiteWins, found->second.whiteWins);
                EXPECT_EQ(info.CandidateArray[k].TalliskBlackWins, found->second.blackWins);
                EXPECT_EQ(info.CandidateArray[k].TalliskDraws, found->second.draws);
            }
            // Row 0 of the pane is the first candidate. Playing it must add exactly one ply,
            // otherwise the next round would compare the wrong position.
            window->CandidatePane->setCurrentRow(0);
            window->PlayHighlightedCandidate();
            ASSERT_EQ(window->fNumberOfPliesPlayed, ply + 1);
        }
        window->BackToStart();
        // The window is left at the start with no refresh pending, so nothing from this part can
        // disturb the message checks that follow.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->DelayedRefreshTimer->isActive(); }, 5000));
    }
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});

    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        // This file exists but cannot be read as a tree. The open tree is given up all the same,
        // so the global pointer ends as null and not as the previous book.
        choose(d, d.ChooseTalliskFileButton, notATree);
        return int(QDialog::Rejected);
    };
    fForm->EditPreferences();
    EXPECT_EQ(Texts(fDialogs->TakeShown()),
              (std::vector<std::string>{
                  "Would you like to open a Tallisk tree database for game statistics and move orders?",
                  "There was a problem opening the Tallisk tree file.\r" + notATree.string()}));
    EXPECT_EQ(gTalliskTreeBook, nullptr);
    for (TEbookWindow* window : windows) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->DelayedRefreshTimer->isActive(); }, 5000));
        // With no tree loaded the count is -1, which keeps a missing statistic apart from a real
        // count of 0.
        EXPECT_EQ(window->fPositionInformation->CandidateArray[1].TalliskWhiteWins, -1);
        // Without a tree the call shows a message, once per window, which accounts for the two
        // equal messages expected below. The moves already stored in the ebook remain as
        // candidates, so the first one can still be played.
        window->AddMovesThatReachAncestraPositions();
        window->CandidatePane->setCurrentRow(0);
        window->PlayHighlightedCandidate();
        EXPECT_EQ(window->fNumberOfPliesPlayed, 1);
        window->BackOnePly();
    }
    EXPECT_EQ(Texts(fDialogs->TakeShown()),
              (std::vector<std::string>{"The Ancestra database is not loaded.", "The Ancestra database is not loaded."}));

    fForm->close();
    fForm.reset();
    const std::string written = ReadText(PreferencesFile());
    // The path of the file that failed to open is written too: the choice is kept even though no
    // tree came of it.
    EXPECT_NE(written.find("TalliskTreeFileName=" + notATree.string() + "\n"), std::string::npos);
    EXPECT_NE(written.find("CodexaFileName=" + codexa.string() + "\n"), std::string::npos);
}

// A chosen name with a line break could not be kept by the preferences file: every file
// button refuses it and keeps what the dialog showed.
TEST_F(PreferencesDialog, FileButtonsRefuseNamesWithALineBreak)
{
    MakeForm(FactoryText());
    const TProgramPreferencesRecord before = gPreferences;
    const fs::path engine = fRoot / "engine\nfile", tree = fRoot / "tree\r.TKT", codexa = fRoot / "co\ndexa.4MD";
    // The files are really created, so a refusal can come just from the name and not from a
    // missing file.
    WriteText(engine, "");
    WriteText(tree, "");
    WriteText(codexa, "");
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        // The reference files' buttons ask first.
        const std::tuple<QPushButton*, QLabel*, fs::path, const char*> buttons[] = {
            {d.SelectEngineFileButton, d.EngineFileNameLabel, engine, nullptr},
            {d.ChooseTalliskFileButton, d.TalliskTreeFileLabel, tree,
             "Would you like to open a Tallisk tree database for game statistics and move orders?"},
            {d.ChooseCodexaFileButton, d.CodexaFileLabel, codexa,
             "Would you like to open an Codexa database for opening codes, names and descriptions?"},
        };
        for (const auto& [button, label, file, question] : buttons) {
            SCOPED_TRACE(file.string());
            d.fRunFilePicker = [&](const TEbookFilePickerRequest&) {
                return QStringList{QString::fromStdString(file.string())};
            };
            const QString shown = label->text();
            // The engine button asks nothing, so its list holds the refusal alone. For the other
            // two the question is put in front, because it is shown before the picker returns the
            // name.
            std::vector<std::string> expected{kLineBreakRefused};
            if (question) {
                fDialogs->QueueAnswer(TYesNoResult::kYes);
                expected.insert(expected.begin(), question);
            }
            button->click();
            EXPECT_EQ(Texts(fDialogs->TakeShown()), expected);
            EXPECT_EQ(label->text(), shown);
        }
        // The dialog ends with OK and not Cancel, so the comparison below proves that the refused
        // names are not stored on that path either.
        return int(QDialog::Accepted);
    };
    fForm->EditPreferences();
    EXPECT_EQ(gPreferences.ChessEngineUCIFileName, before.ChessEngineUCIFileName);
    EXPECT_EQ(gPreferences.TalliskTreeFileName, before.TalliskTreeFileName);
    EXPECT_EQ(gPreferences.CodexaFileName, before.CodexaFileName);
}

// Only Yes goes on to the file picker; a file that vanished is an internal check.
TEST_F(PreferencesDialog, ReferenceFileQuestionAndMissingFile)
{
    MakeForm(FactoryText());
    int pickers = 0;
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        d.fRunFilePicker = [&](const TEbookFilePickerRequest&) {
            ++pickers;
            return QStringList{QString::fromStdString((fRoot / "gone.4MD").string())};
        };
        for (TYesNoResult answer : {TYesNoResult::kNo, TYesNoResult::kCancel}) {
            fDialogs->QueueAnswer(answer);
            // The handler is called directly instead of through a click, so the exception expected
            // further down reaches the test without passing through Qt's signal delivery, which
            // does not support exceptions thrown by handlers.
            d.ChooseCodexaFileButtonClick();
        }
        EXPECT_EQ(pickers, 0);
        fDialogs->QueueAnswer(TYesNoResult::kYes);
        EXPECT_THROW(d.ChooseCodexaFileButtonClick(), EInternalCheck);
        return int(QDialog::Rejected);
    };
    fForm->EditPreferences();
    EXPECT_EQ(pickers, 1);
    // The path is stored before the check on the file fails, so it stays in the preferences
    // although the handler threw and the dialog was cancelled.
    EXPECT_EQ(gPreferences.CodexaFileName, (fRoot / "gone.4MD").string());
}

// Children of this test program running the given engine binary (seen through links).
std::vector<pid_t> EngineChildren(const std::string& binary)
{
    std::vector<pid_t> pids;
    std::error_code ec;
    // The binary must exist. Its links are resolved because /proc names the real file behind a
    // running process, so an engine started through a link is found under the same path.
    const fs::path wanted = fs::canonical(binary, ec);
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        const std::string stat = ReadText(entry.path() / "stat");
        // The stat line reads like "812 (name) S 400 ...", with the parent's number after the
        // state letter. The name may itself contain brackets, so the last closing one is taken;
        // from there a space, the letter and another space put the parent four characters on. Text
        // without a bracket, such as that of a process that has just ended, is skipped.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || std::atoi(stat.c_str() + close + 4) != ::getpid())
            continue;
        std::error_code exeError;
        if (fs::read_symlink(entry.path() / "exe", exeError) == wanted)
            pids.push_back(std::atoi(name.c_str()));
    }
    return pids;
}

// Signal 0 delivers nothing and just tests whether the process exists. Other errors, such as
// missing permission, mean that it does. An ended child that has not been waited for still exists,
// so this also requires the controller to have reaped it.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

// A new engine file chosen while the engine runs restarts it on OK; the same file again
// does not; the log file follows the preference at once.
TEST_F(PreferencesDialog, EngineFileAndLogReachTheRunningEngine)
{
    const std::string stockfish = FindExecutableOnPath("stockfish");
    ASSERT_FALSE(stockfish.empty()) << "the Debian package stockfish is needed";
    MakeForm(FactoryText());
    // The path is set in the global record after the form has read the file, and before the engine
    // is started from it.
    gPreferences.ChessEngineUCIFileName = stockfish;
    fForm->EbookWindowRegistry()->StartChessEngine();
    ASSERT_TRUE(gChessEngineController->Connected());
    const std::vector<pid_t> first = EngineChildren(stockfish);
    ASSERT_EQ(first.size(), 1u);

    const fs::path link = fRoot / "engines" / "Engine.exe";
    fs::create_directories(link.parent_path());
    // The link gives the same binary a second path. The program sees a new engine file, while
    // EngineChildren finds the old and the new process by the same search.
    fs::create_symlink(stockfish, link);
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        d.fRunFilePicker = [&](const TEbookFilePickerRequest& request) {
            // The picker is offered the engine file in use as its starting point.
            EXPECT_EQ(request.FileName, stockfish);
            return QStringList{QString::fromStdString(link.string())};
        };
        d.SelectEngineFileButton->click();
        // Nickname, file name and folder are all derived from the chosen path at once, before OK.
        // The folder is shown with its closing slash.
        EXPECT_EQ(d.UCINicknameEdit->text(), "Engine");
        EXPECT_EQ(d.EngineFileNameLabel->text(), "Engine.exe");
        EXPECT_EQ(d.EngineFilePathLabel->text().toStdString(), link.parent_path().string() + "/");
        d.LogChessEngineActivityCheckBox->setChecked(true);
        return int(QDialog::Accepted);
    };
    fForm->EditPreferences();
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
    EXPECT_EQ(gPreferences.ChessEngineUCIFileName, link.string());
    EXPECT_EQ(gPreferences.ChessEngineNicknameUCI, "Engine");
    ASSERT_TRUE(gChessEngineController->Connected());
    EXPECT_EQ(gChessEngineController->GetEngineFileName(), link.string());
    const std::vector<pid_t> second = EngineChildren(stockfish);
    ASSERT_EQ(second.size(), 1u);
    // Exactly one process is running and its number differs from the first, so the engine was
    // restarted and not merely joined by a second one.
    EXPECT_NE(second[0], first[0]);
    EXPECT_TRUE(ProcessIsGone(first[0]));

    // The log takes the conversation.
    const fs::path log = fs::path(gPreferences.TemporaryFolder) / "UCI engine log file.TXT";
    // A UCI engine answers isready with readyok. Finding both words in the log shows that both
    // directions of the conversation are recorded. The answer arrives asynchronously, hence the
    // wait.
    gChessEngineController->SendCommand("isready");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadText(log).find("readyok") != std::string::npos; }, 10000));
    EXPECT_NE(ReadText(log).find("isready"), std::string::npos);

    // The same file again: no restart; logging off closes the log.
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        d.LogChessEngineActivityCheckBox->setChecked(false);
        return int(QDialog::Accepted);
    };
    fForm->EditPreferences();
    // Equal process numbers show that the engine kept running while the log setting changed.
    EXPECT_EQ(EngineChildren(stockfish), second);
    // The line is offered to the log directly, so its absence from the file comes from the closed
    // log and not from a silent engine.
    gChessEngineController->WriteToLog(true, "after logging was switched off");
    EXPECT_EQ(ReadText(log).find("after logging was switched off"), std::string::npos);
}

// The start-up tasks apply the stored preferences to the engine, and so does Reset.
TEST_F(PreferencesDialog, StartupAndResetApplyThePreferencesToTheEngine)
{
    MakeForm(ReplaceAll(FactoryText(), "LogChessEngine=0", "LogChessEngine=1"));
    const fs::path log = fs::path(gPreferences.TemporaryFolder) / "UCI engine log file.TXT";
    // Constructing the window does not open the log, even with logging switched on. That happens
    // in the start-up tasks, which run on a timer after the window is activated.
    EXPECT_FALSE(fs::exists(log));
    fForm->FormActivate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fForm->StartupTaskTimer->isActive(); }, 5000));
    ASSERT_TRUE(fs::exists(log));
    gChessEngineController->WriteToLog(true, "before the reset");
    EXPECT_NE(ReadText(log).find("before the reset"), std::string::npos);

    // The reset asks for confirmation, so the answer has to be queued before the call.
    fDialogs->QueueAnswer(true);
    fForm->ApplicationMenu()->AskToResetPreferencesToDefaults();
    EXPECT_FALSE(gPreferences.LogChessEngine);
    gChessEngineController->WriteToLog(true, "after the reset");
    // The factory preferences have logging off, so the running controller must have stopped
    // writing without a restart of the program.
    EXPECT_EQ(ReadText(log).find("after the reset"), std::string::npos);
}

// A new user: Ctrl+, opens the Diagram tab; Blue Genius, OK, quit, start again: the look stays.
TEST_F(PreferencesDialog, ANewUsersLookIsKeptAcrossARestart)
{
    MakeForm();
    fForm->show();
    fForm->activateWindow();
    // A keyboard shortcut needs an active window, so the test waits for that before it sends the
    // keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(fForm.get()));
    bool opened = false;
    fOnPreferences = [&](TProgramPreferencesDialog& d) {
        opened = true;
        EXPECT_EQ(d.TabControl->tabText(d.TabControl->currentIndex()), "Diagram");
        d.BlueSchemeButton->click();
        return int(QDialog::Accepted);
    };
    // The dialog runs inside the key event, so its script has finished and the flag is set when
    // this call returns.
    QTest::keyClick(fForm.get(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(opened);
    const TDiagram2DPreferences blue = Library().GetPreferences();
    EXPECT_EQ(blue.LightSquareColor, 0xFFBFFFFCu);
    fForm->close();
    fForm.reset();
    // Clearing the globals leaves the preferences file as the one place from which the second
    // start can get the look.
    ResetGlobals();

    // No text is passed, so the file written by the first session is not overwritten.
    MakeForm();
    EXPECT_EQ(Library().GetPreferences(), blue);
    EXPECT_EQ(gPreferences.Diagram2DPreferences, blue);
}

} // namespace
