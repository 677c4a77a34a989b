#pragma once
// The whole-ebook walks one after the other with options that give each of them work, as
// the walks' identity test and benchmark run them in an ebook window: backsolve, the three
// clears, the speed-learning selection, the EPD export, Add Ebook and Import Ebook. Every
// modal dialog is answered from a script (check boxes to tick, the other ebook to pick, the
// results dialogs' labels kept).

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Book45.h"
#include "EbookCommands.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "UserDialogs.h"
#include "WalkProgressDialog.h"
#include "WholeEbookTestSupport.h"

// Gives an ebook what makes every walk work: hand-set rates and assessments on some
// positions, two named positions inside the tree, a speed-learning pair, and tags an earlier
// walk left.
inline void AddWalkWork(TBook45& book)
{
    book.Connection().Exec("UPDATE tMainPosition SET fstatic_informant_rate = rowid % 9, "
                           "fnumeric_assessment = rowid * 37 % 200 - 100 WHERE rowid % 5 = 0");
    ChessBoardType board{};
    int position = 0;
    for (bool more = book.GetFirstBoard(board); more; more = book.GetBoardAfter(board)) {
        ++position;
        if (position == 1)
            book.AddBoardTag(board, 7);
        if (position == 2 || position == 5)
            book.UpdateBoardName(board, BoardNameType("Named " + std::to_string(position)));
        if (position == 3)
            book.AddSpeedLearningBoard(board, ChessMoveType{12, 28, 0, 0});
        if (position == 5)
            break;
    }
    book.Connection().Exec("INSERT INTO tBoardTag VALUES ('left by an earlier walk', 1)");
}

// The tags table's part of the tables' text (see EbookTables.h).
inline const char* const kTagsTablePart = "== SELECT * FROM \"tBoardTag\" ORDER BY 1,2";

struct TWalkScript {
    std::vector<std::string> Ticks;   // check boxes of the next options dialog to tick
    std::string OtherEbook;           // what the merge commands' file picker chooses
    std::vector<std::map<std::string, std::string>> Results;
};

// Answers every modal dialog from the script; gives the runner it replaced.
inline TModalRunner ScriptWalkDialogs(TWalkScript& script)
{
    return SetModalRunner([&script](QDialog& dialog) {
        if (auto* r = dynamic_cast<TWalkResultsDialog*>(&dialog))
            script.Results.push_back(NamedLabelTexts(*r));
        if (auto* picker = qobject_cast<QFileDialog*>(&dialog))
            picker->selectFile(QString::fromStdString(script.OtherEbook));
        for (const std::string& name : script.Ticks)
            if (auto* box = dialog.findChild<QCheckBox*>(QString::fromStdString(name)))
                box->setChecked(true);
        return int(QDialog::Accepted);
    });
}

struct TWalkStep {
    const char* Name;
    // Sets the options (preferences, the script, the answer to a question) before the command.
    std::function<void(TWalkScript&, ScriptedDialogs&)> Prepare;
    TEbookCommand Command;
};

inline std::vector<TWalkStep> WholeEbookWalks()
{
    TProgramPreferencesRecord& p = gPreferences;
    return {
        {"backsolve",
         [&p](TWalkScript&, ScriptedDialogs&) {
             p.StartSolvingFrom = kStartBackSolveFromStartingPosition;
             p.BacksolveNamedPositions = true;
         },
         TEbookCommand::kAskToBatchBacksolve},
        {"clear_colour_codes",
         [](TWalkScript& script, ScriptedDialogs&) { script.Ticks = {"ClearYellowCheckBox", "MarkGreenCheckBox"}; },
         TEbookCommand::kAskToClearColorCodes},
        {"clear_assessments", [](TWalkScript&, ScriptedDialogs&) {}, TEbookCommand::kAskToClearNumericAssessments},
        {"clear_rate_symbols", [](TWalkScript&, ScriptedDialogs& dialogs) { dialogs.QueueAnswer(true); },
         TEbookCommand::kAskToClearRateSymbols},
        {"speed_selection",
         [&p](TWalkScript&, ScriptedDialogs&) {
             p.SelectPositionsAppendOrErase = kAppend;
             p.SelectPositionsStartFrom = kSelectPositionsFromStartingPosition;
             p.SelectPositionsSideToMove = kSelectBothWhiteAndBlackToMove;
             p.SelectPositionsSelectNamedPositions = true;
             p.SelectPositionsIgnoreLeafNodes = false;
             p.SelectPositionsBeyondMove = 1;
             p.SelectPositionsUpToMove = 40;
         },
         TEbookCommand::kAskToSelectPositionsForSpeedLearning},
        {"epd_export",
         [&p](TWalkScript&, ScriptedDialogs&) {
             p.EPDBatchExportAppendOrErase = kErase;
             p.EPDBatchExportStartExportFrom = kStartEPDExportFromStartingPosition;
             p.EPDBatchExportExportNamedPositions = true;
             p.EPDBatchExportExportOnlyLeafNodes = false;
             p.EPDBatchExportDoNotExportPositionsWithNumericAssessments = false;
             p.EPDBatchExportBeyondMoveNumber = 0;
         },
         TEbookCommand::kAskToBatchEPDExport},
        {"add_ebook", [](TWalkScript&, ScriptedDialogs&) {}, TEbookCommand::kAskToAddBook},
        {"import_ebook",
         [&p](TWalkScript&, ScriptedDialogs&) {
             p.ImportBookAddNamedPositions = true;
             p.ImportBookMaximumPlyDepth = 500;
             p.ImportBookIgnoreRedColorCode = p.ImportBookIgnoreGreenColorCode = false;
             p.ImportBookIgnoreYellowColorCode = false;
         },
         TEbookCommand::kAskToImportBook},
    };
}
