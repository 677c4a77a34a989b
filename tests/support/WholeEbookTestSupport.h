#pragma once
// Helpers of the whole-ebook command tests.

#include <QDialog>
#include <QLabel>

#include <map>
#include <string>

// The texts of a dialog's named labels, by objectName.
inline std::map<std::string, std::string> NamedLabelTexts(const QDialog& dialog)
{
    std::map<std::string, std::string> labels;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->objectName().isEmpty())
            labels[label->objectName().toStdString()] = label->text().toStdString();
    return labels;
}
