-- The template every new books.db is copied from.
-- Incremental auto-vacuum lets a delete give space back without rewriting the file.
PRAGMA auto_vacuum = INCREMENTAL;
-- AUTOINCREMENT: a book's ID is never handed out again, so rows of a deleted book can
-- never reappear in a new one.
CREATE TABLE BOOKS (ID INTEGER PRIMARY KEY AUTOINCREMENT, BOOKNAME TEXT);
CREATE TABLE CONTACTS (ID INTEGER PRIMARY KEY, BOOKNO INTEGER, CONTACTNO INTEGER, INFOTYPE TEXT, INFOVALUE TEXT);
CREATE INDEX IF NOT EXISTS IDX_CONTACTS_BOOK_CONTACT_TYPE ON CONTACTS (BOOKNO, CONTACTNO, INFOTYPE);
CREATE INDEX IF NOT EXISTS IDX_CONTACTS_CONTACTNO ON CONTACTS (CONTACTNO);
-- The trash: a deleted book's row (same ID), and the rows of deleted contacts as they
-- were, with the time of the delete (milliseconds since 1970, UTC) and WITHBOOK = 1 for
-- the contacts that went with their book. ContactStore::checkSchema upgrades a file of
-- version 1 to the same tables.
CREATE TABLE TRASH_BOOKS (ID INTEGER PRIMARY KEY, BOOKNAME TEXT, DELETEDAT INTEGER);
CREATE TABLE TRASH_CONTACTS (ID INTEGER PRIMARY KEY, BOOKNO INTEGER, CONTACTNO INTEGER, INFOTYPE TEXT, INFOVALUE TEXT, DELETEDAT INTEGER, WITHBOOK INTEGER);
CREATE INDEX IDX_TRASH_CONTACTS_BOOK_CONTACT ON TRASH_CONTACTS (BOOKNO, CONTACTNO);
CREATE INDEX IDX_TRASH_CONTACTS_CONTACTNO ON TRASH_CONTACTS (CONTACTNO);
PRAGMA user_version = 3;
