// The "Dropbox" window against the loopback fake of the service, offscreen: the test
// plays the browser (its URL opener follows the sign-in page to the fake, which redirects
// to the window's listener) and answers the window's dialogs by script.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ApplicationMenu.h"
#include "Book45.h"
#include "CloudStorageWindow.h"
#include "DropboxFake.h"
#include "Globals.h"
#include "HttpClient.h"
#include "MainWindow.h"
#include "PGNImporterThreaded.h"
#include "RunProgram.h"
#include "ShellTestSupport.h"

using namespace dropboxtest;
using namespace shelltest;

namespace {

// Keeps only the nine permission bits, so results compare directly with octal values such as 0600.
// -1 marks a file that stat cannot read, which no real mode can equal.
int ModeOf(const fs::path& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Whole seconds since 1970 in UTC, the form in which a cloud file's modification time can be
// compared; -1 when stat fails.
std::int64_t MTimeOf(const fs::path& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? std::int64_t(info.st_mtime) : -1;
}

// The texts come in display order and are not sorted, so comparing them also checks the order of
// the list.
std::vector<std::string> TopTexts(QTreeWidget* tree)
{
    std::vector<std::string> texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts.push_back(tree->topLevelItem(i)->text(0).toStdString());
    return texts;
}

// Every node of the tree as its path of texts ("Openings/Sicilian/Najdorf.4MD").
std::vector<std::string> AllPaths(QTreeWidget* tree)
{
    std::vector<std::string> paths;
    // A std::function rather than auto, because the lambda has to call itself. Each level hands
    // its own path plus "/" down, so "Openings" passes "Openings/" to its child "French.4MD".
    std::function<void(QTreeWidgetItem*, const std::string&)> walk = [&](QTreeWidgetItem* node, const std::string& above) {
        const std::string path = above + node->text(0).toStdString();
        paths.push_back(path);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), path + "/");
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), "");
    // Sorting frees the comparison from the order in which the tree shows its nodes.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Follows the path one part at a time and returns null as soon as a part is missing. For
// "Books/b.4MD" the first round finds the slash at 5 and looks for "Books" at the top; the second
// starts at 6, finds no slash, looks for "b.4MD" among the children and ends. A node whose own
// text holds a slash cannot be found this way.
QTreeWidgetItem* FindNode(QTreeWidget* tree, const std::string& path)
{
    QTreeWidgetItem* node = nullptr;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        // In the last part slash is npos, and the huge length that results is cut by substr to the
        // end of the path.
        const QString part = QString::fromStdString(path.substr(start, slash - start));
        QTreeWidgetItem* found = nullptr;
        const int count = node ? node->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* child = node ? node->child(i) : tree->topLevelItem(i);
            if (child->text(0) == part)
                found = child;
        }
        if (!found)
            return nullptr;
        node = found;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return node;
}

// Plays both the user and the browser around one window and one fake service. Run stores a script
// and calls Execute, which comes back through the modal runner to Answer, and Answer runs the
// script while the window counts as shown. A click on Connect inside the script calls fOpenURL,
// which starts the browser thread. Checks on the browser's results belong after JoinBrowser.
class CloudWindow : public FreshAccount {
protected:
    void SetUp() override
    {
        FreshAccount::SetUp();
        // One fake plays the sign-in, API and content servers, so all three addresses are the
        // same.
        fEnvironment.Set("ORVANTA_DROPBOX_APP_KEY", fFake.fAppKey);
        fEnvironment.Set("ORVANTA_DROPBOX_AUTHORIZE_SERVER", fFake.BaseUrl());
        fEnvironment.Set("ORVANTA_DROPBOX_API_SERVER", fFake.BaseUrl());
        fEnvironment.Set("ORVANTA_DROPBOX_CONTENT_SERVER", fFake.BaseUrl());
        fEnvironment.Set("ORVANTA_DROPBOX_REDIRECT_PORT", std::to_string(ClosedLoopbackPort()));
        fFolder = fRoot / "Ebooks";
        fs::create_directories(fFolder);
        SetModalRunner([this](QDialog& dialog) { return Answer(dialog); });
        fWindow = std::make_unique<TCloudStorageWindow>();
        fWindow->fOpenURL = [this](const std::string& address) {
            // Returning false tells the window that no browser could be opened; it then has to
            // show the address instead.
            if (!fBrowserStarts)
                return false;
            Browse(address);
            return true;
        };
    }
    void TearDown() override
    {
        // The browser thread writes to this fixture and reads fFake, so it has to end before
        // anything is taken down.
        JoinBrowser();
        fWindow.reset();
        FreshAccount::TearDown();
    }

    // The browser: follows the sign-in page's redirect to the listener, on a thread of its
    // own, as a real browser runs beside the program.
    void Browse(const std::string& address)
    {
        fOpened.push_back(address);
        // Assigning to a std::thread that is still joinable ends the program, so an earlier
        // browser is joined first. The flag is cleared only afterwards, because JoinBrowser waits
        // for it to be true.
        JoinBrowser();
        fBrowserDone = false;
        fBrowser = std::thread([this, address] {
            THttpClient browser;
            browser.FollowRedirects = true;
            browser.TotalTimeoutMs = 20000;
            const THttpResult result = browser.Get(address);
            fBrowserStatus = int(result.Status);
            fBrowserPage = result.Body;
            // Sampled as soon as the page has arrived: a value of 1 shows that the code had been
            // traded before the browser got its answer.
            fExchangesWhenAnswered = fFake.fTokenExchangesAnswered.load();
            // Must stay the last statement. Storing the atomic flag publishes fBrowserPage, a
            // plain string, to the thread that waits for the flag.
            fBrowserDone = true;
        });
    }
    void JoinBrowser()
    {
        // qWaitFor keeps handling events, so the window can still work while the browser finishes;
        // a bare join would block it. With no browser started the flag is true from the beginning
        // and this returns at once.
        EXPECT_TRUE(QTest::qWaitFor([this] { return fBrowserDone.load(); }, 20000)) << "the browser did not finish";
        if (fBrowser.joinable())
            fBrowser.join();
    }

    // Records each modal dialog in fModals, then answers by objectName. The window itself runs the
    // script and reports the result the script left in it, so a script that does not close it with
    // Done counts as Rejected. The overwrite question follows fConfirm, and other dialogs are
    // rejected.
    int Answer(QDialog& dialog)
    {
        const std::string name = dialog.objectName().toStdString();
        fModals.push_back(name);
        if (name == "CloudStorageWindow") {
            if (fScript)
                fScript();
            return dialog.result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        if (name == "ConfirmDownloadOverwriteFile")
            return fConfirm ? int(QDialog::Accepted) : int(QDialog::Rejected);
        return int(QDialog::Rejected);
    }

    // Shows the window over the ebook folder and runs the script while it is up.
    bool Run(const std::function<void()>& script, const std::string& preselect = "")
    {
        // Yields what Execute returns: true when the script closed the window with Done, false
        // when it was rejected.
        fScript = script;
        return fWindow->Execute("dropbox-window", fFolder.string() + "/", preselect);
    }

    // The click has to carry the whole sign-in to its end before it returns, since the next line
    // already checks the outcome. A failed ASSERT leaves only this method, not the script that
    // called it.
    void Connect()
    {
        fWindow->ConnectButton->click();
        ASSERT_TRUE(fWindow->IsAuthenticated()) << ::testing::PrintToString(Texts(fDialogs->AllShown()));
    }
    void Select(QTreeWidget* tree, const std::string& path)
    {
        // Setting the current item is what a user's click would do, so the buttons and labels
        // follow the selection. If the path is missing, the former selection stays.
        QTreeWidgetItem* node = FindNode(tree, path);
        ASSERT_NE(node, nullptr) << path;
        tree->setCurrentItem(node);
    }
    // Taking the messages also clears them, so each check sees only what was shown since the one
    // before.
    std::vector<std::string> Shown() { return Texts(fDialogs->TakeShown()); }
    // Deletes the cloud item, answering Yes; the messages shown after the question.
    std::vector<std::string> DeleteInCloud(const std::string& path)
    {
        Select(fWindow->CloudFilesTreeView, path);
        // The answer is queued before the click, because the question is asked and answered while
        // click() runs.
        fDialogs->QueueAnswer(true);
        fWindow->DeleteButton->click();
        std::vector<std::string> shown = Shown();
        // The question names only the last part of the path. Without a slash rfind gives npos, and
        // adding 1 wraps to 0, so "a.4MD" is used whole.
        const std::string question = "Are you sure you want to delete \"" + path.substr(path.rfind('/') + 1) + "\" from the cloud?";
        EXPECT_FALSE(shown.empty());
        if (!shown.empty()) {
            EXPECT_EQ(shown[0], question);
            // Dropping the question leaves only the messages that followed it; an empty result
            // therefore means that the deletion raised no complaint.
            shown.erase(shown.begin());
        }
        return shown;
    }
    std::vector<std::string> TemporaryFiles()
    {
        // Looks for the name prefix that downloads use while incomplete. After any download,
        // finished, cut or stopped, the list should be empty.
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(fFolder))
            if (entry.path().filename().string().starts_with(".dropbox-download"))
                found.push_back(entry.path().filename().string());
        return found;
    }

    ScopedScriptedDialogs fDialogs;
    TDropboxFake fFake;
    fs::path fFolder;
    std::unique_ptr<TCloudStorageWindow> fWindow;
    std::function<void()> fScript;
    // The answer to the overwrite question: true replaces the local file.
    bool fConfirm = true;
    std::vector<std::string> fModals;
    std::vector<std::string> fOpened;
    std::thread fBrowser;
    // Starts true so that JoinBrowser returns at once in tests that open no browser.
    std::atomic<bool> fBrowserDone{true};
    std::atomic<int> fBrowserStatus{0};
    std::string fBrowserPage;               // written by the browser thread before fBrowserDone
    // Stays -1 until a browser has received its answer, so an unset value cannot pass for a count
    // of exchanges.
    std::atomic<int> fExchangesWhenAnswered{-1};
    bool fBrowserStarts = true;
};

// Signs in once while a redirect with a wrong state arrives first, then checks the token file, the
// output and the address, and finally signs in again from the stored tokens.
TEST_F(CloudWindow, SignInChecksTheVerifierRefusesForeignRedirectsAndKeepsTokensPrivate)
{
    // An older token file readable by others, with a section of its own.
    WriteText(fFolder / "dropbox.ini", "[OTHER]\nkeep=1\n");
    ::chmod((fFolder / "dropbox.ini").c_str(), 0644);
    fFake.AddFile("/a.4MD", "aaa");
    // The fake first sends the listener a redirect whose state does not belong to this sign-in.
    // The listener has to answer it with 400 and go on waiting for the right one.
    fFake.fWrongStateFirst = true;
    // Capturing starts before the window runs, so anything printed during the sign-in can be
    // searched for secrets afterwards.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Run([&] {
        EXPECT_FALSE(fWindow->DisconnectButton->isEnabled());
        Connect();
        EXPECT_EQ(TopTexts(fWindow->CloudFilesTreeView), std::vector<std::string>{"a.4MD"});
        EXPECT_FALSE(fWindow->ConnectButton->isEnabled());
        for (QPushButton* b : {fWindow->DisconnectButton, fWindow->DownloadButton, fWindow->DeleteButton,
                               fWindow->ForgetTokenButton})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_FALSE(fWindow->UploadButton->isEnabled());   // no local ebook selected
    });
    const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    // The browser's status, page and exchange count are complete only after this wait.
    JoinBrowser();
    EXPECT_EQ(fFake.fWrongStateStatus, 400);
    EXPECT_EQ(fFake.fTokenExchanges, 1);
    EXPECT_EQ(fBrowserStatus, 200);
    // The browser hears of the sign-in once the code has been traded for tokens.
    EXPECT_EQ(fExchangesWhenAnswered, 1);
    EXPECT_NE(fBrowserPage.find("Orvanta is signed in to Dropbox."), std::string::npos) << fBrowserPage;
    const std::string file = ReadText(fFolder / "dropbox.ini");
    // The file began with mode 0644. Saving tokens must narrow it to its owner and still keep the
    // unrelated [OTHER] section.
    EXPECT_EQ(ModeOf(fFolder / "dropbox.ini"), 0600);
    EXPECT_NE(file.find("[OTHER]"), std::string::npos);
    EXPECT_NE(file.find("[TOKENS]"), std::string::npos);
    EXPECT_NE(file.find(fFake.fRefreshToken), std::string::npos);
    // The secrets appear in no message, no output and not in the sign-in address.
    for (const std::string& text : Shown())
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    // These searches prove something only as long as the fake's secrets contain the word SECRET.
    EXPECT_EQ(output.find("SECRET"), std::string::npos) << output;
    ASSERT_EQ(fOpened.size(), 1u);
    EXPECT_NE(fOpened[0].find("code_challenge_method=S256"), std::string::npos);
    EXPECT_EQ(fOpened[0].find("SECRET"), std::string::npos);

    // The next showing, and the next run, sign in with the stored tokens: no browser.
    Run([&] {
        // Disconnecting empties the cloud tree but leaves the stored tokens alone, so the Connect
        // below needs neither a second address nor a second exchange.
        fWindow->DisconnectButton->click();
        EXPECT_TRUE(fWindow->ConnectButton->isEnabled());
        EXPECT_EQ(fWindow->CloudFilesTreeView->topLevelItemCount(), 0);
        Connect();
    });
    EXPECT_EQ(fOpened.size(), 1u);
    EXPECT_EQ(fFake.fTokenExchanges, 1);
}

// Sign-ins that do not succeed: the window stays disconnected and stores nothing.
TEST_F(CloudWindow, SignInThatFailsStaysDisconnected)
{
    // One row for each way to fail: the three flags set the fake, Messages lists exactly what the
    // window shows, and Page is a text the browser must have received.
    struct Case {
        const char* Name;
        bool Deny;
        bool ForgedState;
        bool RefuseCode;
        std::vector<std::string> Messages;
        const char* Page;   // what the browser shows in the end
    };
    const Case cases[] = {
        {"access denied", true, false, false, {"Dropbox access denied"}, "Orvanta was not given access to Dropbox."},
        {"only a foreign redirect; the user closes the waiting window", false, true, false, {},
         "This is not the sign-in that Orvanta started."},
        {"the code is refused when it is traded", false, false, true, {"Dropbox refused the sign-in (invalid_grant)."},
         "Orvanta could not sign in to Dropbox: Dropbox refused the sign-in (invalid_grant)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fFake.fDeny = c.Deny;
        fFake.fForgedStateOnly = c.ForgedState;
        fFake.fRefuseCode = c.RefuseCode;
        // The fake's counter runs on through the rows, so each row compares the difference.
        const int exchangesBefore = fFake.fTokenExchanges;
        Run([&] {
            if (c.ForgedState) {
                // Once the browser has been turned away, the user gives up.
                QTimer::singleShot(0, fWindow.get(), [this] {
                    EXPECT_TRUE(QTest::qWaitFor([this] { return fBrowserDone.load(); }, 20000));
                    fWindow->AuthorizeDialog->CloseButton->click();
                });
            }
            fWindow->ConnectButton->click();
            EXPECT_FALSE(fWindow->IsAuthenticated());
            EXPECT_TRUE(fWindow->ConnectButton->isEnabled());
            EXPECT_FALSE(fWindow->DisconnectButton->isEnabled());
            EXPECT_TRUE(fWindow->AuthorizeDialog->isHidden());
        });
        JoinBrowser();
        // The list is empty for the forged state: giving up in the waiting window is the user's
        // own choice and brings no message.
        EXPECT_EQ(Shown(), c.Messages);
        // Only the refused code gets as far as a token exchange; a denial or a forged state has to
        // end before one is tried.
        EXPECT_EQ(fFake.fTokenExchanges - exchangesBefore, c.RefuseCode ? 1 : 0);
        EXPECT_FALSE(fs::exists(fFolder / "dropbox.ini"));
        // 400 marks a redirect that does not belong to this sign-in. A redirect that does belong
        // gets 200, even when the page it carries reports a failure.
        EXPECT_EQ(fBrowserStatus, c.ForgedState ? 400 : 200);
        EXPECT_NE(fBrowserPage.find(c.Page), std::string::npos) << fBrowserPage;
    }
}

// A sign-in address in plain http to another computer is refused before the browser opens it.
TEST_F(CloudWindow, PlainHttpServiceAddressesAreRefused)
{
    // Changed after SetUp has already made the window, so the test also relies on the address
    // being read when Connect is clicked.
    fEnvironment.Set("ORVANTA_DROPBOX_AUTHORIZE_SERVER", "http://dropbox.example");
    Run([&] {
        fWindow->ConnectButton->click();
        EXPECT_FALSE(fWindow->IsAuthenticated());
    });
    EXPECT_EQ(Shown(), std::vector<std::string>{"The Dropbox sign-in address http://dropbox.example is refused: only "
                                                "https is used (plain http only on this computer)."});
    // Nothing recorded means that the refusal came before the address reached a browser.
    EXPECT_TRUE(fOpened.empty());
    EXPECT_FALSE(fs::exists(fFolder / "dropbox.ini"));
}

// Without a browser the waiting window shows the sign-in address, which the user opens
// elsewhere.
TEST_F(CloudWindow, WithoutABrowserTheSignInAddressIsShownToCopy)
{
    fFake.AddFile("/a.4MD", "a");
    fBrowserStarts = false;
    Run([&] {
        // Queued before Connect, whose click waits for the redirect; the timer fires during that
        // wait and plays the user who copies the address into a browser.
        QTimer::singleShot(0, fWindow.get(), [this] {
            TAuthorizeDialog& box = *fWindow->AuthorizeDialog;
            EXPECT_TRUE(box.isVisible());
            EXPECT_TRUE(box.SignInAddressEdit->isVisible());
            EXPECT_TRUE(box.SignInAddressEdit->isReadOnly());
            const std::string address = box.SignInAddressEdit->text().toStdString();
            // rfind with position 0 can only match at the very start, so a result of 0 means that
            // the address begins with this text. The same prefix test is used for messages further
            // on.
            EXPECT_EQ(address.rfind(fFake.BaseUrl() + "/oauth2/authorize?", 0), 0u) << address;
            Browse(address);
        });
        Connect();
        EXPECT_EQ(TopTexts(fWindow->CloudFilesTreeView), std::vector<std::string>{"a.4MD"});
        EXPECT_TRUE(fWindow->AuthorizeDialog->isHidden());
    });
    JoinBrowser();
    EXPECT_NE(fBrowserPage.find("Orvanta is signed in to Dropbox."), std::string::npos) << fBrowserPage;
}

// Checks which local files count as ebooks, how the cloud listing becomes a tree, and what the
// labels and buttons show for a file and for a folder.
TEST_F(CloudWindow, ListsLocalEbooksAndTheWholeCloudTree)
{
    // Of these names only "a.4MD" and "b.4md" are expected in the list: the extension counts in
    // all capitals or all small letters, so "c.4Md" is left out, and so is the journal.
    for (const char* name : {"a.4MD", "b.4md", "b.4md-journal", "c.4Md"})
        WriteText(fFolder / name, std::string(1234567, 'e'));
    // A folder with an ebook's extension, which must not be listed as an ebook.
    fs::create_directories(fFolder / "sub.4MD");
    fFake.AddFolder("/Openings");
    fFake.AddFolder("/Openings/Sicilian");
    fFake.AddFile("/Openings/Sicilian/Najdorf.4MD", std::string(2048, 'n'), "2023-11-02T08:09:10Z");
    fFake.AddFile("/Openings/French.4MD", "f");
    fFake.AddFile("/top.4MD", "t");
    // The account holds five entries, so a page size of 2 forces the client to follow the listing
    // over several pages.
    fFake.fPageSize = 2;
    Run(
        [&] {
            EXPECT_EQ(TopTexts(fWindow->LocalFilesTreeView), (std::vector<std::string>{"a.4MD", "b.4md"}));
            ASSERT_NE(fWindow->LocalFilesTreeView->currentItem(), nullptr);
            // "b.4md" is current because its path is handed to Execute as the preselected file at
            // the end of this call.
            EXPECT_EQ(fWindow->LocalFilesTreeView->currentItem()->text(0), "b.4md");
            EXPECT_EQ(fWindow->LocalFileSizeLabel->text(), "1,234,567");
            EXPECT_FALSE(fWindow->LocalFileCreatedLabel->text().isEmpty());
            EXPECT_FALSE(fWindow->UploadButton->isEnabled());   // not connected
            Connect();
            EXPECT_TRUE(fWindow->UploadButton->isEnabled());
            EXPECT_EQ(AllPaths(fWindow->CloudFilesTreeView),
                      (std::vector<std::string>{"Openings", "Openings/French.4MD", "Openings/Sicilian",
                                                "Openings/Sicilian/Najdorf.4MD", "top.4MD"}));
            Select(fWindow->CloudFilesTreeView, "Openings/Sicilian/Najdorf.4MD");
            EXPECT_TRUE(fWindow->DownloadButton->isEnabled());
            EXPECT_EQ(fWindow->CloudFileSizeLabel->text(), "2,048");
            // 1698912550 is 2023-11-02 08:09:10 UTC, the time given to Najdorf.4MD above. The
            // expected label is built from it in local time and the current locale, so the test
            // holds in any time zone.
            const QDateTime modified = QDateTime::fromSecsSinceEpoch(1698912550);
            EXPECT_EQ(fWindow->CloudFileCreatedLabel->text(),
                      QLocale().toString(modified.date(), QLocale::ShortFormat) + " " +
                          QLocale().toString(modified.time(), QLocale::LongFormat));
            // A folder: no download, and the button only refreshes the local list.
            Select(fWindow->CloudFilesTreeView, "Openings/Sicilian");
            EXPECT_FALSE(fWindow->DownloadButton->isEnabled());
            WriteText(fFolder / "d.4MD", "new");
            // Called directly because click() does nothing on a disabled button, and the button is
            // disabled for a folder.
            fWindow->DownloadButtonClick();
            EXPECT_EQ(TopTexts(fWindow->LocalFilesTreeView), (std::vector<std::string>{"a.4MD", "b.4md", "d.4MD"}));
            EXPECT_TRUE(Shown().empty());
        },
        (fFolder / "b.4md").string());
}

// Goes through small uploads, one in a session and three that fail, with the same local name
// throughout. A failed upload must leave the cloud files, the connection and the buttons as they
// were.
TEST_F(CloudWindow, UploadAddsOrOverwritesAndReportsOnlyWhatArrived)
{
    WriteText(fFolder / "mine.4MD", "version 1");
    fFake.AddFolder("/Books");
    fFake.AddFile("/Books/mine.4MD", "old");
    Run([&] {
        Connect();
        Select(fWindow->LocalFilesTreeView, "mine.4MD");
        // Into the folder of the selected file, overwriting.
        Select(fWindow->CloudFilesTreeView, "Books/mine.4MD");
        fWindow->UploadButton->click();
        EXPECT_EQ(Shown(), std::vector<std::string>{"File mine.4MD uploaded"});
        // The fake is asked by lower-cased path, hence Lower.
        EXPECT_EQ(fFake.Files()[Lower("/Books/mine.4MD")].Bytes, "version 1");
        EXPECT_TRUE(fWindow->IsAuthenticated());   // listed afresh
        // Unticked: the cloud keeps both.
        fWindow->OverwiteCloudFileCheckBox->setChecked(false);
        Select(fWindow->CloudFilesTreeView, "Books");
        fWindow->UploadButton->click();
        EXPECT_EQ(Shown(), std::vector<std::string>{"File mine.4MD uploaded"});
        EXPECT_EQ(fFake.Files().size(), 2u);
        EXPECT_NE(FindNode(fWindow->CloudFilesTreeView, "Books/mine (1).4MD"), nullptr);
        EXPECT_TRUE(fWindow->DownloadProgressLayout->isHidden());

        // Large files go in a session, reassembled byte for byte; progress reaches the end.
        std::string big(300'000, '\0');
        // The bytes repeat every 251 positions, which does not divide the chunk size of 65536, so
        // a lost, doubled or swapped chunk would change the result.
        for (std::size_t i = 0; i < big.size(); ++i)
            big[i] = char(i * 7919 % 251);
        WriteText(fFolder / "mine.4MD", big);
        // 300,000 bytes exceed this lowered threshold, so the upload goes in a session: four
        // chunks of 65,536 bytes and a last one of 37,856.
        fWindow->CloudStorage().UploadSessionThreshold = 100'000;
        fWindow->CloudStorage().UploadChunkSize = 64 * 1024;
        // With nothing selected in the cloud tree the file goes to the top folder, as "/mine.4MD".
        fWindow->CloudFilesTreeView->setCurrentItem(nullptr);
        fWindow->OverwiteCloudFileCheckBox->setChecked(true);
        fWindow->UploadButton->click();
        EXPECT_EQ(Shown(), std::vector<std::string>{"File mine.4MD uploaded"});
        EXPECT_EQ(fFake.Files()[Lower("/mine.4MD")].Bytes, big);

        // Refusals and failures: an error, no "uploaded", the window as it was.
        struct Case {
            const char* Name;
            std::string Endpoint;
            int Status;
            bool Drop;
            std::string Message;
        };
        const Case cases[] = {
            {"conflict", "files/upload_session/finish", 409, false, "Dropbox answered HTTP 409: path/conflict/file/.."},
            {"server error", "files/upload_session/start", 500, false, "Dropbox answered HTTP 500: internal_error/"},
            {"connection dropped mid-session", "", 0, true, "The connection to Dropbox failed"},
        };
        fs::remove(fFolder / "x");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            const auto before = fFake.Files();
            // Either a named endpoint answers with an error status, or fDropAppend breaks the
            // connection in mid-session. Both are set in each round, so no failure carries over
            // from the row before.
            fFake.FailAt(c.Endpoint, c.Status);
            fFake.fDropAppend = c.Drop;
            // Books already holds a mine.4MD and the overwrite box is ticked, so an upload that
            // slipped through would replace "version 1" with the large file.
            Select(fWindow->CloudFilesTreeView, "Books");
            fWindow->UploadButton->click();
            const std::vector<std::string> shown = Shown();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].rfind(c.Message, 0), 0u) << shown[0];
            EXPECT_EQ(fFake.Files().size(), before.size());
            EXPECT_EQ(fFake.Files()[Lower("/Books/mine.4MD")].Bytes, "version 1");
            EXPECT_TRUE(fWindow->IsAuthenticated());
            EXPECT_TRUE(fWindow->UploadButton->isEnabled());
            EXPECT_TRUE(fWindow->DownloadProgressLayout->isHidden());
        }
        fFake.FailAt("", 0);
        fFake.fDropAppend = false;
    });
}

// Follows one ebook through a declined, a cut and a finished download, then tries a new file and
// two that must be refused. The number of overwrite questions is checked along the way.
TEST_F(CloudWindow, DownloadAsksBeforeReplacingAndNeverLosesTheOldEbook)
{
    const std::string old = "the old ebook";
    WriteText(fFolder / "rep.4MD", old);
    std::string fresh(200'000, '\0');
    // A repeating pattern rather than a constant, so that misplaced bytes show in the comparison.
    for (std::size_t i = 0; i < fresh.size(); ++i)
        fresh[i] = char(i % 253);
    fFake.AddFile("/rep.4MD", fresh, "2022-02-03T04:05:06Z");
    fFake.AddFile("/new.4MD", "n", "2021-01-01T00:00:00Z");
    // This entry's display name differs from its path and points to the folder above the ebooks.
    fFake.AddFileNamed("/evil.4MD", "../x.4MD", "evil");
    fFake.AddFile("/open.4MD", "o");
    WriteText(fFolder / "open.4MD", "open in a window");
    // Plays the main program's answer: only open.4MD counts as open in an ebook window.
    fWindow->fEbookIsOpen = [this](const std::string& file) { return file == (fFolder / "open.4MD").string(); };
    Run([&] {
        Connect();
        Select(fWindow->CloudFilesTreeView, "rep.4MD");
        // Declining the question must leave the file untouched and bring no message, yet the
        // question itself is counted.
        fConfirm = false;
        fWindow->DownloadButton->click();
        EXPECT_EQ(ReadText(fFolder / "rep.4MD"), old);
        EXPECT_TRUE(Shown().empty());
        EXPECT_EQ(std::count(fModals.begin(), fModals.end(), "ConfirmDownloadOverwriteFile"), 1);

        // Cut half-way: the old ebook stays, no temporary file is left.
        fConfirm = true;
        fFake.fCutDownload = true;
        fWindow->DownloadButton->click();
        std::vector<std::string> shown = Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("The connection to Dropbox failed", 0), 0u) << shown[0];
        EXPECT_EQ(ReadText(fFolder / "rep.4MD"), old);
        EXPECT_TRUE(TemporaryFiles().empty());
        EXPECT_TRUE(fWindow->IsAuthenticated());

        fFake.fCutDownload = false;
        fWindow->DownloadButton->click();
        EXPECT_EQ(Shown(), std::vector<std::string>{"File rep.4MD downloaded"});
        EXPECT_EQ(ReadText(fFolder / "rep.4MD"), fresh);
        // 1643861106 is 2022-02-03 04:05:06 UTC, the cloud file's time: the download takes over
        // the modification time instead of the moment of writing.
        EXPECT_EQ(MTimeOf(fFolder / "rep.4MD"), 1643861106);
        EXPECT_TRUE(TemporaryFiles().empty());

        // A new file needs no question.
        Select(fWindow->CloudFilesTreeView, "new.4MD");
        fWindow->DownloadButton->click();
        EXPECT_EQ(Shown(), std::vector<std::string>{"File new.4MD downloaded"});
        // The three questions all concern rep.4MD: declined, accepted but cut, and accepted to the
        // end. The new file added none.
        EXPECT_EQ(std::count(fModals.begin(), fModals.end(), "ConfirmDownloadOverwriteFile"), 3);
        EXPECT_NE(FindNode(fWindow->LocalFilesTreeView, "new.4MD"), nullptr);

        // Refused: an ebook open in a window, a name that leaves the folder.
        Select(fWindow->CloudFilesTreeView, "open.4MD");
        fWindow->DownloadButton->click();
        EXPECT_EQ(Shown(), std::vector<std::string>{"Close this ebook before downloading over it."});
        EXPECT_EQ(ReadText(fFolder / "open.4MD"), "open in a window");
        // The item is searched by hand because Select would split "../x.4MD" at its slash and find
        // nothing.
        for (int i = 0; i < fWindow->CloudFilesTreeView->topLevelItemCount(); ++i)
            if (fWindow->CloudFilesTreeView->topLevelItem(i)->text(0) == "../x.4MD")
                fWindow->CloudFilesTreeView->setCurrentItem(fWindow->CloudFilesTreeView->topLevelItem(i));
        ASSERT_EQ(fWindow->CloudFilesTreeView->currentItem()->text(0), "../x.4MD");
        fWindow->DownloadButton->click();
        EXPECT_EQ(Shown(), std::vector<std::string>{"This cloud file's name cannot be used as a file name here: ../x.4MD"});
        // The ebook folder lies directly in fRoot, so this is where "../x.4MD" would have landed.
        EXPECT_FALSE(fs::exists(fRoot / "x.4MD"));
        // Still three: both refusals came without an overwrite question.
        EXPECT_EQ(std::count(fModals.begin(), fModals.end(), "ConfirmDownloadOverwriteFile"), 3);
    });
}

// Takes the tokens through their life in one showing: refreshed, forgotten, refreshed again
// without being stored, revoked, and renewed by a new sign-in. The fake's count of refreshes runs
// on through the steps.
TEST_F(CloudWindow, TokensAreRefreshedForgottenAndClearedWhenRevoked)
{
    fFake.AddFile("/a.4MD", "a");
    fFake.AddFile("/b.4MD", "b");
    fFake.AddFile("/c.4MD", "c");
    Run([&] {
        Connect();
        // Expired: one refresh, the call made again.
        fFake.ExpireAccessToken();
        EXPECT_TRUE(DeleteInCloud("a.4MD").empty());
        EXPECT_EQ(fFake.fRefreshes, 1);
        EXPECT_EQ(fFake.Files().size(), 2u);
        EXPECT_EQ(TopTexts(fWindow->CloudFilesTreeView), (std::vector<std::string>{"b.4MD", "c.4MD"}));
        // The refreshed access token has to be written back, or the next start would use the
        // expired one.
        EXPECT_NE(ReadText(fFolder / "dropbox.ini").find(fFake.AccessToken()), std::string::npos);

        // Forget: the section is emptied, the window stays connected.
        fDialogs->QueueAnswer(true);
        fWindow->ForgetTokenButton->click();
        EXPECT_EQ(Shown(), (std::vector<std::string>{"Are you sure you want to forget this Dropbox account?",
                                                     "Dropbox account information has been cleared."}));
        EXPECT_EQ(ReadText(fFolder / "dropbox.ini").find("SECRET"), std::string::npos);
        // Forgetting clears the file only; the window goes on working with the tokens it holds in
        // memory.
        EXPECT_TRUE(fWindow->IsAuthenticated());
        EXPECT_TRUE(fWindow->DeleteButton->isEnabled());

        // Calls after Forget succeed, a refresh and a fresh listing among them, and the
        // tokens stay out of the file.
        fFake.ExpireAccessToken();
        EXPECT_TRUE(DeleteInCloud("c.4MD").empty());
        // This second refresh is the critical one: it brings a new access token, which must not be
        // written to the file after the user asked to forget the account.
        EXPECT_EQ(fFake.fRefreshes, 2);
        EXPECT_EQ(TopTexts(fWindow->CloudFilesTreeView), std::vector<std::string>{"b.4MD"});
        EXPECT_TRUE(fWindow->IsAuthenticated());
        const std::string forgotten = ReadText(fFolder / "dropbox.ini");
        EXPECT_EQ(forgotten.find("SECRET"), std::string::npos) << forgotten;
        EXPECT_EQ(forgotten.find("TOKENS"), std::string::npos) << forgotten;

        // Revoked: the refresh is refused, the tokens cleared, the disconnected look.
        fFake.ExpireAccessToken();
        fFake.fRevoked = true;
        EXPECT_EQ(DeleteInCloud("b.4MD"), std::vector<std::string>{"The Dropbox sign-in is no longer valid and has been "
                                                                    "forgotten. Connect to sign in again."});
        EXPECT_FALSE(fWindow->IsAuthenticated());
        EXPECT_TRUE(fWindow->ConnectButton->isEnabled());
        EXPECT_FALSE(fWindow->DeleteButton->isEnabled());
        // b.4MD is still there, because the deletion was given up when the refresh was refused.
        EXPECT_EQ(fFake.Files().size(), 1u);

        // A new sign-in keeps its tokens again.
        fFake.fRevoked = false;
        // A full sign-in ends the effect of Forget, so the refresh token is in the file again.
        Connect();
        EXPECT_NE(ReadText(fFolder / "dropbox.ini").find(fFake.fRefreshToken), std::string::npos);
    });
}

// Every file of the folder but the token file, with a checksum of its bytes.
std::map<std::string, QByteArray> Checksums(const fs::path& folder)
{
    // Keyed by name, so comparing two results reveals added and removed files as well as changed
    // bytes. The token file is left out because signing in rewrites it.
    std::map<std::string, QByteArray> sums;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "dropbox.ini")
            sums[entry.path().filename().string()] =
                QCryptographicHash::hash(QByteArray::fromStdString(ReadText(entry.path())), QCryptographicHash::Sha256);
    return sums;
}

// Hostile or broken servers: each call ends within its limit with a message, the window
// stays usable and no file of the user changes.
TEST_F(CloudWindow, HostileServersEndWithAMessageAndChangeNoFile)
{
    WriteText(fFolder / "mine.4MD", "my ebook");
    // A local file with the same name as the cloud file, so the download case puts an existing
    // file at stake.
    WriteText(fFolder / "x.4MD", "the local x");
    fFake.AddFolder("/Books");
    fFake.AddFile("/Books/b.4MD", "b");
    fFake.AddFile("/x.4MD", std::string(5000, 'x'));
    const auto before = Checksums(fFolder);
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
        bool Download;            // else Connect, which lists the account
        std::string Message;      // the start of the one message
        std::int64_t LimitMs;     // the call's own limit, when the case is about time
    };
    // The window's own client, so the limits that the cases lower apply to the calls made by its
    // buttons.
    TDropboxClient& storage = fWindow->CloudStorage();
    const Case cases[] = {
        {"a listing that always has more", [&] { fFake.fListing = TDropboxFake::kEndless; storage.MaxListPages = 40; },
         false, "The Dropbox listing was stopped: it did not end after 40 pages.", 0},
        {"a listing that hands back its cursor", [&] { fFake.fListing = TDropboxFake::kSameCursor; }, false,
         "The Dropbox listing was stopped: the service handed back a place in it a second time.", 0},
        {"a listing of too many items",
         [&] { fFake.fListing = TDropboxFake::kEndless; storage.MaxListItems = 25; }, false,
         "The Dropbox listing was stopped: it holds more than 25 items.", 0},
        {"a listing that drips a byte at a time inside the stall limit",
         [&] {
             // The total limit of 800 ms lies below the stall limit of 1000 ms. Bytes keep
             // arriving, so the stall limit is not reached and the total limit has to end the
             // call.
             fFake.fListing = TDropboxFake::kDrip;
             storage.Http().StallTimeoutMs = 1000;
             storage.Http().TotalTimeoutMs = 800;
         },
         false, "The connection to Dropbox failed: The request took longer than 8", 800},
        {"an answer past the cap", [&] { fFake.fListing = TDropboxFake::kHuge; storage.Http().MaxBodyBytes = 64 * 1024; },
         false, "The connection to Dropbox failed: The answer is larger than 65536 bytes.", 0},
        {"a download longer than announced", [&] { fFake.fLongerDownload = 100'000; }, true,
         "The download of x.4MD was longer than Dropbox announced.", 0},
    };
    Run([&] {
        Connect();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            // Connect lists the account, so a listing case disconnects first. The fake is changed
            // only after that, just before the call under test.
            if (!c.Download)
                fWindow->DisconnectButton->click();
            c.Arrange();
            const auto start = std::chrono::steady_clock::now();
            if (c.Download) {
                Select(fWindow->CloudFilesTreeView, "x.4MD");
                // The file exists here, so this click also passes the overwrite question, which
                // fConfirm accepts.
                fWindow->DownloadButton->click();
            } else {
                fWindow->ConnectButton->click();
            }
            const auto took = std::chrono::steady_clock::now() - start;
            const std::vector<std::string> shown = Shown();
            ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
            EXPECT_EQ(shown[0].rfind(c.Message, 0), 0u) << shown[0];
            // Ending sooner would mean that something other than the time limit had stopped the
            // call.
            if (c.LimitMs > 0) {
                EXPECT_GE(took, std::chrono::milliseconds(c.LimitMs));
            }
            // Allows eight seconds beyond the limit: 8.8 seconds for the dripping listing, 8 for
            // the cases without a limit of their own.
            EXPECT_LT(took, std::chrono::milliseconds(c.LimitMs) + std::chrono::seconds(8));
            EXPECT_EQ(Checksums(fFolder), before);
            EXPECT_TRUE(TemporaryFiles().empty());
            EXPECT_TRUE(fWindow->DownloadProgressLayout->isHidden());
            EXPECT_TRUE(fWindow->DoneButton->isEnabled());
            // Usable: with the server mended the account lists again.
            fFake.fListing = TDropboxFake::kPaged;
            fFake.fLongerDownload = 0;
            // The client lives as long as the window, so each lowered limit has to be raised again
            // before the next case.
            storage.MaxListPages = 5000;
            storage.MaxListItems = 500'000;
            storage.Http().StallTimeoutMs = 60000;
            storage.Http().TotalTimeoutMs = THttpClient::kDefaultTotalTimeoutMs;
            storage.Http().MaxBodyBytes = THttpClient::kDefaultMaxBodyBytes;
            // After a failed listing the window may be disconnected, while the download case
            // leaves it connected, so signing in is done only when needed.
            if (!fWindow->IsAuthenticated())
                Connect();
            EXPECT_NE(FindNode(fWindow->CloudFilesTreeView, "Books/b.4MD"), nullptr);
        }
    });
}

// The service lists entries without a path (an unmounted shared folder): they are left
// out, and the rest of the account is listed.
TEST_F(CloudWindow, EntriesWithoutAPathAreLeftOut)
{
    fFake.AddFolder("/Books");
    fFake.AddFile("/Books/b.4MD", "b");
    // Makes the fake mix entries without a path into its listing. The exact comparison below fails
    // if one of them appears in the tree.
    fFake.fPathlessEntries = true;
    Run([&] {
        Connect();
        EXPECT_EQ(AllPaths(fWindow->CloudFilesTreeView), (std::vector<std::string>{"Books", "Books/b.4MD"}));
        EXPECT_TRUE(Shown().empty());
    });
}

// Files the program relies on are never replaced by a download.
TEST_F(CloudWindow, DownloadRefusesTokenFilesAndEbooksWithAJournalBeside)
{
    WriteText(fFolder / "j.4MD", "has a journal");
    WriteText(fFolder / "j.4MD-journal", "journal");
    // w.4MD itself does not exist here; the log beside its name is enough to refuse the download.
    WriteText(fFolder / "w.4MD-wal", "a write-ahead log of a missing ebook");
    fFake.AddFolder("/Other");
    for (const char* name : {"/dropbox.ini", "/Other/Dropbox.INI", "/dropbox.ini.Ab12Cd", "/.dropbox-download-Xy12Zw", "/j.4MD",
                             "/w.4MD"})
        fFake.AddFile(name, "[TOKENS]\nACCESS_TOKEN=planted\n");
    Run([&] {
        Connect();
        // Taken after Connect, which writes dropbox.ini. Checksums leaves that file out, so its
        // text is kept separately and compared at the end.
        const auto before = Checksums(fFolder);
        const std::string tokens = ReadText(fFolder / "dropbox.ini");
        struct Case {
            const char* Cloud;
            std::string Message;
        };
        // Other/Dropbox.INI shows that the names are compared without regard to case and that the
        // cloud folder makes no difference, since downloads land directly in the local folder.
        const Case cases[] = {
            {"dropbox.ini", "The file dropbox.ini is one of Orvanta's own files in this folder"},
            {"Other/Dropbox.INI", "The file Dropbox.INI is one of Orvanta's own files in this folder"},
            {"dropbox.ini.Ab12Cd", "The file dropbox.ini.Ab12Cd is one of Orvanta's own files in this folder"},
            {".dropbox-download-Xy12Zw", "The file .dropbox-download-Xy12Zw is one of Orvanta's own files in this folder"},
            {"j.4MD", "j.4MD cannot be replaced now: j.4MD-journal lies beside it"},
            {"w.4MD", "w.4MD cannot be replaced now: w.4MD-wal lies beside it"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Cloud);
            Select(fWindow->CloudFilesTreeView, c.Cloud);
            fWindow->DownloadButton->click();
            const std::vector<std::string> shown = Shown();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].rfind(c.Message, 0), 0u) << shown[0];
        }
        EXPECT_EQ(Checksums(fFolder), before);
        EXPECT_EQ(ReadText(fFolder / "dropbox.ini"), tokens);
        // j.4MD exists locally, yet no question was asked: the refusal comes before the overwrite
        // question.
        EXPECT_EQ(std::count(fModals.begin(), fModals.end(), "ConfirmDownloadOverwriteFile"), 0);
    });
}

// Every call on the worker shows Stop; closing the window stops the call and then closes it.
TEST_F(CloudWindow, EveryCallShowsStopAndClosingStopsIt)
{
    fFake.AddFile("/a.4MD", "a");
    int closings = 0;
    // Counts how often the window is rejected. Stop must leave the count at 0, and closing must
    // bring it to exactly 1 although the call has to end first.
    QObject::connect(fWindow.get(), &QDialog::rejected, [&] { ++closings; });
    struct Case {
        const char* Name;
        bool Close;   // else Stop
    };
    for (const Case& c : {Case{"Stop ends a listing the server holds", false},
                          Case{"closing ends a deletion the server holds", true}}) {
        SCOPED_TRACE(c.Name);
        closings = 0;
        Run([&] {
            if (!fWindow->IsAuthenticated())
                Connect();
            // The number of requests so far. A higher number below shows that the call under test
            // has reached the server and is being held there.
            const int arrived = fFake.Server().ArrivedCount();
            std::chrono::steady_clock::time_point asked;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                // Waits for both: the window is busy and the server has the request. Acting sooner
                // would stop a call that had not been sent yet.
                if (fWindow->IsBusy() && fFake.Server().ArrivedCount() > arrived) {
                    // Stopped first, so the checks and the click happen only once.
                    poll.stop();
                    EXPECT_FALSE(fWindow->DownloadProgressLayout->isHidden());
                    EXPECT_FALSE(fWindow->StopTransferButton->isHidden());
                    EXPECT_FALSE(fWindow->DownloadProgressLabel->text().isEmpty());
                    asked = std::chrono::steady_clock::now();
                    if (c.Close)
                        static_cast<QDialog*>(fWindow.get())->reject();
                    else
                        fWindow->StopTransferButton->click();
                }
            });
            // Started before the click, which returns only when the call has ended; the timer
            // fires while the click is waiting.
            poll.start(10);
            if (c.Close) {
                fFake.fHoldDelete = true;
                EXPECT_TRUE(DeleteInCloud("a.4MD").empty());
            } else {
                fWindow->DisconnectButton->click();
                fFake.fListing = TDropboxFake::kHeld;
                fWindow->ConnectButton->click();
                EXPECT_TRUE(Shown().empty());
            }
            // The server does not answer by itself, so returning within two seconds shows that the
            // stop ended the call.
            EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
            EXPECT_EQ(closings, c.Close ? 1 : 0);
            EXPECT_FALSE(fWindow->IsBusy());
            EXPECT_TRUE(fWindow->DownloadProgressLayout->isHidden());
            // The fake answers normally again, so the next round can list the account.
            fFake.fListing = TDropboxFake::kPaged;
            fFake.fHoldDelete = false;
        });
    }
    // The deletion was held and then stopped, so the file is still in the cloud.
    EXPECT_EQ(fFake.Files().size(), 1u);
}

// Stops a download after some bytes have arrived, when a temporary file may already exist. The old
// ebook must stay and nothing may be left beside it.
TEST_F(CloudWindow, StopEndsASlowDownloadAtOnce)
{
    WriteText(fFolder / "slow.4MD", "kept");
    std::string bytes(3'000'000, 's');
    fFake.AddFile("/slow.4MD", bytes);
    fFake.fSlowDownload = true;
    Run([&] {
        Connect();
        Select(fWindow->CloudFilesTreeView, "slow.4MD");
        std::chrono::steady_clock::time_point asked;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The label ends this way once progress has been reported, so the stop falls in the
            // middle of the transfer and not before it.
            if (fWindow->DownloadProgressLabel->text().endsWith("downloaded")) {
                poll.stop();
                EXPECT_FALSE(fWindow->DownloadProgressLayout->isHidden());
                EXPECT_TRUE(fWindow->IsBusy());
                EXPECT_FALSE(fWindow->DoneButton->isEnabled());   // nothing else while the transfer runs
                asked = std::chrono::steady_clock::now();
                fWindow->StopTransferButton->click();
            }
        });
        poll.start(10);
        fWindow->DownloadButton->click();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
        // Stopping is the user's own wish, so no message is shown.
        EXPECT_TRUE(Shown().empty());
        EXPECT_EQ(ReadText(fFolder / "slow.4MD"), "kept");
        EXPECT_TRUE(TemporaryFiles().empty());
        EXPECT_TRUE(fWindow->DownloadProgressLayout->isHidden());
        EXPECT_TRUE(fWindow->IsAuthenticated());
    });
}

TEST_F(CloudWindow, DoneClosesWithTrueAndHelpOpensTheTopic)
{
    EXPECT_TRUE(Run([&] {
        fWindow->HelpButton->click();
        fWindow->DoneButton->click();
    }));
    // Help goes through fOpenURL like the sign-in does, which is why its address is recorded here.
    // It ends in the topic name that Run passes to Execute.
    ASSERT_EQ(fOpened.size(), 1u);
    EXPECT_EQ(fOpened[0], MakerWebSite() + "/orvanta-desktop/dropbox-window");
    EXPECT_FALSE(Run([&] { static_cast<QDialog*>(fWindow.get())->reject(); }));
}

// As a new user would: File > Dropbox..., sign in, upload an ebook, delete it here, bring
// it back; the copy is a sound ebook with every position.
TEST_F(CloudWindow, AnEbookGoesUpThroughTheMenuAndComesBackWhole)
{
    const std::string sqlite = FindProgram({"sqlite3"});
    ASSERT_FALSE(sqlite.empty()) << "sqlite3 is missing (Debian package sqlite3)";
    // A static initializer runs once in the process, so the installation is not repeated. It must
    // come before the form is built, which is then asked for its window.
    static const bool installed = (InstallCloudStorageWindow(), true);
    (void)installed;
    auto form = std::make_unique<TORVMainForm>();
    fDialogs->TakeShown();
    TCloudStorageWindow* window = CloudStorageWindowOf(*form);
    ASSERT_NE(window, nullptr);
    std::thread browser;
    // The main window owns a cloud window of its own, not fWindow, so it needs its own URL opener
    // and browser thread.
    window->fOpenURL = [&](const std::string& address) {
        browser = std::thread([address] {
            THttpClient b;
            b.FollowRedirects = true;
            b.Get(address);
        });
        return true;
    };

    const fs::path folder = gPreferences.BookFolder;
    fs::create_directories(folder);
    const fs::path ebook = folder / "Fischer.4MD";
    int positions = 0;
    {
        // The inner block makes sure that the book and the importer are destroyed before the file
        // is counted and uploaded.
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(ebook.string()));
        book.OpenDatabase(ebook.string());
        TPGNImporterThreaded importer;
        importer.SetStartingValues(&book, ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn",
                                   gPreferences.NoveltyHighlightColors, false, kImportWhiteAndBlackGames, Str80());
        importer.SetSettings(TPGNImportSettings::FromPreferences());
        importer.Execute();
        ASSERT_FALSE(importer.Failed());
        positions = book.NumberOfPositions();
    }
    // Guards the later comparison: an import that stored next to nothing would otherwise pass.
    ASSERT_GT(positions, 1000);
    // Counts with the sqlite3 program, independently of the code that wrote the ebook.
    auto count = [&](const fs::path& file) {
        return RunProgram(sqlite, {file.string(), "SELECT count(*) FROM tMainPosition"}, "");
    };
    const std::string counted = count(ebook);

    QAction* item = form->ApplicationMenu()->Action("MacMenuFileDropbox");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    bool shown = false;
    // Replaces the fixture's runner, because this window is opened by the menu action and not by
    // Run.
    SetModalRunner([&](QDialog& d) {
        if (d.objectName() != "CloudStorageWindow")
            return int(QDialog::Rejected);
        shown = true;
        EXPECT_EQ(window->LocalFilesTreeView->currentItem(), nullptr);   // nothing preselected from the menu
        window->ConnectButton->click();
        if (browser.joinable())
            browser.join();
        EXPECT_TRUE(window->IsAuthenticated());
        window->LocalFilesTreeView->setCurrentItem(FindNode(window->LocalFilesTreeView, "Fischer.4MD"));
        window->UploadButton->click();
        // With the local file gone the download needs no overwrite question, and the ebook found
        // at the end can only be the copy from the cloud.
        fs::remove(ebook);
        window->LocalFilesTreeView->clear();
        window->CloudFilesTreeView->setCurrentItem(FindNode(window->CloudFilesTreeView, "Fischer.4MD"));
        window->DownloadButton->click();
        window->DoneButton->click();
        return int(QDialog::Accepted);
    });
    // Returns after the runner above has finished, so the checks that follow see the complete
    // round trip.
    item->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"File Fischer.4MD uploaded", "File Fischer.4MD downloaded"}));
    ASSERT_TRUE(fs::exists(ebook));
    EXPECT_EQ(RunProgram(sqlite, {ebook.string(), "PRAGMA integrity_check"}, ""), "ok\n");
    EXPECT_EQ(count(ebook), counted);
    // sqlite3 ends its output with a newline, hence the added one. The count from before the
    // upload has to agree with the number the book itself reported.
    EXPECT_EQ(counted, std::to_string(positions) + "\n");
    form->close();
    form.reset();
}

} // namespace
