// The training options dialog through the real program: opened on one mode and switched
// to another, it shows that mode's own settings, and "Start" stores only the mode chosen,
// as the preferences file written at shut-down shows.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>
#include <type_traits>
#include <variant>

#include "ApplicationMenu.h"
#include "Book45.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "PreferenceFields.h"
#include "ShellTestSupport.h"
#include "TrainingDialogs.h"

using namespace shelltest;

namespace {

// One mode's settings as the preferences file keys name them.
struct ModeSettings {
    // The numbers follow the order of the radio buttons in Shown(): 0 white, 1 black, 2 both
    // sides, 3 the computer does not play.
    int ComputerPlays;
    bool ComputerMustPlayTop, HumanMustPlayTop, ShowNotInTheBook, ShowNoMoreCandidates, ShowTrainingComplete,
        HideInformation;
    // 0 is the starting position, 1 where training began, 2 the last branch, again in the button
    // order of Shown().
    int RewindTo;
    int InARow, FirstTimeCredit;   // the coverage modes only
};

// Indexed by the mode number, 0 to 2, as kStored is. Both arrays have to keep the order of the
// mode values, because the test casts a row's number straight to TTrainingMode.
const char* const kModeKeyPrefix[] = {"TrainingRandom", "TrainingRandomCoverage", "TrainingSequentialCoverage"};

// Settings that differ from mode to mode and from the factory values.
const ModeSettings kStored[] = {
    {3, true, false, false, true, false, false, 2, 0, 0},
    {0, false, true, true, false, false, true, 1, 5, 2},
    {2, true, true, false, false, true, false, 0, 7, 4},
};

// The mode's settings under their preference keys.
std::vector<std::pair<std::string, int>> Keys(int mode, const ModeSettings& s)
{
    // Mode 1 with "RewindTo" gives "TrainingRandomCoverageRewindTo". Store, ExpectInFile and
    // ExpectSame all go through this list, so a setting added here is written, compared on screen
    // and looked up in the file.
    const std::string p = kModeKeyPrefix[mode];
    std::vector<std::pair<std::string, int>> keys = {
        {p + "ComputerPlays", s.ComputerPlays},
        {p + "ComputerMustPlayTopCandidate", s.ComputerMustPlayTop},
        {p + "HumanMustPlayTopCandidate", s.HumanMustPlayTop},
        {p + "ShowNotInTheBookMessage", s.ShowNotInTheBook},
        {p + "ShowNoMoreCandidatesMessage", s.ShowNoMoreCandidates},
        {p + "HideInformation", s.HideInformation},
        {p + "RewindTo", s.RewindTo}};
    // The random mode has no such keys, so whatever a ModeSettings holds in these three fields is
    // ignored for it in every comparison.
    if (mode != kRandom) {
        keys.push_back({p + "ShowTrainingCompleteMessage", s.ShowTrainingComplete});
        keys.push_back({p + "HowManyInARowToComplete", s.InARow});
        keys.push_back({p + "FirstTimeCredit", s.FirstTimeCredit});
    }
    return keys;
}

void Store(int mode, const ModeSettings& s)
{
    for (const auto& [key, value] : Keys(mode, s))
        std::visit(
            [value](auto field) {
                using P = decltype(field);
                // A field that is not a pointer to an arithmetic type, a pointer to an enum
                // included, compiles to nothing here and keeps its old value without a word. The
                // key itself must exist, as the result of the lookup is dereferenced unchecked.
                if constexpr (std::is_pointer_v<P> && std::is_arithmetic_v<std::remove_pointer_t<P>>)
                    *field = static_cast<std::remove_pointer_t<P>>(value);
            },
            FindPreferenceField(key)->Ref(gPreferences));
}

// The settings as the preferences file holds them.
void ExpectInFile(const TIniFile& ini, int mode, const ModeSettings& s)
{
    // A missing key reads as "" and fails, since no number prints as an empty text. Booleans are
    // expected as 1 and 0.
    for (const auto& [key, value] : Keys(mode, s))
        EXPECT_EQ(ini.ReadString(kProgramPreferencesSection, key, ""), std::to_string(value)) << key;
}

void ExpectSame(const ModeSettings& shown, int mode, const ModeSettings& expected, const std::string& what)
{
    // Comparing the key lists rather than the structs leaves the coverage fields out for the
    // random mode and names the key of a differing value in the failure text.
    SCOPED_TRACE(what);
    EXPECT_EQ(Keys(mode, shown), Keys(mode, expected));
}

// What the dialog's controls show, in the same form.
ModeSettings Shown(TPreTrainingDialog& d)
{
    QRadioButton* const plays[] = {d.ComputerPlaysWhiteRadioButton, d.ComputerPlaysBlackRadioButton,
                                   d.ComputerPlaysBothSidesRadioButton, d.ComputerDoesNotPlayRadioButton};
    QRadioButton* const rewind[] = {d.RewindToStartingPositionRadioButton, d.RewindToWhereTrainingBeganRadioButton,
                                    d.RewindToLastBranchRadioButton};
    // If no button is checked, -1 remains, which equals none of the stored values, so the
    // comparison fails.
    int p = -1, r = -1;
    for (int i = 0; i < 4; ++i)
        if (plays[i]->isChecked())
            p = i;
    for (int i = 0; i < 3; ++i)
        if (rewind[i]->isChecked())
            r = i;
    // An enabled spin box stands for a coverage mode. When it is disabled both numbers are
    // reported as 0, whatever the boxes still show.
    const bool coverage = d.InARowToCompleteSpinEdit->isEnabled();
    return {p,
            d.ComputerMustPlayTopCandidateCheckBox->isChecked(),
            d.UserMustPlayTopCandidateCheckBox->isChecked(),
            d.ShowNotACandidateMessageCheckBox->isChecked(),
            d.ShowNoMoreCandidatesMessageCheckBox->isChecked(),
            d.ShowTrainingCompleteMessageCheckBox->isChecked(),
            d.HideInformationCheckBox->isChecked(),
            r,
            coverage ? d.InARowToCompleteSpinEdit->value() : 0,
            coverage ? d.FirstTimeCreditSpinEdit->value() : 0};
}

struct DialogRow {
    const char* name;
    int openedOn;
    int switchedTo;
};

const DialogRow kRows[] = {
    {"RandomToSequentialCoverage", kRandom, kSequentialCoverage},
    {"SequentialCoverageToRandom", kSequentialCoverage, kRandom},
    {"RandomCoverageToSequentialCoverage", kRandomCoverage, kSequentialCoverage},
    {"SequentialCoverageToRandomCoverage", kSequentialCoverage, kRandomCoverage},
    {"RandomToRandomCoverage", kRandom, kRandomCoverage},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const DialogRow& row, std::ostream* os) { *os << row.name; }

class TrainingOptions : public FreshAccount, public ::testing::WithParamInterface<DialogRow> {};

TEST_P(TrainingOptions, FollowTheModeChosenAndStartStoresOnlyThatMode)
{
    const DialogRow& row = GetParam();
    const fs::path ebook = fRoot / "ebooks" / "Repertoire.4MD";
    fs::create_directories(ebook.parent_path());
    {
        // The inner block destroys the book object before the main window is given the same file
        // to open.
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(ebook.string()));
    }
    ScopedScriptedDialogs dialogs;
    auto form = std::make_unique<TORVMainForm>();
    form->CommandLineArguments = {"orvanta", QString::fromStdString(ebook.string())};
    form->FormActivate();
    // The ebook from the command line is opened by the start-up tasks, so the window list may be
    // looked at only after their timer has stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->StartupTaskTimer->isActive(); }, 5000));
    ASSERT_EQ(form->EbookWindowRegistry()->EbookWindows().size(), 1u);
    TEbookWindow* window = form->EbookWindowRegistry()->EbookWindows().front();
    window->FormActivate();

    // The preferences are set in memory after start-up and before the menu command, so that the
    // dialog opens on these values.
    for (int mode = 0; mode < 3; ++mode)
        Store(mode, kStored[mode]);
    gPreferences.TrainingMode = static_cast<TTrainingMode>(row.openedOn);
    gPreferences.TrainingLimitedByMoves = true;
    gPreferences.TrainingLimitedNumberOfMoves = 12;
    gPreferences.TrainingShowLimitedReachedMessage = false;

    // The user picks the other mode, checks what it shows, changes two settings and starts.
    ModeSettings chosen = kStored[row.switchedTo];
    // The step wraps within the four buttons and always gives a new value: 3 becomes 0 for the
    // random mode, 2 becomes 3 for sequential coverage.
    chosen.ComputerPlays = (chosen.ComputerPlays + 1) % 4;
    if (row.switchedTo != kRandom)
        chosen.InARow = 9;
    bool shown = false;
    // The runner captures locals by reference, so the previous one has to be put back before they
    // go out of scope.
    const TModalRunner previous = SetModalRunner([&](QDialog& d) {
        auto* options = dynamic_cast<TPreTrainingDialog*>(&d);
        if (!options)
            return int(QDialog::Rejected);
        // Without this flag the test would pass if the dialog did not come up at all, as the
        // checks in the runner would not run.
        shown = true;
        EXPECT_EQ(options->TrainingModeComboBox->currentIndex(), row.openedOn);
        ExpectSame(Shown(*options), row.openedOn, kStored[row.openedOn], "as opened");
        options->TrainingModeComboBox->setCurrentIndex(row.switchedTo);
        ExpectSame(Shown(*options), row.switchedTo, kStored[row.switchedTo], "after the switch");
        const bool coverage = row.switchedTo != kRandom;
        for (QWidget* w : std::initializer_list<QWidget*>{options->InARowToCompleteLabel,
                                                          options->InARowToCompleteSpinEdit,
                                                          options->FirstTimeCreditLabel,
                                                          options->FirstTimeCreditSpinEdit,
                                                          options->ShowTrainingCompleteMessageCheckBox})
            EXPECT_EQ(w->isEnabled(), coverage) << w->objectName().toStdString();
        // The move limit belongs to no single mode, so it must read the same after the switch.
        EXPECT_TRUE(options->LimitTrainingToMoveNumberCheckBox->isChecked());
        EXPECT_EQ(options->LimitTrainingToMoveNumberSpinEdit->value(), 12);
        EXPECT_FALSE(options->ShowReachedDepthLimitMessageCheckBox->isChecked());
        QRadioButton* const plays[] = {options->ComputerPlaysWhiteRadioButton, options->ComputerPlaysBlackRadioButton,
                                       options->ComputerPlaysBothSidesRadioButton,
                                       options->ComputerDoesNotPlayRadioButton};
        plays[chosen.ComputerPlays]->setChecked(true);
        if (coverage)
            options->InARowToCompleteSpinEdit->setValue(chosen.InARow);
        options->StartButton->click();
        return d.result();
    });
    form->ApplicationMenu()->Action("MacMenuCommandsTraining")->trigger();
    SetModalRunner(previous);
    EXPECT_TRUE(shown);
    EXPECT_EQ(gPreferences.TrainingMode, row.switchedTo);

    // The file is written at shut-down. The form is closed and destroyed, and pending deferred
    // deletions are carried out, before the file is read.
    form->close();
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const TIniFile ini((SettingsFolder() / "OrvantaPrefs136.INI").string());
    EXPECT_EQ(ini.ReadString(kProgramPreferencesSection, "TrainingMode", ""), std::to_string(row.switchedTo));
    // For RandomToSequentialCoverage the file must hold 3 for ComputerPlays and 9 in a row under
    // mode 2, while modes 0 and 1 keep kStored. A dialog that wrote its controls back under the
    // old mode would fail here.
    for (int mode = 0; mode < 3; ++mode)
        ExpectInFile(ini, mode, mode == row.switchedTo ? chosen : kStored[mode]);
    EXPECT_EQ(ini.ReadString(kProgramPreferencesSection, "TrainingLimitedNumberOfMoves", ""), "12");
}

INSTANTIATE_TEST_SUITE_P(Rows, TrainingOptions, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
