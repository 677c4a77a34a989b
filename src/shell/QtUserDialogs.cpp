/*
 * Shows the program's message boxes and turns the button pressed into an answer. The public
 * methods go through Run, which builds the box, passes it to Exec and returns what
 * MessageBoxResult reads from it; AskYesNo and AskOkAbort reduce that to a bool. Run does this on
 * the application's thread: a call from another thread is queued there and blocks until the box
 * closes, so such a caller must not hold anything the GUI thread waits for.
 */
#include "QtUserDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

QString DialogText(const std::string& text)
{
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // CRLF pairs go first; otherwise "a\r\nb" would become "a\n\nb", with an empty line between.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

bool MessageReportsAFailure(const std::string& text)
{
    // Plain messages carry both news and failures ("There was a problem ..."); the phrases
    // the program's failure messages use give them the warning icon.
    static const char* const kPhrases[] = {"problem", "error", "failed", "could not", "cannot", "can not",
                                           "does not exist", "not found", "damaged", "Assertion failure",
                                           "is not an ebook", "illegal", "No more moves"};
    const QString lower = QString::fromStdString(text).toLower();
    // Both sides are lower-cased, so "Assertion failure" matches in any case; a phrase also
    // matches inside a longer word, as "error" does in "errors".
    for (const char* phrase : kPhrases)
        if (lower.contains(QString::fromLatin1(phrase).toLower()))
            return true;
    return false;
}

std::unique_ptr<QMessageBox> BuildMessageBox(TDialogKind kind, const std::string& text, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QApplication::applicationDisplayName());
    // Plain text keeps a message that contains "<" from being read as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(DialogText(text));
    box->setWindowModality(Qt::ApplicationModal);
    switch (kind) {
    case TDialogKind::kError:
        box->setIcon(QMessageBox::Critical);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    case TDialogKind::kMessage:
        box->setIcon(MessageReportsAFailure(text) ? QMessageBox::Warning : QMessageBox::Information);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    case TDialogKind::kYesNo:
        box->setIcon(QMessageBox::Question);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter and Escape both answer No, so a yes needs a deliberate choice.
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
        break;
    case TDialogKind::kOkAbort:
        box->setIcon(QMessageBox::Critical);
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Abort);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Abort);
        break;
    case TDialogKind::kYesNoResult: {
        box->setIcon(QMessageBox::Question);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::No);
        // Closing the box (Escape, the window's close button) is Cancel; no Cancel button shows.
        QAbstractButton* cancel = box->button(QMessageBox::Cancel);
        // The hidden button must exist: as the escape button it becomes the clicked button when
        // the box is closed, and MessageBoxResult maps it to kCancel.
        box->setEscapeButton(cancel);
        cancel->hide();
        break;
    }
    }
    return box;
}

namespace {

QWidget* MessageBoxOwner()
{
    // A box shown while a modal dialog runs (a job's progress) belongs to it, so the window
    // manager keeps it above that dialog; the active window is not always known then (the
    // box before has just closed).
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace

QtUserDialogs::QtUserDialogs(QObject* parent)
    : QObject(parent)
{
    // Run uses this object as the context of its queued call, so it must live on the GUI thread
    // even when created elsewhere; Qt moves only objects without a parent.
    if (!parent && QApplication::instance())
        moveToThread(QApplication::instance()->thread());
}

TYesNoResult MessageBoxResult(const QMessageBox& box)
{
    QAbstractButton* clicked = box.clickedButton();
    if (clicked && clicked == box.button(QMessageBox::Yes))
        return TYesNoResult::kYes;
    if (clicked && clicked == box.button(QMessageBox::No))
        return TYesNoResult::kNo;
    // OK counts as yes, which lets AskOkAbort use the same test as AskYesNo; Abort falls through
    // to kCancel.
    if (clicked && clicked == box.button(QMessageBox::Ok))
        return TYesNoResult::kYes;
    return TYesNoResult::kCancel;
}

TYesNoResult QtUserDialogs::Exec(QMessageBox& box, TDialogKind)
{
    box.exec();
    return MessageBoxResult(box);
}

TYesNoResult QtUserDialogs::Run(TDialogKind kind, const std::string& text)
{
    TYesNoResult result = TYesNoResult::kCancel;
    auto show = [&] {
        std::unique_ptr<QMessageBox> box = BuildMessageBox(kind, text, MessageBoxOwner());
        result = Exec(*box, kind);
    };
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would deadlock, so the GUI thread shows
    // the box directly. The lambda can capture by reference because the caller waits until it has
    // run.
    if (!app || QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::BlockingQueuedConnection);
    return result;
}

void QtUserDialogs::ShowError(const std::string& text) { Run(TDialogKind::kError, text); }

void QtUserDialogs::ShowMessage(const std::string& text) { Run(TDialogKind::kMessage, text); }

bool QtUserDialogs::AskYesNo(const std::string& text) { return Run(TDialogKind::kYesNo, text) == TYesNoResult::kYes; }

TYesNoResult QtUserDialogs::AskYesNoResult(const std::string& text) { return Run(TDialogKind::kYesNoResult, text); }

bool QtUserDialogs::AskOkAbort(const std::string& text) { return Run(TDialogKind::kOkAbort, text) == TYesNoResult::kYes; }
