#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pastrelo {

// A box in normalised image coordinates: 0 to 1 on both axes, origin at the bottom left.
struct NormalizedBox {
    double minX = 0;
    double minY = 0;
    double width = 0;
    double height = 0;
};

struct RecognizedText {
    QString string;
    float confidence = 0; // 0 to 1
};

// One recognised piece of text (a line or a part of one) with its best reading.
struct TextObservation {
    NormalizedBox boundingBox;
    std::optional<RecognizedText> topCandidate;
};

struct TextRecognitionResult {
    std::vector<TextObservation> observations;
    std::optional<QString> error; // set when recognition could not run
};

// Text recognition engine. recognize() may be called from any thread; implementations
// serialise internally when the engine is not re-entrant.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;

    // Languages are BCP 47 tags in order of preference ("ar-SA", "en-US"); languages the
    // engine does not have are left out. Accurate level with language correction.
    virtual TextRecognitionResult recognize(const QImage& image, const QStringList& languageTags) = 0;
};

} // namespace pastrelo
