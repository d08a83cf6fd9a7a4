#include "UserNotice.h"

namespace pastrelo::UserNotice {
namespace {

struct State {
    Presenter presenter;
    QList<Notice> waiting;
};

State& state()
{
    static State instance;
    return instance;
}

} // namespace

void show(const QString& title, const QString& message)
{
    State& s = state();
    if (s.presenter)
        s.presenter({title, message});
    else
        s.waiting.append({title, message});
}

Presenter setPresenter(Presenter presenter)
{
    State& s = state();
    Presenter previous = std::exchange(s.presenter, std::move(presenter));
    if (s.presenter) {
        const QList<Notice> waiting = std::exchange(s.waiting, {});
        for (const Notice& notice : waiting)
            s.presenter(notice);
    }
    return previous;
}

QList<Notice> waiting()
{
    return state().waiting;
}

} // namespace pastrelo::UserNotice
