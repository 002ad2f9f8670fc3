// The window without a mouse and without sight: every control a screen reader reaches
// has a name in every shipped language, the marks the eye sees are told, Tab walks each
// window in reading order, and error text stays readable on light and dark palettes.
#include "MainWindowFixture.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "gui/AddressDialog.h"
#include "gui/BookEditDialog.h"
#include "gui/ConnectServerDialog.h"
#include "gui/CsvColumnsDialog.h"
#include "gui/HelpWindow.h"
#include "gui/LanguageDialog.h"
#include "gui/MenuMnemonics.h"
#include "gui/MergeDuplicatesDialog.h"
#include "gui/ReadableColors.h"
#include "gui/TrashDialog.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>

QMessageBox *buildMessageDialog(QWidget *parent, const QString &text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons, const QString &caption,
                                const QStringList &buttonCaptions,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

namespace
{

// A widget as a test names it: its objectName, else what it says.
QString nameOf(const QWidget *w)
{
    if (!w)
        return QStringLiteral("(none)");
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
        return w->objectName();
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w));
    return QLatin1Char('<') + (a ? a->text(QAccessible::Name) : QString()) + QLatin1Char('>');
}

// Every control Tab can reach in the window must have a name a screen reader can say.
void expectEveryFocusableNamed(QWidget *window, const QString &where)
{
    int checked = 0;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // A widget whose focus goes to another (a spin box's own line) is that other one.
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window) || w->focusProxy())
            continue;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        const QString name = a->text(QAccessible::Name);
        const QString what = where + QLatin1Char(' ') +
                             QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                             w->objectName();
        EXPECT_FALSE(name.trimmed().isEmpty()) << qPrintable(what);
        EXPECT_EQ(name, name.trimmed()) << qPrintable(what);
        ++checked;
    }
    EXPECT_GT(checked, 0) << qPrintable(where);
}

// The widgets Tab reaches from `start`, in order, until it comes back to one already seen.
QStringList tabChain(QWidget *start, Qt::Key key = Qt::Key_Tab)
{
    QStringList chain;
    QWidget *window = start->window();
    start->setFocus(Qt::TabFocusReason);
    QList<QWidget *> seen;
    for (int i = 0; i < 80; ++i) {
        QWidget *now = QApplication::focusWidget();
        if (!now || seen.contains(now))
            break;
        seen.append(now);
        chain.append(nameOf(now));
        QTest::keyClick(now, key);
        if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != window)
            break;
    }
    return chain;
}

QPalette darkPalette()
{
    QPalette dark;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe8, 0xe8, 0xe8);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x6f, 0xa8));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    QColor placeholder = text;
    placeholder.setAlpha(128);
    dark.setColor(QPalette::PlaceholderText, placeholder);
    return dark;
}

// The language files that ship, and the built-in English.
std::vector<QString> everyLanguage()
{
    std::vector<QString> languages{QString()};
    for (const QString &file :
         QDir(QStringLiteral(PENNACARD_SOURCE_DIR "/data/Languages"))
             .entryList({QStringLiteral("*.lang.txt")}, QDir::Files, QDir::Name))
        languages.push_back(file);
    return languages;
}

class AccessibleWindow : public MainWindowFixture, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Translator::instance().loadLanguage(
            GetParam(), QStringLiteral(PENNACARD_SOURCE_DIR "/data/Languages"), 1033);
    }

    QString language() const
    {
        return GetParam().isEmpty() ? QStringLiteral("English") : GetParam();
    }

    // Shows a dialog and checks it; it is closed afterwards.
    void checkDialog(QWidget *dialog, const char *what)
    {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << what;
        expectEveryFocusableNamed(dialog, language() + QLatin1Char(' ') + QLatin1String(what));
        // Only a close box: no minimise or maximise on a dialog.
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << what;
        // A short title, whole in a title bar beside the icon and the close box.
        const QString title = dialog->windowTitle();
        QFont bold = dialog->font();
        bold.setBold(true);
        EXPECT_FALSE(title.isEmpty()) << what;
        EXPECT_LE(title.size(), 30) << what << ": " << qPrintable(title);
        EXPECT_GE(dialog->width(),
                  QFontMetrics(bold).horizontalAdvance(title) + 4 * dialog->fontMetrics().height())
            << what << ": " << qPrintable(title);
        dialog->close();
    }
};

} // namespace

TEST_P(AccessibleWindow, EveryControlOfTheWindowAndItsDialogsHasAName)
{
    window = std::make_unique<MainWindow>(options());
    window->show();
    ASSERT_TRUE(waitUntil([this] {
        return window->statusTextValue().startsWith(
            translateText(QStringLiteral("Number of Contacts: %s"))
                .section(QLatin1String("%s"), 0, 0));
    }));
    // A card with a property beyond the fields, so that "More" shows, and its duplicate.
    const QString file = dir.filePath(QStringLiteral("ann.vcf"));
    writeFile(file, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"
                    "TITLE:Engineer\r\nEND:VCARD\r\n");
    prompts.setNextFiles({{file}});
    QSignalSpy imported(window.get(), &MainWindow::importFinished);
    trigger("importVCardAction");
    ASSERT_TRUE(waitUntil([&imported] { return imported.count() > 0; }));
    addContact(QStringLiteral("Ann"), QString(), QStringLiteral("Lee"));
    const qint64 bob = addContact(QStringLiteral("Bob"), QString(), QStringLiteral("Ray"));
    ASSERT_TRUE(store().trashContacts(window->activeBookId(), {bob}));
    waitForLoad([this] { window->loadContacts(); });
    selectRows({0});
    ASSERT_TRUE(details()->moreArea()->isVisibleTo(window.get()));
    expectEveryFocusableNamed(window.get(), language() + QStringLiteral(" main window"));
    // The panel is named by its title, without blanks around it.
    EXPECT_EQ(details()->title(), details()->title().trimmed());

    trigger("trashAction");
    auto *trash = window->findChild<TrashDialog *>();
    ASSERT_NE(trash, nullptr);
    QSignalSpy listed(trash, &TrashDialog::listed);
    ASSERT_TRUE(waitUntil([&] { return listed.count() > 0 || trash->entryCount() > 0; }));
    checkDialog(trash, "trash");

    trigger("mergeDuplicatesAction");
    MergeDuplicatesDialog *merge = waitForMergeDialog();
    ASSERT_NE(merge, nullptr);
    checkDialog(merge, "merge window");

    auto *address = new AddressDialog(window.get());
    checkDialog(address, "address window");
    delete address;
    for (bool rename : {false, true}) {
        auto *book = new BookEditDialog(window.get());
        book->setMode(rename, QStringLiteral("Family"));
        checkDialog(book, rename ? "rename book window" : "add book window");
    }
    LanguageDialog languages(&prompts, {}, QStringLiteral("https://example.org/translate"));
    checkDialog(&languages, "language window");
    CsvColumnsDialog csv(QStringLiteral("friends.csv"),
                         {QStringLiteral("Given Name"), QStringLiteral("Handynummer")},
                         {{QStringLiteral("Anna"), QStringLiteral("0151 222")}}, {0, 1}, {}, true);
    checkDialog(&csv, "CSV columns window");
    ConnectServerDialog connect;
    checkDialog(&connect, "connect window");
    HelpWindow help(
        QUrl::fromLocalFile(QStringLiteral(PENNACARD_SOURCE_DIR "/data/help/index.html")));
    help.show();
    expectEveryFocusableNamed(&help, language() + QStringLiteral(" help window"));
    std::unique_ptr<QMessageBox> box(buildMessageDialog(
        window.get(), QStringLiteral("?"), QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No, translateText(QStringLiteral("Confirmation")),
        {translateText(QStringLiteral("Yes")), translateText(QStringLiteral("No"))}));
    checkDialog(box.get(), "question");
}

// The mark beside a birthday no one can read is told with the field, in the language shown.
TEST_P(AccessibleWindow, TheBirthdayFieldTellsItIsNotADate)
{
    DetailsPanel panel(&prompts);
    QLineEdit *birthday = panel.edit(InfoType::Birthday);
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(birthday);
    ASSERT_NE(field, nullptr);
    const struct {
        const char *typed;
        bool notADate;
    } cases[] = {{"1980-05-01", false}, {"sometime in May", true}, {"--05-01", false}, {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        birthday->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(field->text(QAccessible::Description),
                  c.notADate ? translateText(QStringLiteral("Not a date")) : QString());
        EXPECT_FALSE(field->text(QAccessible::Name).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryShippedLanguage, AccessibleWindow,
                         ::testing::ValuesIn(everyLanguage()),
                         [](const ::testing::TestParamInfo<QString> &language) {
                             const QString name = language.param.section(QLatin1Char('.'), 0, 0);
                             return name.isEmpty() ? std::string("English") : name.toStdString();
                         });

namespace
{

class KeyboardWindow : public MainWindowFixture
{
protected:
    void startActive()
    {
        start();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    static void showActive(QWidget *dialog)
    {
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
};

} // namespace

// The sync button stands beside the book buttons and Tab reaches it right after them,
// then the group filter.
TEST_F(KeyboardWindow, TabWalksTheBookRowThenTheSearch)
{
    startActive();
    const QStringList chain = tabChain(bookCombo());
    EXPECT_EQ(chain.mid(0, 7),
              (QStringList{"bookCombo", "renameBookButton", "addBookButton", "deleteBookButton",
                           "serverButton", "groupFilterCombo", "searchEdit"}));
}

TEST_F(KeyboardWindow, DialogsStartOnTheirFirstFieldAndTabInReadingOrder)
{
    startActive();
    addContact(QStringLiteral("Ann"), QString(), QStringLiteral("Lee"));
    const qint64 bob = addContact(QStringLiteral("Bob"), QString(), QStringLiteral("Ray"));
    const qint64 cid = addContact(QStringLiteral("Cid"), QString(), QStringLiteral("Solo"));
    ASSERT_TRUE(store().trashContacts(window->activeBookId(), {bob, cid}));

    // The trash starts on its first entry, chosen; Restore comes before Empty Trash.
    trigger("trashAction");
    auto *trash = window->findChild<TrashDialog *>();
    ASSERT_NE(trash, nullptr);
    ASSERT_TRUE(waitUntil([trash] { return trash->entryCount() == 2; }));
    showActive(trash);
    auto *entries = trash->findChild<QAbstractItemView *>(QStringLiteral("trashList"));
    EXPECT_EQ(QApplication::focusWidget(), entries);
    EXPECT_EQ(entries->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(trash->findChild<QPushButton *>(QStringLiteral("restoreButton"))->isEnabled());
    EXPECT_EQ(tabChain(entries),
              (QStringList{"trashList", "restoreButton", "emptyTrashButton", "closeButton"}));
    trash->close();

    // The CSV columns start on the first column's field; the check box comes before OK.
    CsvColumnsDialog csv(
        QStringLiteral("friends.csv"), {QStringLiteral("Rufname"), QStringLiteral("Handynummer")},
        {{QStringLiteral("Anna"), QStringLiteral("0151 222")}}, {0, 1}, {}, true, window.get());
    showActive(&csv);
    EXPECT_EQ(nameOf(QApplication::focusWidget()), QStringLiteral("csvField0"));
    EXPECT_EQ(tabChain(QApplication::focusWidget()),
              (QStringList{"csvField0", "csvField1", "csvFirstRowIsContact", "csvColumnsOk",
                           "csvColumnsCancel"}));
    csv.close();

    AddressDialog address(window.get());
    showActive(&address);
    QStringList fields{"poBoxEdit",  "extendedAddressEdit", "streetEdit", "cityEdit",
                       "regionEdit", "postalCodeEdit",      "countryEdit"};
    EXPECT_EQ(tabChain(QApplication::focusWidget()).mid(0, 7), fields);
    address.close();
}

TEST_F(KeyboardWindow, KeysKeepWorkingAfterEachCommand)
{
    startActive();
    addContact(QStringLiteral("Ann"), QString(), QStringLiteral("Lee"));
    addContact(QStringLiteral("Bob"), QString(), QStringLiteral("Ray"));
    waitForLoad([this] { window->loadContacts(); });

    // Export from inside a field: its key is none that a line edit keeps for itself.
    const QKeySequence exportKey = action("exportVCardAction")->shortcut();
    EXPECT_EQ(exportKey, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    for (QKeySequence::StandardKey key :
         {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine,
          QKeySequence::DeleteEndOfLine, QKeySequence::SelectAll, QKeySequence::Deselect})
        EXPECT_FALSE(QKeySequence::keyBindings(key).contains(exportKey));
    edit(InfoType::FirstName)->setFocus();
    const qsizetype choosers = prompts.filters().size();
    QTest::keyClick(edit(InfoType::FirstName), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(prompts.filters().size(), choosers + 1);

    // A delete from the list leaves the focus on the list.
    selectRows({0});
    contactList()->setFocus();
    prompts.setNextAnswers({QMessageBox::Yes});
    waitForLoad([this] { QTest::keyClick(contactList(), Qt::Key_Delete); });
    EXPECT_EQ(captions(), QStringList{"Bob Ray"});
    EXPECT_EQ(QApplication::focusWidget(), contactList());

    // After Load Image the keys are the window's again, on the photo.
    const QString picture = dir.filePath(QStringLiteral("face.jpg"));
    QImage face(40, 40, QImage::Format_RGB32);
    face.fill(Qt::darkCyan);
    ASSERT_TRUE(face.save(picture, "JPEG"));
    prompts.setNextFiles({{picture}});
    details()->photoMenu()->findChild<QAction *>(QStringLiteral("loadPhotoAction"))->trigger();
    EXPECT_EQ(QApplication::focusWidget(), details()->photo());
    EXPECT_FALSE(details()->photoValue().isEmpty());

    // The photo is a button a screen reader can press: it opens the photo's menu.
    QAccessibleInterface *photo = QAccessible::queryAccessibleInterface(details()->photo());
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->role(), QAccessible::Button);
    ASSERT_NE(photo->actionInterface(), nullptr);
    EXPECT_TRUE(photo->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    photo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitUntil([this] { return details()->photoMenu()->isVisible(); }));
    details()->photoMenu()->close();
}

TEST(MenuMnemonics, EachItemGetsTheFirstLetterNoItemAboveTook)
{
    EXPECT_EQ(withMnemonics({"New Contact", "Save", "Import from CSV...",
                             "Import from VCF vCard...", "Exit"}),
              (QStringList{"&New Contact", "&Save", "&Import from CSV...",
                           "I&mport from VCF vCard...", "&Exit"}));
    // A "&" of the text stays a character; a caption of taken letters gets none.
    EXPECT_EQ(withMnemonics({"Delete “Smith & Co”", "Ed", "de"}),
              (QStringList{"&Delete “Smith && Co”", "&Ed", "de"}));
    EXPECT_EQ(withMnemonics({"Über...", "Ünite"}), (QStringList{"&Über...", "Ü&nite"}));
}

TEST_F(KeyboardWindow, EveryMenuItemHasALetterOfItsOwnWhenItOpens)
{
    start();
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        Q_EMIT menu->aboutToShow();
        QSet<QChar> letters;
        for (const QAction *item : menu->actions()) {
            if (item->isSeparator())
                continue;
            const QString text = item->text();
            const qsizetype mark = QString(text)
                                       .replace(QLatin1String("&&"), QLatin1String("__"))
                                       .indexOf(QLatin1Char('&'));
            ASSERT_GE(mark, 0) << qPrintable(menu->objectName() + QLatin1Char(' ') + text);
            const QChar letter = text.at(mark + 1).toCaseFolded();
            EXPECT_FALSE(letters.contains(letter))
                << qPrintable(menu->objectName() + QLatin1Char(' ') + text);
            letters.insert(letter);
        }
        // Opening again gives the same letters, not a second mark.
        const QStringList first = [menu] {
            QStringList t;
            for (const QAction *a : menu->actions())
                t.append(a->text());
            return t;
        }();
        Q_EMIT menu->aboutToShow();
        QStringList again;
        for (const QAction *a : menu->actions())
            again.append(a->text());
        EXPECT_EQ(again, first) << qPrintable(menu->objectName());
    }
}

// The error marks take their red from the palette they are drawn on: text contrast
// (4.5:1) on a light and on a dark desktop, also when the palette changes while shown.
TEST(ReadableColors, ErrorTextAndPlaceholdersReachTheContrastOfText)
{
    ScriptedPrompts prompts;
    const std::pair<const char *, QPalette> palettes[] = {
        {"light", QApplication::style()->standardPalette()}, {"dark", darkPalette()}};
    DetailsPanel panel(&prompts);
    panel.edit(InfoType::Birthday)->setText(QStringLiteral("sometime in May"));
    auto *mark = panel.findChild<QLabel *>(QStringLiteral("birthdayWarning"));
    ASSERT_NE(mark, nullptr);
    ConnectServerDialog connect;
    connect.show();
    connect.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&connect));
    // Nothing filled in: the dialog says what is missing, as an error.
    connect.findChild<QPushButton *>(QStringLiteral("testConnectionButton"))->click();
    auto *status = connect.findChild<QLabel *>(QStringLiteral("connectionStatus"));
    ASSERT_NE(status, nullptr);
    ASSERT_FALSE(status->text().isEmpty());
    // Told at once: the message takes the focus, and says itself as its name.
    EXPECT_EQ(QApplication::focusWidget(), status);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name),
              status->text());
    for (const auto &[name, palette] : palettes) {
        SCOPED_TRACE(name);
        panel.setPalette(palette);
        connect.setPalette(palette);
        for (const QLabel *label : {mark, status}) {
            const QPalette used = label->palette();
            EXPECT_GE(contrastRatio(used.color(QPalette::WindowText), used.color(QPalette::Window)),
                      kTextContrast)
                << qPrintable(label->objectName());
            // Still a red, not a grey.
            const QColor red = used.color(QPalette::WindowText);
            EXPECT_GT(red.red(), red.green() + 40) << qPrintable(label->objectName());
        }
        const QPalette readable = withReadablePlaceholders(palette);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            EXPECT_GE(contrastRatio(readable.color(group, QPalette::PlaceholderText),
                                    readable.color(group, QPalette::Base)),
                      kTextContrast);
    }
}

TEST(ReadableColors, ContrastRatioMatchesTheKnownPairs)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    // The two fixed reds of before, on a dark window: far below what text needs.
    EXPECT_LT(contrastRatio(QColor(0xb0, 0x1c, 0x1c), QColor(0x2b, 0x2b, 0x2b)), 2.5);
    EXPECT_LT(contrastRatio(QColor(0xb0, 0x00, 0x20), QColor(0x2b, 0x2b, 0x2b)), 2.5);
}
