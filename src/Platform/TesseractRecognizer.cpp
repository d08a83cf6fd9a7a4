#include "TesseractRecognizer.h"

#include "SystemLog.h"

#include <QDir>
#include <QHash>
#include <QPainter>

// Declarations only: the library is opened at the first recognition, not linked, so a start does
// not load it and its few dozen dependencies.
#include <tesseract/capi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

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

// Tesseract wants 8-bit grey; transparent parts of a grab are laid on white, not black.
QImage toGray(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    return opaque.convertToFormat(QImage::Format_Grayscale8);
}

// The grey level below which `fraction` of the pixels lie.
int percentile(const std::array<qint64, 256>& histogram, qint64 total, double fraction)
{
    const auto wanted = static_cast<qint64>(fraction * static_cast<double>(total));
    qint64 seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram[static_cast<std::size_t>(level)];
        if (seen > wanted)
            return level;
    }
    return 255;
}

// Heights of the bands of rows that hold ink (dark pixels), top to bottom.
std::vector<int> inkBands(const QImage& gray)
{
    std::vector<int> bands;
    int run = 0;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        const bool ink = std::any_of(row, row + gray.width(), [](uchar v) { return v < 128; });
        if (ink) {
            ++run;
        } else if (run > 0) {
            bands.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        bands.push_back(run);
    return bands;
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
    decltype(&TessDeleteText) deleteText = nullptr;
    // OpenMP's, from the library's own dependency; absent when it was built without it.
    void (*setDynamic)(int) = nullptr;
    void (*setThreads)(int) = nullptr;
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
            && resolve(handle, "TessDeleteText", loaded.deleteText);
        if (!complete) {
            loaded = Library();
            loaded.error = QStringLiteral("%1 lacks part of its interface").arg(QLatin1String(PASTRELO_TESSERACT_LIBRARY));
            return;
        }
        resolve(handle, "omp_set_dynamic", loaded.setDynamic);
        resolve(handle, "omp_set_num_threads", loaded.setThreads);
    });
    return loaded;
}

// Tesseract's models were trained on text about 30 pixels high. Measured on screen text of
// 10 to 13 points, bands of 30 pixels from ascender to descender read best (25 to 60 tried).
constexpr double kTargetBand = 30.0;
// Screen text is upscaled at most this much, and no prepared image is larger than this.
constexpr double kMaxScale = 4.0;
constexpr double kMaxPixels = 16e6;
// Below this score a line is read again with the models of the other scripts. Screen text in
// the main model's script scored 0.8 to 0.9; Arabic lines read by the English model alone,
// 0.30 to 0.43.
constexpr float kDoubtfulScore = 0.6f;

} // namespace

float TesseractRecognizer::lineScore(const std::vector<float>& characterConfidences)
{
    if (characterConfidences.empty())
        return 0;
    // Tesseract reports a character's log-probability c as 100 + 5c, clipped to 0..100.
    double sum = 0;
    for (const float confidence : characterConfidences)
        sum += std::exp((std::clamp(confidence, 0.0f, 100.0f) - 100.0) / 5.0);
    return static_cast<float>(sum / static_cast<double>(characterConfidences.size()));
}

QString TesseractRecognizer::withoutDirectionMarks(QString text)
{
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    });
    return text;
}

TesseractRecognizer::PreparedImage TesseractRecognizer::prepare(const QImage& image)
{
    PreparedImage prepared;
    QImage gray = toGray(image);
    const int width = gray.width();
    const int height = gray.height();
    const qint64 total = qint64(width) * height;
    if (total == 0)
        return prepared;

    std::array<qint64, 256> histogram{};
    for (int y = 0; y < height; ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < width; ++x)
            ++histogram[row[x]];
    }
    // Text covers the smaller part of a region: the middle grey level is the ground.
    if (percentile(histogram, total, 0.5) < 128) {
        prepared.inverted = true;
        gray.invertPixels();
        std::reverse(histogram.begin(), histogram.end());
    }
    // Stretch from the darkest ink to the ground, so that grey or coloured text on a tinted
    // ground reaches black on white; a region of nearly one tone is left as it is.
    const int ink = percentile(histogram, total, 0.005);
    const int ground = percentile(histogram, total, 0.5);
    if (ground - ink >= 32) {
        std::array<uchar, 256> table{};
        for (int v = 0; v < 256; ++v)
            table[static_cast<std::size_t>(v)] =
                static_cast<uchar>(std::clamp((v - ink) * 255 / (ground - ink), 0, 255));
        for (int y = 0; y < height; ++y) {
            uchar* row = gray.scanLine(y);
            for (int x = 0; x < width; ++x)
                row[x] = table[row[x]];
        }
    }

    std::vector<int> bands = inkBands(gray);
    // Underlines, rules and stray dots are no lines of text.
    bands.erase(std::remove_if(bands.begin(), bands.end(), [](int band) { return band < 4; }), bands.end());
    double scale = 1;
    if (!bands.empty()) {
        std::vector<int> sorted = bands;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        const int typical = sorted[sorted.size() / 2];
        scale = std::clamp(kTargetBand / typical, 1.0, kMaxScale);
    }
    scale = std::max(1.0, std::min(scale, std::sqrt(kMaxPixels / static_cast<double>(total))));
    if (scale > 1.0)
        gray = gray.scaled(qRound(width * scale), qRound(height * scale), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_Grayscale8);

    // The engine finds lines poorly when text touches the image's edge.
    prepared.margin = qRound(kTargetBand / 2);
    QImage framed(gray.width() + 2 * prepared.margin, gray.height() + 2 * prepared.margin, QImage::Format_Grayscale8);
    framed.fill(255);
    for (int y = 0; y < gray.height(); ++y)
        std::copy_n(gray.constScanLine(y), gray.width(), framed.scanLine(y + prepared.margin) + prepared.margin);
    prepared.gray = std::move(framed);
    prepared.scale = static_cast<double>(gray.width()) / width;
    return prepared;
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
    std::vector<float> characterConfidences;
};

// The lines of the engine's last recognition, walked character by character: a line's score is
// taken from its characters' confidences.
std::vector<ReadLine> readLines(const Library& tess, TessBaseAPI* api)
{
    std::vector<ReadLine> lines;
    const auto deleteIterator = [&tess](TessResultIterator* it) { tess.deleteIterator(it); };
    const std::unique_ptr<TessResultIterator, decltype(deleteIterator)> it(tess.iterator(api), deleteIterator);
    if (!it)
        return lines;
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
            char* text = tess.text(it.get(), tesseract::RIL_TEXTLINE);
            if (text) {
                line.text = TesseractRecognizer::withoutDirectionMarks(QString::fromUtf8(text)).trimmed();
                tess.deleteText(text);
            }
            lines.push_back(std::move(line));
            lineOpen = true;
        }
        lines.back().characterConfidences.push_back(tess.confidence(it.get(), tesseract::RIL_SYMBOL));
    } while (tess.next(it.get(), tesseract::RIL_SYMBOL));
    return lines;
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

// The script most of a text's letters are written in; unknown without letters.
QChar::Script dominantScript(const QString& text)
{
    QHash<QChar::Script, int> counts;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetter(c))
            ++counts[QChar::script(c)];
    }
    QChar::Script dominant = QChar::Script_Unknown;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            dominant = it.key();
        }
    }
    return dominant;
}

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
    // The image comes dark on light already; the engine's own second pass over inverted
    // lines would only double the time of a poor line.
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
        QStringList missing;
        for (const QString& tag : languageTags) {
            const QString code = tesseractCode(tag);
            if (!code.isEmpty() && !installed.contains(code))
                missing.append(QStringLiteral("%1 (%2)").arg(tag, code));
        }
        if (!missing.isEmpty())
            SystemLog::print(QStringLiteral("OCR: no recognition model installed for %1; reading %2 only.")
                                 .arg(missing.join(QStringLiteral(", ")), codes.join(QLatin1Char('+'))));
    }

    // Tesseract asks OpenMP for several threads per layer; on a busy desktop their spinning made
    // a 100 ms recognition take seconds. One thread is as fast when the machine is idle.
    if (tess.setDynamic && tess.setThreads) {
        tess.setDynamic(1);
        tess.setThreads(1);
    }

    TessBaseAPI* api = m_engine.get();
    // A region of a screen holds lines and labels, not a page's columns. The sparse mode finds
    // each line wherever it is; the block mode took one Arabic line for two overlapping ones and
    // found nothing in another, and the lines' order is the service's to set anyway.
    tess.setPageSegMode(api, tesseract::PSM_SPARSE_TEXT);
    tess.setImage(api, gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
    tess.setSourceResolution(api, qRound(96 * prepared.scale)); // screen pixels, enlarged
    if (tess.recognize(api, nullptr) != 0) {
        tess.clear(api);
        return failure(QStringLiteral("Text recognition failed."));
    }
    std::vector<ReadLine> lines = readLines(tess, api);
    tess.clear(api);

    const QChar::Script mainScript = modelScript(codes.front());
    for (ReadLine& line : lines) {
        if (line.text.isEmpty())
            continue;
        float best = lineScore(line.characterConfidences);
        const QChar::Script script = dominantScript(line.text);
        if (best >= kDoubtfulScore && (script == QChar::Script_Unknown || script == mainScript))
            continue;
        for (std::size_t g = 1; g < groups.size(); ++g) {
            TessBaseAPI* reread = rereadEngine(groups[g].join(QLatin1Char('+')));
            if (!reread)
                continue; // the first reading stands
            tess.setPageSegMode(reread, tesseract::PSM_SINGLE_LINE);
            tess.setImage(reread, gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
            tess.setSourceResolution(reread, qRound(96 * prepared.scale));
            const int pad = prepared.margin / 2;
            const QRect around = line.box.adjusted(-pad, -pad, pad, pad).intersected(gray.rect());
            tess.setRectangle(reread, around.x(), around.y(), around.width(), around.height());
            if (tess.recognize(reread, nullptr) == 0) {
                QStringList texts;
                std::vector<float> confidences;
                for (const ReadLine& piece : readLines(tess, reread)) {
                    if (!piece.text.isEmpty())
                        texts.append(piece.text);
                    confidences.insert(confidences.end(), piece.characterConfidences.begin(), piece.characterConfidences.end());
                }
                const float score = lineScore(confidences);
                if (!texts.isEmpty() && score > best) {
                    best = score;
                    line.text = texts.join(QLatin1Char(' '));
                    line.characterConfidences = std::move(confidences);
                }
            }
            tess.clear(reread);
        }
    }

    TextRecognitionResult result;
    // Boxes are measured on the captured region, without the margin; Tesseract counts rows from
    // the top, the boxes handed out count from the bottom.
    const double margin = prepared.margin;
    const double width = gray.width() - 2 * margin;
    const double height = gray.height() - 2 * margin;
    const auto along = [](double v, double size) { return std::clamp(v / size, 0.0, 1.0); };
    for (const ReadLine& line : lines) {
        TextObservation observation;
        const double minX = along(line.box.left() - margin, width);
        const double maxX = along(line.box.left() + line.box.width() - margin, width);
        const double minY = 1.0 - along(line.box.top() + line.box.height() - margin, height);
        const double maxY = 1.0 - along(line.box.top() - margin, height);
        observation.boundingBox = {minX, minY, maxX - minX, maxY - minY};
        if (!line.text.isEmpty())
            observation.topCandidate = RecognizedText{line.text, lineScore(line.characterConfidences)};
        result.observations.push_back(std::move(observation));
    }
    return result;
}

} // namespace pastrelo
