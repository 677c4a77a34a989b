#pragma once
// Drawing helpers shared by the board controls: figurine notation, the Informant
// assessment signs and the small built-in pictures.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <string>

#include "GTypes.h"

class QPainter;

// Free font family of the notation and the coordinate labels (Debian's fonts-dejavu-core);
// it holds the Unicode chess figurines.
QString NotationFontFamily();

// The move text with the piece letters K, Q, R, B and N shown as figurines (U+2654..U+2658).
QString FigurineNotation(const std::string& notation);

// The letter that stands for an assessment sign: "i".."r" for kWhiteWins..kNoRate, "g" for
// kLoop, "r" for anything else.
char InformantRateLetter(int rate);

// Draws the assessment sign of a letter from InformantRateLetter centred in the box. The
// signs are built from lines and arcs so that no special font is needed; "r" (no assessment)
// and unknown letters draw nothing.
void DrawInformantSign(QPainter& painter, const QRectF& box, char letter, const QColor& colour);

// The sign of a letter drawn on a transparent square of the given side (no symbol font is
// needed).
QPixmap InformantSignPixmap(char letter, int side);

// Built-in pictures by name, matched without regard to case: "dropdownedit" (20 x 17) and
// "candidatecomparisonmarker" (17 x 24). An unknown name gives a null image.
QImage BuiltInPicture(const QString& name);
