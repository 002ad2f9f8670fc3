#pragma once
// The one seam through which the window asks, tells, picks files and beeps, so that
// tests answer with scripted replies instead of blocking on a modal window.
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

enum class NoticeIcon { Information, Warning, Error };

class UserPrompts
{
public:
    virtual ~UserPrompts() = default;

    // A question with a caption and button captions (by position; the stock caption
    // where none is given). Returns the button pressed, Cancel for the close box.
    // `defaultButton` is the one Enter presses; NoButton keeps the usual choice (OK,
    // else Yes, else Retry). A question that destroys passes No or Cancel.
    virtual QMessageBox::StandardButton
    question(const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
             const QString &caption, const QStringList &buttonCaptions,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;
    // A notice with one OK button. A CR inside the text is a line break.
    virtual void notice(const QString &text, const QString &caption, NoticeIcon icon) = 0;
    // File choosers; empty result (or list) when cancelled. A filter of several file
    // types ("A (*.a)|*.a|B (*.b)|*.b") sets *chosenType (if given) to the position of
    // the one the person picked.
    virtual QStringList openFileNames(const QString &caption, const QString &filter) = 0;
    virtual QString openFileName(const QString &caption, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &filter,
                                 const QString &defaultSuffix, bool confirmOverwrite,
                                 int *chosenType = nullptr) = 0;
    virtual void beep() = 0;
    // Asks for a password, typed hidden. Empty when cancelled.
    virtual QString password(const QString &text, const QString &caption) = 0;

    // The usual question: Yes/No, "Confirmation", translated; true only for Yes. A
    // question about destroying something passes No, so that Enter never destroys.
    bool confirm(const QString &text, QMessageBox::StandardButton defaultButton = QMessageBox::Yes);
    // The window's notices, each kind with its one translated caption.
    void showError(const QString &text);
    void showWarning(const QString &text);
    void showInformation(const QString &text, const QString &caption);
};

// Real dialogs, parented to a window.
class QtPrompts : public UserPrompts
{
public:
    explicit QtPrompts(QWidget *parent) : m_parent(parent) {}
    QMessageBox::StandardButton question(const QString &text, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons,
                                         const QString &caption, const QStringList &buttonCaptions,
                                         QMessageBox::StandardButton defaultButton) override;
    void notice(const QString &text, const QString &caption, NoticeIcon icon) override;
    QStringList openFileNames(const QString &caption, const QString &filter) override;
    QString openFileName(const QString &caption, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &filter,
                         const QString &defaultSuffix, bool confirmOverwrite,
                         int *chosenType = nullptr) override;
    void beep() override;
    QString password(const QString &text, const QString &caption) override;

private:
    QWidget *m_parent;
    QString m_lastSaveName;
};

// Scripted answers for tests; records everything that was shown.
class ScriptedPrompts : public UserPrompts
{
public:
    struct Shown {
        QString text;
        QString caption;
        // Questions only: the buttons offered and the one Enter would press.
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    QMessageBox::StandardButton question(const QString &text, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons,
                                         const QString &caption, const QStringList &buttonCaptions,
                                         QMessageBox::StandardButton defaultButton) override;
    void notice(const QString &text, const QString &caption, NoticeIcon icon) override;
    QStringList openFileNames(const QString &caption, const QString &filter) override;
    QString openFileName(const QString &caption, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &filter,
                         const QString &defaultSuffix, bool confirmOverwrite,
                         int *chosenType = nullptr) override;
    void beep() override { ++m_beeps; }
    // Recorded with the questions; answered from setNextPasswords, else empty.
    QString password(const QString &text, const QString &caption) override;

    // Answers used in order; when they run out, questions get No and choosers nothing.
    void setNextAnswers(const QList<QMessageBox::StandardButton> &answers)
    {
        m_nextAnswers = answers;
    }
    void setNextAnswer(QMessageBox::StandardButton answer) { m_nextAnswers = {answer}; }
    void setNextFiles(const QList<QStringList> &files) { m_nextFiles = files; }
    // The file type the next save chooser picks (by position; the first by default).
    void setNextFileType(int type) { m_nextFileType = type; }
    void setNextPasswords(const QStringList &passwords) { m_nextPasswords = passwords; }

    const QList<Shown> &questions() const { return m_questions; }
    const QList<Shown> &notices() const { return m_notices; }
    const QList<NoticeIcon> &noticeIcons() const { return m_noticeIcons; }
    const QStringList &filters() const { return m_filters; }
    int beepCount() const { return m_beeps; }

private:
    QStringList takeNextFiles();

    QList<QMessageBox::StandardButton> m_nextAnswers;
    QList<QStringList> m_nextFiles;
    QStringList m_nextPasswords;
    QList<Shown> m_questions;
    QList<Shown> m_notices;
    QList<NoticeIcon> m_noticeIcons;
    QStringList m_filters;
    int m_nextFileType = 0;
    int m_beeps = 0;
};
