/*
 * Routes the program's message boxes and questions through one global pointer and implements the
 * dialogs object that stands behind it by default. That object puts nothing on screen: each call
 * records its text in fShown, and a question then takes its answer from the front of fAnswers.
 * Both happen under one lock, so questions from several threads cannot mix up their texts and
 * answers.
 */
#include "UserDialogs.h"

#include <atomic>

namespace {
ScriptedDialogs gDefaultDialogs;
std::atomic<UserDialogs*> gDialogs{&gDefaultDialogs};
} // namespace

UserDialogs& gUserDialogs() { return *gDialogs.load(); }

UserDialogs* SetUserDialogs(UserDialogs* dialogs)
{
    // The stored pointer never becomes null, because gUserDialogs() dereferences it unchecked;
    // passing nullptr puts the recording default back.
    return gDialogs.exchange(dialogs ? dialogs : &gDefaultDialogs);
}

void ScriptedDialogs::ShowError(const std::string& text)
{
    std::lock_guard lock(fMutex);
    fShown.push_back({Kind::kError, text});
}

void ScriptedDialogs::ShowMessage(const std::string& text)
{
    std::lock_guard lock(fMutex);
    fShown.push_back({Kind::kMessage, text});
}

TYesNoResult ScriptedDialogs::Next()
{
    // Runs with fMutex already held by the asking method and must not lock it again, as std::mutex
    // is not recursive.
    if (fAnswers.empty())
        return TYesNoResult::kNo;
    TYesNoResult a = fAnswers.front();
    fAnswers.pop_front();
    return a;
}

bool ScriptedDialogs::AskYesNo(const std::string& text)
{
    std::lock_guard lock(fMutex);
    fShown.push_back({Kind::kYesNo, text});
    return Next() == TYesNoResult::kYes;
}

TYesNoResult ScriptedDialogs::AskYesNoResult(const std::string& text)
{
    std::lock_guard lock(fMutex);
    fShown.push_back({Kind::kYesNoResult, text});
    return Next();
}

bool ScriptedDialogs::AskOkAbort(const std::string& text)
{
    std::lock_guard lock(fMutex);
    fShown.push_back({Kind::kOkAbort, text});
    return Next() == TYesNoResult::kYes;
}

void ScriptedDialogs::QueueAnswer(TYesNoResult answer)
{
    std::lock_guard lock(fMutex);
    fAnswers.push_back(answer);
}

std::vector<ScriptedDialogs::Shown> ScriptedDialogs::TakeShown()
{
    std::lock_guard lock(fMutex);
    std::vector<Shown> out;
    out.swap(fShown);
    return out;
}

std::vector<ScriptedDialogs::Shown> ScriptedDialogs::AllShown() const
{
    std::lock_guard lock(fMutex);
    return fShown;
}

std::size_t ScriptedDialogs::Count() const
{
    std::lock_guard lock(fMutex);
    return fShown.size();
}

void ScriptedDialogs::Clear()
{
    std::lock_guard lock(fMutex);
    fShown.clear();
    fAnswers.clear();
}
