#pragma once
// The common behaviour of a job's modeless progress window: Escape neither hides nor
// stops, closing asks with the job's word, No goes on, Yes sets the stop request; once the
// job has hidden the window, nothing more is asked.

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include <string>
#include <vector>

#include "UserDialogs.h"

inline void ExpectEscapeIgnoredAndClosingAsks(QDialog& dialog, bool& stop, const std::string& question,
                                              ScriptedDialogs& messages)
{
    SCOPED_TRACE(question);
    dialog.show();
    stop = false;
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(stop);
    messages.QueueAnswer(false);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(stop);
    messages.QueueAnswer(true);
    dialog.close();
    EXPECT_TRUE(stop);
    std::vector<std::string> asked;
    for (const auto& shown : messages.TakeShown())
        asked.push_back(shown.text);
    EXPECT_EQ(asked, (std::vector<std::string>{question, question}));
    dialog.hide();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(messages.Count(), 0u);
}
