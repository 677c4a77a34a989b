/*
 * Builds a modal box of caption and value rows whose values start out empty. The code that opens
 * it fills the public labels first, then calls Execute, which fits the size to the text and blocks
 * until the box closes. The reset button changes no settings itself: it leaves a flag in the
 * dialog object and closes the box, so the flag has to be read after Execute returns.
 */
#include "AboutThisEbookDialog.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ModalRunner.h"

namespace {

// The parent owns the label, so nothing here deletes it. Mouse selection lets the user copy a
// value such as the book name.
QLabel* Value(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TAboutThisEbookDialog::TAboutThisEbookDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("AboutThisEbookDialog");
    setWindowTitle("About This Book");
    auto* layout = new QVBoxLayout(this);
    auto* facts = new QFormLayout;
    BookNameLabel = Value("BookNameLabel", this);
    BookNameLabel->setWordWrap(true);
    NumberOfPositionsLabel = Value("NumberOfPositionsLabel", this);
    NumberOfNamesLabel = Value("NumberOfNamesLabel", this);
    ReadOnlyLabel = Value("ReadOnlyLabel", this);
    PositionsTrainedLabel = Value("PositionsTrainedLabel", this);
    DataVersionLabel = Value("DataVersionLabel", this);
    facts->addRow("Book Name:", BookNameLabel);
    facts->addRow("Positions:", NumberOfPositionsLabel);
    facts->addRow("Names:", NumberOfNamesLabel);
    facts->addRow("Read Only:", ReadOnlyLabel);
    facts->addRow("Positions Trained:", PositionsTrainedLabel);
    facts->addRow("Data Version:", DataVersionLabel);
    layout->addLayout(facts);
    auto* buttons = new QHBoxLayout;
    Button2 = new QPushButton("Reset to Default Settings...", this);
    Button2->setObjectName("Button2");
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter would press this
    // one while it has the focus. With that off, Enter goes to OK.
    Button2->setAutoDefault(false);
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    buttons->addWidget(Button2);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    layout->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    fResetFactorySettings = false;
    setMinimumWidth(460);
}

bool TAboutThisEbookDialog::Execute()
{
    // A long file name wraps: the height follows the filled labels.
    adjustSize();
    return RunModalDialog(*this) == QDialog::Accepted;
}

// Closes through reject, so Execute returns false just as it does on Escape; only the flag tells
// the two apart.
void TAboutThisEbookDialog::Button2Click()
{
    fResetFactorySettings = true;
    reject();
}

// Centres the box on the primary screen each time it is shown, using the size Execute has settled.
// On a 1920 by 1080 screen at the origin, a 460 by 200 box goes to 959 - 229 = 730 across and 539
// - 99 = 440 down.
void TAboutThisEbookDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}
