#pragma once

// One table of what a search finds of a masked item, run against every list that searches: the
// history and both media tabs, for texts and for files named like secrets.
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pastrelo::test {

struct MaskedSearchSubject {
    QString secret;         // how the list shows the masked item
    QString decoy;          // and an item beside it, not masked, that shares `shared` with it
    const char* shared;     // part of the secret
    const char* wrongGuess; // that part with one character changed
    const char* whole;      // the whole secret
    const char* appName;    // part of the masked item's application name
    const char* pathPart;   // part of the masked file's folder, or nullptr
    std::function<QStringList(const QString& query)> shownFor;
    std::function<void(bool unlocked)> unlock;
};

inline void expectMaskedSearch(const MaskedSearchSubject& s)
{
    struct Case {
        const char* name;
        std::function<void()> state;
        const char* query;
        QStringList shown;
    };
    QStringList both{s.decoy, s.secret};
    both.sort();
    const auto nothing = [] {};
    std::vector<Case> cases = {
        {"masked: part of the secret", nothing, s.shared, {s.decoy}},
        {"masked: a wrong guess", nothing, s.wrongGuess, {}},
        {"masked: the whole secret", nothing, s.whole, {}},
        {"masked: the application name", nothing, s.appName, {s.secret}},
    };
    if (s.pathPart)
        cases.push_back({"masked: a folder of its path", nothing, s.pathPart, {}});
    cases.push_back({"unlocked", [&] { s.unlock(true); }, s.shared, both});
    cases.push_back({"unlocked: the whole secret", nothing, s.whole, {s.secret}});
    cases.push_back({"locked again", [&] { s.unlock(false); }, s.shared, {s.decoy}});
    cases.push_back({"locked again: a wrong guess", nothing, s.wrongGuess, {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.state();
        QStringList shown = s.shownFor(QString::fromUtf8(c.query));
        shown.sort();
        EXPECT_EQ(shown, c.shown) << c.query;
    }
}

} // namespace pastrelo::test
