#include "LinkDetector.h"

#include <QSet>

#include <optional>

namespace pastrelo::LinkDetector {
namespace {

const QSet<QString>& topLevelDomains()
{
    static const QSet<QString> domains = [] {
        QSet<QString> set;
        // Country codes.
        const char* const countries =
            "ac ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bm bn bo br bs bt bw by bz "
            "ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do dz ec ee eg er es et eu fi fj fk "
            "fm fo fr ga gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht hu id ie il im in io iq ir "
            "is it je jm jo jp ke kg kh ki km kn kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc md me mg mh mk "
            "ml mm mn mo mp mq mr ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pl "
            "pm pn pr ps pt pw py qa re ro rs ru rw sa sb sc sd se sg sh si sk sl sm sn so sr ss st su sv sx sy sz tc "
            "td tf tg th tj tk tl tm tn to tr tt tv tw tz ua ug uk us uy uz va vc ve vg vi vn vu wf ws ye yt za zm zw";
        // Generic names in common use.
        const char* const generic =
            "com org net edu gov mil int info biz name pro aero coop museum mobi asia tel travel jobs cat arpa "
            "app dev page blog shop store online site website tech xyz club top icu vip live news wiki cloud design "
            "art moe link click space email zone today world life media studio agency digital network systems "
            "solutions software codes tools company global group team center city social support help run fun "
            "games video music movie photo photos pics gallery chat fyi ninja rocks guru expert academy school "
            "education university law legal money finance bank insure health care clinic dental fitness style "
            "fashion beauty food cafe pizza bar pub wine travel tours hotel house homes land estate properties "
            "build works engineering science energy eco garden farm bio green earth one plus new best buzz cool "
            "social stream tube film audio radio events tickets watch download review reviews community foundation "
            "church charity ngo gives";
        for (const char* list : {countries, generic}) {
            const QStringList words = QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& word : words)
                set.insert(word);
        }
        return set;
    }();
    return domains;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isLabelChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-');
}

// Characters that glue a position to the word before it: no link starts right after them.
bool gluesToPrevious(QChar c)
{
    return c.isLetterOrNumber() || QStringLiteral("._-@/%+~#=&?:\\").contains(c);
}

// Characters that end a link even without white space.
bool endsLink(QChar c)
{
    return c.isSpace() || QStringLiteral("<>\"\u201C\u201D\u2018\u2019\u00AB\u00BB").contains(c);
}

bool validTopLevel(const QString& label)
{
    if (label.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive) && label.size() > 4)
        return true;
    for (QChar c : label)
        if (c.unicode() > 127 || !c.isLetter())
            return false;
    return topLevelDomains().contains(label.toLower());
}

// Length of a host name with a known top-level domain at text[pos...end), or 0.
qsizetype domainLength(const QString& text, qsizetype pos, qsizetype end)
{
    qsizetype i = pos;
    while (i < end && (isLabelChar(text[i]) || text[i] == QLatin1Char('.')))
        ++i;
    while (i > pos && text[i - 1] == QLatin1Char('.'))
        --i; // a sentence's full stop
    const QStringList labels = text.mid(pos, i - pos).split(QLatin1Char('.'));
    if (labels.size() < 2)
        return 0;
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return 0;
    }
    return validTopLevel(labels.last()) ? i - pos : 0;
}

// Extends a link from pathStart over a port, path, query and fragment, then drops trailing
// punctuation, never going back past trimFloor.
qsizetype extendAndTrim(const QString& text, qsizetype pos, qsizetype pathStart, qsizetype trimFloor, qsizetype end)
{
    qsizetype i = pathStart;
    if (i < end && text[i] == QLatin1Char(':')) {
        qsizetype digits = i + 1;
        while (digits < end && text[digits].isDigit())
            ++digits;
        if (digits > i + 1)
            i = digits;
    }
    if (i < end && QStringLiteral("/?#").contains(text[i])) {
        while (i < end && !endsLink(text[i]))
            ++i;
    }
    // Trailing punctuation belongs to the sentence; a closing bracket stays only when it closes
    // one opened inside the link.
    static const QString closers = QStringLiteral(")]}");
    static const QString openers = QStringLiteral("([{");
    while (i > trimFloor) {
        const QChar last = text[i - 1];
        if (QStringLiteral(".,;:!?'*\u2026\u3001\u3002\uFF01\uFF0C\uFF1A\uFF1B\uFF1F").contains(last)) {
            --i;
            continue;
        }
        const qsizetype kind = closers.indexOf(last);
        if (kind >= 0) {
            const QStringView link = QStringView(text).mid(pos, i - pos);
            if (link.count(openers[kind]) < link.count(closers[kind])) {
                --i;
                continue;
            }
        }
        break;
    }
    return i - pos;
}

bool startsWithAt(const QString& text, qsizetype pos, QLatin1String prefix)
{
    return QStringView(text).mid(pos).startsWith(prefix, Qt::CaseInsensitive);
}

// A link that starts at pos, if any; only a scheme link when schemeOnly.
std::optional<LinkMatch> matchAt(const QString& text, qsizetype pos, qsizetype end, bool schemeOnly)
{
    // Scheme links.
    for (QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://"), QLatin1String("ftp://")}) {
        if (!startsWithAt(text, pos, scheme))
            continue;
        const qsizetype authorityStart = pos + scheme.size();
        qsizetype authorityEnd = authorityStart;
        while (authorityEnd < end && !endsLink(text[authorityEnd]) && !QStringLiteral("/?#").contains(text[authorityEnd]))
            ++authorityEnd;
        const qsizetype length = extendAndTrim(text, pos, authorityEnd, authorityStart, end);
        const QUrl url(text.mid(pos, length), QUrl::TolerantMode);
        if (length > scheme.size() && url.isValid() && !url.host().isEmpty())
            return LinkMatch{pos, length, url};
        return std::nullopt;
    }

    if (schemeOnly)
        return std::nullopt;

    // E-mail addresses, bare or with mailto:.
    const bool mailto = startsWithAt(text, pos, QLatin1String("mailto:"));
    const qsizetype localStart = mailto ? pos + 7 : pos;
    qsizetype at = localStart;
    while (at < end && (text[at].isLetterOrNumber() || QStringLiteral("._%+-").contains(text[at])))
        ++at;
    if (at > localStart && at < end && text[at] == QLatin1Char('@')) {
        const qsizetype domain = domainLength(text, at + 1, end);
        if (domain > 0) {
            const qsizetype length = at + 1 + domain - pos;
            const QString address = text.mid(localStart, at + 1 + domain - localStart);
            return LinkMatch{pos, length, QUrl(QStringLiteral("mailto:") + address)};
        }
    }
    if (mailto)
        return std::nullopt;

    // "www." names and bare domain names.
    const qsizetype domain = domainLength(text, pos, end);
    if (domain == 0)
        return std::nullopt;
    const qsizetype hostEnd = pos + domain;
    if (hostEnd < end && (text[hostEnd] == QLatin1Char('@') || text[hostEnd].isLetterOrNumber()
                          || text[hostEnd] == QLatin1Char('_')))
        return std::nullopt;
    const qsizetype length = extendAndTrim(text, pos, hostEnd, hostEnd, end);
    const QUrl url(QStringLiteral("http://") + text.mid(pos, length), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return LinkMatch{pos, length, url};
}

} // namespace

bool isWellFormedAddress(const QString& text)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && (text[i].isLetterOrNumber() || text[i] == u'+' || text[i] == u'-' || text[i] == u'.')
           && text[i].unicode() < 128)
        ++i;
    if (i == 0 || !text[0].isLetter() || !QStringView(text).mid(i).startsWith(u"://"))
        return false;
    i += 3;
    // User information before the host ("user@host"); never a path character.
    const qsizetype authorityEnd = [&] {
        qsizetype end = i;
        while (end < size && !QStringView(u"/?#").contains(text[end]) && !text[end].isSpace())
            ++end;
        return end;
    }();
    const qsizetype at = text.lastIndexOf(u'@', authorityEnd - 1);
    if (at >= i)
        i = at + 1;
    const qsizetype hostStart = i;
    if (i < size && text[i] == u'[') {
        while (i < authorityEnd && (text[i] == u'[' || text[i] == u':' || text[i] == u'.' || isHexDigit(text[i])))
            ++i;
        if (i >= authorityEnd || text[i] != u']' || i == hostStart + 1)
            return false;
        ++i;
    } else {
        while (i < authorityEnd && (isLabelChar(text[i]) || text[i] == u'.'))
            ++i;
        const QStringList labels = text.mid(hostStart, i - hostStart).split(u'.');
        for (qsizetype l = 0; l < labels.size(); ++l) {
            const QString& label = labels[l];
            // A trailing dot (a fully qualified name) is the only empty label allowed.
            if (label.isEmpty() && !(l == labels.size() - 1 && l > 0))
                return false;
            if (label.startsWith(u'-') || label.endsWith(u'-'))
                return false;
        }
    }
    if (i < authorityEnd && text[i] == u':') {
        const qsizetype portStart = ++i;
        while (i < authorityEnd && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
        if (i == portStart)
            return false;
    }
    if (i != authorityEnd)
        return false;
    for (; i < size; ++i) {
        if (text[i].isSpace() || endsLink(text[i]))
            return false;
    }
    return true;
}

std::vector<LinkMatch> links(const QString& text)
{
    std::vector<LinkMatch> found;
    const qsizetype size = text.size();
    qsizetype pos = 0;
    while (pos < size) {
        if (endsLink(text[pos])) {
            ++pos;
            continue;
        }
        qsizetype end = pos;
        while (end < size && !endsLink(text[end]))
            ++end;
        for (qsizetype i = pos; i < end;) {
            // After punctuation such as "URL:" only a link with a scheme may start.
            const bool glued = i > pos && gluesToPrevious(text[i - 1]);
            if (glued && text[i - 1].isLetterOrNumber()) {
                ++i;
                continue;
            }
            if (const auto match = matchAt(text, i, end, glued)) {
                found.push_back(*match);
                i += match->length;
            } else {
                ++i;
            }
        }
        pos = end;
    }
    return found;
}

} // namespace pastrelo::LinkDetector
