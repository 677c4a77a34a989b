#pragma once
// The modeless progress dialogs and the modal results dialogs of the ebook window's
// whole-ebook commands share one build: a caption, rows of a caption and a value label
// (each label named as the dialog's field), a progress bar 0..100 and a Stop button that
// sets the stop flag, which every activation clears.

#include <QDialog>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

struct TDialogRow {
    const char* Caption;   // nullptr: a line of its own without caption
    const char* Name;      // the value label's objectName
};

class TWalkProgressDialog : public QDialog {
    Q_OBJECT
public:
    TWalkProgressDialog(const char* objectName, const char* caption, std::initializer_list<TDialogRow> rows,
                        QWidget* parent = nullptr);

    // The value label of that name (an internal check when the dialog has none).
    QLabel* Label(const char* name) const;
    bool HasLabel(const char* name) const;
    void SetLabel(const char* name, const QString& text);
    bool WantsToStop() const { return fWantsToStop; }
    // Clears the stop flag; the dialogs that say so also reset their button and labels.
    virtual void FormActivate();
    void DoneStopButtonClick() { fWantsToStop = true; }

    QProgressBar* ProgressBar = nullptr;
    QPushButton* DoneStopButton = nullptr;
    bool fWantsToStop = false;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape does nothing while the walk runs; closing the window asks before it stops.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    // FormActivate's extras: button text "Stop", these labels emptied.
    void ResetOnActivate(std::initializer_list<const char*> emptied, bool stopText);

private:
    std::map<std::string, QLabel*> fLabels;
    std::vector<std::string> fEmptiedOnActivate;
    bool fStopTextOnActivate = false;
};

// A modal results dialog: rows of captions and values, an optional memo line, "OK".
class TWalkResultsDialog : public QDialog {
    Q_OBJECT
public:
    TWalkResultsDialog(const char* objectName, const char* caption, std::initializer_list<TDialogRow> rows,
                       const char* memoText = nullptr, QWidget* parent = nullptr);
    QLabel* Label(const char* name) const;
    void SetLabel(const char* name, const QString& text);

private:
    std::map<std::string, QLabel*> fLabels;
};

// The "OK" and "Cancel" buttons of an options dialog (objectNames OKButton, CancelButton),
// added to layout and connected to accept and reject.
void AddOkCancelButtons(class QBoxLayout* layout, QDialog* dialog);

// A count with thousands separators.
QString Thousands(std::int64_t value);

// The pause before a finished walk's progress dialog is hidden; it keeps processing
// window messages. Pauses can be switched off (tests).
void PauseBeforeHiding(int milliseconds);
void SetPausesBeforeHiding(bool on);
bool PausesBeforeHidingAreOn();
