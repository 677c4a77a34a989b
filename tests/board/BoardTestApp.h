#pragma once
// One QApplication for the whole test program (the tests run on the offscreen platform).

#include <QApplication>

inline QApplication* BoardTestApp()
{
    static int argc = 1;
    static char name[] = "board_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance()
                                   ? qobject_cast<QApplication*>(QApplication::instance())
                                   : new QApplication(argc, argv);
    return app;
}
