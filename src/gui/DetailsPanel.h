#pragma once
// The right half of the window: the seventeen fields of one contact, its photo, and
// below them what its card held beyond the fields ("More"), to read and copy.
#include "contact/InfoType.h"

#include <QGroupBox>
#include <array>

class AddressField;
class PhotoBox;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QFormLayout;
class QPushButton;
class QScrollArea;
class UserPrompts;

class DetailsPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit DetailsPanel(UserPrompts *prompts, QWidget *parent = nullptr);

    // Captions through translateText; the label column widens to the longest one.
    void retranslate();

    // Shows a contact's values; a photo no reader accepts is dropped from the panel.
    void showValues(const ContactValues &values);
    // What Save writes: the texts, the kept address value and the photo value, and
    // what the shown contact keeps beyond the fields (UID, REV, the card's other
    // properties), untouched.
    ContactValues values() const;
    // Takes what the contact keeps beyond the fields as the store now holds it (the UID
    // a first save gave it, the REV of the save), leaving the fields as they are.
    // The labels of the fields, with another program's own label of a field's property.
    void updateFieldLabels();
    void takeBeyondFields(const ContactValues &stored);
    // True when every text is of length 0 (the photo does not count).
    bool allTextsEmpty() const;
    // Empties every field and the photo (the New command, without the store).
    void clearFields();

    // The one-line field of a text type; null for Address, Notes and Photo.
    QLineEdit *edit(InfoType type) const;
    QPlainTextEdit *notes() const { return m_notes; }
    AddressField *address() const { return m_address; }
    PhotoBox *photo() const { return m_photo; }
    // The stored form of the photo shown; empty while the placeholder shows.
    QString photoValue() const { return m_photoValue; }
    QLabel *ageLabel() const { return m_ageLabel; }
    // The "More" section; hidden while the shown contact keeps nothing beyond the fields.
    QScrollArea *moreArea() const { return m_moreArea; }

    // The contact's groups as one line ("Family, Choir"), written back to its card.
    QLineEdit *groupsEdit() const { return m_groupsEdit; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QMenu *photoMenu() const { return m_photoMenu; }

Q_SIGNALS:
    // The person changed a field, the address or the photo; showing a contact or
    // emptying the panel does not count.
    void edited();

public Q_SLOTS:
    // Shows the age for the birthday typed, or hides the age label.
    void updateAge();
    // Shows the placeholder and forgets the photo value.
    void clearPhoto();
    // Asks for a JPEG file and takes it as the photo.
    void loadPhoto();
    // Asks for a file name and writes the picture shown in its own format.
    void savePhoto();

private:
    QLineEdit *makeEdit(InfoType type, const char *name);
    QLabel *makeLabel(InfoType type, const char *name);
    void buildPhotoMenu();
    void chainTabOrder();
    void announceEdit();
    // Fills "More" from the kept properties of m_beyondFields, in the language shown.
    void showMore();

    UserPrompts *m_prompts;
    std::array<QLineEdit *, kInfoTypeCount>
        m_edits{};                                   // by InfoType; Address, Notes and Photo unused
    std::array<QLabel *, kInfoTypeCount> m_labels{}; // by InfoType; Photo unused
    AddressField *m_address = nullptr;
    QLineEdit *m_groupsEdit = nullptr;
    QLabel *m_groupsLabel = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    PhotoBox *m_photo = nullptr;
    QLabel *m_ageLabel = nullptr;
    QLabel *m_birthdayWarning = nullptr;
    QLabel *m_moreLabel = nullptr;
    QScrollArea *m_moreArea = nullptr;
    QFormLayout *m_moreForm = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QMenu *m_photoMenu = nullptr;
    QAction *m_clearPhotoAction = nullptr;
    // The shown contact's Uid, Revision and Extra: not edited here, written back as they were.
    ContactValues m_beyondFields;
    QAction *m_loadPhotoAction = nullptr;
    QAction *m_savePhotoAction = nullptr;
    QString m_photoValue;   // the stored form of the photo shown
    bool m_filling = false; // the panel itself is changing its fields
};
