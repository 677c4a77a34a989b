// A preferences file with values the program cannot use, key by key: the program starts
// with one message, its windows work, and the file written at shut-down holds the factory
// value of exactly the damaged keys. A file the reading rejects as a whole is kept beside
// the new one.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

#include "CandidateListBoxItem.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "GameWindow.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "PreferenceFields.h"
#include "ShellTestSupport.h"
#include "../ebook/MovePathTestSupport.h"

using namespace shelltest;

namespace {

const std::string kReadingMessage = "There was a problem reading this file: OrvantaPrefs136.INI";

struct Damage {
    std::string key;
    std::string value;
};

struct DamageRow {
    const char* name;
    std::vector<Damage> damage;
};

const DamageRow kRows[] = {
    {"FontSizeNotANumber", {{"CandidateFontSize", "abc"}}},
    {"FontSizeZero", {{"CandidateFontSize", "0"}}},
    {"FontSizeNegative", {{"CommentFontSize", "-5"}}},
    {"FontSizeHuge", {{"PastMovesFontSize", "100000"}}},
    {"PieceKind", {{"ChessPieceKind", "99"}}},
    {"Colour", {{"LightSquareColor", "zzz"}}},
    {"SortKey", {{"SortCandidatesBy", "7"}}},
    {"Letter", {{"KnightLetter", "XYZ"}}},
    {"EveryOneAtOnce",
     {{"CandidateFontSize", "0"}, {"CommentFontSize", "-5"}, {"PastMovesFontSize", "100000"},
      {"ChessPieceKind", "99"}, {"LightSquareColor", "zzz"}, {"SortCandidatesBy", "7"}, {"KnightLetter", "XYZ"}}},
};

class DamagedPreferences : public FreshAccount {
protected:
    // The reference files in place (so the runs show no message of their own) and an
    // ebook with two moves at the start, in the ebook folder of the factory settings.
    void SetUp() override
    {
        FreshAccount::SetUp();
        fs::create_directories(fResources / "Game Trees");
        MakeTreeFile(DataFolder() / "Game Trees" / "Ancestra2600.TKT");
        {
            TBook45 codexa;
            ASSERT_TRUE(codexa.CreateDatabase((DataFolder() / "Game Trees" / "CODEXA.4MD").string()));
        }
        fs::create_directories(Ebook().parent_path());
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(Ebook().string()));
        book.OpenDatabase(Ebook().string());
        movepathtest::WriteTree(book, {{"e4", "e5"}, {"d4", "d5"}});
    }
    fs::path PreferencesFile() const { return SettingsFolder() / "OrvantaPrefs136.INI"; }
    fs::path Ebook() const { return DataFolder() / "Ebooks" / "Repertoire.4MD"; }

    // One run of the program: started on the preferences file there is, the ebook opened
    // from the command line and used, the other windows shown, then shut down. Returns
    // the messages shown.
    std::vector<std::string> Run()
    {
        InitializeGlobalPreferences();
        ScopedScriptedDialogs dialogs;
        auto form = std::make_unique<TORVMainForm>();
        form->CommandLineArguments = {"orvanta", QString::fromStdString(Ebook().string())};
        form->FormActivate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->StartupTaskTimer->isActive(); }, 5000));
        const auto& windows = form->EbookWindowRegistry()->EbookWindows();
        EXPECT_EQ(windows.size(), 1u);
        if (windows.size() == 1) {
            TEbookWindow* window = windows.front();
            QCoreApplication::processEvents();
            // The candidate list shows its two moves at a size it can lay out.
            EXPECT_EQ(window->CandidatePane->count(), 2);
            for (int i = 0; i < window->CandidatePane->count(); ++i) {
                auto* item = qobject_cast<TCandidateListBoxItem*>(
                    window->CandidatePane->itemWidget(window->CandidatePane->item(i)));
                EXPECT_TRUE(item && item->height() > 0 && item->height() < 200) << i;
            }
            window->CandidatePane->setCurrentRow(0);
            window->PlayHighlightedCandidate();
            EXPECT_EQ(window->fNumberOfPliesPlayed, 1);
            QTest::qWait(500);
            EXPECT_TRUE(window->PastMovesGrid->rowCount() >= 1 && window->PastMovesGrid->item(0, 0) &&
                        !window->PastMovesGrid->item(0, 0)->text().isEmpty());
            window->BackOnePly();   // the next run starts at the same place
        }
        form->ShowGameWindow();
        QCoreApplication::processEvents();
        EXPECT_TRUE(GameWindow().isVisible());
        GameWindow().hide();
        form->EditPreferences();   // closed with Cancel by the test's modal runner
        form->close();
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Texts(dialogs->TakeShown());
    }

    std::string ValueText(const std::string& text, const std::string& key) const
    {
        TIniFile ini;
        ini.LoadFromText(text);
        const TPreferenceField* field = FindPreferenceField(key);
        return field ? ini.ReadString(field->Section, key, "<missing>") : "<no such key>";
    }
    std::string WithValues(const std::string& text, const std::vector<Damage>& damage) const
    {
        TIniFile ini;
        ini.LoadFromText(text);
        for (const Damage& d : damage)
            ini.WriteString(FindPreferenceField(d.key)->Section, d.key, d.value);
        return ini.ToText();
    }
};

TEST_F(DamagedPreferences, KeysTheProgramCannotUseReadAsTheirFactoryValues)
{
    // The first run writes the factory file; a second run on it gives the file an
    // undamaged run writes.
    Run();
    const std::string factory = ReadText(PreferencesFile());
    EXPECT_TRUE(Run().empty());
    const std::string undamaged = ReadText(PreferencesFile());

    for (const DamageRow& row : kRows) {
        SCOPED_TRACE(row.name);
        WriteText(PreferencesFile(), WithValues(factory, row.damage));
        EXPECT_EQ(Run(), std::vector<std::string>{kReadingMessage});
        const std::string written = ReadText(PreferencesFile());
        for (const Damage& d : row.damage)
            EXPECT_EQ(ValueText(written, d.key), ValueText(factory, d.key)) << d.key;
        EXPECT_TRUE(written == undamaged) << "only the damaged keys changed";
        EXPECT_FALSE(fs::exists(PreferencesFile().string() + ".unreadable"));
    }
}

// A missing or empty letter key rejects the whole file: the factory defaults apply, and
// the file is kept beside the new one, as the message says.
TEST_F(DamagedPreferences, AFileReadAsAWholeIsKeptBeside)
{
    Run();
    const std::string factory = ReadText(PreferencesFile());
    const std::string mine = WithValues(factory, {{"UserName", "my own name"}, {"CandidateFontSize", "40"}});
    for (const char* empty : {"KingLetter", "BlackLetter"}) {
        SCOPED_TRACE(empty);
        const std::string damaged = WithValues(mine, {{empty, ""}});
        WriteText(PreferencesFile(), damaged);
        // The factory defaults also bring back the first start's offers; one message is the file's.
        const std::vector<std::string> shown = Run();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0], kReadingMessage + "\rIt was kept as \"OrvantaPrefs136.INI.unreadable\"; the factory "
                                              "settings are used.");
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [](const std::string& t) { return t.find("OrvantaPrefs136") != std::string::npos; }),
                  1);
        EXPECT_TRUE(ReadText(PreferencesFile().string() + ".unreadable") == damaged);
        const std::string written = ReadText(PreferencesFile());
        EXPECT_EQ(ValueText(written, "UserName"), "");
        EXPECT_EQ(ValueText(written, "CandidateFontSize"), "35");
        EXPECT_EQ(ValueText(written, empty), ValueText(factory, empty));
    }
}

} // namespace
