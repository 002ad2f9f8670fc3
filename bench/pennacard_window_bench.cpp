// The window benchmarks, on the offscreen platform with scripted answers.
//
//   pennacard_window_bench start  BOOKS_DB EXEDIR N
//     start to list painted, beside the bare list query on the same file; the
//     process's peak memory per listed contact.
//   pennacard_window_bench import VCF_FILE EXEDIR N
//     the longest gap between ticks of a 4 ms timer on the main thread while
//     importVCardFiles runs (start to list reloaded), and the import's whole time.
//   pennacard_window_bench delete BOOKS_DB EXEDIR N
//     the same while the book's duplicates are deleted, then while the book is.
//   pennacard_window_bench search BOOKS_DB EXEDIR N
//     one search keystroke: from the end of the typing pause to the list painted.
//   pennacard_window_bench photo BOOKS_DB EXEDIR N
//     the time from picking the contact with the largest photo to its details shown.
#include "BenchUtil.h"
#include "ScriptedPrompts.h"

#include "gui/ContactListModel.h"
#include "gui/MainWindow.h"
#include "gui/MergeDuplicatesDialog.h"
#include "gui/Resources.h"
#include "gui/UserPrompts.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <memory>

namespace
{

StartupOptions options(const QString &exeDir, const QString &dataFolder, ScriptedPrompts *prompts)
{
    StartupOptions o;
    o.executableDir = exeDir;
    o.dataFolder = dataFolder + QLatin1Char('/');
    o.listSeparator = u',';
    o.prompts = prompts;
    o.loadLanguage = false;
    o.restart = [](const QString &, QString *) { return true; };
    return o;
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    // Sleeps in the event loop between events, as a running window does: spinning here
    // would take one of the machine's cores from the workers being measured. The timer
    // only bounds the wait.
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(10);
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A window on a data folder of its own, holding a copy of the given book (or none, for
// a first start); open() shows it and waits for its first list. `loaded` turns true
// again at every later load, for the cases to wait on.
struct BenchWindow {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    bool loaded = false;

    explicit BenchWindow(const QString &book = QString())
    {
        if (!book.isEmpty())
            bench::copyFile(book, booksPath());
    }
    QString booksPath() const { return dir.path() + QStringLiteral("/books.db"); }

    bool open(const QString &exeDir)
    {
        window = std::make_unique<MainWindow>(options(exeDir, dir.path(), &prompts));
        QObject::connect(window.get(), &MainWindow::contactsLoaded, [this] { loaded = true; });
        window->show();
        return waitFor([this] { return loaded; }, 600000);
    }
    QListView *list() const
    {
        return window->findChild<QListView *>(QStringLiteral("contactList"));
    }
    // Triggers a menu action by its objectName, as a person would. A case whose
    // action is missing or disabled cannot start: it says so and fails at once
    // rather than waiting for a list that never reloads.
    bool trigger(const char *name) const
    {
        QAction *a = window->findChild<QAction *>(QString::fromLatin1(name));
        if (!a || !a->isEnabled()) {
            fprintf(stderr, "the window has no enabled action %s\n", name);
            return false;
        }
        a->trigger();
        return true;
    }
};

int caseStart(const QString &db, const QString &exeDir, const QString &n)
{
    BenchWindow w(db);
    bench::bareListQueryMs(w.booksPath(), 1); // warm the page cache for both
    const double bare = bench::bareListQueryMs(w.booksPath(), 1);
    const long before = bench::procStatusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    if (!w.open(exeDir))
        return 2;
    QListView *list = w.list();
    list->viewport()->repaint();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const double rows = std::max(1, list->model()->rowCount());
    bench::result(QStringLiteral("first window %1").arg(n), ms, bare, "ms");
    bench::result(QStringLiteral("window peak memory %1").arg(n),
                  double(bench::procStatusKb("VmHWM") - before) * 1024 / rows, 0, "B/contact");
    return 0;
}

// One search keystroke: from the moment the typing pause ends (the search box asks
// for the search, as Return does at once) to the list reset and its rows painted, for
// texts that find many, some and few contacts. The index is read before timing, as a
// running window has read it while the person looked at the list.
int caseSearch(const QString &db, const QString &exeDir, const QString &n)
{
    BenchWindow w(db);
    bench::bareListQueryMs(w.booksPath(), 1);
    const double bare = bench::bareListQueryMs(w.booksPath(), 1);
    if (!w.open(exeDir))
        return 2;
    auto *search = w.window->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
    QListView *list = w.list();
    const auto searchFor = [&](const QString &text) {
        w.loaded = false;
        search->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(search, &enter);
        const bool ok = waitFor([&w] { return w.loaded; }, 600000);
        list->viewport()->repaint();
        return ok;
    };
    if (!searchFor(QStringLiteral("zzz-warm")))
        return 2;
    for (const char *text : {"an", "münchen", "user12", "555 12"}) {
        QElapsedTimer t;
        t.start();
        if (!searchFor(QString::fromUtf8(text)))
            return 2;
        bench::result(QStringLiteral("one search keystroke %1").arg(n),
                      double(t.nsecsElapsed()) / 1e6, bare, "ms");
    }
    return 0;
}

struct Stall {
    double longestMs = 0;
    double wholeMs = 0;
};

// Runs start from the event loop and measures the longest gap between ticks of a 4 ms
// timer on the main thread until done() holds, plus two ticks after it, so that a stall
// at the very end is measured by the tick that follows it.
bool measureStall(const std::function<void()> &start, const std::function<bool()> &done, Stall *out)
{
    QElapsedTimer gap;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(4);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        out->longestMs = std::max(out->longestMs, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
        ++ticks;
    });
    QElapsedTimer whole;
    gap.start();
    ticker.start();
    whole.start();
    QTimer::singleShot(0, start);
    if (!waitFor(done, 1800000))
        return false;
    out->wholeMs = double(whole.elapsed());
    const int after = ticks;
    waitFor([&] { return ticks >= after + 2; }, 10000);
    return true;
}

int caseImport(const QString &file, const QString &exeDir, const QString &n)
{
    BenchWindow w;
    if (!w.open(exeDir))
        return 2;
    MainWindow *window = w.window.get();
    ScriptedPrompts &prompts = w.prompts;
    bool &loaded = w.loaded;

    bool finished = false;
    QObject::connect(window, &MainWindow::importFinished, [&] { finished = true; });
    const bool csv = file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    loaded = false;
    Stall stall;
    bool started = true;
    const bool ok = measureStall(
        [&] {
            prompts.setNextFiles({{file}});
            started = w.trigger(csv ? "importCsvAction" : "importVCardAction");
        },
        [&] { return (finished && loaded) || !started; }, &stall);
    if (!ok || !started)
        return 2;
    bench::result(QStringLiteral("longest main-thread stall, %1 import %2")
                      .arg(csv ? QLatin1String("CSV") : QLatin1String("vCard"), n),
                  stall.longestMs, stall.wholeMs, "ms");
    return 0;
}

// Removing the book's duplicates, then the whole book, each confirmed, each until the
// list has been reloaded.
int caseDelete(const QString &db, const QString &exeDir, const QString &n)
{
    BenchWindow w(db);
    if (!w.open(exeDir))
        return 2;
    MainWindow *window = w.window.get();
    ScriptedPrompts &prompts = w.prompts;
    bool &loaded = w.loaded;

    QListView *list = w.list();
    const struct {
        const char *row;
        std::function<bool()> command;
    } commands[] = {
        {"merge duplicates",
         [&w, window] {
             // The plan is made in the background; its dialog is accepted when it shows.
             auto accept = std::make_shared<QTimer>();
             accept->setInterval(4);
             QObject::connect(accept.get(), &QTimer::timeout, [window, accept] {
                 if (auto *d = window->findChild<MergeDuplicatesDialog *>(); d && d->isVisible()) {
                     accept->stop();
                     d->accept();
                 }
             });
             accept->start();
             return w.trigger("mergeDuplicatesAction");
         }},
        {"delete book", [window] {
             auto *button = window->findChild<QToolButton *>(QStringLiteral("deleteBookButton"));
             if (button)
                 button->click();
             return button != nullptr;
         }}};
    for (const auto &c : commands) {
        const int before = list->model()->rowCount();
        prompts.setNextAnswers({QMessageBox::Yes});
        loaded = false;
        Stall stall;
        bool started = true;
        if (!measureStall([&] { started = c.command(); }, [&] { return loaded || !started; },
                          &stall) ||
            !started)
            return 2;
        bench::result(QStringLiteral("longest main-thread stall, %1 %2 (%3 contacts)")
                          .arg(QLatin1String(c.row), n)
                          .arg(before - list->model()->rowCount()),
                      stall.longestMs, stall.wholeMs, "ms");
    }
    return 0;
}

// Picking the contact with the largest photo in the list, from the click to the details
// shown (the photo decoded and scaled on the window's thread), five times over.
int casePhoto(const QString &db, const QString &exeDir, const QString &n)
{
    BenchWindow w(db);
    const QString path = w.booksPath();
    qint64 largest = 0;
    {
        sqlite3 *conn = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &conn, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(
            conn,
            "SELECT CONTACTNO, LENGTH(INFOVALUE) FROM CONTACTS WHERE INFOTYPE = 'Photo' "
            "ORDER BY LENGTH(INFOVALUE) DESC LIMIT 1",
            -1, &s, nullptr);
        if (sqlite3_step(s) == SQLITE_ROW)
            largest = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(conn);
    }
    if (!w.open(exeDir))
        return 2;
    QListView *list = w.list();
    const QAbstractItemModel *model = list->model();
    int row = -1;
    for (int r = 0; r < model->rowCount() && row < 0; ++r)
        if (model->data(model->index(r, 0), Qt::UserRole).toLongLong() == largest)
            row = r;
    if (row < 0 || row + 1 >= model->rowCount())
        return 2;
    for (int run = 0; run < 5; ++run) {
        list->setCurrentIndex(model->index(row + 1, 0));
        QCoreApplication::processEvents();
        const double ms = bench::timeMs([&] {
            list->setCurrentIndex(model->index(row, 0));
            QCoreApplication::processEvents();
        });
        bench::result(
            QStringLiteral(
                "longest main-thread stall, showing the contact with the largest photo %1")
                .arg(n),
            ms, 0, "ms");
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initPennacardResources();
    const QStringList a = app.arguments();
    if (a.value(1) == QLatin1String("start") && a.size() == 5)
        return caseStart(a[2], a[3], a[4]);
    if (a.value(1) == QLatin1String("search") && a.size() == 5)
        return caseSearch(a[2], a[3], a[4]);
    if (a.value(1) == QLatin1String("import") && a.size() == 5)
        return caseImport(a[2], a[3], a[4]);
    if (a.value(1) == QLatin1String("delete") && a.size() == 5)
        return caseDelete(a[2], a[3], a[4]);
    if (a.value(1) == QLatin1String("photo") && a.size() == 5)
        return casePhoto(a[2], a[3], a[4]);
    std::fprintf(stderr, "usage: see the head of pennacard_window_bench.cpp\n");
    return 1;
}
