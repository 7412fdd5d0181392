#pragma once
// The seven kinds of record of the program and the model that describes them. The classes
// add typed access and nothing else; numbers read as 0 and flags as NO when a record holds
// none, except where nil has a meaning of its own.
#include "platform/graphics/Image.h"
#include "platform/store/ManagedObject.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace store {
class ManagedObjectModel;
}

class Folder;
class PreviewBookMark;
class CardsSet;
class AllCardsSet;

inline constexpr char kStoreFileName[] = "Tessadrive.sqlite";

// The model of every entity below, made once.
std::shared_ptr<const store::ManagedObjectModel> tessadriveManagedObjectModel();

// A stored thumbnail is PNG data.
class ImageToDataTransformer {
public:
    static bool allowsReverseTransformation() { return true; }
    static QByteArray transformedValue(const graphics::Image& image);
    static graphics::Image reverseTransformedValue(const QByteArray& data);
};

class Attachment : public store::ManagedObject {
public:
    static constexpr char kEntityName[] = "Attachment";

    QString name() const;
    void setName(const QString& name);
    QString ext() const;
    void setExt(const QString& ext);
    std::optional<QDateTime> created() const;
    // `created` as stored, in milliseconds since the epoch: for work over many records.
    std::optional<qint64> createdMSecs() const;
    void setCreated(const std::optional<QDateTime>& created);
    qint64 orderedBy() const;
    void setOrderedBy(qint64 orderedBy);
    bool checked() const;
    void setChecked(bool checked);
    Folder* folder() const;
    void setFolder(Folder* folder);
    // A null image when none has been made yet.
    graphics::Image thumbnailImage() const;
    void setThumbnailImage(const graphics::Image& image);
    // The stored form ImageToDataTransformer made of the thumbnail, perhaps on another thread.
    void setThumbnailImageData(const QByteArray& data);
    // As stored; effectiveEncoding() is what readers use.
    std::optional<qint64> encoding() const;
    void setEncoding(std::optional<qint64> encoding);
    // None and 0 mean UTF-8 (4).
    qint64 effectiveEncoding() const;
    double x() const;
    void setX(double x);
    double y() const;
    void setY(double y);
    QList<PreviewBookMark*> previewBookMarks() const;
    void addPreviewBookMarksObject(PreviewBookMark* bookMark);
    void removePreviewBookMarksObject(PreviewBookMark* bookMark);

    // In the model; nothing reads or writes them.
    std::optional<qint64> enhanced() const;
    void setEnhanced(std::optional<qint64> value);
    std::optional<qint64> grayscale() const;
    void setGrayscale(std::optional<qint64> value);
    std::optional<double> width() const;
    void setWidth(std::optional<double> value);
    std::optional<double> height() const;
    void setHeight(std::optional<double> value);
    std::optional<double> zoom() const;
    void setZoom(std::optional<double> value);
    std::optional<double> angle() const;
    void setAngle(std::optional<double> value);
};

class Folder : public store::ManagedObject {
public:
    static constexpr char kEntityName[] = "Folder";

    QString name() const;
    void setName(const QString& name);
    std::optional<QDateTime> created() const;
    void setCreated(const std::optional<QDateTime>& created);
    qint64 orderedBy() const;
    void setOrderedBy(qint64 orderedBy);
    bool checked() const;
    void setChecked(bool checked);
    QList<Attachment*> Attachments() const;
    void addAttachmentsObject(Attachment* attachment);
    void removeAttachmentsObject(Attachment* attachment);
    Folder* parentFolder() const;
    void setParentFolder(Folder* folder);
};

// password and authToken live in the credential store, filed under the record.
class Accounts : public store::ManagedObject {
public:
    static constexpr char kEntityName[] = "Accounts";

    QString serviceName() const;
    void setServiceName(const QString& value);
    QString alias() const;
    void setAlias(const QString& value);
    QString login() const;
    void setLogin(const QString& value);
    QString password() const;
    void setPassword(const QString& value);
    QString address() const;
    void setAddress(const QString& value);
    qint64 port() const;
    void setPort(qint64 value);
    std::optional<qint64> encoding() const;
    void setEncoding(std::optional<qint64> value);
    QString authToken() const;
    void setAuthToken(const QString& value);
    qint64 orderedBy() const;
    void setOrderedBy(qint64 value);
    qint64 selected() const;
    void setSelected(qint64 value);
};

class WebBookMark : public store::ManagedObject {
public:
    static constexpr char kEntityName[] = "WebBookMark";

    QString url() const;
    void setUrl(const QString& value);
    std::optional<QDateTime> created() const;
    void setCreated(const std::optional<QDateTime>& value);
};

class PreviewBookMark : public store::ManagedObject {
public:
    static constexpr char kEntityName[] = "PreviewBookMark";

    QString name() const;
    void setName(const QString& value);
    double scrollTo() const;
    void setScrollTo(double value);
    std::optional<QDateTime> created() const;
    void setCreated(const std::optional<QDateTime>& value);
    ::Attachment* Attachment() const;
    void setAttachment(::Attachment* attachment);
};

class AllCardsSet : public store::ManagedObject {
public:
    static constexpr char kEntityName[] = "AllCardsSet";

    QString Source() const;
    void setSource(const QString& value);
    QString Dest() const;
    void setDest(const QString& value);
    QString Name() const;
    void setName(const QString& value);
    QString Category() const;
    void setCategory(const QString& value);
    QString Author() const;
    void setAuthor(const QString& value);
    std::optional<QDateTime> createdDate() const;
    void setCreatedDate(const std::optional<QDateTime>& value);
    std::optional<QDateTime> modifyedDate() const;
    void setModifyedDate(const std::optional<QDateTime>& value);
    qint64 displayOrder() const;
    void setDisplayOrder(qint64 value);
    QList<CardsSet*> cardssets() const;
    void addCardssetsObject(CardsSet* card);
    void removeCardssetsObject(CardsSet* card);
};

class CardsSet : public store::ManagedObject {
public:
    static constexpr char kEntityName[] = "CardsSet";

    QString Front() const;
    void setFront(const QString& value);
    QString Back() const;
    void setBack(const QString& value);
    ::AllCardsSet* allCardsSet() const;
    void setAllCardsSet(::AllCardsSet* set);
};
