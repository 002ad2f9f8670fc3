// pennacard-cli: the address book's core from a terminal.
#include "Cli.h"

int Cli::openStore()
{
    m_dataFolder = m_o.dataDir.isEmpty() ? chooseDataFolder(executableDir())
                                         : QDir(m_o.dataDir).absolutePath() + QLatin1Char('/');
    if (!QDir().mkpath(m_dataFolder))
        return fail(ExitFailure,
                    QStringLiteral("%1: cannot create the data folder").arg(m_dataFolder));
    const QString dbPath = m_dataFolder + QLatin1String("books.db");
    QString error;
    if (!ContactStore::createFromTemplate(
            dbPath, findShippedPath(executableDir(), QStringLiteral("empty.db")), &error))
        return fail(ExitFailure, error);
    m_store.setDatabasePath(dbPath);
    if (!m_store.checkSchema())
        return fail(ExitFailure, QStringLiteral("%1: %2").arg(dbPath, m_store.lastError()));
    m_separator = m_o.hasSeparator ? m_o.separator : systemListSeparator();
    // Sorted as the window sorts the same data folder: in the language it is shown in.
    Settings settings(m_dataFolder + QLatin1String("settings.ini"));
    settings.load();
    Translator language;
    language.loadLanguage(settings.value(QStringLiteral("LanguageFile")),
                          findShippedPath(executableDir(), QStringLiteral("Languages")),
                          uiLanguageId());
    setListLocale(languageLocale(language.languageName()));
    return ExitOk;
}

int Cli::resolveBook()
{
    QVector<BookEntry> books;
    if (!m_store.loadBooks(&books))
        return storeFailure(QStringLiteral("books"));
    if (m_o.bookId == 0) {
        m_bookId = books.first().id;
        return ExitOk;
    }
    for (const BookEntry &b : books) {
        if (b.id == m_o.bookId) {
            m_bookId = b.id;
            return ExitOk;
        }
    }
    return fail(ExitUsage, QStringLiteral("no book with ID %1").arg(m_o.bookId));
}

ContactList Cli::currentList(bool *ok)
{
    ListFilter filter;
    filter.letter = m_o.letter;
    filter.searchText = m_o.search;
    filter.sortOrder = m_o.sortOrder;
    const QString startsWith = applyLetterToggle(filter);
    return loadContactList(m_store, m_bookId, startsWith, filter.searchText, filter.sortOrder, ok,
                           m_o.group);
}

int Cli::cmdBooks()
{
    QVector<BookEntry> books;
    if (!m_store.loadBooks(&books))
        return storeFailure(QStringLiteral("books"));
    for (const BookEntry &b : books)
        out() << b.id << '\t' << oneCell(b.name) << '\n';
    return ExitOk;
}

int Cli::cmdList()
{
    if (m_o.format == QLatin1String("vcard"))
        return fail(ExitUsage, QStringLiteral("list takes --format text or json"));
    // "--search ann o'b" unquoted: the words after the option are one search text.
    if (m_o.positional.size() > 1) {
        if (m_o.search.isEmpty())
            return fail(ExitUsage, QStringLiteral("list takes no arguments; --search TEXT looks "
                                                  "for a text"));
        m_o.search += u' ' + m_o.positional.mid(1).join(u' ');
    }
    const bool json = m_o.format == QLatin1String("json");
    QVector<QPair<qint64, ContactList>> lists; // for JSON, every book's list first
    if (m_o.allBooks) {
        if (m_o.bookId != 0)
            return fail(ExitUsage, QStringLiteral("--all-books and --book-id exclude each other"));
        QVector<BookEntry> books;
        if (!m_store.loadBooks(&books))
            return storeFailure(QStringLiteral("books"));
        for (const BookEntry &b : books) {
            m_bookId = b.id;
            bool ok = false;
            const ContactList list = currentList(&ok);
            if (!ok)
                return storeFailure(QStringLiteral("list"));
            if (json) {
                lists.append({b.id, list});
                continue;
            }
            for (const ContactListEntry &r : list)
                out() << b.id << '\t' << r.id << '\t' << oneCell(entryCaption(r, m_o.sortOrder))
                      << '\n';
        }
        return json ? listJson(lists) : ExitOk;
    }
    if (int rc = resolveBook())
        return rc;
    bool ok = false;
    const ContactList list = currentList(&ok);
    if (!ok)
        return storeFailure(QStringLiteral("list"));
    if (json)
        return listJson({{m_bookId, list}});
    for (const ContactListEntry &r : list)
        out() << r.id << '\t' << oneCell(entryCaption(r, m_o.sortOrder)) << '\n';
    return ExitOk;
}

int Cli::cmdShow()
{
    if (m_o.positional.size() != 2)
        return fail(ExitUsage, QStringLiteral("show takes one contact number"));
    bool ok = false;
    const qint64 no = m_o.positional.at(1).toLongLong(&ok);
    if (!ok || no <= 0)
        return fail(ExitUsage, QStringLiteral("%1 is no contact number").arg(m_o.positional.at(1)));
    if (int rc = resolveBook())
        return rc;
    if (m_store.countContacts(m_bookId) < 0)
        return storeFailure(QStringLiteral("show"));
    const ContactValues v = m_store.contactValues(m_bookId, no);
    if (v == ContactValues())
        return notFound(no);
    if (m_o.format == QLatin1String("json")) {
        out() << QString::fromUtf8(
            QJsonDocument(contactJson(m_bookId, no, v, listName(v), true)).toJson());
        return ExitOk;
    }
    if (m_o.format == QLatin1String("vcard")) {
        out().flush();
        QFile standardOutput;
        if (!standardOutput.open(stdout, QIODevice::WriteOnly) ||
            !writeVCard(&standardOutput, {v}, vcardVersionNamed(m_o.version)))
            return fail(ExitFailure, standardOutput.errorString());
        return ExitOk;
    }
    for (int i = 0; i < kInfoTypeCount; ++i) {
        const InfoType t = infoTypeAt(i);
        out() << infoTypeName(t) << ": ";
        if (t == InfoType::Photo) {
            if (!v[t].isEmpty()) {
                const QByteArray bytes = decodePhotoValue(v[t]);
                const QString format = detectImageFormat(bytes);
                out() << bytes.size() << " bytes "
                      << (format.isEmpty() ? QStringLiteral("unknown") : format);
            }
        } else {
            QString value = v[t];
            value.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
            value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            value.replace(QLatin1Char('\r'), QLatin1String("\\n"));
            out() << value;
        }
        out() << '\n';
    }
    BirthdayContext ctx{QDateTime::currentDateTime(), shortDateFormat()};
    if (const auto age = ageFor(v[InfoType::Birthday], ctx))
        out() << "Age: " << *age << '\n';
    // The rest of the card as it would be written ("TEL;TYPE=fax: …"), values unescaped.
    for (const ExtraProperty &p : propertiesBeyondFields(v[InfoType::Card])) {
        QString head = p.group.isEmpty() ? p.name : p.group + u'.' + p.name;
        if (!p.params.isEmpty())
            head += u';' + p.params;
        QString value = extraPropertyDisplayValue(p);
        value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        out() << head << ": " << value << '\n';
    }
    if (!v[InfoType::Uid].isEmpty())
        out() << "UID: " << v[InfoType::Uid] << '\n';
    if (!v[InfoType::Revision].isEmpty())
        out() << "REV: " << v[InfoType::Revision] << '\n';
    return ExitOk;
}

int Cli::cmdImport(bool vcard)
{
    const QStringList files = m_o.positional.mid(1);
    if (files.isEmpty())
        return fail(ExitUsage, QStringLiteral("name at least one file to import"));
    if (int rc = resolveBook())
        return rc;
    qsizetype imported = 0;
    qsizetype updated = 0;
    qsizetype skipped = 0;
    QStringList unused; // CSV columns no field took, over all files
    // "Imported N contacts", what became of the cards the book already had, and the
    // CSV columns that went to no field.
    auto report = [&] {
        out() << "Imported " << imported << " contacts";
        if (updated > 0)
            out() << ", updated " << updated;
        if (skipped > 0)
            out() << ", skipped " << skipped << " already in the book";
        if (!unused.isEmpty())
            out() << "; columns not used: " << unused.join(QLatin1String(", "));
        out() << '\n';
    };
    // A file that cannot be read does not stop the others, but the run is not a success.
    bool fileFailed = false;
    auto fileError = [&](const QString &file, const QString &reason) {
        std::fprintf(stderr, "pennacard-cli: %s: %s\n", qPrintable(file), qPrintable(reason));
        fileFailed = true;
    };
    // "-" reads standard input; a directory, FIFO or device is refused by the reader
    // with that reason, and so is a file that is no text.
    for (const QString &file : files) {
        QVector<ContactValues> contacts;
        if (QString reason; !checkInputFile(file, &reason)) {
            fileError(file, reason);
            continue;
        }
        if (vcard) {
            if (const QFileInfo info(file); info.isFile() && info.size() == 0)
                std::fprintf(stderr, "warning: %s: the file is empty\n", qPrintable(file));
            VCardReadResult result = readVCardFiles({file}, m_o.encoding);
            if (!result.warnings.isEmpty()) {
                fileError(file, result.warnings.join(u'\n'));
                continue;
            }
            for (const VCardRecodedLines &r : result.recoded) {
                QStringList numbers;
                for (const qsizetype line : r.lines)
                    numbers.append(QString::number(line));
                std::fprintf(stderr,
                             "warning: %s: lines %s are not valid UTF-8 and were read as %s\n",
                             qPrintable(file), qPrintable(numbers.join(QStringLiteral(", "))),
                             qPrintable(r.codePage));
            }
            contacts = std::move(result.contacts);
        } else {
            CsvReadOptions options;
            if (m_o.hasSeparator)
                options.separator = m_o.separator;
            options.fallbackSeparator = m_separator;
            options.chosenFields = m_o.csvFields;
            CsvReadResult result = readCsvFile(file, options);
            if (!result.warnings.isEmpty()) {
                fileError(file, result.warnings.join(u'\n'));
                continue;
            }
            if (!result.codePage.isEmpty())
                std::fprintf(stderr, "warning: %s: not Unicode; read as %s\n", qPrintable(file),
                             result.codePage.constData());
            for (const QString &column : std::as_const(result.unusedColumns))
                if (!unused.contains(column))
                    unused.append(column);
            // Read by position, such a file would put its values into fields they do
            // not belong to: nothing of it is stored until --map names its columns.
            if (result.unknownHeader) {
                fileError(file, QStringLiteral("the first row looks like a header of columns "
                                               "Pennacard does not know (%1); nothing was "
                                               "imported: name them with --map "
                                               "\"%2=FirstName,...\"")
                                    .arg(result.header.join(QLatin1String(", ")),
                                         result.header.value(0).trimmed()));
                continue;
            }
            if (!result.misfits.isEmpty()) {
                fileError(file, QStringLiteral("no header, and the columns are not Pennacard's "
                                               "own (%1); nothing was imported: name them by "
                                               "number with --map \"1=FirstName,2=LastName,...\"")
                                    .arg(result.misfits.join(QLatin1String("; "))));
                continue;
            }
            contacts = std::move(result.contacts);
        }
        ContactBatchWriter writer(std::move(contacts), m_o.existing);
        writer.storeAll(m_store, m_bookId);
        imported += writer.stored();
        updated += writer.updated();
        skipped += writer.skipped();
        if (writer.failed() > 0) {
            report();
            return fail(ExitFailure, QStringLiteral("%1: %2 contacts not stored: %3")
                                         .arg(file)
                                         .arg(writer.failed())
                                         .arg(writer.lastError()));
        }
    }
    report();
    out().flush();
    return fileFailed ? ExitFailure : ExitOk;
}

int Cli::cmdExport(bool vcard)
{
    if (m_o.positional.size() != 2)
        return fail(ExitUsage, QStringLiteral("name one output file"));
    if (int rc = resolveBook())
        return rc;
    bool ok = false;
    // A list that could not be read must not become an empty file over the user's.
    const ContactList list = currentList(&ok);
    if (!ok)
        return storeFailure(QStringLiteral("export"));
    const ExportFormat format = !vcard
                                    ? (m_o.layout == CsvLayout::Google    ? ExportFormat::CsvGoogle
                                       : m_o.layout == CsvLayout::Outlook ? ExportFormat::CsvOutlook
                                                                          : ExportFormat::Csv)
                                : m_o.version == QLatin1String("2.1") ? ExportFormat::VCard21
                                : m_o.version == QLatin1String("3.0") ? ExportFormat::VCard30
                                                                      : ExportFormat::VCard40;
    // "-" is standard output, and there the exported file is all that may appear.
    const QString target = m_o.positional.at(1);
    QString error;
    out().flush();
    if (!exportContactList(m_store, m_bookId, list, format, m_separator, target, &error))
        return fail(ExitFailure, error);
    if (!outputTargetFor(target).isStandardOutput)
        out() << "Exported " << list.size() << " contacts\n";
    return ExitOk;
}

int Cli::cmdDeleteDuplicates()
{
    if (!m_o.yes)
        return fail(ExitUsage, QStringLiteral("delete-duplicates deletes contacts: add --yes"));
    if (int rc = resolveBook())
        return rc;
    bool ok = false;
    const ContactList list = currentList(&ok);
    if (!ok)
        return storeFailure(QStringLiteral("delete-duplicates"));
    QVector<qint64> numbers;
    for (int pos : findDuplicatePositions(list))
        numbers.append(list.at(pos).id);
    if (!m_store.trashContacts(m_bookId, numbers))
        return storeFailure(QStringLiteral("delete-duplicates"));
    out() << "Deleted " << numbers.size() << " duplicate contacts\n";
    return ExitOk;
}

int Cli::cmdMergeDuplicates()
{
    if (!m_o.yes)
        return fail(ExitUsage, QStringLiteral("merge-duplicates changes contacts: add --yes"));
    if (int rc = resolveBook())
        return rc;
    bool ok = false;
    const ContactList list = currentList(&ok);
    if (!ok)
        return storeFailure(QStringLiteral("merge-duplicates"));
    QVector<QVector<qint64>> groups;
    duplicateNumberGroups(list, &groups);
    qsizetype merged = 0;
    for (const QVector<qint64> &group : std::as_const(groups))
        merged += group.size() - 1;
    if (!m_store.mergeContactGroups(m_bookId, groups))
        return storeFailure(QStringLiteral("merge-duplicates"));
    out() << "Merged " << merged << " contacts into " << groups.size() << '\n';
    return ExitOk;
}

// The contact numbers after the command word; false with *rc set when one is no number.
int Cli::notFound(qint64 contactNo)
{
    out().flush();
    std::fprintf(stderr, "pennacard-cli: contact %lld: not found\n",
                 static_cast<long long>(contactNo));
    return ExitUsage;
}

// The listed contacts with their fields, in list order, as one JSON array.
int Cli::listJson(const QVector<QPair<qint64, ContactList>> &lists)
{
    QJsonArray all;
    for (const auto &[bookId, list] : lists) {
        QVector<qint64> numbers;
        for (const ContactListEntry &r : list)
            numbers.append(r.id);
        std::sort(numbers.begin(), numbers.end());
        QHash<qint64, ContactValues> values;
        if (!m_store.readContacts(bookId, numbers, [&](qsizetype i, const ContactValues &v) {
                values.insert(numbers.at(i), v);
            }))
            return storeFailure(QStringLiteral("list"));
        for (const ContactListEntry &r : list)
            all.append(contactJson(bookId, r.id, values.value(r.id), entryCaption(r, m_o.sortOrder),
                                   false));
    }
    out() << QString::fromUtf8(QJsonDocument(all).toJson());
    return ExitOk;
}

int Cli::cmdQuery()
{
    // mutt quotes the query itself: "ann o'b" may come as one argument or as several.
    const QString text = m_o.positional.mid(1).join(u' ');
    if (text.trimmed().isEmpty() && m_o.group.isAll())
        return fail(ExitUsage, QStringLiteral("query takes a text to search for"));
    const QString asked = m_o.group.isAll() ? text : m_o.group.group;
    QVector<BookEntry> books;
    if (!m_store.loadBooks(&books))
        return storeFailure(QStringLiteral("query"));
    QStringList lines;
    for (const BookEntry &b : books) {
        bool ok = false;
        const ContactList list =
            loadContactList(m_store, b.id, QString(), text, SortOrder::FullName, &ok, m_o.group);
        if (!ok)
            return storeFailure(QStringLiteral("query"));
        QVector<qint64> numbers;
        for (const ContactListEntry &r : list)
            numbers.append(r.id);
        std::sort(numbers.begin(), numbers.end());
        QHash<qint64, ContactValues> values;
        if (!m_store.readContacts(b.id, numbers, [&](qsizetype i, const ContactValues &v) {
                values.insert(numbers.at(i), v);
            }))
            return storeFailure(QStringLiteral("query"));
        for (const ContactListEntry &r : list) {
            const ContactValues v = values.value(r.id);
            const QString name = oneCell(entryCaption(r, SortOrder::FullName)).trimmed();
            for (InfoType t : {InfoType::Email1, InfoType::Email2, InfoType::Email3,
                               InfoType::Email4, InfoType::Email5}) {
                const QString email = oneCell(v[t]).trimmed();
                if (!email.isEmpty())
                    lines.append(email + u'\t' + name + u'\t' + oneCell(b.name).trimmed());
            }
        }
    }
    // The first line is for the mail program's status bar; the matches follow it.
    if (lines.isEmpty()) {
        out() << "No e-mail address found for \"" << asked << "\"\n";
        return ExitUsage;
    }
    out() << "Found " << lines.size()
          << (lines.size() == 1 ? " e-mail address" : " e-mail addresses") << " for \"" << asked
          << "\"\n";
    for (const QString &line : std::as_const(lines))
        out() << line << '\n';
    return ExitOk;
}

int Cli::cmdAdd()
{
    if (m_o.positional.size() != 1)
        return fail(ExitUsage, QStringLiteral("add reads the vCards from standard input"));
    if (int rc = resolveBook())
        return rc;
    VCardReadResult result = readVCardFiles({QStringLiteral("-")}, m_o.encoding);
    // Input that holds no vCard is bad input.
    if (!result.warnings.isEmpty())
        return fail(
            ExitUsage,
            QStringLiteral("standard input: %1").arg(result.warnings.join(QLatin1String("; "))));
    if (result.contacts.isEmpty())
        return fail(ExitUsage, QStringLiteral("no vCard on standard input"));
    // Every card becomes a contact of its own, even one the book has already; that one
    // gets a new UID so the two stay apart.
    ContactBatchWriter writer(std::move(result.contacts), ExistingContacts::Add);
    writer.storeAll(m_store, m_bookId);
    for (qint64 no : writer.storedNumbers())
        out() << no << '\n';
    if (writer.failed() > 0)
        return fail(ExitFailure, QStringLiteral("%1 contacts not stored: %2")
                                     .arg(writer.failed())
                                     .arg(writer.lastError()));
    return ExitOk;
}

int Cli::cmdEdit()
{
    if (m_o.positional.size() < 3)
        return fail(ExitUsage, QStringLiteral("edit takes a contact number and FIELD=VALUE"));
    bool ok = false;
    qint64 no = m_o.positional.at(1).toLongLong(&ok);
    if (!ok || no <= 0)
        return fail(ExitUsage, QStringLiteral("%1 is no contact number").arg(m_o.positional.at(1)));
    // Every assignment is checked before anything is written.
    QVector<QPair<InfoType, QString>> changes;
    std::optional<QStringList> groups;
    for (const QString &arg : m_o.positional.mid(2)) {
        const qsizetype eq = arg.indexOf(u'=');
        const QString field = arg.left(eq);
        if (eq > 0 && field.compare(QLatin1String("Groups"), Qt::CaseInsensitive) == 0) {
            groups = parseGroupList(arg.mid(eq + 1));
            continue;
        }
        InfoType type = InfoType::Photo;
        bool known = false;
        for (int i = 0; i < kInfoTypeCount && eq > 0; ++i) {
            if (infoTypeName(infoTypeAt(i)).compare(field, Qt::CaseInsensitive) == 0) {
                type = infoTypeAt(i);
                known = true;
            }
        }
        if (eq <= 0)
            return fail(ExitUsage, QStringLiteral("%1 is no FIELD=VALUE").arg(arg));
        if (!known || type == InfoType::Photo)
            return fail(ExitUsage, QStringLiteral("edit cannot set %1").arg(field));
        changes.append({type, arg.mid(eq + 1)});
    }
    if (int rc = resolveBook())
        return rc;
    if (m_store.countContacts(m_bookId) < 0)
        return storeFailure(QStringLiteral("edit"));
    ContactValues v = m_store.contactValues(m_bookId, no);
    if (v == ContactValues())
        return notFound(no);
    for (const auto &[type, value] : std::as_const(changes))
        v[type] = value;
    if (groups)
        setContactGroups(&v, *groups);
    if (!m_store.saveContact(m_bookId, &no, v))
        return storeFailure(QStringLiteral("edit"));
    out() << "Saved contact " << no << '\n';
    return ExitOk;
}

int Cli::run()
{
    if (m_o.positional.isEmpty())
        return fail(ExitUsage, QStringLiteral("no command given"));
    const QString cmd = m_o.positional.first();
    static const QStringList known = {QStringLiteral("books"),
                                      QStringLiteral("add-book"),
                                      QStringLiteral("rename-book"),
                                      QStringLiteral("delete-book"),
                                      QStringLiteral("list"),
                                      QStringLiteral("show"),
                                      QStringLiteral("import-vcard"),
                                      QStringLiteral("import-csv"),
                                      QStringLiteral("export-vcard"),
                                      QStringLiteral("export-csv"),
                                      QStringLiteral("delete-duplicates"),
                                      QStringLiteral("merge-duplicates"),
                                      QStringLiteral("delete"),
                                      QStringLiteral("trash"),
                                      QStringLiteral("restore"),
                                      QStringLiteral("empty-trash"),
                                      QStringLiteral("query"),
                                      QStringLiteral("add"),
                                      QStringLiteral("edit"),
                                      QStringLiteral("groups"),
                                      QStringLiteral("birthdays")};
    if (!known.contains(cmd) && !isSyncCommand(cmd))
        return fail(ExitUsage, QStringLiteral("unknown command %1").arg(cmd));
    if (m_o.format != QLatin1String("text") && cmd != QLatin1String("list") &&
        cmd != QLatin1String("show") && cmd != QLatin1String("birthdays"))
        return fail(ExitUsage, QStringLiteral("%1 takes no --format").arg(cmd));
    if (int rc = openStore())
        return rc;
    const int args = int(m_o.positional.size()) - 1;
    if (cmd == QLatin1String("books"))
        return cmdBooks();
    if (isSyncCommand(cmd))
        return runSyncCommand(m_store, {m_o.positional, m_o.bookId, m_o.user, m_o.allowHttp,
                                        m_o.forceDelete, m_o.uploadAll});
    if (cmd == QLatin1String("add-book")) {
        if (args != 1)
            return fail(ExitUsage, QStringLiteral("add-book takes one name"));
        const qint64 id = m_store.addBook(m_o.positional.at(1));
        if (id == 0)
            return storeFailure(QStringLiteral("add-book"));
        out() << id << '\t' << oneCell(m_o.positional.at(1)) << '\n';
        return ExitOk;
    }
    if (cmd == QLatin1String("rename-book") || cmd == QLatin1String("delete-book")) {
        const bool rename = cmd == QLatin1String("rename-book");
        if (args != (rename ? 2 : 1))
            return fail(ExitUsage, rename ? QStringLiteral("rename-book takes an ID and a name")
                                          : QStringLiteral("delete-book takes an ID"));
        m_o.bookId = m_o.positional.at(1).toLongLong();
        if (m_o.bookId <= 0)
            return fail(ExitUsage, QStringLiteral("%1 is no book ID").arg(m_o.positional.at(1)));
        if (int rc = resolveBook())
            return rc;
        const bool ok = rename ? m_store.renameBook(m_o.bookId, m_o.positional.at(2))
                               : m_store.trashBook(m_o.bookId);
        if (!ok)
            return storeFailure(cmd);
        if (!rename) {
            QVector<BookEntry> books;
            if (!m_store.loadBooks(&books)) // deleting the last book brings the default back
                return storeFailure(cmd);
        }
        return ExitOk;
    }
    if (cmd == QLatin1String("list"))
        return cmdList();
    if (cmd == QLatin1String("show"))
        return cmdShow();
    if (cmd == QLatin1String("import-vcard") || cmd == QLatin1String("import-csv"))
        return cmdImport(cmd == QLatin1String("import-vcard"));
    if (cmd == QLatin1String("export-vcard") || cmd == QLatin1String("export-csv"))
        return cmdExport(cmd == QLatin1String("export-vcard"));
    if (cmd == QLatin1String("merge-duplicates"))
        return cmdMergeDuplicates();
    if (cmd == QLatin1String("delete"))
        return cmdDelete();
    if (cmd == QLatin1String("trash"))
        return cmdTrash();
    if (cmd == QLatin1String("restore"))
        return cmdRestore();
    if (cmd == QLatin1String("empty-trash"))
        return cmdEmptyTrash();
    if (cmd == QLatin1String("query"))
        return cmdQuery();
    if (cmd == QLatin1String("add"))
        return cmdAdd();
    if (cmd == QLatin1String("edit"))
        return cmdEdit();
    if (cmd == QLatin1String("groups"))
        return cmdGroups();
    if (cmd == QLatin1String("birthdays"))
        return cmdBirthdays();
    return cmdDeleteDuplicates();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(productName());
    QCoreApplication::setOrganizationName(companyName());
    Options options;
    QString error;
    if (!parseArgs(app.arguments().mid(1), &options, &error))
        return fail(ExitUsage, error);
    if (options.showVersion) {
        std::puts("pennacard-cli " PENNACARD_VERSION);
        return ExitOk;
    }
    if (options.help && !options.positional.isEmpty()) {
        const QString usage = commandUsage(options.positional.first());
        if (usage.isEmpty())
            return fail(ExitUsage,
                        QStringLiteral("unknown command %1").arg(options.positional.first()));
        std::fputs(usage.toLocal8Bit().constData(), stdout);
        return ExitOk;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return ExitOk;
    }
    Cli cli(std::move(options));
    return cli.run();
}
