#pragma once
// The two dialogs that ask for an ebook's new file name (Rename Ebook, Copy Ebook): a
// caption, a label and one edit. Releasing Return anywhere in them acts as OK.

#include <QDialog>

#include <string>

class QLineEdit;

class TEbookFileNameDialog : public QDialog {
    Q_OBJECT
public:
    TEbookFileNameDialog(const char* objectName, const char* caption, const char* label, QWidget* parent);
    // Shows the dialog modally; True on OK.
    bool Execute();
    void SetFileName(const std::string& name);
    std::string GetFileName() const;

    QLineEdit* FileNameEdit = nullptr;

protected:
    void FormKeyUp(QKeyEvent* event);
    void keyReleaseEvent(QKeyEvent* event) override { FormKeyUp(event); }
    // The controls see the key first (the edit takes its release): each is watched.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

class TRenameEbookDialog : public TEbookFileNameDialog {
    Q_OBJECT
public:
    explicit TRenameEbookDialog(QWidget* parent = nullptr)
        : TEbookFileNameDialog("RenameEbookDialog", "Rename Ebook", "New Ebook File Name", parent)
    {
    }
};

class TCopyEbookDialog : public TEbookFileNameDialog {
    Q_OBJECT
public:
    explicit TCopyEbookDialog(QWidget* parent = nullptr)
        : TEbookFileNameDialog("CopyEbookDialog", "Copy Ebook", "Ebook Name to Copy To", parent)
    {
    }
};
