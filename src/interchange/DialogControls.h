#pragma once
// Small builders shared by the option and progress dialogs of the interchange jobs.

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Utils.h"

namespace dialog_controls {

// The widget with its objectName set, so tests can find it.
template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

inline QLabel* NamedLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

inline QPushButton* NamedButton(const char* name, const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// OK and Cancel (objectNames "OKButton", "CancelButton") that accept and reject the dialog.
// Without a default button Return does nothing by itself (dialogs that act on its release).
inline QDialogButtonBox* OkCancelButtons(QDialog* dialog, bool defaultButton = true)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    if (!defaultButton)
        for (QPushButton* button : buttons->findChildren<QPushButton*>())
            button->setAutoDefault(false);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// A results dialog's body: a label on top, the captioned values, an optional label below
// them and a right-aligned default "OK" (objectName "OKButton") that accepts.
inline QPushButton* ResultsLayout(QDialog* dialog, QLabel* top,
                                  std::initializer_list<std::pair<const char*, QLabel*>> values,
                                  QLabel* below = nullptr)
{
    auto* ok = NamedButton("OKButton", "OK", dialog);
    ok->setDefault(true);
    auto* form = new QFormLayout;
    for (const auto& [caption, label] : values)
        form->addRow(QString::fromUtf8(caption), label);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(top);
    layout->addLayout(form);
    if (below)
        layout->addWidget(below);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return ok;
}

// The release of Return or Enter.
inline bool IsReturnKeyRelease(const QEvent* event)
{
    if (event->type() != QEvent::KeyRelease)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A count with thousands separators; a negative count keeps its sign in front.
inline QString WithSeparators(std::int64_t value)
{
    return QString::fromStdString(value < 0 ? "-" + InsertThousandsSeparators(std::to_string(-value))
                                            : InsertThousandsSeparators(std::to_string(value)));
}

template <class Dialog>
QPointer<Dialog>& InstancePointer()
{
    static QPointer<Dialog> dialog;
    return dialog;
}

// The one long-lived instance of a dialog or window, made on first use.
template <class Dialog>
Dialog& Instance()
{
    QPointer<Dialog>& dialog = InstancePointer<Dialog>();
    if (!dialog)
        dialog = new Dialog();
    return *dialog;
}

// That instance, or null while none is made (or after it was deleted).
template <class Dialog>
Dialog* ExistingInstance()
{
    return InstancePointer<Dialog>().data();
}

} // namespace dialog_controls
