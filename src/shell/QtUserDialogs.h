#pragma once
// The running program's message boxes and questions: every call of UserDialogs shows a
// modal QMessageBox on the GUI thread. Calls from worker threads wait there until the
// box is closed.

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "UserDialogs.h"

class QMessageBox;
class QWidget;

enum class TDialogKind { kError, kMessage, kYesNo, kYesNoResult, kOkAbort };

// The text as shown: "\r" (and "\r\n") separate lines.
QString DialogText(const std::string& text);

// True when a plain message reports a failure (shown with the warning icon).
bool MessageReportsAFailure(const std::string& text);

// The box of one kind, built but not shown: error with OK and the critical icon; message
// with OK and the information icon (warning when it reports a failure); yes/no with No as
// default; yes/no/cancel where closing the box without a button gives Cancel; OK/Abort with
// the critical icon, where closing the box is Abort. Only the two questions carry the
// question icon.
std::unique_ptr<QMessageBox> BuildMessageBox(TDialogKind kind, const std::string& text, QWidget* parent = nullptr);

// How a closed box was answered: Yes (or OK), No, or Cancel when no button was pressed.
TYesNoResult MessageBoxResult(const QMessageBox& box);

class QtUserDialogs : public QObject, public UserDialogs {
    Q_OBJECT

public:
    explicit QtUserDialogs(QObject* parent = nullptr);

    void ShowError(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    TYesNoResult AskYesNoResult(const std::string& text) override;
    bool AskOkAbort(const std::string& text) override;

protected:
    // Shows the box modally and returns how it was closed; tests replace it.
    virtual TYesNoResult Exec(QMessageBox& box, TDialogKind kind);

private:
    TYesNoResult Run(TDialogKind kind, const std::string& text);
};
