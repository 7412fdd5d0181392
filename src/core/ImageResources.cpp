#include "core/ImageResources.h"

#include "core/CDeviceSupport.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

static void initImagesResource()
{
    // The resource lives in a static library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(images);
}

namespace Operations {
namespace {

graphics::Image loadResource(const QString& name)
{
    static const bool registered = (initImagesResource(), true);
    Q_UNUSED(registered);
    if (name.isEmpty())
        return graphics::Image();
    const QString base = QStringLiteral(":/images/");
    graphics::Image image = graphics::Image::imageWithContentsOfFile(base + name);
    if (image.isNull() && QFileInfo(name).suffix().isEmpty())
        image = graphics::Image::imageWithContentsOfFile(base + name + QStringLiteral(".png"));
    return image;
}

} // namespace

graphics::Image iphoneIpadImageNamed(const QString& name)
{
    const QString lookup = DeviceIsPad() ? name + QStringLiteral(".png") : name;
    // Screens ask for the same few icons for every row they draw.
    static QMutex mutex;
    static QHash<QString, graphics::Image> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(lookup);
    if (it == cache.cend())
        it = cache.insert(lookup, loadResource(lookup));
    return *it;
}

} // namespace Operations
