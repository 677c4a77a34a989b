/*
 * Shows a fixed-size start-up window with white labels and a picture over a gradient that
 * paintEvent draws from black at the top to white at the bottom. The constructor creates the child
 * widgets, stacks them in one column and places the window in the middle of the primary screen's
 * free area. The labels have a transparent background, so the gradient shows through them.
 */
#include "SplashScreenDialog.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "2DPieceLibraryPNG.h"

namespace {

// The centring uses these sizes as well as setFixedSize: half of 541 x 328 is 270 x 164 in integer
// division.
constexpr int kSplashWidth = 541;
constexpr int kSplashHeight = 328;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int pointSize)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: white; background: transparent;");
    return label;
}

// The white knight of the default piece set; the splash goes without a picture when
// the artwork cannot be loaded.
QPixmap SplashPicture()
{
    try {
        const QImage knight = LoadBuiltInImage(PieceResourcePrefix(kChessGraphicsLinaresBig) + "2");
        return QPixmap::fromImage(knight.scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

TSplashScreenDialog::TSplashScreenDialog(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("SplashScreenDialog");
    setFixedSize(kSplashWidth, kSplashHeight);

    ProgramNameLabel = MakeLabel(this, "ProgramNameLabel", "Orvanta", 40);
    BuildLabel = MakeLabel(this, "BuildLabel", QString(), 20);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(SplashPicture());

    auto* layout = new QVBoxLayout(this);
    // This stretch and the equal one at the end keep the column centred vertically.
    layout->addStretch(1);
    layout->addWidget(ProgramNameLabel);
    layout->addWidget(BuildLabel);
    layout->addWidget(Image1);
    layout->addStretch(1);

    BuildLabel->setText("Build 136");

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kSplashWidth / 2, kSplashHeight / 2));
    }
}

void TSplashScreenDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The gradient runs over the widget's height, so its two end colours fall on the top and
    // bottom edges.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, Qt::white);
    painter.fillRect(rect(), gradient);
}
