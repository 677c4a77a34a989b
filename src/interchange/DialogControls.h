#pragma once
// Small builders shared by the option and progress dialogs of the interchange jobs.

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <cstdint>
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

// A count with thousands separators; a negative count keeps its sign in front.
inline QString WithSeparators(std::int64_t value)
{
    return QString::fromStdString(value < 0 ? "-" + InsertThousandsSeparators(std::to_string(-value))
                                            : InsertThousandsSeparators(std::to_string(value)));
}

// The one long-lived instance of a dialog, made on first use.
template <class Dialog>
Dialog& Instance()
{
    static QPointer<Dialog> dialog;
    if (!dialog)
        dialog = new Dialog();
    return *dialog;
}

} // namespace dialog_controls
