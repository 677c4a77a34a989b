// epd_wac [file.epd] [depth] [engine] [ebook]: puts every position of a bm/id test suite
// into a scratch ebook, runs the EPD analysis over the file with the engine to a fixed
// depth, and counts the positions whose stored principal variation starts with one of the
// file's "bm" moves. Prints one line:
//   epd_wac positions=300 analysed=300 bm_matches=271 share=0.903 depth=12 seconds=190.2
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Book45.h"
#include "ChessEngineControllerUCIForMacintosh.h"
#include "ChessEngineDataThread.h"
#include "EPDAnalyzer.h"
#include "Globals.h"
#include "SqliteDb.h"
#include "UserDialogs.h"

namespace {

// The suite is read once into memory and used twice: first to fill the scratch ebook, then, after
// the analysis, to look up each position again and compare its stored variation with the best
// moves. The analyzer reads the EPD file itself and leaves its results in the book, so the book is
// the only link between the two passes. Moves are compared as text, which is why both sides go
// through WithoutMarks.
struct Suite {
    std::string position;
    std::vector<std::string> bestMoves;
};

// Strips marks from the end until another character comes, so "Qg6+!" and "Qg6" compare equal.
std::string WithoutMarks(std::string move)
{
    while (!move.empty() && (move.back() == '+' || move.back() == '#' || move.back() == '!' || move.back() == '?'))
        move.pop_back();
    return move;
}

// Lines without a readable position are skipped and do not count in the printed positions. A
// position without a bm operation stays in the suite with no best moves and can never match.
std::vector<Suite> ReadSuite(const std::string& file)
{
    std::vector<Suite> suite;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::string positionText;
        if (!ReadEPDAnalysisPosition(line, positionText))
            continue;
        Suite entry{positionText, {}};
        std::size_t bm = line.find(" bm ");
        if (bm != std::string::npos) {
            // With " bm " at 60 and the semicolon at 67, this takes 67 - 60 - 4 = 3 characters
            // from 64 on, such as "Qg6". Without a semicolon the length becomes huge and substr
            // stops at the end of the line.
            std::istringstream moves(line.substr(bm + 4, line.find(';', bm) - bm - 4));
            std::string move;
            while (moves >> move)
                entry.bestMoves.push_back(WithoutMarks(move));
        }
        suite.push_back(entry);
    }
    return suite;
}

// The first move of the comment line "pv 1.Qg6 ...", without its number and marks.
std::string FirstVariationMove(const std::string& commentLine)
{
    if (commentLine.rfind("pv ", 0) != 0)
        return {};
    std::istringstream words(commentLine.substr(3));
    std::string move;
    words >> move;
    // The last dot is the one that counts, so Black's "1...Rxh2+" gives "Rxh2" just as a move with
    // a single dot does.
    std::size_t dot = move.rfind('.');
    return WithoutMarks(dot == std::string::npos ? move : move.substr(dot + 1));
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the QApplication is made, which picks its platform then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so it cannot take any of this program's arguments.
    // QApplication keeps a reference to the count, so the variable must live as long as app.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    const std::string epdFile = argc > 1 ? argv[1] : "../shared/data/epd/wac.epd";
    const int depth = argc > 2 ? std::atoi(argv[2]) : 12;
    const std::string engineFile = argc > 3 ? argv[3] : "/usr/games/stockfish";
    const std::string bookFile = argc > 4 ? argv[4] : "epd_wac.4MD";

    InitializeGlobalPreferences();
    gPreferences.ChessEngineEPDMinimumNodesInMillions = 2000;
    gPreferences.ChessEngineEPDMinimumTime = 600;
    gPreferences.ChessEngineEPDMinimumDepth = depth;
    gPreferences.EPDReplaceExistingNumericAssessments = true;
    ScopedScriptedDialogs dialogs;

    const std::vector<Suite> suite = ReadSuite(epdFile);
    TBook45 book;
    std::filesystem::remove(bookFile);
    book.CreateDatabase(bookFile);
    book.OpenDatabase(bookFile);
    {
        TSqliteTransaction batch(book.Connection());
        for (const Suite& entry : suite) {
            // A new record for each position, so nothing carries over from the one before.
            TPositionInformation info;
            TChessPosition position;
            position.MakeBoardFromEPD(info.Board, entry.position);
            book.UpdateEverything(info);
        }
        batch.Commit();
    }

    TChessEngineControllerUCIForMacintosh controller;
    // The global is set before the data thread is made and the engine connected, and cleared only
    // after the disconnect at the end.
    gChessEngineController = &controller;
    TChessEngineDataThread thread;
    controller.Connect(engineFile);
    if (!controller.Connected()) {
        std::cerr << "epd_wac: the engine " << engineFile << " did not start\n";
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> comments;
    TEPDAnalyzer analyzer;
    // A closing pause would count in the measured seconds.
    analyzer.SetClosingPauseMilliseconds(0);
    analyzer.Analyze(book, &comments, epdFile, "bench");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int matches = 0;
    for (const Suite& entry : suite) {
        TPositionInformation info;
        TChessPosition position;
        position.MakeBoardFromEPD(info.Board, entry.position);
        book.FillInEverything(info);
        // A position without comments has no variation to compare; it is no match but still counts
        // in the divisor of share.
        if (info.fComments.empty())
            continue;
        const std::string first = FirstVariationMove(info.fComments.front());
        for (const std::string& bm : entry.bestMoves)
            if (first == bm) {
                ++matches;
                // One match is enough, so a position with several best moves counts once at most.
                break;
            }
    }
    controller.Disconnect(false);
    gChessEngineController = nullptr;

    const auto analysed = analyzer.GetPositionsProcessed();
    std::printf("epd_wac positions=%zu analysed=%lld bm_matches=%d share=%.3f depth=%d seconds=%.1f messages=%zu\n",
                suite.size(), static_cast<long long>(analysed), matches,
                suite.empty() ? 0.0 : static_cast<double>(matches) / static_cast<double>(suite.size()), depth,
                seconds, dialogs->Count());
    // The share does not affect the exit code; a caller has to read it from the printed line.
    return 0;
}
