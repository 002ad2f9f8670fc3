/*
 * Exercises the Translator singleton against language files written into a Languages folder in a
 * temporary directory: loading a file by name or, when none is named, through LanguageCodes.csv by
 * numeric code; looking up lines of the form {English}translation; and filling %s placeholders.
 * Each test loads what it needs, and TearDown resets the shared instance so that one test's
 * language never reaches the next.
 */
#include "i18n/Translator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

class TranslatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Language files live in this subfolder; some tests also put files beside it, to check
        // that names cannot reach out of it.
        folder = dir.path() + QStringLiteral("/Languages");
        QDir().mkpath(folder);
    }
    // instance() is shared by every test, so its loaded language must be cleared here.
    void TearDown() override { Translator::instance().reset(); }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The shared Translator whose loaded file translateText uses.
    Translator &t() { return Translator::instance(); }

    QTemporaryDir dir;
    QString folder;
};

} // namespace

TEST_F(TranslatorTest, NoFolderLeavesEnglish)
{
    // The folder does not exist, so no file is listed or loaded and text comes back unchanged.
    t().loadLanguage(QString(), dir.path() + QStringLiteral("/missing"), 1031);
    EXPECT_TRUE(t().languageFiles().isEmpty());
    EXPECT_TRUE(t().languageName().isEmpty());
    EXPECT_TRUE(t().languageFilePath().isEmpty());
    EXPECT_EQ(translateText(QStringLiteral("Save")), QStringLiteral("Save"));
}

TEST_F(TranslatorTest, LookupRules)
{
    // The file opens with a UTF-8 mark and mixes CRLF, LF and lone CR line ends; it has a line
    // with an empty translation, one starting with a blank, a lowercase duplicate key, and a line
    // holding a byte that is not valid UTF-8.
    write(QStringLiteral("German.lang.txt"),
          "\xEF\xBB\xBF{Delete Contact?}Kontakt l\xC3\xB6schen?\r\n"
          "{Save}\n"
          "{Save} Speichern\n"
          "{Delete}L\xC3\xB6schen\r"
          " {New}Neu\n"
          "{new}neu\n"
          "{Number of Contacts: %s}Anzahl der Kontakte: %s\n"
          "{Broken \xff line}x\n");
    t().loadLanguage(QStringLiteral("German.lang.txt"), folder, 1033);
    EXPECT_EQ(t().languageName(), QStringLiteral("German"));
    struct Case {
        const char *english;
        const char *expected;
    } cases[] = {
        {"Save", "Save"},                        // first line decides, its remainder is empty
        {"Delete", "Löschen"},                   // never the line of "Delete Contact?"
        {"Delete Contact?", "Kontakt löschen?"}, // first line despite the mark
        {"New", "New"},                          // a line beginning with a blank never matches
        {"Number of Contacts: %s", "Anzahl der Kontakte: %s"},
        {"Unknown", "Unknown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(translateText(QString::fromUtf8(c.english)), QString::fromUtf8(c.expected));
    }
    // lookupTranslation gives the empty remainder of the first {Save} line, which translateText
    // turns back into the English text.
    EXPECT_EQ(Translator::lookupTranslation(t().translationLines(), QStringLiteral("Save")),
              QString());
    // A key not in the file comes back as it is, just as it does with no lines at all.
    EXPECT_EQ(
        Translator::lookupTranslation(t().translationLines(), QStringLiteral("INFO:Translated By")),
        QStringLiteral("INFO:Translated By"));
    EXPECT_EQ(Translator::lookupTranslation({}, QStringLiteral("Key")), QStringLiteral("Key"));
}

TEST_F(TranslatorTest, FirstLineWithTextAfterTheBraceKeepsItsBlank)
{
    // Only the first {Save} line counts, and its text is kept whole, leading blank included.
    write(QStringLiteral("X.lang.txt"), "{Save} Kaydet\n{Save}Kaydet2\n");
    t().loadLanguage(QStringLiteral("X.lang.txt"), folder, 1033);
    EXPECT_EQ(translateText(QStringLiteral("Save")), QStringLiteral(" Kaydet"));
}

TEST_F(TranslatorTest, AutomaticChoiceThroughLanguageCodes)
{
    write(QStringLiteral("German.lang.txt"), "{Save}Speichern\n");
    write(QStringLiteral("French.lang.txt"), "{Save}Enregistrer\n");
    // The first line has no comma and is skipped; the next one matches despite the blanks around
    // the comma and the different case, and it wins over the later line for the same code.
    write(QStringLiteral("LanguageCodes.csv"),
          "no comma here\n1031 , german.LANG.txt\n1031,French.lang.txt\n1036,French.lang.txt\n");
    // A folder whose name ends like a language file is not listed as one.
    QDir().mkpath(folder + QStringLiteral("/Dir.lang.txt"));
    t().loadLanguage(QString(), folder, 1031);
    // The list is sorted and holds only the two language files.
    EXPECT_EQ(t().languageFiles(), (QStringList{"French.lang.txt", "German.lang.txt"}));
    EXPECT_EQ(t().languageName(), QStringLiteral("German"));
    EXPECT_EQ(translateText(QStringLiteral("Save")), QStringLiteral("Speichern"));

    // A code with no line in the file leaves the text in English.
    t().loadLanguage(QString(), folder, 9999);
    EXPECT_EQ(translateText(QStringLiteral("Save")), QStringLiteral("Save"));
}

TEST_F(TranslatorTest, NamedFileThatIsMissingDoesNotFallBack)
{
    write(QStringLiteral("German.lang.txt"), "{Save}Speichern\n");
    write(QStringLiteral("LanguageCodes.csv"), "1031,German.lang.txt\n");
    // A named file that is missing is not replaced by the file the code would choose.
    t().loadLanguage(QStringLiteral("Klingon.lang.txt"), folder, 1031);
    EXPECT_TRUE(t().languageFilePath().isEmpty());
    EXPECT_EQ(translateText(QStringLiteral("Save")), QStringLiteral("Save"));
}

TEST_F(TranslatorTest, FileWithoutTheEndingTranslatesWithoutAName)
{
    // Without the .lang.txt ending, the file still translates but gives no language name.
    write(QStringLiteral("odd-lang.txt"), "{Save}Salvar\n");
    t().loadLanguage(QStringLiteral("odd-lang.txt"), folder, 1033);
    EXPECT_TRUE(t().languageName().isEmpty());
    EXPECT_EQ(translateText(QStringLiteral("Save")), QStringLiteral("Salvar"));
}

TEST_F(TranslatorTest, SeveralValuesFillTheirPlaceholdersInOrder)
{
    write(QStringLiteral("German.lang.txt"),
          "{Delete the address book “%s” and its %s contacts?}Das Adressbuch „%s“ und seine %s "
          "Kontakte löschen?\n");
    t().loadLanguage(QStringLiteral("German.lang.txt"), folder, 1033);
    const struct {
        const char *pattern;
        QStringList values;
        const char *expected;
    } cases[] = {
        {"Delete the address book “%s” and its %s contacts?",
         {QStringLiteral("Work"), QStringLiteral("1.000")},
         "Das Adressbuch „Work“ und seine 1.000 Kontakte löschen?"},
        // A value holding a placeholder is taken as it stands.
        {"Imported %s contacts from %s files",
         {QStringLiteral("%s"), QStringLiteral("2")},
         "Imported %s contacts from 2 files"},
        // Too few values leave the rest empty; spare ones are not used.
        {"%s and %s", {QStringLiteral("a")}, "a and "},
        {"%s", {QStringLiteral("a"), QStringLiteral("b")}, "a"},
        {"no placeholder", {QStringLiteral("a")}, "no placeholder"},
    };
    // The pattern is translated first, then each %s is filled with the next value; a value is not
    // searched again, so a %s inside it stays, as the second case shows.
    for (const auto &c : cases) {
        EXPECT_EQ(translateText(QString::fromUtf8(c.pattern), c.values),
                  QString::fromUtf8(c.expected))
            << c.pattern;
    }
}

// Only regular files inside the folder are language files: a FIFO of that name would
// block the start until someone writes to it, and settings.ini must not reach out of
// the folder.
TEST_F(TranslatorTest, OnlyRegularFilesInsideTheFolderAreRead)
{
    write(QStringLiteral("German.lang.txt"), "{Save}Speichern\n");
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(folder + QStringLiteral("/Pipe.lang.txt")).constData(), 0600),
        0);
    QDir().mkpath(folder + QStringLiteral("/Folder.lang.txt"));
    QFile outside(dir.path() + QStringLiteral("/Outside.lang.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("{Save}Outside\n");
    outside.close();
    write(QStringLiteral("LanguageCodes.csv"), "1031,Pipe.lang.txt\n1036,German.lang.txt\n");

    // A FIFO, a folder, names that lead out of the folder directly or through it, and the parent
    // itself are all refused.
    const char *const refused[] = {"Pipe.lang.txt", "Folder.lang.txt", "../Outside.lang.txt",
                                   "../Languages/../Outside.lang.txt", ".."};
    for (const char *name : refused) {
        SCOPED_TRACE(name);
        t().loadLanguage(QString::fromUtf8(name), folder, 1033);
        // Refusing a name leaves the listing as it is: only the regular file counts.
        EXPECT_EQ(t().languageFiles(), QStringList{QStringLiteral("German.lang.txt")});
        EXPECT_TRUE(t().languageFilePath().isEmpty());
        EXPECT_EQ(translateText(QStringLiteral("Save")), QStringLiteral("Save"));
    }
    // Chosen through the codes file, a FIFO is passed over as well.
    t().loadLanguage(QString(), folder, 1031);
    EXPECT_TRUE(t().languageFilePath().isEmpty());
    QStringList lines;
    // readLanguageFile returns false for the FIFO instead of waiting on it.
    EXPECT_FALSE(Translator::readLanguageFile(folder + QStringLiteral("/Pipe.lang.txt"), &lines));
    // A code mapped to a regular file still loads it.
    t().loadLanguage(QString(), folder, 1036);
    EXPECT_EQ(translateText(QStringLiteral("Save")), QStringLiteral("Speichern"));
}

TEST(LanguageOwnName, EachLanguageByTheNameItCallsItself)
{
    const struct {
        const char *file;
        const char *shown;
    } cases[] = {
        {"German", "Deutsch"},
        {"PortugueseBrazil", "Portugu\xC3\xAAs (Brasil)"},
        {"Turkish", "T\xC3\xBCrk\xC3\xA7"
                    "e"},
        {"French", "Fran\xC3\xA7"
                   "ais"},
        {"Spanish", "Espa\xC3\xB1ol"},
        {"Dutch", "Nederlands"},
        {"Italian", "Italiano"},
        {"English", "English"},
        {"Klingon", "Klingon"}, // no locale known: the file's own name
    };
    // A language file's base name maps to the language's own name; an unknown one, like Klingon,
    // is shown as given.
    for (const auto &c : cases)
        EXPECT_EQ(languageOwnName(QString::fromLatin1(c.file)), QString::fromUtf8(c.shown))
            << c.file;
}
