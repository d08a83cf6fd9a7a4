#include "SensitiveDisplayPolicy.h"

#include "ItemCardRules.h"

#include "Core/Security/PrivacyManager.h"
#include "Core/Security/SensitiveDataDetector.h"
#include "Platform/NotificationCenter.h"
#include "Repositories/SettingsRepository.h"

#include <QCoreApplication>
#include <QPointer>

namespace pastrelo {
namespace {

// Beyond this many kept verdicts the map starts over; a verdict costs one detector run to
// make again.
constexpr qsizetype kMaxVerdicts = 200'000;

SensitiveDisplayPolicy::Settings fromRecord(const AppSettings& record)
{
    return {record.sensitiveContentDetection, record.sensitiveContentAction, record.requireAuthForSensitiveContent};
}

} // namespace

SensitiveDisplayPolicy& SensitiveDisplayPolicy::shared()
{
    static QPointer<SensitiveDisplayPolicy> instance;
    if (!instance)
        instance = new SensitiveDisplayPolicy(QCoreApplication::instance());
    return *instance;
}

SensitiveDisplayPolicy::SensitiveDisplayPolicy(QObject* parent)
    : SensitiveDisplayPolicy([] { return SettingsRepository::shared().load(); }, &SensitiveDataDetector::containsSensitiveData,
                             parent)
{
}

SensitiveDisplayPolicy::SensitiveDisplayPolicy(SettingsSource settings, Detector detector, QObject* parent)
    : QObject(parent), m_source(std::move(settings)), m_detector(std::move(detector))
{
    m_settings = fromRecord(m_source());
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(SettingsRepository::savedNotification(), this, [this](const Notification&) { refresh(); });
    center.addObserver(Notifications::windowWillOpen, this, [this](const Notification&) { refresh(); });
}

void SensitiveDisplayPolicy::refresh()
{
    const Settings fresh = fromRecord(m_source());
    if (fresh == m_settings)
        return;
    m_settings = fresh;
    Q_EMIT changed();
}

bool SensitiveDisplayPolicy::masks() const
{
    return ItemCardRules::masks(m_settings.action);
}

bool SensitiveDisplayPolicy::isSensitive(const ClipboardItem& item)
{
    return ItemCardRules::isSensitive(item, m_settings.detection, [&](const QString&) { return verdict(item); });
}

bool SensitiveDisplayPolicy::verdict(const ClipboardItem& item)
{
    // Keyed by the text as well as the id: a verdict never outlives the text it was made for.
    const QString& text = *item.text;
    const std::size_t textHash = qHash(text);
    if (auto found = m_verdicts.constFind(item.id); found != m_verdicts.cend() && found->textHash == textHash)
        return found->sensitive;
    const bool sensitive = m_detector(text);
    if (m_verdicts.size() >= kMaxVerdicts)
        m_verdicts.clear();
    m_verdicts.insert(item.id, {textHash, sensitive});
    return sensitive;
}

bool SensitiveDisplayPolicy::maySearchAsSecret(const ClipboardItem& item)
{
    return ItemCardRules::isSensitive(item, true, &SensitiveDataDetector::containsSensitiveData);
}

bool SensitiveDisplayPolicy::hidesFromSearch(const ClipboardItem& item, const PrivacyManager* privacy)
{
    return shouldMask(item) && !(privacy && privacy->isItemAuthenticated(item.id));
}

} // namespace pastrelo
