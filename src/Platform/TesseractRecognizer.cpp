#include "TesseractRecognizer.h"

#include "InkComponents.h"
#include "LinkDetector.h"
#include "SystemLog.h"
#include "TextLineMeasure.h"

#include <QDir>
#include <QHash>
#include <QtMath>

// Declarations only: the library is opened at the first recognition, not linked, so a start does
// not load it and its few dozen dependencies.
#include <tesseract/capi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <dlfcn.h>

namespace pastrelo {
namespace {

// Primary language subtags (ISO 639) to Tesseract model names.
const QHash<QString, QString>& languageTable()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("af"), QStringLiteral("afr")}, {QStringLiteral("am"), QStringLiteral("amh")},
        {QStringLiteral("ar"), QStringLiteral("ara")}, {QStringLiteral("ars"), QStringLiteral("ara")},
        {QStringLiteral("as"), QStringLiteral("asm")}, {QStringLiteral("az"), QStringLiteral("aze")},
        {QStringLiteral("be"), QStringLiteral("bel")}, {QStringLiteral("bg"), QStringLiteral("bul")},
        {QStringLiteral("bn"), QStringLiteral("ben")}, {QStringLiteral("bo"), QStringLiteral("bod")},
        {QStringLiteral("bs"), QStringLiteral("bos")}, {QStringLiteral("ca"), QStringLiteral("cat")},
        {QStringLiteral("cs"), QStringLiteral("ces")}, {QStringLiteral("cy"), QStringLiteral("cym")},
        {QStringLiteral("da"), QStringLiteral("dan")}, {QStringLiteral("de"), QStringLiteral("deu")},
        {QStringLiteral("el"), QStringLiteral("ell")}, {QStringLiteral("en"), QStringLiteral("eng")},
        {QStringLiteral("eo"), QStringLiteral("epo")}, {QStringLiteral("es"), QStringLiteral("spa")},
        {QStringLiteral("et"), QStringLiteral("est")}, {QStringLiteral("eu"), QStringLiteral("eus")},
        {QStringLiteral("fa"), QStringLiteral("fas")}, {QStringLiteral("fi"), QStringLiteral("fin")},
        {QStringLiteral("fil"), QStringLiteral("tgl")}, {QStringLiteral("fr"), QStringLiteral("fra")},
        {QStringLiteral("ga"), QStringLiteral("gle")}, {QStringLiteral("gl"), QStringLiteral("glg")},
        {QStringLiteral("gu"), QStringLiteral("guj")}, {QStringLiteral("he"), QStringLiteral("heb")},
        {QStringLiteral("iw"), QStringLiteral("heb")}, {QStringLiteral("hi"), QStringLiteral("hin")},
        {QStringLiteral("hr"), QStringLiteral("hrv")}, {QStringLiteral("hu"), QStringLiteral("hun")},
        {QStringLiteral("hy"), QStringLiteral("hye")}, {QStringLiteral("id"), QStringLiteral("ind")},
        {QStringLiteral("is"), QStringLiteral("isl")}, {QStringLiteral("it"), QStringLiteral("ita")},
        {QStringLiteral("ja"), QStringLiteral("jpn")}, {QStringLiteral("ka"), QStringLiteral("kat")},
        {QStringLiteral("kk"), QStringLiteral("kaz")}, {QStringLiteral("km"), QStringLiteral("khm")},
        {QStringLiteral("kn"), QStringLiteral("kan")}, {QStringLiteral("ko"), QStringLiteral("kor")},
        {QStringLiteral("ky"), QStringLiteral("kir")}, {QStringLiteral("lo"), QStringLiteral("lao")},
        {QStringLiteral("lt"), QStringLiteral("lit")}, {QStringLiteral("lv"), QStringLiteral("lav")},
        {QStringLiteral("mk"), QStringLiteral("mkd")}, {QStringLiteral("ml"), QStringLiteral("mal")},
        {QStringLiteral("mn"), QStringLiteral("mon")}, {QStringLiteral("mr"), QStringLiteral("mar")},
        {QStringLiteral("ms"), QStringLiteral("msa")}, {QStringLiteral("mt"), QStringLiteral("mlt")},
        {QStringLiteral("my"), QStringLiteral("mya")}, {QStringLiteral("nb"), QStringLiteral("nor")},
        {QStringLiteral("ne"), QStringLiteral("nep")}, {QStringLiteral("nl"), QStringLiteral("nld")},
        {QStringLiteral("nn"), QStringLiteral("nor")}, {QStringLiteral("no"), QStringLiteral("nor")},
        {QStringLiteral("or"), QStringLiteral("ori")}, {QStringLiteral("pa"), QStringLiteral("pan")},
        {QStringLiteral("pl"), QStringLiteral("pol")}, {QStringLiteral("ps"), QStringLiteral("pus")},
        {QStringLiteral("pt"), QStringLiteral("por")}, {QStringLiteral("ro"), QStringLiteral("ron")},
        {QStringLiteral("ru"), QStringLiteral("rus")}, {QStringLiteral("si"), QStringLiteral("sin")},
        {QStringLiteral("sk"), QStringLiteral("slk")}, {QStringLiteral("sl"), QStringLiteral("slv")},
        {QStringLiteral("sq"), QStringLiteral("sqi")}, {QStringLiteral("sr"), QStringLiteral("srp")},
        {QStringLiteral("sv"), QStringLiteral("swe")}, {QStringLiteral("sw"), QStringLiteral("swa")},
        {QStringLiteral("ta"), QStringLiteral("tam")}, {QStringLiteral("te"), QStringLiteral("tel")},
        {QStringLiteral("tg"), QStringLiteral("tgk")}, {QStringLiteral("th"), QStringLiteral("tha")},
        {QStringLiteral("tl"), QStringLiteral("tgl")}, {QStringLiteral("tr"), QStringLiteral("tur")},
        {QStringLiteral("uk"), QStringLiteral("ukr")}, {QStringLiteral("ur"), QStringLiteral("urd")},
        {QStringLiteral("uz"), QStringLiteral("uzb")}, {QStringLiteral("vi"), QStringLiteral("vie")},
        {QStringLiteral("yi"), QStringLiteral("yid")},
    };
    return table;
}

TextRecognitionResult failure(const QString& message)
{
    TextRecognitionResult result;
    result.error = message;
    return result;
}

// The engine's C interface, looked up in the library once it is opened. Each pointer has the
// type of the declaration it stands for.
struct Library {
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit2) init = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetVariable) setVariable = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPISetRectangle) setRectangle = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorGetPageIteratorConst) pageIterator = nullptr;
    decltype(&TessPageIteratorIsAtBeginningOf) isAtBeginningOf = nullptr;
    decltype(&TessPageIteratorBoundingBox) boundingBox = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) text = nullptr;
    decltype(&TessResultIteratorConfidence) confidence = nullptr;
    decltype(&TessResultIteratorWordIsFromDictionary) fromDictionary = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    // OpenMP's, from the library's own dependency; absent when it was built without it.
    void (*setDynamic)(int) = nullptr;
    void (*setThreads)(int) = nullptr;
    void (*setMaxActiveLevels)(int) = nullptr;
    QString error; // why it could not be opened; empty when it was
};

template <typename Function>
bool resolve(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

// Opened on first use and kept for the rest of the run.
const Library& library()
{
    static Library loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = ::dlopen(PASTRELO_TESSERACT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            loaded.error = QString::fromLocal8Bit(::dlerror());
            return;
        }
        const bool complete = resolve(handle, "TessBaseAPICreate", loaded.create)
            && resolve(handle, "TessBaseAPIDelete", loaded.destroy) && resolve(handle, "TessBaseAPIInit2", loaded.init)
            && resolve(handle, "TessBaseAPIEnd", loaded.end) && resolve(handle, "TessBaseAPIClear", loaded.clear)
            && resolve(handle, "TessBaseAPISetPageSegMode", loaded.setPageSegMode)
            && resolve(handle, "TessBaseAPISetVariable", loaded.setVariable)
            && resolve(handle, "TessBaseAPISetImage", loaded.setImage)
            && resolve(handle, "TessBaseAPISetSourceResolution", loaded.setSourceResolution)
            && resolve(handle, "TessBaseAPISetRectangle", loaded.setRectangle)
            && resolve(handle, "TessBaseAPIRecognize", loaded.recognize)
            && resolve(handle, "TessBaseAPIGetIterator", loaded.iterator)
            && resolve(handle, "TessResultIteratorDelete", loaded.deleteIterator)
            && resolve(handle, "TessResultIteratorNext", loaded.next)
            && resolve(handle, "TessResultIteratorGetPageIteratorConst", loaded.pageIterator)
            && resolve(handle, "TessPageIteratorIsAtBeginningOf", loaded.isAtBeginningOf)
            && resolve(handle, "TessPageIteratorBoundingBox", loaded.boundingBox)
            && resolve(handle, "TessResultIteratorGetUTF8Text", loaded.text)
            && resolve(handle, "TessResultIteratorConfidence", loaded.confidence)
            && resolve(handle, "TessResultIteratorWordIsFromDictionary", loaded.fromDictionary)
            && resolve(handle, "TessDeleteText", loaded.deleteText);
        if (!complete) {
            loaded = Library();
            loaded.error = QStringLiteral("%1 lacks part of its interface").arg(QLatin1String(PASTRELO_TESSERACT_LIBRARY));
            return;
        }
        resolve(handle, "omp_set_dynamic", loaded.setDynamic);
        resolve(handle, "omp_set_num_threads", loaded.setThreads);
        resolve(handle, "omp_set_max_active_levels", loaded.setMaxActiveLevels);
    });
    return loaded;
}

} // namespace

float TesseractRecognizer::lineScore(const std::vector<float>& characterConfidences)
{
    return TextLineMeasure::characterScore(characterConfidences);
}

QString TesseractRecognizer::withoutDirectionMarks(QString text)
{
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    });
    return text;
}

void TesseractRecognizer::EngineDeleter::operator()(tesseract::TessBaseAPI* api) const
{
    library().end(api);
    library().destroy(api);
}

QString TesseractRecognizer::defaultDataPath()
{
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        return QDir::cleanPath(prefix);
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

std::shared_ptr<TesseractRecognizer> TesseractRecognizer::shared()
{
    static const std::shared_ptr<TesseractRecognizer> instance = std::make_shared<TesseractRecognizer>();
    return instance;
}

TesseractRecognizer::TesseractRecognizer(QString dataPath)
    : m_dataPath(std::move(dataPath))
{
}

TesseractRecognizer::~TesseractRecognizer() = default;

int TesseractRecognizer::engineLoads() const
{
    std::lock_guard lock(m_mutex);
    return m_engineLoads;
}

QStringList TesseractRecognizer::installedLanguages(const QString& dataPath)
{
    QStringList codes;
    const QStringList files = QDir(dataPath).entryList({QStringLiteral("*.traineddata")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QString code = file.chopped(static_cast<qsizetype>(sizeof(".traineddata") - 1));
        // Orientation and equation models are not languages.
        if (code != QLatin1String("osd") && code != QLatin1String("equ"))
            codes.append(code);
    }
    return codes;
}

QString TesseractRecognizer::tesseractCode(const QString& languageTag)
{
    const QStringList parts = QString(languageTag).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    const QString language = parts.value(0).toLower();
    QString script;
    QString region;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i].size() == 4 && script.isEmpty())
            script = parts[i].toLower();
        else if ((parts[i].size() == 2 || parts[i].size() == 3) && region.isEmpty())
            region = parts[i].toUpper();
    }

    if (language == QLatin1String("zh") || language == QLatin1String("yue")) {
        const bool traditional = script == QLatin1String("hant")
            || (script.isEmpty()
                && (language == QLatin1String("yue") || region == QLatin1String("TW") || region == QLatin1String("HK")
                    || region == QLatin1String("MO")));
        return traditional ? QStringLiteral("chi_tra") : QStringLiteral("chi_sim");
    }
    if (language == QLatin1String("sr") && script == QLatin1String("latn"))
        return QStringLiteral("srp_latn");
    if (language == QLatin1String("uz") && script == QLatin1String("cyrl"))
        return QStringLiteral("uzb_cyrl");
    if (language == QLatin1String("az") && script == QLatin1String("cyrl"))
        return QStringLiteral("aze_cyrl");
    return languageTable().value(language);
}

QStringList TesseractRecognizer::tesseractLanguages(const QStringList& languageTags, const QStringList& installed)
{
    QStringList codes;
    for (const QString& tag : languageTags) {
        const QString code = tesseractCode(tag);
        if (!code.isEmpty() && installed.contains(code) && !codes.contains(code))
            codes.append(code);
    }
    return codes;
}


namespace {

// One line as the engine read it, in the prepared image's pixels.
struct ReadLine {
    QRect box;
    QString text;
    std::vector<ReadWord> words;
    QRect band; // the band of ink rows read as this one line, up to halfway to its neighbours
    QRect ink;  // that band's own rows of ink
};

// The lines of the engine's last recognition, walked character by character: a line's measures
// are taken from its words and their characters' confidences.
std::vector<ReadLine> readLines(const Library& tess, TessBaseAPI* api)
{
    std::vector<ReadLine> lines;
    const auto deleteIterator = [&tess](TessResultIterator* it) { tess.deleteIterator(it); };
    const std::unique_ptr<TessResultIterator, decltype(deleteIterator)> it(tess.iterator(api), deleteIterator);
    if (!it)
        return lines;
    const auto textAt = [&](TessPageIteratorLevel level) {
        char* text = tess.text(it.get(), level);
        if (!text)
            return QString();
        QString string = TesseractRecognizer::withoutDirectionMarks(QString::fromUtf8(text)).trimmed();
        tess.deleteText(text);
        return string;
    };
    bool lineOpen = false;
    do {
        const TessPageIterator* page = tess.pageIterator(it.get());
        if (!lineOpen || tess.isAtBeginningOf(page, tesseract::RIL_TEXTLINE)) {
            lineOpen = false;
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            // No box where the iterator stands on no text line (an empty or picture block).
            if (!tess.boundingBox(page, tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            ReadLine line;
            line.box = QRect(left, top, right - left, bottom - top);
            line.text = textAt(tesseract::RIL_TEXTLINE);
            lines.push_back(std::move(line));
            lineOpen = true;
        }
        std::vector<ReadWord>& words = lines.back().words;
        if (words.empty() || tess.isAtBeginningOf(page, tesseract::RIL_WORD))
            words.push_back(ReadWord{textAt(tesseract::RIL_WORD), tess.fromDictionary(it.get()) != 0, {}});
        words.back().characterConfidences.push_back(tess.confidence(it.get(), tesseract::RIL_SYMBOL));
    } while (tess.next(it.get(), tesseract::RIL_SYMBOL));
    return lines;
}

// Recognises part of the image the engine holds; a line's pieces (single-line mode) become
// one line.
std::vector<ReadLine> readRegion(const Library& tess, TessBaseAPI* api, const QRect& rect, TessPageSegMode mode)
{
    tess.setPageSegMode(api, mode);
    tess.setRectangle(api, rect.x(), rect.y(), rect.width(), rect.height());
    if (tess.recognize(api, nullptr) != 0)
        return {};
    std::vector<ReadLine> lines = readLines(tess, api);
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const ReadLine& l) { return l.text.isEmpty(); }), lines.end());
    if (mode != tesseract::PSM_SINGLE_LINE || lines.size() < 2)
        return lines;
    ReadLine joined = std::move(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        joined.box = joined.box.united(lines[i].box);
        joined.text += QLatin1Char(' ') + lines[i].text;
        std::move(lines[i].words.begin(), lines[i].words.end(), std::back_inserter(joined.words));
    }
    return {std::move(joined)};
}

void setImage(const Library& tess, TessBaseAPI* api, const QImage& gray, double scale)
{
    tess.setImage(api, gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
    tess.setSourceResolution(api, qRound(96 * scale)); // screen pixels, enlarged
}

// The script of a model's language where a second reading can tell it apart; Latin for the
// Latin-script models, unknown for the rest.
QChar::Script modelScript(const QString& code)
{
    static const QHash<QString, QChar::Script> scripts = [] {
        QHash<QString, QChar::Script> table;
        for (const char* name : {"ara", "fas", "urd", "pus", "snd", "uig"})
            table.insert(QLatin1String(name), QChar::Script_Arabic);
        for (const char* name : {"heb", "yid"})
            table.insert(QLatin1String(name), QChar::Script_Hebrew);
        for (const char* name : {"rus", "ukr", "bel", "bul", "mkd", "srp", "kaz", "kir", "mon", "tgk", "uzb_cyrl", "aze_cyrl"})
            table.insert(QLatin1String(name), QChar::Script_Cyrillic);
        for (const char* name : {"ell", "grc"})
            table.insert(QLatin1String(name), QChar::Script_Greek);
        for (const char* name : {"amh", "asm", "ben", "bod", "chi_sim", "chi_tra", "guj", "hin", "hye", "jpn", "kan", "kat",
                                 "khm", "kor", "lao", "mal", "mar", "mya", "nep", "ori", "pan", "sin", "tam", "tel", "tha"})
            table.insert(QLatin1String(name), QChar::Script_Unknown);
        return table;
    }();
    return scripts.value(code, QChar::Script_Latin);
}

// Below this score a line is read again with the models of the other scripts. Screen text in
// the main model's script scored 0.8 to 0.9; Arabic lines read by the English model alone,
// 0.30 to 0.43.
constexpr float kDoubtfulScore = 0.6f;

// The spaces the engine puts beside an address's punctuation taken out
// ("https: //www. example.org/ a b" -> "https://www.example.org/a b").
QString withoutSpacesAtPunctuation(const QString& text)
{
    QString compact;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u' ' && i > 0 && i + 1 < text.size()
            && (QStringView(u":/.").contains(text[i - 1]) || QStringView(u":/.").contains(text[i + 1])))
            continue;
        compact.append(c);
    }
    return compact;
}

// The first word of a line that starts like an address, so compacted.
std::optional<QString> leadingAddress(const QString& text)
{
    const QString lower = text.left(8).toLower();
    if (!lower.startsWith(QLatin1String("http")) && !lower.startsWith(QLatin1String("ftp")))
        return std::nullopt;
    return withoutSpacesAtPunctuation(text).section(u' ', 0, 0);
}

bool punctuationOnly(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Misreadings that still make a well-formed address, seen at small sizes: "ww." or "wuw." for
// "www." (three narrow letters read as two, or a bitmap font's "w" as "u"), an "l" read as "L"
// inside a word of the path ("reLease-notes") and a last "/" read as ",". Such a line is read at
// other enlargements too.
bool doubtfulHost(QStringView host)
{
    const qsizetype labelEnd = host.indexOf(u'.');
    const QStringView label = host.left(labelEnd);
    return labelEnd > 0 && label.size() >= 2 && label.size() <= 4 && label.compare(QLatin1String("www"), Qt::CaseInsensitive) != 0
        && std::all_of(label.begin(), label.end(), [](QChar c) { return QStringView(u"uvwUVW").contains(c); });
}

bool doubtfulPath(QStringView path)
{
    for (qsizetype i = 1; i + 1 < path.size(); ++i) {
        if (path[i].isUpper() && path[i - 1].isLower() && path[i + 1].isLower())
            return true;
    }
    return false;
}

// "https://host/a/b" as "https://host" and its path's segments ("", "a", "b").
std::pair<QStringView, QList<QStringView>> addressParts(const QString& address)
{
    const qsizetype hostStart = address.indexOf(QLatin1String("://")) + 3;
    const qsizetype pathStart = address.indexOf(u'/', hostStart);
    if (pathStart < 0)
        return {QStringView(address), {}};
    return {QStringView(address).left(pathStart), QStringView(address).mid(pathStart).split(u'/')};
}

bool doubtfulAddress(const QString& address)
{
    // An underlined address's closing "/" crosses the underline and may read as ",": no
    // address stands alone so.
    if (address.endsWith(u','))
        return true;
    const auto [origin, segments] = addressParts(address);
    return doubtfulHost(origin.mid(origin.indexOf(QLatin1String("://")) + 3))
        || std::any_of(segments.begin(), segments.end(), doubtfulPath);
}

// At 8 points each enlargement misread a different part of one address ("ww." in one,
// "reLease" in another): the host from a reading whose host is sound, each segment of the path
// from one whose segment is. Only readings of the same shape (scheme, number of segments) are
// joined, so no part comes from a line read apart differently.
std::optional<QString> mergedAddress(std::vector<QString> readings)
{
    // A reading whose last "/" came out as "," has a segment too few: it sets no shape.
    std::erase_if(readings, [](const QString& reading) { return reading.endsWith(u','); });
    if (readings.empty())
        return std::nullopt;
    const auto [firstOrigin, firstSegments] = addressParts(readings.front());
    const QStringView scheme = firstOrigin.left(firstOrigin.indexOf(QLatin1String("://")));
    std::optional<QStringView> origin;
    std::vector<std::optional<QStringView>> segments(static_cast<std::size_t>(firstSegments.size()));
    for (const QString& reading : readings) {
        const auto [o, parts] = addressParts(reading);
        if (parts.size() != firstSegments.size() || !o.startsWith(scheme))
            continue;
        if (!origin && !doubtfulHost(o.mid(o.indexOf(QLatin1String("://")) + 3)))
            origin = o;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            auto& segment = segments[static_cast<std::size_t>(i)];
            if (!segment && !doubtfulPath(parts[i]))
                segment = parts[i];
        }
    }
    if (!origin || std::any_of(segments.begin(), segments.end(), [](const auto& s) { return !s; }))
        return std::nullopt;
    QString merged = origin->toString();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            merged += u'/';
        merged += *segments[i];
    }
    if (!LinkDetector::isWellFormedAddress(merged))
        return std::nullopt;
    return merged;
}

// One line of the captured pixels, to be read again at another enlargement. Within its band: a
// line's box widened into the next line's ink read "www" as "etebel«". A pixel of ground above
// and below its ink: more took in a sliver of the line above, and a bitmap font's "www" read
// "wuw" at every enlargement.
QImage lineCrop(const ReadLine& line, const TesseractRecognizer::PreparedImage& prepared)
{
    const double s = prepared.scale;
    const QRect box = line.band.isEmpty() ? line.box.adjusted(-qRound(2 * s), -qRound(2 * s), qRound(2 * s), qRound(2 * s))
                                          : line.band.intersected(line.ink.adjusted(0, -qRound(s), 0, qRound(s)));
    const QRect source = QRect(qFloor((box.left() - prepared.margin) / s), qFloor((box.top() - prepared.margin) / s),
                               qCeil(box.width() / s) + 1, qCeil(box.height() / s) + 1)
                             .intersected(prepared.clean.rect());
    return source.isEmpty() ? QImage() : prepared.clean.copy(source);
}

// A fixed-pitch line (an editor's or a terminal's text) sets each glyph in a cell of one width,
// clear of the cell's edges, so the edges between two inked cells are columns without ink all
// along the line. The cells from its first glyph to its last are then the characters a reading
// must have, spaces included. Measured on screen captures and typed text: 102 fixed-pitch lines
// had 0.86 or more of such edges clear at their cell width; 277 proportional lines 0.82 at most
// at any width, most near 0.5. A short line (a command, a line of code) has fewer edges: with 10
// to 14 it must have every one clear. Of such lines, short code lines in bitmap and small fonts
// had all clear; short proportional ones ("Apples 12 3.40") 0.75 at most.
constexpr double kClearCellEdges = 0.85;
constexpr int kFewestCellEdges = 15;
constexpr int kFewestClearCellEdges = 10;

// The cells of a fixed-pitch line, in captured pixels: cell i spans the columns from
// floor(origin + i * width) up to the next cell's.
struct CellGrid {
    double width = 0;
    double origin = 0;
    int count = 0;
    int top = 0; // the line's rows of ink
    int bottom = 0;
    bool fewEdges = false; // a short line's, every edge clear
    int columnOf(int cell) const { return static_cast<int>(std::floor(origin + cell * width)); }
};

// A line whose own cells do not show (glyphs that touch, "==", "&&", "+=", close edges of a
// line of code, and a short one has few) may take the columns of another line of the region: an
// editor's or a terminal's lines share them.
std::optional<CellGrid> fixedPitchCells(const ReadLine& line, const TesseractRecognizer::PreparedImage& prepared,
                                        const CellGrid* columns = nullptr)
{
    if (line.ink.isEmpty())
        return std::nullopt;
    const double s = prepared.scale;
    const QImage& clean = prepared.clean;
    const int top = std::max(0, qFloor((line.ink.top() - prepared.margin) / s));
    const int bottom = std::min(clean.height() - 1, qCeil((line.ink.bottom() - prepared.margin) / s));
    if (bottom - top < 3)
        return std::nullopt;
    // Which columns of the line's rows hold ink, in captured pixels (the enlargement blurs them).
    const int width = clean.width();
    std::vector<int> inked(static_cast<std::size_t>(width) + 1, 0); // columns with ink left of x
    std::vector<bool> ink(static_cast<std::size_t>(width), false);
    for (int y = top; y <= bottom; ++y) {
        const uchar* row = clean.constScanLine(y);
        for (int x = 0; x < width; ++x)
            if (row[x] < 128)
                ink[static_cast<std::size_t>(x)] = true;
    }
    for (int x = 0; x < width; ++x)
        inked[static_cast<std::size_t>(x) + 1] = inked[static_cast<std::size_t>(x)] + (ink[static_cast<std::size_t>(x)] ? 1 : 0);
    const auto inkIn = [&](int from, int to) {
        from = std::clamp(from, 0, width);
        to = std::clamp(to, 0, width);
        return from < to && inked[static_cast<std::size_t>(to)] > inked[static_cast<std::size_t>(from)];
    };
    const auto first = std::find(ink.begin(), ink.end(), true);
    if (first == ink.end())
        return std::nullopt;
    const int left = static_cast<int>(first - ink.begin());
    const int right = static_cast<int>(ink.rend() - std::find(ink.rbegin(), ink.rend(), true)) - 1;
    const int height = bottom - top + 1;
    // The narrowest cell width whose edges are clear (twice the cell is clear as well). Glyph
    // cells are narrower than the line's ink is tall.
    const auto cellsAt = [&](double cell, double offset) {
        // From the middle of the first glyph's ink to the middle of the last one's: glyphs sit in
        // the middle of their cells, whatever their width.
        int firstEnd = left;
        while (firstEnd + 1 <= right && ink[static_cast<std::size_t>(firstEnd) + 1] && firstEnd + 1 - left < cell)
            ++firstEnd;
        int lastStart = right;
        while (lastStart - 1 >= left && ink[static_cast<std::size_t>(lastStart) - 1] && right - lastStart + 1 < cell)
            --lastStart;
        const double firstMiddle = (left + firstEnd) / 2.0;
        CellGrid grid;
        grid.width = cell;
        grid.origin = offset + std::floor((firstMiddle - offset) / cell) * cell;
        grid.count = qRound(((lastStart + right) / 2.0 - firstMiddle) / cell) + 1;
        grid.top = top;
        grid.bottom = bottom;
        return grid;
    };
    if (columns)
        return cellsAt(columns->width, columns->origin);
    for (double cell = std::max(3.0, 0.3 * height); cell <= height; cell += 0.05) {
        const int half = std::max(1, static_cast<int>(cell / 2));
        const double allowed = (1.0 - kClearCellEdges) * (right - left) / cell;
        for (double offset = left - cell; offset < left; offset += 0.25) {
            int edges = 0;
            int blocked = 0;
            for (int k = 1; blocked <= allowed; ++k) {
                const int x = static_cast<int>(std::floor(offset + k * cell));
                if (x >= right)
                    break;
                if (x <= left || !inkIn(x - half, x) || !inkIn(x + 1, x + 1 + half))
                    continue; // an edge beside a space or the line's end says nothing
                ++edges;
                blocked += ink[static_cast<std::size_t>(x)] ? 1 : 0;
            }
            if (edges >= kFewestCellEdges && blocked <= (1.0 - kClearCellEdges) * edges)
                return cellsAt(cell, offset);
            if (edges >= kFewestClearCellEdges && edges < kFewestCellEdges && blocked == 0) {
                CellGrid grid = cellsAt(cell, offset);
                grid.fewEdges = true;
                return grid;
            }
        }
    }
    return std::nullopt;
}

// One cell of a fixed-pitch line: its columns in captured pixels, one past the last.
struct Cell {
    int left = 0;
    int right = 0;
    bool inked = false;
    int glyph = -1; // the glyph's number among the lines laid over their cells together
};

// A fixed-pitch line to be laid over its cells.
struct CellLine {
    ReadLine* line = nullptr;
    CellGrid grid;
    std::vector<Cell> cells;
    int baseline = 0; // the row most of its inked cells end on
};

// The lowest row of a cell's ink.
int inkBottom(const QImage& clean, const CellGrid& grid, const Cell& cell)
{
    for (int y = grid.bottom; y >= grid.top; --y) {
        const uchar* row = clean.constScanLine(y);
        for (int x = cell.left; x < cell.right; ++x)
            if (row[x] < 128)
                return y;
    }
    return -1;
}

// At a whole pixel's pitch a font draws a glyph alike in every cell, so cells whose pixels are
// alike, from their lines' baselines, hold one character (8 pt text measured: at most one pixel
// 40 grey levels apart). Rows beyond a line's own ink are ground: they may hold its neighbour's.
bool sameGlyph(const QImage& clean, const CellLine& a, const Cell& ca, const CellLine& b, const Cell& cb, int up, int down)
{
    if (ca.right - ca.left != cb.right - cb.left || std::abs(a.grid.width - b.grid.width) > 0.05)
        return false;
    for (int dy = -up; dy <= down; ++dy) {
        const int ya = a.baseline + dy;
        const int yb = b.baseline + dy;
        const uchar* rowA = ya >= a.grid.top && ya <= a.grid.bottom ? clean.constScanLine(ya) : nullptr;
        const uchar* rowB = yb >= b.grid.top && yb <= b.grid.bottom ? clean.constScanLine(yb) : nullptr;
        for (int x = 0; x < ca.right - ca.left; ++x) {
            const int pa = rowA ? rowA[ca.left + x] : 255;
            const int pb = rowB ? rowB[cb.left + x] : 255;
            if (std::abs(pa - pb) >= 64)
                return false;
        }
    }
    return true;
}

// A bitmap font draws ":" and ";" as two small marks, one above the other, which no letter is;
// the models read its ";" (a dot over a short comma) as "7", "t", "z" or ":" at every
// enlargement. The lower mark on the baseline makes ":", below it ";". Its "!" is a thin bar
// over a dot.
std::optional<QChar> stackedMarks(const QImage& clean, const CellGrid& grid, const Cell& cell, int baseline)
{
    const int width = cell.right - cell.left;
    const int height = grid.bottom - grid.top + 1;
    std::vector<int> labels;
    const std::vector<InkComponents::Component> found
        = InkComponents::components(clean.copy(cell.left, grid.top, width, height), labels);
    if (found.size() != 2)
        return std::nullopt;
    const std::array<QRect, 2> marks{found[0].box, found[1].box};
    const int smallWidth = std::max(2, width / 2);
    const int smallHeight = std::max(3, height / 4);
    const auto small = [&](const QRect& mark) { return mark.width() <= smallWidth && mark.height() <= smallHeight; };
    const QRect& upper = marks[0].top() <= marks[1].top() ? marks[0] : marks[1];
    const QRect& lower = &upper == &marks[0] ? marks[1] : marks[0];
    if (upper.bottom() + 1 >= lower.top() || upper.right() < lower.left() || lower.right() < upper.left() || !small(lower))
        return std::nullopt;
    const int lowest = grid.top + lower.bottom();
    if (lowest < baseline)
        return std::nullopt;
    if (small(upper))
        return lowest == baseline ? QChar(u':') : QChar(u';');
    // A thin bar over a dot on the baseline is "!" (read "l" or "I").
    if (upper.width() <= 2 && upper.height() >= 2 * smallHeight && lowest == baseline)
        return QChar(u'!');
    return std::nullopt;
}

// The readings of a region's fixed-pitch lines laid over their cells. Where a reading lost a
// character or merged two ("+=" read "+", "==" read "="), each cell takes what cells of the same
// pixels were read as where reading and cells agree, in any of the lines; where it missed a
// space, the empty cell gives it. A stretch its cells cannot settle stays as read, and a line
// whose reading and cells disagree too much is left alone.
void fitToCells(std::vector<CellLine>& lines, const TesseractRecognizer::PreparedImage& prepared)
{
    const QImage& clean = prepared.clean;
    // One step of a reading aligned with its cells.
    struct Step {
        int character = -1; // in the reading, or none: a cell the reading lost
        int token = -1;     // an inked cell, a run of empty ones (-2 - cell), or none (-1): a character too many
        std::optional<QChar> marks;
        bool lost = false;     // ink that the reading or the cells do not have
        bool doubtful = false; // lost, or beside a loss
    };
    struct Aligned {
        std::vector<int> tokens; // inked cells one by one, a run of empty ones (-2 - cell) as one space
        int inked = 0;
        bool laid = false; // cells and baseline known
        std::vector<Step> steps;
        bool usable = false;
    };
    std::vector<Aligned> aligned(lines.size());

    for (std::size_t l = 0; l < lines.size(); ++l) {
        CellLine& cellLine = lines[l];
        const QString& reading = cellLine.line->text;
        const CellGrid& grid = cellLine.grid;
        if (reading.isEmpty() || grid.count < 2
            || std::any_of(reading.begin(), reading.end(), [](QChar ch) { return ch.isSurrogate() || ch.isMark(); }))
            continue;
        for (int i = 0; i < grid.count; ++i) {
            Cell cell{std::clamp(grid.columnOf(i), 0, clean.width()), std::clamp(grid.columnOf(i + 1), 0, clean.width())};
            // A glyph's stroke may reach a column into its neighbour's cell ("k" before a space).
            for (int y = grid.top; y <= grid.bottom && !cell.inked; ++y) {
                const uchar* row = clean.constScanLine(y);
                for (int x = cell.left + 1; x + 1 < cell.right && !cell.inked; ++x)
                    cell.inked = row[x] < 128;
            }
            cellLine.cells.push_back(cell);
        }
        std::map<int, int> bottoms;
        for (const Cell& cell : cellLine.cells)
            if (cell.inked)
                ++bottoms[inkBottom(clean, grid, cell)];
        if (bottoms.empty())
            continue;
        cellLine.baseline = std::max_element(bottoms.begin(), bottoms.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
        std::vector<int>& tokens = aligned[l].tokens;
        for (int i = 0; i < grid.count; ++i) {
            if (cellLine.cells[static_cast<std::size_t>(i)].inked) {
                tokens.push_back(i);
                ++aligned[l].inked;
            } else if (tokens.empty() || tokens.back() >= 0) {
                tokens.push_back(-2 - i);
            }
        }
        aligned[l].laid = true;
    }

    // The glyphs: cells alike, over all the lines, numbered by their first cell.
    int up = 0;
    int down = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (!aligned[l].laid)
            continue;
        up = std::max(up, lines[l].baseline - lines[l].grid.top);
        down = std::max(down, lines[l].grid.bottom - lines[l].baseline);
    }
    std::vector<std::pair<std::size_t, std::size_t>> glyphs; // line and cell of each glyph's first
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (!aligned[l].laid)
            continue;
        for (Cell& cell : lines[l].cells) {
            if (!cell.inked)
                continue;
            for (std::size_t g = 0; g < glyphs.size() && cell.glyph < 0; ++g) {
                const CellLine& other = lines[glyphs[g].first];
                if (sameGlyph(clean, lines[l], cell, other, other.cells[glyphs[g].second], up, down))
                    cell.glyph = static_cast<int>(g);
            }
            if (cell.glyph < 0) {
                cell.glyph = static_cast<int>(glyphs.size());
                glyphs.emplace_back(l, static_cast<std::size_t>(&cell - lines[l].cells.data()));
            }
        }
    }

    // A reading aligned with its line's cells: a space goes with empty cells, any other character
    // with an inked one. Ink left over costs two, a space left over one: readings often miss a
    // space. Given what glyphs were read as, a character another glyph's reading costs one more,
    // which settles ties ("-rur-" for "-rw-": which "r" is too many).
    const auto align = [&](std::size_t l, const std::map<int, std::set<QChar>>* readings) {
        const QString& reading = lines[l].line->text;
        const std::vector<int>& tokens = aligned[l].tokens;
        const std::size_t m = static_cast<std::size_t>(reading.size());
        const std::size_t n = tokens.size();
        const auto at = [n](std::size_t i, std::size_t j) { return i * (n + 1) + j; };
        const auto fits = [&](std::size_t i, std::size_t j) { return reading[static_cast<qsizetype>(i)].isSpace() == (tokens[j] < 0); };
        const auto characterCost = [&](std::size_t i) { return reading[static_cast<qsizetype>(i)].isSpace() ? 1 : 2; };
        const auto tokenCost = [&](std::size_t j) { return tokens[j] < 0 ? 1 : 2; };
        const auto matchCost = [&](std::size_t i, std::size_t j) {
            if (!readings || tokens[j] < 0)
                return 0;
            const auto it = readings->find(lines[l].cells[static_cast<std::size_t>(tokens[j])].glyph);
            return it == readings->end() || it->second.count(reading[static_cast<qsizetype>(i)]) ? 0 : 1;
        };
        std::vector<int> cost((m + 1) * (n + 1), 0);
        for (std::size_t i = 0; i <= m; ++i) {
            for (std::size_t j = 0; j <= n; ++j) {
                if (i == 0 && j == 0)
                    continue;
                int best = std::numeric_limits<int>::max();
                if (i > 0)
                    best = cost[at(i - 1, j)] + characterCost(i - 1);
                if (j > 0)
                    best = std::min(best, cost[at(i, j - 1)] + tokenCost(j - 1));
                if (i > 0 && j > 0 && fits(i - 1, j - 1))
                    best = std::min(best, cost[at(i - 1, j - 1)] + matchCost(i - 1, j - 1));
                cost[at(i, j)] = best;
            }
        }
        std::vector<Step> steps;
        for (std::size_t i = m, j = n; i > 0 || j > 0;) {
            if (i > 0 && j > 0 && fits(i - 1, j - 1) && cost[at(i, j)] == cost[at(i - 1, j - 1)] + matchCost(i - 1, j - 1)) {
                --i;
                --j;
                steps.push_back(Step{static_cast<int>(i), tokens[j], std::nullopt, false, false});
            } else if (i > 0 && cost[at(i, j)] == cost[at(i - 1, j)] + characterCost(i - 1)) {
                --i;
                steps.push_back(Step{static_cast<int>(i), -1, std::nullopt, !reading[static_cast<qsizetype>(i)].isSpace(), false});
            } else {
                --j;
                steps.push_back(Step{-1, tokens[j], std::nullopt, tokens[j] >= 0, false});
            }
        }
        std::reverse(steps.begin(), steps.end());
        return steps;
    };
    // More losses than this and the cells or the reading are wrong, not a character here and there.
    const auto fewLosses = [&](std::size_t l, const std::vector<Step>& steps) {
        return std::count_if(steps.begin(), steps.end(), [](const Step& step) { return step.lost; })
            <= std::max(2, aligned[l].inked / 8);
    };

    // A first alignment, and what each glyph was read as two steps or more from any loss.
    std::map<int, std::set<QChar>> farFromLosses;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (!aligned[l].laid)
            continue;
        const std::vector<Step> steps = align(l, nullptr);
        if (!fewLosses(l, steps))
            continue;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            bool near = false;
            for (std::size_t d = k >= 2 ? k - 2 : 0; d <= k + 2 && d < steps.size(); ++d)
                near = near || steps[d].lost;
            if (!near && steps[k].token >= 0 && steps[k].character >= 0)
                farFromLosses[lines[l].cells[static_cast<std::size_t>(steps[k].token)].glyph].insert(lines[l].line->text[steps[k].character]);
        }
    }
    // The alignment that agrees with them.
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (!aligned[l].laid)
            continue;
        std::vector<Step> steps = align(l, &farFromLosses);
        if (!fewLosses(l, steps))
            continue;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            Step& step = steps[k];
            step.doubtful = step.lost || (k > 0 && steps[k - 1].lost) || (k + 1 < steps.size() && steps[k + 1].lost);
            if (step.token >= 0 && prepared.twoTone)
                step.marks = stackedMarks(clean, lines[l].grid, lines[l].cells[static_cast<std::size_t>(step.token)], lines[l].baseline);
        }
        aligned[l].steps = std::move(steps);
        aligned[l].usable = true;
    }

    // What each glyph's cells were read as where reading and cells agree.
    std::map<int, std::set<QChar>> sure;
    const auto readAs = [&](std::size_t l, const Step& step) -> std::optional<QChar> {
        if (step.marks)
            return step.marks;
        if (step.character >= 0)
            return lines[l].line->text[step.character];
        return std::nullopt;
    };
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (!aligned[l].usable)
            continue;
        for (const Step& step : aligned[l].steps) {
            if (step.token < 0)
                continue;
            const std::optional<QChar> ch = readAs(l, step);
            if (ch && !step.doubtful)
                sure[lines[l].cells[static_cast<std::size_t>(step.token)].glyph].insert(*ch);
        }
    }
    const auto settled = [&](int glyph) -> std::optional<QChar> {
        const auto it = sure.find(glyph);
        if (it == sure.end() || it->second.size() != 1)
            return std::nullopt;
        return *it->second.begin();
    };

    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (!aligned[l].usable)
            continue;
        const std::vector<Step>& steps = aligned[l].steps;
        const QString& reading = lines[l].line->text;
        const auto glyphOf = [&](const Step& step) { return lines[l].cells[static_cast<std::size_t>(step.token)].glyph; };
        QString fitted;
        for (std::size_t k = 0; k < steps.size();) {
            if (!steps[k].doubtful) {
                const Step& step = steps[k++];
                if (step.token >= 0)
                    fitted += *readAs(l, step);
                else if (step.token < -1)
                    fitted += QLatin1Char(' '); // empty cells, read as a space or not
                continue;
            }
            // A stretch around losses. Its cells take what their glyphs were read as elsewhere;
            // the cells left take the stretch's characters left, in order, or one character
            // all, when they are one glyph ("&&" read "&"), or each its own reading. Else the
            // stretch stays as read.
            std::size_t end = k;
            while (end < steps.size() && steps[end].doubtful)
                ++end;
            std::vector<std::optional<QChar>> cellText(end - k);
            QString left; // the stretch's characters no settled cell took
            for (std::size_t i = k; i < end; ++i)
                if (steps[i].character >= 0 && !reading[steps[i].character].isSpace())
                    left += reading[steps[i].character];
            std::vector<std::size_t> open;
            std::set<int> openGlyphs;
            for (std::size_t i = k; i < end; ++i) {
                if (steps[i].token < 0)
                    continue;
                cellText[i - k] = steps[i].marks ? steps[i].marks : settled(glyphOf(steps[i]));
                if (cellText[i - k]) {
                    if (const qsizetype at = left.indexOf(*cellText[i - k]); at >= 0)
                        left.remove(at, 1);
                } else {
                    open.push_back(i - k);
                    openGlyphs.insert(glyphOf(steps[i]));
                }
            }
            bool settles = open.empty();
            if (!open.empty() && static_cast<qsizetype>(open.size()) == left.size()) {
                for (std::size_t o = 0; o < open.size(); ++o)
                    cellText[open[o]] = left[static_cast<qsizetype>(o)];
                settles = true;
            } else if (openGlyphs.size() == 1 && !left.isEmpty() && left.count(left.front()) == left.size()) {
                for (const std::size_t o : open)
                    cellText[o] = left.front();
                settles = true;
            } else if (std::all_of(open.begin(), open.end(), [&](std::size_t o) { return steps[k + o].character >= 0; })) {
                // Each cell keeps its own reading; what no cell holds ("2%" for "%") goes.
                for (const std::size_t o : open)
                    cellText[o] = reading[steps[k + o].character];
                settles = true;
            }
            for (std::size_t i = k; i < end; ++i) {
                const Step& step = steps[i];
                if (settles) {
                    if (step.token >= 0)
                        fitted += *cellText[i - k];
                    else if (step.token < -1)
                        fitted += QLatin1Char(' ');
                    // A character no cell holds is left out.
                } else if (step.token >= 0 && step.marks) {
                    fitted += *step.marks;
                } else if (step.character >= 0) {
                    fitted += reading[step.character];
                } else if (step.token < -1) {
                    fitted += QLatin1Char(' ');
                }
            }
            k = end;
        }
        if (fitted != reading)
            lines[l].line->text = fitted;
    }
}

// Text enlarged this much or more is small (bands of 12 pixels or less), and a line of it that
// scores below the cut is read again. Measured on screen captures: small lines with letters read
// right scored 0.84 and more; a bitmap font's misread code lines 0.77 and 0.79.
constexpr double kSmallTextScale = 2.4;
constexpr float kPoorSmallTextScore = 0.8f;

} // namespace

TesseractRecognizer::Engine TesseractRecognizer::loadEngine(const QString& languages, QString* error)
{
    const Library& tess = library();
    Engine engine(tess.create());
    const QByteArray path = QFile::encodeName(m_dataPath);
    const QByteArray langs = languages.toUtf8();
    if (tess.init(engine.get(), path.constData(), langs.constData(), tesseract::OEM_LSTM_ONLY) != 0) {
        *error = QStringLiteral("Could not load the recognition models %1.").arg(languages);
        return nullptr;
    }
    tess.setVariable(engine.get(), "debug_file", "/dev/null");
    // The image is made dark on light block by block before; the engine's own second pass over
    // inverted lines would only double the time of a poor line.
    tess.setVariable(engine.get(), "tessedit_do_invert", "0");
    ++m_engineLoads;
    return engine;
}

tesseract::TessBaseAPI* TesseractRecognizer::rereadEngine(const QString& languages)
{
    auto found = m_rereadEngines.find(languages);
    if (found == m_rereadEngines.end()) {
        QString error;
        found = m_rereadEngines.emplace(languages, loadEngine(languages, &error)).first;
    }
    return found->second.get(); // null when the models could not be loaded
}

TextRecognitionResult TesseractRecognizer::recognize(const QImage& image, const QStringList& languageTags)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return failure(QStringLiteral("The image is empty."));

    const QStringList installed = installedLanguages(m_dataPath);
    const QStringList codes = tesseractLanguages(languageTags, installed);
    if (codes.isEmpty())
        return failure(QStringLiteral("No recognition language is installed in %1.").arg(m_dataPath));
    // Models grouped by script, the main language's group first. One engine reads with the main
    // group only: given models of other scripts as well, Tesseract tries them on every word its
    // first model reads poorly (every link), which made a screenful take four times as long, and
    // it still took many an Arabic word for Latin letters. Lines the main group reads poorly are
    // read again with each other group below.
    std::vector<QStringList> groups;
    for (const QString& code : codes) {
        const QChar::Script script = modelScript(code);
        const auto group = std::find_if(groups.begin(), groups.end(), [script](const QStringList& g) {
            return script != QChar::Script_Unknown && modelScript(g.front()) == script;
        });
        if (group == groups.end())
            groups.push_back({code});
        else
            group->append(code);
    }
    const QString languages = groups.front().join(QLatin1Char('+'));

    const Library& tess = library();
    if (!tess.create)
        return failure(QStringLiteral("Text recognition is not available: %1").arg(tess.error));

    const PreparedImage prepared = prepare(image);
    const QImage& gray = prepared.gray;

    std::lock_guard lock(m_mutex);
    if (!m_engine || m_engineLanguages != languages) {
        m_engine.reset();
        m_engineLanguages.clear();
        QString error;
        m_engine = loadEngine(languages, &error);
        if (!m_engine)
            return failure(error);
        m_engineLanguages = languages;
        // Each model once, with the first language that asked for it.
        QStringList missing;
        QStringList named;
        for (const QString& tag : languageTags) {
            const QString code = tesseractCode(tag);
            if (!code.isEmpty() && !installed.contains(code) && !named.contains(code)) {
                named.append(code);
                missing.append(QStringLiteral("%1 (%2)").arg(tag, code));
            }
        }
        if (!missing.isEmpty())
            SystemLog::print(QStringLiteral("OCR: no recognition model installed for %1; reading %2 only.")
                                 .arg(missing.join(QStringLiteral(", ")), codes.join(QLatin1Char('+'))));
    }

    // Tesseract asks OpenMP for several threads per layer; on a busy desktop their spinning made
    // a 100 ms recognition take seconds. One thread is as fast when the machine is idle. With no
    // parallel level allowed every layer stays on this thread without asking: the layers name
    // their own thread count, which only the dynamic adjustment lowered, and that adjustment read
    // the load average and the processor set at each step of each line, a quarter of the time.
    if (tess.setMaxActiveLevels) {
        tess.setMaxActiveLevels(0);
    } else if (tess.setDynamic && tess.setThreads) {
        tess.setDynamic(1);
        tess.setThreads(1);
    }

    // Read, a photo gave a line of two or three letters ("aa", "agg") that the word measure
    // dropped, after a second reading with the models of another script: two readings for nothing.
    if (prepared.photo)
        return {};

    TessBaseAPI* api = m_engine.get();
    setImage(tess, api, gray, prepared.scale);
    // Each band of ink that is as tall as a line is read as one line: the sparse mode split a code
    // line at its "=" into three, lost a lone digit in a table row and found nothing under an
    // underlined word. Taller bands (a picture, text beside a picture, columns that do not line
    // up) are read in the sparse mode, which finds lines wherever they are.
    const int pad = prepared.margin / 2;
    std::vector<ReadLine> lines;
    for (std::size_t b = 0; b < prepared.bands.size(); ++b) {
        const QRect& band = prepared.bands[b];
        const int above = b > 0 ? (band.top() - prepared.bands[b - 1].bottom()) / 2 : pad;
        const int below = b + 1 < prepared.bands.size() ? (prepared.bands[b + 1].top() - band.bottom()) / 2 : pad;
        const QRect around = band.adjusted(-pad, -std::min(pad, above), pad, std::min(pad, below)).intersected(gray.rect());
        const bool oneLine = band.height() <= qRound(1.8 * kTargetBand);
        std::vector<ReadLine> read = readRegion(tess, api, around, oneLine ? tesseract::PSM_SINGLE_LINE : tesseract::PSM_SPARSE_TEXT);
        if (oneLine && read.size() == 1) {
            read.front().band = around;
            read.front().ink = band;
        }
        std::move(read.begin(), read.end(), std::back_inserter(lines));
    }
    tess.clear(api);

    const QChar::Script mainScript = modelScript(codes.front());
    std::map<TessBaseAPI*, bool> imageSet;
    for (ReadLine& line : lines) {
        const float score = TextLineMeasure::characterScore(line.words);
        const QChar::Script script = TextLineMeasure::dominantScript(line.text);
        // A model of another script reads a Latin line (a link, English prose) as confident
        // letters of its own that make no words: such a line is read again too.
        const bool fewWords = mainScript != QChar::Script_Latin && TextLineMeasure::dictionaryShare(line.words) < 0.5;
        const bool doubtful = score < kDoubtfulScore || (script != QChar::Script_Unknown && script != mainScript) || fewWords;
        if (!doubtful || groups.size() < 2)
            continue;
        float best = TextLineMeasure::comparableScore(line.words);
        const int around = prepared.margin / 2;
        const QRect rect = line.box.adjusted(-around, -around, around, around).intersected(gray.rect());
        for (std::size_t g = 1; g < groups.size(); ++g) {
            TessBaseAPI* reread = rereadEngine(groups[g].join(QLatin1Char('+')));
            if (!reread)
                continue; // the first reading stands
            if (!imageSet[reread]) {
                setImage(tess, reread, gray, prepared.scale);
                imageSet[reread] = true;
            }
            std::vector<ReadLine> read = readRegion(tess, reread, rect, tesseract::PSM_SINGLE_LINE);
            if (read.empty())
                continue;
            const float candidate = TextLineMeasure::comparableScore(read.front().words);
            if (candidate > best) {
                best = candidate;
                line.text = read.front().text;
                line.words = std::move(read.front().words);
            }
        }
    }
    for (auto& [engine, set] : imageSet)
        tess.clear(engine);

    // One line's crop read again as a single line at another enlargement.
    const auto readAgain = [&](const QImage& crop, double scale) {
        const QImage scaled = crop.scaled(qRound(crop.width() * scale), qRound(crop.height() * scale), Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_Grayscale8);
        const QImage again = framed(scaled, prepared.margin);
        setImage(tess, api, again, scale);
        std::vector<ReadLine> read = readRegion(tess, api, again.rect(), tesseract::PSM_SINGLE_LINE);
        tess.clear(api);
        return read;
    };

    // A link misread at one enlargement ("https:/Awww…" at 200 %) is often exact at another.
    for (ReadLine& line : lines) {
        const std::optional<QString> address = leadingAddress(line.text);
        if (!address)
            continue;
        const bool wellFormed = LinkDetector::isWellFormedAddress(*address);
        if (wellFormed && !doubtfulAddress(*address))
            continue;
        const double s = prepared.scale;
        const QImage crop = lineCrop(line, prepared);
        if (crop.isNull())
            continue;
        std::optional<ReadLine> fallback; // a well-formed reading, settled or not
        std::vector<QString> readings;      // the well-formed ones, in the order read
        if (wellFormed)
            readings.push_back(*address);
        bool settled = false;
        // A line that is the address alone may be pieced together from its readings.
        const bool alone = !withoutSpacesAtPunctuation(line.text).contains(u' ');
        std::optional<QString> merged;
        // A bitmap font's link came out right only at 0.6 of the first enlargement.
        for (const double factor : {0.75, 1.5, 0.6, 1.25}) {
            const double scale = std::clamp(s * factor, 1.0, 6.0);
            if (std::abs(scale - s) < 0.2)
                continue;
            std::vector<ReadLine> read = readAgain(crop, scale);
            if (read.empty())
                continue;
            const std::optional<QString> other = leadingAddress(read.front().text);
            if (!other || !LinkDetector::isWellFormedAddress(*other))
                continue;
            readings.push_back(*other);
            settled = !doubtfulAddress(*other);
            if (settled || !fallback) {
                fallback = std::move(read.front());
                if (settled)
                    break;
            }
            if (alone && (merged = mergedAddress(readings)))
                break;
        }
        if (!settled && merged) {
            line.text = *merged;
            continue;
        }
        if (fallback && (!wellFormed || !doubtfulAddress(*leadingAddress(fallback->text)))) {
            line.text = fallback->text;
            line.words = std::move(fallback->words);
        }
    }

    // Small text read poorly (a bitmap font's code line at 0.77) is read again at a smaller
    // enlargement, and the reading the characters' score prefers is kept. Only lines of the
    // main model's script: the score does not compare readings of different models.
    for (ReadLine& line : lines) {
        const double s = prepared.scale;
        if (s < kSmallTextScale || line.ink.isEmpty() || leadingAddress(line.text)
            || TextLineMeasure::dominantScript(line.text) != mainScript)
            continue;
        const float score = TextLineMeasure::characterScore(line.words);
        if (score >= kPoorSmallTextScore)
            continue;
        const QImage crop = lineCrop(line, prepared);
        if (crop.isNull())
            continue;
        const double scale = s * 0.75;
        std::vector<ReadLine> read = readAgain(crop, scale);
        if (!read.empty() && TextLineMeasure::characterScore(read.front().words) > score && TextLineMeasure::isText(read.front().words)
            && TextLineMeasure::dominantScript(read.front().text) == mainScript) {
            line.text = read.front().text;
            line.words = std::move(read.front().words);
        }
    }

    // A fixed-pitch line read with more or fewer characters than it has cells has lost or gained
    // one ("+=" read "+", a space missed): it is read again at the other enlargements. A reading
    // of as many characters as cells is taken, the characters' score choosing among several;
    // else one nearer that count that also scores higher (no enlargement read the 8 pt code line
    // with all its characters, but one read "i" and "+=" right with a higher score).
    // Only small text: larger fixed-pitch lines lost no more than a space, and reading them again
    // made a paragraph of 14 pt text take half as long again, for nothing. Whatever reading is
    // kept is then laid over the cells, which give back what the readings lost.
    std::vector<CellLine> fixedPitch;
    std::vector<ReadLine*> unsure; // small lines of the main script whose own cells are not clear
    for (ReadLine& line : lines) {
        if (prepared.scale < kSmallTextScale || leadingAddress(line.text) || TextLineMeasure::dominantScript(line.text) != mainScript)
            continue;
        const std::optional<CellGrid> grid = fixedPitchCells(line, prepared);
        if (!grid) {
            unsure.push_back(&line);
            continue;
        }
        const int cells = grid->count;
        const QImage crop = lineCrop(line, prepared);
        // A short line is left to its cells: reading it again tripled the time of a block of code.
        if (!grid->fewEdges && line.text.size() != cells && !crop.isNull()) {
            const auto off = [cells](const QString& text) { return std::abs(static_cast<int>(text.size()) - cells); };
            const float score = TextLineMeasure::characterScore(line.words);
            std::optional<ReadLine> exact;
            std::optional<ReadLine> nearer;
            float exactScore = 0;
            float nearerScore = score;
            int nearest = off(line.text);
            const double s = prepared.scale;
            for (const double factor : {0.75, 1.5, 0.6, 1.25}) {
                const double scale = std::clamp(s * factor, 1.0, 6.0);
                std::vector<ReadLine> read = readAgain(crop, scale);
                if (read.empty() || !TextLineMeasure::isText(read.front().words)
                    || TextLineMeasure::dominantScript(read.front().text) != mainScript)
                    continue;
                const float candidate = TextLineMeasure::characterScore(read.front().words);
                const int distance = off(read.front().text);
                if (distance == 0 && (!exact || candidate > exactScore)) {
                    exactScore = candidate;
                    exact = std::move(read.front());
                } else if (distance > 0 && distance < nearest && candidate > nearerScore) {
                    nearest = distance;
                    nearerScore = candidate;
                    nearer = std::move(read.front());
                }
            }
            if (std::optional<ReadLine>& better = exact ? exact : nearer) {
                line.text = better->text;
                line.words = std::move(better->words);
            }
        }
        fixedPitch.push_back(CellLine{&line, *grid, {}, 0});
    }
    // Only at a whole pixel's pitch: an editor sets larger text at fractional advances (14 pt
    // measured 11 pixels, its glyphs 10 or 11 apart), where cells drift off the glyphs.
    fixedPitch.erase(std::remove_if(fixedPitch.begin(), fixedPitch.end(),
                                    [](const CellLine& c) { return std::abs(c.grid.width - std::round(c.grid.width)) > 0.01; }),
                     fixedPitch.end());
    if (!fixedPitch.empty()) {
        const CellGrid columns = fixedPitch.front().grid;
        for (ReadLine* line : unsure)
            if (const std::optional<CellGrid> grid = fixedPitchCells(*line, prepared, &columns))
                fixedPitch.push_back(CellLine{line, *grid, {}, 0});
    }
    fitToCells(fixedPitch, prepared);

    TextRecognitionResult result;
    // Boxes are measured on the captured region, without the margin; Tesseract counts rows from
    // the top, the boxes handed out count from the bottom.
    const double margin = prepared.margin;
    const double width = gray.width() - 2 * margin;
    const double height = gray.height() - 2 * margin;
    const auto along = [](double v, double size) { return std::clamp(v / size, 0.0, 1.0); };
    // Lines of punctuation alone ("}", "=====") make no words; read with some confidence beside
    // text, they are part of it: a browser's code block ends in a "}" that scored 0.78 and 0.82,
    // icons read as "©" or "®" scored up to 0.70. A line with a letter or digit and no word
    // needs more: icons read as "6" or "Q" scored up to 0.89.
    const bool anyText = std::any_of(lines.begin(), lines.end(), [](const ReadLine& l) { return TextLineMeasure::isText(l.words); });
    for (const ReadLine& line : lines) {
        TextObservation observation;
        const double minX = along(line.box.left() - margin, width);
        const double maxX = along(line.box.left() + line.box.width() - margin, width);
        const double minY = 1.0 - along(line.box.top() + line.box.height() - margin, height);
        const double maxY = 1.0 - along(line.box.top() - margin, height);
        observation.boundingBox = {minX, minY, maxX - minX, maxY - minY};
        // Shapes of a picture read as letters are no text: such a line has no reading.
        const float score = TextLineMeasure::characterScore(line.words);
        // An address read poorly still starts like one, which pictures do not.
        const bool address = score >= 0.6f && leadingAddress(line.text).value_or(QString()).size() >= 10;
        if (!line.text.isEmpty() && (TextLineMeasure::isText(line.words) || address || (anyText && score >= (punctuationOnly(line.text) ? 0.74f : 0.9f))))
            observation.topCandidate = RecognizedText{line.text, score};
        result.observations.push_back(std::move(observation));
    }
    return result;
}

} // namespace pastrelo
