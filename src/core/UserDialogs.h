#pragma once
// Every message box and question of the program goes through one UserDialogs object:
// the Qt one in the running program, a scripted one in tests. Texts separate their
// lines with "\r".

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class TYesNoResult { kYes, kNo, kCancel };

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    virtual void ShowError(const std::string& text) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    virtual TYesNoResult AskYesNoResult(const std::string& text) = 0;
    // An error box with OK and Abort; True on OK.
    virtual bool AskOkAbort(const std::string& text) = 0;
};

// The dialogs in force; a ScriptedDialogs that answers No until set.
UserDialogs& gUserDialogs();
// Installs the dialogs object (not owned) and returns the previous one.
UserDialogs* SetUserDialogs(UserDialogs* dialogs);

// Records every text shown and answers questions from a script (No/kNo when it runs out).
class ScriptedDialogs : public UserDialogs {
public:
    enum class Kind { kError, kMessage, kYesNo, kYesNoResult, kOkAbort };
    struct Shown {
        Kind kind;
        std::string text;
    };

    void ShowError(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    TYesNoResult AskYesNoResult(const std::string& text) override;
    // OK is a queued Yes.
    bool AskOkAbort(const std::string& text) override;

    void QueueAnswer(TYesNoResult answer);
    void QueueAnswer(bool yes) { QueueAnswer(yes ? TYesNoResult::kYes : TYesNoResult::kNo); }
    std::vector<Shown> TakeShown();
    std::vector<Shown> AllShown() const;
    std::size_t Count() const;
    void Clear();

private:
    TYesNoResult Next();
    mutable std::mutex fMutex;
    std::vector<Shown> fShown;
    std::deque<TYesNoResult> fAnswers;
};

// Installs a ScriptedDialogs for the lifetime of the guard (tests).
class ScopedScriptedDialogs {
public:
    ScopedScriptedDialogs() : fPrevious(SetUserDialogs(&fDialogs)) {}
    ~ScopedScriptedDialogs() { SetUserDialogs(fPrevious); }
    ScriptedDialogs* operator->() { return &fDialogs; }
    ScriptedDialogs& operator*() { return fDialogs; }

private:
    ScriptedDialogs fDialogs;
    UserDialogs* fPrevious;
};
