#pragma once
// The names of text encodings as the pickers and forms show them, the list of encodings a user
// may pick from, and the three recent encodings every receiver of a choice keeps up to date.
#include <QList>
#include <QString>
#include <QStringList>

namespace NSString_Encoding {

// The localized name, else the fixed table's name, else "" (never a null string).
QString stringForEncoding(quint32 encoding);

// The plain comparison by UTF-16 code units, not by locale: every upper-case letter sorts
// before every lower-case one. Negative, zero or positive as for QString::compare.
int compareEncodingName(const QString& a, const QString& b);

// The encodings a user may pick: those text converts to and from here that have a name, in
// the platform's order.
QList<quint32> availableEncodings();

struct EncodingEntry {
    QString name;
    quint32 enc = 0;
    QString image; // always "encoding"
};

// Every encoding text converts to and from here that has a name, sorted by name; and the
// distinct first letters of those names, upper-cased and sorted the same way.
struct EncodingList {
    QList<EncodingEntry> actionsArray;
    QStringList lettersArray;
};
EncodingList buildEncodingList();

// The section letter of a name: its first character turned to upper case.
QString titleCharOfName(const QString& name);

// RecentEncoding1..3, most recent first, each as its 32 bits whatever sign the setting was
// stored with.
QList<quint32> recentEncodings();

// The three recent encodings after `chosen` was picked: a number already among them keeps its
// place and changes nothing; a new one goes first, pushing the third out.
QList<quint32> nextRecentEncodings(const QList<quint32>& recent, quint32 chosen);

// Applied by whoever receives a chosen encoding, before using it: the rule above, written at
// once. Returns whether the settings changed.
bool applyRecentEncoding(quint32 encoding);

} // namespace NSString_Encoding
