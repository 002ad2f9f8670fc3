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
    // A notice with one OK button; "\n" breaks its lines.
    virtual void notice(const QString &text, const QString &caption, NoticeIcon icon) = 0;
    // File choosers; empty result (or list) when cancelled. `filters` are Qt's name
    // filters ("vCard files (*.vcf)"); of several, *chosenType (if given) is set to the
    // position of the one the person picked.
    virtual QStringList openFileNames(const QString &caption, const QStringList &filters) = 0;
    virtual QString openFileName(const QString &caption, const QStringList &filters) = 0;
    virtual QString saveFileName(const QString &caption, const QStringList &filters,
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
    QStringList openFileNames(const QString &caption, const QStringList &filters) override;
    QString openFileName(const QString &caption, const QStringList &filters) override;
    QString saveFileName(const QString &caption, const QStringList &filters,
                         const QString &defaultSuffix, bool confirmOverwrite,
                         int *chosenType = nullptr) override;
    void beep() override;
    QString password(const QString &text, const QString &caption) override;

private:
    QWidget *m_parent;
    QString m_lastSaveName;
};
