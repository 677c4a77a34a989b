#pragma once
// The dialogs of Add Ebook and Import Ebook.

#include <QDialog>

#include <string>

#include "WalkProgressDialog.h"

class QCheckBox;
class QLabel;
class QSpinBox;

class TPreImportBookDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreImportBookDialog(QWidget* parent = nullptr);
    // The file name shown, the five settings into the controls; on OK back, True.
    bool Execute(const std::string& fileName);

    QLabel* ImportingFromLabel = nullptr;
    QCheckBox* ImportNamedPositionsCheckBox = nullptr;
    QSpinBox* MaximumPlyDepthSpinEdit = nullptr;
    QCheckBox* IgnoreRedCheckBox = nullptr;
    QCheckBox* IgnoreYellowCheckBox = nullptr;
    QCheckBox* IgnoreGreenCheckBox = nullptr;
};

class TImportBookDialog : public TWalkProgressDialog {
    Q_OBJECT
public:
    explicit TImportBookDialog(QWidget* parent = nullptr);
};

class TImportBookNamedPositionsDialog : public TWalkProgressDialog {
    Q_OBJECT
public:
    explicit TImportBookNamedPositionsDialog(QWidget* parent = nullptr);
};

class TAddBookProgressDialog : public TWalkProgressDialog {
    Q_OBJECT
public:
    explicit TAddBookProgressDialog(QWidget* parent = nullptr);
};
