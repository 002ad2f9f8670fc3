// The window as a desktop program: it remembers its size and splitter, walks its fields
// with Tab, shows photos in proportion, takes pictures of every format, says what to do
// when the list is empty, shows year-less birthdays, and keeps to one window per data
// folder when started again with files.
#include "MainWindowFixture.h"
#include "TestSupport.h"
#include "contact/Birthday.h"
#include "gui/HelpWindow.h"
#include "gui/InstanceServer.h"
#include "gui/UrlOpener.h"
#include "platform/AppInfo.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QKeySequence>
#include <QLocalSocket>
#include <QMenu>
#include <QProcess>
#include <QTextBrowser>

#include <iostream>

namespace
{

class DesktopWindow : public MainWindowFixture
{
protected:
    void startActive()
    {
        start();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // A picture file of the given format and size, a portrait by default.
    QString writeImage(const char *format, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        const QString path =
            dir.filePath(QStringLiteral("photo.") + QString::fromLatin1(format).toLower());
        QImageWriter writer(path, format);
        if (!writer.write(image))
            return QString();
        return path;
    }

    void loadPhoto(const QString &path)
    {
        prompts.setNextFiles({{path}});
        child<QAction>("loadPhotoAction")->trigger();
    }
};

QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

} // namespace

// The window is closed and destroyed between starts, so the second start() has to rebuild size,
// splitter and maximised state from what the first run wrote into the data folder.
TEST_F(DesktopWindow, SizePositionAndSplitterComeBackAtTheNextStart)
{
    start();
    // A window manager may adjust a requested size, so the test reads the size back after
    // processEvents() rather than comparing with 960x700.
    window->resize(960, 700);
    window->move(40, 30);
    auto *splitter = child<QSplitter>("splitter");
    splitter->setSizes({360, 595});
    // Lets the pending resize, move and splitter changes take effect before their results are
    // read.
    QApplication::processEvents();
    const QSize size = window->size();
    // Only the first pane's width is compared. value(0) gives 0 if the splitter reports no sizes.
    const int listWidth = splitter->sizes().value(0);
    // close() must return true before reset(). The window's state is expected to be written out by
    // then.
    ASSERT_TRUE(window->close());
    window.reset();
    // settings.ini keeps its four keys; the window's state has a file of its own.
    EXPECT_TRUE(QFile::exists(dataFolder + QLatin1String("window-state.ini")));

    start();
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(child<QSplitter>("splitter")->sizes().value(0), listWidth);

    // The maximised flag is checked in its own round. showMaximized() completes through the window
    // system, so the test polls for it both before closing and after the next start.
    window->showMaximized();
    ASSERT_TRUE(waitUntil([this] { return window->isMaximized(); }));
    ASSERT_TRUE(window->close());
    window.reset();
    start();
    EXPECT_TRUE(waitUntil([this] { return window->isMaximized(); }));
}

// Maximising and then restoring must return the form and the list to the widths they had before. A
// layout that kept the maximised split would fail here.
TEST_F(DesktopWindow, MaximiseThenRestoreGivesTheFormItsRoomBack)
{
    start();
    // Gives the layout its first pass, so the widths recorded below are the ones actually shown.
    QApplication::processEvents();
    const int listWidth = child<QSplitter>("splitter")->sizes().value(0);
    const int formWidth = details()->width();
    window->showMaximized();
    ASSERT_TRUE(waitUntil([this] { return window->isMaximized(); }));
    window->showNormal();
    // formWidth is captured by value for the polling lambda. The streamed text, printed only on
    // failure, shows both widths.
    ASSERT_TRUE(waitUntil([this, formWidth] { return details()->width() == formWidth; }))
        << details()->width() << " against " << formWidth;
    EXPECT_EQ(child<QSplitter>("splitter")->sizes().value(0), listWidth);
}

TEST_F(DesktopWindow, AtItsLeastSizeEveryFieldKeepsFifteenCharacters)
{
    start();
    // A resize is bounded by the window's minimum size. Asking for 1x1 therefore leaves the window
    // at the least size it allows, and the fields are measured there.
    window->resize(window->minimumSizeHint());
    window->resize(1, 1);
    QApplication::processEvents();
    // Hidden fields are skipped because their width says nothing about what the user sees.
    for (QLineEdit *field : details()->findChildren<QLineEdit *>()) {
        if (!field->isVisible())
            continue;
        // The bound is fifteen widths of '0' in the field's own font. For example, with a 7 px
        // digit every visible field must be at least 105 px wide. The field's object name is
        // printed on failure.
        EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 15)
            << field->objectName().toStdString();
    }
}

// The test starts in the search box and presses Tab until the save button is reached. It then
// compares the whole path, so a missing stop, an extra stop or a wrong order all fail.
TEST_F(DesktopWindow, TabWalksSearchListFieldsThenSave)
{
    startActive();
    searchEdit()->setFocus();
    // Focus is applied only once the window is active, so the test polls until the search box
    // reports focus.
    ASSERT_TRUE(waitUntil([] { return focusName() == QLatin1String("searchEdit"); }));
    QStringList walked{focusName()};
    // Each Tab goes to whichever widget has focus now. The 40-press cap ends a chain that loops
    // without ever reaching saveButton; the expected walk needs 20 presses.
    for (int i = 0; i < 40 && walked.last() != QLatin1String("saveButton"); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // A lost focus is recorded as "(none)" by focusName(), which makes the mismatch readable
        // in the failure output.
        walked.append(focusName());
    }
    const QStringList expected{
        "searchEdit",    "contactList",   "firstNameEdit", "middleNameEdit",   "lastNameEdit",
        "birthdayEdit",  "photoBox",      "addressField",  "organizationEdit", "groupsEdit",
        "cellPhoneEdit", "homePhoneEdit", "workPhoneEdit", "email1Edit",       "email2Edit",
        "email3Edit",    "email4Edit",    "email5Edit",    "webSiteEdit",      "notesEdit",
        "saveButton"};
    EXPECT_EQ(walked, expected);
    // The letter buttons keep their clicks, outside the chain.
    EXPECT_EQ(letterButton(0)->focusPolicy(), Qt::NoFocus);
}

TEST_F(DesktopWindow, EnterOnARowGoesToFirstNameAndLettersHaveKeys)
{
    startActive();
    addContact(QStringLiteral("Ada"), QString(), QStringLiteral("Lovelace"));
    addContact(QStringLiteral("Bob"), QString(), QStringLiteral("Marley"));
    // The list is filled through waitForLoad, so the rows exist before one is chosen.
    waitForLoad([this] { window->loadContacts(); });
    contactList()->setFocus();
    // The second row is made current. The assertions expect it to hold the contact whose first
    // name is Bob.
    contactList()->setCurrentIndex(contactList()->model()->index(1, 0));
    // Return on a list row is expected to both show that contact and move focus to the first-name
    // field.
    QTest::keyClick(contactList(), Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("firstNameEdit"));
    EXPECT_EQ(edit(InfoType::FirstName)->text(), QStringLiteral("Bob"));

    // Alt+Shift+B presses the letter button B.
    waitForLoad(
        [this] { QTest::keyClick(window.get(), Qt::Key_B, Qt::AltModifier | Qt::ShiftModifier); });
    // After Alt+Shift+B, the only caption left in the list is the one for the contact filed under
    // B.
    EXPECT_EQ(captions(), QStringList{QStringLiteral("Bob Marley")});
}

TEST_F(DesktopWindow, MenusShowTheirShortcuts)
{
    start();
    // Each entry pairs an action's object name with the key sequence its menu entry must show.
    const struct {
        const char *action;
        QKeySequence keys;
    } cases[] = {
        {"newContactAction", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"saveContactAction", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"importVCardAction", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"exportVCardAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        {"findAction", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"deleteAction", QKeySequence(Qt::Key_Delete)},
        {"exitAction", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"onlineHelpAction", QKeySequence(Qt::Key_F1)},
    };
    // The action's name is streamed, so a failure tells which entry is wrong.
    for (const auto &c : cases)
        EXPECT_EQ(action(c.action)->shortcut(), c.keys) << c.action;
    // Delete in a field still deletes a character: the menu only shows the key.
    edit(InfoType::FirstName)->setText(QStringLiteral("Ada"));
    // The cursor is put at the start so Delete removes the first character: "Ada" becomes "da".
    edit(InfoType::FirstName)->setFocus();
    edit(InfoType::FirstName)->setCursorPosition(0);
    QTest::keyClick(edit(InfoType::FirstName), Qt::Key_Delete);
    EXPECT_EQ(edit(InfoType::FirstName)->text(), QStringLiteral("da"));
    // No question was asked, so the menu's Delete shortcut did not fire while the field had focus.
    EXPECT_TRUE(prompts.questions().isEmpty());
}

TEST_F(DesktopWindow, PhotosOfEveryFormatKeepTheirProportions)
{
    start();
    // Each case gives the format written to disk, its pixel size, the format expected in the
    // stored bytes, and the size the photo box must show.
    struct Case {
        const char *format;
        int width;
        int height;
        const char *stored; // the stored bytes' format
        QSize shown;
    };
    // Shown sizes fit the longer side to 108 px and keep the ratio. For example, 600x900 becomes
    // 72x108 (600*108/900), 900x300 becomes 108x36, and 200x400 becomes 54x108. JPEG and PNG keep
    // their own format; every other format is expected to be stored as PNG.
    const Case cases[] = {
        {"JPEG", 600, 900, "JPEG", {72, 108}}, {"PNG", 600, 900, "PNG", {72, 108}},
        {"PNG", 900, 300, "PNG", {108, 36}},   {"BMP", 300, 300, "PNG", {108, 108}},
        {"TIFF", 200, 400, "PNG", {54, 108}},  {"WEBP", 600, 900, "PNG", {72, 108}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        // supportedImageFormats() lists lower-case names, so the format is lowered before the
        // lookup. A missing plugin prints a skip line and moves on instead of failing.
        if (!QImageWriter::supportedImageFormats().contains(QByteArray(c.format).toLower())) {
            // WebP needs Qt's image format plugins (qt6-image-formats-plugins).
            std::cout << "[  SKIPPED ] no " << c.format << " image plugin\n";
            continue;
        }
        // An empty path means the writer could not produce the file; the next line stops the test
        // on it.
        const QString path = writeImage(c.format, c.width, c.height);
        ASSERT_FALSE(path.isEmpty());
        // New starts an empty contact, so no earlier case's photo carries over.
        newButton()->click();
        loadPhoto(path);
        // The streamed message is evaluated only when the assertion fails, so last() is called
        // only on a non-empty list.
        ASSERT_TRUE(prompts.notices().isEmpty()) << prompts.notices().last().text.toStdString();
        // The photo value is turned back into bytes, and their format is checked against what the
        // case expects.
        const QByteArray stored = decodePhotoValue(details()->photoValue());
        EXPECT_EQ(detectImageFormat(stored), QString::fromLatin1(c.stored));
        // Only when the stored format equals the written one must the bytes match the file
        // exactly, meaning no re-encoding took place.
        if (QByteArray(c.format) == c.stored) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(stored, file.readAll()) << "kept as its own bytes";
        }
        EXPECT_EQ(details()->photo()->shownSize(), c.shown);

        // Saved and shown again from the store: the same proportions.
        edit(InfoType::LastName)->setText(QString::fromLatin1(c.format));
        // Saving is wrapped in waitForLoad, so the list reload that follows the save has finished
        // before the photo is shown again.
        waitForLoad([this] { details()->saveButton()->click(); });
        // The box is reset to its placeholder and filled from the stored value alone. Equal shown
        // sizes prove the proportions come from the stored bytes, not from the first load.
        details()->photo()->showPlaceholder();
        ASSERT_TRUE(details()->photo()->showPhotoValue(details()->photoValue()));
        EXPECT_EQ(details()->photo()->shownSize(), c.shown);
    }
}

TEST_F(DesktopWindow, APictureNoReaderTakesIsRefusedWithAnError)
{
    start();
    // The file has a .png suffix but text content, so the suffix alone must not get it accepted.
    const QString path = writeFile(dir, QStringLiteral("photo.png"), "not a picture at all");
    loadPhoto(path);
    // Exactly one notice is expected, captioned Error. The photo value stays empty and the
    // placeholder remains.
    ASSERT_EQ(prompts.notices().size(), 1);
    EXPECT_EQ(prompts.notices().first().caption, QStringLiteral("Error"));
    EXPECT_TRUE(details()->photoValue().isEmpty());
    EXPECT_TRUE(details()->photo()->isPlaceholder());
}

TEST_F(DesktopWindow, ThePhotoIsReachedByKeyboardAndThePlaceholderSaysWhatToDo)
{
    startActive();
    PhotoBox *photo = details()->photo();
    EXPECT_TRUE(photo->isPlaceholder());
    EXPECT_EQ(photo->toolTip(), QStringLiteral("Click to add a photo"));
    photo->setFocus();
    ASSERT_TRUE(photo->hasFocus());
    // Space on the focused photo box opens the photo menu. The menu appears through the event
    // loop, so its visibility is polled; it is then hidden so it does not stay open after the
    // test.
    QTest::keyClick(photo, Qt::Key_Space);
    QMenu *menu = details()->photoMenu();
    EXPECT_TRUE(waitUntil([menu] { return menu->isVisible(); }));
    menu->hide();
}

TEST_F(DesktopWindow, BirthdayWithoutAYearShowsTheDayAndNonsenseIsMarked)
{
    start();
    const QDate today = QDate::currentDate();
    // The expected text is computed from today's date, so the test holds on any day. For example,
    // 0 days gives "March 15\ntoday" and 9 days gives "March 15\nin 9 days".
    const int days = daysUntilBirthday(3, 15, today);
    // English is written the American way, as the rest of the English window is.
    const QString when = days == 0   ? QStringLiteral("March 15\ntoday")
                         : days == 1 ? QStringLiteral("March 15\ntomorrow")
                                     : QStringLiteral("March 15\nin %1 days").arg(days);
    // Each case holds the typed text, the expected age-label text (empty when the label is
    // hidden), and whether the "Not a date" warning shows.
    const struct {
        const char *typed;
        QString age; // empty: hidden
        bool marked;
    } cases[] = {
        {"--03-15", when, false},         {"15 March", when, false},
        {"1980-03-15", QString(), false}, // an age, checked by its start below
        {"soon", QString(), true},        {"", QString(), false},
    };
    QLineEdit *birthday = edit(InfoType::Birthday);
    auto *warning = child<QLabel>("birthdayWarning");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        birthday->setText(QString::fromUtf8(c.typed));
        // The label is judged against the panel with isVisibleTo(), and a hidden label counts as
        // empty text, which is what the cases compare with.
        const QString shown = details()->ageLabel()->isVisibleTo(details())
                                  ? details()->ageLabel()->text()
                                  : QString();
        // For a full date only the "Age: " prefix is checked, because the number depends on
        // today's date.
        if (QByteArray(c.typed) == "1980-03-15") {
            EXPECT_TRUE(shown.startsWith(QLatin1String("Age: "))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, c.age);
        }
        // Only the unreadable text is marked. Empty input shows neither an age nor a warning.
        EXPECT_EQ(warning->isVisibleTo(details()), c.marked);
        if (c.marked) {
            EXPECT_EQ(warning->text(), QStringLiteral("Not a date"));
        }
    }
}

TEST_F(DesktopWindow, TheEmptyListSaysWhatToDo)
{
    start();
    auto *text = child<QLabel>("emptyListText");
    // The hint is judged against the main window with isVisibleTo(), and is expected to show for
    // an empty book.
    EXPECT_TRUE(text->isVisibleTo(window.get()));
    EXPECT_EQ(text->text(),
              QStringLiteral("No contacts yet. Press New, or drop vCard files here."));

    addContact(QStringLiteral("Ada"), QString(), QStringLiteral("Lovelace"));
    waitForLoad([this] { window->loadContacts(); });
    EXPECT_FALSE(text->isVisibleTo(window.get()));

    // Typing into the search box filters the list, so it runs inside waitForLoad. With no match,
    // the hint returns with the no-match text instead of the empty-book one.
    waitForLoad([this] { QTest::keyClicks(searchEdit(), QStringLiteral("zzz")); });
    EXPECT_TRUE(text->isVisibleTo(window.get()));
    EXPECT_EQ(text->text(), QStringLiteral("No contacts match."));
}

TEST_F(DesktopWindow, HelpShowsInAWindowOfItsOwnWithoutABrowser)
{
    StartupOptions o = options();
    QList<QUrl> asked;
    // The replaced opener records each URL and calls its failure callback at once, standing for an
    // opener that could not show the page.
    o.openUrl = [&asked](const QUrl &url, const std::function<void()> &failed) {
        asked.append(url);
        failed(); // no xdg-open, or one with nothing to open the page with
    };
    // The window is built directly from the changed options rather than through start(), so this
    // opener is the one it uses.
    window = std::make_unique<MainWindow>(o);
    window->show();
    trigger("onlineHelpAction");
    // F1 must ask the opener exactly once before falling back to the window of its own.
    ASSERT_EQ(asked.size(), 1);
    // The fallback is a HelpWindow child named helpWindow. Its plain text must hold each listed
    // topic, checked one by one with the topic streamed on failure.
    auto *help = window->findChild<HelpWindow *>(QStringLiteral("helpWindow"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    const QString page = help->browser()->toPlainText();
    for (const char *topic : {"Import and export", "Sync with a server", "Undo and the trash",
                              "The command line", "pennacard-cli"})
        EXPECT_TRUE(page.contains(QLatin1String(topic))) << topic;
    // A browser that opens the page leaves no window of ours.
    help->close();
}

// F1 with an opener that fails, hangs or is missing shows the help in a window of ours;
// one that ends well shows nothing more.
TEST(HelpOpener, FailureOrSilenceMeansNoBrowserShowedThePage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each case names the opener file, its shell script and whether a failure must be reported. An
    // empty script writes no file, so the program path does not exist.
    struct Case {
        const char *name;
        const char *script; // empty: no such program
        bool failed;
    };
    const Case cases[] = {
        {"opened", "exit 0", false},
        {"no browser", "echo 'no method available' >&2; exit 3", true},
        {"waits for ever", "exec sleep 60", true},
        {"missing", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString opener = dir.path() + QLatin1Char('/') + QLatin1String(c.name);
        // Checking the first character tells a real script from the empty one.
        if (*c.script) {
            QFile file(opener);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("#!/bin/sh\n") + c.script + '\n');
            file.close();
            // Owner read and execute bits are enough for the test process to run the script.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        // The context object lives for one iteration. A timer tied to it is dropped when it is
        // destroyed, so nothing from one case fires in the next.
        QObject context;
        int failures = 0;
        bool ended = false;
        openUrlWith(opener, QUrl(QStringLiteral("file:///help/index.html")), 300, &context,
                    [&failures] { ++failures; });
        // Long enough for every outcome to have been decided, and for a late end of
        // the opener to show it is not counted twice.
        QTimer::singleShot(1500, &context, [&ended] { ended = true; });
        ASSERT_TRUE(waitUntil([&ended] { return ended; }, 5000));
        // Failing cases must count exactly one failure and the opened case none. A second count
        // for the same run would show as 2.
        EXPECT_EQ(failures, c.failed ? 1 : 0);
    }
}

TEST_F(DesktopWindow, AboutNamesVersionLicenceAndMakers)
{
    start();
    trigger("aboutAction");
    ASSERT_EQ(prompts.notices().size(), 1);
    const QString text = prompts.notices().first().text;
    // The notice must start with the program's name followed by versionText(), and name the
    // licence and the makers. The full text is printed on failure.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Pennacard ") + versionText()))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("MIT"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Pennacard developers"))) << text.toStdString();
    EXPECT_EQ(prompts.notices().first().caption, QStringLiteral("About Pennacard"));
}

TEST_F(DesktopWindow, FilesGivenAtStartAreImportedWithTheSummary)
{
    // A minimal vCard 3.0 with one contact, given on the start line.
    const QString vcf = writeFile(dir, QStringLiteral("in.vcf"),
                                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lovelace;Ada;;;\r\n"
                                  "FN:Ada Lovelace\r\nEND:VCARD\r\n");
    StartupOptions o = options();
    o.filesToOpen = {vcf};
    window = std::make_unique<MainWindow>(o);
    // The spy is attached before show(), so an importFinished emitted from then on is counted.
    QSignalSpy finished(window.get(), &MainWindow::importFinished);
    window->show();
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }));
    // The summary comes as one notice with caption Information: one contact from one file.
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(prompts.notices().last().text, QStringLiteral("Imported 1 contact from 1 file"));
    EXPECT_EQ(prompts.notices().last().caption, QStringLiteral("Information"));
    // The imported card's caption must be the only one in the list.
    ASSERT_TRUE(waitUntil([this] { return captions() == QStringList{"Ada Lovelace"}; }));
}

// Two real processes: the second start hands its file to the first window and ends.
TEST(OneWindow, ASecondStartHandsItsFilesToTheRunningWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The data folder and a private runtime folder live in the temporary directory. The runtime
    // folder gets owner-only permissions.
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QString runtime = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString vcf = writeFile(dir, QStringLiteral("handed.vcf"),
                                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hopper;Grace;;;\r\n"
                                  "FN:Grace Hopper\r\nEND:VCARD\r\n");

    // The children run offscreen, so no display is needed, and share the temporary runtime folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // serverName() is computed with this process's XDG_RUNTIME_DIR set to the same folder as the
    // children's, so the name matches theirs. The old value is put back afterwards.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    const QString name = InstanceServer::serverName(data);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    // The server name must lie inside the runtime folder.
    EXPECT_TRUE(name.startsWith(runtime)) << name.toStdString();

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(PENNACARD_WINDOW), {QStringLiteral("--data"), data});
    ASSERT_TRUE(first.waitForStarted());
    // The first window is ready once a probe can connect to its server. Each try waits 100 ms, and
    // all tries together are capped at 20000 ms.
    const bool listening = waitUntil(
        [&name] {
            QLocalSocket probe;
            probe.connectToServer(name);
            return probe.waitForConnected(100);
        },
        20000);
    // On failure, the first process's error output is shown.
    ASSERT_TRUE(listening) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    // The second start gets the same data folder plus the card. It must end by itself within 20 s
    // with exit code 0; a window of its own would keep it running.
    second.start(QStringLiteral(PENNACARD_WINDOW), {QStringLiteral("--data"), data, vcf});
    ASSERT_TRUE(second.waitForFinished(20000)) << "the second start opened a window of its own";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // The first window imported the card into its book.
    const bool imported = waitUntil(
        [&data] {
            QProcess cli;
            cli.start(QStringLiteral(PENNACARD_CLI),
                      {QStringLiteral("--data"), data, QStringLiteral("list")});
            cli.waitForFinished(10000);
            return cli.readAllStandardOutput().contains("Grace Hopper");
        },
        20000);
    EXPECT_TRUE(imported);
    // The first window must still be running after the hand-over. It is then killed and waited
    // for, so no process outlives the test.
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}
