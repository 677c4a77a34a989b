#pragma once
// The dialogs of the preparation against an online opponent: the options (opponent,
// colour, kinds of game, number of games, the two repertoires and the PGN file) and the
// help shown after a failed download.

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TPreZarthFunctionLichessDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreZarthFunctionLichessDialog(QWidget* parent = nullptr);

    QRadioButton* PlayingWhiteRadioButton = nullptr;
    QRadioButton* PlayingBlackRadioButton = nullptr;
    QLineEdit* ZarthHandleEdit = nullptr;
    QSpinBox* NumberOfGamesSpinBox = nullptr;
    QCheckBox* BulletGamesCheckBox = nullptr;
    QCheckBox* BlitzGamesCheckBox = nullptr;
    QCheckBox* RapidGamesCheckBox = nullptr;
    QCheckBox* ClassicalGamesCheckBox = nullptr;
    QCheckBox* CorrespondenceGamesCheckBox = nullptr;
    QCheckBox* AddNewMovesCheckBox = nullptr;
    QLabel* WhiteFileNameLabel = nullptr;
    QLabel* WhiteFolderLabel = nullptr;
    QPushButton* EditWhiteGamesEbookSpeedButton = nullptr;
    QLabel* BlackFileNameLabel = nullptr;
    QLabel* BlackFolderLabel = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QLabel* PGNFileNameLabel = nullptr;
    QLabel* PGNFolderLabel = nullptr;
    QPushButton* SpeedButton2 = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* AddGameToPGNFileCheckBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // True when the dialog closed with OK; the preferences then hold its values.
    bool Execute();
    void OKButtonClick();
    void EditWhiteGamesEbookSpeedButtonClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Button1Click();

    // The pickers, replaced by tests: an existing file (filter, start folder) and a new
    // file's name (default extension, start folder); "" on Cancel.
    std::function<std::string(const std::string& filter, const std::string& folder)> fPickFile;
    std::function<std::string(const std::string& defaultExtension, const std::string& folder)> fPickNewFile;

private:
    void ChoosePGNFile(const std::string& file);

    std::string fWhiteRepertoire;
    std::string fBlackRepertoire;
    std::string fPGNFileName;
};

class TZarthFunctionHelpWithErrorDialog : public QDialog {
    Q_OBJECT
public:
    explicit TZarthFunctionHelpWithErrorDialog(QWidget* parent = nullptr);
    QLabel* HelpText = nullptr;
    QPushButton* OKButton = nullptr;
};
