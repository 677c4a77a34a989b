// The progress windows of the move-order search and the index maker: Escape neither hides
// nor stops, closing asks with the job's word, No goes on, Yes sets the stop request.

#include <gtest/gtest.h>

#include <QApplication>

#include "GamesTestSupport.h"
#include "MoveOrderForms.h"
#include "PGNIndexMakerDialogs.h"
#include "ProgressWindowChecks.h"
#include "UserDialogs.h"

namespace {

TEST(GameProgressWindows, EscapeDoesNotStopAndClosingAsks)
{
    gamestest::TestApp();
    ScopedScriptedDialogs messages;
    TMoveOrderProgressDialog moveOrders;
    TPGNIndexMakerProgressDialog indexMaker;
    ExpectEscapeIgnoredAndClosingAsks(moveOrders, moveOrders.fDone, "Stop the search?", *messages);
    ExpectEscapeIgnoredAndClosingAsks(indexMaker, indexMaker.fWantsToStop, "Stop the indexing?", *messages);
}

} // namespace
