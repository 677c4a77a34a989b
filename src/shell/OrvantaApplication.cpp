/*
 * Passes events to Qt's own dispatch inside a try block; an exception that leaves a handler is
 * counted and shown, and the event is then reported as not handled.
 */
#include "OrvantaApplication.h"

#include <exception>

#include "Utils.h"

TOrvantaApplication::TOrvantaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TOrvantaApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ++fExceptionsCaught;
        ShowCommandFailure(e);
    } catch (...) {
        ++fExceptionsCaught;
        ShowUnknownCommandFailure();
    }
    return false;
}

TOrvantaApplication* OrvantaApplication() { return qobject_cast<TOrvantaApplication*>(QCoreApplication::instance()); }
