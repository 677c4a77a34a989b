#pragma once
// A fresh account for each test: its own home folder (settings folder, documents, Qt's
// own configuration) and its own resources folder, with the program-wide globals reset.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ApplicationMenu.h"
#include "EbookWindowRegistry.h"
#include "Globals.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "SqliteDb.h"
#include "../support/TestFiles.h"
#include "UserDialogs.h"

namespace shelltest {

namespace fs = std::filesystem;

inline QApplication* TestApp() { return testfiles::TestApplication("shell_test"); }
using testfiles::ReadText;
using testfiles::WriteText;
using testfiles::kLineBreakRefused;

// An empty game tree: the table the other program makes, without rows.
inline void MakeTreeFile(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    TSqliteDatabase db;
    db.Open(file.string(), true);
    db.Exec("CREATE TABLE tMainPosition (fboard CHAR(70) PRIMARY KEY, fwhite_wins INT, fblack_wins INT, "
            "fdraws INT, flatest_year INT, fcandidate_moves TEXT, funcandidate_moves TEXT)");
}

using testfiles::Texts;

inline bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// File > New Ebook with the file picker answering with the file: the new ebook's window
// (none when it did not open).
inline TEbookWindow* NewEbookByMenu(TORVMainForm& form, const std::string& file)
{
    form.EbookWindowRegistry()->fRunFilePicker = [file](const TEbookFilePickerRequest&) {
        return QStringList{QString::fromStdString(file)};
    };
    form.ApplicationMenu()->Action("MacMenuFileNewEbook")->trigger();
    return form.EbookWindowRegistry()->GetEbookWindowByFileName(file);
}

// Sets environment variables for the lifetime of the guard.
class ScopedEnvironment {
public:
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : fSaved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::optional<std::string>& value)
    {
        if (!fSaved.count(name)) {
            const char* old = std::getenv(name.c_str());
            fSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> fSaved;
};

class FreshAccount : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        fRoot = fs::temp_directory_path() / ("orvanta-shell-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(fRoot);
        fHome = fRoot / "home";
        fResources = fRoot / "resources";
        fs::create_directories(fHome);
        fEnvironment.Set("HOME", fHome.string());
        fEnvironment.Set("XDG_DOCUMENTS_DIR", std::nullopt);
        fEnvironment.Set("XDG_CONFIG_HOME", (fHome / ".config").string());
        fEnvironment.Set("ORVANTA_RESOURCES_FOLDER", fResources.string());
        // No update check leaves the machine, and no modal dialog waits: each is closed
        // with Cancel unless a test answers it.
        fEnvironment.Set("ORVANTA_UPDATE_SERVER", "");
        fPreviousModalRunner = SetModalRunner([this](QDialog& dialog) {
            fModalDialogsShown.push_back(dialog.objectName().toStdString());
            return int(QDialog::Rejected);
        });
        ResetGlobals();
    }
    void TearDown() override
    {
        SetModalRunner(fPreviousModalRunner);
        ResetGlobals();
        std::error_code ec;
        fs::remove_all(fRoot, ec);
    }
    static void ResetGlobals()
    {
        gProgramSettingsFolder.clear();
        InitializeGlobalPreferences();
    }

    fs::path SettingsFolder() const { return fHome / "Veltrane" / "Orvanta 2016"; }
    fs::path DataFolder() const { return fHome / "Documents" / "Orvanta 2016"; }

    TModalRunner fPreviousModalRunner;
    std::vector<std::string> fModalDialogsShown;   // objectNames, in order
    fs::path fRoot;
    fs::path fHome;
    fs::path fResources;
    ScopedEnvironment fEnvironment;
};

} // namespace shelltest
