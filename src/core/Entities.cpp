/*
 * Describes the program's records to the object store and gives each a typed face over values held
 * by name. tessadriveManagedObjectModel() lists the attributes and relationships of each entity
 * with a factory for its C++ class; the accessors below it read and write through the same names.
 * Names in the two places must agree letter for letter, since the compiler cannot check them. The
 * helpers at the top settle how a missing value reads: empty, 0 or false from the plain ones,
 * nullopt from the optional ones. The classes add no fields, so all state lies in the
 * ManagedObject base.
 */
#include "core/Entities.h"

#include "platform/store/Model.h"

#include <QBuffer>
#include <QHash>
#include <QImageWriter>

using store::AttributeType;
using store::ManagedObject;

namespace {

// Accessors run for every row a list shows or searches: a key's text is made once per
// literal (and thread), not on every read.
const QString& key(const char* name)
{
    // Keyed by the pointer, not the characters, so a lookup never reads the text. The name must
    // therefore be a literal or other lasting constant: a reused buffer would find the text it
    // held the first time. Equal literals at two addresses merely make two entries with equal
    // text. Being per thread, the table needs no lock.
    thread_local QHash<const char*, QString> interned;
    auto found = interned.constFind(name);
    if (found == interned.constEnd())
        found = interned.insert(name, QString::fromLatin1(name));
    // Don't hold this reference across a later call with a new name, since an insertion may move
    // the table's entries.
    return *found;
}

QString stringValue(const ManagedObject* object, const char* name) { return object->valueForKey(key(name)).toString(); }

// A missing value and a stored 0 both come back as 0; where the difference matters, use
// optionalValue() instead.
qint64 integerValue(const ManagedObject* object, const char* name) { return object->valueForKey(key(name)).toLongLong(); }

double doubleValue(const ManagedObject* object, const char* name) { return object->valueForKey(key(name)).toDouble(); }

// Keeps "no value" apart from zero. A value of another type is converted to T, and one that cannot
// be converted comes back as a default T inside a filled optional, not as nullopt.
template <class T>
std::optional<T> optionalValue(const ManagedObject* object, const char* name)
{
    const QVariant value = object->valueForKey(key(name));
    if (value.isNull())
        return std::nullopt;
    return value.value<T>();
}

std::optional<QDateTime> dateValue(const ManagedObject* object, const char* name)
{
    return optionalValue<QDateTime>(object, name);
}

// The way back from optionalValue(): nullopt becomes an invalid QVariant, which stands for no
// value, so setting nullopt clears an attribute instead of writing 0.
template <class T>
QVariant variantOf(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// The cast is unchecked. It holds because the model names the relationship's destination entity
// and that entity's factory makes a T; if the two came to differ, using the result would be
// undefined behaviour. Order is kept, and an empty list gives an empty list.
template <class T>
QList<T*> typed(const QList<ManagedObject*>& objects)
{
    QList<T*> result;
    result.reserve(objects.size());
    for (ManagedObject* object : objects)
        result.append(static_cast<T*>(object));
    return result;
}

// Ties an entity to its C++ class. The static casts in typed() and in the to-one accessors rely on
// each entity being given the factory of its own class.
template <class T>
store::EntityDescription::Factory factory()
{
    return [] { return std::make_unique<T>(); };
}

// secret is set for two attributes, the accounts' password and authToken, which are kept in the
// credential store. A new attribute of that kind must pass true here, as the default is false.
store::AttributeDescription attribute(const char* name, AttributeType type, bool secret = false)
{
    return {key(name), type, secret};
}

// A text that many records hold alike (ten extensions among thousands of documents): kept
// once in memory, not once per record.
store::AttributeDescription sharedText(const char* name)
{
    return {key(name), AttributeType::String, false, true};
}

// inverse is the name of the relationship on the destination that points back. The two ends must
// name each other: Attachment's "folder" gives "Attachments", and Folder's "Attachments" gives
// "folder". An empty inverse declares a one-way link.
store::RelationshipDescription toOne(const char* name, const char* destination, const char* inverse)
{
    return {key(name), key(destination), key(inverse), false};
}

// Differs from toOne() in the last flag alone, which marks the relationship as holding many
// objects.
store::RelationshipDescription toMany(const char* name, const char* destination, const char* inverse)
{
    return {key(name), key(destination), key(inverse), true};
}

} // namespace

// To add an attribute, declare it here with the type its accessor expects and use the same name in
// the accessor. Names are case-sensitive and follow no single style: "name" in Folder but "Name"
// in AllCardsSet, "folder" but "Attachments". Folder's parentFolder is the one relationship
// without an inverse.
std::shared_ptr<const store::ManagedObjectModel> tessadriveManagedObjectModel()
{
    using T = AttributeType;
    // Made on the first call, and once even if threads race for it; later calls share the same
    // constant model.
    static const auto model = std::make_shared<const store::ManagedObjectModel>(QList<store::EntityDescription>{
        {key(Attachment::kEntityName),
         {attribute("name", T::String), sharedText("ext"), attribute("created", T::Date),
          attribute("orderedBy", T::Integer), attribute("checked", T::Boolean), attribute("thumbnailImage", T::Binary),
          attribute("encoding", T::Integer), attribute("x", T::Double), attribute("y", T::Double),
          attribute("enhanced", T::Integer), attribute("grayscale", T::Integer), attribute("width", T::Double),
          attribute("height", T::Double), attribute("zoom", T::Double), attribute("angle", T::Double)},
         {toOne("folder", "Folder", "Attachments"), toMany("previewBookMarks", "PreviewBookMark", "Attachment")},
         factory<Attachment>()},
        {key(Folder::kEntityName),
         {attribute("name", T::String), attribute("created", T::Date), attribute("orderedBy", T::Integer),
          attribute("checked", T::Boolean)},
         {toMany("Attachments", "Attachment", "folder"), toOne("parentFolder", "Folder", "")},
         factory<Folder>()},
        {key(Accounts::kEntityName),
         {sharedText("serviceName"), attribute("alias", T::String), attribute("login", T::String),
          attribute("password", T::String, true), attribute("address", T::String), attribute("port", T::Integer),
          attribute("encoding", T::Integer), attribute("authToken", T::String, true),
          attribute("orderedBy", T::Integer), attribute("selected", T::Integer)},
         {},
         factory<Accounts>()},
        {key(WebBookMark::kEntityName), {attribute("url", T::String), attribute("created", T::Date)}, {},
         factory<WebBookMark>()},
        {key(PreviewBookMark::kEntityName),
         {attribute("name", T::String), attribute("scrollTo", T::Double), attribute("created", T::Date)},
         {toOne("Attachment", "Attachment", "previewBookMarks")},
         factory<PreviewBookMark>()},
        {key(AllCardsSet::kEntityName),
         {sharedText("Source"), sharedText("Dest"), attribute("Name", T::String),
          attribute("Category", T::String), attribute("Author", T::String), attribute("createdDate", T::Date),
          attribute("modifyedDate", T::Date), attribute("displayOrder", T::Integer)},
         {toMany("cardssets", "CardsSet", "allCardsSet")},
         factory<AllCardsSet>()},
        {key(CardsSet::kEntityName), {attribute("Front", T::String), attribute("Back", T::String)},
         {toOne("allCardsSet", "AllCardsSet", "cardssets")},
         factory<CardsSet>()},
    });
    return model;
}

// Gives empty bytes both for a null image and for a failed encoding, so a caller that must tell
// them apart has to test the image first.
QByteArray ImageToDataTransformer::transformedValue(const graphics::Image& image)
{
    if (image.isNull())
        return {};
    // PNG keeps no orientation, so the picture is stored as it is seen.
    QByteArray data;
    // Writes straight into data, which is declared first so that it outlives the buffer.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A write that fails part-way may leave bytes in data, so these are dropped and not returned
    // as a picture.
    if (!writer.write(image.uprightBitmap()))
        return {};
    return data;
}

// Empty bytes give a null image, the mirror of transformedValue(), so a null image survives the
// round trip.
graphics::Image ImageToDataTransformer::reverseTransformedValue(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    return graphics::Image::imageWithData(data);
}

// Attachment

QString Attachment::name() const { return stringValue(this, "name"); }
void Attachment::setName(const QString& value) { setValueForKey(value, key("name")); }
QString Attachment::ext() const { return stringValue(this, "ext"); }
void Attachment::setExt(const QString& value) { setValueForKey(value, key("ext")); }
std::optional<QDateTime> Attachment::created() const { return dateValue(this, "created"); }
// Asks for the stored number and so spares the QDateTime that created() makes on each call, which
// counts when sorting or comparing many records.
std::optional<qint64> Attachment::createdMSecs() const { return storedIntegerForKey(key("created")); }
void Attachment::setCreated(const std::optional<QDateTime>& value) { setValueForKey(variantOf(value), key("created")); }
qint64 Attachment::orderedBy() const { return integerValue(this, "orderedBy"); }
void Attachment::setOrderedBy(qint64 value) { setValueForKey(value, key("orderedBy")); }
bool Attachment::checked() const { return valueForKey(key("checked")).toBool(); }
void Attachment::setChecked(bool value) { setValueForKey(value, key("checked")); }
// A null pointer stays null through the cast, so an attachment in no folder gives null.
Folder* Attachment::folder() const { return static_cast<Folder*>(toOne(key("folder"))); }
void Attachment::setFolder(Folder* value) { setToOne(key("folder"), value); }

// Goes through the transformer on each call and keeps nothing here; code that needs the picture
// repeatedly should hold on to the result.
graphics::Image Attachment::thumbnailImage() const
{
    return ImageToDataTransformer::reverseTransformedValue(valueForKey(key("thumbnailImage")).toByteArray());
}

// Encodes the PNG on the calling thread. For a large picture or many of them, call
// transformedValue() elsewhere first and pass its bytes to setThumbnailImageData(). A null image
// clears the thumbnail.
void Attachment::setThumbnailImage(const graphics::Image& image)
{
    setThumbnailImageData(ImageToDataTransformer::transformedValue(image));
}

void Attachment::setThumbnailImageData(const QByteArray& data)
{
    // Empty bytes are stored as no value, so "no thumbnail" has a single form; this also makes a
    // failed encoding clear the old thumbnail.
    setValueForKey(data.isEmpty() ? QVariant() : QVariant(data), key("thumbnailImage"));
}

std::optional<qint64> Attachment::encoding() const { return optionalValue<qint64>(this, "encoding"); }
void Attachment::setEncoding(std::optional<qint64> value) { setValueForKey(variantOf(value), key("encoding")); }

// Leaves the record as it is and settles the fallback on reading: none gives 4, 0 gives 4, and 10
// stays 10.
qint64 Attachment::effectiveEncoding() const
{
    constexpr qint64 utf8 = 4;
    const auto stored = encoding();
    // The test of stored comes first because an empty optional must not be dereferenced.
    return stored && *stored != 0 ? *stored : utf8;
}

double Attachment::x() const { return doubleValue(this, "x"); }
void Attachment::setX(double value) { setValueForKey(value, key("x")); }
double Attachment::y() const { return doubleValue(this, "y"); }
void Attachment::setY(double value) { setValueForKey(value, key("y")); }

// The list is built anew on each call, so changing it does not change the record; use the add and
// remove methods for that.
QList<PreviewBookMark*> Attachment::previewBookMarks() const
{
    return typed<PreviewBookMark>(toMany(key("previewBookMarks")));
}
void Attachment::addPreviewBookMarksObject(PreviewBookMark* value) { addToManyObject(key("previewBookMarks"), value); }
void Attachment::removePreviewBookMarksObject(PreviewBookMark* value) { removeToManyObject(key("previewBookMarks"), value); }

// This and the five pairs after it keep nullopt apart from 0, and setting nullopt clears the
// value.
std::optional<qint64> Attachment::enhanced() const { return optionalValue<qint64>(this, "enhanced"); }
void Attachment::setEnhanced(std::optional<qint64> value) { setValueForKey(variantOf(value), key("enhanced")); }
std::optional<qint64> Attachment::grayscale() const { return optionalValue<qint64>(this, "grayscale"); }
void Attachment::setGrayscale(std::optional<qint64> value) { setValueForKey(variantOf(value), key("grayscale")); }
std::optional<double> Attachment::width() const { return optionalValue<double>(this, "width"); }
void Attachment::setWidth(std::optional<double> value) { setValueForKey(variantOf(value), key("width")); }
std::optional<double> Attachment::height() const { return optionalValue<double>(this, "height"); }
void Attachment::setHeight(std::optional<double> value) { setValueForKey(variantOf(value), key("height")); }
std::optional<double> Attachment::zoom() const { return optionalValue<double>(this, "zoom"); }
void Attachment::setZoom(std::optional<double> value) { setValueForKey(variantOf(value), key("zoom")); }
std::optional<double> Attachment::angle() const { return optionalValue<double>(this, "angle"); }
void Attachment::setAngle(std::optional<double> value) { setValueForKey(variantOf(value), key("angle")); }

// Folder

QString Folder::name() const { return stringValue(this, "name"); }
void Folder::setName(const QString& value) { setValueForKey(value, key("name")); }
std::optional<QDateTime> Folder::created() const { return dateValue(this, "created"); }
void Folder::setCreated(const std::optional<QDateTime>& value) { setValueForKey(variantOf(value), key("created")); }
qint64 Folder::orderedBy() const { return integerValue(this, "orderedBy"); }
void Folder::setOrderedBy(qint64 value) { setValueForKey(value, key("orderedBy")); }
bool Folder::checked() const { return valueForKey(key("checked")).toBool(); }
void Folder::setChecked(bool value) { setValueForKey(value, key("checked")); }
// The method's capital letter matches the relationship's key. As with previewBookMarks(), the
// result is a fresh list, and it can be walked while attachments are added or removed.
QList<Attachment*> Folder::Attachments() const { return typed<Attachment>(toMany(key("Attachments"))); }
void Folder::addAttachmentsObject(Attachment* value) { addToManyObject(key("Attachments"), value); }
void Folder::removeAttachmentsObject(Attachment* value) { removeToManyObject(key("Attachments"), value); }
// Null for a folder without a parent. With no inverse in the model, a folder cannot list its
// subfolders; they have to be found by looking for the folders whose parent it is.
Folder* Folder::parentFolder() const { return static_cast<Folder*>(toOne(key("parentFolder"))); }
void Folder::setParentFolder(Folder* value) { setToOne(key("parentFolder"), value); }

// Accounts

QString Accounts::serviceName() const { return stringValue(this, "serviceName"); }
void Accounts::setServiceName(const QString& value) { setValueForKey(value, key("serviceName")); }
QString Accounts::alias() const { return stringValue(this, "alias"); }
void Accounts::setAlias(const QString& value) { setValueForKey(value, key("alias")); }
QString Accounts::login() const { return stringValue(this, "login"); }
void Accounts::setLogin(const QString& value) { setValueForKey(value, key("login")); }
QString Accounts::password() const { return stringValue(this, "password"); }
// A null text clears the password, while an empty but non-null one is stored as a value: QString()
// clears, QString("") stores. isEmpty() on what password() returns is true in both cases.
void Accounts::setPassword(const QString& value) { setValueForKey(value.isNull() ? QVariant() : QVariant(value), key("password")); }
QString Accounts::address() const { return stringValue(this, "address"); }
void Accounts::setAddress(const QString& value) { setValueForKey(value, key("address")); }
qint64 Accounts::port() const { return integerValue(this, "port"); }
void Accounts::setPort(qint64 value) { setValueForKey(value, key("port")); }
// Returned as stored, with no UTF-8 fallback such as Attachment::effectiveEncoding() has; callers
// decide what nullopt and 0 mean.
std::optional<qint64> Accounts::encoding() const { return optionalValue<qint64>(this, "encoding"); }
void Accounts::setEncoding(std::optional<qint64> value) { setValueForKey(variantOf(value), key("encoding")); }
QString Accounts::authToken() const { return stringValue(this, "authToken"); }
// Tells null from empty just as setPassword() does, so passing QString() removes the token.
void Accounts::setAuthToken(const QString& value) { setValueForKey(value.isNull() ? QVariant() : QVariant(value), key("authToken")); }
qint64 Accounts::orderedBy() const { return integerValue(this, "orderedBy"); }
void Accounts::setOrderedBy(qint64 value) { setValueForKey(value, key("orderedBy")); }
// A number, not a flag like checked() elsewhere, so callers compare it themselves.
qint64 Accounts::selected() const { return integerValue(this, "selected"); }
void Accounts::setSelected(qint64 value) { setValueForKey(value, key("selected")); }

// WebBookMark

QString WebBookMark::url() const { return stringValue(this, "url"); }
void WebBookMark::setUrl(const QString& value) { setValueForKey(value, key("url")); }
std::optional<QDateTime> WebBookMark::created() const { return dateValue(this, "created"); }
void WebBookMark::setCreated(const std::optional<QDateTime>& value) { setValueForKey(variantOf(value), key("created")); }

// PreviewBookMark

QString PreviewBookMark::name() const { return stringValue(this, "name"); }
void PreviewBookMark::setName(const QString& value) { setValueForKey(value, key("name")); }
// Reads 0 when no position was stored, the same as for a mark at position 0.
double PreviewBookMark::scrollTo() const { return doubleValue(this, "scrollTo"); }
void PreviewBookMark::setScrollTo(double value) { setValueForKey(value, key("scrollTo")); }
std::optional<QDateTime> PreviewBookMark::created() const { return dateValue(this, "created"); }
void PreviewBookMark::setCreated(const std::optional<QDateTime>& value) { setValueForKey(variantOf(value), key("created")); }
::Attachment* PreviewBookMark::Attachment() const { return static_cast<::Attachment*>(toOne(key("Attachment"))); }
// The leading "::" is needed because inside this class the plain name Attachment means the method,
// not the record class.
void PreviewBookMark::setAttachment(::Attachment* value) { setToOne(key("Attachment"), value); }

// AllCardsSet

QString AllCardsSet::Source() const { return stringValue(this, "Source"); }
void AllCardsSet::setSource(const QString& value) { setValueForKey(value, key("Source")); }
QString AllCardsSet::Dest() const { return stringValue(this, "Dest"); }
void AllCardsSet::setDest(const QString& value) { setValueForKey(value, key("Dest")); }
QString AllCardsSet::Name() const { return stringValue(this, "Name"); }
void AllCardsSet::setName(const QString& value) { setValueForKey(value, key("Name")); }
QString AllCardsSet::Category() const { return stringValue(this, "Category"); }
void AllCardsSet::setCategory(const QString& value) { setValueForKey(value, key("Category")); }
QString AllCardsSet::Author() const { return stringValue(this, "Author"); }
void AllCardsSet::setAuthor(const QString& value) { setValueForKey(value, key("Author")); }
std::optional<QDateTime> AllCardsSet::createdDate() const { return dateValue(this, "createdDate"); }
void AllCardsSet::setCreatedDate(const std::optional<QDateTime>& value) { setValueForKey(variantOf(value), key("createdDate")); }
// The spelling is part of the key. Changing it here but not in the model would leave the accessor
// asking for an attribute that is not declared.
std::optional<QDateTime> AllCardsSet::modifyedDate() const { return dateValue(this, "modifyedDate"); }
void AllCardsSet::setModifyedDate(const std::optional<QDateTime>& value) { setValueForKey(variantOf(value), key("modifyedDate")); }
qint64 AllCardsSet::displayOrder() const { return integerValue(this, "displayOrder"); }
void AllCardsSet::setDisplayOrder(qint64 value) { setValueForKey(value, key("displayOrder")); }
// Holds the cards of this set; each card's allCardsSet() is the same link seen from the other end,
// as the model declares the two as inverses.
QList<CardsSet*> AllCardsSet::cardssets() const { return typed<CardsSet>(toMany(key("cardssets"))); }
void AllCardsSet::addCardssetsObject(CardsSet* value) { addToManyObject(key("cardssets"), value); }
void AllCardsSet::removeCardssetsObject(CardsSet* value) { removeToManyObject(key("cardssets"), value); }

// CardsSet

QString CardsSet::Front() const { return stringValue(this, "Front"); }
void CardsSet::setFront(const QString& value) { setValueForKey(value, key("Front")); }
QString CardsSet::Back() const { return stringValue(this, "Back"); }
void CardsSet::setBack(const QString& value) { setValueForKey(value, key("Back")); }
::AllCardsSet* CardsSet::allCardsSet() const { return static_cast<::AllCardsSet*>(toOne(key("allCardsSet"))); }
// Takes null for a card that belongs to no set, which allCardsSet() then gives back as null.
void CardsSet::setAllCardsSet(::AllCardsSet* value) { setToOne(key("allCardsSet"), value); }
