// Merging the contacts of one person: every value of every contact ends up in the one kept.
#include "TestSupport.h"

#include "contact/ContactMerge.h"

#include <initializer_list>
#include <utility>

namespace
{

using Fields = std::initializer_list<std::pair<InfoType, const char *>>;

// Fields not listed stay empty; a later pair for the same field overwrites an earlier one.
ContactValues make(Fields fields)
{
    ContactValues v;
    for (const auto &[type, value] : fields)
        v[type] = QString::fromUtf8(value);
    return v;
}

// group is merged into its first contact. expected lists every field of the result, empty fields
// included.
struct Case {
    const char *name;
    std::vector<ContactValues> group;
    ContactValues expected;
    // Compared with keptText(merged); the default empty string means the case expects nothing kept
    // beyond the fields.
    QString kept = QString(); // what the merged card keeps beyond the fields
};

} // namespace

TEST(ContactMerge, KeepsEveryValue)
{
    using T = InfoType;
    // The cases show how values are taken as the same: after trimming and ignoring case (" bob ",
    // " first note ", " a.example "), and for phones by their digits ("1 (555) 0100" matches "+1
    // 555 0100", "(4)" matches "4"). A phone with no free slot of its kind goes to the kept text
    // as a TEL line. A single-valued field that already has a value sends the other contact's
    // value to the notes, labelled by its field, with each repeated value noted only once.
    const Case cases[] = {
        {"three with different phones, e-mails, notes and photos",
         {make({{T::FirstName, "Zoë"},
                {T::LastName, "Ångström"},
                {T::Phone1, "+1 555 0100"},
                {T::Email1, "zoe@home.example"},
                {T::Notes, "first note"},
                {T::Photo, "UEhPVE8x"}}),
          make({{T::FirstName, "ZOË"},
                {T::LastName, "Ångström"},
                {T::Phone1, "555 0200"},
                {T::Phone2, "1 (555) 0100"}, // the first phone written otherwise
                {T::Email1, " zoe@work.example "},
                {T::Email2, "zoe@home.example"},
                {T::Notes, "second note\nwith two lines"},
                {T::Photo, "UEhPVE8y"}}),
          make({{T::Phone3, "555 0300"},
                {T::Phone1, "555 0400"},
                {T::Email3, "zoe@old.example"},
                {T::Notes, " first note "},
                {T::Photo, "UEhPVE8z"},
                {T::Organization, "Acme"}})},
         // A second and third mobile stay mobiles beside the slots: the free home slot
         // is no place for them.
         make({{T::FirstName, "Zoë"},
               {T::LastName, "Ångström"},
               {T::Phone1, "+1 555 0100"},
               {T::Phone3, "555 0300"},
               {T::Email1, "zoe@home.example"},
               {T::Email2, "zoe@work.example"},
               {T::Email3, "zoe@old.example"},
               {T::Organization, "Acme"},
               {T::Notes, "first note\nsecond note\nwith two lines"},
               {T::Photo, "UEhPVE8x"}}),
         "TEL;TYPE=CELL:555 0200\nTEL;TYPE=CELL:555 0400"},
        {"the kept contact's empty fields are filled, its own values stay",
         {make({{T::FirstName, "Ann"}, {T::Website, "ann.example"}}),
          make({{T::FirstName, "Ann"},
                {T::Birthday, "1980-02-03"},
                {T::Address, ";;1 Main St;Springfield;;12345;"},
                {T::Photo, "UEhPVE8y"}})},
         make({{T::FirstName, "Ann"},
               {T::Website, "ann.example"},
               {T::Birthday, "1980-02-03"},
               {T::Address, ";;1 Main St;Springfield;;12345;"},
               {T::Photo, "UEhPVE8y"}})},
        {"second address, birthday, website and organisation go to the notes",
         {make({{T::Address, ";;1 Main St;Springfield;;;"},
                {T::Birthday, "1980-02-03"},
                {T::Website, "a.example"},
                {T::Organization, "Acme"},
                {T::Notes, "own"}}),
          make({{T::Address, ";;2 High St;Shelbyville;;;"},
                {T::Birthday, "03.02.1981"},
                {T::Website, " a.example "},
                {T::Organization, "Globex"}})},
         make({{T::Address, ";;1 Main St;Springfield;;;"},
               {T::Birthday, "1980-02-03"},
               {T::Website, "a.example"},
               {T::Organization, "Acme"},
               {T::Notes, "own\nAddress: 2 High St Shelbyville\nOrganization: Globex\n"
                          "Birthday: 03.02.1981"}})},
        {"a sixth e-mail and a fourth phone; the same leftover only once",
         {make({{T::Email1, "1@x"},
                {T::Email2, "2@x"},
                {T::Email3, "3@x"},
                {T::Email4, "4@x"},
                {T::Email5, "5@x"},
                {T::Phone1, "1"},
                {T::Phone2, "2"},
                {T::Phone3, "3"}}),
          make({{T::Email2, "6@x"}, {T::Phone3, "4"}}),
          make({{T::Email1, "6@x"}, {T::Phone2, "(4)"}})},
         make({{T::Email1, "1@x"},
               {T::Email2, "2@x"},
               {T::Email3, "3@x"},
               {T::Email4, "4@x"},
               {T::Email5, "5@x"},
               {T::Phone1, "1"},
               {T::Phone2, "2"},
               {T::Phone3, "3"},
               {T::Notes, "Email 2: 6@x"}}),
         "TEL;TYPE=WORK:4"},
        {"nothing to add leaves the first contact as it is; a blank note is none",
         {make({{T::FirstName, "Bob"}, {T::Notes, " "}}),
          make({{T::FirstName, " bob "}, {T::Notes, "  "}})},
         make({{T::FirstName, "Bob"}})},
        {"one contact", {make({{T::LastName, "Solo"}})}, make({{T::LastName, "Solo"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ContactValues merged =
            mergeIntoFirst(QVector<ContactValues>(c.group.begin(), c.group.end()));
        // Compares field by field, so a failure names the field through infoTypeName instead of
        // dumping the whole contact.
        for (int i = 0; i < kInfoTypeCount; ++i)
            EXPECT_EQ(merged.values[i], c.expected.values[i])
                << infoTypeName(infoTypeAt(i)).toStdString();
        EXPECT_EQ(keptText(merged), c.kept);
    }
    // An empty group merges to an empty ContactValues.
    EXPECT_EQ(mergeIntoFirst({}), ContactValues());
}
