#pragma once
// Answers each modal dialog shown through the modal runner with the next script, in the
// order the dialogs appear, so a test drives nested dialogs without waiting on them.

#include <gtest/gtest.h>

#include <QDialog>

#include <deque>
#include <functional>

#include "ModalRunner.h"

struct ScriptedModals {
    std::deque<std::function<void(QDialog&)>> scripts;
    int shown = 0;
    TModalRunner previous;
    ScriptedModals()
    {
        previous = SetModalRunner([this](QDialog& d) {
            ++shown;
            d.setResult(QDialog::Rejected);
            if (scripts.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            auto script = std::move(scripts.front());
            scripts.pop_front();
            script(d);
            return d.result();
        });
    }
    ~ScriptedModals()
    {
        EXPECT_TRUE(scripts.empty()) << scripts.size() << " dialogs did not appear";
        SetModalRunner(previous);
    }
    void Then(std::function<void(QDialog&)> script) { scripts.push_back(std::move(script)); }
};
