/*
 * Draws small chess symbols in code instead of loading them. Evaluation signs pass through a
 * one-letter code: InformantRateLetter turns a rate into the letter, and DrawInformantSign paints
 * that letter's sign scaled to a box, with 'r' standing for no sign; InformantSignPixmap does the
 * same on a transparent square. BuiltInPicture serves named pictures from a cache filled on first
 * request, and FigurineNotation swaps piece letters for figurine characters.
 */
#include "BoardGlyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <map>

QString NotationFontFamily() { return QStringLiteral("DejaVu Sans"); }

QString FigurineNotation(const std::string& notation)
{
    QString in = QString::fromStdString(notation);
    QString out;
    out.reserve(in.size());
    for (QChar c : in) {
        // Each replacement is one character for one, so the length reserved is exact. Only
        // capitals match: in Nbd7 the N changes and the file letter b stays.
        switch (c.unicode()) {
        case 'K': out += QChar(0x2654); break;
        case 'Q': out += QChar(0x2655); break;
        case 'R': out += QChar(0x2656); break;
        case 'B': out += QChar(0x2657); break;
        case 'N': out += QChar(0x2658); break;
        default: out += c; break;
        }
    }
    return out;
}

char InformantRateLetter(int rate)
{
    if (rate == kLoop)
        return 'g';
    // An in-range rate of 3 gives 'l', the equals sign; the order of the rate constants must
    // therefore match the letters in DrawInformantSign.
    if (rate >= kWhiteWins && rate <= kNoRate)
        return static_cast<char>('i' + rate);
    return 'r';
}

namespace {

struct SignPen {
    QPainter& p;
    double r;   // half-length of a plus or minus bar

    void Plus(double x, double y, double k = 1.0)
    {
        p.drawLine(QPointF(x - r * k, y), QPointF(x + r * k, y));
        p.drawLine(QPointF(x, y - r * k), QPointF(x, y + r * k));
    }
    void Minus(double x, double y, double k = 1.0) { p.drawLine(QPointF(x - r * k, y), QPointF(x + r * k, y)); }
    void Equals(double x, double y, double k = 1.0)
    {
        double gap = 0.38 * r * k;
        p.drawLine(QPointF(x - r * k, y - gap), QPointF(x + r * k, y - gap));
        p.drawLine(QPointF(x - r * k, y + gap), QPointF(x + r * k, y + gap));
    }
    void Infinity(double x, double y, double k = 1.0)
    {
        // Each lobe is centred one radius from x, so the two ellipses touch there; the whole sign
        // reaches 1.1 * r * k to either side.
        double lobe = r * k * 0.55;
        QPainterPath path;
        path.addEllipse(QPointF(x - lobe, y), lobe, lobe * 0.75);
        path.addEllipse(QPointF(x + lobe, y), lobe, lobe * 0.75);
        p.drawPath(path);
    }
};

} // namespace

void DrawInformantSign(QPainter& painter, const QRectF& box, char letter, const QColor& colour)
{
    if (letter == 'r' || box.width() <= 0 || box.height() <= 0)
        return;
    // Sizes all follow the shorter side: a 50 by 30 box gives s = 24, a pen 2.16 wide and bars of
    // half-length 5.28.
    double s = std::min(box.width(), box.height()) * 0.8;
    double cx = box.center().x(), cy = box.center().y();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(colour, std::max(1.0, s * 0.09), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    SignPen sp{painter, s * 0.22};
    double up = cy - s * 0.17, down = cy + s * 0.25;
    switch (letter) {
    // The centres are 0.54 s apart and each bar reaches 0.22 s, leaving a gap of 0.10 s between
    // the signs.
    case 'i': sp.Plus(cx - s * 0.27, cy); sp.Minus(cx + s * 0.27, cy); break;
    case 'j': sp.Plus(cx, up - s * 0.04); sp.Minus(cx, down); break;
    case 'k': sp.Plus(cx, up - s * 0.06, 0.85); sp.Equals(cx, down, 0.95); break;
    case 'l': sp.Equals(cx, cy, 1.3); break;
    case 'm': sp.Infinity(cx, cy, 1.7); break;
    case 'n':
        sp.Equals(cx - s * 0.32, cy, 0.6);
        painter.drawLine(QPointF(cx - s * 0.08, cy + s * 0.22), QPointF(cx + s * 0.06, cy - s * 0.22));
        sp.Infinity(cx + s * 0.3, cy, 0.85);
        break;
    case 'o': sp.Equals(cx, up - s * 0.06, 0.95); sp.Plus(cx, down, 0.85); break;
    case 'p': sp.Minus(cx, up - s * 0.12); sp.Plus(cx, down - s * 0.04); break;
    case 'q': sp.Minus(cx - s * 0.27, cy); sp.Plus(cx + s * 0.27, cy); break;
    case 'g': {
        // A circular arrow: an open ring with a head at its end.
        double rr = s * 0.3;
        QRectF ring(cx - rr, cy - rr, 2 * rr, 2 * rr);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: the
        // ring runs from 60 to 350 degrees, and the tip below sits at its 60-degree point.
        painter.drawArc(ring, 60 * 16, 290 * 16);
        QPointF tip(cx + rr * 0.5, cy - rr * 0.866);
        QPolygonF head;
        head << QPointF(tip.x() + s * 0.16, tip.y() - s * 0.02) << QPointF(tip.x() - s * 0.04, tip.y() - s * 0.14)
             << QPointF(tip.x() - s * 0.02, tip.y() + s * 0.12);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(head);
        break;
    }
    default: break;
    }
    painter.restore();
}

namespace {

QImage DrawBuiltInPicture(const QString& key)
{
    if (key == QLatin1String("dropdownedit")) {
        QImage img(20, 17, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
        p.setBrush(QColor(0xF2, 0xF2, 0xF2));
        // The half-pixel inset centres the one-pixel outline on pixel middles, which keeps its
        // straight edges sharp.
        p.drawRoundedRect(QRectF(0.5, 0.5, 19, 16), 3, 3);
        QPolygonF arrow;
        arrow << QPointF(5, 6) << QPointF(15, 6) << QPointF(10, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x30, 0x30));
        p.drawPolygon(arrow);
        return img;
    }
    if (key == QLatin1String("candidatecomparisonmarker")) {
        QImage img(17, 24, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPolygonF mark;
        // The fourth point lies above the bottom corners, cutting a notch into the lower edge.
        mark << QPointF(1, 1) << QPointF(16, 1) << QPointF(16, 23) << QPointF(8.5, 16.5) << QPointF(1, 23);
        p.setPen(QPen(QColor(0x1A, 0x3E, 0x8C), 1));
        p.setBrush(QColor(0x3B, 0x6E, 0xD8));
        p.drawPolygon(mark);
        return img;
    }
    return {};
}

} // namespace

QImage BuiltInPicture(const QString& name)
{
    // Every candidate row shows two of them: each is drawn once, then shared.
    static std::map<QString, QImage> drawn;
    const QString key = name.toLower();
    auto it = drawn.find(key);
    // An unknown name gives a null image, and that is cached like the others.
    if (it == drawn.end())
        it = drawn.emplace(key, DrawBuiltInPicture(key)).first;
    return it->second;
}

QPixmap InformantSignPixmap(char letter, int side)
{
    QPixmap pixmap(side, side);
    // A new pixmap starts with undefined contents, so it must be cleared; for 'r' it stays fully
    // transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawInformantSign(painter, QRectF(0, 0, side, side), letter, Qt::black);
    return pixmap;
}
