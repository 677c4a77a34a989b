#pragma once
// The small windows of the shell: the update notice, the About box, the welcome dialog
// and the debug-information dialog. The sample installer has a file of its own.

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The program's picture: the knight of the default piece set.
QImage ProgramIconImage();

class TUpdateAvailableDialog : public QDialog {
    Q_OBJECT
public:
    explicit TUpdateAvailableDialog(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QPushButton* CheckUpdateButton = nullptr;
    QPushButton* DoneButton = nullptr;
};

class TAboutOrvantaDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAboutOrvantaDialog(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* OKButton = nullptr;
    QLabel* Image1 = nullptr;
    // Clears Memo1 and fills it (each activation).
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;
};

class TWelcomeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TWelcomeDialog(QWidget* parent = nullptr);
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QCheckBox* DontShowAgainCheckBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* WatchVideosButton = nullptr;
    bool AskedToNotSeeMessage() const;
};

class TDebugInformationDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDebugInformationDialog(QWidget* parent = nullptr);
    QPlainTextEdit* DebugInfoMemo = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* DeployedFilesMemo = nullptr;
    QPushButton* GetFilesButton = nullptr;
    void GetFilesButtonClick();
};
