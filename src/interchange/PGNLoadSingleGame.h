#pragma once
// Loads the first game of a PGN file into an ebook (the game window's temporary ebook) and
// hands back its main line and header. Reads by the shared PGN rules; runs on the GUI
// thread with TPGNLoadGameDialog showing progress.

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "GTypes.h"
#include "PGNReader.h"
#include "Parser.h"
#include "PositionInformation.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TBook45;

class TPGNLoadGameDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPGNLoadGameDialog(QWidget* parent = nullptr);

    void Button1Click() { fWantsToStop = true; }

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QPushButton* Button1;
    bool fWantsToStop = false;

protected:
    void showEvent(QShowEvent* event) override;
};

// The program's one loading dialog, made on first use.
TPGNLoadGameDialog& PGNLoadGameDialog();

class TPGNSingleGameLoader {
public:
    static constexpr int kMaximumVariationDepth = 12;

    TPGNSingleGameLoader();
    virtual ~TPGNSingleGameLoader();

    // Merges the first game of the file into the ebook and returns its main line (entries
    // 1..plies of moves) and its tags. Failures raise EFileProblem before anything is merged.
    void Import(TBook45* book, QPlainTextEdit* memo, const std::string& fileName, MoveArrayType& moves,
                std::int32_t& plies, TPGNHeader& header);

protected:
    virtual void ProcessAsHeaderText(const std::string& line);
    virtual void ProcessAsMove();
    virtual void EndOfGame();
    virtual void StartVariation();
    virtual void EndVariation();
    virtual void ReadEmbeddedComment(bool store);
    virtual void ParseHeader();
    virtual void ParseMoves();
    virtual bool MoveIsAlreadyACandidate(const ChessMoveType& move, int count, const TCandidateArray& candidates);
    void HandleGlyph();
    void UpdatePosition(InformantRateType rate);
    void UpdateProgress();

private:
    void ReadPosition(TPositionInformation& info, const ChessBoardType& board);
    void StorePosition(TPositionInformation& info);

    TPGNReader fReader;
    TBook45* theBook = nullptr;
    QPlainTextEdit* theCommentEditor = nullptr;
    TChessParser fParser;
    std::int64_t fPliesImported = 0;
    std::int64_t MaximumPlies = 500;
    std::string MoveSnippet;
    ChessBoardType StartingBoard{};
    ChessBoardType fArbitraryStartingBoard{};
    InformantRateType FinalInformantRate = kNoRate;
    MoveArrayType GameMoves;
    std::int32_t VariationDepth = 0;
    TPGNHeader fPGNHeader;
    struct Level {
        ChessBoardType CurrentBoard;
        ChessBoardType PreviousBoard;
        ChessMoveType PreviousMove;
        bool HadPreviousMove;
    };
    std::vector<Level> BoardStack;
    ChessBoardType fLastBoard{};
    ChessMoveType fLastMove{};
    bool fHasLastMove = false;
    std::vector<std::string> fEmbeddedComment;
    std::vector<std::string> fPGNComment;
    bool fSuppressDuplicateCommentLines = true;
};
