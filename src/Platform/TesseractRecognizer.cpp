#include "TesseractRecognizer.h"

#include <QDir>
#include <QHash>
#include <QPainter>

// Declarations only: the library is opened at the first recognition, not linked, so a start does
// not load it and its few dozen dependencies.
#include <tesseract/capi.h>

#include <algorithm>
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
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorGetPageIteratorConst) pageIterator = nullptr;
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
            && resolve(handle, "TessBaseAPIRecognize", loaded.recognize)
            && resolve(handle, "TessBaseAPIGetIterator", loaded.iterator)
            && resolve(handle, "TessResultIteratorDelete", loaded.deleteIterator)
            && resolve(handle, "TessResultIteratorNext", loaded.next)
            && resolve(handle, "TessResultIteratorGetPageIteratorConst", loaded.pageIterator)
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

} // namespace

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

TextRecognitionResult TesseractRecognizer::recognize(const QImage& image, const QStringList& languageTags)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return failure(QStringLiteral("The image is empty."));

    const QStringList codes = tesseractLanguages(languageTags, installedLanguages(m_dataPath));
    if (codes.isEmpty())
        return failure(QStringLiteral("No recognition language is installed in %1.").arg(m_dataPath));
    const QString languages = codes.join(QLatin1Char('+'));

    const Library& tess = library();
    if (!tess.create)
        return failure(QStringLiteral("Text recognition is not available: %1").arg(tess.error));

    const QImage gray = toGray(image);

    std::lock_guard lock(m_mutex);
    if (!m_engine || m_engineLanguages != languages) {
        m_engine.reset();
        m_engineLanguages.clear();
        std::unique_ptr<TessBaseAPI, EngineDeleter> engine(tess.create());
        const QByteArray path = QFile::encodeName(m_dataPath);
        const QByteArray langs = languages.toUtf8();
        if (tess.init(engine.get(), path.constData(), langs.constData(), tesseract::OEM_LSTM_ONLY) != 0)
            return failure(QStringLiteral("Could not load the recognition models %1.").arg(languages));
        tess.setPageSegMode(engine.get(), tesseract::PSM_AUTO);
        tess.setVariable(engine.get(), "debug_file", "/dev/null");
        m_engine = std::move(engine);
        m_engineLanguages = languages;
        ++m_engineLoads;
    }

    // Tesseract asks OpenMP for several threads per layer; on a busy desktop their spinning made
    // a 100 ms recognition take seconds. One thread is as fast when the machine is idle.
    if (tess.setDynamic && tess.setThreads) {
        tess.setDynamic(1);
        tess.setThreads(1);
    }

    TessBaseAPI* api = m_engine.get();
    tess.setImage(api, gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
    tess.setSourceResolution(api, 96); // screen pixels
    if (tess.recognize(api, nullptr) != 0) {
        tess.clear(api);
        return failure(QStringLiteral("Text recognition failed."));
    }

    TextRecognitionResult result;
    const double width = gray.width();
    const double height = gray.height();
    const auto deleteIterator = [&tess](TessResultIterator* it) { tess.deleteIterator(it); };
    const std::unique_ptr<TessResultIterator, decltype(deleteIterator)> it(tess.iterator(api), deleteIterator);
    if (it) {
        constexpr auto level = tesseract::RIL_TEXTLINE;
        do {
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            // No box where the iterator stands on no text line (an empty or picture block).
            if (!tess.boundingBox(tess.pageIterator(it.get()), level, &left, &top, &right, &bottom))
                continue;
            TextObservation observation;
            // Tesseract counts rows from the top; the boxes handed out count from the bottom.
            observation.boundingBox = {left / width, 1.0 - bottom / height, (right - left) / width,
                                       (bottom - top) / height};
            char* text = tess.text(it.get(), level);
            const QString string = text ? QString::fromUtf8(text).trimmed() : QString();
            if (text)
                tess.deleteText(text);
            if (!string.isEmpty())
                observation.topCandidate = RecognizedText{string, std::clamp(tess.confidence(it.get(), level) / 100.0f, 0.0f, 1.0f)};
            result.observations.push_back(std::move(observation));
        } while (tess.next(it.get(), level));
    }
    tess.clear(api);
    return result;
}

} // namespace pastrelo
