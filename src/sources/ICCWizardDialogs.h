/*
 * Declares the wizard's dialogs, one class for each question it asks. The caller sets texts and
 * names through the setters or the public labels, runs the dialog, and on Accepted reads the
 * answer from a getter or from the control itself. Their controls are public members, created in
 * the constructor and owned by Qt through their parent, so they live as long as the dialog and
 * must not be deleted separately.
 */
#pragma once
// The dialogs of the ICC set-up wizard, all captioned "ICC Wizard"; made once and kept for
// the run, so each keeps its last choice.

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TCheckICCLogFilesDuringStartupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCheckICCLogFilesDuringStartupDialog(QWidget* parent = nullptr);
    // False once the user has ticked the box, whichever button closed the dialog.
    bool WantsThisMessageAgain() const;
    QLabel* MessageLabel;
    QCheckBox* CheckBoxDontShowMessageAgain;
    QPushButton* YesButton;
    QPushButton* LaterButton;
};

class TPreICCWizardDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreICCWizardDialog(QWidget* parent = nullptr);
    QPlainTextEdit* Memo;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};

class TICCWizardAskFileDialog : public QDialog {
    Q_OBJECT
public:
    explicit TICCWizardAskFileDialog(QWidget* parent = nullptr);
    QLabel* PGNFileNameLabel;
    QPushButton* WatchButton;
    QPushButton* SkipButton;
};

class TICCWizardAskForICCHandleDialog : public QDialog {
    Q_OBJECT
public:
    explicit TICCWizardAskForICCHandleDialog(QWidget* parent = nullptr);
    // Accepts only a handle of at least three characters without blanks; the caller then reads it
    // from ICCHandleEdit.
    void OKButtonClick();
    void FormActivate();
    QLineEdit* ICCHandleEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    // Calls FormActivate at each showing, so that the handle can be typed at once.
    void showEvent(QShowEvent* event) override;
};

class TICCWizardAskForTargetPGNFileDialog : public QDialog {
    Q_OBJECT
public:
    explicit TICCWizardAskForTargetPGNFileDialog(QWidget* parent = nullptr);
    std::string GetFileName() const { return fFileName; }
    void SetFileName(const std::string& name);
    void SetRequestText(const std::string& text);
    void ButtonChooseFileClick();
    void OKButtonClick();
    QLabel* RequestLabel;
    QPushButton* ButtonChooseFile;
    QLabel* PGNFolderLabel;
    QLabel* PGNFileNameLabel;
    QPushButton* OKButton;
    QPushButton* CancelButton;

private:
    // The full path, empty until SetFileName is called. Cancel does not put an earlier choice
    // back.
    std::string fFileName;
};

class TICCWizardAskForTargetEbookDialog : public QDialog {
    Q_OBJECT
public:
    explicit TICCWizardAskForTargetEbookDialog(QWidget* parent = nullptr);
    std::string GetFileName() const { return fFileName; }
    void SetFileName(const std::string& name);
    void SetRequestText(const std::string& text);
    void SetExplanation(const std::string& text);
    void ButtonChooseExistingEbookClick();
    void ButtonCreateNewEbookClick();
    void OKButtonClick();
    QLabel* RequestLabel;
    QLabel* Text1;
    QPushButton* ButtonChooseExistingEbook;
    QPushButton* ButtonCreateNewEbook;
    QLabel* EbookFolderLabel;
    QLabel* EbookFileNameLabel;
    QPushButton* OKButton;
    QPushButton* CancelButton;

private:
    // The full path behind the two labels; a picked ebook replaces it at once, before OK is
    // pressed.
    std::string fFileName;
};
