// Text from other programs (source names, file names, feeds, recognised text) must never be
// read as markup: Qt's automatic format draws "<img src=http://…>" as a picture it fetches.
// These checks read the sources, so a new Text, Label or message box that could show such
// text in rich form fails here before anybody has to notice it on screen.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString kSourceDir = QStringLiteral(PASTRELO_SOURCE_DIR) + QStringLiteral("/src");

QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList sourceFiles(const QStringList& patterns)
{
    QStringList files;
    QDirIterator it(kSourceDir, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

// The QML with comments and string contents blanked (quotes kept), so braces and keywords
// inside them count for nothing and offsets stay those of the file.
QString blankCommentsAndStrings(const QString& qml)
{
    QString out = qml;
    qsizetype i = 0;
    const qsizetype n = qml.size();
    while (i < n) {
        const QChar c = qml[i];
        if (c == QLatin1Char('/') && i + 1 < n && qml[i + 1] == QLatin1Char('/')) {
            while (i < n && qml[i] != QLatin1Char('\n'))
                out[i++] = QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < n && qml[i + 1] == QLatin1Char('*')) {
            while (i < n && !(qml[i] == QLatin1Char('*') && i + 1 < n && qml[i + 1] == QLatin1Char('/'))) {
                if (qml[i] != QLatin1Char('\n'))
                    out[i] = QLatin1Char(' ');
                ++i;
            }
            if (i < n)
                out[i++] = QLatin1Char(' ');
            if (i < n)
                out[i++] = QLatin1Char(' ');
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            ++i;
            while (i < n && qml[i] != c) {
                if (qml[i] == QLatin1Char('\\') && i + 1 < n)
                    out[i++] = QLatin1Char('x');
                if (qml[i] != QLatin1Char('\n'))
                    out[i] = QLatin1Char('x');
                ++i;
            }
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

// The object whose '{' is at `open`, offset for offset, with everything but its own bindings
// blanked: nested objects, blocks and brackets count for nothing.
QString ownBindings(const QString& blanked, qsizetype open, qsizetype* end)
{
    QString own;
    int depth = 0;
    qsizetype i = open;
    for (; i < blanked.size(); ++i) {
        const QChar c = blanked[i];
        const bool opens = c == QLatin1Char('{') || c == QLatin1Char('[') || c == QLatin1Char('(');
        const bool closes = c == QLatin1Char('}') || c == QLatin1Char(']') || c == QLatin1Char(')');
        if (closes && --depth == 0)
            break;
        own.append(depth == 1 && !opens && !closes ? c : (c == QLatin1Char('\n') ? c : QLatin1Char(' ')));
        if (opens)
            ++depth;
    }
    *end = i;
    return own;
}

qsizetype countMatches(const QRegularExpression& pattern, const QString& text)
{
    qsizetype count = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

struct TextElement {
    QString file;
    int line = 0;
    QString type;
    QString bindings; // its own, comments and strings blanked
    QString original; // the same range of the file as written
    QString uncommented; // the same range with only comments and string contents blanked
};

// Every object of the given types in a QML text, with its own bindings.
std::vector<TextElement> elements(const QString& qml, const QString& file, const QString& types)
{
    const QRegularExpression opening(QStringLiteral(R"((?<![\w.])(?:\w+\.)?(%1)\s*\{)").arg(types));
    const QString blanked = blankCommentsAndStrings(qml);
    std::vector<TextElement> found;
    for (auto it = opening.globalMatch(blanked); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype open = match.capturedEnd() - 1;
        qsizetype end = open;
        TextElement element;
        element.file = file;
        element.line = int(qml.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
        element.type = match.captured(1);
        element.bindings = ownBindings(blanked, open, &end);
        element.original = qml.mid(open, end - open + 1);
        element.uncommented = blanked.mid(open, end - open + 1);
        found.push_back(element);
    }
    return found;
}

// The right-hand side of a binding among an object's own, as written; empty when absent.
QString bindingValue(const TextElement& element, const QString& name)
{
    const QRegularExpression binding(QStringLiteral(R"((?:^|[\s;{])%1\s*:)").arg(QRegularExpression::escape(name)));
    const QRegularExpressionMatch match = binding.match(element.bindings);
    if (!match.hasMatch())
        return {};
    // Up to the end of the statement in the blanked text, then the same span as written.
    qsizetype start = match.capturedEnd();
    qsizetype stop = start;
    while (stop < element.bindings.size() && element.bindings[stop] != QLatin1Char('\n')
           && element.bindings[stop] != QLatin1Char(';'))
        ++stop;
    // A comment after the value is blank there: cut where it begins.
    while (stop > start && element.uncommented[stop - 1].isSpace())
        --stop;
    return element.original.mid(start, stop - start).trimmed();
}

// A text the program writes itself, whatever the data: one string literal.
bool isLiteral(const QString& value)
{
    static const QRegularExpression literal(QStringLiteral(R"(^(qsTr\(\s*)?("([^"\\]|\\.)*"|'([^'\\]|\\.)*')\s*\)?$)"));
    return literal.match(value).hasMatch();
}

bool isPlainFormat(const QString& value)
{
    return value == QLatin1String("Text.PlainText") || value == QLatin1String("TextEdit.PlainText");
}

// What is wrong with the Texts and Labels of one QML text, one line each.
QStringList textOffenders(const QString& qml, const QString& file, int* checked = nullptr)
{
    QStringList offenders;
    for (const TextElement& element : elements(qml, file, QStringLiteral("Text|Label"))) {
        if (checked)
            ++*checked;
        const QString where = element.file + QLatin1Char(':') + QString::number(element.line);
        const QString format = bindingValue(element, QStringLiteral("textFormat"));
        if (!format.isEmpty() && !isPlainFormat(format)) {
            offenders.append(where + QStringLiteral(" sets textFormat: ") + format);
            continue;
        }
        if (isPlainFormat(format))
            continue;
        const QString text = bindingValue(element, QStringLiteral("text"));
        // A Text without a text binding is a component's root: its users give the text.
        if (text.isEmpty() || !isLiteral(text))
            offenders.append(where + QStringLiteral(" ") + element.type + QStringLiteral(" shows ")
                             + (text.isEmpty() ? QStringLiteral("its users' text") : text)
                             + QStringLiteral(" without textFormat: Text.PlainText"));
    }
    return offenders;
}

TEST(PlainTextSources, TheQmlCheckTellsDataFromLiterals)
{
    const struct {
        const char* qml;
        bool offends;
    } cases[] = {
        {"Item { Text { text: \"Copy\" } }", false},
        {"Item { Text { text: qsTr(\"Copy\") } }", false},
        {"Item { Text { text: model.sourceName } }", true},
        {"Item { Text { text: model.sourceName; textFormat: Text.PlainText } }", false},
        {"Item { Text {\n text: model.sourceName\n textFormat: Text.RichText\n} }", true},
        {"Item { Text { text: \"a\" + model.sourceName } }", true},
        {"Item { T.Label { text: name } }", true},
        {"Item { Label { text: name // textFormat: Text.PlainText\n } }", true},
        {"Item { Label { text: name; property string s: \"textFormat: Text.PlainText\" } }", true},
        // Plain on the outer object says nothing of a Text inside it.
        {"Text { textFormat: Text.PlainText; text: a; Text { text: b } }", true},
        {"Text { id: root }", true}, // a component whose users set the text
        {"Item { Text { text: \"\\ue86c\" // check_circle\n } }", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!textOffenders(QString::fromUtf8(c.qml), QStringLiteral("case.qml")).isEmpty(), c.offends) << c.qml;
}

TEST(PlainTextSources, EveryQmlTextShowingDataIsPlain)
{
    const QStringList files = sourceFiles({QStringLiteral("*.qml")});
    ASSERT_GT(files.size(), 50) << "the QML sources were not found under " << kSourceDir.toStdString();
    int checked = 0;
    QStringList offenders;
    for (const QString& path : files)
        offenders += textOffenders(readFile(path), QDir(kSourceDir).relativeFilePath(path), &checked);
    EXPECT_GT(checked, 40);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QLatin1Char('\n')).toStdString();
}

// Anywhere in QML, not only on Text: a rich format, Controls' own tool tip or a Controls
// dialog's title (both drawn in the automatic format) would draw markup.
TEST(PlainTextSources, NoQmlRichTextElsewhere)
{
    static const QRegularExpression richFormat(QStringLiteral(R"(textFormat\s*:\s*(?!(Text|TextEdit)\.PlainText\b)\S+)"));
    static const QRegularExpression controlsToolTip(QStringLiteral(R"((?<![\w.])ToolTip\.(text|show)\b)"));
    QStringList offenders;
    for (const QString& path : sourceFiles({QStringLiteral("*.qml")})) {
        const QString blanked = blankCommentsAndStrings(readFile(path));
        const QString file = QDir(kSourceDir).relativeFilePath(path);
        for (const QRegularExpression* pattern : {&richFormat, &controlsToolTip}) {
            if (const QRegularExpressionMatch match = pattern->match(blanked); match.hasMatch())
                offenders.append(file + QStringLiteral(": ") + match.captured(0));
        }
        for (const TextElement& dialog : elements(readFile(path), file, QStringLiteral("Dialog|MessageDialog"))) {
            if (!bindingValue(dialog, QStringLiteral("title")).isEmpty())
                offenders.append(file + QStringLiteral(":") + QString::number(dialog.line)
                                 + QStringLiteral(" gives a Controls dialog a title"));
        }
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QLatin1Char('\n')).toStdString();
}

// Widgets: a message box or label built in C++ goes through setPlainTextOnly(), which also
// reaches the informative label a message box makes for itself (it has no format setting of
// its own and opens links). QMessageBox's static helpers cannot, so they are not used.
TEST(PlainTextSources, EveryWidgetLabelIsPlain)
{
    static const QRegularExpression built(QStringLiteral(R"(new\s+(QMessageBox|QLabel)\s*\(|\b(QMessageBox|QLabel)\s+\w+\s*[({])"));
    static const QRegularExpression staticBox(QStringLiteral(R"(QMessageBox::(information|warning|critical|question|about)\s*\()"));
    static const QRegularExpression wholeWindow(QStringLiteral(R"(setPlainTextOnly\s*\()"));
    static const QRegularExpression oneLabel(QStringLiteral(R"(setTextFormat\s*\(\s*Qt::PlainText)"));
    QStringList offenders;
    int checked = 0;
    for (const QString& path : sourceFiles({QStringLiteral("*.cpp")})) {
        const QString source = readFile(path);
        const QString file = QDir(kSourceDir).relativeFilePath(path);
        const qsizetype made = countMatches(built, source);
        if (const QRegularExpressionMatch match = staticBox.match(source); match.hasMatch())
            offenders.append(file + QStringLiteral(" uses ") + match.captured(0));
        if (made == 0)
            continue;
        ++checked;
        // One call on a window covers every label in it; otherwise each label sets it.
        const qsizetype plainLabels = countMatches(oneLabel, source);
        if (countMatches(wholeWindow, source) == 0 && plainLabels < made)
            offenders.append(file + QStringLiteral(" builds %1 message boxes or labels and makes %2 of them plain")
                                        .arg(made)
                                        .arg(plainLabels));
    }
    EXPECT_GT(checked, 2);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QLatin1Char('\n')).toStdString();
}

} // namespace
