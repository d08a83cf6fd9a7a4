#pragma once

#include "TextRecognizer.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace pastrelo {

// Text recognition with Tesseract's LSTM engine, one text line per observation. The languages
// written in the first one's script are read first; a line they read poorly is read again with
// the models of each other script, and the best reading is kept.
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

    // Tesseract's models were trained on text about 30 pixels high. Measured on screen text of
    // 10 to 13 points, bands of 30 pixels from ascender to descender read best (25 to 60 tried).
    static constexpr double kTargetBand = 30.0;

    // What the engine is given: grey, dark text on a light ground with the contrast stretched
    // (dark panels inside a light region turned light too), frame lines, rules, grids and a
    // caret at the edges removed, scaled so that a line is about as tall as the text the models
    // were trained on, and a light margin around it, as Tesseract's guide to input quality asks.
    struct PreparedImage {
        QImage gray;
        QImage clean;     // the same before scaling and framing
        double scale = 1; // prepared pixels per captured pixel
        int margin = 0;   // light pixels added on every side
        bool inverted = false;
        std::vector<QRect> bands; // bands of ink rows in gray, each as wide as its ink
        // Many colours, and every band one solid dark mass: the dark part of a photo, no text.
        bool photo = false;
        bool twoTone = false; // ink and ground only, as a bitmap font draws
    };
    static PreparedImage prepare(const QImage& image);
    static QImage framed(const QImage& gray, int margin);

    // A line's score between 0 and 1 from its characters' confidences (Tesseract's 0 to 100).
    // The engine's own line confidence falls to 0 for a word it has no dictionary entry for (a
    // link, a name), however sure each character is; the mean of the characters' probabilities
    // does not, and stays low where the engine guessed at shapes that are no text.
    static float lineScore(const std::vector<float>& characterConfidences);
    // The engine marks the direction of runs in mixed Arabic and Latin lines with invisible
    // controls, which would stay inside links and searched text.
    static QString withoutDirectionMarks(QString text);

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

    using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;
    Engine loadEngine(const QString& languages, QString* error);

    const QString m_dataPath;
    mutable std::mutex m_mutex;
    Engine m_engine;
    QString m_engineLanguages;
    // Engines that read doubtful lines again with the models of another script (see
    // recognize()), by their languages; each loaded when first needed.
    tesseract::TessBaseAPI* rereadEngine(const QString& languages);
    std::map<QString, Engine> m_rereadEngines;
    int m_engineLoads = 0;
};

} // namespace pastrelo
