// A small X client for the platform tests, run as a separate process:
//   own TYPE FILE [TYPE FILE ...]  takes the CLIPBOARD with these representations and prints
//                                  "read TYPE" for each type another client asks for
//   window                         shows a line edit and prints "text:<percent-encoded>" on
//                                  every change of its text, "focused" when it takes the
//                                  keyboard focus and "key KEY MODIFIERS" for every key press
// Prints "ready <pid> <window id>" once it is set up; runs until it is terminated.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class LoggingMimeData : public QMimeData {
protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        say("read " + mimeType.toLatin1());
        return QMimeData::retrieveData(mimeType, type);
    }
};

// Reports every key press it sees, so a failed paste shows whether the keystroke arrived.
class KeyLogger : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            say("key " + QByteArray::number(key->key(), 16) + ' ' + QByteArray::number(int(key->modifiers()), 16));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("own")) {
        auto* mime = new LoggingMimeData;
        for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
            QFile file(args.at(i + 1));
            if (!file.open(QIODevice::ReadOnly))
                return 2;
            mime->setData(args.at(i), file.readAll());
        }
        QGuiApplication::clipboard()->setMimeData(mime);
        say("ready " + QByteArray::number(QCoreApplication::applicationPid()) + " 0");
        return app.exec();
    }
    if (args.value(0) == QLatin1String("window")) {
        QWidget window;
        window.setWindowTitle(QStringLiteral("helper"));
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit(&window);
        KeyLogger keyLogger;
        edit->installEventFilter(&keyLogger);
        layout->addWidget(edit);
        window.resize(320, 80);
        QObject::connect(edit, &QLineEdit::textChanged, [](const QString& text) {
            say("text:" + QUrl::toPercentEncoding(text));
        });
        // Keys sent before Qt has taken the focus in would go nowhere: say when it has.
        QObject::connect(&app, &QApplication::focusChanged, [edit](QWidget*, QWidget* now) {
            if (now == edit)
                say("focused");
        });
        window.show();
        window.activateWindow();
        edit->setFocus();
        QTimer::singleShot(0, &window, [&] {
            say("ready " + QByteArray::number(QCoreApplication::applicationPid()) + ' '
                + QByteArray::number(quint64(window.winId())));
        });
        return app.exec();
    }
    return 64;
}
