/*
 * Builds a modal dialog around an embedded Qt colour panel and keeps a framed box filled with the
 * panel's current colour. The panel holds the only copy of the colour: SetColor writes to it,
 * GetColor reads from it, and ColorPanelChange copies it into the box's palette. A caller sets the
 * colour, runs Execute and reads the colour back when that returns true.
 */
#include "ColorPickerDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ModalRunner.h"

namespace {

constexpr int kPickerWidth = 286;
constexpr int kPickerHeight = 239;

} // namespace

TColorPickerDialog::TColorPickerDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("ColorPickerDialog");
    setWindowTitle("Choose a Color");
    setModal(true);

    ColorPanel = new QColorDialog(this);
    ColorPanel->setObjectName("ColorPanel");
    // QColorDialog is a window by default; the plain widget flag lets it sit inside this dialog's
    // layout.
    ColorPanel->setWindowFlags(Qt::Widget);
    ColorPanel->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons
                           | QColorDialog::ShowAlphaChannel);
    ColorPanel->setCurrentColor(Qt::white);

    ColorBox = new QFrame(this);
    ColorBox->setObjectName("ColorBox");
    ColorBox->setFrameShape(QFrame::Box);
    ColorBox->setMinimumSize(48, 32);
    // Without this the box would not paint the palette's Window colour, which ColorPanelChange
    // sets.
    ColorBox->setAutoFillBackground(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ColorBox);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ColorPanel, 1);
    layout->addLayout(bottom);

    connect(ColorPanel, &QColorDialog::currentColorChanged, this, [this] { ColorPanelChange(); });
    // White was set before the signal was connected, so the box is filled once by hand.
    ColorPanelChange();
    // The panel needs more room than the small picker of the original layout.
    resize(std::max(kPickerWidth, sizeHint().width()), std::max(kPickerHeight, sizeHint().height()));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TColorPickerDialog::SetColor(TAlphaColor colour)
{
    ColorPanel->setCurrentColor(QColor::fromRgba(colour));
    // The signal comes only when the colour changes; this call also fills the box when the same
    // colour is set again.
    ColorPanelChange();
}

TAlphaColor TColorPickerDialog::GetColor() const { return ColorPanel->currentColor().rgba(); }

bool TColorPickerDialog::Execute() { return RunModalDialog(*this) == QDialog::Accepted; }

void TColorPickerDialog::ColorPanelChange()
{
    QPalette palette = ColorBox->palette();
    palette.setColor(QPalette::Window, ColorPanel->currentColor());
    ColorBox->setPalette(palette);
}
