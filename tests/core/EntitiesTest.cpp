/*
 * Checks the entity model and its typed records against a store file on disk. openContext opens
 * that file with the full model and returns a context, through which a test inserts records, sets
 * attributes and relationships, saves and reads back. The round-trip test drops its first context
 * and opens a second on the same path, so what it compares has been through the file. The account
 * test also looks in the keychain, where a save is expected to put the secrets and a saved
 * deletion to remove them.
 */
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"

#include "platform/foundation/Paths.h"
#include "platform/keychain/Keychain.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Model.h"
#include "platform/store/PersistentStore.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// The path is the same at each call, so a second context sees what an earlier one saved. A store
// that fails to open is recorded as a test failure and gives null.
std::unique_ptr<store::ManagedObjectContext> openContext()
{
    const QString path = foundation::applicationSupportDirectory() + QLatin1Char('/') + QLatin1String(kStoreFileName);
    auto opened = store::PersistentStore::open(tessadriveManagedObjectModel(), path);
    EXPECT_TRUE(opened);
    return opened ? std::make_unique<store::ManagedObjectContext>(*opened) : nullptr;
}

} // namespace

TEST(Entities, TheModelHoldsEveryAttributeAndRelationship)
{
    const auto model = tessadriveManagedObjectModel();
    struct Expected {
        const char* entity;
        int properties;
    };
    // propertyCount takes attributes and relationships together. A property added to or dropped
    // from one of these entities must change its number here too.
    for (const Expected& e : {Expected{"Attachment", 17}, Expected{"Folder", 6}, Expected{"Accounts", 10},
                              Expected{"WebBookMark", 2}, Expected{"PreviewBookMark", 4}, Expected{"AllCardsSet", 9},
                              Expected{"CardsSet", 3}}) {
        const store::EntityDescription* entity = model->entity(QString::fromLatin1(e.entity));
        ASSERT_NE(entity, nullptr) << e.entity;
        EXPECT_EQ(entity->propertyCount(), e.properties) << e.entity;
    }
}

TEST(Entities, TypedRecordsRoundTripThroughTheStore)
{
    // Whole seconds, because the same number returns below as the file name 1300000000.pdf.
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1300000000);
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    {
        // The inner scope ends this context before the next one opens, so the later checks cannot
        // be met by objects still in memory.
        auto context = openContext();
        auto* folder = context->insertNewObject<Folder>();
        folder->setName(QStringLiteral("Work"));
        auto* attachment = context->insertNewObject<Attachment>();
        attachment->setName(QStringLiteral("Report"));
        attachment->setExt(QStringLiteral("pdf"));
        attachment->setCreated(created);
        attachment->setChecked(false);
        attachment->setOrderedBy(0);
        // One half is exact in binary, so the plain equality check after reloading needs no
        // tolerance.
        attachment->setX(0.5);
        attachment->setThumbnailImage(graphics::Image(picture));
        folder->addAttachmentsObject(attachment);
        auto* mark = context->insertNewObject<PreviewBookMark>();
        mark->setAttachment(attachment);
        auto* set = context->insertNewObject<AllCardsSet>();
        set->setSource(QStringLiteral("en"));
        set->setDest(QStringLiteral("de"));
        auto* card = context->insertNewObject<CardsSet>();
        card->setFront(QStringLiteral("house"));
        set->addCardssetsObject(card);
        // Only addAttachmentsObject and addCardssetsObject were called, yet the to-one side
        // already answers, before any save: both ends of a relationship are kept in step.
        EXPECT_EQ(attachment->folder(), folder);
        EXPECT_EQ(card->allCardsSet(), set);
        ASSERT_TRUE(context->save());
        // The path on disk is built from the creation time and the extension, while the name shown
        // to the user is built from name and extension. Renaming a document therefore does not
        // move its file.
        EXPECT_EQ(MyStringsExp::getFilePathForAttachment(*attachment),
                  foundation::documentsDirectory() + QStringLiteral("/1300000000.pdf"));
        EXPECT_EQ(MyStringsExp::getFileNameForAttachment(*attachment), QStringLiteral("Report.pdf"));
    }
    auto context = openContext();
    auto attachments = context->executeFetchRequestAs<Attachment>(store::FetchRequest{QStringLiteral("Attachment")});
    ASSERT_TRUE(attachments);
    ASSERT_EQ(attachments->size(), 1);
    Attachment* attachment = attachments->first();
    EXPECT_EQ(attachment->name(), QStringLiteral("Report"));
    EXPECT_EQ(attachment->created(), created);
    EXPECT_FALSE(attachment->checked());
    EXPECT_EQ(attachment->x(), 0.5);
    // Converted to one pixel format first, since QImage equality also depends on the format and
    // the store may hand back another.
    EXPECT_EQ(attachment->thumbnailImage().bitmap().convertToFormat(QImage::Format_RGB32), picture);
    ASSERT_NE(attachment->folder(), nullptr);
    EXPECT_EQ(attachment->folder()->Attachments(), QList<Attachment*>{attachment});
    ASSERT_EQ(attachment->previewBookMarks().size(), 1);
    EXPECT_EQ(attachment->previewBookMarks()[0]->Attachment(), attachment);
    // Both conditions must hold, and the predicate uses the model's attribute names with their
    // capitals, Source and Dest.
    auto sets = context->executeFetchRequestAs<AllCardsSet>(store::FetchRequest{
        QStringLiteral("AllCardsSet"),
        store::Predicate::equal(QStringLiteral("Source"), QStringLiteral("en")) && store::Predicate::equal(QStringLiteral("Dest"), QStringLiteral("de"))});
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->size(), 1);
    ASSERT_EQ(sets->first()->cardssets().size(), 1);
    EXPECT_EQ(sets->first()->cardssets()[0]->Front(), QStringLiteral("house"));

    // Deleting the document leaves its bookmark without one; deleting the folder leaves
    // nothing in it.
    PreviewBookMark* mark = attachment->previewBookMarks()[0];
    Folder* folder = attachment->folder();
    context->deleteObject(folder);
    // The link is cleared as soon as the folder is deleted, before the save, and the attachment
    // itself lives on.
    EXPECT_EQ(attachment->folder(), nullptr);
    context->deleteObject(attachment);
    EXPECT_EQ(mark->Attachment(), nullptr);
    ASSERT_TRUE(context->save());
    // A failed count reads as -1 and so cannot pass for the one bookmark that must outlive its
    // attachment.
    EXPECT_EQ(context->countForFetchRequest(store::FetchRequest{QStringLiteral("PreviewBookMark")}).value_or(-1), 1);
}

TEST(Entities, EncodingNoneOrZeroReadsAsUtf8)
{
    auto context = openContext();
    auto* attachment = context->insertNewObject<Attachment>();
    struct Case {
        std::optional<qint64> stored;
        qint64 effective;
    };
    // The stored value comes back unchanged, none staying distinct from zero. Only
    // effectiveEncoding replaces those two with 4; 10 and 1 pass through.
    for (const Case& c : {Case{std::nullopt, 4}, Case{0, 4}, Case{10, 10}, Case{1, 1}}) {
        attachment->setEncoding(c.stored);
        EXPECT_EQ(attachment->encoding(), c.stored);
        EXPECT_EQ(attachment->effectiveEncoding(), c.effective);
    }
}

TEST(Entities, AccountSecretsAreFiledUnderTheRecord)
{
    auto context = openContext();
    auto* account = context->insertNewObject<Accounts>();
    account->setServiceName(QStringLiteral("FTP"));
    account->setPassword(QStringLiteral("hunter2"));
    account->setAuthToken(QStringLiteral("token"));
    ASSERT_TRUE(context->save());
    auto& credentials = keychain::Keychain::shared();
    // The key joins entity, the number 1 and attribute, so the password and the token of one
    // account are separate entries.
    const auto key = [&](const char* attribute) {
        return context->persistentStore().secretKey(QStringLiteral("Accounts"), 1, QLatin1String(attribute));
    };
    EXPECT_EQ(credentials.stringForKey(key("password")).value_or(std::nullopt), QStringLiteral("hunter2"));
    EXPECT_EQ(credentials.stringForKey(key("authToken")).value_or(std::nullopt), QStringLiteral("token"));
    context->deleteObject(account);
    ASSERT_TRUE(context->save());
    // The fallback is now "?" instead of nullopt: a keychain read that fails must not look like an
    // entry that has been removed.
    EXPECT_EQ(credentials.stringForKey(key("password")).value_or(QStringLiteral("?")), std::nullopt);
    EXPECT_EQ(credentials.stringForKey(key("authToken")).value_or(QStringLiteral("?")), std::nullopt);
}
