#pragma once
// The installer of the sample ebooks and sample PGN files that come with the program:
// lists them, and on "Install..." copies them into the ebook folder (the PGN files into
// its "Games" folder), asking before it replaces a file.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The sample folder in use: the program's Resources folder + "SampleData/".
std::string SampleDataFolder();

class TInstallSampleEbooksDialog : public QDialog {
    Q_OBJECT
public:
    explicit TInstallSampleEbooksDialog(QWidget* parent = nullptr);

    QLabel* EbooksLabel = nullptr;
    QPlainTextEdit* MemoEbookFiles = nullptr;
    QLabel* PGNFilesLabel = nullptr;
    QPlainTextEdit* MemoPGNFiles = nullptr;
    QPushButton* InstallButton = nullptr;
    QPushButton* Cancel = nullptr;

    // Lists the samples and shows the dialog; True when it closed with OK (after Install).
    bool Execute(const std::string& targetFolder);
    void InstallButtonClick();

    std::string fSampleDataFolder;
    std::string fTargetDataFolder;
    // Replaceable for tests: the copy of a sample into a temporary file of the target
    // folder, and the test whether an ebook is open in a window.
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> fCopyFile;
    std::function<bool(const std::string& fileName)> fEbookIsOpen;

private:
    // Installs the files named in `memo`; returns how many were copied.
    int InstallFiles(QPlainTextEdit* memo, const std::string& targetFolder, const std::string& question,
                     bool ebooks);
};
