#pragma once
// The start-up picture: a frameless window centred on the screen that goes
// away after `period` milliseconds, or at once on a key press or a mouse
// button pressed on it. Start-up may also close it early (close()).
#include <QPixmap>
#include <QWidget>

namespace keq::ui {

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    explicit CSplashWnd(QWidget* parent = nullptr);
    ~CSplashWnd() override;

    // Set by start-up before CreateSplash.
    int bitmapId = 165;
    int period = 2500;

    // Draws the picture at its size for this screen, shows the window centred
    // on the screen and starts the timer. A picture that cannot be read
    // gives an empty window of no size; start-up goes on either way. False
    // only when the window was already created.
    bool CreateSplash();

    // The id of the running timer, 0 when none.
    int timerId() const { return timerId_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Dismiss();

    QPixmap bitmap_;
    int timerId_ = 0;
    bool created_ = false;
};

} // namespace keq::ui
