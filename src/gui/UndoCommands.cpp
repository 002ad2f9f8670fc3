/*
 * Builds UndoStep values. Each builder captures, by value, the ids, contact numbers and cards it
 * needs into its undo and redo lambdas, so a step can run later on any store connection without
 * going back to the window. The helpers in the anonymous namespace walk a book-to-contacts map and
 * stop at the first store call that fails, returning false so that the step reports the store's
 * error. Of the builders here, only importStep fills discard, which lets go of the contacts its
 * undo held.
 */
#include "gui/UndoCommands.h"

#include "browse/ContactList.h"
#include "i18n/Translator.h"
#include "store/ContactStore.h"

#include <memory>

namespace
{

QString shownName(const ContactValues &values)
{
    return displayName(values);
}

// Books are handled in key order. A failure in one book leaves the books before it already
// trashed.
bool trashByBook(ContactStore &store, const QMap<qint64, QVector<qint64>> &byBook)
{
    for (auto it = byBook.cbegin(); it != byBook.cend(); ++it) {
        if (!store.trashContacts(it.key(), it.value()))
            return false;
    }
    return true;
}

// An import undone was never a delete: its contacts stay out of the trash's list.
bool holdByBook(ContactStore &store, const QMap<qint64, QVector<qint64>> &byBook)
{
    for (auto it = byBook.cbegin(); it != byBook.cend(); ++it) {
        if (!store.holdForRedo(it.key(), it.value()))
            return false;
    }
    return true;
}

// Flattens the map in key order: {1: [4, 5], 2: [9]} gives [4, 5, 9].
QVector<qint64> allNumbers(const QMap<qint64, QVector<qint64>> &byBook)
{
    QVector<qint64> numbers;
    for (const QVector<qint64> &part : byBook)
        numbers += part;
    return numbers;
}

} // namespace

StoreUndoCommand::StoreUndoCommand(UndoStep step) : m_step(std::move(step))
{
    // QUndoStack reports this text back through undoText and redoText, which UndoHistory puts on
    // its menu items.
    setText(m_step.text);
}

UndoStep saveContactStep(qint64 bookId, qint64 contactNo, bool created, const ContactValues &before,
                         const ContactValues &after)
{
    UndoStep step;
    // The step is named from the values written, so a contact that was renamed shows its new name.
    step.text = translateText(QStringLiteral("Save “%s”"), shownName(after));
    if (created) {
        // The number stays the contact's in the trash, so redo brings back the same one.
        step.undo = [bookId, contactNo](ContactStore &store) {
            return store.trashContacts(bookId, {contactNo});
        };
        step.redo = [contactNo](ContactStore &store) { return store.restoreContacts({contactNo}); };
    } else {
        step.undo = [bookId, contactNo, before](ContactStore &store) {
            // A captured value is const inside a non-mutable lambda, and saveContact takes a
            // non-const pointer, so a local copy of the number is passed.
            qint64 no = contactNo;
            return store.saveContact(bookId, &no, before);
        };
        step.redo = [bookId, contactNo, after](ContactStore &store) {
            qint64 no = contactNo;
            return store.saveContact(bookId, &no, after);
        };
    }
    return step;
}

UndoStep trashContactsStep(const QString &text, qint64 bookId, const QVector<qint64> &contactNos)
{
    UndoStep step;
    step.text = text;
    // restoreContacts needs only the numbers; the book id is kept for redo, which trashes them
    // again.
    step.undo = [contactNos](ContactStore &store) { return store.restoreContacts(contactNos); };
    step.redo = [bookId, contactNos](ContactStore &store) {
        return store.trashContacts(bookId, contactNos);
    };
    return step;
}

UndoStep groupsStep(const QString &text, qint64 bookId, const QVector<qint64> &contactNos,
                    const QVector<ContactValues> &before,
                    const std::function<QStringList(const QStringList &)> &change)
{
    UndoStep step;
    step.text = text;
    // Undo writes back the whole cards from before, so no inverse of `change` is needed; redo
    // applies `change` to the contacts' groups again.
    step.undo = [bookId, contactNos, before](ContactStore &store) {
        return store.updateContacts(bookId, contactNos, before);
    };
    step.redo = [bookId, contactNos, change](ContactStore &store) {
        return store.changeContactGroups(bookId, contactNos, change);
    };
    return step;
}

UndoStep trashBookStep(const QString &bookName, qint64 bookId)
{
    UndoStep step;
    step.text = translateText(QStringLiteral("Delete Address Book “%s”"), bookName);
    step.undo = [bookId](ContactStore &store) { return store.restoreBook(bookId); };
    step.redo = [bookId](ContactStore &store) { return store.trashBook(bookId); };
    return step;
}

UndoStep restoreStep(const QString &text, const QVector<qint64> &bookIds,
                     const QMap<qint64, QVector<qint64>> &contactsByBook)
{
    UndoStep step;
    step.text = text;
    step.undo = [bookIds, contactsByBook](ContactStore &store) {
        // Undo works in the opposite order from redo: the contacts go back to the trash first,
        // then their books.
        if (!trashByBook(store, contactsByBook))
            return false;
        for (qint64 book : bookIds) {
            if (!store.trashBook(book))
                return false;
        }
        return true;
    };
    // The map is flattened once, when the step is built, because restoreContacts takes numbers
    // without their books.
    step.redo = [bookIds, numbers = allNumbers(contactsByBook)](ContactStore &store) {
        for (qint64 book : bookIds) {
            if (!store.restoreBook(book))
                return false;
        }
        // An empty list skips the store call, so a step that restored only books succeeds once the
        // books are back.
        return numbers.isEmpty() || store.restoreContacts(numbers);
    };
    return step;
}

UndoStep mergeStep(const QString &text, qint64 bookId, const QVector<MergeGroup> &groups)
{
    UndoStep step;
    step.text = text;
    step.undo = [bookId, groups](ContactStore &store) { return undoMerge(store, bookId, groups); };
    // applyMerge takes a non-const pointer, so redo keeps its own copy of the groups in a mutable
    // lambda. Undo captured its own copy separately, and that copy stays as it was built.
    step.redo = [bookId, groups = groups](ContactStore &store) mutable {
        return applyMerge(store, bookId, &groups);
    };
    return step;
}

UndoStep importStep(qsizetype count, const QMap<qint64, QVector<qint64>> &byBook,
                    const QMap<qint64, QVector<qint64>> &updatedByBook,
                    const QMap<qint64, QVector<ContactValues>> &updatedBeforeByBook)
{
    UndoStep step;
    // A count of one gets a text of its own rather than the counted form.
    step.text = count == 1
                    ? translateText(QStringLiteral("Import 1 Contact"))
                    : translateText(QStringLiteral("Import %s Contacts"), formatCount(count));
    // What the updated contacts hold when undo takes the import back, for redo to write
    // again: read then rather than kept from the import, which let its values go.
    auto updatedAfter = std::make_shared<QMap<qint64, QVector<ContactValues>>>();
    // The shared pointer lets the undo and redo lambdas reach one map, including after the step
    // has been copied into the stack's command: undo fills it and redo reads it.
    step.undo = [byBook, updatedByBook, updatedBeforeByBook, updatedAfter](ContactStore &store) {
        // The imported contacts are taken out first, then the updated contacts are given back
        // their earlier values, one book at a time.
        if (!holdByBook(store, byBook))
            return false;
        for (auto it = updatedByBook.cbegin(); it != updatedByBook.cend(); ++it) {
            const qint64 book = it.key();
            QVector<ContactValues> after;
            // The current values are read in import order, before anything is overwritten.
            for (qint64 number : it.value())
                after.append(store.contactValues(book, number));
            // Backwards: a contact two cards updated ends with what it held first.
            QVector<qint64> numbers(it.value().crbegin(), it.value().crend());
            const QVector<ContactValues> &before = updatedBeforeByBook.value(book);
            QVector<ContactValues> earlier(before.crbegin(), before.crend());
            if (!store.updateContacts(book, numbers, earlier))
                return false;
            updatedAfter->insert(book, after);
        }
        return true;
    };
    // With no imported contacts there is nothing held, and the store is not called.
    step.discard = [numbers = allNumbers(byBook)](ContactStore &store) {
        return numbers.isEmpty() || store.dropHeldForRedo(numbers);
    };
    step.redo = [numbers = allNumbers(byBook), updatedByBook, updatedAfter](ContactStore &store) {
        // Imported contacts come back from being held, and then each book's updated contacts get
        // the values that undo read.
        if (!numbers.isEmpty() && !store.restoreContacts(numbers))
            return false;
        for (auto it = updatedByBook.cbegin(); it != updatedByBook.cend(); ++it) {
            if (!store.updateContacts(it.key(), it.value(), updatedAfter->value(it.key())))
                return false;
        }
        return true;
    };
    return step;
}
