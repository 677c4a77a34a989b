// Draws the built-in piece sets and board textures.
//
//   make_artwork OUTDIR dejavu=FONT freeserif=FONT noto=FONT symbola=FONT
//
// Writes OUTDIR/pieces/<prefix><code>.png (transparent PNGs, codes 1..12 in piece order)
// and OUTDIR/textures/150texNNN.bmp (24-bit, 150 x 150). Every picture is made from the
// Unicode chess glyphs of the given fonts or computed; the output is the same on every run.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

[[noreturn]] void Fail(const QString& message)
{
    std::fprintf(stderr, "make_artwork: %s\n", qPrintable(message));
    std::exit(1);
}

// ---------------------------------------------------------------- pieces

struct PieceSetStyle {
    const char* prefix;     // resource name prefix, lower case
    int size;               // image width and height
    const char* font;       // key of the font argument
    QColor whiteFill, whiteLine;
    QColor blackFill, blackLine;
    double edge;            // width of the edge round a piece drawn from its solid glyph, at 150 px
    bool whiteFromSolid;    // white pieces too drawn from the solid (black) glyphs
};

// Outer outline of a glyph: its subpaths that lie inside no other subpath, so the
// holes that draw the inner lines of a piece are filled.
QPainterPath Silhouette(const QPainterPath& glyph)
{
    const QList<QPolygonF> parts = glyph.toSubpathPolygons();
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i].size() < 3)
            continue;
        // A point of the subpath that is surely on its boundary: its first vertex.
        const QPointF probe = parts[i].first();
        bool inside = false;
        for (int j = 0; j < parts.size() && !inside; ++j) {
            if (j == i || parts[j].size() < 3)
                continue;
            const QRectF a = parts[i].boundingRect();
            const QRectF b = parts[j].boundingRect();
            if (b.contains(a) && b != a && parts[j].containsPoint(probe, Qt::OddEvenFill))
                inside = true;
        }
        if (!inside)
            outline.addPolygon(parts[i]);
    }
    return outline.simplified();
}

// White glyphs U+2654..U+2659 (king, queen, rook, bishop, knight, pawn); the black ones
// follow at +6. Piece codes run pawn, knight, bishop, rook, queen, king.
char32_t GlyphOf(int pieceCode)
{
    static const int kOffset[6] = {5, 4, 3, 2, 1, 0};
    const bool black = pieceCode > 6;
    return 0x2654 + kOffset[(pieceCode - 1) % 6] + (black ? 6 : 0);
}

QPainterPath GlyphPath(const QRawFont& font, char32_t ch)
{
    const QString text = QString::fromUcs4(&ch, 1);
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    if (glyphs.size() != 1 || glyphs[0] == 0)
        Fail(QString("font %1 has no glyph U+%2").arg(font.familyName()).arg(unsigned(ch), 4, 16));
    return font.pathForGlyph(glyphs[0]);
}

void MakePieceSet(const PieceSetStyle& style, const QRawFont& font, const QString& outDir)
{
    // Both glyphs of each piece, in piece-code order.
    std::array<QPainterPath, 13> white, black, whiteOutline, blackOutline;
    QRectF all;
    for (int code = 1; code <= 6; ++code) {
        white[code] = GlyphPath(font, GlyphOf(code));
        black[code] = GlyphPath(font, GlyphOf(code + 6));
        whiteOutline[code] = Silhouette(white[code]);
        blackOutline[code] = Silhouette(black[code]);
        all = all.united(whiteOutline[code].boundingRect()).united(blackOutline[code].boundingRect());
    }

    // One scale for the whole set keeps the pieces in proportion; every piece stands on
    // the same base line and is centred across.
    const double s = style.size;
    const double margin = s * 0.07;
    const double scale = std::min((s - 2 * margin) / all.height(), (s - 2 * margin) / all.width());
    const double baseline = s - margin;
    const double edge = style.edge * s / 150.0;

    for (int code = 1; code <= 12; ++code) {
        const int kind = (code - 1) % 6 + 1;
        const bool isBlack = code > 6;
        const QRectF box = whiteOutline[kind].boundingRect().united(blackOutline[kind].boundingRect());

        QTransform place;
        place.translate(s / 2 - box.center().x() * scale, baseline - box.bottom() * scale);
        place.scale(scale, scale);
        const QPainterPath shape = place.map(whiteOutline[kind]);
        const QPainterPath lines = place.map(white[kind]);

        QImage image(style.size, style.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (isBlack || style.whiteFromSolid) {
            // A solid glyph: its outline, widened by an edge, is filled in the line colour,
            // so the holes of the glyph show the inner lines and the edge parts the piece
            // from squares of its own shade.
            const QPainterPath solid = place.map(black[kind]);
            const QPainterPath solidShape = place.map(blackOutline[kind]);
            QPainterPathStroker stroker;
            stroker.setWidth(2 * edge);
            stroker.setJoinStyle(Qt::RoundJoin);
            p.fillPath(stroker.createStroke(solidShape).united(solidShape), isBlack ? style.blackLine : style.whiteLine);
            p.fillPath(solid, isBlack ? style.blackFill : style.whiteFill);
        } else {
            // An outline glyph over its own filled outline.
            p.fillPath(shape, style.whiteFill);
            p.fillPath(lines, style.whiteLine);
        }
        p.end();

        const QString name = QString("%1/pieces/%2%3.png").arg(outDir).arg(style.prefix).arg(code);
        if (!image.convertToFormat(QImage::Format_ARGB32).save(name, "PNG"))
            Fail("cannot write " + name);
    }
}

// ---------------------------------------------------------------- textures

constexpr int kTextureSize = 150;

// Value noise on a lattice that repeats every px by py cells, so a texture tiles without
// a seam.
class TileNoise {
public:
    explicit TileNoise(std::uint32_t seed) : fSeed(seed) {}

    double At(double x, double y, int px, int py) const
    {
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const double fx = Smooth(x - x0), fy = Smooth(y - y0);
        const double a = Lattice(x0, y0, px, py), b = Lattice(x0 + 1, y0, px, py);
        const double c = Lattice(x0, y0 + 1, px, py), d = Lattice(x0 + 1, y0 + 1, px, py);
        const double top = a + (b - a) * fx, bottom = c + (d - c) * fx;
        return top + (bottom - top) * fy;
    }

    // Octaves of noise over the picture; u and v run 0..1 across it, pu and pv are the
    // lattice cells of the first octave. Result about 0..1.
    double Fractal(double u, double v, int pu, int pv, int octaves) const
    {
        double sum = 0, weight = 1, total = 0;
        for (int i = 0; i < octaves; ++i) {
            sum += weight * At(u * pu, v * pv, pu, pv);
            total += weight;
            weight *= 0.5;
            pu *= 2;
            pv *= 2;
        }
        return sum / total;
    }

private:
    static double Smooth(double t) { return t * t * (3 - 2 * t); }

    double Lattice(int x, int y, int px, int py) const
    {
        x = ((x % px) + px) % px;
        y = ((y % py) + py) % py;
        std::uint32_t h = fSeed ^ (static_cast<std::uint32_t>(x) * 374761393u)
                          ^ (static_cast<std::uint32_t>(y) * 668265263u)
                          ^ (static_cast<std::uint32_t>(px * 31 + py) * 2246822519u);
        h = (h ^ (h >> 13)) * 1274126177u;
        h ^= h >> 16;
        return (h & 0xFFFFFF) / double(0xFFFFFF);
    }

    std::uint32_t fSeed;
};

QRgb Mix(QColor a, QColor b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return qRgb(int(a.red() + (b.red() - a.red()) * t + 0.5),
                int(a.green() + (b.green() - a.green()) * t + 0.5),
                int(a.blue() + (b.blue() - a.blue()) * t + 0.5));
}

enum class TextureKind { Plain, Wood, Marble };

struct TextureStyle {
    TextureKind kind;
    QColor base, accent;    // ground colour and grain / vein colour
    double strength;        // how far the grain or veins pull towards the accent
};

QImage MakeTexture(const TextureStyle& style, std::uint32_t seed)
{
    const TileNoise noise(seed);
    QImage image(kTextureSize, kTextureSize, QImage::Format_RGB32);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            const double u = (x + 0.5) / kTextureSize, v = (y + 0.5) / kTextureSize;
            double t = 0;
            switch (style.kind) {
            case TextureKind::Plain:
                // A faint grain so a plain tint does not look flat.
                t = (noise.Fractal(u, v, 15, 15, 3) - 0.5) * style.strength + 0.5;
                break;
            case TextureKind::Wood: {
                // Grain runs across: growth rings gently bent along their length, and fine
                // fibres, long across and narrow down.
                const double bend = noise.Fractal(u, v, 2, 2, 2) * 0.7 + noise.Fractal(u, v, 6, 3, 2) * 0.35;
                const double ring = 0.5 + 0.5 * std::sin(2 * M_PI * (v * 9 + bend));
                const double shade = noise.Fractal(u, v, 2, 6, 2);
                const double fibre = noise.Fractal(u, v, 3, 75, 2);
                t = style.strength * (0.55 * std::pow(ring, 4) * (0.5 + shade) + 0.35 * fibre + 0.1 * shade);
                break;
            }
            case TextureKind::Marble: {
                // Soft veins along a slant, bent by turbulence, over a cloudy ground.
                const double turbulence = noise.Fractal(u, v, 2, 2, 5);
                const double vein = std::abs(std::sin(M_PI * (u * 1 + v * 1 + turbulence * 1.4)));
                const double cloud = noise.Fractal(u, v, 4, 4, 4);
                t = style.strength * (std::pow(1 - vein, 9) * 0.8 + std::pow(1 - vein, 2) * 0.15 + (cloud - 0.5) * 0.45 + 0.12);
                break;
            }
            }
            image.setPixel(x, y, Mix(style.base, style.accent, t));
        }
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

const std::vector<TextureStyle>& TextureStyles()
{
    using K = TextureKind;
    static const std::vector<TextureStyle> styles = {
        // 1..8: plain tints, light and dark in pairs
        {K::Plain, QColor(240, 217, 181), QColor(225, 200, 160), 0.5},
        {K::Plain, QColor(181, 136, 99), QColor(160, 118, 84), 0.5},
        {K::Plain, QColor(232, 235, 239), QColor(214, 218, 224), 0.5},
        {K::Plain, QColor(125, 135, 150), QColor(108, 118, 133), 0.5},
        {K::Plain, QColor(238, 238, 210), QColor(222, 222, 190), 0.5},
        {K::Plain, QColor(118, 150, 86), QColor(100, 132, 72), 0.5},
        {K::Plain, QColor(222, 227, 230), QColor(205, 212, 218), 0.5},
        {K::Plain, QColor(140, 162, 173), QColor(120, 143, 155), 0.5},
        // 9..16: woods, light to dark
        {K::Wood, QColor(238, 212, 165), QColor(205, 165, 112), 1.0},   // maple
        {K::Wood, QColor(242, 226, 196), QColor(214, 188, 148), 1.0},   // birch
        {K::Wood, QColor(222, 189, 135), QColor(180, 136, 80), 1.0},    // light oak
        {K::Wood, QColor(196, 152, 96), QColor(140, 96, 50), 1.0},      // oak
        {K::Wood, QColor(176, 104, 66), QColor(120, 62, 36), 1.0},      // cherry
        {K::Wood, QColor(150, 80, 50), QColor(96, 44, 26), 1.0},        // mahogany
        {K::Wood, QColor(170, 120, 70), QColor(110, 72, 38), 1.0},      // teak
        {K::Wood, QColor(160, 112, 74), QColor(94, 60, 36), 1.0},       // walnut
        // 17..28: marbles
        {K::Marble, QColor(242, 240, 235), QColor(150, 150, 155), 1.0},  // white
        {K::Marble, QColor(170, 170, 172), QColor(80, 80, 86), 1.0},     // grey
        {K::Marble, QColor(52, 52, 56), QColor(190, 190, 195), 0.9},     // black
        {K::Marble, QColor(200, 225, 205), QColor(70, 120, 90), 1.0},    // pale green
        {K::Marble, QColor(70, 115, 85), QColor(20, 45, 30), 1.0},       // green
        {K::Marble, QColor(240, 215, 210), QColor(170, 110, 110), 1.0},  // pink
        {K::Marble, QColor(170, 90, 80), QColor(90, 40, 35), 1.0},       // red
        {K::Marble, QColor(235, 222, 196), QColor(160, 130, 90), 1.0},   // beige
        {K::Marble, QColor(150, 120, 85), QColor(80, 58, 36), 1.0},      // brown
        {K::Marble, QColor(212, 222, 235), QColor(100, 120, 150), 1.0},  // pale blue
        {K::Marble, QColor(80, 100, 130), QColor(30, 40, 60), 1.0},      // blue
        {K::Marble, QColor(225, 225, 215), QColor(120, 110, 90), 0.8},   // onyx
        // 29..34: dark woods and stone for frames
        {K::Wood, QColor(70, 45, 30), QColor(35, 22, 14), 1.0},          // dark walnut
        {K::Wood, QColor(110, 58, 30), QColor(60, 28, 12), 1.0},         // rosewood
        {K::Wood, QColor(120, 70, 40), QColor(70, 36, 18), 1.0},         // dark mahogany
        {K::Wood, QColor(45, 40, 38), QColor(15, 13, 12), 1.0},          // ebony
        {K::Marble, QColor(70, 72, 78), QColor(25, 26, 30), 1.0},        // slate
        {K::Plain, QColor(92, 60, 30), QColor(80, 50, 24), 0.6},         // plain brown
    };
    return styles;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        Fail("usage: make_artwork OUTDIR name=FONTFILE...");
    const QString outDir = args[1];
    QMap<QString, QString> fontFiles;
    for (int i = 2; i < args.size(); ++i) {
        const int eq = args[i].indexOf('=');
        if (eq <= 0)
            Fail("bad font argument " + args[i]);
        fontFiles[args[i].left(eq)] = args[i].mid(eq + 1);
    }
    if (!QDir().mkpath(outDir + "/pieces") || !QDir().mkpath(outDir + "/textures"))
        Fail("cannot make " + outDir);

    const QColor ink(24, 24, 24), paper(255, 255, 255);
    const std::vector<PieceSetStyle> sets = {
        {"88piec", 80, "noto", paper, QColor(38, 42, 52), QColor(38, 42, 52), QColor(235, 238, 245), 3.0, false},
        {"150piec", 150, "freeserif", QColor(255, 250, 235), QColor(48, 30, 14), QColor(48, 30, 14), QColor(250, 240, 220), 2.5, false},
        {"149piec", 150, "dejavu", paper, QColor(30, 30, 34), QColor(30, 30, 34), QColor(236, 236, 240), 2.5, true},
        {"148piec", 150, "noto", paper, ink, ink, QColor(240, 240, 240), 2.5, false},
        {"147piec", 150, "symbola", QColor(250, 246, 236), QColor(20, 28, 48), QColor(20, 28, 48), QColor(236, 240, 248), 2.5, false},
        {"146piec", 150, "freeserif", QColor(255, 250, 240), QColor(60, 30, 20), QColor(78, 30, 18), QColor(255, 244, 225), 3.0, true},
    };
    for (const PieceSetStyle& style : sets) {
        const QString file = fontFiles.value(style.font);
        if (file.isEmpty())
            Fail(QString("no font given for %1").arg(style.font));
        const QRawFont font(file, 1000);
        if (!font.isValid())
            Fail("cannot read font " + file);
        MakePieceSet(style, font, outDir);
    }

    const std::vector<TextureStyle>& textures = TextureStyles();
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const QString name = QString("%1/textures/150tex%2.bmp").arg(outDir).arg(number, 3, 10, QChar('0'));
        if (!MakeTexture(textures[i], 0x9E3779B9u * number).save(name, "BMP"))
            Fail("cannot write " + name);
    }
    return 0;
}
