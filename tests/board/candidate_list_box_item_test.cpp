/*
 * Checks a candidate row by its computed layout and by the pixels it paints. The layout tests give
 * a row its height and width, set its public fields, call ApplyStyle and then read the bounds,
 * font sizes, texts and hidden state of its parts. Size must come first, since ApplyStyle throws
 * without it, and a field changed later shows in the parts after another ApplyStyle. The painting
 * tests draw into images and compare them with expected colours, with a plain
 * character-by-character drawing, or with what the standard delegate paints.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QToolButton>

#include "BoardGlyphs.h"
#include "BoardTestApp.h"
#include "CandidateListBoxItem.h"

namespace {

struct ItemTest : ::testing::Test {
    // Widgets and font metrics need the application object, so it is made before the test body
    // runs.
    void SetUp() override { BoardTestApp(); }
};

TEST_F(ItemTest, LayoutOfAThirtyPixelRow)
{
    // Height 30 gives the margin M = 3 and the 27-pixel notation font, 0.9 of the height. The
    // parts are then placed from left to right, so a change to one width moves the expected x of
    // those after it.
    TCandidateListBoxItem item;
    item.SetItemHeight(30);
    item.SetItemWidth(400);
    item.fTalliskWhiteWins = 5;
    item.fTalliskDraws = 3;
    item.fTalliskBlackWins = 2;
    item.fColorCodeRed = item.fColorCodeYellow = item.fColorCodeGreen = true;
    item.ApplyStyle();

    EXPECT_DOUBLE_EQ(item.fNotationText->fFontSize, 27);
    EXPECT_DOUBLE_EQ(item.fNotationText->Bounds().x(), 6);
    EXPECT_NEAR(item.fNotationText->Bounds().y(), 0.6, 1e-9);
    // The notation box runs from 6 to 129 and so overlaps the ribbon, which starts at 117.
    EXPECT_NEAR(item.fNotationText->Bounds().width(), 123, 1e-9);

    QRectF ribbon = item.fTalliskRibbon->Bounds();
    EXPECT_EQ(ribbon, QRectF(117, 3, 48, 24));
    EXPECT_FALSE(item.fTalliskRibbon->isHidden());

    // Squares of side 8 at x = M + R2 = 3 + 165, y = 1, 10, 19.
    const TCandidatePart* squares[] = {item.fColorCodeRedRoundRect, item.fColorCodeYellowRoundRect,
                                       item.fColorCodeGreenRoundRect};
    const double ys[] = {1, 10, 19};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(squares[i]->Bounds(), QRectF(168, ys[i], 8, 8)) << i;
        EXPECT_FALSE(squares[i]->isHidden()) << i;
    }
    QRectF numeric = item.fNumericAssessmentText->Bounds();
    // The squares end at 168 + 8 = 176, and a margin of 3 puts the number at 179.
    EXPECT_DOUBLE_EQ(numeric.x(), 3 + 176);
    EXPECT_DOUBLE_EQ(item.fNumericAssessmentText->fFontSize, 12);
    EXPECT_NEAR(numeric.width(), 39, 1e-9);

    QRectF symbol = item.fBacksolvedRateSymbolText->Bounds();
    // The number starts at 179 and is 39 wide; another margin puts the symbol at 221.
    EXPECT_NEAR(symbol.x(), 3 + 179 + 39, 1e-9);
    EXPECT_DOUBLE_EQ(symbol.height(), 27);
    EXPECT_DOUBLE_EQ(item.fBacksolvedRateSymbolText->fFontSize, 27);

    // No loaded-game mark: the count follows the symbol.
    QRectF below = item.fBacksolvedVariationsText->Bounds();
    EXPECT_NEAR(below.x(), 3 + symbol.x() + 30, 1e-9);
    EXPECT_DOUBLE_EQ(item.fBacksolvedVariationsText->fFontSize, 12);

    QRectF button = item.EditButtonBounds();
    EXPECT_EQ(button.size(), QSizeF(24, 12));
    // The symbol at 221 puts the count at 3 + 221 + 30 = 254. The button follows the 36-pixel
    // count and a gap of 6, at 296.
    EXPECT_NEAR(button.x(), below.x() + 36 + 6, 1e-9);
    // Centred in the row: (30 - 12) / 2 = 9.
    EXPECT_DOUBLE_EQ(button.y(), 9);
    EXPECT_EQ(item.fCandidateEditButton->geometry().size(), QSize(24, 12));
}

TEST_F(ItemTest, SmallRowsUseLargerNumberFonts)
{
    TCandidateListBoxItem item;
    item.SetItemHeight(20);
    item.SetItemWidth(300);
    item.fIsInLoadedGame = true;
    item.ApplyStyle();
    // The number font is 14 here against 12 in the taller row of 30, so it does not shrink with
    // the height. The edit button follows this font: its height equals the font size and its width
    // is twice that.
    EXPECT_DOUBLE_EQ(item.fNumericAssessmentText->fFontSize, 14);
    EXPECT_DOUBLE_EQ(item.fBacksolvedVariationsText->fFontSize, 14);
    EXPECT_EQ(item.EditButtonBounds().size(), QSizeF(28, 14));
    // The loaded-game mark: font 0.4 H, and the count follows it without a margin.
    EXPECT_EQ(item.fInLoadedGameText->fText, "G");
    EXPECT_DOUBLE_EQ(item.fInLoadedGameText->fFontSize, 8);
    QRectF symbol = item.fBacksolvedRateSymbolText->Bounds();
    // The margin is 2 at height 20, and the mark takes 16 pixels, so the count starts 18 pixels
    // after the symbol ends.
    EXPECT_NEAR(item.fBacksolvedVariationsText->Bounds().x(), 2 + symbol.right() + 16, 1e-9);
}

TEST_F(ItemTest, Texts)
{
    struct Row {
        std::int32_t numeric;
        std::int32_t below;
        int rate;
        std::string numericText, belowText, letter;
    };
    // The edges of each text: a positive number gets a plus sign but 0 does not, and -32768 shows
    // as one space. Counts of 0 and 1 are blank as well, while 2 is shown. 999 and 1000 lie on
    // either side of the first thousands comma. The rate 11 gives the same letter as kNoRate.
    const Row rows[] = {
        {35, 1, kLoop, "+35", " ", "g"},
        {0, 2, kNoRate, "0", "2", "r"},
        {-12, 1234567, 11, "-12", "1,234,567", "r"},
        {-32768, 0, kWhiteWins, " ", " ", "i"},
        {1, 999, kBlackWins, "+1", "999", "q"},
        {-1, 1000, kEqual, "-1", "1,000", "l"},
    };
    for (const Row& r : rows) {
        TCandidateListBoxItem item;
        item.SetItemHeight(30);
        item.SetItemWidth(400);
        item.fNumericAssessment = r.numeric;
        item.fBacksolvedVariations = r.below;
        item.fBacksolvedInformantRateSymbol = static_cast<InformantRateType>(r.rate);
        item.ApplyStyle();
        EXPECT_EQ(item.fNumericAssessmentText->fText, r.numericText) << r.numeric;
        EXPECT_EQ(item.fBacksolvedVariationsText->fText, r.belowText) << r.below;
        EXPECT_EQ(item.fBacksolvedRateSymbolText->fText, r.letter) << r.rate;
        // The loaded-game flag is not set in these rows, and its text is then empty, not a space
        // as for a blank number.
        EXPECT_TRUE(item.fInLoadedGameText->fText.empty());
    }
}

// Colour of the ribbon's middle row, run by run.
std::vector<std::pair<QRgb, int>> RibbonRuns(const TCandidateListBoxItem& item, int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // Starts transparent, so a ribbon that paints nothing reads back as colour 0.
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&img);
        item.TalliskPaintBoxPaint(p, w, h);
    }
    std::vector<std::pair<QRgb, int>> runs;
    // Leaves out the first and last column, where the outline is: a width of 48 gives 46 pixels to
    // share out.
    for (int x = 1; x < w - 1; ++x) {
        QRgb c = img.pixel(x, h / 2);
        // A new run starts when the colour changes, so neighbouring pixels of one colour add up to
        // one entry.
        if (runs.empty() || runs.back().first != c)
            runs.push_back({c, 0});
        ++runs.back().second;
    }
    return runs;
}

TEST_F(ItemTest, RibbonShares)
{
    const QRgb white = qRgb(255, 255, 255), grey = qRgb(128, 128, 128), black = qRgb(0, 0, 0);
    struct Row {
        int w, d, b;
        std::vector<std::pair<QRgb, int>> runs;   // the outline column at each end is left out
    };
    // With 46 pixels inside, counts of 5, 3 and 2 give 23, 13.8 and 9.2, drawn as 23, 14 and 9,
    // which still fill the width. A count of zero leaves no run. The row of -1 counts paints
    // nothing; it can be tested here because the painting is called directly, without ApplyStyle.
    const Row rows[] = {
        {5, 3, 2, {{white, 23}, {grey, 14}, {black, 9}}},
        {5, 5, 0, {{white, 23}, {grey, 23}}},
        {0, 0, 7, {{black, 46}}},
        {-1, -1, -1, {{0, 46}}},
    };
    for (const Row& r : rows) {
        TCandidateListBoxItem item;
        item.fTalliskWhiteWins = r.w;
        item.fTalliskDraws = r.d;
        item.fTalliskBlackWins = r.b;
        EXPECT_EQ(RibbonRuns(item, 48, 24), r.runs) << r.w << " " << r.d << " " << r.b;
    }
}

TEST_F(ItemTest, RibbonHiddenWithoutGamesAndCheckedForNegativeCounts)
{
    TCandidateListBoxItem item;
    item.SetItemHeight(30);
    item.SetItemWidth(400);
    item.ApplyStyle();
    EXPECT_TRUE(item.fTalliskRibbon->isHidden());

    item.fTalliskWhiteWins = 3;
    // The three counts add up to 2, so a check of their sum alone would not notice the negative
    // one.
    item.fTalliskDraws = -1;
    item.fTalliskBlackWins = 0;
    EXPECT_THROW(item.ApplyStyle(), EInternalCheck);

    TCandidateListBoxItem unsized;
    // Caught by hand and not with EXPECT_THROW, because the message is compared too.
    try {
        unsized.ApplyStyle();
        FAIL();
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "TCandidateListBoxItem.fItemHeight or Width not set.");
    }
}

TEST_F(ItemTest, ComparisonMarks)
{
    struct Row {
        bool in, first;
        bool large, small;
    };
    // At most one of the two glyphs is shown: the large one for the most recent move in the
    // comparison ebook, the small one for another move in it.
    const Row rows[] = {{false, false, false, false}, {true, true, true, false}, {true, false, false, true}};
    for (const Row& r : rows) {
        TCandidateListBoxItem item;
        item.SetItemHeight(30);
        item.SetItemWidth(400);
        item.fIsInComparisonEbook = r.in;
        item.fIsMostRecentInComparisonEbook = r.first;
        item.ApplyStyle();
        EXPECT_EQ(!item.fComparisonGlyph->isHidden(), r.large);
        EXPECT_EQ(!item.fComparisonGlyphSmall->isHidden(), r.small);
    }
    TCandidateListBoxItem item;
    item.SetItemHeight(30);
    item.SetItemWidth(400);
    item.fIsInComparisonEbook = item.fIsMostRecentInComparisonEbook = true;
    item.ApplyStyle();
    // x = ribbon x - glyph width - M, y = (H - glyph height) / 2.
    EXPECT_EQ(item.fComparisonGlyph->Bounds(), QRectF(117 - 17 - 3, 3, 17, 24));
    // The same row is styled again, so the small glyph must replace the large one's layout. It is
    // 0.6 of the large size: 17 by 24 becomes 10.2 by 14.4, at x = 103.8 and y = 7.8.
    item.fIsMostRecentInComparisonEbook = false;
    item.ApplyStyle();
    QRectF small = item.fComparisonGlyphSmall->Bounds();
    EXPECT_NEAR(small.width(), 10.2, 1e-9);
    EXPECT_NEAR(small.x(), 117 - 10.2 - 3, 1e-9);
    EXPECT_NEAR(small.y(), (30 - 14.4) / 2, 1e-9);
}

TEST_F(ItemTest, ShownRowDrawsItsParts)
{
    TCandidateListBoxItem item;
    item.SetItemHeight(30);
    item.SetItemWidth(400);
    item.fMoveNotation = "Nf3";
    item.fColorCodeGreen = true;
    item.fTalliskWhiteWins = 1;
    item.fTalliskDraws = item.fTalliskBlackWins = 0;
    item.show();   // applies the style
    // Stops the test here if the ribbon is hidden, as its pixel below would then say nothing about
    // the fill.
    ASSERT_FALSE(item.fTalliskRibbon->isHidden());
    QImage img = item.grab().toImage();
    // The green mark at (168, 19) size 8 and the ribbon's white fill.
    EXPECT_EQ(img.pixelColor(172, 23).rgb(), qRgb(0, 128, 0));
    EXPECT_EQ(img.pixelColor(140, 15).rgb(), qRgb(255, 255, 255));
}

// A text part as drawing each character alone as text draws it, at the sum of the advances
// before it, smaller when the text is wider than its box: the picture the glyphs kept
// from one refresh to the next must not differ from it.
QImage TextDrawnCharacterByCharacter(const TCandidatePart& part)
{
    const QString text = part.fTextMode == TCandidatePart::TextMode::kFigurine ? FigurineNotation(part.fText)
                                                                               : QString::fromStdString(part.fText);
    const QRectF box(0, 0, part.width(), part.height());
    auto font = [&](double pixels) {
        QFont f(part.fFontFamily);
        // Pixel sizes are whole numbers of at least 1, so a size of 13.5 is drawn at 14.
        f.setPixelSize(std::max(1, qRound(pixels)));
        return f;
    };
    double size = std::max(1.0, part.fFontSize);
    QFont f = font(size);
    double w = 0;
    for (QChar c : text)
        w += QFontMetricsF(f).horizontalAdvance(c);
    if (w > box.width() && w > 0) {
        // Scales the unrounded size once: at size 27, text 160 wide in a box of 120 gives 20.25,
        // which font() rounds to 20. The advances are then measured again with the smaller font.
        size = std::max(1.0, size * box.width() / w);
        f = font(size);
    }
    const QFontMetricsF metrics(f);
    QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(Qt::black);
    p.setFont(f);
    double x = box.left();
    // Centres the line by its ascent and descent: with 20 and 6 the baseline lies 7 below the
    // middle, so the text reaches 13 above and 13 below it.
    const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    for (QChar c : text) {
        p.drawText(QPointF(x, baseline), QString(c));
        x += metrics.horizontalAdvance(c);
    }
    return image;
}

TEST_F(ItemTest, TextPartsDrawEachCharacterAsTextAloneWouldDrawIt)
{
    struct Row {
        const char* text;
        TCandidatePart::TextMode mode;
        double size;
        QSizeF box;
    };
    using M = TCandidatePart::TextMode;
    const Row rows[] = {
        {"Nf3", M::kFigurine, 27, {123, 29}},
        {"...Qxe8+", M::kFigurine, 27, {123, 29}},     // too wide: drawn smaller
        {"O-O-O!?", M::kFigurine, 13.5, {61.5, 14.7}},
        {"exd8=N#", M::kFigurine, 40, {60, 44}},
        {"+12", M::kPlain, 12, {39, 24}},
        {"1,234,567", M::kPlain, 21, {36, 24}},
        {" ", M::kPlain, 12, {36, 24}},
        {"", M::kPlain, 12, {36, 24}},
    };
    QWidget host;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Destroyed at the end of each round, before its parent, so the host never deletes it.
        TCandidatePart part(TCandidatePart::Kind::kText, &host);
        part.fText = r.text;
        part.fTextMode = r.mode;
        part.fFontSize = r.size;
        part.SetBounds(QRectF(QPointF(0, 0), r.box));
        // Twice: the first drawing shapes the characters, the second reuses them.
        for (int pass = 0; pass < 2; ++pass) {
            // Same format and white ground as the expected picture, since the two images are
            // compared whole.
            QImage drawn(part.size(), QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::white);
            // The empty flags leave out the widget's own background, so the white fill stays under
            // the text.
            part.render(&drawn, QPoint(), QRegion(), {});
            const QImage expected = TextDrawnCharacterByCharacter(part);
            EXPECT_EQ(drawn, expected) << "pass " << pass;
            QImage blank(expected.size(), expected.format());
            blank.fill(Qt::white);
            // Keeps the comparison from passing on two empty pictures: the drawing must be blank
            // just for the rows whose text is empty or a space.
            EXPECT_EQ(expected == blank, QString(r.text).trimmed().isEmpty());
        }
    }
}

// The candidate list's rows keep a text of their own, drawn transparent; their delegate
// leaves it out and must paint the rows as the standard delegate paints them.
TEST_F(ItemTest, RowDelegatePaintsRowsAsTheStandardDelegateDoes)
{
    QListWidget pane;
    pane.resize(240, 140);
    QPalette palette = pane.palette();
    // With the foreground set on each item below, this hides the standard delegate's text in
    // selected and unselected rows alike, so the two pictures can match.
    palette.setColor(QPalette::HighlightedText, Qt::transparent);
    pane.setPalette(palette);
    for (const char* text : {"e4", "...Nf6", "O-O-O"}) {
        auto* row = new QListWidgetItem(text);
        row->setForeground(Qt::transparent);
        row->setSizeHint(QSize(240, 34));
        pane.addItem(row);
    }
    auto* ours = new TCandidateRowDelegate(&pane);
    // Read before ours is first set, while the list still has its standard delegate. Setting
    // another does not delete it, so the test can switch back and forth.
    QAbstractItemDelegate* standard = pane.itemDelegate();
    auto bothAlike = [&](const char* state) {
        auto use = [&](QAbstractItemDelegate* delegate) {
            pane.setItemDelegate(delegate);
            // Lays the rows out anew at once, so the picture does not show sizes from the delegate
            // used before.
            pane.doItemsLayout();
            QCoreApplication::processEvents();
        };
        use(standard);
        const QImage expected = pane.grab().toImage();
        use(ours);
        EXPECT_EQ(pane.grab().toImage(), expected) << state;
    };
    bothAlike("nothing selected");
    pane.show();
    pane.activateWindow();
    pane.setCurrentRow(1);
    pane.setFocus();
    pane.setAttribute(Qt::WA_KeyboardFocusChange);   // the focus frame of keyboard use
    QCoreApplication::processEvents();
    // Without focus the current row would lack its focus frame, and the second comparison would
    // not cover it.
    ASSERT_TRUE(pane.hasFocus());
    bothAlike("second row current and selected, the list in focus");
}

} // namespace
