/*
 * Answers each read with a localized error that names the file without its folder; the file is not
 * opened.
 */
#include "preview/PalmDatabaseReader.h"

#include "platform/foundation/Localization.h"

#include <QFileInfo>

namespace preview {

std::expected<PalmDatabase, PalmReadError> ReadPDBFile(const QString& path)
{
    return std::unexpected(PalmReadError{
        foundation::localizedString(QStringLiteral("Palm databases (%1) cannot be read in this version."))
            .arg(QFileInfo(path).fileName())});
}

} // namespace preview
