/*
 * Sets up a fresh piece library for a test, once the application object exists, and offers helpers
 * to find a square's centre and to build an empty board.
 */
#pragma once
// A piece library made without a main window, and helpers to look at a diagram.

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

#include "2DPieceLibraryPNG.h"
#include "BoardTestApp.h"
#include "ChessDiagram2D.h"

struct DiagramFixture : ::testing::Test {
    std::unique_ptr<T2DPieceLibraryPNG> library;

    void SetUp() override
    {
        BoardTestApp();
        library = std::make_unique<T2DPieceLibraryPNG>();
        library->Setup();
    }

    // Plain colours so that pixels can be compared.
    void UsePlainColours()
    {
        library->fPreferences.UseSquareBitmaps = false;
        library->fPreferences.UseFrameBitmaps = false;
    }

    static QPoint Centre(const TChessDiagram2D& d, int square)
    {
        // Integer halving drops the remainder, so a side of 25 gives 12.
        int q = d.fSquareWidthAndHeight;
        return d.SquareTopLeft(static_cast<SquareType>(square)) + QPoint(q / 2, q / 2);
    }

    static ChessBoardType EmptyBoard(bool whiteToMove = true)
    {
        ChessBoardType b = TChessPosition::InitialBoard();
        // Squares are numbered ten to a row: 0 to 7, 10 to 17, up to 70 to 77. The remainder test
        // skips the gaps, such as 8 and 9.
        for (int s = 0; s < 78; ++s)
            if (s % 10 < 8)
                TChessPosition::PutPieceAt(b, kEmpty, s);
        b.WhiteOnMove = whiteToMove;
        b.WhiteCanCastleKingside = b.WhiteCanCastleQueenside = false;
        b.BlackCanCastleKingside = b.BlackCanCastleQueenside = false;
        b.EnPassantSquare = 0;
        return b;
    }
};
