#pragma once
// The dialogs of the EPD commands: the EPD file chooser, the batch export's options and
// its progress.

#include <QDialog>

#include <string>

#include "WalkProgressDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The save or open dialog of an EPD file, started in the folder and with the name of
// startFile; an open dialog takes only existing files. Empty when nothing was chosen.
std::string ChooseEPDFile(QWidget* parent, const char* objectName, const char* caption, bool save,
                          const std::string& startFile);

class TPreBatchEPDExportDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreBatchEPDExportDialog(QWidget* parent = nullptr);
    // The settings into the controls, shown modally; on OK back into the settings, True.
    bool Execute();
    // "EPD File...": the save dialog; a choice is shown in the file label.
    void EditEPDFileNameButtonClick();

    QLabel* EPDFileNameLabel = nullptr;
    QPushButton* EditEPDFileNameButton = nullptr;
    QRadioButton* StartingPositionRadioButton = nullptr;
    QRadioButton* CurrentPositionRadioButton = nullptr;
    QRadioButton* AppendRadioButton = nullptr;
    QRadioButton* EraseRadioButton = nullptr;
    QCheckBox* ExportOnlyLeafNodesCheckBox = nullptr;
    QCheckBox* ExportNamedPositionsCheckBox = nullptr;
    QCheckBox* DoNotExportNumericAssessmentsCheckBox = nullptr;
    QSpinBox* BeyondMoveSpinEdit = nullptr;
};

class TEPDExportProgressDialog : public TWalkProgressDialog {
    Q_OBJECT
public:
    explicit TEPDExportProgressDialog(QWidget* parent = nullptr);
};
