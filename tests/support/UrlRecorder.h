#pragma once

// Stands in for the desktop's handler of one URL scheme, so what the program opens through
// QDesktopServices is recorded instead of reaching a browser or file manager.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace pastrelo::test {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QString& scheme)
        : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }

private:
    QString m_scheme;
};

} // namespace pastrelo::test
