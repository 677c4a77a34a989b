/*
 * Runs the main form's small windows (update notice, sample installer, welcome, about and debug
 * information) without a person at the screen. A test sets the environment and the scripted
 * answers, builds the form with MakeForm, triggers an action and then looks at two records:
 * fModalDialogsShown for the modal windows and fDialogs for the messages and questions. The modal
 * runner installed in SetUp takes the place of the modal loop and passes each dialog to fAnswer.
 * Update checks run against a local HTTP server and report asynchronously, so those tests wait in
 * the event loop. Installed samples are checked from outside with pgn-extract and sqlite3.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <regex>

#include "ApplicationMenu.h"
#include "Book45.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "IniFile.h"
#include "InstallSampleEbooksDialog.h"
#include "LoopbackHttpServer.h"
#include "MainWindow.h"
#include "PreferenceFields.h"
#include "ProgramUpdateCheck.h"
#include "RunProgram.h"
#include "ShellTestSupport.h"
#include "SmallWindows.h"

using namespace shelltest;
using namespace std::chrono_literals;

namespace {

const fs::path kSamples = ORVANTA_SAMPLE_DATA_DIR;
const fs::path kData = ORVANTA_DATA_DIR;

// The order matters: the installer's memos are compared line by line with these arrays, and the
// tests expect its questions in the same sequence.
const char* const kSampleEbooks[] = {"Sample Annotated Game.4MD", "Sample Openings.4MD", "Sample Studies.4MD"};
const char* const kSampleGameFiles[] = {"Sample Master Games.PGN", "Sample Mate in 2.PGN"};

class SmallWindows : public FreshAccount {
protected:
    void SetUp() override
    {
        FreshAccount::SetUp();
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which
        // therefore has to cope with a form that was never made.
        ASSERT_TRUE(fs::is_directory(kSamples)) << "no sample data: " << kSamples << " (ORVANTA_DATA_DIR)";
        // The samples the build made stand in the program's Resources folder.
        fEnvironment.Set("ORVANTA_RESOURCES_FOLDER", kSamples.parent_path().string());
        // The returned number serves as the dialog's result code. Without an fAnswer the dialog
        // counts as cancelled, which is what several tests rely on.
        SetModalRunner([this](QDialog& dialog) {
            fModalDialogsShown.push_back(dialog.objectName().toStdString());
            return fAnswer ? fAnswer(dialog) : int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        // The form goes before the base class cleans up, so it closes while its account is still
        // in place. Tests that have already freed it leave a null pointer here.
        if (fForm) {
            fForm->close();
            fForm.reset();
        }
        FreshAccount::TearDown();
    }
    void MakeForm()
    {
        fForm = std::make_unique<TORVMainForm>();
        // Drops whatever messages the construction raised, so later counts and comparisons see
        // just those of the action under test.
        fDialogs->TakeShown();
    }
    fs::path Ebooks() const { return DataFolder() / "Ebooks"; }

    ScopedScriptedDialogs fDialogs;
    std::unique_ptr<TORVMainForm> fForm;
    std::function<int(QDialog&)> fAnswer;
};

// An empty memo gives one empty line, not an empty vector, because split keeps empty parts.
std::vector<std::string> Lines(const QPlainTextEdit* memo)
{
    std::vector<std::string> lines;
    for (const QString& line : memo->toPlainText().split('\n'))
        lines.push_back(line.toStdString());
    return lines;
}

// Counts the games with a program independent of the code under test. A report line such as "12
// games matched out of 12" gives 12; a report without that line gives -1.
int PgnExtractGames(const fs::path& file)
{
    const std::string tool = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    EXPECT_FALSE(tool.empty()) << "pgn-extract is missing (Debian package pgn-extract)";
    const std::string report = RunProgram(tool, {"-r", file.string()}, "", true);
    std::smatch match;
    return std::regex_search(report, match, std::regex(R"((\d+) games matched out of)")) ? std::stoi(match[1]) : -1;
}

std::string Sqlite3(const fs::path& file, const std::string& sql)
{
    const std::string tool = FindProgram({"sqlite3"});
    EXPECT_FALSE(tool.empty()) << "sqlite3 is missing (Debian package sqlite3)";
    std::string out = RunProgram(tool, {file.string(), sql}, "");
    // The tool ends its output with a line break; without this, "ok" would not compare equal.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

} // namespace

TEST_F(SmallWindows, UpdateCheckShowsTheNoticeOnlyForAvailable)
{
    TLoopbackHttpServer server;
    std::string answer;
    int status = 200;
    // The handler holds answer and status by reference, so assigning them changes the next reply.
    // The loop below does so between checks, after the previous result has arrived.
    server.Server().Get(kProgramUpdatePath, [&](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(answer, "text/plain");
    });
    server.Start();
    // The added slash must not double up with the one that starts the path; the recorded request
    // path below shows that. The next test passes the address without it.
    fEnvironment.Set("ORVANTA_UPDATE_SERVER", server.BaseUrl() + "/");
    MakeForm();
    std::vector<TProgramUpdateResult> results;
    fForm->fOnProgramUpdateResult = [&](const TProgramUpdateResult& result) { results.push_back(result); };

    struct Row {
        const char* name;
        std::string body;
        int status;
        TProgramUpdateResult::TKind kind;
        std::string reason;
    };
    // The first line must be exactly AVAILABLE. A byte order mark, CRLF and further lines are
    // tolerated, but lower case or one trailing blank means no update. The status comes before the
    // body, so a 404 that says AVAILABLE is still a failure. The byte order mark is a literal of
    // its own because the A that follows is a hex digit and would be read as part of the last
    // escape.
    const Row rows[] = {
        {"LF", "AVAILABLE\n", 200, TProgramUpdateResult::kAvailable, ""},
        {"CRLF", "AVAILABLE\r\nmore text\r\n", 200, TProgramUpdateResult::kAvailable, ""},
        {"BOM, no line end", "\xEF\xBB\xBF" "AVAILABLE", 200, TProgramUpdateResult::kAvailable, ""},
        {"lower case", "available\n", 200, TProgramUpdateResult::kNone, ""},
        {"trailing blank", "AVAILABLE \n", 200, TProgramUpdateResult::kNone, ""},
        {"empty", "", 200, TProgramUpdateResult::kNone, ""},
        {"not found", "AVAILABLE", 404, TProgramUpdateResult::kFailed, "HTTP 404"},
        {"server error", "AVAILABLE", 500, TProgramUpdateResult::kFailed, "HTTP 500"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        answer = row.body;
        status = row.status;
        // Both records must be emptied for each row, or the wait would end at once on the previous
        // row's result.
        results.clear();
        fModalDialogsShown.clear();
        fForm->CheckForProgramUpdate();
        // The check returns before the answer is in, so the event loop has to run. The assertion
        // also protects the access to results[0].
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 10000));
        EXPECT_EQ(results[0].Kind, row.kind);
        EXPECT_EQ(results[0].Reason, row.reason);
        EXPECT_EQ(fModalDialogsShown, row.kind == TProgramUpdateResult::kAvailable
                                          ? std::vector<std::string>{"UpdateAvailableDialog"}
                                          : std::vector<std::string>{});
    }
    const auto requests = server.Requests();
    // One request per row means that a failed check is not repeated, not even after 404 or 500.
    ASSERT_EQ(requests.size(), std::size(rows));
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Path, "/orvupdates/build136.txt");
    EXPECT_EQ(requests[0].Header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    // The answer is read in memory: nothing is written beside the data.
    EXPECT_FALSE(fs::exists(fs::path(gPreferences.RootDataFolder) / "updateavailable.txt"));
    EXPECT_EQ(fDialogs->Count(), 0u);

    // The notice's own window.
    TUpdateAvailableDialog& notice = *fForm->UpdateAvailableDialog();
    EXPECT_EQ(notice.windowTitle(), "Update Available");
    EXPECT_EQ(notice.Label1->text(), "There is an update available.");
    EXPECT_EQ(notice.CheckUpdateButton->text(), "Check Update");
    // Unlike a modal exec, open returns at once, so the button can be clicked from here.
    notice.open();
    notice.DoneButton->click();
    EXPECT_EQ(notice.result(), QDialog::Accepted);
}

TEST_F(SmallWindows, UpdateCheckFailuresStaySilentAndQuitDoesNotWaitForThem)
{
    // Nothing listens: it fails at once.
    fEnvironment.Set("ORVANTA_UPDATE_SERVER", "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
    MakeForm();
    std::vector<TProgramUpdateResult> results;
    fForm->fOnProgramUpdateResult = [&](const TProgramUpdateResult& result) { results.push_back(result); };
    fForm->CheckForProgramUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 5000));
    EXPECT_EQ(results[0].Kind, TProgramUpdateResult::kFailed);
    // Leaves out the first letter so that both "Connection" and "connect" match.
    EXPECT_NE(results[0].Reason.find("onnect"), std::string::npos) << results[0].Reason;

    // A silent server: the check ends at its time-out while the GUI keeps running.
    TLoopbackHttpServer server;
    server.Server().Get(kProgramUpdatePath, [&](const httplib::Request& r, httplib::Response& a) { server.HoldAnswer(r, a); });
    server.Start();
    // The form already exists, so this works because the address is looked up again at the check.
    fEnvironment.Set("ORVANTA_UPDATE_SERVER", server.BaseUrl());
    fForm->ProgramUpdateCheck()->TotalTimeoutMs = 1000;
    // The time-out of 1000 ms leaves room for about 20 ticks of 50 ms. Asking for 5 allows for a
    // slow machine, yet a blocked event loop would not reach it.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // The refused connection left a result here; with it in place the next wait would prove
    // nothing.
    results.clear();
    fForm->CheckForProgramUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 10000));
    EXPECT_EQ(results[0].Kind, TProgramUpdateResult::kFailed);
    EXPECT_GE(ticks, 5);   // the GUI thread was never blocked by the request
    EXPECT_TRUE(fModalDialogsShown.empty());
    EXPECT_EQ(fDialogs->Count(), 0u);

    // Quit while a check waits on the silent server (ten seconds of time-out): the window
    // closes at once and no result arrives afterwards.
    fForm->ProgramUpdateCheck()->TotalTimeoutMs = 10000;
    results.clear();
    fForm->CheckForProgramUpdate();
    // The timed-out check was the first arrival, so a count of two means that the new request has
    // reached the server. Closing earlier could miss the case of a request in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.ArrivedCount() >= 2; }, 10000));
    const auto start = std::chrono::steady_clock::now();
    fForm->close();
    fForm.reset();
    // The limit lies well below the 10 seconds of time-out, so a close that waited for the request
    // would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Whatever the check had posted before it was freed is delivered now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(results.empty());
}

TEST_F(SmallWindows, SamplesInstallIntoAFreshFolderAndAgainOnlyWhenAsked)
{
    MakeForm();
    TInstallSampleEbooksDialog& installer = *fForm->InstallSampleEbooksDialog();
    std::vector<std::string> ebookList, gameList;
    // The memos are read before the click, while they show what the installer offers. The click
    // sets the dialog's result, which is then handed back as if the modal loop had ended. This
    // answer stays set for the second installation below.
    fAnswer = [&](QDialog& dialog) {
        ebookList = Lines(installer.MemoEbookFiles);
        gameList = Lines(installer.MemoPGNFiles);
        installer.InstallButton->click();
        return dialog.result();
    };
    fForm->AskToInstallSampleEbooks();
    EXPECT_EQ(ebookList, std::vector<std::string>(std::begin(kSampleEbooks), std::end(kSampleEbooks)));
    EXPECT_EQ(gameList, std::vector<std::string>(std::begin(kSampleGameFiles), std::end(kSampleGameFiles)));
    EXPECT_EQ(Texts(fDialogs->TakeShown()), (std::vector<std::string>{"3 sample ebooks were installed.",
                                                                      "2 sample PGN game files were installed."}));

    // The PGN files are their sources, byte for byte, with every game.
    const std::pair<const char*, const char*> sources[] = {
        {"Sample Master Games.PGN", "pgn-small/pgn-extract-fischer.pgn"},
        {"Sample Mate in 2.PGN", "pgn-small/pychess-mate-in-2-fen.pgn"}};
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        const fs::path installed = Ebooks() / "Games" / name;
        // Comparing inside EXPECT_TRUE keeps the whole files out of the failure message.
        EXPECT_TRUE(ReadText(installed) == ReadText(kData / source));
        EXPECT_EQ(PgnExtractGames(installed), PgnExtractGames(kData / source));
        // Needed beside the equality above: if pgn-extract gave no usable report, both sides would
        // be -1 and still be equal.
        EXPECT_GT(PgnExtractGames(installed), 0);
    }
    // The ebooks are sound and open in an ebook window.
    for (const char* name : kSampleEbooks) {
        SCOPED_TRACE(name);
        const fs::path ebook = Ebooks() / name;
        EXPECT_EQ(Sqlite3(ebook, "PRAGMA integrity_check"), "ok");
        // An ebook with tables but hardly any content would pass the integrity check, so the
        // positions are counted as well.
        EXPECT_GT(std::stoi(Sqlite3(ebook, "SELECT COUNT(*) FROM tMainPosition")), 10);
        TEbookWindow* window = fForm->EbookWindowRegistry()->OpenEbookWindow(ebook.string(), false);
        ASSERT_NE(window, nullptr);
        // The window must be closed, because an ebook open in a window is skipped without a
        // question and the second installation expects three questions.
        window->close();
    }
    fDialogs->TakeShown();

    // Again, with every file in place: No to each question changes nothing.
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(Ebooks()))
        if (entry.is_regular_file())
            before[entry.path().string()] = ReadText(entry.path());
    fForm->AskToInstallSampleEbooks();
    const auto shown = Texts(fDialogs->TakeShown());
    // Three ebook questions (0 to 2), their count (3), two game file questions (4 and 5) and their
    // count (6). No answers are queued, so each question gets the scripted default, No.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0], "This ebook already exists in your ebooks folder. \rSample Annotated Game.4MD\rDo you want to "
                        "overwrite the existing ebook with the original?");
    EXPECT_EQ(shown[3], "0 sample ebooks were installed.");
    EXPECT_EQ(shown[4], "This PGN file already exists in your games folder. \rSample Master Games.PGN\rDo you want to "
                        "overwrite the existing ebook with the original?");
    EXPECT_EQ(shown[6], "0 sample PGN game files were installed.");
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(Ebooks()))
        if (entry.is_regular_file())
            after[entry.path().string()] = ReadText(entry.path());
    EXPECT_TRUE(before == after);
}

TEST_F(SmallWindows, AFailedCopyKeepsTheOldFileAndAnOpenEbookIsSkipped)
{
    MakeForm();
    TInstallSampleEbooksDialog& installer = *fForm->InstallSampleEbooksDialog();
    fs::create_directories(Ebooks() / "Games");
    // Not valid samples on purpose: these texts make it plain whether the user's file or the
    // installed one is there afterwards.
    WriteText(Ebooks() / "Sample Studies.4MD", "the user's own studies");
    WriteText(Ebooks() / "Games" / "Sample Mate in 2.PGN", "the user's own problems");
    {
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase((Ebooks() / "Sample Openings.4MD").string()));
    }
    TEbookWindow* open = fForm->EbookWindowRegistry()->OpenEbookWindow((Ebooks() / "Sample Openings.4MD").string(), false);
    ASSERT_NE(open, nullptr);
    // Taken after the window has opened the ebook, so anything written by opening it does not
    // count as a change by the installer.
    const std::string openBefore = ReadText(Ebooks() / "Sample Openings.4MD");

    // The copy of the studies breaks off half-way.
    installer.fCopyFile = [](const fs::path& from, const fs::path& to) {
        if (from.filename() == "Sample Studies.4MD") {
            WriteText(to, "half a");
            throw std::runtime_error("disk full");
        }
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    };
    fAnswer = [&](QDialog& dialog) {
        installer.InstallButton->click();
        return dialog.result();
    };
    // Answers are used up in the order of the questions. The open ebook gets a message and no
    // question, so two are enough.
    fDialogs->QueueAnswer(true);   // overwrite the studies
    fDialogs->QueueAnswer(true);   // overwrite the problems
    fForm->AskToInstallSampleEbooks();
    // One problem does not stop the rest. Of the ebooks, Openings is open and Studies fails, which
    // leaves the annotated game: 1. Of the game files, the master games are new and need no
    // question and the problems are overwritten: 2.
    EXPECT_EQ(Texts(fDialogs->TakeShown()),
              (std::vector<std::string>{
                  "This ebook is open in a window, so it was not replaced: \rSample Openings.4MD",
                  "This ebook already exists in your ebooks folder. \rSample Studies.4MD\rDo you want to overwrite the "
                  "existing ebook with the original?",
                  "There was a problem installing Sample Studies.4MD.",
                  "1 sample ebooks were installed.",
                  "This PGN file already exists in your games folder. \rSample Mate in 2.PGN\rDo you want to overwrite "
                  "the existing ebook with the original?",
                  "2 sample PGN game files were installed."}));
    EXPECT_EQ(ReadText(Ebooks() / "Sample Studies.4MD"), "the user's own studies");
    EXPECT_TRUE(ReadText(Ebooks() / "Sample Openings.4MD") == openBefore);
    EXPECT_TRUE(ReadText(Ebooks() / "Games" / "Sample Mate in 2.PGN") ==
                ReadText(kData / "pgn-small/pychess-mate-in-2-fen.pgn"));
    EXPECT_TRUE(fs::exists(Ebooks() / "Sample Annotated Game.4MD"));
    // A name with a leading dot marks an unfinished copy; the broken one must have been removed,
    // and the successful ones must have got their final names.
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::recursive_directory_iterator(Ebooks()))
        if (entry.path().filename().string().starts_with("."))
            leftovers.push_back(entry.path().string());
    EXPECT_EQ(leftovers, std::vector<std::string>{});
}

TEST_F(SmallWindows, StartupOffersTheSamplesOnceAndWelcomesUntilTickedOff)
{
    // Plays one run of the program. ResetGlobals comes before the new form so that nothing is
    // remembered in memory: what the next run knows must have been saved to disk by the one
    // before. The messages are collected before closing, while fModalDialogsShown is left for the
    // caller to read until the next start clears it.
    auto start = [&](std::function<int(QDialog&)> answer) {
        fModalDialogsShown.clear();
        fAnswer = std::move(answer);
        ResetGlobals();
        MakeForm();
        fForm->FormActivate();
        // The startup tasks run from this timer, and its stopping shows that they are through.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fForm->StartupTaskTimer->isActive(); }, 5000));
        const auto shown = Texts(fDialogs->TakeShown());
        fForm->close();
        fForm.reset();
        return shown;
    };
    // First run: the offer is cancelled, the welcome dialog closed with its box clear.
    EXPECT_EQ(start(nullptr), std::vector<std::string>{"You can install the sample ebooks later using the File menu."});
    EXPECT_EQ(fModalDialogsShown, (std::vector<std::string>{"InstallSampleEbooksDialog", "WelcomeDialog"}));
    // Second run: no offer; the welcome dialog again, now ticked.
    EXPECT_EQ(start([](QDialog& dialog) {
                  dialog.findChild<QCheckBox*>("DontShowAgainCheckBox")->setChecked(true);
                  dialog.findChild<QPushButton*>("OKButton")->click();
                  return dialog.result();
              }),
              std::vector<std::string>{});
    EXPECT_EQ(fModalDialogsShown, std::vector<std::string>{"WelcomeDialog"});
    // Third run: neither.
    EXPECT_EQ(start(nullptr), std::vector<std::string>{});
    EXPECT_EQ(fModalDialogsShown, std::vector<std::string>{});
    // Read from the file itself, not from the globals, to show that both choices are stored as 0.
    const TIniFile prefs((SettingsFolder() / "OrvantaPrefs136.INI").string());
    EXPECT_EQ(prefs.ReadString(kProgramPreferencesSection, "ShowWelcomeMessage", ""), "0");
    EXPECT_EQ(prefs.ReadString(kProgramPreferencesSection, "ShowInstallMacintoshSampleEbooksMessageDuringStartup", ""),
              "0");
}

TEST_F(SmallWindows, AboutBoxCreditsEveryFontAndDebugDialogNamesTheFolders)
{
    TAboutOrvantaDialog about;
    // The dialog is not shown in this test, so the activation that fills the memo is called by
    // hand.
    about.FormActivate();
    const std::vector<std::string> lines = Lines(about.Memo1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "This is build 136");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Stockfish engine used by kind permission of the Stockfish team."),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  Veltrane"), lines.end());
    // The sources of the reference files made at build time.
    for (const char* credit : {"Codexa ebook made from the ECO classification file of pgn-extract (GPL-3+).",
                               "Reference game tree made from the games of the GNU Chess opening book (GPL)."})
        EXPECT_NE(std::find(lines.begin(), lines.end(), credit), lines.end()) << credit;
    EXPECT_FALSE(about.Image1->pixmap().isNull());
    // Every font of the artwork's table in resources/README.md is credited.
    const std::string readme = ReadText(fs::path(ORVANTA_SOURCE_DIR) / "resources" / "README.md");
    // If the heading is missing, find gives npos and substr throws, so the test fails instead of
    // searching other parts of the text.
    const std::string table = readme.substr(readme.find("| font | file |"));
    // Takes the font name from the first cell of rows whose second cell ends in .ttf, which leaves
    // out the heading and the line under it. A row "| Name | file.ttf |" gives "Name".
    const std::regex row(R"(\n\| ([^|]+?) \| [^|]+\.ttf \|)");
    int fonts = 0;
    const std::string memo = about.Memo1->toPlainText().toStdString();
    for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it, ++fonts)
        EXPECT_NE(memo.find("the font " + (*it)[1].str() + " by "), std::string::npos) << (*it)[1].str();
    // Without this count, a table that no longer matched the pattern would pass with no font
    // checked. A font added to the table needs a new number here.
    EXPECT_EQ(fonts, 4);
    about.FormActivate();   // each activation starts afresh
    EXPECT_EQ(Lines(about.Memo1), lines);

    // The menu items show them (and the installer).
    MakeForm();
    // Two menu items lead to the same about box. The first entry names std::pair so that the type
    // of the others can be deduced.
    for (const auto& [item, dialog] :
         {std::pair{"MacMenuApplicationAbout", "AboutOrvantaDialog"}, {"MenuBarHelpAbout", "AboutOrvantaDialog"},
          {"MacMenuHelpShowDebugInformation", "DebugInformationDialog"},
          {"MacMenuFileInstallSampleEbooks", "InstallSampleEbooksDialog"}}) {
        SCOPED_TRACE(item);
        QAction* action = nullptr;
        for (QAction* a : fForm->ApplicationMenu()->AllActions())
            if (a->objectName() == item)
                action = a;
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled());
        fModalDialogsShown.clear();
        // fAnswer is unset in this test, so each dialog is recorded and cancelled before trigger
        // returns.
        action->trigger();
        EXPECT_EQ(fModalDialogsShown, std::vector<std::string>{dialog});
    }
    // Four items were triggered, but just the cancelled installer leaves a message.
    EXPECT_EQ(Texts(fDialogs->TakeShown()),
              std::vector<std::string>{"You can install the sample ebooks later using the File menu."});

    TDebugInformationDialog debug;
    const std::vector<std::string> info = Lines(debug.DebugInfoMemo);
    // The values are found by fixed position, a heading and then its value, such as 6 and 7 for
    // the INI path. A line added to the memo shifts the ones behind it.
    ASSERT_EQ(info.size(), 16u);
    EXPECT_EQ(info[0], "TPath.GetHomePath + kFolderNameCompany + kFolderNameProduct");
    EXPECT_EQ(info[1], SettingsFolder().string() + "/");
    EXPECT_EQ(info[6], "INI Path");
    EXPECT_EQ(info[7], SettingsFolder().string() + "/ORVebooks2.INI");
    EXPECT_EQ(info[9], "TPath.GetLibraryPath");
    EXPECT_EQ(info[10], (fHome / ".config").string());
    EXPECT_EQ(info[15], "USECODESITE is off.");
    // The second memo is filled by this click. It lists the folder above Resources and then the
    // sample folder, both with a slash at the end.
    debug.GetFilesButton->click();
    EXPECT_EQ(Lines(debug.DeployedFilesMemo),
              (std::vector<std::string>{kSamples.parent_path().parent_path().string() + "/",
                                        kSamples.parent_path().string() + "/SampleData/"}));
}
