#pragma once
// The window's questions that destroy or replace something, and the summary of an
// import: each names what goes, in the language shown.
#include <QString>
#include <QStringList>

struct ImportCounts;

// "Save changes to “NAME”?"
QString saveChangesQuestion(const QString &name);
// One contact by its name ("Delete “NAME”?"), several by their count and names.
QString deleteContactsQuestion(const QStringList &names);
// The book by its name, and how many contacts go with it (grouped as the locale writes).
QString deleteBookQuestion(const QString &name, qint64 contactCount);
// The count of duplicates to delete and their names.
QString deleteDuplicatesQuestion(const QStringList &names);
QString resetToDefaultsQuestion();

struct ImportSummary {
    QString status; // one line for the status bar
    QString notice; // the same, and the list of what could not be stored
    bool complete = true;
};
ImportSummary importSummary(const ImportCounts &counts);
