#include <gtest/gtest.h>

#include "IniFile.h"
#include "SessionLists.h"
#include "ShellTestSupport.h"

using namespace shelltest;

namespace {

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: it would match at every position and the loop
// would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class SessionLists : public FreshAccount {
protected:
    // The fixture with its placeholders pointing into this test's folder.
    fs::path Fixture(const std::string& name)
    {
        std::string text = ReadText(fs::path(ORVANTA_FIXTURES_DIR) / "session" / name);
        text = ReplaceAll(text, "@EBOOKS@", (fRoot / "ebooks").string());
        text = ReplaceAll(text, "@GAMES@", (fRoot / "games").string());
        // The copy goes into the scratch folder, so the source fixture stays unchanged.
        const fs::path file = fRoot / name;
        WriteText(file, text);
        return file;
    }
    std::string Ebook(const std::string& name) const { return (fRoot / "ebooks" / name).string(); }
    void MakeEbooks(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            WriteText(Ebook(name), "x");
    }
};

TEST_F(SessionLists, OpenEbookListReopensNineExistingEbooksWithTheirFlags)
{
    // London, Scotch and Pirc exist too, so their absence from the result comes from the reading
    // limit. The limit counts numbered slots, not files found: slots 1 to 9 without Book5 leave
    // eight entries, and later ones do not move up.
    MakeEbooks({"White Repertoire.4MD", "Black Repertoire.4MD", "Sicilian.4MD", "French.4MD", "Caro-Kann.4MD",
                "Grünfeld.4MD", "Dutch.4MD", "Catalan.4MD", "London.4MD", "Scotch.4MD", "Pirc.4MD"});
    ScopedScriptedDialogs dialogs;
    const auto entries = ReadOpenEbookList(Fixture(kOpenEbookListFileName).string());

    // Book5's file is gone (skipped without a message); Book10 to Book12 are never read.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"White Repertoire.4MD", false}, {"Black Repertoire.4MD", true}, {"Sicilian.4MD", false},
        {"French.4MD", false},           {"Caro-Kann.4MD", false},       {"Grünfeld.4MD", true},
        {"Dutch.4MD", false},            {"Catalan.4MD", false}};
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].FileName, Ebook(expected[i].first)) << i;
        EXPECT_EQ(entries[i].ReadOnly, expected[i].second) << i;
    }
    EXPECT_EQ(dialogs->Count(), 0u);
}

TEST_F(SessionLists, GameFileListEndsAtTheFirstMissingOrEmptyName)
{
    const auto fromFixture = ReadGameFileList(Fixture(kGameFileListFileName).string());
    ASSERT_EQ(fromFixture.size(), 2u);
    EXPECT_EQ(fromFixture[0].FileName, (fRoot / "games" / "Classics.PGN").string());
    EXPECT_TRUE(fromFixture[0].Checked);
    EXPECT_EQ(fromFixture[1].FileName, (fRoot / "games" / "Blitz 2024.PGN").string());
    EXPECT_FALSE(fromFixture[1].Checked);

    struct Row {
        const char* name;
        const char* text;
        std::size_t count;
    };
    // Numbering starts at 0 and a gap ends the list. In the first row slot 1 is empty, so the
    // count is 1 and c.PGN in slot 2 is not reached; in the third, slot 0 is absent, so b.PGN does
    // not count.
    const Row rows[] = {
        {"empty name", "[GameFiles]\nPGNFile0=a.PGN\nPGNFile1=\nPGNFile2=c.PGN\n", 1},
        {"no section", "[Other]\nPGNFile0=a.PGN\n", 0},
        {"first missing", "[GameFiles]\nPGNFile1=b.PGN\n", 0},
        {"checked without name", "[GameFiles]\nPGNFileChecked0=1\n", 0},
    };
    for (const Row& row : rows) {
        const fs::path file = fRoot / "games.INI";
        WriteText(file, row.text);
        EXPECT_EQ(ReadGameFileList(file.string()).size(), row.count) << row.name;
    }
    EXPECT_TRUE(ReadGameFileList((fRoot / "none.INI").string()).empty());
    EXPECT_TRUE(ReadOpenEbookList((fRoot / "none.INI").string()).empty());
}

TEST_F(SessionLists, WritingReplacesTheSectionAndKeepsTheRest)
{
    const fs::path file = fRoot / kOpenEbookListFileName;
    // Twelve new entries would not overwrite Book13, so it disappears only if the old section is
    // erased first.
    WriteText(file, "[OpenBooks]\nBook13=old.4MD\nBook13ReadOnly=1\n[Other]\nKept=yes\n");
    std::vector<TOpenEbookListEntry> twelve;
    for (int i = 1; i <= 12; ++i) {
        const std::string name = "Ebook " + std::to_string(i) + ".4MD";
        WriteText(Ebook(name), "x");
        twelve.push_back({Ebook(name), i == 2});
    }
    WriteOpenEbookList(file.string(), twelve);

    const TIniFile ini(file.string());
    // Twelve entries with two keys each, name and flag; a false flag is written as 0, not left
    // out.
    EXPECT_EQ(ini.ReadSection(kOpenBooksSection).size(), 24u);
    EXPECT_EQ(ini.ReadString(kOpenBooksSection, "Book12", ""), twelve[11].FileName);
    EXPECT_EQ(*ini.ReadValue(kOpenBooksSection, "Book2ReadOnly"), "1");
    EXPECT_EQ(*ini.ReadValue(kOpenBooksSection, "Book1ReadOnly"), "0");
    EXPECT_FALSE(ini.ValueExists(kOpenBooksSection, "Book13"));
    EXPECT_EQ(ini.ReadString("Other", "Kept", ""), "yes");

    const auto reread = ReadOpenEbookList(file.string());
    // All twelve were written, but the reader stops after slot 9.
    ASSERT_EQ(reread.size(), 9u);
    EXPECT_TRUE(reread[1].ReadOnly);

    // An empty list removes the section itself, not just its keys.
    WriteOpenEbookList(file.string(), {});
    EXPECT_FALSE(TIniFile(file.string()).SectionExists(kOpenBooksSection));

    const fs::path games = fRoot / kGameFileListFileName;
    WriteText(games, "[GameFiles]\nPGNFile0=a.PGN\nPGNFile1=b.PGN\nPGNFile2=c.PGN\n");
    WriteGameFileList(games.string(), {{"x.PGN", true}, {"y.PGN", false}});
    const auto gamesRead = ReadGameFileList(games.string());
    ASSERT_EQ(gamesRead.size(), 2u);
    EXPECT_EQ(gamesRead[0].FileName, "x.PGN");
    EXPECT_TRUE(gamesRead[0].Checked);
    EXPECT_FALSE(TIniFile(games.string()).ValueExists(kGameFilesSection, "PGNFile2"));
}

TEST_F(SessionLists, NoSettingsFolderMeansNoListFile)
{
    // With no settings folder the path is empty, not a bare file name that would land in the
    // current folder.
    gProgramSettingsFolder.clear();
    EXPECT_EQ(SessionListPath(kGameFileListFileName), "");
    gProgramSettingsFolder = "/somewhere/";
    EXPECT_EQ(SessionListPath(kGameFileListFileName), "/somewhere/ORVgames.INI");

    // The parent folder does not exist, and the writer reports that by throwing.
    const std::string unwritable = (fRoot / "missing-folder" / kGameFileListFileName).string();
    EXPECT_THROW(WriteGameFileList(unwritable, {{"a.PGN", false}}), EFileProblem);
}

} // namespace
