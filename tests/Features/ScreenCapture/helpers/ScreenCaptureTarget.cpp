// A window of another process for the capture tests: a line of text and a colour block at fixed
// places of the screen, outside the window manager's reach. Prints "ready <window id>" once it
// has been painted; runs until it is terminated.
#include "ScreenCaptureTarget.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

using namespace pastrelo::test;

class Target final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const QPoint origin = captureTarget::windowRect.topLeft();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(36);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(captureTarget::textRect.translated(-origin), Qt::AlignCenter, captureTarget::text);
        painter.fillRect(captureTarget::blockRect.translated(-origin), captureTarget::blockColour);
        if (!m_painted) {
            m_painted = true;
            QTimer::singleShot(200, this, [this] {
                std::printf("ready %llu\n", static_cast<unsigned long long>(winId()));
                std::fflush(stdout);
            });
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Target window;
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(captureTarget::windowRect);
    window.show();
    return app.exec();
}
