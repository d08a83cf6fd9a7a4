#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace pastrelo::UserNotice {

// Something the user has to learn because their history or settings are at risk (a file moved
// aside, copies that cannot be saved), or because something they asked for could not be done
// and nothing else would show it. The system log is no place for it: a desktop user never
// reads it. The shell shows notices where they are seen (the tray icon's message, or a message
// window); until it has installed its presenter they wait, in order. Main thread.
struct Notice {
    QString title;
    QString message;
    bool operator==(const Notice&) const = default;
};
using Presenter = std::function<void(const Notice&)>;

void show(const QString& title, const QString& message);

// Installs the presenter and hands it the notices that were waiting; an empty one makes later
// notices wait again. Returns the previous presenter.
Presenter setPresenter(Presenter presenter);

// Notices given but not presented yet.
QList<Notice> waiting();

} // namespace pastrelo::UserNotice
