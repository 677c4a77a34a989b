// Opening an ebook only reads it, whether the user opens it from the menu or the program
// reopens it at start-up: the file keeps its bytes and its modification time while it is
// shown, until something in it is changed.

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

#include "ApplicationMenu.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "MainWindow.h"
#include "ShellTestSupport.h"

using namespace shelltest;

namespace {

class EbookOpening : public FreshAccount {
protected:
    std::unique_ptr<TORVMainForm> Start()
    {
        auto form = std::make_unique<TORVMainForm>();
        form->FormActivate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->StartupTaskTimer->isActive(); }, 5000));
        return form;
    }
    // Dated an hour back, so that a write now shows in the file's time.
    void Backdate(const fs::path& file)
    {
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
        fTime = fs::last_write_time(file);
        fBytes = ReadText(file);
    }
    void ExpectUnwritten(const fs::path& file)
    {
        QTest::qWait(600);   // the window's delayed refresh has run
        EXPECT_EQ(fs::last_write_time(file), fTime);
        EXPECT_TRUE(ReadText(file) == fBytes);
    }
    fs::file_time_type fTime;
    std::string fBytes;
};

TEST_F(EbookOpening, OpeningTheSampleOpeningsWritesNothing)
{
    const fs::path sample = fs::path(ORVANTA_SAMPLE_DATA_DIR) / "Sample Openings.4MD";
    ASSERT_TRUE(fs::exists(sample)) << "no sample data: " << sample << " (ORVANTA_DATA_DIR)";
    const fs::path file = fRoot / "ebooks" / "Sample Openings.4MD";
    fs::create_directories(file.parent_path());
    fs::copy_file(sample, file);
    ScopedScriptedDialogs dialogs;

    auto form = Start();
    Backdate(file);
    form->EbookWindowRegistry()->fRunFilePicker = [&](const TEbookFilePickerRequest&) {
        return QStringList{QString::fromStdString(file.string())};
    };
    form->ApplicationMenu()->Action("MacMenuFileOpenEbook")->trigger();
    ASSERT_EQ(form->EbookWindowRegistry()->EbookWindows().size(), 1u);
    ExpectUnwritten(file);
    form->close();
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Reopened at the next start with the last session, the preferences applied to it.
    Backdate(file);
    form = Start();
    ASSERT_EQ(form->EbookWindowRegistry()->EbookWindows().size(), 1u);
    ExpectUnwritten(file);
    form->close();
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
