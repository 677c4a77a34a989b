// The progress windows of the move-order search and the index maker: Escape neither hides
// nor stops, closing asks with the job's word, No goes on, Yes sets the stop request.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "GamesTestSupport.h"
#include "MoveOrderForms.h"
#include "PGNIndexMakerDialogs.h"
#include "UserDialogs.h"

namespace {

TEST(GameProgressWindows, EscapeDoesNotStopAndClosingAsks)
{
    gamestest::TestApp();
    ScopedScriptedDialogs messages;
    TMoveOrderProgressDialog moveOrders;
    TPGNIndexMakerProgressDialog indexMaker;
    struct TCase {
        QDialog* dialog;
        bool* stop;
        const char* question;
    };
    const TCase cases[] = {
        {&moveOrders, &moveOrders.fDone, "Stop the search?"},
        {&indexMaker, &indexMaker.fWantsToStop, "Stop the indexing?"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.question);
        c.dialog->show();
        *c.stop = false;
        QTest::keyClick(c.dialog, Qt::Key_Escape);
        EXPECT_TRUE(c.dialog->isVisible());
        EXPECT_FALSE(*c.stop);
        messages->QueueAnswer(false);
        c.dialog->close();
        EXPECT_TRUE(c.dialog->isVisible());
        EXPECT_FALSE(*c.stop);
        messages->QueueAnswer(true);
        c.dialog->close();
        EXPECT_TRUE(*c.stop);
        std::vector<std::string> asked;
        for (const auto& shown : messages->TakeShown())
            asked.push_back(shown.text);
        EXPECT_EQ(asked, (std::vector<std::string>{c.question, c.question}));
        c.dialog->hide();
    }
}

} // namespace
