#pragma once
#include <QString>

namespace media {

struct Error {
    QString message;
};

} // namespace media
