#pragma once
// Helpers of the EPD tests: the application object, a scratch ebook, positions stored and
// read back by FEN, and a script that answers the EPD jobs' modal dialogs.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

#include "Book45.h"
#include "ChessPosition.h"
#include "ModalRunner.h"
#include "PositionInformation.h"

namespace epdtest {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "epd_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QApplication::instance())
                                   ? qobject_cast<QApplication*>(QApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}

class ScratchFolder {
public:
    ScratchFolder()
    {
        static int counter = 0;
        fPath = std::filesystem::temp_directory_path()
                / ("orv_epd_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(fPath);
        std::filesystem::create_directories(fPath);
    }
    ~ScratchFolder() { std::filesystem::remove_all(fPath); }
    std::string File(const std::string& name) const { return (fPath / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream out(File(name), std::ios::binary);
        out << text;
        return File(name);
    }
    const std::filesystem::path& Path() const { return fPath; }

private:
    std::filesystem::path fPath;
};

inline std::string ReadText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline ChessBoardType Board(const std::string& fen)
{
    TChessPosition position;
    ChessBoardType board{};
    EXPECT_TRUE(position.MakeBoardFromEPD(board, fen)) << fen;
    return board;
}

// A new ebook in a scratch folder.
class ScratchBook {
public:
    ScratchBook()
    {
        fBook.CreateDatabase(fFolder.File("test.4MD"));
        fBook.OpenDatabase(fFolder.File("test.4MD"));
    }
    TBook45& operator*() { return fBook; }
    TBook45* operator->() { return &fBook; }
    const ScratchFolder& Folder() const { return fFolder; }

    // Stores the position of fen with a numeric assessment and comment lines.
    void Store(const std::string& fen, std::int32_t numericAssessment = -32768,
               const std::vector<std::string>& comments = {})
    {
        TPositionInformation info;
        info.Board = Board(fen);
        info.NumericAssessment = numericAssessment;
        info.fComments = comments;
        fBook.UpdateEverything(info);
    }
    TPositionInformation Read(const std::string& fen)
    {
        TPositionInformation info;
        info.Board = Board(fen);
        fBook.FillInEverything(info);
        return info;
    }

private:
    ScratchFolder fFolder;
    TBook45 fBook;
};

// Answers the modal dialogs in turn from a queue (an empty queue rejects) and records the
// objectName of every dialog shown.
class ScopedModalScript {
public:
    using Answer = std::function<int(QDialog&)>;
    ScopedModalScript()
    {
        fPrevious = SetModalRunner([this](QDialog& dialog) {
            fShown.push_back(dialog.objectName().toStdString());
            if (fAnswers.empty())
                return static_cast<int>(QDialog::Rejected);
            Answer answer = std::move(fAnswers.front());
            fAnswers.pop_front();
            return answer(dialog);
        });
    }
    ~ScopedModalScript() { SetModalRunner(std::move(fPrevious)); }
    void Queue(Answer answer) { fAnswers.push_back(std::move(answer)); }
    const std::vector<std::string>& Shown() const { return fShown; }

private:
    TModalRunner fPrevious;
    std::deque<Answer> fAnswers;
    std::vector<std::string> fShown;
};

// Clicks the named button of the dialog and returns the result it closed with.
inline int Click(QDialog& dialog, const char* button)
{
    QPushButton* b = dialog.findChild<QPushButton*>(button);
    EXPECT_NE(b, nullptr) << button;
    if (b)
        b->click();
    return dialog.result();
}

inline ScopedModalScript::Answer Press(const char* button, bool tickDoNotShowAgain = false)
{
    return [button, tickDoNotShowAgain](QDialog& dialog) {
        if (QCheckBox* box = dialog.findChild<QCheckBox*>("DoNotDisplayAgainCheckBox"))
            box->setChecked(tickDoNotShowAgain);
        return Click(dialog, button);
    };
}

} // namespace epdtest
