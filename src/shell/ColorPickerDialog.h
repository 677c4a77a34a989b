#pragma once
// The small colour picker of the preferences dialog's two square-colour buttons: a colour
// panel and a box that shows the panel's colour. Made once and reused.

#include <QDialog>

#include "Diagram2DPreferences.h"

class QColorDialog;
class QFrame;

class TColorPickerDialog : public QDialog {
    Q_OBJECT
public:
    explicit TColorPickerDialog(QWidget* parent = nullptr);

    // An embedded colour chooser without buttons of its own.
    QColorDialog* ColorPanel = nullptr;
    QFrame* ColorBox = nullptr;

    void SetColor(TAlphaColor colour);
    TAlphaColor GetColor() const;
    // Shown modally; True on OK.
    bool Execute();
    void ColorPanelChange();
};
