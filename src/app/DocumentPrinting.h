#pragma once
// Printing a file through the program's one print controller, as every screen with a Print row
// does: its bytes (or, for a text, its text in its encoding) go to the controller, whose dialog
// then shows under the job's name.
#include <QString>

#include <expected>
#include <optional>

// The dialog over what the shared print controller holds: general output, long-edge duplex, the
// page range offered.
void presentPrintDialog(const QString& jobName);

// The file's bytes, or with `textEncoding` its text read in that encoding, handed to the shared
// print controller, then its dialog. An error is a sentence for the user; nothing is shown then.
[[nodiscard]] std::expected<void, QString> printFile(const QString& path, const QString& jobName,
                                                     std::optional<quint32> textEncoding = std::nullopt);
