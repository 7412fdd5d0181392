/*
 * Compares the documents each predicate finds with a list of expected names, then tests the
 * folding and wildcard functions directly. The fixture leaves its records unsaved, so a predicate
 * can be asked first of pending records and again once they are in the file; both answers must
 * agree. None of the requests names a sort, so the expected lists follow the order of insertion.
 * An error counts as a different outcome from an empty result throughout.
 */
#include "StoreFixture.h"

#include "platform/store/StoreInternal.h"

using namespace storetest;
using store::FetchRequest;
using store::ManagedObject;
using store::Predicate;

namespace {

struct Row {
    const char* name;
    const char* ext;
    bool checked;
};

// Each test starts with nine unsaved documents, eight from the table and one with nothing set, and
// a folder that none of them is in yet.
class Predicates : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = openContext();
        folder = context->insertNewObjectForEntity(QStringLiteral("Folder"));
        // The rows are near misses of one another: case and accent variants of one word, a real %
        // beside the word percent, a real _ beside an X in its place, and a sharp s that folds to
        // two letters.
        const Row rows[] = {
            {"Caf\u00E9 au lait", "txt", true}, {"cafe", "pdf", false},     {"CAF\u00C9 noir", "doc", true},
            {"50% off", "jpg", false},          {"50 percent", "png", true}, {"snake_case", "c", false},
            {"snakeXcase", "h", false},         {"Stra\u00DFe", "md", true},
        };
        for (const Row& row : rows) {
            ManagedObject* doc = context->insertNewObjectForEntity(QStringLiteral("Doc"));
            doc->setValueForKey(QString::fromUtf8(row.name), QStringLiteral("name"));
            doc->setValueForKey(QString::fromUtf8(row.ext), QStringLiteral("ext"));
            doc->setValueForKey(row.checked, QStringLiteral("checked"));
        }
        // This is the record the nil, "not equal" and NOT cases turn on. Its name comes back from
        // names() as an empty string, hence the QString() entries in the expected lists.
        context->insertNewObjectForEntity(QStringLiteral("Doc")); // every attribute nil
    }

    // A failed fetch gives the single entry "<error>" rather than an empty list, so it cannot look
    // like a predicate that matched nothing.
    QStringList matching(const Predicate& predicate)
    {
        auto found = context->executeFetchRequest(FetchRequest{QStringLiteral("Doc"), predicate});
        EXPECT_TRUE(found) << (found ? "" : qPrintable(found.error().message));
        return found ? names(*found) : QStringList{QStringLiteral("<error>")};
    }

    std::unique_ptr<store::ManagedObjectContext> context;
    ManagedObject* folder = nullptr;
};

} // namespace

TEST_F(Predicates, MatchBeforeAndAfterTheSave)
{
    using O = Predicate::LikeOption;
    const QString cafeAuLait = QString::fromUtf8("Caf\u00E9 au lait");
    const QString cafeNoir = QString::fromUtf8("CAF\u00C9 noir");
    struct Case {
        const char* label;
        Predicate predicate;
        QStringList expected;
    };
    // A like on nil is plain false, so its NOT is true and finds the empty record, where SQL's own
    // NULL logic would drop it. "!= keeps nil" works the same way: "cafe" goes for its pdf, the
    // other names holding an "a" go by the second half, and "50% off", "50 percent" and the nil
    // record stay. In "name or ext", "50% off" comes in through its jpg.
    const Case cases[] = {
        {"like[cd] ignores case and accents", Predicate::likeCD("name", "*CAFE*"), {cafeAuLait, "cafe", cafeNoir}},
        {"plain like minds both", Predicate::like("name", "*Caf\u00E9*"), {cafeAuLait}},
        {"like[c] keeps accents", Predicate::like("name", QString::fromUtf8("*caf\u00E9*"), O::CaseInsensitive), {cafeAuLait, cafeNoir}},
        {"like[d] keeps case", Predicate::like("name", "Cafe*", O::DiacriticInsensitive), {cafeAuLait}},
        {"? is one character", Predicate::likeCD("name", "caf?"), {"cafe"}},
        {"? takes an accented letter whole", Predicate::like("name", "Caf? au lait"), {cafeAuLait}},
        {"% is literal", Predicate::likeCD("name", "50%*"), {"50% off"}},
        {"_ is literal", Predicate::likeCD("name", "snake_case"), {"snake_case"}},
        {"full case folding", Predicate::likeCD("name", "*STRASSE*"), {QString::fromUtf8("Stra\u00DFe")}},
        {"like matches the whole value", Predicate::likeCD("name", "cafe"), {"cafe"}},
        {"quotes stay data", Predicate::likeCD("name", "x' OR 1=1 --"), {}},
        {"name or ext", Predicate::likeCD("name", "*p*") || Predicate::likeCD("ext", "*p*"),
         {"cafe", "50% off", "50 percent"}},
        {"equality is exact", Predicate::equal("name", "CAFE"), {}},
        {"equality", Predicate::equal("ext", "pdf"), {"cafe"}},
        {"checked == YES", Predicate::equal("checked", true),
         {cafeAuLait, cafeNoir, "50 percent", QString::fromUtf8("Stra\u00DFe")}},
        {"== nil", Predicate::equal("ext", QVariant()), {QString()}},
        {"!= nil", !Predicate::equal("name", QVariant()) && Predicate::like("name", "s*"), {"snake_case", "snakeXcase"}},
        {"!= keeps nil", Predicate::notEqual("ext", "pdf") && !Predicate::likeCD("name", "*a*"),
         {"50% off", "50 percent", QString()}},
        {"AND", Predicate::equal("checked", true) && Predicate::likeCD("name", "*cafe*"), {cafeAuLait, cafeNoir}},
        {"NOT of a like on nil", !Predicate::likeCD("name", "*"), {QString()}},
    };
    // The first pass asks pending records, the second the saved ones. The save at the end of the
    // second pass has nothing left to write and must still succeed.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (pass ? " (saved)" : " (pending)"));
            EXPECT_EQ(matching(c.predicate), c.expected);
        }
        ASSERT_TRUE(context->save());
    }
}

TEST_F(Predicates, ToOneEqualityAndRefusals)
{
    // Without wildcards the pattern has to cover the whole name, so "Café au lait" stays out and
    // the first result is the plain "cafe".
    auto found = context->executeFetchRequest(FetchRequest{QStringLiteral("Doc"), Predicate::likeCD("name", "cafe")});
    ASSERT_TRUE(found);
    (*found)[0]->setToOne(QStringLiteral("folder"), folder);
    EXPECT_EQ(matching(Predicate::equalObject("folder", folder)), QStringList{"cafe"});
    // Nine documents less the one just filed leaves eight, the all-nil record among them. A null
    // object and a null value ask the same question of a to-one.
    EXPECT_EQ(matching(Predicate::equalObject("folder", nullptr)).size(), 8);
    EXPECT_EQ(matching(Predicate::equal("folder", QVariant())).size(), 8);
    ASSERT_TRUE(context->save());
    // The same link as above, now read after the save instead of from the pending change.
    EXPECT_EQ(matching(Predicate::notEqualObject("folder", nullptr)), QStringList{"cafe"});
    // Four of the table's rows are checked. The fallback of -1 is no possible count, so a failed
    // count cannot pass.
    EXPECT_EQ(context->countForFetchRequest(FetchRequest{QStringLiteral("Doc"), Predicate::equal("checked", true)}).value_or(-1), 4);

    // In order: an unknown attribute, a text match on an integer, a number compared with a to-one,
    // and an object compared with a to-many. Each has to be an error, since an empty list would
    // hide the mistake from the caller.
    for (const Predicate& refused : {Predicate::likeCD("nope", "*"), Predicate::likeCD("orderedBy", "*"),
                                     Predicate::equal("folder", 1), Predicate::equalObject("docs", folder)}) {
        EXPECT_FALSE(context->executeFetchRequest(FetchRequest{QStringLiteral("Doc"), refused}));
    }
    EXPECT_FALSE(context->executeFetchRequest(
        FetchRequest{QStringLiteral("Account"), Predicate::equal("password", "x")}))
        << "secrets are not in the file to search";
}

TEST(Folding, FoldsCaseAndMarks)
{
    using O = Predicate::LikeOption;
    const auto both = Predicate::LikeOptions(O::CaseInsensitive) | O::DiacriticInsensitive;
    // Folding takes "É" to "e" and "Å" to "a": the case goes and so does the mark.
    EXPECT_EQ(store::foldForMatching(QString::fromUtf8("\u00C9t\u00E9 \u00C5NGSTR\u00D6M"), both), QStringLiteral("ete angstrom"));
    // Decomposed input folds like composed input.
    EXPECT_EQ(store::foldForMatching(QString::fromUtf8("e\u0301"), O::CaseInsensitive), QString::fromUtf8("\u00E9"));
    EXPECT_TRUE(store::likeMatches(QString::fromUtf8("*\u00E9*"), QString::fromUtf8("Cafe\u0301"), O::CaseInsensitive));
    // The first "b" is followed by "xxbc", so the last star has to stretch over "xxb" to reach the
    // final "c". The next line drops that "c" and nothing can end the match.
    EXPECT_TRUE(store::likeMatches(QStringLiteral("*a*b*c"), QStringLiteral("xxaxxbxxbc"), {}));
    EXPECT_FALSE(store::likeMatches(QStringLiteral("*a*b*c"), QStringLiteral("xxaxxbxxb"), {}));
    EXPECT_TRUE(store::likeMatches(QString(), QString(), {}));
    // A database in memory touches no store file, so this shows that the sqlite3 command itself
    // answers, which the store tests lean on.
    EXPECT_EQ(peer(QString::fromUtf8("SELECT 1"), QStringLiteral(":memory:")), QStringLiteral("1"));
}
