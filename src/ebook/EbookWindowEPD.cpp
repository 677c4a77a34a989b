// The ebook window's EPD file commands: choose the EPD file, append the current position
// to it and empty it, export the ebook's positions into it by walking the tree, and hand
// an EPD file to the EPD import and to the engine analysis.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "Book45.h"
#include "ChessEngineController.h"
#include "DialogControls.h"
#include "EPDAnalyzeDialogs.h"
#include "EPDAnalyzer.h"
#include "EPDBatchExporter.h"
#include "EPDExportDialogs.h"
#include "EPDImportDialogs.h"
#include "EPDImporter.h"
#include "EbookWindow.h"
#include "Globals.h"
#include "Parser.h"
#include "UserDialogs.h"
#include "Utils.h"

namespace {

const char* const kEPDWriteProblem = "There was a problem writing to the EPD file.";
const char* const kExportOpenProblem = "There was a problem opening the export file. Check the path";
const char* const kReadOnlyMessage = "This book was opened \"read only.\"";
constexpr int kClosingPauseMilliseconds = 2000;

TEPDExportProgressDialog& ExportProgressDialog() { return dialog_controls::Instance<TEPDExportProgressDialog>(); }

// Zero when such pauses are switched off. The import and the analysis are given this value before
// they run; the export hands the plain constant to RunWithProgressDialog().
std::uint64_t ClosingPause() { return PausesBeforeHidingAreOn() ? kClosingPauseMilliseconds : 0; }

// The four EPD fields as one line, ended by one blank.
std::string EPDLine(std::string text)
{
    // The empty test comes first because back() on an empty string is undefined. "a b" and "a b "
    // both come out as "a b " plus a line feed, so no second blank is added.
    if (text.empty() || text.back() != ' ')
        text += ' ';
    return text + "\n";
}

} // namespace

// Compares with the last position added by hand only, so it stops an immediate repeat but not a
// position added again after another one. Emptying or changing the file and starting a batch
// export clear that memory.
void TEbookWindow::AddCurrentPositionToTheEPDFile()
{
    const std::string epd = fParser->GetEPDString();
    if (epd == fLastManuallyExportedEPDString) {
        ShowModalMessage("This position has already been added.");
        return;
    }
    const std::string& file = gPreferences.EPDFileName;
    // Append mode creates a missing file as well, so the "wb" try is reached only after the append
    // open has failed.
    std::FILE* out = std::fopen(file.c_str(), "ab");
    if (!out)
        out = std::fopen(file.c_str(), "wb");
    if (!out)
        throw EFileProblem(kEPDWriteProblem);
    const std::string line = EPDLine(epd);
    // Both results are kept because the data is buffered and a full disk may show up only at the
    // close. The close is a statement of its own, so the handle is given back after a short write
    // too.
    const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed)
        throw EFileProblem(kEPDWriteProblem);
    // Remembered only after a successful write and close; set earlier, it would make a retry after
    // a failure answer that the position had already been added.
    fLastManuallyExportedEPDString = epd;
}

void TEbookWindow::EmptyTheEPDFile()
{
    const std::string& file = gPreferences.EPDFileName;
    const std::string name = std::filesystem::path(file).filename().string();
    if (AskYesNoResult("Are you sure you want to empty the file?\r" + name) != TYesNoResult::kYes)
        return;
    // The emptied file no longer holds the last position, so that position must be accepted again.
    fLastManuallyExportedEPDString.clear();
    // Opening with "wb" already cuts the file to nothing; no write is needed before the close.
    std::FILE* out = std::fopen(file.c_str(), "wb");
    // A failure is named rather than passed over in silence.
    if (!out || std::fclose(out) != 0)
        ShowModalMessage(kEPDWriteProblem);
}

void TEbookWindow::ChangeTheEPDFile()
{
    const std::string chosen =
        ChooseEPDFile(this, "EPDFileSaveDialog", "Choose EPD File", true, gPreferences.EPDFileName);
    // An empty name leaves both the preference and the remembered position as they were.
    if (chosen.empty())
        return;
    fLastManuallyExportedEPDString.clear();
    gPreferences.EPDFileName = chosen;
}

void TEbookWindow::AskToBatchEPDExport()
{
    // The exporter reads the stored ebook, so the window's pending edits are stored first. This
    // happens even when the dialog is then cancelled.
    UpdateTheBook();
    if (!dialog_controls::Instance<TPreBatchEPDExportDialog>().Execute())
        return;
    RunWholeEbookCommand([this] {
        fLastManuallyExportedEPDString.clear();
        // A copy, since the exporter is given this same parser to work with. It is the start of
        // the walk when the preference says to begin at the current position.
        const ChessBoardType remembered = *fParser->GetBoard();
        // A read-only ebook is never written: its walks keep their finished positions in
        // memory.
        const bool readOnly = BookOpenedReadOnly();
        const std::string& fileName = gPreferences.EPDFileName;
        std::FILE* file = std::fopen(fileName.c_str(), gPreferences.EPDBatchExportAppendOrErase == kErase ? "wb" : "ab");
        if (!file)
            file = std::fopen(fileName.c_str(), "wb");
        if (!file)
            throw EFileProblem(kExportOpenProblem);
        // Closes the file when an exception leaves the block. The normal path releases it below,
        // because there the result of the close must be checked.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
        fEPDFile = file;
        // Nulls the member on every way out. On an exception it runs before closer, being declared
        // later, so fEPDFile does not point to a closed stream.
        struct Detach {
            std::FILE*& file;
            ~Detach() { file = nullptr; }
        } detach{fEPDFile};

        TEPDExportProgressDialog& dialog = ExportProgressDialog();
        dialog.SetLabel("EPDFileLabel", QString::fromStdString(fileName));
        bool writeFailed = false;
        auto walks = [&] {
            fBBSolvedPositions = 0;
            dialog.SetLabel("PhaseLabel", "Exporting...");
            const TEPDExportOptions options{gPreferences.EPDBatchExportExportOnlyLeafNodes,
                                            gPreferences.EPDBatchExportDoNotExportPositionsWithNumericAssessments,
                                            gPreferences.EPDBatchExportBeyondMoveNumber, gDebugMode};
            // One exporter serves the main walk and the walks from named positions. It works on
            // the window's own node array, depth and counter by way of these arguments, so the
            // counter is reset once above and not for each walk.
            TEPDBatchExporter exporter(*fBook, *fParser, *fPositionInformation, fBBNodeArray, fBBDepth,
                                       fBBSolvedPositions, *fWalkWrites, readOnly, file, options);
            exporter.Message = [this](const std::string& text) { WalkMessage(text); };
            // BatchEPDExport() and BatchEPDExportDoANode() reach the local exporter through this
            // member. The guard nulls it when the lambda ends, so a later call meets their
            // internal check and not a dead object.
            fEPDExporter = &exporter;
            struct DetachExporter {
                TEPDBatchExporter*& exporter;
                ~DetachExporter() { exporter = nullptr; }
            } detachExporter{fEPDExporter};
            if (!dialog.WantsToStop())
                BatchEPDExport(gPreferences.EPDBatchExportStartExportFrom == kStartEPDExportFromCurrentPosition
                                   ? remembered
                                   : fStartingChessBoard);
            if (gPreferences.EPDBatchExportExportNamedPositions)
                WalkNamedPositions(dialog, [this](const ChessBoardType& board) { BatchEPDExport(board); });
            // Copied out here because the exporter is gone once the lambda returns.
            writeFailed = exporter.WriteFailed();
        };
        RunWithProgressDialog(dialog, kClosingPauseMilliseconds, walks);
        // A full disk or a lost device is named rather than passed over.
        const bool streamFailed = std::ferror(file) != 0;
        // The error flag is read before this line, as a stream may not be used after fclose().
        // release() takes the file from the guard, which would otherwise close it a second time.
        const bool closed = std::fclose(closer.release()) == 0;
        if (writeFailed || streamFailed || !closed)
            throw EFileProblem(kEPDWriteProblem);
    });
}

// Makes one walk from the given board with the exporter that AskToBatchEPDExport() has set up,
// stepping until the exporter has finished or the user stops. It is called for the main start and
// again for named positions.
void TEbookWindow::BatchEPDExport(const ChessBoardType& start)
{
    if (!fEPDExporter)
        InternalCheckFailure("BatchEPDExport() No export is running.");
    TEPDExportProgressDialog& dialog = ExportProgressDialog();
    const std::int64_t total = StartWalkProgress(dialog, "BatchEPDExport() There are no positions in this ebook.");
    struct ShowEnd {
        TEbookWindow& window;
        TEPDExportProgressDialog& dialog;
        std::int64_t total;
        // Shows the closing figures after a stop or an exception too. Nothing may escape from
        // here: a destructor that throws during unwinding ends the program.
        ~ShowEnd()
        {
            try {
                window.ShowWalkEnd(dialog, total);
            } catch (...) {
            }
        }
    } atEnd{*this, dialog, total};

    fEPDExporter->Start(start);
    QElapsedTimer clock;
    clock.start();
    TProgressPace pace(13);
    while (!fEPDExporter->Finished() && !dialog.WantsToStop()) {
        BatchEPDExportDoANode();
        const TProgressPace::TDue due = pace.After(fBBSolvedPositions, fEPDExporter->Steps());
        // Most of the cost of progress is saved here: when nothing is due, neither the labels nor
        // the event queue is touched.
        if (due == TProgressPace::TDue::kNothing)
            continue;
        // Steps per second; the added 1 avoids a division by zero in the first millisecond. For
        // example, 500 steps after 249 ms give 500000 / 250 = 2000.
        if (due == TProgressPace::TDue::kLabelsAndMessages)
            ShowWalkProgress(dialog, total,
                             static_cast<std::int64_t>(fEPDExporter->Steps() * 1000 / (clock.elapsed() + 1)));
        // Lets a click on the dialog's stop button arrive, which the loop condition then sees.
        QCoreApplication::processEvents();
    }
    fEPDExporter->Pause();
}

void TEbookWindow::BatchEPDExportDoANode()
{
    if (!fEPDExporter)
        InternalCheckFailure("BatchEPDExportDoANode() No export is running.");
    fEPDExporter->Step();
}

void TEbookWindow::AskToImportEPD()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    const std::string fileName =
        ChooseEPDFile(this, "EPDFileOpenDialog", "Import Positions", false, gPreferences.EPDFileName);
    if (fileName.empty())
        return;
    // Stored before the options dialog opens, so the chosen file stays the preference even when
    // that dialog is cancelled.
    gPreferences.EPDFileName = fileName;
    TPreImportEPDDialog& options = PreImportEPDDialog();
    if (!options.Execute())
        return;
    const std::string tag = options.GetAnalysisTag();
    const bool allowNewPositions = options.GetAllowNewPositions();
    // What the window holds of the current position is stored before the import writes.
    UpdateTheBook();
    RunWholeEbookCommand([&] {
        TEPDImporter importer(this);
        importer.SetClosingPauseMilliseconds(ClosingPause());
        importer.Import(*fBook, fileName, tag, allowNewPositions);
    });
}

void TEbookWindow::AskToAnalyzeEPD()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    // The window itself must hold the engine; a connected engine alone is not enough. The null
    // test has to stand before Connected().
    if (!fUsingChessEngine || !gChessEngineController || !gChessEngineController->Connected()) {
        ShowModalMessage("You must start a chess engine first.");
        return;
    }
    // Gives up the engine and stops the panel's timer before the analyzer runs. From here each
    // path must reach StartChessEngineConversation(); the work sits in a lambda so that its early
    // returns still arrive there.
    StopChessEngineConversation();
    auto analyse = [this] {
        const std::string fileName =
            ChooseEPDFile(this, "EPDFileOpenDialog", "Analyze with Engine", false, gPreferences.EPDFileName);
        if (fileName.empty())
            return;
        TPreAnalyzeEPDDialog& options = PreAnalyzeEPDDialog();
        // Tested again because the file dialog has been open since the first test. Without an
        // engine the tag field keeps its text.
        if (gChessEngineController && gChessEngineController->Connected())
            options.AnalysisTagEdit->setText(QString::fromStdString(gChessEngineController->GetEngineNickname()));
        if (!options.Execute())
            return;
        const std::string tag = options.GetAnalysisTag();
        UpdateTheBook();
        RunWholeEbookCommand([&] {
            TEPDAnalyzer analyzer;
            analyzer.SetClosingPauseMilliseconds(ClosingPause());
            analyzer.Analyze(*fBook, &fHiddenCommentLines, fileName, tag);
        });
    };
    // The window takes the engine back however the analysis ended.
    try {
        analyse();
    } catch (...) {
        // A failure to take the engine back is swallowed here, so that the rethrow below reports
        // the error of the analysis itself.
        try {
            StartChessEngineConversation();
        } catch (...) {
        }
        throw;
    }
    StartChessEngineConversation();
}
