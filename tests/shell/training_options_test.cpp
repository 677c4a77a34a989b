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
    int ComputerPlays;
    bool ComputerMustPlayTop, HumanMustPlayTop, ShowNotInTheBook, ShowNoMoreCandidates, ShowTrainingComplete,
        HideInformation;
    int RewindTo;
    int InARow, FirstTimeCredit;   // the coverage modes only
};

const char* const kModeKeyPrefix[] = {"TrainingRandom", "TrainingRandomCoverage", "TrainingSequentialCoverage"};

// Settings that differ from mode to mode and from the factory values.
const ModeSettings kStored[] = {
    {3, true, false, false, true, false, false, 2, 0, 0},
    {0, false, true, true, false, false, true, 1, 5, 2},
    {2, true, true, false, false, true, false, 0, 7, 4},
};

void Store(int mode, const ModeSettings& s)
{
    TProgramPreferencesRecord& p = gPreferences;
    switch (mode) {
    case kRandom:
        p.TrainingRandomComputerPlays = static_cast<TTrainingComputerPlays>(s.ComputerPlays);
        p.TrainingRandomComputerMustPlayTopCandidate = s.ComputerMustPlayTop;
        p.TrainingRandomHumanMustPlayTopCandidate = s.HumanMustPlayTop;
        p.TrainingRandomShowNotInTheBookMessage = s.ShowNotInTheBook;
        p.TrainingRandomShowNoMoreCandidatesMessage = s.ShowNoMoreCandidates;
        p.TrainingRandomHideInformation = s.HideInformation;
        p.TrainingRandomRewindTo = static_cast<TTrainingRewindTo>(s.RewindTo);
        break;
    case kRandomCoverage:
        p.TrainingRandomCoverageComputerPlays = static_cast<TTrainingComputerPlays>(s.ComputerPlays);
        p.TrainingRandomCoverageComputerMustPlayTopCandidate = s.ComputerMustPlayTop;
        p.TrainingRandomCoverageHumanMustPlayTopCandidate = s.HumanMustPlayTop;
        p.TrainingRandomCoverageShowNotInTheBookMessage = s.ShowNotInTheBook;
        p.TrainingRandomCoverageShowNoMoreCandidatesMessage = s.ShowNoMoreCandidates;
        p.TrainingRandomCoverageShowTrainingCompleteMessage = s.ShowTrainingComplete;
        p.TrainingRandomCoverageHideInformation = s.HideInformation;
        p.TrainingRandomCoverageRewindTo = static_cast<TTrainingRewindTo>(s.RewindTo);
        p.TrainingRandomCoverageHowManyInARowToComplete = s.InARow;
        p.TrainingRandomCoverageFirstTimeCredit = s.FirstTimeCredit;
        break;
    default:
        p.TrainingSequentialCoverageComputerPlays = static_cast<TTrainingComputerPlays>(s.ComputerPlays);
        p.TrainingSequentialCoverageComputerMustPlayTopCandidate = s.ComputerMustPlayTop;
        p.TrainingSequentialCoverageHumanMustPlayTopCandidate = s.HumanMustPlayTop;
        p.TrainingSequentialCoverageShowNotInTheBookMessage = s.ShowNotInTheBook;
        p.TrainingSequentialCoverageShowNoMoreCandidatesMessage = s.ShowNoMoreCandidates;
        p.TrainingSequentialCoverageShowTrainingCompleteMessage = s.ShowTrainingComplete;
        p.TrainingSequentialCoverageHideInformation = s.HideInformation;
        p.TrainingSequentialCoverageRewindTo = static_cast<TTrainingRewindTo>(s.RewindTo);
        p.TrainingSequentialCoverageHowManyInARowToComplete = s.InARow;
        p.TrainingSequentialCoverageFirstTimeCredit = s.FirstTimeCredit;
        break;
    }
}

// The mode's settings read back from the preferences file.
ModeSettings Read(const TIniFile& ini, int mode)
{
    const std::string prefix = kModeKeyPrefix[mode];
    auto number = [&](const char* key) {
        return std::stoi(ini.ReadString(kProgramPreferencesSection, prefix + key, "-1"));
    };
    const bool coverage = mode != kRandom;
    return {number("ComputerPlays"),
            number("ComputerMustPlayTopCandidate") == 1,
            number("HumanMustPlayTopCandidate") == 1,
            number("ShowNotInTheBookMessage") == 1,
            number("ShowNoMoreCandidatesMessage") == 1,
            coverage && number("ShowTrainingCompleteMessage") == 1,
            number("HideInformation") == 1,
            number("RewindTo"),
            coverage ? number("HowManyInARowToComplete") : 0,
            coverage ? number("FirstTimeCredit") : 0};
}

void ExpectSame(const ModeSettings& a, const ModeSettings& b, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(a.ComputerPlays, b.ComputerPlays);
    EXPECT_EQ(a.ComputerMustPlayTop, b.ComputerMustPlayTop);
    EXPECT_EQ(a.HumanMustPlayTop, b.HumanMustPlayTop);
    EXPECT_EQ(a.ShowNotInTheBook, b.ShowNotInTheBook);
    EXPECT_EQ(a.ShowNoMoreCandidates, b.ShowNoMoreCandidates);
    EXPECT_EQ(a.ShowTrainingComplete, b.ShowTrainingComplete);
    EXPECT_EQ(a.HideInformation, b.HideInformation);
    EXPECT_EQ(a.RewindTo, b.RewindTo);
    EXPECT_EQ(a.InARow, b.InARow);
    EXPECT_EQ(a.FirstTimeCredit, b.FirstTimeCredit);
}

// What the dialog's controls show, in the same form.
ModeSettings Shown(TPreTrainingDialog& d)
{
    QRadioButton* const plays[] = {d.ComputerPlaysWhiteRadioButton, d.ComputerPlaysBlackRadioButton,
                                   d.ComputerPlaysBothSidesRadioButton, d.ComputerDoesNotPlayRadioButton};
    QRadioButton* const rewind[] = {d.RewindToStartingPositionRadioButton, d.RewindToWhereTrainingBeganRadioButton,
                                    d.RewindToLastBranchRadioButton};
    int p = -1, r = -1;
    for (int i = 0; i < 4; ++i)
        if (plays[i]->isChecked())
            p = i;
    for (int i = 0; i < 3; ++i)
        if (rewind[i]->isChecked())
            r = i;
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

void PrintTo(const DialogRow& row, std::ostream* os) { *os << row.name; }

class TrainingOptions : public FreshAccount, public ::testing::WithParamInterface<DialogRow> {};

TEST_P(TrainingOptions, FollowTheModeChosenAndStartStoresOnlyThatMode)
{
    const DialogRow& row = GetParam();
    const fs::path ebook = fRoot / "ebooks" / "Repertoire.4MD";
    fs::create_directories(ebook.parent_path());
    {
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(ebook.string()));
    }
    ScopedScriptedDialogs dialogs;
    auto form = std::make_unique<TORVMainForm>();
    form->CommandLineArguments = {"orvanta", QString::fromStdString(ebook.string())};
    form->FormActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->StartupTaskTimer->isActive(); }, 5000));
    ASSERT_EQ(form->EbookWindowRegistry()->EbookWindows().size(), 1u);
    TEbookWindow* window = form->EbookWindowRegistry()->EbookWindows().front();
    window->FormActivate();

    for (int mode = 0; mode < 3; ++mode)
        Store(mode, kStored[mode]);
    gPreferences.TrainingMode = static_cast<TTrainingMode>(row.openedOn);
    gPreferences.TrainingLimitedByMoves = true;
    gPreferences.TrainingLimitedNumberOfMoves = 12;
    gPreferences.TrainingShowLimitedReachedMessage = false;

    // The user picks the other mode, checks what it shows, changes two settings and starts.
    ModeSettings chosen = kStored[row.switchedTo];
    chosen.ComputerPlays = (chosen.ComputerPlays + 1) % 4;
    if (row.switchedTo != kRandom)
        chosen.InARow = 9;
    bool shown = false;
    const TModalRunner previous = SetModalRunner([&](QDialog& d) {
        auto* options = dynamic_cast<TPreTrainingDialog*>(&d);
        if (!options)
            return int(QDialog::Rejected);
        shown = true;
        EXPECT_EQ(options->TrainingModeComboBox->currentIndex(), row.openedOn);
        ExpectSame(Shown(*options), kStored[row.openedOn], "as opened");
        options->TrainingModeComboBox->setCurrentIndex(row.switchedTo);
        ExpectSame(Shown(*options), kStored[row.switchedTo], "after the switch");
        const bool coverage = row.switchedTo != kRandom;
        for (QWidget* w : std::initializer_list<QWidget*>{options->InARowToCompleteLabel,
                                                          options->InARowToCompleteSpinEdit,
                                                          options->FirstTimeCreditLabel,
                                                          options->FirstTimeCreditSpinEdit,
                                                          options->ShowTrainingCompleteMessageCheckBox})
            EXPECT_EQ(w->isEnabled(), coverage) << w->objectName().toStdString();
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

    form->close();
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const TIniFile ini((SettingsFolder() / "OrvantaPrefs136.INI").string());
    EXPECT_EQ(ini.ReadString(kProgramPreferencesSection, "TrainingMode", ""), std::to_string(row.switchedTo));
    for (int mode = 0; mode < 3; ++mode)
        ExpectSame(Read(ini, mode), mode == row.switchedTo ? chosen : kStored[mode],
                   std::string("in the file: ") + kModeKeyPrefix[mode]);
    EXPECT_EQ(ini.ReadString(kProgramPreferencesSection, "TrainingLimitedNumberOfMoves", ""), "12");
}

INSTANTIATE_TEST_SUITE_P(Rows, TrainingOptions, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
