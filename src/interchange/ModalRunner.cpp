#include "ModalRunner.h"

#include <QDialog>

namespace {
TModalRunner& Runner()
{
    static TModalRunner runner;
    return runner;
}
}  // namespace

int RunModalDialog(QDialog& dialog)
{
    if (Runner())
        return Runner()(dialog);
    return dialog.exec();
}

TModalRunner SetModalRunner(TModalRunner runner)
{
    TModalRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}
