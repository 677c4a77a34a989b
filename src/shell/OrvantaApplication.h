#pragma once
// The program's application object. Its dispatch of every event is the last guard: an
// exception that a handler let out (Qt would end the program on it, and every open
// window's edits and the session lists would be lost) is shown once and the program goes
// on. Each handler still guards itself; what reaches here is counted, so tests see it.

#include <QApplication>

class TOrvantaApplication : public QApplication {
    Q_OBJECT
public:
    TOrvantaApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Exceptions that reached the dispatch since the start.
    int ExceptionsCaughtAtDispatch() const { return fExceptionsCaught; }

private:
    int fExceptionsCaught = 0;
};

// The running program's application object when it is one; none otherwise.
TOrvantaApplication* OrvantaApplication();
