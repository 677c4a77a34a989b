// The PGN and FEN commands of the ebook window: the current position to and from the
// clipboard as FEN, the played line written as one PGN game and the ebook tree exported
// as one game.

#include "EbookWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

#include "Book45.h"
#include "BookToPGNExportFile.h"
#include "BookToPGNExporter.h"
#include "ChessPosition.h"
#include "Globals.h"
#include "PGNLineWriter.h"
#include "PreExportToPGNDialogs.h"
#include "Utils.h"

void TEbookWindow::CopyFENToClipboard()
{
    ShowBusy(true);
    TChessPosition position;
    position.SetBoard(fPositionInformation->Board);
    QGuiApplication::clipboard()->setText(QString::fromStdString(position.GetEPDString().str()));
    ShowBusy(false);
}

void TEbookWindow::ImportFENFromClipboard()
{
    ShowBusy(true);
    const std::string text = QGuiApplication::clipboard()->text().left(255).trimmed().toStdString();
    ShowBusy(false);
    TChessPosition position;
    ChessBoardType board{};
    if (!position.MakeBoardFromEPD(board, text)) {
        ShowModalMessage("There was a problem interpreting the FEN notation.");
        return;
    }
    UpdateTheBook();
    JumpToBoard(board);
}

std::string TEbookWindow::LineAsPGNGame()
{
    UpdateTheBook();
    const ChessBoardType saved = *fParser->GetBoard();
    std::vector<std::string> notations;
    for (int ply = 1; ply <= fNumberOfPliesPlayed; ++ply)
        notations.push_back(fPastNotations[ply].str());
    // Comments of the positions on the path are read into a list of their own; the comment
    // editor keeps the current position's text.
    auto comments = [this](int ply) {
        TPositionInformation info;
        info.Board = fPastBoards[ply];
        std::vector<std::string> lines;
        if (fBook->BoardExists(info.Board))
            fBook->FillInEverything(info, &lines);
        return lines;
    };
    TPGNLineWriter writer;
    const std::string text = writer.Write(PGNLineHeaderFromPreferences(), fPastBoards[0], fStartingChessBoard,
                                          notations, gPreferences.PGNExportExportComments, comments);
    fParser->SetBoard(saved);
    return text;
}

void TEbookWindow::ExportLineAsPGN()
{
    TPreExportLineToPGNDialog& dialog = PreExportLineToPGNDialog();
    dialog.CommentMemo->setPlainText(CommentEditor->toPlainText());
    if (!dialog.Execute())
        return;
    ShowBusy(true);
    TBookToPGNExportFile file;
    if (!file.Open(gPreferences.PGNExportFileName, gPreferences.PGNExportAppendOrErase)) {
        ShowBusy(false);
        ShowModalMessage("There was a problem opening the export file.\rCheck the folder path.");
        return;
    }
    try {
        // The game ends with an empty line, whose line feed WriteLine adds.
        std::string text = LineAsPGNGame();
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        file.WriteLine(text);
        file.Close();
    } catch (const EFileProblem& problem) {
        // A full disk or a lost folder: the game did not reach the file whole.
        ShowModalErrorMessage(problem.what());
    }
    ShowBusy(false);
    GetInformationForCandidatesAndSort();
    FillCandidatePane();
    RefreshDisplays();
}

void TEbookWindow::ExportBookAsOnePGNGame()
{
    if (!PreExportToPGNDialog().Execute())
        return;
    UpdateTheBook();
    TBookToPGNExporter exporter;
    exporter.ExportToPGN(*fBook, *fParser->GetBoard(), gPreferences.PGNExportFileName);
}
