// The game window's animation of the loaded game and "Save Game...".

#include "GameWindow.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include "AnimateGameDialog.h"
#include "Book45.h"
#include "BookToPGNExporter.h"
#include "GameIndex01.h"
#include "Globals.h"
#include "PreExportToPGNDialogs.h"
#include "Utils.h"

namespace {

// The ten header options of the PGN export.
struct TExportHeaderOptions {
    std::string Event, Site;
    ShortString<4> DateYear;
    ShortString<2> DateMonth, DateDay, Round;
    std::string White, Black;
    GameResultType Result;
    std::string ECO;

    static TExportHeaderOptions FromPreferences()
    {
        const auto& p = gPreferences;
        return {p.PGNExportEvent,     p.PGNExportSite,  p.PGNExportDateYear, p.PGNExportDateMonth,
                p.PGNExportDateDay,   p.PGNExportRound, p.PGNExportWhite,    p.PGNExportBlack,
                p.PGNExportGameResult, p.PGNExportECO};
    }
    void ToPreferences() const
    {
        auto& p = gPreferences;
        p.PGNExportEvent = Event;
        p.PGNExportSite = Site;
        p.PGNExportDateYear = DateYear;
        p.PGNExportDateMonth = DateMonth;
        p.PGNExportDateDay = DateDay;
        p.PGNExportRound = Round;
        p.PGNExportWhite = White;
        p.PGNExportBlack = Black;
        p.PGNExportGameResult = Result;
        p.PGNExportECO = ECO;
    }
};

} // namespace

TAnimateGameDialog& TGameWindow::AnimateGameDialog()
{
    if (!fAnimateGameDialog)
        fAnimateGameDialog = new TAnimateGameDialog(this);
    return *fAnimateGameDialog;
}

bool TGameWindow::Animating() const { return GamePlaybackTimer->isActive(); }

void TGameWindow::AskToAnimateGame()
{
    if (!AnimateGameDialog().Execute())
        return;
    ShowGameWindow();
    PreferencesChanged();
    BackToStart();
    GamePlaybackTimer->setInterval(std::max(100, gPreferences.NumberOfSecondsToAnimate * 1000));
    InformantRateBox->setEnabled(false);
    CommandsButton->hide();
    StopAnimationButton->show();
    GamePlaybackTimer->start();
    DelayedRefresh();
}

void TGameWindow::GamePlaybackTimerTimer()
{
    if (fGamePlaybackTimerFired)
        return;
    fGamePlaybackTimerFired = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{fGamePlaybackTimerFired};
    if (GameContinuesHere()) {
        PlaySelectedCandidate(true);
        RefreshDisplay();
    } else if (gPreferences.AfterAnimatingGame == kAfterAnimatingGameRestartGame) {
        BackToStart();
    } else if (gPreferences.AfterAnimatingGame != kAfterAnimatingGameNextGame || !LoadNextGame()) {
        StopAnimation();
        return;
    }
    // The move grid and the engine follow each position at once: at intervals shorter than
    // the delayed refresh every tick would put that refresh off again.
    DelayedRefresh();
}

void TGameWindow::StopAnimation()
{
    GamePlaybackTimer->stop();
    StopAnimationButton->hide();
    InformantRateBox->setEnabled(true);
    CommandsButton->show();
}

void TGameWindow::SaveGame()
{
    if (!HaveTemporaryBook())
        return;
    StorePosition();
    const TExportHeaderOptions kept = TExportHeaderOptions::FromPreferences();
    TExportHeaderOptions fromGame{fPGNHeader.Event,
                                  fPGNHeader.Site,
                                  ShortString<4>(fPGNHeader.DateYear.substr(0, 4)),
                                  ShortString<2>(fPGNHeader.DateMonth.substr(0, 2)),
                                  ShortString<2>(fPGNHeader.DateDay.substr(0, 2)),
                                  ShortString<2>(fPGNHeader.Round.substr(0, 2)),
                                  fPGNHeader.WhitePlayerName,
                                  fPGNHeader.BlackPlayerName,
                                  fPGNHeader.Result,
                                  fPGNHeader.ECO};
    fromGame.ToPreferences();
    if (!PreExportToPGNDialog().Execute()) {
        kept.ToPreferences();
        return;
    }
    // A target that does not exist yet, or is not a ".PGN" file, has no index to spoil:
    // it is tested silently, and only an index that opens brings the question.
    const std::string target = gPreferences.PGNExportFileName;
    std::string upper = target;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::error_code ec;
    const bool indexed = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".PGN") == 0 &&
                         std::filesystem::exists(target, ec) && PGNIndexFileIsOkay(target);
    if (indexed && AskYesNoResult("Adding this game means the file must be re-indexed before the next search.  "
                                  "Add the game anyway?") != TYesNoResult::kYes) {
        kept.ToPreferences();
        return;
    }
    AniIndicator->show();
    AniIndicator->setEnabled(true);
    struct Hide {
        QProgressBar* indicator;
        ~Hide()
        {
            indicator->hide();
            indicator->setEnabled(false);
        }
    } hide{AniIndicator};
    // The exporter's erase mode rewrites the file itself: nothing is deleted beforehand, so a
    // failed export leaves the old file.
    TBookToPGNExporter exporter;
    exporter.ExportToPGN(*fBook, fPastBoards[0], target);
}
