#pragma once

#include "Platform/DeviceAuthenticator.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace pastrelo::test {

// Holds each check open until the test answers it.
class HeldAuthenticator : public DeviceAuthenticator {
public:
    bool available = true;
    QStringList reasons;
    std::vector<Callback> open;

    bool canEvaluate(QString* why) const override
    {
        if (!available && why)
            *why = QStringLiteral("no authentication service");
        return available;
    }
    void evaluate(const QString& reason, Callback callback) override
    {
        reasons.append(reason);
        open.push_back(std::move(callback));
    }
    void answer(bool granted)
    {
        ASSERT_FALSE(open.empty());
        Callback callback = std::move(open.front());
        open.erase(open.begin());
        callback(granted ? AuthenticationResult::success()
                         : AuthenticationResult{AuthenticationResult::Status::cancelled, QStringLiteral("Cancelled")});
    }
};

} // namespace pastrelo::test
