#pragma once

#include "TextRecognizer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace tesseract {
class TessBaseAPI;
}

namespace pastrelo {

// Text recognition with Tesseract's LSTM engine, one text line per observation.
// The engine (and its library) is loaded on first use and kept; it is loaded again only when a call asks for
// another set of languages. Calls from several threads take turns.
class TesseractRecognizer final : public TextRecognizer {
public:
    // $TESSDATA_PREFIX when set, otherwise the folder of Debian's tesseract-ocr packages.
    static QString defaultDataPath();
    // The instance the services share, so the models are loaded once per process.
    static std::shared_ptr<TesseractRecognizer> shared();

    explicit TesseractRecognizer(QString dataPath = defaultDataPath());
    ~TesseractRecognizer() override;
    TesseractRecognizer(const TesseractRecognizer&) = delete;
    TesseractRecognizer& operator=(const TesseractRecognizer&) = delete;

    TextRecognitionResult recognize(const QImage& image, const QStringList& languageTags) override;

    QString dataPath() const { return m_dataPath; }
    // How often the models were loaded (tests, benchmarks).
    int engineLoads() const;

    // Codes of the language models in a folder ("ara", "eng"), sorted.
    static QStringList installedLanguages(const QString& dataPath);
    // Tesseract code of a BCP 47 tag ("en-US" -> "eng", "zh-Hant" -> "chi_tra"); empty when unknown.
    static QString tesseractCode(const QString& languageTag);
    // The tags' codes in the tags' order, each once, keeping only installed ones.
    static QStringList tesseractLanguages(const QStringList& languageTags, const QStringList& installed);

private:
    struct EngineDeleter {
        void operator()(tesseract::TessBaseAPI* api) const;
    };

    const QString m_dataPath;
    mutable std::mutex m_mutex;
    std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter> m_engine;
    QString m_engineLanguages;
    int m_engineLoads = 0;
};

} // namespace pastrelo
