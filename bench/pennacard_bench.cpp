// The core benchmarks. Each run measures one case once, Pennacard's figure beside the
// bare limit on the same data in the same process; bench.sh runs every case several
// times in fresh processes (so that the peak memory is the case's own) and takes medians.
//
//   pennacard_bench list   BOOKS_DB N
//   pennacard_bench memory BOOKS_DB N
//   pennacard_bench searchindex BOOKS_DB N
//   pennacard_bench import vcf|csv FILE EMPTY_DB WORKDIR N TAG
//   pennacard_bench export VCF2.1|VCF3.0|VCF4.0|CSV BOOKS_DB WORKDIR N
//   pennacard_bench delete BOOKS_DB WORKDIR N
//   pennacard_bench store  BOOKS_DB WORKDIR N
//   pennacard_bench groups BOOKS_DB WORKDIR N
//   pennacard_bench pagefault
//   pennacard_bench degenerate csv|vcf MB WORKDIR
#include "BenchUtil.h"

#include "browse/ContactList.h"
#include "browse/ContactListLoad.h"
#include "browse/SearchIndex.h"
#include "exchange/ContactExport.h"
#include "exchange/ContactImport.h"
#include "exchange/DuplicateFinder.h"
#include "store/ContactStore.h"
#include "text/TextFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <vector>

using bench::result;
using bench::timeMs;

namespace
{

qint64 firstBook(ContactStore &store)
{
    QVector<BookEntry> books;
    if (!store.loadBooks(&books))
        bench::fail(store.lastError());
    return books.isEmpty() ? 0 : books.first().id;
}

// What LoadNow does between the click and the model reset.
ContactList loadList(ContactStore &store, qint64 book, ListFilter &filter)
{
    const QString startsWith = applyLetterToggle(filter);
    return loadContactList(store, book, startsWith, filter.searchText, filter.sortOrder);
}

int caseList(const QString &db, const QString &n)
{
    ContactStore store(db);
    const qint64 book = firstBook(store);
    bench::bareListQueryMs(db, book); // warm the page cache for both
    const double bare = bench::bareListQueryMs(db, book);
    ListFilter filter;
    ContactList list;
    result(QStringLiteral("LoadNow %1").arg(n),
           timeMs([&] { list = loadList(store, book, filter); }), bare, "ms");
    filter.searchText = QStringLiteral("an");
    result(QStringLiteral("search \"an\" %1").arg(n),
           timeMs([&] { list = loadList(store, book, filter); }), bare, "ms");
    filter.searchText.clear();
    filter.sortOrder = SortOrder::LastName;
    result(QStringLiteral("sort switch %1").arg(n),
           timeMs([&] { list = loadList(store, book, filter); }), bare, "ms");
    filter.sortOrder = SortOrder::FullName;
    filter.letter = QStringLiteral("M");
    result(QStringLiteral("letter M %1").arg(n),
           timeMs([&] { list = loadList(store, book, filter); }), bare, "ms");
    return 0;
}

int caseMemory(const QString &db, const QString &n)
{
    ContactStore store(db);
    const qint64 book = firstBook(store);
    const long before = bench::procStatusKb("VmRSS");
    ListFilter filter;
    const ContactList list = loadList(store, book, filter);
    const long peak = bench::procStatusKb("VmHWM");
    qint64 nameBytes = 0;
    {
        QVector<NameRow> rows;
        if (!store.listNames(book, &rows))
            bench::fail(store.lastError());
        for (const NameRow &r : rows)
            nameBytes +=
                r.first.toUtf8().size() + r.middle.toUtf8().size() + r.last.toUtf8().size();
    }
    const double count = std::max<double>(1, double(list.size()));
    result(QStringLiteral("list peak memory %1").arg(n), double(peak - before) * 1024 / count,
           double(nameBytes) / count, "B/contact");
    return 0;
}

// The search index of the whole book: how long reading it takes beside the list query,
// and what it holds per contact beside the list's own memory.
int caseSearchIndex(const QString &db, const QString &n)
{
    ContactStore store(db);
    const qint64 book = firstBook(store);
    bench::bareListQueryMs(db, book);
    const double bare = bench::bareListQueryMs(db, book);
    SearchIndex index;
    const long before = bench::procStatusKb("VmRSS");
    result(QStringLiteral("search index read %1").arg(n), timeMs([&] {
               if (!SearchIndex::build(store, book, &index))
                   bench::fail(store.lastError());
           }),
           bare, "ms");
    const double count = std::max<double>(1, double(index.contactCount()));
    result(QStringLiteral("search index memory %1").arg(n), double(index.byteSize()) / count,
           double(bench::procStatusKb("VmHWM") - before) * 1024 / count, "B/contact");
    // The scan a keystroke costs once the index is in memory.
    QVector<qint64> found;
    result(QStringLiteral("search index scan \"an\" %1").arg(n),
           timeMs([&] { found = index.matches(QStringLiteral("an")); }), bare, "ms");
    return 0;
}

// The rows an import stores, as (contact, info type, value) in UTF-8, ready for the bare insert.
struct Row {
    qint64 contact;
    int type;
    QByteArray value;
};

double bareInsertMs(const QString &emptyDb, const QString &path, const std::vector<Row> &rows)
{
    bench::copyFile(emptyDb, path);
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "INSERT INTO BOOKS (BOOKNAME) VALUES ('My Address Book')", nullptr, nullptr,
                 nullptr);
    std::vector<QByteArray> names;
    for (int i = 0; i < kInfoTypeCount; ++i)
        names.push_back(infoTypeName(infoTypeAt(i)).toUtf8());
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE) VALUES (1,?1,?2,?3)", -1,
        &s, nullptr);
    const double ms = timeMs([&] {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const Row &r : rows) {
            sqlite3_bind_int64(s, 1, r.contact);
            sqlite3_bind_text(s, 2, names[size_t(r.type)].constData(),
                              int(names[size_t(r.type)].size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 3, r.value.constData(), int(r.value.size()), SQLITE_STATIC);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_finalize(s);
    sqlite3_close(db);
    QFile::remove(path);
    return ms;
}

int caseImport(const QString &kind, const QString &file, const QString &emptyDb,
               const QString &work, const QString &n, const QString &tag)
{
    const bool vcf = kind == QLatin1String("vcf");
    const double mb = double(QFileInfo(file).size()) / 1e6;
    QByteArray bytes;
    QString error;
    readWholeFile(file, &bytes, &error); // warm the page cache
    const double readMs = timeMs([&] { readWholeFile(file, &bytes, &error); });
    bytes.clear();

    // The reader alone: file to contact values, nothing stored. Its first run in a fresh
    // process also pays for the kernel's first touch of every page of the values' memory,
    // which on a virtual machine can be most of it (the page-fault row shows what one
    // costs here); the bare read beside it runs with the page cache warm and reuses freed
    // memory. So the reader is compared on the runs after the first, each freeing the
    // previous run's contacts outside the timing as the bare read frees its bytes, and
    // the first run is reported with the pages it faulted in.
    QVector<ContactValues> contacts;
    auto parse = [&] {
        if (vcf) {
            contacts = readVCardFiles({file}).contacts;
        } else {
            contacts = readCsvFile(file, u',').contacts;
        }
    };
    const long faultsBefore = bench::minorFaults();
    const double firstMs = timeMs(parse);
    const long firstFaults = bench::minorFaults() - faultsBefore;
    const QString reader = vcf ? QStringLiteral("vCard reader %1 %2").arg(tag, n)
                               : QStringLiteral("CSV reader %1").arg(n);
    for (int run = 0; run < 3; ++run) {
        contacts = {};
        result(reader, mb / (timeMs(parse) / 1000), mb / (readMs / 1000), "MB/s");
    }
    result(reader + QStringLiteral(", first run"), mb / (firstMs / 1000), mb / (readMs / 1000),
           "MB/s");
    result(reader + QStringLiteral(", first run's page faults"), double(firstFaults),
           double(QFileInfo(file).size()) / 4096, "pages (file's pages)");

    std::vector<Row> rows;
    qint64 no = 1;
    for (const ContactValues &c : contacts) {
        for (int i = 0; i < kInfoTypeCount; ++i)
            if (!c.values[i].isEmpty())
                rows.push_back({no, i, c.values[i].toUtf8()});
        ++no;
    }
    contacts.clear();
    const double bare = bareInsertMs(emptyDb, work + QStringLiteral("/bare.db"), rows);
    rows.clear();

    // End to end, as the window does it: read, parse, store in batches.
    const QString db = work + QStringLiteral("/import.db");
    bench::copyFile(emptyDb, db);
    ContactStore store(db);
    const qint64 book = firstBook(store);
    const double ms = timeMs([&] {
        QVector<ContactValues> parsed;
        if (vcf) {
            parsed = readVCardFiles({file}).contacts;
        } else {
            parsed = readCsvFile(file, u',').contacts;
        }
        ContactBatchWriter writer(std::move(parsed));
        writer.storeAll(store, book);
    });
    store.close();
    QFile::remove(db);
    result(vcf ? QStringLiteral("vCard import %1 %2").arg(tag, n)
               : QStringLiteral("CSV import %1").arg(n),
           ms, bare, "ms");
    result(vcf ? QStringLiteral("import peak memory %1 %2").arg(tag, n)
               : QStringLiteral("CSV import peak memory %1").arg(n),
           double(bench::procStatusKb("VmHWM")) / 1024, mb, "MB (file MB)");
    return 0;
}

// The format as the command line names it: "CSV", "VCF2.1", "VCF3.0" or "VCF4.0".
int caseExport(const QString &formatName, const QString &db, const QString &work, const QString &n)
{
    const ExportFormat format = formatName == QLatin1String("CSV")      ? ExportFormat::Csv
                                : formatName == QLatin1String("VCF2.1") ? ExportFormat::VCard21
                                : formatName == QLatin1String("VCF3.0") ? ExportFormat::VCard30
                                                                        : ExportFormat::VCard40;
    ContactStore store(db);
    const qint64 book = firstBook(store);
    ListFilter filter;
    const ContactList list = loadList(store, book, filter);
    const QString out = work + QStringLiteral("/export.out");
    QString error;
    if (!exportContactList(store, book, list, format, u',', out, &error)) // warm
        bench::fail(error);
    const double ms = timeMs([&] {
        if (!exportContactList(store, book, list, format, u',', out, &error))
            bench::fail(error);
    });
    const qint64 size = QFileInfo(out).size();
    QFile::remove(out);
    store.close();

    // Bare: every value of the book read once, and as many bytes written the same way.
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(db).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(raw, "SELECT CONTACTNO, INFOTYPE, INFOVALUE FROM CONTACTS WHERE BOOKNO=?1",
                       -1, &s, nullptr);
    QByteArray buffer(size, 'x');
    size_t seen = 0;
    const double bare = timeMs([&] {
        sqlite3_bind_int64(s, 1, book);
        while (sqlite3_step(s) == SQLITE_ROW)
            seen += size_t(sqlite3_column_bytes(s, 2)) + size_t(sqlite3_column_bytes(s, 1)) +
                    size_t(sqlite3_column_int64(s, 0) & 1);
        QSaveFile f(out);
        f.open(QIODevice::WriteOnly);
        f.write(buffer);
        f.commit();
    });
    sqlite3_finalize(s);
    sqlite3_close(raw);
    QFile::remove(out);
    const QString name = format == ExportFormat::Csv
                             ? QStringLiteral("CSV export %1").arg(n)
                             : QStringLiteral("vCard export %1 %2").arg(formatName.mid(3), n);
    result(name, ms, bare, "ms");
    result(name + QStringLiteral(" peak memory"), double(bench::procStatusKb("VmHWM")) / 1024,
           double(size) / 1e6, "MB (file MB)");
    return seen == 0;
}

int caseDelete(const QString &source, const QString &work, const QString &n)
{
    const QString db = work + QStringLiteral("/delete.db");
    // Delete one contact, then give the space back as the window does.
    bench::copyFile(source, db);
    double one;
    {
        ContactStore store(db);
        const qint64 book = firstBook(store);
        ListFilter filter;
        const ContactList list = loadList(store, book, filter);
        const qint64 victim = list.at(list.size() / 2).id;
        one = timeMs([&] {
            if (!store.deleteContacts(book, {victim}) || !store.compact())
                bench::fail(store.lastError());
        });
    }
    double many;
    {
        bench::copyFile(source, db);
        ContactStore store(db);
        const qint64 book = firstBook(store);
        ListFilter filter;
        const ContactList list = loadList(store, book, filter);
        const QVector<int> positions = findDuplicatePositions(list);
        QVector<qint64> numbers;
        for (int p : positions.first(std::min<qsizetype>(1000, positions.size())))
            numbers.append(list.at(p).id);
        many = timeMs([&] {
            if (!store.deleteContacts(book, numbers) || !store.compact())
                bench::fail(store.lastError());
        });
    }
    bench::copyFile(source, db);
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(db).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const double vacuum = timeMs([&] { sqlite3_exec(raw, "VACUUM", nullptr, nullptr, nullptr); });
    sqlite3_close(raw);
    QFile::remove(db);
    result(QStringLiteral("delete one %1").arg(n), one, vacuum, "ms");
    result(QStringLiteral("delete 1000 duplicates %1").arg(n), many, vacuum, "ms");
    return 0;
}

int caseStore(const QString &source, const QString &work, const QString &n)
{
    const QString db = work + QStringLiteral("/store.db");
    bench::copyFile(source, db);
    ContactStore store(db);
    const qint64 book = firstBook(store);
    ListFilter filter;
    const ContactList list = loadList(store, book, filter);
    quint64 seed = 1;
    auto pick = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return int((seed >> 33) % quint64(list.size()));
    };
    const QString type = QStringLiteral("Organization");
    const int gets = 20000;
    QString sink;
    const double getMs = timeMs([&] {
        for (int i = 0; i < gets; ++i)
            sink = store.value(book, list.at(pick()).id, type);
    });
    // Each save is its own commit, as the details panel's field writes are.
    const int saves = 300;
    const double saveMs = timeMs([&] {
        for (int i = 0; i < saves; ++i)
            if (!store.saveValue(book, list.at(pick()).id, type, QStringLiteral("Org %1").arg(i)))
                bench::fail(store.lastError());
    });
    store.close();
    QFile::remove(db);
    result(QStringLiteral("read one value per call %1").arg(n), getMs * 1000 / gets, 0, "us");
    result(QStringLiteral("save one value per call %1").arg(n), saveMs * 1000 / saves, 0, "us");
    return 0;
}

} // namespace

// What the first touch of a fresh page costs on this machine, beside writing the same
// page once it is mapped: the scale for every "first run" figure above.
int casePageFault()
{
    constexpr size_t bytes = size_t(64) << 20;
    constexpr size_t page = 4096;
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return 1;
    char *c = static_cast<char *>(p);
#if defined(MADV_NOHUGEPAGE)
    madvise(p, bytes, MADV_NOHUGEPAGE);
#endif
    const double first = timeMs([&] { std::memset(c, 1, bytes); });
    const double again = timeMs([&] { std::memset(c, 2, bytes); });
    munmap(p, bytes);
    const double pages = double(bytes / page);
    result(QStringLiteral("first write of a fresh 4 kB page"), first * 1000 / pages,
           again * 1000 / pages, "µs (writing it again)");
    return 0;
}

// A file of one byte repeated, commas read as CSV or line feeds as vCard: nothing in
// it is a contact, and the reader's peak memory must stay a small multiple of the file.
int caseDegenerate(const QString &kind, const QString &mbText, const QString &work)
{
    const bool vcf = kind == QLatin1String("vcf");
    const qint64 mb = mbText.toLongLong();
    const QString file = work + QStringLiteral("/degenerate.") + kind;
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            bench::fail(out.errorString());
        const QByteArray block(1 << 20, vcf ? '\n' : ',');
        for (qint64 i = 0; i < mb; ++i) {
            if (out.write(block) != block.size())
                bench::fail(out.errorString());
        }
    }
    qsizetype contacts = 0;
    const double ms = timeMs([&] {
        contacts =
            vcf ? readVCardFiles({file}).contacts.size() : readCsvFile(file, u',').contacts.size();
    });
    QFile::remove(file);
    if (contacts > 1)
        bench::fail(QStringLiteral("%1 contacts read from a degenerate file").arg(contacts));
    const QString what =
        vcf ? QStringLiteral("line feeds as vCard") : QStringLiteral("commas as CSV");
    result(QStringLiteral("degenerate file memory, %1 MB of %2").arg(mb).arg(what),
           double(bench::procStatusKb("VmHWM")) / 1024, double(mb), "MB (file MB)");
    result(QStringLiteral("degenerate file read, %1 MB of %2").arg(mb).arg(what), ms, 0, "ms");
    return 0;
}

// A copy of the book with its contacts in 20 groups (one in seven in none), their Groups
// rows as the store writes them: the list read with the group counts beside the list
// alone, and a group chosen in the window (the kept list filtered again) beside a letter.
int caseGroups(const QString &db, const QString &workDir, const QString &n)
{
    const QString grouped = workDir + QStringLiteral("/groups.db");
    QFile::remove(grouped);
    if (!bench::copyFile(db, grouped))
        bench::fail(QStringLiteral("cannot copy %1").arg(db));
    sqlite3 *handle = nullptr;
    sqlite3_open(QFile::encodeName(grouped).constData(), &handle);
    char *error = nullptr;
    if (sqlite3_exec(handle,
                     "INSERT INTO CONTACTS (BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE) "
                     "SELECT BOOKNO, CONTACTNO, 'Groups', 'Group ' || (CONTACTNO % 20) FROM "
                     "CONTACTS WHERE INFOTYPE='FirstName' AND CONTACTNO % 7 <> 0",
                     nullptr, nullptr, &error) != SQLITE_OK)
        bench::fail(QString::fromUtf8(error));
    sqlite3_close(handle);

    ContactStore plain(db), store(grouped);
    const qint64 book = firstBook(store);
    ContactList whole;
    GroupCounts counts;
    auto readPlain = [&] {
        whole = loadContactList(plain, book, QString(), nullptr, SortOrder::FullName);
    };
    auto readGrouped = [&] {
        whole = loadContactList(store, book, QString(), nullptr, SortOrder::FullName);
        counts = countGroups(whole);
    };
    readPlain(); // warm the page cache for both
    readGrouped();
    const double bare = timeMs(readPlain);
    result(QStringLiteral("group counts with the list %1").arg(n), timeMs(readGrouped), bare, "ms");
    if (counts.groups.size() != 20)
        bench::fail(QStringLiteral("%1 groups counted").arg(counts.groups.size()));
    ContactList shown;
    const double letter = timeMs([&] {
        shown = filterContactList(whole, QStringLiteral("M"), SortOrder::FullName, nullptr);
    });
    result(QStringLiteral("group chosen %1").arg(n), timeMs([&] {
               shown = filterContactList(whole, QString(), SortOrder::FullName, nullptr,
                                         GroupFilter::inGroup(QStringLiteral("Group 7")));
           }),
           letter, "ms");
    QFile::remove(grouped);
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QString c = a.value(1);
    if (c == QLatin1String("pagefault") && a.size() == 2)
        return casePageFault();
    if (c == QLatin1String("degenerate") && a.size() == 5)
        return caseDegenerate(a[2], a[3], a[4]);
    if (c == QLatin1String("list") && a.size() == 4)
        return caseList(a[2], a[3]);
    if (c == QLatin1String("searchindex") && a.size() == 4)
        return caseSearchIndex(a[2], a[3]);
    if (c == QLatin1String("memory") && a.size() == 4)
        return caseMemory(a[2], a[3]);
    if (c == QLatin1String("import") && a.size() == 8)
        return caseImport(a[2], a[3], a[4], a[5], a[6], a[7]);
    if (c == QLatin1String("export") && a.size() == 6)
        return caseExport(a[2], a[3], a[4], a[5]);
    if (c == QLatin1String("delete") && a.size() == 5)
        return caseDelete(a[2], a[3], a[4]);
    if (c == QLatin1String("store") && a.size() == 5)
        return caseStore(a[2], a[3], a[4]);
    if (c == QLatin1String("groups") && a.size() == 5)
        return caseGroups(a[2], a[3], a[4]);
    std::fprintf(stderr, "usage: see the head of pennacard_bench.cpp\n");
    return 1;
}
