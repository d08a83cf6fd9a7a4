/*
 * Works out what one clipboard card shows and turns its clicks into signals. A change of item, of
 * the privacy settings or of the reveal runs through recompute(), which stores the text, masking
 * and preview kind; the other inputs are plain flags that the getters read directly. A click goes
 * from a snapshot taken at the press, through the rules in ItemCardRules, to a list of callbacks
 * that emitCallbacks() sends in order. Copy and Delete in the action row instead pass a timing
 * check based on when the row opened. Receivers may delete the card during a signal, so code that
 * continues afterwards checks that it still exists.
 */
#include "ClipboardItemRowModel.h"

#include "SensitiveDisplayPolicy.h"

#include "Core/Security/PrivacyManager.h"
#include "Services/PasteService.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QStyleHints>
#include <QVariantMap>

namespace pastrelo {

using ItemCardRules::Callback;

const QString ClipboardItemRowModel::revealReason = QStringLiteral("reveal sensitive clipboard content");

namespace {

// A directory or an unreadable file counts as missing. The disk is asked again at each probe, so a
// file deleted since the last recompute() is noticed at the next one.
ItemCardRules::FileProbe realFiles()
{
    return {[](const QString& path) {
        const QFileInfo info(path);
        return info.isFile() && info.isReadable();
    }};
}

// The action string is what triggerMenuEntry() compares against; an entry whose action has no
// branch there does nothing when chosen.
QVariantMap menuAction(const QString& action, const QString& text, const QString& symbol, bool destructive = false)
{
    return {{QStringLiteral("kind"), QStringLiteral("action")},
            {QStringLiteral("action"), action},
            {QStringLiteral("text"), text},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("destructive"), destructive}};
}

// A divider carries no other key, so a reader of the entries has to look at the kind first.
QVariantMap menuDivider()
{
    return {{QStringLiteral("kind"), QStringLiteral("divider")}};
}

} // namespace

ClipboardItemRowModel::ClipboardItemRowModel(QObject* parent)
    : ClipboardItemRowModel(nullptr, nullptr, nullptr, parent)
{
}

// Null privacy and policy fall back to the shared objects here, while a null paste service stays
// null until copyItem() needs one. The metrics are computed from m_style, which works because
// m_style is declared before m_metrics and has its default by then.
ClipboardItemRowModel::ClipboardItemRowModel(PasteService* paste, PrivacyManager* privacy,
                                             SensitiveDisplayPolicy* policy, QObject* parent)
    : QObject(parent)
    , m_paste(paste)
    , m_privacy(privacy ? privacy : &PrivacyManager::shared())
    , m_policy(policy ? policy : &SensitiveDisplayPolicy::shared())
    , m_files(realFiles())
    , m_metrics(ItemCardRules::metrics(m_style))
    , m_clock([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    })
{
    // A settings change keeps the reveal flag and works out the text and masking again around it.
    connect(m_policy, &SensitiveDisplayPolicy::changed, this, &ClipboardItemRowModel::recompute);
    // Each opening of the panel locks again what the previous one revealed.
    connect(m_privacy, &PrivacyManager::sessionRevisionChanged, this, [this] { setRevealed(false); });
    // With no item yet, this puts the derived values into their empty state.
    recompute();
}

ClipboardItemRowModel::~ClipboardItemRowModel() = default;

// The preview kind depends on the file checks, so a new probe has to run them again.
void ClipboardItemRowModel::setFileProbe(ItemCardRules::FileProbe probe)
{
    m_files = std::move(probe);
    recompute();
}

void ClipboardItemRowModel::setItem(const ClipboardItem& item)
{
    // An empty m_item compares unequal to any item, so the first one is always taken.
    if (m_item == item)
        return;
    // Another item, or this one changed: whatever was revealed is masked again.
    m_item = item;
    // The flag is written directly rather than through setRevealed(), which would run recompute()
    // an extra time. It must be cleared before the recompute below, or the new item would be
    // worked out as revealed.
    m_isRevealed = false;
    // A press that began on the previous item must not decide a click on this one.
    m_pendingPress.reset();
    Q_EMIT inputsChanged();
    recompute();
}

QVariant ClipboardItemRowModel::itemVariant() const
{
    return m_item ? QVariant::fromValue(*m_item) : QVariant();
}

// The type must match exactly. An undefined or empty value from QML is ignored and leaves the
// current item in place; it does not clear the card.
void ClipboardItemRowModel::setItemVariant(const QVariant& value)
{
    // The item has no empty form, so it is read in place rather than through value<>().
    if (value.metaType() == QMetaType::fromType<ClipboardItem>())
        setItem(*static_cast<const ClipboardItem*>(value.constData()));
}

// Stores a flag that affects neither the text nor the preview, so no recompute() is needed. Both
// signals go out because a flag is an input and also feeds shown values: isSelected, for example,
// changes isHighlighted and look. An equal value emits nothing.
template <typename T>
void ClipboardItemRowModel::setInput(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

void ClipboardItemRowModel::setSelected(bool value) { setInput(m_isSelected, value); }
// Flags kept in m_press are copied by pressBegan(), so a later change does not alter a click
// already under way.
void ClipboardItemRowModel::setSelectionMode(bool value) { setInput(m_press.isSelectionMode, value); }
void ClipboardItemRowModel::setInMultiSelect(bool value) { setInput(m_press.isInMultiSelect, value); }
void ClipboardItemRowModel::setActionsExpanded(bool value)
{
    // This compares with the old flag, so it must run before setInput() below. Setting true again
    // while the row is open keeps the original opening time.
    if (value && !m_press.isActionsExpanded)
        m_actionsShownAt = m_clock();
    // Closing forgets both times, so a press made on the old row cannot count for the next
    // opening.
    if (!value) {
        m_actionsShownAt.reset();
        m_actionPressAt.reset();
    }
    setInput(m_press.isActionsExpanded, value);
}
void ClipboardItemRowModel::setAnyActionsExpanded(bool value) { setInput(m_press.anyActionsExpanded, value); }
// The presence flags tell the click rules which callbacks exist. This one also decides whether the
// context menu offers Paste.
void ClipboardItemRowModel::setHasPaste(bool value) { setInput(m_presence.paste, value); }
void ClipboardItemRowModel::setHasToggleMultiSelect(bool value) { setInput(m_presence.toggleMultiSelect, value); }
void ClipboardItemRowModel::setHasShiftSelect(bool value) { setInput(m_presence.shiftSelect, value); }
void ClipboardItemRowModel::setHasCommandSelect(bool value) { setInput(m_presence.commandSelect, value); }
void ClipboardItemRowModel::setHasToggleActions(bool value) { setInput(m_presence.toggleActions, value); }
void ClipboardItemRowModel::setHasCloseActions(bool value) { setInput(m_presence.closeActions, value); }

// Replaces all the flags together and announces them once, without comparing them with the old
// ones.
void ClipboardItemRowModel::setPresence(const ItemCardRules::Presence& presence)
{
    m_presence = presence;
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

// The density changes sizes only, and those properties notify through inputsChanged, so changed()
// is not needed.
void ClipboardItemRowModel::setStyle(InterfaceStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    m_metrics = ItemCardRules::metrics(style);
    Q_EMIT inputsChanged();
}

QString ClipboardItemRowModel::styleName() const
{
    return rawValue(m_style);
}

void ClipboardItemRowModel::setStyleName(const QString& name)
{
    setStyle(interfaceStyleFromRawValue(name).value_or(InterfaceStyle::comfortable));
}

void ClipboardItemRowModel::setHovered(bool value)
{
    if (m_isHovered == value)
        return;
    m_isHovered = value;
    Q_EMIT changed();
}

// Revealing changes both the text and the preview kind, hence the full recompute().
void ClipboardItemRowModel::setRevealed(bool value)
{
    if (m_isRevealed == value)
        return;
    m_isRevealed = value;
    recompute();
}

void ClipboardItemRowModel::recompute()
{
    // Resetting the preview kind to text also protects the path and link getters, which read
    // m_item only for other kinds.
    if (!m_item) {
        m_isSensitive = false;
        m_shouldMask = false;
        m_displayText.clear();
        m_previewKind = ItemCardRules::PreviewKind::text;
        Q_EMIT changed();
        return;
    }
    const SensitiveDisplayPolicy::Settings& settings = m_policy->settings();
    m_isSensitive = m_policy->isSensitive(*m_item);
    // This stays true after a reveal. A masked item has shouldMask and isMasked both true; once
    // revealed, shouldMask is still true and isMasked is false, so the eye remains available to
    // hide it again.
    m_shouldMask = m_isSensitive && m_policy->masks();
    m_displayText = ItemCardRules::shownPrefix(
        ItemCardRules::displayText(*m_item, m_isSensitive, m_isRevealed, settings.action));
    // isMasked() reads m_shouldMask, so this has to follow its assignment above.
    m_previewKind = ItemCardRules::previewKind(*m_item, isMasked(), m_files);
    Q_EMIT changed();
}

QString ClipboardItemRowModel::itemIdText() const
{
    return m_item ? m_item->idString() : QString();
}

// The kind check comes first because m_item may be empty; a gifLink kind implies that an item is
// set.
QString ClipboardItemRowModel::gifURLString() const
{
    if (m_previewKind != ItemCardRules::PreviewKind::gifLink)
        return {};
    return m_item->gifURLString().value_or(QString());
}

QString ClipboardItemRowModel::gifFilePath() const
{
    return m_previewKind == ItemCardRules::PreviewKind::gifBytes ? m_item->imagePath.value_or(QString()) : QString();
}

// GIF files and still images share the item's imagePath field. The preview kind decides which of
// the two getters returns it, so at most one is filled.
QString ClipboardItemRowModel::imagePath() const
{
    return m_previewKind == ItemCardRules::PreviewKind::image ? m_item->imagePath.value_or(QString()) : QString();
}

QString ClipboardItemRowModel::headerText() const
{
    return m_item && m_item->sourceAppName ? m_item->sourceAppName->toUpper() : QString();
}

// Tests that a name is present, not that it has text: an empty source name still counts as a
// header.
bool ClipboardItemRowModel::hasHeader() const
{
    return m_item && m_item->sourceAppName.has_value();
}

QString ClipboardItemRowModel::eyeSymbol() const
{
    return m_isRevealed ? QStringLiteral("eye.slash") : QStringLiteral("eye");
}

QString ClipboardItemRowModel::eyeTooltip() const
{
    return m_isRevealed ? QStringLiteral("Hide sensitive content") : QStringLiteral("Reveal sensitive content");
}

// The card's star shows the current state, filled for a favorite. The context menu's symbol shows
// what choosing the entry would do, star.slash for a favorite.
QString ClipboardItemRowModel::starSymbol() const
{
    return isFavorite() ? QStringLiteral("star.fill") : QStringLiteral("star");
}

QString ClipboardItemRowModel::starTooltip() const
{
    return isFavorite() ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite");
}

QString ClipboardItemRowModel::pinSymbol() const
{
    return isPinned() ? QStringLiteral("pin.fill") : QStringLiteral("pin");
}

QString ClipboardItemRowModel::pinTooltip() const
{
    return isPinned() ? QStringLiteral("Unpin") : QStringLiteral("Pin");
}

QString ClipboardItemRowModel::optionsSymbol() const
{
    return isActionsExpanded() ? QStringLiteral("xmark") : QStringLiteral("ellipsis");
}

QString ClipboardItemRowModel::optionsTooltip() const
{
    return isActionsExpanded() ? QStringLiteral("Close options") : QStringLiteral("More options");
}

QString ClipboardItemRowModel::checkboxSymbol() const
{
    return isInMultiSelect() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

QString ClipboardItemRowModel::checkboxAccessibilityLabel() const
{
    return isInMultiSelect() ? QStringLiteral("Selected item checkbox") : QStringLiteral("Unselected item checkbox");
}

QString ClipboardItemRowModel::checkboxAccessibilityHint() const
{
    return isInMultiSelect() ? QStringLiteral("Double-tap to deselect") : QStringLiteral("Double-tap to select");
}

ItemCardRules::Look ClipboardItemRowModel::look() const
{
    return ItemCardRules::look(isHighlighted(), m_isHovered, isActionsExpanded());
}

QString ClipboardItemRowModel::lookName() const
{
    switch (look()) {
    case ItemCardRules::Look::rest: return QStringLiteral("rest");
    case ItemCardRules::Look::hover: return QStringLiteral("hover");
    case ItemCardRules::Look::highlighted: return QStringLiteral("highlighted");
    }
    return {};
}

// Built from the same m_displayText that the card shows, so what is spoken follows the masking
// too.
QString ClipboardItemRowModel::rowAccessibilityLabel() const
{
    if (!m_item)
        return {};
    return ItemCardRules::accessibilityLabel(*m_item, m_displayText, isSelectionMode(), isInMultiSelect());
}

QString ClipboardItemRowModel::rowAccessibilityHint() const
{
    return ItemCardRules::accessibilityHint(isSelectionMode(), isInMultiSelect());
}

// Without Paste there are six entries: copy, divider, favorite, pin, divider, delete. Favorite and
// Unfavorite share one action, as do Pin and Unpin, because the callback is the same either way.
QVariantList ClipboardItemRowModel::contextMenuEntries() const
{
    QVariantList entries;
    entries.append(menuAction(QStringLiteral("copy"), QStringLiteral("Copy"), copySymbol()));
    if (m_presence.paste)
        entries.append(menuAction(QStringLiteral("paste"), QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard")));
    entries.append(menuDivider());
    entries.append(isFavorite() ? menuAction(QStringLiteral("favorite"), QStringLiteral("Unfavorite"), QStringLiteral("star.slash"))
                                : menuAction(QStringLiteral("favorite"), QStringLiteral("Favorite"), QStringLiteral("star")));
    entries.append(isPinned() ? menuAction(QStringLiteral("pin"), QStringLiteral("Unpin"), QStringLiteral("pin.slash"))
                              : menuAction(QStringLiteral("pin"), QStringLiteral("Pin"), QStringLiteral("pin")));
    entries.append(menuDivider());
    entries.append(menuAction(QStringLiteral("delete"), QStringLiteral("Delete"), deleteSymbol(), true));
    return entries;
}

// The modifiers go onto a copy, so m_press itself stays free of them. If the row is open at the
// press and closes before the release, the click is still judged as made on an open row.
void ClipboardItemRowModel::pressBegan(int modifiers)
{
    ItemCardRules::PressState press = m_press;
    press.modifiers = Qt::KeyboardModifiers::fromInt(modifiers);
    m_pendingPress = press;
}

// A snapshot serves one click and is then dropped. With none waiting, the live flags are used.
ItemCardRules::PressState ClipboardItemRowModel::takePress()
{
    ItemCardRules::PressState press = m_pendingPress.value_or(m_press);
    m_pendingPress.reset();
    return press;
}

void ClipboardItemRowModel::contentClicked()
{
    emitCallbacks(ItemCardRules::contentClick(takePress(), m_presence));
}

void ClipboardItemRowModel::checkboxClicked()
{
    emitCallbacks(ItemCardRules::checkboxClick(takePress(), m_presence));
}

void ClipboardItemRowModel::optionsClicked()
{
    emitCallbacks(ItemCardRules::optionsClick(takePress().isActionsExpanded, m_presence));
}

void ClipboardItemRowModel::starClicked()
{
    emitCallbacks(ItemCardRules::markClick(Callback::favorite, takePress(), m_presence));
}

void ClipboardItemRowModel::pinClicked()
{
    emitCallbacks(ItemCardRules::markClick(Callback::pin, takePress(), m_presence));
}

// The reveal is not a callback, so the rules receive none for it and return just what else the
// click reports. Those signals go first, and a receiver may delete the card, hence the check
// before toggling.
void ClipboardItemRowModel::eyeClicked()
{
    QPointer<ClipboardItemRowModel> alive(this);
    emitCallbacks(ItemCardRules::markClick(std::nullopt, takePress(), m_presence));
    if (alive)
        toggleReveal();
}

void ClipboardItemRowModel::actionPressBegan()
{
    m_actionPressAt = m_clock();
}

// Without a press (assistive technology) the click is judged at its own time.
bool ClipboardItemRowModel::actionButtonTakesClick()
{
    // The press time counts, not the release. With a 400 ms interval and a row shown at 1000, a
    // press at 1200 is refused even if released at 1600, while one at 1450 is accepted.
    const std::chrono::milliseconds pressedAt = m_actionPressAt.value_or(m_clock());
    // Cleared for a refused click as well, so the next click needs its own press time.
    m_actionPressAt.reset();
    const std::chrono::milliseconds interval = m_doubleClickInterval.value_or(
        std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    return m_press.isActionsExpanded && ItemCardRules::actionButtonTakesClick(m_actionsShownAt, pressedAt, interval);
}

void ClipboardItemRowModel::copyButtonClicked()
{
    if (!actionButtonTakesClick())
        return;
    // The copy comes first because the callbacks may delete this card, and copyItem() needs its
    // item.
    copyItem();
    emitCallbacks(ItemCardRules::afterCopyButton(m_presence));
}

void ClipboardItemRowModel::deleteButtonClicked()
{
    if (!actionButtonTakesClick())
        return;
    emitCallbacks(ItemCardRules::deleteButton(m_presence));
}

// Copies the stored item itself, not m_displayText, so masking does not change what is written.
void ClipboardItemRowModel::copyItem()
{
    if (!m_item)
        return;
    // A given service that has since been destroyed reads as null here, and the shared one takes
    // over.
    PasteService& service = m_paste ? *m_paste : PasteService::shared();
    // The result is not shown: a failed write leaves the clipboard as it was.
    service.copy({*m_item}, QStringLiteral("\n"));
}

void ClipboardItemRowModel::toggleReveal()
{
    if (!m_item || !m_privacy)
        return;
    // Kept by value because the card may hold another item by the time the prompt is answered.
    const QUuid id = m_item->id;
    if (m_isRevealed) {
        // Hiding also withdraws the unlock, so when authentication is required the next reveal
        // asks again.
        m_privacy->unmarkItemAuthenticated(id);
        setRevealed(false);
        return;
    }
    // The eye reads the settings as they are at the click.
    m_policy->refresh();
    // Read after the refresh, since the policy's changed signal updates the values behind it. If
    // the item no longer needs masking, there is nothing to reveal.
    if (!showsEye())
        return;
    if (m_policy->settings().requireAuth && !m_privacy->isItemAuthenticated(id)) {
        // Taken before asking: if it is 7 now and 8 when the answer comes, the grant is dropped.
        const int revision = m_privacy->sessionRevision();
        QPointer<PrivacyManager> privacy(m_privacy);
        m_privacy->authenticateUser(revealReason, this, [this, privacy, id, revision](bool granted) {
            // A prompt that outlived its panel opening unlocks nothing in the next one.
            if (!granted || !privacy || privacy->sessionRevision() != revision)
                return;
            // The grant belongs to the item that was asked about, so it is recorded even if the
            // card has moved on to another. The reveal below needs the card to still show that
            // item.
            privacy->markItemAuthenticated(id);
            if (m_item && m_item->id == id)
                setRevealed(true);
        });
        return;
    }
    m_privacy->markItemAuthenticated(id);
    setRevealed(true);
}

// Menu choices skip the press snapshot and the click rules. Paste checks its presence flag again,
// and an unknown action does nothing.
void ClipboardItemRowModel::triggerMenuEntry(const QString& action)
{
    if (action == QLatin1String("copy"))
        copyItem(); // the menu's Copy leaves an open action row open
    else if (action == QLatin1String("paste"))
        emitCallbacks(m_presence.paste ? std::vector{Callback::paste} : std::vector<Callback>{});
    else if (action == QLatin1String("favorite"))
        emitCallbacks({Callback::favorite});
    else if (action == QLatin1String("pin"))
        emitCallbacks({Callback::pin});
    else if (action == QLatin1String("delete"))
        emitCallbacks({Callback::deleteItem});
}

// The list belongs to the caller's stack, not to the card, so looping over it stays valid after a
// receiver deletes the card. No member may be touched after an emit without checking alive first.
void ClipboardItemRowModel::emitCallbacks(const std::vector<Callback>& callbacks)
{
    // A callback may destroy this card (a delete, a list reset): stop when it is gone.
    QPointer<ClipboardItemRowModel> alive(this);
    for (Callback callback : callbacks) {
        if (!alive)
            return;
        switch (callback) {
        case Callback::select: Q_EMIT select(); break;
        case Callback::deleteItem: Q_EMIT deleteItem(); break;
        case Callback::pin: Q_EMIT pin(); break;
        case Callback::favorite: Q_EMIT favorite(); break;
        case Callback::paste: Q_EMIT paste(); break;
        case Callback::toggleMultiSelect: Q_EMIT toggleMultiSelect(); break;
        case Callback::shiftSelect: Q_EMIT shiftSelect(); break;
        case Callback::commandSelect: Q_EMIT commandSelect(); break;
        case Callback::toggleActions: Q_EMIT toggleActions(); break;
        case Callback::closeActions: Q_EMIT closeActions(); break;
        }
    }
}

} // namespace pastrelo
