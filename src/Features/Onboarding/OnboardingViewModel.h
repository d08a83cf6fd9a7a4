#pragma once

#include <QObject>

#include <functional>

namespace pastrelo {

// State of the first-run window: the slide shown and the way out. Completing onboarding
// records it, turns launch at login on and hands over to whoever opened the window.
class OnboardingViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int totalPages READ totalPages CONSTANT)
public:
    static inline const QString completedKey = QStringLiteral("hasCompletedOnboarding");
    static constexpr int pageCount = 5;

    explicit OnboardingViewModel(QObject* parent = nullptr);

    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page);
    int totalPages() const { return pageCount; }

    // Run once at the end of completeOnboarding(), synchronously.
    std::function<void()> onComplete;

    // The close button and the last slide's "Open Pastrelo" button.
    Q_INVOKABLE void completeOnboarding();

Q_SIGNALS:
    void currentPageChanged();

private:
    int m_currentPage = 0;
};

} // namespace pastrelo
