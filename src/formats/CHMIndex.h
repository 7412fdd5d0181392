#pragma once
// A help file's keyword index (.hhk): the keywords sorted and grouped under one heading per
// initial letter, "#" for those that begin with a digit or a sign.
#include "formats/CHMTableOfContent.h"

class CHMIndex : public CHMTableOfContent {
public:
    CHMIndex(const QByteArray& data, const QString& encodingName);
};
