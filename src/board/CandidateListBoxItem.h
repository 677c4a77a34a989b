#pragma once
// One row of a candidate list: the move, the comparison mark, the game-tree ribbon, the
// colour marks, the assessments, the loaded-game mark, the count of positions below and an
// edit button. The host fills the values, sets the size and adds the row to its list; the
// row lays out its parts when it is first shown (ApplyStyle).

#include <QImage>
#include <QRectF>
#include <QStyledItemDelegate>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "GTypes.h"

class QPainter;
class QToolButton;

// A part of the row: its exact (fractional) bounds are kept beside the widget geometry,
// which is those bounds rounded to pixels.
class TCandidatePart : public QWidget {
    Q_OBJECT
public:
    enum class Kind { kText, kPaintBox, kRoundRect, kImage };
    // How a text part shows its text: as it stands, with figurines, or as the assessment
    // sign its letter stands for.
    enum class TextMode { kPlain, kFigurine, kInformantSign };

    TCandidatePart(Kind kind, QWidget* parent);

    Kind GetKind() const { return fKind; }
    QRectF Bounds() const { return fBounds; }
    void SetBounds(const QRectF& bounds);

    // Text parts.
    std::string fText;
    QString fFontFamily;
    double fFontSize = 12;
    TextMode fTextMode = TextMode::kPlain;
    // Rounded rectangles.
    QColor fFill = Qt::white;
    // Images.
    QImage fImage;
    // Paint boxes: called with the painter and the box's size.
    std::function<void(QPainter&, double, double)> fOnPaint;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void DrawTextRuns(QPainter& p, const QRectF& box) const;
    Kind fKind;
    QRectF fBounds;
};

class TCandidateListBoxItem : public QWidget {
    Q_OBJECT
public:
    explicit TCandidateListBoxItem(QWidget* owner = nullptr);

    void SetItemHeight(float height);
    void SetItemWidth(float width);
    // Takes the shown move text and the values of the candidate record.
    void SetCandidate(const std::string& moveText, const TCandidateRecord& candidate);
    // Lays out and fills the parts from the values; runs when the row is first shown.
    virtual void ApplyStyle();
    // Paints the game-tree ribbon into a box of w x h.
    void TalliskPaintBoxPaint(QPainter& painter, double w, double h) const;

    QSize sizeHint() const override;

    // Values written by the host.
    std::string fMoveNotation;
    float fItemHeight = -1;
    float fItemWidth = -1;
    std::int32_t fNumericAssessment = 0;
    std::int32_t fBacksolvedVariations = 0;
    InformantRateType fBacksolvedInformantRateSymbol = kNoRate;
    InformantRateType fStaticInformantRateSymbol = kNoRate;
    bool fColorCodeRed = false;
    bool fColorCodeYellow = false;
    bool fColorCodeGreen = false;
    std::int32_t fTalliskWhiteWins = -1;
    std::int32_t fTalliskDraws = -1;
    std::int32_t fTalliskBlackWins = -1;
    bool fIsInLoadedGame = false;
    bool fIsInComparisonEbook = false;
    bool fIsMostRecentInComparisonEbook = false;

    // Parts, made by the constructor.
    TCandidatePart* fNotationText;
    TCandidatePart* fTalliskRibbon;
    TCandidatePart* fColorCodeRedRoundRect;
    TCandidatePart* fColorCodeYellowRoundRect;
    TCandidatePart* fColorCodeGreenRoundRect;
    TCandidatePart* fNumericAssessmentText;
    TCandidatePart* fBacksolvedVariationsText;
    TCandidatePart* fBacksolvedRateSymbolText;
    TCandidatePart* fInLoadedGameText;
    QToolButton* fCandidateEditButton;
    TCandidatePart* fComparisonGlyph;
    TCandidatePart* fComparisonGlyphSmall;

    // The exact bounds of the edit button (its geometry is these rounded to pixels).
    QRectF EditButtonBounds() const { return fEditButtonBounds; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRectF fEditButtonBounds;
};

// The delegate of a list whose rows are painted by item widgets over an entry text that
// is kept only to find the row (drawn transparent): it paints each row's background and
// selection as the standard delegate does, without laying out and drawing that text.
class TCandidateRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
