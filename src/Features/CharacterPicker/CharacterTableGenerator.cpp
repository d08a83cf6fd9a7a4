// Build tool: turns a character table file (the reviewable list of a picker's categories and
// rows) into the C++ header and source of that table. Plain C++ with no dependencies, so the
// build can run it before anything else exists.
//
//   pastrelo_character_table_generator <table file> <output folder> <table> <category type>
//                                      <item type> <glyph accessor>
//
// writes <output folder>/<table>.h and <table>.cpp. Any fault in the file stops the build
// with "<file>:<line>: <what is wrong>".
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Row {
    std::u32string glyph;
    std::string name;
    std::vector<std::string> keywords;
};

struct Category {
    std::string caseName;
    std::string title;
    std::string icon;
    std::vector<Row> rows;
};

struct Names {
    std::string table;
    std::string category;
    std::string item;
    std::string glyph;
};

class Failure {
public:
    Failure(std::string path, int line, std::string what)
        : m_message(path + ':' + std::to_string(line) + ": " + what)
    {
    }
    const std::string& message() const { return m_message; }

private:
    std::string m_message;
};

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Splits at " | ", at most `parts - 1` times: the last part keeps any further bars (a glyph may hold some).
std::vector<std::string> splitColumns(std::string_view line, std::size_t parts)
{
    std::vector<std::string> columns;
    std::size_t start = 0;
    while (columns.size() + 1 < parts) {
        const auto bar = line.find(" | ", start);
        if (bar == std::string_view::npos)
            break;
        columns.emplace_back(line.substr(start, bar - start));
        start = bar + 3;
    }
    columns.emplace_back(line.substr(start));
    return columns;
}

bool isIdentifier(const std::string& text)
{
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (char c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text)
        appendUtf8(out, c);
    return out;
}

// Decodes strict UTF-8; false on any malformed, overlong or surrogate sequence.
bool decodeUtf8(std::string_view in, std::u32string& out)
{
    for (std::size_t i = 0; i < in.size();) {
        const auto lead = static_cast<unsigned char>(in[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > in.size())
            return false;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        out += c;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::u32string parseCodePoints(const std::string& column, const std::string& path, int lineNumber)
{
    std::u32string glyph;
    std::istringstream words(column);
    std::string word;
    while (words >> word) {
        if (word.size() < 3 || word.compare(0, 2, "U+") != 0 || word.size() > 8)
            throw Failure(path, lineNumber, "code point \"" + word + "\" is not written U+XXXX");
        char32_t value = 0;
        for (std::size_t i = 2; i < word.size(); ++i) {
            const char c = word[i];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                throw Failure(path, lineNumber, "code point \"" + word + "\" is not upper-case hexadecimal");
            value = value * 16 + static_cast<char32_t>(digit);
        }
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            throw Failure(path, lineNumber, "code point \"" + word + "\" is not a Unicode scalar value");
        glyph += value;
    }
    if (glyph.empty())
        throw Failure(path, lineNumber, "a row needs at least one code point");
    return glyph;
}

std::vector<Category> readTable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure(path, 0, "cannot be read");
    std::vector<Category> categories;
    std::set<std::string> caseNames;
    std::set<std::u32string> glyphsOfCategory;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (trimmed(line).empty() || line[0] == '#')
            continue;
        std::u32string decoded;
        if (!decodeUtf8(line, decoded))
            throw Failure(path, lineNumber, "is not valid UTF-8");

        if (line.compare(0, 3, "== ") == 0) {
            const std::vector<std::string> columns = splitColumns(std::string_view(line).substr(3), 3);
            if (columns.size() != 3)
                throw Failure(path, lineNumber, "a category needs a case name, a title and an icon");
            Category category{trimmed(columns[0]), trimmed(columns[1]), trimmed(columns[2]), {}};
            if (!isIdentifier(category.caseName))
                throw Failure(path, lineNumber, "case name \"" + category.caseName + "\" is not an identifier");
            if (!caseNames.insert(category.caseName).second)
                throw Failure(path, lineNumber, "case \"" + category.caseName + "\" is listed twice");
            if (category.title.empty() || category.icon.empty())
                throw Failure(path, lineNumber, "a category needs a title and an icon");
            if (!categories.empty() && categories.back().rows.empty())
                throw Failure(path, lineNumber, "category \"" + categories.back().caseName + "\" has no rows");
            categories.push_back(std::move(category));
            glyphsOfCategory.clear();
            continue;
        }

        if (categories.empty())
            throw Failure(path, lineNumber, "a row comes before any category");
        const std::vector<std::string> columns = splitColumns(line, 4);
        if (columns.size() != 4)
            throw Failure(path, lineNumber, "a row needs code points, a name, keywords and the glyph");
        Row row;
        row.glyph = parseCodePoints(columns[0], path, lineNumber);
        row.name = trimmed(columns[1]);
        if (row.name.empty())
            throw Failure(path, lineNumber, "a row needs a name");
        std::istringstream keywordList(columns[2]);
        std::string keyword;
        while (std::getline(keywordList, keyword, ',')) {
            keyword = trimmed(keyword);
            if (keyword.empty())
                throw Failure(path, lineNumber, "empty keyword");
            for (char c : keyword) {
                if (c >= 'A' && c <= 'Z')
                    throw Failure(path, lineNumber, "keyword \"" + keyword + "\" is not lower-case");
            }
            row.keywords.push_back(keyword);
        }
        if (row.keywords.empty() || row.keywords.size() > 5)
            throw Failure(path, lineNumber, "a row has one to five keywords");
        // The reader's copy of the glyph must be what the code points make.
        if (columns[3] != utf8(row.glyph))
            throw Failure(path, lineNumber, "the glyph column \"" + columns[3] + "\" differs from the code points");
        if (!glyphsOfCategory.insert(row.glyph).second)
            throw Failure(path, lineNumber, "glyph \"" + columns[3] + "\" is listed twice in its category");
        categories.back().rows.push_back(std::move(row));
    }
    if (categories.empty())
        throw Failure(path, lineNumber, "no categories");
    if (categories.back().rows.empty())
        throw Failure(path, lineNumber, "category \"" + categories.back().caseName + "\" has no rows");
    return categories;
}

// A C++ string literal for QStringLiteral: printable ASCII as it is, the rest as universal
// character names, so the generated file is plain ASCII.
std::string literal(const std::u32string& text)
{
    std::string out = "\"";
    char buffer[16];
    for (char32_t c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buffer, sizeof buffer, c < 0x10000 ? "\\u%04X" : "\\U%08X", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out + '"';
}

std::string literal(const std::string& utf8Text)
{
    std::u32string decoded;
    decodeUtf8(utf8Text, decoded);
    return literal(decoded);
}

std::string header(const Names& n, const std::string& tableFile, const std::vector<Category>& categories)
{
    std::ostringstream h;
    h << "// Generated from " << tableFile << " by pastrelo_character_table_generator: edit that file instead.\n"
      << "#pragma once\n\n"
      << "#include \"Features/CharacterPicker/CharacterItem.h\"\n\n"
      << "#include <QMap>\n\n"
      << "#include <array>\n\n"
      << "namespace pastrelo {\n\n"
      << "enum class " << n.category << " {";
    for (std::size_t i = 0; i < categories.size(); ++i)
        h << (i ? ", " : " ") << categories[i].caseName;
    h << " };\n\n"
      << "template <>\n"
      << "struct CharacterCategory<" << n.category << "> {\n"
      << "    static constexpr std::array<" << n.category << ", " << categories.size() << "> allCases{";
    for (std::size_t i = 0; i < categories.size(); ++i)
        h << (i ? ", " : "") << n.category << "::" << categories[i].caseName;
    h << "};\n"
      << "    // The title on the category's pill; also its identifier.\n"
      << "    static QString rawValue(" << n.category << " category);\n"
      << "    static QString id(" << n.category << " category) { return rawValue(category); }\n"
      << "    // Symbol name of the pill's icon.\n"
      << "    static QString icon(" << n.category << " category);\n"
      << "    // The category whose title is exactly this text (case-sensitive); none otherwise.\n"
      << "    static std::optional<" << n.category << "> fromRawValue(QStringView title);\n"
      << "};\n\n"
      << "// A category hashes as its title.\n"
      << "inline std::size_t qHash(" << n.category << " category, std::size_t seed = 0) noexcept\n"
      << "{\n"
      << "    return qHash(CharacterCategory<" << n.category << ">::rawValue(category), seed);\n"
      << "}\n\n"
      << "class " << n.item << " : public CharacterItem<" << n.category << "> {\n"
      << "public:\n"
      << "    using CharacterItem::CharacterItem;\n"
      << "    const QString& " << n.glyph << "() const { return glyph(); }\n"
      << "};\n\n"
      << "namespace " << n.table << " {\n"
      << "// Every category's rows in the order shown, built on first use and constant from then on.\n"
      << "const QMap<" << n.category << ", QList<" << n.item << ">>& library();\n"
      << "} // namespace " << n.table << "\n\n"
      << "} // namespace pastrelo\n";
    return h.str();
}

std::string source(const Names& n, const std::string& tableFile, const std::vector<Category>& categories)
{
    std::ostringstream s;
    s << "// Generated from " << tableFile << " by pastrelo_character_table_generator: edit that file instead.\n"
      << "#include \"" << n.table << ".h\"\n\n"
      << "namespace pastrelo {\n\n"
      << "QString CharacterCategory<" << n.category << ">::rawValue(" << n.category << " category)\n{\n"
      << "    switch (category) {\n";
    for (const Category& c : categories)
        s << "    case " << n.category << "::" << c.caseName << ": return QStringLiteral(" << literal(c.title) << ");\n";
    s << "    }\n    return {};\n}\n\n"
      << "QString CharacterCategory<" << n.category << ">::icon(" << n.category << " category)\n{\n"
      << "    switch (category) {\n";
    for (const Category& c : categories)
        s << "    case " << n.category << "::" << c.caseName << ": return QStringLiteral(" << literal(c.icon) << ");\n";
    s << "    }\n    return {};\n}\n\n"
      << "std::optional<" << n.category << "> CharacterCategory<" << n.category << ">::fromRawValue(QStringView title)\n{\n";
    for (const Category& c : categories)
        s << "    if (title == QStringView(u" << literal(c.title) << "))\n"
          << "        return " << n.category << "::" << c.caseName << ";\n";
    s << "    return std::nullopt;\n}\n\n"
      << "const QMap<" << n.category << ", QList<" << n.item << ">>& " << n.table << "::library()\n{\n"
      << "    // A function-local static: built once, also when first reads race.\n"
      << "    static const QMap<" << n.category << ", QList<" << n.item << ">> table{\n";
    for (const Category& c : categories) {
        s << "        {" << n.category << "::" << c.caseName << ", {\n";
        for (const Row& r : c.rows) {
            s << "            " << n.item << "(QStringLiteral(" << literal(r.glyph) << "), QStringLiteral("
              << literal(r.name) << "), {";
            for (std::size_t k = 0; k < r.keywords.size(); ++k)
                s << (k ? ", " : "") << "QStringLiteral(" << literal(r.keywords[k]) << ")";
            s << "}),\n";
        }
        s << "        }},\n";
    }
    s << "    };\n    return table;\n}\n\n} // namespace pastrelo\n";
    return s.str();
}

bool writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out.flush());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: %s <table file> <output folder> <table> <category type> <item type> <glyph accessor>\n",
                     argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string folder = argv[2];
    const Names names{argv[3], argv[4], argv[5], argv[6]};
    const std::string tableFile = path.substr(path.find_last_of('/') + 1);
    try {
        const std::vector<Category> categories = readTable(path);
        const std::string base = folder + '/' + names.table;
        if (!writeFile(base + ".h", header(names, tableFile, categories))
            || !writeFile(base + ".cpp", source(names, tableFile, categories))) {
            std::fprintf(stderr, "%s: cannot write %s.h/.cpp\n", argv[0], base.c_str());
            return 1;
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.message().c_str());
        return 1;
    }
    return 0;
}
