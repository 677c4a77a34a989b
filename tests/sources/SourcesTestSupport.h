/*
 * Gives tests of the outside game sources a main window whose modal dialogs and file pickers are
 * answered from tables, plus helpers that cut, join and count the games of PGN texts. SetUp
 * installs the sources before it builds the form, then asks the form for them. A test fills
 * fAnswers and fPicks by name, acts on the window, and reads the outcome from seen, gamesImported
 * and Texts. CountGames and SplitGames look for the text "[Event ", while PgnExtractCount lets the
 * external pgn-extract program count instead.
 */
#pragma once
// A main window with the outside game sources in a fresh account, dialogs answered by a
// scripted modal runner and file pickers by name, and PGN files cut from the real data.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "MainWindow.h"
#include "ModalRunner.h"
#include "OutsideGameSources.h"
#include "PGNImportDialogs.h"
#include "RunProgram.h"
#include "ShellTestSupport.h"
#include "SourcesFilePicker.h"
#include "WatchPGNFilesWindow.h"

namespace sourcestest {

using namespace shelltest;

inline std::string PgnExtract()
{
    // A missing program is recorded as a test failure, but the empty path is still returned and
    // the caller runs on.
    const std::string p = FindProgram({"pgn-extract", "/usr/games/pgn-extract"});
    EXPECT_FALSE(p.empty()) << "pgn-extract is missing (Debian package pgn-extract)";
    return p;
}

// The games of a PGN text, each from its "[Event " line to the next.
inline std::vector<std::string> SplitGames(const std::string& text)
{
    std::vector<std::string> games;
    std::size_t at = text.find("[Event ");
    while (at != std::string::npos) {
        // The newline before the next "[Event " stays with the game it ends, so joining the pieces
        // gives back the text from the first tag on.
        std::size_t next = text.find("\n[Event ", at + 1);
        games.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    return games;
}

inline std::string TagOf(const std::string& game, const std::string& tag)
{
    // The space and quote in the searched head keep "White" from matching the WhiteElo tag. A
    // missing tag gives an empty string, as an empty value does.
    const std::string head = "[" + tag + " \"";
    const std::size_t at = game.find(head);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + head.size();
    return game.substr(start, game.find('"', start) - start);
}

// The medium set's games in which the player has either colour.
inline std::vector<std::string> GamesOf(const std::string& player)
{
    std::vector<std::string> kept;
    for (const std::string& g : SplitGames(ReadText(ORVANTA_DATA_DIR "/pgn-medium/gnuchess-book-medium.pgn")))
        if (TagOf(g, "White") == player || TagOf(g, "Black") == player)
            kept.push_back(g);
    return kept;
}

inline std::string Joined(const std::vector<std::string>& games, std::size_t from = 0, std::size_t count = ~0u)
{
    std::string text;
    // Stops at the end of the list even when count asks for more: from 2 and count 3 over four
    // games joins games 2 and 3, counted from zero.
    for (std::size_t i = from; i < games.size() && i < from + count; ++i)
        text += games[i];
    return text;
}

// pgn-extract's count of the games of the file whose tag matches ("White", name).
inline int PgnExtractCount(const fs::path& file, const std::string& tag = "", const std::string& value = "")
{
    std::vector<std::string> args;
    const fs::path criteria = file.string() + ".criteria";
    if (!tag.empty()) {
        WriteText(criteria, tag + " \"" + value + "\"\n");
        args = {"-t", criteria.string()};
    }
    args.insert(args.end(), {"-o", "/dev/null", file.string()});
    const std::string report = RunProgram(PgnExtract(), args, "", true);
    fs::remove(criteria);
    std::smatch m;
    const std::regex matched("([0-9]+) games? matched out of ([0-9]+)");
    // -1 keeps a report without the count line apart from a true count of zero.
    if (!std::regex_search(report, m, matched))
        return -1;
    return std::stoi(m[1]);
}

inline int CountGames(const std::string& text)
{
    int n = 0;
    for (std::size_t at = text.find("[Event "); at != std::string::npos; at = text.find("[Event ", at + 1))
        ++n;
    return n;
}

inline bool Contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

class SourcesTest : public FreshAccount {
protected:
    void SetUp() override
    {
        FreshAccount::SetUp();
        InstallOutsideGameSources();
        fPreviousRunner = SetModalRunner([this](QDialog& d) { return Answer(d); });
        fPreviousPicker = SetSourcesFilePicker([this](const std::string& name, const TEbookFilePickerRequest&) {
            auto it = fPicks.find(name);
            return it == fPicks.end() ? std::string() : it->second;
        });
        // The runner and picker are in place before the form exists, so a dialog raised while it
        // is built is answered too.
        form = std::make_unique<TORVMainForm>();
        sources = OutsideGameSourcesOf(*form);
        ASSERT_NE(sources, nullptr);
        // Drops the messages of the start, so that Texts reports only what the test itself causes.
        dialogs->TakeShown();
    }
    void TearDown() override
    {
        // The form goes first, while its dialogs can still reach this fixture's runner.
        form.reset();
        SetModalRunner(fPreviousRunner);
        SetSourcesFilePicker(fPreviousPicker);
        FreshAccount::TearDown();
    }

    // The dialogs' answers by objectName: an action on the dialog, then its result
    // (QDialog::Accepted when none is given and the action did not close it).
    int Answer(QDialog& d)
    {
        const std::string name = d.objectName().toStdString();
        seen.push_back(name);
        if (name == "PGNImportSummaryDialog") {
            // The thousands separators must go before toInt: "1,234" is recorded as 1234.
            if (auto* l = d.findChild<QLabel*>("GamesImportedLabel"))
                gamesImported.push_back(l->text().remove(',').toInt());
            return QDialog::Accepted;
        }
        auto it = fAnswers.find(name);
        if (it == fAnswers.end())
            return QDialog::Accepted;
        return it->second(d);
    }

    std::vector<std::string> Texts() { return shelltest::Texts(dialogs->TakeShown()); }

public:
    ScopedScriptedDialogs dialogs;
    std::unique_ptr<TORVMainForm> form;
    TOutsideGameSources* sources = nullptr;
    // Keyed by the dialog's objectName. PGNImportSummaryDialog is handled before this table is
    // consulted, so an entry for it has no effect.
    std::map<std::string, std::function<int(QDialog&)>> fAnswers;
    std::map<std::string, std::string> fPicks;
    std::vector<std::string> seen;
    std::vector<int> gamesImported;

private:
    TModalRunner fPreviousRunner;
    TSourcesFilePicker fPreviousPicker;
};

} // namespace sourcestest
