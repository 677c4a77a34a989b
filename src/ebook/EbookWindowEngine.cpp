// The ebook window's engine panel: taking and giving up the one engine, showing its
// analysis every 500 ms, playing its best move or line, and copying or pasting the analysis.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

#include "BoardGlyphs.h"
#include "ChessEngineController.h"
#include "EbookWindow.h"
#include "EbookWindowHost.h"
#include "EngineAnalysisText.h"
#include "Globals.h"
#include "Parser.h"
#include "Utils.h"

namespace {

constexpr int kSignSide = 20;
const char* const kNoEngineMessage = "No engine is running.";

// The controller may be null, so callers use this test before they dereference it.
bool EngineConnected() { return gChessEngineController && gChessEngineController->Connected(); }

// Replacing the text resets the view, so the cursor and the scroll bar are put at the start and a
// long variation shows its first moves after each refresh.
void ShowText(QPlainTextEdit* memo, const QString& text)
{
    memo->setPlainText(text);
    memo->moveCursor(QTextCursor::Start);
    memo->verticalScrollBar()->setValue(0);
}

} // namespace

void TEbookWindow::ConnectEnginePanel()
{
    // The inner lambda copies the member pointer, since the click comes long after connectButton
    // has returned. RunGuarded() wraps the operation because an exception must not travel through
    // Qt's event loop.
    auto connectButton = [this](QPushButton* button, void (TEbookWindow::*operation)()) {
        connect(button, &QPushButton::clicked, this, [this, operation] { RunGuarded([&] { (this->*operation)(); }); });
    };
    connectButton(StartEngineButton, &TEbookWindow::StartChessEngineConversation);
    connectButton(StopEngineButton, &TEbookWindow::StopChessEngineConversation);
    connectButton(EnginePlayEnginesBestMoveButton, &TEbookWindow::PlayEnginesBestMove);
    connectButton(EnginePlayEnginesBestLineButton, &TEbookWindow::PlayEnginesBestLine);
    // The second function stops the timer; a refresh that fails would otherwise fail again at the
    // next timeout.
    connect(ChessEngineRefreshTimer, &QTimer::timeout, this,
            [this] { RunGuarded([this] { RefreshEnginePanel(); }, [this] { ChessEngineRefreshTimer->stop(); }); });
}

void TEbookWindow::StartChessEngineConversation()
{
    // The host may be null, and its start returns no result, so the connection is tested afresh
    // below to choose the state of the panel.
    if (!EngineConnected())
        if (TEbookWindowHost* host = MainFormEbookWindowHost())
            host->StartChessEngine();
    if (EngineConnected()) {
        StartEngineButton->setVisible(false);
        StopEngineButton->setVisible(true);
        ChessEngineRefreshTimer->start();
        EnginePlayEnginesBestMoveButton->setVisible(true);
        EnginePlayEnginesBestLineButton->setVisible(true);
        DepthSignLabel->setText("Depth:");
        EngineNickNameEdit->setText(QString::fromStdString(gChessEngineController->GetEngineNickname()));
        EngineNickNameEdit->setVisible(true);
        // Must be set before SendPositionToEngine(), which otherwise clears the panel and hides
        // the two play buttons just shown.
        fUsingChessEngine = true;
        gChessEngineController->StartTalkingWithThisWindow(this);
        SendPositionToEngine();
    } else {
        // Without an engine the panel offers the start button alone, and the timer is stopped
        // because a refresh would have nothing to read.
        StartEngineButton->setVisible(true);
        StopEngineButton->setVisible(false);
        ChessEngineRefreshTimer->stop();
        EnginePlayEnginesBestMoveButton->setVisible(false);
        EnginePlayEnginesBestLineButton->setVisible(false);
        EngineNickNameEdit->clear();
        EngineNickNameEdit->setVisible(false);
        fUsingChessEngine = false;
    }
}

void TEbookWindow::StopChessEngineConversation()
{
    // Only the window that holds the engine stops its analysis: a Stop from another window
    // would freeze the holder's panel while it still shows "Pause Engine".
    if (EngineConnected() && fUsingChessEngine)
        gChessEngineController->StopAnalyzing();
    // Cleared after the test above, which still needs the old value. The analysis texts are left
    // in place, so the last result can still be read after a stop.
    fUsingChessEngine = false;
    ChessEngineRefreshTimer->stop();
    StopEngineButton->setVisible(false);
    StartEngineButton->setVisible(true);
}

// Gives the engine the parser's EPD text. EngineAnalysisIsOfThisPosition() later compares that
// same text to tell whether an analysis belongs to the board shown.
void TEbookWindow::SendPositionToEngine()
{
    if (!EngineConnected() || !fUsingChessEngine) {
        ClearEnginePanel();
        return;
    }
    gChessEngineController->SendEPDPositionToEngine(fParser->GetEPDString(), fNumberOfPliesPlayed,
                                                     fParser->WhiteOnMove(), true);
}

void TEbookWindow::ClearEnginePanel()
{
    InformantRateLabel->clear();
    // The property holds the letter behind the picture, so it is reset together with the label;
    // RefreshEnginePanel() sets the two together as well.
    InformantRateLabel->setProperty("InformantLetter", QString());
    EngineNumericAssessmentLabel->clear();
    EngineCopyrightLabel->clear();
    EngineNodeCountLabel->clear();
    EngineDepthLabel->clear();
    EnginepvMemo1->clear();
    EnginepvMemo2->clear();
    DepthSignLabel->clear();
    // The play buttons and the depth caption come back in StartChessEngineConversation(), not with
    // the next refresh.
    EnginePlayEnginesBestMoveButton->setVisible(false);
    EnginePlayEnginesBestLineButton->setVisible(false);
}

void TEbookWindow::RefreshEnginePanel()
{
    if (!EngineConnected() || !fUsingChessEngine)
        return;
    // Keeps the whole letter text in the property and draws its first character. An empty text
    // clears the label, as there is no sign to draw.
    auto showLetter = [this](const std::string& letter) {
        InformantRateLabel->setProperty("InformantLetter", QString::fromStdString(letter));
        if (letter.empty())
            InformantRateLabel->clear();
        else
            InformantRateLabel->setPixmap(InformantSignPixmap(letter[0], kSignSide));
    };
    // A finished game leaves no move to analyse, so the board alone decides the sign and the text,
    // and the engine's values are not read.
    if (fParser->IsStalemate()) {
        showLetter(StalemateLetter());
        ShowText(EnginepvMemo1, "Stalemate");
        return;
    }
    if (fParser->IsCheckmate()) {
        // In checkmate the side on move is the mated one, which is what tells the function who has
        // lost.
        showLetter(CheckmateLetter(fParser->WhiteOnMove()));
        ShowText(EnginepvMemo1, "Checkmate");
        return;
    }
    TChessEngineController& engine = *gChessEngineController;
    // Read once, so the number and the sign below come from the same score while the engine goes
    // on working.
    const int score = static_cast<int>(engine.GetScore());
    EngineNickNameEdit->setText(QString::fromStdString(engine.GetEngineNickname()));
    if (EngineScoreIsShown(score))
        EngineNumericAssessmentLabel->setText(QString::fromStdString(EngineScoreText(score)));
    EngineNodeCountLabel->setText(QString::fromStdString(EngineNodeCountText(engine.GetNodeCount())));
    EngineDepthLabel->setText(QString::number(engine.GetDepth()));
    // The variations show figurines as the candidate list does; Copy and Paste keep letters.
    ShowText(EnginepvMemo1, FigurineNotation(engine.GetPrincipleVariation()));
    ShowText(EnginepvMemo2, FigurineNotation(engine.GetSecondaryVariation()));
    // The thresholds are taken from the preferences at each refresh, so a changed setting shows at
    // the next one.
    showLetter(InformantLetterForScore(score, TInformantScoreThresholds::FromPreferences()));
    EngineCopyrightLabel->setText(QString::fromStdString(engine.GetCopyright()));
}

// After a move the controller can still hold the analysis of an earlier board, or of another
// window's. Comparing the full EPD text shuts out both.
bool TEbookWindow::EngineAnalysisIsOfThisPosition() const
{
    return EngineConnected() && gChessEngineController->GetAnalysedEPDPosition() == fParser->GetEPDString();
}

// Asks more than the position test: this window must also hold the engine. A refusal beeps here,
// so callers simply return.
bool TEbookWindow::EngineHintIsForThisWindow() const
{
    if (fUsingChessEngine && EngineAnalysisIsOfThisPosition())
        return true;
    SoundBeep();
    return false;
}

void TEbookWindow::PlayEnginesBestMove()
{
    // Without an engine the first test ends the call silently; the beep is kept for a hint that
    // belongs elsewhere.
    if (!EngineConnected() || !EngineHintIsForThisWindow())
        return;
    // The move goes through the entry field and takes the same path as one typed by hand.
    MoveEntryPane->setText(QString::fromStdString(gChessEngineController->GetHintMove()));
    PlayTypedMove();
}

void TEbookWindow::PlayEnginesBestLine()
{
    if (!EngineConnected() || !EngineHintIsForThisWindow())
        return;
    // The line is copied before the first move. Playing it changes the board, so neither the
    // position test nor a new call for the line could be repeated inside the loop.
    std::string line = gChessEngineController->GetBestLine();
    line.resize(Utf8CutLength(line, 255));
    std::size_t at = 0;
    for (;;) {
        // find() gives npos after the last blank, and min() turns that into the end of the line.
        // With "e2e4 e7e5" the first round takes 0 to 4, the second starts at 5, takes up to 9 and
        // ends the loop.
        const std::size_t end = std::min(line.find(' ', at), line.size());
        std::string piece = line.substr(at, end - at);
        // An empty line, a trailing blank or two blanks in a row end the playing here. at may
        // equal the size, which substr() allows.
        if (piece.empty())
            break;
        piece.resize(Utf8CutLength(piece, 10));
        MoveEntryPane->setText(QString::fromStdString(piece));
        // A move that cannot be played only beeps; the next one is still tried.
        PlayTypedMove();
        if (end >= line.size())
            break;
        at = end + 1;
    }
}

void TEbookWindow::CopyEngineAnalysis()
{
    if (!fUsingChessEngine || !EngineConnected()) {
        ShowModalMessage(kNoEngineMessage);
        return;
    }
    if (!EngineAnalysisIsOfThisPosition()) {
        SoundBeep();
        return;
    }
    TChessEngineController& engine = *gChessEngineController;
    AniIndicator->setVisible(true);
    QApplication::clipboard()->setText(QString::fromStdString(CopiedEngineAnalysis(
        engine.GetPrincipleVariation(), static_cast<int>(engine.GetScore()), engine.GetEngineNickname())));
    AniIndicator->setVisible(false);
}

// Stores the engine's score in the current position and puts its line above the comments. Unlike
// CopyEngineAnalysis() it does not ask that this window hold the engine, only that the analysed
// position be the same.
void TEbookWindow::GrabEngineAnalysis()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage("This book was opened \"read only.\"");
        return;
    }
    if (!EngineConnected()) {
        ShowModalMessage(kNoEngineMessage);
        return;
    }
    TChessEngineController& engine = *gChessEngineController;
    // Copied once, so the text tested for being empty is the text that is pasted, even if the
    // engine finds a new line meanwhile.
    const std::string pv = engine.GetPrincipleVariation();
    // The analysis belongs to the position the engine was given last; pasted into another
    // one it would store that position's score and line here. While the engine has no line
    // yet there is nothing to paste either.
    if (!EngineAnalysisIsOfThisPosition() || pv.empty()) {
        SoundBeep();
        return;
    }
    const int score = static_cast<int>(engine.GetScore());
    // When the score is not one to show, the stored assessment stays as it was and the line is
    // still inserted. The cast narrows the score to the 16 bits of the record.
    if (EngineScoreIsShown(score)) {
        fPositionInformation->NumericAssessment = static_cast<std::int16_t>(score);
        fBookNeedsUpdated = true;
        ShowNumericAssessment();
    }
    const std::string line = PastedEngineAnalysis(pv, score, engine.GetEngineNickname(), engine.GetNodeCount(),
                                                  gPreferences.ChessEngineAppendNodeCount);
    // Comments are stored as lines ended by a line feed.
    QTextCursor cursor(CommentEditor->document());
    // Inserting at the start moves the existing comments down a line and replaces none of them.
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(QString::fromStdString(line + "\n"));
}
