#pragma once
// The splash screen shown while the program starts: a borderless window on top of the
// others with the program's name, its build and a picture.

#include <QWidget>

class QLabel;

class TSplashScreenDialog : public QWidget {
    Q_OBJECT
public:
    explicit TSplashScreenDialog(QWidget* parent = nullptr);

    QLabel* ProgramNameLabel = nullptr;
    QLabel* BuildLabel = nullptr;
    QLabel* Image1 = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};
