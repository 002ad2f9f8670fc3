#pragma once
// The right half of the window: the seventeen fields of one contact, and its photo.
#include "store/InfoType.h"

#include <QGroupBox>
#include <array>

class AddressField;
class PhotoBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class UserPrompts;

class DetailsPanel : public QGroupBox
{
    Q_OBJECT
public:
    DetailsPanel(UserPrompts *prompts, QWidget *parent = nullptr);

    // Captions through TranslateText; labels shrunk to fit their 80 pixels.
    void retranslate();

    // Shows a contact's values; a photo no reader accepts is dropped from the panel.
    void showValues(const ContactValues &values);
    // What Save writes: the texts, the kept address value and the photo value.
    ContactValues values() const;
    // True when every text is of length 0 (the photo does not count).
    bool allTextsEmpty() const;
    // Empties every field and the photo (the New command, without the store).
    void clearFields();

    QLineEdit *edit(InfoType type) const;
    QPlainTextEdit *notes() const { return m_notes; }
    AddressField *address() const { return m_address; }
    PhotoBox *photo() const { return m_photo; }
    QString photoValue() const { return m_photoValue; }
    QLabel *ageLabel() const { return m_ageLabel; }

    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QMenu *photoMenu() const { return m_photoMenu; }

public Q_SLOTS:
    void updateAge();
    void clearPhoto();
    void loadPhoto();
    void savePhoto();

private:
    QLineEdit *makeEdit(const char *name);

    UserPrompts *m_prompts;
    std::array<QLineEdit *, 16> m_edits{}; // by InfoType, Address and Photo unused
    std::array<QLabel *, 16> m_labels{};
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QMenu *m_photoMenu = nullptr;
    AddressField *m_address = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    PhotoBox *m_photo = nullptr;
    QLabel *m_ageLabel = nullptr;
    QString m_photoValue; // the stored form of the photo shown
};
