/*
 * Lays out and paints one row of a candidate list. The host stores values in the row, through
 * SetCandidate or directly, and sets its height and width. Each show event then runs ApplyStyle,
 * which turns those values into the texts, fills, visibility and bounds of child widgets, and each
 * child paints itself according to its kind. Most horizontal positions form a chain in which a
 * part starts from the right edge of an earlier one, so the order of steps in ApplyStyle matters.
 * Text is drawn one character at a time from a glyph cache that all rows share.
 */
#include "CandidateListBoxItem.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <QToolButton>

#include <cmath>
#include <map>

#include "BoardGlyphs.h"
#include "Utils.h"

namespace {

// Drops the fraction toward zero: 3.9 gives 3 and -3.9 gives -3.
int Cut(double v) { return static_cast<int>(std::trunc(v)); }

// Position and size are rounded separately, so the pixel right edge can differ from the rounded
// exact one: x 1.4 with width 2.4 ends at 3, although 3.8 would round to 4. A negative size
// becomes 0.
QRect PixelRect(const QRectF& r)
{
    return QRect(qRound(r.x()), qRound(r.y()), std::max(0, qRound(r.width())), std::max(0, qRound(r.height())));
}

// The null test has to come before the kind test, because GetKind reads the part. Each of the two
// failures has its own message.
TCandidatePart* RequireText(TCandidatePart* part, const char* missing)
{
    if (!part)
        InternalCheckFailure(missing);
    if (part->GetKind() != TCandidatePart::Kind::kText)
        InternalCheckFailure("TCandidateListBoxItem.ApplyStyle() TText expected.");
    return part;
}

// The glyphs of single characters at one font: what drawing that character alone as text
// draws (the font's fallback for figurines included), shaped once and then reused, since
// every refresh draws the same few characters again. Held until the application ends.
class TCharacterGlyphs {
public:
    struct TCharacter {
        QList<QGlyphRun> Runs;   // placed with the baseline at 0
        double Advance = 0;
    };
    TCharacterGlyphs(const QString& family, int pixels) : fFont(family)
    {
        fFont.setPixelSize(pixels);
        const QFontMetricsF metrics(fFont);
        Ascent = metrics.ascent();
        Descent = metrics.descent();
    }
    // Shapes a character on its first request and keeps it. The returned reference stays valid
    // while other characters are added, because a std::map does not move its entries; DrawTextRuns
    // relies on that while it draws.
    const TCharacter& Of(QChar c) const
    {
        auto it = fCharacters.find(c.unicode());
        if (it == fCharacters.end())
            it = fCharacters.emplace(c.unicode(), Shape(c)).first;
        return it->second;
    }
    double Ascent = 0, Descent = 0;

private:
    // Takes the advance from the font metrics and the glyphs from a one-line text layout, which
    // also picks a fallback font when the family lacks the character.
    TCharacter Shape(QChar c) const
    {
        TCharacter shaped;
        shaped.Advance = QFontMetricsF(fFont).horizontalAdvance(c);
        QTextLayout layout(QString(c), fFont);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        for (QGlyphRun run : layout.glyphRuns()) {
            QList<QPointF> positions = run.positions();
            // The layout measures y from the top of the line, so the baseline lies at the line's
            // ascent. Subtracting it brings a glyph at y 20 in a line of ascent 20 to y 0, and the
            // caller can then draw at any baseline.
            for (QPointF& at : positions)
                at.ry() -= line.ascent();
            run.setPositions(positions);
            shaped.Runs.append(run);
        }
        return shaped;
    }
    QFont fFont;
    // Mutable because Of is const for its callers but still fills this store.
    mutable std::map<char16_t, TCharacter> fCharacters;
};

// Keyed by font family and whole pixel size, so rows of equal height share their shaped
// characters.
std::map<std::pair<QString, int>, TCharacterGlyphs>& CharacterGlyphCache()
{
    static std::map<std::pair<QString, int>, TCharacterGlyphs> cache;
    return cache;
}

// A plain function, since qAddPostRoutine takes a function pointer without arguments.
void ClearCharacterGlyphCache() { CharacterGlyphCache().clear(); }

const TCharacterGlyphs& CharacterGlyphs(const QString& family, int pixels)
{
    auto& cache = CharacterGlyphCache();
    // The cache is empty only before its first entry or after it was cleared, so the clean-up is
    // registered once per filling and not on each call.
    if (cache.empty())
        qAddPostRoutine(ClearCharacterGlyphCache);   // fonts go before the program's statics
    auto it = cache.find({family, pixels});
    if (it == cache.end())
        it = cache.try_emplace({family, pixels}, family, pixels).first;
    return it->second;
}

} // namespace

TCandidatePart::TCandidatePart(Kind kind, QWidget* parent) : QWidget(parent), fKind(kind)
{
    // Mouse events pass through the part to the row beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    fFontFamily = NotationFontFamily();
}

// Keeps the exact bounds as well as the rounded geometry. ApplyStyle places the next part from the
// exact ones, so rounding errors do not add up along the row.
void TCandidatePart::SetBounds(const QRectF& bounds)
{
    fBounds = bounds;
    setGeometry(PixelRect(bounds));
}

// Measures the text at the wanted size and shrinks the font in proportion if it is too wide: 90
// pixels of text in a box of 60 at size 30 is drawn at size 20.
void TCandidatePart::DrawTextRuns(QPainter& p, const QRectF& box) const
{
    // Figurines are drawn at the letters' size, so the text stays within its row; a text
    // wider than its box is drawn smaller instead of being cut off. Each character is drawn
    // on its own, at the sum of the advances before it.
    const QString text = fTextMode == TextMode::kFigurine ? FigurineNotation(fText) : QString::fromStdString(fText);
    // A font needs a pixel size above zero, so both the wanted and the shrunk size are held at 1
    // or more.
    double size = std::max(1.0, fFontSize);
    const TCharacterGlyphs* glyphs = &CharacterGlyphs(fFontFamily, std::max(1, qRound(size)));
    double w = 0;
    for (QChar c : text)
        w += glyphs->Of(c).Advance;
    if (w > box.width() && w > 0) {
        size = std::max(1.0, size * box.width() / w);
        glyphs = &CharacterGlyphs(fFontFamily, std::max(1, qRound(size)));
    }
    // Centres the span from ascent to descent in the box. With centre 15, ascent 24 and descent 6
    // the baseline is 15 + 9 = 24, and the text covers 0 to 30.
    const double baseline = box.center().y() + (glyphs->Ascent - glyphs->Descent) / 2;
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(Qt::black);
    double x = box.left();
    for (QChar c : text) {
        const TCharacterGlyphs::TCharacter& character = glyphs->Of(c);
        for (const QGlyphRun& run : character.Runs)
            p.drawGlyphRun(QPointF(x, baseline), run);
        x += character.Advance;
    }
}

void TCandidatePart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    switch (fKind) {
    case Kind::kText: {
        QRectF box(0, 0, width(), height());
        if (fTextMode == TextMode::kInformantSign) {
            // An empty text counts as "r", the letter that draws nothing; this also avoids reading
            // the first character of an empty string.
            DrawInformantSign(p, box, fText.empty() ? 'r' : fText[0], Qt::black);
            break;
        }
        DrawTextRuns(p, box);
        break;
    }
    case Kind::kPaintBox:
        // The callback gets the exact size, not the size rounded to pixels.
        if (fOnPaint)
            fOnPaint(p, fBounds.width(), fBounds.height());
        break;
    case Kind::kRoundRect: {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(fFill.darker(150), 1));
        p.setBrush(fFill);
        double radius = std::max(1.0, width() * 0.2);
        // The half-pixel inset keeps the one-pixel outline wholly inside the widget; on the edge
        // itself, half of it would be cut off.
        p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), radius, radius);
        break;
    }
    case Kind::kImage:
        if (!fImage.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(QRectF(0, 0, width(), height()), fImage);
        }
        break;
    }
}

// Creates the parts as children of the row, so Qt deletes them with it. Apart from the two
// comparison marks they get no bounds here; ApplyStyle places them.
TCandidateListBoxItem::TCandidateListBoxItem(QWidget* owner) : QWidget(owner)
{
    using K = TCandidatePart::Kind;
    fNotationText = new TCandidatePart(K::kText, this);
    fNotationText->fTextMode = TCandidatePart::TextMode::kFigurine;
    fTalliskRibbon = new TCandidatePart(K::kPaintBox, this);
    // Reads the counts when the ribbon is painted, so it shows the values the row holds at that
    // moment.
    fTalliskRibbon->fOnPaint = [this](QPainter& p, double w, double h) { TalliskPaintBoxPaint(p, w, h); };
    fColorCodeRedRoundRect = new TCandidatePart(K::kRoundRect, this);
    fColorCodeYellowRoundRect = new TCandidatePart(K::kRoundRect, this);
    fColorCodeGreenRoundRect = new TCandidatePart(K::kRoundRect, this);
    fNumericAssessmentText = new TCandidatePart(K::kText, this);
    fBacksolvedVariationsText = new TCandidatePart(K::kText, this);
    fBacksolvedRateSymbolText = new TCandidatePart(K::kText, this);
    fBacksolvedRateSymbolText->fTextMode = TCandidatePart::TextMode::kInformantSign;
    fInLoadedGameText = new TCandidatePart(K::kText, this);
    fCandidateEditButton = new QToolButton(this);
    fCandidateEditButton->setObjectName(QStringLiteral("fCandidateEditButton"));
    fCandidateEditButton->setIcon(QIcon(QPixmap::fromImage(BuiltInPicture(QStringLiteral("dropdownedit")))));
    fCandidateEditButton->setAutoRaise(true);
    QImage marker = BuiltInPicture(QStringLiteral("candidatecomparisonmarker"));
    fComparisonGlyph = new TCandidatePart(K::kImage, this);
    fComparisonGlyph->fImage = marker;
    fComparisonGlyph->SetBounds(QRectF(0, 0, marker.width(), marker.height()));
    fComparisonGlyphSmall = new TCandidatePart(K::kImage, this);
    fComparisonGlyphSmall->fImage = marker;
    // The small mark is the same picture at 0.6 of its size, 10.2 x 14.4 for a picture of 17 x 24.
    // ApplyStyle only moves the two marks and keeps the sizes set here.
    fComparisonGlyphSmall->SetBounds(QRectF(0, 0, marker.width() * 0.6, marker.height() * 0.6));

    fNotationText->setObjectName(QStringLiteral("fNotationText"));
    fTalliskRibbon->setObjectName(QStringLiteral("fTalliskRibbon"));
    fColorCodeRedRoundRect->setObjectName(QStringLiteral("fColorCodeRedRoundRect"));
    fColorCodeYellowRoundRect->setObjectName(QStringLiteral("fColorCodeYellowRoundRect"));
    fColorCodeGreenRoundRect->setObjectName(QStringLiteral("fColorCodeGreenRoundRect"));
    fNumericAssessmentText->setObjectName(QStringLiteral("fNumericAssessmentText"));
    fBacksolvedVariationsText->setObjectName(QStringLiteral("fBacksolvedVariationsText"));
    fBacksolvedRateSymbolText->setObjectName(QStringLiteral("fBacksolvedRateSymbolText"));
    fInLoadedGameText->setObjectName(QStringLiteral("fInLoadedGameText"));
    fComparisonGlyph->setObjectName(QStringLiteral("fComparisonGlyph"));
    fComparisonGlyphSmall->setObjectName(QStringLiteral("fComparisonGlyphSmall"));
    setAutoFillBackground(false);
}

// Only stores the value. The row takes its new size when ApplyStyle runs.
void TCandidateListBoxItem::SetItemHeight(float height) { fItemHeight = height; }
void TCandidateListBoxItem::SetItemWidth(float width) { fItemWidth = width; }

QSize TCandidateListBoxItem::sizeHint() const
{
    // Rounds up so that a fractional size still fits: 30.2 becomes 31. Until both sizes are set,
    // the widget's own hint is used.
    if (fItemHeight > 0 && fItemWidth > 0)
        return QSize(static_cast<int>(std::ceil(fItemWidth)), static_cast<int>(std::ceil(fItemHeight)));
    return QWidget::sizeHint();
}

// Runs the layout on each show event, not just the first, so values written while the row was
// hidden appear when it is shown again.
void TCandidateListBoxItem::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    try {
        ApplyStyle();
    } catch (const EInternalCheck& e) {
        // An exception must not cross the event loop; the check is reported instead.
        ShowModalErrorMessage(e.what());
    }
}

// Works from left to right, with R1 to R7 as the right edges reached so far. At height 30 the gap
// M is 3, the move ends at 129, the ribbon covers 117 to 165, the colour squares start at 168, the
// number at 179 and the sign at 221.
void TCandidateListBoxItem::ApplyStyle()
{
    // Written as "not greater than zero" so that a NaN is refused together with zero and the
    // initial -1.
    if (!(fItemHeight > 0) || !(fItemWidth > 0))
        InternalCheckFailure("TCandidateListBoxItem.fItemHeight or Width not set.");
    const double H = fItemHeight;
    // Rows under 24 high give the numbers and the button a larger share: at height 20 the number
    // font is 14, where the share for tall rows would give 8.
    const bool small = H < 24;
    resize(sizeHint());

    const int M = Cut(H * 10 * 0.01);

    TCandidatePart* notation =
        RequireText(fNotationText, "TCandidateListBoxItem.ApplyStyle() could not find the text style.");
    notation->fFontFamily = NotationFontFamily();
    notation->fFontSize = 0.9 * H;
    notation->SetBounds(QRectF(6, 0.6, 4.1 * H, 0.98 * H));
    notation->fText = fMoveNotation;
    const double R1 = notation->Bounds().x() + notation->Bounds().width();

    const int F = Cut(0.05 * H);
    // Three squares and four gaps share the height. At 30, F is 1 and G is 26 / 3 = 8, so the
    // squares start at 1, 10 and 19 and the last ends at 27.
    const int G = Cut(H - 4 * F) / 3;

    if (!fTalliskRibbon)
        InternalCheckFailure("TCandidateListBoxItem.ApplyStyle() could not find the talliskpaintboxstyle style.");
    if (fTalliskRibbon->GetKind() != TCandidatePart::Kind::kPaintBox)
        InternalCheckFailure("TCandidateListBoxItem.ApplyStyle() fTalliskRibbon is not a TPaintBox.");
    const int ribbonHeight = Cut(0.8 * H);
    // Starts 0.4 of the height to the left of the move box's right edge, so the two boxes overlap.
    // The ribbon is twice as wide as it is high.
    fTalliskRibbon->SetBounds(QRectF(R1 - Cut(0.4 * H), 0.1 * H, 2 * ribbonHeight, ribbonHeight));
    // Added up in 64 bits, as three 32-bit counts could overflow. The initial values of -1 give
    // -3, which hides the ribbon. Its bounds are kept, so the parts after it stay in the same
    // columns from row to row.
    const long long total = static_cast<long long>(fTalliskWhiteWins) + fTalliskDraws + fTalliskBlackWins;
    if (total < 1) {
        fTalliskRibbon->hide();
    } else {
        // Reached only with a positive total, so it catches mixed counts such as 5, -1 and 0,
        // which add up to 4.
        if (fTalliskWhiteWins < 0 || fTalliskDraws < 0 || fTalliskBlackWins < 0)
            InternalCheckFailure("Problem in TCandidateListBoxItem.ApplyStyle()");
        fTalliskRibbon->show();
    }
    const QRectF ribbon = fTalliskRibbon->Bounds();
    const double R2 = ribbon.x() + ribbon.width();

    TCandidatePart* shown = fIsMostRecentInComparisonEbook ? fComparisonGlyph : fComparisonGlyphSmall;
    TCandidatePart* other = fIsMostRecentInComparisonEbook ? fComparisonGlyphSmall : fComparisonGlyph;
    if (!fIsInComparisonEbook) {
        fComparisonGlyph->hide();
        fComparisonGlyphSmall->hide();
    } else {
        QRectF b = shown->Bounds();
        // Ends M pixels before the ribbon and is centred in height. At row height 30 a mark of 17
        // x 24 lands at x 97, y 3.
        shown->SetBounds(QRectF(ribbon.x() - b.width() - M, (H - b.height()) / 2, b.width(), b.height()));
        shown->show();
        other->hide();
    }

    struct Square {
        TCandidatePart* part;
        const char* missing;
        bool on;
        QColor fill;
        double y;
    };
    const Square squares[] = {
        {fColorCodeRedRoundRect, "TCandidateListBoxItem.ApplyStyle() could not find the colorcoderedstyle style.",
         fColorCodeRed, QColor(0xFF, 0x00, 0x00), double(F)},
        {fColorCodeYellowRoundRect,
         "TCandidateListBoxItem.ApplyStyle() could not find the colorcodeyellowstyle style.", fColorCodeYellow,
         QColor(0xFF, 0xFF, 0x00), double(2 * F + G)},
        {fColorCodeGreenRoundRect, "TCandidateListBoxItem.ApplyStyle() could not find the colorcodegreenstyle style.",
         fColorCodeGreen, QColor(0x00, 0x80, 0x00), double(3 * F + 2 * G)},
    };
    for (const Square& sq : squares) {
        if (!sq.part)
            InternalCheckFailure(sq.missing);
        if (sq.part->GetKind() != TCandidatePart::Kind::kRoundRect)
            continue;
        sq.part->fFill = sq.fill;
        sq.part->SetBounds(QRectF(M + R2, sq.y, G, G));
        // A hidden square keeps its place. The three stand in one column, so R3 adds a single
        // width G whichever of them are on.
        sq.part->setVisible(sq.on);
    }
    const double R3 = M + R2 + G;

    const double numberFont = small ? 0.7 * H : 0.4 * H;
    TCandidatePart* numeric = RequireText(
        fNumericAssessmentText, "TCandidateListBoxItem.ApplyStyle() could not find the NumericAssessmentStyle style.");
    numeric->SetBounds(QRectF(M + R3, 0.1 * H, 1.3 * H, 0.8 * H));
    numeric->fFontSize = numberFont;
    // The marker for "no value" shows a blank, while a real zero shows as "0" without a sign. 35
    // becomes "+35", and a negative number brings its own minus.
    if (fNumericAssessment == kNoNumericAssessment)
        numeric->fText = " ";
    else
        numeric->fText = (fNumericAssessment > 0 ? "+" : "") + std::to_string(fNumericAssessment);
    const double R4 = numeric->Bounds().x() + numeric->Bounds().width();

    TCandidatePart* symbol =
        RequireText(fBacksolvedRateSymbolText,
                    "TCandidateListBoxItem.ApplyStyle() could not find the BacksolvedInformantRateStyle style.");
    const int symbolHeight = Cut(0.9 * H);
    symbol->SetBounds(QRectF(M + R4, 0, H, symbolHeight));
    symbol->fFontSize = symbolHeight;
    symbol->fText = std::string(1, InformantRateLetter(fBacksolvedInformantRateSymbol));
    const double R5 = symbol->Bounds().x() + symbol->Bounds().width();

    TCandidatePart* loaded = RequireText(fInLoadedGameText, "TCandidateListBoxItem.ApplyStyle() fInLoadedGameText was nil.");
    // Without the loaded-game mark R6 stays at R5, so the count moves left into the free room: at
    // height 30 it starts at 254 and not at 278.
    double R6 = R5;
    if (fIsInLoadedGame) {
        loaded->SetBounds(QRectF(M + R5, 0.1 * H, 0.8 * H, 0.8 * H));
        loaded->fFontSize = 0.4 * H;
        loaded->fText = "G";
        loaded->show();
        R6 = R5 + loaded->Bounds().width();
    } else {
        loaded->fText.clear();
    }

    TCandidatePart* below =
        RequireText(fBacksolvedVariationsText,
                    "TCandidateListBoxItem.ApplyStyle() could not find the backsolvedvariationsstyle style.");
    below->SetBounds(QRectF(M + R6, 0.1 * H, 1.2 * H, 0.8 * H));
    below->fFontSize = numberFont;
    // Counts of 0 and 1 are left blank; numbers appear from 2 upwards.
    below->fText = fBacksolvedVariations < 2 ? std::string(" ")
                                             : InsertThousandsSeparators(std::to_string(fBacksolvedVariations));
    const double R7 = below->Bounds().x() + below->Bounds().width();

    if (!fCandidateEditButton)
        InternalCheckFailure("TCandidateListBoxItem.ApplyStyle() could not find the EditButton style.");
    const int buttonHeight = small ? Cut(0.7 * H) : Cut(0.4 * H);
    // Centred in height and twice as wide as high. At height 30 it lies at x 320, y 9 and measures
    // 24 x 12.
    fEditButtonBounds = QRectF(R7 + 2 * M, Cut((H - buttonHeight) * 0.5), 2 * buttonHeight, buttonHeight);
    fCandidateEditButton->setGeometry(PixelRect(fEditButtonBounds));
    fCandidateEditButton->setIconSize(fCandidateEditButton->size());
    // One repaint of the row draws every part: a repaint of each part besides would only
    // add to the regions the window has to unite before painting.
    update();
}

// Fills the box white, lays grey for the draws over it and gives black the rest. Counts 5, 3 and 2
// at width 48 give white 24 pixels, grey 14 and black the last 10.
void TCandidateListBoxItem::TalliskPaintBoxPaint(QPainter& painter, double w, double h) const
{
    const long long total = static_cast<long long>(fTalliskWhiteWins) + fTalliskDraws + fTalliskBlackWins;
    if (fTalliskWhiteWins < 0 || fTalliskDraws < 0 || fTalliskBlackWins < 0 || total < 1)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(0, 0, w, h), QColor(0xFF, 0xFF, 0xFF));
    const int white = Cut(double(fTalliskWhiteWins) / double(total) * w);
    const int draws = Cut(double(fTalliskDraws) / double(total) * w);
    // Without black wins the grey runs to the edge. Counts 3, 4 and 0 at width 48 cut to 20 + 27 =
    // 47, and the pixel left over would otherwise be painted black.
    const double drawEnd = fTalliskBlackWins == 0 ? w : white + draws;
    painter.fillRect(QRectF(white, 0, drawEnd - white, h), QColor(0x80, 0x80, 0x80));
    if (drawEnd < w)
        painter.fillRect(QRectF(drawEnd, 0, w - drawEnd, h), QColor(0x00, 0x00, 0x00));
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    painter.restore();
}

// Only copies values. A row that is already on screen shows them after ApplyStyle has run again.
void TCandidateListBoxItem::SetCandidate(const std::string& moveText, const TCandidateRecord& candidate)
{
    fMoveNotation = moveText;
    fBacksolvedInformantRateSymbol = candidate.Rate;
    fNumericAssessment = candidate.NumericAssessment;
    fBacksolvedVariations = candidate.TotalPositions;
    fColorCodeRed = candidate.RedHighlight;
    fColorCodeYellow = candidate.YellowHighlight;
    fColorCodeGreen = candidate.GreenHighlight;
    fTalliskWhiteWins = candidate.TalliskWhiteWins;
    fTalliskDraws = candidate.TalliskDraws;
    fTalliskBlackWins = candidate.TalliskBlackWins;
    fIsInLoadedGame = candidate.InLoadedGame;
    fIsInComparisonEbook = candidate.InComparisonEbook;
    fIsMostRecentInComparisonEbook = candidate.InComparisonEbookFirstCandidate;
}

// The base class fills in the text and its flag, so both are removed after that call; done before,
// they would be set again.
void TCandidateRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->text.clear();
    option->features &= ~QStyleOptionViewItem::HasDisplay;
}
