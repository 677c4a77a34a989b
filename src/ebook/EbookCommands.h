/*
 * Keeps one list of ebook window commands and derives from it both the enumeration and, in the
 * name function, the text of each command. The list is a macro that applies another macro to every
 * entry, so the two cannot drift apart. A command travels as a small value that pairs it with an
 * integer argument.
 */
#pragma once
// The commands the application menu sends to the focused ebook window, each named after
// the window operation that carries it out.

#include <string>

// To add a command, add one X(...) entry; the enumerator and the name follow from it. An entry
// must be a valid identifier and appear once, since a repeat would define the same enumerator
// twice.
#define ORVANTA_EBOOK_COMMANDS(X)                                                                  \
    X(CloseEbook) X(AskToRenameEbook) X(AskToDeleteEbook) X(AskToCopyEbook) X(AskToImportBook)     \
    X(AskToAddBook) X(ShowAboutEbookWindow)                                                        \
    X(AskToEditPositionName) X(CopyFENToClipboard) X(CopyEngineAnalysis) X(ImportPGNFromClipboard) \
    X(ImportFENFromClipboard) X(GrabEngineAnalysis) X(AskToEditAssessment) X(AskToDeleteAssessment) \
    X(ToggleReadOnly) X(AskToResetEbookToDefaultSettings)                                          \
    X(FindGamesWithThisMoveOrder)                                                                  \
    X(ToggleWhiteBlackAtBottom) X(AskToSetupPosition) X(AskToBatchBacksolve) X(AskToFindLeafNodes) \
    X(TrainNow) X(AskToTrain) X(StopTraining) X(AskToResetTraining)                                \
    X(AskToSelectPositionsForSpeedLearning) X(StartSpeedLearning) X(AskToClearNumericAssessments)  \
    X(AskToClearRateSymbols) X(AskToClearColorCodes) X(AddMovesThatTranspose)                      \
    X(AddMovesThatReachAncestraPositions)                                                          \
    X(JumpToStartingPosition) X(BackToStart) X(BackToLastBranch) X(BackOnePly)                     \
    X(HandleSelectedMove) X(ForwardToNextBranch) X(AskToJumpToPosition) X(JumpToNextBoardName)     \
    X(JumpToPreviousBoardName)                                                                     \
    X(ChangeTheEPDFile) X(EmptyTheEPDFile) X(AskToBatchEPDExport) X(AddCurrentPositionToTheEPDFile) \
    X(AskToImportEPD) X(AskToAnalyzeEPD)                                                           \
    X(ExportLineAsPGN) X(ExportBookAsOnePGNGame) X(AskToImportPGN)                                 \
    X(ChangeDiacriticTo) X(MoveCandidateUp) X(MoveCandidateDown) X(DeleteHighlightedCandidate)     \
    X(MarkSelectedCandidate)                                                                       \
    X(StartChessEngineConversation) X(StopChessEngineConversation)

// X(CloseEbook) becomes kCloseEbook. Values follow the list order from 0, so kAskToRenameEbook is
// 1, and an entry inserted in the middle shifts those after it.
enum class TEbookCommand {
#define ORVANTA_EBOOK_COMMAND_ENUM(name) k##name,
    ORVANTA_EBOOK_COMMANDS(ORVANTA_EBOOK_COMMAND_ENUM)
#undef ORVANTA_EBOOK_COMMAND_ENUM
};

// The operation's name, e.g. "ToggleReadOnly".
std::string EbookCommandName(TEbookCommand command);

// One command with its argument: the glyph value of ChangeDiacriticTo, the colour mark
// of MarkSelectedCandidate, 0 for the others.
struct TEbookCommandCall {
    TEbookCommand Command;
    // The default lets a call be written with the command alone, as in {TEbookCommand::kTrainNow}.
    int Argument = 0;
    // Compares both members, so two calls of ChangeDiacriticTo with arguments 3 and 5 are
    // different.
    friend bool operator==(const TEbookCommandCall&, const TEbookCommandCall&) = default;
};
