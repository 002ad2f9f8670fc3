// The shipped language files against the texts the program really translates.
//
// The texts are gathered from the sources themselves, so a caption added anywhere
// under src/ without a line in every shipped language fails here, naming the file and
// the text, before a user sees it in English in the middle of a translated window.
#include "testconfig.h"

#include "i18n/Translator.h"
#include "platform/Platform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

const QString kLanguagesFolder = QStringLiteral(PENNACARD_SOURCE_DIR "/data/Languages");
const QString kSourceFolder = QStringLiteral(PENNACARD_SOURCE_DIR "/src");
const QString kTranslatorKey = QStringLiteral("INFO:Translated By");

std::string s(const QString &text)
{
    return text.toStdString();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// ---------------------------------------------------------------------------
// Collecting the texts of the sources

// The source with comments blanked out, so that an example in a comment is never
// taken for a text the program shows. String and character literals stay intact.
QByteArray withoutComments(const QByteArray &src)
{
    QByteArray out = src;
    const qsizetype n = src.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = src[i];
        if (c == '"' || c == '\'') {
            ++i;
            while (i < n && src[i] != c && src[i] != '\n')
                i += src[i] == '\\' ? 2 : 1;
            ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            for (; i < n && src[i] != '\n'; ++i)
                out[i] = ' ';
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            // Line breaks stay, so nothing after the comment changes its line.
            for (; i < n && !(src[i] == '*' && i + 1 < n && src[i + 1] == '/'); ++i) {
                if (src[i] != '\n')
                    out[i] = ' ';
            }
            for (int k = 0; k < 2 && i < n; ++k, ++i)
                out[i] = ' ';
        } else {
            ++i;
        }
    }
    return out;
}

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The bytes a C string literal's body stands for; the sources are UTF-8, so the
// result is decoded as UTF-8 by the caller.
QByteArray unescape(const QByteArray &body)
{
    QByteArray out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '\\' || i + 1 >= body.size()) {
            out.append(c);
            continue;
        }
        const char e = body[++i];
        switch (e) {
        case 'n':
            out.append('\n');
            break;
        case 'r':
            out.append('\r');
            break;
        case 't':
            out.append('\t');
            break;
        case 'a':
            out.append('\a');
            break;
        case 'b':
            out.append('\b');
            break;
        case 'f':
            out.append('\f');
            break;
        case 'v':
            out.append('\v');
            break;
        case 'x': {
            qsizetype j = i + 1;
            while (j < body.size() && isxdigit(static_cast<unsigned char>(body[j])))
                ++j;
            out.append(static_cast<char>(body.mid(i + 1, j - i - 1).toInt(nullptr, 16)));
            i = j - 1;
            break;
        }
        case 'u':
        case 'U': {
            const int digits = e == 'u' ? 4 : 8;
            const uint code = body.mid(i + 1, digits).toUInt(nullptr, 16);
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1).toUtf8());
            i += digits;
            break;
        }
        default:
            if (isOctal(e)) {
                qsizetype j = i;
                while (j < body.size() && j < i + 3 && isOctal(body[j]))
                    ++j;
                out.append(static_cast<char>(body.mid(i, j - i).toInt(nullptr, 8)));
                i = j - 1;
            } else {
                out.append(e); // \" \' \\ \?
            }
        }
    }
    return out;
}

// Every string literal inside the parenthesised argument that starts at `open`
// (just after the "("). Literals separated only by blanks are one text, as the
// compiler joins them. `end` receives the position after the closing ")".
QStringList literalsOfArgument(const QByteArray &code, qsizetype open, qsizetype *end)
{
    QStringList texts;
    QByteArray current;
    bool inText = false;
    int depth = 1;
    qsizetype i = open;
    while (i < code.size() && depth > 0) {
        const char c = code[i];
        if (c == '"') {
            qsizetype j = i + 1;
            while (j < code.size() && code[j] != '"')
                j += code[j] == '\\' ? 2 : 1;
            current += unescape(code.mid(i + 1, j - i - 1));
            inText = true;
            i = j + 1;
            continue;
        }
        if (c == '\'') {
            qsizetype j = i + 1;
            while (j < code.size() && code[j] != '\'')
                j += code[j] == '\\' ? 2 : 1;
            i = j + 1;
            continue;
        }
        if (inText && !QChar::isSpace(uchar(c))) {
            texts.append(QString::fromUtf8(current));
            current.clear();
            inText = false;
        }
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        ++i;
    }
    if (inText)
        texts.append(QString::fromUtf8(current));
    *end = i;
    return texts;
}

struct SourceText {
    QString text;
    QString where; // first file that uses it, relative to src/
};

// The texts passed to translateText, and the texts of tables marked TEXT_NOOP that
// reach it later. Every literal inside the call counts, so both branches of
// `translateText(rename ? QStringLiteral("A") : QStringLiteral("B"))` are found.
const std::vector<SourceText> &programTexts()
{
    static const std::vector<SourceText> texts = [] {
        std::vector<SourceText> found;
        QSet<QString> seen;
        static const QRegularExpression call(QStringLiteral("\\b(translateText|TEXT_NOOP)\\s*\\("));
        QDirIterator it(kSourceFolder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        for (const QString &path : std::as_const(files)) {
            const QByteArray code = withoutComments(readAll(path));
            // Byte offsets matter below, so match on a Latin-1 view of the bytes.
            const QString view = QString::fromLatin1(code);
            auto m = call.globalMatch(view);
            while (m.hasNext()) {
                const auto match = m.next();
                qsizetype end = 0;
                for (const QString &text : literalsOfArgument(code, match.capturedEnd(), &end)) {
                    if (text.isEmpty() || seen.contains(text))
                        continue;
                    seen.insert(text);
                    found.push_back({text, QDir(kSourceFolder).relativeFilePath(path)});
                }
            }
        }
        return found;
    }();
    return texts;
}

// ---------------------------------------------------------------------------
// Reading a language file the way a reviewer needs it

struct LanguageFile {
    bool validUtf8 = true;
    QStringList lines;
    QMap<QString, QString> translations; // key -> text after the first "}"
    QStringList duplicateKeys;
    QStringList strayLines; // never match: leading blank, missing brace
};

LanguageFile readLanguageFile(const QString &path)
{
    LanguageFile file;
    QByteArray bytes = readAll(path);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    file.validUtf8 = !decoder.hasError();
    file.lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : std::as_const(file.lines)) {
        if (line.isEmpty())
            continue;
        const qsizetype close = line.indexOf(QLatin1Char('}'));
        if (!line.startsWith(QLatin1Char('{')) || close < 0) {
            file.strayLines.append(line);
            continue;
        }
        const QString key = line.mid(1, close - 1);
        if (file.translations.contains(key))
            file.duplicateKeys.append(key);
        else
            file.translations.insert(key, line.mid(close + 1));
    }
    return file;
}

// "%s", "%d", "%1" … and "%%", in order of appearance, sorted for comparison.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("%(?:[0-9]+|[a-zA-Z]|%)"));
    QStringList found;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured());
    found.sort();
    return found;
}

// The ending a translation must keep: an ellipsis says a dialog follows, a colon
// introduces a value or a field, a question is a question.
QString closingMark(const QString &text)
{
    if (text.endsWith(QLatin1String("...")))
        return QStringLiteral("...");
    for (const QChar c : {QLatin1Char(':'), QLatin1Char('?'), QLatin1Char('!'), QLatin1Char('.')}) {
        if (text.endsWith(c))
            return c;
    }
    return QString();
}

QString leadingBlanks(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.left(i);
}

QString trailingBlanks(const QString &text)
{
    qsizetype i = text.size();
    while (i > 0 && text[i - 1].isSpace())
        --i;
    return text.mid(i);
}

std::vector<std::string> shippedLanguageFiles()
{
    std::vector<std::string> names;
    const QStringList files =
        QDir(kLanguagesFolder).entryList({QStringLiteral("*.lang.txt")}, QDir::Files, QDir::Name);
    for (const QString &f : files)
        names.push_back(s(f));
    return names;
}

// ---------------------------------------------------------------------------

class ShippedLanguageFile : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        name = QString::fromStdString(GetParam());
        file = readLanguageFile(kLanguagesFolder + QLatin1Char('/') + name);
    }
    QString name;
    LanguageFile file;
};

std::string paramName(const ::testing::TestParamInfo<std::string> &info)
{
    std::string n = info.param.substr(0, info.param.find('.'));
    std::replace_if(
        n.begin(), n.end(), [](char c) { return !isalnum(static_cast<unsigned char>(c)); }, '_');
    return n;
}

} // namespace

TEST(LanguageFilesTest, SourceScanFindsTheProgramsTexts)
{
    // Guards the scan itself: were it to find nothing, every file would look complete.
    QSet<QString> texts;
    for (const SourceText &t : programTexts())
        texts.insert(t.text);
    for (const char *expected :
         {"Number of Contacts: %s", "First Name", "Phone (Cell)", "Confirmation",
          "Rename Address Book", "Add", "Restart Application?", "Import from CSV..."}) {
        EXPECT_TRUE(texts.contains(QString::fromLatin1(expected)))
            << "the scan of src/ missed \"" << expected << '"';
    }
    EXPECT_GT(texts.size(), 50);
}

TEST(LanguageFilesTest, UnescapesLiteralsAndJoinsAdjacentOnes)
{
    // The argument of a call, opened just before position 1, closed by the last ")".
    const QByteArray code = "(QStringLiteral(\"A \\\"quoted\\\" \" \"text\\n\"), QChar('\"'), c ? "
                            "\"x\\x41\\101\" : \"\\u00e9\")";
    qsizetype end = 0;
    const QStringList texts = literalsOfArgument(code, 1, &end);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("A \"quoted\" text\n"), QStringLiteral("xAA"),
                                  QString(QChar(0xE9))}));
    EXPECT_EQ(end, code.size());

    const QByteArray src = "a // translateText(\"x\")\nb /* \"y\"\n */ \"// z\"";
    const QByteArray stripped = withoutComments(src);
    EXPECT_EQ(stripped.size(), src.size());
    EXPECT_EQ(stripped.count('\n'), 2); // lines stay where they were
    EXPECT_FALSE(stripped.contains("translateText"));
    EXPECT_FALSE(stripped.contains("y"));
    EXPECT_TRUE(stripped.endsWith("\"// z\"")); // a comment marker inside a literal is text
}

TEST(LanguageFilesTest, TheMainLanguagesShip)
{
    for (const char *name : {"German.lang.txt", "French.lang.txt", "Spanish.lang.txt",
                             "Turkish.lang.txt", "PortugueseBrazil.lang.txt"}) {
        EXPECT_TRUE(QFileInfo(kLanguagesFolder + QLatin1Char('/') + QLatin1String(name)).isFile())
            << name << " is missing from data/Languages";
    }
}

TEST_P(ShippedLanguageFile, IsValidUtf8WithOnlyTranslationLines)
{
    EXPECT_TRUE(file.validUtf8) << s(name) << ": not valid UTF-8";
    for (const QString &line : std::as_const(file.strayLines))
        ADD_FAILURE() << s(name) << ": line never matches any text: \"" << s(line) << '"';
    for (const QString &key : std::as_const(file.duplicateKeys))
        ADD_FAILURE() << s(name) << ": \"" << s(key)
                      << "\" has more than one line; only the first counts";
}

TEST_P(ShippedLanguageFile, NamesItsTranslators)
{
    const QString credit = file.translations.value(kTranslatorKey);
    ASSERT_FALSE(credit.trimmed().isEmpty())
        << s(name) << ": no \"{" << s(kTranslatorKey) << "}\" line with names";
    for (const QString &person : credit.split(QLatin1Char(',')))
        EXPECT_FALSE(person.trimmed().isEmpty())
            << s(name) << ": empty name in \"" << s(credit) << '"';
}

TEST_P(ShippedLanguageFile, TranslatesEveryTextOfTheProgram)
{
    for (const SourceText &t : programTexts()) {
        const auto it = file.translations.constFind(t.text);
        if (it == file.translations.constEnd()) {
            ADD_FAILURE() << s(name) << ": no line for \"" << s(t.text) << "\" (used in "
                          << s(t.where) << ')';
            continue;
        }
        const QString &tr = *it;
        if (tr.trimmed().isEmpty()) {
            ADD_FAILURE() << s(name) << ": empty translation of \"" << s(t.text) << '"';
            continue;
        }
        EXPECT_EQ(placeholders(tr), placeholders(t.text))
            << s(name) << ": \"" << s(tr) << "\" must keep the placeholders of \"" << s(t.text)
            << '"';
    }
}

TEST_P(ShippedLanguageFile, KeepsPlaceholdersBlanksAndEndings)
{
    // Also covers lines the scan cannot see (texts kept in plain tables).
    for (auto it = file.translations.cbegin(); it != file.translations.cend(); ++it) {
        if (it.key() == kTranslatorKey)
            continue;
        const QString &english = it.key();
        const QString &tr = it.value();
        SCOPED_TRACE(s(name) + ": \"" + s(english) + "\" -> \"" + s(tr) + '"');
        EXPECT_FALSE(tr.trimmed().isEmpty()) << "empty translation";
        EXPECT_EQ(placeholders(tr), placeholders(english)) << "placeholders differ";
        EXPECT_EQ(leadingBlanks(tr), leadingBlanks(english)) << "leading blanks differ";
        EXPECT_EQ(trailingBlanks(tr), trailingBlanks(english)) << "trailing blanks differ";
        const QString mark = closingMark(english);
        if (!mark.isEmpty()) {
            EXPECT_TRUE(tr.endsWith(mark)) << "must end with \"" << s(mark) << '"';
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LanguageFiles, ShippedLanguageFile,
                         ::testing::ValuesIn(shippedLanguageFiles()), paramName);

TEST(LanguageFilesTest, LanguageCodesNameShippedFiles)
{
    const QString path = kLanguagesFolder + QStringLiteral("/LanguageCodes.csv");
    const QByteArray bytes = readAll(path);
    ASSERT_FALSE(bytes.isEmpty()) << "data/Languages/LanguageCodes.csv is missing or empty";
    QHash<uint, QString> ids;
    QSet<QString> reached;
    int lineNo = 0;
    for (const QString &line :
         QString::fromLatin1(bytes).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        ++lineNo;
        if (line.trimmed().isEmpty())
            continue;
        SCOPED_TRACE("LanguageCodes.csv line " + std::to_string(lineNo) + ": " + s(line));
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        ASSERT_GE(comma, 0) << "no comma";
        bool ok = false;
        const uint id = line.left(comma).trimmed().toUInt(&ok);
        EXPECT_TRUE(ok && id > 0 && id <= 0xFFFF) << "not a language id";
        const QString file = line.mid(comma + 1).trimmed();
        EXPECT_TRUE(QFileInfo(kLanguagesFolder + QLatin1Char('/') + file).isFile())
            << file.toStdString() << " is not shipped";
        // A second line for an id is dead: the first one always wins.
        EXPECT_FALSE(ids.contains(id)) << "id " << id << " already maps to " << s(ids.value(id));
        ids.insert(id, file);
        reached.insert(file);
    }
    for (const std::string &f : shippedLanguageFiles())
        EXPECT_TRUE(reached.contains(QString::fromStdString(f)))
            << f << " is chosen by no language id";
}

namespace
{
class LanguageFilesChoice : public ::testing::Test
{
protected:
    void TearDown() override { Translator::instance().reset(); }
};
} // namespace

TEST_F(LanguageFilesChoice, GermanIdPicksGerman)
{
    Translator &t = Translator::instance();
    t.loadLanguage(QString(), kLanguagesFolder, 1031);
    EXPECT_EQ(t.languageName(), QStringLiteral("German"));
    EXPECT_EQ(translateText(QStringLiteral("Save")), QStringLiteral("Speichern"));
    EXPECT_EQ(translateText(QStringLiteral("Number of Contacts: %s")),
              QStringLiteral("Anzahl der Kontakte: %s"));
}

TEST_F(LanguageFilesChoice, SystemLocalesReachTheirLanguage)
{
    // From the locale through the platform's id table and LanguageCodes.csv to the
    // file, as a first start without a stored language choice goes.
    const struct {
        const char *locale;
        const char *language; // LanguageName after loading; empty: English stays
    } cases[] = {
        {"de_DE", "German"},  {"de_AT", "German"},
        {"de_CH", "German"},  {"de_LU", "German"},
        {"de_LI", "German"},  {"fr_FR", "French"},
        {"fr_BE", "French"},  {"fr_CA", "French"},
        {"fr_CH", "French"},  {"fr_LU", "French"},
        {"es_ES", "Spanish"}, {"es_MX", "Spanish"},
        {"es_AR", "Spanish"}, {"es_CO", "Spanish"},
        {"es_CL", "Spanish"}, {"es_PE", "Spanish"},
        {"es_US", "Spanish"}, {"es_VE", "Spanish"},
        {"tr_TR", "Turkish"}, {"pt_BR", "PortugueseBrazil"},
        {"it_IT", "Italian"}, {"it_CH", "Italian"},
        {"nl_NL", "Dutch"},   {"nl_BE", "Dutch"},
        {"en_US", ""},        {"en_GB", ""},
    };
    Translator &t = Translator::instance();
    for (const auto &c : cases) {
        const quint16 id = languageIdFor(QLocale(QString::fromLatin1(c.locale)));
        t.loadLanguage(QString(), kLanguagesFolder, id);
        const QString expected = QString::fromLatin1(c.language);
        if (!expected.isEmpty() &&
            !QFileInfo(kLanguagesFolder + QLatin1Char('/') + expected + QStringLiteral(".lang.txt"))
                 .isFile())
            continue; // a language not shipped (yet) has nothing to reach
        EXPECT_EQ(t.languageName(), expected) << c.locale << " (language id " << id << ')';
    }
}
