// Another application for the paste tests: a window that takes the paste keystroke and
// reports on standard output what it received.
//   pastrelo_paste_target text    a line edit; prints "text:<hex of UTF-8>" at each change
//   pastrelo_paste_target image   a plain widget; on Ctrl+V prints "image:<w>x<h>:<#rrggbb of pixel 0,0>"
// It prints "ready" once its window is active.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class ImageTarget : public QWidget {
public:
    ImageTarget() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!event->matches(QKeySequence::Paste)) {
            QWidget::keyPressEvent(event);
            return;
        }
        const QImage image = QApplication::clipboard()->image();
        if (image.isNull()) {
            say("image:none");
            return;
        }
        say("image:" + QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()) + ':'
            + image.pixelColor(0, 0).name().toLatin1());
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("text");

    QWidget window;
    window.setWindowTitle(QStringLiteral("Paste target"));
    window.resize(320, 120);
    auto* layout = new QVBoxLayout(&window);
    QWidget* focusTarget = nullptr;
    if (mode == QLatin1String("image")) {
        focusTarget = new ImageTarget;
    } else {
        auto* edit = new QLineEdit;
        QObject::connect(edit, &QLineEdit::textChanged, [](const QString& text) { say("text:" + text.toUtf8().toHex()); });
        focusTarget = edit;
    }
    layout->addWidget(focusTarget);
    window.show();
    window.activateWindow();
    focusTarget->setFocus();

    bool announced = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!announced && window.isActiveWindow()) {
            announced = true;
            say("ready");
        }
    });
    poll.start(20);
    return app.exec();
}
