#pragma once

#include "Models/AppSettings.h"
#include "Models/ClipboardItem.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <functional>

namespace pastrelo {

class PrivacyManager;

// What the item cards need to decide masking, worked out once instead of at every redraw:
// the three privacy settings, read again only when the settings are saved or the panel opens,
// and the detector's verdict on each item's text, kept per item. Main thread only.
class SensitiveDisplayPolicy : public QObject {
    Q_OBJECT
public:
    struct Settings {
        bool detection = true;
        SensitiveContentAction action = SensitiveContentAction::hide;
        bool requireAuth = true;
        friend bool operator==(const Settings&, const Settings&) = default;
    };
    using Detector = std::function<bool(const QString&)>;
    using SettingsSource = std::function<AppSettings()>;

    static SensitiveDisplayPolicy& shared();

    // Reads the settings through the repository and the texts through the detector; tests
    // give their own.
    explicit SensitiveDisplayPolicy(QObject* parent = nullptr);
    SensitiveDisplayPolicy(SettingsSource settings, Detector detector, QObject* parent = nullptr);

    const Settings& settings() const { return m_settings; }
    // Reads the settings again; announces changed() when the three values moved.
    void refresh();

    bool isSensitive(const ClipboardItem& item);
    bool shouldMask(const ClipboardItem& item) { return isSensitive(item) && masks(); }
    bool masks() const;

    // What every search asks of an item: whether its text (for a file, its name and path) may be
    // secret, judged as with detection on on any thread; and whether it is hidden from a search
    // now: masked, and not unlocked in this session.
    static bool maySearchAsSecret(const ClipboardItem& item);
    bool hidesFromSearch(const ClipboardItem& item, const PrivacyManager* privacy);

    // Verdicts kept, for tests and benchmarks.
    qsizetype cachedVerdicts() const { return m_verdicts.size(); }

Q_SIGNALS:
    void changed();

private:
    bool verdict(const ClipboardItem& item);

    SettingsSource m_source;
    Detector m_detector;
    Settings m_settings;
    struct Verdict {
        std::size_t textHash;
        bool sensitive;
    };
    QHash<QUuid, Verdict> m_verdicts;
};

} // namespace pastrelo
