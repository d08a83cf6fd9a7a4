#pragma once

#include <QChar>
#include <QString>

#include <vector>

namespace pastrelo {

// One word of a recognised line as the engine gave it.
struct ReadWord {
    QString text;
    bool fromDictionary = false; // the reading model's own word list has it
    std::vector<float> characterConfidences; // Tesseract's 0 to 100
};

// Measures of a recognised line that tell text from shapes the engine took for letters, and a
// reading in one script's models from a reading of the same pixels in another's.
namespace TextLineMeasure {

// The mean of the characters' probabilities (Tesseract reports a character's log-probability c
// as 100 + 5c, clipped to 0..100).
float characterScore(const std::vector<float>& characterConfidences);
float characterScore(const std::vector<ReadWord>& words);

// Whether a word reads as one: in the model's word list (three letters or more), a number or
// date, an address, a word of three or more letters of one script and at most one change of
// case inside it, or such parts joined by punctuation ("B-214", "x86_64").
bool isWordLike(const ReadWord& word);

// The share of the line's characters (white space aside) that stand in word-like words; words
// of one character and punctuation alone count for nothing either way.
double wordShare(const std::vector<ReadWord>& words);

// The share of the characters in words that mean the same to every model: words of the reading
// model's word list, numbers and addresses.
double dictionaryShare(const std::vector<ReadWord>& words);

// A score that compares readings by models of different scripts: the characters' score,
// lowered where the words are not words (a model reads a line of another script as confident
// letters of its own that make no words).
float comparableScore(const std::vector<ReadWord>& words);

// A line is text when its characters are read with confidence and most of them make words;
// shapes of pictures and icons read as letters score lower on both.
bool isText(const std::vector<ReadWord>& words);

// The script most of a text's letters are written in; unknown without letters.
QChar::Script dominantScript(const QString& text);

} // namespace TextLineMeasure
} // namespace pastrelo
